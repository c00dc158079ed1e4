/*
 * Checks the report arrays against ledger rows written straight into the tables, with expected
 * sums worked out by hand. The first fixture sets up accounts, categories and transactions, then
 * asks `categories` for cash-flow series, plan lines and quick-pick lists; the second, near the
 * end, does the same for the budget report's records. Many tests run a table of named cases
 * through one call and print the case name on failure. The report colour and the report accounts
 * come from shared hooks, which are installed before a series is requested and cleared again in
 * TearDown.
 */
#include "app/domain/ledger/budgets/CategoryReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryReportHooks.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/domain/ledger/budgets/testing/ReportTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/testing/DeviceScope.h"

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;

// Rows written straight into the tables (Berlin, 10 March 2025), so that each series is
// checked against the stored columns it reads.
class CategoryReportsTest : public testing::ReportSettingsTest {
protected:
    // A failed ASSERT in the base SetUp only returns from that function, so the check for a fatal
    // failure has to come before the lines that use the database. The `cash` account must already
    // exist by then, since the UPDATE changes nothing when no row has that key.
    void SetUp() override {
        ReportSettingsTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The series test compares each point's colour with exactly this value, which shows that
        // the colour comes from the hook.
        CategoryReportHooks::setReportRedColor([] { return fnd::Color{0.5, 0, 0, 1}; });
        sql("UPDATE `balance` SET `balanceType` = 0 WHERE `primaryKey` = 'cash'");
    }
    // The hooks outlive a single test. One test installs a lambda that captures the fixture, so
    // both hooks are cleared before the base takes down what the lambda uses; otherwise a later
    // test could call into a destroyed object.
    void TearDown() override {
        CategoryReportHooks::setReportRedColor(nullptr);
        CategoryReportHooks::setReportAccounts(nullptr);
        ReportSettingsTest::TearDown();
    }

    // Creates the account in euros first and sets its type with a separate UPDATE, so the key has
    // to be new. The type matters because opening balances and debt movements are counted by the
    // kind of account they touch.
    void typedAccount(const std::string& key, int32_t balanceType) {
        account(key, "EUR");
        sql("UPDATE `balance` SET `balanceType` = " + std::to_string(balanceType) +
            " WHERE `primaryKey` = " + quoted(key));
    }

    // One stored transaction, with defaults for a plain, uncleared expense of 10 from `cash`. As
    // the tests use them, types are 0 expense, 1 income, 2 transfer, 5 new debt, 6 debt payment
    // and 7 opening balance; `classType` 1 marks a planned row and a filled `plan` marks a plan's
    // occurrence. Designated initialisers must follow the declaration order, so moving a field
    // breaks the calls that name it.
    struct Row {
        std::string key;
        fnd::Date date;
        int type = 0;
        double sum = 10;
        std::string cashFlow = "cash";
        std::string second = "";
        double secondSum = 0;
        std::string liabilities = "";
        double principal = 0;
        double extraPayment = 0;
        int classType = 0;
        int cleared = 0;
        std::string payee = "";
        std::string plan = "";
    };
    // Stores the transaction and then its split lines. The line sums aren't checked against `sum`,
    // and without lines the transaction has no split rows at all. A failed ASSERT here leaves only
    // this method, so the calling test goes on.
    void insert(const Row& r, const std::vector<Line>& lines = {}) {
        ASSERT_EQ(
            provider->executeSQL(
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
                "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `secondSum`, "
                "`liabilitiesPrimaryKey`, `principal`, `extraPayment`, `transactionClassType`, "
                "`isCleared`, `payeePrimaryKey`, `planPrimaryKey`, `isDeleted`) VALUES (?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                {fnd::Value(r.key), fnd::Value(r.sum),
                 fnd::Value(int64_t(r.date.timeIntervalSince1970())), fnd::Value(int64_t(r.type)),
                 fnd::Value(r.cashFlow), fnd::Value(r.second), fnd::Value(r.secondSum),
                 fnd::Value(r.liabilities), fnd::Value(r.principal), fnd::Value(r.extraPayment),
                 fnd::Value(int64_t(r.classType)), fnd::Value(int64_t(r.cleared)),
                 fnd::Value(r.payee), fnd::Value(r.plan)}),
            SQLITE_DONE);
        int index = 0;
        for (const auto& line : lines) {
            // No columns are named, so the five values must match the table's column order: line
            // key, transaction key, category, sum, position. The line key joins the transaction
            // key and the index, so the two lines of `shop` become `shop.0` and `shop.1`.
            ASSERT_EQ(provider->executeSQL("INSERT INTO `splitTransaction` VALUES(?, ?, ?, ?, ?)",
                                           {fnd::Value(r.key + "." + std::to_string(index)),
                                            fnd::Value(r.key), fnd::Value(line.category),
                                            fnd::Value(line.sum), fnd::Value(int64_t(index))}),
                      SQLITE_DONE);
            ++index;
        }
    }

    // Gives null when the logic returns nothing for the key or an object that isn't a `Balance`,
    // so the account has to be stored first.
    std::shared_ptr<Balance> accountOf(const std::string& key) {
        auto accounts = provider->getLogic<BalanceLogic>();
        return std::dynamic_pointer_cast<Balance>(accounts->getObject(key));
    }

    // A series from zero with the given filter's other fields.
    std::vector<BudgetReportItemPtr> series(fnd::Date from, fnd::Date to,
                                            CategoryLogic::CashFlowGraphFilter filter) {
        // The filter is passed on unchanged. The start from zero is the default of
        // `startFromZeroValue`, and a caller that sets it to false gets a series from the balance.
        return categories->getArrayForCashFlowGraphFrom(from, to, filter);
    }
    // Keeps the list's order, because the quick-pick tests check the ranking as well as the
    // content. The expected lists can hold keys, since `category()` gives a category its key as
    // its name.
    static std::vector<std::string> names(const CategoryLogic::List& list) {
        std::vector<std::string> result;
        for (const auto& category : list) {
            result.push_back(category->name());
        }
        return result;
    }
};

