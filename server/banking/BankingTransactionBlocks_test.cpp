#include "server/banking/BankingTransactionBlocks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>
#include <vector>

#include "server/banking/BankingService.h"
#include "server/banking/testing/BankingTestRelay.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

constexpr std::int64_t kPageSize = 40;

// One account of 150 posted and 140 pending transactions, pages of 40: three blocks of each
// kind, the last with room.
json blocksBankDocument() {
    json posted = json::array();
    json pending = json::array();
    for (int i = 0; i < 150; ++i) {
        posted.push_back({{"day", -(i % 30)},
                          {"amount", -1.25 - i},
                          {"description", "Posted \"" + std::to_string(i) + "\" café"},
                          {"extra", {{"payee", "Shop " + std::to_string(i % 7)}}}});
    }
    for (int i = 0; i < 140; ++i) {
        pending.push_back({{"day", 0}, {"amount", -0.5 * i}, {"description", "Pending " + std::to_string(i)}});
    }
    return {{"banks",
             {{{"record", {{"id", "903"}, {"code", "blocks_xf"}, {"name", "Blocks Bank"}}},
               {"pageSize", kPageSize},
               {"accounts", {{{"name", "Blocked"}, {"balance", 1.0}, {"posted", posted}, {"pending", pending}}}}}}}};
}

class BankingTransactionBlocksTest : public testing::BankingTestRelay {
protected:
    void SetUp() override {
        BankingTestRelay::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(control("POST", "/fixtures", {{"name", "blocks"}, {"document", blocksBankDocument()}})->status, 200);
        alice_ = login("alice");
        connection_ = connect(alice_, "blocks_xf");
        showUntilDone(alice_, "Saltedge", connection_);
        account_ = provider(alice_, "Saltedge", "Accounts/List", {{"connection_id", connection_}})
                       .response()["data"][0]["id"];
    }

    // The account's transaction ids of one kind from the rows, in order.
    std::vector<std::string> idsOf(bool pending) {
        std::vector<std::string> ids;
        for (const SqlRow& row :
             store().read("SELECT transaction_id FROM banking_transactions WHERE account_id = $1 AND "
                          "pending = $2 ORDER BY transaction_id",
                          {std::stoll(account_), std::int64_t{pending ? 1 : 0}})) {
            ids.push_back(std::to_string(sqlInt(row[0])));
        }
        return ids;
    }

