CREATE TABLE analytics_endpoints (
    app_id TEXT NOT NULL,
    endpoint_id TEXT NOT NULL,
    identity_id TEXT NOT NULL,
    body TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (app_id, endpoint_id)
);
