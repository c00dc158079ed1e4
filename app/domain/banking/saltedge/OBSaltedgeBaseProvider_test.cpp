// The Salt Edge providers against the banking relay of a running orvane-cloud, on both store
// back ends: the connect flow and its callback links, connection fetches, the three stages of a
// load with each branch of the first, partial fetches and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/core/OVOnlineBankingLoggerConfigurator.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/providers/testing/RecordingConnectionDelegate.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
// The bank most tests connect. The load and cancel tests require it to list exactly three
// accounts.
constexpr const char* kThree = "fakebank_three_xf";

// Turns an optional error into a plain number, with -1 for no error, so a success can sit in the
// same table column or comparison as a failure code.
int64_t codeOf(const std::optional<fnd::Error>& error) {
    return error ? error->code : -1;
}

// What a connect flow heard.
using ConnectDelegate = testing::RecordingConnectionDelegate;

// The router as a provider sees it.
class RouterRecorder : public OBInternalRefreshConnectionDelegate {
public:
    void refreshConnectionWithRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                          const std::string& url) override {
        std::lock_guard lock(mutex);
        pages.push_back(url);
    }
    void refreshConnectionWithLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                        const std::string&) override {}
    void cancelLoadTransactions(const std::shared_ptr<OBLoadTransactionsData>&,
                                const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        cancels.push_back(error.code);
    }
    void loadNextTransactions() override {
        std::lock_guard lock(mutex);
        ++released;
    }
    // Stage one of a load ends at the router in one of three ways: a page to show, a cancellation
    // or a release. A test waits on this and then checks which one came.
    bool settled() {
        std::lock_guard lock(mutex);
        return !pages.empty() || !cancels.empty() || released > 0;
    }

    std::mutex mutex;
    std::vector<std::string> pages;
    std::vector<int64_t> cancels;
    int released = 0;
};

// Every status each account was given, with its error's code (-1 for none).
class Statuses : public OBLoadTransactionsStatusDelegate {
public:
    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance,
                                         OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>& error) override {
        std::lock_guard lock(mutex_);
        // A status that comes without a balance is kept under the empty key instead of being
        // dropped.
        seen_[balance ? balance->primaryKey() : ""].emplace_back(status, codeOf(error));
    }
    // Returns a copy made under the lock, so a caller can walk it while more statuses arrive. A
    // key that was never reported gives an empty list.
    std::vector<std::pair<OBLoadTransactionsStatus, int64_t>> of(const std::string& key) {
        std::lock_guard lock(mutex_);
        return seen_[key];
    }
    int endedCount(const std::string& key) {
        int count = 0;
        // Goes through of(), which takes and releases the lock itself. Holding mutex_ here as well
        // would deadlock, because std::mutex is not recursive.
        for (const auto& [status, code] : of(key))
            count += status == OBLoadTransactionsStatus::ended ? 1 : 0;
        return count;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<std::pair<OBLoadTransactionsStatus, int64_t>>> seen_;
};

class Requester : public OBTransactionsDelegate {
public:
    void didFinishLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&,
                                           const std::optional<fnd::Error>& error) override {
        ++ended;
        code = codeOf(error);
    }
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                                   const std::string&) override {}
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                                 const std::string&) override {}
    std::atomic<int> ended{0};
    // Starts at -2 so that "not called yet" differs from -1, which codeOf gives for a load that
    // finished without an error.
    std::atomic<int64_t> code{-2};
};

