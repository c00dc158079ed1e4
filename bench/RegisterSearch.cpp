// The register's search on the shared ledger profile of 100,000 transactions, to whose copy it
// adds descriptions on every transaction, as "ratio" to the transaction logic's search alone,
// measured in the same run: five searches of one to five characters typed into the register's
// search bar (the search on the logic's search queue, its result installed in the search table
// and the table reloaded; its scope is "this account", as the register opens it) to
// `TransactionLogic::searchTransactions` of the same texts on the caller's thread. Before timing,
// the search table must show the rows of the logic's search that touch the account.
// Each side searches the texts in the same order; for every text the two sides take turns going
// first, so that neither always runs after the other (on the caches it left) and a change in
// the machine's load during an iteration falls on both.
// The whole process runs on one processor: the register's search runs on a queue's thread and
// the logic's search alone on the calling thread, and on a virtual machine two processors can
// differ in speed by half for the length of a run, which the ratio would report as the code's.
// On one processor the two sides run on the same one; the register's releases of earlier
// results, which elsewhere run beside the next search, then take their turn on it as well.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/AccountsRegister.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/AccountsViews.h"
#include "app/kit/common/ScreensCommon.h"
#include "app/kit/ledger/rows/PlannerRows.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "bench/RegisterBenchScreen.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

constexpr const char* kAccount = "ACCOUNT-0";
const std::vector<std::string> kSearches = {"a", "fu", "cof", "shop", "phar"};

// Descriptions of everyday transactions, two of five with an "a".
bool addDescriptions(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    const bool ok =
        sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db,
                     "UPDATE transactions SET description = CASE rowid % 5 WHEN 0 "
                     "THEN 'Grocery shop' WHEN 1 THEN 'Fuel' WHEN 2 THEN 'Salary' WHEN 3 "
                     "THEN 'Coffee' ELSE 'Pharmacy' END;",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class SearchBench : public orv::bench::RegisterBenchScreen {
public:
    SearchBench() : RegisterBenchScreen(kAccount, addDescriptions) {
        if (screen_ && account_) {
            screen_->viewLogic()->searchButtonClick();
            settle();
        }
    }

    bool ok() const {
        return screen_ && account_ && screen_->viewLogic()->isSearch() &&
               screen_->viewLogic()->searchBar() && screen_->viewLogic()->searchTableView();
    }

    // The text typed into the register's search bar, run until the search table shows the
    // result; answers the rows it shows.
    size_t searchOnScreen(const std::string& text) {
        auto& logic = *screen_->viewLogic();
        logic.searchBarTextDidChange(*logic.searchBar(), text);
        settle();
        return static_cast<size_t>(logic.searchTableView()->numberOfRowsInSection(0));
    }

    size_t searchAlone(const std::string& text) {
        auto found = profile_.transactions()->searchTransactions(text, nullptr, false);
        return found ? found->size() : 0;
    }

    // The rows of the logic's search that touch the account in any role: what the register's
    // scope "this account", its first scope, shows.
    size_t searchTouchingAccount(const std::string& text) {
        auto found = profile_.transactions()->searchTransactions(text, nullptr, false);
        size_t touching = 0;
        for (const auto& row : found ? *found : orv::TransactionLogic::TransactionList{}) {
            touching += row->cashFlowPrimaryKey() == kAccount ||
                                row->secondCashFlowPrimaryKey() == kAccount ||
                                row->assetsPrimaryKey() == kAccount ||
                                row->liabilitiesPrimaryKey() == kAccount
                            ? 1
                            : 0;
        }
        return touching;
    }
};

void BM_RegisterSearch(benchmark::State& state) {
    orv::bench::onBenchProfile<SearchBench>(state, [&state](SearchBench& bench) {
        // The search table shows what the logic's search finds, for every text.
        for (const auto& text : kSearches) {
            const size_t shown = bench.searchOnScreen(text);
            const size_t found = bench.searchTouchingAccount(text);
            if (shown != found || found == 0) {
                const std::string message = "\"" + text + "\": the table shows " +
                                            std::to_string(shown) + " of " + std::to_string(found) +
                                            " rows";
                state.SkipWithError(message.c_str());
                return;
            }
        }
        double screenSeconds = 0;
        double aloneSeconds = 0;
        size_t rows = 0;
        int64_t turn = 0;
        for (auto _ : state) {
            double iteration = 0;
            rows = 0;
            for (const auto& text : kSearches) {
                const bool screenFirst = turn++ % 2 == 0;
                const auto alone = [&] {
                    const auto start = orv::bench::BenchClock::now();
                    benchmark::DoNotOptimize(bench.searchAlone(text));
                    aloneSeconds += orv::bench::secondsFrom(start);
                };
                if (!screenFirst) {
                    alone();
                }
                const auto start = orv::bench::BenchClock::now();
                rows += bench.searchOnScreen(text);
                iteration += orv::bench::secondsFrom(start);
                if (screenFirst) {
                    alone();
                }
            }
            screenSeconds += iteration;
            state.SetIterationTime(iteration);
        }
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["ratio"] = aloneSeconds > 0 ? screenSeconds / aloneSeconds : 0;
    });
}
BENCHMARK(BM_RegisterSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps the calling thread, and every thread it or its threads start later, on the processor
// it runs on now.
void runOnOneProcessor() {
    const int processor = sched_getcpu();
    if (processor < 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) {
        std::perror("sched_setaffinity");
    }
}

}  // namespace

ORVANE_BENCH_MAIN(register_search_bench) {
    // Before any thread starts: the threads of the queues inherit the processor.
    runOnOneProcessor();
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
