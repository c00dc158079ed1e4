// Report screens' loads on the shared ledger profile (100,000 registered transactions over ten
// years, 40 accounts), each a ratio (the counter "ratio") to what it is built on, measured in
// the same run:
// - with 100 recurring plans added, over a year: the future balance screen's load (the engine's
//   lines, merged into one, and the mask index) to dataFutureBalance alone, and the net worth
//   screen's load to dataNetWorthReport alone;
// - for the year 2025: the transactions report's load (the selection, the grouping into sections
//   by kind, the totals and the column widths measured with the program's text measurer) to the
//   same selection followed by formatting each row's date, account and amount texts;
// - for the year 2025: the income and expense screen's top level, from the data source's reload
//   to the screen's rows applied on the main thread, to dataFactReport alone, and the same load
//   timed by step (no ratio);
// - the transactions behind one report row of 10,000 transactions: the list's load (the row and
//   its transactions taken, the amount column measured on the list's queue, the rows applied on
//   the main thread) to formatting their amount texts.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/ReportDataSource.h"
#include "app/features/reports/ReportFactTransactionListViewController.h"
#include "app/features/reports/ReportFactViewController.h"
#include "app/features/reports/ReportFutureBalanceViewController.h"
#include "app/features/reports/ReportNetWorthViewController.h"
#include "app/features/reports/ReportTransactionsViewController.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/UIClasses.h"

