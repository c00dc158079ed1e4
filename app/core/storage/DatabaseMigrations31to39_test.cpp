#include "app/core/storage/DatabaseMigrations31to39.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migrations_31_to_39_test {

namespace fs = std::filesystem;
using testing::LegacyProfileFixture;
using testing::LegacyProfileFixture31;
using testing::linesOf;
using testing::rowsOf;
using testing::Version49Fixture;

const char* const kExpense = "CEAFD00D-D319-4311-B405-A58CC28848D6";
const char* const kIncome = "24715B86-D04C-48E5-9D64-97C7281ECDF4";
const char* const kTransfer = "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E";
const char* const kPurchase = "18FA1777-6B4C-497D-83FE-8AA32E54D470";
const char* const kSale = "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC";
const char* const kOpening = "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593";
const char* const kAdjustment = "F9EA3B78-2BED-11DE-829A-8CA455D89593";

// Tables with their columns (name, type, not-null, default, key position) in order.
std::map<std::string, std::vector<std::string>> tablesOf(SQLiteConnection& connection) {
    std::map<std::string, std::vector<std::string>> schema;
    for (const auto& table : rowsOf(connection,
                                    "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name NOT LIKE 'sqlite_%'")) {
        schema[table[0]] = linesOf(connection,
                                   "SELECT name, upper(type), \"notnull\", dflt_value, pk FROM "
                                   "pragma_table_info('" +
                                       table[0] + "')");
    }
    return schema;
}

