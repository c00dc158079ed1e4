/*
 * Tests DatabaseUpdater, which brings a profile database up to the current version, against small
 * SQLite files built for each case. The fixture writes a fresh file with makeDatabase and fills a
 * step table with fake steps. What ran is read back from two places: `ran_`, which keeps its
 * entries even when a step is rolled back, and the `log` table, which keeps only work that was not
 * undone. Several tests of refused files also compare sqlite3_total_changes before and after on
 * the one connection. makeUpdater takes `connection_` and `steps_` as they are at that moment, so
 * both must be set up first.
 */
#include "app/core/storage/DatabaseUpdater.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseLayout.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// How makeDatabase shapes the `service` table. `counter` has an effect only when both the column
// and the row exist; without the row the version passed to makeDatabase is not stored either.
struct Layout {
    bool counterColumn = true;
    int counter = 1;
    bool serviceRow = true;
};

class DatabaseUpdaterTest : public fnd::testing::SandboxTest {
protected:
    // A small profile database at `version`: the `service` row, the tables the indexes are on
    // (without indexes) and a `log` table the fake steps write to.
    void makeDatabase(int version, Layout layout = {}) {
        // A new file name per call, so a test that loops over cases starts each one from an
        // untouched database: profile1.sql, profile2.sql and so on.
        path_ = fnd::Sandbox::documents() / ("profile" + std::to_string(++count_) + ".sql");
        std::string sql =
            "CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` DOUBLE DEFAULT 0, "
            "`versionName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, "
            "`showLocalNotifications` INTEGER DEFAULT 1, `notifiedSettings` INTEGER DEFAULT 0, "
            "`autoUpdateCurrency` INTEGER DEFAULT 0";
        // The column list is left open above so that the counter column can be added as the last
        // one, or the bracket closed without it.
        sql +=
            layout.counterColumn ? ", `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1);" : ");";
        if (layout.serviceRow) {
            sql +=
                "INSERT INTO `service` (`versionNumber`) VALUES (" + std::to_string(version) + ");";
            if (layout.counterColumn) {
                sql += "UPDATE `service` SET `versionNumberNotRelativeiCloud` = " +
                       std::to_string(layout.counter) + ";";
            }
        }
        sql +=
            "CREATE TABLE `transactions` (`primaryKey` TEXT, `date` INTEGER, `planDate` INTEGER, "
            "`cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` "
            "TEXT, `liabilitiesPrimaryKey` TEXT, `importId` TEXT, `planPrimaryKey` TEXT, "
            "`transactionClassType` INTEGER);"
            "CREATE TABLE `planItem` (`beginDate` REAL); CREATE TABLE `currency` (`key` TEXT);"
            "CREATE TABLE `sync` (`systemDate` REAL);"
            "CREATE TABLE `importedTransactionLog` (`importedDate` REAL, `transactionPrimaryKey` TEXT);"
            "CREATE TABLE `splitTransaction` (`transactionsPrimaryKey` TEXT, `categoryPrimaryKey` "
            "TEXT);"
            "CREATE TABLE `onlineCategories` (`accountId` TEXT, `transactionId` TEXT);"
            "CREATE TABLE `log` (`text` TEXT);";
        // One transaction for the whole script, so the file is written once instead of after each
        // statement. exec opens `path_` itself and closes it again before the connection under
        // test is opened.
        exec("BEGIN;" + sql + "COMMIT;");
        connection_ = SQLiteConnection::openConnectionForWriteAtPath(path_);
        ASSERT_TRUE(connection_);
        // Durability is not under test; without it the many small commits stay fast.
        sqlite3_exec(connection_->pDb(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }

    // Runs SQL through a short-lived handle of its own, as another program would. Its writes
    // therefore do not show in sqlite3_total_changes of `connection_`, which lets tests damage a
    // file without disturbing that count.
    void exec(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // Freeing a null message is a no-op in SQLite, so the successful case needs no branch.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // Gives the first result column of each row as text, read through the updater's own
    // connection. SQL NULL becomes the word "NULL", and a statement that cannot be prepared
    // records a failure and gives an empty list.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3* db = connection_->pDb();
        sqlite3_stmt* statement = nullptr;
        // EXPECT rather than ASSERT, because the fatal macros can only be used in functions that
        // return void. That is why the loop below has to cope with a null statement.
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(statement);
        return values;
    }

    // No table in makeDatabase has a PRIMARY KEY or UNIQUE constraint (`primaryKey` is just a
    // column name), so SQLite adds no automatic indexes and a new file gives an empty set. Adding
    // such a constraint would break the comparisons with allIndexNames.
    std::set<std::string> indexNames() {
        auto names = column("SELECT name FROM sqlite_master WHERE type='index'");
        return {names.begin(), names.end()};
    }

    // The updater shares `connection_` with the fixture, so the tests see the same handle it works
    // on. A second call stands for the next opening of the same profile: a new updater with no
    // state from the last run.
    std::unique_ptr<DatabaseUpdater> makeUpdater() {
        auto updater = std::make_unique<DatabaseUpdater>(connection_, fnd::Sandbox::documents());
        updater->setSteps(steps_);
        return updater;
    }

    // A step for every version from `first` to the last that logs "<version>:<fix-up counter>"
    // and adds a row to `log`.
    void addLoggingSteps(int first) {
        for (int version = first; version <= DatabaseUpdater::kLastStep; ++version) {
            if (DatabaseUpdater::isVersionWithoutStep(version)) {
                continue;
            }
            // The counter is read when the step runs, not when it is registered, so each entry
            // shows the state between steps: "47:0" before the counter is set, "48:1" after.
            // Capturing `this` is fine because the fixture outlives its step table.
            steps_->addStep(version, [this, version](DatabaseUpdater& updater) {
                ran_.push_back(std::to_string(version) + ":" +
                               std::to_string(updater.versionNumberNotRelativeiCloud()));
                return updater.executeSQL("INSERT INTO `log` VALUES (?)",
                                          {fnd::Value(std::to_string(version))});
            });
        }
    }

    std::set<std::string> allIndexNames() {
        std::set<std::string> names;
        for (const auto& [name, sql] : DatabaseUpdater::indexStatements()) {
            names.insert(name);
        }
        return names;
    }

    fs::path path_;
    // Number of databases made so far in this test; only used to keep the file names apart.
    int count_ = 0;
    SQLiteConnectionPtr connection_;
    // Tests that loop over cases replace the whole table to drop the steps of the previous case.
    // Adding a step for a version that already has one replaces it, which several tests use to
    // swap a single logging step.
    std::shared_ptr<DatabaseUpdater::StepTable> steps_ =
        std::make_shared<DatabaseUpdater::StepTable>();
    // Entries of the steps in the order they ran. It lives outside the database, so a rollback
    // does not remove anything from it.
    std::vector<std::string> ran_;
};

TEST_F(DatabaseUpdaterTest, RunsEveryDueStepInOrderAndSetsTheCounterBetweenTheTwoRuns) {
    struct Case {
        int start;
        const char* firstStep;
        size_t stepCount;  // 40 and 65 have no step
    };
    // The counts follow from steps 1 to 80 less the two gaps. Start 1 gives 80 - 2 = 78; start 40
    // begins at 41 and gives 40 - 1 = 39, because 65 is still ahead; start 65 begins at 66 and
    // gives 15. The counter changes between 47 and 48, so a start at 48 already sees 1.
    const Case cases[] = {
        {1, "1:0", 78},   {40, "41:0", 39}, {47, "47:0", 33}, {48, "48:1", 32},
        {65, "66:1", 15}, {79, "79:1", 2},  {80, "80:1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ran_.clear();
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        addLoggingSteps(1);
        // The column is left out even for versions after 47, so the updater has to add it before
        // the first step of the second run.
        makeDatabase(c.start, Layout{.counterColumn = false});
        auto updater = makeUpdater();

        SystemInfoPtr info = updater->checkDatabaseVersion();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->versionNumber(), DatabaseUpdater::kCurrentVersion);
        EXPECT_EQ(info->versionNumberNotRelativeiCloud(), 1);
        // update() reports that steps ran; the tests where none ran expect false.
        EXPECT_TRUE(updater->update());
        ASSERT_EQ(ran_.size(), c.stepCount);
        EXPECT_EQ(ran_.front(), c.firstStep);
        EXPECT_EQ(ran_.back(), "80:1");
        for (const std::string& entry : ran_) {
            // stoi stops at the colon, so "47:0" gives 47.
            const int version = std::stoi(entry);
            EXPECT_FALSE(DatabaseUpdater::isVersionWithoutStep(version)) << entry;
            // Steps up to 47 run before the counter column exists, later ones after.
            EXPECT_EQ(entry.substr(entry.find(':') + 1), version <= 47 ? "0" : "1") << entry;
        }
        // `ran_` shows that the steps were called; the row count shows that their writes were kept
        // too, one row per step.
        EXPECT_EQ(column("SELECT count(*) FROM `log`"),
                  std::vector<std::string>{std::to_string(c.stepCount)});
        EXPECT_EQ(indexNames(), allIndexNames());
    }
}

TEST_F(DatabaseUpdaterTest, CurrentAndNewerDatabasesRunNoStep) {
    struct Case {
        const char* name;
        int version;
        Layout layout;
        int expectedCounter;
        bool indexesAfter;
    };
    const Case cases[] = {
        // The counter is set once on a current database, and its missing indexes are made.
        {"current, counter 0", 81, Layout{.counter = 0}, 1, true},
        {"current, no counter column", 81, Layout{.counterColumn = false}, 1, true},
        {"current, counter 3", 81, Layout{.counter = 3}, 3, true},
        // A newer edition's database is left exactly as it is, for its provider to refuse.
        {"newer, no counter column", 82, Layout{.counterColumn = false}, 0, false},
        {"newer, counter 0", 82, Layout{.counter = 0}, 0, false},
    };
    // A step for every version that has one, so that any step run by mistake would leave an entry
    // in `ran_`. The list is not cleared between cases, and the single check after the loop covers
    // them all.
    addLoggingSteps(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDatabase(c.version, c.layout);
        auto updater = makeUpdater();
        SystemInfoPtr info = updater->checkDatabaseVersion();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->versionNumber(), c.version);
        EXPECT_EQ(info->versionNumberNotRelativeiCloud(), c.expectedCounter);
        EXPECT_FALSE(updater->update());
        // Both sides are booleans: the index set must be empty exactly when the case expects no
        // indexes. A new file has none, so whatever is found was made by the check.
        EXPECT_EQ(indexNames().empty(), !c.indexesAfter);
    }
    EXPECT_TRUE(ran_.empty());
}

TEST_F(DatabaseUpdaterTest, DatabaseWithAllIndexesIsNotTouched) {
    addLoggingSteps(1);
    // The default layout has the counter at 1 already, so the indexes are the only thing the first
    // check has to add.
    makeDatabase(DatabaseUpdater::kCurrentVersion);
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->checkDatabaseVersion());
    ASSERT_EQ(indexNames(), allIndexNames());
    // A second run finds nothing to do: no savepoint, no statement that writes.
    const int changesBefore = sqlite3_total_changes(connection_->pDb());
    ASSERT_TRUE(makeUpdater()->checkDatabaseVersion());
    EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
}