namespace {

constexpr double kYearBegin = 1751328000;  // 2025-07-01
constexpr double kYearEnd = 1782863999;    // 2026-06-30 23:59:59

bool addScreenPlans(const std::filesystem::path& database) {
    return orv::bench::LedgerBenchProfile::addPlans(
        database, orv::bench::LedgerBenchProfile::recurringPlans("SCREEN-PLAN-", 100,
                                                                 orv::bench::kBenchProfileNow));
}

struct ScreenBenchProfile {
    ScreenBenchProfile() : profile(ORVANE_BENCH_CACHE, addScreenPlans) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (settings) {
            settings->setReportsPeriodType(0);
            settings->setReportsCustomBeginDate(fnd::Date(kYearBegin));
            settings->setReportsCustomEndDate(fnd::Date(kYearEnd));
            settings->setFutureBalanceShowMergedData(true);
        }
    }
    bool ok() const { return settings && engine; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
};

void BM_FutureBalanceScreenLoad(benchmark::State& state) {
    orv::bench::onBenchProfile<ScreenBenchProfile>(state, [&](ScreenBenchProfile& bench) {
        // One untimed pass, so that neither side pays for the cold caches.
        benchmark::DoNotOptimize(bench.engine->dataFutureBalance());
        orv::bench::measureRatio(
            state,
            [&] {
                const auto made = orv::ReportFutureBalanceViewController::compute(
                    *bench.engine, true, orv::OVDateBounds::today());
                return made.lines.empty() ? 0 : made.lines[0]->valueArray().size();
            },
            [&] { return static_cast<double>(bench.engine->dataFutureBalance().size()); });
    });
}
BENCHMARK(BM_FutureBalanceScreenLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_NetWorthScreenLoad(benchmark::State& state) {
    orv::bench::onBenchProfile<ScreenBenchProfile>(state, [&](ScreenBenchProfile& bench) {
        benchmark::DoNotOptimize(bench.engine->dataNetWorthReport());
        orv::bench::measureRatio(
            state,
            [&] { return orv::ReportNetWorthViewController::computeSeries(*bench.engine).size(); },
            [&] {
                const auto values = bench.engine->dataNetWorthReport();
                return static_cast<double>(values ? values->size() : 0);
            });
    });
}
BENCHMARK(BM_NetWorthScreenLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr double kCalendarYearStart = 1735689600;  // 2025-01-01
constexpr double kCalendarYearEnd = 1767225599;    // 2025-12-31 23:59:59

struct TransactionsReportBench {
    TransactionsReportBench() : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (settings) {
            settings->setReportsPeriodType(0);
            settings->setReportsCustomBeginDate(fnd::Date(kCalendarYearStart));
            settings->setReportsCustomEndDate(fnd::Date(kCalendarYearEnd));
        }
        screen = orv::ReportTransactionsViewController::instantiate();
        screen->setReportType(orv::ReportType::Transactions);
    }
    bool ok() const { return settings && engine && screen; }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
    std::shared_ptr<orv::ReportTransactionsViewController> screen;
};

void BM_TransactionsReportLoad(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::bench::onBenchProfile<TransactionsReportBench>(state, [&](TransactionsReportBench& bench) {
        orv::bench::measureRatio(
            state,
            [&] {
                const auto list = bench.engine->dataTransactions();
                const auto sections = bench.screen->sectionsForTransactions(list);
                size_t measured = 0;
                for (const auto& section : sections) {
                    measured += section->columnWidths().size();
                }
                return list.size() + measured;
            },
            [&] {
                const auto list = bench.engine->dataTransactions();
                size_t characters = 0;
                for (const auto& transaction : list) {
                    characters += bench.screen->dateStringForTransaction(*transaction).size();
                    characters +=
                        transaction->cashFlow() ? transaction->cashFlow()->name().size() : 0;
                    characters += bench.screen->amountStringForTransaction(*transaction).size();
                }
                return double(characters);
            });
    });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_TransactionsReportLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// MARK: Income and expense

// Counts the loads a data source finished, told after the screens that joined it before.
class FinishedLoads final : public orv::ReportDataSourceTarget {
public:
    void reportDataSourceDidFinishReloadData(orv::ReportDataSource&) override { ++count; }
    int count = 0;
};

// The calling thread's CPU seconds, minor page faults and context switches so far (blocked,
// made to give way).
struct ThreadUsage {
    double cpu = 0;
    long faults = 0;
    long waits = 0;
    long preempted = 0;
    static ThreadUsage now() {
        ThreadUsage usage;
        timespec cpu{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        usage.cpu = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
        rusage counts{};
        ::getrusage(RUSAGE_THREAD, &counts);
        usage.faults = counts.ru_minflt;
        usage.waits = counts.ru_nvcsw;
        usage.preempted = counts.ru_nivcsw;
        return usage;
    }
};

// The income and expense source with each load's steps stamped on the thread that runs them:
// the same computation as ReportFactDataSource's.
class PhasedFactSource final : public orv::ReportFactDataSource {
public:
    struct Stamps {
        orv::bench::BenchClock::time_point started, computed, built;
        ThreadUsage before, after;
    };
    using ReportFactDataSource::ReportFactDataSource;
    static std::shared_ptr<PhasedFactSource> create(std::shared_ptr<orv::BaseProvider> provider) {
        return made(std::make_shared<PhasedFactSource>(std::move(provider)));
    }
    void loadDataFromDatabaseInOperation(
        const std::shared_ptr<fnd::Operation>& operation) override {
        loadRows(
            operation,
            [this](orv::DiagramReportItemLogic& engine) {
                Stamps stamps;
                stamps.before = ThreadUsage::now();
                stamps.started = orv::bench::BenchClock::now();
                const auto roots = engine.dataFactReport();
                stamps.computed = orv::bench::BenchClock::now();
                orv::ReportItem::Items rows(roots.begin(), roots.end());
                stamps.built = orv::bench::BenchClock::now();
                stamps.after = ThreadUsage::now();
                last = stamps;
                return rows;
            },
            false);
    }
    // Written on the load queue, read on the main thread after the publication it precedes.
    Stamps last;
};

struct FactReportBench {
    explicit FactReportBench(bool phased = false) : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        engine = provider->getLogic<orv::DiagramReportItemLogic>();
        if (!settings || !engine) {
            return;
        }
        settings->setReportsPeriodType(0);
        settings->setReportsCustomBeginDate(fnd::Date(kCalendarYearStart));
        settings->setReportsCustomEndDate(fnd::Date(kCalendarYearEnd));
        if (phased) {
            phasedSource = PhasedFactSource::create(provider);
            source = phasedSource;
        } else {
            source = orv::ReportFactDataSource::create(provider);
        }
        screen = orv::ReportFactViewController::instantiate();
        screen->setDataSource(source);
        source->addTarget(finished);
    }
    bool ok() const { return settings && engine && source && screen; }

    // The data source recomputes on its queue and publishes on the main thread; the screen,
    // not on display, then takes the top level's rows as it does when it appears.
    size_t reloadTopLevel() {
        const int before = finished->count;
        source->reloadData();
        // The count changes in the main-queue task that publishes: nothing to poll for.
        fnd::RunLoop::main().runTasksUntil([&] { return finished->count > before; }, 600);
        screen->reloadData();
        return screen->reportItems().size();
    }

    // Untimed: four loads, then the engine once on the main thread. The load queue's thread
    // starts with an empty allocator arena, which grows over the first loads until it holds what
    // a load in turn needs: the rows on display, the rows it makes and the rows replaced before
    // (about 350 new pages in the first load after the first, some 30 in each of the next two;
    // 10 ms and more of CPU where a page fault costs 20 to 70 us). The main thread's arena was
    // grown by opening the profile. Timed, that growth would stand in the first iterations as if
    // every load paid it.
    bool warmUp() {
        for (int load = 0; load < 4; ++load) {
            benchmark::DoNotOptimize(reloadTopLevel());
            fnd::RunLoop::main().runUntilIdle();
        }
        benchmark::DoNotOptimize(engine->dataFactReport());
        return screen->reportItems().size() == 2;
    }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<orv::DiagramReportItemLogic> engine;
    std::shared_ptr<orv::ReportFactDataSource> source;
    std::shared_ptr<PhasedFactSource> phasedSource;
    std::shared_ptr<orv::ReportFactViewController> screen;
    std::shared_ptr<FinishedLoads> finished = std::make_shared<FinishedLoads>();
};

struct PhasedFactReportBench : FactReportBench {
    PhasedFactReportBench() : FactReportBench(true) {}
};

void BM_IncomeExpenseTopLevel(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::bench::onBenchProfile<FactReportBench>(state, [&](FactReportBench& bench) {
        if (!bench.warmUp()) {
            state.SkipWithError("the top level has not the income and expense rows");
            return;
        }
        // Neither side's time holds freeing rows: the rows the load replaced are let go of in
        // the main-queue task after the publication, which runs between the two sides, and the
        // rows dataFactReport answered are let go of there too.
        orv::DiagramReportItemLogic::DiagramItems aloneRows;
        orv::bench::measureRatio(
            state, [&] { return bench.reloadTopLevel(); },
            [&] {
                aloneRows = bench.engine->dataFactReport();
                return static_cast<double>(aloneRows.size());
            },
            [&] {
                fnd::RunLoop::main().runUntilIdle();
                aloneRows.clear();
            });
    });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_IncomeExpenseTopLevel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same load taken apart, each counter a mean an iteration (milliseconds unless said):
// "queue" from reloadData to the computation's start on the load queue's thread, "engine" the
// computation, "tree" making the rows of its roots, "hop" from there to the publication on the
// main thread, "screen" the screen taking the rows; "load_cpu", "load_faults" (minor page
// faults), "load_waits" (the thread blocked) and "load_preempted" (the thread made to give way)
// of the load's thread during the computation. The same of dataFactReport alone on the main
// thread: "alone", "alone_cpu", "alone_faults", "alone_waits", "alone_preempted" (the last four
// with the freeing of its rows), and "alone_free" that freeing. As in BM_IncomeExpenseTopLevel,
// the rows a load replaced are freed between the two, untimed.
void BM_IncomeExpenseTopLevelPhases(benchmark::State& state) {
    using orv::bench::BenchClock;
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::bench::onBenchProfile<PhasedFactReportBench>(state, [&](PhasedFactReportBench& bench) {
        if (!bench.warmUp()) {
            state.SkipWithError("the top level has not the income and expense rows");
            return;
        }
        const auto ms = [](BenchClock::time_point from, BenchClock::time_point to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        std::map<std::string, double> sums;
        const auto addUsage = [&](const std::string& side, const ThreadUsage& before,
                                  const ThreadUsage& after) {
            sums[side + "_cpu"] += (after.cpu - before.cpu) * 1e3;
            sums[side + "_faults"] += double(after.faults - before.faults);
            sums[side + "_waits"] += double(after.waits - before.waits);
            sums[side + "_preempted"] += double(after.preempted - before.preempted);
        };
        for (auto _ : state) {
            const auto queued = BenchClock::now();
            const int before = bench.finished->count;
            bench.source->reloadData();
            fnd::RunLoop::main().runTasksUntil([&] { return bench.finished->count > before; }, 600);
            const auto published = BenchClock::now();
            bench.screen->reloadData();
            const auto applied = BenchClock::now();
            const auto& stamps = bench.phasedSource->last;
            sums["queue"] += ms(queued, stamps.started);
            sums["engine"] += ms(stamps.started, stamps.computed);
            sums["tree"] += ms(stamps.computed, stamps.built);
            sums["hop"] += ms(stamps.built, published);
            sums["screen"] += ms(published, applied);
            addUsage("load", stamps.before, stamps.after);
            state.SetIterationTime(ms(queued, applied) * 1e-3);
            fnd::RunLoop::main().runUntilIdle();

            const auto usage = ThreadUsage::now();
            const auto start = BenchClock::now();
            BenchClock::time_point made;
            {
                const auto roots = bench.engine->dataFactReport();
                benchmark::DoNotOptimize(roots.size());
                made = BenchClock::now();
            }
            const auto freed = BenchClock::now();
            addUsage("alone", usage, ThreadUsage::now());
            sums["alone"] += ms(start, made);
            sums["alone_free"] += ms(made, freed);
        }
        const double iterations = double(state.iterations());
        for (const auto& [name, sum] : sums) {
            state.counters[name] = sum / iterations;
        }
    });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_IncomeExpenseTopLevelPhases)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

constexpr size_t kListRows = 10000;
constexpr double kProfileStart = 1451606400;  // 2016-01-01

// A data source of one income row holding the first 10,000 transactions of the profile.
class OneRowSource final : public orv::ReportFactDataSource {
public:
    static constexpr const char* kRowKey = "BENCH-ROW";
    using ReportFactDataSource::ReportFactDataSource;
    void loadDataFromDatabaseInOperation(
        const std::shared_ptr<fnd::Operation>& operation) override {
        loadRows(
            operation,
            [](orv::DiagramReportItemLogic& engine) {
                auto row = orv::DiagramReportItem::create("Bench");
                row->setPrimaryKey(kRowKey);
                row->setIsIncome(true);
                const auto list = engine.dataTransactions();
                for (size_t i = 0; i < list.size() && row->factItems().size() < kListRows; ++i) {
                    row->addFactItem(list[i]);
                }
                return orv::ReportItem::Items{row};
            },
            true);
    }
};

struct FactListBench {
    FactListBench() : profile(ORVANE_BENCH_CACHE) {
        if (!profile.ok()) {
            return;
        }
        auto provider = profile.provider();
        if (!provider->settingsHandler()) {
            provider->reopenDatabase();
        }
        settings = std::dynamic_pointer_cast<orv::SettingsHandler>(provider->settingsHandler());
        if (!settings) {
            return;
        }
        settings->setReportsPeriodType(0);
        settings->setReportsCustomBeginDate(fnd::Date(kProfileStart));
        settings->setReportsCustomEndDate(fnd::Date(kCalendarYearEnd));
        source = std::make_shared<OneRowSource>(provider);
        source->reloadDataOnMainThread();
        const auto& roots = source->rootItems();
        if (roots.empty()) {
            return;
        }
        row = std::dynamic_pointer_cast<orv::DiagramReportItem>(roots.front());
        list = orv::ReportFactTransactionListViewController::instantiate();
        list->setDataSource(source);
        list->setRootItemPath({OneRowSource::kRowKey});
        fnd::RunLoop::main().runUntilIdle();
    }
    bool ok() const { return list && row && row->factItems().size() == kListRows; }

    // The list's load: queued, measured on the list's queue, applied on the main thread.
    size_t load() {
        list->reloadData();
        fnd::RunLoop::main().runUntil([&] { return list->pendingLoads() == 0; }, 600);
        fnd::RunLoop::main().runUntilIdle();
        return list->items().size();
    }

    orv::bench::LedgerBenchProfile profile;
    std::shared_ptr<orv::SettingsHandler> settings;
    std::shared_ptr<OneRowSource> source;
    std::shared_ptr<orv::DiagramReportItem> row;
    std::shared_ptr<orv::ReportFactTransactionListViewController> list;
};

void BM_FactTransactionListLoad(benchmark::State& state) {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::bench::onBenchProfile<FactListBench>(state, [&](FactListBench& bench) {
        benchmark::DoNotOptimize(bench.load());
        if (bench.list->items().size() != kListRows) {
            state.SkipWithError("the list did not take the row's transactions");
            return;
        }
        orv::bench::measureRatio(
            state, [&] { return bench.load(); },
            [&] {
                const bool decimals =
                    orv::AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
                size_t characters = 0;
                for (const auto& transaction : bench.row->factItems()) {
                    characters += transaction->sumString(decimals).size();
                }
                return double(characters);
            });
    });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_FactTransactionListLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(report_screens_bench) {
    // The transactions report measures its texts on the main thread: this one.
    fnd::RunLoop::main().bindCurrentThread();
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::SettingsHandler::registerWithProfileDatabases();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