class DatabaseMigrations31to39Test : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Three hours east of UTC, without daylight saving: the fixture's dates end in +0300.
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(10800));
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations31to39::registerSteps(*steps_);
        // The steps after 39 are not under test: the run stops at 41 with the version written.
        steps_->addStep(41, [](DatabaseUpdater&) { return false; });
        for (int32_t version = 42; version <= DatabaseUpdater::kLastStep; ++version) {
            steps_->addStep(version, [](DatabaseUpdater&) { return true; });
        }
        open(std::nullopt);
    }

    void TearDown() override {
        updater_.reset();
        if (connection_) {
            connection_->closeWithError();
        }
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    // A version-31 database of its own with the fixture's rows of the given sizes, or none.
    void open(const std::optional<LegacyProfileFixture31::Sizes>& sizes) {
        if (connection_) {
            updater_.reset();
            connection_->closeWithError();
        }
        const fs::path folder = root() / ("profile" + std::to_string(++files_));
        fs::create_directories(folder);
        connection_ = sizes ? LegacyProfileFixture31::create31(folder / "database.sql", *sizes)
                            : LegacyProfileFixture31::createEmpty31(folder / "database.sql");
        ASSERT_TRUE(connection_);
        // Durability is not under test; without it the many small commits stay fast.
        execute("PRAGMA synchronous = OFF");
        updater_ = std::make_unique<DatabaseUpdater>(connection_, folder);
        updater_->setSteps(steps_);
        updater_->setKeyMaker(LegacyProfileFixture::stepKeys());
    }

    void execute(const std::string& sql) {
        ASSERT_TRUE(Version49Fixture::execute(*connection_, sql)) << sql;
    }

    std::vector<std::string> lines(const std::string& sql) { return linesOf(*connection_, sql); }

    std::string value(const std::string& sql) {
        const auto all = lines(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }

    double number(const std::string& sql) { return std::stod(value(sql)); }

    // Adds a transaction of the version-31 layout.
    void transaction(const std::string& key, double sum, const std::string& date,
                     const std::string& type, const std::string& account,
                     const std::string& extra = "", const std::string& extraValues = "") {
        execute(
            "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
            "cashFlowPrimaryKey, periodicityPrimaryKey" +
            extra + ") VALUES ('" + key + "', " + std::to_string(sum) + ", '" + date + "', '" +
            type + "', '" + account + "', 'once'" + extraValues + ")");
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
    int files_ = 0;
    SQLiteConnectionPtr connection_;
    std::unique_ptr<DatabaseUpdater> updater_;
};

// MARK: - Step 31

// A cash account without an opening balance gets one that makes its rows add up to its balance,
// dated 10 seconds before its first row, so no adjustment follows; an account with one gets an
// adjustment 10 seconds after it when its rows are off by 0.01 or more, and none below that.
TEST_F(DatabaseMigrations31to39Test, CashAccountsGetOpeningsAndAdjustmentsFromTheirRows) {
    struct Case {
        const char* name;
        double stored;
        bool hasOpening;
        // The opening written by the step (none: it keeps its own), then the adjustment.
        const char* opening;
        const char* adjustment;
    };
    // Rows of every account: income 200.004 (rounded 200), expense 30.126 (30.13) and a
    // transfer of 50 to "other". With an opening of 100 the rows give 219.87.
    const Case cases[] = {
        {"no-opening", 500, false, "380.13|2013-05-01 08:59:50 +0300", "<none>"},
        {"matching", 219.87, true, "<none>", "<none>"},
        {"rounds-to-match", 219.874, true, "<none>", "<none>"},
        {"one-cent-up", 219.88, true, "<none>", "0.01|2013-05-01 07:00:10 +0300"},
        {"one-cent-down", 219.86, true, "<none>", "-0.01|2013-05-01 07:00:10 +0300"},
        {"far-off", 300, true, "<none>", "80.13|2013-05-01 07:00:10 +0300"},
    };
    for (const Case& c : cases) {
        const std::string account = c.name;
        execute("INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('" + account +
                "', " + std::to_string(c.stored) + ", 0, '" + account + "')");
        transaction(account + "-in", 200.004, "2013-05-01 09:00:00 +0300", kIncome, account);
        transaction(account + "-out", 30.126, "2013-05-02 09:00:00 +0300", kExpense, account);
        transaction(account + "-move", 50, "2013-05-03 09:00:00 +0300", kTransfer, account,
                    ", secondCashFlowPrimaryKey, secondSum", ", 'other', 50");
        if (c.hasOpening) {
            transaction(account + "-open", 100, "2013-05-01 07:00:00 +0300", kOpening, account);
        }
    }
    execute(
        "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('other', 50, 0, "
        "'other')");
    DatabaseMigrations31to39::updateDatabaseFromVersion_31(*updater_);

    // The rows the step adds take the test's keys, which begin with "k"; the rows above never do.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = c.name;
        EXPECT_EQ(value("SELECT sum, date FROM transactions WHERE cashFlowPrimaryKey = '" +
                        account + "' AND transactionTypePrimaryKey = '" + kOpening +
                        "' AND primaryKey LIKE 'k%'"),
                  c.opening);
        EXPECT_EQ(value("SELECT sum, date FROM transactions WHERE cashFlowPrimaryKey = '" +
                        account + "' AND transactionTypePrimaryKey = '" + kAdjustment + "'"),
                  c.adjustment);
        // The rows now give the stored balance, by a plain sum over them.
        const double forward =
            number("SELECT TOTAL(CASE transactionTypePrimaryKey WHEN '" + std::string(kOpening) +
                   "' THEN sum WHEN '" + kIncome + "' THEN sum WHEN '" + kAdjustment +
                   "' THEN sum ELSE -sum END) FROM transactions WHERE cashFlowPrimaryKey = '" +
                   account + "'");
        EXPECT_NEAR(forward,
                    number("SELECT sum FROM cashFlow WHERE primaryKey = '" + account + "'"), 0.005);
    }
    // Every opening and adjustment has its one-time periodicity.
    EXPECT_EQ(value("SELECT COUNT(*) FROM transactions t LEFT JOIN periodicity p ON p.primaryKey "
                    "= t.periodicityPrimaryKey WHERE t.primaryKey LIKE 'k%' AND "
                    "(p.periodicityType IS NOT 0 OR p.count IS NOT 1)"),
              "0");
    EXPECT_EQ(value("SELECT DesktopVersion FROM service"), "1");
}

// Every amount is rounded as the banking rounding rounds it alone; quantitative assets keep
// their unit prices.
TEST_F(DatabaseMigrations31to39Test, AmountsAreRoundedAsTheFunctionRoundsThem) {
    const double amounts[] = {2.345, 2.355, -2.345, 1.005, 9.995, 123456789.125, -12.70, 0.004};
    execute(
        "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('cash', 0, 0, "
        "'c')");
    execute(
        "INSERT INTO assets (primaryKey, sum, count, isQuantitative, balanceType, name) VALUES "
        "('shares', 10.555, 3, 1, 1, 's')");
    int i = 0;
    for (double amount : amounts) {
        const std::string key = "r" + std::to_string(i++);
        transaction(key, amount, "2013-05-01 09:00:00 +0300", kExpense, "cash",
                    ", interest, principal, extraPayment",
                    ", " + std::to_string(amount) + ", 0, 0");
        execute("INSERT INTO planItem (primaryKey, sum) VALUES ('" + key + "', " +
                std::to_string(amount) + ")");
        transaction(key + "-buy", 1, "2013-05-01 09:00:00 +0300", kPurchase, "cash",
                    ", assetsPrimaryKey, secondSum", ", 'shares', " + std::to_string(amount));
    }
    DatabaseMigrations31to39::updateDatabaseFromVersion_31(*updater_);
    i = 0;
    for (double amount : amounts) {
        const std::string key = "r" + std::to_string(i++);
        const double rounded = OVBankingRounding::round(amount, 2);
        EXPECT_EQ(number("SELECT sum FROM transactions WHERE primaryKey = '" + key + "'"), rounded)
            << amount;
        EXPECT_EQ(number("SELECT sum FROM planItem WHERE primaryKey = '" + key + "'"), rounded)
            << amount;
        EXPECT_EQ(number("SELECT secondSum FROM transactions WHERE primaryKey = '" + key + "-buy'"),
                  amount)
            << amount;
    }
    EXPECT_EQ(value("SELECT sum FROM assets WHERE primaryKey = 'shares'"), "10.555");
}

// An opening balance dated after the account's first transaction moves to one minute before
// it; one dated at or before it stays.
TEST_F(DatabaseMigrations31to39Test, LateOpeningsMoveToOneMinuteBeforeTheFirstTransaction) {
    struct Case {
        const char* account;
        const char* opening;
        const char* first;
        const char* expected;
    };
    const Case cases[] = {
        {"late", "2013-05-10 12:00:00 +0300", "2013-05-02 09:30:00 +0300",
         "2013-05-02 09:29:00 +0300"},
        {"equal", "2013-05-02 09:30:00 +0300", "2013-05-02 09:30:00 +0300",
         "2013-05-02 09:30:00 +0300"},
        {"early", "2013-05-01 09:30:00 +0300", "2013-05-02 09:30:00 +0300",
         "2013-05-01 09:30:00 +0300"},
        // Another offset and the 12-hour form: compared by instant.
        {"offsets", "2013-05-02 08:00:00 +0000", "2013-05-02 09:30:00 AM +0300",
         "2013-05-02 09:29:00 +0300"},
    };
    for (const Case& c : cases) {
        execute(std::string("INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('") +
                c.account + "', 90, 0, '" + c.account + "')");
        transaction(std::string(c.account) + "-open", 100, c.opening, kOpening, c.account);
        transaction(std::string(c.account) + "-out", 10, c.first, kExpense, c.account);
    }
    DatabaseMigrations31to39::updateDatabaseFromVersion_31(*updater_);
    for (const Case& c : cases) {
        EXPECT_EQ(value(std::string("SELECT date FROM transactions WHERE primaryKey = '") +
                        c.account + "-open'"),
                  c.expected)
            << c.account;
        EXPECT_EQ(
            value(std::string("SELECT COUNT(*) FROM transactions WHERE cashFlowPrimaryKey = '") +
                  c.account + "' AND transactionTypePrimaryKey = '" + kAdjustment + "'"),
            "0")
            << c.account;
    }
}

// Quantitative assets get an opening of value and units worked back from their rows; credit
// cards an opening worked back from the linked liability with whole amounts (truncated) and the
// limit as its second amount.
TEST_F(DatabaseMigrations31to39Test, QuantitativeAssetsAndCreditCardsAreOpened) {
    execute(
        "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('cash', 1000, 0, "
        "'Cash'), ('card', 0, 2, 'Card')");
    execute(
        "INSERT INTO assets (primaryKey, sum, count, isQuantitative, balanceType, name) VALUES "
        "('shares', 12.5, 10, 1, 1, 'Shares')");
    execute(
        "INSERT INTO liabilities (primaryKey, sum, count, isQuantitative, balanceType, "
        "limitSum, name) VALUES ('visa', 300, 0, 0, 1, 1000, 'Card')");
    // 4 units bought with a balance change, 1 sold: 10 now means 7 at the start.
    transaction("buy", 50, "2013-05-02 09:00:00 +0300", kPurchase, "cash",
                ", assetsPrimaryKey, count, isBalanceChange", ", 'shares', 4, 1");
    transaction("sell", 12.5, "2013-05-03 09:00:00 +0300", kSale, "cash",
                ", assetsPrimaryKey, count", ", 'shares', 1");
    // Card expenses: whole amounts count, -12.70 as -12.
    transaction("coffee", 12.70, "2013-05-04 09:00:00 +0300", kExpense, "card");
    transaction("refund", -12.70, "2013-05-05 09:00:00 +0300", kExpense, "card");
    transaction("book", 20.99, "2013-05-06 09:00:00 +0300", kExpense, "card");
    DatabaseMigrations31to39::updateDatabaseFromVersion_31(*updater_);

    EXPECT_EQ(value(std::string("SELECT sum, count, date FROM transactions WHERE assetsPrimaryKey "
                                "= 'shares' AND transactionTypePrimaryKey = '") +
                    kOpening + "'"),
              "12.5|7|2013-05-02 08:59:50 +0300");
    // The card: the liability's 300, linked through the same name, read back over the card's
    // rows in whole amounts: 300 - 20 - (-12) - 12 = 280.
    EXPECT_EQ(value("SELECT cashFlowPrimaryKey FROM liabilities WHERE primaryKey = 'visa'"),
              "card");
    EXPECT_EQ(value(std::string("SELECT sum, secondSum, date FROM transactions WHERE "
                                "cashFlowPrimaryKey = 'card' AND transactionTypePrimaryKey = '") +
                    kOpening + "'"),
              "280.0|1000.0|2013-05-04 08:59:50 +0300");
}

// MARK: - Steps 32 to 36

// One-time planned rows at midnight go once their day has begun; other times of day stay, as
// do repeated ones and registered ones.
TEST_F(DatabaseMigrations31to39Test, PastMidnightPlannedRowsGo) {
    struct Case {
        const char* key;
        const char* date;
        int classType;
        const char* periodicity;
        bool stays;
    };
    const Case cases[] = {
        {"midnight", "2013-05-01 00:00:00 +0300", 1, "once", false},
        {"automatic", "2013-05-01 00:00:00 +0300", 2, "once", false},
        {"morning", "2013-05-01 09:15:00 +0300", 1, "once", true},
        {"monthly", "2013-05-01 00:00:00 +0300", 1, "monthly", true},
        {"registered", "2013-05-01 00:00:00 +0300", 0, "once", true},
        {"future", "2999-05-01 00:00:00 +0300", 1, "once", true},
    };
    for (const Case& c : cases) {
        execute(std::string("INSERT INTO transactions (primaryKey, date, transactionClassType, "
                            "periodicityPrimaryKey) VALUES ('") +
                c.key + "', '" + c.date + "', " + std::to_string(c.classType) + ", '" +
                c.periodicity + "')");
    }
    execute("INSERT INTO periodicity VALUES ('once', 0, 0, 1), ('monthly', 4, 0, 1)");
    DatabaseMigrations31to39::updateDatabaseFromVersion_32(*updater_);
    for (const Case& c : cases) {
        EXPECT_EQ(value(std::string("SELECT COUNT(*) FROM transactions WHERE primaryKey = '") +
                        c.key + "'"),
                  c.stays ? "1" : "0")
            << c.key;
    }
}

// MARK: - Failures on the way

// A rebuild whose old table cannot be dropped, or an account table that cannot go after
// `balance` was filled from it, fails its step: everything the step did is undone, the version
// stays, no table is left under a temporary name; with the obstacle gone the run goes on.
TEST_F(DatabaseMigrations31to39Test, AFailedCopyLeavesTheStepUndoneAndTheVersionKept) {
    struct Case {
        const char* refusedTable;
        int32_t stopsAt;
    };
    const Case cases[] = {
        {"__temp__transactions", 33},
        {"__temp__assets", 33},
        {"oXHFcGcd04oXHFcGcd04_ofx", 37},
        {"liabilities", 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusedTable);
        open(LegacyProfileFixture31::Sizes{40, 8, 2, "+0300"});
        testing::refuseDroppingTable(*connection_, c.refusedTable);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
        EXPECT_EQ(updater_->version(), c.stopsAt);
        EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '__temp__%' OR name "
                        "LIKE 'oXHF%'"),
                  "0");
        // The tables the failed step would have changed are as the step before left them.
        EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'balance'"), "0");
        EXPECT_EQ(value("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('assets', "
                        "'liabilities', 'cashFlow')"),
                  "3");
        const std::string transactions = value("SELECT COUNT(*) FROM transactions");
        testing::refuseDroppingTable(*connection_, nullptr);
        EXPECT_FALSE(updater_->checkDatabaseVersion());
        EXPECT_EQ(updater_->version(), 41);
        EXPECT_GE(std::stoi(value("SELECT COUNT(*) FROM transactions")), std::stoi(transactions));
    }
}

