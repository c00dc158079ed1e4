// The migration of an oldest-layout profile database (version 1) to the latest version, through
// the driver with every step registered as the program registers them, on a large profile:
// 100,000 transactions, 40 accounts and 200 budget items. Printed as "ratio" to one plain
// INSERT ... SELECT of those 100,000 rows into the `transactions` table of a database made from
// the template (its final layout, indexes included) in the same run.
//
// The version-1 file is made once (not timed) and copied before each migration; so is the
// template's database before each plain copy.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/banking/core/OVCategoryLogic.h"
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "bench/BenchMain.h"
#include "bench/BenchSQLite.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::scalar;
using Clock = std::chrono::steady_clock;
using orv::testing::LegacyProfileFixture;

constexpr orv::testing::LegacyProfileSize kSize{100000, 40, 200};

// --step-times: each migration runs its steps timed and the slowest are printed after it.
bool printStepTimes = false;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the program registers for the migration of a profile: every step, the online-banking id
// converter and the default categories the oldest profiles' categories are re-keyed to.
void registerServices() {
    orv::registerModelClasses();
    orv::DatabaseMigrations1to30::registerSteps();
    orv::DatabaseMigrations31to39::registerSteps();
    orv::DatabaseMigrations41to48::registerSteps();
    orv::DatabaseMigrations49to79::registerSteps();
    orv::DatabaseMigrationsFrom80::registerSteps();
    orv::OVSaltEdgeImportIdConverter::registerForMigrations();
    orv::CategoryProfileServices::registerWithProfileDatabases();
    orv::OVCategoryLogic::registerAsDefaultCategorySource();
}

// The seconds each step of the last migration took, by the version it migrates from.
std::map<int32_t, double>& stepSeconds() {
    static std::map<int32_t, double> seconds;
    return seconds;
}

// The program's steps, each timed into stepSeconds(); the final layout as the program's.
std::shared_ptr<orv::DatabaseUpdater::StepTable> timedSteps() {
    const auto shared = orv::DatabaseUpdater::sharedSteps();
    auto table = std::make_shared<orv::DatabaseUpdater::StepTable>();
    for (int32_t from = 1; from <= orv::DatabaseUpdater::kLastStep; ++from) {
        orv::DatabaseUpdater::Step step = shared->stepForVersion(from);
        if (!step) {
            continue;
        }
        table->addStep(from, [from, step](orv::DatabaseUpdater& updater) {
            const Clock::time_point start = Clock::now();
            const bool done = step(updater);
            stepSeconds()[from] = secondsSince(start);
            return done;
        });
    }
    table->setFinalLayout(shared->finalLayout());
    return table;
}

// The working folder, its files made once: the version-1 profile and the template's database.
class MigrationFiles {
public:
    MigrationFiles() {
        root_ = fs::temp_directory_path() / ("orvane-migration-bench-" + fnd::makeUUIDString());
        fs::create_directories(root_ / "profile");
        fnd::Sandbox::setRoot(root_ / "sandbox");
    }
    ~MigrationFiles() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // False when either file could not be made.
    bool prepare() {
        orv::SQLiteConnectionPtr connection = LegacyProfileFixture::create(oldest(), true, kSize);
        const bool made = connection != nullptr;
        if (connection) {
            connection->closeWithError();
        }
        return made && orv::DatabaseTemplate::createDatabaseFromResource("database", empty()).ok();
    }

    fs::path oldest() const { return root_ / "oldest.sqlite"; }
    fs::path empty() const { return root_ / "template.sqlite"; }
    fs::path folder() const { return root_ / "profile"; }
    fs::path database() const { return folder() / "database.sql"; }
    fs::path plain() const { return root_ / "plain.sqlite"; }

private:
    fs::path root_;
};

