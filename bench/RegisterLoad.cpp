// The register's first screen of one account of 50,000 transactions on the shared ledger
// profile, as "ratio" to the ledger work it rests on, measured in the same run: the register's
// load as the screen runs it (the rows read on its load queue, the amount column's width, the
// running balances on its serial queue applied on the main queue, the list installed and the
// table reloaded) to `getTransactionArrayByBalance` plus the running-balance pass alone over
// the same period. Before timing, the register must show the rows the ledger reads, each with
// the running balance the pass computes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "bench/RegisterBenchScreen.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using orv::bench::BenchClock;
using orv::bench::secondsFrom;

constexpr const char* kAccount = "ACCOUNT-0";
constexpr int kAccountRows = 50000;
// The whole profile: its rows run from 2016 to the end of 2025.
constexpr double kFrom = 1420070400;  // 2015-01-01
constexpr double kTo = 1767139200;    // 2025-12-31

// Gives the account 50,000 of the profile's registered rows (their split lines stay theirs):
// rows of other accounts become its own until it has that many, transfers to it left out.
bool fillAccount(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    const std::string sql =
        "UPDATE transactions SET cashFlowPrimaryKey = '" + std::string(kAccount) +
        "' WHERE rowid IN (SELECT rowid FROM transactions WHERE cashFlowPrimaryKey <> '" +
        kAccount + "' AND IFNULL(secondCashFlowPrimaryKey, '') <> '" + kAccount +
        "' AND transactionClassType IN (0, 3) AND isDeleted = 0 ORDER BY rowid LIMIT (" +
        std::to_string(kAccountRows) +
        " - (SELECT COUNT(*) FROM transactions WHERE cashFlowPrimaryKey = '" + kAccount +
        "' AND transactionClassType IN (0, 3) AND isDeleted = 0)));";
    const bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class RegisterBench : public orv::bench::RegisterBenchScreen {
public:
    RegisterBench() : RegisterBenchScreen(kAccount, fillAccount) {}

    bool ok() const { return screen_ && account_ && screen_->viewLogic()->dateRangeView; }

    // The register's load of the whole period, run until its rows and balances are installed.
    size_t loadRegister() {
        auto& logic = *screen_->viewLogic();
        logic.dateRangeView->setStartDate(fnd::Date(kFrom));
        logic.dateRangeView->setEndDate(fnd::Date(kTo));
        logic.loadTransactionArray();
        settle();
        return logic.transactionArray().size();
    }

    // The ledger's read of the same period and the running-balance pass over it.
    size_t readAndCount(std::vector<double>* balances = nullptr) {
        auto rows = profile_.transactions()->getTransactionArrayByBalance(
            account_, fnd::Date(kFrom), orv::OVDateBounds::startOfDay(fnd::Date(kTo)), true);
        auto values =
            profile_.balances()->runningBalancesForTransactionsInArray(rows, account_, nullptr);
        if (balances && values) {
            *balances = *values;
        }
        return values ? values->size() : 0;
    }

    const orv::BalanceViewLogic& logic() const { return *screen_->viewLogic(); }
};

void BM_RegisterLoad(benchmark::State& state) {
    orv::bench::onBenchProfile<RegisterBench>(state, [&state](RegisterBench& bench) {
        // The register shows the ledger's rows, each with the pass's running balance.
        std::vector<double> expected;
        bench.readAndCount(&expected);
        const size_t shown = bench.loadRegister();
        const auto& rows = bench.logic().transactionArray();
        size_t wrong = shown == expected.size() ? 0 : 1;
        for (size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
            if (!rows[i]->calculateBalance() ||
                std::fabs(rows[i]->balance() - expected[i]) > 0.005) {
                ++wrong;
            }
        }
        if (shown < static_cast<size_t>(kAccountRows) || wrong > 0) {
            const std::string message = "the register shows " + std::to_string(shown) + " rows, " +
                                        std::to_string(wrong) + " wrong";
            state.SkipWithError(message.c_str());
            return;
        }
        orv::bench::measureRatio(
            state, [&bench] { return bench.loadRegister(); },
            [&bench] { return static_cast<double>(bench.readAndCount()); });
        state.counters["width"] = bench.logic().maxDisplyedSum();
    });
}
BENCHMARK(BM_RegisterLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(register_load_bench) {
    // The screens belong to the thread that runs the main run loop.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    ui::registerClasses();
    orv::UIKitControllers::registerServices();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::ScreensCommon::registerServices();
    orv::PlannerRows::registerServices();
    orv::AccountsViews::registerServices();
    orv::AccountsRegister::registerServices();
    return orv::bench::runBenchmarks(argc, argv);
}
