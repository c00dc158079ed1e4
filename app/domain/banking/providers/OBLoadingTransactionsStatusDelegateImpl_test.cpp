/*
 * Drives the status delegate over a test ledger and checks what each change leaves on the account,
 * in the error store, in the database and in the analytics. Tests call the delegate directly with
 * accounts made by boundAccount, then use pass() to move a manual clock and drain the main queue,
 * since a scheduled reload runs only there. The fixture counts the ledger's notifications in
 * reloads_, which stands for the number of reloads. The clock, the signed-in session and the open
 * profile are shared globals, so SetUp installs them before the delegate is made and TearDown puts
 * the clock and session back.
 */
#include "app/domain/banking/providers/OBLoadingTransactionsStatusDelegateImpl.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/Balance.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/testing/OnlineAccountTestValues.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/providers/testing/OnlineAccounts.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/testing/AnalyticsTesting.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

using PE = OBPartnersProviderError;

// Stands in for the account statistics the funnel's data source is built with; no test here
// depends on the count.
class NoAnalyticsAccounts : public OBAnalyticsDataProtocol {
public:
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t) override { return 0; }
};

// The funnel's own view of the signed-in user. The owner claim reads CloudAccountSession instead,
// so "u-1" is not what an account gets as owner.
class SignedInForFunnel : public AnalyticsAccountSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<std::string> cognitoUserId() const override { return std::string("u-1"); }
    bool isEmailVerified() const override { return true; }
};

// The delegate over the ledger of a profile made from the template database, which counts as
// the open profile, on a clock the test moves, with "user-9" signed in.
class StatusDelegateTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        banking::OBAccount::registerClass();
        // Lets the delegate find this test's ledger when it looks up the open profile; without it
        // neither the reload nor the owner claim would reach accounts_.
        hooks->openProfile->provider = provider;
        clock_ = std::make_shared<fnd::ManualClock>();
        // Time now stands still until pass() moves it, which lets the 200 ms delay be tested to
        // the hundredth of a second without waiting.
        fnd::Clock::install(clock_);
        CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>("user-9"));
        accounts_ = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(accounts_);
        reloadObserver_ = std::make_shared<fnd::Object>();
        // The callback holds a bare this, so TearDown removes the target before the fixture goes.
        accounts_->addTarget(reloadObserver_, [this] { ++reloads_; });
        delegate_ = std::make_shared<OBLoadingTransactionsStatusDelegateImpl>(storage_);
    }
    void TearDown() override {
        // Runs what is already due while the ledger and the clock are still in place, so that it
        // does not leak into the next test.
        fnd::RunLoop::main().runUntilIdle();
        accounts_->removeTarget(reloadObserver_);
        CloudAccountSession::setShared(nullptr);
        fnd::Clock::install(nullptr);
        OnlineBankingHooks::setShared(nullptr);
        LedgerTest::TearDown();
    }

    // A stored ledger account bound to an online account of "harbour" with `owner`.
    std::shared_ptr<Balance> boundAccount(const std::string& identifier,
                                          std::optional<std::string> owner = std::string("someone")) {
        auto balance = Balance::create();
        balance->setName("Bank " + identifier);
        OBAccountValues values = testing::fullValues();
        values.identifier = identifier;
        auto online = banking::OBAccount::accountWithValues(values);
        // The default owner "someone" keeps the claim out of tests about other things: an owned
        // account is left alone and not saved again.
        online->setAccountOwnerUserId(std::move(owner));
        balance->setOnlineAccount(online);
        EXPECT_TRUE(accounts_->addObject(balance).ok());
        // Adding an account may notify the observer too. Draining the queue and then zeroing the
        // counter leaves only the delegate's reloads to be counted.
        fnd::RunLoop::main().runUntilIdle();
        reloads_ = 0;
        return balance;
    }
    // Only for accounts with an online account bound: the cast result is dereferenced unchecked.
    static banking::OBAccount& online(const std::shared_ptr<Balance>& balance) {
        return *std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
    }
    // Lets the main queue run the reloads due within `seconds`.
    void pass(double seconds) {
        // Both steps are needed: advancing makes the delayed work due, and the run loop then
        // carries it out on this thread.
        clock_->advance(seconds);
        fnd::RunLoop::main().runUntilIdle();
    }
    // The owner as the database has it, after the profile was closed and opened again.
    std::optional<std::string> storedOwner(const std::string& primaryKey) {
        auto read = std::dynamic_pointer_cast<Balance>(
            provider->getLogic<BalanceLogic>()->getObject(primaryKey, true));
        const auto account =
            read ? std::dynamic_pointer_cast<banking::OBAccount>(read->onlineAccount()) : nullptr;
        return account ? account->accountOwnerUserId() : std::nullopt;
    }

    std::shared_ptr<fnd::ManualClock> clock_;
    std::shared_ptr<BalanceLogic> accounts_;
    std::shared_ptr<fnd::Object> reloadObserver_;
    int reloads_ = 0;
    std::shared_ptr<OBErrorStorage> storage_ = std::make_shared<OBErrorStorage>();
    std::shared_ptr<OBLoadingTransactionsStatusDelegateImpl> delegate_;
};