// With no rows stored, only the division into periods can differ between the cases. The month case
// shows that starts are counted from the first date and not chained: stepping on from 28 February
// would give 28 March, while the expected start is 31 March.
TEST_F(CategoryReportsTest, SeriesWithoutTransactionsHasOnePointPerPeriodAtTheStartingValue) {
    struct Case {
        const char* name;
        int32_t period;
        fnd::Date from, to;
        std::vector<fnd::Date> starts;
        fnd::Date lastEnd;
    };
    const std::vector<Case> cases = {
        {"days",
         CategoryLogic::kCashFlowDay,
         berlin(2025, 3, 1),
         berlin(2025, 3, 3, 23, 59, 59),
         {berlin(2025, 3, 1), berlin(2025, 3, 2), berlin(2025, 3, 3)},
         berlin(2025, 3, 3, 23, 59, 59)},
        // Across the change to summer time on 30 March: days stay calendar days.
        {"days over the clock change",
         CategoryLogic::kCashFlowDay,
         berlin(2025, 3, 29),
         berlin(2025, 3, 31),
         {berlin(2025, 3, 29), berlin(2025, 3, 30), berlin(2025, 3, 31)},
         berlin(2025, 3, 31, 23, 59, 59)},
        {"weeks",
         CategoryLogic::kCashFlowWeek,
         berlin(2025, 3, 1),
         berlin(2025, 3, 14),
         {berlin(2025, 3, 1), berlin(2025, 3, 8)},
         berlin(2025, 3, 14, 23, 59, 59)},
        // From the 31st: each period ends the day before the same day of the next month (the
        // month's last day standing in), and the last one at the series end.
        {"months from the 31st",
         CategoryLogic::kCashFlowMonth,
         berlin(2025, 1, 31),
         berlin(2025, 5, 15),
         {berlin(2025, 1, 31), berlin(2025, 2, 28), berlin(2025, 3, 31), berlin(2025, 4, 30)},
         berlin(2025, 5, 15, 23, 59, 59)},
    };
    for (const auto& c : cases) {
        CategoryLogic::CashFlowGraphFilter filter;
        filter.filtrPeriod = c.period;
        const auto points = series(c.from, c.to, filter);
        ASSERT_EQ(points.size(), c.starts.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i]->date(), c.starts[i]) << c.name << " " << i;
            // Neighbouring periods leave no gap and no overlap: each ends one second before the
            // next begins. Comparing with the next start instead of adding 86400 seconds keeps
            // this true for 30 March, which has only 23 hours in Berlin.
            if (i + 1 < points.size()) {
                EXPECT_EQ(points[i]->endDate().timeIntervalSince1970(),
                          c.starts[i + 1].timeIntervalSince1970() - 1)
                    << c.name << " " << i;
            }
            EXPECT_TRUE(points[i]->isFilled());
            EXPECT_EQ(points[i]->value(), 0);
            EXPECT_EQ(points[i]->color(), (fnd::Color{0.5, 0, 0, 1}));
            ASSERT_TRUE(points[i]->currency());
            EXPECT_EQ(points[i]->currency()->primaryKey(), "EUR");
        }
        // The last period runs to the end of its day even when `to` is given as midnight, as in
        // the clock-change, week and month cases.
        EXPECT_EQ(points.back()->endDate(), c.lastEnd) << c.name;
    }

    // Without a period: months from 61 days (in seconds) on, else days.
    CategoryLogic::CashFlowGraphFilter automatic;
    // From 1 April to 31 May at midnight is 60 days, below the limit, so there is a point for each
    // day with both ends counted: 30 + 31 = 61. One day more reaches exactly 61 days and switches
    // to months starting on 1 April, 1 May and 1 June.
    EXPECT_EQ(series(berlin(2025, 4, 1), berlin(2025, 5, 31), automatic).size(), 61u);
    EXPECT_EQ(series(berlin(2025, 4, 1), berlin(2025, 6, 1), automatic).size(), 3u);

    // From the balance at the start: every point keeps it.
    insert({.key = "open", .date = berlin(2025, 2, 1), .type = 7, .sum = 250});
    CategoryLogic::CashFlowGraphFilter fromBalance;
    fromBalance.filtrPeriod = CategoryLogic::kCashFlowDay;
    // The opening balance of 1 February lies before the range, so it can reach the points only as
    // the starting value. From zero, the same series would stay at 0.
    fromBalance.startFromZeroValue = false;
    for (const auto& point : series(berlin(2025, 3, 1), berlin(2025, 3, 2), fromBalance)) {
        EXPECT_DOUBLE_EQ(point->value(), 250);
    }
}

