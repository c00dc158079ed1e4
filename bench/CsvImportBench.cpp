// A 50,000-line CSV statement (five columns, about 5 MB, 1,000 of its lines repeated) parsed,
// built and imported into a new template profile, against the sqlite3 shell's
// `.import --csv FILE t` of the same file into a plain table of a new database, both in the
// same run. The profile and the database are made afresh, untimed, for every iteration.
//
// The floor: the rows that storing the records needs at the least (for each line its
// transaction with its repetition rule, split line, `csv` row, log line and the journal rows of
// the transaction, the `csv` row and the log line; split lines and the rule travel in their
// transaction's entry), written as
// plain prepared inserts in one transaction into another new template profile, in the same
// iteration. It tells how near to the shell any import that stores what it must can come.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/domain/import/csv/CsvImportRegistration.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSQLite.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/UUID.h"

namespace {

// CPU seconds of the calling thread: the import's own work, whatever the machine's load.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The header line is not counted here: 49,000 lines are generated and 1,000 copied, 50,001 lines
// in the file with the header.
constexpr int kLines = 50000;
constexpr int kRepeated = 1000;
constexpr int kIterations = 3;

// Date, account, description, amount, payee; the last kRepeated lines repeat earlier ones.
std::vector<std::string> statementLines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines - kRepeated; ++i) {
        std::ostringstream line;
        // The day number runs from 0 to 364, so the month comes out as 1 to 12 (364 / 31 + 1 = 12)
        // and the day of the month as 1 to 28, which exists in every month. For i = 100 that is
        // month 4 and day 17, and the whole line reads "2024-04-17,Account 16,Card payment 100 at
        // the corner market of the old town ref 100700,101.00,Payee 20".
        const int day = i % 365;
        const int month = day / 31 + 1;
        const int dom = day % 28 + 1;
        line << "2024-" << std::setw(2) << std::setfill('0') << (month > 12 ? 12 : month) << "-"
             << std::setw(2) << std::setfill('0') << dom << ",Account " << (i % 8) * 4
             << ",Card payment " << i << " at the corner market of the old town ref "
             << 100000 + i * 7 << "," << (i % 5 == 0 ? "" : "-") << (i % 900) + 1 << "."
             << std::setw(2) << std::setfill('0') << (i * 13) % 100 << ",Payee " << i % 40;
        lines.push_back(line.str());
    }
    for (int i = 0; i < kRepeated; ++i) {
        lines.push_back(lines[static_cast<size_t>(i) * 7]);
    }
    return lines;
}

std::string statementText(const std::vector<std::string>& lines) {
    // The shell's `.import` takes the first row as column names when the table does not exist yet,
    // so the header does not become a data row there.
    std::string out = "Date,Account,Description,Amount,Payee\n";
    for (const auto& line : lines) {
        out += line;
        out += "\n";
    }
    return out;
}

// The tables a stored line writes a row into; the journal rows naming their rows are counted
// with them.
const char* const kStoredTables[] = {"transactions", "splitTransaction", "csv",
                                     "importedTransactionLog"};