    // A page as the transactions' own rows make it: their texts in id order joined by commas,
    // and the id after the page.
    std::pair<std::string, std::string> pageFromRows(bool pending, std::int64_t fromId) {
        const SqlRows rows = store().read(
            "SELECT transaction_id, body FROM banking_transactions WHERE account_id = $1 AND "
            "pending = $2 AND transaction_id >= $3 ORDER BY transaction_id LIMIT $4",
            {std::stoll(account_), std::int64_t{pending ? 1 : 0}, fromId, kPageSize + 1});
        std::string items;
        for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kPageSize); ++i) {
            if (i > 0) items += ",";
            items += sqlText(rows[i][1]);
        }
        const std::string next =
            rows.size() > static_cast<size_t>(kPageSize) ? std::to_string(sqlInt(rows.back()[0])) : "";
        return {items, next};
    }
    // The relay's reply of that page as it has always been written.
    std::string replyOf(const std::pair<std::string, std::string>& page) {
        std::string meta;
        if (!page.second.empty()) {
            meta = "\"next_id\":\"" + page.second +
                   "\",\"next_page\":\"/api/v5/transactions?connection_id=" + connection_ +
                   "&account_id=" + account_ + "&from_id=" + page.second + "\"";
        }
        return "{\"Status\":0,\"Response\":{\"data\":[" + page.first + "],\"meta\":{" + meta +
               "},\"error\":null},\"Error\":null}";
    }

    // What the blocks alone answer for the page: whether they tell it whole, its texts and the
    // id after it.
    struct BlockPage {
        bool whole = false;
        std::string items;
        std::string nextId;
    };
    // The blocks the page reads, as the relay reads them.
    SqlRows blockRows(bool pending, std::int64_t fromId) {
        return store().read(BankingTransactionBlocks::pageSql(),
                            {std::stoll(account_), std::int64_t{pending ? 1 : 0}, fromId, std::stoll(connection_),
                             alice_.identityId, std::string("Saltedge")});
    }
    BlockPage pageFromBlocks(bool pending, std::int64_t fromId) { return pageOfBlocks(blockRows(pending, fromId), pending, fromId); }
    BlockPage pageOfBlocks(const SqlRows& rows, bool pending, std::int64_t fromId) {
        BlockPage page;
        // The page goes after what the reply already holds, which a page not told whole leaves
        // as it was.
        const std::string before = "{\"data\":[";
        page.items = before;
        page.whole = BankingTransactionBlocks::pageOf(rows, std::stoll(account_), pending, fromId, kPageSize,
                                                      page.items, page.nextId);
        if (!page.whole) {
            EXPECT_EQ(page.items, before) << "from " << fromId;
            EXPECT_EQ(page.nextId, "") << "from " << fromId;
        }
        EXPECT_EQ(page.items.compare(0, before.size(), before), 0) << "from " << fromId;
        page.items.erase(0, before.size());
        return page;
    }

    // Which blocks tell their pages whole: all, the posted ones (the pending blocks lost so
    // many transactions that a page may need the rows), none (no blocks).
    enum class Whole { All, Posted, None };

    // Every page of the table, for both kinds: the relay's reply is byte for byte the one the
    // rows make, and the blocks, where they are `whole`, tell each page alike.
    void expectEveryPageAsTheRowsMakeIt(const std::string& when, Whole whole = Whole::All) {
        for (const bool pending : {false, true}) {
            const std::vector<std::string> ids = idsOf(pending);
            ASSERT_FALSE(ids.empty()) << when;
            const std::int64_t last = std::stoll(ids.back());
            // No cursor, each side of the blocks' bounds, the middle, the last id and past it.
            std::vector<std::int64_t> cursors = {0, std::stoll(ids[0]), std::stoll(ids[0]) + 1, last, last + 1};
            for (const size_t at : {size_t{1}, size_t{39}, size_t{40}, size_t{63}, size_t{64},
                                    size_t{65}, size_t{100}, size_t{128}, size_t{150}}) {
                if (at < ids.size()) cursors.push_back(std::stoll(ids[at]));
            }
            for (const std::int64_t from : cursors) {
                json parameters = {{"connection_id", connection_}, {"account_id", account_}};
                if (from != 0) parameters["from_id"] = std::to_string(from);
                const RelayReply reply =
                    provider(alice_, "Saltedge", pending ? "Transactions/Pending" : "Transactions/List", parameters);
                const auto fromRows = pageFromRows(pending, from);
                EXPECT_EQ(reply.text, replyOf(fromRows))
                    << when << (pending ? " pending" : " posted") << " from " << from;
                if (from > last || whole == Whole::None || (pending && whole == Whole::Posted)) continue;
                const BlockPage page = pageFromBlocks(pending, from);
                ASSERT_TRUE(page.whole) << when << (pending ? " pending" : " posted") << " from " << from;
                EXPECT_EQ(page.items, fromRows.first) << when << " from " << from;
                EXPECT_EQ(page.nextId, fromRows.second) << when << " from " << from;
            }
        }
    }

    SyncTestUser alice_;
    std::string connection_;
    std::string account_;
};

