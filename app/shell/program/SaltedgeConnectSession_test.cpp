// The Salt Edge connect flow through the program as a person drives it: a signed-in user on
// the accounts tab taps Edit, "+", "Online banking", searches the Salt Edge bank list for the fixture
// bank, taps it; its Connect page calls back through the headless browser, the connection is
// fetched until finished, the bank's three accounts are listed and Done makes them. The ledger
// then holds the three accounts bound to the bank, marked as the user's, and their first load
// brings the relay's transactions into them; an update from the accounts tab later brings only
// what the relay added since.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/program/CloudStoreTesting.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::RunningProgram;

constexpr const char* kConnectBank = "fakebank_three_xf";

// Moves the virtual clock half a second a turn until the key window shows `id` (at most
// `turns` turns). The relay answers in real time: each turn also lets 20 ms of it pass, so the
// virtual clock cannot outrun the replies it waits for (the fetch 5 s after an answer, the
// page's 60 s load time-out).
bool waitForView(RunningProgram& program, const std::string& id, int turns = 120) {
    const std::string shown = "\"id\":\"" + id + "\"";
    for (int turn = 0; turn < turns; ++turn) {
        if (program.send("tree").find(shown) != std::string::npos) {
            return true;
        }
        const auto answer = program.send("advance 0.5");
        if (answer != "ok") {
            ADD_FAILURE() << "advance: " << answer;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return program.send("tree").find(shown) != std::string::npos;
}

// The real time `seconds` ago, as --clock-start takes it.
std::string clockStartBehindRealTime(int seconds) {
    const std::time_t at = std::time(nullptr) - seconds;
    std::tm utc{};
    gmtime_r(&at, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The profile's ledger: "Documents/.<key>/database.sql" (docs/data-folder.md).
fs::path ledgerOf(const fs::path& data, const std::string& profileKey) {
    const fs::path ledger = data / "Documents" / ("." + profileKey) / "database.sql";
    return fs::exists(ledger) ? ledger : fs::path();
}

// One count from the ledger the running program writes (-1 while it cannot be read).
int64_t countWhileRunning(const fs::path& ledger, const std::string& sql) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(ledger.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The general and the online-banking logs, for a failure's message.
std::string logsOf(const fs::path& data) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data / "Library" / "Caches" / "Logs", error)) {
        if (entry.is_regular_file(error)) {
            std::ifstream in(entry.path());
            all += "== " + entry.path().filename().string() + "\n" +
                   std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return all;
}

std::string openProfileKey(RunningProgram& program) {
    std::vector<std::string> printed;
    program.send("profiles", &printed);
    for (const auto& line : printed) {
        // "KEY<tab>NAME<tab>open<tab>…"
        if (line.find("\topen\t") != std::string::npos) {
            return line.substr(0, line.find('\t'));
        }
    }
    return "";
}

constexpr int kConnectBankTransactions = 19;  // posted and pending, the three accounts

std::string importedQuery(const std::string& accountName = "") {
    return "SELECT COUNT(*) FROM transactions t JOIN balance b ON t.cashFlowPrimaryKey = "
           "b.primaryKey WHERE b.obBankCode = '" + std::string(kConnectBank) +
           "' AND t.transactionClassType = 3" +
           (accountName.empty() ? "" : " AND b.obAccountName = '" + accountName + "'");
}

// A signed-in user's program on a fresh data folder beside orvane-cloud and its relay.
class SaltedgeSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        data_ = folder_.path() / "data";
        orv::testing::seedFirstRunGuideShown(data_);
        const fs::path config = orv::testing::writeCloudConfig(server_, folder_.path());
        signin_ = orv::testing::makeCloudUser(server_, "saltedge", true);
        // The first start takes the configuration; the later ones keep it.
        ASSERT_FALSE(orv::testing::cloudSessionLines(
                         {"--headless", "--data", data_.string(), "--cloud-config", config.string()},
                         "quit\n")
                         .empty());
    }

    // Starts the program on `device` and connects the fixture bank from the accounts tab (see
    // openAccountList, then Done); waits for the accounts' first load.
    void connectThroughTheAccountsTab(const std::string& device) {
        openAccountList(device);
        if (HasFatalFailure())
            return;
        tapDone();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCount(importedQuery(), kConnectBankTransactions));
    }

    // Starts the program on `device` and opens the fixture bank's account list from the
    // accounts tab: Edit, "+", "Online banking", a search, the bank, its page's callback, the
    // connection fetched until finished, the three accounts listed.
    void openAccountList(const std::string& device, const std::string& bank = kConnectBank,
                         const std::string& search = "Three", int accounts = 3) {
        // The relay stamps a connection's attempts by its real clock, and the page judges them
        // against the moment it was shown: the virtual clock starts 200 s behind, so the seconds
        // the waits move it on (at most 150 here) stay before the relay's stamps, within what
        // the user pool takes of a client's clock (5 minutes).
        program_ = std::make_unique<RunningProgram>(
            data_, std::vector<std::string>{},
            std::vector<std::string>{"--device", device, "--clock-start",
                                     clockStartBehindRealTime(200)});
        auto& program = *program_;
        ASSERT_EQ(program.send(signin_), "ok");
        profile_ = openProfileKey(program);
        ASSERT_FALSE(profile_.empty());
        ASSERT_EQ(program.send("tap tab.1"), "ok");
        openBankAccountList(bank, search, accounts);
    }

    // From the accounts tab of the running program: Edit (unless the list is editing), "+",
    // "Online banking", a search, the bank, its page's callback, the connection fetched until
    // finished, its `accounts` accounts listed.
    void openBankAccountList(const std::string& bank, const std::string& search, int accounts) {
        auto& program = *program_;
        // "+" comes with the list's editing mode.
        if (program.send("tree").find("\"id\":\"accounts.add\"") == std::string::npos) {
            ASSERT_TRUE(waitForView(program, "accounts.edit"));
            ASSERT_EQ(program.send("tap accounts.edit"), "ok");
        }
        ASSERT_TRUE(waitForView(program, "accounts.add"));
        ASSERT_EQ(program.send("tap accounts.add"), "ok");
        ASSERT_TRUE(waitForView(program, "addAccount.onlineBanking"));
        ASSERT_EQ(program.send("tap addAccount.onlineBanking"), "ok");
        // The connect screen: Salt Edge chosen on its panel, then Connect opens its bank list.
        ASSERT_TRUE(waitForView(program, "obconnect.provider"));
        ASSERT_EQ(program.send("tap obconnect.provider"), "ok");
        ASSERT_TRUE(waitForView(program, "obconnect.provider.saltedge"));
        ASSERT_EQ(program.send("tap obconnect.provider.saltedge"), "ok");
        // The sheet gone and the choice on the panel before Connect.
        for (int turn = 0; turn < 60; ++turn) {
            const std::string tree = program.send("tree");
            if (tree.find("obconnect.provider.saltedge") == std::string::npos &&
                tree.find("\"Salt Edge\"") != std::string::npos) {
                break;
            }
            program.send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waitForView(program, "obconnect.connect"));
        ASSERT_EQ(program.send("tap obconnect.connect"), "ok");
        ASSERT_TRUE(waitForView(program, "saltedge.search")) << program.send("tree");
        ASSERT_EQ(program.send("type saltedge.search " + search), "ok");
        const std::string bankRow = "saltedge.bank." + bank;
        ASSERT_TRUE(waitForView(program, bankRow));
        ASSERT_EQ(program.send("tap " + bankRow), "ok");
        // The page's callback, then the connection fetched until it is finished.
        ASSERT_TRUE(waitForView(program, "obaccounts.row." + std::to_string(accounts - 1), 200))
            << logsOf(data_);
        EXPECT_TRUE(waitForView(program, "obaccounts.row.0"));
        ledger_ = ledgerOf(data_, profile_);
        ASSERT_FALSE(ledger_.empty()) << "no ledger for " << profile_;
    }

    // Done on the account list: it closes, and the accounts' first load runs.
    void tapDone() {
        auto& program = *program_;
        ASSERT_EQ(program.send("tap obaccounts.done"), "ok");
        // The list closes; the accounts' first load runs through the load queue.
        for (int turn = 0; turn < 40 && program.send("tree").find("\"id\":\"obaccounts.") !=
                                            std::string::npos;
             ++turn) {
            program.send("advance 0.5");
        }
        EXPECT_EQ(program.send("tree").find("\"id\":\"obaccounts."), std::string::npos);
        for (int i = 0; i < 6; ++i) program.send("advance 1");
    }

    // Moves the program on until no row of the accounts tab shows a load running (at most
    // `turns` turns): quitting in the middle of a load is not what these cases test.
    bool waitForLoadsToEnd(int turns = 200) {
        for (int turn = 0; turn < turns; ++turn) {
            if (program_->send("tree").find("\"animating\":\"YES\"") == std::string::npos) {
                return true;
            }
            program_->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The relay's id of the fixture bank's account of that name.
    std::string relayAccount(const std::string& name) {
        return orv::testing::cloudStoreAnswer(
            server_, "SELECT account_id FROM banking_accounts WHERE body LIKE '%\"" + name + "\"%'");
    }

    // After a bank's move to the Partners bank "partnerbank_new_xf": the program moves on until
    // the old connection (`oldConnections` counts it) is gone at the relay, shows none of the
    // flow's pages, then quits; the new
    // bank's connection is the user's, the one account (`accountKey`) is bound to the relay's
    // account of the new bank with nothing left of the old one, and the move's load of it ended
    // without an error.
    void expectTheAccountMovedToTheNewBank(const std::string& accountKey,
                                           const std::string& oldConnections) {
        for (int turn = 0;
             turn < 200 && orv::testing::cloudStoreAnswer(server_, oldConnections) != "0"; ++turn) {
            program_->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The flow's pages are closed.
        EXPECT_EQ(program_->send("tree").find("\"id\":\"obflow.close\""), std::string::npos);
        ASSERT_EQ(program_->finish(), 0);
        const std::string log = logsOf(data_);
        EXPECT_EQ(orv::testing::cloudStoreAnswer(server_, oldConnections), "0") << log;
        EXPECT_EQ(orv::testing::cloudStoreAnswer(
                      server_, "SELECT COUNT(*) FROM banking_connections WHERE provider_code = "
                               "'partnerbank_new_xf'"),
                  "1");
        const std::string newAccount = relayAccount("New checking");
        ASSERT_FALSE(newAccount.empty());
        EXPECT_EQ(orv::testing::query(ledger_, "SELECT primaryKey, obAccountIdentifier FROM "
                                               "balance WHERE obBankCode IN ('fakebank_old_xf', "
                                               "'partnerbank_new_xf')"),
                  (orv::testing::Rows{{accountKey, newAccount}}));
        const std::string ended = "account = " + newAccount + ", status = ended, error = ";
        const auto at = log.find(ended);
        ASSERT_NE(at, std::string::npos) << ended;
        EXPECT_EQ(log.substr(at, log.find('\n', at) - at), ended + "no") << log;
    }

    // The user asks for the bank's accounts to be updated: the list's editing mode ends, and the
    // first shown status button of `preferred` is tapped. A cash account's loads the bank's cash
    // accounts, the card's every account of the bank; one of an account whose load failed
    // explains the failure instead.
    void updateFromTheAccountsTab(std::vector<std::string> preferred = {"accounts.status.1.0",
                                                                        "accounts.status.0.1",
                                                                        "accounts.status.0.0"}) {
        if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
            ASSERT_EQ(program_->send("tap accounts.done"), "ok");
        }
        ASSERT_TRUE(waitForView(*program_, "accounts.status.0.0"));
        const auto tree = nlohmann::json::parse(program_->send("tree"), nullptr, false);
        std::set<std::string> shown;
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
            if (!view.is_object() || view.value("hidden", false)) {
                return;
            }
            const std::string id = view.value("id", "");
            if (id.rfind("accounts.status.", 0) == 0) {
                shown.insert(id);
            }
            for (const auto& child : view.value("subviews", nlohmann::json::array())) {
                walk(child);
            }
        };
        walk(tree);
        for (const auto& id : preferred) {
            if (shown.count(id)) {
                ASSERT_EQ(program_->send("tap " + id), "ok");
                return;
            }
        }
        FAIL() << "no status button is shown of " << ::testing::PrintToString(shown) << "\n"
               << program_->send("tree") << "\n" << logsOf(data_);
    }

    // Moves the program on (half a second and 20 ms a turn) until the ledger's count reaches
    // `count`; whether it did.
    bool waitForCount(const std::string& sql, int64_t count, int turns = 400) {
        for (int turn = 0; turn < turns && countWhileRunning(ledger_, sql) < count; ++turn) {
            program_->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return countWhileRunning(ledger_, sql) >= count;
    }

    fnd::testing::CloudServerProcess server_{{"--allow-test-logins"}};
    fnd::testing::TemporaryFolder folder_;
    fs::path data_;
    std::string signin_;
    std::string profile_;
    fs::path ledger_;
    std::unique_ptr<RunningProgram> program_;
};

// On a phone the accounts tab presents the bank list; on a tablet it shows it in a popover.
class SaltedgeConnectSessionTest : public SaltedgeSession,
                                   public ::testing::WithParamInterface<std::string> {};

TEST_P(SaltedgeConnectSessionTest, TheAccountsTabConnectsTheFixtureBankAndItsThreeAccountsLoad) {
    connectThroughTheAccountsTab(GetParam());
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    const auto accounts = orv::testing::query(
        ledger_, "SELECT obAccountName, obAccountOwnerUserId IS NOT NULL FROM balance WHERE "
                 "obBankCode = '" + std::string(kConnectBank) + "' ORDER BY obAccountName");
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0][0], "Everyday checking");
    EXPECT_EQ(accounts[1][0], "Gold card");
    EXPECT_EQ(accounts[2][0], "Savings");
    for (const auto& row : accounts) {
        EXPECT_EQ(row[1], "1") << row[0];
    }
    // Their first load brought each of the relay's posted and pending transactions in once
    // (12 and 2, 2 and 0, 2 and 1), each with the bank's category kept for the categorisation.
    const auto loaded = orv::testing::query(
        ledger_, "SELECT b.obAccountName, COUNT(*) FROM transactions t JOIN balance b ON "
                 "t.cashFlowPrimaryKey = b.primaryKey WHERE b.obBankCode = '" +
                     std::string(kConnectBank) +
                     "' AND t.transactionClassType = 3 GROUP BY b.obAccountName ORDER BY 1");
    EXPECT_EQ(loaded, (orv::testing::Rows{{"Everyday checking", "14"}, {"Gold card", "3"}, {"Savings", "2"}}));
    const auto categories = orv::testing::query(
        ledger_, "SELECT COUNT(DISTINCT transactionId), SUM(category = 'groceries') FROM onlineCategories");
    EXPECT_EQ(categories, (orv::testing::Rows{{"19", "3"}}));
}

// After the connect, the relay appends two purchases (one the same as two of an earlier load's
// day) and posts a pending one: the accounts tab's update adds the two and replaces the pending
// form by the posted one, nothing twice.
TEST_F(SaltedgeSession, AnUpdateAfterAppendedAndPostedTransactionsLoadsOnlyTheNewOnes) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    const std::string account = orv::testing::query(
        ledger_, "SELECT obAccountIdentifier FROM balance WHERE obAccountName = 'Everyday checking'")
                                    .at(0)
                                    .at(0);
    const std::string connection = orv::testing::cloudStoreAnswer(
        server_, "SELECT connection_id FROM banking_accounts WHERE account_id = " + account);
    const std::string pending = orv::testing::cloudStoreAnswer(
        server_, "SELECT MIN(transaction_id) FROM banking_transactions WHERE pending = 1 AND "
                 "account_id = " + account);
    ASSERT_FALSE(connection.empty());
    ASSERT_FALSE(pending.empty());
    const std::string email = "saltedge@example.com";
    ASSERT_EQ(server_.control("POST", "/banking/post-pending",
                              nlohmann::json{{"email", email},
                                             {"transaction_id", pending}}
                                  .dump())
                  .status,
              200);
    const nlohmann::json appended = {
        {"email", email},
        {"connection_id", connection},
        {"account_id", account},
        {"transactions",
         {{{"day", -4}, {"amount", -9.99}, {"description", "Coffee Stand"}, {"category", "restaurants"}},
          {{"day", 0}, {"amount", -15.5}, {"description", "Book Nook"}, {"category", "books"}}}},
    };
    const auto reply = server_.control("POST", "/banking/transactions", appended.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    updateFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    // 14 before: two more, the pending one replaced by its posted form.
    EXPECT_TRUE(waitForCount(importedQuery("Everyday checking"), 16));
    // And nothing more once the load ended.
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery("Everyday checking")),
              (orv::testing::Rows{{"16"}})) << logsOf(data_);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()), (orv::testing::Rows{{"21"}}));
}

