// A Plaid load handed through the router to the Plaid provider, against the relay of a running
// orvane-cloud on either store: when the system gives no background time, every account of the
// load ends cancelled and the requester hears the load end, nothing imported; the next load,
// once the application is back and has time, runs to the end through the same queue. A load
// that ends before it starts (the item removed at the relay, a repair the relay cannot start)
// ends for its requester too.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/providers/testing/EndedStatuses.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/BackgroundTasks.h"

namespace orv {
namespace {

using testing::codeOf;
using testing::EndedStatuses;

// What the requester heard (main queue only).
class LoadRequester : public OBTransactionsDelegate {
public:
    // Every end of a load is appended, so a load reported twice shows up as a second entry. A load
    // that ended without an error is recorded as -1.
    void didFinishLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&,
                                           const std::optional<fnd::Error>& error) override {
        loads.push_back(codeOf(error));
    }
    // Kept by balance key, so a later report for the same account replaces the earlier one, and
    // the size of the map tells how many accounts were heard from, not how many calls came in.
    void didFinishLoadTransactionsWithBalance(const std::shared_ptr<Balance>& balance,
                                              const std::optional<fnd::Error>& error) override {
        accounts[balance->primaryKey()] = codeOf(error);
    }
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                                   const std::string&) override {}
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                                 const std::string&) override {}
    std::vector<int64_t> loads;
    std::map<std::string, int64_t> accounts;
};

// Each test runs against a real server process on the store named by the parameter. The provider,
// the load logic, the logins cache and the router are wired together as one chain, sharing one
// logins manager and one status recorder, so a test starts a load at the router and reads its end
// from both the requester and the statuses.
class PlaidRoutedLoadTest : public testing::BankAccountImportTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        // The logins manager keeps its data in these defaults, so a connection left by an earlier
        // test would otherwise be found again here.
        OVUserDefaults::resetStandardUserDefaults();
        testing::startRelayServer(GetParam(), store, server);
        // A skip or fatal failure inside the helper only leaves the helper. Without this return
        // the lines below would use a server that was never started.
        if (IsSkipped() || HasFatalFailure()) return;
        testing::useCloudServicesOf(*server);
        user = testing::cloudTestUser(*server, "plaid-routed-" + GetParam());
        session = std::make_shared<testing::FixedAccountSession>(std::string("user-routed"));
        logins = std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Plaid");
        profile = std::make_shared<UserAccount>();
        profile->setPrimaryKey("profile-routed");
        // The manager asks this test's own tasks object for background time, which is how a test
        // can refuse it later.
        manager = BackgroundTaskManager::create(tasks);
        logic = std::make_shared<PlaidLoadTransactionsLogic>(user.client, logins, statuses, OBPlaidHelper{},
                                                             OBSaltedgeLoadingEnvironment{user.client, [this] { return provider; }});
        PlaidProvider::Environment environment;
        environment.apiClient = user.client;
        environment.backgroundTasks = manager;
        // The same key as the profile made above and the one given to the logins cache; all three
        // have to agree for the connection to be found for the open profile.
        environment.openProfileKey = [] { return std::string("profile-routed"); };
        environment.linkConfigured = [] { return true; };
        plaid = PlaidProvider::create(session, statuses, std::make_shared<OBTransactionDataManager>(), logins, logic,
                                      std::make_shared<PlaidBanksLogic>(logins, user.client), OBPlaidHelper{}, environment);
        plaid->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, profile->primaryKey()));
        router = std::make_shared<OBCommonProvidersLogic>(std::vector<OBCommonProvidersLogic::ProviderPtr>{plaid},
                                                          nullptr, nullptr, statuses);
        // Set last because it closes the circle: the router is built from the provider, and the
        // provider reports its refresh questions back to the router.
        plaid->setRefreshConnectionDelegate(router);
    }
    void TearDown() override {
        // TearDown also runs when SetUp returned early, and then there is no logic to wait for.
        if (logic) {
            // The load queue is drained before the import queue, so whatever a finishing load
            // hands on is waited for too. The main loop then delivers the remaining callbacks
            // while the router and the provider still exist.
            logic->loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
            logic->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
        }
        fnd::RunLoop::main().runUntilIdle();
        router.reset();
        plaid.reset();
        logic.reset();
        aws::CloudServices::setSettingsLookup(nullptr);
        // The server goes before the store it runs on, after the settings that lead to it have
        // been cleared.
        server.reset();
        store.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }
    static std::shared_ptr<banking::OBBank> harbor() {
        return banking::OBBank::bankWithBankCode("ins_orv_harbor", "Harbor", OBBankHelper::kPlaid);
    }
    int64_t plaidRows() {
        return count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND transactionClassType = 3");
    }
    // The harbor bank connected at the relay and its item kept as the bank's connection; the
    // item's id ("" when the relay made none).
    std::string connectHarbor() {
        const std::string itemId = testing::connectPlaidItem(*server, user, "ins_orv_harbor");
        // The cache is keyed by the bank code that harbor() also uses, which is how the router
        // gets from the bank to its item. When the relay made no item nothing is stored, and the
        // empty id stops the calling test.
        if (!itemId.empty()) plaid->loginsCache()->updateConnectionId("ins_orv_harbor", itemId);
        return itemId;
    }
    // The item's accounts as the router lists them, each bound to a new ledger account.
    std::vector<std::shared_ptr<Balance>> bindHarbor() {
        std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> listed;
        // Kept apart from the list, because a failed listing is an answer too. In that case the
        // method returns no balances and the caller's check for three accounts ends the test.
        bool answered = false;
        router->loadAccountsWithBank(harbor(), [&](const auto& accounts, const auto&) {
            listed = accounts;
            answered = true;
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return answered; }, 60));
        std::vector<std::shared_ptr<Balance>> bound;
        if (!listed) return bound;
        for (const auto& account : *listed) {
            auto ledger = addAccount("routed-" + account->identifier().value_or(""), account->balanceType(), 0);
            // The binding is set on an account that has already been added, so it takes the edit
            // below to write it to the store.
            ledger->setOnlineAccount(account);
            EXPECT_TRUE(balances->editObject(ledger).ok());
            bound.push_back(ledger);
        }
        router->bankUsed(harbor(), profile);
        return bound;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // router goes before the provider and the logic, the manager before its tasks, and the server
    // before its store.
    std::unique_ptr<orvc::testing::BackendStore> store;
    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    testing::CloudTestUser user;
    std::shared_ptr<testing::FixedAccountSession> session;
    std::shared_ptr<OBLoginsDataManagerV2> logins;
    std::shared_ptr<EndedStatuses> statuses = std::make_shared<EndedStatuses>();
    std::shared_ptr<UserAccount> profile;
    ui::BackgroundTasks tasks;
    std::shared_ptr<BackgroundTaskManager> manager;
    std::shared_ptr<PlaidLoadTransactionsLogic> logic;
    std::shared_ptr<PlaidProvider> plaid;
    std::shared_ptr<OBCommonProvidersLogic> router;
};