// Gives each test its own relay server, store, user and provider, on the back end named by the
// parameter. The usual path is connect(), then bindAccounts(), then a load made with request(),
// while waitFor() drives the main queue and the clock. Outcomes are read from router_, statuses_,
// the requester and the server's request log.
class SaltedgeProviderOnRelayTest : public testing::BankAccountImportTest,
                                    public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        // A fatal assertion inside the base SetUp only returns from that function, so the result
        // has to be checked here before going on.
        if (HasFatalFailure())
            return;
        // The connection ids are kept through the standard user defaults, so whatever an earlier
        // test stored there has to go before a provider is built.
        OVUserDefaults::resetStandardUserDefaults();
        testing::startRelayServer(GetParam(), store_, server_);
        // Starting the server can skip the test as well as fail it. Either way the lines below
        // must not run, since they dereference server_.
        if (IsSkipped() || HasFatalFailure())
            return;
        testing::useCloudServicesOf(*server_);
        OBSaltedgeModels::registerRecordFactories();
        // The relay dates connections by the real time; the manual clock starts there.
        clock_ = std::make_shared<fnd::ManualClock>(
            fnd::Date(static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count())));
        fnd::Clock::install(clock_);
        user_ = testing::cloudTestUser(*server_, "salt3-" + GetParam());
        session_ = std::make_shared<testing::FixedAccountSession>(user_.userId);
        profile_ = std::make_shared<UserAccount>();
        profile_->setPrimaryKey("profile-salt3");
        router_ = std::make_shared<RouterRecorder>();
        statuses_ = std::make_shared<Statuses>();
        // Made last, because make() reads the user, session, profile, router and statuses set
        // above.
        direct_ = make<SaltedgeProvider>(1);
    }
    void TearDown() override {
        // Work still queued runs while the provider, the server and the manual clock exist. Only
        // then are they taken down: the provider first, and the server before the store it was
        // started on.
        fnd::RunLoop::main().runUntilIdle();
        direct_.reset();
        fnd::Clock::install(nullptr);
        // These factories are static, so they would otherwise stay in place for whatever test runs
        // next in the process.
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        server_.reset();
        store_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    template <typename T>
    std::shared_ptr<T> make(OBBankSource source) {
        // One logins manager is shared by the loading logic, the banks logic, the provider and its
        // cache, so an id written through one of them is seen by the others. Its key comes from
        // the bank source, which is 1 for the direct provider and 2 for the partners one.
        auto logins = std::make_shared<OBLoginsDataManagerV2>(
            OVUserDefaults::standardUserDefaults(),
            OBBankHelper::shortSourceKeyWithBankSource(source));
        const OBSaltedgeHelper helper{OBSaltedgeHelper::defaultSupportedLocales(), source};
        // The lambda below captures this local by value, so the environment holds the database
        // itself and not a pointer to the fixture.
        const auto database = provider;
        const OBSaltedgeLoadingEnvironment environment{user_.client,
                                                       [database] { return database; }};
        auto logic = std::make_shared<OBSaltedgeLoadTransactionsLogic>(logins, statuses_, helper,
                                                                       environment);
        auto banks = std::make_shared<OBSaltedgeBanksLogic>(source, logins, helper, user_.client);
        auto made = OBSaltedgeBaseProvider::create<T>(session_, statuses_,
                                                      std::make_shared<OBTransactionDataManager>(),
                                                      helper, logins, logic, banks, environment);
        // Every provider made here reports to the same router and statuses, so a test has one
        // place to look whichever provider it uses.
        made->setRefreshConnectionDelegate(router_);
        made->setLoginsCache(
            std::make_shared<OBLoginsCache>(logins, session_, profile_->primaryKey()));
        return made;
    }

    // Runs the main queue and the manual clock (a quarter second a turn) until `done` holds.
    bool waitFor(const std::function<bool()>& done, double realSeconds = 60) {
        // The limit is in real time, since the manual clock is moved by this very loop. Each turn
        // sleeps at least 2 ms and adds 250 ms of manual time, so a 1 s timer needs four turns,
        // and a wait of 0.5 s covers at most 250 turns, or 62.5 manual seconds.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            fnd::RunLoop::main().runUntilIdle();
            // Checked after the queue has run and before the clock moves, so no manual time passes
            // once the condition holds.
            if (done())
                return true;
            clock_->advance(0.25);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last check, for a condition that became true during the final turn. Tests that pass
        // a predicate which is always false use the function as a plain pause that keeps the queue
        // and the clock running.
        return done();
    }

    static std::shared_ptr<banking::OBBank> bankOf(const std::string& code,
                                                   OBBankSource source = 1) {
        return banking::OBBank::bankWithBankCode(code, code, source);
    }

    // The callback link the Connect page at `page` sends the browser to.
    std::string follow(const std::string& page) {
        // Without -L curl does not follow the redirect but prints its target. That is what is
        // needed here, because the target uses the app's own URL scheme, which curl could not
        // open. A page that does not redirect gives an empty string.
        return testing::commandOutput("curl -s -o /dev/null -w '%{redirect_url}' --cacert '" +
                                      server_->caFile() + "' '" + page + "'");
    }

    // A bank connected through the provider: the page followed, its callback handed back, the
    // connection fetched until ready. Answers the connection id ("" on failure).
    std::string connect(const std::shared_ptr<OBSaltedgeBaseProvider>& through,
                        const std::string& code, OBBankSource source = 1) {
        // The delegate hears two things in a good flow: first the page, then the fetched
        // connection. heard() above 0 therefore means the page or an early failure, and above 1
        // means the callback has been dealt with.
        auto delegate = std::make_shared<ConnectDelegate>();
        through->connectBankWithBank(bankOf(code, source), delegate);
        if (!waitFor([&] { return delegate->heard() > 0; }))
            return "";
        if (delegate->pages.empty()) {
            ADD_FAILURE() << "no page: " << codeOf(delegate->failure);
            return "";
        }
        // Kept for the log test, which needs the token of the page that was opened.
        lastPage_ = delegate->pages.front();
        through->openUrlWithUrl(follow(lastPage_), std::nullopt);
        if (!waitFor([&] { return delegate->heard() > 1; }))
            return "";
        std::lock_guard lock(delegate->mutex);
        // A flow that ended in a failure has no connection, so it gives the same empty id as a
        // timeout. Callers assert that the id is not empty.
        return delegate->connection && delegate->connection->identifier
                   ? *delegate->connection->identifier
                   : "";
    }

    // Starts a new attempt of the connection at its script's first stage, as the callback of a
    // refresh page does.
    void restartAttempt(const std::string& id) {
        // A next refresh 60 seconds in the past makes the connection due, so that the relay agrees
        // to open a refresh page for it.
        ASSERT_TRUE(control("/connection", nlohmann::json{{"identity", identity()},
                                                          {"connection_id", id},
                                                          {"nextRefreshSeconds", -60}}
                                               .dump()));
        std::optional<std::string> page;
        bool answered = false;
        direct_->refreshConnection(id, nullptr,
                                   [&](const std::optional<std::string>& url, const auto&) {
                                       page = url;
                                       answered = true;
                                   });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        // The callback also answers when no page could be had, and then the url is empty. Being
        // answered is not enough to go on.
        ASSERT_TRUE(page);
        // Following the page is what starts the attempt. The link it returns must name the same
        // connection, or the test would go on with a different one.
        ASSERT_NE(follow(*page).find("connection_id=" + id), std::string::npos);
    }

    bool control(const std::string& path, const std::string& body) {
        // Changes the relay's state directly, past the provider. The result is returned as well as
        // expected, so a caller can stop its test with ASSERT_TRUE when later steps depend on the
        // change.
        const auto reply = server_->control("POST", "/banking" + path, body);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.status == 200;
    }
    std::string identity() const { return user_.credentials->identityId(); }

    // The bank's accounts as the provider lists them, each bound to a new ledger account.
    std::vector<std::shared_ptr<Balance>> bindAccounts(
        const std::shared_ptr<OBSaltedgeBaseProvider>& through, const std::string& code) {
        std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> listed;
        bool answered = false;
        through->loadAccountsWithBank(bankOf(code), false, [&](const auto& accounts, const auto&) {
            listed = accounts;
            answered = true;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }));
        std::vector<std::shared_ptr<Balance>> bound;
        for (const auto& account :
             listed.value_or(std::vector<std::shared_ptr<banking::OBAccount>>{})) {
            // The counter runs on across calls, so keys stay unique when the same bank is bound
            // twice: a first call for three accounts uses acct-1 to acct-3, and the next one
            // starts at acct-4.
            auto ledger = addAccount(
                "acct-" + std::to_string(++bound_) + "-" + account->identifier().value_or(""),
                account->balanceType(), 0);
            // The link to the bank's account is saved with the ledger account, so the edit has to
            // follow the setter.
            ledger->setOnlineAccount(account);
            EXPECT_TRUE(balances->editObject(ledger).ok());
            bound.push_back(ledger);
        }
        // Connecting alone only caches the id. This step stores it for the profile, and a load
        // that starts at the second stage ends with connectionNotFound without it.
        through->bankUsedWithBank(bankOf(code), profile_);
        return bound;
    }

    std::shared_ptr<OBLoadTransactionsData> request(
        const std::vector<std::shared_ptr<Balance>>& accounts, const std::string& code,
        std::shared_ptr<OBTransactionsDelegate> requester = nullptr) {
        // Without a requester the load can be followed only through the router and the statuses,
        // which is enough for the tests that never let it finish.
        return std::make_shared<OBLoadTransactionsData>(bankOf(code), accounts, profile_, false,
                                                        std::move(requester), false);
    }

    // Declared before the server, so that it is also destroyed after it if TearDown did not reset
    // the two.
    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::shared_ptr<fnd::ManualClock> clock_;
    testing::CloudTestUser user_;
    std::shared_ptr<testing::FixedAccountSession> session_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<RouterRecorder> router_;
    std::shared_ptr<Statuses> statuses_;
    std::shared_ptr<SaltedgeProvider> direct_;
    std::string lastPage_;
    int bound_ = 0;
};