// A fault on the second page of one account's first load leaves that account without its
// transactions (and its cursor unmoved) while the others load; the next update completes it.
TEST_F(SaltedgeSession, AFaultOnOneAccountsSecondPageLeavesItForTheNextLoad) {
    openAccountList("phone");
    if (HasFatalFailure())
        return;
    const std::string checking = relayAccount("Everyday checking");
    ASSERT_FALSE(checking.empty());
    const auto fault = server_.control(
        "POST", "/banking/faults",
        nlohmann::json{{"email", "saltedge@example.com"},
                       {"kind", "list-error"},
                       {"account_id", checking},
                       {"page", 2},
                       {"class", "ProviderUnavailable"},
                       {"message", "the bank is not answering"}}
            .dump());
    ASSERT_EQ(fault.status, 200) << fault.body;
    tapDone();
    if (HasFatalFailure())
        return;
    // The other two load (2 and 3); the checking account keeps nothing of its first page.
    ASSERT_TRUE(waitForCount(importedQuery("Savings"), 2));
    ASSERT_TRUE(waitForCount(importedQuery("Gold card"), 3));
    for (int turn = 0; turn < 20; ++turn) {
        program_->send("advance 0.5");
    }
    EXPECT_EQ(countWhileRunning(ledger_, importedQuery("Everyday checking")), 0);
    EXPECT_EQ(countWhileRunning(ledger_, importedQuery()), 5);

    updateFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForCount(importedQuery("Everyday checking"), 14));
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions)}}))
        << logsOf(data_);
}

// SIGKILL while the first load imports (once the first account's transactions are in), a
// restart and an update from the accounts tab: every transaction of the relay's list is in the
// ledger exactly once. The watcher's reads of the ledger while Done makes the accounts are the
// reads of another connection: the accounts' commits wait for them rather than being refused
// (which left one of the three accounts unmade).
TEST_F(SaltedgeSession, AKillDuringTheImportARestartAndAnUpdateLeaveEachTransactionOnce) {
    openAccountList("phone");
    if (HasFatalFailure())
        return;
    // A watcher kills the program the moment the ledger holds some of the load, while the
    // commands keep it going; the host answers a command only once the import settled, so the
    // kill cannot wait for a command's answer.
    std::atomic<int64_t> atKill{0};
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            const auto count = countWhileRunning(ledger_, importedQuery());
            if (count > 0) {
                atKill = count;
                program_->signal(SIGKILL);
                return;
            }
            // A pause between reads, so that the program's writes are not kept waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    program_->send("tap obaccounts.done");
    for (int turn = 0; turn < 400 && atKill == 0; ++turn) {
        if (program_->send("advance 0.25").rfind("ok", 0) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    watcher.join();
    // Should the watcher have missed the import (it ran between two of its reads), the kill
    // comes now, after the load.
    program_->signal(SIGKILL);
    EXPECT_EQ(program_->finish(), -SIGKILL);
    ASSERT_GT(atKill.load(), 0) << "the first load imported nothing";
    std::printf("killed with %lld of %d transactions imported\n",
                static_cast<long long>(atKill.load()), kConnectBankTransactions);

    program_ = std::make_unique<RunningProgram>(
        data_, std::vector<std::string>{},
        std::vector<std::string>{"--clock-start", clockStartBehindRealTime(200)});
    ASSERT_EQ(program_->send("tap tab.1"), "ok");
    ASSERT_TRUE(waitForView(*program_, "accounts.edit"));
    ASSERT_EQ(program_->send("tap accounts.edit"), "ok");
    // The cash accounts' update, then the card's.
    updateFromTheAccountsTab({"accounts.status.0.1", "accounts.status.0.0"});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    updateFromTheAccountsTab({"accounts.status.1.0"});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForCount(importedQuery(), kConnectBankTransactions));
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    // The relay's list of the connection against the ledger's bank transactions, by id.
    const std::string relay = orv::testing::cloudStoreAnswer(
        server_, "SELECT COUNT(*) FROM banking_transactions t JOIN banking_connections c ON "
                 "c.connection_id = t.connection_id WHERE c.provider_code = '" +
                     std::string(kConnectBank) + "'");
    EXPECT_EQ(relay, std::to_string(kConnectBankTransactions));
    EXPECT_EQ(orv::testing::query(
                  ledger_, "SELECT COUNT(*), COUNT(DISTINCT t.importId) FROM transactions t JOIN "
                           "balance b ON t.cashFlowPrimaryKey = b.primaryKey WHERE b.obBankCode = '" +
                               std::string(kConnectBank) + "' AND t.transactionClassType = 3"),
              (orv::testing::Rows{{relay, relay}}))
        << logsOf(data_);
}

// The online-banking log from its last line holding `mark` on (empty without one).
std::string onlineBankingLogFromLast(const fs::path& data, const std::string& mark) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data / "Library" / "Caches" / "Logs", error)) {
        if (entry.path().filename() == "onlinebanking_orvane.log") {
            std::ifstream in(entry.path());
            all = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    const auto at = all.rfind(mark);
    return at == std::string::npos ? std::string() : all.substr(at);
}

// The user quits while an update runs and the relay's reply to it is still on its way. The
// exit cancels the load and waits for the reply, whose handler then runs before the exit (it
// ran while the exit destroyed the program's statics: a crash, or "terminate called without
// an active exception"); the program ends cleanly, and a restart's update leaves each of the
// relay's transactions in once.
TEST_F(SaltedgeSession, QuittingWhileAnUpdateWaitsForTheRelayEndsTheProgramCleanly) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    // The relay's next answers come 2 s late.
    ASSERT_TRUE(server_.armFault(
        nlohmann::json{{"match", {{"method", "POST"}, {"path", "/api/ob/request-to-provider*"}}},
                       {"action", "delay"},
                       {"ms", 2000},
                       {"times", 3}}
            .dump()));
    updateFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    ASSERT_NE(program_->send("tree").find("\"animating\":\"YES\""), std::string::npos)
        << "no row shows the update";
    ASSERT_EQ(program_->finish(), 0) << logsOf(data_);
    // The update's first call (the bank's record) was answered after the exit began.
    const std::string afterQuit =
        onlineBankingLogFromLast(data_, "OBCommonProvidersLogic: Cancel all load transactions");
    ASSERT_FALSE(afterQuit.empty()) << logsOf(data_);
    EXPECT_NE(afterQuit.find("SaltedgeProvider: Bank success loaded!"), std::string::npos)
        << afterQuit;

    program_ = std::make_unique<RunningProgram>(
        data_, std::vector<std::string>{},
        std::vector<std::string>{"--clock-start", clockStartBehindRealTime(200)});
    ASSERT_EQ(program_->send("tap tab.1"), "ok");
    updateFromTheAccountsTab({"accounts.status.1.0"});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(
                  ledger_, "SELECT COUNT(*), COUNT(DISTINCT t.importId) FROM transactions t JOIN "
                           "balance b ON t.cashFlowPrimaryKey = b.primaryKey WHERE b.obBankCode = '" +
                               std::string(kConnectBank) + "' AND t.transactionClassType = 3"),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions),
                                   std::to_string(kConnectBankTransactions)}}))
        << logsOf(data_);
}

// The program's settings file as it lies on disk (the connection ids and the loads' cursors,
// dates and flags live there).
std::string settingsFileOf(const fs::path& data) {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(data / "Library", error)) {
        if (entry.path().filename() == ".userDefaults.plist") {
            std::ifstream in(entry.path(), std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return all;
}

// The settings of one profile's bank loads: its connection id with the bank, each account's
// posted and pending cursors and last load date.
std::vector<std::string> loadSettingsOf(const std::string& profile) {
    const std::string bank = kConnectBank;
    return {"Connection_Saltedge_" + bank + "_" + profile, "NI" + profile + "_Saltedge_" + bank,
            "PNI" + profile + "_Saltedge_" + bank, "LL" + profile + "_Saltedge_" + bank};
}

// A profile with a connected bank is deleted from the profile list: its connection id and
// every load setting of its accounts go with it; the profile the user moved to keeps none.
TEST_F(SaltedgeSession, DeletingAProfileRemovesItsConnectionIdsAndLoadSettings) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    const std::string before = settingsFileOf(data_);
    for (const auto& key : loadSettingsOf(profile_)) {
        EXPECT_NE(before.find(key), std::string::npos) << key << " is not stored";
    }

    program_ = std::make_unique<RunningProgram>(
        data_, std::vector<std::string>{},
        std::vector<std::string>{"--clock-start", clockStartBehindRealTime(200)});
    const std::string added = program_->send("profile add Other");
    ASSERT_EQ(added.rfind("ok ", 0), 0u) << added;
    const std::string other = added.substr(3);
    ASSERT_EQ(openProfileKey(*program_), other);
    ASSERT_EQ(program_->send("profile delete " + profile_), "ok " + profile_);
    ASSERT_EQ(program_->finish(), 0);
    const std::string after = settingsFileOf(data_);
    ASSERT_FALSE(after.empty());
    for (const auto& key : loadSettingsOf(profile_)) {
        EXPECT_EQ(after.find(key), std::string::npos) << key << " is still stored";
    }
    for (const auto& key : loadSettingsOf(other)) {
        EXPECT_EQ(after.find(key), std::string::npos) << key;
    }
}

// Whether the accounts tab shows the status button `id` (it is shown for an account whose
// last load failed, and hidden while a load runs).
bool statusButtonShown(RunningProgram& program, const std::string& id) {
    bool shown = false;
    const auto tree = nlohmann::json::parse(program.send("tree"), nullptr, false);
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
        if (!view.is_object() || view.value("hidden", false)) {
            return;
        }
        shown = shown || view.value("id", "") == id;
        for (const auto& child : view.value("subviews", nlohmann::json::array())) {
            walk(child);
        }
    };
    walk(tree);
    return shown;
}