TEST_F(StatusDelegateTest, StatusesShowTheirTextsAndWaitingToEndedIsTheLoadingFlag) {
    testing::LogCapture log;
    const auto balance = boundAccount("a-1");
    struct StepCase {
        OBLoadTransactionsStatus status;
        std::optional<fnd::Error> error;
        std::optional<std::string> textKey;
        bool loading;
    };
    // The rows run in order on one account and build on each other. Started to importTransactions
    // expect true only because waiting raised the flag before them, and the last two rows show a
    // second load starting cleanly after one that ended with an error.
    const std::vector<StepCase> steps = {
        {OBLoadTransactionsStatus::waiting, std::nullopt, "OBWaitingStatusText", true},
        {OBLoadTransactionsStatus::started, std::nullopt, "OBStartedStatusText", true},
        {OBLoadTransactionsStatus::refreshConnection, std::nullopt, "OBRefreshConnectionStatusText", true},
        {OBLoadTransactionsStatus::loadingTranactions, std::nullopt, "OBLoadingTranactionsStatusText", true},
        {OBLoadTransactionsStatus::loadingBalance, std::nullopt, "OBLoadingBalanceStatusText", true},
        {OBLoadTransactionsStatus::importTransactions, std::nullopt, "OBImportTransactionsStatusText", true},
        {OBLoadTransactionsStatus::ended, PE(PE::Case::connectionNotFound).error(), std::nullopt, false},
        {OBLoadTransactionsStatus::waiting, std::nullopt, "OBWaitingStatusText", true},
        {OBLoadTransactionsStatus::ended, std::nullopt, std::nullopt, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& step = steps[i];
        delegate_->loadingStatusChangedWithBalance(balance, step.status, step.error);
        EXPECT_EQ(balance->onlineBankingIsLoading(), step.loading);
        if (step.textKey) {
            ASSERT_TRUE(balance->onlineBankingLoadingStatus().has_value());
            EXPECT_EQ(*balance->onlineBankingLoadingStatus(),
                      LocalizationServiceFacade::localizedStringForKey(*step.textKey));
            // A text equal to its key would mean that the lookup had found no translation.
            EXPECT_NE(*balance->onlineBankingLoadingStatus(), *step.textKey);
        } else {
            EXPECT_FALSE(balance->onlineBankingLoadingStatus().has_value());
        }
    }
    // The log carries the status word, such as "loadingTranactions", and not the translated text
    // shown on the account.
    const std::string line = "OB: loadingStatusChanged. Balance = " + balance->primaryKey() + ", account = a-1, ";
    EXPECT_TRUE(log.contains(line + "status = waiting, error = no"));
    EXPECT_TRUE(log.contains(line + "status = loadingTranactions, error = no"));
    EXPECT_TRUE(log.contains(line + "status = ended, error = " +
                             PE(PE::Case::connectionNotFound).error().localizedDescription()));
    // The error of the first end stays after the successful second one.
    const auto stored = storage_->getErrorForAccount(&online(balance));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->code, 6);
    // One entry after two ends of the same account: the first stored its error, the second had
    // none to store.
    EXPECT_EQ(storage_->balanceErrors().size(), 1u);
}

