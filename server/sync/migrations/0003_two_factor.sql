ALTER TABLE sync_users ADD COLUMN devices_limit BIGINT NOT NULL DEFAULT 0;
CREATE TABLE sync_recovery_codes (
    user_name TEXT PRIMARY KEY,
    salt TEXT NOT NULL,
    digest TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE sync_mfa_disable_failures (
    user_key TEXT NOT NULL,
    source TEXT NOT NULL,
    failed_at BIGINT NOT NULL
);
CREATE INDEX sync_mfa_disable_failures_user ON sync_mfa_disable_failures (user_key, failed_at);
CREATE INDEX sync_mfa_disable_failures_source ON sync_mfa_disable_failures (source, failed_at);
