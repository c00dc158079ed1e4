CREATE TABLE push_devices (
    token TEXT PRIMARY KEY,
    secret_digest TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX push_devices_secret ON push_devices (secret_digest);
CREATE TABLE push_pending (
    token TEXT NOT NULL REFERENCES push_devices (token),
    seq BIGINT NOT NULL,
    push_id TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (token, seq)
);
