// The whole migration, from the oldest layout to the current one, as the program registers it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/DatabaseMigrations31to39.h"
#include "app/core/storage/DatabaseMigrations41to48.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/MigrationDefaultCategories.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migration_chain_test {

namespace fs = std::filesystem;
using testing::LegacyProfileFixture;
using testing::LegacyProfileFixture31;
using testing::linesOf;
using testing::schemaOf;
using testing::Version49Fixture;

// Rows added to the version-1 fixture for what the generator does not make: amounts between
// cents (rounded half to even), date texts of other offsets, midnight and noon in the 12-hour
// form, the hours around both clock changes of the fixture's zone, a refund, a planned row and
// an income booked on an expense budget item. Expected amounts and instants are worked out by
// hand from the texts.
struct TransactionCase {
    const char* key;
    int type;  // the built-in type: 0 expense, 1 income, 2 transfer
    double sum;
    const char* date;        // nullptr for NULL
    const char* budgetItem;  // "OUT-n", "IN-n" or ""
    bool registered;
    const char* amount;  // the stored amount, to the cent
    int64_t instant;
};

const TransactionCase kTransactionCases[] = {
    {"R-1", 0, 10.125, "2013-05-01 14:30:00 +0300", "OUT-0", true, "10.12", 1367407800},
    {"R-2", 0, 2.675, "2013-05-01 14:30:00 -0130", "OUT-1", true, "2.68", 1367424000},
    {"R-3", 1, 0.135, "2013-05-01 02:30:00 PM +0300", "IN-0", true, "0.14", 1367407800},
    {"R-4", 1, 7.0049, "2013-05-01 12:15:00 AM +0000", "IN-1", true, "7.00", 1367367300},
    {"R-5", 0, 3.333, "2013-05-01 12:15:00 PM +0000", "OUT-0", false, "3.33", 1367410500},
    {"R-6", 2, 15.005, "2013-03-31 01:59:55 AM +0100", "", true, "15.00", 1364691595},
    {"R-7", 1, 4.5, "2013-03-31 03:00:05 +0200", "OUT-0", true, "4.50", 1364691605},
    {"R-8", 0, -0.125, "2013-10-27 02:30:00 AM +0100", "OUT-1", true, "-0.12", 1382837400},
    {"R-9", 0, 1.115, "2013-10-27 02:30:00 +0200", "OUT-0", true, "1.12", 1382833800},
    {"R-10", 0, 2.5, "2013-03-30 11:59:59 PM +0100", "OUT-1", false, "2.50", 1364684399},
    // Dates nothing reads become 0, and the rows stay.
    {"R-11", 0, 1, "", "OUT-1", true, "1.00", 0},
    {"R-12", 0, 2, nullptr, "OUT-1", true, "2.00", 0},
    {"R-13", 0, 3, "2013-05-01", "OUT-1", true, "3.00", 0},
};

// The account the cases are booked on (transfers go to CF-0), a deleted account, an asset of
// three units and a budget item no transaction uses.
const char* const kCaseRowsSQL = R"sql(
INSERT INTO `cashFlow` VALUES ('CF-R', 55.555, 'rounding', '2013-01-10 09:00:00 +0100', 0, 'CT-2');
INSERT INTO `cashFlow` VALUES ('CF-D', 12.5, 'closed', '2013-01-10 09:00:00 +0100', 1, 'CT-1');
INSERT INTO `assets` VALUES ('AS-R', 12.5, 3, 'three units', '2013-01-15 10:00:00 +0100', 0,
    'AT-1');
INSERT INTO `outcome` VALUES ('OUT-X', 99.99, 'never used', '2013-05-01 08:00:00 +0200', 'OT-2');
)sql";

// The generated rows of the case database.
const LegacyProfileFixture::Size kCaseSize{40, 4, 4};

// 2013-10-15 23:30:00 +0200: the budget items become plan lines of October 2013, whose clocks
// go back an hour on the 27th, ending on the 31st at the hour of the migration.
constexpr double kMigrationTime = 1381872600;