TEST_P(PlaidRoutedLoadTest, WithoutBackgroundTimeEveryAccountEndsCancelledAndTheNextLoadRuns) {
    const std::string itemId = connectHarbor();
    ASSERT_FALSE(itemId.empty());
    const auto bound = bindHarbor();
    ASSERT_EQ(bound.size(), 3u);

    // Refused before the load is requested, so the load never gets background time at all.
    tasks.setRefusesNewTasks(true);
    const auto cancelled = static_cast<int64_t>(OBPartnersProviderError::Case::operationsCancelled);
    auto refused = std::make_shared<LoadRequester>();
    router->loadTransactionsForBalances(bound, profile, false, false, refused);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return refused->loads.size() == 1; }, 60));
    // The wait above stops at the first report. Emptying the loop lets a second one arrive, which
    // the comparison with a list of exactly one code would then catch.
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(refused->loads, (std::vector<int64_t>{cancelled}));
    for (const auto& account : bound) {
        SCOPED_TRACE(account->primaryKey());
        const auto ended = statuses->of(account->primaryKey());
        ASSERT_FALSE(ended.empty());
        // An account may have ended more than once, so only its last status counts.
        EXPECT_EQ(ended.back(), cancelled);
        EXPECT_EQ(refused->accounts[account->primaryKey()], cancelled);
        // No cursor may be kept for a load that imported nothing; otherwise the next load would
        // continue after transactions that never reached the ledger.
        EXPECT_TRUE(storedCursor(account).empty());
    }
    EXPECT_EQ(plaidRows(), 0);
    EXPECT_TRUE(tasks.runningTasks().empty());

    // Back in the foreground the manager takes work again.
    tasks.setRefusesNewTasks(false);
    // Comes after the refusal is lifted, so the manager resumes while tasks are being granted
    // again.
    manager->resume();
    // A new requester, so that the codes of the refused load do not mix with those of this one.
    auto requester = std::make_shared<LoadRequester>();
    router->loadTransactionsForBalances(bound, profile, false, false, requester);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return requester->loads.size() == 1; }, 120));
    EXPECT_EQ(requester->loads, (std::vector<int64_t>{-1}));
    EXPECT_GT(plaidRows(), 0);
    for (const auto& account : bound) {
        EXPECT_EQ(requester->accounts[account->primaryKey()], -1) << account->primaryKey();
        EXPECT_FALSE(storedCursor(account).empty()) << account->primaryKey();
    }
    // The load may be reported as ended while its import work is still finishing. Once that queue
    // is empty, the main loop runs until the manager has released its background time.
    logic->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !manager->isActive(); }, 60));
}

