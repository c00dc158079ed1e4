-- The expiry sweeps of the relay's sessions and files, by index.
CREATE INDEX banking_sessions_expiry ON banking_sessions (expires_at);
CREATE INDEX banking_files_expiry ON banking_files (expires_at);