// The pages read from the blocks are the pages the rows make, byte for byte, after each kind
// of write: the connection's copy of the bank, appends that fill the last block and open new
// ones, pending transactions posted (one block of pending ones thinning out), duplicates
// flagged by the app and by control and one flag taken back.
TEST_P(BankingTransactionBlocksTest, EveryPageIsThePageTheRowsMakeAfterEveryKindOfWrite) {
    expectEveryPageAsTheRowsMakeIt("connected");

    json batch = json::array();
    for (int i = 0; i < 50; ++i) batch.push_back({{"amount", -7.0 - i}, {"description", "Appended " + std::to_string(i)}});
    ASSERT_EQ(control("POST", "/transactions", {{"identity", alice_.identityId}, {"connection_id", connection_},
                                                {"account_id", account_}, {"transactions", batch}})
                  ->status,
              200);
    ASSERT_EQ(control("POST", "/transactions", {{"identity", alice_.identityId}, {"connection_id", connection_},
                                                {"account_id", account_}, {"pending", true},
                                                {"transactions", {{{"amount", -3.0}, {"description", "Late"}}}}})
                  ->status,
              200);
    expectEveryPageAsTheRowsMakeIt("appended");

    const std::vector<std::string> pendingIds = idsOf(true);
    for (const size_t at : {size_t{0}, size_t{30}, size_t{70}}) {
        ASSERT_EQ(control("POST", "/post-pending", {{"identity", alice_.identityId}, {"transaction_id", pendingIds[at]}})
                      ->status,
                  200);
    }
    expectEveryPageAsTheRowsMakeIt("posted");

    const std::vector<std::string> postedIds = idsOf(false);
    const RelayReply flagged = provider(alice_, "Saltedge", "Transaction/Duplicate",
                                        {{"transaction_ids", {postedIds[3], postedIds[64], postedIds.back()}}});
    ASSERT_EQ(flagged.body["Status"], 0) << flagged.text;
    ASSERT_EQ(control("POST", "/duplicates", {{"identity", alice_.identityId},
                                              {"transaction_ids", {idsOf(true)[5], postedIds[100]}}})
                  ->status,
              200);
    provider(alice_, "Saltedge", "Transaction/Unduplicate", {{"transaction_ids", {postedIds[64]}}});
    expectEveryPageAsTheRowsMakeIt("flagged");

    // Most of the first two pending blocks posted: the page from the start needs more blocks
    // than a page reads, and comes from the rows all the same.
    int kept = 0;
    for (const std::string& id : idsOf(true)) {
        if (std::stoll(id) >= std::stoll(pendingIds[128])) break;
        if (++kept % 16 == 0) continue;
        ASSERT_EQ(control("POST", "/post-pending", {{"identity", alice_.identityId}, {"transaction_id", id}})->status,
                  200);
    }
    EXPECT_FALSE(pageFromBlocks(true, 0).whole);
    expectEveryPageAsTheRowsMakeIt("thinned", Whole::Posted);
}

