#include "app/core/storage/DatabaseMigrations1to30.h"

#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migrations1to30_test {

namespace fs = std::filesystem;
using testing::LegacyProfileFixture;
using testing::linesOf;
using Lines = std::vector<std::string>;

const char* const kExpense = "CEAFD00D-D319-4311-B405-A58CC28848D6";
const char* const kIncome = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const char* const kTransfer = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";

// An authorizer that refuses one action (SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE,
// SQLITE_DROP_TABLE) on one table, as a trigger or a full disk may refuse a statement.
struct Refusal {
    int action;
    const char* table;
};

int refuse(void* data, int action, const char* name, const char*, const char*, const char*) {
    const auto* refusal = static_cast<const Refusal*>(data);
    return action == refusal->action && name != nullptr &&
                   std::string_view(name) == refusal->table
               ? SQLITE_DENY
               : SQLITE_OK;
}

class DatabaseMigrations1to30Test : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        fnd::TimeZone::setDefaultTimeZone(
            *fnd::TimeZone::timeZoneWithName(LegacyProfileFixture::kTimeZone));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations1to30::registerSteps(*steps_);
        stopFrom(*steps_, 31);
        open("profile", true);
    }

    void TearDown() override {
        updater_.reset();
        if (connection_) {
            connection_->closeWithError();
        }
        fnd::Locale::resetCurrentLocale();
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    // The later steps are not under test: a run stops before the first of them, `version`.
    static void stopFrom(DatabaseUpdater::StepTable& table, int32_t version) {
        for (; version <= DatabaseUpdater::kLastStep; ++version) {
            table.addStep(version, [](DatabaseUpdater&) { return false; });
        }
    }

    // A new version-1 database in a profile folder of its own.
    void open(const std::string& name, bool withRows) {
        if (connection_) {
            connection_->closeWithError();
        }
        const fs::path folder = root() / ("." + name + std::to_string(++opened_));
        folder_ = folder;
        fs::create_directories(folder);
        connection_ = LegacyProfileFixture::create(folder / "database.sql", withRows);
        ASSERT_TRUE(connection_);
        execute("PRAGMA synchronous = OFF");
        updater_ = std::make_unique<DatabaseUpdater>(connection_, folder);
        updater_->setSteps(steps_);
        updater_->setKeyMaker(LegacyProfileFixture::stepKeys());
    }

    // Runs steps `from` up to, not including, `to` through the driver, each in its savepoint.
    void migrate(int32_t from, int32_t to) {
        auto table = std::make_shared<DatabaseUpdater::StepTable>();
        for (int32_t version = from; version < to; ++version) {
            table->addStep(version, steps_->stepForVersion(version));
        }
        stopFrom(*table, to);
        ASSERT_TRUE(updater_->setVersion(from));
        updater_->setSteps(table);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->version(), to);
        updater_->setSteps(steps_);
    }

    // Runs step `version` alone through the driver, expecting it to fail: rolled back, the
    // version kept.
    void runFailingStep(int32_t version) {
        auto table = std::make_shared<DatabaseUpdater::StepTable>();
        table->addStep(version, steps_->stepForVersion(version));
        stopFrom(*table, version + 1);
        updater_->setSteps(table);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        EXPECT_EQ(updater_->version(), version);
        updater_->setSteps(steps_);
    }

    void setRefusal(const Refusal* refusal) {
        sqlite3_set_authorizer(connection_->pDb(), refusal ? refuse : nullptr,
                               const_cast<Refusal*>(refusal));
    }

    void execute(const std::string& sql) {
        ASSERT_TRUE(testing::Version49Fixture::execute(*connection_, sql)) << sql;
    }
    Lines lines(const std::string& sql) { return linesOf(*connection_, sql); }
    std::string value(const std::string& sql) {
        auto all = lines(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }
    Lines columnsOf(const std::string& table) {
        return lines("SELECT name FROM pragma_table_info('" + table + "')");
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
    int opened_ = 0;
    // The folder of the database open() made last.
    fs::path folder_;
    SQLiteConnectionPtr connection_;
    std::unique_ptr<DatabaseUpdater> updater_;
};

// MARK: - The whole run

TEST_F(DatabaseMigrations1to30Test, VersionOneReachesTheVersion31LayoutWithItsRows) {
    const std::string transactionsBefore = value("SELECT count(*), sum(sum) FROM `transaction`");
    const std::string datesBefore = value("SELECT group_concat(date, ';') FROM (SELECT date FROM "
                                          "`transaction` ORDER BY primaryKey)");
    EXPECT_FALSE(updater_->checkDatabaseVersion());
    EXPECT_EQ(updater_->version(), 31);

    EXPECT_EQ(lines("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Lines{"assets", "assetsLiabilities", "balanceIncomeCategory",
                     "balanceOutcomeCategory", "cashFlow", "category", "classType", "currency",
                     "keyWords", "liabilities", "ofx", "ofxFile", "payee", "periodicity",
                     "planItem", "service", "transactionType", "transactions"}));
    EXPECT_EQ(columnsOf("transactions"),
              (Lines{"primaryKey", "sum", "count", "description", "date",
                     "transactionTypePrimaryKey", "cashFlowPrimaryKey",
                     "secondCashFlowPrimaryKey", "assetsPrimaryKey", "liabilitiesPrimaryKey",
                     "secondSum", "categoryPrimaryKey", "classTypePrimaryKey", "indexNumber",
                     "interest", "principal", "extraPayment", "isQuantitative", "ofxId",
                     "payeePrimaryKey", "transactionClassType", "isBalanceChange",
                     "periodicityPrimaryKey", "planPrimaryKey", "planDate"}));
    EXPECT_EQ(columnsOf("service"), (Lines{"versionNumber", "currencyUpdate", "versionName"}));
    EXPECT_EQ(columnsOf("cashFlow"),
              (Lines{"primaryKey", "sum", "description", "date", "isDeleted", "currencyKey",
                     "indexNumber", "balanceType", "name", "imageName", "ofxAccountId",
                     "ofxBankId"}));
    EXPECT_EQ(columnsOf("assets"),
              (Lines{"primaryKey", "sum", "count", "description", "date", "isDeleted",
                     "currencyKey", "isQuantitative", "indexNumber", "balanceType",
                     "cashFlowPrimaryKey", "name", "imageName"}));
    EXPECT_EQ(columnsOf("ofx"), (Lines{"FITID", "SIC", "TRTYPE", "PAYEEID", "PAYEE", "MEMO",
                                       "onlineAccountId", "date"}));
    EXPECT_EQ(columnsOf("liabilities"),
              (Lines{"primaryKey", "sum", "count", "description", "date", "isDeleted",
                     "currencyKey", "isQuantitative", "indexNumber", "balanceType",
                     "cashFlowPrimaryKey", "limitSum", "name", "imageName"}));
    EXPECT_EQ(columnsOf("planItem"),
              (Lines{"primaryKey", "parentPrimaryKey", "sum", "beginDate", "endDate",
                     "periodicityPrimaryKey", "isIncome", "currencyKey", "classTypePrimaryKey",
                     "payeePrimaryKey"}));
    EXPECT_EQ(columnsOf("category"),
              (Lines{"primaryKey", "name", "imageName", "flowType", "defaultCashFlowPrimaryKey",
                     "parentPrimaryKey", "description", "hidden", "currencyKey"}));

    // Every transaction and its date text (both forms) arrive as they were.
    EXPECT_EQ(value("SELECT count(*), sum(sum) FROM transactions"), transactionsBefore);
    EXPECT_EQ(value("SELECT group_concat(date, ';') FROM (SELECT date FROM transactions ORDER "
                    "BY primaryKey)"),
              datesBefore);
    // Accounts take their names from their (deduplicated) types and the default currency.
    EXPECT_EQ(lines("SELECT primaryKey, name, imageName, currencyKey FROM cashFlow ORDER BY "
                    "primaryKey"),
              (Lines{"CF-0|Wallet|201|USD", "CF-1|Bank|202|USD", "CF-2|Wallet|201|USD"}));
    EXPECT_EQ(value("SELECT name, limitSum FROM liabilities"), "Loan|0.0");
    // Budget items became plan items of categories; every plan item has its periodicity.
    EXPECT_EQ(value("SELECT count(*) FROM planItem WHERE periodicityPrimaryKey NOT IN (SELECT "
                    "primaryKey FROM periodicity)"),
              "0");
    EXPECT_EQ(value("SELECT count(*) FROM planItem WHERE parentPrimaryKey NOT IN (SELECT "
                    "primaryKey FROM category)"),
              "0");
}

