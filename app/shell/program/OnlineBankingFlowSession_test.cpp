// The online-banking connect flow and the connections coordinator through the running program,
// against orvane-cloud's Plaid sandbox: a Plaid bank bound through the harness's `ob connect
// plaid`; after the relay resets the item's login, the accounts tab's refresh ends in the load's
// hand-off and the connections coordinator shows Link in update mode (one update-mode link token
// at the relay); "connect" there closes it, and the next refresh loads the bank again. Signed
// out, a refresh goes through the connect flow's account step and the embedded sign-in, and
// runs once the user signed in; leaving the account step loads nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/program/testing/SessionDatabase.h"
#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::query;
using orv::testing::Rows;

constexpr const char* kHarbor = "ins_orv_harbor";
constexpr const char* kUserName = "obflow";

nlohmann::json statusOf(const std::string& answer) {
    if (answer.rfind("ok ", 0) != 0)
        return nlohmann::json::object();
    return nlohmann::json::parse(answer.substr(3), nullptr, false);
}

class OnlineBankingFlowSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<fnd::testing::CloudServerProcess>(
            std::vector<std::string>{"--plaid-sandbox", "--allow-test-logins"});
        ASSERT_FALSE(server->url().empty()) << server->startError();
        data = folder.path() / "data";
        orv::testing::seedFirstRunGuideShown(data);
        const fs::path written = orv::testing::writeCloudConfig(*server, folder.path());
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(written));
        for (const char* key :
             {"PLAID_LINK_HOST", "PLAID_REDIRECT_URI", "PUSH_CERTIFICATE_ID_FOR_SERVER"})
            settings[key] = server->clientConfig(key);
        std::ofstream(written) << settings.dump();
        signIn = orv::testing::makeCloudUser(*server, kUserName, true);
        std::signal(SIGPIPE, SIG_IGN);
        cloudConfig = written;
        program = std::make_unique<orv::testing::RunningProgram>(
            data, std::vector<std::string>{},
            std::vector<std::string>{"--cloud-config", written.string()});
        ASSERT_EQ(program->send("cloud on"), "ok");
        ASSERT_EQ(program->send("advance 1"), "ok");
        ASSERT_EQ(program->send(signIn), "ok");
    }
    void TearDown() override {
        if (program) {
            program->send("quit");
            EXPECT_EQ(program->finish(), 0);
        }
        program.reset();
        server.reset();
    }

    // Sends `command` (the clock moved on a second between tries) until `done` holds for its
    // answer; the last answer.
    std::string until(const std::string& command,
                      const std::function<bool(const std::string&)>& done, double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string answer;
        while (std::chrono::steady_clock::now() < end) {
            answer = program->send(command);
            if (done(answer))
                return answer;
            program->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << command << " never answered as awaited; last: " << answer;
        return answer;
    }
    bool tapWhenShown(const std::string& identifier) {
        return until("tap " + identifier,
                     [](const std::string& answer) { return answer == "ok"; }) == "ok";
    }
    bool shows(const std::string& identifier) {
        return program->send("tree").find("\"id\":\"" + identifier + "\"") != std::string::npos;
    }
    bool waitUntil(const std::function<bool()>& done, double seconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            program->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    nlohmann::json endedStatus() {
        return statusOf(until("ob plaid status", [](const std::string& answer) {
            const auto state = statusOf(answer).value("state", std::string());
            return !state.empty() && state != "starting" && state != "link" &&
                   state != "exchanging" && state != "binding" && state != "loading";
        }));
    }
    nlohmann::json control(const std::string& call,
                           nlohmann::json body = nlohmann::json::object()) {
        body["email"] = std::string(kUserName) + "@example.com";
        body["item_id"] = itemId;
        // Before the test learnt the item's id: the user's item of the Harbor institution.
        if (itemId.empty())
            body["institution_id"] = kHarbor;
        const auto reply = server->control("POST", "/banking/plaid/" + call, body.dump());
        EXPECT_EQ(reply.status, 200) << call << ": " << reply.body;
        return nlohmann::json::parse(reply.body, nullptr, false);
    }
    size_t relayCalls(const std::string& name) {
        size_t count = 0;
        const auto oracle = control("item");
        for (const auto& call : oracle["calls"])
            count += call.get<std::string>() == name;
        return count;
    }
    fs::path profileDatabase() {
        const Rows keys =
            query(data / "Documents" / ".accounts.sql", "SELECT `primaryKey` FROM `account`");
        return keys.size() == 1 ? data / "Documents" / ("." + keys[0][0]) / "database.sql"
                                : fs::path();
    }
    size_t ledgerBankRows() {
        const fs::path database = profileDatabase();
        if (database.empty())
            return 0;
        return query(database,
                     "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                     "transactionClassType = 3")
            .size();
    }
    // The Harbor bank connected through the harness and loaded once.
    void bindHarbor() {
        ASSERT_EQ(program->send("ob connect plaid " + std::string(kHarbor)), "ok");
        ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor)));
        ASSERT_TRUE(tapWhenShown("web.button.continue"));
        ASSERT_TRUE(tapWhenShown("web.button.connect"));
        const auto status = endedStatus();
        ASSERT_EQ(status["state"], "loaded") << status.dump();
        ASSERT_TRUE(status["item"].is_string());
        itemId = status["item"].get<std::string>();
    }
    // The accounts tab's update of the first bound account's row.
    void refreshFromTheAccountsTab() {
        ASSERT_EQ(program->send("tap tab.1"), "ok");
        if (shows("accounts.done")) {
            ASSERT_EQ(program->send("tap accounts.done"), "ok");
        }
        ASSERT_TRUE(waitUntil([&] { return shows("accounts.status.0.0"); }))
            << program->send("tree");
        ASSERT_EQ(program->send("tap accounts.status.0.0"), "ok");
    }
    bool linkShows() { return shows("plaid.link.web"); }
    // The relay's live transactions of the user's item and the ledger's bank rows, each id once.
    std::multiset<std::string> relayLive() {
        std::multiset<std::string> ids;
        const auto oracle = control("item");
        for (const auto& transaction : oracle["transactions"])
            ids.insert(transaction["transaction_id"].get<std::string>() +
                       (transaction["pending"].get<bool>() ? " pending" : ""));
        return ids;
    }
    std::multiset<std::string> ledgerLive() {
        std::multiset<std::string> ids;
        const fs::path database = profileDatabase();
        if (database.empty())
            return ids;
        for (const auto& row :
             query(database, "SELECT obTransactionId, isPending FROM transactions WHERE isDeleted = 0 "
                             "AND transactionClassType = 3 AND transactionType NOT IN (7, 8)"))
            ids.insert(row[0] + (row[1] == "1" ? " pending" : ""));
        return ids;
    }
    // The ledger accounts bound to the bank.
    Rows boundAccounts(const std::string& bankCode) {
        const fs::path database = profileDatabase();
        if (database.empty())
            return {};
        return query(database, "SELECT obAccountIdentifier FROM balance WHERE obBankCode = '" +
                                   bankCode + "' AND obSource = 3 AND isDeleted = 0");
    }
    // From the accounts tab: Edit (unless editing), "+", "Online banking": the connect screen.
    void openConnectScreen() {
        ASSERT_EQ(program->send("tap tab.1"), "ok");
        if (!shows("accounts.add")) {
            ASSERT_TRUE(waitUntil([&] { return shows("accounts.edit"); })) << shown();
            ASSERT_EQ(program->send("tap accounts.edit"), "ok");
        }
        ASSERT_TRUE(tapWhenShown("accounts.add")) << shown();
        ASSERT_TRUE(tapWhenShown("addAccount.onlineBanking")) << shown();
        ASSERT_TRUE(waitUntil([&] { return shows("obconnect.connect"); })) << shown();
    }
    // The accessibility ids and classes the key window shows, for failure messages.
    std::string shown() {
        const std::string tree = program->send("tree");
        std::string out;
        for (const std::string key : {"\"id\":\"", "\"class\":\""}) {
            for (size_t at = tree.find(key); at != std::string::npos; at = tree.find(key, at + 1)) {
                const size_t start = at + key.size();
                out += tree.substr(start, tree.find('"', start) - start) + " ";
            }
            out += "| ";
        }
        return out;
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    fs::path data;
    std::string signIn;
    std::unique_ptr<orv::testing::RunningProgram> program;
    std::string itemId;
    fs::path cloudConfig;
};