// A write between two pages shows on the next page: a flag on a transaction of the second
// page, a pending transaction of the next pending page posted, an append after the last page.
TEST_P(BankingTransactionBlocksTest, AWriteBetweenTwoPagesShowsOnTheNextPage) {
    const auto page = [&](const char* call, const std::string& from) {
        json parameters = {{"connection_id", connection_}, {"account_id", account_}};
        if (!from.empty()) parameters["from_id"] = from;
        return provider(alice_, "Saltedge", call, parameters).response();
    };
    const json first = page("Transactions/List", "");
    const std::string next = first["meta"]["next_id"];
    const std::vector<std::string> posted = idsOf(false);
    ASSERT_EQ(next, posted[40]);
    ASSERT_EQ(provider(alice_, "Saltedge", "Transaction/Duplicate", {{"transaction_ids", {posted[41]}}}).body["Status"], 0);
    const json second = page("Transactions/List", next);
    EXPECT_EQ(second["data"][0]["duplicated"], false);
    EXPECT_EQ(second["data"][1]["id"], posted[41]);
    EXPECT_EQ(second["data"][1]["duplicated"], true);

    const json pendingFirst = page("Transactions/Pending", "");
    const std::string pendingNext = pendingFirst["meta"]["next_id"];
    const auto made = control("POST", "/post-pending", {{"identity", alice_.identityId}, {"transaction_id", pendingNext}});
    ASSERT_EQ(made->status, 200);
    const json pendingSecond = page("Transactions/Pending", pendingNext);
    const std::vector<std::string> pending = idsOf(true);
    EXPECT_EQ(pendingSecond["data"][0]["id"], pending[40]);
    EXPECT_NE(pendingSecond["data"][0]["id"], pendingNext);

    const std::string cursor = posted[120];
    const json before = page("Transactions/List", cursor);
    EXPECT_EQ(before["data"].size(), 31u);  // 120 to 149 and the one just posted
    const auto appended = control("POST", "/transactions", {{"identity", alice_.identityId}, {"connection_id", connection_},
                                                          {"account_id", account_},
                                                          {"transactions", {{{"amount", -9.0}, {"description", "After"}}}}});
    ASSERT_EQ(appended->status, 200);
    const json after = page("Transactions/List", cursor);
    ASSERT_EQ(after["data"].size(), 32u);
    EXPECT_EQ(after["data"][30]["id"], json::parse(made->body)["id"]);
    EXPECT_EQ(after["data"][31]["id"], json::parse(appended->body)["ids"][0]);
    EXPECT_EQ(after["data"][31]["description"], "After");
}

// A store whose transactions were written before blocks were kept gets them when the relay
// starts, and its pages read as before.
TEST_P(BankingTransactionBlocksTest, AStoreWithoutBlocksGetsThemWhenTheRelayStarts) {
    store().transaction([&](SqlTransaction& tx) { tx.exec("DELETE FROM banking_transaction_blocks"); });
    EXPECT_FALSE(pageFromBlocks(false, 0).whole);
    expectEveryPageAsTheRowsMakeIt("without blocks", Whole::None);
    BankingService again(store(), test_.server().clock(), test_.dataDir(), nullptr);
    expectEveryPageAsTheRowsMakeIt("started again");
}

