// A Plaid bank connected and loaded through the running program against orvane-cloud's Plaid
// sandbox, on either store: `ob connect plaid` shows Link over the key window, the person taps
// through its pages, the item's accounts are bound and loaded by a paged sync; the relay's
// changes come by a push load after its webhook; a reset login ends a load with the hand-off to
// Link in update mode; a mutation mid-sync restarts the load, which completes with nothing
// doubled or lost; a removed item ends every account with "connection not found"; the More tab's
// account screen lists the item under its bank's name and disconnects it; connected through the
// accounts tab's connect screen, a bill planned on the checking account is settled by the bank's
// payment through the planner's matching list (on a tablet a popover at the swiped row's leading
// slice), and an imported purchase's new category answered for future imports is taken by the
// next load's purchase of that bank category; a sync page the relay fails, and an account the
// bank no longer shows, each give the status button the error's own alert, whose OK lets the next
// tap load. The ledger is compared with the relay's own record by SQL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/PythonRows.h"
#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/store/testing/StoreFixture.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::Rows;
using orv::testing::query;

constexpr const char* kHarbor = "ins_orv_harbor";
constexpr const char* kUserName = "plaidconnect";

nlohmann::json statusOf(const std::string& answer) {
    if (answer.rfind("ok ", 0) != 0) return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3), nullptr, false);
}

class PlaidConnectSessionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::vector<std::string> arguments{"--plaid-sandbox", "--allow-test-logins"};
        if (GetParam() == "postgresql") {
            if (orvc::testing::testPostgresUri().empty()) {
                GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
            }
            store = std::make_unique<orvc::testing::BackendStore>("postgresql");
            ASSERT_TRUE(store->available());
            arguments.insert(arguments.end(), {"--store", store->uri()});
        }
        server = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
        ASSERT_FALSE(server->url().empty()) << server->startError();
        data = folder.path() / "data";
        orv::testing::seedFirstRunGuideShown(data);
        // The cloud services, the Link pages' addresses and the push certificate the device names, as
        // --cloud-config gives them.
        const fs::path written = orv::testing::writeCloudConfig(*server, folder.path());
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(written));
        for (const char* key : {"PLAID_LINK_HOST", "PLAID_REDIRECT_URI", "PUSH_CERTIFICATE_ID_FOR_SERVER"}) settings[key] = server->clientConfig(key);
        std::ofstream(written) << settings.dump();
        signIn = orv::testing::makeCloudUser(*server, kUserName, emailVerified());
        // A program killed on purpose must not end the test with it at the next command.
        std::signal(SIGPIPE, SIG_IGN);
        config = written;
        start();
        // With the cloud service on, the device registers for pushes; signed in after that, it
        // gives the service its push token, by which the bank webhooks reach it.
        if (signsInFirst()) {
            ASSERT_EQ(program->send(signIn), "ok");
            ASSERT_EQ(program->send("cloud on"), "ok");
            ASSERT_EQ(program->send("advance 1"), "ok");
            return;
        }
        ASSERT_EQ(program->send("cloud on"), "ok");
        ASSERT_EQ(program->send("advance 1"), "ok");
        ASSERT_EQ(program->send(signIn), "ok");
    }
    // Whether the user signs in before turning the cloud service on (the device then learns its
    // push token after the sign-in).
    virtual bool signsInFirst() const { return false; }
    // Whether the user's address is verified (the account screen then opens without the
    // verification over it).
    virtual bool emailVerified() const { return false; }
    void TearDown() override {
        if (program) {
            program->send("quit");
            EXPECT_EQ(program->finish(), 0);
        }
        program.reset();
        server.reset();
        store.reset();
    }

    // Starts the program on the data folder (with `environment`), the cloud services configured.
    void start(const std::vector<std::string>& environment = {}) {
        program = std::make_unique<orv::testing::RunningProgram>(
            data, environment, std::vector<std::string>{"--cloud-config", config.string()});
    }
    // Connects the bank through Link's pages to its first load's end; the status then.
    nlohmann::json connect(const std::string& bank, bool oauth = false) {
        EXPECT_EQ(program->send("ob connect plaid " + bank), "ok");
        if (!tapWhenShown("web.button.ins-" + bank) || !tapWhenShown("web.button.continue")) return nlohmann::json::object();
        // A bank of its own sign-in: its page opens outside (the headless browser follows it to
        // the redirect address, whose universal link comes back to the program), and Link goes
        // on in place.
        if (oauth && !tapWhenShown("web.link.continue")) return nlohmann::json::object();
        if (!tapWhenShown("web.button.connect")) return nlohmann::json::object();
        auto status = endedStatus();
        if (status["item"].is_string()) itemId = status["item"].get<std::string>();
        return status;
    }
    // Sends `command` (the clock moved on a second between tries, so that the pages' refreshes
    // fire) until `done` holds for its answer; the last answer.
    std::string until(const std::string& command, const std::function<bool(const std::string&)>& done,
                      double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string answer;
        while (std::chrono::steady_clock::now() < end) {
            answer = program->send(command);
            if (done(answer)) return answer;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << command << " never answered as awaited; last: " << answer
                      << "; status: " << program->send("ob plaid status");
        return answer;
    }
    bool tapWhenShown(const std::string& identifier) {
        return until("tap " + identifier, [](const std::string& answer) { return answer == "ok"; }) == "ok";
    }
    // The status once the connect or load has ended (left the states of a running one).
    nlohmann::json endedStatus() {
        return statusOf(until("ob plaid status", [](const std::string& answer) {
            const auto state = statusOf(answer).value("state", std::string());
            return !state.empty() && state != "starting" && state != "link" && state != "exchanging" &&
                   state != "binding" && state != "loading";
        }));
    }

    // A control call on the user's item at the relay.
    nlohmann::json control(const std::string& call, nlohmann::json body = nlohmann::json::object()) {
        body["email"] = std::string(kUserName) + "@example.com";
        body["item_id"] = itemId;
        const auto reply = server->control("POST", "/banking/plaid/" + call, body.dump());
        EXPECT_EQ(reply.status, 200) << call << ": " << reply.body;
        return nlohmann::json::parse(reply.body, nullptr, false);
    }
    size_t syncCalls() {
        size_t count = 0;
        const auto oracle = control("item");
        for (const auto& call : oracle["calls"]) count += call.get<std::string>() == "Transactions/Sync";
        return count;
    }
    // The relay's live transactions of the item, and the ledger's bank rows (each id once).
    std::multiset<std::string> relayLive() {
        std::multiset<std::string> ids;
        const auto oracle = control("item");
        for (const auto& transaction : oracle["transactions"]) {
            ids.insert(transaction["transaction_id"].get<std::string>() + (transaction["pending"].get<bool>() ? " pending" : ""));
        }
        return ids;
    }
    // The database of the data folder's one profile.
    fs::path profileDatabase() {
        const Rows keys = query(data / "Documents" / ".accounts.sql", "SELECT `primaryKey` FROM `account`");
        EXPECT_EQ(keys.size(), 1u);
        return keys.size() == 1 ? data / "Documents" / ("." + keys[0][0]) / "database.sql" : fs::path();
    }
    std::multiset<std::string> ledgerLive() {
        std::multiset<std::string> ids;
        const fs::path database = profileDatabase();
        if (database.empty()) return ids;
        for (const auto& row :
             query(database,
                   "SELECT obTransactionId, isPending FROM transactions WHERE isDeleted = 0 AND "
                   "transactionClassType = 3 AND transactionType NOT IN (7, 8)")) {
            ids.insert(row[0] + (row[1] == "1" ? " pending" : ""));
        }
        return ids;
    }
    // Waits until the ledger holds the relay's live set exactly.
    bool ledgerBecomesRelay(double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (ledgerLive() == relayLive()) return true;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const auto ledger = ledgerLive();
        const auto relay = relayLive();
        std::vector<std::string> missing, extra;
        std::set_difference(relay.begin(), relay.end(), ledger.begin(), ledger.end(), std::back_inserter(missing));
        std::set_difference(ledger.begin(), ledger.end(), relay.begin(), relay.end(), std::back_inserter(extra));
        ADD_FAILURE() << "missing: " << ::testing::PrintToString(missing) << "\nextra: " << ::testing::PrintToString(extra);
        return false;
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<orvc::testing::BackendStore> store;
    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    fs::path data;
    fs::path config;
    std::string signIn;
    std::unique_ptr<orv::testing::RunningProgram> program;
    std::string itemId;
};

TEST_P(PlaidConnectSessionTest, TheUSBankConnectsThroughLinkItsAccountsLoadAndLaterChangesArrive) {
    EXPECT_EQ(program->send("ob plaid status"), "ok {\"state\":\"none\"}");
    EXPECT_EQ(program->send("ob plaid load " + std::string(kHarbor)), "error: no account is bound to ins_orv_harbor");
    ASSERT_EQ(program->send("ob connect plaid " + std::string(kHarbor)), "ok");
    EXPECT_EQ(program->send("ob connect plaid " + std::string(kHarbor)), "error: a connection is being made");
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor)));
    ASSERT_TRUE(tapWhenShown("web.button.continue"));
    ASSERT_TRUE(tapWhenShown("web.button.connect"));
    auto status = endedStatus();
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    EXPECT_EQ(status["bank"], kHarbor);
    EXPECT_EQ(status["link"], false) << "Link closes once the item is connected";
    EXPECT_EQ(status["error"], nullptr);
    EXPECT_EQ(status["selected"], nlohmann::json({kHarbor, kHarbor}));
    ASSERT_TRUE(status["item"].is_string()) << status.dump();
    itemId = status["item"].get<std::string>();
    ASSERT_EQ(status["accounts"].size(), 3u) << status.dump();
    ASSERT_EQ(status["loaded"].size(), 3u) << status.dump();
    for (const auto& key : status["accounts"]) EXPECT_EQ(status["loaded"][key.get<std::string>()], "ok") << key;
    // The first sync read every page of the item once: the fixture bank's history spans three.
    EXPECT_EQ(syncCalls(), 3u);
    const auto first = ledgerLive();
    EXPECT_EQ(first, relayLive());
    EXPECT_GT(first.size(), 200u);

    // Changes across two pages (added, modified, removed, a pending one posted) come by a push
    // load once the relay's webhook reaches the program.
    const auto live = control("item")["transactions"];
    std::string modified, removed, pending;
    for (const auto& transaction : live) {
        const std::string id = transaction["transaction_id"].get<std::string>();
        if (transaction["pending"].get<bool>()) {
            if (pending.empty()) pending = id;
        } else if (modified.empty()) {
            modified = id;
        } else if (removed.empty()) {
            removed = id;
        }
    }
    ASSERT_FALSE(pending.empty() || modified.empty() || removed.empty());
    control("modify", {{"transaction_id", modified}, {"changes", {{"amount", 42.25}}}});
    control("remove-transaction", {{"transaction_id", removed}});
    control("post-pending", {{"transaction_id", pending}});
    control("generate", {{"count", 400}});
    const size_t syncsBefore = syncCalls();
    // The webhook goes to the devices whose push token the service holds: the program gives
    // its token once the push service issued it, so the call is made until one device got it.
    nlohmann::json sent;
    const auto pushEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        sent = control("webhook", {{"webhook_type", "TRANSACTIONS"}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}});
        if (sent["sent"] != 0) break;
        program->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < pushEnd);
    ASSERT_EQ(sent["sent"], 1) << sent.dump() << ": the program's device gets the item's webhook";
    ASSERT_TRUE(ledgerBecomesRelay());
    EXPECT_GE(syncCalls() - syncsBefore, 2u) << "the changes span two pages";
    const auto after = ledgerLive();
    EXPECT_EQ(after.count(removed), 0u);
    EXPECT_EQ(after.count(pending + " pending"), 0u);
    EXPECT_EQ(query(profileDatabase(), "SELECT ABS(sum + secondSum) FROM transactions WHERE isDeleted = 0 AND "
                                       "transactionClassType = 3 AND obTransactionId = '" + modified + "'"),
              (Rows{{"42.25"}}))
        << "the modified amount arrived";

    // A mutation injected mid-sync: the load restarts once and completes, nothing doubled or
    // lost.
    control("generate", {{"count", 400}});
    control("sync-fault", {{"kind", "mutation"}, {"page", 2}});
    const size_t syncsBeforeMutation = syncCalls();
    ASSERT_EQ(program->send("ob plaid load " + std::string(kHarbor)), "ok 3");
    status = endedStatus();
    EXPECT_EQ(status["state"], "loaded") << status.dump();
    for (const auto& key : status["accounts"]) EXPECT_EQ(status["loaded"][key.get<std::string>()], "ok") << key;
    EXPECT_EQ(ledgerLive(), relayLive());
    // The first run read a page and was refused the second; the restart read them all.
    EXPECT_GE(syncCalls() - syncsBeforeMutation, 4u);

    // The item's login reset at the relay: the load ends with the hand-off to Link in update
    // mode, and the ledger stays as it was.
    control("item-error", {{"error_code", "ITEM_LOGIN_REQUIRED"}, {"error_type", "ITEM_ERROR"}});
    ASSERT_EQ(program->send("ob plaid load " + std::string(kHarbor)), "ok 3");
    status = endedStatus();
    EXPECT_EQ(status["state"], "renewal") << status.dump();
    EXPECT_EQ(status["renewals"], 1);
    EXPECT_EQ(ledgerLive(), relayLive());
    bool updateMode = false;
    const auto oracle = control("item");
    for (const auto& call : oracle["calls"]) updateMode = updateMode || call == "LinkToken/UpdateMode";
    EXPECT_TRUE(updateMode);

    // The item removed at the relay: every account's load ends with "connection not found",
    // and the ledger keeps what it holds.
    const auto held = ledgerLive();
    control("remove-item");
    ASSERT_EQ(program->send("ob plaid load " + std::string(kHarbor)), "ok 3");
    status = endedStatus();
    for (const auto& key : status["accounts"]) {
        EXPECT_EQ(status["loaded"][key.get<std::string>()], "Orvane.OBPartnersProviderError 6") << status.dump();
    }
    EXPECT_EQ(ledgerLive(), held);
}