// Lines compared as a whole, reporting only those that differ (long lists are cut short when
// printed whole).
void expectSameLines(std::vector<std::string> actual, std::vector<std::string> expected) {
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> missing;
    std::vector<std::string> unexpected;
    std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                        std::back_inserter(missing));
    std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    EXPECT_TRUE(missing.empty() && unexpected.empty())
        << "missing: " << ::testing::PrintToString(missing)
        << "\nunexpected: " << ::testing::PrintToString(unexpected);
}

// A query whose rows would each be a fault.
void expectNoRows(SQLiteConnection& connection, const std::string& sql) {
    EXPECT_EQ(linesOf(connection, sql), std::vector<std::string>{}) << sql;
}

class DatabaseMigrationChainTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::TimeZone::setDefaultTimeZone(
            *fnd::TimeZone::timeZoneWithName(LegacyProfileFixture::kTimeZone));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        MigrationDefaultCategories::setSource([] {
            return std::vector<MigrationDefaultCategories::Entry>{{"DEF-HOME", "Home", "", 2},
                                                                  {"DEF-FOOD", "Food", "Home", 2}};
        });
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations1to30::registerSteps(*steps_);
        DatabaseMigrations31to39::registerSteps(*steps_);
        DatabaseMigrations41to48::registerSteps(*steps_);
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
    }

    void TearDown() override {
        fnd::Clock::install(nullptr);
        MigrationDefaultCategories::setSource(nullptr);
        fnd::Locale::resetCurrentLocale();
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    // The steps up to, not including, `version`; a run stops there.
    std::shared_ptr<DatabaseUpdater::StepTable> stepsBefore(int32_t version) const {
        auto table = std::make_shared<DatabaseUpdater::StepTable>();
        for (int32_t from = 1; from <= DatabaseUpdater::kLastStep; ++from) {
            if (DatabaseUpdater::isVersionWithoutStep(from)) {
                continue;
            }
            if (from < version) {
                table->addStep(from, steps_->stepForVersion(from));
            } else {
                table->addStep(from, [](DatabaseUpdater&) { return false; });
            }
        }
        return table;
    }

    // The version-1 fixture with the case rows, kept as "v1.sql", migrated to the latest
    // version at kMigrationTime with a copy at version 49 ("v49.sql"); answers the migrated
    // database with the version-1 copy attached as `v1`.
    SQLiteConnectionPtr migrateCaseDatabase() {
        const fs::path folder = root() / ".cases";
        fs::create_directories(folder);
        SQLiteConnectionPtr connection =
            LegacyProfileFixture::create(folder / "database.sql", true, kCaseSize);
        if (!connection || !Version49Fixture::execute(*connection, kCaseRowsSQL) ||
            !insertTransactionCases(*connection)) {
            ADD_FAILURE() << "the version-1 case database was not made";
            return nullptr;
        }
        const fs::path v1 = root() / "v1.sql";
        fs::copy_file(folder / "database.sql", v1);
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(kMigrationTime)));
        bool migrated = false;
        {
            DatabaseUpdater updater(connection, folder);
            updater.setKeyMaker(LegacyProfileFixture::stepKeys());
            updater.setSteps(stepsBefore(49));
            updater.checkDatabaseVersion();
            if (updater.version() == 49) {
                fs::copy_file(folder / "database.sql", root() / "v49.sql");
                updater.setSteps(steps_);
                migrated = updater.checkDatabaseVersion() != nullptr;
            }
            EXPECT_TRUE(migrated) << "stopped at version " << updater.version();
        }
        fnd::Clock::install(nullptr);
        if (!migrated || !attach(*connection, v1, "v1")) {
            return nullptr;
        }
        return connection;
    }

    static bool attach(SQLiteConnection& connection, const fs::path& path, const char* name) {
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        sqlite3_stmt* statement = nullptr;
        bool done = sqlite3_prepare_v2(connection.pDb(), "ATTACH DATABASE ? AS ?", -1, &statement,
                                       nullptr) == SQLITE_OK;
        done = done &&
               sqlite3_bind_text(statement, 1, path.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
               sqlite3_bind_text(statement, 2, name, -1, SQLITE_STATIC) == SQLITE_OK &&
               sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        return done;
    }

    static bool insertTransactionCases(SQLiteConnection& connection) {
        static const char* const kTypeKeys[] = {"CEAFD00D-D319-4311-B405-A58CC28848D6",
                                                "24715B86-D04C-48E5-9D64-97C7281ECDF4",
                                                "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E"};
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        sqlite3_stmt* statement = nullptr;
        bool done = sqlite3_prepare_v2(
                        connection.pDb(),
                        "INSERT INTO `transaction` (`primaryKey`, `sum`, `count`, `description`, "
                        "`date`, `transactionTypePrimaryKey`, `cashFlowPrimaryKey`, "
                        "`secondCashFlowPrimaryKey`, `outcomePrimaryKey`, `incomePrimaryKey`, "
                        "`registered`) VALUES (?1, ?2, 0, 'case', ?3, ?4, 'CF-R', ?5, ?6, ?7, ?8)",
                        -1, &statement, nullptr) == SQLITE_OK;
        for (const TransactionCase& row : kTransactionCases) {
            const std::string item = row.budgetItem;
            const bool outcome = item.rfind("OUT-", 0) == 0;
            sqlite3_bind_text(statement, 1, row.key, -1, SQLITE_STATIC);
            sqlite3_bind_double(statement, 2, row.sum);
            if (row.date != nullptr) {
                sqlite3_bind_text(statement, 3, row.date, -1, SQLITE_STATIC);
            }
            sqlite3_bind_text(statement, 4, kTypeKeys[row.type], -1, SQLITE_STATIC);
            if (row.type == 2) {
                sqlite3_bind_text(statement, 5, "CF-0", -1, SQLITE_STATIC);
            }
            if (!item.empty()) {
                sqlite3_bind_text(statement, outcome ? 6 : 7, row.budgetItem, -1, SQLITE_STATIC);
            }
            sqlite3_bind_int(statement, 8, row.registered ? 1 : 0);
            done = done && sqlite3_step(statement) == SQLITE_DONE;
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
        sqlite3_finalize(statement);
        return done;
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
};

// On its way the oldest database passes through the layouts the later steps start from: that
// of the version-31 and version-41 databases and that of version 49.
TEST_F(DatabaseMigrationChainTest, VersionOnePassesTheLayoutsTheLaterStepsStartFrom) {
    const fs::path folder = root() / ".layouts";
    fs::create_directories(folder);
    struct Stop {
        int32_t version;
        std::function<SQLiteConnectionPtr(const fs::path&)> reference;
    };
    const Stop stops[] = {
        {31, [](const fs::path& path) { return LegacyProfileFixture31::createEmpty31(path); }},
        {41, [](const fs::path& path) { return LegacyProfileFixture31::create41(path, {}); }},
        {49, [](const fs::path& path) { return Version49Fixture::create(path); }},
    };
    SQLiteConnectionPtr connection = LegacyProfileFixture::create(folder / "database.sql", true);
    ASSERT_TRUE(connection);
    DatabaseUpdater updater(connection, folder);
    updater.setKeyMaker(LegacyProfileFixture::stepKeys());
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.version);
        updater.setSteps(stepsBefore(stop.version));
        EXPECT_FALSE(updater.checkDatabaseVersion());
        ASSERT_EQ(updater.version(), stop.version);
        const fs::path referencePath = root() / ("reference" + std::to_string(stop.version));
        SQLiteConnectionPtr reference = stop.reference(referencePath);
        ASSERT_TRUE(reference);
        testing::expectSameSchema(schemaOf(*connection), schemaOf(*reference));
        reference->closeWithError();
    }
    connection->closeWithError();
}