TEST_F(CategoryReportsTest, NextPeriodStartOfEachCode) {
    struct Case {
        const char* name;
        int32_t period;
        fnd::Date begin, end, expected;
    };
    // Lies far before the other dates in the table, so a fallback returned by mistake for a known
    // code can't pass as a right answer.
    const fnd::Date fallback = berlin(2000, 1, 1);
    const std::vector<Case> cases = {
        {"day", CategoryLogic::kCashFlowDay, berlin(2025, 3, 10, 15), berlin(2025, 12, 31),
         berlin(2025, 3, 11)},
        {"week", CategoryLogic::kCashFlowWeek, berlin(2025, 3, 10, 15), berlin(2025, 12, 31),
         berlin(2025, 3, 17)},
        {"month", CategoryLogic::kCashFlowMonth, berlin(2025, 3, 10), berlin(2025, 12, 31),
         berlin(2025, 4, 10)},
        {"month from the 31st", CategoryLogic::kCashFlowMonth, berlin(2025, 1, 31),
         berlin(2025, 12, 31), berlin(2025, 2, 28)},
        {"month cut by the end", CategoryLogic::kCashFlowMonth, berlin(2025, 3, 10),
         berlin(2025, 3, 20, 12), berlin(2025, 3, 21)},
        {"unknown code", 9, berlin(2025, 3, 10), berlin(2025, 12, 31), fallback},
    };
    // The begin time of 15:00 in the day and week cases shows that the result is cut to midnight.
    // For the month cut by the end, 10 April would come next, but the period may not outlast 20
    // March, so the next start is midnight on 21 March.
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryLogic::endDateX(fallback, c.end, c.begin, c.period), c.expected)
            << c.name;
    }
    // No other period is defined: such a series has no points.
    CategoryLogic::CashFlowGraphFilter filter;
    filter.filtrPeriod = 9;
    EXPECT_TRUE(series(berlin(2025, 3, 1), berlin(2025, 3, 3), filter).empty());
}

