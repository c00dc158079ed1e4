-- The entries of a block now hold a check of each transaction's text. Blocks written before
-- go; the relay makes them again from the rows when it starts (as for a store that never had
-- blocks).
DELETE FROM banking_transaction_blocks;