// A failure halfway through a rebuild: the drop of the old table is refused, the step is rolled
// back whole and the version stays; without the obstacle the run ends as a clean one does.
TEST_F(DatabaseMigrations1to30Test, RefusedDropOfARebuiltTableStopsAtItsStep) {
    struct Case {
        const char* refusedTable;
        int32_t stopsAt;
    };
    const Case cases[] = {
        {"__temp__cashFlow", 25}, {"__temp__transactions", 25}, {"__temp__planItem", 25}};
    open("clean", true);
    EXPECT_FALSE(updater_->checkDatabaseVersion());
    const Lines cleanTransactions = lines("SELECT * FROM transactions ORDER BY primaryKey");
    const Lines cleanCategories = lines("SELECT * FROM category ORDER BY primaryKey");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedTable);
        open(std::string("refused") + c.refusedTable, true);
        const std::string before = value("SELECT count(*), sum(sum) FROM `transaction`");
        const Refusal refusal{SQLITE_DROP_TABLE, c.refusedTable};
        setRefusal(&refusal);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        EXPECT_EQ(updater_->version(), c.stopsAt);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name LIKE '__temp__%'"), "0");
        // Nothing of the step: the old table names and rows are all there.
        EXPECT_EQ(value("SELECT count(*), sum(sum) FROM `transaction`"), before);
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = 'incomeType'"), "1");

        setRefusal(nullptr);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->version(), 31);
        EXPECT_EQ(lines("SELECT * FROM transactions ORDER BY primaryKey"), cleanTransactions);
        EXPECT_EQ(lines("SELECT * FROM category ORDER BY primaryKey"), cleanCategories);
    }
}

// MARK: - Steps 1 to 13