// MARK: - Steps 37 to 39

// At most 64 reminders, whatever the number of planned rows to come.
TEST_F(DatabaseMigrations31to39Test, AtMostSixtyFourReminders) {
    for (int planned : {3, 64, 70}) {
        SCOPED_TRACE(planned);
        open(std::nullopt);
        execute("INSERT INTO periodicity VALUES ('once', 0, 0, 1), ('weekly', 2, 0, 1)");
        execute(
            "INSERT INTO cashFlow (primaryKey, sum, balanceType, name) VALUES ('cash', 0, 0, "
            "'Cash')");
        execute(
            "INSERT INTO category (primaryKey, name, parentPrimaryKey, description) VALUES "
            "('food', 'Food', '', '')");
        std::string rows;
        for (int i = 0; i < planned; ++i) {
            rows +=
                "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
                "cashFlowPrimaryKey, categoryPrimaryKey, transactionClassType, "
                "periodicityPrimaryKey) VALUES ('p" +
                std::to_string(i) +
                "', 5, '2999-01-01 "
                "10:00:00 +0300', '" +
                kExpense + "', 'cash', 'food', 1, '" + (i % 2 ? "weekly" : "once") + "');";
        }
        execute(rows);
        for (int32_t step = 31; step <= 37; ++step) {
            ASSERT_TRUE(steps_->stepForVersion(step)(*updater_));
        }
        EXPECT_EQ(value("SELECT COUNT(*) FROM localNotification"),
                  std::to_string(std::min(planned, DatabaseMigrations31to39::kMaxReminders)));
        EXPECT_EQ(value("SELECT alertBody FROM localNotification WHERE transactionPrimaryKey = "
                        "'p1'")
                      .rfind("Food (Expense): ", 0),
                  0u);
        EXPECT_EQ(value("SELECT repeatInterval FROM localNotification WHERE "
                        "transactionPrimaryKey = 'p1'"),
                  "8192");
    }
}