// The person may leave Link, and may connect another bank than the one picked in the list: the
// item is bound under the bank Link connected.
TEST_P(PlaidConnectSessionTest, LeavingLinkBindsNothingAndLinkMayConnectAnotherBank) {
    ASSERT_EQ(program->send("ob connect plaid ins_orv_lakeside"), "ok");
    ASSERT_TRUE(tapWhenShown("web.link.exit"));
    auto status = endedStatus();
    EXPECT_EQ(status["state"], "exit") << status.dump();
    EXPECT_EQ(status["link"], false);
    EXPECT_TRUE(status["accounts"].empty());
    EXPECT_TRUE(ledgerLive().empty());
    EXPECT_EQ(program->send("tap web.button.ins-ins_orv_harbor"), "error: no view shows web.button.ins-ins_orv_harbor");

    ASSERT_EQ(program->send("ob connect plaid ins_orv_lakeside"), "ok");
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor)));
    ASSERT_TRUE(tapWhenShown("web.button.continue"));
    ASSERT_TRUE(tapWhenShown("web.button.connect"));
    status = endedStatus();
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    EXPECT_EQ(status["bank"], kHarbor);
    EXPECT_EQ(status["accounts"].size(), 3u);
    ASSERT_TRUE(status["item"].is_string());
    itemId = status["item"].get<std::string>();
    EXPECT_EQ(ledgerLive(), relayLive());
    EXPECT_EQ(program->send("ob plaid load ins_orv_lakeside"), "error: no account is bound to ins_orv_lakeside");
}