// The rows of the imported lines, counted with plain SQL: per table of kStoredTables the rows
// that belong to a CSV-imported transaction, and ("sync " + table) the journal rows naming
// them; "periodicity" counts the imported transactions' repetition rules.
std::map<std::string, int64_t> storedRows(const std::filesystem::path& database) {
    // Each query yields the primary keys of one table's rows. It is used twice below, as the rows
    // to count and as the list that journal rows are matched against. FloorInserts writes
    // importType 2 as well, so the same queries count the import's rows and the floor's.
    const std::map<std::string, std::string> rowsOf = {
        {"transactions", "SELECT primaryKey FROM transactions WHERE importType = 2"},
        {"splitTransaction",
         "SELECT primaryKey FROM splitTransaction WHERE transactionsPrimaryKey IN (SELECT "
         "primaryKey FROM transactions WHERE importType = 2)"},
        {"csv",
         "SELECT primaryKey FROM csv WHERE primaryKey IN (SELECT importId FROM transactions "
         "WHERE importType = 2)"},
        {"importedTransactionLog",
         "SELECT primaryKey FROM importedTransactionLog WHERE transactionPrimaryKey IN (SELECT "
         "primaryKey FROM transactions WHERE importType = 2)"},
        {"periodicity",
         "SELECT primaryKey FROM periodicity WHERE primaryKey IN (SELECT periodicityPrimaryKey "
         "FROM transactions WHERE importType = 2)"},
    };
    std::map<std::string, int64_t> counts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close(db);
        return counts;
    }
    auto scalar = [db](const std::string& sql) { return orv::bench::scalar(db, sql); };
    for (const auto& [table, rows] : rowsOf) {
        counts[table] = scalar("SELECT COUNT(*) FROM (" + rows + ")");
        // The table name and the query are pasted into the SQL text, which works without quoting
        // because both come from the fixed map above.
        counts["sync " + table] = scalar("SELECT COUNT(*) FROM sync WHERE tableName = '" + table +
                                         "' AND itemId IN (" + rows + ")");
    }
    sqlite3_close(db);
    return counts;
}

// What the floor writes for one line, made before the clock starts.
struct FloorLine {
    std::string key;
    std::string ruleKey;
    std::string splitKey;
    std::string logKey;
    // The md5 of the line's text; a repeated line gets '#' and a new UUID after it. It links the
    // transaction to its `csv` row, whose primary key it is.
    std::string importId;
    std::string description;
    std::string payeeKey;
    std::string payee;
    std::string accountKey;
    // Midnight UTC of the line's day, in seconds since 1970.
    double date = 0;
    // The amount without its sign; `income` keeps the direction.
    double sum = 0;
    bool income = false;
};

// Does the parsing, hashing and key making ahead of time, so that FloorInserts::run() has only
// binding and stepping left to do. The result keeps the order of the lines, one entry each.
std::vector<FloorLine> floorLines(const std::vector<std::string>& lines) {
    std::vector<std::string> accounts;
    std::map<std::string, std::string> payeeKeys;
    // Eight keys suffice, as the generated account numbers are 0, 4, 8 and so on up to 28.
    for (int i = 0; i < 8; ++i) {
        accounts.push_back(fnd::makeUUIDString());
    }
    std::vector<FloorLine> out;
    out.reserve(lines.size());
    std::unordered_set<std::string> ids;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::stringstream stream(lines[i]);
        // Splitting at each comma is enough for these lines, because no generated field holds a
        // comma or a quote.
        for (std::string field; std::getline(stream, field, ',');) {
            fields.push_back(field);
        }
        FloorLine line;
        line.key = fnd::makeUUIDString();
        line.ruleKey = fnd::makeUUIDString();
        line.splitKey = fnd::makeUUIDString();
        line.logKey = fnd::makeUUIDString();
        line.importId = orv::HashFunctions::md5(lines[i]);
        // The insertion fails for a hash seen before, which happens for the 1,000 repeated lines.
        // The suffix gives them a `csv` key of their own, so all 50,000 lines write a separate
        // row.
        if (!ids.insert(line.importId).second) {
            line.importId += '#';
            line.importId += fnd::makeUUIDString();
        }
        // tm counts years from 1900 and months from 0: "2024-04-17" becomes 124, 3 and 17. timegm
        // reads the fields as UTC, so the machine's time zone does not shift the date; the example
        // gives 1713312000.
        tm day{};
        day.tm_year = std::stoi(fields[0].substr(0, 4)) - 1900;
        day.tm_mon = std::stoi(fields[0].substr(5, 2)) - 1;
        day.tm_mday = std::stoi(fields[0].substr(8, 2));
        line.date = static_cast<double>(::timegm(&day));
        // Skips the eight characters of "Account ": "Account 16" gives 16, and 16 / 4 picks
        // accounts[4].
        line.accountKey = accounts[std::stoul(fields[1].substr(8)) / 4 % accounts.size()];
        line.description = fields[2];
        // "-102.13" becomes income = false with a sum of 102.13, and "101.00" becomes income =
        // true with 101.
        const double amount = std::stod(fields[3]);
        line.income = amount >= 0;
        line.sum = std::fabs(amount);
        // Looking up an unknown payee adds an empty key, which marks it as new. It gets its UUID
        // once, and later lines with the same payee share it; the statement has 40 payees.
        auto& payeeKey = payeeKeys[fields[4]];
        if (payeeKey.empty()) {
            payeeKey = fnd::makeUUIDString();
        }
        line.payeeKey = payeeKey;
        // Skips the six characters of "Payee ", so "Payee 20" is stored as "payee 20".
        line.payee = "payee " + fields[4].substr(6);
        out.push_back(std::move(line));
    }
    return out;
}