TEST_F(CategoryReportsTest, SeriesIsCumulativeAndCountsEachTypeOnItsSide) {
    typedAccount("card", Balance::kCreditCard);
    category("food", 2);
    category("salary", 1);
    insert({.key = "pay", .date = berlin(2025, 3, 1, 9), .type = 1, .sum = 100}, {{"salary", 100}});
    // Two split lines, two rows: each counts its own share.
    insert({.key = "shop", .date = berlin(2025, 3, 2, 18), .type = 0, .sum = 30},
           {{"food", 10}, {"food", 20}});
    // An opening balance of a card counts as outcome, of a cash account as income.
    insert({.key = "cardOpen",
            .date = berlin(2025, 3, 2, 19),
            .type = 7,
            .sum = 5,
            .cashFlow = "card"});
    insert({.key = "cashOpen", .date = berlin(2025, 3, 3, 8), .type = 7, .sum = 7});
    // Amounts count in the default currency: 125 dollars at 1.25 are 100 euros.
    account("dollars", "USD");
    insert({.key = "dollarPay",
            .date = berlin(2025, 3, 3, 9),
            .type = 1,
            .sum = 125,
            .cashFlow = "dollars"});
    // Planned, and outside the range: not counted.
    insert({.key = "planned", .date = berlin(2025, 3, 2), .type = 0, .sum = 1000, .classType = 1});
    // The range ends on 3 March at 23:59:59, so this row falls one second after it. Its sum of
    // 1000, like that of the planned row, is large enough to stand out in the totals if it were
    // counted.
    insert({.key = "late", .date = berlin(2025, 3, 4), .type = 0, .sum = 1000});

    CategoryLogic::CashFlowGraphFilter filter;
    filter.filtrPeriod = CategoryLogic::kCashFlowDay;
    const auto points = series(berlin(2025, 3, 1), berlin(2025, 3, 3, 23, 59, 59), filter);
    struct Expected {
        double income, outcome;
    };
    // Totals since the first day. Day 1 brings in 100; day 2 takes out 10 + 20 for the shop and 5
    // for the card's opening balance; day 3 adds 7 and the converted 100, giving 207. Counting the
    // whole shop sum once per split line would make the outcome 65 instead of 35.
    const std::vector<Expected> expected = {{100, 0}, {100, 35}, {207, 35}};
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i]->factIncomeSum(), expected[i].income) << i;
        EXPECT_DOUBLE_EQ(points[i]->factOutcomeSum(), expected[i].outcome) << i;
        EXPECT_DOUBLE_EQ(points[i]->factSum(), expected[i].income - expected[i].outcome) << i;
        EXPECT_DOUBLE_EQ(points[i]->value(), expected[i].income - expected[i].outcome) << i;
    }

    // Each period on its own, with the plan of its days: an expense plan of 31 for March is 1
    // a day.
    plan("march", "food", 31, globalDay(2025, 3, 1), testing::globalDayEnd(2025, 3, 31));
    // Takes the running totals just computed and gives each period its own share again, so the
    // points must be in date order. The third day's income is 207 - 100 = 107 and its outcome 35 -
    // 35 = 0.
    const auto periods = categories->getArrayForCashFlowGraphFromAccumulativeFromArray(
        points, berlin(2025, 3, 1), berlin(2025, 3, 3));
    const std::vector<Expected> own = {{100, 0}, {0, 35}, {107, 0}};
    ASSERT_EQ(periods.size(), own.size());
    for (size_t i = 0; i < periods.size(); ++i) {
        EXPECT_EQ(periods[i]->date(), points[i]->date());
        EXPECT_EQ(periods[i]->endDate(), points[i]->endDate());
        EXPECT_DOUBLE_EQ(periods[i]->factIncomeSum(), own[i].income) << i;
        EXPECT_DOUBLE_EQ(periods[i]->factOutcomeSum(), own[i].outcome) << i;
        // The daily plan is a share of the month's amount, 31 over 31 days, so a small rounding
        // difference is allowed here.
        EXPECT_NEAR(periods[i]->planOutcomeSum(), 1, 1e-9) << i;
        EXPECT_DOUBLE_EQ(periods[i]->planIncomeSum(), 0) << i;
    }
}

