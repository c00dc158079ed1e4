#include "app/domain/ledger/demo/ScreenShotLogic.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/demo/testing/DemoLedger.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

using fnd::testing::utcSeconds;

constexpr const char* kCash = "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
constexpr const char* kSalary = "8d4b5e4c-863d-428d-9b93-5a5ad8888840";
// The built-in categories the ledger books on.
const std::vector<std::string> kFixedCategories = {
    "cf60f7fd-cdbf-4f19-b03c-ee2c923235a8", "193365d4-78cf-496d-a284-d7c35f231fd6",
    "6666c418-56f5-4292-8665-9a81a5b1449c", "8d4b5e4c-863d-428d-9b93-5a5ad8888840",
    "fafb9028-2f03-4312-9041-d6db75c36ee9", "b5258c36-215d-4e21-9aa8-16494cbd59bb",
    "e2c43930-592e-48cc-8ad5-b647e3124b99", "60dc2ed6-bb36-4878-8279-ceb5169b6794",
    "94c063a6-c762-4192-b218-1c55955339c7", "1f38ba72-a2a3-4de6-8817-301fcff6ed40",
    "533c5738-7a4c-4f35-a976-5fcc7d360f9f", "3be5737a-9845-4123-aad2-d79594a35f9f"};

class DemoLedgerFiguresTest : public testing::DemoLedgerTest {
protected:
    // An account's balance from its rows in plain SQL: registered, live rows; incomes,
    // opening balances and adjustments add, expenses and outgoing transfers take off,
    // incoming transfers add their second amount.
    double rowsBalance(const std::string& key) {
        return number(
            "SELECT COALESCE(SUM(CASE WHEN `cashFlowPrimaryKey` = ?1 THEN (CASE "
            "`transactionType` WHEN 0 THEN -`sum` WHEN 2 THEN -`sum` ELSE `sum` END) ELSE "
            "`secondSum` END), 0) FROM `transactions` WHERE `isDeleted` = 0 AND "
            "`transactionClassType` = 0 AND (`cashFlowPrimaryKey` = ?1 OR "
            "(`transactionType` = 2 AND `secondCashFlowPrimaryKey` = ?1))",
            {fnd::Value(key)});
    }
    double number(const std::string& sql, const std::vector<fnd::Value>& values = {}) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        double value = NAN;
        if (statement && statement->bindValues(values) == SQLITE_OK &&
            provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    std::string keyOfAccount(const std::string& name) {
        auto rows = testing::rowsOf(
            *provider, "SELECT `primaryKey` FROM `balance` WHERE `name` = '" + name + "'");
        return rows.size() == 1 ? rows[0].substr(0, rows[0].size() - 1) : std::string();
    }
    // The account logic's balance of the account, recounted from the rows.
    double logicBalance(const std::string& key) {
        auto balances = provider->getLogic<BalanceLogic>();
        auto account = std::dynamic_pointer_cast<Balance>(balances->getObject(key));
        return account ? balances->getSumForObject(account, false) : NAN;
    }
    // The amounts of the month's plan lines (income and expense) that begin on the first of
    // the month in GMT and end on its last second, by the month's first day.
    double planSum(int year, int month, int isIncome) {
        const int nextYear = month == 12 ? year + 1 : year;
        const int nextMonth = month == 12 ? 1 : month + 1;
        return number(
            "SELECT COALESCE(SUM(`sum`), 0) FROM `planItem` WHERE `beginDate` = ? AND `endDate` = "
            "? "
            "AND `isIncome` = ?",
            {fnd::Value(int64_t(utcSeconds(year, month, 1))),
             fnd::Value(int64_t(utcSeconds(nextYear, nextMonth, 1)) - 1),
             fnd::Value(int64_t(isIncome))});
    }
    int64_t planLines(int year, int month) {
        return count("SELECT COUNT(*) FROM `planItem` WHERE `beginDate` = " +
                     std::to_string(int64_t(utcSeconds(year, month, 1))));
    }
    // Every key of the ledger's four tables with the journal entries, split lines and
    // repeat rules that hang on them.
    std::vector<std::string> ledgerKeys() {
        return testing::rowsOf(*provider,
                               "SELECT `primaryKey` FROM `transactions` UNION ALL SELECT "
                               "`primaryKey` FROM `planItem` UNION ALL SELECT `primaryKey` FROM "
                               "`balance` UNION ALL SELECT `primaryKey` FROM `category`");
    }
    // The rows of the tables the generator changes, in a form two states can be compared by.
    std::vector<std::string> ledgerRows() {
        std::vector<std::string> rows;
        for (const char* table : {"transactions", "planItem", "balance", "category",
                                  "splitTransaction", "periodicity", "sync", "currency"}) {
            for (const std::string& row : testing::rowsOf(
                     *provider, "SELECT * FROM `" + std::string(table) + "` ORDER BY 1")) {
                rows.push_back(std::string(table) + ": " + row);
            }
        }
        return rows;
    }
};

TEST_F(DemoLedgerFiguresTest, DefaultLedgerHoldsTheFiguresOfThePictures) {
    buildDemoLedger();
    EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1"), "EUR");
    // Weeks from Monday, as in the locale.
    EXPECT_EQ(OVCalendar::cachedCurrentCalendar()->firstWeekday(), 2);
    // The six accounts in the order made, with their kinds.
    EXPECT_EQ(
        testing::rowsOf(*provider,
                        "SELECT `name`, `balanceType`, `useReconcile`, `currencyKey` FROM "
                        "`balance` ORDER BY rowid"),
        (std::vector<std::string>{"Wallet|0|0|EUR|", "Checking|0|1|EUR|", "Credit card|1|0|EUR|",
                                  "Car|2|0|EUR|", "House|2|0|EUR|", "Mortgage|3|0|EUR|"}));
    // Balances as the account logic recounts them and as the rows add up.
    const std::string checking = keyOfAccount("Checking");
    ASSERT_FALSE(checking.empty());
    EXPECT_EQ(rowsBalance(kCash), 5800);
    EXPECT_EQ(logicBalance(kCash), 5800);
    EXPECT_EQ(rowsBalance(checking), 137500);
    EXPECT_EQ(logicBalance(checking), 137500);
    for (const auto& [name, balance] : std::vector<std::pair<std::string, double>>{
             {"Car", 20000}, {"House", 280000}, {"Mortgage", 115000}}) {
        EXPECT_EQ(rowsBalance(keyOfAccount(name)), balance) << name;
        EXPECT_EQ(logicBalance(keyOfAccount(name)), balance) << name;
    }
    // A card's figure as the account logic counts it: the transfer from Checking pays it off.
    EXPECT_EQ(logicBalance(keyOfAccount("Credit card")), 6600 - 500);
    // The checking adjustment is dated 0 and still counts.
    EXPECT_EQ(number("SELECT `date` FROM `transactions` WHERE `transactionType` = 8 AND "
                     "`cashFlowPrimaryKey` = ?",
                     {fnd::Value(checking)}),
              0);
    // Budgets: June's income is this month's expenses and the first income budget.
    EXPECT_EQ(planSum(2024, 6, 1), 21500);
    EXPECT_EQ(planSum(2024, 6, 0), 9500);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `isIncome` = 1"), 15);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `isIncome` = 0"), 8);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` p JOIN `periodicity` r ON "
                    "r.`primaryKey` = p.`periodicityPrimaryKey` WHERE r.`periodicityType` = 4 AND "
                    "r.`count` = 1 AND r.`isCustom` = 0 AND p.`currencyKey` = 'EUR'"),
              23);
    // The 25th: eight expenses on the cash account at 10:00 Berlin (08:00 GMT).
    const std::string on25th =
        " FROM `transactions` WHERE `transactionClassType` = 0 AND "
        "`transactionType` = 0 AND `date` = " +
        std::to_string(int64_t(utcSeconds(2024, 6, 25, 8)));
    EXPECT_EQ(count("SELECT COUNT(*)" + on25th), 8);
    EXPECT_EQ(count("SELECT SUM(`sum`)" + on25th), 4605);
    // Fifteen days of the month with an expense of 0 at 10:30 (the 25th's last one is 0 too),
    // five planned rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND "
                    "`sum` = 0 AND `transactionType` = 0 AND `date` % 3600 = 1800"),
              15);
    EXPECT_EQ(testing::rowsOf(*provider,
                              "SELECT CAST(`date` AS INTEGER), `sum`, `transactionType` FROM "
                              "`transactions` WHERE "
                              "`transactionClassType` = 1 ORDER BY `date`"),
              (std::vector<std::string>{
                  std::to_string(int64_t(utcSeconds(2024, 6, 26, 8, 30))) + "|80.0|0|",
                  std::to_string(int64_t(utcSeconds(2024, 6, 27, 9, 30))) + "|500.0|0|",
                  std::to_string(int64_t(utcSeconds(2024, 6, 27, 10, 30))) + "|5000.0|1|",
                  std::to_string(int64_t(utcSeconds(2024, 6, 28, 8, 30))) + "|580.0|0|",
                  std::to_string(int64_t(utcSeconds(2024, 6, 28, 9, 30))) + "|1600.0|0|"}));
    // Every transaction but the transfer and the system rows has one split line of its sum.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` t WHERE `transactionType` IN (0, 1) AND "
                    "(SELECT COUNT(*) FROM `splitTransaction` s WHERE s.`transactionsPrimaryKey` "
                    "= t.`primaryKey` AND s.`sum` = t.`sum`) <> 1"),
              0);
}