TEST_F(DatabaseUpdaterTest, StoppedOrFailedStepLeavesNothingOfItselfAndKeepsTheVersion) {
    struct Case {
        const char* name;
        std::function<bool(DatabaseUpdater&)> step;
    };
    const Case cases[] = {
        {"answers false", [](DatabaseUpdater&) { return false; }},
        {"throws", [](DatabaseUpdater&) -> bool { throw std::runtime_error("interrupted"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran_.clear();
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        addLoggingSteps(1);
        // Must come after addLoggingSteps, since the later registration for 74 wins. That is why
        // neither "74:1" nor a row '74' is expected below.
        steps_->addStep(74, [&c](DatabaseUpdater& updater) {
            // Half of the step's work is written before it stops.
            updater.executeSQL("INSERT INTO `log` VALUES ('half of 74')");
            return c.step(updater);
        });
        makeDatabase(72);
        auto updater = makeUpdater();

        EXPECT_FALSE(updater->checkDatabaseVersion());
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::StepFailed);
        // Each finished step is kept together with the version it leads to: 72 leaves 73, and 73
        // leaves 74. When 74 stops, only its own work is undone, so the file stays at 74 with the
        // rows of 72 and 73 in place.
        EXPECT_EQ(updater->version(), 74);
        EXPECT_EQ(ran_, (std::vector<std::string>{"72:1", "73:1"}));
        EXPECT_EQ(column("SELECT text FROM `log`"), (std::vector<std::string>{"72", "73"}));
        // The indexes are made only after the last step, so a run that stops on the way has none.
        EXPECT_TRUE(indexNames().empty());

        // The next opening resumes at the step that did not finish, and runs it whole once.
        steps_->addStep(74, [this](DatabaseUpdater& updater) {
            ran_.push_back("74 again");
            return updater.executeSQL("INSERT INTO `log` VALUES ('74')");
        });
        SystemInfoPtr info = makeUpdater()->checkDatabaseVersion();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->versionNumber(), DatabaseUpdater::kCurrentVersion);
        // The pattern matches both 'half of 74' and '74', so a count of 1 shows that the half-done
        // row is gone and that the repeated step wrote once.
        EXPECT_EQ(column("SELECT count(*) FROM `log` WHERE text LIKE '%74'"),
                  std::vector<std::string>{"1"});
    }
}

TEST_F(DatabaseUpdaterTest, DatabaseNeedingAMissingStepIsRefusedUnchanged) {
    // Steps 1 to 48 are left out. A start at 48 lacks just its first step, while 1 and 30 lack
    // many; in all three cases the gap must be found before anything runs, although steps 49 to 80
    // are there.
    addLoggingSteps(49);
    struct Case {
        int version;
        bool counterColumn;
    };
    for (const Case& c : {Case{1, false}, Case{30, false}, Case{48, true}}) {
        SCOPED_TRACE(c.version);
        makeDatabase(c.version, Layout{.counterColumn = c.counterColumn, .counter = 0});
        const int changesBefore = sqlite3_total_changes(connection_->pDb());
        auto updater = makeUpdater();
        EXPECT_FALSE(updater->checkDatabaseVersion());
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::MissingStep);
        EXPECT_EQ(updater->version(), c.version);
        // A run from 1 or 30 would add this column on its way past 47, so its absence shows that
        // the run never began. For 48 the column exists with the counter at 0, which a run would
        // have set to 1.
        EXPECT_EQ(updater->existColumn("versionNumberNotRelativeiCloud", "service"),
                  c.counterColumn);
        EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
        EXPECT_TRUE(indexNames().empty());
    }
    EXPECT_TRUE(ran_.empty());
}