// A version-1 database with rows of every kind passes every step to the latest version, and
// ends with exactly the tables, columns and indexes of a database made from the template.
TEST_F(DatabaseMigrationChainTest, VersionOneReachesTheTemplatesSchema) {
    const fs::path folder = root() / ".oldest";
    fs::create_directories(folder);
    SQLiteConnectionPtr connection = LegacyProfileFixture::create(folder / "database.sql", true);
    ASSERT_TRUE(connection);
    {
        DatabaseUpdater updater(connection, folder);
        updater.setSteps(steps_);
        updater.setKeyMaker(LegacyProfileFixture::stepKeys());
        ASSERT_TRUE(updater.checkDatabaseVersion()) << static_cast<int>(updater.failure());
        EXPECT_EQ(updater.version(), DatabaseUpdater::kCurrentVersion);
    }

    const auto expected = testing::templateSchemaAt(root() / "template.sql");
    ASSERT_GT(expected.size(), 30u);
    testing::expectSameSchema(schemaOf(*connection), expected);
    connection->closeWithError();
}

// Every transaction of the version-1 database arrives once, on its account and of its type,
// with its amount rounded to the cent (half to even) and the instant its date text names in
// either written form and whatever its offset; planned rows stay planned, transfers receive
// what they send, and the only rows added are opening balances and adjustments.
TEST_F(DatabaseMigrationChainTest, EveryTransactionArrivesWithItsRoundedAmountAndInstant) {
    SQLiteConnectionPtr connection = migrateCaseDatabase();
    ASSERT_TRUE(connection);
    std::map<std::string, std::string> instants;
    std::map<std::string, std::string> amounts;
    for (int i = 0; i < kCaseSize.transactions; ++i) {
        const auto wall = LegacyProfileFixture::wallClock(i);
        const int64_t mayFirstUTC = 1367366400;  // 2013-05-01 00:00:00 UTC
        instants["TR-" + std::to_string(i)] =
            std::to_string(mayFirstUTC + (wall.day - 1) * 86400 + wall.hour * 3600 +
                           wall.minute * 60 - LegacyProfileFixture::kGeneratedOffsetSeconds);
    }
    for (const TransactionCase& row : kTransactionCases) {
        instants[row.key] = std::to_string(row.instant);
        amounts[row.key] = row.amount;
    }
    // The generated amounts are whole cents already.
    std::vector<std::string> expected;
    for (const auto& row : testing::rowsOf(
             *connection,
             "SELECT t.primaryKey, t.cashFlowPrimaryKey, y.identifier, "
             "IFNULL(t.secondCashFlowPrimaryKey, ''), CASE t.registered WHEN 1 THEN 0 ELSE 4 END, "
             "t.description, printf('%.2f', t.sum) FROM v1.`transaction` t JOIN "
             "v1.transactionType y ON y.primaryKey = t.transactionTypePrimaryKey")) {
        const std::string amount = amounts.count(row[0]) != 0 ? amounts[row[0]] : row[6];
        expected.push_back(row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] +
                           "|" + row[5] + "|" + amount + "|" + instants[row[0]]);
    }
    ASSERT_EQ(expected.size(), size_t(kCaseSize.transactions) + std::size(kTransactionCases));
    expectSameLines(linesOf(*connection,
                            "SELECT primaryKey, cashFlowPrimaryKey, transactionType, "
                            "secondCashFlowPrimaryKey, transactionClassType, description, "
                            "printf('%.2f', sum), CAST(date AS INTEGER) FROM transactions WHERE "
                            "primaryKey IN (SELECT primaryKey FROM v1.`transaction`) AND date = "
                            "CAST(date AS INTEGER)"),
                    expected);
    expectNoRows(*connection,
                 "SELECT primaryKey, sum, secondSum FROM transactions WHERE "
                 "(transactionType = 2 AND secondSum <> sum) OR (transactionType <> 2 AND "
                 "secondSum <> 0)");
    expectNoRows(*connection,
                 "SELECT primaryKey, sum, secondSum FROM transactions WHERE abs(sum * 100 - "
                 "round(sum * 100)) > 1e-6 OR abs(secondSum * 100 - round(secondSum * 100)) "
                 "> 1e-6");
    expectNoRows(*connection,
                 "SELECT primaryKey, transactionType FROM transactions WHERE primaryKey NOT "
                 "IN (SELECT primaryKey FROM v1.`transaction`) AND transactionType NOT IN "
                 "(7, 8)");
    connection->closeWithError();
}