// A bank the relay's migration list moves to another provider (the fixture's old bank, "v5"
// to the Partners bank): its account's first load asks for the list, finds the bank's item and
// ends with `needsMigrateToBank` (code 1), kept for the account: its row's status then
// explains the failure rather than loading again; nothing is imported.
TEST_F(SaltedgeSession, AMigrationItemEndsTheLoadWithNeedsMigrateToBankOnTheAccount) {
    openAccountList("phone", "fakebank_old_xf", "Old", 1);
    if (HasFatalFailure())
        return;
    tapDone();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const auto account = orv::testing::query(
        ledger_, "SELECT obAccountIdentifier FROM balance WHERE obBankCode = 'fakebank_old_xf'");
    ASSERT_EQ(account.size(), 1u);
    // The load's end reaches the row: its status button shows once the load ended.
    bool offered = false;
    for (int turn = 0; turn < 40 && !offered; ++turn) {
        offered = statusButtonShown(*program_, "accounts.status.0.0");
        if (!offered) {
            program_->send("advance 0.5");
        }
    }
    EXPECT_TRUE(offered);
    // The account keeps the error: its status explains the failure instead of loading again.
    if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program_->send("tap accounts.done"), "ok");
    }
    ASSERT_EQ(program_->send("tap accounts.status.0.0"), "ok");
    for (int turn = 0; turn < 10; ++turn) {
        program_->send("advance 0.5");
    }
    ASSERT_EQ(program_->finish(), 0);
    const std::string log = logsOf(data_);
    EXPECT_EQ(log.find("Start load transactions for bank fakebank_old_xf from balance cell"),
              std::string::npos);
    EXPECT_NE(log.find("Needs migrate to other bank! (fakebank_old_xf)"), std::string::npos);
    const std::string ended = "account = " + account[0][0] + ", status = ended, error = ";
    const auto at = log.find(ended);
    ASSERT_NE(at, std::string::npos) << ended;
    EXPECT_NE(log.substr(at, log.find('\n', at) - at).find("(error code 1)"), std::string::npos)
        << log.substr(at, 200);
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT COUNT(*) FROM transactions t JOIN balance b ON "
                                           "t.cashFlowPrimaryKey = b.primaryKey WHERE "
                                           "b.obBankCode = 'fakebank_old_xf' AND "
                                           "t.transactionClassType = 3"),
              (orv::testing::Rows{{"0"}}));
}

// An OAuth bank: its Connect page opens outside the program (the headless browser), and the
// bank's return reaches the program as a link the system hands it ("open URL"), which the
// router takes to the waiting connect; the connection is fetched until finished, the account
// listed and made, and its first load brings each of the relay's transactions in once.
TEST_F(SaltedgeSession, AnOAuthBankConnectsThroughTheBrowserAndTheProgramsLinkHandling) {
    openAccountList("phone", "fakebank_oauth_xf", "OAuth", 1);
    if (HasFatalFailure())
        return;
    tapDone();
    if (HasFatalFailure())
        return;
    const std::string relay = orv::testing::cloudStoreAnswer(
        server_, "SELECT COUNT(*) FROM banking_transactions t JOIN banking_connections c ON "
                 "c.connection_id = t.connection_id WHERE c.provider_code = 'fakebank_oauth_xf'");
    ASSERT_FALSE(relay.empty());
    const std::string imported =
        "SELECT COUNT(*) FROM transactions t JOIN balance b ON t.cashFlowPrimaryKey = "
        "b.primaryKey WHERE b.obBankCode = 'fakebank_oauth_xf' AND t.transactionClassType = 3";
    EXPECT_TRUE(waitForCount(imported, std::stoll(relay)));
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT obAccountName, obAccountOwnerUserId IS NOT "
                                           "NULL FROM balance WHERE obBankCode = 'fakebank_oauth_xf'"),
              (orv::testing::Rows{{"OAuth checking", "1"}}));
    EXPECT_EQ(orv::testing::query(
                  ledger_, "SELECT COUNT(*), COUNT(DISTINCT t.importId) FROM transactions t JOIN "
                           "balance b ON t.cashFlowPrimaryKey = b.primaryKey WHERE b.obBankCode = "
                           "'fakebank_oauth_xf' AND t.transactionClassType = 3"),
              (orv::testing::Rows{{relay, relay}}));
    // The return came as a link the program was handed, then went to the provider.
    const std::string log = logsOf(data_);
    const auto handed = log.find("AppDelegate openURL");
    ASSERT_NE(handed, std::string::npos) << log;
    EXPECT_NE(log.find("SaltedgeProvider: open url: orvane-saltedge://localhost", handed),
              std::string::npos);
}

// The user connects a bank that is connected already: the provider finds the relay's
// connection of the bank and asks for a reconnect session rather than a new connection; its
// page calls back, the same connection is fetched until finished and its accounts are listed
// again; no connection, account or transaction is there twice.
TEST_F(SaltedgeSession, ConnectingAConnectedBankAgainReconnectsItsConnection) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const std::string connection = orv::testing::cloudStoreAnswer(
        server_, "SELECT MIN(connection_id) FROM banking_connections WHERE provider_code = '" +
                     std::string(kConnectBank) + "'");
    ASSERT_FALSE(connection.empty());
    openBankAccountList(kConnectBank, "Three", 3);
    if (HasFatalFailure())
        return;
    // The first connect's session made the connection; the second one reconnects it.
    const std::string sessions = "SELECT COUNT(*) FROM banking_sessions WHERE provider_code = '" +
                                 std::string(kConnectBank) + "' AND ";
    EXPECT_EQ(orv::testing::cloudStoreAnswer(server_, sessions + "kind = 'create'"), "1");
    EXPECT_EQ(orv::testing::cloudStoreAnswer(
                  server_, sessions + "kind = 'reconnect' AND connection_id = " + connection),
              "1");
    // The listed accounts are the bound ones, offered unchosen: Done waits for a choice.
    EXPECT_NE(program_->send("tree").find("\"id\":\"obaccounts.row.2\""), std::string::npos);
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::cloudStoreAnswer(
                  server_, "SELECT COUNT(*) FROM banking_connections WHERE provider_code = '" +
                               std::string(kConnectBank) + "'"),
              "1");
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT COUNT(*) FROM balance WHERE obBankCode = '" +
                                               std::string(kConnectBank) + "'"),
              (orv::testing::Rows{{"3"}}));
    EXPECT_EQ(orv::testing::query(
                  ledger_, "SELECT COUNT(*), COUNT(DISTINCT t.importId) FROM transactions t JOIN "
                           "balance b ON t.cashFlowPrimaryKey = b.primaryKey WHERE b.obBankCode = '" +
                               std::string(kConnectBank) + "' AND t.transactionClassType = 3"),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions),
                                   std::to_string(kConnectBankTransactions)}}));
}

// The user marks a posted transaction of the card as a duplicate in its editor: the Salt Edge
// provider flags it at the relay and the ledger drops it; the next update does not bring it
// back, and the others stay once each.
TEST_F(SaltedgeSession, ATransactionMarkedAsDuplicateInTheEditorIsFlaggedAtTheBankAndDropped) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program_->send("tap accounts.done"), "ok");
    }
    // The card's register, the editor of its second row (a posted purchase: the newest row is
    // the pending one, which the bank does not flag), the editor's online-banking sheet.
    ASSERT_TRUE(waitForView(*program_, "accounts.row.1.0"));
    ASSERT_EQ(program_->send("tap accounts.row.1.0"), "ok");
    ASSERT_TRUE(waitForView(*program_, "register.row.1", 20));
    ASSERT_EQ(program_->send("tap register.row.1"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.onlineBanking", 20));
    ASSERT_EQ(program_->send("tap editor.onlineBanking"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.markDuplicate", 20));
    ASSERT_EQ(program_->send("tap editor.markDuplicate"), "ok");
    const std::string flagged = "SELECT COUNT(*) FROM banking_transactions WHERE duplicated = 1";
    for (int turn = 0; turn < 100 && orv::testing::cloudStoreAnswer(server_, flagged) != "1";
         ++turn) {
        program_->send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(orv::testing::cloudStoreAnswer(server_, flagged), "1") << logsOf(data_);
    const std::string card = importedQuery("Gold card");
    for (int turn = 0; turn < 100 && countWhileRunning(ledger_, card) != 2; ++turn) {
        program_->send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(countWhileRunning(ledger_, card), 2);
    // Back on the accounts list, an update of the bank leaves the flagged transaction out.
    ASSERT_TRUE(waitForView(*program_, "nav.back"));
    ASSERT_EQ(program_->send("tap nav.back"), "ok");
    updateFromTheAccountsTab({"accounts.status.1.0"});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, card), (orv::testing::Rows{{"2"}})) << logsOf(data_);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions - 1)}}));
}

// The ids the key window shows that start with `prefix`, in the tree's order.
std::vector<std::string> idsShown(RunningProgram& program, const std::string& prefix) {
    const auto tree = nlohmann::json::parse(program.send("tree"), nullptr, false);
    std::vector<std::string> ids;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
        if (!view.is_object() || view.value("hidden", false)) {
            return;
        }
        const std::string id = view.value("id", "");
        if (id.rfind(prefix, 0) == 0) {
            ids.push_back(id);
        }
        for (const auto& child : view.value("subviews", nlohmann::json::array())) {
            walk(child);
        }
    };
    walk(tree);
    return ids;
}