TEST_P(PlaidConnectSessionTest, TheOAuthBankSignsInThroughTheBrowserAndComesBackByTheUniversalLink) {
    const auto status = connect("ins_orv_lakeside", true);
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    EXPECT_EQ(status["bank"], "ins_orv_lakeside");
    EXPECT_FALSE(status["accounts"].empty());
    for (const auto& key : status["accounts"]) EXPECT_EQ(status["loaded"][key.get<std::string>()], "ok") << key;
    EXPECT_EQ(ledgerLive(), relayLive());
}

// A load killed (SIGKILL) at each of its fault points leaves every account imported whole or
// not at all, its stored cursor never ahead of its ledger, and the next load completes it.
TEST_P(PlaidConnectSessionTest, ALoadKilledAtEachPointIsCompletedByTheNextWithNothingDoubledOrLost) {
    auto status = connect(kHarbor);
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    std::vector<std::string> accounts;
    for (const auto& key : status["accounts"]) accounts.push_back(key.get<std::string>());
    ASSERT_EQ(accounts.size(), 3u);
    program->send("quit");
    ASSERT_EQ(program->finish(), 0);
    const fs::path database = profileDatabase();
    ASSERT_FALSE(database.empty());
    // Read by an independent reader of the closed database.
    const auto rowsOf = [&](const std::string& account) {
        return orv::testing::pythonRows(database,
                                        "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                                        "transactionClassType = 3 AND transactionType NOT IN (7, 8) AND "
                                        "(cashFlowPrimaryKey = '" + account + "' OR secondCashFlowPrimaryKey = '" +
                                            account + "') ORDER BY obTransactionId");
    };
    const auto cursorOf = [&](const std::string& account) {
        return orv::testing::pythonRows(database, "SELECT obCursor FROM balance WHERE primaryKey = '" + account + "'");
    };
    // The relay's live ids of each ledger account, in the form the reader prints, by the relay
    // account its rows came from.
    std::map<std::string, std::string> relayAccountOf;
    {
        std::map<std::string, std::string> accountOfTransaction;
        const auto oracle = control("item");
        for (const auto& t : oracle["transactions"]) {
            accountOfTransaction[t["transaction_id"].get<std::string>()] = t["account_id"].get<std::string>();
        }
        for (const auto& account : accounts) {
            const std::string rows = rowsOf(account);
            ASSERT_FALSE(rows.empty()) << account;
            relayAccountOf[account] = accountOfTransaction[rows.substr(0, rows.find('\n'))];
        }
    }
    const auto expectedOf = [&](const std::string& account) {
        std::set<std::string> ids;
        const auto oracle = control("item");
        for (const auto& t : oracle["transactions"]) {
            if (t["account_id"] == relayAccountOf[account]) ids.insert(t["transaction_id"].get<std::string>());
        }
        std::string rows;
        for (const auto& id : ids) rows += id + "\n";
        return rows;
    };
    namespace bfp = orv::banking_fault_points;
    struct Kill {
        const char* point;
        int count;
    };
    // The accounts import one after the other: the counts reach into the later accounts too.
    const Kill kills[] = {
        {bfp::kAfterSyncLastPage, 1}, {bfp::kAfterTransaction, 1}, {bfp::kAfterTransaction, 150},
        {bfp::kBeforeCommit, 1},      {bfp::kAfterCommit, 1},      {bfp::kBetweenImports, 1},
        {bfp::kBeforeLoadBookkeeping, 1},
    };
    for (const Kill& kill : kills) {
        const std::string point = std::string(kill.point) + "#" + std::to_string(kill.count);
        SCOPED_TRACE(point);
        control("generate", {{"count", 300}});
        std::map<std::string, std::string> cursorsBefore;
        for (const auto& account : accounts) cursorsBefore[account] = cursorOf(account);
        start({"ORVANE_KILL_AT_FAULT_POINT=" + point});
        // The launch's own update of the bound accounts may reach the point first.
        const std::string answer = program->send("ob plaid load " + std::string(kHarbor));
        EXPECT_TRUE(answer == "ok 3" || answer == "(no answer)") << answer;
        // Commands go on until the program is gone (or its load ended without the point).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string last;
        while (std::chrono::steady_clock::now() < end) {
            last = program->send("ob plaid status");
            if (last.rfind("ok ", 0) != 0 || statusOf(last)["state"] != "loading") break;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(program->finish(), -SIGKILL) << "the load never reached " << point << ": " << last;
        for (const auto& account : accounts) {
            SCOPED_TRACE(account);
            const std::string expected = expectedOf(account);
            const std::string rows = rowsOf(account);
            if (rows != expected) {
                EXPECT_EQ(cursorOf(account), cursorsBefore[account]) << "a cursor is never ahead of its ledger";
            }
        }
        start();
        ASSERT_EQ(program->send("ob plaid load " + std::string(kHarbor)), "ok 3");
        status = endedStatus();
        EXPECT_EQ(status["state"], "loaded") << status.dump();
        EXPECT_EQ(ledgerLive(), relayLive());
        program->send("quit");
        ASSERT_EQ(program->finish(), 0);
        for (const auto& account : accounts) {
            EXPECT_EQ(rowsOf(account), expectedOf(account)) << account;
            EXPECT_NE(cursorOf(account), cursorsBefore[account]) << account;
        }
    }
    start();
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidConnectSessionTest, ::testing::Values("sqlite", "postgresql"));

// Signed in before the cloud service is on, the device has no push token at its sign-in: it
// gives the token with its later pulls and pushes, and the item's webhook still reaches it.
class PlaidSignedInFirstSessionTest : public PlaidConnectSessionTest {
protected:
    bool signsInFirst() const override { return true; }
};

TEST_P(PlaidSignedInFirstSessionTest, TheWebhookReachesADeviceThatLearnedItsTokenAfterSigningIn) {
    const auto status = connect(kHarbor);
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    ASSERT_EQ(ledgerLive(), relayLive());
    control("generate", {{"count", 3}});
    ASSERT_NE(ledgerLive(), relayLive());
    nlohmann::json sent;
    const auto pushEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        sent = control("webhook", {{"webhook_type", "TRANSACTIONS"}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}});
        if (sent["sent"] != 0) break;
        program->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < pushEnd);
    ASSERT_EQ(sent["sent"], 1) << sent.dump() << ": the program's device gets the item's webhook";
    EXPECT_TRUE(ledgerBecomesRelay());
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidSignedInFirstSessionTest, ::testing::Values("sqlite", "postgresql"));

// A view of the host's tree with the identifier (shown), or null.
const nlohmann::json* shownNode(const nlohmann::json& node, const std::string& id) {
    if (!node.is_object() || node.value("hidden", false)) return nullptr;
    const auto identifier = node.find("id");
    if (identifier != node.end() && identifier->is_string() && *identifier == id) return &node;
    const auto subviews = node.find("subviews");
    if (subviews == node.end() || !subviews->is_array()) return nullptr;
    for (const auto& child : *subviews) {
        if (const auto* found = shownNode(child, id)) return found;
    }
    return nullptr;
}

// Whether a label under the node shows exactly `text` (the tree quotes label texts).
bool showsText(const nlohmann::json& node, const std::string& text) {
    if (!node.is_object()) return false;
    const auto attributes = node.find("attributes");
    if (attributes != node.end() && attributes->is_object() && attributes->value("text", std::string()) == "\"" + text + "\"") return true;
    const auto subviews = node.find("subviews");
    if (subviews == node.end() || !subviews->is_array()) return false;
    for (const auto& child : *subviews) {
        if (showsText(child, text)) return true;
    }
    return false;
}

