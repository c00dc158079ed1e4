// The whole migration from the oldest layout, with the process killed at points spread over it:
// whatever the moment, the file holds a state the uninterrupted run committed, and running the
// migration again ends exactly where the uninterrupted run ended.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/MigrationDefaultCategories.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migration_kill_test {

namespace fs = std::filesystem;
using testing::LegacyProfileFixture;
using testing::schemaOf;
using testing::Version49Fixture;

// What the parent hands a child: the database to migrate, after how many statements to die
// (and, when given, after how many virtual-machine steps of the next one), and the file in
// which it names the statement it died before or in.
constexpr const char* kDatabaseVariable = "ORVANE_KILL_DATABASE";
constexpr const char* kKillAfterVariable = "ORVANE_KILL_AFTER";
constexpr const char* kKillInsideVariable = "ORVANE_KILL_INSIDE";
constexpr const char* kNoteVariable = "ORVANE_KILL_NOTE";

// About half the virtual-machine steps step 41 takes to copy the fixture's transactions: a
// child dies with some of the rows copied.
constexpr int kCopySteps = 400;

// A database as the tests compare it: its schema (see schemaOf) and the rows of every table as
// text, in key order; "sqlite_master" holds the definitions themselves.
struct DatabaseState {
    std::map<std::string, std::vector<std::string>> schema;
    std::map<std::string, std::string> rows;
    int64_t version = 0;
};

std::string quotedName(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// One value with its storage class, so that 1, 1.0 and '1' read apart.
std::string valueText(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            return "i" + std::to_string(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: {
            char text[40];
            std::snprintf(text, sizeof text, "r%.17g", sqlite3_column_double(statement, column));
            return text;
        }
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
            std::string hex = "x";
            char pair[3];
            for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) {
                std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
                hex += pair;
            }
            return hex;
        }
        default: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            return "'" + std::string(reinterpret_cast<const char*>(text)) + "'";
        }
    }
}

// The rows of a query, one line each, values apart by '|'.
std::string rowsText(sqlite3* db, const std::string& sql, const std::string& bound = {}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        return {};
    }
    if (!bound.empty()) {
        sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
    }
    std::string text;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            text += (i ? "|" : "") + valueText(statement, i);
        }
        text += "\n";
    }
    sqlite3_finalize(statement);
    return text;
}

std::vector<std::string> firstColumn(sqlite3* db, const std::string& sql,
                                     const std::string& bound = {}) {
    std::vector<std::string> values;
    std::istringstream lines(rowsText(db, sql, bound));
    for (std::string line; std::getline(lines, line);) {
        // Text values only: drop the quotes valueText puts around them.
        values.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : line);
    }
    return values;
}

// Step 54 gives each transaction's split line a random key in SQL (a key per row from the
// driver's maker would take a statement per row), so a run again makes other keys: of those
// only the form is compared.
bool isRandomKey(const std::string& table, const std::string& column) {
    return table == "splitTransaction" && column == "primaryKey";
}

// "[0-9A-F]" times 8, "-", ...: the GLOB of an upper-case UUID text.
std::string uuidPattern() {
    std::string pattern;
    for (int length : {8, 4, 4, 4, 12}) {
        pattern += pattern.empty() ? "" : "-";
        for (int i = 0; i < length; ++i) {
            pattern += "[0-9A-F]";
        }
    }
    return pattern;
}

