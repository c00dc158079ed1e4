CREATE TABLE hosted_requests (
    request_digest TEXT PRIMARY KEY,
    client_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    state TEXT NOT NULL,
    scope TEXT NOT NULL,
    provider TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX hosted_requests_expiry ON hosted_requests (expires_at);
CREATE TABLE hosted_codes (
    code_digest TEXT PRIMARY KEY,
    client_id TEXT NOT NULL,
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    user_name TEXT NOT NULL,
    scope TEXT NOT NULL,
    expires_at BIGINT NOT NULL,
    used BIGINT NOT NULL,
    session_id TEXT NOT NULL
);
CREATE INDEX hosted_codes_expiry ON hosted_codes (expires_at);
CREATE TABLE hosted_sessions (
    cookie_digest TEXT PRIMARY KEY,
    user_name TEXT NOT NULL,
    provider TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX hosted_sessions_expiry ON hosted_sessions (expires_at);