// A transfer or debt movement is one row with two sides, and each side counts only if its own
// account is in the filter. The expected sums therefore add up: `cash` and `loan` alone give 40 +
// 55 income and 110 + 40 outcome, which are the 95 and 150 of the case with both.
TEST_F(CategoryReportsTest, AccountFiltersCountOnlyTheFilteredSidesOfTransfersAndDebts) {
    typedAccount("savings", Balance::kCashFlow);
    typedAccount("loan", Balance::kOtherLiability);
    typedAccount("outside", Balance::kCashFlow);
    const fnd::Date day = berlin(2025, 3, 5, 12);
    // The source side takes 50 out of `cash` and the second side brings 50 into `savings`, so
    // without an account filter both income and outcome grow by 50.
    insert(
        {.key = "move", .date = day, .type = 2, .sum = 50, .second = "savings", .secondSum = 50});
    // Takes 60 out of `cash`, but only principal and extra payment, 50 + 5 = 55, count as income
    // on the loan. The remaining 5 show up on no account.
    insert({.key = "repay",
            .date = day,
            .type = 6,
            .sum = 60,
            .liabilities = "loan",
            .principal = 50,
            .extraPayment = 5});
    insert({.key = "borrow", .date = day, .type = 5, .sum = 40, .liabilities = "loan"});
    insert({.key = "other", .date = day, .type = 0, .sum = 1, .cashFlow = "outside"});

    struct Case {
        const char* name;
        std::vector<std::string> accounts;
        bool forGoal;
        double income, outcome;
    };
    // Without a filter, income is 40 + 50 + 55 = 145 and outcome 50 + 60 + 40 + 1 = 151. For a
    // goal, the loan's 55 and 40 drop out, leaving 90 and 111, while the transfer keeps both
    // sides.
    const std::vector<Case> cases = {
        // The transfer's source, the payment's source, the loan's payout into cash.
        {"cash", {"cash"}, false, 40, 110},
        {"savings", {"savings"}, false, 50, 0},
        // The debt sides: principal and extra payment in, the new debt out.
        {"loan", {"loan"}, false, 55, 40},
        {"cash and loan", {"cash", "loan"}, false, 95, 150},
        {"all", {}, false, 145, 151},
        // A goal's series leaves the second side of debt movements out.
        {"all for a goal", {}, true, 90, 111},
    };
    for (const auto& c : cases) {
        CategoryLogic::CashFlowGraphFilter filter;
        filter.filtrPeriod = CategoryLogic::kCashFlowWeek;
        filter.forGoalReport = c.forGoal;
        // A case without accounts leaves the list empty, which filters nothing, so the `outside`
        // expense of 1 is counted there as well.
        for (const auto& key : c.accounts) {
            filter.accounts.push_back(accountOf(key));
        }
        const auto points = series(berlin(2025, 3, 1), berlin(2025, 3, 7), filter);
        // The range of seven days is exactly one week period. The check must be fatal, because
        // `points[0]` is read next.
        ASSERT_EQ(points.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(points[0]->factIncomeSum(), c.income) << c.name;
        EXPECT_DOUBLE_EQ(points[0]->factOutcomeSum(), c.outcome) << c.name;
    }
}

TEST_F(CategoryReportsTest, CategoryClearedAndPayeeFiltersAreBoundAndLetSystemRowsThrough) {
    category("food", 2);
    category("fuel", 2);
    const fnd::Date day = berlin(2025, 3, 5, 12);
    insert({.key = "a", .date = day, .type = 0, .sum = 10, .cleared = 1, .payee = "shop"},
           {{"food", 10}});
    insert({.key = "b", .date = day, .type = 0, .sum = 5}, {{"", 5}});
    insert({.key = "c", .date = day, .type = 0, .sum = 7, .payee = "o'hara"}, {{"fuel", 7}});
    insert({.key = "open", .date = day, .type = 7, .sum = 100});

    auto named = [this](const std::string& key) { return categories->getCategory(key); };
    // A key made to look like SQL matches nothing.
    auto injected = Categories::create();
    // Placed in the SQL text itself, the quote would close the literal and the condition after OR
    // would hold for each row. As a bound value the whole string is compared with the stored
    // category keys, so the outcome is 0.
    injected->setPrimaryKey("x' OR '1'='1");

    struct Case {
        const char* name;
        CategoryLogic::List categories;
        bool allowEmpty;
        int32_t cleared;
        std::vector<std::string> payees;
        double outcome;
    };
    // The three expenses are 10 for food, 5 without category and 7 for fuel. An empty category
    // list with `allowEmpty` false still drops the line without category, 10 + 7 = 17, so the flag
    // works on its own. Of the three only the food row is cleared, which splits 22 into 10 and 12.
    const std::vector<Case> cases = {
        {"food only", {named("food")}, false, 0, {}, 10},
        {"food and empty lines", {named("food")}, true, 0, {}, 15},
        {"any category", {}, false, 0, {}, 17},
        {"everything", {}, true, 0, {}, 22},
        {"two categories", {named("food"), named("fuel")}, false, 0, {}, 17},
        {"a key like SQL", {injected}, false, 0, {}, 0},
        {"cleared", {}, true, 1, {}, 10},
        {"uncleared", {}, true, 2, {}, 12},
        {"payee with a quote", {}, true, 0, {"o'hara"}, 7},
    };
    for (const auto& c : cases) {
        CategoryLogic::CashFlowGraphFilter filter;
        filter.filtrPeriod = CategoryLogic::kCashFlowWeek;
        filter.categories = c.categories;
        filter.allowEmptyCategory = c.allowEmpty;
        filter.clearedTransaction = c.cleared;
        filter.payeeKeys = c.payees;
        const auto points = series(berlin(2025, 3, 1), berlin(2025, 3, 7), filter);
        ASSERT_EQ(points.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(points[0]->factOutcomeSum(), c.outcome) << c.name;
        // The opening balance passes every filter.
        EXPECT_DOUBLE_EQ(points[0]->factIncomeSum(), 100) << c.name;
    }
}

TEST_F(CategoryReportsTest, SavedFilterFormsTakeTheirAccounts) {
    typedAccount("savings", Balance::kCashFlow);
    insert({.key = "open", .date = berlin(2025, 2, 1), .type = 7, .sum = 250});
    insert({.key = "pay", .date = berlin(2025, 3, 5, 12), .type = 1, .sum = 100});
    insert({.key = "interest",
            .date = berlin(2025, 3, 5, 12),
            .type = 1,
            .sum = 30,
            .cashFlow = "savings"});
    // Offers only `savings`, so the sums show which source was used: 30 means the hook's account,
    // 100 means the saved `cash`. The captured fixture has to outlive the hook, which TearDown
    // clears.
    CategoryReportHooks::setReportAccounts([this](BaseProvider&, ReportType reportType) {
        EXPECT_EQ(reportType, ReportType::CashFlow);
        return CategoryReportHooks::Accounts{accountOf("savings")};
    });
    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 7);

    // The cash-flow report: by days from zero, the report's accounts without saved ones.
    auto report = categories->getArrayForCashFlowGraphFrom(from, to);
    ASSERT_EQ(report.size(), 7u);
    EXPECT_DOUBLE_EQ(report.back()->factIncomeSum(), 30);
    EXPECT_DOUBLE_EQ(report.back()->value(), 30);
    // A saved future-balance account takes precedence over the hook's accounts, so the income
    // changes from 30 to 100 with the same rows and dates.
    settings()->setFutureBalanceArray({accountOf("cash")});
    report = categories->getArrayForCashFlowGraphFrom(from, to);
    EXPECT_DOUBLE_EQ(report.back()->factIncomeSum(), 100);

    // From the saved report accounts' balance at the start.
    settings()->setReportsCashFlow({accountOf("cash")});
    // This form starts from the account's balance at `from`, so the value is the opening 250 plus
    // the income of 100. The opening balance isn't part of the income, as it lies before the
    // range.
    const auto weekly =
        categories->getArrayForCashFlowGraphFrom(from, to, CategoryLogic::kCashFlowWeek);
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_DOUBLE_EQ(weekly.front()->factIncomeSum(), 100);
    EXPECT_DOUBLE_EQ(weekly.front()->value(), 350);
}

// Values must stand in the order of their placeholders, as each `?` is matched by position. The
// quote in `a'b` stays as it is, since a bound value needs no escaping, and type codes are bound
// as 64-bit integers.
TEST_F(CategoryReportsTest, ExpressionHelpersGivePlaceholdersAndValues) {
    struct Case {
        const char* name;
        SqlExpression expression;
        std::string text;
        std::vector<fnd::Value> values;
    };
    const std::vector<Case> cases = {
        {"no keys", CategoryLogic::baseObjectsExpressionString({}, "b.primaryKey"), "", {}},
        {"one key",
         CategoryLogic::baseObjectsExpressionString({"a'b"}, "b.primaryKey"),
         "b.primaryKey == ?",
         {fnd::Value("a'b")}},
        {"keys",
         CategoryLogic::baseObjectsExpressionString({"a", "b"}, "userId"),
         "userId IN (?, ?)",
         {fnd::Value("a"), fnd::Value("b")}},
        {"one type",
         CategoryLogic::transctionTypeExpressionString({2}, "transactionType"),
         "transactionType == ?",
         {fnd::Value(int64_t{2})}},
        {"types",
         CategoryLogic::transctionTypeExpressionString({0, 6}, "transactionType"),
         "transactionType IN (?, ?)",
         {fnd::Value(int64_t{0}), fnd::Value(int64_t{6})}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expression.text, c.text) << c.name;
        EXPECT_EQ(c.expression.values, c.values) << c.name;
    }
}

TEST_F(CategoryReportsTest, PlanArrayFollowsTheSavedFilters) {
    category("a'b", 2);
    category("fuel", 2);
    plan("quoted", "a'b", 10, globalDay(2025, 3, 1));
    plan("fuel", "fuel", 20, globalDay(2025, 3, 1));
    plan("ended", "a'b", 30, globalDay(2025, 1, 1), testing::globalDayEnd(2025, 1, 31));
    // Asks the store again on each call, so the second check sees the filter saved in between. The
    // keys are sorted because the order of the plan lines isn't what is tested. `ended` stops on
    // 31 January and so never appears for March.
    auto keys = [this] {
        std::vector<std::string> result;
        for (const auto& item :
             categories->getPlanArrayFrom(berlin(2025, 3, 1), berlin(2025, 3, 31))) {
            result.push_back(item->primaryKey());
        }
        std::sort(result.begin(), result.end());
        return result;
    };
    EXPECT_EQ(keys(), (std::vector<std::string>{"fuel", "quoted"}));
    settings()->setReportsCategory({categories->getCategory("a'b")});
    EXPECT_EQ(keys(), (std::vector<std::string>{"quoted"}));
}

// Nine categories are more than either limit, so the list's length shows the limit itself. A
// longer side of exactly 568 still counts as a small phone.
TEST_F(CategoryReportsTest, WidgetListSizeFollowsTheDevice) {
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h", "i"}) {
        category(name, 2);
    }
    struct Case {
        const char* name;
        fnd::UserInterfaceIdiom idiom;
        double longerSide;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"small phone", fnd::UserInterfaceIdiom::Phone, 568, 5},
        {"phone", fnd::UserInterfaceIdiom::Phone, 667, 7},
        {"pad", fnd::UserInterfaceIdiom::Pad, 1024, 7},
        // A pad never counts as small.
        {"pad with a small side", fnd::UserInterfaceIdiom::Pad, 500, 7},
    };
    for (const auto& c : cases) {
        // Created anew for each case and kept until the end of the loop body, so that it is in
        // force while the list is built.
        fnd::testing::DeviceScope device(c.idiom, c.longerSide);
        EXPECT_EQ(categories->getArrayForWidget().size(), c.expected) << c.name;
    }
}