TEST_P(SaltedgeProviderOnRelayTest, ConnectOpensASessionThenReconnectsTheListedConnection) {
    const auto id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    // The ready connection's id is cached under its bank, not yet stored for the profile.
    EXPECT_EQ(direct_->connectionWithBank(bankOf(kThree)), id);
    EXPECT_FALSE(direct_->isBankConnectedForBank(bankOf(kThree), profile_));

    // The relay now lists the bank: a second connect reconnects it instead of making another.
    direct_->cancelConnectBankWithBank(bankOf(kThree));
    // Marks the end of the request log, so that the counts below leave out what the first connect
    // sent.
    const auto before = server_->requestLogEnd();
    auto delegate = std::make_shared<ConnectDelegate>();
    direct_->connectBankWithBank(bankOf(kThree), delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->heard() > 0; }));
    ASSERT_EQ(delegate->pages.size(), 1u) << codeOf(delegate->failure);
    EXPECT_EQ(server_->requestsTo("/api/ob/session-reconnect", before), 1);
    // This can be 0 only if requestsTo compares whole paths, since /api/ob/session is also the
    // beginning of the reconnect path counted above.
    EXPECT_EQ(server_->requestsTo("/api/ob/session", before), 0);
    // The callback has not been opened yet, and the cancel above dropped the cached id, so this
    // one comes from the relay's list.
    EXPECT_EQ(direct_->connectionWithBank(bankOf(kThree)), id);
    // The reconnect page returns the same connection.
    direct_->openUrlWithUrl(follow(delegate->pages.front()), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return delegate->heard() > 1; }));
    ASSERT_TRUE(delegate->connection);
    EXPECT_EQ(delegate->connection->identifier, id);
}