// An ordinary SQL error is reported to the step by false or a null statement and does not fail it.
// The step's own answer decides, and here that is the result of its last insert.
TEST_F(DatabaseUpdaterTest, FailingStatementInsideAStepIsPassedOver) {
    addLoggingSteps(1);
    steps_->addStep(DatabaseUpdater::kLastStep, [](DatabaseUpdater& updater) {
        // The column exists already: this ALTER fails, the rest of the step stays in force.
        EXPECT_FALSE(updater.executeSQL("ALTER TABLE `transactions` ADD COLUMN `importId` TEXT"));
        EXPECT_FALSE(updater.executeSQL("INSERT INTO `nowhere` VALUES (1)"));
        EXPECT_EQ(updater.prepareStatement("SELEC nothing"), nullptr);
        return updater.executeSQL("INSERT INTO `log` VALUES ('after the failures')");
    });
    makeDatabase(DatabaseUpdater::kLastStep);
    SystemInfoPtr info = makeUpdater()->checkDatabaseVersion();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->versionNumber(), DatabaseUpdater::kCurrentVersion);
    // The only row comes from after the three failures, so they neither ended the step nor undid
    // its later work.
    EXPECT_EQ(column("SELECT text FROM `log`"), std::vector<std::string>{"after the failures"});
}

