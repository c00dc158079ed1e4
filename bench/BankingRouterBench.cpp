// banking_router_bench: the provider router's load queue and the planned-transaction matching,
// each against the plain work it stands on, in the same run ("ratio": ours over the plain one).
// - queueing 10,000 balances of 100 banks (the check of every balance, the groups, the
//   requests and the start of the first) against grouping the same list into a map by bank
//   code (the goal is 2 or less);
// - on the bench profile, fetchSuggestedTransactions of a planned bill on an online account
//   against the getTransactionsForBalances query it runs (the goal is 1.5 or less);
// - one search of the matching, from its start after the pause to its results, against
//   searchTransactions of the ledger alone (the goal is 1.5 or less).

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/providers/testing/OnlineAccounts.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

namespace orv::bench {
namespace {

constexpr int kRouterBalances = 10000;
constexpr int kRouterBanks = 100;

void BM_QueueingVersusGroupingByBankCode(benchmark::State& state) {
    auto provider = std::make_shared<testing::ScriptedBankProvider>(OBBankHelper::kSaltedge);
    const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{provider};
    auto router = std::make_shared<OBCommonProvidersLogic>(
        providers, std::make_shared<OBBanksLogic>(providers), nullptr, nullptr);
    std::vector<std::shared_ptr<banking::OBBank>> banks;
    for (int i = 0; i < kRouterBanks; ++i) {
        banks.push_back(testing::testBank("bank_" + std::to_string(i), OBBankHelper::kSaltedge));
    }
    std::vector<std::shared_ptr<Balance>> balances;
    for (int i = 0; i < kRouterBalances; ++i) {
        auto balance = Balance::create();
        balance->setPrimaryKey("B" + std::to_string(i));
        balance->setOnlineAccount(
            testing::testOnlineAccount(banks[i % kRouterBanks], "id" + std::to_string(i)));
        balances.push_back(balance);
    }
    auto profile = std::make_shared<UserAccount>();
    measureRatio(
        state,
        [&] {
            router->loadTransactionsForBalances(balances, profile, false, nullptr);
            return router->waitingLoadTransactionsData().size();
        },
        [&] {
            std::map<std::string, std::vector<std::shared_ptr<Balance>>> groups;
            for (const auto& balance : balances) {
                const auto online =
                    std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount());
                groups[online->onlineBank()->bankCode()].push_back(balance);
            }
            return static_cast<double>(groups.size());
        },
        // The queue is emptied untimed, so that every round queues into an empty one.
        [&] { router->cancelAllOperations(); });
}
BENCHMARK(BM_QueueingVersusGroupingByBankCode)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// A planned bill of the profile's first account, bound (in memory) to an online account so that
// the matching queries it.
std::shared_ptr<Transaction> plannedBillOn(const std::shared_ptr<Balance>& account) {
    account->setOnlineAccount(
        testing::testOnlineAccount(testing::testBank("harbour", OBBankHelper::kSaltedge), "acc-1"));
    auto planned = Transaction::create();
    planned->setPrimaryKey("bench-plan");
    planned->setTransactionClassType(Transaction::kClassPlanned);
    planned->setTransactionTypeIdentifier(Transaction::kExpense);
    planned->setCashFlow(account);
    planned->setSum(50);
    planned->setDescription("Groceries");
    planned->setDate(fnd::Date(kBenchProfileNow - 20 * 86400));
    return planned;
}

// The first account's registered transactions within 30 days of the bill came from its bank
// (imported online, with the bank's ids), and some of them read like the bill, so that the
// matching has candidates to rate and the search rows to find.
bool importAroundTheBill(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const double bill = kBenchProfileNow - 20 * 86400;
    const std::string window = "`cashFlowPrimaryKey` = 'ACCOUNT-0' AND `transactionClassType` = 0 "
                               "AND `isDeleted` = 0 AND `date` BETWEEN " +
                               std::to_string(bill - 30 * 86400) + " AND " +
                               std::to_string(bill + 30 * 86400);
    // The bill-like rows: single-line expenses, within three days of the bill, costing what it
    // does or 6% less.
    const std::string single = "`transactionType` = 0 AND rowid % 2 = 0 AND (SELECT COUNT(*) FROM "
                               "`splitTransaction` WHERE `transactionsPrimaryKey` = "
                               "`transactions`.`primaryKey`) = 1 AND " + window;
    const std::string sql =
        "UPDATE `transactions` SET `importType` = " + std::to_string(Transaction::kImportOnlineBanking) +
        ", `obTransactionId` = 'bank-' || rowid, `isPending` = 0 WHERE " + window +
        "; UPDATE `transactions` SET `description` = 'Groceries', `sum` = CASE rowid % 4 WHEN 0 "
        "THEN 50 ELSE 47 END, `date` = " + std::to_string(bill) + " + (rowid % 7 - 3) * 86400 WHERE " +
        single +
        "; UPDATE `splitTransaction` SET `sum` = (SELECT `sum` FROM `transactions` WHERE "
        "`primaryKey` = `transactionsPrimaryKey`) WHERE `transactionsPrimaryKey` IN (SELECT "
        "`primaryKey` FROM `transactions` WHERE `description` = 'Groceries' AND " + window + ")";
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_changes(db) > 0;
    sqlite3_close(db);
    return ok;
}

// Runs `body` on the bench profile under `clock` with the matching of a planned bill of its
// first account, or marks the benchmark skipped when the profile cannot open.
void onPlannedBill(
    benchmark::State& state, const std::shared_ptr<fnd::Clock>& clock,
    const std::function<void(LedgerBenchProfile&, OBPlannedTransactionMatchingProvider&,
                             const std::shared_ptr<Transaction>&)>& body) {
    fnd::Clock::install(clock);
    {
        LedgerBenchProfile profile(ORVANE_BENCH_CACHE, importAroundTheBill);
        const auto accounts = profile.accounts();
        if (!profile.ok() || accounts.empty()) {
            state.SkipWithError("no profile");
        } else {
            auto planned = plannedBillOn(accounts.front());
            auto matching = OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(
                planned, profile.transactions());
            body(profile, *matching, planned);
        }
    }
    fnd::Clock::install(nullptr);
}

void BM_SuggestionsVersusTheirQuery(benchmark::State& state) {
    onPlannedBill(
        state, std::make_shared<BenchProfileClock>(),
        [&](LedgerBenchProfile& profile, OBPlannedTransactionMatchingProvider& matching,
            const std::shared_ptr<Transaction>& planned) {
            const auto calendar = fnd::Calendar::currentCalendar();
            const fnd::Date day = calendar->startOfDayForDate(*planned->date());
            const fnd::Date from = *calendar->dateByAddingUnit(fnd::CalendarUnitDay, -10, day);
            const fnd::Date to = *calendar->dateByAddingUnit(fnd::CalendarUnitDay, 10, day);
            measureRatio(
                state, [&] { return matching.fetchSuggestedTransactions().size(); },
                [&] {
                    return static_cast<double>(
                        profile.transactions()
                            ->getTransactionsForBalances(planned->onlineBankingBalances(), from, to)
                            .size());
                });
        });
}
BENCHMARK(BM_SuggestionsVersusTheirQuery)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_SearchVersusTheLedgerSearch(benchmark::State& state) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(kBenchProfileNow));
    const std::string text = "Groceries";
    onPlannedBill(
        state, clock,
        [&](LedgerBenchProfile& profile, OBPlannedTransactionMatchingProvider& matching,
            const std::shared_ptr<Transaction>&) {
            measureRatio(
                state,
                [&] {
                    std::mutex mutex;
                    std::condition_variable done;
                    std::optional<size_t> found;
                    matching.searchTransactionsWithText(
                        text,
                        [&](const OBPlannedTransactionMatchingProvider::TransactionList& list) {
                            std::lock_guard<std::mutex> lock(mutex);
                            found = list.size();
                            done.notify_all();
                        });
                    // The pause passes at once on the manual clock.
                    clock->advance(OBPlannedTransactionMatchingProvider::kSearchDelaySeconds);
                    fnd::RunLoop::main().runUntilIdle();
                    std::unique_lock<std::mutex> lock(mutex);
                    done.wait(lock, [&] { return found.has_value(); });
                    return *found;
                },
                [&] {
                    auto operation = fnd::BlockOperation::make([] {});
                    const auto list =
                        profile.transactions()->searchTransactions(text, operation.get(), false);
                    return static_cast<double>(list ? list->size() : 0);
                });
        });
}
BENCHMARK(BM_SearchVersusTheLedgerSearch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(banking_router_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