TEST_F(CategoryReportsTest, WidgetListWithoutTransactionsStartsWithTheDefaultsThenByName) {
    fnd::testing::DeviceScope device(fnd::UserInterfaceIdiom::Phone, 568);
    // Default keys stored in another order than their fixed one; one of them hidden.
    category("60dc2ed6-bb36-4878-8279-ceb5169b6794", 2);
    category("533c5738-7a4c-4f35-a976-5fcc7d360f9f", 2);
    category("1f38ba72-a2a3-4de6-8817-301fcff6ed40", 2);
    // Written by hand to set `hidden` to 1. The category has a default's key, so it would come
    // among the first entries if hidden ones weren't left out.
    sql("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`, `hidden`) "
        "VALUES('874028bc-3870-4ecf-9a7b-5f9dd4def0dc', 'hidden', 2, '', 1)");
    category("zebra", 2);
    category("apple", 2);
    category("salary", 1);
    // A parent stands in by its children.
    category("home", 2);
    category("rent", 2, "home");
    // Three visible defaults come first, then names fill the list up to the small phone's limit of
    // five. `zebra` is the one cut off; `salary` belongs to the other flow, and `home` gives way
    // to `rent`.
    EXPECT_EQ(names(categories->getArrayForWidget()),
              (std::vector<std::string>{"1f38ba72-a2a3-4de6-8817-301fcff6ed40",
                                        "533c5738-7a4c-4f35-a976-5fcc7d360f9f",
                                        "60dc2ed6-bb36-4878-8279-ceb5169b6794", "apple", "rent"}));
}

