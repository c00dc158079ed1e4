/*
 * Drives the banking relay end to end as signed users: a test logs users in, connects them to a
 * scripted bank and checks the replies to list, single-bank and connection calls. Ids flow from
 * one step to the next: connecting yields a connection id, that yields account ids, and both
 * together select pages of transactions, whose last part is the cursor for the next page. Fixture
 * banks and later changes to a bank's data go in through control calls, while reads go through the
 * signed calls a client would make. A reply can fail in two places, in the relay's own error or in
 * the list body of a successful reply, and the checks keep the two apart. The cases run once for
 * each store named at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "server/banking/BankingContext.h"
#include "server/banking/testing/BankingTestRelay.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

// Wraps the two reads that nearly every test repeats. accountIds takes the provider type as an
// argument, while page has "Saltedge" written in, so a test of the other provider's transactions
// has to make its call directly.
class BankingRelayTest : public testing::BankingTestRelay {
protected:
    // The ids of the connection's accounts in order.
    std::vector<std::string> accountIds(const SyncTestUser& user, const std::string& type,
                                        const std::string& connection) {
        // The order is that of the reply, and tests address accounts by position, so accounts[0]
        // and accounts[2] mean the same accounts throughout a test.
        std::vector<std::string> ids;
        const RelayReply reply = provider(user, type, "Accounts/List", {{"connection_id", connection}});
        for (const json& a : reply.response()["data"]) {
            ids.push_back(a["id"]);
        }
        return ids;
    }
    // A page of an account's transactions: the ids and the meta's next_id ("" on the last page).
    std::pair<std::vector<std::string>, std::string> page(const SyncTestUser& user,
                                                          const std::string& call,
                                                          const std::string& connection,
                                                          const std::string& account,
                                                          const std::string& fromId = {}) {
        json parameters = {{"connection_id", connection}, {"account_id", account}};
        // The key is left out for a first page instead of being sent as an empty string, so the
        // first read goes through the relay's path for a request without a cursor.
        if (!fromId.empty()) parameters["from_id"] = fromId;
        const RelayReply reply = provider(user, "Saltedge", call, parameters);
        std::vector<std::string> ids;
        for (const json& t : reply.response()["data"]) ids.push_back(t["id"]);
        // An absent next_id becomes "", which callers use as the stop signal. json::value supplies
        // its default only for a missing key: a next_id present as null would throw a type error
        // here, so the helper also holds the relay to leaving the key out on the last page.
        return {ids, reply.response()["meta"].value("next_id", "")};
    }
};

// One user's day: a session, the Connect page and its callback, the connection fetched until
// ready, the accounts, paged posted and pending transactions, an append read from the cursor,
// a pending transaction posted, a duplicate flagged and unflagged, the connection deleted; a
// second identity sees none of it.
TEST_P(BankingRelayTest, OneUsersDayThroughTheRelay) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    // Before the first connection the two calls differ for the same user: "used" answers a plain
    // false, while listing connections is refused because there is no customer to list for.
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], false);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").errorType(),
              "ObBase/CustomerNotFound");

    const std::string connection = connect(alice, "fakebank_three_xf");
    ASSERT_FALSE(connection.empty());
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], true);
    // Use is recorded per provider, so connecting through Saltedge must leave the answer for
    // SaltedgePartners at false.
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=SaltedgePartners").response()["used"], false);

    // The default script: five fetches move the attempt from "start" to "finish".
    std::vector<std::string> stages;
    // Each Connection/Show both reports and advances the script, so the number of reads matters.
    // The first reply already says "connect", the fifth says "finish", and the sixth checks that a
    // finished attempt stays finished instead of starting over.
    for (int i = 0; i < 6; ++i) {
        const json data = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", connection}})
                              .response()["data"];
        stages.push_back(data["last_attempt"]["last_stage"]["name"]);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"connect", "fetch_holder_info", "fetch_accounts",
                                                "fetch_recent", "finish", "finish"}));
    const json ready = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", connection}})
                           .response()["data"];
    EXPECT_EQ(ready["status"], "active");
    EXPECT_EQ(ready["provider_code"], "fakebank_three_xf");
    EXPECT_TRUE(ready["last_attempt"]["success_at"].is_string());
    // A finished attempt carries one outcome: success_at holds a time, and fail_at is present but
    // null.
    EXPECT_TRUE(ready["last_attempt"]["fail_at"].is_null());
    EXPECT_TRUE(ready["next_refresh_possible_at"].is_string());

    const auto accounts = accountIds(alice, "Saltedge", connection);
    ASSERT_EQ(accounts.size(), 3u);
    const json card = provider(alice, "Saltedge", "Accounts/List", {{"connection_id", connection}})
                          .response()["data"][2];
    EXPECT_EQ(card["nature"], "credit_card");
    EXPECT_EQ(card["extra"]["credit_limit"], 2000.0);

    // Twelve posted transactions, five a page.
    auto [first, next] = page(alice, "Transactions/List", connection, accounts[0]);
    // Twelve transactions at five a page come as 5, 5 and 2. The cursor is inclusive: next is the
    // id the second page begins with, not the last id of the first page, so following it neither
    // repeats nor skips a transaction.
    ASSERT_EQ(first.size(), 5u);
    auto [second, last] = page(alice, "Transactions/List", connection, accounts[0], next);
    EXPECT_EQ(second.front(), next);
    auto [third, none] = page(alice, "Transactions/List", connection, accounts[0], last);
    EXPECT_EQ(third.size(), 2u);
    EXPECT_EQ(none, "");
    auto [pending, pendingNext] = page(alice, "Transactions/Pending", connection, accounts[0]);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(pendingNext, "");

    // An append is read from the cursor: the page starts with the cursor's transaction.
    const auto appended = control("POST", "/transactions",
                                  {{"identity", alice.identityId},
                                   {"connection_id", connection},
                                   {"account_id", accounts[0]},
                                   {"transactions", {{{"amount", -5.5}, {"description", "Kiosk"}}}}});
    ASSERT_EQ(appended->status, 200) << appended->body;
    const std::string added = json::parse(appended->body)["ids"][0];
    auto [fromCursor, end] = page(alice, "Transactions/List", connection, accounts[0], third.back());
    // Because the cursor is inclusive, a reader resuming from the last id it holds gets that
    // transaction back first and the new one after it. One append therefore gives two ids, not
    // one.
    EXPECT_EQ(fromCursor, (std::vector<std::string>{third.back(), added}));

    // A pending transaction posted: a new posted id with the same amount and text.
    const auto posted = control("POST", "/post-pending",
                                {{"identity", alice.identityId}, {"transaction_id", pending[0]}});
    ASSERT_EQ(posted->status, 200) << posted->body;
    const std::string postedId = json::parse(posted->body)["id"];
    const json lastPage = provider(alice, "Saltedge", "Transactions/List",
                                   {{"connection_id", connection}, {"account_id", accounts[0]},
                                    {"from_id", postedId}})
                              .response()["data"];
    // Reading from the new id returns a single transaction, which shows that posting gave it an id
    // above the account's other posted ones. A reader that resumes from its old cursor will
    // therefore come across it.
    ASSERT_EQ(lastPage.size(), 1u);
    EXPECT_EQ(lastPage[0]["amount"], -23.45);
    EXPECT_EQ(lastPage[0]["description"], "Fresh Market");
    EXPECT_EQ(lastPage[0]["status"], "posted");
    // Posting takes the transaction out of the pending list, so the count drops from two to one
    // and the same purchase is not listed in both places.
    EXPECT_EQ(page(alice, "Transactions/Pending", connection, accounts[0]).first.size(), 1u);

    // A duplicate flagged and unflagged.
    const RelayReply flagged =
        provider(alice, "Saltedge", "Transaction/Duplicate", {{"transaction_ids", {first[3]}}});
    EXPECT_EQ(flagged.body["Status"], 0) << flagged.text;
    EXPECT_EQ(page(alice, "Transactions/Duplicated", connection, accounts[0]).first,
              std::vector<std::string>{first[3]});
    // Flagging does not remove the transaction from the ordinary list. It keeps its place, index 3
    // of the first page, and carries duplicated as true.
    EXPECT_EQ(provider(alice, "Saltedge", "Transactions/List",
                       {{"connection_id", connection}, {"account_id", accounts[0]}})
                  .response()["data"][3]["duplicated"],
              true);
    provider(alice, "Saltedge", "Transaction/Unduplicate", {{"transaction_ids", {first[3]}}});
    EXPECT_TRUE(page(alice, "Transactions/Duplicated", connection, accounts[0]).first.empty());

    // The second identity sees nothing of it.
    EXPECT_EQ(call(&bob, "GET", "/ob/connections?Provider=Saltedge").errorType(),
              "ObBase/CustomerNotFound");
    connect(bob, "fakebank_oauth_xf");
    const json bobs = call(&bob, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"];
    ASSERT_EQ(bobs.size(), 1u);
    // Both users now hold a connection, so bob's list of one entry must be his own and not
    // alice's.
    EXPECT_NE(bobs[0]["Id"], connection);

    const json listed = call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["Id"], connection);
    EXPECT_EQ(listed[0]["ProviderCode"], "fakebank_three_xf");
    EXPECT_EQ(listed[0]["ProviderName"], "Fake Three Accounts Bank");
    EXPECT_EQ(listed[0]["Status"], "active");
    EXPECT_EQ(listed[0]["Connection"]["id"], connection);

    // The query in name order: curl's signer does not sort it.
    EXPECT_EQ(call(&alice, "DELETE", "/ob/connections?ConnectionId=" + connection + "&Provider=Saltedge")
                  .body["Status"],
              0);
    // After the delete the answer is an empty list and no longer CustomerNotFound as at the start:
    // the customer outlives its last connection.
    EXPECT_TRUE(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].empty());
    EXPECT_EQ(provider(alice, "Saltedge", "Accounts/List", {{"connection_id", connection}}).errorType(),
              "ObRequestToProvider/NoActiveConnectionFound");
    // Starts at -1 so that a query that never ran cannot pass for an empty table. The count is
    // read straight from the store because the relay already refuses the deleted connection and
    // could not show rows left behind.
    std::int64_t rows = -1;
    store().transaction([&](SqlTransaction& tx) {
        rows = sqlInt(tx.query("SELECT COUNT(*) FROM banking_transactions WHERE connection_id = $1",
                               {std::stoll(connection)})
                          .at(0)[0]);
    });
    EXPECT_EQ(rows, 0);
}


// Builds one bank with one account holding twelve posted and twelve pending transactions, each
// recognisable by its number. For i = 12 the posted one has day -8, amount -12 and text "Posted
// 12", and the pending one has day 0 and amount -6. With a page size of 5 both lists split into 5,
// 5 and 2, so one table of expected pages serves both.
json twelveBankDocument() {
    json posted = json::array();
    json pending = json::array();
    for (int i = 1; i <= 12; ++i) {
        posted.push_back({{"day", -20 + i}, {"amount", -1.0 * i}, {"description", "Posted " + std::to_string(i)}});
        pending.push_back({{"day", 0}, {"amount", -0.5 * i}, {"description", "Pending " + std::to_string(i)}});
    }
    return {{"banks",
             {{{"record", {{"id", "901"}, {"code", "paging_xf"}, {"name", "Paging Bank"}}},
               {"pageSize", 5},
               {"accounts", {{{"name", "Paged"}, {"balance", 1.0}, {"posted", posted}, {"pending", pending}}}}}}}};
}

// Paging as Salt Edge pages: ids ascend, "from_id" starts a page at that id, and "next_id" is
// the first id of the next page, absent on the last.
TEST_P(BankingRelayTest, PagesStartAtTheirCursorAndNameTheNextPagesFirstId) {
    // The fixture has to be in place before connect, which names its bank by the code "paging_xf".
    ASSERT_EQ(control("POST", "/fixtures", {{"name", "paging"}, {"document", twelveBankDocument()}})->status, 200);
    const SyncTestUser alice = login("alice");
    const std::string connection = connect(alice, "paging_xf");
    showUntilDone(alice, "Saltedge", connection);
    const std::string account = accountIds(alice, "Saltedge", connection).at(0);
    for (const char* call : {"Transactions/List", "Transactions/Pending"}) {
        // The ids by position (1 to 12), read page by page. Each next cursor must lie past the
        // one before, and three pages hold them all: a cursor that stays put fails the case
        // rather than paging for ever.
        std::vector<std::string> ids = {""};
        // Empty for the first request. The placeholder already in ids at index 0 shifts the real
        // ones, so ids[1] to ids[12] match the numbers in the table below.
        std::string next;
        int pages = 0;
        do {
            // The counter is compared before it is raised, so a fourth request is still allowed
            // and a fifth round fails. The size check after the loop then catches pages that
            // repeat or miss ids.
            ASSERT_LT(pages++, 4) << call << ": the cursor did not reach the last page";
            auto [pageIds, nextId] = page(alice, call, connection, account, next);
            // The first round has no earlier cursor and the last has no next one. Either would
            // hand std::stoll an empty string, which throws.
            if (!nextId.empty() && !next.empty()) {
                ASSERT_GT(std::stoll(nextId), std::stoll(next)) << call << ": the cursor did not advance";
            }
            ids.insert(ids.end(), pageIds.begin(), pageIds.end());
            next = nextId;
        } while (!next.empty());
        ASSERT_EQ(ids.size(), 13u) << call;
        // Begins at 2 because ids[1] is the first real id and index 0 holds the placeholder. The
        // ids are compared as numbers, since as text "10" would sort before "9".
        for (size_t i = 2; i < ids.size(); ++i) EXPECT_LT(std::stoll(ids[i - 1]), std::stoll(ids[i])) << call;
        // Pages are counted from the cursor, not cut at fixed places. From 6 the page is full, 6
        // to 10, and names 11. From 10, in the middle of what was the second page, it holds 10, 11
        // and 12, which is short of five, so no next id follows.
        const struct {
            int from;  // 0: no cursor
            std::vector<int> page;
            int next;  // 0: none
        } cases[] = {
            {0, {1, 2, 3, 4, 5}, 6}, {6, {6, 7, 8, 9, 10}, 11}, {11, {11, 12}, 0},
            {10, {10, 11, 12}, 0},   {12, {12}, 0},
        };
        for (const auto& c : cases) {
            auto [got, nextId] = page(alice, call, connection, account, c.from == 0 ? "" : ids[c.from]);
            std::vector<std::string> want;
            for (int position : c.page) want.push_back(ids[position]);
            EXPECT_EQ(got, want) << call << " from " << c.from;
            EXPECT_EQ(nextId, c.next == 0 ? "" : ids[c.next]) << call << " from " << c.from;
        }
        // The pending flag follows the call under test, so the thirteenth transaction lands in the
        // list that is read next.
        const auto appended = control("POST", "/transactions",
                                      {{"identity", alice.identityId},
                                       {"connection_id", connection},
                                       {"account_id", account},
                                       {"pending", std::string(call) == "Transactions/Pending"},
                                       {"transactions", {{{"amount", -13.0}, {"description", "Thirteenth"}}}}});
        ASSERT_EQ(appended->status, 200) << appended->body;
        auto [afterAppend, none] = page(alice, call, connection, account, ids[12]);
        EXPECT_EQ(afterAppend, (std::vector<std::string>{ids[12], json::parse(appended->body)["ids"][0]}))
            << call;
        EXPECT_EQ(none, "");
    }
    // A cursor that is no id answers Salt Edge's error inside the list.
    const RelayReply bad = provider(alice, "Saltedge", "Transactions/List",
                                    {{"connection_id", connection}, {"account_id", account}, {"from_id", "1e3"}});
    // Status is 0 although the cursor was refused: a list call reports a provider error inside its
    // body, so a client that looks at Status alone would take this for a page. "1e3" starts with a
    // digit and would pass a lenient number parser, as 1 or as 1000.
    EXPECT_EQ(bad.body["Status"], 0);
    EXPECT_EQ(bad.response()["error"]["class"], "WrongRequestFormat");
}

// Covers the bank list's limits as well as its paging: which banks belong to the provider, the
// largest page, a malformed date and a date that matches nothing. Refusals are read from the error
// inside the list body.
TEST_P(BankingRelayTest, TheBankListPagesByRecordIdUpToAThousandAPage) {
    const SyncTestUser alice = login("alice");
    const auto list = [&](const json& parameters) {
        return provider(alice, "Saltedge", "Providers/List", parameters, false);
    };
    const RelayReply first = list({{"include_fake_providers", false}, {"per_page", 4}});
    ASSERT_EQ(first.response()["data"].size(), 4u) << first.text;
    // The fake bank comes first even though the request sets include_fake_providers to false, so
    // that flag does not take it off the list.
    EXPECT_EQ(first.response()["data"][0]["code"], "fakebank_three_xf");
    const std::string next = first.response()["meta"]["next_id"];
    EXPECT_EQ(list({{"per_page", 4}, {"from_id", next}}).response()["data"][0]["id"], next);
    // Partners banks are the other provider's.
    const RelayReply all = list({{"per_page", 1000}});
    for (const json& bank : all.response()["data"]) {
        // rfind with position 0 can match only at the start of the string, so npos means the code
        // does not begin with "partnerbank". The text may still occur further on.
        EXPECT_EQ(bank["code"].get<std::string>().rfind("partnerbank", 0), std::string::npos);
    }
    // The limit is inclusive: 1000, asked for above, gives a list, and 1001 is refused instead of
    // being cut down to 1000.
    EXPECT_EQ(list({{"per_page", 1001}}).response()["error"]["class"], "ValueOutOfRange");
    EXPECT_EQ(list({{"per_page", 5}, {"from_date", "2020-13-01"}}).response()["error"]["class"],
              "WrongRequestFormat");
    // A well-formed date with no banks after it gives empty data, while the month 13 above gives
    // an error.
    EXPECT_TRUE(list({{"from_date", "2099-01-01"}}).response()["data"].empty());
}


// What python3's json reads of each reply: [Status or null, ErrorType, ProviderError class].
std::vector<json> pythonReadings(const std::filesystem::path& folder, const std::vector<std::string>& texts) {
    const auto file = folder / "replies.jsonl";
    {
        // The inner block closes the stream, which flushes it, before Python opens the file. Each
        // reply takes one line, so this relies on replies without raw line breaks; a
        // pretty-printed one would be read as several broken documents.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& text : texts) out << text << "\n";
    }
    // The isinstance checks turn a missing or null Error or ProviderError into empty strings, and
    // a missing Status prints as null. These are the defaults the expected values use, so a
    // gateway refusal with nothing but a message compares cleanly.
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    r = json.loads(line)\n"
        "    e = r.get('Error') if isinstance(r.get('Error'), dict) else {}\n"
        "    p = e.get('ProviderError') if isinstance(e.get('ProviderError'), dict) else {}\n"
        "    print(json.dumps([r.get('Status'), e.get('ErrorType', ''), p.get('class', ''), r.get('message', '')]))\n";
    const auto out = testing::runCommand("python3 -c " + testing::shellQuote(script) + " " +
                                         testing::shellQuote(file.string()));
    std::vector<json> readings;
    std::istringstream lines(out.out);
    // Parsing without exceptions yields a discarded value for a line that is not JSON, so bad
    // output shows up in the caller's comparison. If Python itself stops at a reply it cannot
    // read, fewer lines come back and the caller's size check fails.
    for (std::string line; std::getline(lines, line);) readings.push_back(json::parse(line, nullptr, false));
    return readings;
}

// Every call for its owner, another identity, no signature and an identity without a customer.
// Another identity's ids answer byte for byte as unknown ids do, and change nothing.
TEST_P(BankingRelayTest, EveryCallAnswersItsOwnerAloneAndPython3ReadsTheReplies) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const SyncTestUser carol = login("carol");
    const std::string connection = connect(alice, "fakebank_three_xf");
    showUntilDone(alice, "Saltedge", connection);
    // Bob needs a customer of his own. Without one his calls would be refused with
    // CustomerNotFound before any id mattered, and comparing foreign with unknown ids would show
    // nothing. Carol never connects and stands for that other case.
    connect(bob, "fakebank_three_xf");
    const std::string account = accountIds(alice, "Saltedge", connection).at(0);
    const std::string transaction =
        page(alice, "Transactions/List", connection, account).first.at(0);
    const std::string unknown = "987654321";

    // One row of the table of calls. A null user sends the call unsigned, and unknownIds swaps
    // alice's ids for one that belongs to nobody, so the same row serves every kind of caller.
    struct Call {
        std::string name;
        std::function<RelayReply(const SyncTestUser*, bool unknownIds)> run;
        bool takesIds;        // answers for another identity exactly as for unknown ids
        bool needsCustomer;   // answers CustomerNotFound without a customer
    };
    const auto envelope = [&](const char* api, bool one, std::function<json(bool)> parameters) {
        // The returned function outlives this call, so it copies the API name, the path choice and
        // the parameter builder; references to them would dangle. A null builder leaves
        // "Parameters" out of the body altogether, as the two file calls do.
        return [=, this](const SyncTestUser* user, bool unknownIds) {
            json body = {{"Provider", "Saltedge"}, {"APIRequest", api}};
            if (parameters) body["Parameters"] = parameters(unknownIds);
            return call(user, "POST", one ? "/ob/request-to-provider/a" : "/ob/request-to-provider", body);
        };
    };
    const auto ids = [&](bool unknownIds) {
        return json{{"connection_id", unknownIds ? unknown : connection},
                    {"account_id", unknownIds ? unknown : account}};
    };
    const std::vector<Call> calls = {
        {"Providers/List", envelope("Providers/List", false, [](bool) { return json{{"per_page", 2}}; }), false, false},
        {"Providers/ListFile", envelope("Providers/ListFile", false, nullptr), false, false},
        {"Providers/MigrationFile", envelope("Providers/MigrationFile", false, nullptr), false, false},
        {"Providers/Show", envelope("Providers/Show", true, [](bool) { return json{{"provider_code", "fakebank_three_xf"}}; }), false, false},
        {"Connection/Show", envelope("Connection/Show", true, ids), true, true},
        {"Accounts/List", envelope("Accounts/List", true, ids), true, true},
        {"Transactions/List", envelope("Transactions/List", true, ids), true, true},
        {"Transactions/Pending", envelope("Transactions/Pending", true, ids), true, true},
        {"Transactions/Duplicated", envelope("Transactions/Duplicated", true, ids), true, true},
        {"Transaction/Duplicate", envelope("Transaction/Duplicate", true, [&](bool u) {
             return json{{"transaction_ids", {u ? unknown : transaction}}}; }), true, true},
        {"Transaction/Unduplicate", envelope("Transaction/Unduplicate", true, [&](bool u) {
             return json{{"transaction_ids", {u ? unknown : transaction}}}; }), true, true},
        {"GET /ob/connections", [&](const SyncTestUser* user, bool) {
             return call(user, "GET", "/ob/connections?Provider=Saltedge"); }, false, true},
        {"GET /ob/used", [&](const SyncTestUser* user, bool) {
             return call(user, "GET", "/ob/used?Provider=Saltedge"); }, false, false},
        {"/ob/session-refresh", [&](const SyncTestUser* user, bool u) {
             return refreshSession(user, "/ob/session-refresh", u ? unknown : connection); }, true, true},
        {"/ob/session-reconnect", [&](const SyncTestUser* user, bool u) {
             return refreshSession(user, "/ob/session-reconnect", u ? unknown : connection); }, true, true},
        {"DELETE /ob/connections", [&](const SyncTestUser* user, bool u) {
             return call(user, "DELETE", "/ob/connections?ConnectionId=" + (u ? unknown : connection) +
                                             "&Provider=Saltedge"); }, true, true},
    };
    std::vector<std::string> texts;
    std::vector<json> expected;
    // Stores the raw text and the test's own reading of it at the same index, to be matched later
    // with what Python makes of that text. A reply without Status is recorded as null, as Python
    // reports it.
    const auto keep = [&](const RelayReply& reply) {
        texts.push_back(reply.text);
        expected.push_back(json{reply.body.value("Status", json()), reply.errorType(),
                                reply.providerErrorClass(), reply.body.value("message", "")});
    };
    for (const Call& c : calls) {
        // Unsigned: the gateway refuses before the relay reads anything.
        const RelayReply unsigned_ = c.run(nullptr, false);
        EXPECT_EQ(unsigned_.status, 403) << c.name;
        EXPECT_EQ(unsigned_.body.value("message", ""), "Missing Authentication Token") << c.name;
        keep(unsigned_);
        const RelayReply stranger = c.run(&carol, false);
        if (c.needsCustomer) {
            EXPECT_EQ(stranger.errorType(), "ObBase/CustomerNotFound") << c.name << stranger.text;
        } else {
            // The bank lists, the bank files, a single bank and "used" depend on no customer, so a
            // signed user who never connected still gets a success.
            EXPECT_EQ(stranger.body["Status"], 0) << c.name << stranger.text;
        }
        keep(stranger);
        if (!c.takesIds) continue;
        const RelayReply other = c.run(&bob, false);
        const RelayReply unknownIds = c.run(&bob, true);
        // The whole text is compared, not just the error type: any difference would tell bob that
        // alice's id exists. Since the texts are equal, keeping one of them for Python is enough.
        EXPECT_EQ(other.text, unknownIds.text) << c.name;
        EXPECT_NE(other.body["Status"], 0) << c.name << other.text;
        keep(other);
    }
    // Nothing of alice's changed: her transaction is not flagged and her connection is there.
    EXPECT_EQ(provider(alice, "Saltedge", "Transactions/List", ids(false)).response()["data"][0]["duplicated"], false);
    // A refresh is possible again (the success just now put the next one an hour away).
    ASSERT_EQ(control("POST", "/connection", {{"identity", alice.identityId}, {"connection_id", connection},
                                             {"nextRefreshSeconds", 0}})->status, 200);
    for (const Call& c : calls) {
        // The owner's delete is covered by the first test, which also counts the rows left behind.
        // The other calls run in table order, so the transaction is flagged and then unflagged
        // again.
        if (c.name == "DELETE /ob/connections") continue;
        const RelayReply own = c.run(&alice, false);
        EXPECT_EQ(own.body["Status"], 0) << c.name << own.text;
        keep(own);
    }
    const std::vector<json> readings = pythonReadings(test_.dataDir(), texts);
    // Must stop the test on a mismatch, because the loop below uses one index for readings,
    // expected and texts.
    ASSERT_EQ(readings.size(), expected.size());
    for (size_t i = 0; i < readings.size(); ++i) EXPECT_EQ(readings[i], expected[i]) << texts[i];
}

// A marking call is all or nothing. The foreign id sits between two of alice's own, so marking one
// by one until the first failure would leave myIds[0] flagged, which the empty lists afterwards
// rule out.
TEST_P(BankingRelayTest, AMarkingListWithOneForeignIdMarksNone) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string mine = connect(alice, "fakebank_three_xf");
    const std::string theirs = connect(bob, "fakebank_three_xf");
    const std::string myAccount = accountIds(alice, "Saltedge", mine).at(0);
    const std::string theirAccount = accountIds(bob, "Saltedge", theirs).at(0);
    const auto myIds = page(alice, "Transactions/List", mine, myAccount).first;
    const std::string theirId = page(bob, "Transactions/List", theirs, theirAccount).first.at(0);
    const RelayReply refused = provider(alice, "Saltedge", "Transaction/Duplicate",
                                        {{"transaction_ids", {myIds[0], theirId, myIds[1]}}});
    EXPECT_EQ(refused.providerErrorClass(), "TransactionNotFound") << refused.text;
    EXPECT_TRUE(page(alice, "Transactions/Duplicated", mine, myAccount).first.empty());
    EXPECT_TRUE(page(bob, "Transactions/Duplicated", theirs, theirAccount).first.empty());
    // A pending transaction is not one Salt Edge flags.
    const std::string pendingId = page(alice, "Transactions/Pending", mine, myAccount).first.at(0);
    EXPECT_EQ(provider(alice, "Saltedge", "Transaction/Duplicate", {{"transaction_ids", {pendingId}}})
                  .providerErrorClass(),
              "TransactionNotFound");
    // The other provider's customer holds none of them either.
    EXPECT_EQ(provider(alice, "SaltedgePartners", "Transaction/Duplicate", {{"transaction_ids", {myIds[0]}}})
                  .errorType(),
              "ObBase/CustomerNotFound");
    // The same two ids succeed once the foreign one is gone, which shows that it alone caused the
    // refusal above.
    EXPECT_EQ(provider(alice, "Saltedge", "Transaction/Duplicate", {{"transaction_ids", {myIds[0], myIds[1]}}})
                  .body["Status"],
              0);
    EXPECT_EQ(page(alice, "Transactions/Duplicated", mine, myAccount).first,
              (std::vector<std::string>{myIds[0], myIds[1]}));
}

// A list call that finds no page answers what it missed, each account and connection checked
// against the caller: a cursor past the end is an empty last page, another identity's account
// under one's own connection is no account, one's own account under another identity's
// connection is no connection.
TEST_P(BankingRelayTest, AListCallThatFindsNoPageSaysWhatItMissed) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string mine = connect(alice, "fakebank_three_xf");
    const std::string theirs = connect(bob, "fakebank_three_xf");
    const std::string myAccount = accountIds(alice, "Saltedge", mine).at(0);
    const std::string theirAccount = accountIds(bob, "Saltedge", theirs).at(0);
    const std::vector<std::string> myIds = page(alice, "Transactions/List", mine, myAccount).first;
    ASSERT_FALSE(myIds.empty());
    // The ids come from the first page only, so the margin has to clear the account's later
    // transactions too. Adding one would merely land inside the list.
    const std::string pastTheEnd = std::to_string(std::stoll(myIds.back()) + 1000000);
    // The expected outcome has two levels. A connection that is not the caller's fails the whole
    // reply, even when account and connection belong together; a wrong account under the caller's
    // own connection gives a successful reply with AccountNotFound inside the list.
    const struct {
        const char* name;
        std::string connection;
        std::string account;
        std::string fromId;
        const char* errorType;   // "" for a successful reply
        const char* listError;   // the class inside a successful reply, "" for none
    } cases[] = {
        {"cursor past the end", mine, myAccount, pastTheEnd, "", ""},
        {"their account, my connection", mine, theirAccount, "", "", "AccountNotFound"},
        {"my account, their connection", theirs, myAccount, "", kNoActiveConnection, ""},
        {"their account and connection", theirs, theirAccount, "", kNoActiveConnection, ""},
        {"an account that is no id", mine, "first", "", "", "AccountNotFound"},
    };
    for (const auto& c : cases) {
        json parameters = {{"connection_id", c.connection}, {"account_id", c.account}};
        if (!c.fromId.empty()) parameters["from_id"] = c.fromId;
        for (const char* call : {"Transactions/List", "Transactions/Pending", "Transactions/Duplicated"}) {
            const RelayReply reply = provider(alice, "Saltedge", call, parameters);
            // Tests the first character, so an empty string means a successful reply is expected.
            // A failed reply has no list to look into, hence the continue.
            if (*c.errorType != 0) {
                EXPECT_EQ(reply.errorType(), c.errorType) << c.name << " " << call << ": " << reply.text;
                continue;
            }
            ASSERT_EQ(reply.body["Status"], 0) << c.name << " " << call << ": " << reply.text;
            EXPECT_EQ(reply.response()["data"], json::array()) << c.name << " " << call;
            // Holds for the refused lists as well: without next_id a client that pages in a loop
            // stops here.
            EXPECT_FALSE(reply.response()["meta"].contains("next_id")) << c.name << " " << call;
            if (*c.listError != 0) {
                EXPECT_EQ(reply.response()["error"].value("class", ""), c.listError) << c.name << " " << call;
            } else {
                EXPECT_TRUE(reply.response()["error"].is_null()) << c.name << " " << call;
            }
        }
    }
    // Bob's own page is untouched by all of it.
    EXPECT_FALSE(page(bob, "Transactions/List", theirs, theirAccount).first.empty());
}

// A page is read whole from one state of the store while another caller writes: appends of
// four transactions at a time show four at a time, never part of one, and the connection
// deleted meanwhile answers NoActiveConnectionFound from then on, never an empty or partial
// page that looks successful.
TEST_P(BankingRelayTest, APageReadBesideAWriterSeesEachChangeWholeOrNotAtAll) {
    json posted = json::array();
    // These three are the base every later count is measured from. The page size of 1000 in the
    // document below keeps everything on one page, at most 3 + 12 * 4 = 51 transactions, so the
    // length of a page is the full count.
    for (int i = 0; i < 3; ++i) posted.push_back({{"day", -i}, {"amount", -2.0}, {"description", "First"}});
    const json document = {
        {"banks",
         {{{"record", {{"id", "902"}, {"code", "beside_xf"}, {"name", "Beside Bank"}}},
           {"pageSize", 1000},
           {"accounts", {{{"name", "Written"}, {"balance", 1.0}, {"posted", posted}}}}}}}};
    ASSERT_EQ(control("POST", "/fixtures", {{"name", "beside"}, {"document", document}})->status, 200);
    const SyncTestUser alice = login("alice");
    const std::string connection = connect(alice, "beside_xf");
    const std::string account = accountIds(alice, "Saltedge", connection).at(0);
    constexpr int kBatches = 12;
    constexpr int kBatch = 4;

    struct Seen {
        int count = -1;  // transactions on the page; -1: NoActiveConnectionFound
        std::string text;
    };
    // Filled by the reader thread alone and looked at after the join, so it needs no lock. The
    // flag is shared while both threads run and is therefore atomic.
    std::vector<Seen> seen;
    std::atomic<bool> deleted{false};
    std::thread reader([&] {
        // Reads until one reply after the delete went out (up to a bound, so a hung relay
        // fails the test instead of hanging it).
        for (int i = 0; i < 400; ++i) {
            // Read before the request goes out. If it is already true, the delete had been
            // answered before this read began, so this last reply must be the refusal. Checking it
            // after the reply could end the loop on a page that was read before the delete.
            const bool last = deleted.load();
            const RelayReply reply = provider(alice, "Saltedge", "Transactions/List",
                                              {{"connection_id", connection}, {"account_id", account}});
            Seen s;
            s.text = reply.text;
            if (reply.errorType() == kNoActiveConnection) {
                s.count = -1;
            } else if (reply.body.is_object() && reply.body["Status"] == 0 &&
                       reply.response()["error"].is_null()) {
                s.count = static_cast<int>(reply.response()["data"].size());
            } else {
                s.count = -2;  // anything else is wrong
            }
            seen.push_back(s);
            if (last) break;
        }
    });
    for (int b = 0; b < kBatches; ++b) {
        json batch = json::array();
        for (int i = 0; i < kBatch; ++i) {
            batch.push_back({{"amount", -1.0 - i}, {"description", "Batch " + std::to_string(b)}});
        }
        const auto appended = control("POST", "/transactions",
                                      {{"identity", alice.identityId},
                                       {"connection_id", connection},
                                       {"account_id", account},
                                       {"transactions", batch}});
        // The reader is still running: a failed append ends the writes, not the test.
        EXPECT_EQ(appended->status, 200) << appended->body;
        if (appended->status != 200) break;
    }
    const RelayReply removed =
        call(&alice, "DELETE", "/ob/connections?ConnectionId=" + connection + "&Provider=Saltedge");
    // An ASSERT would return from the test with the reader still running, and destroying a
    // joinable std::thread terminates the process. The default of -1 makes a reply without Status
    // fail here instead of throwing.
    EXPECT_EQ(removed.body.value("Status", -1), 0) << removed.text;
    deleted = true;
    reader.join();

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().count, -1) << seen.back().text;
    // Counts may only stay or grow from 3, in steps of four: 3, 7, 11 and so on up to 51. A count
    // of 5 leaves a remainder of 2 and means half an append was seen.
    int before = 3;
    bool gone = false;
    for (const Seen& s : seen) {
        if (s.count == -1) {
            gone = true;
            continue;
        }
        EXPECT_FALSE(gone) << "a page after the connection was deleted: " << s.text;
        // Rejects the -2 recorded for any unexpected reply before the arithmetic below treats it
        // as a count.
        ASSERT_GE(s.count, 0) << s.text;
        EXPECT_EQ((s.count - 3) % kBatch, 0) << "part of an append: " << s.text;
        EXPECT_GE(s.count, before) << s.text;
        EXPECT_LE(s.count, 3 + kBatches * kBatch) << s.text;
        before = s.count;
    }
}

// Without this line the TEST_P bodies above would have no parameter to run with. Every test runs
// under both names, so a rule that holds on one store alone fails here.
INSTANTIATE_TEST_SUITE_P(Stores, BankingRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
