ALTER TABLE sync_users ADD COLUMN cognito_user_id TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_users ADD COLUMN kestrix_user_id TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_users ADD COLUMN name TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_users ADD COLUMN authentication_type TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_users ADD COLUMN has_avatar BIGINT NOT NULL DEFAULT 0;
ALTER TABLE sync_users ADD COLUMN avatar_data TEXT NOT NULL DEFAULT '';
ALTER TABLE sync_users ADD COLUMN local_modification_date BIGINT NOT NULL DEFAULT 0;
ALTER TABLE sync_users ADD COLUMN version BIGINT NOT NULL DEFAULT 1;
ALTER TABLE sync_users ADD COLUMN deleted BIGINT NOT NULL DEFAULT 0;
CREATE TABLE sync_devices (
    user_id TEXT NOT NULL,
    device_id TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    type TEXT NOT NULL DEFAULT '',
    push_token TEXT NOT NULL DEFAULT '',
    push_certificate_id TEXT NOT NULL DEFAULT '',
    locale TEXT NOT NULL DEFAULT '',
    language TEXT NOT NULL DEFAULT '',
    timezone TEXT NOT NULL DEFAULT '',
    removed BIGINT NOT NULL DEFAULT 0,
    registered_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, device_id)
);
CREATE TABLE sync_profiles (
    profile_id TEXT PRIMARY KEY,
    owner_id TEXT NOT NULL,
    profile_json TEXT NOT NULL DEFAULT '',
    backup_uid TEXT NOT NULL DEFAULT '',
    backup_key_id TEXT NOT NULL DEFAULT '',
    backup_owner_id TEXT NOT NULL DEFAULT '',
    local_modification_date BIGINT NOT NULL DEFAULT 0,
    local_restore_date BIGINT NOT NULL DEFAULT 0,
    sync_action BIGINT NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    server_modification_date BIGINT NOT NULL,
    chain_token BIGINT NOT NULL DEFAULT 0,
    last_item_date BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX sync_profiles_owner ON sync_profiles (owner_id);
CREATE TABLE sync_members (
    profile_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    joined_at BIGINT NOT NULL,
    PRIMARY KEY (profile_id, user_id)
);
CREATE INDEX sync_members_user ON sync_members (user_id);
CREATE TABLE sync_items (
    profile_id TEXT NOT NULL,
    object_uid TEXT NOT NULL,
    data_type TEXT NOT NULL DEFAULT '',
    object_id TEXT NOT NULL DEFAULT '',
    object_json TEXT NOT NULL DEFAULT '',
    data_uid TEXT NOT NULL DEFAULT '',
    data_key_id TEXT NOT NULL DEFAULT '',
    data_owner_id TEXT NOT NULL DEFAULT '',
    local_modification_date BIGINT NOT NULL DEFAULT 0,
    local_restore_date BIGINT NOT NULL DEFAULT 0,
    sync_action BIGINT NOT NULL DEFAULT 0,
    version BIGINT NOT NULL DEFAULT 1,
    server_modification_date BIGINT NOT NULL,
    last_user_id TEXT NOT NULL,
    last_device_id TEXT NOT NULL,
    PRIMARY KEY (profile_id, object_uid)
);
CREATE INDEX sync_items_by_date ON sync_items (profile_id, server_modification_date);
CREATE TABLE sync_keys (
    profile_id TEXT PRIMARY KEY,
    key_id TEXT NOT NULL,
    sealed_key {{blob}} NOT NULL,
    key_md5 TEXT NOT NULL,
    made_by TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE sync_share_codes (
    code_digest TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL,
    owner_id TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    used_at BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE sync_share_failures (
    user_id TEXT NOT NULL,
    failed_at BIGINT NOT NULL
);
CREATE INDEX sync_share_failures_user ON sync_share_failures (user_id, failed_at);