TEST_F(DemoLedgerFiguresTest, TheFixedCategoriesComeWithTheDefaultTree) {
    const std::optional<std::filesystem::path> path =
        fnd::Bundle::mainBundle().pathForResource("OVCategories", "json");
    ASSERT_TRUE(path);
    std::ifstream file(*path);
    std::stringstream content;
    content << file.rdbuf();
    for (const std::string& key : kFixedCategories) {
        EXPECT_NE(content.str().find("\"" + key + "\""), std::string::npos) << key;
    }
    buildDemoLedger();
    for (const std::string& key : kFixedCategories) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `primaryKey` = '" + key + "'"), 1)
            << key;
    }
    EXPECT_EQ(count("SELECT `flowType` FROM `category` WHERE `primaryKey` = '" +
                    std::string(kSalary) + "'"),
              1);
}

// One ledger per locale and interface language: the currency's factor scales every amount,
// the language names the accounts.
TEST_F(DemoLedgerFiguresTest, LocaleScalesTheAmountsAndLanguageNamesTheAccounts) {
    struct Case {
        std::string locale;
        std::string language;
        std::string currency;
        double factor;
        std::string checking;
        std::string house;
    };
    const std::map<std::string, std::string> russian = {{"CategoryOutcome_Home", "Дом"}};
    const std::map<std::string, std::string> german = {{"CategoryOutcome_Home", "Haus"}};
    const Case cases[] = {
        {"de_DE", "en", "EUR", 1, "Checking", "House"},
        {"ja_JP", "en-GB", "JPY", 100, "Checking", "House"},
        {"ru_RU", "ru", "RUB", 25, "Счет в банке", "Дом"},
        {"de_DE", "de", "EUR", 1, "Citibank", "Haus"},
        {"de_CH", "EN", "CHF", 1, "Checking", "House"},
        {"ko_KR", "x", "KRW", 1000, "Citibank", "Home"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.locale + " " + each.language);
        testing::DemoLedgerCase demo;
        demo.locale = each.locale;
        demo.language = each.language;
        demo.texts = each.language == "ru"   ? russian
                     : each.language == "de" ? german
                                             : decltype(german){};
        buildDemoLedger(demo);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1"), each.currency);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM `balance` WHERE `currencyKey` = '" + each.currency + "'"),
            6);
        const std::string checking = keyOfAccount(each.checking);
        ASSERT_FALSE(checking.empty());
        EXPECT_FALSE(keyOfAccount(each.house).empty());
        EXPECT_EQ(rowsBalance(kCash), 5800 * each.factor);
        EXPECT_EQ(logicBalance(kCash), 5800 * each.factor);
        EXPECT_EQ(rowsBalance(checking), 137500 * each.factor);
        EXPECT_EQ(logicBalance(checking), 137500 * each.factor);
        EXPECT_EQ(planSum(2024, 6, 1), 21500 * each.factor);
        EXPECT_EQ(planSum(2024, 6, 0), 9500 * each.factor);
        EXPECT_EQ(planSum(2023, 10, 1), 12000 * each.factor);
        EXPECT_EQ(planSum(2024, 12, 1), 10400 * each.factor);
        // One income line a month from October to December, and June's nine.
        for (int month = 10; month <= 12; ++month) {
            EXPECT_EQ(planLines(2023, month), 1) << month;
            EXPECT_EQ(planLines(2024, month), 1) << month;
        }
        for (int month = 1; month <= 9; ++month) {
            EXPECT_EQ(planLines(2024, month), month == 6 ? 9 : 1) << month;
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 23);
    }
}

