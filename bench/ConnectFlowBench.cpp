// The headless connect flow of a new Salt Edge bank as the screens run it: the bank list's
// connect through the router (the connection list, the bank record, the new session), the
// Connect page view model shown the page (the page read, its callback handed to the view
// model), the connection fetched until finished (an attempt of three stages: one answer in
// progress, the next 5 s later on the virtual clock, finished), the activation, and the account
// list's accounts through the router. Against the same relay calls sent alone through the same
// client in the same order for another new bank, in the same run, to the same orvane-cloud, in
// alternating blocks. "ratio" is the flow's time over the calls' (the goal is 1.5 or less);
// "calls_flow" and "calls_alone" are the relay requests each sent per connect, which must agree.
// The virtual clock moves only while no call is on its way, so its seconds cost no real time.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "bench/BenchMain.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kConnectBlocks = 5;
constexpr int kConnectBlock = 4;  // connects, or call sequences, of one kind in a row
constexpr int kConnectBanks = 2 * kConnectBlocks * kConnectBlock + 2;

double connectSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string connectBankCode(int index) {
    return "bench_connect_" + std::to_string(index) + "_xf";
}

// The client the provider and the calls alone share, counting the calls on their way.
class CountingClient : public orv::OVAPIClientProtocol {
public:
    explicit CountingClient(std::shared_ptr<orv::OVAPIClientProtocol> inner)
        : inner_(std::move(inner)) {}
    void sendRequest(const std::shared_ptr<orv::OVAPIRequestProtocol>& request,
                     orv::OVAPICompletion completion) override {
        ++inFlight_;
        inner_->sendRequest(request, [this, completion](const auto& reply) {
            completion(reply);
            --inFlight_;
        });
    }
    std::shared_ptr<orv::OVAPIClientDelegate> delegate() const override {
        return inner_->delegate();
    }
    void setDelegate(const std::shared_ptr<orv::OVAPIClientDelegate>& delegate) override {
        inner_->setDelegate(delegate);
    }
    int inFlight() const { return inFlight_; }

private:
    std::shared_ptr<orv::OVAPIClientProtocol> inner_;
    std::atomic<int> inFlight_{0};
};

// Where a page's link leads: the Location of its redirect (the page is read, not followed).
std::string pageRedirect(const std::string& url, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        return "";
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                     +[](char*, size_t size, size_t count, void*) { return size * count; });
    std::string location;
    if (curl_easy_perform(curl) == CURLE_OK) {
        char* redirect = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) {
            location = redirect;
        }
    }
    curl_easy_cleanup(curl);
    return location;
}

std::string queryValue(const std::string& url, const std::string& key) {
    const auto at = url.find(key + "=");
    if (at == std::string::npos) {
        return "";
    }
    const auto start = at + key.size() + 1;
    return url.substr(start, url.find('&', start) - start);
}

// The bank list as the connect's delegate: keeps the page address.
class BenchBankList : public orv::OBConnectionDelegate {
public:
    void successCreateConnectionWithConnection(
        const std::shared_ptr<orv::OVAPIOnlineBankingConnection>&) override {}
    void failedCreateConnectionWithError(const fnd::Error&) override { failed = true; }
    void openUrlWithUrl(const std::string& url) override { page = url; }
    std::string page;
    bool failed = false;
};

// The Connect page screen: reads each page it is given and hands its link to the view model,
// as the web view does; notes the account list.
class BenchConnectPage : public orv::OBSaltedgeLoginViewModelUIDelegate {
public:
    explicit BenchConnectPage(std::string caFile) : caFile_(std::move(caFile)) {}
    void openUrlWithRedirectUrl(const std::string& url) override {
        const auto link = pageRedirect(url, caFile_);
        if (const auto model = viewModel.lock(); model && !link.empty()) {
            model->didHandleRequestUrl(link);
        }
    }
    void openUrlInExternalAppWithRedirectUrl(const std::string&) override {}
    bool canGoBack() override { return false; }
    void goBack() override {}
    void stopLoading() override {}
    void performAccountList() override { accountList = true; }
    void baseViewModelUIDelegateStartActivity() override {}
    void baseViewModelUIDelegateStopActivity() override {}
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<orv::OVAlertModel>&) override {
        failed = true;
    }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string&) override { failed = true; }

    std::weak_ptr<orv::OBSaltedgeBaseLoginViewModel> viewModel;
    bool accountList = false;
    bool failed = false;

