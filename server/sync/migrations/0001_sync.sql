CREATE TABLE sync_users (
    user_id TEXT PRIMARY KEY,
    identity_id TEXT NOT NULL,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL,
    provider TEXT NOT NULL,
    tips_and_recommendations BIGINT NOT NULL DEFAULT 1,
    sales_and_promotions BIGINT NOT NULL DEFAULT 0,
    created_at BIGINT NOT NULL
);
CREATE UNIQUE INDEX sync_users_identity ON sync_users (identity_id);
CREATE UNIQUE INDEX sync_users_email ON sync_users (email_key);