// After SQLite failed hard inside a step the step counts as failed, whatever it answers, and
// nothing it runs afterwards reaches the file: a full disk has already rolled the transaction
// back, so a later statement would be committed on its own, and the version with it.
TEST_F(DatabaseUpdaterTest, HardSQLiteFailureFailsTheStepAndWritesNothingAfterIt) {
    struct Case {
        const char* name;
        // Set up the failure (on the updater's handle, or on a second handle of the file),
        // then take it away again. Run on the raw handles, outside the updater.
        std::function<void(sqlite3* db, sqlite3* other)> provoke;
        std::function<void(sqlite3* db, sqlite3* other)> restore;
        const char* failing;
    };
    auto run = [](sqlite3* db, const char* sql) {
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    const Case cases[] = {
        {"disk full",
         [&](sqlite3* db, sqlite3*) {
             sqlite3_stmt* pages = nullptr;
             sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &pages, nullptr);
             sqlite3_step(pages);
             // Capping the file at its present size leaves no page to grow into. The blob of
             // 200000 bytes needs about 49 pages of 4096 bytes, so the insert ends with
             // SQLITE_FULL.
             const std::string cap =
                 "PRAGMA max_page_count = " + std::to_string(sqlite3_column_int(pages, 0));
             sqlite3_finalize(pages);
             run(db, cap.c_str());
         },
         [&](sqlite3* db, sqlite3*) { run(db, "PRAGMA max_page_count = 1000000"); },
         "INSERT INTO `log` VALUES (randomblob(200000))"},
        {"read-only", [&](sqlite3* db, sqlite3*) { run(db, "PRAGMA query_only = 1"); },
         [&](sqlite3* db, sqlite3*) { run(db, "PRAGMA query_only = 0"); },
         "INSERT INTO `log` VALUES ('refused')"},
        {"busy", [&](sqlite3*, sqlite3* other) { run(other, "BEGIN IMMEDIATE"); },
         [&](sqlite3*, sqlite3* other) { run(other, "COMMIT"); },
         "INSERT INTO `log` VALUES ('refused')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        makeDatabase(DatabaseUpdater::kLastStep);
        // A second handle on the same file, used by the busy case to hold the write lock. It is
        // opened after makeDatabase because `path_` changes with every case.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
        steps_->addStep(DatabaseUpdater::kLastStep, [&](DatabaseUpdater& updater) {
            // This has to be the first thing the step does. BEGIN IMMEDIATE on the other handle
            // succeeds only while the updater's transaction has not written and so holds no write
            // lock yet.
            c.provoke(connection_->pDb(), other);
            EXPECT_FALSE(updater.executeSQL(c.failing));
            c.restore(connection_->pDb(), other);
            // The cause has been taken away by now, but the failure stays recorded. The insert
            // that follows could succeed in SQLite, so it is this record that has to keep it out
            // of the file.
            EXPECT_TRUE(updater.stepFailed());
            // The step carries on as if nothing had happened.
            updater.executeSQL("INSERT INTO `log` VALUES ('after the failure')");
            return true;
        });
        auto updater = makeUpdater();
        EXPECT_FALSE(updater->checkDatabaseVersion());
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::StepFailed);
        sqlite3_close(other);

        // What the file holds, seen through a connection of its own.
        connection_->closeWithError();
        connection_ = SQLiteConnection::openConnectionForReadAtPath(path_);
        ASSERT_TRUE(connection_);
        EXPECT_EQ(column("SELECT versionNumber FROM `service`"),
                  std::vector<std::string>{std::to_string(DatabaseUpdater::kLastStep)});
        EXPECT_EQ(column("SELECT count(*) FROM `log`"), std::vector<std::string>{"0"});
        // Non-zero means autocommit mode, that is, no transaction is open on this handle.
        EXPECT_NE(sqlite3_get_autocommit(connection_->pDb()), 0);
    }
}