TEST_P(SaltedgeProviderOnRelayTest, ACustomerTheRelayDoesNotKnowGetsANewSession) {
    // The first session makes the customer; before it the list answers CustomerNotFound.
    const auto before = server_->requestLogEnd();
    auto delegate = std::make_shared<ConnectDelegate>();
    direct_->connectBankWithBank(bankOf(kThree), delegate);
    ASSERT_TRUE(waitFor([&] { return delegate->heard() > 0; }));
    EXPECT_EQ(delegate->pages.size(), 1u) << codeOf(delegate->failure);
    // The list is asked once. Its CustomerNotFound answer leads straight to a new session and is
    // not passed to the delegate as a failure.
    EXPECT_EQ(server_->requestsTo("/api/ob/connections", before), 1);
    EXPECT_EQ(server_->requestsTo("/api/ob/session", before), 1);
}

TEST_P(SaltedgeProviderOnRelayTest, ThePartnersProviderConnectsThroughLeadSessions) {
    // The partners provider is built with source 2, and its banks must carry the same source,
    // which is why bankOf and connect are given it too.
    const auto partners = make<SaltedgePartnersProvider>(2);
    const auto before = server_->requestLogEnd();
    const auto id = connect(partners, "partnerbank_xf", 2);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(server_->requestsTo("/api/ob/lead-session", before), 1);
    EXPECT_EQ(partners->connectionWithBank(bankOf("partnerbank_xf", 2)), id);
    EXPECT_FALSE(partners->isMarkTransactionAsDuplicateSupported());
}