TEST_F(DemoLedgerFiguresTest, FactorsByCurrencyCode) {
    const std::pair<const char*, double> factors[] = {
        {"USD", 1},     {"SAR", 1},  {"EUR", 1},   {"DKK", 3},   {"PLN", 3},    {"BRL", 3},
        {"MYR", 2},     {"TRY", 2},  {"CNY", 5},   {"HKD", 5},   {"UAH", 10},   {"INR", 25},
        {"RUB", 25},    {"THB", 25}, {"JPY", 100}, {"HUF", 250}, {"KRW", 1000}, {"IDR", 5000},
        {"VND", 10000}, {"CHF", 1},  {"", 1},      {"jpy", 1}};
    for (const auto& [code, factor] : factors) {
        EXPECT_EQ(ScreenShotLogic::coefByCurrency(code), factor) << code;
    }
}

TEST_F(DemoLedgerFiguresTest, NamesFollowTheFirstTwoLettersOfTheLanguage) {
    struct Case {
        std::string language;
        std::string checking;
        std::string house;
    };
    const Case cases[] = {
        {"en", "Checking", "House"},      {"en-GB", "Checking", "House"},
        {"EN_us", "Checking", "House"},   {"ru", "Счет в банке", "Дом"},
        {"Ru-RU", "Счет в банке", "Дом"}, {"de", "Citibank", "Дом"},
        {"e", "Citibank", "Дом"},         {"", "Citibank", "Дом"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.language);
        testing::DemoLedgerCase demo;
        demo.language = each.language;
        demo.texts = {{"CategoryOutcome_Home", "Дом"}};
        setCase(demo);
        EXPECT_EQ(ScreenShotLogic::nameOfBalanceChecking(), each.checking);
        EXPECT_EQ(ScreenShotLogic::nameOfBalanceHouse(), each.house);
    }
}