// The index step makes every index of the template's layout, also on a current database that
// lost them, and its list is the layout's.
TEST_F(DatabaseUpdaterTest, IndexStepMakesEveryIndexOfTheLayout) {
    std::shared_ptr<const DatabaseLayout> layout = DatabaseLayout::profileDatabase();
    ASSERT_TRUE(layout->isReadable());
    std::set<std::string> expected;
    for (const DatabaseLayout::Index& index : layout->indexes()) {
        expected.insert(index.name);
    }
    // The set merges equal names, so the size counts distinct ones: a name listed twice in the
    // layout would show here as 19.
    ASSERT_EQ(expected.size(), 20u);
    EXPECT_EQ(allIndexNames(), expected);
    for (const DatabaseUpdater::IndexDefinition& index : DatabaseUpdater::indexes()) {
        const auto found = std::find_if(
            layout->indexes().begin(), layout->indexes().end(),
            [&](const DatabaseLayout::Index& listed) { return listed.name == index.name; });
        ASSERT_NE(found, layout->indexes().end()) << index.name;
        EXPECT_EQ(found->table, index.table) << index.name;
        EXPECT_EQ(found->column, index.column) << index.name;
        EXPECT_EQ(found->descending, index.descending) << index.name;
        // An index without a condition has a null pointer here and an empty string in the layout,
        // so the null is mapped before comparing.
        EXPECT_EQ(found->where, index.where ? index.where : "") << index.name;
    }

    makeDatabase(DatabaseUpdater::kCurrentVersion);
    ASSERT_TRUE(makeUpdater()->checkDatabaseVersion());
    EXPECT_EQ(indexNames(), expected);
    // Some went missing (an older edition, a restore): every one comes back at the next opening.
    for (const char* name : {"orvaneIndex_transactions_date_desc", "orvaneIndex_currency_key_asc",
                             "orvaneIndex_transactions_importId_asc"}) {
        // Creating an updater and running one statement does not make indexes; only
        // checkDatabaseVersion does, so the three stay dropped until the call after the loop.
        ASSERT_TRUE(makeUpdater()->executeSQL(std::string("DROP INDEX `") + name + "`"));
    }
    ASSERT_TRUE(makeUpdater()->checkDatabaseVersion());
    EXPECT_EQ(indexNames(), expected);
}

