/*
 * Checks that what a control call changes shows up in what users get from the relay afterwards. A
 * test signs users in, connects them to a fixture bank and collects the ids it needs from the
 * replies, then posts control calls and reads the effect back through provider calls, page
 * fetches, the request log or the waiting pushes. Where a change belongs to one user, a second
 * user shows that it stays there.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/banking/testing/BankingTestRelay.h"
#include "server/store/AtomicFile.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

class BankingControlTest : public testing::BankingTestRelay {
protected:
    // at(0) throws on an empty list, so a connection without accounts fails the test here instead
    // of handing an empty id to later calls.
    std::string firstAccount(const SyncTestUser& user, const std::string& connection) {
        const RelayReply reply = provider(user, "Saltedge", "Accounts/List", {{"connection_id", connection}});
        return reply.response()["data"].at(0)["id"];
    }
};

// The bank list as python3's zipfile and json read it: its entries, and per entry each bank's
// code with its mode, status and refresh time-out.
json bankListAsPythonReadsIt(testing::TestServer& test, const std::string& url) {
    const auto zip = test.dataDir() / "list.zip";
    // curl gets the test server's certificate authority so that it accepts the server's
    // certificate. It has no fail option, so an error page also ends with status 0 and is caught
    // later, when python cannot open it as a zip.
    const auto fetched = testing::runCommand("curl -sS --cacert " + testing::shellQuote(test.caFile()) + " -o " +
                                             testing::shellQuote(zip.string()) + " " + testing::shellQuote(url));
    // A null value is not an object, so the caller's is_object check stops the test after a failed
    // download.
    if (fetched.status != 0) return json();
    const std::string script =
        "import json,sys,zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "out = {'names': z.namelist()}\n"
        "for name in z.namelist():\n"
        "    doc = json.loads(z.read(name))\n"
        "    out[name] = {b['code']: [b['mode'], b['status'], b['refresh_timeout']] for b in doc['Items']}\n"
        "print(json.dumps(out))\n";
    // With exceptions off, empty or broken output becomes a discarded value, which is no object
    // either. This covers a python run that stopped before its print.
    return json::parse(testing::runCommand("python3 -c " + testing::shellQuote(script) + " " +
                                           testing::shellQuote(zip.string()))
                           .out,
                       nullptr, false);
}

// The bank list and migration file as python3 reads them, behind tokens of an hour.
TEST_P(BankingControlTest, TheFilesHoldEveryBankOfTheirSource) {
    const SyncTestUser alice = login("alice");
    const RelayReply listed = provider(alice, "Saltedge", "Providers/ListFile", nullptr, false);
    const std::string url = listed.response()["FileURL"];
    // rfind from position 0 can match at the front alone, so this asks whether the address starts
    // with the relay's file path.
    ASSERT_EQ(url.rfind(test_.url() + "/ob/files/", 0), 0u) << listed.text;
    const json read = bankListAsPythonReadsIt(test_, url);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(read["names"], (json{"v5.txt", "providers.txt"}));
    EXPECT_EQ(read["v5.txt"]["fakebank_file_xf"], (json{"file", "active", 60}));
    // Inactive and disabled banks stay in the list and carry their status, since the rebuild does
    // not filter by it.
    EXPECT_EQ(read["v5.txt"]["fakebank_inactive_xf"][1], "inactive");
    EXPECT_EQ(read["v5.txt"]["fakebank_disabled_xf"][1], "disabled");
    EXPECT_FALSE(read["v5.txt"].contains("partnerbank_xf"));
    EXPECT_EQ(read["providers.txt"]["partnerbank_xf"][1], "active");

    const std::string migrationUrl =
        provider(alice, "Saltedge", "Providers/MigrationFile", nullptr, false).response()["FileURL"];
    const auto migration = page(migrationUrl);
    ASSERT_EQ(migration.status, 200);
    EXPECT_EQ(json::parse(migration.body)["Items"],
              (json{{{"bankCodeFrom", "fakebank_old_xf"}, {"bankCodeTo", "partnerbank_new_xf"},
                     {"providerFrom", "v5"}, {"providerTo", "partners"}}}));

    // An hour later the address is gone; a made-up one never was; the log shows neither.
    EXPECT_EQ(page(test_.url() + "/ob/files/" + std::string(64, 'a')).status, 404);
    // What follows the prefix is hashed and looked up as a token, so a path that climbs out of the
    // folder matches no row.
    EXPECT_EQ(page(test_.url() + "/ob/files/..%2f..%2fstore.db").status, 404);
    // A token lasts 3600 seconds, so 3601 puts the clock past its expiry. The offset returns to 0
    // because the later steps use the same server.
    test_.server().clock().setOffsetSeconds(3601);
    EXPECT_EQ(page(url).status, 404);
    test_.server().clock().setOffsetSeconds(0);
    const std::string log = readWholeFile(test_.dataDir() / "logs" / "requests.jsonl").value_or("");
    // The text after the last slash is the token. A log that could not be read would pass this
    // check as empty text, but the next one needs the masked path to be present.
    EXPECT_EQ(log.find(url.substr(url.rfind('/') + 1)), std::string::npos);
    EXPECT_NE(log.find("/ob/files/***"), std::string::npos);

    // Installed fixtures rebuild the list.
    ASSERT_EQ(control("POST", "/fixtures",
                      {{"name", "extra"}, {"document", {{"banks", {{{"record", {{"id", "990"}, {"code", "late_xf"}}}}}}}}})
                  ->status,
              200);
    // The added bank names no provider, so it falls to Saltedge and lands in v5.txt. Asking
    // through SaltedgePartners shows that this provider's address leads to an archive with the
    // Saltedge banks too.
    const json rebuilt = bankListAsPythonReadsIt(
        test_, provider(alice, "SaltedgePartners", "Providers/ListFile", nullptr, false).response()["FileURL"]);
    EXPECT_TRUE(rebuilt["v5.txt"].contains("late_xf")) << rebuilt.dump();
}

TEST_P(BankingControlTest, AMalformedFixtureChangesNothingAndAResetBringsBackTheShippedBanks) {
    const SyncTestUser alice = login("alice");
    const auto showCode = [&](const std::string& code) {
        return provider(alice, "Saltedge", "Providers/Show", {{"provider_code", code}});
    };
    // The record has no code, so the parser refuses it. The document must not stay in the folder,
    // or the next reading of the folder would fail on it.
    const auto bad = control("POST", "/fixtures", {{"name", "bad"}, {"document", {{"banks", {{{"record", {}}}}}}}});
    EXPECT_EQ(bad->status, 400);
    EXPECT_FALSE(std::filesystem::exists(test_.dataDir() / "banking" / "fixtures" / "bad.json"));
    // A bank named twice across the folder is refused as a whole and its document taken back.
    const auto twice = control("POST", "/fixtures",
                               {{"name", "twice"}, {"document", {{"banks", {{{"record", {{"code", "fakebank_three_xf"}}}}}}}}});
    // The document is valid by itself; the clash with the shipped bank of the same provider and
    // code appears when the folder is read as a whole.
    EXPECT_EQ(twice->status, 400) << twice->body;
    EXPECT_FALSE(std::filesystem::exists(test_.dataDir() / "banking" / "fixtures" / "twice.json"));
    // The refused document gave no name, so its bank would have been called by its code. The
    // shipped name shows that nothing was replaced.
    EXPECT_EQ(showCode("fakebank_three_xf").response()["data"]["name"], "Fake Three Accounts Bank");
    EXPECT_EQ(control("POST", "/fixtures", {{"name", "../escape"}, {"document", json::object()}})->status, 400);

    ASSERT_EQ(control("POST", "/fixtures", {{"name", "more"}, {"document", {{"banks", {{{"record", {{"code", "more_xf"}}}}}}}}})
                  ->status,
              200);
    EXPECT_EQ(showCode("more_xf").body["Status"], 0);
    ASSERT_EQ(control("POST", "/fixtures/reset")->status, 200);
    // The reset drops the document added above, so its bank is unknown again while a shipped one
    // is still found.
    EXPECT_EQ(showCode("more_xf").providerErrorClass(), "ProviderNotFound");
    EXPECT_EQ(showCode("fakebank_three_xf").body["Status"], 0);
}

// Two devices for Alice and one for Bob tell a push to the identity's devices apart from a push to
// a single device or to everybody.
TEST_P(BankingControlTest, WebhooksReachOnlyTheIdentitysDevices) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string a1 = deviceOf(alice, "A1");
    const std::string a2 = deviceOf(alice, "A2");
    const std::string b1 = deviceOf(bob, "B1");
    const std::string connection = connect(alice, "fakebank_three_xf");
    const std::string account = firstAccount(alice, connection);
    // No type or code is given, so the push expected below also pins the defaults, TRANSACTIONS
    // and SYNC_UPDATES_AVAILABLE.
    const auto fired = control("POST", "/webhook",
                               {{"email", "alice@test.invalid"}, {"connection_id", connection}, {"account_id", account}});
    ASSERT_EQ(fired->status, 200) << fired->body;
    EXPECT_EQ(json::parse(fired->body)["sent"], 2);
    const json expected = {{"ovc",
                            {{"webhook_type", "TRANSACTIONS"},
                             {"webhook_code", "SYNC_UPDATES_AVAILABLE"},
                             {"ins_id", "fakebank_three_xf"},
                             {"account_id", account}}}};
    auto pushes = waitingPushes();
    EXPECT_EQ(pushes[a1], std::vector<json>{expected});
    EXPECT_EQ(pushes[a2], std::vector<json>{expected});
    EXPECT_TRUE(pushes[b1].empty());
    // An append may ask for one; another identity's connection is not the caller's to name.
    const auto appended = control("POST", "/transactions",
                                  {{"identity", alice.identityId}, {"connection_id", connection},
                                   {"account_id", account}, {"webhook", true},
                                   {"transactions", {{{"amount", -1.0}, {"description", "Bus"}}}}});
    // One transaction is appended, but the count is 2 because it counts pushes, one for A1 and one
    // for A2.
    EXPECT_EQ(json::parse(appended->body)["webhooks"], 2);
    EXPECT_EQ(control("POST", "/webhook", {{"identity", bob.identityId}, {"connection_id", connection}})->status, 404);
    pushes = waitingPushes();
    // Pushes pile up between the two looks: one from the webhook call and one from the append make
    // 2. The refused call in Bob's name added none.
    EXPECT_EQ(pushes[a1].size(), 2u);
    EXPECT_TRUE(pushes[b1].empty());
}

TEST_P(BankingControlTest, FaultsHitTheArmedCallOfTheArmedUserOnly) {
    // The account starts without transactions, so the pages below are made up of what the test
    // appends, cut at 5 a page.
    ASSERT_EQ(control("POST", "/fixtures", {{"name", "paging"},
                                            {"document", {{"banks", {{{"record", {{"code", "twelve_xf"}}},
                                                                      {"pageSize", 5},
                                                                      {"accounts", {{{"name", "A"}, {"balance", 1},
                                                                                     {"posted", json::array()}}}}}}}}}})
                  ->status,
              200);
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string connection = connect(alice, "twelve_xf");
    const std::string theirs = connect(bob, "twelve_xf");
    const std::string account = firstAccount(alice, connection);
    json twelve = json::array();
    // Amounts run from -1 to -12. Twelve records fill pages of 5, 5 and 2, so there is a third
    // page for the fault to hit.
    for (int i = 0; i < 12; ++i) twelve.push_back({{"amount", -1.0 - i}});
    ASSERT_EQ(control("POST", "/transactions", {{"identity", alice.identityId}, {"connection_id", connection},
                                                {"account_id", account}, {"transactions", twelve}})->status,
              200);
    // The ASSERT leaves the lambda and not the test, so a refused fault is reported here and the
    // steps after it still run.
    const auto arm = [&](const SyncTestUser& who, json fault) {
        fault["identity"] = who.identityId;
        const auto armed = control("POST", "/faults", fault);
        ASSERT_EQ(armed->status, 200) << armed->body;
    };
    arm(alice, {{"kind", "list-error"}, {"account_id", account}, {"page", 3}, {"class", "ConnectionNotFound"},
                {"message", "gone"}});
    std::string next;
    std::vector<json> bodies;
    // Walks the pages as a client does: the first request has no from_id, and the later ones pass
    // the next_id of the page before.
    for (int i = 0; i < 3; ++i) {
        json parameters = {{"connection_id", connection}, {"account_id", account}};
        if (!next.empty()) parameters["from_id"] = next;
        const RelayReply reply = provider(alice, "Saltedge", "Transactions/List", parameters);
        // Status is 0 on the faulty page as well, because a list error travels inside the response
        // beside an empty data list.
        EXPECT_EQ(reply.body["Status"], 0);
        bodies.push_back(reply.response());
        next = reply.response()["meta"].value("next_id", "");
    }
    EXPECT_TRUE(bodies[0]["error"].is_null());
    EXPECT_TRUE(bodies[1]["error"].is_null());
    EXPECT_EQ(bodies[2]["error"], (json{{"class", "ConnectionNotFound"}, {"message", "gone"}}));
    EXPECT_TRUE(bodies[2]["data"].empty());

    const struct {
        const char* name;
        json fault;
        // A connection id belongs to one user, so the lambdas that need one choose it by comparing
        // addresses. That works because the loop passes alice and bob themselves by reference; a
        // copy of alice would get Bob's connection.
        std::function<RelayReply(const SyncTestUser&)> run;
        const char* errorType;
        const char* errorClass;
    } cases[] = {
        {"show", {{"kind", "provider-error"}, {"call", "Connection/Show"}, {"class", "ConnectionDisabled"}},
         [&](const SyncTestUser& u) { return provider(u, "Saltedge", "Connection/Show",
                                                       {{"connection_id", &u == &alice ? connection : theirs}}); },
         "ObBase/ProviderError", "ConnectionDisabled"},
        {"accounts", {{"kind", "provider-error"}, {"call", "Accounts/List"}, {"class", "AccountNotFound"}},
         [&](const SyncTestUser& u) { return provider(u, "Saltedge", "Accounts/List",
                                                       {{"connection_id", &u == &alice ? connection : theirs}}); },
         "ObBase/ProviderError", "AccountNotFound"},
        {"bank", {{"kind", "provider-error"}, {"call", "Providers/Show"}, {"class", "ProviderNotFound"}},
         [&](const SyncTestUser& u) { return provider(u, "Saltedge", "Providers/Show", {{"provider_code", "twelve_xf"}}); },
         "ObBase/ProviderError", "ProviderNotFound"},
        {"customer", {{"kind", "customer-not-found"}},
         [&](const SyncTestUser& u) { return call(&u, "GET", "/ob/connections?Provider=Saltedge"); },
         "ObBase/CustomerNotFound", ""},
    };
    // Bob calls while Alice's fault is armed: he must get a normal reply and must not use the
    // fault up. Alice's first call then hits it, and her second passes, because a fault armed
    // without "times" counts for one call.
    for (const auto& c : cases) {
        arm(alice, c.fault);
        EXPECT_EQ(c.run(bob).body["Status"], 0) << c.name;
        const RelayReply hit = c.run(alice);
        EXPECT_EQ(hit.errorType(), c.errorType) << c.name << hit.text;
        EXPECT_EQ(hit.providerErrorClass(), c.errorClass) << c.name;
        EXPECT_EQ(c.run(alice).body["Status"], 0) << c.name << ": a fault is used up";
    }

    // The older form of a reply: no "Status", the error's fields at the top.
    arm(alice, {{"kind", "older-form"}, {"path", "/ob/connections"}, {"errorType", "ObBase/Old"},
                {"message", "older"}, {"times", 2}});
    // The fault is armed with times 2, so both calls here get the older form and the one after the
    // loop is normal again.
    for (int i = 0; i < 2; ++i) {
        const RelayReply older = call(&alice, "GET", "/ob/connections?Provider=Saltedge");
        EXPECT_FALSE(older.body.contains("Status")) << older.text;
        EXPECT_EQ(older.body, (json{{"Error", 1}, {"ErrorType", "ObBase/Old"}, {"Message", "older"}, {"ErrorLine", 1}}));
    }
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").body["Status"], 0);

    // None of the five is spent before the delete, so a normal reply to the next call shows that
    // the whole count was removed.
    arm(alice, {{"kind", "customer-not-found"}, {"times", 5}});
    ASSERT_EQ(test_.control("DELETE", "/banking/faults?identity=" + alice.identityId)->status, 200);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").body["Status"], 0);
    EXPECT_EQ(control("POST", "/faults", {{"identity", alice.identityId}, {"kind", "crash"}})->status, 400);
}

TEST_P(BankingControlTest, DuplicateFlagsAndStatusSetByControlShowInTheReplies) {
    const SyncTestUser alice = login("alice");
    const std::string connection = connect(alice, "fakebank_three_xf");
    const std::string account = firstAccount(alice, connection);
    // Supplies the transaction ids for the control calls below. It must hold at least five
    // records, since entries 3 and 4 get flagged.
    const json first = provider(alice, "Saltedge", "Transactions/List",
                                {{"connection_id", connection}, {"account_id", account}})
                           .response()["data"];
    ASSERT_EQ(control("POST", "/duplicates", {{"identity", alice.identityId},
                                              {"transaction_ids", {first[3]["id"], first[4]["id"]}}})
                  ->status,
              200);
    const json flagged = provider(alice, "Saltedge", "Transactions/Duplicated",
                                  {{"connection_id", connection}, {"account_id", account}})
                             .response()["data"];
    ASSERT_EQ(flagged.size(), 2u);
    EXPECT_EQ(flagged[0]["duplicated"], true);
    ASSERT_EQ(control("POST", "/connection", {{"identity", alice.identityId}, {"connection_id", connection},
                                             {"status", "inactive"}})->status,
              200);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"][0]["Status"],
              "inactive");
    const SyncTestUser bob = login("bob");
    // Bob is a known user, but the connection is Alice's, so the answer is the same 404 that an
    // unknown email gets below.
    EXPECT_EQ(control("POST", "/connection", {{"identity", bob.identityId}, {"connection_id", connection},
                                             {"status", "active"}})->status,
              404);
    EXPECT_EQ(control("POST", "/post-pending", {{"identity", bob.identityId}, {"transaction_id", first[0]["id"]}})->status,
              404);
    EXPECT_EQ(control("POST", "/webhook", {{"email", "nobody@test.invalid"}, {"connection_id", connection}})->status, 404);
}

// Runs the tests above once with each store name as the parameter, so both must give the same
// results.
INSTANTIATE_TEST_SUITE_P(Stores, BankingControlTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
