// The first stage of 100 queued loads of a connected fixture bank through the Salt Edge
// provider (the stored id, the bank record "Providers/Show", the connection "Connection/Show",
// then the refresh session, which the relay answers as too early: no page, the router is
// released), one load at a time as the router's queue hands them on; against the same three
// relay calls sent alone through the same client in the same order, in the same run, to the
// same orvane-cloud, in alternating blocks. "ratio" is the provider's time over the calls' (the
// goal is 1.5 or less). The loads' accounts name another bank, so the second stage ends at once
// and nothing but the first stage is timed.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "bench/BenchMain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

// Must stay a multiple of kProviderBlock. With 100 and 10 an iteration runs 10 blocks, each of 10
// loads and then 10 triples; with 105 the integer division would still give 10 blocks and 100
// loads, while the counters at the end would divide by 105.
constexpr int kProviderLoads = 100;
// Short blocks spread a slow spell of the machine or the server over both sides, so it weighs less
// on the ratio than if all loads ran before all calls.
constexpr int kProviderBlock = 10;  // loads, or call triples, of one kind in a row
// The fixture, the bank handed to the provider and the bank request sent alone must all carry this
// same code.
constexpr const char* kProviderBenchBank = "bench_provider_xf";

double providerSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The router as the provider sees it: counts the loads it released or ended.
class BenchRouter : public orv::OBInternalRefreshConnectionDelegate {
public:
    // A page to open means the relay did not answer the refresh as too early, so the load took
    // another path than the one being timed and counts as failed.
    void refreshConnectionWithRedirectUrl(const std::shared_ptr<orv::OBLoadTransactionsData>&,
                                          const std::string&) override {
        settle(true);
    }
    // Not counted: a load that ended here would leave waitFor to run out its 60 seconds and return
    // false.
    void refreshConnectionWithLinkToken(const std::shared_ptr<orv::OBLoadTransactionsData>&,
                                        const std::string&) override {}
    void cancelLoadTransactions(const std::shared_ptr<orv::OBLoadTransactionsData>&,
                                const fnd::Error&) override {
        settle(true);
    }
    // The one callback that settles a load without marking the run as failed.
    void loadNextTransactions() override { settle(false); }

    // Waits until `count` loads settled; false when one did not end released.
    bool waitFor(int count) {
        // `count` is a running total since the router was made, not a number of new loads. The
        // caller blocks here without driving the main run loop, so the load has to settle on
        // another thread.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return settled_ >= count; });
        // Read again under the lock, because a wait that timed out arrives here too, with settled_
        // still below `count`.
        return settled_ >= count && !failed_;
    }

private:
    void settle(bool failed) {
        std::lock_guard lock(mutex_);
        ++settled_;
        // Sticky: one failed load makes this and every later waitFor return false, even when the
        // loads after it are released normally.
        failed_ = failed_ || failed;
        changed_.notify_all();
    }
    // Guards settled_ and failed_, which the provider's callbacks write and the benchmark thread
    // reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    int settled_ = 0;
    bool failed_ = false;
};

// Keeps the outcome of a connect for the benchmark to poll. `heard` turns true on every outcome;
// which one it was shows in `page` and `connection`, and a failure fills neither.
class BenchConnectDelegate : public orv::OBConnectionDelegate {
public:
    void successCreateConnectionWithConnection(
        const std::shared_ptr<orv::OVAPIOnlineBankingConnection>& made) override {
        // Stored before `heard` is raised, so that whoever waits on the flag finds the result in
        // place.
        connection = made;
        heard = true;
    }
    void failedCreateConnectionWithError(const fnd::Error&) override { heard = true; }
    void openUrlWithUrl(const std::string& url) override {
        page = url;
        heard = true;
    }
    // Serves two waits, first for the page and then for the connection, so it has to be lowered
    // between them.
    bool heard = false;
    std::string page;
    std::shared_ptr<orv::OVAPIOnlineBankingConnection> connection;
};

// Sends one request and blocks until its reply. True only when the reply is a `Reply`: a null
// reply, or one of another type, fails the cast and gives false.
template <typename Reply>
bool sendAlone(orv::OVAPIClientProtocol& client,
               std::shared_ptr<orv::OVAPIRequestProtocol> request) {
    // Shared with the callback, so the promise stays alive while set_value is still finishing on
    // another thread, even if this function has already returned.
    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    client.sendRequest(std::move(request),
                       [done](const std::shared_ptr<orv::OVAPIResponse>& reply) {
                           done->set_value(std::dynamic_pointer_cast<Reply>(reply) != nullptr);
                       });
    // Has no time limit, unlike the router's wait: a request whose callback never runs would hold
    // the benchmark here.
    return future.get();
}