TEST_F(OnlineBankingFlowSessionTest,
       AResetLoginIsRenewedThroughOneUpdateModeLinkAndTheNextRefreshLoads) {
    bindHarbor();
    if (HasFatalFailure())
        return;
    const size_t loaded = ledgerBankRows();
    ASSERT_GT(loaded, 0u);
    control("item-error", {{"error_code", "ITEM_LOGIN_REQUIRED"}, {"error_type", "ITEM_ERROR"}});
    const size_t tokensBefore = relayCalls("LinkToken/UpdateMode");

    refreshFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return linkShows(); })) << shown();
    EXPECT_EQ(relayCalls("LinkToken/UpdateMode") - tokensBefore, 1u)
        << "one update-mode token for one hand-off";
    // Link in update mode knows the item: "connect" renews it and closes the page.
    ASSERT_TRUE(tapWhenShown("web.button.connect")) << program->send("tree");
    ASSERT_TRUE(waitUntil([&] { return !linkShows(); })) << program->send("tree");
    EXPECT_EQ(relayCalls("LinkToken/UpdateMode") - tokensBefore, 1u);

    // New transactions at the relay; the next refresh loads them without asking for Link.
    control("generate", {{"count", 40}});
    const size_t syncsBefore = relayCalls("Transactions/Sync");
    refreshFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    // The row's update loads the bank's accounts of its kind: new rows arrive, Link stays closed.
    ASSERT_TRUE(waitUntil([&] { return ledgerBankRows() > loaded; }))
        << ledgerBankRows() << " of " << loaded;
    EXPECT_GT(relayCalls("Transactions/Sync"), syncsBefore);
    EXPECT_FALSE(linkShows());
    EXPECT_EQ(relayCalls("LinkToken/UpdateMode") - tokensBefore, 1u);
}