// The account editor's list of the bank's flagged transactions: one purchase the user marked
// from the transaction editor (it leaves the ledger) and five the bank flagged itself, listed
// five a page (the fixture bank's page) with the next-page row, then all six; the marked one
// opened from the list and unflagged with "UnduplicateButtonTitle" comes back into the ledger
// once, is no longer flagged at the bank and leaves the list.
TEST_F(SaltedgeSession, TheDuplicatesListPagesThroughTheFlaggedOnesAndUnflaggingOneImportsIt) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program_->send("tap accounts.done"), "ok");
    }
    const std::string checking = importedQuery("Everyday checking");
    ASSERT_EQ(countWhileRunning(ledger_, checking), 14);
    const std::string account = relayAccount("Everyday checking");
    ASSERT_FALSE(account.empty());
    const std::string flagged =
        "SELECT COUNT(*) FROM banking_transactions WHERE duplicated = 1 AND account_id = " + account;

    // The user opens the checking account's register (its title names it) and marks a posted
    // purchase from its editor (the sixth row: the two pending ones stand at one end).
    ASSERT_TRUE(waitForView(*program_, "accounts.row.0.0"));
    std::string accountRow;
    for (const char* row : {"accounts.row.0.0", "accounts.row.0.1", "accounts.row.0.2"}) {
        ASSERT_EQ(program_->send(std::string("tap ") + row), "ok");
        ASSERT_TRUE(waitForView(*program_, "register.row.0", 20)) << row;
        if (program_->send("tree").find("Everyday checking") != std::string::npos) {
            accountRow = row;
            break;
        }
        ASSERT_EQ(program_->send("tap nav.back"), "ok");
        ASSERT_TRUE(waitForView(*program_, "accounts.row.0.0"));
    }
    ASSERT_FALSE(accountRow.empty()) << program_->send("tree");
    ASSERT_TRUE(waitForView(*program_, "register.row.5", 20));
    ASSERT_EQ(program_->send("tap register.row.5"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.onlineBanking", 20));
    ASSERT_EQ(program_->send("tap editor.onlineBanking"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.markDuplicate", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.markDuplicate"), "ok");
    const std::string kept = checking + " AND t.isDeleted = 0";
    for (int turn = 0; turn < 100 && countWhileRunning(ledger_, kept) != 13; ++turn) {
        program_->send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(countWhileRunning(ledger_, kept), 13) << logsOf(data_);
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, flagged), "1");
    const std::string markedId = orv::testing::cloudStoreAnswer(
        server_, "SELECT transaction_id FROM banking_transactions WHERE duplicated = 1 AND "
                 "account_id = " + account);
    ASSERT_FALSE(markedId.empty());

    // The bank flags five more of the account.
    const std::string five = orv::testing::cloudStoreAnswer(
        server_, "SELECT GROUP_CONCAT(transaction_id) FROM (SELECT transaction_id FROM "
                 "banking_transactions WHERE account_id = " + account +
                 " AND pending = 0 AND duplicated = 0 ORDER BY transaction_id LIMIT 5)");
    nlohmann::json ids = nlohmann::json::array();
    for (size_t from = 0; from < five.size();) {
        const size_t comma = five.find(',', from);
        ids.push_back(five.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? five.size() : comma + 1;
    }
    ASSERT_EQ(ids.size(), 5u) << five;
    const auto marked = server_.control(
        "POST", "/banking/duplicates",
        nlohmann::json{{"email", "saltedge@example.com"}, {"transaction_ids", ids}}.dump());
    ASSERT_EQ(marked.status, 200) << marked.body;
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, flagged), "6");

    // Back on the accounts tab, the account's editor opens the list.
    for (int turn = 0; turn < 10 && program_->send("tree").find("\"id\":\"nav.back\"") != std::string::npos;
         ++turn) {
        ASSERT_EQ(program_->send("tap nav.back"), "ok");
        program_->send("advance 0.5");
    }
    ASSERT_TRUE(waitForView(*program_, "accounts.edit"));
    ASSERT_EQ(program_->send("tap accounts.edit"), "ok");
    ASSERT_TRUE(waitForView(*program_, accountRow));
    ASSERT_EQ(program_->send("tap " + accountRow), "ok");
    ASSERT_TRUE(waitForView(*program_, "accountEditor.duplicates", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap accountEditor.duplicates"), "ok");
    ASSERT_TRUE(waitForView(*program_, "duplicates.next", 100)) << program_->send("tree") << logsOf(data_);
    auto firstPage = idsShown(*program_, "duplicates.");
    std::sort(firstPage.begin(), firstPage.end());
    EXPECT_EQ(firstPage, (std::vector<std::string>{"duplicates.list", "duplicates.next",
                                                   "duplicates.row.0", "duplicates.row.1",
                                                   "duplicates.row.2", "duplicates.row.3",
                                                   "duplicates.row.4"}));
    ASSERT_EQ(program_->send("tap duplicates.next"), "ok");
    ASSERT_TRUE(waitForView(*program_, "duplicates.row.5", 100)) << program_->send("tree");
    for (int turn = 0; turn < 20 && program_->send("tree").find("\"id\":\"duplicates.loading\"") !=
                                        std::string::npos;
         ++turn) {
        program_->send("advance 0.5");
    }
    EXPECT_EQ(program_->send("tree").find("\"id\":\"duplicates.next\""), std::string::npos)
        << "the last page leaves no next-page row";

    // The marked purchase from the list (in the bank's order of ids), unflagged in its editor.
    const std::string rank = orv::testing::cloudStoreAnswer(
        server_, "SELECT COUNT(*) FROM banking_transactions WHERE duplicated = 1 AND account_id = " +
                     account + " AND transaction_id < " + markedId);
    const std::string listed = "duplicates.row." + rank;
    ASSERT_EQ(program_->send("tap " + listed), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.onlineBanking", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.onlineBanking"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.unduplicate", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.unduplicate"), "ok");
    for (int turn = 0; turn < 100 && countWhileRunning(ledger_, kept) != 14; ++turn) {
        program_->send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(countWhileRunning(ledger_, kept), 14) << logsOf(data_);
    EXPECT_EQ(orv::testing::cloudStoreAnswer(server_, flagged), "5");
    // The editor closed on the list, which no longer lists it.
    ASSERT_TRUE(waitForView(*program_, "duplicates.row.4", 20)) << program_->send("tree");
    EXPECT_EQ(program_->send("tree").find("\"id\":\"duplicates.row.5\""), std::string::npos);
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 "
                                           "AND obTransactionId = '" + markedId + "'"),
              (orv::testing::Rows{{"1"}}));
}

// Runs one statement on a ledger the program does not hold open; whether it ran.
bool changeLedger(const fs::path& ledger, const std::string& sql) {
    sqlite3* db = nullptr;
    bool done = false;
    if (sqlite3_open_v2(ledger.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
               sqlite3_changes(db) == 1;
    }
    sqlite3_close(db);
    return done;
}

// The dates (as printed) `plan list` gives for the plan's occurrences.
std::vector<std::string> planDates(RunningProgram& program, const std::string& planKey) {
    std::vector<std::string> printed;
    program.send("plan list", &printed);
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

// Paying a planned bill of the bank account: a monthly bill due today on the checking account;
// the bank books the payment and its webhook loads it; the planner's pay swipe opens the
// matching list, whose first suggested row is that payment; the editor opens on it rewritten as
// the paid bill and Save (the bank's category changed: for this transaction) settles the bill:
// today's occurrence is gone and the bank's transaction carries the bill's key, date and
// category.
TEST_F(SaltedgeSession, PayingAPlannedBillPicksTheBanksPaymentAndTheEditorSettlesTheBill) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const std::string added = program_->send("plan add 37.40 0 Water bill");
    ASSERT_EQ(added.rfind("ok ", 0), 0u) << added;
    const std::string planKey = added.substr(3);
    const auto datesBefore = planDates(*program_, planKey);
    ASSERT_FALSE(datesBefore.empty());
    ASSERT_EQ(program_->finish(), 0);
    // The bill is the checking account's (the command books it on the first cash account).
    const auto checking = orv::testing::query(
        ledger_, "SELECT primaryKey, obAccountIdentifier FROM balance WHERE obAccountName = "
                 "'Everyday checking'");
    ASSERT_EQ(checking.size(), 1u);
    ASSERT_TRUE(changeLedger(ledger_, "UPDATE transactions SET cashFlowPrimaryKey = '" +
                                          checking[0][0] + "' WHERE primaryKey = '" + planKey +
                                          "'"));
    const auto planned = orv::testing::query(
        ledger_, "SELECT s.categoryPrimaryKey, CAST(t.date AS INTEGER) FROM transactions t JOIN "
                 "splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey WHERE "
                 "t.primaryKey = '" + planKey + "'");
    ASSERT_EQ(planned.size(), 1u);
    program_ = std::make_unique<RunningProgram>(
        data_, std::vector<std::string>{},
        std::vector<std::string>{"--device", "phone", "--clock-start", clockStartBehindRealTime(200)});
    ASSERT_EQ(program_->send(signin_), "ok");

    // The bank books the payment; its webhook reaches the program once the cloud service holds
    // the device's push token.
    ASSERT_EQ(program_->send("cloud on"), "ok");
    const std::string tokens =
        "SELECT COUNT(*) FROM sync_devices d JOIN sync_users u ON u.user_id = d.user_id WHERE "
        "u.email_key = 'saltedge@example.com' AND d.removed = 0 AND d.push_token <> ''";
    const auto tokenEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (orv::testing::cloudStoreAnswer(server_, tokens) != "1" &&
           std::chrono::steady_clock::now() < tokenEnd) {
        program_->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, tokens), "1") << logsOf(data_);
    const std::string connection = orv::testing::cloudStoreAnswer(
        server_, "SELECT connection_id FROM banking_accounts WHERE account_id = " + checking[0][1]);
    ASSERT_FALSE(connection.empty());
    const auto reply = server_.control(
        "POST", "/banking/transactions",
        nlohmann::json{{"email", "saltedge@example.com"},
                       {"connection_id", connection},
                       {"account_id", checking[0][1]},
                       {"webhook", true},
                       {"transactions",
                        {{{"day", 0}, {"amount", -37.40}, {"description", "City Water"},
                          {"category", "utilities"}}}}}
            .dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto sent = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_EQ(sent.value("webhooks", -1), 1) << reply.body;
    const std::string paymentId = sent["ids"][0].get<std::string>();
    const std::string payment = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                                "obTransactionId = '" + paymentId + "'";
    ASSERT_TRUE(waitForCount(payment, 1)) << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());

    // The planner: the bill's row is the one a swipe offers Paid on.
    ASSERT_EQ(program_->send("tap tab.0"), "ok");
    program_->send("advance 1");
    bool paid = false;
    for (const auto& row : idsShown(*program_, "bills.")) {
        if (row.find('.', 6) == std::string::npos || program_->send("swipe " + row) != "ok") {
            continue;
        }
        if (program_->send("tree").find("\"id\":\"panel.Paid\"") != std::string::npos) {
            ASSERT_EQ(program_->send("tap panel.Paid"), "ok");
            paid = true;
            break;
        }
    }
    ASSERT_TRUE(paid) << program_->send("tree");
    ASSERT_TRUE(waitForView(*program_, "matching.row.0.0", 40)) << program_->send("tree");
    // Two sections, the suggested one (its header upper-cased) first: the other section lists
    // the account's earlier purchases.
    const std::string list = program_->send("tree");
    EXPECT_NE(list.find("SUGGESTED"), std::string::npos) << list;
    EXPECT_NE(list.find("\"id\":\"matching.row.1.0\""), std::string::npos) << list;
    EXPECT_EQ(list.find("\"id\":\"matching.row.0.1\""), std::string::npos)
        << "the payment alone is suggested: " << list;
    ASSERT_EQ(program_->send("tap matching.row.0.0"), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.save", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.save"), "ok");
    // The bill's category replaces the bank's: the editor asks how far that goes (this one).
    ASSERT_TRUE(waitForView(*program_, "categorization.this", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap categorization.this"), "ok");
    const std::string settled = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                                "obTransactionId = '" + paymentId + "' AND planPrimaryKey = '" +
                                planKey + "'";
    ASSERT_TRUE(waitForCount(settled, 1, 60)) << program_->send("tree") << logsOf(data_);
    for (int turn = 0; turn < 10 && program_->send("tree").find("\"id\":\"matching.") !=
                                        std::string::npos;
         ++turn) {
        program_->send("advance 0.5");
    }
    EXPECT_EQ(program_->send("tree").find("\"id\":\"matching."), std::string::npos)
        << "the list closed with the editor";
    const auto datesAfter = planDates(*program_, planKey);
    ASSERT_EQ(program_->finish(), 0);
    // Today's occurrence is skipped; the later ones stay.
    ASSERT_FALSE(datesAfter.empty());
    EXPECT_EQ(std::find(datesAfter.begin(), datesAfter.end(), datesBefore.front()), datesAfter.end());
    EXPECT_EQ(datesAfter.front(), datesBefore.at(1));
    EXPECT_EQ(orv::testing::query(
                  ledger_, "SELECT s.categoryPrimaryKey, CAST(t.planDate AS INTEGER), COUNT(*) FROM "
                           "transactions t JOIN splitTransaction s ON s.transactionsPrimaryKey = "
                           "t.primaryKey WHERE t.isDeleted = 0 AND t.obTransactionId = '" +
                               paymentId + "'"),
              (orv::testing::Rows{{planned[0][0], planned[0][1], "1"}}))
        << logsOf(data_);
    // Only the payment, once.
    EXPECT_EQ(orv::testing::query(ledger_, payment), (orv::testing::Rows{{"1"}}));
}

// The bank's webhook reaches the program by the push token its device gives the sync service
// with its pulls and pushes, once the cloud service is on (the token comes after the sign-in):
// the relay appends a purchase and fires the webhook, the push load brings it in once, and
// nothing else of the ledger is doubled by the load or by the sync beside it.
TEST_F(SaltedgeSession, TheBanksWebhookAfterAnAppendedPurchaseBringsItInOnceByAPushLoad) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->send("cloud on"), "ok");
    // The device's push token at the sync service: the webhook goes to the devices it holds.
    const std::string tokens =
        "SELECT COUNT(*) FROM sync_devices d JOIN sync_users u ON u.user_id = d.user_id WHERE "
        "u.email_key = 'saltedge@example.com' AND d.removed = 0 AND d.push_token <> ''";
    const auto tokenEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (orv::testing::cloudStoreAnswer(server_, tokens) != "1" &&
           std::chrono::steady_clock::now() < tokenEnd) {
        program_->send("advance 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, tokens), "1") << logsOf(data_);
    // What the ledger holds before the webhook: every row of its transactions and accounts.
    const std::string allTransactions = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0";
    const std::string allAccounts = "SELECT COUNT(*) FROM balance";
    const int64_t transactionsBefore = countWhileRunning(ledger_, allTransactions);
    const int64_t accountsBefore = countWhileRunning(ledger_, allAccounts);
    ASSERT_GE(transactionsBefore, kConnectBankTransactions);

    const std::string account = orv::testing::query(
        ledger_, "SELECT obAccountIdentifier FROM balance WHERE obAccountName = 'Everyday checking'")
                                    .at(0)
                                    .at(0);
    const std::string connection = orv::testing::cloudStoreAnswer(
        server_, "SELECT connection_id FROM banking_accounts WHERE account_id = " + account);
    ASSERT_FALSE(connection.empty());
    const nlohmann::json appended = {
        {"email", "saltedge@example.com"},
        {"connection_id", connection},
        {"account_id", account},
        {"webhook", true},
        {"transactions",
         {{{"day", 0}, {"amount", -23.75}, {"description", "Harbour Bakery"}, {"category", "restaurants"}}}},
    };
    const auto reply = server_.control("POST", "/banking/transactions", appended.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto sent = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_EQ(sent.value("webhooks", -1), 1) << reply.body << ": the program's device gets the webhook";

    ASSERT_EQ(sent["ids"].size(), 1u);
    const std::string bakery = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                               "obTransactionId = '" + sent["ids"][0].get<std::string>() + "'";
    EXPECT_TRUE(waitForCount(importedQuery("Everyday checking"), 15)) << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery("Everyday checking")),
              (orv::testing::Rows{{"15"}})) << logsOf(data_);
    EXPECT_EQ(orv::testing::query(ledger_, bakery), (orv::testing::Rows{{"1"}}));
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions + 1)}}));
    EXPECT_EQ(orv::testing::query(ledger_, allTransactions),
              (orv::testing::Rows{{std::to_string(transactionsBefore + 1)}}));
    EXPECT_EQ(orv::testing::query(ledger_, allAccounts),
              (orv::testing::Rows{{std::to_string(accountsBefore)}}));
    // Each bank transaction once.
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT obTransactionId, COUNT(*) FROM transactions "
                                           "WHERE transactionClassType = 3 AND isDeleted = 0 "
                                           "GROUP BY obTransactionId HAVING COUNT(*) > 1"),
              orv::testing::Rows{});
}

