-- The texts of an account's posted (or pending) transactions kept ready in blocks of up to 64
-- consecutive ones, so that a page reads a few rows instead of one a transaction: "entries"
-- holds each one's id and the length of its text, "body" the texts joined by commas,
-- deflated. Every writer of banking_transactions keeps the blocks of what it changed.
CREATE TABLE banking_transaction_blocks (
    account_id BIGINT NOT NULL,
    pending BIGINT NOT NULL,
    first_id BIGINT NOT NULL,
    last_id BIGINT NOT NULL,
    connection_id BIGINT NOT NULL,
    count BIGINT NOT NULL,
    entries {{blob}} NOT NULL,
    body {{blob}} NOT NULL,
    PRIMARY KEY (account_id, pending, first_id)
);
CREATE INDEX banking_transaction_blocks_last ON banking_transaction_blocks (account_id, pending, last_id);
CREATE INDEX banking_transaction_blocks_connection ON banking_transaction_blocks (connection_id);
