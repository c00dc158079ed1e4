CREATE TABLE banking_sequence (
    name TEXT PRIMARY KEY,
    value BIGINT NOT NULL
);
INSERT INTO banking_sequence (name, value) VALUES ('ids', 1000);
CREATE TABLE banking_templates (
    provider TEXT NOT NULL,
    code TEXT NOT NULL,
    record_id BIGINT NOT NULL,
    body TEXT NOT NULL,
    generation BIGINT NOT NULL,
    PRIMARY KEY (provider, code)
);
CREATE TABLE banking_migration_items (
    position BIGINT PRIMARY KEY,
    body TEXT NOT NULL
);
CREATE TABLE banking_customers (
    identity_id TEXT NOT NULL,
    provider TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (identity_id, provider)
);
CREATE TABLE banking_connections (
    connection_id BIGINT PRIMARY KEY,
    identity_id TEXT NOT NULL,
    provider TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    provider_code TEXT NOT NULL,
    status TEXT NOT NULL,
    script TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    last_success_at BIGINT,
    next_refresh_at BIGINT,
    consent_given_at BIGINT
);
CREATE INDEX banking_connections_owner ON banking_connections (identity_id, provider);
CREATE TABLE banking_attempts (
    attempt_id BIGINT PRIMARY KEY,
    connection_id BIGINT NOT NULL,
    stage_index BIGINT NOT NULL,
    stage_id BIGINT NOT NULL,
    stage_at BIGINT NOT NULL,
    finished BIGINT NOT NULL DEFAULT 0,
    partial BIGINT NOT NULL DEFAULT 0,
    success_at BIGINT,
    fail_at BIGINT,
    fail_message TEXT,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE INDEX banking_attempts_connection ON banking_attempts (connection_id, attempt_id);
CREATE TABLE banking_accounts (
    account_id BIGINT PRIMARY KEY,
    connection_id BIGINT NOT NULL,
    body TEXT NOT NULL,
    page_size BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE INDEX banking_accounts_connection ON banking_accounts (connection_id);
CREATE TABLE banking_transactions (
    transaction_id BIGINT PRIMARY KEY,
    account_id BIGINT NOT NULL,
    connection_id BIGINT NOT NULL,
    pending BIGINT NOT NULL,
    duplicated BIGINT NOT NULL DEFAULT 0,
    body TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE INDEX banking_transactions_account ON banking_transactions (account_id, pending, transaction_id);
CREATE TABLE banking_sessions (
    token_digest TEXT PRIMARY KEY,
    page_digest TEXT,
    identity_id TEXT NOT NULL,
    provider TEXT NOT NULL,
    kind TEXT NOT NULL,
    provider_code TEXT NOT NULL,
    connection_id BIGINT,
    return_to TEXT NOT NULL,
    used BIGINT NOT NULL DEFAULT 0,
    expires_at BIGINT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE INDEX banking_sessions_page ON banking_sessions (page_digest);
CREATE TABLE banking_files (
    token_digest TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    content_type TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE TABLE banking_faults (
    fault_id BIGINT PRIMARY KEY,
    identity_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    body TEXT NOT NULL,
    remaining BIGINT NOT NULL
);
CREATE INDEX banking_faults_identity ON banking_faults (identity_id);