TEST_F(DatabaseMigrations1to30Test, Step1KeepsTheFirstOfSameNamedTypes) {
    execute("INSERT INTO cashFlowType VALUES ('CT-4', 'Wallet', '204')");
    execute("UPDATE cashFlow SET cashFlowTypePrimaryKey = 'CT-4' WHERE primaryKey = 'CF-1'");
    execute("UPDATE `transaction` SET liabilitiesTypePrimaryKey = 'LT-2' WHERE primaryKey = 'TR-1'");
    migrate(1, 2);
    EXPECT_EQ(lines("SELECT * FROM cashFlowType ORDER BY rowid"),
              (Lines{"CT-1|Wallet|201", "CT-2|Bank|202"}));
    EXPECT_EQ(lines("SELECT primaryKey, cashFlowTypePrimaryKey FROM cashFlow ORDER BY primaryKey"),
              (Lines{"CF-0|CT-1", "CF-1|CT-1", "CF-2|CT-1"}));
    EXPECT_EQ(lines("SELECT primaryKey FROM liabilitiesType"), Lines{"LT-1"});
    EXPECT_EQ(value("SELECT liabilitiesTypePrimaryKey FROM liabilities"), "LT-1");
    EXPECT_EQ(value("SELECT liabilitiesTypePrimaryKey FROM `transaction` WHERE primaryKey='TR-1'"),
              "LT-1");
}

TEST_F(DatabaseMigrations1to30Test, Step4MakesTheDeviceCurrencyTheDefault) {
    struct Case {
        const char* locale;
        const char* code;
    };
    for (const Case& c : {Case{"de_DE", "EUR"}, Case{"en_US", "USD"}}) {
        SCOPED_TRACE(c.locale);
        open(std::string("currency") + c.locale, false);
        fnd::Locale::setCurrentLocale(fnd::Locale(c.locale));
        migrate(1, 5);
        EXPECT_EQ(lines("SELECT key, isFavorite FROM currency WHERE isDefault = 1"),
                  Lines{std::string(c.code) + "|1"});
        EXPECT_EQ(value("SELECT count(*) FROM currency WHERE isFavorite = 1"), "1");
        EXPECT_EQ(value("SELECT count(*) = count(DISTINCT key) FROM currency"), "1");
        // The string table names the common currencies; the others stay nameless.
        const auto texts = OVTextServices::shared();
        EXPECT_TRUE(texts->hasLocalizedStringForKey(c.code));
        EXPECT_EQ(value(std::string("SELECT name, isGeneral FROM currency WHERE key = '") +
                        c.code + "'"),
                  texts->localizedStringForKey(c.code) + "|1");
        EXPECT_EQ(value("SELECT count(*) FROM currency WHERE isGeneral = 0 AND name <> ''"), "0");
    }
}

TEST_F(DatabaseMigrations1to30Test, Step9GivesEveryUsedBudgetItemItsOwnCategory) {
    // OUT-0 and OUT-2 share the type "Food"; transactions use both.
    open("step9", false);
    execute(
        "INSERT INTO outcomeType VALUES ('OT-1', 'Food', '241');"
        "INSERT INTO outcome VALUES ('OUT-0', 10, '', '', 'OT-1'), ('OUT-1', 20, '', '', 'OT-9'),"
        "  ('OUT-2', 30, '', '', 'OT-1'), ('OUT-3', 40, '', '', 'OT-1');"
        "INSERT INTO `transaction` (primaryKey, sum, outcomePrimaryKey) VALUES ('T0', 1, 'OUT-0'),"
        "  ('T1', 2, 'OUT-1'), ('T2', 3, 'OUT-2'), ('T3', 4, 'OUT-0');");
    migrate(1, 10);
    // Two categories named "Food", one per item; the item without a type and the unused one
    // get none.
    const Lines items = lines(
        "SELECT outcome.primaryKey, category.name, category.flowType FROM outcome JOIN category "
        "ON category.primaryKey = outcome.outcomeTypePrimaryKey ORDER BY outcome.primaryKey");
    EXPECT_EQ(items, (Lines{"OUT-0|Food|2", "OUT-2|Food|2"}));
    EXPECT_EQ(lines("SELECT t.primaryKey FROM `transaction` t JOIN outcome o ON "
                    "o.primaryKey = t.outcomePrimaryKey WHERE t.categoryPrimaryKey = "
                    "o.outcomeTypePrimaryKey ORDER BY 1"),
              (Lines{"T0", "T2", "T3"}));
    EXPECT_EQ(value("SELECT categoryPrimaryKey FROM `transaction` WHERE primaryKey = 'T1'"), "");
    // The default tree: 8 income, 13 expense groups with 43 subcategories; the items'
    // categories have no image.
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE flowType = 1"), "8");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE flowType = 2 AND parentPrimaryKey = '' "
                    "AND imageName <> ''"),
              "13");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE parentPrimaryKey <> ''"), "43");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE name LIKE 'Category%'"), "0");
    EXPECT_EQ(lines("SELECT imageName, isDefault FROM classType ORDER BY imageName"),
              (Lines{"111|1", "112|0"}));
}