TEST_F(DatabaseUpdaterTest, ServiceRowRoundTrip) {
    makeDatabase(80);
    auto updater = makeUpdater();
    struct Case {
        std::optional<fnd::Date> written;
        std::string stored;
        std::optional<fnd::Date> readBack;
    };
    // No date is stored as 0, and 0 is read back as no date. Fractions of a second are cut off,
    // not rounded: 1700000000.9 is stored as 1700000000.
    const Case cases[] = {
        {std::nullopt, "0", std::nullopt},
        {fnd::Date(1'700'000'000.9), "1700000000", fnd::Date(1'700'000'000.0)},
        // Past 2038: whole seconds do not fit 32 bits.
        {fnd::Date(4'102'444'800.5), "4102444800", fnd::Date(4'102'444'800.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SystemInfo info;
        info.setVersionNumber(80);
        info.setCurrencyUpdate(c.written);
        // The values 7, 3, false and 2 set here differ from what makeDatabase puts in the row (0,
        // 1, 1 and 0), so in the first case reading them back shows that the write reached their
        // columns.
        info.setSyncCount(7);
        info.setAutoUpdateCurrency(false);
        info.setVersionNumberNotRelativeiCloud(3);
        info.setShowLocalNotifications(false);
        info.setNotifiedSettings(2);
        ASSERT_TRUE(updater->updateSystemInfo(info));
        EXPECT_FALSE(updater->update());
        // The column is a DOUBLE, whose text form would end in ".0"; the cast gives plain digits
        // to compare with.
        EXPECT_EQ(column("SELECT CAST(currencyUpdate AS INTEGER) FROM `service`"),
                  std::vector<std::string>{c.stored});

        SystemInfoPtr read = updater->getSystemInfo();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->currencyUpdate(), c.readBack);
        EXPECT_EQ(read->syncCount(), 7);
        EXPECT_FALSE(read->autoUpdateCurrency());
        EXPECT_EQ(read->versionNumberNotRelativeiCloud(), 3);
        EXPECT_FALSE(read->showLocalNotifications());
        EXPECT_EQ(read->notifiedSettings(), 2);
    }
}

TEST_F(DatabaseUpdaterTest, MissingRowOrColumnReadsAsNothing) {
    // With no row to hold it, the version argument is not written. The 0 read below is the answer
    // for a missing row, and checkDatabaseVersion reports NoServiceRow for it, not Damaged as for
    // a stored 0.
    makeDatabase(0, Layout{.counterColumn = false, .serviceRow = false});
    auto updater = makeUpdater();
    EXPECT_EQ(updater->version(), 0);
    EXPECT_EQ(updater->versionNumberNotRelativeiCloud(), 0);
    EXPECT_FALSE(updater->getSystemInfo());
    EXPECT_FALSE(updater->checkDatabaseVersion());
    EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::NoServiceRow);
    EXPECT_TRUE(updater->existTable("service"));
    EXPECT_FALSE(updater->existTable("nowhere"));
    // Column names are matched without regard to case, as SQLite itself does.
    EXPECT_TRUE(updater->existColumn("VERSIONNUMBER", "service"));
}