class PlaidAccountScreenSessionTest : public PlaidConnectSessionTest {
protected:
    bool emailVerified() const override { return true; }
    // The tree once `ready` holds for it.
    nlohmann::json treeWhen(const std::function<bool(const nlohmann::json&)>& ready, const std::string& what) {
        nlohmann::json tree;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            tree = nlohmann::json::parse(program->send("tree"), nullptr, false);
            if (!tree.is_discarded() && ready(tree)) return tree;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << what << ": " << tree.dump().substr(0, 6000);
        return tree;
    }
};

// The More tab's account screen lists the connected item under its bank's name; disconnecting
// it removes the item at the relay and unbinds the ledger's accounts of that bank.
TEST_P(PlaidAccountScreenSessionTest, TheAccountScreenListsTheItemUnderItsBanksNameAndDeletesIt) {
    const auto status = connect(kHarbor);
    ASSERT_EQ(status["state"], "loaded") << status.dump();
    ASSERT_FALSE(itemId.empty());
    const fs::path database = profileDatabase();
    ASSERT_FALSE(database.empty());
    const std::string bound = "SELECT COUNT(*) FROM balance WHERE isDeleted = 0 AND obBankCode = 'ins_orv_harbor' "
                              "AND obAccountIdentifier != ''";
    ASSERT_EQ(query(database, bound), Rows{{"3"}});
    const Rows accountsBefore = query(database, "SELECT COUNT(*) FROM balance WHERE isDeleted = 0");

    ASSERT_EQ(program->send("tap tab.4"), "ok");
    treeWhen([](const nlohmann::json& tree) { return shownNode(tree, "more.account") != nullptr; }, "the account row");
    ASSERT_EQ(program->send("tap more.account"), "ok");
    const auto screen = treeWhen(
        [](const nlohmann::json& tree) {
            const auto* row = shownNode(tree, "account.connection.0");
            return row && showsText(*row, "Harbor Federal Bank");
        },
        "the connection row under the bank's name");
    EXPECT_FALSE(shownNode(screen, "account.connection.1")) << "one item, one row";

    ASSERT_TRUE(tapWhenShown("account.connection.0.remove"));
    ASSERT_TRUE(tapWhenShown("account.connection.disconnect"));
    treeWhen([](const nlohmann::json& tree) { return shownNode(tree, "account.connection.0") == nullptr; },
             "the row's end");

    // Gone at the relay: the item is no longer there to ask about.
    int relayStatus = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        nlohmann::json body = {{"email", std::string(kUserName) + "@example.com"}, {"item_id", itemId}};
        relayStatus = server->control("POST", "/banking/plaid/item", body.dump()).status;
        if (relayStatus == 404) break;
        program->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(relayStatus, 404) << "the relay still holds the item";
    // And in the ledger: the three accounts stay, bound to nothing.
    Rows left;
    while (std::chrono::steady_clock::now() < end) {
        left = query(database, bound);
        if (left == Rows{{"0"}}) break;
        program->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(left, Rows{{"0"}});
    EXPECT_EQ(query(database, "SELECT COUNT(*) FROM balance WHERE isDeleted = 0"), accountsBefore);
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidAccountScreenSessionTest, ::testing::Values("sqlite", "postgresql"));

// The ids the key window shows that begin with `prefix`, in tree order (hidden views left out).
std::vector<std::string> idsShown(const nlohmann::json& node, const std::string& prefix) {
    std::vector<std::string> ids;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
        if (!view.is_object() || view.value("hidden", false)) return;
        const auto identifier = view.find("id");
        if (identifier != view.end() && identifier->is_string() &&
            identifier->get<std::string>().rfind(prefix, 0) == 0) {
            ids.push_back(identifier->get<std::string>());
        }
        const auto subviews = view.find("subviews");
        if (subviews == view.end() || !subviews->is_array()) return;
        for (const auto& child : *subviews) walk(child);
    };
    walk(node);
    return ids;
}

// A shown view's frame in the window (from its own and its superviews' frames) and the arrow
// side the tree gives a popover.
struct WindowFrame {
    bool found = false;
    double x = 0, y = 0, width = 0, height = 0;
    std::string arrow;
};

// The first shown view of the tree that `matches`.
WindowFrame windowFrame(const nlohmann::json& node, const std::function<bool(const nlohmann::json&)>& matches,
                        double x = 0, double y = 0) {
    if (!node.is_object() || node.value("hidden", false)) return {};
    const auto& frame = node["frame"];
    const double left = x + frame[0].get<double>();
    const double top = y + frame[1].get<double>();
    if (matches(node)) {
        WindowFrame found{true, left, top, frame[2].get<double>(), frame[3].get<double>(), ""};
        const auto attributes = node.find("attributes");
        if (attributes != node.end() && attributes->is_object()) found.arrow = attributes->value("arrow", "");
        return found;
    }
    const auto subviews = node.find("subviews");
    if (subviews == node.end() || !subviews->is_array()) return {};
    for (const auto& child : *subviews) {
        if (auto found = windowFrame(child, matches, left, top); found.found) return found;
    }
    return {};
}