// A budget item whose transactions cannot be moved keeps its type and gets no category; the
// other items and the rest of the step go on.
TEST_F(DatabaseMigrations1to30Test, Step9ItemThatCannotMoveIsLeftWhole) {
    open("step9refused", false);
    execute(
        "INSERT INTO outcomeType VALUES ('OT-1', 'Food', '241');"
        "INSERT INTO incomeType VALUES ('IT-1', 'Salary', '231');"
        "INSERT INTO outcome VALUES ('OUT-0', 10, '', '', 'OT-1');"
        "INSERT INTO income VALUES ('IN-0', 10, '', '', 'IT-1');"
        "INSERT INTO `transaction` (primaryKey, sum, outcomePrimaryKey, incomePrimaryKey) VALUES "
        "  ('T0', 1, 'OUT-0', NULL), ('T1', 2, NULL, 'IN-0');");
    migrate(1, 9);
    // The income item's UPDATE of its own row is refused.
    const Refusal refusal{SQLITE_UPDATE, "income"};
    setRefusal(&refusal);
    migrate(9, 10);
    setRefusal(nullptr);
    EXPECT_EQ(value("SELECT outcomeTypePrimaryKey = (SELECT categoryPrimaryKey FROM "
                    "`transaction` WHERE primaryKey = 'T0') FROM outcome"),
              "1");
    EXPECT_EQ(value("SELECT incomeTypePrimaryKey FROM income"), "IT-1");
    EXPECT_EQ(value("SELECT categoryPrimaryKey FROM `transaction` WHERE primaryKey = 'T1'"), "");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE name IN ('Salary', 'Food') AND imageName "
                    "= ''"),
              "1");
    EXPECT_EQ(value("SELECT count(*) FROM classType"), "2");
}

TEST_F(DatabaseMigrations1to30Test, Step10NumbersOnlyPlannedTransactionsByDate) {
    migrate(1, 11);
    // Planned rows numbered by date text descending, checked against plain SQL over them.
    const Lines expected = lines(
        "SELECT primaryKey, (SELECT count(*) FROM `transaction` o WHERE o.registered = 0 AND "
        "(o.date > t.date OR (o.date = t.date AND o.rowid < t.rowid))) FROM `transaction` t "
        "WHERE registered = 0 ORDER BY primaryKey");
    EXPECT_EQ(lines("SELECT primaryKey, indexNumber FROM `transaction` WHERE registered = 0 ORDER "
                    "BY primaryKey"),
              expected);
    EXPECT_GE(expected.size(), 2u);
    EXPECT_EQ(value("SELECT count(*) FROM `transaction` WHERE registered = 1 AND indexNumber <> 0"),
              "0");
    EXPECT_EQ(lines("SELECT primaryKey, indexNumber FROM cashFlow ORDER BY indexNumber"),
              lines("SELECT primaryKey, (SELECT count(*) FROM cashFlow o WHERE o.date > c.date) "
                    "FROM cashFlow c ORDER BY date DESC"));
}

// MARK: - Step 24

class Step24Test : public DatabaseMigrations1to30Test {
protected:
    // A database at version 24 with one category and the budget item `table`/`B` in it.
    void prepare(const std::string& table, int64_t periodicityType) {
        open("step24", false);
        migrate(1, 24);
        execute("INSERT INTO category (primaryKey, name, flowType, defaultCashFlowPrimaryKey, "
                "parentPrimaryKey) VALUES ('CAT', 'Budget', 2, 'CF-D', '')");
        execute("INSERT INTO `" + table + "` (primaryKey, sum, " + table +
                "TypePrimaryKey, categoryPrimaryKey, periodicityType, currencyKey, "
                "classTypePrimaryKey) VALUES ('B', 0, '', 'CAT', " +
                std::to_string(periodicityType) + ", 'EUR', 'CLS')");
    }
    void addLine(const std::string& key, double sum, const std::string& begin,
                 const std::string& end) {
        execute("INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate) "
                "VALUES ('" + key + "', 'B', " + std::to_string(sum) + ", '" + begin + "', '" +
                end + "')");
    }
    Lines planItems() {
        return lines(
            "SELECT p.primaryKey, p.parentPrimaryKey, p.sum, p.beginDate, p.endDate, p.isIncome, "
            "q.periodicityType, q.isCustom, q.count FROM planItem p JOIN periodicity q ON "
            "q.primaryKey = p.periodicityPrimaryKey ORDER BY p.beginDate");
    }
};

