// The budget figures of the current month (load type 0, income and expense) on the shared ledger
// profile with ten years of monthly plans with rollover for 30 expense categories, as a ratio
// (the counter "ratio") to one plain grouped SQLite query summing every split line by category
// over all registered rows, measured in the same run. "ratio_scan" is the ratio to the same
// query reading the split lines in table order (NOT INDEXED), that query's fastest plan here.
// Before timing, every rolling record must carry the rollover its own statements give it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSQLite.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPlainQuery =
    "SELECT st.categoryPrimaryKey, SUM(st.sum) FROM splitTransaction st JOIN transactions t ON "
    "t.primaryKey = st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType "
    "IN (0,3) GROUP BY st.categoryPrimaryKey";

// The same query kept from the category index, so that it reads the split lines in table order.
constexpr const char* kPlainScanQuery =
    "SELECT st.categoryPrimaryKey, SUM(st.sum) FROM splitTransaction st NOT INDEXED JOIN "
    "transactions t ON t.primaryKey = st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND "
    "t.transactionClassType IN (0,3) GROUP BY st.categoryPrimaryKey";

constexpr int kFirstPlanYear = 2016;
constexpr int kPlanYears = 10;
constexpr int kPlannedCategories = 30;

void runSQL(sqlite3* database, const char* sql) {
    sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
}

// The first of January of the year at 00:00 GMT: plan dates are global days.
double globalNewYear(int year) {
    int64_t days = 0;
    for (int y = 1970; y < year; ++y) {
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    }
    return double(days * 86400);
}

