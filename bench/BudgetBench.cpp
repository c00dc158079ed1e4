// The budget figures of the current month (load type 0, income and expense), on a generated
// household profile with ten years of monthly plans with rollover for 30 categories, as a
// ratio (the counter "ratio") to one plain grouped SQLite query summing every split line by
// category over all registered rows, measured in the same run. "ratio_scan" is the ratio to the
// same query reading the split lines in table order (NOT INDEXED), the plan it had before the
// index on the lines' category existed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "BudgetProfileGenerator.h"
#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/Common/OVUserDefaults/OVUserDefaultsFile.h"
#include "app/foundation/dates/OVDateBounds.h"
#include "app/ledger/accounts/AccountLogicRegistry.h"
#include "app/ledger/budgets/BudgetLogicRegistry.h"
#include "app/ledger/budgets/CategoryLogic.h"
#include "app/model/ModelClasses.h"
#include "app/model/journal/SyncLogic.h"
#include "app/model/testing/ModelTestSupport.h"
#include "app/storage/DatabaseProvider.h"
#include "app/storage/DatabaseTemplate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPlainQuery =
    "SELECT st.categoryPrimaryKey, SUM(st.sum) FROM splitTransaction st JOIN transactions t ON "
    "t.primaryKey = st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType "
    "IN (0,3) GROUP BY st.categoryPrimaryKey";

// The same query kept from the category index, so that it reads the split lines in table order
// as it did before the index existed.
constexpr const char* kPlainScanQuery =
    "SELECT st.categoryPrimaryKey, SUM(st.sum) FROM splitTransaction st NOT INDEXED JOIN "
    "transactions t ON t.primaryKey = st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND "
    "t.transactionClassType IN (0,3) GROUP BY st.categoryPrimaryKey";

// Steps the statement to its end; the sum of the second column.
double stepAll(sqlite3_stmt* statement) {
    double total = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        total += sqlite3_column_double(statement, 1);
    }
    sqlite3_reset(statement);
    return total;
}

struct BudgetBenchProfile {
    BudgetBenchProfile() {
        root = std::filesystem::temp_directory_path() / ("orvane-budget-bench-" + key);
        fnd::Sandbox::setRoot(root);
        orv::OVUserDefaults::resetStandardUserDefaults();
        path = fnd::Sandbox::documents() / ("." + key) / "database.sql";
        std::filesystem::create_directories(path.parent_path());
        if (!orv::DatabaseTemplate::createDatabaseFromResource("database", path).ok() ||
            sqlite3_open(path.c_str(), &plain) != SQLITE_OK) {
            return;
        }
        orv::bench::BudgetProfileShape shape;
        shape.now = static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970());
        orv::bench::generateBudgetProfile(plain, shape);
        provider = std::make_shared<orv::DatabaseProvider>();
        provider->setAccountPrimaryKey(key);
        if (!provider->initializeDatabase()) {
            provider.reset();
            return;
        }
        environment->provider = provider;
        orv::ModelEnvironment::setShared(environment);
        categories = provider->getLogic<orv::CategoryLogic>("Categories");
    }
    ~BudgetBenchProfile() {
        if (plain != nullptr) {
            sqlite3_close(plain);
        }
        categories.reset();
        if (provider) {
            provider->closeDatabase();
        }
        orv::ModelEnvironment::setShared(nullptr);
        if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(
                orv::OVUserDefaults::standardUserDefaults().storage())) {
            file->waitForPendingWork();
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    bool ok() const { return provider && categories && plain != nullptr; }

    std::string key = fnd::makeUUIDString();
    std::filesystem::path root;
    std::filesystem::path path;
    std::shared_ptr<orv::testing::FakeModelEnvironment> environment =
        std::make_shared<orv::testing::FakeModelEnvironment>();
    std::shared_ptr<orv::DatabaseProvider> provider;
    std::shared_ptr<orv::CategoryLogic> categories;
    sqlite3* plain = nullptr;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CurrentMonthBudget(benchmark::State& state) {
    BudgetBenchProfile profile;
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    const fnd::Date now = fnd::Date::now();
    const fnd::Date from = orv::OVDateBounds::startOfMonth(now);
    const fnd::Date to = orv::OVDateBounds::endOfMonth(now);
    sqlite3_stmt* plainQuery = nullptr;
    sqlite3_prepare_v2(profile.plain, kPlainQuery, -1, &plainQuery, nullptr);
    sqlite3_stmt* plainScanQuery = nullptr;
    sqlite3_prepare_v2(profile.plain, kPlainScanQuery, -1, &plainScanQuery, nullptr);
    double plainScanSeconds = 0;

    double budgetSeconds = 0;
    double plainSeconds = 0;
    size_t records = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const auto expense = profile.categories->getBudgetArrayForPeriodFrom(
            from, to, false, orv::CategoryLogic::kLoadAll);
        const auto income = profile.categories->getBudgetArrayForPeriodFrom(
            from, to, true, orv::CategoryLogic::kLoadAll);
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
    state.counters["records"] = static_cast<double>(records);
    state.counters["ratio"] = plainSeconds > 0 ? budgetSeconds / plainSeconds : 0;
    state.counters["ratio_scan"] = plainScanSeconds > 0 ? budgetSeconds / plainScanSeconds : 0;
}
BENCHMARK(BM_CurrentMonthBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
