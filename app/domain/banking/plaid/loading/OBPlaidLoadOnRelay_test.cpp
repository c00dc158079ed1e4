// Loads of a connected Plaid item through the relay of a running orvane-cloud, on both store
// back ends: a first sync over several pages, changes from the stored cursor, a mutation in the
// middle of a sync, compared by SQL with the relay's own live set.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <mutex>
#include <set>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/import/testing/PythonRows.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelayFiguresProvider.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

constexpr const char* kHarborBank = "ins_orv_harbor";

struct RelayLoadOutcome {
    int completions = 0;
    std::optional<fnd::Error> completion;
    std::map<std::string, std::optional<fnd::Error>> partials;
};

// The Plaid load logic over the relay's client and the profile's database, its figures from
// the relay's account list of the item.
std::shared_ptr<PlaidLoadTransactionsLogic> relayPlaidLogic(const std::shared_ptr<OVAPIClient>& client,
                                                            const std::shared_ptr<BaseProvider>& database,
                                                            const std::shared_ptr<OBBankProviderProtocol>& figures) {
    auto made = std::make_shared<PlaidLoadTransactionsLogic>(
        client, nullptr, std::make_shared<testing::StatusRecorder>(), OBPlaidHelper{},
        OBSaltedgeLoadingEnvironment{client, [database] { return database; }});
    made->setBankProvider(figures);
    return made;
}

// One load of the accounts, waited for until both queues are idle.
RelayLoadOutcome runRelayLoad(PlaidLoadTransactionsLogic& logic, const std::vector<std::shared_ptr<Balance>>& accounts,
                              const std::shared_ptr<UserAccount>& profile, const std::string& itemId) {
    auto outcome = std::make_shared<RelayLoadOutcome>();
    auto mutex = std::make_shared<std::mutex>();
    auto ended = std::make_shared<std::promise<void>>();
    logic.loadTransactions(
        accounts, profile, false, itemId, kHarborBank,
        [outcome, mutex](const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
            std::lock_guard lock(*mutex);
            outcome->partials[balance->primaryKey()] = error;
        },
        [outcome, mutex, ended](const std::optional<fnd::Error>& error) {
            std::lock_guard lock(*mutex);
            if (++outcome->completions == 1) {
                outcome->completion = error;
                ended->set_value();
            }
        });
    EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    logic.loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    logic.importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(*mutex);
    return *outcome;
}