// The migration of a fresh copy of the version-1 file; its seconds, or a negative number when
// it did not reach the latest version with every transaction.
double migrate(const MigrationFiles& files,
               const std::shared_ptr<const orv::DatabaseUpdater::StepTable>& steps) {
    std::error_code error;
    if (!fs::copy_file(files.oldest(), files.database(), fs::copy_options::overwrite_existing,
                       error)) {
        return -1;
    }
    orv::SQLiteConnectionPtr connection =
        orv::SQLiteConnection::openConnectionForWriteAtPath(files.database());
    if (!connection) {
        return -1;
    }
    const Clock::time_point start = Clock::now();
    bool migrated = false;
    {
        orv::DatabaseUpdater updater(connection, files.folder());
        updater.setDatabasePath(files.database());
        if (steps) {
            updater.setSteps(steps);
        }
        migrated = updater.checkDatabaseVersion() != nullptr &&
                   updater.version() == orv::DatabaseUpdater::kCurrentVersion;
    }
    const double seconds = secondsSince(start);
    {
        std::lock_guard<std::recursive_mutex> guard(connection->mutex());
        migrated = migrated && scalar(connection->pDb(), "SELECT COUNT(*) FROM transactions") >=
                                   kSize.transactions;
    }
    connection->closeWithError();
    return migrated ? seconds : -1;
}

// One plain INSERT ... SELECT of the version-1 transactions into a fresh copy of the template's
// database, in one transaction; its seconds, or a negative number when it failed.
double plainCopy(const MigrationFiles& files) {
    std::error_code error;
    if (!fs::copy_file(files.empty(), files.plain(), fs::copy_options::overwrite_existing, error)) {
        return -1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(files.plain().c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    const std::string attach = "ATTACH DATABASE '" + files.oldest().string() + "' AS oldest";
    bool done = sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const Clock::time_point start = Clock::now();
    done =
        done && sqlite3_exec(db,
                             "BEGIN; INSERT INTO transactions (primaryKey, sum, description, date, "
                             "cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
                             "liabilitiesPrimaryKey) SELECT primaryKey, sum, description, date, "
                             "cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
                             "liabilitiesPrimaryKey FROM oldest.`transaction`; COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK;
    const double seconds = secondsSince(start);
    done = done && scalar(db, "SELECT COUNT(*) FROM transactions") == kSize.transactions;
    sqlite3_close(db);
    return done ? seconds : -1;
}

// The ten slowest steps of the last migration and what all steps took together.
void printSlowestSteps() {
    std::vector<std::pair<int32_t, double>> steps(stepSeconds().begin(), stepSeconds().end());
    double total = 0;
    for (const auto& step : steps) {
        total += step.second;
    }
    std::sort(steps.begin(), steps.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    std::fprintf(stderr, "steps: %.3f s in all\n", total);
    for (size_t i = 0; i < steps.size() && i < 10; ++i) {
        std::fprintf(stderr, "  step %2d: %.3f s\n", static_cast<int>(steps[i].first),
                     steps[i].second);
    }
}

void BM_Migration(benchmark::State& state) {
    MigrationFiles files;
    if (!files.prepare()) {
        state.SkipWithError("the version-1 profile or the template's database was not made");
        return;
    }
    const std::shared_ptr<const orv::DatabaseUpdater::StepTable> steps =
        printStepTimes ? timedSteps() : nullptr;
    double migration = 0;
    double plain = 0;
    for (auto _ : state) {
        const double migrationSeconds = migrate(files, steps);
        const double plainSeconds = plainCopy(files);
        if (migrationSeconds < 0) {
            state.SkipWithError("the migration did not reach the latest version");
            break;
        }
        if (plainSeconds < 0) {
            state.SkipWithError("the plain copy failed");
            break;
        }
        migration += migrationSeconds;
        plain += plainSeconds;
        state.SetIterationTime(migrationSeconds);
        if (printStepTimes) {
            printSlowestSteps();
        }
    }
    const double iterations = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["migration_s"] = migration / iterations;
    state.counters["plain_s"] = plain / iterations;
    state.counters["ratio"] = plain > 0 ? migration / plain : 0;
}

}  // namespace

ORVANE_BENCH_MAIN(migration_bench) {
    // Our own option first; the rest is the benchmark library's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--step-times") == 0) {
            printStepTimes = true;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    fnd::RunLoop::main().bindCurrentThread();
    // The zone the version-1 dates were written in, and the locale the steps read.
    fnd::TimeZone::setDefaultTimeZone(
        *fnd::TimeZone::timeZoneWithName(LegacyProfileFixture::kTimeZone));
    fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
    registerServices();
    benchmark::RegisterBenchmark("BM_Migration", BM_Migration)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    return orv::bench::runBenchmarks(restCount, rest.data());
}