// A stored version no edition writes (below 1, not a whole number, none at all) marks a damaged
// file: it is refused before anything is written, never run unmigrated.
TEST_F(DatabaseUpdaterTest, StoredVersionNoEditionWritesIsRefusedUnchanged) {
    addLoggingSteps(1);
    struct Case {
        const char* name;
        const char* stored;
    };
    // The column's INTEGER affinity leaves these values as they are, because none converts to a
    // whole number without loss. Read simply as integers, '80abc' would give 80 and 79.5 would
    // give 79, both of which look like versions to migrate from, so the stored type has to be
    // looked at too.
    const Case cases[] = {
        {"minus one", "-1"},    {"zero", "0"},
        {"text", "'eighty'"},   {"a number with text after it", "'80abc'"},
        {"a fraction", "79.5"}, {"none", "NULL"},
        {"a blob", "x'50'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter at 0 would be written by any run that goes on.
        makeDatabase(DatabaseUpdater::kCurrentVersion, Layout{.counter = 0});
        exec(std::string("UPDATE `service` SET versionNumber = ") + c.stored);
        // quote() keeps the types apart in the text, for instance 'eighty' in quotes and NULL
        // without, so the later comparison also notices a change of type.
        const auto stored = column("SELECT quote(versionNumber) FROM `service`");
        const int changesBefore = sqlite3_total_changes(connection_->pDb());
        auto updater = makeUpdater();
        EXPECT_FALSE(updater->checkDatabaseVersion());
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::Damaged);
        EXPECT_FALSE(updater->update());
        EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
        EXPECT_EQ(column("SELECT quote(versionNumber) FROM `service`"), stored);
        EXPECT_EQ(column("SELECT versionNumberNotRelativeiCloud FROM `service`"),
                  std::vector<std::string>{"0"});
        EXPECT_TRUE(indexNames().empty());
    }
    EXPECT_TRUE(ran_.empty());
}