// A monthly plan started on 31 January had its occurrences stored on 31 Jan, 3 Mar, 3 Apr; they
// become 31 Jan, 28 Feb, 31 Mar, whichever form the stored text has.
TEST_F(DatabaseMigrations31to39Test, MonthlyOccurrencesKeepTheMonthEnd) {
    execute("INSERT INTO periodicity VALUES ('monthly', 4, 0, 1)");
    execute(std::string("INSERT INTO transactions (primaryKey, date, transactionTypePrimaryKey, "
                        "transactionClassType, periodicityPrimaryKey) VALUES ('rent', "
                        "'2013-01-31 10:00:00 +0300', '") +
            kExpense + "', 1, 'monthly')");
    const std::pair<const char*, const char*> occurrences[] = {
        {"jan", "2013-01-31 10:00:00 +0300"},
        {"feb", "2013-03-03 10:00:00 +0300"},
        {"mar", "2013-04-03 10:00:00 AM +0300"},
        {"apr", "2013-05-03 07:00:00 +0000"},
    };
    for (const auto& [key, date] : occurrences) {
        execute(std::string("INSERT INTO transactions (primaryKey, date, planPrimaryKey, planDate) "
                            "VALUES ('") +
                key + "', '" + date + "', 'rent', '" + date + "')");
    }
    DatabaseMigrations31to39::updateDatabaseFromVersion_36(*updater_);
    DatabaseMigrations31to39::updateDatabaseFromVersion_38(*updater_);
    EXPECT_EQ(lines("SELECT primaryKey, planDate FROM transactions WHERE planPrimaryKey = 'rent' "
                    "ORDER BY rowid"),
              (std::vector<std::string>{
                  "jan|2013-01-31 10:00:00 +0300", "feb|2013-02-28 10:00:00 +0300",
                  "mar|2013-03-31 10:00:00 +0300", "apr|2013-04-30 10:00:00 +0300"}));
}