TEST_F(Step24Test, BudgetLinesBecomePlanItemsOfWholePeriods) {
    struct Case {
        const char* name;
        int64_t budgetType;
        double sum;
        const char* begin;
        const char* end;
        Lines expected;
    };
    const Case cases[] = {
        // One period of 14 days: weekly, three weeks from Sunday 28 April, 300 / 3.
        {"two weeks", 0, 300, "2013-05-01 00:00:00 +0200", "2013-05-16 00:00:00 +0200",
         {"P|CAT|100.0|2013-04-28 00:00:00 +0200|2013-05-18 23:59:59 +0200|0|2|0|1"}},
        // 30 calendar days across the clock change (29 spans of 86,400 s): monthly, two months.
        {"thirty days", 0, 300, "2013-03-04 00:00:00 +0100", "2013-04-04 00:00:00 +0200",
         {"P|CAT|150.0|2013-03-01 00:00:00 +0100|2013-04-30 23:59:59 +0200|0|4|0|1"}},
        // More than a year: yearly, 2013 and 2014.
        {"a year and more", 0, 500, "2013-06-10 00:00:00 +0200", "2014-07-01 00:00:00 +0200",
         {"P|CAT|250.0|2013-01-01 00:00:00 +0100|2014-12-31 23:59:59 +0100|0|5|0|1"}},
        // The 12-hour text reads as the same instant.
        {"12-hour text", 0, 300, "2013-05-01 12:00:00 AM +0200", "2013-05-16 12:00:00 AM +0200",
         {"P|CAT|100.0|2013-04-28 00:00:00 +0200|2013-05-18 23:59:59 +0200|0|2|0|1"}},
        // Daily budgets become weekly ones of seven times the amount.
        {"daily", 1, 5, "2013-05-01 00:00:00 +0200", "",
         {"P|CAT|35.0|2013-04-28 00:00:00 +0200|2013-05-04 23:59:59 +0200|0|2|0|1"}},
        // Type 3: every second week.
        {"fortnightly", 3, 40, "2013-05-01 00:00:00 +0200", "",
         {"P|CAT|40.0|2013-04-28 00:00:00 +0200|2013-05-11 23:59:59 +0200|0|2|1|2"}},
        {"monthly", 4, 40, "2013-05-15 00:00:00 +0200", "",
         {"P|CAT|40.0|2013-05-01 00:00:00 +0200|2013-05-31 23:59:59 +0200|0|4|0|1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("outcome", c.budgetType);
        addLine("P", c.sum, c.begin, c.end);
        migrate(24, 25);
        EXPECT_EQ(planItems(), c.expected);
        EXPECT_EQ(value("SELECT currencyKey FROM category WHERE primaryKey = 'CAT'"), "EUR");
        EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name IN ('income', 'outcome')"),
                  "0");
    }
}

TEST_F(Step24Test, EqualLinesExtendAndAutoContinueOpensTheLast) {
    prepare("income", 4);
    addLine("P1", 50, "2013-01-10 00:00:00 +0100", "");
    addLine("P2", 50, "2013-02-10 00:00:00 +0100", "");
    addLine("P3", 70, "2013-03-10 00:00:00 +0100", "");
    migrate(24, 25);
    EXPECT_EQ(planItems(),
              (Lines{"P1|CAT|50.0|2013-01-01 00:00:00 +0100|2013-02-28 23:59:59 +0100|1|4|0|1",
                     "P3|CAT|70.0|2013-03-01 00:00:00 +0100|2013-03-31 23:59:59 +0200|1|4|0|1"}));

    prepare("income", 4);
    execute("UPDATE income SET autoContinue = 1");
    addLine("P1", 50, "2013-01-10 00:00:00 +0100", "");
    addLine("P3", 70, "2013-03-10 00:00:00 +0100", "");
    migrate(24, 25);
    EXPECT_EQ(planItems(),
              (Lines{"P1|CAT|50.0|2013-01-01 00:00:00 +0100|2013-02-28 23:59:59 +0100|1|4|0|1",
                     "P3|CAT|70.0|2013-03-01 00:00:00 +0100||1|4|0|1"}));
}

// Open plan lines become transactions of the item's category; an item whose category step 9
// wrote into its type column keeps them, one with no category at all loses its plan.
TEST_F(Step24Test, OpenLinesBecomeTransactionsOfTheItemsCategory) {
    struct Case {
        const char* name;
        const char* categoryKey;
        const char* typeKey;
        Lines transactions;
        const char* planItems;
    };
    const Case cases[] = {
        {"own category", "CAT", "", {"12.5|2013-05-03 10:00:00 +0200|CF-D|CAT|CLS|1"}, "1"},
        {"category in the type column", "", "CAT",
         {"12.5|2013-05-03 10:00:00 +0200|CF-D|CAT|CLS|1"}, "1"},
        {"no category", "", "OT-1", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("outcome", 4);
        execute(std::string("UPDATE outcome SET categoryPrimaryKey = '") + c.categoryKey +
                "', outcomeTypePrimaryKey = '" + c.typeKey + "'");
        addLine("P", 40, "2013-05-01 00:00:00 +0200", "");
        execute("INSERT INTO planDetailItem (primaryKey, planItemPrimaryKey, sum, date, "
                "transactionCompleted) VALUES ('D1', 'P', 12.5, '2013-05-03 10:00:00 AM +0200', 0),"
                " ('D2', 'P', 99, '2013-05-04 10:00:00 +0200', 1)");
        const std::string transactionsBefore = value("SELECT count(*) FROM `transaction`");
        migrate(24, 25);
        EXPECT_EQ(lines("SELECT t.sum, t.date, t.cashFlowPrimaryKey, t.categoryPrimaryKey, "
                        "t.classTypePrimaryKey, t.transactionClassType FROM `transaction` t "
                        "JOIN periodicity p ON p.primaryKey = t.periodicityPrimaryKey AND "
                        "p.periodicityType = 0 WHERE t.transactionTypePrimaryKey = '" +
                        std::string(kExpense) + "'"),
                  c.transactions);
        EXPECT_EQ(value("SELECT count(*) FROM `transaction`"),
                  std::to_string(std::stoi(transactionsBefore) + c.transactions.size()));
        EXPECT_EQ(value("SELECT count(*) FROM planItem"), c.planItems);
        EXPECT_EQ(value("SELECT count(*) FROM planDetailItem"), "0");
    }
}

// Whatever step 24 cannot write fails the step whole: the budget items, their plan lines and
// the open lines are all still there at version 24.
TEST_F(Step24Test, AFailedWriteKeepsTheBudgetItemsAndTheirLines) {
    const Refusal refusals[] = {{SQLITE_INSERT, "periodicity"},
                                {SQLITE_INSERT, "transaction"},
                                {SQLITE_DELETE, "planDetailItem"},
                                {SQLITE_UPDATE, "category"}};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.table);
        prepare("outcome", 4);
        addLine("P", 40, "2013-05-01 00:00:00 +0200", "");
        execute("INSERT INTO planDetailItem (primaryKey, planItemPrimaryKey, sum, date, "
                "transactionCompleted) VALUES ('D1', 'P', 12.5, '2013-05-03 10:00:00 +0200', 0)");
        const Lines plan = lines("SELECT * FROM planItem");
        const std::string transactions = value("SELECT count(*) FROM `transaction`");
        setRefusal(&refusal);
        runFailingStep(24);
        setRefusal(nullptr);
        EXPECT_EQ(lines("SELECT * FROM planItem"), plan);
        EXPECT_EQ(value("SELECT count(*) FROM planDetailItem"), "1");
        EXPECT_EQ(value("SELECT count(*) FROM `transaction`"), transactions);
        EXPECT_EQ(value("SELECT count(*) FROM outcome"), "1");
    }
}

