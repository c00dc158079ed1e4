/*
 * Lets a test play a whole connect flow: it asks a provider for a page, follows the page's
 * redirect with curl and hands the callback back. SetUp starts the relay on the store named by the
 * test parameter, installs a manual clock and wires providers, router and manager; TearDown takes
 * the process-wide parts out again. Results arrive asynchronously, so tests poll with waitFor,
 * which runs the main queue and moves the manual clock. The recorders collect what was called, for
 * checks afterwards.
 */
#pragma once

// Test support: both Salt Edge providers against the banking relay of a running orvane-cloud,
// the router and configuration manager over them, a real profile ledger, and recording
// stand-ins for the Connect page screen and the view model's owner.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/providers/testing/RecordingConnectionDelegate.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModelDelegate.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace orv::testing {

// Turns an optional error into one comparable number, with -1 for no error; an error whose own
// code is -1 would look the same.
inline int64_t codeOf(const std::optional<fnd::Error>& error) {
    return error ? error->code : -1;
}

// What the Connect page screen was asked to do, in order.
class RecordingLoginScreen : public OBSaltedgeLoginViewModelUIDelegate {
public:
    // lastPage() cuts the prefixes "open " and "external " off again, so the two places must
    // change together.
    void openUrlWithRedirectUrl(const std::string& url) override { note("open " + url); }
    void openUrlInExternalAppWithRedirectUrl(const std::string& url) override {
        note("external " + url);
    }
    // Answers from backAllowed and, unlike the requests around it, leaves no entry in calls.
    bool canGoBack() override { return backAllowed; }
    void goBack() override { note("back"); }
    void stopLoading() override { note("stop"); }
    void performAccountList() override { note("accounts"); }
    void baseViewModelUIDelegateStartActivity() override { note("activity"); }
    void baseViewModelUIDelegateStopActivity() override { note("idle"); }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& shown) override {
        alert = shown;
        note("alert");
    }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override {
        note("message " + message);
    }

    // A call off the main thread fails the test but is still recorded. calls has no lock and
    // depends on this main-thread rule.
    void note(const std::string& what) {
        EXPECT_TRUE(fnd::isMainThread()) << what;
        calls.push_back(what);
    }
    // Matches only at the start of an entry: "open" finds "open page", while "page" does not.
    bool saw(const std::string& prefix) const {
        for (const auto& call : calls)
            if (call.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // The address of the last "open" or "external" request.
    std::string lastPage() const {
        // Searches from the newest entry back. The offsets 5 and 9 are the lengths of "open " and
        // "external ", so "open page" gives "page". With no such entry the result is empty, which
        // tests use as the sign that no page has been shown yet.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->rfind("open ", 0) == 0)
                return it->substr(5);
            if (it->rfind("external ", 0) == 0)
                return it->substr(9);
        }
        return "";
    }

    bool backAllowed = false;
    std::vector<std::string> calls;
    std::shared_ptr<OVAlertModel> alert;
};

// The owner of a view model; `responds` decides whether it answers the optional messages.
class RecordingOwner : public OBSaltedgeLoginViewModelDelegate {
public:
    // Counts requests to close the page. They come after a successful flow as well, so a count of
    // 1 says nothing about success or failure.
    void loginViewControllerDidCancel() override {
        EXPECT_TRUE(fnd::isMainThread());
        ++cancels;
    }
    bool respondsToDidFinishCreateConnection() const override { return responds; }
    void obLoginViewModelDidFinishCreateConnection(OBSaltedgeBaseLoginViewModel&) override {
        ++finished;
    }
    bool respondsToDidFailCreateConnection() const override { return responds; }
    void obLoginViewModelDidFailCreateConnection(OBSaltedgeBaseLoginViewModel&,
                                                 const fnd::Error& error) override {
        failure = error;
    }

    // False by default, so a view model finds neither optional message answered and has to end the
    // flow without them.
    bool responds = false;
    int cancels = 0;
    int finished = 0;
    std::optional<fnd::Error> failure;
};

// A connect flow's messages from a provider.
using PageDelegate = RecordingConnectionDelegate;

