#include "app/core/storage/DatabaseMigrations49to79.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/OldBackupsPruner.h"
#include "app/core/storage/OnlineImportIdConverter.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::expectSameSchema;
using testing::linesOf;
using testing::rowsOf;
using testing::schemaOf;
using testing::templateSchemaAt;
using testing::Version49Fixture;

// Every row of every table, as "table: a|b" lines in a stable order. The keys of split lines are
// random, so only their other columns count.
std::vector<std::string> contentOf(SQLiteConnection& connection) {
    std::vector<std::string> content;
    for (const auto& table : rowsOf(connection,
                                    "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name NOT LIKE 'sqlite_%' ORDER BY name")) {
        const std::string columns = table[0] == "splitTransaction"
                                        ? "transactionsPrimaryKey, categoryPrimaryKey, sum, `index`"
                                        : "*";
        auto lines = linesOf(connection, "SELECT " + columns + " FROM `" + table[0] + "`");
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) {
            content.push_back(table[0] + ": " + line);
        }
    }
    return content;
}

class FakePruner : public OldBackupsPruner {
public:
    void deleteOldBackups(bool keepFour) override { calls.push_back(keepFour); }
    std::vector<bool> calls;
};

class DatabaseMigrations49to79Test : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Three hours east of UTC, without daylight saving.
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(10800));
        OnlineImportIdConverter::setFactory(nullptr);
        OldBackupsPruner::setShared(nullptr);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
        profile_ = root() / ".profile";
        fs::create_directories(profile_);
        connection_ = Version49Fixture::create(profile_ / "database.sql");
        ASSERT_TRUE(connection_);
        updater_ = std::make_unique<DatabaseUpdater>(connection_, profile_);
        updater_->setSteps(steps_);
    }

    void TearDown() override {
        updater_.reset();
        if (connection_) {
            connection_->closeWithError();
        }
        OldBackupsPruner::setShared(nullptr);
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    // Runs the steps from `from` up to, not including, `to`, without writing versions.
    void runSteps(int32_t from, int32_t to) {
        for (int32_t version = from; version < to; ++version) {
            if (DatabaseUpdater::isVersionWithoutStep(version)) {
                continue;
            }
            ASSERT_TRUE(steps_->stepForVersion(version)(*updater_)) << version;
        }
    }

    void runStep(int32_t version) { runSteps(version, version + 1); }

    void execute(const std::string& sql) {
        ASSERT_TRUE(Version49Fixture::execute(*connection_, sql)) << sql;
    }

    std::vector<std::string> lines(const std::string& sql) { return linesOf(*connection_, sql); }

    // Replaces the fixture with a fresh one in a profile folder of its own.
    void useFreshFixture(const std::string& name) {
        connection_->closeWithError();
        profile_ = root() / ("." + name);
        fs::create_directories(profile_);
        connection_ = Version49Fixture::create(profile_ / "database.sql");
        ASSERT_TRUE(connection_);
        // Durability is not under test; without it the many small commits stay fast.
        execute("PRAGMA synchronous = OFF");
        updater_ = std::make_unique<DatabaseUpdater>(connection_, profile_);
        updater_->setSteps(steps_);
    }

    // The schema a database made from the profile template has.
    std::map<std::string, std::vector<std::string>> templateSchema() {
        return templateSchemaAt(root() / ("template" + std::to_string(++files_) + ".sql"));
    }

    // A fresh copy of the fixture with the steps from 49 up to, not including, `version` run
    // one after the other, as a migration that stopped before `version` must have left it.
    SQLiteConnectionPtr fixtureMigratedTo(int32_t version) {
        const fs::path folder = root() / ("reference" + std::to_string(++files_));
        fs::create_directories(folder);
        SQLiteConnectionPtr connection = Version49Fixture::create(folder / "database.sql");
        if (!connection) {
            return nullptr;
        }
        DatabaseUpdater updater(connection, folder);
        EXPECT_TRUE(updater.executeSQL("PRAGMA synchronous = OFF"));
        for (int32_t step = 49; step < version; ++step) {
            if (!DatabaseUpdater::isVersionWithoutStep(step)) {
                EXPECT_TRUE(steps_->stepForVersion(step)(updater)) << step;
            }
        }
        EXPECT_TRUE(updater.setVersion(version));
        return connection;
    }

    // A stopped migration left the database exactly as the steps before the stored version
    // leave it; a second run without the obstacle then brings it to the template's schema.
    void expectStoppedCleanlyThenCompleted(const std::function<void()>& removeObstacle) {
        const int32_t stopped = updater_->version();
        EXPECT_GE(stopped, 49);
        EXPECT_LT(stopped, DatabaseUpdater::kCurrentVersion);
        SQLiteConnectionPtr reference = fixtureMigratedTo(stopped);
        ASSERT_TRUE(reference);
        EXPECT_EQ(schemaOf(*connection_), schemaOf(*reference)) << "stopped at " << stopped;
        EXPECT_EQ(contentOf(*connection_), contentOf(*reference)) << "stopped at " << stopped;
        reference->closeWithError();

        removeObstacle();
        ASSERT_TRUE(updater_->checkDatabaseVersion()) << "from " << stopped;
        EXPECT_EQ(updater_->version(), DatabaseUpdater::kCurrentVersion);
        EXPECT_EQ(schemaOf(*connection_), templateSchema());
    }
    std::string value(const std::string& sql) {
        auto all = lines(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
    int files_ = 0;
    fs::path profile_;
    SQLiteConnectionPtr connection_;
    std::unique_ptr<DatabaseUpdater> updater_;
};

// MARK: - The whole run

TEST_F(DatabaseMigrations49to79Test, Version49FixtureMigratesToTheTemplateSchema) {
    ASSERT_TRUE(updater_->checkDatabaseVersion()) << static_cast<int>(updater_->failure());
    EXPECT_EQ(updater_->version(), DatabaseUpdater::kCurrentVersion);

    const auto expected = templateSchema();
    ASSERT_GT(expected.size(), 30u);
    expectSameSchema(schemaOf(*connection_), expected);
}

// A disk that fills up during the migration: the step that ran out of room is rolled back
// whole and the version stays before it, however far the migration got; with room again it
// completes. Each cap stops the run at another step.
TEST_F(DatabaseMigrations49to79Test, FullDiskStopsTheMigrationWithNothingHalfDone) {
    std::set<int32_t> stoppedAt;
    for (int extraPages : {0, 2, 4, 8, 12, 16, 24}) {
        SCOPED_TRACE(extraPages);
        useFreshFixture("capped" + std::to_string(extraPages));
        const std::string pages = value("PRAGMA page_count");
        value("PRAGMA max_page_count = " + std::to_string(std::stoi(pages) + extraPages));

        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        stoppedAt.insert(updater_->version());
        expectStoppedCleanlyThenCompleted([&] { value("PRAGMA max_page_count = 1000000"); });
    }
    EXPECT_GE(stoppedAt.size(), 4u);
}

// SQLite refuses to drop the old table of a rebuild (here an authorizer, as a view or trigger
// that depends on it may): the rebuild is undone, its step fails and the version stays, so the
// table is never left in its old column order under a newer version.
TEST_F(DatabaseMigrations49to79Test, RefusedDropOfARebuiltTableStopsAtItsStep) {
    struct Case {
        const char* refusedTable;
        int32_t stopsAt;
    };
    const Case cases[] = {
        {"__temp__ofx__51", 51},          {"__temp__transactions__54", 54},
        {"__temp__transactions__63", 63}, {"__temp__balance_67", 69},
        {"__temp__transactions_67", 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedTable);
        useFreshFixture(std::string("refused") + c.refusedTable);
        testing::refuseDroppingTable(*connection_, c.refusedTable);

        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        EXPECT_EQ(updater_->version(), c.stopsAt);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name LIKE '__temp__%'"), "0");
        expectStoppedCleanlyThenCompleted(
            [&] { testing::refuseDroppingTable(*connection_, nullptr); });
    }
}

// The last version is written only over the template's schema: a step that left a column out
// or an index that could not be made keeps the database at the version of the last step, without
// that step's work.
TEST_F(DatabaseMigrations49to79Test, LastVersionNeedsTheTemplateSchema) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    const Case cases[] = {
        {"a column left out", [&] { steps_->addStep(77, [](DatabaseUpdater&) { return true; }); },
         [&] {
             execute("ALTER TABLE `transactions` ADD COLUMN `obTransactionId` TEXT DEFAULT ''");
             execute(
                 "CREATE TABLE `plaidCategory` (`plaidCategoryId` TEXT PRIMARY KEY NOT NULL, "
                 "`categoryPrimaryKey` TEXT NOT NULL)");
         }},
        {"an index that could not be made",
         [&] {
             sqlite3_set_authorizer(
                 connection_->pDb(),
                 [](void*, int action, const char* name, const char*, const char*, const char*) {
                     return action == SQLITE_CREATE_INDEX && name != nullptr &&
                                    std::string_view(name) ==
                                        "orvaneIndex_transactions_planPrimaryKey_asc"
                                ? SQLITE_DENY
                                : SQLITE_OK;
                 },
                 nullptr);
         },
         [&] { sqlite3_set_authorizer(connection_->pDb(), nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
        useFreshFixture(c.name);
        c.spoil();
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        EXPECT_EQ(updater_->version(), DatabaseUpdater::kLastStep);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = "
                        "'orvaneIndex_transactions_planned_date_asc'"),
                  "0");
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
        updater_->setSteps(steps_);
        c.mend();
        ASSERT_TRUE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->version(), DatabaseUpdater::kCurrentVersion);
    }
}

TEST_F(DatabaseMigrations49to79Test, FixtureRowsMoveAsTheStepsSay) {
    auto pruner = std::make_shared<FakePruner>();
    OldBackupsPruner::setShared(pruner);
    ASSERT_TRUE(updater_->checkDatabaseVersion());

    struct Case {
        const char* sql;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The service row keeps its values.
        {"SELECT versionNumber, versionName, syncCount, notifiedSettings FROM service",
         {"81|4.9|7|2"}},
        // Deleted accounts are hidden, live ones shown; icons renumbered (107 -> 1286, 131 ->
        // 107 and no further, 1629 -> 1361).
        {"SELECT primaryKey, imageName, isHidden, useReconcile, obCursor FROM balance ORDER BY "
         "primaryKey",
         {"card|107|0|0|", "cash|1286|0|0|", "old|1361|1|0|"}},
        {"SELECT primaryKey, imageName, indexNumber, rollover FROM category ORDER BY primaryKey",
         {"food|455|0|0", "fun|1361|0|0", "home|481|0|0", "salary|482|0|0"}},
        {"SELECT primaryKey, imageName FROM payee ORDER BY primaryKey", {"bank|141", "shop|107"}},
        {"SELECT imageName FROM classType", {"659"}},
        // Only the earliest opening balance of an account stays; one without an account goes;
        // the deleted adjustment of a live account goes.
        {"SELECT primaryKey, transactionType, periodicityPrimaryKey, importId, importType FROM "
         "transactions ORDER BY primaryKey",
         {"lunch|0|lunch|FIT-1|1", "move|2|once||0", "open-1|7|once||0", "open-card|7|once||0",
          "planned|0|||0", "salary-may|1|salary-may||0"}},
        // One split line for each transaction with a category.
        {"SELECT transactionsPrimaryKey, categoryPrimaryKey, sum, `index` FROM splitTransaction "
         "ORDER BY transactionsPrimaryKey",
         {"lunch|food|12.5|0", "planned|food|40.0|0", "salary-may|salary|1000.0|0"}},
        {"SELECT count(*) FROM splitTransaction WHERE primaryKey GLOB "
         "'[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]-"
         "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]-[0-9A-F][0-9A-F][0-9A-F][0-9A-F]-"
         "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]-"
         "[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]"
         "[0-9A-F][0-9A-F]'",
         {"3"}},
        // Registered rows without a periodicity got their own; -1 became 0.
        {"SELECT primaryKey, periodicityType FROM periodicity ORDER BY primaryKey",
         {"lunch|0", "monthly|4", "never|0", "once|0", "salary-may|0", "weekly|2"}},
        // The plan item at local midnight moved to UTC midnight; one-time plans went.
        {"SELECT primaryKey, beginDate, endDate FROM planItem", {"plan-midnight|1367366400.0|0.0"}},
        {"SELECT key, symbol, decimalPlaces FROM currency ORDER BY key",
         {"BTC|B|8", "KWD|KD|3", "USD|$|2", "UYU|$U|2"}},
        {"SELECT primaryKey, FITID, MEMO, sum, isCreditLine FROM ofx", {"FIT-1|FIT-1|Lunch|0.0|0"}},
        {"SELECT itemId, sourceID FROM sync", {"lunch|APP"}},
        {"SELECT categoryId, keyWord, isTransfer FROM keyWords", {"food|groceries|0"}},
        {"SELECT count(*) FROM onlineCategoryMatch", {"0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(c.sql), c.expected) << c.sql;
    }
    EXPECT_EQ(pruner->calls, std::vector<bool>{false});
}

// MARK: - Step 53

// A database from before step 53 gets the reminder table and the two reminder columns with
// their defaults: the existing `service` row takes the defaults (reminders shown, lead time 0).
TEST_F(DatabaseMigrations49to79Test, ReminderTableAndColumnsGetTheirDefaults) {
    execute("DROP TABLE localNotification");
    execute(
        "CREATE TABLE service_old AS SELECT versionNumber, currencyUpdate, versionName, "
        "syncCount, autoUpdateCurrency, versionNumberNotRelativeiCloud FROM service");
    execute("DROP TABLE service");
    execute("ALTER TABLE service_old RENAME TO service");
    runStep(53);

    EXPECT_EQ(
        lines("SELECT name, type, \"notnull\", dflt_value, pk FROM "
              "pragma_table_info('localNotification')"),
        (std::vector<std::string>{"primaryKey|TEXT|1|NULL|1", "transactionPrimaryKey|TEXT|0|''|0",
                                  "fireDate|DOUBLE|1|0|0", "repeatInterval|INTEGER|0|0|0",
                                  "alertBody|TEXT|0|''|0"}));
    EXPECT_EQ(lines("SELECT name, type, dflt_value FROM pragma_table_info('service') WHERE name "
                    "IN ('showLocalNotifications', 'notifiedSettings')"),
              (std::vector<std::string>{"showLocalNotifications|INTEGER|1",
                                        "notifiedSettings|INTEGER|0"}));
    EXPECT_EQ(value("SELECT showLocalNotifications, notifiedSettings FROM service"), "1|0");
    execute("INSERT INTO localNotification (primaryKey) VALUES ('new')");
    EXPECT_EQ(value("SELECT transactionPrimaryKey, fireDate, repeatInterval, alertBody FROM "
                    "localNotification WHERE primaryKey = 'new'"),
              "|0.0|0|");
}

// MARK: - Step 55

TEST_F(DatabaseMigrations49to79Test, PlanDateSecondsFollowTheClockOfTheDate) {
    // 2013-05-01 00:00 in the test zone (UTC+3).
    const double mayFirst = 1367355600;
    struct Case {
        std::optional<double> date;
        uint64_t unit;
        bool isEnd;
        int64_t expected;
    };
    const Case cases[] = {
        {std::nullopt, fnd::CalendarUnitMonth, false, 10800},    // no date: the offset
        {mayFirst, fnd::CalendarUnitMonth, false, 10800},        // local midnight
        {mayFirst + 7200, fnd::CalendarUnitMonth, false, 3600},  // 2 hours into the month
        {mayFirst + 3 * 86400 + 5 * 3600, fnd::CalendarUnitMonth, false, 10800 + 19 * 3600},
        {mayFirst + 14 * 86400 + 12 * 3600, fnd::CalendarUnitMonth, true, 10800 - 12 * 3600},
        {mayFirst + 86400, fnd::CalendarUnitMonth, true, 10800},  // midnight end date
        // End dates far from the end of their period go back by their hour, in every unit.
        {mayFirst + 2 * 86400 + 18 * 3600, fnd::CalendarUnitWeekOfYear, true, 10800 - 18 * 3600},
        {mayFirst + 200 * 86400 + 6 * 3600, fnd::CalendarUnitYear, true, 10800 - 6 * 3600},
        {mayFirst + 30 * 86400 + 23 * 3600, fnd::CalendarUnitMonth, true, 10800 - 23 * 3600},
        // A period of a day ends at the date's minute, just before the date itself: no
        // distance to add, the hour goes back as well.
        {mayFirst + 5 * 3600 + 30, fnd::CalendarUnitDay, true, 10800 - 5 * 3600},
    };
    for (const Case& c : cases) {
        std::optional<fnd::Date> date;
        if (c.date) {
            date = fnd::Date(*c.date);
        }
        EXPECT_EQ(DatabaseMigrations49to79::secondsFromGMT(date, c.unit, c.isEnd), c.expected)
            << (c.date ? *c.date : 0) << " end " << c.isEnd;
    }

    const std::pair<int64_t, uint64_t> units[] = {
        {2, fnd::CalendarUnitWeekOfYear}, {3, fnd::CalendarUnitMonth},  {4, fnd::CalendarUnitMonth},
        {5, fnd::CalendarUnitYear},       {0, fnd::CalendarUnitMonth},  {1, fnd::CalendarUnitMonth},
        {6, fnd::CalendarUnitMonth},      {-1, fnd::CalendarUnitMonth},
    };
    for (const auto& [type, unit] : units) {
        EXPECT_EQ(DatabaseMigrations49to79::unitFromPeriodicity(type), unit) << type;
    }
}

// In a zone with daylight saving, plans that begin at local midnight in winter and in summer
// both land on UTC midnight of their own day, whatever the season the migration runs in.
TEST_F(DatabaseMigrations49to79Test, PlanDatesTakeTheOffsetOfTheirOwnSeason) {
    const auto berlin = fnd::TimeZone::timeZoneWithName("Europe/Berlin");
    ASSERT_TRUE(berlin);
    fnd::TimeZone::setDefaultTimeZone(*berlin);
    execute("DELETE FROM planItem");
    // 2013-01-15 and 2013-07-15 at 00:00 in Berlin (UTC+1 and UTC+2); the summer plan ends on
    // 2013-10-31 at 00:00 (UTC+1 again, after the change back).
    execute(
        "INSERT INTO planItem (primaryKey, beginDate, endDate, periodicityPrimaryKey) VALUES "
        "('winter', 1358204400, 0, 'monthly'), ('summer', 1373839200, 1383174000, 'monthly')");
    runStep(55);
    EXPECT_EQ(
        lines("SELECT primaryKey, beginDate, endDate FROM planItem ORDER BY primaryKey"),
        (std::vector<std::string>{"summer|1373846400.0|1383177600.0", "winter|1358208000.0|0.0"}));
}

TEST_F(DatabaseMigrations49to79Test, PlanDatesWithoutDateGetTheOffsetAndEmptyEndsStay) {
    execute("DELETE FROM planItem");
    execute(
        "INSERT INTO planItem (primaryKey, beginDate, endDate, periodicityPrimaryKey) VALUES "
        "('no-begin', 0, 0, 'monthly'), ('no-periodicity', 1367355600, 1367442000, ''), "
        "('ends', 1367362800, 1370044800, 'monthly'), "
        "('ends-late', 1367355600, 1369159200, 'weekly')");
    runStep(55);
    // 'ends': begins 2 hours into May (offset - 7200); its end, 2013-06-01 03:00 local, is 3
    // hours into the day, far from the end of its month (offset - 3 x 3600). 'ends-late' ends
    // on 2013-05-21 at 21:00 local, 18:00 UTC: 18 hours back is UTC midnight of that day.
    EXPECT_EQ(lines("SELECT primaryKey, beginDate, endDate FROM planItem ORDER BY primaryKey"),
              (std::vector<std::string>{
                  "ends|1367366400.0|1370044800.0", "ends-late|1367366400.0|1369094400.0",
                  "no-begin|10800.0|0.0", "no-periodicity|1367366400.0|1367452800.0"}));
}

// MARK: - Step 56

TEST_F(DatabaseMigrations49to79Test, IconsAreRenumberedOnceInAscendingOrder) {
    const std::pair<int64_t, int64_t> icons[] = {{101, 481}, {107, 1286}, {110, 470}, {131, 107},
                                                 {140, 659}, {100, 100},  {141, 141}, {0, 0}};
    for (const auto& [oldIcon, newIcon] : icons) {
        EXPECT_EQ(DatabaseMigrations49to79::newIconIndexForOldIndex(oldIcon), newIcon) << oldIcon;
    }

    execute("INSERT INTO payee (primaryKey, name, imageName) VALUES ('p107', 'A', '107')");
    runStep(56);
    EXPECT_EQ(lines("SELECT primaryKey, imageName FROM payee ORDER BY primaryKey"),
              (std::vector<std::string>{"bank|141", "p107|1286", "shop|107"}));
    EXPECT_EQ(lines("SELECT imageName FROM transactionType ORDER BY identifier"),
              (std::vector<std::string>{"expense", "income", "exchange", "1426", "451",
                                        "liability_add", "liability_remove", "488", "488"}));
}

// MARK: - Step 58

TEST_F(DatabaseMigrations49to79Test, FileNamesLoseTheirPercentEscapes) {
    struct Case {
        const char* folder;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"CustomGuideImages", {"icon%20copy.png", "plain.png"}, {"icon.png", "plain.png"}},
        // The clean name exists already: the escaped file goes, the other is kept.
        {"CustomGuideImages", {"icon%20copy.png", "icon.png"}, {"icon.png"}},
        {"ObjectsData/receipt/images", {"scan%2520one.jpg"}, {"scan one.jpg"}},
        // A name that would decode to a path never leaves its folder.
        {"ObjectsData/receipt/images", {"..%2F..%2Fescaped.jpg"}, {"..%2F..%2Fescaped.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.front());
        fs::remove_all(profile_ / "CustomGuideImages");
        fs::remove_all(profile_ / "ObjectsData");
        const fs::path folder = profile_ / c.folder;
        fs::create_directories(folder);
        for (const std::string& name : c.before) {
            std::ofstream(folder / name) << name;
        }
        runStep(58);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after);
        if (fs::exists(folder / "icon.png") && c.before.size() == 2 && c.before[1] == "icon.png") {
            std::ifstream kept(folder / "icon.png");
            std::string content;
            kept >> content;
            EXPECT_EQ(content, "icon.png");
        }
        EXPECT_FALSE(fs::exists(profile_ / "escaped.jpg"));
        EXPECT_FALSE(fs::exists(profile_ / "ObjectsData" / "escaped.jpg"));
    }
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = "
                    "'orvaneIndex_planItem_beginDate_desc'"),
              "1");
}

// MARK: - Steps 51, 63, 69: rebuilt tables

TEST_F(DatabaseMigrations49to79Test, RebuildThatCannotCopyKeepsTheOldTable) {
    execute("DROP TABLE ofx");
    execute("CREATE TABLE ofx (FITID TEXT PRIMARY KEY NOT NULL, SIC TEXT, date DOUBLE)");
    execute("INSERT INTO ofx VALUES ('F-1', '1', 5)");
    runStep(51);
    // The step fails: the driver rolls it back and keeps the version.
    EXPECT_TRUE(updater_->stepFailed());
    EXPECT_EQ(lines("SELECT * FROM ofx"), std::vector<std::string>{"F-1|1|5.0"});
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name LIKE '__temp__%'"), "0");
}

TEST_F(DatabaseMigrations49to79Test, ImportIdComesFromTheCsvIdWhenARowHasBoth) {
    runSteps(49, 69);
    execute("UPDATE transactions SET csvId = 'CSV-1' WHERE primaryKey = 'lunch'");
    execute("UPDATE transactions SET csvId = 'CSV-2' WHERE primaryKey = 'move'");
    runStep(69);
    EXPECT_EQ(lines("SELECT primaryKey, importId, importType FROM transactions WHERE primaryKey "
                    "IN ('lunch', 'move', 'open-1') ORDER BY primaryKey"),
              (std::vector<std::string>{"lunch|CSV-1|2", "move|CSV-2|2", "open-1||0"}));
    // The date indexes of step 58 survive the rebuild.
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE tbl_name = 'transactions' AND "
                    "name LIKE 'orvaneIndex_transactions_date_%'"),
              "2");
}