// Budgets count months from the first of this month: on the 31st, a month back is the month
// before, never this month again.
TEST_F(DemoLedgerFiguresTest, BudgetMonthsCountFromTheFirstOfThisMonth) {
    struct Case {
        int day[3];
        int32_t offset;
        int month[2];
    };
    const Case cases[] = {
        {{2024, 6, 27}, 0, {2024, 6}},   {{2024, 6, 27}, -1, {2024, 5}},
        {{2024, 6, 27}, 6, {2024, 12}},  {{2024, 6, 27}, -8, {2023, 10}},
        {{2024, 3, 31}, -1, {2024, 2}},  {{2024, 3, 31}, 0, {2024, 3}},
        {{2024, 3, 31}, 1, {2024, 4}},   {{2024, 1, 31}, 1, {2024, 2}},
        {{2024, 10, 31}, -8, {2024, 2}}, {{2024, 12, 31}, 2, {2025, 2}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.day[1]) + "/" + std::to_string(each.day[2]) + " " +
                     std::to_string(each.offset));
        testing::DemoLedgerCase demo;
        demo.year = each.day[0];
        demo.month = each.day[1];
        demo.day = each.day[2];
        setCase(demo);
        ASSERT_EQ(exec("DELETE FROM `planItem`"), SQLITE_DONE);
        ASSERT_TRUE(
            ScreenShotLogic::addBudgetWithMonthOffset(*provider, each.offset, kSalary, 10).ok());
        const int nextYear = each.month[1] == 12 ? each.month[0] + 1 : each.month[0];
        const int nextMonth = each.month[1] == 12 ? 1 : each.month[1] + 1;
        EXPECT_EQ(testing::rowsOf(*provider,
                                  "SELECT CAST(`beginDate` AS INTEGER), CAST(`endDate` "
                                  "AS INTEGER), `isIncome` FROM `planItem`"),
                  (std::vector<std::string>{
                      std::to_string(int64_t(utcSeconds(each.month[0], each.month[1], 1))) + "|" +
                      std::to_string(int64_t(utcSeconds(nextYear, nextMonth, 1)) - 1) + "|1|"}));
    }
}

