CREATE TABLE ck_accounts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    user_record_name TEXT NOT NULL UNIQUE,
    restricted BIGINT NOT NULL DEFAULT 0,
    status BIGINT NOT NULL DEFAULT 1,
    created_at BIGINT NOT NULL
);
CREATE TABLE ck_devices (
    token_digest TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES ck_accounts (id),
    device_id TEXT NOT NULL,
    push_token TEXT,
    push_environment TEXT,
    revoked BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE INDEX ck_devices_account ON ck_devices (account_id);
CREATE TABLE ck_webauth (
    token_digest TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES ck_accounts (id),
    expires_at BIGINT NOT NULL
);
CREATE TABLE ck_databases (
    db TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES ck_accounts (id),
    counter BIGINT NOT NULL DEFAULT 0,
    kvs_counter BIGINT NOT NULL DEFAULT 0,
    tokens_expired_at BIGINT NOT NULL DEFAULT 0,
    retention_seconds BIGINT NOT NULL
);
CREATE TABLE ck_zones (
    db TEXT NOT NULL,
    zone TEXT NOT NULL,
    changed_at BIGINT NOT NULL,
    deleted BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (db, zone)
);
CREATE INDEX ck_zones_changes ON ck_zones (db, changed_at);
CREATE TABLE ck_records (
    db TEXT NOT NULL,
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    record_type TEXT NOT NULL,
    change_tag TEXT NOT NULL,
    fields TEXT NOT NULL,
    created_ms BIGINT NOT NULL,
    created_user TEXT NOT NULL,
    created_device TEXT NOT NULL,
    modified_ms BIGINT NOT NULL,
    modified_user TEXT NOT NULL,
    modified_device TEXT NOT NULL,
    PRIMARY KEY (db, zone, name)
);
CREATE INDEX ck_records_type ON ck_records (db, zone, record_type, name);
CREATE TABLE ck_fields (
    db TEXT NOT NULL,
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    field TEXT NOT NULL,
    num DOUBLE PRECISION,
    txt TEXT,
    PRIMARY KEY (db, zone, name, field)
);
CREATE INDEX ck_fields_num ON ck_fields (db, zone, field, num);
CREATE INDEX ck_fields_txt ON ck_fields (db, zone, field, txt);
CREATE TABLE ck_refs (
    db TEXT NOT NULL,
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    target_zone TEXT NOT NULL,
    target_name TEXT NOT NULL,
    PRIMARY KEY (db, zone, name, target_zone, target_name)
);
CREATE INDEX ck_refs_target ON ck_refs (db, target_zone, target_name);
CREATE TABLE ck_subscriptions (
    db TEXT NOT NULL,
    id TEXT NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (db, id)
);
CREATE TABLE ck_uploads (
    receipt TEXT PRIMARY KEY,
    db TEXT NOT NULL,
    checksum TEXT NOT NULL,
    size BIGINT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE ck_kvs (
    db TEXT NOT NULL,
    k TEXT NOT NULL,
    v TEXT,
    size BIGINT NOT NULL DEFAULT 0,
    counter BIGINT NOT NULL,
    PRIMARY KEY (db, k)
);
CREATE INDEX ck_kvs_counter ON ck_kvs (db, counter);
