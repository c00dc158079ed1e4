CREATE TABLE consent_records (
    device_digest TEXT NOT NULL,
    seq BIGINT NOT NULL,
    app_name TEXT NOT NULL,
    app_version TEXT NOT NULL,
    action TEXT NOT NULL,
    action_date BIGINT NOT NULL,
    consents TEXT NOT NULL,
    received_at BIGINT NOT NULL,
    PRIMARY KEY (device_digest, seq)
);