// On 31 March the incomes fall on the same day of earlier months, clamped to their ends, and
// the budgets run from October to September.
TEST_F(DemoLedgerFiguresTest, LedgerOfTheLastDayOfMarch) {
    testing::DemoLedgerCase demo;
    demo.month = 3;
    demo.day = 31;
    buildDemoLedger(demo);
    // 10:30 Berlin: 09:30 GMT in winter, 08:30 from the last Sunday of March.
    const std::vector<std::string> incomes =
        testing::rowsOf(*provider,
                        "SELECT CAST(`date` AS INTEGER), `sum` FROM `transactions` WHERE "
                        "`transactionClassType` = 0 AND `transactionType` = 1 AND "
                        "`cashFlowPrimaryKey` = '" +
                            std::string(kCash) + "' ORDER BY `date`");
    EXPECT_EQ(incomes, (std::vector<std::string>{
                           std::to_string(int64_t(utcSeconds(2023, 8, 31, 8, 30))) + "|11100.0|",
                           std::to_string(int64_t(utcSeconds(2023, 9, 30, 8, 30))) + "|11100.0|",
                           std::to_string(int64_t(utcSeconds(2023, 10, 31, 9, 30))) + "|14500.0|",
                           std::to_string(int64_t(utcSeconds(2023, 11, 30, 9, 30))) + "|12000.0|",
                           std::to_string(int64_t(utcSeconds(2023, 12, 31, 9, 30))) + "|10600.0|",
                           std::to_string(int64_t(utcSeconds(2024, 1, 31, 9, 30))) + "|11000.0|",
                           std::to_string(int64_t(utcSeconds(2024, 2, 29, 9, 30))) + "|10300.0|"}));
    EXPECT_EQ(planSum(2024, 3, 1), 21500);
    EXPECT_EQ(planSum(2024, 2, 1), 10000);
    EXPECT_EQ(planSum(2023, 7, 1), 12000);
    EXPECT_EQ(planSum(2024, 9, 1), 10400);
    EXPECT_EQ(planLines(2024, 3), 9);
    EXPECT_EQ(rowsBalance(kCash), 5800);
}