// Statement ids are unique within an account only: the first transaction of an id gives the
// one `ofx` row, missing fields as ''; the fields leave `transactions`, the id stays.
TEST_F(DatabaseMigrations1to30Test, Step26KeepsOneStatementRowPerId) {
    open("step26", false);
    migrate(1, 26);
    execute("INSERT INTO transactions (primaryKey, sum, ofxId, ofxSIC, ofxTRNTYPE, ofxPAYEEID, "
            "ofxNAME, ofxMEMO) VALUES ('A', 1, 'FIT-1', '5411', 'DEBIT', 'P1', 'Shop', 'first'),"
            " ('B', 2, 'FIT-1', '5999', 'CREDIT', 'P2', 'Other', 'second'),"
            " ('C', 3, 'FIT-2', NULL, NULL, NULL, NULL, NULL), ('D', 4, '', 'x', 'x', 'x', 'x', 'x')");
    migrate(26, 27);
    EXPECT_EQ(lines("SELECT * FROM ofx ORDER BY FITID"),
              (Lines{"FIT-1|5411|DEBIT|P1|Shop|first||", "FIT-2|||||||"}));
    EXPECT_EQ(lines("SELECT primaryKey, ofxId FROM transactions ORDER BY primaryKey"),
              (Lines{"A|FIT-1", "B|FIT-1", "C|FIT-2", "D|"}));
    EXPECT_EQ(value("SELECT count(*) FROM pragma_table_info('transactions') WHERE name LIKE 'ofx%'"),
              "1");

    // A copy that cannot be written keeps the fields where they are, at version 26.
    open("step26refused", false);
    migrate(1, 26);
    execute("INSERT INTO transactions (primaryKey, ofxId, ofxSIC) VALUES ('A', 'FIT-1', '1')");
    const Refusal refusal{SQLITE_INSERT, "ofx"};
    setRefusal(&refusal);
    runFailingStep(26);
    setRefusal(nullptr);
    EXPECT_EQ(value("SELECT ofxSIC FROM transactions"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = 'ofx'"), "0");
}

// MARK: - Steps 28 and 29

// Steps 9 and 29 index the transactions for their lookups by budget item and by category; the
// index goes with the step, kept or rolled back: every version carries only the indexes of its
// layout.
TEST_F(DatabaseMigrations1to30Test, StepsLeaveNoIndexOfTheirOwnBehind) {
    const std::string indexes =
        "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER "
        "BY name";
    const Lines before = lines(indexes);
    for (int32_t version = 1; version <= 30; ++version) {
        SCOPED_TRACE(version);
        if (version == 9 || version == 29) {
            auto table = std::make_shared<DatabaseUpdater::StepTable>();
            const DatabaseUpdater::Step step = steps_->stepForVersion(version);
            table->addStep(version, [step](DatabaseUpdater& updater) {
                step(updater);
                return false;
            });
            stopFrom(*table, version + 1);
            updater_->setSteps(table);
            EXPECT_FALSE(updater_->checkDatabaseVersion());
            updater_->setSteps(steps_);
            EXPECT_EQ(updater_->version(), version);
            EXPECT_EQ(lines(indexes), before) << "rolled back";
        }
        migrate(version, version + 1);
        EXPECT_EQ(lines(indexes), before);
    }
}

class CategorySplitTest : public DatabaseMigrations1to30Test {
protected:
    void prepare(bool withSettings) {
        open("split", false);
        migrate(1, 28);
        execute("DELETE FROM category");
        execute(
            "INSERT INTO category (primaryKey, name, imageName, flowType, "
            "defaultCashFlowPrimaryKey, parentPrimaryKey, description, hidden, currencyKey) VALUES"
            " ('HOME', 'Home', '1', 2, 'CF', '', 'd', 0, 'EUR'),"
            " ('RENT', 'Rent', '2', 2, '', 'HOME', '', 0, 'EUR'),"
            " ('MISC', 'Misc', '3', 0, '', '', '', 1, 'EUR'),"
            " ('GIFT', 'Gifts', '4', 2, '', '', '', 0, 'EUR'),"
            " ('UNUSED', 'Unused', '5', 2, '', '', '', 0, 'EUR')");
        // HOME is used by a transaction; GIFT has an income and an expense and a transfer.
        execute(std::string("INSERT INTO transactions (primaryKey, sum, transactionTypePrimaryKey, "
                            "categoryPrimaryKey) VALUES ('T-HOME', 1, '") +
                kExpense + "', 'HOME'), ('T-GIFT-IN', 2, '" + kIncome +
                "', 'GIFT'), ('T-GIFT-OUT', 3, '" + kExpense + "', 'GIFT'), ('T-GIFT-MOVE', 4, '" +
                kTransfer + "', 'GIFT')");
        if (withSettings) {
            settings_ = std::make_shared<testing::CategorySettings>();
            settings_->income = "UNUSED";
            settings_->outcome = "GIFT";
            updater_->setSettingsHandler(settings_);
        }
    }
    std::shared_ptr<testing::CategorySettings> settings_;
};

TEST_F(CategorySplitTest, UsedParentsAndSidesAreSplitWithAndWithoutSettings) {
    for (const bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings);
        prepare(withSettings);
        migrate(28, 30);
        // Step 28: HOME (used) became the leaf k28-0's "Other"; k28-0 carries its attributes.
        // Step 29: every used side got its own category; MISC (flow type 0, unused) two.
        EXPECT_EQ(value("SELECT count(*) FROM category WHERE primaryKey IN ('HOME', 'RENT', "
                        "'MISC', 'GIFT')"),
                  "0");
        EXPECT_EQ(lines("SELECT name, flowType FROM category WHERE parentPrimaryKey = '' AND name "
                        "= 'Misc' ORDER BY flowType"),
                  (Lines{"Misc|1", "Misc|2"}));
        // The gift transactions follow their side; the transfer stays on the deleted key.
        EXPECT_EQ(lines("SELECT t.primaryKey, c.name, c.flowType FROM transactions t JOIN "
                        "category c ON c.primaryKey = t.categoryPrimaryKey WHERE t.primaryKey LIKE "
                        "'T-GIFT%' ORDER BY 1"),
                  (Lines{"T-GIFT-IN|Gifts|1", "T-GIFT-OUT|Gifts|2"}));
        EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = "
                        "'T-GIFT-MOVE'"),
                  "GIFT");
        // HOME's own transaction went with HOME, a leaf under the new parent since step 28,
        // to HOME's expense copy.
        EXPECT_EQ(value("SELECT c.name, c.flowType, p.name FROM transactions t JOIN category c ON "
                        "c.primaryKey = t.categoryPrimaryKey JOIN category p ON p.primaryKey = "
                        "c.parentPrimaryKey WHERE t.primaryKey = 'T-HOME'"),
                  OVTextServices::shared()->localizedStringForKey("GeneralCurrencyGroupTitle") +
                      "|2|Home");
        // Unused: kept as it is without settings; the settings' income category with them.
        EXPECT_EQ(value("SELECT flowType FROM category WHERE name = 'Unused'"),
                  withSettings ? "1" : "2");
        if (withSettings) {
            EXPECT_EQ(value("SELECT name, flowType FROM category WHERE primaryKey = '" +
                            settings_->outcome + "'"),
                      "Gifts|2");
            EXPECT_EQ(value("SELECT name, flowType FROM category WHERE primaryKey = '" +
                            settings_->income + "'"),
                      "Unused|1");
        }
    }
}