TEST_F(StatusDelegateTest, EndsWithinTheDelayFoldIntoOneReloadAndALaterEndSchedulesAnother) {
    std::vector<std::shared_ptr<Balance>> five;
    for (int i = 0; i < 5; ++i) five.push_back(boundAccount("f-" + std::to_string(i)));
    const auto sixth = boundAccount("f-6");
    reloads_ = 0;

    delegate_->loadingStatusChangedWithBalances(five, OBLoadTransactionsStatus::waiting, std::nullopt);
    for (size_t i = 0; i < five.size(); ++i) {
        delegate_->loadingStatusChangedWithBalance(five[i], OBLoadTransactionsStatus::ended, std::nullopt);
        // The ends come at 0, 0.03, 0.06, 0.09 and 0.12 s, and the clock stands at 0.15 s after
        // the loop, still short of the 0.2 s delay.
        pass(0.03);
    }
    EXPECT_TRUE(delegate_->isUpdateDelayed());
    EXPECT_EQ(reloads_, 0);
    pass(0.06);  // 0.21 s after the first end
    // The delay counts from the first end and later ends do not push it back; counted from the
    // fifth it would run only at 0.32 s.
    EXPECT_EQ(reloads_, 1);
    EXPECT_FALSE(delegate_->isUpdateDelayed());
    // A further second brings nothing, so the four folded ends left no reload of their own queued.
    pass(1);
    EXPECT_EQ(reloads_, 1);

    // The flag is down again, so this end starts a fresh delay: nothing after 0.19 s, the second
    // reload by 0.21 s.
    delegate_->loadingStatusChangedWithBalance(sixth, OBLoadTransactionsStatus::ended, std::nullopt);
    pass(0.19);
    EXPECT_EQ(reloads_, 1);
    pass(0.02);
    EXPECT_EQ(reloads_, 2);
    // Other statuses never reload.
    delegate_->loadingStatusChangedWithBalance(sixth, OBLoadTransactionsStatus::started, std::nullopt);
    pass(1);
    EXPECT_EQ(reloads_, 2);
}

TEST_F(StatusDelegateTest, TheOwnerIsClaimedOnlyWhenEmptyAndTheEndAllowsIt) {
    struct OwnerCase {
        const char* name;
        std::optional<std::string> owner;
        std::optional<fnd::Error> error;
        std::optional<std::string> expected;
    };
    // Covers both conditions of a claim, the owner's state and the end's error. The two rows with
    // code 16 differ from the allowed errors only in domain or user info, which pins down that
    // whole errors are compared. An empty owner and one never set are separate rows because only
    // the empty one may be claimed.
    const std::vector<OwnerCase> cases = {
        {"empty, success", "", std::nullopt, "user-9"},
        {"empty, interactive stage", "", PE(PE::Case::interactiveStageRequired).error(), "user-9"},
        {"empty, partial fetch", "", PE(PE::Case::partialFetchConnection).error(), "user-9"},
        {"empty, other provider error", "", PE(PE::Case::connectionNotFound).error(), ""},
        {"empty, same code in another domain", "", fnd::Error("OrvaneErrorDomain", 16), ""},
        {"empty, same case with other user info", "",
         fnd::Error(PE::kDomain, 16, {{"NSLocalizedDescription", "other"}}), ""},
        {"never set", std::nullopt, std::nullopt, std::nullopt},
        {"owned", "someone", std::nullopt, "someone"},
    };
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto balance = boundAccount(std::string("o-") + c.name, c.owner);
        // Kept because the accounts are found again by primary key once the profile has been
        // reopened.
        keys.push_back(balance->primaryKey());
        delegate_->loadingStatusChangedWithBalance(balance, OBLoadTransactionsStatus::ended, c.error);
        EXPECT_EQ(online(balance).accountOwnerUserId(), c.expected);
        // Storing the error does not depend on the claim: the interactive stage and partial fetch
        // rows have both a new owner and a stored error.
        EXPECT_EQ(storage_->getErrorForAccount(&online(balance)).has_value(), c.error.has_value());
    }
    // Runs the one reload the ends above scheduled while the old profile is still open.
    pass(1);
    // Taken off the old logic now, as accounts_ is about to point to the reopened profile's logic
    // and TearDown could no longer reach this one.
    accounts_->removeTarget(reloadObserver_);
    reopenProfile();
    banking::OBAccount::registerClass();
    accounts_ = provider->getLogic<BalanceLogic>();
    // The claims were saved. (The stored form keeps an empty owner as none, so the rows left
    // unclaimed read back without one.)
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& expected = cases[i].expected;
        // Reading from the reopened profile shows that the claim was written to the database and
        // not just set on the object in memory.
        EXPECT_EQ(storedOwner(keys[i]),
                  expected && expected->empty() ? std::nullopt : expected);
    }
}

// The end allows a claim and the owner is empty, so the claim goes ahead without a session. The
// owner must come out present and empty, not none, which keeps it open to a later claim.
TEST_F(StatusDelegateTest, NobodySignedInClaimsWithTheEmptyText) {
    CloudAccountSession::setShared(nullptr);
    const auto balance = boundAccount("n-1", "");
    delegate_->loadingStatusChangedWithBalance(balance, OBLoadTransactionsStatus::ended, std::nullopt);
    EXPECT_EQ(online(balance).accountOwnerUserId(), "");
}