class PlaidLoadOnRelayTest : public testing::BankAccountImportTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        if (HasFatalFailure()) return;
        OVUserDefaults::resetStandardUserDefaults();
        testing::startRelayServer(GetParam(), store_, server_);
        if (IsSkipped() || HasFatalFailure()) return;
        testing::useCloudServicesOf(*server_);
        user_ = testing::cloudTestUser(*server_, "plaid2-" + GetParam());
        itemId_ = testing::connectPlaidItem(*server_, user_, kHarborBank);
        ASSERT_FALSE(itemId_.empty());
        const auto listed = std::dynamic_pointer_cast<OVOBAPIPlaidAccountsListResponse>(testing::sendToRelay(
            *user_.client, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId_, std::vector<std::string>{})));
        ASSERT_TRUE(listed && listed->accountsList());
        const auto bank = banking::OBBank::bankWithBankCode(std::string(kHarborBank), std::string("Harbor Federal Bank"),
                                                            OBBankHelper::kPlaid);
        for (const auto& account : *listed->accountsList()) {
            auto online = OBPlaidModels::initWithPlaidAccount(account, bank);
            ASSERT_TRUE(online);
            auto ledger = addAccount("acct-" + account->accountId(), online->balanceType(), 0);
            ledger->setOnlineAccount(online);
            ASSERT_TRUE(balances->editObject(ledger).ok());
            accounts_.push_back(ledger);
            relayIds_.push_back(account->accountId());
        }
        ASSERT_EQ(accounts_.size(), 3u);
        profile_ = std::make_shared<UserAccount>();
        profile_->setPrimaryKey("profile-plaid2");
        figures_ = std::make_shared<testing::PlaidRelayFiguresProvider>(user_.client, itemId_);
        logic_ = relayPlaidLogic(user_.client, provider, figures_);
    }
    void TearDown() override {
        logic_.reset();
        fnd::RunLoop::main().runUntilIdle();
        server_.reset();
        store_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    RelayLoadOutcome load() { return runRelayLoad(*logic_, accounts_, profile_, itemId_); }

    // "id:amount[:pending]" of every live transaction, by relay account id: the relay's, and the
    // ledger's (by SQL), the amounts as magnitudes (the ledger keeps the direction in the type).
    std::map<std::string, std::set<std::string>> relayLive() {
        std::map<std::string, std::set<std::string>> live;
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& transaction : oracle["transactions"]) {
            live[transaction["account_id"].get<std::string>()].insert(
                transaction["transaction_id"].get<std::string>() + ":" +
                fnd::Value(std::fabs(transaction["amount"].get<double>())).description() +
                (transaction["pending"].get<bool>() ? ":pending" : ""));
        }
        return live;
    }
    std::map<std::string, std::set<std::string>> ledgerLive() {
        std::map<std::string, std::set<std::string>> live;
        for (size_t i = 0; i < accounts_.size(); ++i) {
            StatementPtr statement = provider->prepareStatement(
                "SELECT obTransactionId, sum + secondSum, isPending FROM transactions WHERE isDeleted = 0 AND "
                "transactionClassType = 3 AND transactionType NOT IN (7, 8) AND (cashFlowPrimaryKey = '" +
                accounts_[i]->primaryKey() + "' OR secondCashFlowPrimaryKey = '" + accounts_[i]->primaryKey() + "')");
            const StatementPtr keep = statement;
            while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
                const std::string id = statementColumnString(keep, 0);
                EXPECT_TRUE(live[relayIds_[i]].insert(id + ":" + fnd::Value(std::fabs(statementColumnDouble(keep, 1))).description() +
                                                    (statementColumnInt64(keep, 2) ? ":pending" : "")).second)
                    << "twice: " << id;
            }
            provider->sqlite_finalize(keep);
            if (live[relayIds_[i]].empty()) live.erase(relayIds_[i]);
        }
        return live;
    }
    // The ledger holds exactly the relay's live set: what either has that the other lacks.
    void expectLedgerIsRelay() {
        const auto ledger = ledgerLive();
        const auto relay = relayLive();
        for (const auto& id : relayIds_) {
            SCOPED_TRACE(id);
            const auto& held = ledger.count(id) ? ledger.at(id) : std::set<std::string>{};
            const auto& live = relay.count(id) ? relay.at(id) : std::set<std::string>{};
            std::vector<std::string> missing, extra;
            std::set_difference(live.begin(), live.end(), held.begin(), held.end(), std::back_inserter(missing));
            std::set_difference(held.begin(), held.end(), live.begin(), live.end(), std::back_inserter(extra));
            EXPECT_TRUE(missing.empty() && extra.empty())
                << "missing: " << ::testing::PrintToString(missing) << "\nextra: " << ::testing::PrintToString(extra);
        }
    }
    std::vector<std::string> storedCursors() {
        std::vector<std::string> cursors;
        for (const auto& account : accounts_) cursors.push_back(storedCursor(account));
        return cursors;
    }
    size_t syncCalls() {
        size_t count = 0;
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& call : oracle["calls"]) {
            count += call.get<std::string>() == "Transactions/Sync";
        }
        return count;
    }

    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    testing::CloudTestUser user_;
    std::string itemId_;
    std::vector<std::shared_ptr<Balance>> accounts_;
    std::vector<std::string> relayIds_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<testing::PlaidRelayFiguresProvider> figures_;
    std::shared_ptr<PlaidLoadTransactionsLogic> logic_;
};

TEST_P(PlaidLoadOnRelayTest, AFirstSyncThenTheChangesFromTheCursorLeaveTheLedgerAsTheRelaysLiveSet) {
    const RelayLoadOutcome first = load();
    EXPECT_EQ(first.completions, 1);
    ASSERT_FALSE(first.completion) << first.completion->localizedDescription();
    for (const auto& [key, error] : first.partials) EXPECT_FALSE(error) << key;
    EXPECT_EQ(syncCalls(), 3u) << "600 transactions in pages of 250";
    expectLedgerIsRelay();
    const auto afterFirst = storedCursors();
    EXPECT_FALSE(afterFirst.front().empty());
    EXPECT_EQ(std::set<std::string>(afterFirst.begin(), afterFirst.end()).size(), 1u);

    // Changes at the bank: two purchases, one changed, one removed, a pending one posted.
    const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
    std::string pendingId, changedId, removedId;
    for (const auto& transaction : oracle["transactions"]) {
        if (transaction["pending"].get<bool>() && pendingId.empty()) pendingId = transaction["transaction_id"];
        else if (!transaction["pending"].get<bool>() && changedId.empty()) changedId = transaction["transaction_id"];
        else if (!transaction["pending"].get<bool>() && removedId.empty()) removedId = transaction["transaction_id"];
    }
    ASSERT_FALSE(pendingId.empty() || changedId.empty() || removedId.empty());
    testing::plaidControl(*server_, user_, itemId_, "transactions",
                          {{"transactions", nlohmann::json::array({{{"amount", 4.25}, {"name", "Corner Cafe"}},
                                                                   {{"amount", 4.25}, {"name", "Corner Cafe"}}})}});
    testing::plaidControl(*server_, user_, itemId_, "modify",
                          {{"transaction_id", changedId}, {"changes", {{"amount", 99.5}}}});
    testing::plaidControl(*server_, user_, itemId_, "remove-transaction", {{"transaction_id", removedId}});
    testing::plaidControl(*server_, user_, itemId_, "post-pending", {{"transaction_id", pendingId}});

    const RelayLoadOutcome second = load();
    ASSERT_FALSE(second.completion);
    expectLedgerIsRelay();
    EXPECT_NE(storedCursors(), afterFirst);
}