// Step 28 moves a used parent's attributes to a new parent and leaves everything that points
// at it where it is; the settings count as a use only when there are settings.
TEST_F(CategorySplitTest, Step28SplitsOnlyUsedParents) {
    for (const bool withSettings : {false, true}) {
        SCOPED_TRACE(withSettings);
        prepare(withSettings);
        execute("INSERT INTO category (primaryKey, name, imageName, flowType, parentPrimaryKey, "
                "description, hidden, currencyKey) VALUES ('CAR', 'Car', '6', 2, '', '', 0, "
                "'EUR'), ('FUEL', 'Fuel', '7', 2, 'CAR', '', 0, 'EUR')");
        if (withSettings) {
            settings_->income = "CAR";
        }
        migrate(28, 29);
        const std::string other =
            OVTextServices::shared()->localizedStringForKey("GeneralCurrencyGroupTitle");
        Lines expected = {"HOME|" + other + "|k28-0", "RENT|Rent|k28-0", "k28-0|Home|"};
        if (withSettings) {
            expected.insert(expected.begin(), {"CAR|" + other + "|k28-1", "FUEL|Fuel|k28-1"});
            expected.push_back("k28-1|Car|");
        } else {
            expected.insert(expected.begin(), {"CAR|Car|", "FUEL|Fuel|CAR"});
        }
        EXPECT_EQ(lines("SELECT primaryKey, name, parentPrimaryKey FROM category WHERE "
                        "primaryKey IN ('CAR', 'FUEL', 'HOME', 'RENT') OR primaryKey LIKE 'k28%' "
                        "ORDER BY primaryKey"),
                  expected);
        EXPECT_EQ(value("SELECT imageName, flowType, defaultCashFlowPrimaryKey, description, "
                        "currencyKey FROM category WHERE primaryKey = 'k28-0'"),
                  "1|2|CF|d|EUR");
        EXPECT_EQ(value("SELECT categoryPrimaryKey FROM transactions WHERE primaryKey = 'T-HOME'"),
                  "HOME");
    }
}