private:
    std::string caFile_;
};

template <typename Reply>
std::shared_ptr<Reply> sendAlone(orv::OVAPIClientProtocol& client,
                                 std::shared_ptr<orv::OVAPIRequestProtocol> request) {
    auto done = std::make_shared<std::promise<std::shared_ptr<Reply>>>();
    auto future = done->get_future();
    client.sendRequest(std::move(request),
                       [done](const std::shared_ptr<orv::OVAPIResponse>& reply) {
                           done->set_value(std::dynamic_pointer_cast<Reply>(reply));
                       });
    return future.get();
}

void BM_SaltedgeConnectFlow(benchmark::State& state) {
    using namespace orv;
    fnd::testing::TemporaryFolder sandbox;
    fnd::Sandbox::setRoot(sandbox.path());
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    // New banks of three accounts whose attempts finish at their second fetch.
    nlohmann::json banks = nlohmann::json::array();
    for (int index = 0; index < kConnectBanks; ++index) {
        nlohmann::json accounts = nlohmann::json::array();
        for (const char* name : {"Checking", "Savings", "Card"}) {
            accounts.push_back({{"name", name}, {"balance", 10.0}});
        }
        banks.push_back({{"record",
                          {{"id", std::to_string(7000 + index)},
                           {"code", connectBankCode(index)},
                           {"name", "Connect Bench Bank " + std::to_string(index)}}},
                         {"stages", {{"names", {"start", "fetching", "finish"}}}},
                         {"accounts", accounts}});
    }
    if (cloud
            .control("POST", "/banking/fixtures",
                     nlohmann::json{{"name", "connect-bench"},
                                    {"document", {{"banks", banks}}}}
                         .dump())
            .status != 200) {
        state.SkipWithError("the fixture banks were refused");
        return;
    }
    orv::testing::useCloudServicesOf(cloud);
    OBSaltedgeModels::registerRecordFactories();
    OVUserDefaults::resetStandardUserDefaults();
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date::now());
    fnd::Clock::install(clock);
    const auto user = orv::testing::cloudTestUser(cloud, "saltedge-connect-bench");
    const auto client = std::make_shared<CountingClient>(user.client);
    const auto session = std::make_shared<orv::testing::FixedAccountSession>(user.userId);
    const OBSaltedgeLoadingEnvironment environment{client, {}};
    const OBSaltedgeHelper helper{OBSaltedgeHelper::defaultSupportedLocales(), 1};
    auto logins =
        std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Saltedge");
    auto provider = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
        session, nullptr, std::make_shared<OBTransactionDataManager>(), helper, logins,
        std::make_shared<OBSaltedgeLoadTransactionsLogic>(logins, nullptr, helper, environment),
        std::make_shared<OBSaltedgeBanksLogic>(1, logins, helper, client), environment);
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey("connect-bench");
    provider->setLoginsCache(
        std::make_shared<OBLoginsCache>(logins, session, profile->primaryKey()));
    const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{provider};
    auto router = std::make_shared<OBCommonProvidersLogic>(
        providers, std::make_shared<OBBanksLogic>(providers),
        std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
    provider->setRefreshConnectionDelegate(router);
    auto manager = std::make_shared<OBConfigurationManager>(nullptr);
    manager->setObProvidersLogic(router);

    // Runs the main queue until `done`; the virtual clock moves on only while no call is on its
    // way (then only a delayed task can go on).
    auto drive = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            fnd::RunLoop::main().runUntil([&] { return done() || client->inFlight() == 0; }, 30);
            fnd::RunLoop::main().runUntilIdle();
            if (!done() && client->inFlight() == 0) {
                clock->advance(0.5);
            }
        }
        return done();
    };
    int nextBank = 0;
    int callsFlow = 0;
    int callsAlone = 0;
    auto connect = [&] {
        // The relay stamps attempts by its real clock in whole seconds; a page judged on a
        // virtual clock ahead of it would count as left before the connect.
        clock->setNow(fnd::Date(std::floor(fnd::Date::now().timeIntervalSince1970()) - 30));
        const auto bank = banking::OBBank::bankWithBankCode(connectBankCode(nextBank),
                                                            "Connect Bench Bank", 1);
        ++nextBank;
        const auto before = cloud.requestLogEnd();
        auto list = std::make_shared<BenchBankList>();
        router->connectBankWithBank(bank, list);
        if (!drive([&] { return !list->page.empty() || list->failed; }) || list->failed) {
            return false;
        }
        auto page = std::make_shared<BenchConnectPage>(cloud.caFile());
        auto model = std::make_shared<OBSaltedgeLoginViewModel>(
            bank, list->page, manager, provider,
            std::shared_ptr<OBSaltedgeLoginViewModelDelegate>());
        std::static_pointer_cast<OBSaltedgeBaseLoginViewModel>(model)->setOpenProfileSource(
            [profile] { return profile; });
        model->setLoginViewModelUIDelegate(page);
        page->viewModel = model;
        model->startConnect();
        if (!drive([&] { return page->accountList || page->failed; }) || page->failed) {
            return false;
        }
        std::optional<size_t> listed;
        router->loadAccountsWithBank(bank, [&](const auto& accounts, const auto&) {
            listed = accounts ? accounts->size() : 0;
        });
        if (!drive([&] { return listed.has_value(); }) || listed != 3u) {
            return false;
        }
        callsFlow = int(cloud.requestLogEnd() - before);
        return true;
    };
    auto alone = [&] {
        const std::string code = connectBankCode(nextBank);
        ++nextBank;
        const auto before = cloud.requestLogEnd();
        sendAlone<OVOnlineBankingAPIGetConnectionsResponse>(
            *client, std::make_shared<OVOnlineBankingAPIGetConnectionsRequest>("Saltedge"));
        if (!sendAlone<OVOBAPISaltedgeGetBankResponse>(
                *client, std::make_shared<OVOBAPISaltedgeGetBankRequest>("Saltedge", code))) {
            return false;
        }
        const auto session = sendAlone<OVOBAPISaltedgeSessionCommonResponse>(
            *client, std::make_shared<OVOBAPISaltedgeCreateSession>(
                         OBSaltedgeSessionFlow::sessionParams(*provider, code)));
        const std::optional<std::string> address = session ? session->redirectUrl() : std::nullopt;
        if (!address) {
            return false;
        }
        const auto connectionId = queryValue(pageRedirect(*address, cloud.caFile()), "connection_id");
        for (int fetch = 0; fetch < 2; ++fetch) {
            if (!sendAlone<OVOBAPISaltedgeGetConnectionResponse>(
                    *client,
                    std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId))) {
                return false;
            }
        }
        if (!sendAlone<OVOBAPISaltedgeGetAccountsResponse>(
                *client, std::make_shared<OVOBAPISaltedgeGetAccountsRequest>("Saltedge", connectionId))) {
            return false;
        }
        callsAlone = int(cloud.requestLogEnd() - before);
        return true;
    };
    // One of each first: the customer exists from here on, connections are warm on both sides.
    if (!connect() || !alone()) {
        state.SkipWithError("a warm-up connect or call sequence failed");
        fnd::Clock::install(nullptr);
        return;
    }

    double flowSeconds = 0;
    double aloneSeconds = 0;
    for (auto _ : state) {
        const double before = flowSeconds;
        for (int block = 0; block < kConnectBlocks; ++block) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kConnectBlock; ++i) {
                if (!connect()) {
                    state.SkipWithError("a connect did not reach its account list");
                    fnd::Clock::install(nullptr);
                    return;
                }
            }
            flowSeconds += connectSecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kConnectBlock; ++i) {
                if (!alone()) {
                    state.SkipWithError("a call sequence alone failed");
                    fnd::Clock::install(nullptr);
                    return;
                }
            }
            aloneSeconds += connectSecondsSince(start);
        }
        state.SetIterationTime(flowSeconds - before);
    }
    provider->cancelAllOperations();
    fnd::RunLoop::main().runUntilIdle();
    fnd::Clock::install(nullptr);
    const int connects = kConnectBlocks * kConnectBlock * int(state.iterations());
    state.counters["ratio"] = aloneSeconds > 0 ? flowSeconds / aloneSeconds : 0;
    state.counters["flow_ms_per_connect"] = flowSeconds * 1e3 / connects;
    state.counters["alone_ms_per_connect"] = aloneSeconds * 1e3 / connects;
    state.counters["calls_flow"] = callsFlow;
    state.counters["calls_alone"] = callsAlone;
}
BENCHMARK(BM_SaltedgeConnectFlow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(connect_flow_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