TEST_F(OnlineBankingFlowSessionTest, SignedOutARefreshGoesThroughTheEmbeddedSignInAndThenRuns) {
    bindHarbor();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(program->send("cloud signout"), "ok");
    control("generate", {{"count", 40}});
    const size_t loaded = ledgerBankRows();
    refreshFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    // The connect flow's account step; nothing loads while the account is missing.
    ASSERT_TRUE(waitUntil([&] { return shows("obrequirements.continue"); })) << shown();
    EXPECT_TRUE(shows("obflow.close"));
    EXPECT_EQ(ledgerBankRows(), loaded);
    // Continue: the newer sign-in inside the flow, by e-mail and password.
    ASSERT_EQ(program->send("tap obrequirements.continue"), "ok");
    // The e-mail choice comes with "more options".
    ASSERT_TRUE(tapWhenShown("providerOptions.showMore")) << shown();
    ASSERT_TRUE(tapWhenShown("providerOptions.email")) << shown();
    const std::string email = std::string(kUserName) + "@example.com";
    // The user has an account: on to the sign-in.
    ASSERT_TRUE(tapWhenShown("signUpOptions.signIn")) << shown();
    ASSERT_TRUE(waitUntil([&] { return shows("signIn.password"); })) << shown();
    ASSERT_EQ(program->send("type signIn.email " + email), "ok");
    ASSERT_EQ(program->send("type signIn.password " + orv::testing::cloudTestPassword()), "ok");
    ASSERT_EQ(program->send("tap signIn.submit"), "ok");
    // Signed in, the flow ends and the refresh it held back runs.
    ASSERT_TRUE(waitUntil([&] { return !shows("obflow.close"); })) << shown();
    ASSERT_TRUE(waitUntil([&] { return ledgerBankRows() > loaded; }))
        << ledgerBankRows() << " of " << loaded;
}

TEST_F(OnlineBankingFlowSessionTest, LeavingTheAccountStepLoadsNothing) {
    bindHarbor();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(program->send("cloud signout"), "ok");
    control("generate", {{"count", 40}});
    const size_t loaded = ledgerBankRows();
    refreshFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return shows("obflow.close"); })) << shown();
    ASSERT_EQ(program->send("tap obflow.close"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !shows("obflow.close"); })) << shown();
    for (int turn = 0; turn < 10; ++turn)
        program->send("advance 0.5");
    EXPECT_EQ(ledgerBankRows(), loaded);
}

