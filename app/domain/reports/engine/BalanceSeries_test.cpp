/*
 * Checks the engine's balance series over time: future balance, net worth, debt, merged rows and
 * the cash-flow variant. Expected figures come from SQL over a table of balance effects, in which
 * debts are negative, summed up to the end of a day and divided by the account's rate. Planned
 * amounts are added on top from what the tests know of the fixture's plans. The clock is set to 15
 * March 2024 in Berlin, so overdue plans fall on 16 March, and ranges into April cross the change
 * to summer time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"

namespace orv {
namespace {

using testing::ReportEngineTest;

// Midnight starting a day of March or April 2024 in Berlin (summer time from 31 March, 02:00).
fnd::Date berlinDay(int month, int day) {
    // 31 March still begins at offset 1, as the clocks change at 02:00 that day; 1 April is the
    // first midnight at offset 2.
    const bool summer = month > 3 || (month == 3 && day > 31);
    return fnd::testing::atOffset(summer ? 2 : 1, 2024, month, day);
}
// The last second of that day.
fnd::Date berlinDayEnd(int month, int day) {
    // Taking one second off the next midnight keeps 31 March right, which has 23 hours: it runs
    // from 30 March 23:00:00 to 31 March 21:59:59 UTC. For 30 April the next day is asked for as
    // 31 April, which atOffset has to carry over to 1 May.
    const fnd::Date next = month == 3 && day == 31 ? berlinDay(4, 1) : berlinDay(month, day + 1);
    return next.addingTimeInterval(-1);
}

// Every change of an account's balance by a registered transaction, one row each: account key,
// date, amount in the account's currency (balance-type signs for opening balances and
// adjustments, which count even when deleted).
constexpr const char* kEffects =
    "SELECT t.cashFlowPrimaryKey AS k, t.date AS d, CASE WHEN t.transactionType IN (0, 2, 3, 6) "
    "THEN -t.sum WHEN t.transactionType IN (1, 4, 5) THEN t.sum WHEN t.transactionType IN (7, 8) "
    "THEN CASE WHEN b.balanceType IN (1, 3) THEN -t.sum ELSE t.sum END ELSE 0 END AS a "
    "FROM transactions t LEFT JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
    "WHERE (t.isDeleted = 0 OR t.transactionType IN (7, 8)) AND t.transactionClassType IN (0, 3) "
    "UNION ALL SELECT secondCashFlowPrimaryKey, date, secondSum FROM transactions "
    "WHERE isDeleted = 0 AND transactionClassType IN (0, 3) AND transactionType = 2 "
    "UNION ALL SELECT assetsPrimaryKey, date, CASE transactionType WHEN 3 THEN sum ELSE -sum END "
    "FROM transactions WHERE isDeleted = 0 AND transactionClassType IN (0, 3) "
    "AND transactionType IN (3, 4) AND isBalanceChange = 1 "
    "UNION ALL SELECT liabilitiesPrimaryKey, date, CASE transactionType WHEN 5 THEN -sum "
    "ELSE principal + extraPayment END FROM transactions WHERE isDeleted = 0 "
    "AND transactionClassType IN (0, 3) AND ((transactionType = 5 AND isBalanceChange = 1) "
    "OR transactionType = 6)";

// Today is 15 March 2024 in Berlin.
class BalanceSeriesTest : public ReportEngineTest {
protected:
    // googletest runs the constructor before SetUp, so the flag, the zone and the clock are
    // already in place when SetUp is called.
    BalanceSeriesTest() {
        setsJanuary = false;
        dates().setZone("Europe/Berlin");
        dates().setNow(fnd::testing::atOffset(1, 2024, 3, 15, 12));
    }

    std::shared_ptr<Balance> account(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(
            provider->getLogic<BalanceLogic>()->getObject(key));
    }
    DiagramReportItemLogic::Accounts accounts(const std::vector<std::string>& keys) {
        DiagramReportItemLogic::Accounts list;
        for (const auto& key : keys) {
            list.push_back(account(key));
        }
        return list;
    }
    // The registered balance of the account at the end of `moment`, in its own currency: the
    // effects after the last sale that zeroed it (an asset sold without balance change).
    double registeredBalance(const std::string& key, fnd::Date moment) {
        const double end = std::floor(moment.timeIntervalSince1970());
        const auto zeroed = figuresOf(
            "SELECT assetsPrimaryKey, MAX(date) FROM transactions WHERE isDeleted = 0 AND "
            "transactionClassType IN (0, 3) AND transactionType = 4 AND isBalanceChange = 0 AND "
            "assetsPrimaryKey = ? AND date <= ?",
            {fnd::Value(key), fnd::Value(end)});
        // The date of the last zeroing sale is the lower limit. Without such a sale the limit is
        // far below any date, so that no effect is held back.
        const double after = zeroed.empty() ? -1e18 : zeroed.begin()->second;
        // The limit is strict: effects dated in the same second as the sale are gone with it. With
        // 400, a zeroing sale and then 25, the sum is 25. The three values are bound in the order
        // key, end, limit.
        const auto figures = figuresOf(std::string("SELECT k, SUM(a) FROM (") + kEffects +
                                           ") WHERE k = ? AND d <= ? AND d > ?",
                                       {fnd::Value(key), fnd::Value(end), fnd::Value(after)});
        return figures.empty() ? 0 : figures.begin()->second;
    }
    // The whole amount of the once-only plans of the account dated up to `moment`, negated
    // (they are all expenses).
    double onceOnlyPlans(const std::string& key, fnd::Date moment) {
        // Repeating plans are not in this figure; the tests add their dates by hand, as 700 for
        // each rent.
        const auto figures = figuresOf(
            "SELECT cashFlowPrimaryKey, -SUM(sum) FROM transactions WHERE isDeleted = 0 AND "
            "transactionClassType IN (1, 2) AND primaryKey LIKE 'ONCE%' AND cashFlowPrimaryKey "
            "= ? AND date <= ?",
            {fnd::Value(key), fnd::Value(std::floor(moment.timeIntervalSince1970()))});
        return figures.empty() ? 0 : figures.begin()->second;
    }
    // Units of the account's currency for one unit of the report's, so callers divide: 125 in the
    // bank account are 100 in the report.
    double rateOf(const std::string& key) { return key == "bank" ? 1.25 : 1; }

    // Days of 1 March to 30 April 2024 as (month, day).
    static std::vector<std::pair<int, int>> marchAndApril() {
        // Gives 61 pairs, 31 for March and 30 for April, so 16 March has index 15 and 10 April has
        // 31 + 9 = 40.
        std::vector<std::pair<int, int>> days;
        for (int day = 1; day <= 31; ++day)
            days.emplace_back(3, day);
        for (int day = 1; day <= 30; ++day)
            days.emplace_back(4, day);
        return days;
    }
};

// The expected balance of a day has three parts: registered effects up to its end, the overdue
// plans from 16 March on, and the rent of 10 April from that day on. Each part stays in the
// running sum once it has come in.
TEST_F(BalanceSeriesTest, FutureBalanceFollowsRunningSumsWithOverduePlansTheDayAfterToday) {
    const auto rows = engine->dataFutureBalanceForPeriodFrom(
        berlinDay(3, 1), berlinDayEnd(4, 30), accounts({"cash", "bank", "card", "cash"}), true);
    ASSERT_EQ(rows.size(), 3u) << "a repeated account gives one row, in input order";
    const std::vector<std::string> keys = {"cash", "bank", "card"};
    const auto days = marchAndApril();
    const fnd::Date today = berlinDay(3, 15);
    const fnd::Date todayEnd = berlinDayEnd(3, 15);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& key = keys[r];
        ASSERT_TRUE(rows[r]->item());
        EXPECT_EQ(rows[r]->item()->primaryKey(), key);
        ASSERT_EQ(rows[r]->valueArray().size(), days.size()) << key;
        // The monthly rent plan of the cash account: 10 December to 10 March are overdue,
        // 10 April is ahead.
        const double overdue = onceOnlyPlans(key, todayEnd) + (key == "cash" ? -700.0 * 4 : 0.0);
        // For cash, four overdue rents make -2800, to which its once-only plans are added; the
        // other accounts have the once-only part alone.
        for (size_t i = 0; i < days.size(); ++i) {
            const auto [month, day] = days[i];
            const auto& value = rows[r]->valueArray()[i];
            EXPECT_EQ(value->date(), berlinDay(month, day)) << key << " " << month << "/" << day;
            EXPECT_EQ(value->endDate(), berlinDayEnd(month, day)) << key << " " << day;
            EXPECT_EQ(value->isPast(), value->date() < today);
            double expected = registeredBalance(key, berlinDayEnd(month, day));
            if (value->date() > today) {
                expected += overdue;
            }
            if (key == "cash" && (month > 4 || (month == 4 && day >= 10))) {
                expected -= 700;
            }
            EXPECT_NEAR(value->value(), expected / rateOf(key), 1e-6)
                << key << " " << month << "/" << day;
        }
    }
    // The overdue plans really move the cash account on 16 March.
    const auto& cash = rows[0]->valueArray();
    // Index 15 is 16 March and 14 is today. The step equals the overdue plans exactly, which needs
    // a fixture without registered cash movements on 16 March.
    EXPECT_NEAR(cash[15]->value() - cash[14]->value(), -2800 + onceOnlyPlans("cash", todayEnd),
                1e-6);
    EXPECT_LT(onceOnlyPlans("cash", todayEnd), 0);
}

TEST_F(BalanceSeriesTest, NetWorthIsTheSumOfItsAccountsWithoutPlans) {
    settings()->setReportsPeriodType(0);
    // Both limits lie at 09:00, yet the first point starts at midnight and the last counts its
    // whole day: the report widens the range to full days.
    settings()->setReportsCustomBeginDate(berlinDay(3, 1).addingTimeInterval(3600 * 9));
    settings()->setReportsCustomEndDate(berlinDay(4, 30).addingTimeInterval(3600 * 9));
    settings()->setNetWorthBalanceArray(accounts({"cash", "bank", "card"}));
    const auto values = engine->dataNetWorthReport();
    ASSERT_TRUE(values);
    const auto days = marchAndApril();
    ASSERT_EQ(values->size(), days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        const auto [month, day] = days[i];
        double expected = 0;
        for (const char* key : {"cash", "bank", "card"}) {
            expected += registeredBalance(key, berlinDayEnd(month, day)) / rateOf(key);
        }
        EXPECT_EQ((*values)[i]->date(), berlinDay(month, day));
        EXPECT_NEAR((*values)[i]->value(), expected, 1e-6) << month << "/" << day;
    }
}

// The two midnights give two points, because the day of the end limit counts in full. Debts carry
// a minus sign in the effect table, so the plain sum over the six accounts is assets less debts.
TEST_F(BalanceSeriesTest, NetWorthWithoutChosenAccountsTakesEveryAccount) {
    settings()->setReportsPeriodType(0);
    settings()->setReportsCustomBeginDate(berlinDay(3, 1));
    settings()->setReportsCustomEndDate(berlinDay(3, 2));
    const auto values = engine->dataNetWorthReport();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u);
    double expected = 0;
    for (const char* key : {"cash", "bank", "savings", "card", "car", "loan"}) {
        expected += registeredBalance(key, berlinDayEnd(3, 1)) / rateOf(key);
    }
    EXPECT_NEAR((*values)[0]->value(), expected, 1e-6);
}

// The debt series, negated, by days, weeks and months: each point holds the balance of the
// last day of its period within the range.
TEST_F(BalanceSeriesTest, DebtSeriesGroupsNegatedBalancesByPeriod) {
    // Takes the periodicity before the merge flag, while the filter's constructor takes them the
    // other way round. Periodicity 0 means days, 1 weeks and 2 months.
    const auto debt = [&](fnd::Date from, fnd::Date to, int64_t periodicity, bool merged) {
        DebtBalanceReportFilter filter(BDateRange::dateRangeWithStartDate(from, to),
                                       accounts({"card", "loan"}), merged, periodicity);
        return engine->dataDebtBalanceReportWithFilter(filter);
    };
    // A debt is negative in the effect table, so the minus sign makes it positive, as the report
    // shows it: -890 becomes 890.
    const auto balance = [&](const std::string& key, int month, int day) {
        return -registeredBalance(key, berlinDayEnd(month, day));
    };

    // Days: one point per day.
    auto days = debt(berlinDay(3, 1), berlinDayEnd(3, 10), 0, false);
    ASSERT_EQ(days.size(), 2u);
    ASSERT_EQ(days[1]->valueArray().size(), 10u);
    EXPECT_NEAR(days[1]->valueArray()[9]->value(), balance("loan", 3, 10), 1e-6);

    // Weeks of a 10-day range, Friday 1 March to Sunday 10 March: a leading point for the first
    // day, then each calendar week touched, the last ending with the range.
    auto weeks = debt(berlinDay(3, 1), berlinDayEnd(3, 10), 1, false);
    ASSERT_EQ(weeks.size(), 2u);
    const auto& loanWeeks = weeks[1]->valueArray();
    // 1 March 2024 is a Friday. With weeks from Monday there are the leading point and two weeks,
    // with weeks from Sunday one more, so the check asks for at least three.
    ASSERT_GE(loanWeeks.size(), 3u);
    EXPECT_EQ(loanWeeks.front()->date(), berlinDay(3, 1));
    EXPECT_EQ(loanWeeks.front()->endDate(), berlinDayEnd(3, 1));
    EXPECT_NEAR(loanWeeks.front()->value(), balance("loan", 3, 1), 1e-6);
    EXPECT_EQ(loanWeeks.back()->endDate(), berlinDayEnd(3, 10));
    EXPECT_NEAR(loanWeeks.back()->value(), balance("loan", 3, 10), 1e-6);
    const fnd::Date firstWeek =
        OVDateBounds::startOfCalendarUnit(berlinDay(3, 1), fnd::CalendarUnitWeekOfYear);
    // The start lies in February, before the range. A group is thus not cut at its front, while
    // the last one is cut at the end of the range.
    EXPECT_EQ(loanWeeks[1]->date(), firstWeek) << "a group starts at its week's start";
    EXPECT_LE(loanWeeks[1]->date(), berlinDay(3, 1));
    // Leaves out the leading point, which is one day long, and the last group, which may end
    // before its week does.
    for (size_t i = 1; i + 1 < loanWeeks.size(); ++i) {
        EXPECT_EQ(loanWeeks[i]->endDate(), OVDateBounds::dateByAddingCalendarUnit(
                                               loanWeeks[i]->date(), fnd::CalendarUnitWeekOfYear, 1)
                                               .addingTimeInterval(-1));
    }

    // Months of March and April, merged: the negated sum of both accounts.
    auto months = debt(berlinDay(3, 1), berlinDayEnd(4, 30), 2, true);
    ASSERT_EQ(months.size(), 1u);
    EXPECT_FALSE(months[0]->item());
    const auto& points = months[0]->valueArray();
    ASSERT_EQ(points.size(), 3u) << "leading point, March, April";
    // The leading point also has the date 1 March; the two differ in their end date, so a lookup
    // by date alone would not tell them apart.
    EXPECT_EQ(points[1]->date(), berlinDay(3, 1));
    EXPECT_EQ(points[1]->endDate(), berlinDayEnd(3, 31));
    EXPECT_EQ(points[2]->date(), berlinDay(4, 1));
    EXPECT_EQ(points[2]->endDate(), berlinDayEnd(4, 30));
    EXPECT_NEAR(points[0]->value(), balance("card", 3, 1) + balance("loan", 3, 1), 1e-6);
    EXPECT_NEAR(points[1]->value(), balance("card", 3, 31) + balance("loan", 3, 31), 1e-6);
    EXPECT_NEAR(points[2]->value(), balance("card", 4, 30) + balance("loan", 4, 30), 1e-6);
}

// The range holds the change to summer time, when one week is an hour short. 30 April 2024 is a
// Tuesday, so the last week is cut and its balance is that of Tuesday.
TEST_F(BalanceSeriesTest, DebtSeriesByWeeksOverMarchAndAprilEndsOnTheLastDay) {
    DebtBalanceReportFilter filter(
        BDateRange::dateRangeWithStartDate(berlinDay(3, 1), berlinDayEnd(4, 30)),
        accounts({"card", "loan"}), true, 1);
    const auto rows = engine->dataDebtBalanceReportWithFilter(filter);
    ASSERT_EQ(rows.size(), 1u);
    const auto& points = rows[0]->valueArray();
    ASSERT_GT(points.size(), 2u);
    EXPECT_EQ(points.front()->date(), berlinDay(3, 1)) << "leading point";
    EXPECT_EQ(points.back()->endDate(), berlinDayEnd(4, 30));
    EXPECT_NEAR(points.back()->value(),
                -(registeredBalance("card", berlinDayEnd(4, 30)) +
                  registeredBalance("loan", berlinDayEnd(4, 30))),
                1e-6);
}

// A range that ends before it begins still gives one row for the account, but without points, and
// the debt series adds no leading point to it. Empty input to the merge and the grouping gives an
// empty result.
TEST_F(BalanceSeriesTest, EmptyRangesAndEmptyMerges) {
    const auto rows = engine->dataFutureBalanceForPeriodFrom(berlinDay(3, 2), berlinDay(3, 1),
                                                             accounts({"cash"}), true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->valueArray().empty());
    EXPECT_TRUE(engine->dataMergeFutureBalance({}).empty());
    EXPECT_TRUE(DiagramReportItemLogic::groupedValues({}, fnd::CalendarUnitWeekOfYear).empty());
    EXPECT_EQ(DiagramReportItemLogic::calendarUnitForReportPeriodicityType(2), 8u);
    EXPECT_EQ(DiagramReportItemLogic::calendarUnitForReportPeriodicityType(1), 8192u);
    EXPECT_EQ(DiagramReportItemLogic::calendarUnitForReportPeriodicityType(0), 16u);
    EXPECT_EQ(DiagramReportItemLogic::calendarUnitForReportPeriodicityType(5), 16u);
    DebtBalanceReportFilter filter(
        BDateRange::dateRangeWithStartDate(berlinDay(3, 2), berlinDay(3, 1)), accounts({"loan"}),
        false, 1);
    const auto debt = engine->dataDebtBalanceReportWithFilter(filter);
    ASSERT_EQ(debt.size(), 1u);
    EXPECT_TRUE(debt[0]->valueArray().empty());
}

// The rows have 3, 2 and 1 points, so a short row stops adding after its last one: 1 + 10 + 100 =
// 111, 2 + 20 = 22, then 3 alone. The income name survives with a single contributor and gives way
// to another one when there are two.
TEST_F(BalanceSeriesTest, MergeFollowsTheFirstRowsDaysAndNamesSidesFromTwoContributors) {
    const auto makeRow = [](std::vector<double> values, const char* income) {
        auto row = FutureBalanceReportItem::create();
        std::vector<FutureBalanceValueReportItemPtr> points;
        for (size_t i = 0; i < values.size(); ++i) {
            auto point = FutureBalanceValueReportItem::create();
            point->setDate(berlinDay(3, 1 + static_cast<int>(i)));
            point->setValue(values[i]);
            if (income) {
                point->setIncomeString(income);
                point->setIncomeValue(1);
            }
            points.push_back(point);
        }
        row->setValueArray(points);
        return row;
    };
    const auto merged = engine->dataMergeFutureBalance(
        {makeRow({1, 2, 3}, "Salary"), makeRow({10, 20}, nullptr), makeRow({100}, "Gift")});
    ASSERT_EQ(merged.size(), 1u);
    const auto& points = merged[0]->valueArray();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[0]->value(), 111);
    EXPECT_DOUBLE_EQ(points[1]->value(), 22);
    EXPECT_DOUBLE_EQ(points[2]->value(), 3);
    // On the first day Salary and Gift both bring 1, so the amounts add up to 2; on the second day
    // Gift has no point left and Salary keeps its name.
    EXPECT_NE(points[0]->incomeString(), "Salary") << "two contributors name the side";
    EXPECT_DOUBLE_EQ(points[0]->incomeValue(), 2);
    EXPECT_EQ(points[1]->incomeString(), "Salary");
    EXPECT_EQ(points[0]->balanceReportItem(), merged[0]);
}

// Counting today, 31 days reach back to 14 February: 16 days there, as 2024 is a leap year, and 15
// in March. The six accounts come as one row.
TEST_F(BalanceSeriesTest, WatchSeriesHasThirtyOneDaysWithoutPlans) {
    const auto rows = engine->dataFutureBalanceForWatch();
    ASSERT_EQ(rows.size(), 1u);
    const auto& points = rows[0]->valueArray();
    ASSERT_EQ(points.size(), 31u);
    EXPECT_EQ(points.front()->date(), berlinDay(2, 14));
    EXPECT_EQ(points.back()->date(), berlinDay(3, 15));
    double expected = 0;
    for (const char* key : {"cash", "bank", "savings", "card", "car", "loan"}) {
        expected += registeredBalance(key, berlinDayEnd(3, 15)) / rateOf(key);
    }
    EXPECT_NEAR(points.back()->value(), expected, 1e-6);
}

// Balance changes of single transactions, as the ledger stores them.
TEST_F(BalanceSeriesTest, ChangesOfDeletedSystemRowsZeroingSalesAndTransfers) {
    // A range of one day gathers the car's earlier history at its start, including the sale in
    // January.
    auto changes =
        engine->balanceChangesFromDate(berlinDay(3, 1), berlinDayEnd(3, 1), accounts({"car"}));
    // The sale of 15 January without balance change zeroes the car.
    const bool zeroes = std::any_of(changes.begin(), changes.end(), [](const auto& change) {
        return change.isZeroingBalance() && change.sum == 0;
    });
    EXPECT_TRUE(zeroes);
    for (const auto& change : changes) {
        EXPECT_EQ(change.primaryKey, "car");
        EXPECT_EQ(change.timeInterval, berlinDay(3, 1).timeIntervalSince1970())
            << "earlier changes count at the start";
    }
    // The car's series therefore matches the effect table only after the zeroing is applied:
    // its value is what was added after the last zeroing.
    const auto rows = engine->dataFutureBalanceForPeriodFrom(berlinDay(3, 1), berlinDayEnd(3, 1),
                                                             accounts({"car"}), false);
    ASSERT_EQ(rows.size(), 1u);
    double total = 0;
    // The changes carry the same time here, so their order in the list decides. The zeroing change
    // has a sum of 0 and works by its flag: 400, zeroing, 25 must give 25 and not 425.
    for (const auto& change : changes) {
        total = change.isZeroingBalance() ? 0 : total + change.sum;
    }
    EXPECT_NEAR(rows[0]->valueArray().front()->value(), total, 1e-6);
}

// Savings counts among the cash accounts; the car and the loan are left out. The order of the rows
// matters, because a row's colour follows from its position.
TEST_F(BalanceSeriesTest, FutureBalanceReportTakesCashAccountsThenCardsWhenNoneAreChosen) {
    settings()->setReportsPeriodType(0);
    settings()->setReportsCustomBeginDate(berlinDay(3, 1));
    settings()->setReportsCustomEndDate(berlinDay(3, 3));
    const auto rows = engine->dataFutureBalance();
    std::vector<std::string> keys;
    for (const auto& row : rows) {
        keys.push_back(row->item()->primaryKey());
        EXPECT_EQ(row->valueArray().size(), 3u);
        EXPECT_TRUE(row->isChecked());
        EXPECT_TRUE(row->color());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"cash", "bank", "savings", "card"}));
    EXPECT_NE(rows[0]->color(), rows[1]->color()) << "colours follow the positions";
    // Unchecking marks the row and leaves it in the list; the helper gives back the other three.
    rows[1]->setIsChecked(false);
    EXPECT_EQ(DiagramReportItemLogic::dataOnlyCheckedFutureBalance(rows).size(), 3u);
}

// The cash-flow variant: its periods by the saved period's length, the in-range plans added up
// from their period on, the plans before the period once on the period after today's.
TEST_F(BalanceSeriesTest, CashFlowPeriodsCarryPlannedAmounts) {
    settings()->setReportsPeriodType(0);
    const auto periodsFor = [&](fnd::Date begin, fnd::Date end, int32_t granularity) {
        CategoryReports::CashFlowGraphFilter filter;
        filter.accounts = accounts({"cash"});
        filter.currency = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
        filter.filtrPeriod = granularity;
        filter.startFromZeroValue = false;
        return provider->getLogic<CategoryLogic>()->getArrayForCashFlowGraphFrom(begin, end,
                                                                                 filter);
    };
    // The limits have to be in the settings before the fill, as the row brings only its account.
    const auto fill = [&](fnd::Date begin, fnd::Date end) {
        settings()->setReportsCustomBeginDate(begin);
        settings()->setReportsCustomEndDate(end);
        auto row = FutureBalanceReportItem::create();
        row->setItem(account("cash"));
        engine->fillDataFutureBalanceItem(row);
        return row;
    };
    // 60 days: by day; 100 days: by week; 300 days: by month.
    const fnd::Date begin = berlinDay(3, 1);
    // The engine picks the period length itself; equal counts show that it chose weeks for 100
    // days and months for 300.
    EXPECT_EQ(fill(begin, begin.addingTimeInterval(100 * 86400.0))->valueArray().size(),
              periodsFor(begin, begin.addingTimeInterval(100 * 86400.0), 1).size());
    EXPECT_EQ(fill(begin, begin.addingTimeInterval(300 * 86400.0))->valueArray().size(),
              periodsFor(begin, begin.addingTimeInterval(300 * 86400.0), 2).size());

    const fnd::Date end = berlinDayEnd(4, 29);
    const auto row = fill(begin, end);
    const auto periods = periodsFor(begin, end, 0);
    ASSERT_EQ(row->valueArray().size(), periods.size());
    ASSERT_EQ(periods.size(), 60u);
    // Plans of cash before 29 February: the once-only ones and three rents.
    const double before = onceOnlyPlans("cash", berlinDay(2, 29)) - 3 * 700.0;
    // Unlike in the running balance, the rent of 10 March lies inside the range and goes to its
    // own day, although it is overdue. Plans from before the range appear at index 15 alone and
    // are not carried on, while the two rents stay in from index 9 and 40.
    for (size_t i = 0; i < periods.size(); ++i) {
        const auto& value = row->valueArray()[i];
        double expected = periods[i]->value();
        if (i >= 9)
            expected -= 700;  // 10 March
        if (i >= 40)
            expected -= 700;  // 10 April
        if (i == 15)
            expected += before;
        EXPECT_NEAR(value->value(), expected, 1e-6) << "day " << i;
    }
    const auto& rentDay = row->valueArray()[9];
    // A single plan gives the day its own text; index 15 gathers several plans and gets the
    // general title.
    EXPECT_DOUBLE_EQ(rentDay->expenseValue(), 700);
    EXPECT_FALSE(rentDay->expenseString().empty());
    EXPECT_NE(rentDay->expenseString(),
              OVTextServices::shared()->localizedStringForKey("OutcomeTitle"));
    EXPECT_EQ(row->valueArray()[15]->expenseString(),
              OVTextServices::shared()->localizedStringForKey("OutcomeTitle"));
    // rfind with position 0 can match just at the start, so this tests for the prefix.
    EXPECT_EQ(rentDay->titleString().rfind(account("cash")->name() + ": ", 0), 0u);
}

TEST_F(BalanceSeriesTest, ChangeTablesOfSingleTransactions) {
    auto cash = FutureBalanceReportItem::create();
    cash->setItem(account("cash"));
    auto bank = FutureBalanceReportItem::create();
    bank->setItem(account("bank"));
    auto loan = FutureBalanceReportItem::create();
    loan->setItem(account("loan"));
    auto transfer = Transaction::create();
    transfer->setTransactionTypeIdentifier(Transaction::kTransfer);
    transfer->setSum(100);
    transfer->setSecondSum(125);
    transfer->setCashFlow(account("cash"));
    transfer->setSecondCashFlow(account("bank"));
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::localChangeBalance(*transfer, *cash), -100);
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::planChangeBalance(*transfer, *bank), 125);
    // The two functions differ on the receiving side: the plan version takes the second sum, 125
    // in the bank's currency, the local one the first sum, 100.
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::localChangeBalance(*transfer, *bank), 100);
    auto payment = Transaction::create();
    payment->setTransactionTypeIdentifier(Transaction::kLiabilityPayment);
    payment->setSum(120);
    payment->setPrincipal(90);
    payment->setInterest(20);
    payment->setExtraPayment(10);
    payment->setCashFlow(account("cash"));
    payment->setLiabilities(account("loan"));
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::planChangeBalance(*payment, *cash), -120);
    // Principal and extra payment lower the debt, 90 + 10 = 100, and so raise its negative
    // balance; the interest of 20 does not count.
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::planChangeBalance(*payment, *loan), 100);
    auto opening = Transaction::create();
    opening->setTransactionTypeIdentifier(Transaction::kOpeningBalance);
    opening->setSum(50);
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::planChangeBalance(*opening, *cash), 0);

    // Amounts for report categories.
    auto expense = Transaction::create();
    expense->setTransactionTypeIdentifier(Transaction::kExpense);
    expense->setSum(40);
    expense->setCashFlow(account("bank"));
    expense->setSplitArray({});
    // With no categories asked for, the whole sum counts even without splits: 40 at the bank's
    // rate of 1.25 is 32.
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::transactionSum(*expense, {}), 32);
    auto food = std::dynamic_pointer_cast<Categories>(
        provider->getLogicForType("Categories")->getObject("food"));
    auto rent = std::dynamic_pointer_cast<Categories>(
        provider->getLogicForType("Categories")->getObject("rent"));
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::transactionSum(*expense, {food}), 0);
    expense->addCategories(food)->setSum(15);
    expense->addCategories(rent)->setSum(25);
    // Just the food split counts, converted: 15 / 1.25 = 12.
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::transactionSum(*expense, {food}), 12);
    EXPECT_DOUBLE_EQ(DiagramReportItemLogic::transactionSum(*expense, {}), 32);
}

}  // namespace
}  // namespace orv
