-- A record's fields are read where they are kept, in ck_records.fields (their JSON text):
-- queries filter and sort on expressions over it, so the per-field rows, written beside every
-- record, go. Each record's fields were already whole in its row: nothing else moves.
DROP TABLE ck_fields;