// The item removed at the relay: every account of the load ends with "connection not found",
// and so does the load for its requester, nothing imported.
TEST_P(PlaidRoutedLoadTest, ARemovedItemEndsEveryAccountAndTheLoadForItsRequester) {
    const std::string itemId = connectHarbor();
    ASSERT_FALSE(itemId.empty());
    const auto bound = bindHarbor();
    ASSERT_EQ(bound.size(), 3u);
    // The item is removed only after the accounts were listed and bound, because listing them
    // needs the item.
    testing::plaidControl(*server, user, itemId, "remove-item");

    const auto notFound = static_cast<int64_t>(OBPartnersProviderError::Case::connectionNotFound);
    auto requester = std::make_shared<LoadRequester>();
    router->loadTransactionsForBalances(bound, profile, false, false, requester);
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !requester->loads.empty(); }, 120))
        << "the requester never heard the load end";
    // The accounts are waited for separately, so the test does not depend on whether they or the
    // load are reported first.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return requester->accounts.size() == bound.size(); }, 60));
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(requester->loads, (std::vector<int64_t>{notFound}));
    for (const auto& account : bound) {
        SCOPED_TRACE(account->primaryKey());
        EXPECT_EQ(requester->accounts[account->primaryKey()], notFound);
        const auto ended = statuses->of(account->primaryKey());
        ASSERT_FALSE(ended.empty());
        EXPECT_EQ(ended.back(), notFound);
    }
    EXPECT_EQ(plaidRows(), 0);
    logic->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    // A failed load has to release the manager as well, or it would stay active with nothing left
    // to run.
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !manager->isActive(); }, 60));
}

// The item needs the person's login again and the relay cannot make the update-mode token:
// nothing is handed to Link, so the load ends for its requester with the relay's refusal.
TEST_P(PlaidRoutedLoadTest, ARepairThatCannotStartEndsTheLoadForItsRequester) {
    const std::string itemId = connectHarbor();
    ASSERT_FALSE(itemId.empty());
    const auto bound = bindHarbor();
    ASSERT_EQ(bound.size(), 3u);
    // Both faults are in place before the load starts: this one makes the load need a repair, and
    // the next one keeps the repair from starting. It is set for 5 times, which leaves room for
    // repeated token requests.
    testing::plaidControl(*server, user, itemId, "item-error",
                          {{"error_code", "ITEM_LOGIN_REQUIRED"}, {"error_type", "ITEM_ERROR"}});
    testing::plaidControl(*server, user, itemId, "link-error", {{"message", "no token today"}, {"times", 5}});

    auto requester = std::make_shared<LoadRequester>();
    router->loadTransactionsForBalances(bound, profile, false, false, requester);
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return !requester->loads.empty(); }, 120))
        << "the requester never heard the load end";
    fnd::RunLoop::main().runUntilIdle();
    ASSERT_EQ(requester->loads.size(), 1u);
    // Only checks that the load failed; the exact code depends on the relay's refusal and is not
    // fixed here.
    EXPECT_NE(requester->loads.front(), -1);
    // Every account has to be heard from, even though the load stopped before any transactions
    // were imported.
    EXPECT_EQ(requester->accounts.size(), bound.size());
    EXPECT_EQ(plaidRows(), 0);
}

// Runs every test above once for each store, and the name reaches the tests through GetParam().
INSTANTIATE_TEST_SUITE_P(Stores, PlaidRoutedLoadTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