// The Harbor bank connected from the accounts tab through the connect screen, its three accounts
// bound and loaded; then a planned bill paid by the bank's payment through the matching list, and
// the categorisation question's answers for an imported transaction.
class PlaidMatchingSessionTest : public PlaidAccountScreenSessionTest {
protected:
    nlohmann::json tree() { return nlohmann::json::parse(program->send("tree"), nullptr, false); }
    bool shows(const std::string& id) {
        const auto now = tree();
        return !now.is_discarded() && shownNode(now, id) != nullptr;
    }
    // Moves the clock on half a second a turn until `done` holds; whether it did.
    bool waitUntil(const std::function<bool()>& done, double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            program->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    bool waitFor(const std::string& id) { return waitUntil([&] { return shows(id); }); }
    // Taps a view once it shows, then waits for the requests the tap started.
    bool tapAndAwait(const std::string& id) {
        if (!tapWhenShown(id)) return false;
        EXPECT_EQ(program->send("await-replies"), "ok") << id;
        return true;
    }
    // The ids shown, for a failure's message.
    std::string shownIds() {
        std::string out;
        for (const auto& id : idsShown(tree(), "")) out += id + " ";
        return out;
    }
    // From the accounts tab: Edit, "+", "Online banking", Connect through Link's pages, Done on
    // the account selection; returns once the three accounts are bound and hold the relay's
    // live set.
    void connectThroughTheConnectScreen() {
        ASSERT_EQ(program->send("tap tab.1"), "ok");
        if (!shows("accounts.add")) {
            ASSERT_TRUE(waitFor("accounts.edit")) << shownIds();
            ASSERT_EQ(program->send("tap accounts.edit"), "ok");
        }
        ASSERT_TRUE(tapWhenShown("accounts.add")) << shownIds();
        ASSERT_TRUE(tapWhenShown("addAccount.onlineBanking")) << shownIds();
        ASSERT_TRUE(waitFor("obconnect.connect")) << shownIds();
        ASSERT_TRUE(tapAndAwait("obconnect.connect"));
        ASSERT_TRUE(tapAndAwait("web.button.ins-" + std::string(kHarbor))) << shownIds();
        ASSERT_TRUE(tapAndAwait("web.button.continue")) << shownIds();
        ASSERT_TRUE(tapAndAwait("web.button.connect")) << shownIds();
        ASSERT_TRUE(waitUntil([&] { return shows("obaccounts.row.2") && shows("obaccounts.done"); })) << shownIds();
        ASSERT_TRUE(tapAndAwait("obaccounts.done"));
        ASSERT_TRUE(waitUntil([&] { return boundCount() == 3; })) << boundCount();
        // The item the connect made at the relay.
        nlohmann::json body = {{"email", std::string(kUserName) + "@example.com"}, {"institution_id", kHarbor}};
        const auto reply = server->control("POST", "/banking/plaid/item", body.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
        itemId = nlohmann::json::parse(reply.body)["item"]["item_id"].get<std::string>();
        ASSERT_TRUE(waitUntil([&] {
            const auto ledger = ledgerLive();
            return !ledger.empty() && ledger == relayLive();
        })) << ledgerLive().size() << " of " << relayLive().size();
        ASSERT_TRUE(waitUntil([&] { return !shows("obaccounts.done") && !shows("plaid.link.web"); })) << shownIds();
        if (shows("accounts.done")) {
            ASSERT_EQ(program->send("tap accounts.done"), "ok");
        }
    }
    size_t boundCount() {
        const fs::path database = profileDatabase();
        if (database.empty()) return 0;
        return query(database, "SELECT primaryKey FROM balance WHERE obBankCode = 'ins_orv_harbor' AND obSource = 3 "
                               "AND isDeleted = 0").size();
    }
    // The ledger account bound to the relay's account of that name, and the relay's id of it.
    std::pair<std::string, std::string> boundAccount(const std::string& name) {
        std::string relayId;
        const auto oracle = control("item");
        for (const auto& account : oracle["accounts"]) {
            if (account["name"] == name) relayId = account["account_id"].get<std::string>();
        }
        const Rows rows = query(profileDatabase(), "SELECT primaryKey FROM balance WHERE isDeleted = 0 AND "
                                                   "obAccountIdentifier = '" + relayId + "'");
        EXPECT_EQ(rows.size(), 1u) << name << " " << relayId;
        return {rows.empty() ? "" : rows[0][0], relayId};
    }
    // The item's webhook, sent until the program's device has it (its push token reaches the
    // service once the push service issued it).
    void sendWebhook() {
        nlohmann::json sent;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            sent = control("webhook", {{"webhook_type", "TRANSACTIONS"}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}});
            if (sent["sent"] != 0) break;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (std::chrono::steady_clock::now() < end);
        ASSERT_EQ(sent["sent"], 1) << sent.dump() << ": the program's device gets the item's webhook";
    }
    // The one value a query of the ledger answers (empty unless exactly one).
    std::string single(const std::string& sql) {
        const Rows rows = query(profileDatabase(), sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "";
    }
    // The dates `plan list` prints for the plan's occurrences.
    std::vector<std::string> planDates(const std::string& planKey) {
        std::vector<std::string> printed;
        program->send("plan list", &printed);
        std::vector<std::string> dates;
        for (const auto& line : printed) {
            // "KEY<tab>DATE<tab>AMOUNT"
            if (line.rfind(planKey + "\t", 0) == 0) {
                const size_t from = planKey.size() + 1;
                dates.push_back(line.substr(from, line.find('\t', from) - from));
            }
        }
        return dates;
    }
    // What the bill and the bank's payment of it are: the plan's key, its occurrences' dates, its
    // category and date, the checking account and the payment's bank id.
    struct Bill {
        std::string planKey;
        std::vector<std::string> dates;
        std::string category;
        std::string date;
        std::string checking;
        std::string paymentId;
    };
    // Connected through the connect screen, a monthly water bill due today on the bound checking
    // account (moved there while the program is not running: the command books it on the first
    // cash account, the Wallet); the program started again on `device`, the bank books the
    // payment and its webhook loads it.
    Bill planBillAndLoadItsPayment(const std::string& device) {
        Bill bill;
        connectThroughTheConnectScreen();
        if (HasFatalFailure()) return bill;
        const std::string added = program->send("plan add 47.65 0 Water bill");
        EXPECT_EQ(added.rfind("ok ", 0), 0u) << added;
        if (added.rfind("ok ", 0) != 0) return bill;
        bill.planKey = added.substr(3);
        bill.dates = planDates(bill.planKey);
        EXPECT_GE(bill.dates.size(), 2u);
        const auto [checking, relayChecking] = boundAccount("Everyday Checking");
        bill.checking = checking;
        if (checking.empty()) return bill;
        program->send("quit");
        EXPECT_EQ(program->finish(), 0);
        orv::testing::execute(profileDatabase(), "UPDATE transactions SET cashFlowPrimaryKey = '" + checking +
                                                     "' WHERE primaryKey = '" + bill.planKey + "'");
        const Rows planned = query(profileDatabase(),
                                   "SELECT s.categoryPrimaryKey, CAST(t.date AS INTEGER), t.cashFlowPrimaryKey FROM "
                                   "transactions t JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
                                   "WHERE t.primaryKey = '" + bill.planKey + "'");
        EXPECT_EQ(planned.size(), 1u);
        if (planned.size() != 1 || planned[0][2] != checking) {
            ADD_FAILURE() << "the bill is not the checking account's";
            return bill;
        }
        bill.category = planned[0][0];
        bill.date = planned[0][1];
        program = std::make_unique<orv::testing::RunningProgram>(
            data, std::vector<std::string>{},
            std::vector<std::string>{"--cloud-config", config.string(), "--device", device});
        EXPECT_EQ(program->send("await-replies"), "ok");

        // The bank books the payment (Plaid's sign: money out is positive); its webhook loads it.
        const auto booked = control(
            "transactions",
            {{"account_id", relayChecking},
             {"transactions",
              {{{"day", 0}, {"amount", 47.65}, {"name", "CITY WATER DEPT"},
                {"personal_finance_category", {{"primary", "RENT_AND_UTILITIES"}, {"detailed", "RENT_AND_UTILITIES_WATER"}}}}}}});
        EXPECT_EQ(booked["ids"].size(), 1u) << booked.dump();
        if (booked["ids"].size() != 1) return bill;
        const std::string paymentId = booked["ids"][0].get<std::string>();
        sendWebhook();
        if (HasFatalFailure()) return bill;
        EXPECT_TRUE(waitUntil([&] { return single(paymentCount(paymentId)) == "1"; }));
        EXPECT_EQ(program->send("await-replies"), "ok");
        bill.paymentId = paymentId;
        return bill;
    }
    static std::string paymentCount(const std::string& paymentId) {
        return "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND obTransactionId = '" + paymentId + "'";
    }
    // The planner's row of the bill (the one row offering Paid: the others are the bank's) swiped
    // and Paid tapped. A phone's planner names its rows "bills.S.R", a tablet's list "ipad.S.R".
    void swipeAndPay(const std::string& rows = "bills.") {
        ASSERT_EQ(program->send("tap tab.0"), "ok");
        program->send("advance 1");
        for (const auto& row : idsShown(tree(), rows)) {
            if (std::count(row.begin(), row.end(), '.') != 2 || program->send("swipe " + row) != "ok") continue;
            const auto now = tree();
            const auto* swipedRow = shownNode(now, row);
            if (swipedRow && shownNode(*swipedRow, "panel.Paid")) {
                swiped = row;
                ASSERT_EQ(program->send("tap panel.Paid"), "ok");
                return;
            }
        }
        FAIL() << "no row offers Paid: " << shownIds();
    }
    // The list's first row tapped: the editor on the payment rewritten as the paid bill, Save (the
    // bill's category replacing the bank's: for this one) settles the bill. Today's occurrence is
    // gone and the bank's transaction carries the bill's key, date and category, once.
    void settleThroughTheFirstRow(const Bill& bill) {
        ASSERT_EQ(program->send("tap matching.row.0.0"), "ok");
        ASSERT_TRUE(waitFor("editor.save")) << shownIds();
        ASSERT_EQ(program->send("tap editor.save"), "ok");
        ASSERT_TRUE(waitFor("categorization.this")) << shownIds();
        ASSERT_EQ(program->send("tap categorization.this"), "ok");
        const std::string settled = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND obTransactionId = '" +
                                    bill.paymentId + "' AND planPrimaryKey = '" + bill.planKey + "'";
        ASSERT_TRUE(waitUntil([&] { return single(settled) == "1"; })) << shownIds();
        EXPECT_TRUE(waitUntil([&] { return idsShown(tree(), "matching.").empty(); }))
            << "the list closes with the editor: " << shownIds();
        const auto datesAfter = planDates(bill.planKey);
        program->send("quit");
        ASSERT_EQ(program->finish(), 0);
        // Today's occurrence is settled; the later ones stay.
        ASSERT_FALSE(datesAfter.empty());
        EXPECT_EQ(std::find(datesAfter.begin(), datesAfter.end(), bill.dates.front()), datesAfter.end());
        EXPECT_EQ(datesAfter.front(), bill.dates.at(1));
        // The bank's transaction, once, with the bill's category, key and date, on the checking
        // account with the bank's amount.
        EXPECT_EQ(query(profileDatabase(),
                        "SELECT s.categoryPrimaryKey, CAST(t.planDate AS INTEGER), t.cashFlowPrimaryKey, "
                        "ABS(t.sum + t.secondSum), COUNT(*) FROM transactions t JOIN splitTransaction s ON "
                        "s.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 AND t.obTransactionId = '" +
                            bill.paymentId + "'"),
                  (Rows{{bill.category, bill.date, bill.checking, "47.65", "1"}}));
        // The occurrence itself is removed from the plan (kept as a deleted once-only row of its
        // date), so that it stays settled whatever later becomes of the bank's row.
        EXPECT_EQ(query(profileDatabase(), "SELECT isDeleted FROM transactions WHERE planPrimaryKey = '" + bill.planKey +
                                               "' AND transactionClassType = 1 AND CAST(planDate AS INTEGER) = " +
                                               bill.date),
                  Rows{{"1"}});
        // Nothing of the bank doubled by the pay.
        EXPECT_EQ(query(profileDatabase(), "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                                           "transactionClassType = 3 GROUP BY obTransactionId HAVING COUNT(*) > 1"),
                  Rows{});
        start();
    }
    std::string swiped;
};

// A monthly water bill due today on the bound checking account; the bank books the payment and
// its webhook loads it. The planner's pay swipe opens the matching list with the payment first
// among the suggested; its row opens the editor on the payment rewritten as the paid bill, and
// Save (the bill's category replacing the bank's: for this one) settles the bill: today's
// occurrence is gone and the bank's transaction carries the bill's key, date and category, once.
TEST_P(PlaidMatchingSessionTest, PayingAPlannedBillPicksTheBanksPaymentAndTheEditorSettlesTheBill) {
    const Bill bill = planBillAndLoadItsPayment("phone");
    if (HasFatalFailure() || bill.paymentId.empty()) return;
    swipeAndPay();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor("matching.row.0.0")) << shownIds();
    // The payment first (and alone) under the suggested section, the account's earlier
    // purchases under the other one.
    const auto list = tree();
    EXPECT_TRUE(showsText(list, "SUGGESTED")) << shownIds();
    EXPECT_TRUE(showsText(list, "OTHER")) << shownIds();
    const auto* first = shownNode(list, "matching.row.0.0");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(showsText(*first, "$47.65")) << first->dump();
    EXPECT_EQ(shownNode(list, "matching.row.0.1"), nullptr) << "the payment alone is suggested";
    EXPECT_NE(shownNode(list, "matching.row.1.1"), nullptr) << shownIds();
    settleThroughTheFirstRow(bill);
}

// A new category for a posted coffee purchase, answered "for future imports": the bank's
// category (Plaid's detailed one, money out) is matched with the user's choice, and the next
// load's coffee purchase takes it at once; a grocery purchase of the same load keeps what its
// bank category maps to, and the earlier coffee purchases keep theirs.
TEST_P(PlaidMatchingSessionTest, AnsweringFutureImportsGivesTheNextLoadsTransactionOfThatBankCategoryTheChoice) {
    connectThroughTheConnectScreen();
    if (HasFatalFailure()) return;
    const auto [checking, relayChecking] = boundAccount("Everyday Checking");
    ASSERT_FALSE(checking.empty());
    // The checking account's newest posted coffee purchase and the category its bank category
    // maps to; the category the user takes instead is another of that one's group.
    const std::string ofBankCategory =
        "FROM transactions t JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey JOIN onlineCategories o "
        "ON o.transactionId = t.obTransactionId WHERE t.isDeleted = 0 AND t.cashFlowPrimaryKey = '" + checking +
        "' AND o.category = ";
    const Rows coffees = query(profileDatabase(), "SELECT t.primaryKey, s.categoryPrimaryKey, ABS(t.sum) " + ofBankCategory +
                                                      "'FOOD_AND_DRINK_COFFEE' AND t.isPending = 0 ORDER BY t.date DESC");
    ASSERT_GE(coffees.size(), 3u);
    const std::string edited = coffees[0][0];
    const std::string mapped = coffees[0][1];
    for (const auto& coffee : coffees) ASSERT_EQ(coffee[1], mapped) << "one bank category, one mapped category";
    const Rows groceries = query(profileDatabase(), "SELECT DISTINCT s.categoryPrimaryKey " + ofBankCategory +
                                                        "'FOOD_AND_DRINK_GROCERIES'");
    ASSERT_EQ(groceries.size(), 1u);
    ASSERT_NE(groceries[0][0], mapped);
    const Rows other = query(profileDatabase(),
                             "SELECT primaryKey FROM category WHERE primaryKey NOT IN ('" + mapped + "', '" +
                                 groceries[0][0] + "') AND isDeleted = 0 AND hidden = 0 AND parentPrimaryKey = (SELECT parentPrimaryKey "
                                 "FROM category WHERE primaryKey = '" + mapped + "') ORDER BY name LIMIT 1");
    ASSERT_EQ(other.size(), 1u);
    const std::string category = other[0][0];
    char amount[32];
    std::snprintf(amount, sizeof amount, "$%.2f", std::stod(coffees[0][2]));
    ASSERT_LT(std::stod(coffees[0][2]), 1000.0) << "the amount's text has no thousands separator";

    // The bound cash account whose register shows the purchase, and its row there.
    std::string row;
    for (const auto& account : idsShown(tree(), "accounts.row.0.")) {
        if (!shows("accounts.status." + account.substr(std::string("accounts.row.").size()))) continue;
        ASSERT_EQ(program->send("tap " + account), "ok");
        ASSERT_TRUE(waitFor("register.row.0")) << shownIds();
        const auto shown = tree();
        for (const auto& candidate : idsShown(shown, "register.row.")) {
            if (showsText(*shownNode(shown, candidate), amount)) {
                row = candidate;
                break;
            }
        }
        if (!row.empty()) break;
        ASSERT_EQ(program->send("tap nav.back"), "ok");
        ASSERT_TRUE(waitFor("accounts.table")) << shownIds();
    }
    ASSERT_FALSE(row.empty()) << "no register shows " << amount;
    ASSERT_EQ(program->send("tap " + row), "ok");
    std::string categoryRow;
    ASSERT_TRUE(waitUntil([&] {
        for (const char* id : {"editor.categoryCell", "editor.categoryAmountCell.0"}) {
            if (shows(id)) categoryRow = id;
        }
        return !categoryRow.empty();
    })) << shownIds();
    ASSERT_EQ(program->send("tap " + categoryRow), "ok");
    ASSERT_TRUE(tapWhenShown("category." + category)) << shownIds();
    ASSERT_TRUE(waitFor("editor.save")) << shownIds();
    ASSERT_EQ(program->send("tap editor.save"), "ok");
    // A bank transaction's new category asks whether it also goes for later imports: it does.
    ASSERT_TRUE(waitFor("categorization.future")) << shownIds();
    ASSERT_EQ(program->send("tap categorization.future"), "ok");
    const std::string matched = "SELECT COUNT(*) FROM onlineCategoryMatch WHERE categoryName = "
                                "'FOOD_AND_DRINK_COFFEE' AND isIncome = 0 AND categoryPrimaryKey = '" + category + "'";
    ASSERT_TRUE(waitUntil([&] { return single(matched) == "1"; })) << shownIds();
    EXPECT_EQ(single("SELECT COUNT(*) FROM onlineCategoryMatch"), "1");
    EXPECT_EQ(single("SELECT categoryPrimaryKey FROM splitTransaction WHERE transactionsPrimaryKey = '" + edited + "'"),
              category);

    // The bank books a coffee and a grocery purchase; the webhook's load brings them.
    const auto booked = control(
        "transactions",
        {{"account_id", relayChecking},
         {"transactions",
          {{{"day", 0}, {"amount", 8.15}, {"name", "BEAN STREET COFFEE #900"},
            {"personal_finance_category", {{"primary", "FOOD_AND_DRINK"}, {"detailed", "FOOD_AND_DRINK_COFFEE"}}}},
           {{"day", 0}, {"amount", 12.34}, {"name", "CORNER GROCER #901"},
            {"personal_finance_category", {{"primary", "FOOD_AND_DRINK"}, {"detailed", "FOOD_AND_DRINK_GROCERIES"}}}}}}});
    ASSERT_EQ(booked["ids"].size(), 2u) << booked.dump();
    sendWebhook();
    if (HasFatalFailure()) return;
    const auto categoryOf = [&](const std::string& bankId) {
        return single("SELECT s.categoryPrimaryKey FROM splitTransaction s JOIN transactions t ON t.primaryKey = "
                      "s.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.obTransactionId = '" + bankId + "'");
    };
    ASSERT_TRUE(waitUntil([&] { return !categoryOf(booked["ids"][0]).empty() && !categoryOf(booked["ids"][1]).empty(); }))
        << shownIds();
    ASSERT_EQ(program->send("await-replies"), "ok");
    EXPECT_EQ(categoryOf(booked["ids"][0]), category) << "the matched bank category takes the choice";
    EXPECT_EQ(categoryOf(booked["ids"][1]), groceries[0][0]) << "another bank category keeps its own";
    // "Future" changes no earlier purchase: only the edited one and the new one hold the choice.
    EXPECT_EQ(query(profileDatabase(), "SELECT s.categoryPrimaryKey, COUNT(*) " + ofBankCategory +
                                           "'FOOD_AND_DRINK_COFFEE' AND t.isPending = 0 GROUP BY s.categoryPrimaryKey "
                                           "ORDER BY s.categoryPrimaryKey = '" + category + "'"),
              (Rows{{mapped, std::to_string(coffees.size() - 1)}, {category, "2"}}));
    EXPECT_TRUE(ledgerBecomesRelay());
}

// On a tablet the planner's list hands its swiped row to the matching list, which shows as a
// popover beside the row's leading 180 points: its arrow on the left, its 375 × 562 points
// beginning past the slice and the arrow and centred on the row's height. The list settles the
// bill there as on a phone.
TEST_P(PlaidMatchingSessionTest, OnATabletThePaySwipeShowsTheListInAPopoverAtTheRowsLeadingSlice) {
    const Bill bill = planBillAndLoadItsPayment("pad");
    if (HasFatalFailure() || bill.paymentId.empty()) return;
    swipeAndPay("ipad.");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor("matching.row.0.0")) << shownIds();
    const auto shown = tree();
    const auto row = windowFrame(shown, [&](const nlohmann::json& view) { return view.value("id", "") == swiped; });
    const auto popover = windowFrame(shown, [](const nlohmann::json& view) { return view.value("class", "") == "PopoverView"; });
    ASSERT_TRUE(row.found) << swiped;
    ASSERT_TRUE(popover.found) << "no popover: " << shownIds();
    EXPECT_EQ(popover.arrow, "left");
    // The kit's arrow is 13 points long.
    EXPECT_DOUBLE_EQ(popover.x, row.x + 180 + 13) << "the popover begins past the slice";
    EXPECT_DOUBLE_EQ(popover.y + popover.height / 2, row.y + row.height / 2) << "the popover is centred on the row";
    EXPECT_DOUBLE_EQ(popover.width, 375);
    EXPECT_DOUBLE_EQ(popover.height, 562);
    settleThroughTheFirstRow(bill);
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidMatchingSessionTest, ::testing::Values("sqlite", "postgresql"));

// A stored error of a Harbor account, made by the relay, shown by the account's status button on
// the accounts tab as its alert, and the alert's action taken.
class PlaidErrorAlertSessionTest : public PlaidMatchingSessionTest {
protected:
    // The accounts tab out of editing, and the first account's status button shown.
    std::string statusButton() {
        EXPECT_EQ(program->send("tap tab.1"), "ok");
        if (shows("accounts.done")) {
            EXPECT_EQ(program->send("tap accounts.done"), "ok");
        }
        std::string button;
        EXPECT_TRUE(waitUntil([&] {
            const auto ids = idsShown(tree(), "accounts.status.");
            if (!ids.empty()) button = ids.front();
            return !button.empty();
        })) << shownIds();
        return button;
    }
    // The text of the alert shown (the tree quotes label texts), or empty.
    std::string alertMessage() {
        const auto now = tree();
        const auto* message = now.is_discarded() ? nullptr : shownNode(now, "AlertMessage");
        if (!message) return "";
        const std::string text = message->value("attributes", nlohmann::json::object()).value("text", "");
        return text.size() >= 2 && text.front() == '"' ? text.substr(1, text.size() - 2) : text;
    }
    // Taps the status button until it shows an alert (the first tap's load stores the error the
    // relay answers; until then a tap starts another load): whether one showed.
    bool tapUntilTheAlertShows(const std::string& button) {
        return waitUntil([&] {
            if (program->send("tap " + button) != "ok") return false;
            EXPECT_EQ(program->send("await-replies"), "ok");
            return shows("AlertMessage");
        });
    }
    // The ledger's Harbor accounts: key, online identifier, name.
    Rows harborAccounts() {
        return query(profileDatabase(), "SELECT primaryKey, obAccountIdentifier, obAccountName FROM balance WHERE "
                                        "isDeleted = 0 AND obBankCode = 'ins_orv_harbor' ORDER BY primaryKey");
    }
    // Bank transaction ids the ledger holds more than once.
    Rows doubledBankRows() {
        return query(profileDatabase(), "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                                        "transactionClassType = 3 GROUP BY obTransactionId HAVING COUNT(*) > 1");
    }
    // The program's log lines of the Plaid provider and the rebinding, for a failure's message.
    std::string logs() {
        std::string all;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(data / "Library" / "Caches" / "Logs", error)) {
            if (!entry.is_regular_file(error)) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                if (line.find("Plaid") != std::string::npos || line.find("Rebind") != std::string::npos) all += line + "\n";
            }
        }
        return all.size() > 30000 ? all.substr(all.size() - 30000) : all;
    }
    // The user's items at the relay of the Harbor institution.
    int harborItems() {
        nlohmann::json body = {{"email", std::string(kUserName) + "@example.com"}, {"institution_id", kHarbor}};
        const auto reply = server->control("POST", "/banking/plaid/item", body.dump());
        return reply.status == 200 ? 1 : 0;
    }
};

