CREATE TABLE identities (
    identity_id TEXT PRIMARY KEY,
    authenticated BIGINT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE identity_logins (
    provider TEXT NOT NULL,
    subject TEXT NOT NULL,
    identity_id TEXT NOT NULL REFERENCES identities (identity_id),
    PRIMARY KEY (provider, subject)
);
CREATE INDEX identity_logins_identity ON identity_logins (identity_id);
CREATE TABLE identity_credentials (
    access_key_id TEXT PRIMARY KEY,
    identity_id TEXT NOT NULL REFERENCES identities (identity_id),
    provider TEXT NOT NULL,
    subject TEXT NOT NULL,
    sealed_secret {{blob}} NOT NULL,
    token_digest TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX identity_credentials_expiry ON identity_credentials (expires_at);