// Step 39 books an adjustment where a cash or credit account's balance is not what its live
// registered rows give (count 1, keyed after the account), then turns the dates into seconds.
TEST_F(DatabaseMigrations31to39Test, BalancesAreCheckedAndDatesBecomeSeconds) {
    for (int32_t step = 31; step <= 38; ++step) {
        ASSERT_TRUE(steps_->stepForVersion(step)(*updater_));
    }
    execute(
        "INSERT INTO balance (primaryKey, sum, balanceType) VALUES ('cash', 75.555, 0), "
        "('right', 10, 0), ('card', 40, 1)");
    const std::string registered =
        "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
        "cashFlowPrimaryKey, secondCashFlowPrimaryKey, secondSum, isDeleted, planDate) VALUES ";
    execute(registered + "('open', 100, '2013-05-01 09:00:00 +0300', '" + kOpening +
            "', 'cash', '', 0, 0, ''), ('lunch', 20.5, '2013-05-01 02:30:00 PM +0300', '" +
            kExpense + "', 'cash', '', 0, 0, NULL), ('gone', 99, '2013-05-02 09:00:00 +0300', '" +
            kExpense + "', 'cash', '', 0, 1, ''), ('pay', 10, '2013-05-03 12:15:00 AM +0000', '" +
            kTransfer +
            "', 'card', 'right', 10, 0, '2013-05-03 12:15:00 AM +0000'), "
            "('right-open', 0, '2013-05-01 09:00:00 -0130', '" +
            kOpening + "', 'right', '', 0, 0, ''), ('odd', 1, '2013-05-01T09:00:00+03:00', '" +
            kIncome + "', 'x', '', 0, 0, ''), ('no-date', 1, NULL, '" + kIncome +
            "', 'x', '', 0, 0, ''), "
            "('long', 1, '2013-05-01 09:00:00 GMT+03:00', '" +
            kIncome +
            "', 'x', '', 0, 0, ''), "
            "('stamp', 1, '20130501_090000', '" +
            kIncome + "', 'x', '', 0, 0, '')");
    // Plain sums over the same rows: cash 100 - 20.5 = 79.5, so 75.555 is off by -3.945.
    const double cashRows =
        number("SELECT TOTAL(CASE transactionTypePrimaryKey WHEN '" + std::string(kExpense) +
               "' THEN -sum ELSE sum END) FROM transactions WHERE cashFlowPrimaryKey = 'cash' AND "
               "isDeleted = 0 AND transactionClassType IN (0, 3)");
    testing::LogCapture log;
    DatabaseMigrations31to39::updateDatabaseFromVersion_39(*updater_);

    // The account whose rows give its balance gets none.
    EXPECT_EQ(lines("SELECT cashFlowPrimaryKey, count, balanceAdjasmentPK, isDeleted, "
                    "description = '" +
                    OVTextServices::shared()->localizedStringForKey("AutoBalanceAdjasment") +
                    "' FROM transactions WHERE transactionTypePrimaryKey = '" + kAdjustment +
                    "' ORDER BY cashFlowPrimaryKey"),
              (std::vector<std::string>{"card|1.0|card39|0|1", "cash|1.0|cash39|0|1"}));
    EXPECT_EQ(number("SELECT sum FROM transactions WHERE balanceAdjasmentPK = 'cash39'"),
              OVBankingRounding::round(75.555 - cashRows, 2));
    EXPECT_EQ(number("SELECT sum FROM transactions WHERE balanceAdjasmentPK = 'card39'"), 30);
    // One second after the opening; now for an account without one (the card).
    EXPECT_EQ(value("SELECT date FROM transactions WHERE balanceAdjasmentPK = 'cash39'"),
              "1367388001");
    EXPECT_EQ(
        lines(
            "SELECT primaryKey, date, quote(planDate) FROM transactions WHERE primaryKey "
            "IN ('open', 'lunch', 'pay', 'right-open', 'odd', 'no-date', 'long', 'stamp') ORDER BY "
            "primaryKey"),
        (std::vector<std::string>{
            "long|0|''", "lunch|1367407800|NULL", "no-date|0|''", "odd|0|''", "open|1367388000|''",
            "pay|1367540100|'1367540100'",  // the column keeps text until it is rebuilt
            "right-open|1367404200|''",
            // Another length, read as the date texts are read.
            "stamp|1367388000|''"}));
    EXPECT_TRUE(log.contains("3 transaction dates could not be read"));
}