// The item removed at the relay: the status button's load stores "connection not found" and the
// next tap shows its alert, Reconnect and Cancel. Reconnect opens Link; once the bank is connected
// again the same three ledger accounts take the new item's account ids (none is added) and load
// its transactions, each once, and the status button then loads rather than alerts. The bank was
// connected from the connect screen, so the institutions' list was never loaded: the reconnected
// bank is known by the ledger accounts bound to it.
TEST_P(PlaidErrorAlertSessionTest, ARemovedItemsAlertReconnectsThroughLinkAndBindsTheSameAccountsAgain) {
    connectThroughTheConnectScreen();
    if (HasFatalFailure()) return;
    const Rows before = harborAccounts();
    ASSERT_EQ(before.size(), 3u);
    const Rows accountsBefore = query(profileDatabase(), "SELECT COUNT(*) FROM balance WHERE isDeleted = 0");
    const auto held = ledgerLive();
    const std::string removedItem = itemId;
    control("remove-item");
    ASSERT_EQ(harborItems(), 0);

    const std::string button = statusButton();
    ASSERT_FALSE(button.empty());
    ASSERT_TRUE(tapUntilTheAlertShows(button)) << shownIds();
    EXPECT_EQ(alertMessage(), "Error");
    EXPECT_EQ(idsShown(tree(), "oberror."), (std::vector<std::string>{"oberror.reconnect", "oberror.cancel"}));
    // Cancel leaves everything as it is: the error stays, and so does its alert.
    ASSERT_EQ(program->send("tap oberror.cancel"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !shows("AlertMessage"); })) << shownIds();
    EXPECT_EQ(harborAccounts(), before);
    ASSERT_TRUE(tapUntilTheAlertShows(button)) << shownIds();
    EXPECT_FALSE(shows("plaid.link.web"));

    ASSERT_TRUE(tapAndAwait("oberror.reconnect"));
    ASSERT_TRUE(waitFor("plaid.link.web")) << shownIds();
    ASSERT_TRUE(tapAndAwait("web.button.ins-" + std::string(kHarbor))) << shownIds();
    ASSERT_TRUE(tapAndAwait("web.button.continue")) << shownIds();
    ASSERT_TRUE(tapAndAwait("web.button.connect")) << shownIds();
    ASSERT_TRUE(waitUntil([&] { return harborItems() == 1; }));
    nlohmann::json body = {{"email", std::string(kUserName) + "@example.com"}, {"institution_id", kHarbor}};
    itemId = nlohmann::json::parse(server->control("POST", "/banking/plaid/item", body.dump()).body)["item"]["item_id"]
                 .get<std::string>();
    ASSERT_NE(itemId, removedItem);
    // The new item's accounts, by name.
    std::map<std::string, std::string> relayIdOf;
    const auto newItem = control("item");
    for (const auto& account : newItem["accounts"]) {
        relayIdOf[account["name"].get<std::string>()] = account["account_id"].get<std::string>();
    }
    ASSERT_EQ(relayIdOf.size(), 3u) << newItem.dump().substr(0, 2000);
    const auto reboundTo = [&] {
        Rows expected;
        for (const auto& row : before) expected.push_back({row[0], relayIdOf[row[2]], row[2]});
        return expected;
    }();
    EXPECT_TRUE(waitUntil([&] { return harborAccounts() == reboundTo; }))
        << ::testing::PrintToString(harborAccounts()) << "\n" << logs();
    // The new item's transactions arrive; what the ledger held stays.
    const auto live = relayLive();
    EXPECT_TRUE(waitUntil([&] {
        const auto ledger = ledgerLive();
        return std::includes(ledger.begin(), ledger.end(), live.begin(), live.end());
    })) << ledgerLive().size() << " for " << live.size();
    EXPECT_EQ(program->send("await-replies"), "ok");
    const auto ledger = ledgerLive();
    EXPECT_TRUE(std::includes(ledger.begin(), ledger.end(), held.begin(), held.end()));
    EXPECT_EQ(doubledBankRows(), Rows{});
    EXPECT_EQ(query(profileDatabase(), "SELECT COUNT(*) FROM balance WHERE isDeleted = 0"), accountsBefore);
    EXPECT_FALSE(shows("plaid.link.web"));

    // The stored errors went with the rebind: the status button loads the new item's changes.
    control("generate", {{"count", 6}});
    const size_t syncsBefore = syncCalls();
    ASSERT_EQ(program->send("tap " + button), "ok");
    ASSERT_EQ(program->send("await-replies"), "ok");
    EXPECT_FALSE(shows("AlertMessage")) << alertMessage();
    EXPECT_TRUE(waitUntil([&] { return syncCalls() > syncsBefore; }));
    EXPECT_EQ(harborItems(), 1);
}