// The user gives the card's pending purchase a category of their own in its editor; the bank
// then posts it. The update replaces the pending form by the posted one, which keeps the
// user's category (not the one the bank's category maps to), and nothing is there twice.
TEST_F(SaltedgeSession, TheCategoryTheUserGaveAPendingPurchaseStaysWithItsPostedForm) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const std::string pendingOfCard =
        "SELECT t.primaryKey FROM transactions t JOIN balance b ON t.cashFlowPrimaryKey = "
        "b.primaryKey WHERE b.obAccountName = 'Gold card' AND t.isPending = 1 AND t.isDeleted = 0";
    const auto pending = orv::testing::query(ledger_, pendingOfCard);
    ASSERT_EQ(pending.size(), 1u);
    const std::string categoryOf =
        "SELECT s.categoryPrimaryKey FROM splitTransaction s WHERE s.transactionsPrimaryKey = '";
    const auto mapped = orv::testing::query(ledger_, categoryOf + pending[0][0] + "'");
    // The bank's category maps to one of a group ("flights": Travel's); the picker opens on
    // that group, and the user takes another of its categories.
    ASSERT_EQ(mapped.size(), 1u);
    ASSERT_FALSE(mapped[0][0].empty());
    const auto chosen = orv::testing::query(
        ledger_, "SELECT c.primaryKey FROM category c JOIN category m ON c.parentPrimaryKey = "
                 "m.parentPrimaryKey WHERE m.primaryKey = '" + mapped[0][0] +
                 "' AND c.primaryKey <> m.primaryKey AND c.isDeleted = 0 AND c.hidden = 0 "
                 "ORDER BY c.name LIMIT 1");
    ASSERT_EQ(chosen.size(), 1u);
    const std::string category = chosen[0][0];

    // The card's register; its newest row is the pending purchase.
    if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program_->send("tap accounts.done"), "ok");
    }
    ASSERT_TRUE(waitForView(*program_, "accounts.row.1.0"));
    ASSERT_EQ(program_->send("tap accounts.row.1.0"), "ok");
    ASSERT_TRUE(waitForView(*program_, "register.row.0", 20));
    ASSERT_EQ(program_->send("tap register.row.0"), "ok");
    std::string categoryRow;
    for (int turn = 0; turn < 20 && categoryRow.empty(); ++turn) {
        const std::string tree = program_->send("tree");
        for (const char* row : {"editor.categoryCell", "editor.categoryAmountCell.0"}) {
            if (categoryRow.empty() && tree.find("\"id\":\"" + std::string(row) + "\"") != std::string::npos)
                categoryRow = row;
        }
        if (categoryRow.empty())
            program_->send("advance 0.5");
    }
    ASSERT_FALSE(categoryRow.empty()) << program_->send("tree");
    ASSERT_EQ(program_->send("tap " + categoryRow), "ok");
    ASSERT_TRUE(waitForView(*program_, "category." + category, 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap category." + category), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.save", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.save"), "ok");
    // A bank transaction's new category asks whether it is for this transaction or also for
    // later imports: this one alone.
    ASSERT_TRUE(waitForView(*program_, "categorization.this", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap categorization.this"), "ok");
    const std::string userCategory = "SELECT COUNT(*) FROM splitTransaction WHERE "
                                     "transactionsPrimaryKey = '" + pending[0][0] +
                                     "' AND categoryPrimaryKey = '" + category + "'";
    ASSERT_TRUE(waitForCount(userCategory, 1, 40)) << program_->send("tree") << logsOf(data_);

    // The bank posts it: a new transaction of its own at the relay, the pending one gone.
    const std::string account = orv::testing::query(
        ledger_, "SELECT obAccountIdentifier FROM balance WHERE obAccountName = 'Gold card'")
                                    .at(0)
                                    .at(0);
    const std::string relayPending = orv::testing::cloudStoreAnswer(
        server_, "SELECT MIN(transaction_id) FROM banking_transactions WHERE pending = 1 AND "
                 "account_id = " + account);
    ASSERT_FALSE(relayPending.empty());
    const auto posted = server_.control(
        "POST", "/banking/post-pending",
        nlohmann::json{{"email", "saltedge@example.com"}, {"transaction_id", relayPending}}.dump());
    ASSERT_EQ(posted.status, 200) << posted.body;
    const std::string postedId = nlohmann::json::parse(posted.body).value("id", "");
    ASSERT_FALSE(postedId.empty());

    ASSERT_TRUE(waitForView(*program_, "nav.back"));
    ASSERT_EQ(program_->send("tap nav.back"), "ok");
    updateFromTheAccountsTab({"accounts.status.1.0"});
    if (HasFatalFailure())
        return;
    const std::string postedRow = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                                  "obTransactionId = '" + postedId + "'";
    EXPECT_TRUE(waitForCount(postedRow, 1)) << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    // The posted form holds the user's category in its one split line; the pending form is gone.
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT s.categoryPrimaryKey FROM splitTransaction s "
                                           "JOIN transactions t ON t.primaryKey = "
                                           "s.transactionsPrimaryKey WHERE t.isDeleted = 0 AND "
                                           "t.obTransactionId = '" + postedId + "'"),
              (orv::testing::Rows{{category}}))
        << logsOf(data_);
    EXPECT_EQ(orv::testing::query(ledger_, pendingOfCard), orv::testing::Rows{});
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery("Gold card")), (orv::testing::Rows{{"3"}}));
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions)}}));
}

// A new category for a posted hotel bill, answered "for future imports": the bank's category
// ("hotels", money out) is matched with the user's choice, and the next load's hotel bill
// takes it at once; the earlier ones keep theirs.
TEST_F(SaltedgeSession, AnsweringFutureImportsGivesTheNextLoadsTransactionOfThatBankCategoryTheChoice) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const std::string hotel =
        "SELECT t.primaryKey, s.categoryPrimaryKey FROM transactions t JOIN splitTransaction s ON "
        "s.transactionsPrimaryKey = t.primaryKey JOIN onlineCategories o ON o.transactionId = "
        "t.obTransactionId WHERE o.category = 'hotels' AND t.isDeleted = 0";
    const auto before = orv::testing::query(ledger_, hotel);
    ASSERT_EQ(before.size(), 1u);
    const auto other = orv::testing::query(
        ledger_, "SELECT primaryKey FROM category WHERE primaryKey <> '" + before[0][1] +
                     "' AND isDeleted = 0 AND hidden = 0 AND parentPrimaryKey = (SELECT "
                     "parentPrimaryKey FROM category WHERE primaryKey = '" + before[0][1] +
                     "') ORDER BY name LIMIT 1");
    ASSERT_EQ(other.size(), 1u);
    const std::string category = other[0][0];

    // The card's register: its second row is the hotel bill (the newest is pending).
    if (program_->send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program_->send("tap accounts.done"), "ok");
    }
    ASSERT_TRUE(waitForView(*program_, "accounts.row.1.0"));
    ASSERT_EQ(program_->send("tap accounts.row.1.0"), "ok");
    ASSERT_TRUE(waitForView(*program_, "register.row.1", 20));
    ASSERT_EQ(program_->send("tap register.row.1"), "ok");
    std::string categoryRow;
    for (int turn = 0; turn < 20 && categoryRow.empty(); ++turn) {
        const std::string tree = program_->send("tree");
        for (const char* row : {"editor.categoryCell", "editor.categoryAmountCell.0"}) {
            if (categoryRow.empty() && tree.find("\"id\":\"" + std::string(row) + "\"") != std::string::npos)
                categoryRow = row;
        }
        if (categoryRow.empty())
            program_->send("advance 0.5");
    }
    ASSERT_FALSE(categoryRow.empty()) << program_->send("tree");
    ASSERT_EQ(program_->send("tap " + categoryRow), "ok");
    ASSERT_TRUE(waitForView(*program_, "category." + category, 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap category." + category), "ok");
    ASSERT_TRUE(waitForView(*program_, "editor.save", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap editor.save"), "ok");
    ASSERT_TRUE(waitForView(*program_, "categorization.future", 20)) << program_->send("tree");
    ASSERT_EQ(program_->send("tap categorization.future"), "ok");
    const std::string matched = "SELECT COUNT(*) FROM onlineCategoryMatch WHERE categoryName = "
                                "'hotels' AND isIncome = 0 AND categoryPrimaryKey = '" + category + "'";
    ASSERT_TRUE(waitForCount(matched, 1, 40)) << program_->send("tree") << logsOf(data_);

    // The bank books another hotel bill on the card; the card's update loads it.
    const std::string account = relayAccount("Gold card");
    const std::string connection = orv::testing::cloudStoreAnswer(
        server_, "SELECT connection_id FROM banking_accounts WHERE account_id = " + account);
    ASSERT_FALSE(connection.empty());
    const auto reply = server_.control(
        "POST", "/banking/transactions",
        nlohmann::json{{"email", "saltedge@example.com"},
                       {"connection_id", connection},
                       {"account_id", account},
                       {"transactions",
                        {{{"day", 0}, {"amount", -86.00}, {"description", "Harbour Inn"},
                          {"category", "hotels"}}}}}
            .dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const std::string innId = nlohmann::json::parse(reply.body)["ids"][0].get<std::string>();
    ASSERT_TRUE(waitForView(*program_, "nav.back"));
    ASSERT_EQ(program_->send("tap nav.back"), "ok");
    updateFromTheAccountsTab({"accounts.status.1.0"});
    if (HasFatalFailure())
        return;
    const std::string inn = "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                            "obTransactionId = '" + innId + "'";
    EXPECT_TRUE(waitForCount(inn, 1)) << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    ASSERT_EQ(program_->finish(), 0);
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT s.categoryPrimaryKey FROM splitTransaction s "
                                           "JOIN transactions t ON t.primaryKey = "
                                           "s.transactionsPrimaryKey WHERE t.isDeleted = 0 AND "
                                           "t.obTransactionId = '" + innId + "'"),
              (orv::testing::Rows{{category}}))
        << logsOf(data_);
    // The edited bill holds the choice too.
    EXPECT_EQ(orv::testing::query(ledger_, "SELECT categoryPrimaryKey FROM splitTransaction WHERE "
                                           "transactionsPrimaryKey = '" + before[0][0] + "'"),
              (orv::testing::Rows{{category}}));
}

// A connection an older form of the program remembered: a marker "Logined_<bank>_<profile>"
// (the profile key cut short, as it could be) in the settings and the connection's id under
// "LoginId_Saltedge_<bank>" in the iCloud key-value store, no connection id of today's form.
// The accounts tab's update goes through the availability check, whose account step moves the
// old entry into the store of connection ids before the load: the load then finds the
// connection by its moved id (not by looking it up at the relay) and brings what the relay
// added. The marker is gone afterwards; the iCloud entry stays as it was.
TEST_F(SaltedgeSession, AnUpdateMovesAnOlderFormsConnectionIntoTheConnectionIdsAndLoads) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const std::string account = orv::testing::query(
        ledger_, "SELECT obAccountIdentifier FROM balance WHERE obAccountName = 'Everyday checking'")
                                    .at(0)
                                    .at(0);
    ASSERT_EQ(program_->finish(), 0);

    // The settings as the older form left them.
    const fs::path settings = orv::testing::settingsFileIn(data_);
    auto read = fnd::PropertyList::readFile(settings);
    ASSERT_TRUE(read.ok());
    fnd::Value values = read.value();
    ASSERT_TRUE(values.isDictionary());
    auto& entries = *values.dictionary();
    const std::string connectionPrefix =
        "Connection_Saltedge_" + std::string(kConnectBank) + "_" + profile_ + "_";
    std::string connectionKey;
    std::string connection;
    for (const auto& [key, value] : entries) {
        if (key.rfind(connectionPrefix, 0) == 0 && value.isString()) {
            connectionKey = key;
            connection = *value.string();
        }
    }
    ASSERT_FALSE(connectionKey.empty()) << "no connection id of " << connectionPrefix;
    ASSERT_GT(profile_.size(), 12u);
    const std::string marker =
        "Logined_" + std::string(kConnectBank) + "_" + profile_.substr(0, profile_.size() - 12);
    entries.erase(connectionKey);
    entries[marker] = fnd::Value(true);
    ASSERT_TRUE(fnd::PropertyList::writeFile(values, settings).ok());

    // Without a stored id a load first looks the connection up at the relay ("activation"); the
    // moved id spares it that.
    const std::string activation =
        "Try activate connection. (" + std::string(kConnectBank) + ")";
    auto activations = [&] {
        const std::string log = logsOf(data_);
        size_t count = 0;
        for (size_t at = log.find(activation); at != std::string::npos;
             at = log.find(activation, at + 1))
            ++count;
        return count;
    };
    const size_t activationsBefore = activations();

    // The relay adds a purchase, which the update brings.
    const nlohmann::json appended = {
        {"email", "saltedge@example.com"},
        {"connection_id", connection},
        {"account_id", account},
        {"transactions",
         {{{"day", 0}, {"amount", -6.4}, {"description", "Kiosk"}, {"category", "restaurants"}}}},
    };
    const auto reply = server_.control("POST", "/banking/transactions", appended.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;

    program_ = std::make_unique<RunningProgram>(
        data_, std::vector<std::string>{},
        std::vector<std::string>{"--clock-start", clockStartBehindRealTime(200)});
    ASSERT_EQ(program_->send(signin_), "ok");
    const std::string loginIdKey = "LoginId_Saltedge_" + std::string(kConnectBank);
    ASSERT_EQ(program_->send("kvs set " + loginIdKey + " \"" + connection + "\""), "ok");
    ASSERT_EQ(program_->send("tap tab.1"), "ok");
    updateFromTheAccountsTab();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForCount(importedQuery("Everyday checking"), 15)) << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    EXPECT_EQ(program_->send("kvs get " + loginIdKey), "ok \"" + connection + "\"");
    ASSERT_EQ(program_->finish(), 0);

    auto after = fnd::PropertyList::readFile(settings);
    ASSERT_TRUE(after.ok());
    const auto* stored = after.value().dictionary();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->count(marker), 0u) << "the marker is removed once moved";
    const auto moved = stored->find(connectionKey);
    ASSERT_NE(moved, stored->end()) << connectionKey << " is not stored";
    ASSERT_TRUE(moved->second.isString());
    EXPECT_EQ(*moved->second.string(), connection);
    EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
              (orv::testing::Rows{{std::to_string(kConnectBankTransactions + 1)}}));
    EXPECT_EQ(activations(), activationsBefore) << "the load looked the connection up again";
}