// A block that does not read back leaves the page it ends to the rows, and the reply is the
// page the rows make, byte for byte: nothing of what was read before stays in it. Its packed
// texts cut short, not in the form they are written in, another block's, the block of the same
// place in another identity's copy of the bank (texts of the very same lengths) or none; its
// entries cut short, another block's or none; a sound block of another identity's account
// stored as the account's own; the block as it was before an append. The account's last
// posted block (transactions
// 128 to 149) is read to its end by every page that reaches it: alone, after part of the block
// before, and from inside it.
TEST_P(BankingTransactionBlocksTest, ABlockThatDoesNotReadBackLeavesThePageToTheRows) {
    const std::vector<std::string> posted = idsOf(false);
    const SyncTestUser bob = login("bob");
    const std::string bobConnection = connect(bob, "blocks_xf");
    showUntilDone(bob, "Saltedge", bobConnection);
    const std::string bobAccount =
        provider(bob, "Saltedge", "Accounts/List", {{"connection_id", bobConnection}}).response()["data"][0]["id"];
    // The column of the block of `account` holding its `index`th posted transaction.
    const auto blockOf = [&](const std::string& account, const char* column, size_t index) {
        return sqlBytes(store()
                            .read(std::string("SELECT ") + column +
                                      " FROM banking_transaction_blocks WHERE account_id = $1 AND pending = 0 "
                                      "ORDER BY first_id LIMIT 1 OFFSET $2",
                                  {std::stoll(account), static_cast<std::int64_t>(index / BankingTransactionBlocks::kSize)})
                            .at(0)[0]);
    };
    const std::string bobFirst = std::to_string(sqlInt(
        store()
            .read("SELECT MIN(transaction_id) FROM banking_transactions WHERE account_id = $1 AND pending = 0",
                  {std::stoll(bobAccount)})
            .at(0)[0]));
    const std::int64_t last = std::stoll(posted[128]);
    const auto setColumn = [&](const char* column, const std::string& bytes) {
        store().transaction([&](SqlTransaction& tx) {
            ASSERT_EQ(tx.exec(std::string("UPDATE banking_transaction_blocks SET ") + column +
                                  " = $1 WHERE account_id = $2 AND pending = 0 AND first_id = $3",
                              {SqlBlob{bytes}, std::stoll(account_), last}),
                      1);
        });
    };
    const std::string original = blockOf(account_, "body", 128);
    const std::string originalEntries = blockOf(account_, "entries", 128);
    std::string otherHead = original;
    otherHead[1] = static_cast<char>(otherHead[1] ^ 0x01);  // its check bits wrong
    const struct {
        const char* name;
        const char* column;
        std::string bytes;
    } cases[] = {
        {"cut short", "body", original.substr(0, original.size() - 8)},
        {"another head", "body", otherHead},
        {"another block's", "body", blockOf(account_, "body", 0)},
        {"another identity's", "body", blockOf(bobAccount, "body", 128)},
        {"empty", "body", ""},
        {"entries cut short", "entries", originalEntries.substr(0, originalEntries.size() - 1)},
        {"another block's entries", "entries", blockOf(account_, "entries", 0)},
        {"another identity's entries", "entries", blockOf(bobAccount, "entries", 128)},
        {"no entries", "entries", ""},
    };
    for (const auto& c : cases) {
        setColumn(c.column, c.bytes);
        for (const size_t at : {size_t{128}, size_t{110}, size_t{140}}) {
            const std::int64_t from = std::stoll(posted[at]);
            EXPECT_FALSE(pageFromBlocks(false, from).whole) << c.name << " from " << at;
            EXPECT_EQ(provider(alice_, "Saltedge", "Transactions/List",
                               {{"connection_id", connection_}, {"account_id", account_},
                                {"from_id", posted[at]}})
                          .text,
                      replyOf(pageFromRows(false, from)))
                << c.name << " from " << at;
        }
        setColumn("body", original);
        setColumn("entries", originalEntries);
    }
    // A block of another identity's account, whole and sound, stored as the account's own:
    // its ids lie past the account's, so the page from 128 would run on into it.
    store().transaction([&](SqlTransaction& tx) {
        ASSERT_EQ(tx.exec("INSERT INTO banking_transaction_blocks (account_id, pending, first_id, last_id, "
                          "connection_id, count, entries, body) SELECT $1, pending, first_id, last_id, "
                          "connection_id, count, entries, body FROM banking_transaction_blocks WHERE "
                          "account_id = $2 AND pending = 0 AND first_id = $3",
                          {std::stoll(account_), std::stoll(bobAccount), std::stoll(bobFirst)}),
                  1);
    });
    EXPECT_FALSE(pageFromBlocks(false, last).whole) << "another identity's block";
    EXPECT_EQ(provider(alice_, "Saltedge", "Transactions/List",
                       {{"connection_id", connection_}, {"account_id", account_}, {"from_id", posted[128]}})
                  .text,
              replyOf(pageFromRows(false, last)))
        << "another identity's block";
    store().transaction([&](SqlTransaction& tx) {
        tx.exec("DELETE FROM banking_transaction_blocks WHERE account_id = $1 AND first_id = $2",
                {std::stoll(account_), std::stoll(bobFirst)});
    });
    // The block left as it was before an append, its entries and texts sound but without the
    // transaction its last id names: the page from that transaction is not told empty.
    const auto appended = control("POST", "/transactions", {{"identity", alice_.identityId}, {"connection_id", connection_},
                                                            {"account_id", account_},
                                                            {"transactions", {{{"amount", -2.0}, {"description", "Late"}}}}});
    ASSERT_EQ(appended->status, 200);
    const std::string late = json::parse(appended->body)["ids"][0];
    const std::string grownBody = blockOf(account_, "body", 128);
    const std::string grownEntries = blockOf(account_, "entries", 128);
    setColumn("body", original);
    setColumn("entries", originalEntries);
    for (const std::string& from : {late, posted[149]}) {
        EXPECT_FALSE(pageFromBlocks(false, std::stoll(from)).whole) << "before the append, from " << from;
        EXPECT_EQ(provider(alice_, "Saltedge", "Transactions/List",
                           {{"connection_id", connection_}, {"account_id", account_}, {"from_id", from}})
                      .text,
                  replyOf(pageFromRows(false, std::stoll(from))))
            << "before the append, from " << from;
    }
    setColumn("body", grownBody);
    setColumn("entries", grownEntries);
    // The block as it was tells its pages again.
    EXPECT_TRUE(pageFromBlocks(false, last).whole);
    expectEveryPageAsTheRowsMakeIt("mended");
}