TEST_F(CategoryReportsTest, RecentUseComesFirstByCountThenDate) {
    fnd::testing::DeviceScope device(fnd::UserInterfaceIdiom::Pad);
    for (const char* name : {"often", "lately", "once", "apple", "unused"}) {
        category(name, 2);
    }
    // `often` and `lately` are both used twice, so the later last use, 4 March against 2 March,
    // puts `lately` first. `once` has the newest row of the three but a lower count. If its two
    // rows of 6 March counted, `unused` would lead the list.
    insert({.key = "o1", .date = berlin(2025, 3, 1)}, {{"often", 1}});
    insert({.key = "o2", .date = berlin(2025, 3, 2)}, {{"often", 1}});
    insert({.key = "l1", .date = berlin(2025, 3, 3)}, {{"lately", 1}});
    insert({.key = "l2", .date = berlin(2025, 3, 4)}, {{"lately", 1}});
    insert({.key = "n1", .date = berlin(2025, 3, 5)}, {{"once", 1}});
    // A plan's occurrence and a planned row do not count as use.
    insert({.key = "p1", .date = berlin(2025, 3, 6), .plan = "master"}, {{"unused", 1}});
    insert({.key = "p2", .date = berlin(2025, 3, 6), .classType = 1}, {{"unused", 1}});
    const auto picked = names(categories->getArrayForWidget());
    // Only the first four places are compared, so the list must be at least that long before the
    // iterators are moved; what follows them is left open.
    ASSERT_GE(picked.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(picked.begin(), picked.begin() + 4),
              (std::vector<std::string>{"lately", "often", "once", "apple"}));
}

