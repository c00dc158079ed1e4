// The planned-transaction matching list over the ledger profile: its model loading both
// sections (suggested, then the other transactions of the last 60 days) for a bill on a bank
// account, sections and amount columns made and handed to the main queue, as a ratio to the
// matching provider's two fetches alone in the same run (the counter "ratio"; kept within 1.5).
//
// The profile's first cash account is bound to a bank account and its expenses made bank
// imports; the bill copies one of its recent expenses a day later, so the suggested section
// holds it and its likes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIClasses.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr const char* kBankAccount = "ACCOUNT-0";
constexpr double kDay = 86400;

// The account's expenses become what a bank load leaves: imports of the bank account.
bool makeBankImports(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::string sql = std::string("UPDATE transactions SET importType = 5, importId = "
                                        "'imp-' || primaryKey WHERE cashFlowPrimaryKey = '") +
                            kBankAccount + "' AND transactionType = 0 AND transactionClassType = 0";
    const bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                      sqlite3_changes(db) > 0;
    sqlite3_close(db);
    return done;
}

// The newest bank expense of the account up to `now`, by a plain read of the file.
std::optional<std::string> recentExpense(const std::filesystem::path& database, double now) {
    sqlite3* db = nullptr;
    std::optional<std::string> key;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql =
            std::string("SELECT primaryKey FROM transactions WHERE cashFlowPrimaryKey = '") +
            kBankAccount + "' AND importType = 5 AND isDeleted = 0 AND date <= ?1 ORDER BY date "
                           "DESC LIMIT 1";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_double(statement, 1, now);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return key;
}

// The profile with its bank account bound and the bill made.
class MatchingBench {
public:
    MatchingBench() : profile_(ORVANE_BENCH_CACHE, &makeBankImports) {
        if (!profile_.ok()) {
            return;
        }
        for (const auto& account : profile_.accounts()) {
            if (account->primaryKey() == kBankAccount) {
                account_ = account;
            }
        }
        if (!account_) {
            return;
        }
        orv::OBAccountValues values;
        values.identifier = "bench-bank-account";
        values.name = "Everyday";
        values.type = "checking";
        values.bankName = "Bench Bank";
        values.bankCode = "bench_bank";
        values.source = 1;
        account_->setOnlineAccount(orv::banking::OBAccount::accountWithValues(values));
        if (!account_->onlineBankAccount()) {
            return;
        }
        const auto key = recentExpense(profile_.databasePath(), orv::bench::kBenchProfileNow);
        const auto paid = key ? profile_.transactions()->getObjectFromBase(*key) : nullptr;
        if (!paid || !paid->date()) {
            return;
        }
        bill_ = orv::Transaction::create();
        bill_->setPrimaryKey("bench-bill");
        bill_->setTransactionTypeIdentifier(orv::Transaction::kExpense);
        bill_->setTransactionClassType(orv::Transaction::kClassPlanned);
        bill_->setCashFlow(account_);
        bill_->setSum(paid->sum());
        bill_->setDescription(paid->description());
        bill_->setDate(paid->date()->addingTimeInterval(kDay));
        orv::Transaction::SplitList lines;
        int32_t index = 0;
        for (const auto& split : paid->splitArray()) {
            auto line = orv::SplitTransaction::create();
            line->setTransactionPrimaryKey(bill_->primaryKey());
            line->setCategoryPrimaryKey(split->categoryPrimaryKey());
            line->setSum(split->sum());
            line->setIndex(index++);
            lines.push_back(line);
        }
        bill_->setSplitArray(lines);
    }

    bool ok() const { return bill_ != nullptr; }
    std::shared_ptr<orv::OBPlannedTransactionMatchingProvider> provider() const {
        return orv::OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(
            bill_, profile_.transactions());
    }

private:
    orv::bench::LedgerBenchProfile profile_;
    std::shared_ptr<orv::Balance> account_;
    std::shared_ptr<orv::Transaction> bill_;
};

void BM_MatchingListLoadVersusTheProvidersFetches(benchmark::State& state) {
    orv::bench::onBenchProfile<MatchingBench>(state, [&](MatchingBench& bench) {
        size_t suggested = 0;
        size_t others = 0;
        const auto load = [&] {
            auto model =
                orv::OBPlannedTransactionMatchingViewModel::initWithProvider(bench.provider());
            model->performFetchDataIfNeeded();
            fnd::RunLoop::main().runUntil(
                [&] {
                    return (model->currentState() & orv::OBPlannedTransactionMatchingStateLoaded) !=
                           0;
                },
                60);
            const auto& sections = model->sections();
            suggested = sections.empty() ? 0 : sections.front().size();
            others = sections.size() < 2 ? 0 : sections.back().size();
        };
        const auto fetches = [&] {
            auto provider = bench.provider();
            const auto first = provider->fetchSuggestedTransactions();
            const auto second = provider->fetchOtherTransactions();
            benchmark::DoNotOptimize(first.size() + second.size());
        };
        // Each side goes first every other turn: the one that runs second reads what the first
        // just brought into the caches.
        double loadSeconds = 0;
        double fetchSeconds = 0;
        int64_t turn = 0;
        for (auto _ : state) {
            const auto timed = [](const std::function<void()>& work) {
                const auto start = BenchClock::now();
                work();
                return secondsFrom(start);
            };
            double elapsed = 0;
            if (turn++ % 2 == 0) {
                fetchSeconds += timed(fetches);
                elapsed = timed(load);
            } else {
                elapsed = timed(load);
                fetchSeconds += timed(fetches);
            }
            loadSeconds += elapsed;
            state.SetIterationTime(elapsed);
        }
        state.counters["ratio"] = fetchSeconds > 0 ? loadSeconds / fetchSeconds : 0;
        state.counters["suggested"] = double(suggested);
        state.counters["others"] = double(others);
    });
}
BENCHMARK(BM_MatchingListLoadVersusTheProvidersFetches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

}  // namespace

ORVANE_BENCH_MAIN(matching_screen_bench) {
    // The model hands its sections to the thread that runs the main run loop.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::PlannerRows::registerServices();
    return orv::bench::runBenchmarks(argc, argv);
}
