#pragma once

// The texts of an account's transactions kept ready for its pages, in blocks of up to kSize
// consecutive transactions of one kind (posted or pending): a block holds each transaction's
// id, the length of its text and a check of the text ("entries") and the texts joined by
// commas, deflated ("body").
// A page of 500 then reads nine rows of a few kilobytes each instead of 501 rows of 160 KB in
// all, and copies the texts into the reply as they are.
//
// The rows of banking_transactions stay what is true; the blocks are made from them. Every
// writer of a transaction's row keeps its blocks in the same transaction: lock(), then
// extend() after an append, refresh() after a text changed or a row went, and
// removeConnection() with the connection. A page that the blocks cannot answer whole (blocks
// thinned out by removed transactions) is read from the rows.

#include <cstdint>
#include <string>

#include "server/store/SqlValue.h"

namespace orvc {

class SqlStore;
class SqlTransaction;

class BankingTransactionBlocks {
public:
    static constexpr std::int64_t kSize = 64;

    // Holds the account's blocks against every other writer until `tx` ends (an update of the
    // account's row that changes nothing): a block is made from rows read after it, so two
    // writers never make one from each other's half.
    static void lock(SqlTransaction& tx, std::int64_t accountId);
    // Makes the blocks past the account's last full one again from the rows: its last block
    // when it has room, and new blocks for the transactions after it (after an append).
    static void extend(SqlTransaction& tx, std::int64_t accountId, bool pending);
    // Makes the block holding transaction `id` again from the rows, after its text changed or
    // its row was removed; a block left without transactions goes.
    static void refresh(SqlTransaction& tx, std::int64_t accountId, bool pending,
                        std::int64_t id);
    static void removeConnection(SqlTransaction& tx, std::int64_t connectionId);
    // Makes the blocks of every account that has transactions of a kind and no block of them
    // (a store written before blocks were kept).
    static void buildMissing(SqlStore& store);

    // The statement of one page read from the blocks; binds the account ($1), pending flag
    // ($2), first id ($3), connection ($4), identity ($5) and provider ($6). Answers the
    // blocks from the one holding the first id on, each as its entries, its body, the
    // account's page size, its first and last id and the last id of the account's last block,
    // only when the account is the caller's own of its own connection; no more blocks than
    // blockLimit() of the page size, enough for a page when they are full.
    static const std::string& pageSql();
    static std::int64_t blockLimit(std::int64_t pageSize) { return pageSize / kSize + 2; }

    // A page of at most `pageSize` transactions with ids from `fromId`, read from `rows` (the
    // answer of pageSql for `accountId` and kind `pending`): their texts joined by commas are
    // appended to `items` (a reply being written, so the page is inflated where it is sent
    // from), `nextId` gets the id of the transaction after the page ("" on the last page).
    // Answers false, leaving `items` as it was, when the blocks cannot tell the page whole (no
    // blocks, fewer transactions than a page before the account's last block, or a block that
    // does not read back: entries that do not read whole or do not run from the block's first
    // id to its last, deflate data that does not end where they say, a text that does not
    // match its entry's check); the page is then the rows' to answer.
    static bool pageOf(const SqlRows& rows, std::int64_t accountId, bool pending,
                       std::int64_t fromId, std::int64_t pageSize, std::string& items,
                       std::string& nextId);
};

}  // namespace orvc
