// saltedge_load_bench: one Salt Edge load of 20 accounts, each 10 pages of 100 posted
// transactions, from the banking relay of orvane-cloud with 50 ms added to every relay call (a
// "delay" fault of the control endpoint): the load logic's page loads (five at once), then its
// imports one account at a time into a profile made from the template. Against the floor
// measured in the same run: ceil(200 / 5) times the round trip of one page through the same
// client with the same latency, plus the plain inserts of the very rows the load wrote (read
// back from the profile, inserted into a copy of the profile as it was before, one commit an
// account's worth), as "ratio" (the goal is 1.5 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/import/BankingImportRegistration.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/banking/saltedge/loading/testing/RelayBankProvider.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchReceivedChanges.h"
#include "bench/BenchTwoInstances.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::bench {
namespace {

constexpr int kSaltedgeLoadAccounts = 20;
constexpr int kSaltedgeLoadPages = 10;
constexpr int kSaltedgeLoadPageSize = 100;
constexpr int kSaltedgeLoadLatencyMs = 50;
// The load logic's page loads at once.
constexpr int kSaltedgeLoadsAtOnce = 5;
// Pages timed one after another for the round trip.
constexpr int kSaltedgeRoundTrips = 10;
constexpr const char* kSaltedgeLoadBankCode = "bench_load_xf";

// The one bank of the run: 20 accounts of 1,000 posted transactions, pages of 100.
nlohmann::json saltedgeLoadFixture() {
    nlohmann::json accounts = nlohmann::json::array();
    for (int account = 0; account < kSaltedgeLoadAccounts; ++account) {
        nlohmann::json posted = nlohmann::json::array();
        for (int i = 0; i < kSaltedgeLoadPages * kSaltedgeLoadPageSize; ++i) {
            posted.push_back({{"day", -(i % 365)},
                              {"amount", -1.0 - (i % 97)},
                              {"description", "Card payment " + std::to_string(account) + "-" + std::to_string(i)},
                              {"category", i % 3 == 0 ? "groceries" : "restaurants"},
                              {"extra", {{"payee", "Shop " + std::to_string(i % 50)}, {"time", "12:00:00"}}}});
        }
        accounts.push_back({{"name", "Load account " + std::to_string(account)}, {"balance", 1.0}, {"posted", posted}});
    }
    return {{"banks",
             {{{"record", {{"id", "1"}, {"code", kSaltedgeLoadBankCode}, {"name", "Bench Load Bank"}}},
               {"stages", {{"names", {"start", "finish"}}}},
               {"pageSize", kSaltedgeLoadPageSize},
               {"accounts", accounts}}}}};
}

// One load of the accounts, waited for until both of the logic's queues are idle; what went
// wrong (the load's error, or that it never ended), empty when it loaded.
std::string loadOnce(OBSaltedgeLoadTransactionsLogic& logic, const std::vector<std::shared_ptr<Balance>>& accounts,
                     const std::shared_ptr<UserAccount>& profile, const std::string& connectionId) {
    auto done = std::make_shared<std::promise<std::string>>();
    auto ended = std::make_shared<std::once_flag>();
    logic.loadTransactions(
        accounts, profile, connectionId, true, [](const std::shared_ptr<Balance>&, const std::optional<fnd::Error>&) {},
        [done, ended](const std::optional<fnd::Error>& error) {
            std::call_once(*ended, [&] {
                done->set_value(error ? error->domain + " " + std::to_string(error->code) : std::string());
            });
        });
    auto future = done->get_future();
    const bool answered = future.wait_for(std::chrono::minutes(10)) == std::future_status::ready;
    logic.importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    logic.loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    return answered ? future.get() : "the load did not end";
}

// The mean seconds of one page of `accountId` through `client`, pages asked one after another.
double pageRoundTrip(OVAPIClientProtocol& client, const std::string& connectionId, const std::string& accountId) {
    const auto start = BenchClock::now();
    for (int i = 0; i < kSaltedgeRoundTrips; ++i) {
        (void)testing::sendToRelay(
            client, std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", connectionId, accountId,
                                                                           std::nullopt));
    }
    return secondsFrom(start) / kSaltedgeRoundTrips;
}