void BM_SaltedgeProviderStageOne(benchmark::State& state) {
    using namespace orv;
    // Declared first and therefore destroyed last, after the server and the provider that run on
    // top of it.
    fnd::testing::TemporaryFolder sandbox;
    fnd::Sandbox::setRoot(sandbox.path());
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        // SkipWithError only marks the run as failed and does not leave the function, so a return
        // follows it here and below.
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    // A bank whose attempts finish at their second fetch.
    const nlohmann::json fixture = {
        {"banks",
         {{{"record",
            {{"id", "901"}, {"code", kProviderBenchBank}, {"name", "Provider Bench Bank"}}},
           {"stages", {{"names", {"start", "finish"}}}},
           {"accounts", {{{"name", "Bench account"}, {"balance", 1.0}}}}}}}};
    if (cloud
            .control("POST", "/banking/fixtures",
                     nlohmann::json{{"name", "provider-bench"}, {"document", fixture}}.dump())
            .status != 200) {
        state.SkipWithError("the fixture bank was refused");
        return;
    }
    orv::testing::useCloudServicesOf(cloud);
    OBSaltedgeModels::registerRecordFactories();
    OVUserDefaults::resetStandardUserDefaults();
    // The provider's environment, its banks logic and the calls sent alone all use this user's
    // client, which keeps the ratio a comparison of like with like.
    const auto user = orv::testing::cloudTestUser(cloud, "saltedge-provider-bench");
    const auto session = std::make_shared<orv::testing::FixedAccountSession>(user.userId);
    const OBSaltedgeLoadingEnvironment environment{user.client, {}};
    const OBSaltedgeHelper helper{OBSaltedgeHelper::defaultSupportedLocales(), 1};
    // One manager for the provider, the load logic, the banks logic and the logins cache, so that
    // all four work on the same stored logins.
    auto logins =
        std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Saltedge");
    auto provider = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
        session, nullptr, std::make_shared<OBTransactionDataManager>(), helper, logins,
        std::make_shared<OBSaltedgeLoadTransactionsLogic>(logins, nullptr, helper, environment),
        std::make_shared<OBSaltedgeBanksLogic>(1, logins, helper, user.client), environment);
    auto router = std::make_shared<BenchRouter>();
    provider->setRefreshConnectionDelegate(router);
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey("provider-bench");
    provider->setLoginsCache(
        std::make_shared<OBLoginsCache>(logins, session, profile->primaryKey()));
    const auto bank =
        banking::OBBank::bankWithBankCode(kProviderBenchBank, "Provider Bench Bank", 1);

    // Connected through the provider: the page, its callback, the ready connection.
    auto delegate = std::make_shared<BenchConnectDelegate>();
    provider->connectBankWithBank(bank, delegate);
    // Drives the main run loop for at most 30 seconds. A timeout and a failed connect both leave
    // `page` empty, which the next check catches.
    fnd::RunLoop::main().runUntil([&] { return delegate->heard; }, 30);
    if (delegate->page.empty()) {
        state.SkipWithError("no Connect page");
        return;
    }
    // Without this the second wait would see the flag left by the page and return at once, before
    // the connection is ready.
    delegate->heard = false;
    // curl does not follow the redirect but prints its target, which is the callback address the
    // provider expects back. The server's own CA file lets curl accept its certificate.
    const auto callback =
        fnd::testing::commandOutput("curl -s -o /dev/null -w '%{redirect_url}' --cacert '" +
                                    cloud.caFile() + "' '" + delegate->page + "'");
    provider->openUrlWithUrl(callback, std::nullopt);
    fnd::RunLoop::main().runUntil([&] { return delegate->heard; }, 60);
    // Covers a timeout, a failed connect and a connection without an identifier; the identifier is
    // dereferenced right after.
    if (!delegate->connection || !delegate->connection->identifier) {
        state.SkipWithError("the connection did not become ready");
        return;
    }
    const auto connectionId = *delegate->connection->identifier;
    provider->bankUsedWithBank(bank, profile);
    // Due for a refresh, which the relay answers as too early each time: no page.
    const auto identity = user.credentials->identityId();
    cloud.control(
        "POST", "/banking/connection",
        nlohmann::json{
            {"identity", identity}, {"connection_id", connectionId}, {"nextRefreshSeconds", -60}}
            .dump());
    // The count has to outlast the run: each load and each triple makes one refresh call, so the
    // warm-up and one iteration use 2 + 200.
    cloud.control("POST", "/banking/faults",
                  nlohmann::json{{"identity", identity},
                                 {"kind", "provider-error"},
                                 {"call", "/ob/session-refresh"},
                                 {"class", "ConnectionCannotBeRefreshed"},
                                 {"message", "too early"},
                                 {"times", 1000000}}
                      .dump());

    // The loads' accounts belong to another bank: the second stage finds no id and ends.
    OBAccountValues values;
    values.identifier = "bench-account";
    values.name = "Bench account";
    values.type = "checking";
    values.bankName = "Other";
    values.bankCode = "bench_other_xf";
    values.source = 1;
    auto account = Balance::create();
    account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    // Loads started so far, the warm-up included; it has to keep step with the router's settled
    // count.
    int loads = 0;
    auto load = [&] {
        provider->loadTransactionsWithData(std::make_shared<OBLoadTransactionsData>(
            bank, std::vector<std::shared_ptr<Balance>>{account}, profile, false, nullptr, false));
        // Waits for the load just started before another can begin, so one is in flight at a time.
        // After the warm-up the first timed load waits for a total of 2.
        return router->waitFor(++loads);
    };
    // Built once, outside the timed blocks, so the calls sent alone are not charged for preparing
    // it.
    const auto refreshParams = OBSaltedgeSessionFlow::refreshParams(*provider, connectionId);
    // The three calls in the provider's order. Each waits for its reply before the next is sent,
    // and the first failure skips the rest and makes the triple false.
    auto alone = [&] {
        return sendAlone<OVOBAPISaltedgeGetBankResponse>(
                   *user.client, std::make_shared<OVOBAPISaltedgeGetBankRequest>(
                                     "Saltedge", kProviderBenchBank)) &&
               sendAlone<OVOBAPISaltedgeGetConnectionResponse>(
                   *user.client, std::make_shared<OVOBAPISaltedgeGetConnectionRequest>(
                                     "Saltedge", connectionId)) &&
               sendAlone<OVOBAPISaltedgeSessionCommonResponse>(
                   *user.client, std::make_shared<OVOBAPISaltedgeRefreshSession>(refreshParams));
    };
    // The migration list is loaded by the first load; connections are warm on both sides.
    if (!load() || !alone()) {
        state.SkipWithError("a warm-up load or call failed");
        return;
    }

    // Both totals run on across iterations, since the counters after the loop are taken over the
    // whole run.
    double providerSeconds = 0;
    double aloneSeconds = 0;
    for (auto _ : state) {
        const double before = providerSeconds;
        for (int block = 0; block < kProviderLoads / kProviderBlock; ++block) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kProviderBlock; ++i) {
                if (!load()) {
                    state.SkipWithError("a load did not release the router");
                    return;
                }
            }
            providerSeconds += providerSecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kProviderBlock; ++i) {
                if (!alone()) {
                    state.SkipWithError("a call alone failed");
                    return;
                }
            }
            aloneSeconds += providerSecondsSince(start);
        }
        // Reports this iteration's share of the provider's time alone; the triples' time shows
        // only in the counters.
        state.SetIterationTime(providerSeconds - before);
    }
    provider->cancelAllOperations();
    // For example 3.0 s of loads against 2.5 s of triples gives 1.2. A zero denominator gives 0
    // instead of a division by zero.
    state.counters["ratio"] = aloneSeconds > 0 ? providerSeconds / aloneSeconds : 0;
    // Total seconds to milliseconds per load: 2.5 s over 100 loads in one iteration is 25 ms.
    state.counters["provider_ms_per_load"] =
        providerSeconds * 1e3 / (kProviderLoads * state.iterations());
    state.counters["alone_ms_per_triple"] =
        aloneSeconds * 1e3 / (kProviderLoads * state.iterations());
}
// Manual time makes the library use the value given to SetIterationTime instead of the loop's wall
// time, which would include the triples. The fixed single iteration keeps it from repeating the
// 100 loads to reach a minimum time.
BENCHMARK(BM_SaltedgeProviderStageOne)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(saltedge_provider_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
