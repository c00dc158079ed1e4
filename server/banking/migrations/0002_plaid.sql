CREATE TABLE plaid_settings (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE plaid_institutions (
    institution_id TEXT PRIMARY KEY,
    position BIGINT NOT NULL,
    record TEXT NOT NULL,
    template TEXT NOT NULL
);
CREATE TABLE plaid_users (
    identity_id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE plaid_items (
    item_id TEXT PRIMARY KEY,
    identity_id TEXT NOT NULL,
    institution_id TEXT NOT NULL,
    page_size BIGINT NOT NULL,
    link TEXT NOT NULL,
    webhook TEXT,
    error_type TEXT,
    error_code TEXT,
    consent_required BIGINT NOT NULL DEFAULT 0,
    stale_balances BIGINT NOT NULL DEFAULT 0,
    head BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE INDEX plaid_items_owner ON plaid_items (identity_id, created_at);
CREATE TABLE plaid_accounts (
    account_id TEXT PRIMARY KEY,
    item_id TEXT NOT NULL,
    position BIGINT NOT NULL,
    body TEXT NOT NULL,
    hidden BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX plaid_accounts_item ON plaid_accounts (item_id, position);
CREATE TABLE plaid_transactions (
    transaction_id TEXT PRIMARY KEY,
    item_id TEXT NOT NULL,
    account_id TEXT NOT NULL,
    day TEXT NOT NULL,
    pending BIGINT NOT NULL,
    body TEXT NOT NULL,
    created_seq BIGINT NOT NULL,
    changed_seq BIGINT NOT NULL,
    removed BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX plaid_transactions_changes ON plaid_transactions (item_id, changed_seq);
CREATE INDEX plaid_transactions_days ON plaid_transactions (item_id, removed, day);
CREATE TABLE plaid_link_tokens (
    token_digest TEXT PRIMARY KEY,
    identity_id TEXT NOT NULL,
    item_id TEXT,
    expires_at BIGINT NOT NULL,
    created_at BIGINT NOT NULL
);
CREATE TABLE plaid_public_tokens (
    token_digest TEXT PRIMARY KEY,
    link_digest TEXT NOT NULL,
    identity_id TEXT NOT NULL,
    institution_id TEXT NOT NULL,
    item_id TEXT,
    account_ids TEXT NOT NULL,
    used BIGINT NOT NULL DEFAULT 0,
    expires_at BIGINT NOT NULL
);
CREATE TABLE plaid_oauth_states (
    state_digest TEXT PRIMARY KEY,
    link_digest TEXT NOT NULL,
    institution_id TEXT NOT NULL,
    approved BIGINT NOT NULL DEFAULT 0,
    expires_at BIGINT NOT NULL
);
-- The expiry sweeps and the OAuth states of one Link session, by index.
CREATE INDEX plaid_link_tokens_expiry ON plaid_link_tokens (expires_at);
CREATE INDEX plaid_public_tokens_expiry ON plaid_public_tokens (expires_at);
CREATE INDEX plaid_oauth_states_expiry ON plaid_oauth_states (expires_at);
CREATE INDEX plaid_oauth_states_link ON plaid_oauth_states (link_digest);