// Opens each kind of callback link by hand and checks what the flow hears, how many fetches follow
// and what ends up in the cache. An error_class wins even with a connection id beside it, and a
// link with neither counts as a failure.
TEST_P(SaltedgeProviderOnRelayTest, CallbackLinks) {
    const auto id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    const std::string scheme = direct_->customUrlScheme();
    ASSERT_EQ(scheme, "orvane-saltedge");
    struct Row {
        const char* name;
        std::string link;
        bool flowWaits;
        int64_t failure;  // -1: none
        int fetches;
    };
    const std::vector<Row> rows = {
        {"error", scheme + "://localhost?error_class=InvalidCredentials", true,
         int64_t(Case::connectionDoesNotReceived), 0},
        {"error wins over id", scheme + "://localhost?error_class=X&connection_id=" + id, true,
         int64_t(Case::connectionDoesNotReceived), 0},
        {"neither", scheme + "://localhost", true, int64_t(Case::connectionDoesNotReceived), 0},
        {"id", scheme + "://localhost?connection_id=" + id, true, -1, 1},
        {"id without a waiting flow", scheme + "://localhost?connection_id=" + id, false, -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto delegate = std::make_shared<ConnectDelegate>();
        direct_->setConnectionDelegate(row.flowWaits ? delegate : nullptr);
        // Clears the id cached by the connect above or by an earlier row. Otherwise the cache
        // check at the end of the row would find it and say nothing about this link.
        direct_->cancelConnectBankWithBank(bankOf(kThree));
        const auto before = server_->requestLogEnd();
        direct_->openUrlWithUrl(row.link, std::nullopt);
        if (row.flowWaits) {
            ASSERT_TRUE(waitFor([&] { return delegate->heard() > 0; }));
        } else {
            // Nothing is expected to happen here, so there is no event to wait for. The pause
            // gives an unwanted fetch time to reach the request log.
            waitFor([] { return false; }, 0.5);
        }
        // In the row without a waiting flow the delegate was never handed over, so its failure
        // stays empty and gives -1. That row is really decided by the fetch count of 0.
        EXPECT_EQ(codeOf(delegate->failure), row.failure);
        EXPECT_EQ(server_->requestsTo("/api/ob/request-to-provider/a", before), row.fetches);
        // Only a fetched ready connection enters the cache.
        EXPECT_EQ(direct_->connectionWithBank(bankOf(kThree)).has_value(),
                  row.failure == -1 && row.fetches == 1);
    }
}

TEST_P(SaltedgeProviderOnRelayTest,
       AConnectionStillInProgressIsFetchedElevenTimesThenJudgedByItsStatus) {
    const auto id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    for (const char* status : {"inactive", "active"}) {
        SCOPED_TRACE(status);
        // Thirty stages are far more than the eleven fetches, so the provider gives up before the
        // script reaches its end.
        std::vector<std::string> names(30, "fetch_recent");
        nlohmann::json stages = {{"names", names}, {"result", "success"}, {"status", status}};
        ASSERT_TRUE(control(
            "/connection",
            nlohmann::json{{"identity", identity()}, {"connection_id", id}, {"stages", stages}}
                .dump()));
        // An attempt starts at the first stage of the script, so the new stages have to be in
        // place before it.
        restartAttempt(id);
        // Set again once the attempt is running, so that the status judged at the end is this
        // row's, whatever starting the attempt did to it.
        ASSERT_TRUE(control(
            "/connection",
            nlohmann::json{{"identity", identity()}, {"connection_id", id}, {"status", status}}
                .dump()));
        const auto before = server_->requestLogEnd();
        auto delegate = std::make_shared<ConnectDelegate>();
        direct_->fetchConnection(std::optional<std::string>(id), delegate, 0);
        ASSERT_TRUE(waitFor([&] { return delegate->heard() > 0; }, 120));
        EXPECT_EQ(server_->requestsTo("/api/ob/request-to-provider/a", before), 11);
        // Running out of fetches is not a failure in itself: an active connection is still handed
        // over, while an inactive one ends with connectionInactive.
        EXPECT_EQ(codeOf(delegate->failure),
                  std::string(status) == "active" ? -1 : int64_t(Case::connectionInactive));
    }
}

TEST_P(SaltedgeProviderOnRelayTest, TheOnlineBankingLogAfterAConnectHoldsNoPageToken) {
    // Leaves only the two configurators below writing, so the files hold what the app's own
    // logging setup produces.
    LogFramework::sharedInstance().removeAllLoggers();
    OVLogService::sharedInstance().configureLoggers(
        {std::make_shared<OVDefaultLoggerConfigurator>(),
         std::make_shared<OVOnlineBankingLoggerConfigurator>()});
    const auto id = connect(direct_, kThree);
    // Entries may still be waiting to be written, and the files are read directly below.
    LogFramework::sharedInstance().flush();
    ASSERT_FALSE(id.empty());
    const auto token = lastPage_.substr(lastPage_.find("token=") + 6);
    // Guards the search at the end: an empty token would be found in any text, and a very short
    // one could turn up by chance.
    ASSERT_GE(token.size(), 32u);
    std::string everything;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(fnd::Sandbox::caches() / "Logs")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        everything += std::string(std::istreambuf_iterator<char>(in), {});
    }
    LogFramework::sharedInstance().removeAllLoggers();
    // Shows that the session line did reach the log. Without it, a log that was empty or written
    // elsewhere would pass the token check too.
    EXPECT_NE(everything.find("Create session. Redirect url: "), std::string::npos);
    EXPECT_EQ(everything.find(token), std::string::npos);
    // Nor the callback link's query.
    EXPECT_NE(everything.find("open url: orvane-saltedge://localhost"), std::string::npos);
    EXPECT_EQ(everything.find("connection_id="), std::string::npos);
}