// The connect screen lists the user's Salt Edge connection made through the accounts tab as
// its row; with the relay's connection list failing the screen shows the error row first and
// no connection row, and the row's retry loads the list again, the connection among it.
TEST_F(SaltedgeSession, TheConnectScreenListsTheConnectionAndAFailedListComesBackByItsRetry) {
    connectThroughTheAccountsTab("phone");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    auto& program = *program_;
    // Every list call fails until the retry: the fault is taken back before it is tapped.
    const auto armed = server_.control(
        "POST", "/faults",
        nlohmann::json{{"match", {{"method", "GET"}, {"path", "/api/ob/connections"}}},
                       {"action", "status"},
                       {"status", 500},
                       {"times", 100}}
            .dump());
    ASSERT_EQ(armed.status, 200) << armed.body;
    if (program.send("tree").find("\"id\":\"accounts.add\"") == std::string::npos) {
        ASSERT_TRUE(waitForView(program, "accounts.edit"));
        ASSERT_EQ(program.send("tap accounts.edit"), "ok");
    }
    ASSERT_TRUE(waitForView(program, "accounts.add"));
    ASSERT_EQ(program.send("tap accounts.add"), "ok");
    ASSERT_TRUE(waitForView(program, "addAccount.onlineBanking"));
    ASSERT_EQ(program.send("tap addAccount.onlineBanking"), "ok");
    ASSERT_TRUE(waitForView(program, "obconnect.row.0.retry")) << program.send("tree");
    std::string tree = program.send("tree");
    EXPECT_EQ(tree.find("Fake Three"), std::string::npos) << "a connection row beside a failed list";
    EXPECT_EQ(tree.find("\"id\":\"obconnect.row.1\""), std::string::npos) << tree;

    ASSERT_EQ(server_.control("DELETE", "/faults").status, 200);
    ASSERT_EQ(program.send("tap obconnect.row.0.retry"), "ok");
    ASSERT_TRUE(waitForView(program, "obconnect.row.0")) << program.send("tree");
    for (int turn = 0; turn < 60; ++turn) {
        tree = program.send("tree");
        if (tree.find("obconnect.row.0.retry") == std::string::npos &&
            tree.find("Fake Three") != std::string::npos)
            break;
        program.send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(tree.find("obconnect.row.0.retry"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Fake Three"), std::string::npos) << tree;
}

// Stored errors' alerts through the program, a row of the error table each: the relay answers
// the card's first transactions page with a Salt Edge error class; the load ends with the error
// kept on the card, whose status button then shows the alert for it (the error's description
// or the relay's message, and the row's actions) instead of loading.
// - "AccountNotFound": Disconnect and Cancel. Cancel leaves everything bound; Disconnect
//   unbinds the card alone, the other two accounts stay bound and the relay's connection stays.
// - another class ("ProviderUnavailable"): OK alone, which acknowledges: the error is cleared,
//   so the next tap on the status button loads the card.
struct StoredErrorCase {
    const char* errorClass;
    // The alert's text: the error's own description, else the relay's message.
    const char* text;
    std::vector<std::string> buttons;
};

class SaltedgeErrorAlertSession : public SaltedgeSession,
                                  public ::testing::WithParamInterface<StoredErrorCase> {};

TEST_P(SaltedgeErrorAlertSession, AStoredErrorsAlertOffersItsRowsActionsAndTheyTakeEffect) {
    const StoredErrorCase& c = GetParam();
    {
        openAccountList("phone");
        if (HasFatalFailure())
            return;
        const std::string card = relayAccount("Gold card");
        ASSERT_FALSE(card.empty());
        const auto fault = server_.control(
            "POST", "/banking/faults",
            nlohmann::json{{"email", "saltedge@example.com"},
                           {"kind", "list-error"},
                           {"account_id", card},
                           {"page", 1},
                           {"class", c.errorClass},
                           {"message", "the account is gone"}}
                .dump());
        ASSERT_EQ(fault.status, 200) << fault.body;
        tapDone();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCount(importedQuery("Everyday checking"), 14));
        ASSERT_TRUE(waitForCount(importedQuery("Savings"), 2));
        EXPECT_TRUE(waitForLoadsToEnd());
        auto& program = *program_;
        const auto bound = [&] {
            return orv::testing::query(
                ledger_, "SELECT obAccountName FROM balance WHERE isDeleted = 0 AND obBankCode = '" +
                             std::string(kConnectBank) + "' ORDER BY obAccountName");
        };
        ASSERT_EQ(bound(), (orv::testing::Rows{{"Everyday checking"}, {"Gold card"}, {"Savings"}}));
        EXPECT_EQ(countWhileRunning(ledger_, importedQuery("Gold card")), 0);
        if (program.send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
            ASSERT_EQ(program.send("tap accounts.done"), "ok");
        }
        // The card is the one credit card: its row's status button shows the alert.
        const auto openAlert = [&] {
            ASSERT_TRUE(waitForView(program, "accounts.status.1.0")) << program.send("tree");
            ASSERT_EQ(program.send("tap accounts.status.1.0"), "ok");
            ASSERT_TRUE(waitForView(program, "AlertMessage")) << program.send("tree");
            const std::string tree = program.send("tree");
            EXPECT_NE(tree.find(c.text), std::string::npos) << tree;
            for (const auto& button : c.buttons)
                EXPECT_NE(tree.find("\"id\":\"" + button + "\""), std::string::npos) << button;
        };
        const auto tapAndClose = [&](const std::string& button) {
            ASSERT_EQ(program.send("tap " + button), "ok");
            for (int turn = 0;
                 turn < 60 && program.send("tree").find("AlertMessage") != std::string::npos; ++turn)
                program.send("advance 0.5");
        };
        openAlert();
        if (HasFatalFailure())
            return;
        if (c.buttons.front() == "oberror.disconnect") {
            tapAndClose("oberror.cancel");
            EXPECT_EQ(bound().size(), 3u) << "Cancel disconnected something";
            openAlert();
            if (HasFatalFailure())
                return;
            tapAndClose("oberror.disconnect");
            for (int turn = 0; turn < 120 && bound().size() != 2; ++turn) {
                program.send("advance 0.5");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(bound(), (orv::testing::Rows{{"Everyday checking"}, {"Savings"}}));
            // The card stays in the ledger, no longer bound; the bank's connection stays.
            EXPECT_EQ(orv::testing::query(ledger_, "SELECT COUNT(*) FROM balance WHERE "
                                                   "isDeleted = 0 AND name LIKE 'Gold card%'"),
                      (orv::testing::Rows{{"1"}}));
            EXPECT_FALSE(orv::testing::cloudStoreAnswer(
                             server_, "SELECT connection_id FROM banking_connections LIMIT 1")
                             .empty());
        } else {
            tapAndClose("oberror.ok");
            EXPECT_EQ(bound().size(), 3u);
            // Acknowledged: the status button loads the card now, its three transactions come.
            ASSERT_TRUE(waitForView(program, "accounts.status.1.0")) << program.send("tree");
            ASSERT_EQ(program.send("tap accounts.status.1.0"), "ok");
            EXPECT_TRUE(waitForCount(importedQuery("Gold card"), 3));
            EXPECT_EQ(program.send("tree").find("AlertMessage"), std::string::npos);
        }
        EXPECT_TRUE(waitForLoadsToEnd());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SaltedgeErrorAlertSession,
    ::testing::Values(StoredErrorCase{"AccountNotFound", "This account was not found at the bank.",
                                      {"oberror.disconnect", "oberror.cancel"}},
                      StoredErrorCase{"ProviderUnavailable", "the account is gone",
                                      {"oberror.ok"}}),
    [](const ::testing::TestParamInfo<StoredErrorCase>& info) {
        return std::string(info.param.errorClass);
    });


// The bank a load found moved (the fixture's old bank, to the Partners bank "partnerbank_new_xf")
// is moved as the error alert's "move the bank" does (the host's stand-in verb): the
// availability check asks the relay whether the user uses the Partners service (a user who
// has not yet is shown the service-provider step, one who connected a Partners bank before is
// not), the Partners Connect page of the new bank calls back, the new connection is fetched
// until finished, the old account is bound to the new bank's account, the old connection is
// deleted at the relay, and the account loads from the new bank.
class SaltedgeMoveSession : public SaltedgeSession, public ::testing::WithParamInterface<bool> {};

TEST_P(SaltedgeMoveSession, AMovedBankIsMovedThroughTheMigrationPageAndTheAccountLoadsFromTheNewBank) {
    const bool usedPartners = GetParam();
    if (usedPartners) {
        openAccountList("phone", "partnerbank_xf", "Partners", 1);
        if (HasFatalFailure())
            return;
        tapDone();
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(waitForLoadsToEnd());
        openBankAccountList("fakebank_old_xf", "Old", 1);
    } else {
        openAccountList("phone", "fakebank_old_xf", "Old", 1);
    }
    if (HasFatalFailure())
        return;
    tapDone();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    const auto account = orv::testing::query(
        ledger_, "SELECT primaryKey FROM balance WHERE obBankCode = 'fakebank_old_xf'");
    ASSERT_EQ(account.size(), 1u);
    const std::string oldConnections =
        "SELECT COUNT(*) FROM banking_connections WHERE provider_code = 'fakebank_old_xf'";
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, oldConnections), "1");
    EXPECT_EQ(program_->send("ob saltedge migrate fakebank_none_xf partnerbank_new_xf 2"),
              "error: no account is bound to fakebank_none_xf");
    EXPECT_EQ(program_->send("ob saltedge migrate fakebank_old_xf partnerbank_new_xf 3"),
              "error: not a Salt Edge source (1 or 2): 3");
    ASSERT_EQ(program_->send("ob saltedge migrate fakebank_old_xf partnerbank_new_xf 2"), "ok");
    if (!usedPartners) {
        // The user has not used the Partners service yet: the flow's service-provider step.
        ASSERT_TRUE(waitForView(*program_, "obrequirements.continue", 40)) << program_->send("tree");
        ASSERT_EQ(program_->send("tap obrequirements.continue"), "ok");
    }
    // The Partners page calls back; the new connection is fetched until finished, the account
    // bound to the new bank's.
    const std::string moved = "SELECT COUNT(*) FROM balance WHERE primaryKey = '" + account[0][0] +
                              "' AND obBankCode = 'partnerbank_new_xf'";
    bool sawServiceStep = false;
    for (int turn = 0; turn < 400 && countWhileRunning(ledger_, moved) < 1; ++turn) {
        sawServiceStep = sawServiceStep || program_->send("tree").find(
                                               "\"id\":\"obrequirements.continue\"") !=
                                               std::string::npos;
        program_->send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(countWhileRunning(ledger_, moved), 1) << program_->send("tree") << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    expectTheAccountMovedToTheNewBank(account[0][0], oldConnections);
    if (HasFatalFailure())
        return;
    // The user who used the Partners service before was not asked again.
    EXPECT_FALSE(sawServiceStep);
}

INSTANTIATE_TEST_SUITE_P(PartnersUsedBefore, SaltedgeMoveSession, ::testing::Bool());

// The rest of the stored errors' table through the program, each row from the error the relay
// is made to give and with its action's effect on the ledger, the program's settings and the
// relay. The card is the error's account: either the relay puts a Salt Edge error class into
// its first page (before Done), or the first load succeeds and the relay is changed before the
// card's status button updates the bank. Its status button then shows the row's alert.
class SaltedgeErrorTableSession;

struct ErrorTableRow {
    const char* name;
    // The class the relay answers the card's first page with; empty: `change` alters the relay
    // once the first load ended, and an update from the card's status button meets it.
    std::string listErrorClass;
    void (SaltedgeErrorTableSession::*change)();
    // What the alert says and the ids of its buttons, in order.
    std::string text;
    std::vector<std::string> buttons;
    // The button tapped, and the checks of what it did.
    std::string tap;
    void (SaltedgeErrorTableSession::*effect)();
    const char* device = "phone";
};

void PrintTo(const ErrorTableRow& row, std::ostream* out) {
    *out << row.name << " " << row.device;
}

class SaltedgeErrorTableSession : public SaltedgeSession,
                                  public ::testing::WithParamInterface<ErrorTableRow> {
public:
    static constexpr const char* kCardStatus = "accounts.status.1.0";

    // The ledger accounts bound to the fixture bank, by their online account's name.
    orv::testing::Rows bound() {
        return orv::testing::query(
            ledger_, "SELECT obAccountName FROM balance WHERE isDeleted = 0 AND obBankCode = '" +
                         std::string(kConnectBank) + "' ORDER BY obAccountName");
    }
    // Moves the program on until `done` holds: each turn waits for the replies on their way,
    // then moves the clock half a second and lets 20 ms of real time pass.
    bool waitUntil(const std::function<bool()>& done, int turns = 200) {
        for (int turn = 0; turn < turns && !done(); ++turn) {
            if (program_->send("await-replies") != "ok" || done())
                break;
            program_->send("advance 0.5");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    std::string connectionId() {
        return orv::testing::cloudStoreAnswer(
            server_, "SELECT MIN(connection_id) FROM banking_connections WHERE provider_code = '" +
                         std::string(kConnectBank) + "'");
    }
    void controlOk(const std::string& path, const nlohmann::json& body) {
        const auto reply = server_.control("POST", path, body.dump());
        ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
    }
    // The relay appends a purchase to the card: a load that reaches the card brings it.
    void appendToTheCard() {
        const std::string card = relayAccount("Gold card");
        ASSERT_FALSE(card.empty());
        controlOk("/banking/transactions",
                  {{"email", "saltedge@example.com"},
                   {"connection_id", connectionId()},
                   {"account_id", card},
                   {"transactions", {{{"day", 0}, {"amount", -4.25}, {"description", "Kiosk"}}}}});
    }
    // The connection's next refresh lies before the program's clock (which runs 200 s behind
    // the relay's), so that the next load asks the relay for a refresh page.
    void scriptTheNextAttempt(const std::string& result) {
        controlOk("/banking/connection", {{"email", "saltedge@example.com"},
                                          {"connection_id", connectionId()},
                                          {"stages", {{"result", result}}},
                                          {"nextRefreshSeconds", -3600}});
    }
    std::string settingsConnectionKey() const {
        return "Connection_Saltedge_" + std::string(kConnectBank) + "_" + profile_;
    }
    int sessionsOfKind(const std::string& kind) {
        const std::string count = orv::testing::cloudStoreAnswer(
            server_, "SELECT COUNT(*) FROM banking_sessions WHERE provider_code = '" +
                         std::string(kConnectBank) + "' AND kind = '" + kind + "'");
        return count.empty() ? -1 : std::stoi(count);
    }
    int64_t ledgerTransactions() {
        return countWhileRunning(ledger_, "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0");
    }
    int64_t cardTransactions() {
        return countWhileRunning(ledger_, "SELECT COUNT(*) FROM transactions t JOIN balance b ON "
                                          "t.cashFlowPrimaryKey = b.primaryKey WHERE "
                                          "t.isDeleted = 0 AND b.name LIKE 'Gold card%'");
    }
    // The ledger's transactions, and the card's, when the alert's button is tapped.
    int64_t transactionsBefore_ = -1;
    int64_t cardBefore_ = -1;

    // The text of the alert shown (the tree quotes its texts).
    static std::string alertMessage(RunningProgram& program) {
        const auto tree = nlohmann::json::parse(program.send("tree"), nullptr, false);
        std::string text;
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
            if (!view.is_object())
                return;
            if (view.value("id", "") == "AlertMessage")
                text = view.value("attributes", nlohmann::json::object()).value("text", "");
            for (const auto& child : view.value("subviews", nlohmann::json::array()))
                walk(child);
        };
        walk(tree);
        return text.size() >= 2 && text.front() == '"' && text.back() == '"'
                   ? text.substr(1, text.size() - 2)
                   : text;
    }
    // How many loads the accounts tab's status buttons started (each log names one at least
    // once).
    int loadsFromStatusButtons() {
        const std::string log = logsOf(data_);
        const std::string mark =
            "Start load transactions for bank " + std::string(kConnectBank) + " from balance cell";
        int count = 0;
        for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
            ++count;
        return count;
    }

    // ---- what the relay is made to do after the first load ----

    // The connection is set "inactive": the load's look at it fails.
    void setTheConnectionInactive() {
        appendToTheCard();
        controlOk("/banking/connection", {{"email", "saltedge@example.com"},
                                          {"connection_id", connectionId()},
                                          {"status", "inactive"}});
    }
    // The bank is disabled at the relay after it was connected: its record says so.
    void disableTheBank() {
        const fs::path file =
            fs::path(server_.dataFolder()) / "data" / "banking" / "fixtures" / "banks.json";
        std::ifstream in(file);
        auto document = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(document.is_object()) << file;
        bool found = false;
        for (auto& bank : document["banks"]) {
            if (bank["record"].value("code", "") == kConnectBank) {
                bank["record"]["status"] = "disabled";
                found = true;
            }
        }
        ASSERT_TRUE(found);
        controlOk("/banking/fixtures", {{"name", "banks"}, {"document", document}});
    }
    // The next attempt of the connection ends partial, or stops at an interactive stage; the
    // load refreshes the connection through its page first.
    void scriptAPartialAttempt() { scriptTheNextAttempt("partial"); }
    void scriptAnInteractiveAttempt() { scriptTheNextAttempt("interactive"); }

    // ---- the actions' effects ----

    // Disconnect the provider: every account of the Salt Edge bank is unbound and stays in the
    // ledger with its transactions; the bank's connection id leaves the settings; the relay's
    // connection stays.
    void everyAccountOfTheProviderIsUnbound() {
        EXPECT_TRUE(waitUntil([&] { return bound().empty(); }))
            << ::testing::PrintToString(bound());
        EXPECT_EQ(ledgerTransactions(), transactionsBefore_);
        EXPECT_EQ(orv::testing::query(ledger_, "SELECT COUNT(*) FROM balance WHERE isDeleted = 0 "
                                               "AND (name LIKE 'Gold card%' OR name LIKE "
                                               "'Everyday checking%' OR name LIKE 'Savings%')"),
                  (orv::testing::Rows{{"3"}}));
        EXPECT_FALSE(connectionId().empty());
        EXPECT_TRUE(waitForLoadsToEnd());
        ASSERT_EQ(program_->finish(), 0);
        EXPECT_EQ(settingsFileOf(data_).find(settingsConnectionKey()), std::string::npos);
    }
    // Disconnect the account: the card alone is unbound, its transactions kept; the bank stays
    // in use.
    void theCardAloneIsUnbound() {
        EXPECT_TRUE(waitUntil([&] { return bound().size() == 2; }));
        EXPECT_EQ(bound(), (orv::testing::Rows{{"Everyday checking"}, {"Savings"}}));
        EXPECT_EQ(ledgerTransactions(), transactionsBefore_);
        EXPECT_FALSE(connectionId().empty());
        EXPECT_TRUE(waitForLoadsToEnd());
        ASSERT_EQ(program_->finish(), 0);
        EXPECT_NE(settingsFileOf(data_).find(settingsConnectionKey()), std::string::npos);
    }
    // Reconnect or rebind: the relay's reconnect page is asked for the same connection and
    // calls back; the accounts stay bound to it under their identifiers and load again, the
    // card's transactions (three and the appended one, when there is one) among them.
    void theConnectionIsReconnectedAndTheBankLoads() {
        const auto identifiers = orv::testing::query(
            ledger_, "SELECT obAccountName, obAccountIdentifier FROM balance WHERE obBankCode = '" +
                         std::string(kConnectBank) + "' ORDER BY 1");
        const std::string cardAtRelay = orv::testing::cloudStoreAnswer(
            server_, "SELECT COUNT(*) FROM banking_transactions WHERE account_id = " +
                         relayAccount("Gold card"));
        ASSERT_FALSE(cardAtRelay.empty());
        const int64_t card = std::stoll(cardAtRelay);
        EXPECT_TRUE(waitUntil([&] { return sessionsOfKind("reconnect") == 1; }, 120))
            << program_->send("tree");
        EXPECT_TRUE(waitForCount(importedQuery("Gold card"), card)) << logsOf(data_);
        EXPECT_TRUE(waitForLoadsToEnd());
        // The bank's stored errors went with the reconnect: the card's status button updates.
        ASSERT_TRUE(waitUntil([&] { return statusButtonShown(*program_, kCardStatus); }))
            << program_->send("tree");
        ASSERT_EQ(program_->send(std::string("tap ") + kCardStatus), "ok");
        ASSERT_EQ(program_->send("await-replies"), "ok");
        EXPECT_EQ(program_->send("tree").find("AlertMessage"), std::string::npos);
        EXPECT_TRUE(waitForLoadsToEnd());
        ASSERT_EQ(program_->finish(), 0);
        EXPECT_EQ(orv::testing::query(ledger_, importedQuery("Gold card")),
                  (orv::testing::Rows{{cardAtRelay}}));
        EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
                  (orv::testing::Rows{{std::to_string(kConnectBankTransactions - 3 + card)}}));
        EXPECT_EQ(orv::testing::query(
                      ledger_, "SELECT obAccountName, obAccountIdentifier FROM balance WHERE "
                               "obBankCode = '" + std::string(kConnectBank) + "' ORDER BY 1"),
                  identifiers);
        EXPECT_EQ(orv::testing::cloudStoreAnswer(
                      server_, "SELECT COUNT(*) FROM banking_connections WHERE provider_code = '" +
                                   std::string(kConnectBank) + "' AND status = 'active'"),
                  "1");
        EXPECT_EQ(sessionsOfKind("create"), 1);
    }
    // Renew the connection: every account of the bank is unbound (their transactions stay), the
    // bank's connection id leaves the settings, and the bank list opens for the card: once the
    // bank is enabled again, the user finds it there, its page reconnects the relay's
    // connection, and the card taken from its accounts is bound again, its transactions
    // once each.
    void theBankIsUnboundAndItsListOpens() {
        auto& program = *program_;
        EXPECT_TRUE(waitUntil([&] { return bound().empty(); }))
            << ::testing::PrintToString(bound());
        EXPECT_EQ(ledgerTransactions(), transactionsBefore_);
        EXPECT_EQ(settingsFileOf(data_).find(settingsConnectionKey()), std::string::npos);
        ASSERT_TRUE(waitForView(program, "banklist.search")) << program.send("tree");
        ASSERT_EQ(server_.control("POST", "/banking/fixtures/reset").status, 200);
        appendToTheCard();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(program.send("type banklist.search Three"), "ok");
        ASSERT_TRUE(waitForView(program, "banklist.bank." + std::string(kConnectBank)))
            << program.send("tree");
        ASSERT_EQ(program.send("tap banklist.bank." + std::string(kConnectBank)), "ok");
        ASSERT_EQ(program.send("await-replies"), "ok");
        ASSERT_TRUE(waitForView(program, "obaccounts.row.2", 200)) << program.send("tree")
                                                                   << logsOf(data_);
        const std::string row = rowShowing(program, "obaccounts.row.", "Gold card");
        ASSERT_FALSE(row.empty()) << program.send("tree");
        ASSERT_EQ(program.send("tap " + row), "ok");
        ASSERT_EQ(program.send("await-replies"), "ok");
        EXPECT_TRUE(waitUntil([&] { return bound().size() == 1; })) << program.send("tree");
        EXPECT_TRUE(waitForLoadsToEnd());
        ASSERT_EQ(program_->finish(), 0);
        EXPECT_EQ(orv::testing::query(ledger_, "SELECT obAccountName, obAccountIdentifier FROM "
                                               "balance WHERE obBankCode = '" +
                                                   std::string(kConnectBank) + "'"),
                  (orv::testing::Rows{{"Gold card", relayAccount("Gold card")}}));
        // Its load brought the appended purchase alone: what it had before (the pending one
        // kept as the user's since the disconnect) is not there twice.
        EXPECT_EQ(cardTransactions(), cardBefore_ + 1) << logsOf(data_);
        EXPECT_EQ(ledgerTransactions(), transactionsBefore_ + 1);
        EXPECT_NE(settingsFileOf(data_).find(settingsConnectionKey()), std::string::npos);
        // The relay's one connection of the bank was reconnected, not made again.
        EXPECT_EQ(orv::testing::cloudStoreAnswer(
                      server_, "SELECT COUNT(*) FROM banking_connections WHERE provider_code = '" +
                                   std::string(kConnectBank) + "'"),
                  "1");
        EXPECT_EQ(sessionsOfKind("create"), 1);
        EXPECT_EQ(sessionsOfKind("reconnect"), 1);
    }
    // The id beginning with `prefix` of the first shown view whose subtree shows `text`.
    static std::string rowShowing(RunningProgram& program, const std::string& prefix,
                                  const std::string& text) {
        const auto tree = nlohmann::json::parse(program.send("tree"), nullptr, false);
        std::string found;
        std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& view) {
            if (!found.empty() || !view.is_object() || view.value("hidden", false))
                return;
            const std::string id = view.value("id", "");
            if (id.rfind(prefix, 0) == 0 && view.dump().find(text) != std::string::npos) {
                found = id;
                return;
            }
            for (const auto& child : view.value("subviews", nlohmann::json::array()))
                walk(child);
        };
        walk(tree);
        return found;
    }
    // Acknowledge: the stored error is gone, so the card's status button loads the bank again
    // rather than showing the alert; with the relay answering normally once more that load
    // brings the appended purchase, nothing twice.
    void theErrorIsClearedAndTheNextTapLoads() {
        EXPECT_TRUE(waitForLoadsToEnd());
        scriptTheNextAttempt("success");
        if (HasFatalFailure())
            return;
        appendToTheCard();
        if (HasFatalFailure())
            return;
        const int loadsBefore = loadsFromStatusButtons();
        ASSERT_TRUE(waitForView(*program_, kCardStatus));
        ASSERT_EQ(program_->send(std::string("tap ") + kCardStatus), "ok");
        ASSERT_EQ(program_->send("await-replies"), "ok");
        EXPECT_EQ(program_->send("tree").find("AlertMessage"), std::string::npos)
            << "the acknowledged error's alert came again";
        EXPECT_TRUE(waitForCount(importedQuery("Gold card"), 4)) << logsOf(data_);
        EXPECT_TRUE(waitForLoadsToEnd());
        EXPECT_GT(loadsFromStatusButtons(), loadsBefore);
        ASSERT_EQ(program_->finish(), 0);
        EXPECT_EQ(orv::testing::query(ledger_, importedQuery()),
                  (orv::testing::Rows{{std::to_string(kConnectBankTransactions + 1)}}))
            << logsOf(data_);
        EXPECT_EQ(bound().size(), 3u);
    }
};

TEST_P(SaltedgeErrorTableSession, TheRelaysErrorShowsItsRowsAlertAndTheActionTakesEffect) {
    const ErrorTableRow& row = GetParam();
    openAccountList(row.device);
    if (HasFatalFailure())
        return;
    RunningProgram& program = *program_;
    if (!row.listErrorClass.empty()) {
        const std::string card = relayAccount("Gold card");
        ASSERT_FALSE(card.empty());
        controlOk("/banking/faults", {{"email", "saltedge@example.com"},
                                      {"kind", "list-error"},
                                      {"account_id", card},
                                      {"page", 1},
                                      {"class", row.listErrorClass},
                                      {"message", "the bank refused the page"}});
        if (HasFatalFailure())
            return;
        tapDone();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCount(importedQuery("Everyday checking"), 14));
        ASSERT_TRUE(waitForCount(importedQuery("Savings"), 2));
        EXPECT_TRUE(waitForLoadsToEnd());
        EXPECT_EQ(countWhileRunning(ledger_, importedQuery("Gold card")), 0);
    } else {
        tapDone();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitForCount(importedQuery(), kConnectBankTransactions));
        EXPECT_TRUE(waitForLoadsToEnd());
        (this->*row.change)();
        if (HasFatalFailure())
            return;
        updateFromTheAccountsTab({kCardStatus});
        if (HasFatalFailure())
            return;
        ASSERT_EQ(program.send("await-replies"), "ok");
        EXPECT_TRUE(waitForLoadsToEnd());
        // The failed update keeps its error quietly: nothing is shown until the user asks.
        EXPECT_EQ(program.send("tree").find("AlertMessage"), std::string::npos);
    }
    ASSERT_EQ(bound(), (orv::testing::Rows{{"Everyday checking"}, {"Gold card"}, {"Savings"}}));
    if (program.send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program.send("tap accounts.done"), "ok");
    }
    ASSERT_TRUE(waitForView(program, kCardStatus)) << program.send("tree");
    ASSERT_EQ(program.send(std::string("tap ") + kCardStatus), "ok");
    ASSERT_TRUE(waitForView(program, "AlertMessage")) << program.send("tree") << logsOf(data_);
    const std::string tree = program.send("tree");
    EXPECT_EQ(alertMessage(program), row.text) << tree;
    EXPECT_EQ(idsShown(program, "oberror."), row.buttons) << tree;
    transactionsBefore_ = ledgerTransactions();
    cardBefore_ = cardTransactions();
    ASSERT_EQ(program.send("tap " + row.tap), "ok");
    ASSERT_TRUE(waitUntil(
        [&] { return program.send("tree").find("AlertMessage") == std::string::npos; }, 60));
    ASSERT_EQ(program.send("await-replies"), "ok");
    (this->*row.effect)();
}

