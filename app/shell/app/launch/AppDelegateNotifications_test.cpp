/*
 * Launches a real AppDelegate subclass against recording hooks and checks what pushes, webhooks,
 * reminder responses and the permission prompt lead to. The fixture installs the hooks and the
 * replacement reminder logic and planner before the launch, and takes them down around the
 * landing. Tests send input through push() and respond(), which run the main loop until idle, then
 * read the recorders. Webhook work runs on a background queue, so its calls are collected through
 * takeCallsWithSentinel, which waits for a marker load. The reminder recorder's lists are static
 * and shared by the tests, so they are reset before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/testing/DelegateTestSupport.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "app/kit/services/LocalNotification.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OVGlobalOperation.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/notifications/RemoteNotifications.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::notifications_test {
namespace {

// ---- Online banking's stand-ins.

class FakeBank : public OBBank {
public:
    // The name is built from the code, so "HB77" gives "HB77 Bank". Matching webhooks to accounts
    // depends on the code alone.
    explicit FakeBank(std::string code) : code_(std::move(code)) {}
    std::string name() const override { return code_ + " Bank"; }
    std::string bankCode() const override { return code_; }
    int32_t source() const override { return 3; }
    std::string sourceName() const override { return "Plaid"; }

private:
    std::string code_;
};

// Answers from the values it was created with; the state of a running load is fixed at idle and
// zero sums, so nothing in these tests depends on a real connection.
class FakeBankAccount : public fnd::Object, public OBAccount {
public:
    explicit FakeBankAccount(OBAccountValues values) : values_(std::move(values)) {}
    std::optional<std::string> identifier() const override { return values_.identifier; }
    std::optional<std::string> name() const override { return values_.name; }
    std::optional<std::string> accountName() const override { return values_.accountName; }
    std::optional<std::string> type() const override { return values_.type; }
    // Makes a new bank on each call, so two answers for one account are equal by code but not by
    // pointer.
    std::shared_ptr<OBBank> bank() const override {
        return std::make_shared<FakeBank>(values_.bankCode);
    }
    std::optional<fnd::Date> createdDate() const override { return values_.createdDate; }
    bool needEnterCode() const override { return false; }
    bool isFinished() const override { return false; }
    std::optional<std::string> customerHash() const override { return values_.customerHash; }
    double loadedSum() const override { return 0; }
    std::optional<fnd::Date> loadDate() const override { return std::nullopt; }
    bool isCalculated() const override { return false; }
    double pendingSum() const override { return 0; }
    bool showRunningBalance() const override { return false; }
    std::optional<std::string> loginId() const override { return values_.loginId; }
    std::optional<std::string> accountOwnerUserId() const override {
        return values_.accountOwnerUserId;
    }
    bool isLoading() const override { return false; }
    void setIsLoading(bool) override {}

private:
    OBAccountValues values_;
};

// Turns stored account values into FakeBankAccount objects and reports no connection for any bank.
class FakeBankingHooks : public OnlineBankingHooks {
public:
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        return std::make_shared<FakeBankAccount>(values);
    }
    std::optional<std::string> connectionWithBank(const OBBank&) const override {
        return std::nullopt;
    }
};

// Records what the webhooks start, from whatever queue they run on.
class RecordingBanking : public OnlineBankingPushHook {
public:
    // One hook call with its arguments flattened for comparison. Fields that do not apply to the
    // kind of call keep false or null. The delegate is kept so that a test can check which object
    // was told.
    struct Call {
        std::string what;
        std::vector<std::string> accounts;
        bool isReloading = false;
        bool isPush = false;
        bool removeConnection = false;
        std::shared_ptr<OBTransactionsDelegate> delegate;
        std::shared_ptr<UserAccountRecord> profile;
    };
    void loadTransactionsForBalances(
        const std::vector<std::shared_ptr<Balance>>& accounts,
        const std::shared_ptr<UserAccountRecord>& profile, bool isReloading,
        bool isPushNotification, const std::shared_ptr<OBTransactionsDelegate>& delegate) override {
        // The values follow the order of Call's fields: what, accounts, isReloading, isPush,
        // removeConnection, delegate, profile. One load is one record, however many accounts it
        // covers.
        Call call{"load", names(accounts), isReloading, isPushNotification,
                  false,  delegate,        profile};
        record(std::move(call));
    }
    void disconnectAccountFromBalance(const std::shared_ptr<Balance>& account,
                                      const std::shared_ptr<UserAccountRecord>& profile,
                                      bool isRemoveConnection) override {
        // Each disconnected account makes a record of its own, so revoking a bank with two
        // accounts gives two.
        Call call{"disconnect",       names({account}), false,  false,
                  isRemoveConnection, nullptr,          profile};
        record(std::move(call));
    }
    void refreshConnectionWithBank(const std::shared_ptr<OBBank>& bank,
                                   const std::string& redirectUrl) override {
        record({"refresh " + bank->bankCode() + " " + redirectUrl, {}});
    }
    void refreshConnectionWithBankLinkToken(const std::shared_ptr<OBBank>& bank,
                                            const std::string& linkToken) override {
        record({"link " + bank->bankCode() + " " + linkToken, {}});
    }

    // Returns a copy and leaves the list in place, in spite of its name, so it can be polled while
    // calls are still arriving; clear() is what empties it.
    std::vector<Call> taken() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    static std::vector<std::string> names(const std::vector<std::shared_ptr<Balance>>& accounts) {
        std::vector<std::string> result;
        for (const auto& account : accounts) {
            result.push_back(account->name());
        }
        // Sorted, so that expectations do not depend on the order in which the balance logic lists
        // the accounts.
        std::sort(result.begin(), result.end());
        return result;
    }
    void record(Call call) {
        // Loads and disconnections arrive from a background queue while the test thread polls
        // taken().
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Keeps sync calls and tokens in plain lists without a lock, because the delegate calls this hook
// directly from its push and token callbacks rather than from queued work.
class RecordingPushes : public RemotePushHook {
public:
    void updatePushToken(const std::string& token) override { tokens.push_back(token); }
    bool isCloudKitNotification(const fnd::Value& payload) override {
        // The presence of a "ck" entry is the whole test; its content does not matter.
        return payload.isDictionary() && payload.find("ck") != nullptr;
    }
    void handleCloudKitNotification(const fnd::Value&) override { calls.push_back("cloudkit"); }
    void setNeedsSynchronize() override { calls.push_back("sync"); }
    std::vector<std::string> tokens;
    std::vector<std::string> calls;
};

// ---- The reminders and the planner.

// The open profile's reminder logic, recording the actions it is asked to carry out.
class RecordingReminders : public LocalNotificationLogic {
public:
    using LocalNotificationLogic::LocalNotificationLogic;
    // Stores the action and the transaction's key as one string, for example "paid_action T1", so
    // a comparison of the list checks order and content together. A missing identifier or key
    // shows up as "none" or "?".
    bool handleActionWithIdentifier(const std::optional<std::string>& identifier,
                                    const fnd::Value& userInfo) override {
        actions().push_back(identifier.value_or("none") + " " +
                            userInfo["transactionPrimaryKey"].stringOr("?"));
        return true;
    }
    // Counts the rebuild and builds nothing. The counter is atomic since the operation that calls
    // this goes through the global execution manager and need not run on the test's thread.
    void recalculateNotificationsInOperation(const OVGlobalOperation&) override { ++rebuilds(); }
    // Static because the logic is created through the LogicFactory registration, not by the test.
    // The count survives from one test to the next, so a test sets it to zero before relying on
    // it.
    static std::atomic<int>& rebuilds() {
        static std::atomic<int> count{0};
        return count;
    }
    // Shared by all instances, like the counter; beforeLaunch clears it for each test.
    static std::vector<std::string>& actions() {
        static std::vector<std::string> list;
        return list;
    }
};

// Stands at the root of the first tab and counts the checks it receives. It implements
// MainBillsScreen, the interface by which checkLocalNotification finds the planner.
class FakePlanner : public ViewController, public MainBillsScreen {
public:
    void setSelectedCategory(const fnd::ObjectPtr&) override {}
    void setSelectedItem(const fnd::ObjectPtr&) override {}
    void checkLocalNotification() override { ++checks; }
    int checks = 0;
};

// Lets a test decide which profile is open and whether it is protected, while routing, waiting and
// tab selection remain the real delegate's code.
class NotificationsAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<NotificationsAppDelegate> make() {
        // Owned by a shared_ptr from the start, as the delegate calls shared_from_this in its
        // wiring and handlers.
        return std::shared_ptr<NotificationsAppDelegate>(new NotificationsAppDelegate());
    }
    void initialApplication() override {}
    // Whatever the test put in provider, read anew on every call; null stands for no open profile.
    std::shared_ptr<BaseProvider> openProfileProvider() const override { return provider; }
    bool openProfileIsProtected() const override { return protectedProfile; }
    // Records each change before passing it on, so a test can see that the flag was raised and
    // then lowered, which its final value alone would not show.
    void setShowPermissionAlert(bool show) override {
        {
            // The lock covers the list alone and is released before the base class runs, so code
            // called from there can read flags() without a deadlock.
            std::lock_guard lock(flagsMutex);
            permissionAlertFlags.push_back(show);
        }
        AppDelegate::setShowPermissionAlert(show);
    }
    std::vector<bool> flags() {
        // A copy made under the lock, since the permission handler may report from another thread.
        std::lock_guard lock(flagsMutex);
        return permissionAlertFlags;
    }
    std::mutex flagsMutex;
    std::vector<bool> permissionAlertFlags;
    std::shared_ptr<BaseProvider> provider;
    bool protectedProfile = false;
};

fnd::Value payload(fnd::Value::Dictionary entries) {
    return fnd::Value(std::move(entries));
}

// Builds a push with the webhook nested under "ovc". A nullopt type or code leaves its key out
// altogether, which makes the partial webhooks; the bank and the account default to HB77 and
// acc-2.
fnd::Value webhook(std::optional<std::string> type, std::optional<std::string> code,
                   std::string bank = "HB77", std::string account = "acc-2") {
    fnd::Value::Dictionary ovc{{"ins_id", fnd::Value(bank)}, {"account_id", fnd::Value(account)}};
    if (type) {
        ovc["webhook_type"] = fnd::Value(*type);
    }
    if (code) {
        ovc["webhook_code"] = fnd::Value(*code);
    }
    return payload({{"ovc", fnd::Value(std::move(ovc))}});
}

class AppDelegateNotificationsTest
    : public testing::LaunchedDelegateTest<NotificationsAppDelegate> {
protected:
    // Runs before the delegate exists, so the hooks, the logic class and the planner's root are in
    // place when the launch code asks for them.
    void beforeLaunch() override {
        registerBudgetLogics();
        registerTransactionLogics();
        // Registered under the reminder logic's name, so that a profile's
        // getLogic<LocalNotificationLogic>() yields the recorder.
        LogicFactory::shared().registerLogicClass<RecordingReminders>("LocalNotification");
        RecordingReminders::actions().clear();
        OnlineBankingHooks::setShared(std::make_shared<FakeBankingHooks>());
        AccountLifecycleHooks lifecycle;
        lifecycle.createBackupIfNeed = [](const std::string&) { return true; };
        AccountLifecycleHooks::setShared(lifecycle);
        center_->reset();
        un::RemoteNotifications::reset();
        ui::PermissionScript::reset();
        NotificationPermissionHandler::reset();
        ShellHooks::shared().remotePushes = pushes_;
        ShellHooks::shared().onlineBankingPushes = banking_;
        // Replaces the root screen of tab 0 with the fake. It has to be registered before the
        // launch builds the tabs, otherwise planner() would find another class there.
        ControllerRegistry::add(TabRoots::rootIdentifier(0, false),
                                [] { return ui::create<FakePlanner>(); });
    }
    // Takes the fake planner out of the registry and resets the platform's notification and
    // permission state, so that neither leaks into the next test.
    void beforeLanding() override {
        ControllerRegistry::remove(TabRoots::rootIdentifier(0, false));
        center_->reset();
        un::RemoteNotifications::reset();
        ui::PermissionScript::reset();
        NotificationPermissionHandler::reset();
    }
    void afterLanding() override {
        // Some cases switch protected data off; a failed test must not leave it off for the next
        // one, whose sync pushes would be dropped.
        app_->setProtectedDataAvailable(true);
        AccountLifecycleHooks::setShared({});
        OnlineBankingHooks::setShared(nullptr);
        // Undoes the registration made in beforeLaunch, since the factory is shared by the whole
        // process.
        LogicFactory::shared().unregisterLogicClass("LocalNotification");
    }

    // The profile opens as loadPinOrInterface opens one: reported open, then announced.
    void openProfile() {
        // The profile is made once and reused, so a second openProfile() announces the same
        // profile again instead of opening a new one.
        if (!profile_) {
            makeProfile();
        }
        // Set before the notification is posted: the observers in the delegate ask
        // openProfileProvider() again and would go on waiting if it were still null.
        delegate_->provider = profile_;
        fnd::NotificationCenter::defaultCenter().post(
            DatabaseProvider::kDidLoadDataProviderNotification);
        // A waiting reminder action is put back on the main queue by its observer, so the loop has
        // to run before its effect can be seen.
        ui::testing::runUntilIdle();
    }
    void lock() { testing::lockDelegate(*delegate_); }
    void unlock() { testing::unlockDelegate(*delegate_, false); }
    // Creates an account and binds it to a fake bank account through the real balance logic. The
    // profile must exist already, as profile_ is used without a check.
    std::shared_ptr<Balance> boundAccount(const std::string& name, const std::string& bank,
                                          const std::string& identifier) {
        OBAccountValues values;
        values.identifier = identifier;
        values.name = name;
        values.type = "checking";
        values.bankName = bank + " Bank";
        values.bankCode = bank;
        auto account = Balance::create();
        account->setName(name);
        auto balances = profile_->getLogic<BalanceLogic>();
        EXPECT_TRUE(
            balances->setOnlineAccount(std::make_shared<FakeBankAccount>(values), account).ok());
        return account;
    }
    // A delivered reminder for the transaction `key`, answered with `action`.
    void respond(const std::string& key, const std::string& action, int* completions) {
        // The request carries the two keys of a reminder's user info. RecordingReminders reads
        // transactionPrimaryKey back, which ties a recorded action to the response that caused it.
        un::NotificationRequest request;
        request.identifier = "reminder-" + key;
        request.content.title = "Rent";
        request.content.userInfo = payload(
            {{"primaryKey", fnd::Value("N-" + key)}, {"transactionPrimaryKey", fnd::Value(key)}});
        un::Notification notification{fnd::Date(0), request};
        un::NotificationResponse response{notification, action};
        // The completion may run long after this method returns, so the counter passed in has to
        // outlive the waiting action. Tests that do not look at the completion pass null.
        delegate_->didReceiveNotificationResponse(*center_, response, [completions] {
            if (completions) {
                ++*completions;
            }
        });
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<ui::TabBarController> tabs() const {
        return std::dynamic_pointer_cast<ui::TabBarController>(delegate_->mainTabBarController());
    }
    // Takes the first controller of the stack rather than the top one, so the planner is found
    // even with another screen pushed over it. It relies on tab 0 holding a navigation controller.
    std::shared_ptr<FakePlanner> planner() const {
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(tabs()->viewControllers()[0]);
        return std::dynamic_pointer_cast<FakePlanner>(navigation->viewControllers().front());
    }
    std::optional<ui::BackgroundFetchResult> push(const fnd::Value& body) {
        std::optional<ui::BackgroundFetchResult> result;
        // The answer is written to a local through a reference, which works because the delegate
        // completes before it returns; the check that follows holds it to that.
        delegate_->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            *app_, body, [&result](ui::BackgroundFetchResult answer) { result = answer; });
        // Reported before the webhook's work (or anything else) ran.
        EXPECT_TRUE(result.has_value());
        // Runs what the push left on the main queue. Webhook work sits on a background queue and
        // may still be running after this.
        ui::testing::runUntilIdle();
        return result;
    }

    // The webhooks' work runs on a shared concurrent queue: a load for a bank nobody is bound
    // to follows, and once `expected` calls and that load arrived, the calls without it.
    std::vector<RecordingBanking::Call> takeCallsWithSentinel(size_t expected) {
        // No account is bound to "SENTINEL", so this push yields a load with an empty list.
        // Waiting for one call more than expected gives the earlier work time to arrive even when
        // the test expects none.
        push(webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE", "SENTINEL"));
        EXPECT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return banking_->taken().size() >= expected + 1; }));
        auto calls = banking_->taken();
        // Removes one empty load, not every one. For the unknown bank case two empty loads arrive,
        // the case's own and the marker; they look alike, so dropping either leaves the one the
        // test expects.
        auto sentinel = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
            return call.what == "load" && call.accounts.empty();
        });
        if (sentinel != calls.end()) {
            calls.erase(sentinel);
        }
        return calls;
    }

    std::shared_ptr<un::UserNotificationCenter> center_ =
        un::UserNotificationCenter::currentNotificationCenter();
    std::shared_ptr<RecordingPushes> pushes_ = std::make_shared<RecordingPushes>();
    std::shared_ptr<RecordingBanking> banking_ = std::make_shared<RecordingBanking>();
};

using Strings = std::vector<std::string>;

// ---- Pushes.

// A webhook needs both its type and its code; other pushes go to the iCloud sync when it
// recognises them, else to the cloud service, and only while protected data is available.
// Every push completes with no data.
TEST_F(AppDelegateNotificationsTest, PushesAreRoutedByTheirKindAndTheDevicesLock) {
    // sync lists the expected calls to the sync hook and banking the kinds of bank work expected;
    // an empty list means that nothing may reach that side.
    struct Case {
        const char* name;
        fnd::Value body;
        bool protectedData;
        Strings sync;
        Strings banking;
    };
    const Case cases[] = {
        {"webhook", webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE"), true, {}, {"load"}},
        {"webhook while locked",
         webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE"),
         false,
         {},
         {"load"}},
        {"type without code", webhook("TRANSACTIONS", std::nullopt), true, {"sync"}, {}},
        {"code without type", webhook(std::nullopt, "SYNC_UPDATES_AVAILABLE"), true, {"sync"}, {}},
        {"iCloud", payload({{"ck", fnd::Value("x")}}), true, {"cloudkit"}, {}},
        {"iCloud with a partial webhook",
         payload(
             {{"ck", fnd::Value("x")}, {"ovc", payload({{"webhook_type", fnd::Value("ITEM")}})}}),
         true,
         {"cloudkit"},
         {}},
        {"cloud service", payload({{"aps", payload({})}}), true, {"sync"}, {}},
        {"iCloud while locked", payload({{"ck", fnd::Value("x")}}), false, {}, {}},
        {"cloud service while locked", payload({}), false, {}, {}},
    };
    makeProfile();
    // Set directly, without an announcement: webhook handling asks for the open profile and does
    // not wait for an opening.
    delegate_->provider = profile_;
    for (const auto& c : cases) {
        pushes_->calls.clear();
        banking_->clear();
        // Covers only the push under test; it is switched back on below, before the marker push is
        // sent.
        app_->setProtectedDataAvailable(c.protectedData);
        EXPECT_EQ(push(c.body), ui::BackgroundFetchResult::NoData) << c.name;
        EXPECT_EQ(pushes_->calls, c.sync) << c.name;
        app_->setProtectedDataAvailable(true);
        pushes_->calls.clear();
        Strings started;
        // No account is bound in this test, so a webhook case shows one load with an empty list
        // next to the marker, and the other cases show the marker alone.
        for (const auto& call : takeCallsWithSentinel(c.banking.size())) {
            started.push_back(call.what);
        }
        EXPECT_EQ(started, c.banking) << c.name;
    }
}

// A push is logged as a push, never with what it carries: neither an iCloud record's name, a
// bank's account, nor an alert's text reaches the log, whichever way the push is routed.
TEST_F(AppDelegateNotificationsTest, APushIsLoggedWithoutItsPayload) {
    struct Case {
        const char* name;
        fnd::Value body;
        // A piece of the payload that must not turn up anywhere in the captured log.
        const char* secret;
    };
    const Case cases[] = {
        {"iCloud record",
         payload({{"ck", payload({{"qry", payload({{"rid", fnd::Value("OrvaneSync.rent-to-jo")}})}})}}),
         "rent-to-jo"},
        {"bank webhook", webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE", "HB77", "acct-9931"),
         "acct-9931"},
        {"alert", payload({{"aps", payload({{"alert", fnd::Value("Paid Jo 1,200.00")}})}}),
         "Paid Jo"},
    };
    makeProfile();
    delegate_->provider = profile_;
    for (const auto& c : cases) {
        // A new capture for each case, so a match can only come from that case's own push.
        testing::LogCapture log;
        push(c.body);
        // Shows that the capture works and the push was heard; without it the absence of the
        // secret below would prove nothing.
        EXPECT_TRUE(log.contains("AppDelegate didReceiveRemoteNotification")) << c.name;
        EXPECT_FALSE(log.contains(c.secret)) << c.name;
    }
    // The webhook's load runs on a shared queue: it ends before the fixture does.
    EXPECT_EQ(takeCallsWithSentinel(1).size(), 1u);
}

// Each webhook reaches the open profile's accounts bound to its bank: a load of all of them
// (push-started, not reloading, the delegate told), one revoked account, or all of a revoked
// bank's; anything else does nothing, and an unknown bank loads an empty list.
TEST_F(AppDelegateNotificationsTest, WebhooksReachTheMatchingBoundAccounts) {
    makeProfile();
    delegate_->provider = profile_;
    boundAccount("Harbour everyday", "HB77", "acc-1");
    boundAccount("Harbour savings", "HB77", "acc-2");
    // Shares the identifier acc-2 with an account at HB77, so a revocation matched by identifier
    // alone would wrongly include it.
    boundAccount("Ridge everyday", "RB11", "acc-2");
    // Has no online account at all and must stay out of every result.
    auto plain = Balance::create();
    plain->setName("Wallet");
    ASSERT_TRUE(profile_->getLogic<BalanceLogic>()->addObject(plain).ok());

    struct Case {
        const char* name;
        fnd::Value body;
        // Null when the webhook should start nothing; otherwise the kind of call expected.
        const char* what;
        Strings accounts;
    };
    const Case cases[] = {
        {"new transactions",
         webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE"),
         "load",
         {"Harbour everyday", "Harbour savings"}},
        {"one account revoked",
         webhook("ITEM", "USER_ACCOUNT_REVOKED"),
         "disconnect",
         {"Harbour savings"}},
        {"the bank revoked",
         webhook("ITEM", "USER_PERMISSION_REVOKED"),
         "disconnect",
         {"Harbour everyday", "Harbour savings"}},
        {"an unknown account",
         webhook("ITEM", "USER_ACCOUNT_REVOKED", "HB77", "acc-9"),
         nullptr,
         {}},
        {"an unknown bank", webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE", "ZZ00"), "load", {}},
        {"another item code", webhook("ITEM", "ERROR"), nullptr, {}},
        {"another type", webhook("HOLDINGS", "SYNC_UPDATES_AVAILABLE"), nullptr, {}},
        {"revocation under the wrong type",
         webhook("TRANSACTIONS", "USER_PERMISSION_REVOKED"),
         nullptr,
         {}},
    };
    for (const auto& c : cases) {
        banking_->clear();
        EXPECT_EQ(push(c.body), ui::BackgroundFetchResult::NoData) << c.name;
        // The number of hook calls, which differs from the number of accounts: a load is one call
        // for any list, while a disconnection is one call per account. New transactions give 1,
        // the revoked bank gives 2.
        const size_t expected = c.what == nullptr               ? 0
                                : std::string(c.what) == "load" ? 1
                                                                : c.accounts.size();
        auto calls = takeCallsWithSentinel(expected);
        Strings accounts;
        for (const auto& call : calls) {
            EXPECT_EQ(call.what, c.what ? c.what : "") << c.name;
            accounts.insert(accounts.end(), call.accounts.begin(), call.accounts.end());
            if (call.what == "load") {
                EXPECT_FALSE(call.isReloading) << c.name;
                EXPECT_TRUE(call.isPush) << c.name;
                // The cast makes both sides pointers to the same base class; with several bases,
                // the address of that part can differ from the address of the delegate.
                EXPECT_EQ(call.delegate.get(),
                          static_cast<OBTransactionsDelegate*>(delegate_.get()))
                    << c.name;
            } else {
                EXPECT_TRUE(call.removeConnection) << c.name;
            }
        }
        // Disconnections arrive as separate calls, so the joined list is sorted once more before
        // it is compared.
        std::sort(accounts.begin(), accounts.end());
        EXPECT_EQ(accounts, c.accounts) << c.name;
        // Tells a load with an empty list from no call at all, which the list of accounts alone
        // cannot do.
        EXPECT_EQ(calls.empty(), c.what == nullptr) << c.name;
    }
}

// Without an open profile a load starts with no accounts and nothing is disconnected.
TEST_F(AppDelegateNotificationsTest, WebhooksWithoutAnOpenProfileTouchNoAccount) {
    // With no provider boundAccounts returns an empty list: the load is still requested, while the
    // revocation finds no account to disconnect.
    push(webhook("TRANSACTIONS", "SYNC_UPDATES_AVAILABLE"));
    push(webhook("ITEM", "USER_PERMISSION_REVOKED"));
    // Two empty loads are awaited, this test's and the marker, and one is removed, which leaves
    // exactly one.
    const auto calls = takeCallsWithSentinel(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, "load");
    EXPECT_TRUE(calls[0].accounts.empty());
}

// A push-started load that needs the connection renewed takes the user through the bank's
// reconnect flow.
TEST_F(AppDelegateNotificationsTest, ReconnectRequestsGoToTheConnectionsCoordinator) {
    // Load data for HB77 with no accounts; its bank is the part both reconnect calls need.
    auto request = std::make_shared<OBLoadTransactionsData>(
        banking::OBBank::bankWithBankCode("HB77", "HB77 Bank", 3),
        std::vector<std::shared_ptr<Balance>>{}, nullptr, false, nullptr, true);
    delegate_->needsRefreshConnectionWithDataRedirectUrl(request, "https://bank.example/back");
    delegate_->needsRefreshConnectionWithDataLinkToken(request, "link-1");
    // A finished load without an error must start no reconnect, so the list below still holds just
    // two entries.
    delegate_->didFinishLoadTransactionsWithData(request, std::nullopt);
    Strings calls;
    // Read without waiting, since the reconnect calls reach the hook directly and not through a
    // queue.
    for (const auto& call : banking_->taken()) {
        calls.push_back(call.what);
    }
    EXPECT_EQ(calls, (Strings{"refresh HB77 https://bank.example/back", "link HB77 link-1"}));
}

// ---- The push token.

TEST_F(AppDelegateNotificationsTest, TheTokenReachesTheSyncEngineInHexadecimal) {
    testing::LogCapture log;
    un::RemoteNotifications::registerForRemoteNotifications();
    ui::testing::runUntilIdle();
    std::string expected;
    const char* digits = "0123456789abcdef";
    const fnd::Data token = un::RemoteNotifications::deviceToken();
    for (uint8_t byte : token.vector()) {
        // The high half of the byte comes first, then the low: 0xa7 gives digits[10] and
        // digits[7], that is "a7". The expected text is worked out here independently of
        // hexadecimalString.
        expected += digits[byte >> 4];
        expected += digits[byte & 15];
    }
    // 64 digits mean a 32-byte token, and show that the comparison below is not between two empty
    // strings.
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(pushes_->tokens, Strings{expected});
    EXPECT_TRUE(log.contains("AppDelegate didRegisterForRemoteNotificationsWithDeviceToken"));

    // A failure only logs: the token stays the one handed over.
    un::RemoteNotifications::setRegistrationError(fnd::Error("push", 3010));
    // The second registration fails, so updatePushToken is not called again and the list keeps its
    // single entry.
    un::RemoteNotifications::registerForRemoteNotifications();
    ui::testing::runUntilIdle();
    EXPECT_EQ(pushes_->tokens, Strings{expected});
    EXPECT_TRUE(log.contains("didFailToRegisterForRemoteNotificationsWithError:, error:"));
    EXPECT_TRUE(log.contains("AppDelegate didFailToRegisterForRemoteNotificationsWithError"));
}

// ---- Reminder responses.

// Opening a reminder keeps it for the planner and brings the planner's tab forward at once.
TEST_F(AppDelegateNotificationsTest, OpeningAReminderKeepsItAndSelectsThePlanner) {
    // Starts away from the planner's tab, so that the later index of 0 can only come from the
    // response.
    tabs()->setSelectedIndex(3);
    int completions = 0;
    respond("T1", un::kDefaultActionIdentifier, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(tabs()->selectedIndex(), 0);
    ASSERT_TRUE(delegate_->localNotification());
    EXPECT_EQ(delegate_->localNotification()->transactionPrimaryKey(), "T1");
    // The default action opens the reminder; it must not be passed on to the reminder logic as an
    // action button.
    EXPECT_TRUE(RecordingReminders::actions().empty());
    // Entering the background forgets it.
    app_->setApplicationState(ui::ApplicationState::Background);
    EXPECT_FALSE(delegate_->localNotification());
}

// An action runs when a profile is open and no lock screen is shown: at once, after the next
// opening, or (on a protected profile) after the next unlock, also when the lock screen stands
// over an open database. The platform's completion follows the action.
TEST_F(AppDelegateNotificationsTest, AReminderActionWaitsForAnOpenUnlockedProfile) {
    struct Case {
        const char* name;
        bool openBefore;
        bool locked;
        // After the response: still waiting; after the opening; after the unlock.
        int ranAtOnce, ranAfterOpening, ranAfterUnlock;
    };
    const Case cases[] = {
        {"open and unlocked", true, false, 1, 1, 1},
        {"not open yet", false, false, 0, 1, 1},
        {"lock over the open database", true, true, 0, 0, 1},
        {"opened behind the lock", false, true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        RecordingReminders::actions().clear();
        // Each case starts without an open profile; the profile object itself stays and is
        // announced again by openProfile().
        delegate_->provider = nullptr;
        if (c.openBefore) {
            openProfile();
        }
        // The lock goes up before the response. In the case opened behind the lock the action
        // first waits for the opening, then meets the lock and joins the pending list, which gives
        // 0, 0, 1.
        if (c.locked) {
            lock();
        }
        int completions = 0;
        respond("T1", "paid_action", &completions);
        EXPECT_EQ(static_cast<int>(RecordingReminders::actions().size()), c.ranAtOnce) << c.name;
        // The completion count follows the action count, as the platform is told only after the
        // action has run.
        EXPECT_EQ(completions, c.ranAtOnce) << c.name;
        if (!c.openBefore) {
            openProfile();
        }
        EXPECT_EQ(static_cast<int>(RecordingReminders::actions().size()), c.ranAfterOpening)
            << c.name;
        if (c.locked) {
            unlock();
        }
        EXPECT_EQ(RecordingReminders::actions(), Strings{"paid_action T1"}) << c.name;
        EXPECT_EQ(completions, 1) << c.name;
        // An action left in the list would run again at the next unlock.
        EXPECT_EQ(delegate_->pendingReminderActionCount(), 0u) << c.name;
        // Nothing runs twice: a later opening and unlock leave it alone.
        openProfile();
        // Calls the step that releases waiting actions once more, so one that had not been removed
        // would show up as a second entry.
        delegate_->afterDidAuthentication();
        ui::testing::runUntilIdle();
        EXPECT_EQ(RecordingReminders::actions().size(), 1u) << c.name;
    }
}

// A protected profile takes no action while the application is away: the return without the
// lock runs it, a return to the lock waits for the code.
TEST_F(AppDelegateNotificationsTest, AProtectedProfilesActionWaitsForTheReturn) {
    // Protection alone is set here and no lock screen is shown, so the application's state is what
    // holds the action back.
    delegate_->protectedProfile = true;
    openProfile();
    app_->setApplicationState(ui::ApplicationState::Background);
    ui::testing::runUntilIdle();
    int completions = 0;
    respond("T1", "paid_action", &completions);
    // The profile is open, but it is protected and the application is in the background, so the
    // action and its completion are both held.
    EXPECT_TRUE(RecordingReminders::actions().empty());
    EXPECT_EQ(completions, 0);
    // Becoming active posts the notification observed in registerNotificationServices, which runs
    // the pending actions.
    app_->setApplicationState(ui::ApplicationState::Active);
    ui::testing::runUntilIdle();
    EXPECT_EQ(RecordingReminders::actions(), Strings{"paid_action T1"});
    EXPECT_EQ(completions, 1);

    // Answered from the notification centre over the running application (inactive).
    app_->setApplicationState(ui::ApplicationState::Inactive);
    respond("T2", "delete_action", nullptr);
    // Still the one entry from T1: Inactive does not count as Active for a protected profile.
    EXPECT_EQ(RecordingReminders::actions().size(), 1u);
    app_->setApplicationState(ui::ApplicationState::Active);
    ui::testing::runUntilIdle();
    EXPECT_EQ(RecordingReminders::actions().size(), 2u);

    // Away, and the lock is up on the return: the code first.
    app_->setApplicationState(ui::ApplicationState::Background);
    ui::testing::runUntilIdle();
    respond("T3", "tomorrow_action", nullptr);
    // Raised before the application returns, so the activation finds the lock screen up and leaves
    // T3 in the list.
    lock();
    app_->setApplicationState(ui::ApplicationState::Active);
    ui::testing::runUntilIdle();
    EXPECT_EQ(RecordingReminders::actions().size(), 2u);
    // The application is active by now, so removing the lock meets the last condition and T3 runs.
    unlock();
    EXPECT_EQ(RecordingReminders::actions().back(), "tomorrow_action T3");

    // An unprotected profile takes it in the background.
    delegate_->protectedProfile = false;
    app_->setApplicationState(ui::ApplicationState::Background);
    ui::testing::runUntilIdle();
    respond("T4", "paid_action", nullptr);
    // Runs at once: without protection the state of the application is not consulted.
    EXPECT_EQ(RecordingReminders::actions().back(), "paid_action T4");
}

// Two actions given while locked run in order after the one unlock.
TEST_F(AppDelegateNotificationsTest, ActionsWaitingForTheUnlockRunInOrder) {
    openProfile();
    lock();
    respond("T1", "tomorrow_action", nullptr);
    respond("T2", "delete_action", nullptr);
    // Both actions are held in the delegate's list and neither has been handed to the reminder
    // logic yet.
    EXPECT_EQ(delegate_->pendingReminderActionCount(), 2u);
    unlock();
    EXPECT_EQ(RecordingReminders::actions(), (Strings{"tomorrow_action T1", "delete_action T2"}));
}

// checkLocalNotification hands an opened reminder to the planner (popped to its root) when
// the planner's tab is selected; without a profile it waits for the next opening, once.
TEST_F(AppDelegateNotificationsTest, CheckLocalNotificationReachesThePlannerOnItsTab) {
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(tabs()->viewControllers()[0]);
    // A second screen above the planner makes the return to the root visible: the stack goes from
    // 2 to 1 when the reminder is delivered.
    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    respond("T1", un::kDefaultActionIdentifier, nullptr);

    // No profile: nothing yet; two checks still make one observation.
    delegate_->checkLocalNotification();
    delegate_->checkLocalNotification();
    EXPECT_EQ(planner()->checks, 0);
    // The stack is untouched while no profile is open, as the method returns before it looks at
    // the tabs.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    openProfile();
    // Two calls before the opening lead to one check, because the second call found the
    // observation already in place.
    EXPECT_EQ(planner()->checks, 1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // The observation is gone: a later opening does not check again.
    openProfile();
    EXPECT_EQ(planner()->checks, 1);

    // Another tab: nothing now. No reminder: nothing.
    tabs()->setSelectedIndex(2);
    delegate_->checkLocalNotification();
    EXPECT_EQ(planner()->checks, 1);
    tabs()->setSelectedIndex(0);
    // Back on the planner's tab but with no reminder held, which separates this condition from the
    // tab condition tested just before.
    delegate_->setLocalNotification(nullptr);
    delegate_->checkLocalNotification();
    EXPECT_EQ(planner()->checks, 1);
}

// ---- Launch wiring.

// The delegate answers the notification centre, learns of the permission prompt through the
// handler, asks for the permission state in registeredSettings and answers the profile
// databases' permission check; a granted permission rebuilds the open profile's reminders.
TEST_F(AppDelegateNotificationsTest, LaunchMakesTheDelegateTheCentresDelegateAndPromptFlagOwner) {
    // Compared as pointers to the delegate interface, since that base part may lie at another
    // address than the object itself.
    EXPECT_EQ(center_->delegate().get(),
              static_cast<un::UserNotificationCenterDelegate*>(delegate_.get()));
    auto shell = ProfileDatabaseHooks::current().shell;
    ASSERT_TRUE(shell);
    openProfile();
    // Set to zero after the opening, so a rebuild caused by opening the profile is not taken for
    // the one that follows the permission.
    RecordingReminders::rebuilds() = 0;

    // Undetermined: the check raises the flag and asks; the answer lowers it.
    shell->checkPermissions();
    // The prompt appears asynchronously, so the loop runs until it has been recorded; only then
    // can its answer be awaited.
    ASSERT_TRUE(
        fnd::RunLoop::main().runUntil([] { return !ui::PermissionScript::prompts().empty(); }));
    ui::PermissionScript::waitForAnswers();
    EXPECT_FALSE(delegate_->showPermissionAlert());
    // The flag goes up before the prompt and down with the answer, once each; the delegate's final
    // value of false would look the same if neither had happened.
    EXPECT_EQ(delegate_->flags(), (std::vector<bool>{true, false}));
    EXPECT_EQ(ui::PermissionScript::prompts(), Strings{"notifications"});
    // Granted: the open profile's reminders are built again (a rebuild before the answer built
    // none).
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([] { return RecordingReminders::rebuilds() > 0; }));

    // The status is changed behind the handler's back, so the cached value can become Denied only
    // if registeredSettings asks for it again.
    ui::NotificationSettings settings;
    settings.authorizationStatus = ui::NotificationAuthorizationStatus::Denied;
    ui::PermissionScript::setNotificationSettings(settings);
    delegate_->registeredSettings();
    ui::PermissionScript::waitForAnswers();
    EXPECT_EQ(NotificationPermissionHandler::cachedAuthorizationStatus(),
              ui::NotificationAuthorizationStatus::Denied);
}

}  // namespace
}  // namespace orv::notifications_test