// A second run replaces the first whole: the rows, their split lines, repeat rules and journal
// entries, and what the logic objects held of them.
TEST_F(DemoLedgerFiguresTest, SecondRunLeavesNothingOfTheFirst) {
    buildDemoLedger();
    const std::vector<std::string> firstKeys = ledgerKeys();
    const int64_t unjournaledCategories = count(
        "SELECT COUNT(*) FROM `category` WHERE `primaryKey` NOT IN (SELECT `itemId` FROM "
        "`sync`)");
    const int64_t lines = count("SELECT COUNT(*) FROM `splitTransaction`");
    const int64_t rules = count("SELECT COUNT(*) FROM `periodicity`");
    const int64_t entries = journalRows();
    auto balances = provider->getLogic<BalanceLogic>();
    auto categories = provider->getLogic<CategoryLogic>();
    const std::string checking = keyOfAccount("Checking");
    auto heldChecking = std::dynamic_pointer_cast<Balance>(balances->getObject(checking));
    ASSERT_TRUE(heldChecking);
    auto heldCash = balances->sharedAccount(kCash);
    ASSERT_TRUE(heldCash);
    heldCash->setSum(1);
    ASSERT_TRUE(categories->getCategory(kSalary));
    // A category of the user's, cached by the logic, goes too.
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES ('mine', "
                   "'Mine', 2)"),
              SQLITE_DONE);
    ASSERT_TRUE(categories->getCategory("mine"));

    buildDemoLedger();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction`"), lines);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"), rules);
    EXPECT_EQ(journalRows(), entries);
    // The entries of the first ledger's rows went with them; the fixed keys of the default
    // tree and of the first account are made again, with entries of their own.
    const std::vector<std::string> secondKeys = ledgerKeys();
    const std::set<std::string> remade(secondKeys.begin(), secondKeys.end());
    int64_t gone = 0;
    for (const std::string& key : firstKeys) {
        if (remade.count(key) != 0) {
            continue;
        }
        ++gone;
        const std::string bare = key.substr(0, key.size() - 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + bare + "'"), 0) << bare;
    }
    EXPECT_GT(gone, 60);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` NOT IN "
                    "(SELECT `primaryKey` FROM `transactions`)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity` WHERE `primaryKey` NOT IN (SELECT "
                    "`periodicityPrimaryKey` FROM `transactions` UNION SELECT "
                    "`periodicityPrimaryKey` FROM `planItem`)"),
              0);
    // Every row of the new ledger is journaled (but the hidden import categories, which never
    // are).
    for (const char* table : {"transactions", "planItem", "balance"}) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM `" + std::string(table) +
                        "` WHERE `primaryKey` NOT IN (SELECT `itemId` FROM `sync`)"),
                  0)
            << table;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `primaryKey` NOT IN (SELECT `itemId` "
                    "FROM `sync`)"),
              unjournaledCategories);
    // The logic objects answer the new rows only.
    EXPECT_FALSE(balances->getObject(checking));
    EXPECT_FALSE(categories->getCategory("mine"));
    EXPECT_NE(balances->sharedAccount(kCash), heldCash);
    EXPECT_EQ(logicBalance(kCash), 5800);
    EXPECT_EQ(rowsBalance(kCash), 5800);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `balance`"), 6);
}

// The refills never meet what the logic objects held of the removed rows: the profile is
// reopened between the deletes and the first refill.
TEST_F(DemoLedgerFiguresTest, RefillsSeeNothingOfTheRemovedRows) {
    buildDemoLedger();
    auto balances = provider->getLogic<BalanceLogic>();
    auto categories = provider->getLogic<CategoryLogic>();
    const std::string checking = keyOfAccount("Checking");
    ASSERT_TRUE(balances->getObject(checking));
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES ('mine', "
                   "'Mine', 2)"),
              SQLITE_DONE);
    ASSERT_TRUE(categories->getCategory("mine"));
    auto heldCash = balances->sharedAccount(kCash);
    ASSERT_TRUE(heldCash);

    // The first transaction the refills add looks at what the logic objects answer.
    std::vector<std::string> seen;
    const TransactionWriteHooks saved = TransactionLogic::writeHooks();
    TransactionWriteHooks probe = saved;
    probe.reminderAdded = [&](TransactionLogic&, const std::shared_ptr<Transaction>&) {
        if (seen.empty()) {
            seen.push_back(std::string("checking ") +
                           (balances->getObject(checking) ? "held" : "gone"));
            seen.push_back(std::string("category ") +
                           (categories->getCategory("mine") ? "held" : "gone"));
            seen.push_back(std::string("cash record ") +
                           (balances->sharedAccount(kCash) == heldCash ? "held" : "new"));
        }
    };
    TransactionLogic::setWriteHooks(probe);
    buildDemoLedger();
    TransactionLogic::setWriteHooks(saved);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"checking gone", "category gone", "cash record new"}));
}