using Table = SaltedgeErrorTableSession;

INSTANTIATE_TEST_SUITE_P(
    Rows, SaltedgeErrorTableSession,
    ::testing::Values(
        ErrorTableRow{"CustomerNotFound", "CustomerNotFound", nullptr,
                      "Your bank customer record was not found. Please connect the bank again.",
                      {"oberror.disconnect", "oberror.cancel"}, "oberror.disconnect",
                      &Table::everyAccountOfTheProviderIsUnbound},
        ErrorTableRow{"ConnectionNotFound", "ConnectionNotFound", nullptr, "Error",
                      {"oberror.reconnect", "oberror.cancel"}, "oberror.reconnect",
                      &Table::theConnectionIsReconnectedAndTheBankLoads},
        ErrorTableRow{"ConnectionInactive", "", &Table::setTheConnectionInactive,
                      "The bank connection was not found (inactive)",
                      {"oberror.reconnect", "oberror.cancel"}, "oberror.reconnect",
                      &Table::theConnectionIsReconnectedAndTheBankLoads},
        ErrorTableRow{"AispConsentExpired", "AispConsentExpired", nullptr,
                      "Access expired, please reconnect",
                      {"oberror.reconnect", "oberror.disconnect", "oberror.cancel"},
                      "oberror.reconnect", &Table::theConnectionIsReconnectedAndTheBankLoads},
        ErrorTableRow{"AispConsentRevoked", "AispConsentRevoked", nullptr,
                      "Access was revoked, please reconnect",
                      {"oberror.reconnect", "oberror.disconnect", "oberror.cancel"},
                      "oberror.disconnect", &Table::theCardAloneIsUnbound},
        ErrorTableRow{"BankDisabled", "", &Table::disableTheBank,
                      "The connection to Fake Three Accounts Bank has to be renewed before its "
                      "accounts can be loaded again.",
                      {"oberror.renew", "oberror.cancel"}, "oberror.renew",
                      &Table::theBankIsUnboundAndItsListOpens},
        ErrorTableRow{"PartialFetch", "", &Table::scriptAPartialAttempt,
                      "Some data could not be loaded from the bank. Please try again later. If "
                      "this keeps happening, please contact our support.",
                      {"oberror.ok"}, "oberror.ok", &Table::theErrorIsClearedAndTheNextTapLoads},
        ErrorTableRow{"InteractiveStage", "", &Table::scriptAnInteractiveAttempt,
                      "The bank needs more information from you. Please refresh the connection. "
                      "If this keeps happening, please contact our support.",
                      {"oberror.ok"}, "oberror.ok", &Table::theErrorIsClearedAndTheNextTapLoads}),
    [](const ::testing::TestParamInfo<ErrorTableRow>& info) {
        return std::string(info.param.name);
    });