// No bit changed in a block, in its packed texts or in its entries, gives a wrong page: the
// blocks tell the page the rows make, or leave it to them. The deflate data alone cannot say
// so (a changed bit inside it may still inflate to texts of the right lengths). The pages
// read the last posted block alone, after the end of the block before it, and from its last
// transaction.
TEST_P(BankingTransactionBlocksTest, NoBitChangedInABlockGivesAWrongPage) {
    const std::vector<std::string> posted = idsOf(false);
    const struct {
        size_t at;
        bool wholeBlock;  // the page takes every transaction of the block
    } cursors[] = {{128, true}, {110, true}, {149, false}};
    for (const auto [at, wholeBlock] : cursors) {
        const std::int64_t from = std::stoll(posted[at]);
        const auto fromRows = pageFromRows(false, from);
        const SqlRows rows = blockRows(false, from);
        ASSERT_EQ(sqlInt(rows.back()[3]), std::stoll(posted[128])) << "the last block is read last";
        ASSERT_TRUE(pageOfBlocks(rows, false, from).whole);
        for (const size_t column : {size_t{0}, size_t{1}}) {
            const std::string name = column == 0 ? "entries" : "body";
            const size_t size = sqlBytes(rows.back()[column]).size();
            int left = 0;
            for (size_t byte = 0; byte < size; ++byte) {
                for (int bit = 0; bit < 8; ++bit) {
                    SqlRows damaged = rows;
                    std::string& bytes = std::get<SqlBlob>(damaged.back()[column]).bytes;
                    bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
                    const BlockPage page = pageOfBlocks(damaged, false, from);
                    if (!page.whole) {
                        ++left;
                        continue;
                    }
                    ASSERT_EQ(page.items, fromRows.first) << name << " byte " << byte << " bit " << bit << " from " << at;
                    ASSERT_EQ(page.nextId, fromRows.second) << name << " byte " << byte << " bit " << bit;
                }
            }
            // Of a block the page takes whole nearly every change is seen; the few that are not
            // change nothing the page holds. Of the last transaction alone, what changes the
            // texts before it changes nothing the page holds either.
            EXPECT_GT(left, wholeBlock ? static_cast<int>(size) * 7 : static_cast<int>(size) * 3) << name << " from " << at;
        }
    }
}