// The generator is whole-profile work: the update lock and the queue's hold span every write.
TEST_F(DemoLedgerFiguresTest, RunsUnderTheUpdateLockWithTheQueueHeld) {
    buildDemoLedger();
    const std::string firstChecking = keyOfAccount("Checking");
    std::vector<std::string> seen;
    queue->onHold = [&](bool raised) {
        const bool lockFree = std::async(std::launch::async, [this] {
                                  const bool taken = profiles->lockUpdates().try_lock();
                                  if (taken) {
                                      profiles->lockUpdates().unlock();
                                  }
                                  return taken;
                              }).get();
        seen.push_back(std::string(raised ? "raised" : "released") +
                       (lockFree ? " unlocked" : " locked") + " first ledger " +
                       std::to_string(count("SELECT COUNT(*) FROM `balance` WHERE "
                                            "`primaryKey` = '" +
                                            firstChecking + "'")) +
                       " planItems " + std::to_string(count("SELECT COUNT(*) FROM `planItem`")));
    };
    queue->raised = 0;
    buildDemoLedger();
    EXPECT_EQ(seen, (std::vector<std::string>{"raised locked first ledger 1 planItems 23",
                                              "released locked first ledger 0 planItems 23"}));
    EXPECT_EQ(queue->holds, 0);
    EXPECT_TRUE(profiles->lockUpdates().try_lock());
    profiles->lockUpdates().unlock();
}

// A profile that syncs is left alone: the deletes would not reach the other devices.
TEST_F(DemoLedgerFiguresTest, ProfileThatSyncsIsRefused) {
    buildDemoLedger();
    const std::vector<std::string> before = ledgerRows();
    queue->raised = 0;

    profiles->systemInfo()->setUseiCloud(true);
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(ledgerRows(), before);

    profiles->systemInfo()->setUseiCloud(false);
    ScreenShotLogic::setCloudSessionSyncing([] { return true; });
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(ledgerRows(), before);
    EXPECT_EQ(queue->raised, 0);

    // A session that does not sync this profile lets it run.
    ScreenShotLogic::setCloudSessionSyncing([] { return false; });
    EXPECT_TRUE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
}

// The first write that fails ends the run with false; the profile is reopened on its rows.
TEST_F(DemoLedgerFiguresTest, FailedWriteAnswersFalse) {
    buildDemoLedger();
    const std::vector<std::string> before = ledgerRows();
    // A delete that fails leaves the former ledger whole.
    failWritesTo("balance", "DELETE");
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(ledgerRows(), before);
    EXPECT_EQ(queue->holds, 0);
    allowWritesTo("balance", "DELETE");

    // A refill that fails halfway: no plan line could be written.
    failWritesTo("planItem");
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM `transactions`"), 0);
    EXPECT_EQ(queue->holds, 0);
    EXPECT_TRUE(profiles->lockUpdates().try_lock());
    profiles->lockUpdates().unlock();
    // Reopened: the logic objects answer the rows as they stand.
    auto balances = provider->getLogic<BalanceLogic>();
    EXPECT_TRUE(balances->getObject(kCash));
    EXPECT_EQ(logicBalance(kCash), rowsBalance(kCash));
    allowWritesTo("planItem");

    failWritesTo("transactions");
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    allowWritesTo("transactions");
    EXPECT_TRUE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(rowsBalance(kCash), 5800);
}

// Without a profile list, or an open profile, there is nothing to fill.
TEST_F(DemoLedgerFiguresTest, NoSharedProfileListAnswersFalse) {
    ASSERT_FALSE(AccountDataProvider::sharedProvider());
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots());
    EXPECT_EQ(queue->raised, 0);
}

TEST_F(DemoLedgerFiguresTest, NoOpenProfileAnswersFalse) {
    profiles->setDataProvider(nullptr);
    EXPECT_FALSE(ScreenShotLogic::generateDataForHelpScreenshots(*profiles));
    EXPECT_EQ(queue->raised, 0);
}

}  // namespace
}  // namespace orv