// What only the budget needs on top of the ledger profile: rollover on the first 30 expense
// subcategories, each planned monthly by one line a year over ten years (the last one open).
bool addBudgetPlans(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::vector<std::string> keys =
        orv::bench::firstExpenseSubcategoryKeys(db, kPlannedCategories);

    runSQL(db, "BEGIN");
    sqlite3_stmt* rollover = nullptr;
    sqlite3_prepare_v2(db, "UPDATE category SET rollover = 1 WHERE primaryKey = ?", -1, &rollover,
                       nullptr);
    sqlite3_stmt* rule = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, 4, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO planItem VALUES(?, ?, ?, ?, ?, ?, 0, 'EUR', '', '')", -1,
                       &plan, nullptr);
    bool ok = rollover && rule && plan;
    for (size_t index = 0; ok && index < keys.size(); ++index) {
        const std::string& key = keys[index];
        sqlite3_bind_text(rollover, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(rollover) == SQLITE_DONE;
        sqlite3_reset(rollover);
        for (int year = 0; ok && year < kPlanYears; ++year) {
            const std::string line = key + "-plan-" + std::to_string(year);
            const std::string ruleKey = "rule-" + line;
            sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(rule) == SQLITE_DONE;
            sqlite3_reset(rule);
            const bool last = year + 1 == kPlanYears;
            sqlite3_bind_text(plan, 1, line.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(plan, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(plan, 3, 100 + 10 * double(index % 7) + year);
            sqlite3_bind_double(plan, 4, globalNewYear(kFirstPlanYear + year));
            sqlite3_bind_double(plan, 5, last ? 0 : globalNewYear(kFirstPlanYear + year + 1) - 1);
            sqlite3_bind_text(plan, 6, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(plan) == SQLITE_DONE;
            sqlite3_reset(plan);
        }
    }
    sqlite3_finalize(rollover);
    sqlite3_finalize(rule);
    sqlite3_finalize(plan);
    runSQL(db, ok ? "COMMIT" : "ROLLBACK");
    sqlite3_close(db);
    return ok && static_cast<int>(keys.size()) == kPlannedCategories;
}

// Steps the statement to its end; the sum of the second column.
double stepAll(sqlite3_stmt* statement) {
    double total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        total += sqlite3_column_double(statement, 1);
    }
    sqlite3_reset(statement);
    return total;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Empty when every rolling record of the list carries what the same record filled on its own
// (the per-category statements) carries; answers how many were compared in `compared`.
std::string differencesOfOwnRollovers(orv::CategoryLogic& categories,
                                      const std::vector<orv::BudgetInfoPtr>& records,
                                      fnd::Date from, fnd::Date to, int& compared) {
    const fnd::Date rolloverEnd =
        orv::OVDateBounds::endOfDay(orv::OVDateBounds::startOfPreviousDay(from));
    auto check = [&](const orv::BudgetInfoPtr& record) -> std::string {
        auto category = record->category();
        if (!category || !category->rollover() || category->hasSubcategoriesStrong()) {
            return {};
        }
        orv::BudgetInfo own(category, from, to);
        own.setCurrency(record->currency());
        categories.fillRollover(own, rolloverEnd, orv::CategoryLogic::kLoadAll);
        ++compared;
        if (std::fabs(own.rolloverPlanSum() - record->rolloverPlanSum()) > 1e-6 ||
            std::fabs(own.rolloverFactSum() - record->rolloverFactSum()) > 1e-6) {
            return record->primaryKey() + ": one pass " +
                   std::to_string(record->rolloverPlanSum()) + " / " +
                   std::to_string(record->rolloverFactSum()) + ", own statements " +
                   std::to_string(own.rolloverPlanSum()) + " / " +
                   std::to_string(own.rolloverFactSum());
        }
        return {};
    };
    for (const auto& record : records) {
        std::string difference = check(record);
        for (const auto& sub : record->subItems()) {
            if (difference.empty()) {
                difference = check(sub);
            }
        }
        if (!difference.empty()) {
            return difference;
        }
    }
    return {};
}

void BM_CurrentMonthBudget(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addBudgetPlans);
    auto categories = profile.ok() ? profile.provider()->getLogic<orv::CategoryLogic>() : nullptr;
    if (!categories) {
        state.SkipWithError("no profile");
        fnd::Clock::install(nullptr);
        return;
    }
    const fnd::Date now = fnd::Date::now();
    const fnd::Date from = orv::OVDateBounds::startOfMonth(now);
    const fnd::Date to = orv::OVDateBounds::endOfMonth(now);

    int compared = 0;
    for (const bool income : {false, true}) {
        const auto records =
            categories->getBudgetArrayForPeriodFrom(from, to, income, orv::CategoryLogic::kLoadAll);
        const std::string differences =
            differencesOfOwnRollovers(*categories, records, from, to, compared);
        if (!differences.empty()) {
            state.SkipWithError(differences.c_str());
            fnd::Clock::install(nullptr);
            return;
        }
    }
    if (compared != kPlannedCategories) {
        state.SkipWithError("not every planned category rolls over");
        fnd::Clock::install(nullptr);
        return;
    }

    sqlite3* plain = nullptr;
    sqlite3_open(profile.databasePath().c_str(), &plain);
    sqlite3_stmt* plainQuery = nullptr;
    sqlite3_prepare_v2(plain, kPlainQuery, -1, &plainQuery, nullptr);
    sqlite3_stmt* plainScanQuery = nullptr;
    sqlite3_prepare_v2(plain, kPlainScanQuery, -1, &plainScanQuery, nullptr);
    double budgetSeconds = 0;
    double plainSeconds = 0;
    double plainScanSeconds = 0;
    size_t records = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const auto expense =
            categories->getBudgetArrayForPeriodFrom(from, to, false, orv::CategoryLogic::kLoadAll);
        const auto income =
            categories->getBudgetArrayForPeriodFrom(from, to, true, orv::CategoryLogic::kLoadAll);
        const double elapsed = secondsSince(start);
        records = expense.size() + income.size();

        start = Clock::now();
        benchmark::DoNotOptimize(stepAll(plainQuery));
        plainSeconds += secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(stepAll(plainScanQuery));
        plainScanSeconds += secondsSince(start);
        budgetSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    sqlite3_finalize(plainQuery);
    sqlite3_finalize(plainScanQuery);
    sqlite3_close(plain);
    fnd::Clock::install(nullptr);
    state.counters["records"] = static_cast<double>(records);
    state.counters["rolling"] = static_cast<double>(compared);
    state.counters["ratio"] = plainSeconds > 0 ? budgetSeconds / plainSeconds : 0;
    state.counters["ratio_scan"] = plainScanSeconds > 0 ? budgetSeconds / plainScanSeconds : 0;
}
BENCHMARK(BM_CurrentMonthBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

ORVANE_BENCH_MAIN(budget_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