// The three account tables become one `balance` table: every old account once, of its kind,
// named after its old type, in the device's currency, with its balance rounded to the cent;
// and what its live registered rows add up to (opening balance, adjustments, income, less
// expenses and transfers out, plus transfers in) is that balance.
TEST_F(DatabaseMigrationChainTest, AccountTablesBecomeOneBalanceTableWhoseSumsTheRowsGive) {
    SQLiteConnectionPtr connection = migrateCaseDatabase();
    ASSERT_TRUE(connection);
    struct AccountCase {
        const char* key;
        int balanceType;
        const char* name;
        const char* imageName;
        int indexNumber;
        int isDeleted;
        const char* balance;
    };
    // Named and pictured after their old types (of a name given twice, the first), numbered
    // by their old date texts, latest first, within their kind; old assets and liabilities
    // count units, and their balance is the unit value times the count.
    const AccountCase accounts[] = {
        {"AS-1", 2, "House", "211", 0, 0, "250000.00"},
        {"AS-R", 2, "House", "211", 1, 0, "37.50"},
        {"CF-0", 0, "Wallet", "201", 3, 0, "100.25"},
        {"CF-1", 0, "Bank", "202", 2, 0, "200.50"},
        {"CF-2", 0, "Wallet", "201", 1, 0, "300.75"},
        {"CF-3", 0, "Wallet", "201", 0, 0, "401.00"},
        {"CF-D", 0, "Wallet", "201", 5, 1, "12.50"},
        {"CF-R", 0, "Bank", "202", 4, 0, "55.56"},
        {"LB-1", 3, "Loan", "221", 0, 0, "120000.00"},
    };
    std::vector<std::string> keys;
    std::vector<std::string> expected;
    for (const AccountCase& account : accounts) {
        keys.push_back(account.key);
        expected.push_back(std::string(account.key) + "|" + std::to_string(account.balanceType) +
                           "|" + account.name + "|" + account.imageName + "|" +
                           std::to_string(account.indexNumber) + "|" +
                           std::to_string(account.isDeleted) + "|" + account.balance + "|" +
                           account.balance);
    }
    ASSERT_EQ(linesOf(*connection,
                      "SELECT primaryKey FROM v1.cashFlow UNION ALL SELECT primaryKey FROM "
                      "v1.assets UNION ALL SELECT primaryKey FROM v1.liabilities ORDER BY 1"),
              keys);
    EXPECT_EQ(
        linesOf(*connection,
                "SELECT b.primaryKey, b.balanceType, b.name, b.imageName, b.indexNumber, "
                "b.isDeleted, printf('%.2f', b.sum), "
                "printf('%.2f', (SELECT TOTAL(CASE WHEN t.cashFlowPrimaryKey = b.primaryKey THEN "
                "(CASE WHEN t.transactionType IN (0, 2) THEN -t.sum ELSE t.sum END) ELSE 0 END + "
                "CASE WHEN t.secondCashFlowPrimaryKey = b.primaryKey THEN t.secondSum ELSE 0 END) "
                "FROM transactions t WHERE t.transactionClassType = 0 AND IFNULL(t.isDeleted, 0) "
                "= 0)) FROM balance b ORDER BY b.primaryKey"),
        expected);
    // The old balances are what their rows give, so each account has one opening balance and
    // no adjustment. The opening is dated ten seconds before the account's first registered
    // row of a date (the migration's time when it has none), or a minute before an earlier
    // planned one.
    std::vector<std::string> openings;
    for (const AccountCase& account : accounts) {
        openings.push_back(std::string(account.key) + "|1|0");
    }
    const std::string rowsOfAccount =
        " FROM transactions t WHERE t.transactionType <> 7 AND t.date <> 0 AND b.primaryKey IN "
        "(t.cashFlowPrimaryKey, t.secondCashFlowPrimaryKey)";
    EXPECT_EQ(
        linesOf(*connection,
                "WITH firstRows AS (SELECT b.primaryKey AS account, IFNULL((SELECT "
                "MIN(CAST(t.date AS INTEGER))" +
                    rowsOfAccount + " AND t.transactionClassType = 0), " +
                    std::to_string(int64_t(kMigrationTime)) +
                    ") - 10 AS registered, (SELECT MIN(CAST(t.date AS INTEGER))" + rowsOfAccount +
                    ") AS anyRow FROM balance b) SELECT f.account, COUNT(o.primaryKey), "
                    "MIN(CAST(o.date AS INTEGER)) - (CASE WHEN f.anyRow < f.registered "
                    "THEN f.anyRow - 60 ELSE f.registered END) FROM firstRows f LEFT JOIN "
                    "transactions o ON o.cashFlowPrimaryKey = f.account AND "
                    "o.transactionType = 7 GROUP BY 1 ORDER BY 1"),
        openings);
    expectNoRows(*connection,
                 "SELECT primaryKey, cashFlowPrimaryKey, sum FROM transactions WHERE "
                 "transactionType = 8");
    // The accounts and the plan lines are in the device's currency (en_US).
    EXPECT_EQ(linesOf(*connection, "SELECT key FROM currency WHERE isDefault = 1"),
              std::vector<std::string>{"USD"});
    expectNoRows(*connection,
                 "SELECT 'balance', primaryKey FROM balance WHERE currencyKey <> 'USD' UNION ALL "
                 "SELECT 'plan', primaryKey FROM planItem WHERE currencyKey <> 'USD'");
    connection->closeWithError();
}