// The relay failing a sync page with HTTP 500: the load's stored error is no error the alerts
// tell apart, so its alert says the error's text and offers OK alone. OK clears the stored error,
// so that the next tap of the status button loads the bank's changes instead of alerting again.
TEST_P(PlaidErrorAlertSessionTest, AFailedSyncPagesAlertIsAcknowledgedAndTheNextTapLoads) {
    connectThroughTheConnectScreen();
    if (HasFatalFailure()) return;
    const Rows before = harborAccounts();
    control("generate", {{"count", 6}});
    control("sync-fault", {{"kind", "server-error"}, {"page", 1}});
    const std::string button = statusButton();
    ASSERT_FALSE(button.empty());
    ASSERT_TRUE(tapUntilTheAlertShows(button)) << shownIds();
    const std::string message = alertMessage();
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, "Error") << "not the missing connection's alert";
    EXPECT_EQ(idsShown(tree(), "oberror."), std::vector<std::string>{"oberror.ok"});
    EXPECT_NE(ledgerLive(), relayLive()) << "the failed page brought nothing";
    ASSERT_EQ(program->send("tap oberror.ok"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !shows("AlertMessage"); })) << shownIds();
    EXPECT_EQ(harborAccounts(), before) << "acknowledging changes no binding";

    const size_t syncsBefore = syncCalls();
    ASSERT_EQ(program->send("tap " + button), "ok");
    ASSERT_EQ(program->send("await-replies"), "ok");
    EXPECT_FALSE(shows("AlertMessage")) << "the acknowledged error's alert came again: " << alertMessage();
    EXPECT_TRUE(waitUntil([&] { return syncCalls() > syncsBefore; }));
    EXPECT_TRUE(ledgerBecomesRelay());
    EXPECT_EQ(doubledBankRows(), Rows{});
}