void BM_SaltedgeLoadAgainstItsFloor(benchmark::State& state) {
    const std::filesystem::path folder = startReceivingSandbox("orvane-saltedge-load-bench-");
    registerBankingImport();
    OBSaltedgeModels::registerRecordFactories();
    {
        fnd::testing::CloudServerProcess server;
        if (server.url().empty()) {
            state.SkipWithError(("orvane-cloud did not start: " + server.startError()).c_str());
            return;
        }
        const auto fixture = server.control("POST", "/banking/fixtures",
                                            nlohmann::json{{"name", "bench-load"}, {"document", saltedgeLoadFixture()}}.dump());
        if (fixture.status != 200) {
            state.SkipWithError(("the fixture was refused: " + fixture.body).c_str());
            return;
        }
        testing::useCloudServicesOf(server);
        const auto user = testing::cloudTestUser(server, "saltedge-load-bench");
        const std::string connectionId = testing::connectThroughPage(
            server, *user.client, std::make_shared<testing::NewConnectionSession>(kSaltedgeLoadBankCode));
        // The relay moves an attempt one stage a fetch.
        for (int call = 0; call < 12 && !connectionId.empty(); ++call) {
            const auto shown = std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(testing::sendToRelay(
                *user.client, std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId)));
            if (!shown || !shown->connection() || !shown->connection()->inProgress) break;
        }
        const auto listed = connectionId.empty()
                                ? nullptr
                                : std::dynamic_pointer_cast<OVOBAPISaltedgeGetAccountsResponse>(testing::sendToRelay(
                                      *user.client, std::make_shared<OVOBAPISaltedgeGetAccountsRequest>("Saltedge",
                                                                                                       connectionId)));
        if (!listed || !listed->accountsListResponse() ||
            listed->accountsListResponse()->accountsList.size() != kSaltedgeLoadAccounts) {
            state.SkipWithError("the relay did not list the bank's accounts");
            return;
        }

        for (auto _ : state) {
            const std::filesystem::path round = folder / ("round-" + std::to_string(state.iterations()));
            std::filesystem::create_directories(round);
            ReceivingProfile profile = openReceivingProfile(round);
            if (!profile.error.empty()) {
                state.SkipWithError(profile.error.c_str());
                break;
            }
            auto balances = profile.provider->getLogic<BalanceLogic>();
            auto currencies = profile.provider->getLogic<CurrencyLogic>();
            if (!balances || !currencies) {
                state.SkipWithError("the profile has no accounts or currencies logic");
                break;
            }
            // The template holds no currency: the profile's default is the euro.
            auto currency = currencies->getDefaultCurrency();
            if (!currency) {
                profile.provider->executeSQL(
                    "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`) "
                    "VALUES ('EUR', 'Euro', '€', 1, 1, 1)");
                currency = currencies->getDefaultCurrency();
            }
            if (!currency) {
                state.SkipWithError("the profile has no default currency");
                break;
            }
            profile.provider->setDefaultCurrency(currency);
            // The ledger's accounts, each bound to one of the bank's, as the connection binds them.
            const auto bankRecord = std::make_shared<OVSaltedgeProvider>();
            bankRecord->setCode(std::string(kSaltedgeLoadBankCode));
            bankRecord->setName(std::string("Bench Load Bank"));
            std::vector<std::shared_ptr<Balance>> accounts;
            for (const auto& account : listed->accountsListResponse()->accountsList) {
                auto online = OBSaltedgeModels::initWithSaltageAccount(account, bankRecord, 1);
                auto ledger = Balance::create();
                ledger->setPrimaryKey("load-" + account->id());
                ledger->setName(account->id());
                ledger->setBalanceType(online ? online->balanceType() : Balance::kCashFlow);
                ledger->setCurrencyKey(currency->key());
                if (!online || !balances->addObject(ledger).ok()) break;
                ledger->setOnlineAccount(online);
                if (!balances->editObject(ledger).ok()) break;
                accounts.push_back(ledger);
            }
            if (accounts.size() != kSaltedgeLoadAccounts) {
                state.SkipWithError("the ledger's accounts could not be bound");
                break;
            }
            // The profile as the load finds it, for the plain inserts' copy.
            profile.provider->executeSQL("PRAGMA wal_checkpoint(TRUNCATE)");
            const std::filesystem::path before = round / "before.sql";
            std::filesystem::copy_file(profile.database, before);
            sqlite3* reader = nullptr;
            sqlite3_open(profile.database.c_str(), &reader);
            const auto since = lastRowIDs(reader);

            auto logic = std::make_shared<OBSaltedgeLoadTransactionsLogic>(
                nullptr, std::make_shared<testing::StatusRecorder>(),
                OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1},
                OBSaltedgeLoadingEnvironment{user.client, [provider = profile.provider] { return provider; }});
            // The logic holds its provider weakly, as the router that owns both would.
            const auto bankProvider = std::make_shared<testing::RelayBankProvider>(user.client, connectionId);
            logic->setBankProvider(bankProvider);

            // Every relay call from here on answers 50 ms late.
            server.armFault(nlohmann::json{{"match", {{"path", "*request-to-provider*"}}},
                                           {"action", "delay"},
                                           {"ms", kSaltedgeLoadLatencyMs},
                                           {"times", 1000000}}
                                .dump());
            const double roundTrip =
                pageRoundTrip(*user.client, connectionId, listed->accountsListResponse()->accountsList[0]->id());
            const auto start = BenchClock::now();
            const std::string failed = loadOnce(*logic, accounts, profile.profile, connectionId);
            const double loadSeconds = secondsFrom(start);
            server.control("DELETE", "/faults");

            const int64_t imported = countOf(
                profile.database,
                "SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` LIKE 'load-%' AND `isDeleted` = 0 "
                "AND `transactionType` <> 4");
            const auto inserted = rowsInsertedSince(reader, since);
            sqlite3_close(reader);
            size_t rows = 0;
            for (const auto& table : inserted) rows += table.rows.size();
            if (!failed.empty() || imported < kSaltedgeLoadAccounts * kSaltedgeLoadPages * kSaltedgeLoadPageSize) {
                state.SkipWithError(("the load did not import every transaction (" + std::to_string(imported) +
                                     "): " + failed)
                                        .c_str());
                break;
            }
            const double plainSeconds = insertPlainly(inserted, before, std::max<size_t>(1, rows / kSaltedgeLoadAccounts));
            const int pages = kSaltedgeLoadAccounts * kSaltedgeLoadPages;
            const double floor =
                std::ceil(static_cast<double>(pages) / kSaltedgeLoadsAtOnce) * roundTrip + plainSeconds;
            state.SetIterationTime(loadSeconds);
            state.counters["load_s"] = loadSeconds;
            state.counters["round_trip_ms"] = roundTrip * 1e3;
            state.counters["plain_insert_s"] = plainSeconds;
            state.counters["floor_s"] = floor;
            state.counters["rows"] = static_cast<double>(rows);
            state.counters["ratio"] = floor > 0 ? loadSeconds / floor : 0;
            logic.reset();
            profile.profiles->setDataProvider(nullptr);
            profile.provider->closeDatabase();
        }
        fnd::RunLoop::main().runUntilIdle();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SaltedgeLoadAgainstItsFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(saltedge_load_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