TEST_P(PlaidLoadOnRelayTest, AMutationMidSyncLeavesCursorsAndLedgerAndARerunCompletes) {
    ASSERT_FALSE(load().completion);
    const auto cursors = storedCursors();
    const std::string before = profileDump();
    // Enough changes for two pages, and the item changing while page 2 is read.
    testing::plaidControl(*server_, user_, itemId_, "generate", {{"count", 900}});
    testing::plaidControl(*server_, user_, itemId_, "sync-fault", {{"kind", "mutation"}, {"page", 2}});
    const RelayLoadOutcome failed = load();
    EXPECT_EQ(failed.completions, 1);
    bool sawCode = false;
    for (const auto& [key, error] : failed.partials) {
        sawCode = sawCode || (error && error->userInfo.count(plaid_reply::kErrorCodeKey) &&
                              error->userInfo.at(plaid_reply::kErrorCodeKey).stringOr("") ==
                                  plaid_reply::kMutationDuringPagination);
    }
    EXPECT_TRUE(sawCode);
    EXPECT_EQ(storedCursors(), cursors);
    EXPECT_EQ(profileDump(), before);
    for (size_t i = 0; i < accounts_.size(); ++i) EXPECT_EQ(accounts_[i]->cursor(), cursors[i]);

    const RelayLoadOutcome rerun = load();
    ASSERT_FALSE(rerun.completion);
    for (const auto& [key, error] : rerun.partials) EXPECT_FALSE(error) << key;
    expectLedgerIsRelay();
}

// Run only as a child: loads the accounts ORV_KILL_ACCOUNTS (ledger keys, comma-separated) of
// the profile ORV_KILL_KEY in the data folder ORV_KILL_ROOT from the item ORV_RELAY_ITEM through
// the relay named by the ORV_RELAY_* values, killed at the ORV_KILL_COUNT-th time the load
// reaches ORV_KILL_POINT (no point: loads to the end, which must succeed).
TEST(PlaidLoadKillChild, DISABLED_LoadUntilKilled) {
    const auto env = [](const char* name) { return fnd::testing::childEnvironment(name); };
    std::optional<testing::ProfileOfFolder> opened;
    opened.emplace(std::filesystem::path(env("ORV_KILL_ROOT")), env("ORV_KILL_KEY"));
    ASSERT_TRUE(opened->provider);
    testing::useDefaultCurrency(*opened->provider);
    const auto user = testing::cloudTestUser(env("ORV_RELAY_URL"), env("ORV_RELAY_CA"), env("ORV_RELAY_POOL"),
                                             env("ORV_RELAY_ENDPOINT"), env("ORV_RELAY_SUBJECT"));
    const std::string itemId = env("ORV_RELAY_ITEM");
    std::vector<std::shared_ptr<Balance>> accounts;
    std::stringstream keys(env("ORV_KILL_ACCOUNTS"));
    for (std::string key; std::getline(keys, key, ',');) {
        auto account = opened->provider->getLogic<BalanceLogic>()->sharedAccount(key);
        ASSERT_TRUE(account && account->onlineAccount()) << key;
        accounts.push_back(account);
    }
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey(env("ORV_KILL_PROFILE"));
    const std::string point = env("ORV_KILL_POINT");
    const int count = std::atoi(env("ORV_KILL_COUNT").c_str());
    BankingFaultPoints::setHandler([point, count, reached = std::make_shared<std::atomic<int>>(0)](const std::string& name) {
        if (name == point && ++*reached == count) std::raise(SIGKILL);
        return true;
    });
    const auto figures = std::make_shared<testing::PlaidRelayFiguresProvider>(user.client, itemId);
    auto logic = relayPlaidLogic(user.client, opened->provider, figures);
    const auto outcome = runRelayLoad(*logic, accounts, profile, itemId);
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_FALSE(outcome.completion) << outcome.completion->localizedDescription();
    for (const auto& [key, error] : outcome.partials) EXPECT_FALSE(error) << key << " " << error->localizedDescription();
    logic.reset();
    opened.reset();
}

