// The planner's open goals on the shared ledger profile, and the goal widgets' data update on
// them (see BM_GoalsWidgetDataUpdate): 10 balance goals of four accounts each
// and 10 monthly expense goals of three categories each, read with fetchUncompletedGoals (every
// achievement computed from the ledger), as a ratio (the counter "ratio") to the plain SQLite
// sums the same figures need, measured in the same run: each balance goal's four account
// totals, last dates and 30-day change, each expense goal's current and previous month by
// account currency with its last date.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalReportViewModel.h"
#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/goals/GoalsRegistration.h"
#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Clock.h"

namespace {

constexpr int kBalanceGoals = 10;
constexpr int kCategoryGoals = 10;
constexpr int kAccounts = 40;
// Made a year before the profile's today, so every category goal has a previous month.
constexpr double kGoalsCreated = orv::bench::kBenchProfileNow - 365 * 86400.0;

std::vector<std::string> balanceGoalAccounts(int goal) {
    // Savings goals follow cash-flow and other-asset accounts, debt goals cards and other
    // liabilities (the profile's account kinds repeat every four accounts).
    const int kind = goal % 2 == 0 ? 0 : 1;
    std::vector<std::string> keys;
    for (int k = 0; k < 4; ++k) {
        const int index = (4 * (goal + k) + kind + 2 * (k % 2)) % kAccounts;
        keys.push_back("ACCOUNT-" + std::to_string(index));
    }
    return keys;
}

std::vector<std::string> categoryGoalCategories(int goal) {
    std::vector<std::string> keys;
    for (int k = 0; k < 3; ++k) {
        // Expense parents are the even ones.
        keys.push_back("CATEGORY-" + std::to_string(2 * ((goal + k) % 15)) + "-" +
                       std::to_string(k));
    }
    return keys;
}

bool addGoals(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* goal = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO goal (primaryKey, name, imageName, type, periodicityType, "
                       "isAllCategories, sum, currencyKey, creationDate) VALUES "
                       "(?, '', '1661', ?, ?, 0, 1000, 'EUR', ?)",
                       -1, &goal, nullptr);
    sqlite3_stmt* account = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO goal_balance VALUES (?, ?)", -1, &account, nullptr);
    sqlite3_stmt* category = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO goal_category VALUES (?, ?)", -1, &category, nullptr);
    bool ok = goal && account && category;
    auto link = [&](sqlite3_stmt* statement, const std::string& key, const std::string& other) {
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, other.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    };
    for (int g = 0; ok && g < kBalanceGoals + kCategoryGoals; ++g) {
        const bool balances = g < kBalanceGoals;
        const std::string key = "GOAL-" + std::to_string(g);
        sqlite3_bind_text(goal, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(goal, 2, balances ? g % 2 : 2);
        sqlite3_bind_int(goal, 3, balances ? 0 : 2);
        sqlite3_bind_double(goal, 4, kGoalsCreated + g);
        ok = sqlite3_step(goal) == SQLITE_DONE;
        sqlite3_reset(goal);
        if (balances) {
            for (const auto& other : balanceGoalAccounts(g))
                link(account, key, other);
        } else {
            for (const auto& other : categoryGoalCategories(g - kBalanceGoals)) {
                link(category, key, other);
            }
        }
    }
    sqlite3_finalize(goal);
    sqlite3_finalize(account);
    sqlite3_finalize(category);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// An account's registered total (source side) and its last date, and the change since a date.
constexpr const char* kAccountSums =
    "SELECT MAX(date), TOTAL(CASE WHEN date >= ? THEN sum ELSE 0 END), TOTAL(sum) FROM "
    "transactions WHERE isDeleted = 0 AND transactionClassType IN (0, 3) AND "
    "(cashFlowPrimaryKey = ? OR secondCashFlowPrimaryKey = ? OR assetsPrimaryKey = ? OR "
    "liabilitiesPrimaryKey = ?)";
// The split-line total of a goal's categories in a period and its last date, by the currency
// of the transactions' accounts (each converted into the goal's currency), counting the rows
// of live or hidden accounts.
constexpr const char* kCategorySum =
    "SELECT MAX(t.date), b.currencyKey, TOTAL(s.sum) FROM splitTransaction s JOIN transactions t "
    "ON t.primaryKey = s.transactionsPrimaryKey JOIN balance b ON b.primaryKey = "
    "t.cashFlowPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND "
    "(b.isDeleted = 0 OR b.isHidden = 1) AND t.date BETWEEN ? AND ? AND s.categoryPrimaryKey IN "
    "(?, ?, ?) GROUP BY b.currencyKey";

void BM_FetchUncompletedGoals(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addGoals);
        auto goals = profile.ok() ? profile.provider()->getLogic<orv::GoalLogic>() : nullptr;
        if (!goals || goals->fetchUncompletedGoals().size() !=
                          static_cast<size_t>(kBalanceGoals + kCategoryGoals)) {
            state.SkipWithError("no goals");
        } else {
            const fnd::Date now = fnd::Date::now();
            const double monthStart = orv::OVDateBounds::startOfMonth(now).timeIntervalSince1970();
            const double monthEnd = orv::OVDateBounds::endOfMonth(now).timeIntervalSince1970();
            const double previousStart =
                orv::OVDateBounds::startOfMonth(fnd::Date(monthStart - 1)).timeIntervalSince1970();
            const double thirtyDays =
                orv::OVDateBounds::startOfDay(now).timeIntervalSince1970() - 30 * 86400.0;
            orv::bench::PlainQuery accounts(profile.databasePath(), kAccountSums);
            orv::bench::PlainQuery categories(profile.databasePath(), kCategorySum);
            auto plain = [&] {
                double total = 0;
                for (int g = 0; g < kBalanceGoals; ++g) {
                    for (const auto& key : balanceGoalAccounts(g)) {
                        total += accounts.run({thirtyDays}, {key, key, key, key});
                    }
                }
                for (int g = 0; g < kCategoryGoals; ++g) {
                    const auto keys = categoryGoalCategories(g);
                    total += categories.run({monthStart, monthEnd}, keys);
                    total += categories.run({previousStart, monthStart - 1}, keys);
                }
                return total;
            };
            orv::bench::measureRatio(
                state, [&] { return goals->fetchUncompletedGoals().size(); }, plain);
        }
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_FetchUncompletedGoals)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One data update of the goal widgets (the open goals, each goal's snapshot with its chart,
// the JSON of the list and of the sample goal, both written to the widgets' suite) against what
// it cannot do without, measured in the same run: fetchUncompletedGoals and the 20 goal series
// of the widgets' report logic. The figure is the counter "ratio".
void BM_GoalsWidgetDataUpdate(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    {
        orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addGoals);
        auto provider = profile.ok() ? profile.provider() : nullptr;
        auto goals = provider ? provider->getLogic<orv::GoalLogic>() : nullptr;
        auto engine = provider ? provider->getLogic<orv::DiagramReportItemLogic>() : nullptr;
        auto currencies = provider ? provider->getLogic<orv::CurrencyLogic>() : nullptr;
        if (!goals || !engine || !currencies ||
            goals->fetchUncompletedGoals().size() !=
                static_cast<size_t>(kBalanceGoals + kCategoryGoals)) {
            state.SkipWithError("no goals");
        } else {
            auto logic = std::make_shared<orv::GoalWidgetReportLogic>(engine);
            auto manager = orv::GoalsWidgetDataManager::initWithDefaultDataProvider();
            manager->setGoalReportLogic(logic);
            auto currency = currencies->getDefaultCurrency();
            auto series = [&] {
                double points = 0;
                for (const auto& goal : goals->fetchUncompletedGoals()) {
                    const auto [from, to] = orv::GoalReportViewModel::defaultRangeForGoal(*goal);
                    points += static_cast<double>(logic->reportDataForGoal(*goal, from, to).size());
                }
                return points;
            };
            orv::bench::measureRatio(
                state,
                [&] {
                    auto open = goals->fetchUncompletedGoals();
                    manager->updateGoalsForWidgetWithGoals(open, "BENCH-PROFILE");
                    manager->updateDummyGoalModelWithCurrency(currency);
                    return open.size();
                },
                series);
        }
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_GoalsWidgetDataUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

ORVANE_BENCH_MAIN(goals_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::DiagramReportItemLogic::registerLogic();
    orv::registerGoals();
    return orv::bench::runBenchmarks(argc, argv);
}