// The floor's writes: plain prepared inserts on a connection of its own to the profile file,
// with the page cache the application's connections use, in one transaction.
class FloorInserts {
public:
    explicit FloorInserts(const std::filesystem::path& path) {
        // The chain stops at the first failure and leaves the later statements null and ok_ false,
        // which makes run() return before it writes anything. A negative cache_size counts KiB, so
        // -32768 asks for 32 MiB.
        ok_ =
            sqlite3_open(path.c_str(), &db_) == SQLITE_OK &&
            sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            prepare(transaction_,
                    "INSERT INTO transactions (primaryKey, sum, description, date, "
                    "transactionType, cashFlowPrimaryKey, payeePrimaryKey, "
                    "transactionClassType, importType, importId, isIncome, isCleared, "
                    "periodicityPrimaryKey) VALUES "
                    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, 3, 2, ?8, ?9, 1, ?10)") &&
            prepare(rule_,
                    "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count, "
                    "endDate) VALUES (?1, 0, 0, 0, NULL)") &&
            prepare(split_,
                    "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                    "categoryPrimaryKey, sum, `index`) VALUES (?1, ?2, '', ?3, 0)") &&
            prepare(csv_, "INSERT INTO csv (primaryKey, description, payee) VALUES (?1, ?2, ?3)") &&
            prepare(log_,
                    "INSERT INTO importedTransactionLog (primaryKey, transactionPrimaryKey, "
                    "balancePrimaryKey, importedDate) VALUES (?1, ?2, ?3, ?4)") &&
            prepare(journal_,
                    "INSERT OR REPLACE INTO sync (itemId, tableName, action, systemDate, "
                    "syncCount) VALUES (?1, ?2, 1, ?3, ?4)");
    }
    // Statements have to be finalized first: sqlite3_close refuses to close a connection that
    // still has some. Finalizing a null statement does nothing, so this also works after a
    // constructor that stopped halfway.
    ~FloorInserts() {
        for (auto* statement : {transaction_, rule_, split_, csv_, log_, journal_}) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    // A copy would finalize the same statements and close the same connection a second time.
    FloorInserts(const FloorInserts&) = delete;
    FloorInserts& operator=(const FloorInserts&) = delete;

    // All the lines' rows, or none; false when a statement failed.
    bool run(const std::vector<FloorLine>& lines, double importDate) {
        // Without BEGIN each insert would commit on its own. A line takes eight inserts, five rows
        // and three journal rows, so the statement would cost 400,000 commits instead of one.
        if (!ok_ || sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
        bool good = true;
        // Numbers the journal rows across all lines, from 1 to 150,000 for the whole statement.
        int64_t journal = 0;
        for (const auto& line : lines) {
            // Bindings survive a reset, so every parameter of every statement is bound anew for
            // each line; one left out would silently keep the previous line's value.
            text(transaction_, 1, line.key);
            sqlite3_bind_double(transaction_, 2, line.sum);
            text(transaction_, 3, line.description);
            sqlite3_bind_double(transaction_, 4, line.date);
            sqlite3_bind_int(transaction_, 5, line.income ? 1 : 0);
            text(transaction_, 6, line.accountKey);
            text(transaction_, 7, line.payeeKey);
            text(transaction_, 8, line.importId);
            sqlite3_bind_int(transaction_, 9, line.income ? 1 : 0);
            text(transaction_, 10, line.ruleKey);
            // The call stands before `&& good` so that it runs even after an earlier failure. The
            // failure is only remembered here and acted on once, after the loop.
            good = step(transaction_) && good;

            text(rule_, 1, line.ruleKey);
            good = step(rule_) && good;

            text(split_, 1, line.splitKey);
            text(split_, 2, line.key);
            // The line has a single split, so it carries the transaction's whole sum.
            sqlite3_bind_double(split_, 3, line.sum);
            good = step(split_) && good;

            text(csv_, 1, line.importId);
            text(csv_, 2, line.description);
            text(csv_, 3, line.payee);
            good = step(csv_) && good;

            text(log_, 1, line.logKey);
            text(log_, 2, line.key);
            text(log_, 3, line.accountKey);
            sqlite3_bind_double(log_, 4, importDate);
            good = step(log_) && good;

            // The pair refers to the key instead of copying it, so no string is copied inside the
            // timed part and the bound bytes are those held by `line`.
            for (const auto& [item, table] :
                 {std::pair<const std::string&, const char*>{line.key, "transactions"},
                  {line.importId, "csv"},
                  {line.logKey, "importedTransactionLog"}}) {
                text(journal_, 1, item);
                sqlite3_bind_text(journal_, 2, table, -1, SQLITE_STATIC);
                sqlite3_bind_double(journal_, 3, importDate);
                sqlite3_bind_int64(journal_, 4, ++journal);
                good = step(journal_) && good;
            }
        }
        if (!good) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        // When the commit itself fails, the transaction may still be open; closing the connection
        // in the destructor then rolls it back.
        return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    bool prepare(sqlite3_stmt*& statement, const char* sql) {
        return sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK;
    }
    // SQLITE_STATIC tells SQLite not to copy the text, so `value` must stay alive and unchanged
    // until the statement has been stepped. run() meets this by binding strings of the lines it
    // was given, never temporaries.
    static void text(sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
    }
    // An insert returns no rows, so SQLITE_DONE is its only success. The reset follows in either
    // case, because SQLite refuses new bindings on a statement that has been stepped but not
    // reset.
    static bool step(sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3* db_ = nullptr;
    bool ok_ = false;
    sqlite3_stmt* transaction_ = nullptr;
    sqlite3_stmt* rule_ = nullptr;
    sqlite3_stmt* split_ = nullptr;
    sqlite3_stmt* csv_ = nullptr;
    sqlite3_stmt* log_ = nullptr;
    sqlite3_stmt* journal_ = nullptr;
};

// Each round measures three things in turn: the import into a fresh profile, the shell's import
// into a new database, and the floor's inserts into another fresh profile. The seconds are summed
// over the rounds and turned into counters after the loop, where the rows written by the last
// import and the last floor are also compared. A mismatch there makes the benchmark fail, since
// the floor's ratios would then compare different work.
void BM_CsvImport(benchmark::State& state) {
    const std::vector<std::string> lines = statementLines();
    const std::string text = statementText(lines);
    const std::vector<FloorLine> floor = floorLines(lines);
    // The process id keeps two runs at the same time out of each other's folder.
    const auto scratch =
        std::filesystem::temp_directory_path() / ("csv-import-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const auto plainFile = scratch / "statement.csv";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the shell reads it.
    std::ofstream(plainFile, std::ios::binary) << text;
    // Checked before the loop, because without the shell there is no time to divide by.
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is missing");
        return;
    }

    double workSeconds = 0;
    double plainSeconds = 0;
    // The import's parts, for the breakdown: reading and typing, building, storing.
    double parseSeconds = 0;
    double buildSeconds = 0;
    double storeSeconds = 0;
    double cpuSeconds = 0;
    double floorSeconds = 0;
    size_t stored = 0;
    bool failed = false;
    // The rows the last import and the last floor wrote, by table (see storedRows).
    std::map<std::string, int64_t> importRows;
    std::map<std::string, int64_t> floorRows;
    bool floorFailed = false;
    // Names the shell's databases plain-0, plain-1 and so on, and serves as the divisor of the
    // averages below.
    int round = 0;
    for (auto _ : state) {
        double elapsed = 0;
        {
            // The block ends this profile's life before the shell is timed and before the floor
            // gets a profile of its own.
            orv::bench::LedgerBenchProfile profile(
                orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
            if (!profile.ok()) {
                state.SkipWithError("no profile");
                break;
            }
            std::filesystem::create_directories(orv::DatabaseProvider::documentsPath());
            const auto file = orv::DatabaseProvider::documentsPath() / "statement.csv";
            std::ofstream(file, std::ios::binary) << text;
            orv::CsvFileParser::forgetPreferenceDictionary();

            const auto start = orv::bench::BenchClock::now();
            const double cpuStart = threadSeconds();
            orv::CsvFileParser parser(file, profile.provider());
            failed = failed || !parser.parse();
            // Matches the dates that statementLines() writes, such as 2024-04-17.
            parser.setDateFormat("yyyy-MM-dd");
            // A column type the parser did not find is passed over. For the others the parser's
            // own dictionary is handed straight back to it, so nothing has to be chosen by hand;
            // the time for this counts as parsing.
            for (int32_t type : {4, 7}) {
                if (parser.columnForType(type) != orv::CsvFileParser::kNotFound) {
                    parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
                }
            }
            // The two time points cut the run into three parts without a gap: parsing up to here,
            // building up to `importing`, storing from there on.
            const auto building = orv::bench::BenchClock::now();
            const auto records = parser.prepareToImport();
            const auto importing = orv::bench::BenchClock::now();
            const auto result = parser.import(records);
            // Read before anything else, so that the bookkeeping and the row counts below stay out
            // of the import's time.
            elapsed = orv::bench::secondsFrom(start);
            cpuSeconds += threadSeconds() - cpuStart;
            parseSeconds += std::chrono::duration<double>(building - start).count();
            buildSeconds += std::chrono::duration<double>(importing - building).count();
            storeSeconds += orv::bench::secondsFrom(importing);
            failed = failed || !result.ok();
            stored = static_cast<size_t>(result.stored);
            // Counts through a read-only connection of its own while the profile still exists.
            // Each round overwrites the map, so the last one remains.
            importRows = storedRows(profile.databasePath());
        }
        // A new file name for every round means that `.import` creates table t each time; in an
        // existing table it would add to the rows, header included.
        const auto database = scratch / ("plain-" + std::to_string(round++) + ".sqlite");
        // The single quotes around the database path are for the system's shell; the double quotes
        // hold the dot command together as one argument, and the quotes inside it are read by
        // sqlite3 itself.
        const std::string command =
            "sqlite3 '" + database.string() + "' \".import --csv '" + plainFile.string() + "' t\"";
        const auto start = orv::bench::BenchClock::now();
        // Once an import has failed the shell is no longer started, as the benchmark ends with an
        // error in any case.
        failed = failed || std::system(command.c_str()) != 0;
        // This includes starting and ending the sqlite3 process, not just its inserts.
        plainSeconds += orv::bench::secondsFrom(start);

        {
            orv::bench::LedgerBenchProfile profile(
                orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
            if (!profile.ok()) {
                state.SkipWithError("no profile");
                break;
            }
            const double importDate = std::floor(fnd::Date::now().timeIntervalSince1970());
            const auto floorStart = orv::bench::BenchClock::now();
            {
                // The inner block puts the destructor inside the measured time, so opening,
                // preparing, finalizing and closing all count towards the floor. It also closes
                // this connection before storedRows() opens another.
                FloorInserts inserts(profile.databasePath());
                floorFailed = floorFailed || !inserts.run(floor, importDate);
            }
            floorSeconds += orv::bench::secondsFrom(floorStart);
            floorRows = storedRows(profile.databasePath());
        }
        workSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["rows"] = static_cast<double>(stored);
    // Divides the sums rather than averaging the rounds' ratios. Imports of 4 s and 3 s against
    // shell runs of 1 s and 3 s give 7 / 4 = 1.75, where the mean of 4 and 1 would be 2.5.
    state.counters["ratio"] = plainSeconds > 0 ? workSeconds / plainSeconds : 0;
    if (round > 0 && floorSeconds > 0) {
        state.counters["floor_s"] = floorSeconds / round;
        state.counters["floor_ratio"] = plainSeconds > 0 ? floorSeconds / plainSeconds : 0;
        // The whole import (as `ratio` counts it), and its storing part, over the floor.
        state.counters["ratio_to_floor"] = workSeconds / floorSeconds;
        state.counters["store_to_floor"] = storeSeconds / floorSeconds;
    }
    if (stored > 0) {
        // Rows a stored line wrote: its rows and their journal rows; its repetition rule apart.
        int64_t rows = 0;
        for (const char* table : kStoredTables) {
            rows += importRows[table] + importRows[std::string("sync ") + table];
        }
        // An import that stores every line and writes what the floor writes gives 7: one row in
        // each of the four tables and three journal rows. rules_per_line is then 1, as the floor
        // writes one rule per line and no journal row for it.
        state.counters["rows_per_line"] = static_cast<double>(rows) / static_cast<double>(stored);
        state.counters["rules_per_line"] =
            static_cast<double>(importRows["periodicity"] + importRows["sync periodicity"]) /
            static_cast<double>(stored);
    }
    // The floor must write what the import wrote, table by table, the rules too.
    std::vector<const char*> compared(std::begin(kStoredTables), std::end(kStoredTables));
    compared.push_back("periodicity");
    for (const char* table : compared) {
        // Rows and journal rows are compared separately, ten counts in all, so that a surplus in
        // one cannot hide a lack in the other.
        for (const std::string& name : {std::string(table), std::string("sync ") + table}) {
            if (importRows[name] != floorRows[name]) {
                // Printed for each count that differs, since the error below does not say which
                // table is off. The casts are there because int64_t is not long long on every
                // platform, and %lld needs that type.
                std::fprintf(stderr, "%s: the import wrote %lld rows, the floor %lld\n",
                             name.c_str(), static_cast<long long>(importRows[name]),
                             static_cast<long long>(floorRows[name]));
                floorFailed = true;
            }
        }
    }
    if (floorFailed) {
        state.SkipWithError("the floor's inserts failed or wrote other rows than the import");
    }
    if (round > 0) {
        // Averages per round. parse_s, build_s and import_s together come to about one import's
        // wall time, while cpu_s covers the calling thread alone and so leaves out waiting and the
        // work of other threads.
        state.counters["plain_s"] = plainSeconds / round;
        state.counters["parse_s"] = parseSeconds / round;
        state.counters["build_s"] = buildSeconds / round;
        state.counters["import_s"] = storeSeconds / round;
        state.counters["cpu_s"] = cpuSeconds / round;
    }
    if (failed) {
        state.SkipWithError("an import failed");
    }
    std::error_code ignored;
    // Removes the statement and the databases of all rounds; with an error code given, a failure
    // here does not throw.
    std::filesystem::remove_all(scratch, ignored);
}
// With manual time only what SetIterationTime() receives is reported, so making the profiles, the
// shell's run and the floor stay out of the benchmark's own figure.
BENCHMARK(BM_CsvImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

ORVANE_BENCH_MAIN(csv_import_bench) {
    // The registrations come before runBenchmarks(), which starts the benchmark that makes the
    // profiles and imports into them.
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    orv::registerCsvImport();
    return orv::bench::runBenchmarks(argc, argv);
}