// On a tablet the alert, the reconnect page and the renewal's bank list come over the split
// accounts screen.
INSTANTIATE_TEST_SUITE_P(
    PadRows, SaltedgeErrorTableSession,
    ::testing::Values(
        ErrorTableRow{"AispConsentExpired", "AispConsentExpired", nullptr,
                      "Access expired, please reconnect",
                      {"oberror.reconnect", "oberror.disconnect", "oberror.cancel"},
                      "oberror.reconnect", &Table::theConnectionIsReconnectedAndTheBankLoads,
                      "pad"},
        ErrorTableRow{"BankDisabled", "", &Table::disableTheBank,
                      "The connection to Fake Three Accounts Bank has to be renewed before its "
                      "accounts can be loaded again.",
                      {"oberror.renew", "oberror.cancel"}, "oberror.renew",
                      &Table::theBankIsUnboundAndItsListOpens, "pad"}),
    [](const ::testing::TestParamInfo<ErrorTableRow>& info) {
        return std::string(info.param.name);
    });

// The migration row of the stored errors' table: the fixture's old bank, which the relay's
// migration list moves to the Partners bank "partnerbank_new_xf", ends its first load with
// `needsMigrateToBank`; its status button shows the renewal text with the bank's name, and the
// move button (titled as the renewal) runs the move: the service-provider step of a user new
// to the Partners service, the new bank's page, the account bound to the new bank's account,
// the old connection deleted at the relay, and the account loaded from the new bank.
TEST_F(SaltedgeSession, TheMigrationErrorsAlertMovesTheBankToItsNewProvider) {
    openAccountList("phone", "fakebank_old_xf", "Old", 1);
    if (HasFatalFailure())
        return;
    tapDone();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForLoadsToEnd());
    auto& program = *program_;
    const auto account = orv::testing::query(
        ledger_, "SELECT primaryKey FROM balance WHERE obBankCode = 'fakebank_old_xf'");
    ASSERT_EQ(account.size(), 1u);
    const std::string oldConnections =
        "SELECT COUNT(*) FROM banking_connections WHERE provider_code = 'fakebank_old_xf'";
    ASSERT_EQ(orv::testing::cloudStoreAnswer(server_, oldConnections), "1");
    if (program.send("tree").find("\"id\":\"accounts.done\"") != std::string::npos) {
        ASSERT_EQ(program.send("tap accounts.done"), "ok");
    }
    const auto openAlert = [&] {
        ASSERT_TRUE(waitForView(program, "accounts.status.0.0")) << program.send("tree");
        ASSERT_EQ(program.send("tap accounts.status.0.0"), "ok");
        ASSERT_TRUE(waitForView(program, "AlertMessage")) << program.send("tree") << logsOf(data_);
        const std::string tree = program.send("tree");
        EXPECT_NE(tree.find("The connection to Fake Old Bank has to be renewed before its "
                            "accounts can be loaded again."),
                  std::string::npos)
            << tree;
        EXPECT_EQ(idsShown(program, "oberror."),
                  (std::vector<std::string>{"oberror.move", "oberror.cancel"}));
    };
    const auto tapAndClose = [&](const std::string& button) {
        ASSERT_EQ(program.send("tap " + button), "ok");
        for (int turn = 0;
             turn < 60 && program.send("tree").find("AlertMessage") != std::string::npos; ++turn)
            program.send("advance 0.5");
        ASSERT_EQ(program.send("await-replies"), "ok");
    };
    // Cancel moves nothing.
    openAlert();
    if (HasFatalFailure())
        return;
    tapAndClose("oberror.cancel");
    EXPECT_EQ(program.send("tree").find("obrequirements.continue"), std::string::npos);
    EXPECT_EQ(orv::testing::cloudStoreAnswer(server_, oldConnections), "1");

    openAlert();
    if (HasFatalFailure())
        return;
    tapAndClose("oberror.move");
    // The user has not used the Partners service yet: the flow's service-provider step.
    ASSERT_TRUE(waitForView(program, "obrequirements.continue", 40)) << program.send("tree");
    ASSERT_EQ(program.send("tap obrequirements.continue"), "ok");
    const std::string moved = "SELECT COUNT(*) FROM balance WHERE primaryKey = '" + account[0][0] +
                              "' AND obBankCode = 'partnerbank_new_xf'";
    for (int turn = 0; turn < 400 && countWhileRunning(ledger_, moved) < 1; ++turn) {
        program.send("advance 0.5");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(countWhileRunning(ledger_, moved), 1) << program.send("tree") << logsOf(data_);
    EXPECT_TRUE(waitForLoadsToEnd());
    expectTheAccountMovedToTheNewBank(account[0][0], oldConnections);
}

INSTANTIATE_TEST_SUITE_P(Devices, SaltedgeConnectSessionTest, ::testing::Values("phone", "pad"));

}  // namespace