// ---- loads ----

TEST_P(SaltedgeProviderOnRelayTest,
       ALoadWithoutAStoredIdActivatesTheConnectionThenLoadsEveryAccount) {
    const auto id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    auto accounts = bindAccounts(direct_, kThree);
    ASSERT_EQ(accounts.size(), 3u);
    // Forget the stored id: the load finds the connection at the relay again.
    OBLoginsDataManagerV2(OVUserDefaults::standardUserDefaults(), "Saltedge")
        .removeConnectionIds(kThree, profile_->primaryKey(), user_.userId);
    // The id was removed through a second manager over the same defaults and key. This shows that
    // the provider sees the removal, so the load really starts without an id.
    ASSERT_FALSE(direct_->isBankConnectedForBank(bankOf(kThree), profile_));
    // The next refresh is 86400 seconds away, a whole day, so the load has no reason to ask for a
    // refresh page.
    ASSERT_TRUE(control("/connection", nlohmann::json{{"identity", identity()},
                                                      {"connection_id", id},
                                                      {"nextRefreshSeconds", 86400}}
                                           .dump()));
    auto requester = std::make_shared<Requester>();
    direct_->loadTransactionsWithData(request(accounts, kThree, requester));
    ASSERT_TRUE(waitFor([&] { return requester->ended.load() > 0; }, 120));
    EXPECT_EQ(requester->code.load(), -1);
    // The load stored the id it found at the relay, so the bank counts as connected for the
    // profile again.
    EXPECT_TRUE(direct_->isBankConnectedForBank(bankOf(kThree), profile_));
    // Refreshing once found, again after the migration list; the connection was fresh, so the
    // router was released without a page.
    const auto seen = statuses_->of(accounts[0]->primaryKey());
    // Two refresh statuses and the end are the least there can be. The loading statuses between
    // them are not fixed here, so only both ends of the list are checked.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, OBLoadTransactionsStatus::refreshConnection);
    EXPECT_EQ(seen[1].first, OBLoadTransactionsStatus::refreshConnection);
    EXPECT_EQ(seen.back(), std::make_pair(OBLoadTransactionsStatus::ended, int64_t(-1)));
    EXPECT_EQ(router_->released, 1);
    EXPECT_TRUE(router_->pages.empty() && router_->cancels.empty());
}

