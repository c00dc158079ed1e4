/*
 * Tests the cursor sync and the dated listing of Plaid transactions through the relay's signed
 * calls. Each test logs a user in, connects an item through the Link pages, changes its
 * transactions with control calls and compares what the client receives with the oracle, the
 * control side's own view of the item. One helper reads a single sync page, and a second repeats
 * it until no more pages are announced, handing on the cursor. That final cursor is the state a
 * test keeps to ask later for just what changed since.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "server/banking/plaid/testing/PlaidTestRelay.h"
#include "server/banking/BankingContext.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

class PlaidSyncTest : public testing::PlaidTestRelay {
protected:
    struct SyncPage {
        std::vector<std::string> added, modified, removed;
        std::string next;
        bool more = false;
        RelayReply reply;
    };
    // Sends one sync call and sorts the returned ids into the three lists. On a failed call the
    // lists stay empty, `next` is empty and `more` is false, so callers that expect an error look
    // at `reply`.
    SyncPage syncPage(const SyncTestUser& user, const std::string& item, const std::string& cursor,
                      int count = 250) {
        SyncPage p;
        p.reply = plaid(user, "Transactions/Sync", {{"item_id", item}, {"cursor", cursor}, {"count", count}});
        const json& r = p.reply.response();
        // A body without "Status" counts as failed through the default of -1, which keeps the
        // reads below from touching lists that are not there.
        if (p.reply.body.value("Status", -1) != 0) return p;
        for (const json& t : r["added"]) p.added.push_back(t["transaction_id"]);
        for (const json& t : r["modified"]) p.modified.push_back(t["transaction_id"]);
        for (const json& t : r["removed"]) p.removed.push_back(t["transaction_id"]);
        p.next = r["next_cursor"];
        p.more = r["has_more"];
        return p;
    }
    // A whole sync loop from `cursor`: every page's sizes, the changes, the final cursor.
    struct Loop {
        // One entry per page, adding up all three kinds of change, since "count" limits their sum
        // and not each list.
        std::vector<size_t> sizes;
        std::vector<bool> more;
        std::vector<std::string> added, modified, removed;
        std::string cursor;
    };
    // Follows the cursors until a page says there is no more. A failed page is reported as a test
    // failure and ends the loop, leaving `cursor` at the last one that worked.
    Loop loop(const SyncTestUser& user, const std::string& item, std::string cursor, int count = 250) {
        Loop l;
        // The bound of 100 pages ends the loop even if the server keeps announcing more.
        for (int guard = 0; guard < 100; ++guard) {
            const SyncPage p = syncPage(user, item, cursor, count);
            EXPECT_EQ(p.reply.body["Status"], 0) << p.reply.text;
            if (p.reply.body.value("Status", -1) != 0) break;
            l.sizes.push_back(p.added.size() + p.modified.size() + p.removed.size());
            l.more.push_back(p.more);
            l.added.insert(l.added.end(), p.added.begin(), p.added.end());
            l.modified.insert(l.modified.end(), p.modified.begin(), p.modified.end());
            l.removed.insert(l.removed.end(), p.removed.begin(), p.removed.end());
            cursor = p.next;
            if (!p.more) break;
        }
        l.cursor = cursor;
        return l;
    }
    std::vector<std::string> liveIds(const SyncTestUser& user, const std::string& item) {
        std::vector<std::string> ids;
        // The reply is kept in a local because iterating over a member of the temporary would
        // leave the loop with a dangling reference.
        const json seen = oracle(user, item);
        for (const json& t : seen["transactions"]) ids.push_back(t["transaction_id"]);
        return ids;
    }
    // Drops order and repeats, so tests that care about duplicates compare sizes as well.
    static std::set<std::string> asSet(const std::vector<std::string>& ids) { return {ids.begin(), ids.end()}; }
};

// 600 live transactions, 250 a page: 250, 250, 100; then the day's changes read from the
// cursor once each: three added, one modified, one removed, a pending one posted.
TEST_P(PlaidSyncTest, FirstSyncInThreePagesThenEachChangeOnceFromTheCursor) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    const std::vector<std::string> live = liveIds(alice, item);
    ASSERT_EQ(live.size(), 600u);

    const Loop first = loop(alice, item, "");
    EXPECT_EQ(first.sizes, (std::vector<size_t>{250, 250, 100}));
    EXPECT_EQ(first.more, (std::vector<bool>{true, true, false}));
    // The size together with the set comparison proves that no id came twice: a repeat among 600
    // entries would leave the set short of the 600 live ids.
    EXPECT_EQ(first.added.size(), 600u);
    EXPECT_EQ(asSet(first.added), asSet(live));
    EXPECT_TRUE(first.modified.empty());
    EXPECT_TRUE(first.removed.empty());
    const std::string c3 = first.cursor;

    // Nothing changed: the cursor answers nothing and stays usable.
    const Loop quiet = loop(alice, item, c3);
    // A loop with nothing to bring still reads one page, hence one entry of 0 and not an empty
    // list.
    EXPECT_EQ(quiet.sizes, (std::vector<size_t>{0}));

    const json account = oracle(alice, item)["accounts"][0];
    const json added = plaidControl("/transactions", alice,
                                    {{"item_id", item},
                                     {"account_id", account["account_id"]},
                                     {"transactions", {{{"amount", 1.5}, {"name", "A"}},
                                                       {{"amount", 2.5}, {"name", "B"}},
                                                       {{"amount", 3.5}, {"name", "C"}}}}});
    std::vector<std::string> pendingIds;
    // Read after the three additions and before anything is posted, so the pending ids found here
    // are still pending.
    const json before = oracle(alice, item);
    for (const json& t : before["transactions"]) {
        if (t["pending"] == true) pendingIds.push_back(t["transaction_id"]);
    }
    ASSERT_GE(pendingIds.size(), 2u);
    // Both ids come from the list taken before the additions. The client already held them at c3,
    // which is why they must show up as modified and removed; a transaction made after c3 would
    // count as added.
    const std::string modified = live.back();
    const std::string removed = live[live.size() - 2];
    plaidControl("/modify", alice, {{"item_id", item}, {"transaction_id", modified}, {"changes", {{"amount", 99.0}}}});
    plaidControl("/remove-transaction", alice, {{"item_id", item}, {"transaction_id", removed}});
    // Posting a pending transaction retires its id and creates a new one. The loop below therefore
    // expects four added ids, the three new ones plus the posted one, and two removed ids, the
    // deleted one plus the old pending one.
    const json posted = plaidControl("/post-pending", alice, {{"item_id", item}, {"transaction_id", pendingIds[0]}});

    const Loop changes = loop(alice, item, c3);
    std::vector<std::string> expectedAdded = added["ids"].get<std::vector<std::string>>();
    expectedAdded.push_back(posted["id"]);
    EXPECT_EQ(changes.added, expectedAdded);  // by last change
    EXPECT_EQ(changes.modified, std::vector<std::string>{modified});
    // Compared as sets because the order of removals is not part of what this test fixes.
    EXPECT_EQ(asSet(changes.removed), (std::set<std::string>{removed, pendingIds[0]}));
    const json postedBody = oracle(alice, item)["transactions"];
    bool foundPosted = false;
    for (const json& t : postedBody) {
        if (t["transaction_id"] == posted["id"]) {
            foundPosted = true;
            EXPECT_EQ(t["pending"], false);
            // The link back to the retired id lets a client match the posted transaction to the
            // pending one it replaces.
            EXPECT_EQ(t["pending_transaction_id"], pendingIds[0]);
        }
    }
    EXPECT_TRUE(foundPosted);

    // A transaction made and removed after the cursor never shows; "now" gives the head.
    const json made = plaidControl("/transactions", alice, {{"item_id", item}, {"transactions", {{{"amount", 7.0}}}}});
    plaidControl("/remove-transaction", alice, {{"item_id", item}, {"transaction_id", made["ids"][0]}});
    // Starts from the end of the previous loop, so both the creation and the removal of the
    // transaction lie after the cursor and cancel out.
    const Loop none = loop(alice, item, changes.cursor);
    EXPECT_TRUE(none.added.empty());
    EXPECT_TRUE(none.removed.empty());
    const SyncPage now = syncPage(alice, item, "now");
    EXPECT_TRUE(now.added.empty());
    EXPECT_FALSE(now.more);
    EXPECT_TRUE(loop(alice, item, now.next).added.empty());
}

// What a transaction is counts from the loop's first cursor, not from the page it falls on:
// one made after the cursor and changed again is added, on whichever page it comes.
TEST_P(PlaidSyncTest, AChangeCountsFromTheLoopsStartOnEveryPage) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_maple");
    // The full first loop is read for its final cursor alone; everything made below lies after it.
    const std::string start = loop(alice, item, "").cursor;
    const json made = plaidControl("/transactions", alice,
                                   {{"item_id", item}, {"transactions", {{{"amount", 1.0}}, {{"amount", 2.0}}, {{"amount", 3.0}}}}});
    const std::vector<std::string> ids = made["ids"].get<std::vector<std::string>>();
    // The front of a fresh full sync is a transaction that was there before `start`, since
    // additions are ordered by last change and the three new ones come later. Renaming it must
    // give a modification, not an addition.
    const std::string old = loop(alice, item, "").added.front();
    plaidControl("/modify", alice, {{"item_id", item}, {"transaction_id", ids[0]}, {"changes", {{"amount", 1.25}}}});
    plaidControl("/modify", alice, {{"item_id", item}, {"transaction_id", old}, {"changes", {{"name", "RENAMED"}}}});
    // Ordered by last change, the changes since `start` are ids[1], ids[2], ids[0] and old: the
    // edit moved ids[0] behind its two siblings. With two a page, the first page holds ids[1] and
    // ids[2], and the second holds ids[0] and old. ids[0] is still an addition there, although its
    // latest change was an edit.
    const Loop pages = loop(alice, item, start, 2);
    EXPECT_EQ(pages.sizes, (std::vector<size_t>{2, 2}));
    EXPECT_EQ(pages.added, (std::vector<std::string>{ids[1], ids[2], ids[0]}));
    EXPECT_EQ(pages.modified, std::vector<std::string>{old});
}

// A change after page 1 of a three-page loop: page 2 answers the mutation error, and the loop
// started again from its first cursor brings every change once.
TEST_P(PlaidSyncTest, AChangeDuringPaginationFailsTheLoopAndItsRestartBringsEachChangeOnce) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    const Loop first = loop(alice, item, "");
    // 600 new transactions at 250 a page need three pages, which leaves room for a change between
    // the first and the second.
    plaidControl("/generate", alice, {{"item_id", item}, {"count", 600}});
    const SyncPage one = syncPage(alice, item, first.cursor);
    // Without a following page there would be no pagination to disturb, so the test stops here.
    ASSERT_TRUE(one.more) << one.reply.text;
    plaidControl("/transactions", alice, {{"item_id", item}, {"transactions", {{{"amount", 4.0}}}}});
    const SyncPage two = syncPage(alice, item, one.next);
    EXPECT_EQ(plaidCode(two.reply), "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION") << two.reply.text;
    EXPECT_EQ(two.reply.body["Error"]["ProviderError"]["error_type"], "TRANSACTIONS_ERROR");
    // The code is found both in the relay's error envelope and in the provider response, and
    // clients may read either.
    EXPECT_EQ(two.reply.response()["error_code"], "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION");

    // Restarts from the cursor held before the broken loop, not from one.next, because the ids of
    // page 1 have not been applied to anything yet.
    const Loop restart = loop(alice, item, first.cursor);
    std::vector<std::string> all = restart.added;
    all.insert(all.end(), restart.modified.begin(), restart.modified.end());
    all.insert(all.end(), restart.removed.begin(), restart.removed.end());
    // The three lists are joined first, so an id repeated across lists, such as one both added and
    // modified, fails as surely as a repeat within one list.
    EXPECT_EQ(asSet(all).size(), all.size()) << "a transaction came twice";
    // The oracle's live transactions are what the client now holds.
    std::set<std::string> held = asSet(first.added);
    // Applies the changes as a client would: additions go in first, then removals come out.
    // Modified ids are already held and change nothing in the set.
    for (const auto& id : restart.added) held.insert(id);
    for (const auto& id : restart.removed) held.erase(id);
    EXPECT_EQ(held, asSet(liveIds(alice, item)));
}

// The control endpoint's sync faults: the mutation error at page N, a change right after page
// N that the next page meets, and the relay failing page N with HTTP 500.
TEST_P(PlaidSyncTest, ArmedSyncFaultsAnswerTheMutationErrorAtTheirPage) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    plaidControl("/sync-fault", alice, {{"item_id", item}, {"kind", "mutation"}, {"page", 2}});
    const SyncPage one = syncPage(alice, item, "");
    EXPECT_EQ(one.added.size(), 250u);
    // The fault is armed for page 2, so the first page above came through whole and this call
    // meets the error.
    EXPECT_EQ(plaidCode(syncPage(alice, item, one.next).reply), "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION");
    // Used once: the same cursor goes on.
    EXPECT_EQ(syncPage(alice, item, one.next).added.size(), 250u);

    plaidControl("/sync-fault", alice, {{"item_id", item}, {"kind", "change"}, {"page", 1}});
    const SyncPage again = syncPage(alice, item, "");
    EXPECT_EQ(plaidCode(syncPage(alice, item, again.next).reply), "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION");
    // The armed change left one more live transaction behind, so a full loop now brings 600 + 1 =
    // 601.
    EXPECT_EQ(loop(alice, item, "").added.size(), 601u);

    // The relay's own failure at page N: HTTP 500 there once, and the loop's cursor still serves.
    plaidControl("/sync-fault", alice, {{"item_id", item}, {"kind", "server-error"}, {"page", 2}});
    const SyncPage first = syncPage(alice, item, "");
    ASSERT_TRUE(first.more) << first.reply.text;
    // Hands back the bare reply, because the checks below look at the HTTP status and raw text,
    // and syncPage would go on to read the body as an envelope.
    const auto page = [&](const std::string& cursor) {
        return plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", cursor}, {"count", 250}});
    };
    const RelayReply failed = page(first.next);
    EXPECT_EQ(failed.status, 500) << failed.text;
    // The failure must not carry part of the page with it, or a client could apply changes that it
    // will receive again.
    EXPECT_EQ(failed.text.find("\"added\""), std::string::npos) << failed.text;
    EXPECT_EQ(syncPage(alice, item, first.next).added.size(), 250u);
    // A first page's fault fails the loop's start, and not a "now" cursor's page.
    plaidControl("/sync-fault", alice, {{"item_id", item}, {"kind", "server-error"}, {"page", 1}});
    // The order of these three calls matters: "now" must pass without using up the fault, the
    // first empty cursor then consumes it, and the second empty cursor shows that it is gone.
    EXPECT_EQ(page("now").status, 200);
    EXPECT_EQ(page("").status, 500);
    EXPECT_EQ(page("").status, 200);
}

// Cursors are sealed: a changed, foreign or made-up one answers INVALID_FIELD, and "count"
// must lie between 1 and 500.
TEST_P(PlaidSyncTest, ForgedForeignAndMalformedCursorsAreRefused) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    const std::string other = connectItem(alice, "ins_orv_maple");
    const std::string bobs = connectItem(bob, "ins_orv_harbor");
    const SyncPage one = syncPage(alice, item, "");
    std::string forged = one.next;
    // The position moved forward by hand.
    const size_t dot = forged.find('.');
    // Replaces the character after the first dot with '9', or with '8' if it already is '9', so
    // the cursor is sure to differ from the issued one while keeping its shape.
    forged.replace(dot + 1, 1, forged[dot + 1] == '9' ? "8" : "9");
    // A genuine cursor, issued to bob for his own item at the same institution, so a refusal for
    // alice rests on whom and what it was issued for and not on its form.
    const std::string bobCursor = syncPage(bob, bobs, "").next;
    struct Case {
        const char* name;
        json parameters;
        std::string code;
    };
    // An empty expected code means success, as plaidCode answers "" then. That makes 1 and 500 the
    // accepted ends of the range, next to the refused 0 and 501. The last case pairs bob's item
    // with bob's own valid cursor, and the answer is about the item, which alice does not have.
    const std::vector<Case> cases = {
        {"forged", {{"item_id", item}, {"cursor", forged}, {"count", 250}}, "INVALID_FIELD"},
        {"made up", {{"item_id", item}, {"cursor", "abc"}, {"count", 250}}, "INVALID_FIELD"},
        {"another item's", {{"item_id", other}, {"cursor", one.next}, {"count", 250}}, "INVALID_FIELD"},
        {"another identity's", {{"item_id", item}, {"cursor", bobCursor}, {"count", 250}}, "INVALID_FIELD"},
        {"count 0", {{"item_id", item}, {"cursor", ""}, {"count", 0}}, "INVALID_FIELD"},
        {"count 501", {{"item_id", item}, {"cursor", ""}, {"count", 501}}, "INVALID_FIELD"},
        {"count as text", {{"item_id", item}, {"cursor", ""}, {"count", "5"}}, "INVALID_FIELD"},
        {"count 500", {{"item_id", item}, {"cursor", ""}, {"count", 500}}, ""},
        {"count 1", {{"item_id", item}, {"cursor", ""}, {"count", 1}}, ""},
        {"another identity's item", {{"item_id", bobs}, {"cursor", bobCursor}, {"count", 250}}, "ITEM_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        const RelayReply reply = plaid(alice, "Transactions/Sync", c.parameters);
        EXPECT_EQ(plaidCode(reply), c.code) << c.name << ": " << reply.text;
    }
}

// "Transactions/List": live transactions of the inclusive window, newest first, pending
// included, in pages of the bank's size; a window of 120 gives offsets 0 and 100.
TEST_P(PlaidSyncTest, ListPagesAWindowNewestFirstByOffset) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    const json all = oracle(alice, item)["transactions"];
    // The window from today back to the day of the 120th newest, without its later siblings.
    std::string end = all[0]["date"];
    std::string start;
    size_t windowSize = 0;
    // Looks for a day whose window up to the newest one holds at least 120 transactions. The
    // search starts at index 100, the 101st newest, because a window must reach past the first
    // page of 100 to test offsets.
    for (size_t n = 100; n < all.size(); ++n) {
        const std::string day = all[n]["date"];
        size_t count = 0;
        // Dates written year first compare correctly as text. Whole days are counted, so the size
        // can exceed 120: if the day reached holds the 118th to the 123rd newest, windowSize is
        // 123.
        for (const json& t : all) count += t["date"].get<std::string>() >= day ? 1 : 0;
        if (count >= 120) {
            start = day;
            windowSize = count;
            break;
        }
    }
    ASSERT_FALSE(start.empty());
    // With no accounts given the list is sent empty, which means no filter: the totals below cover
    // the whole window.
    const auto list = [&](std::int64_t offset, json accounts = json::array()) {
        return plaid(alice, "Transactions/List", {{"item_id", item}, {"start_date", start}, {"end_date", end},
                                                   {"offset", offset}, {"account_ids", accounts}});
    };
    const RelayReply first = list(0);
    ASSERT_EQ(first.body["Status"], 0) << first.text;
    EXPECT_EQ(first.response()["total_transactions"], windowSize);
    EXPECT_EQ(first.response()["transactions"].size(), 100u);
    const RelayReply second = list(100);
    // The second page takes the rest, so a window of 123 gives 100 and then 23.
    EXPECT_EQ(second.response()["transactions"].size(), windowSize - 100);
    std::vector<std::string> listed, expected;
    for (const RelayReply* r : {&first, &second}) {
        for (const json& t : r->response()["transactions"]) listed.push_back(t["transaction_id"]);
    }
    // The oracle lists newest first, so the window is simply its first windowSize entries, and
    // comparing in order checks both the sorting and the seam between the pages.
    for (size_t i = 0; i < windowSize; ++i) expected.push_back(all[i]["transaction_id"]);
    EXPECT_EQ(listed, expected);
    bool pendingListed = false;
    for (const json& t : first.response()["transactions"]) pendingListed = pendingListed || t["pending"] == true;
    EXPECT_TRUE(pendingListed);
    EXPECT_EQ(first.response()["accounts"].size(), 3u);
    EXPECT_EQ(first.response()["item"]["item_id"], item);
    // An offset equal to the total is a valid request past the last entry and brings an empty
    // page, not an error.
    EXPECT_TRUE(list(windowSize).response()["transactions"].empty());

    // One account only; a day window of one day holds both identical purchases.
    const std::string card = first.response()["accounts"][2]["account_id"];
    const RelayReply cards = list(0, {card});
    for (const json& t : cards.response()["transactions"]) EXPECT_EQ(t["account_id"], card);
    struct Case {
        const char* name;
        json parameters;
        std::string code;
    };
    // The cases without "offset" or "account_ids" show that both may be left out. The last one
    // passes the same day as start and end, which succeeds because both ends of the window are
    // inclusive.
    const std::vector<Case> cases = {
        {"start after end", {{"item_id", item}, {"start_date", end}, {"end_date", start}}, "INVALID_FIELD"},
        {"no day", {{"item_id", item}, {"start_date", "2026-02-30x"}, {"end_date", end}}, "INVALID_FIELD"},
        {"negative offset", {{"item_id", item}, {"start_date", start}, {"end_date", end}, {"offset", -1}}, "INVALID_FIELD"},
        {"unknown account", {{"item_id", item}, {"start_date", start}, {"end_date", end}, {"account_ids", {"nope"}}}, "ITEM_NOT_FOUND"},
        {"one day", {{"item_id", item}, {"start_date", end}, {"end_date", end}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plaidCode(plaid(alice, "Transactions/List", c.parameters)), c.code) << c.name;
    }
}

// Runs the whole suite once per store back end; the PostgreSQL runs skip themselves in SetUp when
// no database is configured.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidSyncTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