TEST_F(StatusDelegateTest, AccountsWithoutOnlineAccountOrIdentifierAreSkippedAndTheRestHandled) {
    testing::LogCapture log;
    auto unbound = Balance::create();
    unbound->setName("Cash");
    ASSERT_TRUE(accounts_->addObject(unbound).ok());
    const auto noIdentifier = boundAccount("x");
    // Cleared after the account was stored, so it still has an online account and only the missing
    // identifier can exclude it.
    online(noIdentifier).setIdentifier(std::nullopt);
    auto noKey = boundAccount("k-1");
    auto keyless = Balance::create();
    // Borrows a complete online account, so the empty primary key is the only reason for this one
    // to be skipped.
    keyless->setOnlineAccount(noKey->onlineAccount());
    keyless->setPrimaryKey("");
    const auto handled = boundAccount("h-1");

    // The null entry sits before the valid account on purpose: a skipped entry must not stop the
    // loop. The error comes with waiting to show that errors are stored at any status, not just at
    // the end.
    delegate_->loadingStatusChangedWithBalances({unbound, noIdentifier, keyless, nullptr, handled},
                                                OBLoadTransactionsStatus::waiting, fnd::Error("d", 1));
    EXPECT_FALSE(unbound->onlineBankingIsLoading());
    EXPECT_FALSE(noIdentifier->onlineBankingIsLoading());
    EXPECT_FALSE(keyless->onlineBankingIsLoading());
    EXPECT_TRUE(handled->onlineBankingIsLoading());
    // All five entries were given the error, yet only the handled account has one stored.
    EXPECT_EQ(storage_->balanceErrors().size(), 1u);
    EXPECT_TRUE(storage_->getErrorForAccount(&online(handled)).has_value());
    const auto messages = log.messages();
    // One line for five entries shows that the checks come before the logging.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("OB: loadingStatusChanged.") != std::string::npos; }),
              1);

    // An empty list makes no call for any account, so even ended schedules no reload.
    delegate_->loadingStatusChangedWithBalances({}, OBLoadTransactionsStatus::ended, std::nullopt);
    pass(1);
    EXPECT_EQ(reloads_, 0);
}

TEST_F(StatusDelegateTest, TheFunnelHearsEachEndOnceWhileItLives) {
    auto manager = std::make_shared<AnalyticsManager>();
    testing::CallLog calls;
    manager->startAnalyticSystems({std::make_shared<testing::RecordingAnalyticSystem>("A", calls)});
    manager->enableAnalyticSystems();
    auto source = std::make_shared<OVAnalyticSystemConnectOnlineBankingDataSource>(
        std::make_shared<NoAnalyticsAccounts>(), std::make_shared<SignedInForFunnel>());
    manager->addDataSource(source);
    const auto first = boundAccount("c-1");
    const auto second = boundAccount("c-2");
    source->selectBankAccountWithActionType(0, {first, second});
    delegate_->setAnalyticsConnectOnlineBankingDataSource(source);
    // Drops what the setup and the selection recorded, leaving only the events caused by the ends
    // below.
    calls.clear();

    // The router ends a balance twice: the same state and one completed event.
    delegate_->loadingStatusChangedWithBalance(first, OBLoadTransactionsStatus::ended, std::nullopt);
    delegate_->loadingStatusChangedWithBalance(first, OBLoadTransactionsStatus::ended, std::nullopt);
    // Two ends of the first account still count as one created balance.
    EXPECT_EQ(source->createdBalances().size(), 1u);
    delegate_->loadingStatusChangedWithBalance(second, OBLoadTransactionsStatus::ended, std::nullopt);
    delegate_->loadingStatusChangedWithBalance(second, OBLoadTransactionsStatus::ended, std::nullopt);
    const auto lines = calls.lines();
    // Four ends in all, two for each selected account, may complete the setup only once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("obSetupCompleted") != std::string::npos;
                            }),
              1);
    EXPECT_FALSE(second->onlineBankingIsLoading());

    // Kept weakly: once the funnel is gone nothing is told.
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> weak = source;
    // Both shares have to go, the test's own and the manager's that came with addDataSource; the
    // delegate's weak one does not keep the source alive.
    manager.reset();
    source.reset();
    EXPECT_EQ(delegate_->analyticsConnectOnlineBankingDataSource(), nullptr);
    // Nothing is checked afterwards: the point is that an end with no source left returns
    // normally.
    delegate_->loadingStatusChangedWithBalance(first, OBLoadTransactionsStatus::ended, std::nullopt);
}

}  // namespace
}  // namespace orv