// Each row takes one way out of the first stage: cancelled because no connection exists, cancelled
// because the bank must migrate, paused on a refresh page, or released to go on. The arrange step,
// where there is one, puts the relay in the state that leads there.
TEST_P(SaltedgeProviderOnRelayTest, StageOneEndsOrPausesAsTheConnectionAsks) {
    struct Row {
        const char* name;
        const char* bank;
        std::function<void(const std::string& id)> arrange;
        int64_t cancelled;  // -1: not cancelled
        bool page;
        bool released;
    };
    const std::vector<Row> rows = {
        {"no connection at the relay", "fakebank_oauth_xf", nullptr,
         int64_t(Case::connectionNotFound), false, false},
        {"bank to migrate", "fakebank_old_xf", nullptr, int64_t(Case::needsMigrateToBank), false,
         false},
        {"refresh due: the page", kThree,
         [&](const std::string& id) {
             control("/connection", nlohmann::json{{"identity", identity()},
                                                   {"connection_id", id},
                                                   {"nextRefreshSeconds", -60}}
                                        .dump());
         },
         -1, true, false},
        {"refresh refused as too early: skipped", kThree,
         [&](const std::string& id) {
             // Due for refresh as in the row before, so that the provider does try to refresh and
             // meets the refusal set up next.
             control("/connection", nlohmann::json{{"identity", identity()},
                                                   {"connection_id", id},
                                                   {"nextRefreshSeconds", -60}}
                                        .dump());
             server_->control("POST", "/banking/faults",
                              nlohmann::json{{"identity", identity()},
                                             {"kind", "provider-error"},
                                             {"call", "/ob/session-refresh"},
                                             {"class", "ConnectionCannotBeRefreshed"},
                                             {"message", "too early"}}
                                  .dump());
         },
         -1, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The router is shared by all rows, so a result left by the last one would make settled()
        // true at once.
        router_->pages.clear();
        router_->cancels.clear();
        router_->released = 0;
        std::string id;
        std::vector<std::shared_ptr<Balance>> accounts;
        // This row needs a bank the relay has no connection for, so it skips the connect flow and
        // takes a ledger account made by the test support.
        if (std::string(row.bank) != "fakebank_oauth_xf") {
            // Two rows use the same bank. Cancelling drops the id left from the earlier one, so
            // this row goes through the whole connect flow again.
            direct_->cancelConnectBankWithBank(bankOf(row.bank));
            id = connect(direct_, row.bank);
            ASSERT_FALSE(id.empty());
            accounts = bindAccounts(direct_, row.bank);
        } else {
            accounts = {boundAccount("oauth", Balance::kCashFlow, 1)};
        }
        ASSERT_FALSE(accounts.empty());
        if (row.arrange)
            row.arrange(id);
        const auto data = request(accounts, row.bank);
        direct_->loadTransactionsWithData(data);
        ASSERT_TRUE(waitFor([&] { return router_->settled(); }));
        // Keeps things running a little longer after the first outcome, so that a second one, such
        // as a release after a page, would be recorded and fail the counts below.
        waitFor([] { return false; }, 0.3);
        direct_->cancelAllOperations();
        EXPECT_EQ(router_->cancels.empty() ? -1 : router_->cancels.front(), row.cancelled);
        EXPECT_EQ(router_->pages.size(), row.page ? 1u : 0u);
        // The request is marked as refreshed exactly when a page was sent. The second stage uses
        // the mark to judge a partial fetch.
        EXPECT_EQ(data->isRefreshPerformed(), row.page);
        EXPECT_EQ(router_->released, row.released ? 1 : 0);
        if (row.page) {
            EXPECT_EQ(router_->pages.front().find("/connect/start?token="),
                      router_->pages.front().find("/connect"));
        }
    }
}

TEST_P(SaltedgeProviderOnRelayTest, StageTwoWithoutAStoredIdEndsTheLoad) {
    const auto account = boundAccount("unconnected", Balance::kCashFlow, 1);
    auto requester = std::make_shared<Requester>();
    // Enters at the second stage directly, so the missing id is met there and not by the first
    // stage, which would look for the connection at the relay.
    direct_->continueLoadTransactionsWithData(request({account}, "fakebank_xf", requester));
    ASSERT_TRUE(waitFor([&] { return requester->ended.load() > 0; }));
    EXPECT_EQ(requester->code.load(), int64_t(Case::connectionNotFound));
    // The whole list is compared: the account gets the end and nothing before it, so no loading
    // was shown.
    EXPECT_EQ(statuses_->of(account->primaryKey()),
              (std::vector<std::pair<OBLoadTransactionsStatus, int64_t>>{
                  {OBLoadTransactionsStatus::ended, int64_t(Case::connectionNotFound)}}));
}

// Each row stores the two flags, runs the second stage on a bank whose fetch is partial and checks
// the flags afterwards. In these rows the load goes on only if the last fetch was partial too and
// either the always flag is set or a refresh was just done. With 1,0,1 it goes on and sets the
// always flag; with 1,0,0 it stops and leaves that flag off.
TEST_P(SaltedgeProviderOnRelayTest, PartialFetchesFollowTheTwoFlags) {
    const auto id = connect(direct_, "fakebank_partial_xf");
    ASSERT_FALSE(id.empty());
    const auto accounts = bindAccounts(direct_, "fakebank_partial_xf");
    ASSERT_FALSE(accounts.empty());
    // Not the manager the provider holds, yet it sets what the provider reads and reads what it
    // writes, so the flags live in storage shared by both.
    OBTransactionDataManager flags;
    struct Row {
        bool last, always, refreshed;
        bool goesOn;
        bool lastAfter, alwaysAfter;
    };
    const std::vector<Row> rows = {
        {false, false, false, false, true, false}, {false, true, true, false, true, true},
        {true, true, false, true, true, true},     {true, false, true, true, true, true},
        {true, false, false, false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.last << row.always << row.refreshed);
        flags.saveLastPartial(row.last, "fakebank_partial_xf", 1, profile_->primaryKey());
        flags.saveAlwaysPartial(row.always, "fakebank_partial_xf", 1, profile_->primaryKey());
        // A new attempt for this observation.
        restartAttempt(id);
        const auto key = accounts[0]->primaryKey();
        // The statuses pile up over the rows, so the wait looks for one more end than there was
        // before this load.
        const auto endedBefore = statuses_->endedCount(key);
        auto requester = std::make_shared<Requester>();
        const auto data = request(accounts, "fakebank_partial_xf", requester);
        data->setIsRefreshPerformed(row.refreshed);
        direct_->continueLoadTransactionsWithData(data);
        ASSERT_TRUE(waitFor([&] { return statuses_->endedCount(key) > endedBefore; }, 120));
        const auto seen = statuses_->of(key);
        const bool loaded = std::any_of(seen.begin(), seen.end(), [](const auto& entry) {
            return entry.first == OBLoadTransactionsStatus::loadingTranactions;
        });
        if (row.goesOn) {
            ASSERT_TRUE(waitFor([&] { return requester->ended.load() > 0; }, 120));
        }
        EXPECT_EQ(seen.back().second == int64_t(Case::partialFetchConnection), !row.goesOn);
        // The history still holds the loading statuses of earlier rows, while the requester is new
        // in each row. Requiring both ties the result to this load.
        EXPECT_EQ(loaded && requester->ended.load() > 0, row.goesOn);
        EXPECT_EQ(flags.isLastPartialForBank("fakebank_partial_xf", 1, profile_->primaryKey()),
                  row.lastAfter);
        EXPECT_EQ(flags.isAlwaysPartialForBank("fakebank_partial_xf", 1, profile_->primaryKey()),
                  row.alwaysAfter);
    }
}

// Two loads of one bank, covering three accounts between them, wait on a connection that does not
// finish. Cancelling has to end each account once, with operationsCancelled.
TEST_P(SaltedgeProviderOnRelayTest, CancellingEndsEachWaitingLoadOnce) {
    const auto id = connect(direct_, kThree);
    ASSERT_FALSE(id.empty());
    const auto accounts = bindAccounts(direct_, kThree);
    ASSERT_EQ(accounts.size(), 3u);
    // A connection that stays in progress keeps both loads waiting.
    nlohmann::json stages = {{"names", std::vector<std::string>(200, "fetch_recent")},
                             {"result", "success"}};
    ASSERT_TRUE(
        control("/connection",
                nlohmann::json{{"identity", identity()}, {"connection_id", id}, {"stages", stages}}
                    .dump()));
    restartAttempt(id);
    direct_->continueLoadTransactionsWithData(request({accounts[0]}, kThree));
    direct_->continueLoadTransactionsWithData(request({accounts[1], accounts[2]}, kThree));
    // Checked before the queue runs again, so both tasks must be registered by the time the calls
    // return, one for each load.
    ASSERT_EQ(direct_->observeConnectionTasks().size(), 2u);
    // Lets the observers get under way, so that the cancel meets running work and not only tasks
    // that have just been queued.
    waitFor([] { return false; }, 0.5);
    direct_->cancelAllOperations();
    EXPECT_TRUE(direct_->observeConnectionTasks().empty());
    // The stopped observers report later; that changes nothing.
    waitFor([] { return false; }, 2);
    for (const auto& account : accounts) {
        // Comparing the whole list catches a second end from a late observer as well as a missing
        // one.
        EXPECT_EQ(statuses_->of(account->primaryKey()),
                  (std::vector<std::pair<OBLoadTransactionsStatus, int64_t>>{
                      {OBLoadTransactionsStatus::ended, int64_t(Case::operationsCancelled)}}));
    }
}

// Runs every test above once for each store. The name also becomes part of the test user's name,
// as in salt3-sqlite.
INSTANTIATE_TEST_SUITE_P(Stores, SaltedgeProviderOnRelayTest,
                         ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