// Every status each account was given.
class StatusLog : public OBLoadTransactionsStatusDelegate {
public:
    // The lock lets a status arrive on one thread while the test reads on another. A status
    // without a balance is filed under the empty key.
    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance,
                                         OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>&) override {
        std::lock_guard lock(mutex_);
        seen_[balance ? balance->primaryKey() : ""].push_back(status);
    }
    // Returns a copy, so the caller can examine it after the lock is released. An unknown key
    // gives an empty list.
    std::vector<OBLoadTransactionsStatus> of(const std::string& key) {
        std::lock_guard lock(mutex_);
        return seen_[key];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<OBLoadTransactionsStatus>> seen_;
};

// The parameter names the store behind the relay. Each test gets its own server, user, ledger and
// providers, so tests share no connections.
class ConnectPageRelayTest : public BankAccountImportTest,
                             public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the outcome has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        OVUserDefaults::resetStandardUserDefaults();
        startRelayServer(GetParam(), store_, server_);
        // Starting the relay may skip or fail the test, and the lines below dereference server_.
        // TearDown runs in that case too, so it must cope with members that were never set.
        if (IsSkipped() || HasFatalFailure())
            return;
        useCloudServicesOf(*server_);
        OBSaltedgeModels::registerRecordFactories();
        // The relay dates attempts by the real time in whole seconds; the manual clock starts
        // a little before it, so a page shown now was shown before the relay's next stamp.
        clock_ = std::make_shared<fnd::ManualClock>(behindRealTime());
        fnd::Clock::install(clock_);
        // The store name is part of the user's name, which keeps the users of the two parameter
        // runs apart.
        user_ = cloudTestUser(*server_, "salt4-" + GetParam());
        session_ = std::make_shared<FixedAccountSession>(user_.userId);
        profile_ = std::make_shared<UserAccount>();
        profile_->setPrimaryKey("profile-salt4");
        statuses_ = std::make_shared<StatusLog>();
        // make() reads user_, session_, statuses_ and profile_, so these are set first. The number
        // is the bank source: 2 for partners_, 1 for direct_, the latter also being the default of
        // bankOf().
        partners_ = make<SaltedgePartnersProvider>(2);
        direct_ = make<SaltedgeProvider>(1);
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{partners_, direct_};
        // The profile list as the accounts logic reads the open profile's ledger through it.
        hooks->openProfile->provider = provider;
        accountList_ = AccountDataProvider::create();
        ASSERT_TRUE(accountList_);
        accountList_->setLastAccount(profile_);
        accountList_->setDataProvider(provider);
        router_ = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, accountList_), statuses_);
        // The router is built from the providers, so they can be given the router as their refresh
        // delegate only afterwards.
        for (const auto& each : providers)
            std::static_pointer_cast<OBSaltedgeBaseProvider>(each)->setRefreshConnectionDelegate(
                router_);
        manager_ = std::make_shared<OBConfigurationManager>(nullptr);
        manager_->setObProvidersLogic(router_);
        manager_->setErrorStorage(std::make_shared<OBErrorStorage>());
    }
    void TearDown() override {
        // Runs what is still queued on the main queue while the objects it may use are alive.
        fnd::RunLoop::main().runUntilIdle();
        // Released from the user down to the used: the manager refers to the router, and the
        // router to the account list and the providers.
        manager_.reset();
        router_.reset();
        accountList_.reset();
        direct_.reset();
        partners_.reset();
        // The clock, the two factories and the user defaults belong to the process, not to the
        // fixture; left in place, they would leak into the next test.
        fnd::Clock::install(nullptr);
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        // The server goes before the store it was started on.
        server_.reset();
        store_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    template <typename T>
    std::shared_ptr<T> make(OBBankSource source) {
        // One logins manager serves the loading logic, the bank list, the provider and the cache,
        // so they all see the same logins. Its key comes from the source, which separates the two
        // providers' entries in the shared user defaults.
        auto logins = std::make_shared<OBLoginsDataManagerV2>(
            OVUserDefaults::standardUserDefaults(),
            OBBankHelper::shortSourceKeyWithBankSource(source));
        const OBSaltedgeHelper helper{OBSaltedgeHelper::defaultSupportedLocales(), source};
        // A local copy lets the closure below capture the database itself instead of the fixture.
        const auto database = provider;
        const OBSaltedgeLoadingEnvironment environment{user_.client,
                                                       [database] { return database; }};
        auto logic = std::make_shared<OBSaltedgeLoadTransactionsLogic>(logins, statuses_, helper,
                                                                       environment);
        auto banks = std::make_shared<OBSaltedgeBanksLogic>(source, logins, helper, user_.client);
        auto made = OBSaltedgeBaseProvider::create<T>(session_, statuses_,
                                                      std::make_shared<OBTransactionDataManager>(),
                                                      helper, logins, logic, banks, environment);
        made->setLoginsCache(
            std::make_shared<OBLoginsCache>(logins, session_, profile_->primaryKey()));
        return made;
    }

    // Two seconds before the relay's stamp of the current second. Waiting moves the manual
    // clock faster than real time, so a test puts it back here before it shows a page.
    static fnd::Date behindRealTime() {
        const auto now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        // At 1000.7 real seconds this gives 998. A relay stamp from the same second is 1000, so it
        // is later than a page shown now.
        return fnd::Date(std::floor(now) - 2);
    }
    void rewindClock() { clock_->setNow(behindRealTime()); }

    // Runs the main queue and the manual clock (a quarter second a turn) until `done` holds.
    bool waitFor(const std::function<bool()>& done, double realSeconds = 60) {
        // Measured on the steady clock, since the manual clock runs at another pace and can be set
        // back.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            fnd::RunLoop::main().runUntilIdle();
            if (done())
                return true;
            // A turn adds 0.25 manual seconds for a pause of about 2 real milliseconds, so four
            // turns make a manual second in roughly a hundredth of a real one. Timers on the
            // manual clock thus fire quickly, but the clock soon runs ahead of the relay's.
            clock_->advance(0.25);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A last look, for a condition that came true during the final turn.
        return done();
    }

    // The code doubles as the bank's name, so a bank made here carries no record from the bank
    // list; listedBank() returns one that may.
    static std::shared_ptr<banking::OBBank> bankOf(const std::string& code,
                                                   OBBankSource source = 1) {
        return banking::OBBank::bankWithBankCode(code, code, source);
    }

    // The callback link the Connect page at `page` sends the browser to.
    std::string follow(const std::string& page) {
        // Without a follow option curl stops at the first response and prints its redirect target,
        // while the body is thrown away. The server's own CA file lets curl accept its
        // certificate. The address sits in single quotes, so it must not contain one.
        return commandOutput("curl -s -o /dev/null -w '%{redirect_url}' --cacert '" +
                             server_->caFile() + "' '" + page + "'");
    }

    // The bank as the provider's bank list holds it (with its record: mode, OAuth).
    std::shared_ptr<banking::OBBank> listedBank(
        const std::shared_ptr<OBSaltedgeBaseProvider>& through, const std::string& code) {
        bool loaded = false;
        // The search below looks only in the cache, so the list has to be loaded first. A bank
        // that is not found gives null.
        through->loadBanksWithCompletion([&](const auto&, const auto&) { loaded = true; });
        EXPECT_TRUE(waitFor([&] { return loaded; }));
        return std::dynamic_pointer_cast<banking::OBBank>(
            through->searchBankFromCacheWithBankCode(code));
    }

    // A new session's page for the bank, as the bank list receives it.
    std::string pageOf(const std::shared_ptr<OBSaltedgeBaseProvider>& through,
                       const std::string& code, OBBankSource source = 1) {
        auto delegate = std::make_shared<PageDelegate>();
        through->connectBankWithBank(bankOf(code, source), delegate);
        // The first message is either a page or a failure, so hearing one is enough to decide;
        // without a page the failure's code goes into the test's report.
        if (!waitFor([&] { return delegate->heard() > 0; }) || delegate->pages.empty()) {
            ADD_FAILURE() << "no page: " << codeOf(delegate->failure);
            return "";
        }
        // Only the address is wanted here, so the provider lets go of this temporary delegate
        // before a test installs its own.
        through->setConnectionDelegate(nullptr);
        return delegate->pages.front();
    }

    // A bank connected through the provider alone; answers the connection id.
    std::string connect(const std::shared_ptr<OBSaltedgeBaseProvider>& through,
                        const std::string& code, OBBankSource source = 1) {
        // Expects two messages: first the page, then, once the callback has been handed to the
        // provider, the outcome. A timeout, a missing page or a failed connection gives an empty
        // string, so callers assert on the result. The bank is not marked as used for the profile
        // here; tests that need this call bankUsedWithBank themselves.
        auto delegate = std::make_shared<PageDelegate>();
        through->connectBankWithBank(bankOf(code, source), delegate);
        if (!waitFor([&] { return delegate->heard() > 0; }) || delegate->pages.empty())
            return "";
        through->openUrlWithUrl(follow(delegate->pages.front()), std::nullopt);
        if (!waitFor([&] { return delegate->heard() > 1; }))
            return "";
        // The delegate's fields are read under its own mutex, as its messages may be delivered on
        // another thread.
        std::lock_guard lock(delegate->mutex);
        return delegate->connection && delegate->connection->identifier
                   ? *delegate->connection->identifier
                   : "";
    }

    // The relay's finished record of the connection.
    std::shared_ptr<OVAPIOnlineBankingConnection> fetched(
        const std::shared_ptr<OBSaltedgeBaseProvider>& through, const std::string& id) {
        // If the fetch fails, the delegate holds no connection and the result is null, so callers
        // should check it.
        auto delegate = std::make_shared<PageDelegate>();
        through->fetchConnection(id, delegate, 0);
        EXPECT_TRUE(waitFor([&] { return delegate->heard() > 0; }));
        std::lock_guard lock(delegate->mutex);
        return delegate->connection;
    }

    // Ledger accounts bound to online accounts of the bank with the given names and types.
    std::shared_ptr<Balance> boundTo(const std::string& key, const std::string& code,
                                     OBBankSource source, const std::string& name,
                                     const std::string& type, const std::string& identifier) {
        // The identifier is stored as given and need not exist at the relay, which lets a test
        // bind an account to a connection that is gone.
        auto account = addAccount(key, Balance::kCashFlow, 0);
        OBAccountValues values;
        values.identifier = identifier;
        values.name = name;
        values.type = type;
        values.bankName = code;
        values.bankCode = code;
        values.source = source;
        account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
        // Saved to the ledger and not just set on the object, so that storedOnlineAccountOf()
        // finds the binding in the database.
        EXPECT_TRUE(balances->editObject(account).ok());
        return account;
    }

    // The ledger account's stored online account as "bank code/identifier/name", by plain SQL.
    std::string storedOnlineAccountOf(const std::string& key) {
        // In SQL, joining text with NULL gives NULL, so each column falls back to an empty string.
        // An account bound to no bank therefore reads "//".
        return text(
            "SELECT IFNULL(obBankCode, '') || '/' || IFNULL(obAccountIdentifier, '') || '/' || "
            "IFNULL(obAccountName, '') FROM balance WHERE primaryKey = '" +
            key + "'");
    }

    // Asks the relay itself, bypassing the providers' stored logins, for the user's connections of
    // one provider type. No usable reply also gives an empty list, and a connection without an
    // identifier appears as an empty string.
    std::vector<std::string> relayConnectionIds(const std::string& providerType) {
        std::vector<std::string> ids;
        const auto reply = std::dynamic_pointer_cast<OVOnlineBankingAPIGetConnectionsResponse>(
            sendToRelay(*user_.client,
                        std::make_shared<OVOnlineBankingAPIGetConnectionsRequest>(providerType)));
        if (reply && reply->connections())
            for (const auto& connection : *reply->connections())
                ids.push_back(connection->identifier.value_or(""));
        return ids;
    }

    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::shared_ptr<fnd::ManualClock> clock_;
    CloudTestUser user_;
    std::shared_ptr<FixedAccountSession> session_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<StatusLog> statuses_;
    std::shared_ptr<SaltedgePartnersProvider> partners_;
    std::shared_ptr<SaltedgeProvider> direct_;
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<OBConfigurationManager> manager_;
    std::shared_ptr<AccountDataProvider> accountList_;
};

}  // namespace orv::testing