// Connecting a Plaid bank from the accounts tab through the connect screen: Plaid is offered in
// the United States, Connect runs the check and the Link pages, the accounts of the institution
// picked there are listed for choosing again (a fresh item) all ticked, and Done creates them
// and loads every page of the item: the ledger then holds the relay's transactions exactly.
TEST_F(OnlineBankingFlowSessionTest, APlaidBankConnectsThroughTheConnectScreenAndItsAccountsLoad) {
    openConnectScreen();
    if (HasFatalFailure())
        return;
    ASSERT_NE(program->send("tree").find("Plaid (US and Canada)"), std::string::npos) << shown();
    ASSERT_EQ(program->send("tap obconnect.connect"), "ok");
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor))) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.continue")) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.connect")) << shown();
    // The account selection: every account of the institution, Done offered.
    ASSERT_TRUE(waitUntil([&] { return shows("obaccounts.row.2") && shows("obaccounts.done"); }))
        << shown();
    EXPECT_FALSE(shows("obaccounts.row.3"));
    ASSERT_EQ(program->send("tap obaccounts.done"), "ok");
    ASSERT_TRUE(waitUntil([&] { return boundAccounts(kHarbor).size() == 3; }))
        << boundAccounts(kHarbor).size();
    // The first load reads every page of the item: the ledger holds the relay's live set.
    ASSERT_TRUE(waitUntil([&] {
        const auto ledger = ledgerLive();
        return !ledger.empty() && ledger == relayLive();
    })) << ledgerLive().size() << " of " << relayLive().size();
    EXPECT_GT(relayCalls("Transactions/Sync"), 1u) << "a history of several pages";
    // The selection closed back to the accounts tab; Link is gone.
    ASSERT_TRUE(waitUntil([&] { return !shows("obaccounts.done") && !linkShows(); })) << shown();
}

// The connect screen lists the user's connections at the providers: the Plaid item bound before
// is its one row; tapped, its bank goes through the check to its account selection, where the
// accounts bound already show ticked and are left as they are.
TEST_F(OnlineBankingFlowSessionTest, TheConnectScreenListsTheUsersConnectionAndOpensItsAccounts) {
    bindHarbor();
    if (HasFatalFailure())
        return;
    openConnectScreen();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return shows("obconnect.row.0"); })) << shown();
    EXPECT_FALSE(shows("obconnect.row.1")) << shown();
    EXPECT_NE(program->send("tree").find("Plaid ("), std::string::npos) << shown();
    // The connection's bank through the check to its accounts, bound already and so ticked and
    // left as they are: Done has nothing to add.
    ASSERT_EQ(program->send("tap obconnect.row.0"), "ok");
    ASSERT_TRUE(waitUntil([&] { return shows("obaccounts.row.2"); })) << shown();
    EXPECT_EQ(boundAccounts(kHarbor).size(), 3u);
    ASSERT_EQ(program->send("tap obaccounts.row.0"), "ok");
    ASSERT_EQ(program->send("tap obaccounts.done"), "ok");
    for (int turn = 0; turn < 6; ++turn)
        program->send("advance 0.5");
    EXPECT_EQ(boundAccounts(kHarbor).size(), 3u) << "no account bound twice";
}

// On a tablet the connect screen is the accounts tab's popover: Connect runs the check and the
// Link pages there, the account selection follows in the popover, and Done closes it with the
// accounts created and loaded.
TEST_F(OnlineBankingFlowSessionTest, OnATabletAPlaidBankConnectsInTheConnectPopover) {
    program->send("quit");
    ASSERT_EQ(program->finish(), 0);
    program = std::make_unique<orv::testing::RunningProgram>(
        data, std::vector<std::string>{},
        std::vector<std::string>{"--cloud-config", cloudConfig.string(), "--device", "pad"});
    ASSERT_EQ(program->send("advance 1"), "ok");
    openConnectScreen();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(program->send("tap obconnect.connect"), "ok");
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor))) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.continue")) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.connect")) << shown();
    ASSERT_TRUE(waitUntil([&] { return shows("obaccounts.row.2") && shows("obaccounts.done"); }))
        << shown();
    ASSERT_EQ(program->send("tap obaccounts.done"), "ok");
    ASSERT_TRUE(waitUntil([&] { return boundAccounts(kHarbor).size() == 3; }))
        << boundAccounts(kHarbor).size();
    ASSERT_TRUE(waitUntil([&] {
        const auto ledger = ledgerLive();
        return !ledger.empty() && ledger == relayLive();
    })) << ledgerLive().size() << " of " << relayLive().size();
    ASSERT_TRUE(waitUntil([&] { return !shows("obaccounts.done") && !shows("obconnect.connect"); }))
        << shown();
}