TEST_F(CategoryReportsTest, TouchMenuTakesNoCategoryTwice) {
    for (const char* name : {"wages", "bonus", "gifts"}) {
        category(name, 1);
    }
    category("food", 2);
    // Enough income rows that the most-used step (rows 61 to 90 by date) finds "wages" again
    // after recent use has taken it.
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 69) ";
    const std::string first = std::to_string(int64_t(berlin(2025, 1, 1).timeIntervalSince1970()));
    // The counter runs from 0 to 69, giving 70 transactions an hour apart. Ten of them therefore
    // reach the window of rows 61 to 90, where `wages` turns up a second time. With 60 rows or
    // fewer, the repeated find would not be tested.
    sql(rows +
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`, `transactionClassType`, `isDeleted`, `planPrimaryKey`) SELECT "
        "'w' || i, 1, " +
        first + " + i * 3600, 1, 'cash', 0, 0, '' FROM n");
    sql(rows +
        "INSERT INTO `splitTransaction` SELECT 'w' || i || '.0', 'w' || i, 'wages', 1, 0 "
        "FROM n");
    EXPECT_EQ(names(categories->getArrayForTouchMenu(Categories::kIncome)),
              (std::vector<std::string>{"wages", "bonus", "gifts"}));
    // The expense side lists its own flow; without defaults stored it goes by name.
    EXPECT_EQ(names(categories->getArrayForTouchMenu(Categories::kExpense)),
              (std::vector<std::string>{"food"}));
}

// The budget report's records of a flow, over transactions read from the rows.
class ReportBudgetArrayTest : public testing::ReportBudgetRowsTest {
protected:
    // As a fixture member it exists from before SetUp until after TearDown, so it covers each
    // report call although no test names it.
    testing::RowsAnswerReportTransactions rows;
};

// `home` has no amounts of its own and is listed only because its child `rent` has some. Its
// record stays at 0 instead of taking over the child's 300 and 250, so a total must add the
// sub-items separately.
TEST_F(ReportBudgetArrayTest, SubcategoriesShowUnderTheirEmptyParentAndLinesWithoutCategory) {
    const auto list = expenses();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->fullName() < b->fullName();
    }));

    auto home = keyed(list, "home");
    ASSERT_TRUE(home);
    auto homeRecord = recordOf(home);
    EXPECT_DOUBLE_EQ(homeRecord->planSum(), 0);
    EXPECT_DOUBLE_EQ(homeRecord->factSum(), 0);
    ASSERT_EQ(homeRecord->subItems().size(), 1u);
    const auto& rent = homeRecord->subItems().front();
    EXPECT_EQ(rent->primaryKey(), "rent");
    EXPECT_DOUBLE_EQ(rent->planSum(), 300);
    EXPECT_DOUBLE_EQ(rent->factSum(), 250);
    EXPECT_EQ(rent->planItems().size(), 1u);

    auto food = keyed(list, "food");
    ASSERT_TRUE(food);
    EXPECT_DOUBLE_EQ(recordOf(food)->planSum(), 100);
    EXPECT_DOUBLE_EQ(recordOf(food)->factSum(), 40);

    auto none = keyed(list, "");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->forUncategorized());
    EXPECT_DOUBLE_EQ(recordOf(none)->factSum(), 3);

    // A second call starts its records afresh.
    expenses();
    // Adding to the earlier figures instead of starting afresh would show 80 here.
    EXPECT_DOUBLE_EQ(recordOf(food)->factSum(), 40);

    const auto income =
        categories->getReportBudgetArrayForPeriod(berlin(2025, 3, 1), berlin(2025, 3, 31), true);
    ASSERT_EQ(income.size(), 1u);
    EXPECT_EQ(income.front()->primaryKey(), "salary");
    EXPECT_DOUBLE_EQ(recordOf(income.front())->factSum(), 1000);
}

// With only `food` saved, the other two entries of the unfiltered list disappear, including the
// one for lines without category, and the figures of `food` stay the same.
TEST_F(ReportBudgetArrayTest, SavedCategoriesNarrowPlansAndLines) {
    settings()->setReportsCategory({categories->getCategory("food")});
    const auto list = expenses();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->primaryKey(), "food");
    EXPECT_DOUBLE_EQ(recordOf(list.front())->planSum(), 100);
    EXPECT_DOUBLE_EQ(recordOf(list.front())->factSum(), 40);
}

}  // namespace
}  // namespace orv