TEST_P(PlaidLoadOnRelayTest, AChildKilledAtEachLoadPointThenRestartedHoldsEveryLiveTransactionOnce) {
    const auto database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    std::vector<std::string> expected;  // per account, the live ids as python prints them
    const auto live = relayLive();
    for (const auto& id : relayIds_) {
        std::string rows;
        if (live.count(id)) {
            for (const auto& row : live.at(id)) rows += row.substr(0, row.find(':')) + "\n";
        }
        expected.push_back(rows);
    }
    std::string keys;
    for (const auto& account : accounts_) keys += (keys.empty() ? "" : ",") + account->primaryKey();
    logic_.reset();
    testing::closeProfileAndSettle(provider);
    provider.reset();
    const auto pristine = database.parent_path().parent_path() / "pristine-plaid2.sql";
    std::filesystem::copy_file(database, pristine, std::filesystem::copy_options::overwrite_existing);

    const auto rowsOf = [&](size_t i) {
        return testing::pythonRows(database,
                                   "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                                   "transactionClassType = 3 AND transactionType NOT IN (7, 8) AND (cashFlowPrimaryKey = '" +
                                       accounts_[i]->primaryKey() + "' OR secondCashFlowPrimaryKey = '" +
                                       accounts_[i]->primaryKey() + "') ORDER BY obTransactionId");
    };
    const auto cursorOf = [&](size_t i) {
        return testing::pythonRows(database, "SELECT obCursor FROM balance WHERE primaryKey = '" +
                                                 accounts_[i]->primaryKey() + "'");
    };
    const auto runChild = [&](const std::string& point, int count) {
        fnd::testing::ChildTestProcess child(
            "PlaidLoadKillChild.DISABLED_LoadUntilKilled",
            {{"ORV_KILL_ROOT", fnd::Sandbox::root().string()},
             {"ORV_KILL_KEY", profileKey},
             {"ORV_KILL_PROFILE", profile_->primaryKey()},
             {"ORV_KILL_ACCOUNTS", keys},
             {"ORV_KILL_POINT", point},
             {"ORV_KILL_COUNT", std::to_string(count)},
             {"ORV_RELAY_URL", server_->url()},
             {"ORV_RELAY_CA", server_->caFile()},
             {"ORV_RELAY_POOL", server_->clientConfig("AWS_IDENTITY_POOL_ID")},
             {"ORV_RELAY_ENDPOINT", server_->clientConfig("AWS_ENDPOINT_URL")},
             {"ORV_RELAY_SUBJECT", user_.subject},
             {"ORV_RELAY_ITEM", itemId_}});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(), point.empty()) << "killed: " << !point.empty();
    };
    struct Kill {
        const char* point;
        int count;
    };
    // The accounts import one after the other: the counts reach into the later accounts too.
    const std::vector<Kill> kills = {
        {banking_fault_points::kAfterSyncLastPage, 1}, {banking_fault_points::kAfterTransaction, 1},
        {banking_fault_points::kAfterTransaction, 260}, {banking_fault_points::kBeforeCommit, 2},
        {banking_fault_points::kAfterCommit, 1},        {banking_fault_points::kBetweenImports, 1},
        {banking_fault_points::kBeforeLoadBookkeeping, 2},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(kill.point) + " #" + std::to_string(kill.count));
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(database.string() + suffix);
        std::filesystem::copy_file(pristine, database);
        runChild(kill.point, kill.count);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            const std::string rows = rowsOf(i);
            const std::string cursor = cursorOf(i);
            EXPECT_TRUE(rows.empty() || rows == expected[i]) << "an account is imported whole or not at all";
            if (rows != expected[i]) {
                EXPECT_EQ(cursor, "\n") << "a cursor is never ahead of the ledger";
            }
        }
        runChild("", 0);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            EXPECT_EQ(rowsOf(i), expected[i]);
            EXPECT_NE(cursorOf(i), "\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, PlaidLoadOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