// A current database is held against the layout its steps end with before anything is written:
// a missing table or column is damage; a missing index is not, the index step makes it again.
TEST_F(DatabaseUpdaterTest, CurrentDatabaseShortOfItsLayoutIsRefusedUnchanged) {
    const fs::path folder = fnd::Sandbox::documents() / "layout";
    fs::create_directories(folder);
    {
        // The inner block closes both streams, and so flushes them, before DatabaseLayout reads
        // the files.
        std::ofstream columns(folder / "small-columns.txt");
        columns << "service DatabaseUpdater versionNumber currencyUpdate versionName\n"
                   "transactions TransactionLogic primaryKey date planDate cashFlowPrimaryKey\n"
                   "log Log text\n";
        std::ofstream indexes(folder / "small-indexes.txt");
        indexes << "orvaneIndex_transactions_date_asc transactions date ASC\n";
    }
    auto layout = std::make_shared<DatabaseLayout>(DatabaseLayout::read(folder, "small"));
    ASSERT_TRUE(layout->isReadable());
    // The layout lists only part of what makeDatabase creates. Extra tables, and extra columns
    // after the listed ones, are accepted, or the first check of each case would already fail.
    steps_->setFinalLayout(layout);
    addLoggingSteps(1);
    struct Case {
        const char* name;
        const char* damage;
        bool refused;
    };
    // In the out-of-place case `date` still exists by name but now stands last, after `planDate`,
    // so finding the listed names is not enough: their order counts as well.
    const Case cases[] = {
        {"a table missing", "DROP TABLE `log`", true},
        {"a column missing", "ALTER TABLE `transactions` DROP COLUMN `primaryKey`", true},
        {"a column out of place",
         "ALTER TABLE `transactions` RENAME COLUMN `date` TO `when`;"
         "ALTER TABLE `transactions` ADD COLUMN `date` INTEGER",
         true},
        {"the version row's table missing", "DROP TABLE `service`", true},
        {"an index missing", "DROP INDEX `orvaneIndex_transactions_date_asc`", false},
        {"a table beyond the layout", "CREATE TABLE `extra` (`x`)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeDatabase(DatabaseUpdater::kCurrentVersion, Layout{.counter = 0});
        ASSERT_TRUE(makeUpdater()->checkDatabaseVersion());
        // The check above set the counter to 1. Putting it back to 0 gives any run that goes on
        // something to write, so an unchanged 0 shows that the refusal came first.
        exec("UPDATE `service` SET versionNumberNotRelativeiCloud = 0;" + std::string(c.damage));
        const int changesBefore = sqlite3_total_changes(connection_->pDb());
        auto updater = makeUpdater();
        SystemInfoPtr info = updater->checkDatabaseVersion();
        if (!c.refused) {
            ASSERT_TRUE(info);
            EXPECT_EQ(info->versionNumber(), DatabaseUpdater::kCurrentVersion);
            EXPECT_EQ(indexNames(), allIndexNames());
            continue;
        }
        EXPECT_FALSE(info);
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::Damaged);
        EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
        // One of the cases drops `service` itself, and then there is no counter to read.
        if (updater->existTable("service")) {
            EXPECT_EQ(column("SELECT versionNumberNotRelativeiCloud FROM `service`"),
                      std::vector<std::string>{"0"});
        }
    }
    // An older database is not held against the final layout up front: its steps bring it there.
    makeDatabase(DatabaseUpdater::kLastStep);
    exec("DROP TABLE `log`");
    // Takes the place of the logging step, which would insert into the dropped table. `log` is
    // part of the layout, so checking this file at the start would have refused it.
    steps_->addStep(DatabaseUpdater::kLastStep, [](DatabaseUpdater& updater) {
        return updater.executeSQL("CREATE TABLE `log` (`text` TEXT)");
    });
    SystemInfoPtr migrated = makeUpdater()->checkDatabaseVersion();
    ASSERT_TRUE(migrated);
    EXPECT_EQ(migrated->versionNumber(), DatabaseUpdater::kCurrentVersion);
}

TEST_F(DatabaseUpdaterTest, SavepointNamesMustBePlainIdentifiers) {
    makeDatabase(80);
    auto updater = makeUpdater();
    // SQLite cannot bind a savepoint name as a parameter, so it has to be part of the SQL text.
    // This one would end the statement and add a DROP, hence the check that `log` still exists.
    EXPECT_FALSE(updater->beginSavepoint("a; DROP TABLE `log`"));
    EXPECT_FALSE(updater->beginSavepoint(""));
    EXPECT_TRUE(updater->existTable("log"));
    ASSERT_TRUE(updater->beginSavepoint("inner_1"));
    updater->executeSQL("INSERT INTO `log` VALUES ('x')");
    updater->rollbackSavepoint("inner_1");
    EXPECT_EQ(column("SELECT count(*) FROM `log`"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace orv