// The checking account hidden at the relay after its sync cursor was given up (as a rebind
// does): its window list names an account the item no longer shows, which the relay refuses.
// Its load stores that error; its status button shows the relay's error with OK alone, and once
// the account shows again OK lets the next tap load it, nothing twice.
TEST_P(PlaidErrorAlertSessionTest, AHiddenAccountsRefusedListShowsTheRelaysErrorAndOKLetsTheNextTapLoad) {
    connectThroughTheConnectScreen();
    if (HasFatalFailure()) return;
    const auto [checking, relayChecking] = boundAccount("Everyday Checking");
    ASSERT_FALSE(checking.empty());
    control("hide-account", {{"account_id", relayChecking}});
    program->send("quit");
    ASSERT_EQ(program->finish(), 0);
    orv::testing::execute(profileDatabase(), "UPDATE balance SET obCursor = '' WHERE primaryKey = '" + checking + "'");
    start();
    EXPECT_EQ(program->send("await-replies"), "ok");

    // The checking account's status button is the one that alerts.
    std::string button;
    ASSERT_EQ(program->send("tap tab.1"), "ok");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& id : idsShown(tree(), "accounts.status.")) {
            if (program->send("tap " + id) != "ok") continue;
            EXPECT_EQ(program->send("await-replies"), "ok");
            if (shows("AlertMessage")) {
                button = id;
                return true;
            }
        }
        return false;
    })) << shownIds();
    EXPECT_EQ(alertMessage(), "Connection error (ObBase/ProviderError)");
    EXPECT_EQ(idsShown(tree(), "oberror."), std::vector<std::string>{"oberror.ok"});
    ASSERT_EQ(program->send("tap oberror.ok"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !shows("AlertMessage"); })) << shownIds();
    EXPECT_EQ(boundCount(), 3u);

    control("hide-account", {{"account_id", relayChecking}, {"hidden", false}});
    control("generate", {{"count", 9}});
    ASSERT_EQ(program->send("tap " + button), "ok");
    ASSERT_EQ(program->send("await-replies"), "ok");
    EXPECT_FALSE(shows("AlertMessage")) << "the acknowledged error's alert came again: " << alertMessage();
    EXPECT_TRUE(waitUntil([&] {
        const auto ledger = ledgerLive();
        const auto live = relayLive();
        return std::includes(ledger.begin(), ledger.end(), live.begin(), live.end());
    }));
    EXPECT_EQ(doubledBankRows(), Rows{});
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidErrorAlertSessionTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
