CREATE TABLE user_pool_users (
    user_name TEXT PRIMARY KEY,
    sub TEXT NOT NULL UNIQUE,
    email_key TEXT NOT NULL UNIQUE,
    attributes TEXT NOT NULL,
    salt TEXT NOT NULL,
    verifier TEXT NOT NULL,
    confirmed BIGINT NOT NULL,
    mfa_secret {{blob}},
    pending_secret {{blob}},
    mfa_device TEXT NOT NULL,
    mfa_enabled BIGINT NOT NULL,
    last_totp_step BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE TABLE user_pool_sessions (
    session_id TEXT PRIMARY KEY,
    user_name TEXT NOT NULL,
    client_id TEXT NOT NULL,
    refresh_digest TEXT NOT NULL UNIQUE,
    auth_time BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    revoked BIGINT NOT NULL
);
CREATE INDEX user_pool_sessions_user ON user_pool_sessions (user_name);
CREATE TABLE user_pool_codes (
    user_name TEXT NOT NULL,
    kind TEXT NOT NULL,
    attribute TEXT NOT NULL,
    code_digest TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    tries BIGINT NOT NULL,
    PRIMARY KEY (user_name, kind, attribute)
);
CREATE TABLE user_pool_sends (
    destination TEXT NOT NULL,
    sent_at BIGINT NOT NULL
);
CREATE INDEX user_pool_sends_destination ON user_pool_sends (destination, sent_at);
CREATE TABLE user_pool_failures (
    user_name TEXT NOT NULL,
    failed_at BIGINT NOT NULL
);
CREATE INDEX user_pool_failures_user ON user_pool_failures (user_name, failed_at);
CREATE TABLE user_pool_challenges (
    challenge_id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    user_name TEXT NOT NULL,
    client_id TEXT NOT NULL,
    sealed_state {{blob}} NOT NULL,
    tries BIGINT NOT NULL,
    expires_at BIGINT NOT NULL
);