// The settings' categories change only with the step: a step rolled back leaves them alone.
TEST_F(CategorySplitTest, SettingsFollowOnlyAStepThatIsKept) {
    prepare(true);
    migrate(28, 29);
    auto table = std::make_shared<DatabaseUpdater::StepTable>();
    table->addStep(29, [](DatabaseUpdater& updater) {
        DatabaseMigrations1to30::updateDatabaseFromVersion_29(updater);
        return false;
    });
    stopFrom(*table, 30);
    updater_->setSteps(table);
    EXPECT_FALSE(updater_->checkDatabaseVersion());
    EXPECT_EQ(updater_->version(), 29);
    EXPECT_EQ(settings_->income, "UNUSED");
    EXPECT_EQ(settings_->outcome, "GIFT");
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE primaryKey = 'GIFT'"), "1");

    migrate(29, 30);
    EXPECT_NE(settings_->outcome, "GIFT");
    EXPECT_EQ(value("SELECT name FROM category WHERE primaryKey = '" + settings_->outcome + "'"),
              "Gifts");
}

// The settings of a process that is ended while it writes them: the write never lands.
class SettingsEndingTheProcess : public testing::CategorySettings {
public:
    void setIncomeCategoryPrimaryKey(const std::string&) override { std::_Exit(3); }
    void setOutcomeCategoryPrimaryKey(const std::string&) override { std::_Exit(3); }
};

constexpr const char* kSplitDatabaseVariable = "ORVANE_SPLIT_DATABASE";

// Run by the test below in a child process: step 29 on the database it is given, with
// settings that end the process at their first write, once the step is stored.
TEST_F(CategorySplitTest, DISABLED_Step29EndsBeforeItsSettingsAreWritten) {
    const fs::path database = fnd::testing::childEnvironment(kSplitDatabaseVariable);
    ASSERT_FALSE(database.empty());
    connection_->closeWithError();
    connection_ = SQLiteConnection::openConnectionForWriteAtPath(database);
    ASSERT_TRUE(connection_);
    updater_ = std::make_unique<DatabaseUpdater>(connection_, database.parent_path());
    updater_->setKeyMaker(LegacyProfileFixture::stepKeys());
    auto settings = std::make_shared<SettingsEndingTheProcess>();
    settings->income = "UNUSED";
    settings->outcome = "GIFT";
    updater_->setSettingsHandler(settings);
    migrate(29, 30);
    ADD_FAILURE() << "the settings were never written";
}

// The process ends after step 29 is stored and before the settings file has its new default
// categories: the next opening moves them still, once, and forgets the kept moves.
TEST_F(CategorySplitTest, SettingsFollowAStepStoredByAProcessThatEndedBeforeWritingThem) {
    prepare(true);
    migrate(28, 29);
    const fs::path database = folder_ / "database.sql";
    connection_->closeWithError();
    fnd::testing::ChildTestProcess child(
        "CategorySplitTest.DISABLED_Step29EndsBeforeItsSettingsAreWritten",
        {{kSplitDatabaseVariable, database.string()}});
    ASSERT_TRUE(child.started());
    child.wait();

    connection_ = SQLiteConnection::openConnectionForWriteAtPath(database);
    ASSERT_TRUE(connection_);
    updater_ = std::make_unique<DatabaseUpdater>(connection_, folder_);
    updater_->setSteps(steps_);
    EXPECT_EQ(updater_->version(), 30) << "the step was stored";
    EXPECT_EQ(value("SELECT count(*) FROM category WHERE primaryKey = 'GIFT'"), "0");
    // The settings file as the ended process left it: the old keys.
    EXPECT_EQ(settings_->outcome, "GIFT");
    updater_->setSettingsHandler(settings_);
    updater_->checkDatabaseVersion();
    EXPECT_EQ(value("SELECT name, flowType FROM category WHERE primaryKey = '" +
                    settings_->outcome + "'"),
              "Gifts|2");
    EXPECT_EQ(
        value("SELECT name, flowType FROM category WHERE primaryKey = '" + settings_->income + "'"),
        "Unused|1");
    EXPECT_EQ(value("SELECT count(*) FROM sqlite_master WHERE name = "
                    "'orv_pending_default_categories'"),
              "0");
}

}  // namespace migrations1to30_test
}  // namespace orv