// The account editor's bank link of an account bound to no bank opens the bank list for it.
TEST_F(OnlineBankingFlowSessionTest, TheEditorsBankLinkOfAnUnboundAccountOpensTheBankList) {
    ASSERT_EQ(program->send("tap tab.1"), "ok");
    ASSERT_TRUE(waitUntil([&] { return shows("accounts.edit"); })) << shown();
    ASSERT_EQ(program->send("tap accounts.edit"), "ok");
    ASSERT_TRUE(tapWhenShown("accounts.row.0.0")) << shown();
    ASSERT_TRUE(waitUntil([&] { return shows("accountEditor.bank"); })) << shown();
    ASSERT_EQ(program->send("tap accountEditor.bank"), "ok");
    // The bank list of every provider, for this account.
    ASSERT_TRUE(waitUntil([&] { return shows("banklist.search") || shows("obbanks.search"); }))
        << shown();
}

// The account editor's bank link binds the unbound Wallet account: the bank list searched by
// a part of the institution's name, the institution through the check and the Link page, the
// account selection for that one account (mode 0) where a row of another kind does nothing and
// the checking account binds; back in the editor nothing is saved until its Save, which keeps
// the account bound to the bank's account (SQL), and the account loads.
TEST_F(OnlineBankingFlowSessionTest, TheEditorsBankLinkBindsAnUnboundAccountThroughTheBankList) {
    ASSERT_EQ(program->send("tap tab.1"), "ok");
    ASSERT_TRUE(waitUntil([&] { return shows("accounts.edit"); })) << shown();
    ASSERT_EQ(program->send("tap accounts.edit"), "ok");
    ASSERT_TRUE(tapWhenShown("accounts.row.0.0")) << shown();
    ASSERT_TRUE(waitUntil([&] { return shows("accountEditor.bank"); })) << shown();
    ASSERT_EQ(program->send("tap accountEditor.bank"), "ok");
    ASSERT_TRUE(waitUntil([&] { return shows("banklist.search"); })) << shown();
    ASSERT_EQ(program->send("type banklist.search harb"), "ok");
    const std::string row = "banklist.bank." + std::string(kHarbor);
    ASSERT_TRUE(tapWhenShown(row)) << shown();
    // The check's bank connection: the Link page, where the user picks the institution.
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kHarbor))) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.continue")) << shown();
    ASSERT_TRUE(tapWhenShown("web.button.connect")) << shown();
    // The selection for the one account: no Done, the institution's three accounts.
    ASSERT_TRUE(waitUntil([&] { return shows("obaccounts.row.2"); })) << shown();
    EXPECT_FALSE(shows("obaccounts.done"));
    const Rows before = query(profileDatabase(),
                              "SELECT primaryKey, name FROM balance WHERE isDeleted = 0 AND "
                              "(obBankCode IS NULL OR obBankCode = '')");
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(boundAccounts(kHarbor).empty());
    ASSERT_EQ(before.size(), 1u);
    // The card is of another kind than the Wallet: its row binds nothing and the selection stays.
    ASSERT_EQ(program->send("tap obaccounts.row.2"), "ok");
    for (int turn = 0; turn < 4; ++turn)
        program->send("advance 0.5");
    EXPECT_TRUE(shows("obaccounts.row.0")) << shown();
    EXPECT_FALSE(shows("accountEditor.save")) << shown();
    ASSERT_EQ(program->send("tap obaccounts.row.0"), "ok");
    ASSERT_TRUE(waitUntil([&] { return !shows("obaccounts.row.0"); })) << shown();
    ASSERT_TRUE(waitUntil([&] { return shows("accountEditor.save"); })) << shown();
    EXPECT_TRUE(boundAccounts(kHarbor).empty()) << "bound before the editor's Save";
    ASSERT_EQ(program->send("tap accountEditor.save"), "ok");
    ASSERT_TRUE(waitUntil([&] { return boundAccounts(kHarbor).size() == 1; })) << shown();
    const Rows bound = query(profileDatabase(),
                             "SELECT primaryKey, name, obAccountIdentifier FROM balance WHERE "
                             "obBankCode = '" + std::string(kHarbor) + "' AND obSource = 3");
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0][0], before[0][0]) << "another ledger account bound";
    EXPECT_EQ(bound[0][1], before[0][1]);
    EXPECT_FALSE(bound[0][2].empty());
    // Bound and saved, the account takes the bank's transactions (its refresh from the accounts
    // tab loads them, if the save's own load has not), without Link again.
    ASSERT_TRUE(waitUntil([&] { return !shows("accountEditor.save"); })) << shown();
    refreshFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitUntil([&] { return ledgerBankRows() > 0; })) << shown();
    EXPECT_FALSE(linkShows());
}

}  // namespace
