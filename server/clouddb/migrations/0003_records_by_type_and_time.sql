-- The records of a type are indexed in the order they were last written, not by name: a query
-- of a zone's records of one type since a time (sorted by that time, as the devices' passes ask)
-- reads a range of the index in order, with no sort, and each write adds its entry at the end of
-- its type's range instead of at a place its name picks. Queries in name order walk the
-- primary key. The rows themselves do not change.
DROP INDEX ck_records_type;
CREATE INDEX ck_records_modified ON ck_records (db, zone, record_type, modified_ms, name);
