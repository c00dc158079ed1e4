// The opening of a large profile as the program opens its last profile at a start: the quick
// test of the file, the check of its schema, the maintenance after opening run to its end (the
// data fix-ups, automatic transactions, overdue list, currency catalogue) and the accounts of
// the first screen with their balances. Two ratios of the same run:
// - "first_to_second": the first opening of a profile whose clean-up of reconciliation is still
//   due (a quarter of the rows of the accounts that do not reconcile are uncleared) over the
//   next opening of the same file;
// - "second_to_plain": that next opening over plain SQLite on the same file in the same run:
//   PRAGMA quick_check, every account row and the balances by one grouped sum.
// The profile has --rows=N transactions (100,000 by default), written with plain SQL into a
// profile the program made; each opening starts a new process as far as the program's caches
// go (the symbols worked out in memory are forgotten, the ones kept on disk stay).
//
// With --program=PATH (the built `orvane`), BM_ProgramStart measures the same through the
// program: a data folder whose last profile holds that ledger with the clean-up due, started
// headless twice, each start timed from the process's start until it has settled (it prints
// the launch picture's path once its main queue is drained and its worker queues are idle, the
// profile's maintenance included); "program_first_to_second" is the first start over the second.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/domain/ledger/accounts/CurrencySymbols.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionProfileServices.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/SettingsTextServices.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchSQLite.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace {

namespace fs = std::filesystem;
using orv::bench::scalar;
using Clock = std::chrono::steady_clock;

constexpr int kAccounts = 20;
// Accounts 0 to 15 do not reconcile, 16 to 19 do.
constexpr int kReconcilingFrom = 16;
constexpr double kFirstDate = 1450000000;  // December 2015
constexpr double kLastDate = 1765000000;   // December 2025

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string accountKey(int account) {
    char key[40];
    std::snprintf(key, sizeof key, "B0000000-0000-4000-8000-%012d", account);
    return key;
}

// The model's records find their profile through this: the one the benchmark has open.
class BenchModelEnvironment : public orv::ModelEnvironment {
public:
    std::shared_ptr<orv::BaseProvider> openProfileProvider() override { return provider; }
    std::shared_ptr<orv::BaseProvider> provider;
};

// What the program registers before a profile opens, without the screens.
void registerServices() {
    orv::registerModelClasses();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();
    orv::SettingsTextServices::registerShared();
    orv::DatabaseMigrations49to79::registerSteps();
    orv::DatabaseMigrationsFrom80::registerSteps();
    orv::JournalProfileServices::registerJournal();
    orv::DatabaseProvider::registerOpenProfileServices();
    orv::Formatters::registerWithProfileDatabases();
    orv::SettingsHandler::registerWithProfileDatabases();
    orv::AccountProfileServices::registerWithProfileDatabases();
    orv::CategoryProfileServices::registerWithProfileDatabases();
    orv::TransactionProfileServices::registerWithProfileDatabases();
    // iCloud off: every journal entry is confirmed at once.
    orv::JournalHooks::setCurrent({});
}