// The blocks of a page come only to the account's owner, through the connection that holds
// it: another identity, another provider, another of the owner's connections, another
// identity's account under the owner's connection or an unknown account get none. The owner's
// rows name, from any cursor, the last id of the account's last block of that kind, as plain
// SQL over the blocks finds it.
TEST_P(BankingTransactionBlocksTest, TheBlocksComeOnlyToTheAccountsOwnerThroughItsConnection) {
    const SyncTestUser bob = login("bob");
    const std::string bobConnection = connect(bob, "blocks_xf");
    showUntilDone(bob, "Saltedge", bobConnection);
    const std::int64_t bobAccount = std::stoll(
        provider(bob, "Saltedge", "Accounts/List", {{"connection_id", bobConnection}}).response()["data"][0]["id"]
            .get<std::string>());
    const std::string otherConnection = connect(alice_, "blocks_xf");
    showUntilDone(alice_, "Saltedge", otherConnection);
    const std::int64_t mine = std::stoll(account_);

    for (const bool pending : {false, true}) {
        const std::int64_t lastOfAll = sqlInt(
            store()
                .read("SELECT MAX(last_id) FROM banking_transaction_blocks WHERE account_id = $1 AND pending = $2",
                      {mine, std::int64_t{pending ? 1 : 0}})
                .at(0)[0]);
        const std::vector<std::string> ids = idsOf(pending);
        for (const std::int64_t from : std::vector<std::int64_t>{0, std::stoll(ids[70]), std::stoll(ids.back())}) {
            const SqlRows rows = blockRows(pending, from);
            ASSERT_FALSE(rows.empty()) << (pending ? "pending" : "posted") << " from " << from;
            for (const SqlRow& row : rows) {
                EXPECT_EQ(sqlInt(row[5]), lastOfAll) << (pending ? "pending" : "posted") << " from " << from;
            }
        }
    }

    const struct {
        const char* name;
        std::int64_t account;
        std::string connection;
        std::string identity;
        std::string provider;
    } cases[] = {
        {"another identity", mine, connection_, bob.identityId, "Saltedge"},
        {"another provider", mine, connection_, alice_.identityId, "SaltedgePartners"},
        {"another of the owner's connections", mine, otherConnection, alice_.identityId, "Saltedge"},
        {"another identity's account under the owner's connection", bobAccount, connection_, alice_.identityId,
         "Saltedge"},
        {"another identity's account and connection", bobAccount, bobConnection, alice_.identityId, "Saltedge"},
        {"an unknown account", bobAccount + 100000, connection_, alice_.identityId, "Saltedge"},
    };
    for (const auto& c : cases) {
        for (const std::int64_t pending : {0, 1}) {
            EXPECT_TRUE(store()
                            .read(BankingTransactionBlocks::pageSql(),
                                  {c.account, pending, std::int64_t{0}, std::stoll(c.connection), c.identity, c.provider})
                            .empty())
                << c.name << (pending != 0 ? " pending" : " posted");
        }
    }
}

// Appends, flags and posts of one account at once (each its own transaction, on PostgreSQL
// beside each other) leave blocks that tell every page as the rows do.
TEST_P(BankingTransactionBlocksTest, WritersOfOneAccountAtOnceLeaveBlocksAsTheRows) {
    const std::vector<std::string> posted = idsOf(false);
    const std::vector<std::string> pending = idsOf(true);
    std::vector<int> failures(3, 0);
    std::thread appender([&] {
        for (int b = 0; b < 8; ++b) {
            json batch = json::array();
            for (int i = 0; i < 9; ++i) batch.push_back({{"amount", -1.0 - i}, {"description", "At once " + std::to_string(b)}});
            if (control("POST", "/transactions", {{"identity", alice_.identityId}, {"connection_id", connection_},
                                                  {"account_id", account_}, {"transactions", batch}})
                    ->status != 200) {
                ++failures[0];
            }
        }
    });
    std::thread flagger([&] {
        for (int i = 0; i < 8; ++i) {
            const RelayReply r = provider(alice_, "Saltedge", i % 2 == 0 ? "Transaction/Duplicate" : "Transaction/Unduplicate",
                                          {{"transaction_ids", {posted[140 + i], posted[130]}}});
            if (r.body["Status"] != 0) ++failures[1];
        }
    });
    std::thread poster([&] {
        for (int i = 60; i < 68; ++i) {
            if (control("POST", "/post-pending", {{"identity", alice_.identityId}, {"transaction_id", pending[i]}})
                    ->status != 200) {
                ++failures[2];
            }
        }
    });
    appender.join();
    flagger.join();
    poster.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0, 0}));
    expectEveryPageAsTheRowsMakeIt("written at once");
}

INSTANTIATE_TEST_SUITE_P(Stores, BankingTransactionBlocksTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