// MARK: - The whole run

// The fixture at version 31 migrates to version 41 with the layout of the version-41 fixture;
// every transaction is kept, the account tables are one, and every cash and credit account's
// balance is what its rows give by a plain SQL sum.
TEST_F(DatabaseMigrations31to39Test, TheFixtureMigratesToTheVersion41Layout) {
    open(LegacyProfileFixture31::Sizes{400, 12, 3, "+0300"});
    const std::string transactions = value("SELECT COUNT(*) FROM transactions");
    EXPECT_FALSE(updater_->checkDatabaseVersion());
    EXPECT_EQ(updater_->version(), 41);

    const fs::path folder = root() / "reference41";
    fs::create_directories(folder);
    SQLiteConnectionPtr reference =
        LegacyProfileFixture31::create41(folder / "database.sql", LegacyProfileFixture31::Sizes{});
    ASSERT_TRUE(reference);
    EXPECT_EQ(tablesOf(*connection_), tablesOf(*reference));
    reference->closeWithError();

    EXPECT_EQ(value("SELECT COUNT(*) FROM transactions WHERE primaryKey GLOB 't[0-9]*'"), "400");
    EXPECT_GE(std::stoi(value("SELECT COUNT(*) FROM transactions")), std::stoi(transactions));
    EXPECT_EQ(value("SELECT COUNT(*) FROM transactions WHERE date IS NULL OR date NOT GLOB "
                    "'[0-9]*' OR date = '0'"),
              "0");
    const std::string live = " AND t.isDeleted = 0 AND t.transactionClassType IN (0, 3)";
    ASSERT_NE(value("SELECT COUNT(*) FROM balance WHERE balanceType = 0"), "0");
    for (const auto& row : rowsOf(*connection_,
                                  "SELECT b.primaryKey, b.sum FROM balance b WHERE b.balanceType "
                                  "= 0")) {
        SCOPED_TRACE(row[0]);
        const double rows = number(
            "SELECT (SELECT TOTAL(CASE WHEN t.transactionTypePrimaryKey IN ('" +
            std::string(kIncome) + "', '" + kSale + "', '09867C96-F234-4B34-8A3B-E907F087D318', '" +
            kOpening + "', '" + kAdjustment +
            "') THEN t.sum ELSE -t.sum END) FROM transactions t "
            "WHERE t.cashFlowPrimaryKey = '" +
            row[0] + "'" + live +
            ") + (SELECT "
            "TOTAL(t.secondSum) FROM transactions t WHERE t.transactionTypePrimaryKey = '" +
            kTransfer + "' AND t.secondCashFlowPrimaryKey = '" + row[0] + "'" + live + ")");
        // Rounded alike, the two differ by less than a cent.
        EXPECT_LT(std::fabs(rows - std::stod(row[1])), 0.01 + 1e-9);
    }
}

}  // namespace migrations_31_to_39_test
}  // namespace orv