// MARK: - Steps 57, 72, 76

TEST_F(DatabaseMigrations49to79Test, ExistingDecimalPlacesAreKeptByStep72AndSetByStep76) {
    execute("ALTER TABLE currency ADD COLUMN decimalPlaces INTEGER NOT NULL DEFAULT 2");
    execute("UPDATE currency SET decimalPlaces = 5 WHERE key IN ('BTC', 'KWD', 'USD')");
    runStep(72);
    EXPECT_EQ(lines("SELECT key, decimalPlaces FROM currency ORDER BY key"),
              (std::vector<std::string>{"BTC|5", "KWD|5", "USD|5", "UYU|2"}));
    runStep(76);
    EXPECT_EQ(lines("SELECT key, decimalPlaces FROM currency ORDER BY key"),
              (std::vector<std::string>{"BTC|8", "KWD|3", "USD|5", "UYU|2"}));
}

// MARK: - Step 79

TEST_F(DatabaseMigrations49to79Test, OneClashingMatchDoesNotCostTheOthers) {
    runSteps(49, 79);
    // An older keyword table without its unique key lets two categories claim one text.
    execute("DROP TABLE keyWords");
    execute(
        "CREATE TABLE keyWords (categoryId TEXT NOT NULL, keyWord TEXT NOT NULL, isTransfer "
        "INTEGER DEFAULT 0)");
    execute(
        "INSERT INTO category (primaryKey, name, flowType) VALUES ('snacks', 'Snacks', 2), "
        "('gone', 'Gone', 2)");
    execute("UPDATE category SET isDeleted = 1 WHERE primaryKey = 'gone'");
    execute(
        "INSERT INTO keyWords (categoryId, keyWord) VALUES ('food', 'groceries'), ('snacks', "
        "'groceries'), ('salary', 'payroll'), ('gone', 'cinema'), ('food', 'unused')");
    execute(
        "INSERT INTO onlineCategories (primaryKey, category, description) VALUES ('oc-1', "
        "'groceries', ''), ('oc-2', 'payroll', ''), ('oc-3', 'cinema', ''), ('oc-4', 'unused', "
        "'')");
    execute(
        "INSERT INTO transactions (primaryKey, importId, importType) VALUES ('t1', 'oc-1', 3), "
        "('t2', 'oc-2', 3), ('t3', 'oc-3', 3), ('t4', 'oc-4', 1)");
    runStep(79);
    EXPECT_EQ(lines("SELECT * FROM onlineCategoryMatch ORDER BY categoryName"),
              (std::vector<std::string>{"groceries|0|food", "payroll|1|salary"}));
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = 'plaidCategory'"), "0");
}

}  // namespace
}  // namespace orv