class ProfileOpening {
public:
    ProfileOpening() : key_(fnd::makeUUIDString()) {
        root_ = fs::temp_directory_path() / ("orvane-profile-open-bench-" + key_);
        fnd::Sandbox::setRoot(root_);
        orv::OVUserDefaults::resetStandardUserDefaults();
        orv::ModelEnvironment::setShared(environment_);
    }
    ~ProfileOpening() {
        close();
        orv::ModelEnvironment::setShared(nullptr);
        if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(
                orv::OVUserDefaults::standardUserDefaults().storage())) {
            file->waitForPendingWork();
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path databasePath() const {
        return fnd::Sandbox::documents() / ("." + key_) / "database.sql";
    }

    // Opens the profile as the program does at a start and runs everything up to the first
    // screen's accounts; false when it did not open.
    bool open() {
        orv::CurrencySymbols::forgetWorkedOutSymbols();
        provider_ = orv::DatabaseProvider::initWithAccountPrimaryKey(key_);
        if (!provider_) {
            return false;
        }
        environment_->provider = provider_;
        provider_->updateDataAfterBackgroundOrStartApplication();
        auto maintained = std::make_shared<std::atomic<bool>>(false);
        provider_->q_loadData()->async([maintained] { maintained->store(true); });
        fnd::RunLoop::main().runUntil([maintained] { return maintained->load(); }, 36000.0);
        fnd::RunLoop::main().runUntilIdle();
        auto balances = provider_->getLogic<orv::BalanceLogic>();
        if (!balances) {
            return false;
        }
        // The accounts of the four kinds, their balances counted as a screen showing them asks
        // for them: one recount over the rows on the sum queue.
        orv::BalanceLogic::AccountList accounts;
        for (int32_t type = 0; type <= 3; ++type) {
            for (auto& account : balances->activeAccounts(type, true)) {
                accounts.push_back(std::move(account));
            }
        }
        balances->calcSumIfNeed(accounts);
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        fnd::RunLoop::main().runUntilIdle();
        for (const auto& account : accounts) {
            if (!account->calculateSum()) {
                return false;
            }
        }
        return !accounts.empty();
    }

    void close() {
        if (!provider_) {
            return;
        }
        fnd::RunLoop::main().runUntilIdle();
        provider_->closeDatabase();
        environment_->provider.reset();
        provider_.reset();
        fnd::RunLoop::main().runUntilIdle();
    }

private:
    std::string key_;
    fs::path root_;
    std::shared_ptr<BenchModelEnvironment> environment_ = std::make_shared<BenchModelEnvironment>();
    std::shared_ptr<orv::DatabaseProvider> provider_;
};

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The uncleared live rows of the accounts that do not reconcile: what the clean-up clears.
std::string unclearedOfAccountsWithoutReconciliation() {
    return "SELECT COUNT(*) FROM transactions WHERE isCleared = 0 AND isDeleted = 0 AND "
           "(cashFlowPrimaryKey IN (SELECT primaryKey FROM balance WHERE useReconcile = 0) OR "
           "secondCashFlowPrimaryKey IN (SELECT primaryKey FROM balance WHERE useReconcile = 0))";
}

// `rows` transactions of 20 cash accounts over ten years, written into the profile's file in one
// transaction: expenses and incomes with one split line, every tenth a transfer to the next
// account; a quarter uncleared; the clean-up of reconciliation due.
bool addLedger(const fs::path& database, int64_t rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::string currency = [&] {
        sqlite3_stmt* statement = nullptr;
        std::string code = "USD";
        if (sqlite3_prepare_v2(db, "SELECT key FROM currency WHERE isDefault = 1", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            code = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        return code;
    }();
    std::vector<std::string> categories;
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT primaryKey FROM category WHERE parentPrimaryKey = ''", -1,
                           &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            categories.emplace_back(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    if (categories.empty()) {
        categories.emplace_back("");
    }
    bool ok = exec(db, "BEGIN");
    sqlite3_stmt* account = nullptr;
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* line = nullptr;
    ok =
        ok &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO balance (primaryKey, name, currencyKey, indexNumber, "
                           "balanceType, imageName, useReconcile) VALUES (?, ?, ?, ?, 0, '488', ?)",
                           -1, &account, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO transactions (primaryKey, sum, description, date, "
                           "transactionType, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
                           "secondSum, transactionClassType, isCleared) VALUES (?, ?, ?, ?, ?, ?, "
                           "?, ?, 0, ?)",
                           -1, &transaction, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                           "categoryPrimaryKey, sum, `index`) VALUES (?, ?, ?, ?, 0)",
                           -1, &line, nullptr) == SQLITE_OK;
    auto addTransaction = [&](const std::string& key, double sum, double date, int type,
                              const std::string& from, const std::string& to, bool cleared) {
        sqlite3_bind_text(transaction, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(transaction, 2, sum);
        sqlite3_bind_text(transaction, 3, "", -1, SQLITE_STATIC);
        sqlite3_bind_int64(transaction, 4, static_cast<int64_t>(date));
        sqlite3_bind_int(transaction, 5, type);
        sqlite3_bind_text(transaction, 6, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(transaction, 7, to.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(transaction, 8, to.empty() ? 0 : sum);
        sqlite3_bind_int(transaction, 9, cleared ? 1 : 0);
        const bool stored = sqlite3_step(transaction) == SQLITE_DONE;
        sqlite3_reset(transaction);
        return stored;
    };
    for (int i = 0; ok && i < kAccounts; ++i) {
        const std::string key = accountKey(i);
        sqlite3_bind_text(account, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 2, ("Account " + std::to_string(i)).c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 3, currency.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(account, 4, i);
        sqlite3_bind_int(account, 5, i >= kReconcilingFrom ? 1 : 0);
        ok = sqlite3_step(account) == SQLITE_DONE;
        sqlite3_reset(account);
        ok = ok && addTransaction(fnd::makeUUIDString(), 1000, kFirstDate - 2, 7, key, "", true);
    }
    const double step = (kLastDate - kFirstDate) / static_cast<double>(rows > 0 ? rows : 1);
    for (int64_t i = 0; ok && i < rows; ++i) {
        const std::string key = fnd::makeUUIDString();
        const int from = static_cast<int>(i % kAccounts);
        const bool transfer = i % 10 == 9;
        const int type = transfer ? 2 : (i % 3 == 0 ? 1 : 0);
        const double sum = static_cast<double>(i % 997) + 0.25;
        ok = addTransaction(key, sum, kFirstDate + static_cast<double>(i) * step, type,
                            accountKey(from), transfer ? accountKey((from + 1) % kAccounts) : "",
                            i % 4 != 0);
        if (ok && !transfer) {
            const std::string lineKey = fnd::makeUUIDString();
            sqlite3_bind_text(line, 1, lineKey.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 2, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 3,
                              categories[static_cast<size_t>(i) % categories.size()].c_str(), -1,
                              SQLITE_TRANSIENT);
            sqlite3_bind_double(line, 4, sum);
            ok = sqlite3_step(line) == SQLITE_DONE;
            sqlite3_reset(line);
        }
    }
    sqlite3_finalize(account);
    sqlite3_finalize(transaction);
    sqlite3_finalize(line);
    ok = ok && exec(db, "UPDATE service SET versionNumberNotRelativeiCloud = 2") &&
         exec(db, "COMMIT");
    if (!ok) {
        exec(db, "ROLLBACK");
    }
    sqlite3_close(db);
    return ok;
}

// The plain reading the second opening is held against: the quick test, every account row and
// the balances of the accounts by one grouped sum.
double plainOpening(const fs::path& database) {
    const Clock::time_point start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const char* sql :
         {"PRAGMA quick_check", "SELECT * FROM balance",
          "SELECT cashFlowPrimaryKey, SUM(sum) FROM transactions WHERE transactionClassType IN "
          "(0,3) AND isDeleted = 0 GROUP BY cashFlowPrimaryKey"}) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return secondsSince(start);
}

void BM_ProfileOpen(benchmark::State& state) {
    const int64_t rows = state.range(0);
    ProfileOpening profile;
    // A profile made by the program, its catalogue and kept symbols in place, then the ledger.
    if (!profile.open()) {
        state.SkipWithError("the new profile did not open");
        return;
    }
    profile.close();
    const fs::path database = profile.databasePath();
    const fs::path prepared = database.parent_path().parent_path() / "prepared.sqlite";
    std::error_code error;
    if (!addLedger(database, rows) ||
        !fs::copy_file(database, prepared, fs::copy_options::overwrite_existing, error)) {
        state.SkipWithError("the ledger could not be written");
        return;
    }

    double first = 0;
    double second = 0;
    double plain = 0;
    int64_t cleared = 0;
    for (auto _ : state) {
        fs::copy_file(prepared, database, fs::copy_options::overwrite_existing, error);
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        const int64_t due = scalar(db, unclearedOfAccountsWithoutReconciliation());
        sqlite3_close(db);

        Clock::time_point start = Clock::now();
        const bool opened = profile.open();
        const double firstSeconds = secondsSince(start);
        profile.close();
        sqlite3_open(database.c_str(), &db);
        const bool done = scalar(db, unclearedOfAccountsWithoutReconciliation()) == 0 &&
                          scalar(db, "SELECT versionNumberNotRelativeiCloud FROM service") == 3;
        sqlite3_close(db);
        if (!opened || !done) {
            state.SkipWithError("the first opening did not clear the accounts");
            break;
        }

        start = Clock::now();
        const bool reopened = profile.open();
        const double secondSeconds = secondsSince(start);
        profile.close();
        if (!reopened) {
            state.SkipWithError("the second opening failed");
            break;
        }
        const double plainSeconds = plainOpening(database);

        first += firstSeconds;
        second += secondSeconds;
        plain += plainSeconds;
        cleared += due;
        state.SetIterationTime(firstSeconds);
    }
    const double iterations = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["first_s"] = first / iterations;
    state.counters["second_s"] = second / iterations;
    state.counters["plain_s"] = plain / iterations;
    state.counters["cleared_rows"] = static_cast<double>(cleared) / iterations;
    state.counters["first_to_second"] = second > 0 ? first / second : 0;
    state.counters["second_to_plain"] = plain > 0 ? second / plain : 0;
}

// One headless run of the program on a data folder: `commands` are sent once it has settled
// after launching, and the time until then is kept.
struct ProgramRun {
    bool ok = false;
    double launchSeconds = 0;
    std::vector<std::string> lines;  // what it printed after launching
};

ProgramRun runProgram(const std::string& program, const fs::path& data,
                      const std::string& commands) {
    ProgramRun run;
    const Clock::time_point start = Clock::now();
    fnd::testing::PipedProgram child = fnd::testing::startPipedProgram(
        program, {"--headless", "--data", data.string()}, {}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    if (child.pid < 0) {
        return run;
    }
    fnd::testing::PipedLines lines(child.output);
    bool launched = false;
    while (auto line = lines.next(600)) {
        if (line->rfind("snapshot ", 0) == 0) {
            run.launchSeconds = secondsSince(start);
            launched = true;
            break;
        }
    }
    if (launched) {
        const std::string input = commands + "quit\n";
        launched = ::write(child.input, input.data(), input.size()) ==
                   static_cast<ssize_t>(input.size());
    }
    ::close(child.input);
    while (auto line = lines.next(600)) {
        run.lines.push_back(*line);
    }
    ::close(child.output);
    if (!launched) {
        ::kill(child.pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    run.ok = launched && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The key of the profile `profiles` lists as open.
std::optional<std::string> openProfileKey(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second != std::string::npos && line.compare(second + 1, 5, "open\t") == 0) {
            return line.substr(0, first);
        }
    }
    return std::nullopt;
}

void BM_ProgramStart(benchmark::State& state, const std::string& program) {
    const int64_t rows = state.range(0);
    const fs::path root =
        fs::temp_directory_path() / ("orvane-program-start-bench-" + fnd::makeUUIDString());
    const fs::path pristine = root / "pristine";
    const fs::path data = root / "data";
    struct Removal {
        fs::path root;
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    } removal{root};
    // The program makes the data folder and its first profile; the ledger goes into that one.
    const ProgramRun made = runProgram(program, pristine, "profiles\n");
    const std::optional<std::string> key = openProfileKey(made.lines);
    const fs::path database = pristine / "Documents" / ("." + key.value_or("")) / "database.sql";
    if (!made.ok || !key || !fs::exists(database) || !addLedger(database, rows)) {
        state.SkipWithError("the program's data folder could not be prepared");
        return;
    }
    double first = 0;
    double second = 0;
    for (auto _ : state) {
        std::error_code error;
        fs::remove_all(data, error);
        fs::copy(pristine, data, fs::copy_options::recursive, error);
        const fs::path copied = data / "Documents" / ("." + *key) / "database.sql";
        const ProgramRun firstRun = runProgram(program, data, "profiles\n");
        sqlite3* db = nullptr;
        sqlite3_open(copied.c_str(), &db);
        const bool done = scalar(db, unclearedOfAccountsWithoutReconciliation()) == 0 &&
                          scalar(db, "SELECT versionNumberNotRelativeiCloud FROM service") == 3;
        sqlite3_close(db);
        if (!firstRun.ok || openProfileKey(firstRun.lines) != key || !done) {
            state.SkipWithError("the first start did not open the profile and clear its accounts");
            break;
        }
        const ProgramRun secondRun = runProgram(program, data, "profiles\n");
        if (!secondRun.ok || openProfileKey(secondRun.lines) != key) {
            state.SkipWithError("the second start did not open the profile");
            break;
        }
        first += firstRun.launchSeconds;
        second += secondRun.launchSeconds;
        state.SetIterationTime(firstRun.launchSeconds);
    }
    const double iterations = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["program_first_s"] = first / iterations;
    state.counters["program_second_s"] = second / iterations;
    state.counters["program_first_to_second"] = second > 0 ? first / second : 0;
}

}  // namespace

ORVANE_BENCH_MAIN(profile_open_bench) {
    int64_t rows = 100000;
    std::string program;
    // Our own option first; the rest is the benchmark library's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--rows=", 7) == 0) {
            rows = std::strtoll(argv[i] + 7, nullptr, 10);
            continue;
        }
        if (i > 0 && std::strncmp(argv[i], "--program=", 10) == 0) {
            program = argv[i] + 10;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    fnd::RunLoop::main().bindCurrentThread();
    registerServices();
    benchmark::RegisterBenchmark("BM_ProfileOpen", BM_ProfileOpen)
        ->Arg(rows)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    if (!program.empty()) {
        benchmark::RegisterBenchmark("BM_ProgramStart", BM_ProgramStart, program)
            ->Arg(rows)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
    return orv::bench::runBenchmarks(restCount, rest.data());
}
