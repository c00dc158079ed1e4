#include "app/core/storage/DatabaseMigrations41to48.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/MigrationDefaultCategories.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migrations41to48_test {

namespace fs = std::filesystem;
using testing::linesOf;
using testing::schemaOf;
using testing::Version49Fixture;

// A profile database at version 41 as the steps before it leave it: the transactions' dates
// are numbers already (in columns still declared TEXT), every other date is a date text, the
// journal keeps its deletions in `deletedElements`, and there are rows in each table the steps
// 41 to 48 change. Unlike LegacyProfileFixture31's version-41 layout, `count` and `interest`
// take NULL here, so that a row holding NULL there shows how step 41 copies it.
struct Version41Layout {
    static const char* schemaSQL() {
        return R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT DEFAULT '',
    `versionName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0,
    `DesktopVersion` INTEGER DEFAULT 1, `showLocalNotifications` INTEGER DEFAULT 1,
    `notifiedSettings` INTEGER DEFAULT 0, `autoUpdateCurrency` INTEGER DEFAULT 0);
CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
    `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT NULL,
    `tableName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0,
    `itemBalanceAdjasmentID` TEXT DEFAULT '');
CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, `syncCount` INTEGER DEFAULT 0,
    `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 0,
    `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
    `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
    `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
    `isGeneral` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `email` TEXT, `description` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
    `beginDate` TEXT, `endDate` TEXT, `periodicityPrimaryKey` TEXT DEFAULT '',
    `isIncome` INTEGER DEFAULT 1, `currencyKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '');
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER,
    `endDate` TEXT NOT NULL DEFAULT '');
CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0, `count` REAL DEFAULT 0, `description` TEXT, `date` TEXT,
    `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT,
    `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0,
    `categoryPrimaryKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0, `interest` REAL DEFAULT 0.0,
    `principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` REAL NOT NULL DEFAULT 0.0,
    `isQuantitative` INTEGER DEFAULT 1, `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '',
    `planDate` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0,
    `balanceAdjasmentPK` TEXT DEFAULT '');
CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
    `imageName` TEXT, `identifier` INTEGER);
CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL , `keyWord` TEXT NOT NULL PRIMARY KEY );
CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL DEFAULT '',
    `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT '',
    `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '',
    `date` TEXT NOT NULL DEFAULT '');
CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL,
    `repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '');
CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL ,
    `liabilitiesPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
INSERT INTO `service` VALUES (41, '2013-05-01 14:30:00 +0300', '4.1', 7, 2, 1, 2, 1);
INSERT INTO `transactionType` VALUES
    ('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '1', 0),
    ('24715B86-D04C-48E5-9D64-97C7281ECDF4', 'Income', '2', 1),
    ('544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'Transfer', '3', 2),
    ('18FA1777-6B4C-497D-83FE-8AA32E54D470', 'Asset purchase', '4', 3),
    ('8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', 'Asset sale', '5', 4),
    ('09867C96-F234-4B34-8A3B-E907F087D318', 'Liability increase', '6', 5),
    ('34B65126-F1C7-4093-B3A3-704AB4130CFC', 'Liability repayment', '7', 6),
    ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'Opening balance', '', 7),
    ('F9EA3B78-2BED-11DE-829A-8CA455D89593', 'Adjustment', '', 8);
)sql";
    }

    static const char* rowsSQL() {
        return R"sql(
INSERT INTO `currency` (`key`, `name`, `symbol`) VALUES ('USD', 'Dollar', '$');
INSERT INTO `balance` (`primaryKey`, `sum`, `currencyKey`, `name`) VALUES
    ('cash', 100, 'USD', 'Cash'), ('card', 7, 'USD', 'Card');
INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, `parentPrimaryKey`,
    `hidden`) VALUES
    ('home', 'Home', '', 2, '', 0), ('food', 'Food', '', 2, 'home', 0),
    ('salary', 'Salary', '', 1, '', 0),
    ('2FD6A423-60C8-4B21-BE55-1EDE5AF732T9', 'Import income', '', 1, '', 0),
    ('2FD6A423-60C8-4B21-BE55-1EDE5AF732H9', 'Import expense', '', 2, '', 0);
INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('shop', 'Shop');
INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('work', 'Work');
INSERT INTO `periodicity` VALUES ('once', 0, 0, 1, ''),
    ('monthly', 4, 0, 0, '2013-05-01 00:00:00 +0300');
INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`,
    `periodicityPrimaryKey`, `isIncome`) VALUES
    ('plan-food', 'food', 50, '2013-05-01 00:00:00 +0300', '', 'monthly', 0);
INSERT INTO `transactions` (`primaryKey`, `sum`, `count`, `date`, `transactionTypePrimaryKey`,
    `cashFlowPrimaryKey`, `categoryPrimaryKey`, `periodicityPrimaryKey`, `planDate`,
    `interest`) VALUES
    ('lunch', 12.5, 0, '1362200000', 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash', 'food',
        'once', '', 0),
    ('pay', 1000, 0, '1367400000', '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'cash', 'salary',
        'once', '', 0),
    ('open-cash', 100, 0, '1362000000', 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'cash', 'home',
        'once', '', 0),
    ('planned', 40, 0, '1367400000', 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash', 'food',
        'monthly', '1367400000', 0),
    ('undated', 5, NULL, NULL, 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'card', 'food', 'once',
        NULL, NULL);
INSERT INTO `keyWords` VALUES ('food', 'groceries');
INSERT INTO `ofx` VALUES ('FIT-1', '5812', 'DEBIT', 'P1', 'Cafe', 'Lunch',
    '2013-03-02 07:53:20 +0300');
INSERT INTO `sync` VALUES ('lunch', 'transactions', 3, 1), ('food', 'category', 3, 1);
INSERT INTO `deletedElements` VALUES ('gone', 'transactions', 3, 2, ''),
    ('lunch', 'transactions', 3, 5, '');
INSERT INTO `deviceSync` VALUES ('device-1', 3, 1);
INSERT INTO `localNotification` VALUES ('reminder', 'planned', '2013-05-01 14:30:00 +0300', 0,
    'Lunch');
INSERT INTO `balanceIncomeCategory` VALUES ('cash', 'salary');
INSERT INTO `balanceOutcomeCategory` VALUES ('cash', 'food');
)sql";
    }

    static SQLiteConnectionPtr create(const fs::path& path) {
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
        if (!connection ||
            !Version49Fixture::execute(
                *connection, std::string("BEGIN;") + schemaSQL() + rowsSQL() + "COMMIT;")) {
            return nullptr;
        }
        return connection;
    }
};

// A small default tree: Home > Food, Salary.
std::vector<MigrationDefaultCategories::Entry> smallDefaultTree() {
    return {{"DEF-HOME", "Home", "", 2},
            {"DEF-FOOD", "Food", "Home", 2},
            {"DEF-SALARY", "Salary", "", 1}};
}

// The text of `key` in the interface language.
std::string localizedText(const std::string& key) {
    auto texts = OVTextServices::shared();
    return texts ? texts->localizedStringForKey(key) : key;
}

// The seconds since 1970 of a UTC clock text, by SQLite itself.
std::string utcSeconds(SQLiteConnection& connection, const std::string& utc) {
    return linesOf(connection, "SELECT strftime('%s', '" + utc + "')").at(0);
}

class DatabaseMigrations41to48Test : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        MigrationDefaultCategories::setSource(smallDefaultTree);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations41to48::registerSteps(*steps_);
        // The later steps stop the run at 49, where the later steps' fixture starts.
        for (int32_t version = 49; version <= DatabaseUpdater::kLastStep; ++version) {
            steps_->addStep(version, [](DatabaseUpdater&) { return false; });
        }
        open("profile");
    }

    void TearDown() override {
        updater_.reset();
        if (connection_) {
            connection_->closeWithError();
        }
        MigrationDefaultCategories::setSource(nullptr);
        SandboxTest::TearDown();
    }

    // A fresh version-41 database in a folder of its own.
    void open(const std::string& name) {
        if (connection_) {
            connection_->closeWithError();
        }
        const fs::path folder = root() / ("." + name);
        fs::create_directories(folder);
        connection_ = Version41Layout::create(folder / "database.sql");
        ASSERT_TRUE(connection_);
        updater_ = std::make_unique<DatabaseUpdater>(connection_, folder);
        updater_->setSteps(steps_);
    }

    // Runs one step as the driver's savepoint would hold it, without writing a version.
    void runStep(int32_t version) {
        ASSERT_TRUE(steps_->stepForVersion(version)(*updater_)) << version;
    }

    // Step 41 with a default tree that matches none of the fixture's categories, so that the
    // later steps see the fixture's own keys.
    void runStep41KeepingKeys() {
        MigrationDefaultCategories::setSource(
            [] { return std::vector<MigrationDefaultCategories::Entry>{}; });
        runStep(41);
    }

    // Migrates with the driver, which stops at 49.
    void migrate() {
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
    }

    void execute(const std::string& sql) {
        ASSERT_TRUE(Version49Fixture::execute(*connection_, sql)) << sql;
    }
    std::vector<std::string> lines(const std::string& sql) { return linesOf(*connection_, sql); }
    std::string value(const std::string& sql) {
        auto all = lines(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }
    // Every row of every table, in a stable order.
    std::vector<std::string> content() {
        std::vector<std::string> all;
        for (const auto& table : lines("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "ORDER BY name")) {
            for (const auto& row : lines("SELECT * FROM `" + table + "` ORDER BY 1")) {
                all.push_back(table + ": " + row);
            }
        }
        return all;
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
    SQLiteConnectionPtr connection_;
    std::unique_ptr<DatabaseUpdater> updater_;
};

// MARK: - The run from 41

TEST_F(DatabaseMigrations41to48Test, RunFrom41EndsInTheLayoutTheLaterStepsStartFrom) {
    const std::string transactionsBefore = value("SELECT count(*), total(sum) FROM transactions");
    migrate();
    EXPECT_EQ(updater_->version(), 49);

    const fs::path folder = root() / ".reference";
    fs::create_directories(folder);
    SQLiteConnectionPtr reference = Version49Fixture::create(folder / "database.sql", false);
    ASSERT_TRUE(reference);
    EXPECT_EQ(schemaOf(*connection_), schemaOf(*reference));
    reference->closeWithError();

    // Every transaction arrives, the undated one too.
    EXPECT_EQ(value("SELECT count(*), total(sum) FROM transactions"), transactionsBefore);
    EXPECT_EQ(lines("SELECT primaryKey, date, count, interest, planDate FROM transactions "
                    "ORDER BY primaryKey"),
              (std::vector<std::string>{
                  "lunch|1362200000.0|0.0|0.0|", "open-cash|1362000000.0|0.0|0.0|",
                  "pay|1367400000.0|0.0|0.0|", "planned|1367400000.0|0.0|0.0|1367400000.0",
                  "undated|0.0|0.0|0.0|0.0"}));
    EXPECT_EQ(value("SELECT currencyUpdate, versionName, syncCount, showLocalNotifications, "
                    "notifiedSettings, autoUpdateCurrency FROM service"),
              utcSeconds(*connection_, "2013-05-01 11:30:00") + ".0|4.1|0|1|2|1");
    EXPECT_EQ(value("SELECT count(*) FROM deviceSync"), "0");
    EXPECT_EQ(lines("SELECT itemId, tableName, action, systemDate FROM sync ORDER BY itemId"),
              (std::vector<std::string>{"DEF-FOOD|category|2|1.0", "gone|transactions|3|2.0",
                                        "lunch|transactions|2|1.0"}));
    // The import categories have their fixed keys, hidden, named in the interface language.
    EXPECT_EQ(
        lines("SELECT primaryKey, hidden, name FROM category WHERE hidden = 1 ORDER BY 1"),
        (std::vector<std::string>{
            "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593|1|" + localizedText("CategoryOutcomeImport"),
            "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593|1|" + localizedText("CategoryIncomeImport")}));
    EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'open-cash'"),
              "");
}

// Step 41 that fails, before anything (no default tree to re-key to) or halfway (SQLite refuses
// to drop an old table, or a row breaks the new layout), is undone whole: every table as it
// was, the version 41, no temporary table; without the obstacle the run goes on to 49.
TEST_F(DatabaseMigrations41to48Test, FailedStep41LeavesVersion41Untouched) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    auto refuseDropOf = [this](const char* table) {
        return [this, table] {
            auto refuse = [](void* name, int action, const char* dropped, const char*, const char*,
                             const char*) {
                return action == SQLITE_DROP_TABLE && dropped != nullptr &&
                               std::string_view(dropped) == static_cast<const char*>(name)
                           ? SQLITE_DENY
                           : SQLITE_OK;
            };
            sqlite3_set_authorizer(connection_->pDb(), refuse, const_cast<char*>(table));
        };
    };
    auto allowAll = [this] { sqlite3_set_authorizer(connection_->pDb(), nullptr, nullptr); };
    const Case cases[] = {
        {"no default tree", [] { MigrationDefaultCategories::setSource(nullptr); },
         [] { MigrationDefaultCategories::setSource(smallDefaultTree); }},
        {"ofx", refuseDropOf("__temp__ofx"), allowAll},
        {"transactions", refuseDropOf("__temp__transactions"), allowAll},
        // The journal: its deletions go only with their copy.
        {"deletedElements", refuseDropOf("deletedElements"), allowAll},
        {"sync", refuseDropOf("__temp__sync"), allowAll},
        // A periodicity without a count does not fit the new layout.
        {"periodicity",
         [this] { execute("INSERT INTO periodicity VALUES ('broken', 1, 0, NULL, '')"); },
         [this] { execute("UPDATE periodicity SET count = 1 WHERE primaryKey = 'broken'"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(std::string("spoiled-") + c.name);
        c.spoil();
        const auto schema = schemaOf(*connection_);
        const auto rows = content();

        migrate();
        EXPECT_EQ(updater_->version(), 41);
        EXPECT_EQ(schemaOf(*connection_), schema);
        EXPECT_EQ(content(), rows);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name LIKE '__temp__%'"), "0");

        c.mend();
        migrate();
        EXPECT_EQ(updater_->version(), 49);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = 'deletedElements'"), "0");
    }
}

// MARK: - Step 41

// Date texts become whole seconds (checked against SQLite's own reading of the UTC clock); an
// empty or missing date and a text that cannot be read become 0, their rows kept, and one
// warning counts the unreadable ones.
TEST_F(DatabaseMigrations41to48Test, Step41TurnsDateTextsIntoSeconds) {
    struct Case {
        std::optional<std::string> text;
        // The UTC clock time meant; none for no date (0).
        std::optional<std::string> utc;
        bool unreadable;
    };
    const Case cases[] = {
        {"2013-05-01 00:00:00 +0300", "2013-04-30 21:00:00", false},
        {"2013-05-01 14:30:00 +0300", "2013-05-01 11:30:00", false},
        {"2013-05-01 14:30:00 -0130", "2013-05-01 16:00:00", false},
        {"2013-05-01 02:30:00 PM +0300", "2013-05-01 11:30:00", false},
        {"2013-05-01 12:15:00 AM +0000", "2013-05-01 00:15:00", false},
        {"2013-05-01 12:15:00 PM +0000", "2013-05-01 12:15:00", false},
        {"", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {"13-05-01 14:30:00 +0300", std::nullopt, true},
        {"not a date at all, sorry", std::nullopt, true},
    };
    int unreadable = 1;  // the fixture's undated transaction
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string key = "'case-" + std::to_string(i) + "'";
        const std::string text = c.text ? "'" + *c.text + "'" : "NULL";
        execute(
            "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate) "
            "VALUES (" +
            key + ", 'food', 1, " + text + ", " + text + ")");
        if (c.text) {
            execute("INSERT INTO periodicity VALUES (" + key + ", 1, 0, 1, " + text + ")");
            execute("INSERT INTO ofx VALUES (" + key + ", '', '', '', '', '', " + text + ")");
            execute("INSERT INTO localNotification (primaryKey, fireDate) VALUES (" + key + ", " +
                    text + ")");
        }
        unreadable += c.unreadable ? 5 : 0;
    }
    testing::LogCapture log;
    runStep(41);
    EXPECT_FALSE(updater_->stepFailed());

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text.value_or("NULL"));
        const std::string expected = c.utc ? utcSeconds(*connection_, *c.utc) + ".0" : "0.0";
        const std::string key = "'case-" + std::to_string(i) + "'";
        EXPECT_EQ(
            value("SELECT beginDate || '|' || endDate FROM planItem WHERE primaryKey = " + key),
            expected + "|" + expected);
        if (c.text) {
            EXPECT_EQ(value("SELECT endDate FROM periodicity WHERE primaryKey = " + key), expected);
            EXPECT_EQ(value("SELECT date FROM ofx WHERE FITID = " + key), expected);
            EXPECT_EQ(value("SELECT fireDate FROM localNotification WHERE primaryKey = " + key),
                      expected);
        }
    }
    EXPECT_TRUE(log.contains(std::to_string(unreadable) + " dates could not be read"))
        << unreadable;
}

// A default category whose key is free takes over the first user category of its name that is
// top-level or under the first category named like the default's parent, with everything that
// refers to it; a used key, or a same-named category under another parent, moves nothing.
TEST_F(DatabaseMigrations41to48Test, Step41GivesMatchingCategoriesTheDefaultKeys) {
    struct Case {
        const char* name;
        std::vector<MigrationDefaultCategories::Entry> tree;
        // Extra rows before the step.
        const char* setup;
        // Where `food` ends: the key its transactions, plan item, keyword, account list and
        // journal entry carry afterwards.
        const char* foodKey;
    };
    const Case cases[] = {
        {"under its parent", {{"DEF-FOOD", "Food", "Home", 2}}, "", "DEF-FOOD"},
        {"parent re-keyed first", smallDefaultTree(), "", "DEF-FOOD"},
        {"key used already",
         {{"DEF-FOOD", "Food", "Home", 2}},
         "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
         "('DEF-FOOD', 'Groceries', 2, '')",
         "food"},
        {"other parent", {{"DEF-FOOD", "Food", "Work", 2}}, "", "food"},
        {"no parent, not top-level", {{"DEF-FOOD", "Food", "", 2}}, "", "food"},
        // An income category named like the expense default is not that default.
        {"income of that name",
         {{"DEF-FOOD", "Food", "Home", 2}},
         "UPDATE category SET flowType = 1 WHERE primaryKey = 'food'",
         "food"},
        {"top-level of that name",
         {{"DEF-FOOD", "Food", "Work", 2}},
         "UPDATE category SET parentPrimaryKey = '' WHERE primaryKey = 'food'",
         "DEF-FOOD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(std::string("rekey-") + std::to_string(&c - cases));
        const auto tree = c.tree;
        MigrationDefaultCategories::setSource([tree] { return tree; });
        if (*c.setup) {
            execute(c.setup);
        }
        runStep(41);
        const std::string key = c.foodKey;
        EXPECT_EQ(value("SELECT count(*) FROM category WHERE primaryKey = 'food'"),
                  key == "food" ? "1" : "0");
        EXPECT_EQ(value("SELECT name FROM category WHERE primaryKey = '" + key + "'"), "Food");
        EXPECT_EQ(lines("SELECT primaryKey FROM transactions WHERE categoryPrimaryKey = '" + key +
                        "' ORDER BY 1"),
                  (std::vector<std::string>{"lunch", "planned", "undated"}));
        EXPECT_EQ(value("SELECT primaryKey FROM planItem WHERE parentPrimaryKey = '" + key + "'"),
                  "plan-food");
        EXPECT_EQ(value("SELECT keyWord FROM keyWords WHERE categoryId = '" + key + "'"),
                  "groceries");
        EXPECT_EQ(value("SELECT balanceItemPrimaryKey FROM balanceOutcomeCategory WHERE "
                        "categoryPrimaryKey = '" +
                        key + "'"),
                  "cash");
        EXPECT_EQ(value("SELECT tableName FROM sync WHERE itemId = '" + key + "'"), "category");
    }
}

// The settings' default categories follow a category the step re-keys, once the step is stored;
// a step rolled back leaves them naming the old keys, which are still there.
TEST_F(DatabaseMigrations41to48Test, Step41MovesTheSettingsDefaultCategoriesWithTheirRows) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "rolled back");
        open(stored ? "settings-stored" : "settings-rolled-back");
        auto settings = std::make_shared<testing::CategorySettings>();
        settings->income = "salary";
        settings->outcome = "food";
        updater_->setSettingsHandler(settings);
        if (!stored) {
            // The journal cannot go: the step fails after its categories were re-keyed.
            sqlite3_set_authorizer(
                connection_->pDb(),
                [](void*, int action, const char* table, const char*, const char*, const char*) {
                    return action == SQLITE_DROP_TABLE && table != nullptr &&
                                   std::string_view(table) == "deletedElements"
                               ? SQLITE_DENY
                               : SQLITE_OK;
                },
                nullptr);
        }
        migrate();
        sqlite3_set_authorizer(connection_->pDb(), nullptr, nullptr);
        EXPECT_EQ(updater_->version(), stored ? 49 : 41);
        EXPECT_EQ(settings->income, stored ? "DEF-SALARY" : "salary");
        EXPECT_EQ(settings->outcome, stored ? "DEF-FOOD" : "food");
        EXPECT_EQ(value("SELECT name FROM category WHERE primaryKey = '" + settings->outcome + "'"),
                  "Food");
    }
}

// MARK: - Step 42

// An expense Food under Home used by one income row: an income Food under an income copy of
// Home takes that row (and the income plan); the expense Food keeps its expense rows; Home's
// other children get income copies without rows.
TEST_F(DatabaseMigrations41to48Test, Step42SplitsACategoryUsedAgainstItsFlow) {
    runStep41KeepingKeys();
    execute(
        "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES ('rent', "
        "'Rent', 2, 'home');"
        "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
        "categoryPrimaryKey) VALUES ('refund', 3, 1, '24715B86-D04C-48E5-9D64-97C7281ECDF4', "
        "'food');"
        "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, isIncome) VALUES "
        "('plan-refund', 'food', 3, 1)");
    const std::string categoriesBefore = value("SELECT count(*) FROM category");
    runStep(42);
    EXPECT_FALSE(updater_->stepFailed());

    // Three new rows: Food, Home and Rent for income.
    EXPECT_EQ(value("SELECT count(*) - " + categoriesBefore + " FROM category"), "3");
    const std::string newFood =
        value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'refund'");
    EXPECT_NE(newFood, "food");
    EXPECT_EQ(value("SELECT c.name || '|' || c.flowType || '|' || p.name || '|' || p.flowType || "
                    "'|' || p.parentPrimaryKey FROM category c JOIN category p ON p.primaryKey = "
                    "c.parentPrimaryKey WHERE c.primaryKey = '" +
                    newFood + "'"),
              "Food|1|Home|1|");
    EXPECT_EQ(value("SELECT parentPrimaryKey FROM planItem WHERE primaryKey = 'plan-refund'"),
              newFood);
    EXPECT_EQ(value("SELECT parentPrimaryKey FROM planItem WHERE primaryKey = 'plan-food'"),
              "food");
    EXPECT_EQ(lines("SELECT primaryKey FROM transactions WHERE categoryPrimaryKey = 'food' "
                    "ORDER BY 1"),
              (std::vector<std::string>{"lunch", "planned", "undated"}));
    EXPECT_EQ(value("SELECT flowType || '|' || parentPrimaryKey FROM category WHERE primaryKey = "
                    "'food'"),
              "2|home");
    EXPECT_EQ(value("SELECT count(*) FROM category c JOIN category p ON p.primaryKey = "
                    "c.parentPrimaryKey WHERE c.name = 'Rent' AND c.flowType = 1 AND p.flowType "
                    "= 1 AND NOT EXISTS (SELECT 1 FROM transactions WHERE categoryPrimaryKey = "
                    "c.primaryKey)"),
              "1");
}

// A copy that fails halfway (its parent's copy refused after its rows moved) is undone alone:
// its rows stay on the old category, and the other copies of the step stand.
TEST_F(DatabaseMigrations41to48Test, Step42UndoesAFailedCopyAlone) {
    runStep41KeepingKeys();
    execute(
        "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES "
        "('broken', 'Broken', 2, ''), ('bonus', 'Bonus', 2, 'broken'), ('gift', 'Gift', 2, '');"
        "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
        "categoryPrimaryKey) VALUES "
        "('bonus-in', 3, 1, '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'bonus'),"
        "('gift-in', 4, 1, '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'gift');"
        "CREATE TRIGGER refuse_broken BEFORE INSERT ON category WHEN NEW.name = 'Broken' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    testing::LogCapture log;
    runStep(42);
    EXPECT_FALSE(updater_->stepFailed());

    EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'bonus-in'"),
              "bonus");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE name = 'Bonus'"), "1");
    const std::string gift =
        value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'gift-in'");
    EXPECT_EQ(
        value("SELECT name || '|' || flowType FROM category WHERE primaryKey = '" + gift + "'"),
        "Gift|1");
    EXPECT_TRUE(log.contains("category copy for the other flow was undone"));
}

// MARK: - Steps 43 to 48

// Steps 43 and 46 cut the tree to two levels: the children of a category that has a parent go
// to that parent.
TEST_F(DatabaseMigrations41to48Test, Steps43And46CutTheTreeToTwoLevels) {
    struct Case {
        int32_t step;
        const char* tree;  // key:parent pairs
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {43, "('a', ''), ('b', 'a'), ('c', 'b')", {"a|", "b|a", "c|a"}},
        {46, "('a', ''), ('b', 'a'), ('c', 'b')", {"a|", "b|a", "c|a"}},
        {43, "('a', ''), ('b', 'a'), ('c', 'b'), ('d', 'b')", {"a|", "b|a", "c|a", "d|a"}},
        {46, "('a', ''), ('b', 'a'), ('x', '')", {"a|", "b|a", "x|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + c.tree);
        open("tree-" + std::to_string(&c - cases));
        runStep41KeepingKeys();
        execute("DELETE FROM category");
        execute(std::string("CREATE TEMP TABLE tree (k, p); INSERT INTO tree VALUES ") + c.tree +
                "; INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) SELECT k, "
                "k, 2, p FROM tree; DROP TABLE tree");
        runStep(c.step);
        EXPECT_EQ(
            lines("SELECT primaryKey, parentPrimaryKey FROM category WHERE length(primaryKey) "
                  "= 1 ORDER BY 1"),
            c.expected);
    }
}

// Step 43 moves the old import categories to their fixed keys: the old row itself takes the new
// key when there is none yet; an existing new one takes the old one's rows; a missing pair is
// added. All four keys are hidden, and system rows lose their category.
TEST_F(DatabaseMigrations41to48Test, Step43MovesTheImportCategoriesToFixedKeys) {
    const std::string oldIncome = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
    const std::string newIncome = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";
    const std::string newExpense = "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593";
    struct Case {
        const char* name;
        std::string setup;
        // The income import row afterwards: name and flow.
        std::string incomeRow;
    };
    const Case cases[] = {
        {"old only", "", "Import income|1"},
        {"new exists",
         "INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) VALUES ('" +
             newIncome + "', 'New income', 1, '')",
         "New income|1"},
        {"neither", "DELETE FROM category WHERE primaryKey LIKE '2FD6A423%'",
         localizedText("CategoryIncomeImport") + "|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(std::string("imports-") + std::to_string(&c - cases));
        runStep41KeepingKeys();
        execute("UPDATE transactions SET categoryPrimaryKey = '" + oldIncome +
                "' WHERE primaryKey = 'pay'");
        execute("UPDATE sync SET itemId = '" + oldIncome + "' WHERE itemId = 'lunch'");
        if (!c.setup.empty()) {
            execute(c.setup);
        }
        const bool hadOld = c.setup.rfind("DELETE", 0) != 0;
        runStep(43);
        EXPECT_FALSE(updater_->stepFailed());

        EXPECT_EQ(value("SELECT count(*) FROM category WHERE primaryKey LIKE '2FD6A423%'"), "0");
        EXPECT_EQ(value("SELECT name || '|' || flowType || '|' || hidden FROM category WHERE "
                        "primaryKey = '" +
                        newIncome + "'"),
                  c.incomeRow + "|1");
        EXPECT_EQ(value("SELECT hidden FROM category WHERE primaryKey = '" + newExpense + "'"),
                  "1");
        EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'pay'"),
                  hadOld ? newIncome : oldIncome);
        // The journal entry goes with the row only when the row itself is re-keyed.
        EXPECT_EQ(value("SELECT count(*) FROM sync WHERE itemId = '" + newIncome + "'"),
                  std::string(c.name) == "old only" ? "1" : "0");
        EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = "
                        "'open-cash'"),
                  "");
    }
}

// Step 48 run twice: the second run's columns exist, it fails silently and changes nothing.
TEST_F(DatabaseMigrations41to48Test, SecondRunOfStep48ChangesNothing) {
    runStep41KeepingKeys();
    runStep(48);
    EXPECT_EQ(value("SELECT isCleared || '|' || checkNumber FROM transactions WHERE primaryKey = "
                    "'lunch'"),
              "1|");
    execute("UPDATE transactions SET isCleared = 0, checkNumber = '17' WHERE primaryKey = 'lunch'");
    const auto schema = schemaOf(*connection_);
    const auto rows = content();
    runStep(48);
    EXPECT_FALSE(updater_->stepFailed());
    EXPECT_EQ(schemaOf(*connection_), schema);
    EXPECT_EQ(content(), rows);
}

}  // namespace migrations41to48_test
}  // namespace orv