// The budget items that transactions use become categories named after their old income or
// expense types, one a budget item and side: an income booked on an expense item gets an
// income copy of that category, and an expense category that matches the default tree takes
// the default's key. Each transaction's category (its one split) is that of its budget item,
// of its own side; transfers have none, and no reference is left dangling.
TEST_F(DatabaseMigrationChainTest, BudgetItemTypesBecomeTheCategoriesOfTheirTransactions) {
    SQLiteConnectionPtr connection = migrateCaseDatabase();
    ASSERT_TRUE(connection);
    const std::string oldRows =
        "FROM v1.`transaction` t JOIN v1.transactionType y ON y.primaryKey = "
        "t.transactionTypePrimaryKey LEFT JOIN v1.outcome o ON o.primaryKey = "
        "t.outcomePrimaryKey LEFT JOIN v1.outcomeType ot ON ot.primaryKey = "
        "o.outcomeTypePrimaryKey LEFT JOIN v1.income i ON i.primaryKey = t.incomePrimaryKey "
        "LEFT JOIN v1.incomeType it ON it.primaryKey = i.incomeTypePrimaryKey ";
    const auto expected = linesOf(*connection,
                                  "SELECT t.primaryKey, COALESCE(ot.name, it.name), CASE "
                                  "y.identifier WHEN 1 THEN 1 ELSE 2 END, 1 " +
                                      oldRows + "WHERE y.identifier IN (0, 1) ORDER BY 1");
    ASSERT_GT(expected.size(), std::size(kTransactionCases));
    expectSameLines(linesOf(*connection,
                            "SELECT s.transactionsPrimaryKey, c.name, c.flowType, s.sum = t.sum "
                            "FROM splitTransaction s JOIN transactions t ON t.primaryKey = "
                            "s.transactionsPrimaryKey LEFT JOIN category c ON c.primaryKey = "
                            "s.categoryPrimaryKey WHERE t.primaryKey IN (SELECT primaryKey FROM "
                            "v1.`transaction`)"),
                    expected);
    // One category a budget item and side.
    EXPECT_EQ(
        linesOf(*connection,
                "SELECT COALESCE(t.outcomePrimaryKey, t.incomePrimaryKey), y.identifier, "
                "COUNT(DISTINCT s.categoryPrimaryKey) " +
                    oldRows +
                    "JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
                    "WHERE y.identifier IN (0, 1) GROUP BY 1, 2 ORDER BY 1, 2"),
        (std::vector<std::string>{"IN-0|1|1", "IN-1|1|1", "OUT-0|0|1", "OUT-0|1|1", "OUT-1|0|1"}));
    // The default tree's keys went to the first rows of their names: "Home" of the oldest
    // tree, with its children, and one side of the "Food" budget item's category (the first
    // made, whichever its side).
    EXPECT_EQ(linesOf(*connection,
                      "SELECT c.primaryKey, c.name, IFNULL(c.parentPrimaryKey, ''), (SELECT "
                      "COUNT(*) FROM category k WHERE k.parentPrimaryKey = c.primaryKey) > 0, "
                      "(SELECT COUNT(*) FROM splitTransaction s JOIN v1.`transaction` t ON "
                      "t.primaryKey = s.transactionsPrimaryKey WHERE s.categoryPrimaryKey = "
                      "c.primaryKey AND t.outcomePrimaryKey = 'OUT-0') > 0 FROM category c WHERE "
                      "c.primaryKey LIKE 'DEF-%' ORDER BY 1"),
              (std::vector<std::string>{"DEF-FOOD|Food||0|1", "DEF-HOME|Home||1|0"}));
    expectNoRows(*connection,
                 "SELECT 'parent', primaryKey FROM category WHERE IFNULL(parentPrimaryKey, "
                 "'') <> '' AND parentPrimaryKey NOT IN (SELECT primaryKey FROM category) "
                 "UNION ALL SELECT 'split', primaryKey FROM splitTransaction WHERE "
                 "categoryPrimaryKey NOT IN (SELECT primaryKey FROM category) UNION ALL "
                 "SELECT 'plan', primaryKey FROM planItem WHERE parentPrimaryKey NOT IN "
                 "(SELECT primaryKey FROM category)");
    connection->closeWithError();
}

