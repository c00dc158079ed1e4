/*
 * Checks the institution documents on two levels. The plain tests parse documents in memory, with
 * no store: first malformed ones, then the shipped set. The PlaidStoreTest cases drive a relay
 * through its control and Plaid routes, with a refused upload, one public token raced by two
 * threads, and a sync loop raced by a writer. They rely on the shipped set being installed,
 * because they name its institutions and expect 1005 rows.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <thread>

#include "server/banking/plaid/PlaidFixtures.h"
#include "server/banking/plaid/testing/PlaidTestRelay.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

// The keys of `extra` land beside "institution", not inside it, since link, pageSize and accounts
// belong to the entry. oneInstitution(ok, {{"pageSize", 0}}) gives {"institutions":
// [{"institution": {...}, "pageSize": 0}]}.
json oneInstitution(json institution, json extra = json::object()) {
    json entry = {{"institution", institution}};
    for (const auto& [key, value] : extra.items()) entry[key] = value;
    // nlohmann::json reads a brace list as an object only when every element is a pair starting
    // with a text. {entry} holds no such pair, so it becomes a list of one.
    return {{"institutions", {entry}}};
}

// Each malformed document is refused naming what is wrong; the defaults fill the rest.
TEST(PlaidFixturesTest, MalformedDocumentsAreRefusedAndDefaultsFilled) {
    // The least a record needs. Cases built on it add one bad part, so a refusal can only come
    // from that part.
    const json ok = {{"institution_id", "ins_x"}, {"name", "X Bank"}};
    struct Case {
        const char* name;
        json document;
        std::string reason;  // part of the message; "" when the document is fine
    };
    // The brace rule decides the shapes here: {{{"name", "A"}}} is a list holding one object,
    // while {1} is the list [1]. The page sizes 0 and 501 sit just outside the allowed range of 1
    // to 500.
    const std::vector<Case> cases = {
        {"not an object", json::array(), "not a JSON object"},
        {"institutions not a list", {{"institutions", 3}}, "must be a list"},
        {"no institution", {{"institutions", {json::object()}}}, "\"institution\""},
        {"no id", oneInstitution({{"name", "X"}}), "institution_id"},
        {"empty id", oneInstitution({{"institution_id", ""}, {"name", "X"}}), "institution_id"},
        {"no name", oneInstitution({{"institution_id", "ins_x"}}), "\"name\""},
        {"oauth as text", oneInstitution({{"institution_id", "ins_x"}, {"name", "X"}, {"oauth", "yes"}}), "oauth"},
        {"countries not texts", oneInstitution({{"institution_id", "ins_x"}, {"name", "X"}, {"country_codes", {1}}}), "country_codes"},
        {"unknown script", oneInstitution(ok, {{"link", "maybe"}}), "\"link\""},
        {"page size 0", oneInstitution(ok, {{"pageSize", 0}}), "pageSize"},
        {"page size 501", oneInstitution(ok, {{"pageSize", 501}}), "pageSize"},
        {"account without type", oneInstitution(ok, {{"accounts", {{{"name", "A"}}}}}), "\"type\""},
        {"balance as text", oneInstitution(ok, {{"accounts", {{{"name", "A"}, {"type", "depository"}, {"balances", {{"current", "1"}}}}}}}), "current"},
        {"transaction without amount", oneInstitution(ok, {{"accounts", {{{"name", "A"}, {"type", "depository"}, {"transactions", {{{"day", -1}}}}}}}}), "amount"},
        {"day as fraction", oneInstitution(ok, {{"accounts", {{{"name", "A"}, {"type", "depository"}, {"transactions", {{{"amount", 1}, {"day", 0.5}}}}}}}}), "day"},
        {"category not texts", oneInstitution(ok, {{"accounts", {{{"name", "A"}, {"type", "depository"}, {"transactions", {{{"amount", 1}, {"category", {1}}}}}}}}}), "category"},
        {"smallest", oneInstitution(ok), ""},
        {"no institutions key", json::object(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason.empty()) {
            EXPECT_NO_THROW(PlaidFixtures::parse(c.document.dump(), "doc.json"));
            continue;
        }
        // A plain try block instead of EXPECT_THROW, because the message is checked as well as the
        // type.
        try {
            PlaidFixtures::parse(c.document.dump(), "doc.json");
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            // rfind from position 0 can match only at the very start, so this demands that the
            // message begins with the document's name.
            EXPECT_EQ(std::string(error.what()).rfind("doc.json", 0), 0u) << error.what();
        }
    }
    const auto smallest = PlaidFixtures::parse(oneInstitution(ok).dump(), "doc.json");
    ASSERT_EQ(smallest.size(), 1u);
    // Comparing parsed JSON keeps the order of keys in the text out of the check. Only the id and
    // the name were given; the other four values are defaults.
    EXPECT_EQ(json::parse(smallest[0].record),
              (json{{"institution_id", "ins_x"}, {"name", "X Bank"}, {"products", {"transactions"}},
                    {"country_codes", {"US"}}, {"routing_numbers", json::array()}, {"oauth", false}}));
    // The script and the page size are not part of the record, so their defaults show only in the
    // template.
    const json templ = json::parse(smallest[0].templ);
    EXPECT_EQ(templ["link"], "ok");
    EXPECT_EQ(templ["pageSize"], 100);
}

// The shipped set: the US bank's three accounts and 600 transactions with pending ones and
// their posted forms, two identical purchases on one day, transfers with payment details and
// mapped categories; an OAuth bank, a Canadian one, a loan, one without "available", and
// 1,000 generated institutions.
TEST(PlaidFixturesTest, TheShippedSetHoldsWhatTheClientMeets) {
    std::vector<PlaidInstitution> all;
    for (const auto& [name, text] : PlaidFixtures::shipped()) {
        for (PlaidInstitution& in : PlaidFixtures::parse(text, name)) all.push_back(std::move(in));
    }
    // The 1,000 generated institutions counted at the end, plus five others.
    ASSERT_EQ(all.size(), 1005u);
    std::map<std::string, json> byId;
    for (const PlaidInstitution& in : all) byId[in.institutionId] = json::parse(in.templ);
    const json& us = byId["ins_orv_harbor"];
    ASSERT_EQ(us["accounts"].size(), 3u);
    EXPECT_EQ(us["accounts"][2]["type"], "credit");
    EXPECT_EQ(us["accounts"][2]["balances"]["limit"], 5000.0);
    size_t transactions = 0, pending = 0, fromPending = 0, withMeta = 0, categorised = 0;
    // Counts transactions by day, name and amount; a count of 2 is a pair that only its
    // transaction ids can tell apart.
    std::map<std::string, int> sameDay;
    for (const json& account : us["accounts"]) {
        for (const json& t : account["transactions"]) {
            ++transactions;
            pending += t.value("pending", false) ? 1 : 0;
            fromPending += t.value("fromPending", false) ? 1 : 0;
            withMeta += t.contains("payment_meta") ? 1 : 0;
            categorised += t.contains("personal_finance_category") ? 1 : 0;
            // The amount goes in as its JSON text, so an amount of 4.5 three days back gives a key
            // of the form "-3|name|4.5".
            ++sameDay[std::to_string(t.value("day", 0)) + "|" + t.value("name", "") + "|" + t["amount"].dump()];
        }
    }
    EXPECT_EQ(transactions, 600u);
    EXPECT_GE(pending, 2u);
    EXPECT_GE(fromPending, 1u);
    EXPECT_GE(withMeta, 10u);
    EXPECT_EQ(categorised, transactions);
    EXPECT_TRUE(std::any_of(sameDay.begin(), sameDay.end(), [](const auto& p) { return p.second == 2; }));
    EXPECT_EQ(byId["ins_orv_lakeside"]["institution"]["oauth"], true);
    // json{"CA"} is the list ["CA"], not the text "CA".
    EXPECT_EQ(byId["ins_orv_maple"]["institution"]["country_codes"], json{"CA"});
    EXPECT_EQ(byId["ins_orv_summit"]["accounts"][0]["type"], "loan");
    for (const json& account : byId["ins_orv_prairie"]["accounts"]) {
        EXPECT_TRUE(account["balances"]["available"].is_null());
    }
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const PlaidInstitution& in) { return in.institutionId.rfind("ins_gen_", 0) == 0; }),
              1000);
}

// Every case below runs once for each store named in the instantiation at the end.
class PlaidStoreTest : public testing::PlaidTestRelay {};

// A document the folder refuses changes nothing: the installed institutions stay.
TEST_P(PlaidStoreTest, ARefusedDocumentChangesNothing) {
    // Well formed by itself: its only fault is an id that a shipped document already holds, so the
    // refusal has to come from reading the folder as a whole.
    const json twice = {{"institutions", {{{"institution", {{"institution_id", "ins_orv_harbor"}, {"name", "Again"}}}}}}};
    const auto refused = control("POST", "/plaid/fixtures", {{"name", "again"}, {"document", twice}});
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find("named twice"), std::string::npos) << refused->body;
    // A file left behind would spoil every later reading of the folder, since readFolder takes in
    // each *.json and refuses a repeated id.
    EXPECT_FALSE(std::filesystem::exists(test_.dataDir() / "banking" / "fixtures" / "plaid" / "again.json"));
    const auto malformed = control("POST", "/plaid/fixtures", {{"name", "bad"}, {"document", {{"institutions", 1}}}});
    EXPECT_EQ(malformed->status, 400);
    // The row count shows that nothing was dropped or added, and the record shows that the bank's
    // name was not overwritten.
    store().transaction([&](SqlTransaction& tx) {
        EXPECT_EQ(sqlInt(tx.query("SELECT COUNT(*) FROM plaid_institutions").at(0)[0]), 1005);
        EXPECT_EQ(sqlText(tx.query("SELECT record FROM plaid_institutions WHERE institution_id = 'ins_orv_harbor'")
                              .at(0)[0]).find("Again"),
                  std::string::npos);
    });
}

// One public token spent by two exchanges at once makes one item; the other is refused.
TEST_P(PlaidStoreTest, APublicTokenExchangedTwiceAtOnceMakesOneItem) {
    const SyncTestUser alice = login("alice");
    // Several rounds give the two requests more chances to overlap. Each round needs a fresh
    // token, as the previous one is spent.
    for (int round = 0; round < 3; ++round) {
        const std::string token = publicToken(alice, "ins_orv_maple");
        RelayReply first, second;
        // Each thread writes only its own reply, and both are read after the joins, so no lock is
        // needed.
        std::thread a([&] { first = exchange(&alice, token, "ins_orv_maple"); });
        std::thread b([&] { second = exchange(&alice, token, "ins_orv_maple"); });
        a.join();
        b.join();
        // Tests the shape one level at a time, because a refused reply need not carry a Response
        // object at all.
        const auto madeItem = [](const RelayReply& r) {
            return r.body.is_object() && r.body.contains("Response") && r.body["Response"].is_object() &&
                   r.body["Response"].contains("item_id");
        };
        const int made = (madeItem(first) ? 1 : 0) + (madeItem(second) ? 1 : 0);
        ASSERT_EQ(made, 1) << first.text << "\n" << second.text;
        const RelayReply& refused = madeItem(first) ? second : first;
        EXPECT_EQ(plaidCode(refused), "INVALID_PUBLIC_TOKEN") << refused.text;
    }
    // One item for each of the three rounds: no losing exchange left a second one behind.
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Plaid").response()["Items"].size(), 3u);
}

// Changes made beside a sync loop: each page reads one state of the item, and the loop either
// completes or meets the mutation error; restarted, it ends with the oracle's transactions.
TEST_P(PlaidStoreTest, ChangesBesideASyncLoopNeverLoseOrRepeatATransaction) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < 30; ++i) plaidControl("/generate", alice, {{"item_id", item}, {"count", 3}});
        writing.store(false);
    });
    // `held` and `cursor` are the client's settled state and move only together, after a whole
    // loop. `next` and `c` are the working copies of the loop under way.
    std::set<std::string> held;
    std::string cursor;
    int restarts = 0;
    while (writing.load()) {
        // One loop from `cursor`; on the mutation error it starts again from the same cursor.
        std::set<std::string> seen;
        // Working on a copy means that a loop cut short by the mutation error leaves no
        // half-applied pages in `held`.
        std::set<std::string> next = held;
        std::string c = cursor;
        bool failed = false;
        // The bound keeps a cursor that never finishes from hanging the test; 100 pages of 100
        // leave ample room for the bank's 600 transactions and the writer's additions.
        for (int pages = 0; pages < 100; ++pages) {
            const RelayReply reply = plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", c}, {"count", 100}});
            if (plaidCode(reply) == "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION") {
                failed = true;
                break;
            }
            ASSERT_EQ(reply.body["Status"], 0) << reply.text;
            for (const char* kind : {"added", "modified", "removed"}) {
                for (const json& t : reply.response()[kind]) {
                    const std::string id = t["transaction_id"];
                    // Within one loop an id may appear once across all three lists, so a
                    // transaction that is both added and modified must not be reported twice.
                    EXPECT_TRUE(seen.insert(id).second) << "twice in one loop: " << id;
                    if (std::string(kind) == "removed") {
                        next.erase(id);
                    } else {
                        next.insert(id);
                    }
                }
            }
            c = reply.response()["next_cursor"];
            if (!reply.response()["has_more"].get<bool>()) break;
        }
        if (failed) {
            ++restarts;
            // Neither `held` nor `cursor` has moved, so the next loop asks again for everything
            // since the last settled cursor.
            continue;
        }
        held = next;
        cursor = c;
    }
    writer.join();
    // One last loop after the writer stopped.
    for (std::string c = cursor;;) {
        const RelayReply reply = plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", c}, {"count", 100}});
        ASSERT_EQ(reply.body["Status"], 0) << reply.text;
        // Nothing writes any more, so these pages bring `held` up to the final state. Inserting a
        // modified id that is already held changes nothing.
        for (const json& t : reply.response()["added"]) held.insert(t["transaction_id"].get<std::string>());
        for (const json& t : reply.response()["modified"]) held.insert(t["transaction_id"].get<std::string>());
        for (const json& t : reply.response()["removed"]) held.erase(t["transaction_id"].get<std::string>());
        c = reply.response()["next_cursor"];
        if (!reply.response()["has_more"].get<bool>()) break;
    }
    std::set<std::string> live;
    const json seen = oracle(alice, item);
    for (const json& t : seen["transactions"]) live.insert(t["transaction_id"].get<std::string>());
    // Equal sets mean that no transaction was lost and no removed one was kept. Repeats cannot
    // show in a set, which is why `seen` watches for them above.
    EXPECT_EQ(held, live);
    // How many loops were cut short depends on timing, so the number is recorded and not asserted.
    RecordProperty("restarts", restarts);
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidStoreTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