// Every row of `table` in the order of its key columns, then of all its columns.
std::string tableRows(sqlite3* db, const std::string& table) {
    std::string values;
    std::string order;
    for (const char* query : {"SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk",
                              "SELECT name FROM pragma_table_info(?) ORDER BY cid"}) {
        for (const std::string& column : firstColumn(db, query, table)) {
            if (!isRandomKey(table, column)) {
                order += (order.empty() ? "" : ", ") + quotedName(column);
            }
        }
    }
    for (const std::string& column :
         firstColumn(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid", table)) {
        values += (values.empty() ? "" : ", ") +
                  (isRandomKey(table, column) ? quotedName(column) + " GLOB '" + uuidPattern() + "'"
                                              : quotedName(column));
    }
    return rowsText(db, "SELECT " + values + " FROM " + quotedName(table) + " ORDER BY " + order);
}

DatabaseState stateOf(SQLiteConnection& connection) {
    DatabaseState state;
    state.schema = schemaOf(connection);
    std::lock_guard<std::recursive_mutex> guard(connection.mutex());
    sqlite3* db = connection.pDb();
    // Where a table's pages lie is no part of its content.
    state.rows["sqlite_master"] =
        rowsText(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    for (const std::string& table :
         firstColumn(db,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite_stat%' ORDER BY name")) {
        state.rows[table] = tableRows(db, table);
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT versionNumber FROM service", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        state.version = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return state;
}

void expectSameState(const DatabaseState& actual, const DatabaseState& expected) {
    EXPECT_EQ(actual.version, expected.version);
    testing::expectSameSchema(actual.schema, expected.schema);
    for (const auto& [table, rows] : expected.rows) {
        const auto found = actual.rows.find(table);
        if (found == actual.rows.end()) {
            ADD_FAILURE() << "the table " << table << " is missing";
            continue;
        }
        EXPECT_EQ(found->second, rows) << "the rows of " << table;
    }
    for (const auto& [table, rows] : actual.rows) {
        EXPECT_TRUE(expected.rows.count(table)) << "the table " << table << " is left over";
    }
}

// Whether the `service` table has the data fix-up counter yet.
bool hasFixUpCounter(const DatabaseState& state) {
    const auto service = state.schema.find("table service");
    if (service == state.schema.end()) {
        return false;
    }
    for (const std::string& column : service->second) {
        if (column.rfind("versionNumberNotRelativeiCloud|", 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One statement of the uninterrupted run and the step that ran last (0 before the first).
struct TracedStatement {
    int32_t step;
    std::string sql;
};

// Follows the statements a connection begins (SQLite's statement trace): counts them, records
// them, keeps the committed states between them, or ends the process before one of them.
class StatementTrace {
public:
    // The step the driver runs (or ran last), set by the fixture's steps.
    explicit StatementTrace(std::shared_ptr<int32_t> runningStep)
        : runningStep_(std::move(runningStep)) {}

    ~StatementTrace() { detach(); }

    void attach(SQLiteConnection& connection) {
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        db_ = connection.pDb();
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::onStatement, this);
        sqlite3_commit_hook(db_, &StatementTrace::onCommit, this);
        // SQLite takes up the handler when a statement starts running, before the trace
        // sees it: it is in place from the start and waits for its statement.
        if (killInside_ > 0) {
            sqlite3_progress_handler(db_, killInside_, &StatementTrace::onProgress, this);
        }
    }

    void detach() {
        if (db_ != nullptr) {
            sqlite3_trace_v2(db_, 0, nullptr, nullptr);
            sqlite3_commit_hook(db_, nullptr, nullptr);
            sqlite3_progress_handler(db_, 0, nullptr, nullptr);
            db_ = nullptr;
        }
    }

    // Records every statement.
    void record() { recording_ = true; }
    // Reads the committed state through `reader`, a second connection to the same file, each
    // time a statement begins outside a transaction after a commit: the state a process
    // killed from then until the next commit leaves behind.
    void keepCommittedStates(SQLiteConnection& reader) { reader_ = &reader; }
    // Ends the process with SIGKILL as the statement after the first `count` begins, or with
    // `inside` steps of SQLite's virtual machine once that statement has run them, once its
    // step and text (and "inside" when it was still running) are written to `note`.
    void killAfter(int64_t count, int inside, fs::path note) {
        killAfter_ = count;
        killInside_ = inside;
        note_ = std::move(note);
    }

    int64_t count() const { return count_; }
    const std::vector<TracedStatement>& statements() const { return statements_; }
    // The committed states by the number of the statement from which on they hold (1 for the
    // state before the first).
    const std::map<int64_t, DatabaseState>& committedStates() const { return committed_; }

private:
    static int onStatement(unsigned, void* context, void* statement, void* sql) {
        static_cast<StatementTrace*>(context)->began(static_cast<sqlite3_stmt*>(statement),
                                                     static_cast<const char*>(sql));
        return 0;
    }

    static int onProgress(void* context) {
        auto& trace = *static_cast<StatementTrace*>(context);
        if (trace.victim_ == nullptr) {
            return 0;
        }
        // Only a statement of the connection's own list is looked at: the victim may be gone.
        bool running = false;
        for (sqlite3_stmt* statement = sqlite3_next_stmt(trace.db_, nullptr); statement;
             statement = sqlite3_next_stmt(trace.db_, statement)) {
            running = running || (statement == trace.victim_ && sqlite3_stmt_busy(statement));
        }
        trace.kill(trace.victimSQL_ + (running ? "\ninside" : ""));
        return 0;
    }

    static int onCommit(void* context) {
        ++static_cast<StatementTrace*>(context)->commits_;
        return 0;
    }

    void kill(const std::string& what) {
        {
            std::ofstream note(note_);
            note << *runningStep_ << "\n" << what;
        }
        std::raise(SIGKILL);
    }

    void began(sqlite3_stmt* statement, const char* sql) {
        ++count_;
        if (killAfter_ > 0 && count_ == killAfter_ + 1 && killInside_ > 0) {
            victim_ = statement;
            victimSQL_ = sql;
        } else if (killAfter_ > 0 && count_ > killAfter_) {
            kill(sql);
        }
        if (recording_) {
            statements_.push_back({*runningStep_, sql});
        }
        if (reader_ != nullptr && sqlite3_get_autocommit(db_) != 0 &&
            (committed_.empty() || commits_ != commitsRead_)) {
            commitsRead_ = commits_;
            committed_[count_] = stateOf(*reader_);
        }
    }

    std::shared_ptr<int32_t> runningStep_;
    sqlite3* db_ = nullptr;
    bool recording_ = false;
    SQLiteConnection* reader_ = nullptr;
    int64_t killAfter_ = 0;
    int killInside_ = 0;
    fs::path note_;
    sqlite3_stmt* victim_ = nullptr;
    std::string victimSQL_;
    int64_t count_ = 0;
    int64_t commits_ = 0;
    int64_t commitsRead_ = 0;
    std::vector<TracedStatement> statements_;
    std::map<int64_t, DatabaseState> committed_;
};

class DatabaseMigrationKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string childFolder = fnd::testing::childEnvironment(kDatabaseVariable);
        folder_ = childFolder.empty() ? temporary_.path() : fs::path(childFolder).parent_path();
        fnd::Sandbox::setRoot(folder_);
        // A moment within the rows' dates, so that the steps that look at "now" see rows on
        // both sides of it.
        dates_ = std::make_unique<fnd::testing::DateEnvironment>(
            LegacyProfileFixture::kTimeZone, "en_US", fnd::testing::utc(2013, 5, 15, 10));
        MigrationDefaultCategories::setSource([] {
            return std::vector<MigrationDefaultCategories::Entry>{{"DEF-HOME", "Home", "", 2},
                                                                  {"DEF-FOOD", "Food", "Home", 2}};
        });
        DatabaseUpdater::StepTable registered;
        DatabaseMigrations1to30::registerSteps(registered);
        DatabaseMigrations31to39::registerSteps(registered);
        DatabaseMigrations41to48::registerSteps(registered);
        DatabaseMigrations49to79::registerSteps(registered);
        DatabaseMigrationsFrom80::registerSteps(registered);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        steps_->setFinalLayout(registered.finalLayout());
        for (int32_t from = 1; from <= DatabaseUpdater::kLastStep; ++from) {
            DatabaseUpdater::Step step = registered.stepForVersion(from);
            if (!step) {
                continue;
            }
            steps_->addStep(from, [step, from, running = runningStep_](DatabaseUpdater& updater) {
                *running = from;
                return step(updater);
            });
        }
    }

    void TearDown() override {
        MigrationDefaultCategories::setSource(nullptr);
        dates_.reset();
    }

    // Opens `path`, with durability left to the operating system: a killed process loses
    // nothing it wrote, only a lost machine would. A small page cache makes SQLite write pages
    // of an open transaction into the file, so that what a killed child leaves must be undone
    // from its journal.
    static SQLiteConnectionPtr open(const fs::path& path, bool smallCache = false) {
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
        if (connection) {
            EXPECT_TRUE(Version49Fixture::execute(
                *connection, smallCache ? "PRAGMA synchronous = OFF; PRAGMA cache_size = 8"
                                        : "PRAGMA synchronous = OFF"));
        }
        return connection;
    }

    // Migrates to the latest version with the keys every run makes alike.
    bool migrate(const SQLiteConnectionPtr& connection, const fs::path& folder) {
        DatabaseUpdater updater(connection, folder);
        updater.setSteps(steps_);
        updater.setKeyMaker(LegacyProfileFixture::stepKeys());
        const bool done = updater.checkDatabaseVersion() != nullptr;
        EXPECT_EQ(updater.failure(), DatabaseUpdater::Failure::None);
        return done && updater.version() == DatabaseUpdater::kCurrentVersion;
    }

    fnd::testing::TemporaryFolder temporary_;
    fs::path folder_;
    std::unique_ptr<fnd::testing::DateEnvironment> dates_;
    std::shared_ptr<int32_t> runningStep_ = std::make_shared<int32_t>(0);
    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
};

// Run by the test below in a child process: migrates the database it is given and ends itself
// with SIGKILL after the number of statements it is given.
TEST_F(DatabaseMigrationKillTest, DISABLED_MigrationKilledAfterStatements) {
    const fs::path database = fnd::testing::childEnvironment(kDatabaseVariable);
    const int64_t killAfter = std::stoll(fnd::testing::childEnvironment(kKillAfterVariable));
    const int killInside = std::stoi(fnd::testing::childEnvironment(kKillInsideVariable));
    ASSERT_FALSE(database.empty());
    SQLiteConnectionPtr connection = open(database, true);
    ASSERT_TRUE(connection);
    StatementTrace trace(runningStep_);
    trace.killAfter(killAfter, killInside, fnd::testing::childEnvironment(kNoteVariable));
    trace.attach(*connection);
    migrate(connection, database.parent_path());
    ADD_FAILURE() << "the migration ended after " << trace.count() << " statements, not killed";
}

TEST_F(DatabaseMigrationKillTest, AKilledMigrationLeavesACommittedStateAndResumesToTheEnd) {
    const fs::path original = folder_ / "version1.sql";
    {
        SQLiteConnectionPtr connection = LegacyProfileFixture::create(original, true);
        ASSERT_TRUE(connection);
        connection->closeWithError();
    }

    // The uninterrupted run: its statements, the states it committed, its end.
    const fs::path cleanFolder = folder_ / "clean";
    fs::create_directories(cleanFolder);
    fs::copy_file(original, cleanFolder / "database.sql");
    StatementTrace clean(runningStep_);
    DatabaseState end;
    {
        SQLiteConnectionPtr connection = open(cleanFolder / "database.sql");
        SQLiteConnectionPtr reader =
            SQLiteConnection::openConnectionForReadAtPath(cleanFolder / "database.sql");
        ASSERT_TRUE(connection && reader);
        clean.record();
        clean.keepCommittedStates(*reader);
        clean.attach(*connection);
        ASSERT_TRUE(migrate(connection, cleanFolder));
        clean.detach();
        end = stateOf(*connection);
        reader->closeWithError();
        connection->closeWithError();
    }
    const std::vector<TracedStatement>& statements = clean.statements();
    ASSERT_GT(statements.size(), 1000u);

    // Where the children die: before the first statement of `step` that begins with `text`,
    // at points that split the work a step must do whole, and at points spread evenly.
    struct KillPoint {
        std::string where;
        int64_t after;
        // The version the file must be left at; 0 for any.
        int64_t version = 0;
        // Virtual-machine steps into the next statement; 0 to die as it begins.
        int inside = 0;
    };
    auto before = [&](int32_t step, const std::string& text) -> int64_t {
        for (size_t i = 0; i < statements.size(); ++i) {
            if (statements[i].step == step && statements[i].sql.rfind(text, 0) == 0) {
                return static_cast<int64_t>(i);
            }
        }
        ADD_FAILURE() << "step " << step << " runs no statement beginning " << text;
        return 1;
    };
    std::vector<KillPoint> points = {
        {"step 24, its budget items gone, `outcome` not yet",
         before(24, "DROP TABLE IF EXISTS `outcome`"), 24},
        {"step 25, `cashFlow` renamed, not yet copied", before(25, "INSERT INTO `cashFlow`"), 25},
        {"step 30, its version written, not committed",
         before(30, "RELEASE SAVEPOINT orv_migration_step"), 30},
        {"just after step 30 committed", before(30, "RELEASE SAVEPOINT orv_migration_step") + 1,
         31},
        {"step 37, `cashFlow` and `assets` gone, `liabilities` not yet",
         before(37, "DROP TABLE `liabilities`"), 37},
        {"step 39, dates converted in its inner savepoint",
         before(39, "RELEASE SAVEPOINT orv_numeric_dates"), 39},
        {"step 41, in the middle of the copy of `transactions`",
         before(41, "INSERT INTO `transactions`"), 41, kCopySteps},
        {"step 41, `transactions` copied, the old table not yet dropped",
         before(41, "DROP TABLE `__temp__transactions`"), 41},
        {"step 41, the journal copied, `deletedElements` not yet dropped",
         before(41, "DROP TABLE `deletedElements`"), 41},
        // Version 48 without the counter column: the counter is set between the two runs, in a
        // savepoint of its own, and added again when missing whatever the version.
        {"between the two runs, the counter column not yet added",
         before(47, "ALTER TABLE `service` ADD COLUMN `versionNumberNotRelativeiCloud`"), 48},
    };
    const auto total = static_cast<int64_t>(statements.size());
    for (int64_t part = 1; part <= 4; ++part) {
        points.push_back({"part " + std::to_string(part) + " of 5 of the run", total * part / 5});
    }

    // The clean run's state at each version: the first it committed with that version. Only
    // the fix-up counter is committed without a version of its own (between the two runs, in a
    // savepoint of its own), so a file at version 48 may be before or after it.
    const std::map<int64_t, DatabaseState>& committed = clean.committedStates();
    std::map<std::pair<int64_t, bool>, const DatabaseState*> atVersion;
    auto versionOf = [](const DatabaseState& state) {
        return std::make_pair(state.version, hasFixUpCounter(state));
    };
    for (const auto& [from, state] : committed) {
        atVersion.emplace(versionOf(state), &state);
    }
    // Nothing is committed apart from the version that says it is there.
    for (const auto& [from, state] : committed) {
        SCOPED_TRACE("the state committed before statement " + std::to_string(from));
        expectSameState(state, *atVersion.at(versionOf(state)));
    }
    // Kills after which opening the file undid pages of an open transaction from the journal.
    int undone = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const KillPoint& point = points[i];
        SCOPED_TRACE(point.where + ", after " + std::to_string(point.after) + " statements");
        const fs::path folder = folder_ / ("killed" + std::to_string(i));
        fs::create_directories(folder);
        const fs::path database = folder / "database.sql";
        fs::copy_file(original, database);
        fnd::testing::ChildTestProcess child(
            "DatabaseMigrationKillTest.DISABLED_MigrationKilledAfterStatements",
            {{kDatabaseVariable, database.string()},
             {kKillAfterVariable, std::to_string(point.after)},
             {kKillInsideVariable, std::to_string(point.inside)},
             {kNoteVariable, (folder / "note").string()}});
        ASSERT_TRUE(child.started());
        EXPECT_FALSE(child.wait());
        // The child names the statement it died before or in: the one the clean run began
        // there.
        ASSERT_TRUE(fs::exists(folder / "note")) << "the child was not killed";
        const std::string note = fileBytes(folder / "note");
        const TracedStatement& next = statements[static_cast<size_t>(point.after)];
        EXPECT_EQ(note, std::to_string(next.step) + "\n" + next.sql +
                            (point.inside > 0 ? "\ninside" : ""));

        // Opening the file undoes from the journal what the child wrote of an open
        // transaction; the file is whole.
        const std::string leftBytes = fileBytes(database);
        SQLiteConnectionPtr connection = open(database);
        ASSERT_TRUE(connection);
        {
            std::lock_guard<std::recursive_mutex> guard(connection->mutex());
            sqlite3* db = connection->pDb();
            EXPECT_EQ(rowsText(db, "PRAGMA integrity_check"), "'ok'\n");
            EXPECT_EQ(rowsText(db,
                               "SELECT name FROM sqlite_master WHERE instr(name, '__temp__') > 0 "
                               "OR name = 'oXHFcGcd04oXHFcGcd04_ofx'"),
                      "");
        }
        undone += leftBytes != fileBytes(database) ? 1 : 0;

        // What it left is what the clean run had committed when it began that statement, and
        // what the clean run held at the version the file names.
        const DatabaseState left = stateOf(*connection);
        if (point.version != 0) {
            EXPECT_EQ(left.version, point.version);
        }
        expectSameState(left, std::prev(committed.upper_bound(point.after + 1))->second);
        const auto expected = atVersion.find(versionOf(left));
        ASSERT_NE(expected, atVersion.end())
            << "the clean run never was at version " << left.version;
        expectSameState(left, *expected->second);

        // Run again, it ends as the clean run did.
        EXPECT_TRUE(migrate(connection, folder));
        expectSameState(stateOf(*connection), end);
        connection->closeWithError();
    }
    // The children's small cache put pages of their open transactions into the file.
    EXPECT_GT(undone, 0);
}

}  // namespace migration_kill_test
}  // namespace orv