// Each budget item that transactions use becomes one plan line of its category and side. The
// fixture's items are one-time budgets of the month the migration runs in, from 1 October
// 00:00 to 31 October 23:00: 29 calendar days once the last day is left out (but 30 days of
// 86,400 seconds, with the hour the clocks go back), so weekly, from Sunday 29 September to
// Saturday 2 November in en_US, five weeks sharing the amount. An item no transaction uses has
// no category, and its line goes.
TEST_F(DatabaseMigrationChainTest, BudgetItemsBecomeWeeklyPlanLinesOfTheirCategories) {
    SQLiteConnectionPtr connection = migrateCaseDatabase();
    ASSERT_TRUE(connection);
    ASSERT_TRUE(attach(*connection, root() / "v49.sql", "v49"));
    // As the dates steps made them, before later steps move plan dates.
    const int64_t begin = 1380405600;  // 2013-09-29 00:00:00 +0200
    const int64_t end = 1383433199;    // 2013-11-02 23:59:59 +0100
    const std::string span = "|" + std::to_string(begin) + "|" + std::to_string(end) + "|2|0|1";
    EXPECT_EQ(linesOf(*connection,
                      "SELECT printf('%.2f', p.sum), p.isIncome, CAST(p.beginDate AS INTEGER), "
                      "CAST(p.endDate AS INTEGER), r.periodicityType, r.isCustom, r.count FROM "
                      "v49.planItem p JOIN v49.periodicity r ON r.primaryKey = "
                      "p.periodicityPrimaryKey ORDER BY p.sum"),
              (std::vector<std::string>{"60.15|0" + span, "60.35|0" + span, "300.10|1" + span,
                                        "300.30|1" + span}));
    // Each line is that of its budget item's category, on the item's side.
    EXPECT_EQ(
        linesOf(*connection,
                "SELECT b.item, printf('%.2f', p.sum), p.isIncome, r.periodicityType FROM (SELECT "
                "primaryKey AS item, 1 AS side FROM v1.income UNION ALL SELECT primaryKey, 0 FROM "
                "v1.outcome) b JOIN planItem p ON p.parentPrimaryKey = (SELECT "
                "s.categoryPrimaryKey FROM splitTransaction s JOIN v1.`transaction` t ON "
                "t.primaryKey = s.transactionsPrimaryKey JOIN v1.transactionType y ON "
                "y.primaryKey = t.transactionTypePrimaryKey WHERE b.item IN "
                "(t.incomePrimaryKey, t.outcomePrimaryKey) AND y.identifier = b.side LIMIT 1) "
                "JOIN periodicity r ON r.primaryKey = p.periodicityPrimaryKey ORDER BY 1"),
        (std::vector<std::string>{"IN-0|300.10|1|2", "IN-1|300.30|1|2", "OUT-0|60.15|0|2",
                                  "OUT-1|60.35|0|2"}));
    EXPECT_EQ(linesOf(*connection, "SELECT COUNT(*) FROM planItem"), std::vector<std::string>{"4"});
    connection->closeWithError();
}

}  // namespace migration_chain_test
}  // namespace orv
