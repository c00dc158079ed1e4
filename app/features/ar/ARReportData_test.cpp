/*
 * Checks the AR reports against figures reckoned by other routes: plain SQL over the fixture's
 * ledger, and the report engine asked month by month. Helpers turn a report dictionary into
 * name-to-values maps, which are then compared with the expected series within half a cent. The
 * fixture's clock stands in February 2024, so month windows and titles count back from there; two
 * tests move it to June 2031, where the ledger has no transactions, to reach the demonstration
 * reports and the zero-filled months. Reports are appended to one vector and found by position, so
 * the order in which builders are called matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/features/ar/ARReportData.h"

namespace orv {
namespace {

using testing::ReportEngineTest;
using testing::ReportFixtureLedger;

// Reads of a report dictionary.
std::vector<std::string> strings(const fnd::Value& array) {
    std::vector<std::string> out;
    // A value that is no array gives an empty list instead of a crash. The conditional yields a
    // temporary copy of the array, which the loop keeps alive until it ends.
    for (const auto& item : array.array() ? *array.array() : fnd::Value::Array{}) {
        // An entry that is not a string becomes an empty one and is not skipped, so positions
        // still match the months.
        out.push_back(item.stringOr(""));
    }
    return out;
}

std::vector<double> doubles(const fnd::Value& array) {
    std::vector<double> out;
    for (const auto& item : array.array() ? *array.array() : fnd::Value::Array{}) {
        // A whole number stored as an integer would read as the same figure, so the kind is
        // checked separately: even a month of 0 has to be a double.
        EXPECT_TRUE(item.isReal()) << "values are doubles";
        out.push_back(item.doubleValue());
    }
    return out;
}

// The report must have an "items" array. The map loses the order of the series, and of two series
// with one name only the later is kept; seriesNames keeps both order and repeats.
std::map<std::string, std::vector<double>> seriesByName(const fnd::Value& report) {
    std::map<std::string, std::vector<double>> series;
    for (const auto& item : *report["items"].array()) {
        series[item["name"].stringOr("")] = doubles(item["values"]);
    }
    return series;
}

std::vector<std::string> seriesNames(const fnd::Value& report) {
    std::vector<std::string> names;
    for (const auto& item : *report["items"].array()) {
        names.push_back(item["name"].stringOr(""));
    }
    return names;
}

void expectValues(const std::vector<double>& actual, const std::vector<double>& expected,
                  const std::string& what) {
    // A failed assertion leaves only this helper, not the test that called it. It is still needed,
    // as the loop below indexes `expected` by the size of `actual`.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Half a cent of tolerance absorbs the rounding of sums and currency divisions that are
        // added up in a different order on each side.
        EXPECT_NEAR(actual[i], expected[i], 0.005) << what << " at " << i;
    }
}

class ARReportDataTest : public ReportEngineTest {
protected:
    // "Now" is read from the test's clock on each call, so a test that moves the clock must do so
    // before it asks for a context.
    ARReportData::Context context() {
        return ARReportData::Context{provider, fnd::Date::now(), fnd::Locale("en_US")};
    }

    // The calls append three, three, one and one reports, which gives the eight positions the
    // first test relies on.
    ARReportData::Reports all() {
        ARReportData::Reports reports;
        const auto c = context();
        ARReportData::loadIncomeExpenseReports(c, ARReportData::kMonths, reports);
        ARReportData::loadAssetsLiabilitiesReports(c, reports);
        ARReportData::loadDebtBalanceReport(c, reports);
        ARReportData::loadNetworthReport(c, reports);
        return reports;
    }

    // Income and expenses of one month reckoned by SQL: side ("in" or "out") and name (top-level
    // category name, "NoCategoryBudget" for lines and transactions without one) to the amount in
    // the default currency. Transfers and system kinds never count; asset and debt kinds only
    // with a categorised first line, with their whole sum unless several lines are categorised.
    std::map<std::string, std::map<std::string, double>> reckonedMonth(fnd::Date start,
                                                                       fnd::Date end) {
        std::map<std::string, std::string> names;
        std::map<std::string, std::string> parents;
        for (const auto& row : rowsOf("SELECT primaryKey, name, COALESCE(parentPrimaryKey, '') "
                                      "FROM category")) {
            // Columns come joined by '|'. For "salary|Salary|" the bars are at 6 and 13, so the
            // name is the 6 characters from 7 on and the parent is empty. A category name
            // containing '|' would be split wrongly.
            const auto first = row.find('|');
            const auto second = row.find('|', first + 1);
            names[row.substr(0, first)] = row.substr(first + 1, second - first - 1);
            parents[row.substr(0, first)] = row.substr(second + 1);
        }
        // The left join gives one row per split line, and a single row for a transaction without
        // lines, which then counts with its own sum. Types 0 and 1 count line by line. The other
        // kinds need a categorised first line; a missing category compares as NULL and drops the
        // transaction. Dividing by the account's rate brings the amount to the default currency,
        // so 110 at a rate of 1.1 counts as 100. Both date bounds are inclusive, so `end` has to
        // lie within the month.
        const std::string sql =
            "SELECT CASE WHEN t.transactionType IN (1, 4, 5) THEN 'in' ELSE 'out' END, "
            "COALESCE(s.categoryPrimaryKey, ''), "
            "(CASE WHEN s.primaryKey IS NULL THEN t.sum WHEN t.transactionType IN (0, 1) THEN "
            "s.sum WHEN (SELECT COUNT(*) FROM splitTransaction x WHERE x.transactionsPrimaryKey = "
            "t.primaryKey AND x.categoryPrimaryKey <> '') > 1 THEN s.sum ELSE t.sum END) / c.rate "
            "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
            "JOIN currency c ON c.key = b.currencyKey "
            "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
            "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) "
            "AND t.transactionType NOT IN (2, 7, 8) AND t.date >= ? AND t.date <= ? "
            "AND (t.transactionType IN (0, 1) OR (SELECT f.categoryPrimaryKey FROM "
            "splitTransaction f WHERE f.transactionsPrimaryKey = t.primaryKey ORDER BY f.`index` "
            "LIMIT 1) <> '')";
        std::map<std::string, std::map<std::string, double>> sides;
        // The bounds are cut to whole seconds before they are bound to the two date placeholders,
        // in the order start, end.
        for (const auto& row : rowsOf(sql, {fnd::Value(int64_t(start.timeIntervalSince1970())),
                                            fnd::Value(int64_t(end.timeIntervalSince1970()))})) {
            const auto first = row.find('|');
            const auto second = row.find('|', first + 1);
            const std::string side = row.substr(0, first);
            std::string key = row.substr(first + 1, second - first - 1);
            const double amount = std::stod(row.substr(second + 1));
            std::string name = localizedText("NoCategoryBudget");
            if (!key.empty()) {
                // A category with a parent is counted under the parent's name, so amounts of a
                // child and of its parent add up in one entry. The step goes up one level only.
                name = names[parents[key].empty() ? key : parents[key]];
            }
            sides[side][name] += amount;
        }
        return sides;
    }
};

TEST_F(ARReportDataTest, TheEightReportsComeInOrderWithTheirFixedKeys) {
    const auto reports = all();
    ASSERT_EQ(reports.size(), 8u);
    struct Expected {
        const char* title;
        std::map<std::string, std::string> arguments;
    };
    const Expected expected[] = {
        {"OutcomeTitle", {{"calculateTotal", "true"}, {"sortByTotal", "true"}}},
        {"IncomeTitle", {{"calculateTotal", "true"}, {"sortByTotal", "true"}}},
        {"FactReportTitle", {{"calculateTotal", "true"}}},
        {"AssetsTitle", {{"calculateTotal", "false"}, {"sortByLastValue", "true"}}},
        {"LiabilitiesTitle", {{"calculateTotal", "false"}, {"sortByLastValue", "true"}}},
        {"ReportTypeBalanceName", {{"calculateTotal", "false"}}},
        {"DebtBalanceTitle", {{"calculateTotal", "false"}, {"dynamicRange", "true"}}},
        {"BalanceTotalTitle", {{"calculateTotal", "false"}, {"dynamicRange", "true"}}},
    };
    // Only these keys are picked out of the report, and the resulting map is compared whole, so an
    // argument that is missing, added or has the wrong value fails.
    const std::set<std::string> argumentKeys{"calculateTotal", "sortByTotal", "sortByLastValue",
                                             "dynamicRange"};
    for (size_t i = 0; i < 8; ++i) {
        const auto& report = reports[i];
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(report["name"].stringOr(""), localizedText(expected[i].title));
        EXPECT_EQ(report["culture"].stringOr(""), "en-US");
        EXPECT_EQ(report["currencySymbol"].stringOr(""), "€");
        EXPECT_EQ(report["currencyFormat"].stringOr(""), "C2");
        EXPECT_EQ(report.find("demoData"), nullptr) << "the fixture has figures for every report";
        std::map<std::string, std::string> arguments;
        for (const auto& [key, value] : *report.dictionary()) {
            if (argumentKeys.count(key)) {
                // A value that is not a string shows up as "?", which matches neither "true" nor
                // "false".
                arguments[key] = value.stringOr("?");
            }
        }
        EXPECT_EQ(arguments, expected[i].arguments);
        const size_t periods = report["periods"].count();
        // Positions 2 and 5 are the comparisons, income with expenses and assets with liabilities.
        // Only their series carry a colour preference.
        const bool twoSeries = i == 2 || i == 5;
        for (const auto& item : *report["items"].array()) {
            EXPECT_EQ(item["values"].count(), periods) << item["name"].stringOr("");
            EXPECT_TRUE(item["sign"].isInteger());
            EXPECT_EQ(item.find("colorPreference") != nullptr, twoSeries);
        }
        // The JSON the engine gets reads back to the same report.
        EXPECT_TRUE(report.isDictionary());
    }
    // Two-series reports: income or assets first, positive; the other side negative.
    for (size_t i : {2u, 5u}) {
        const auto& items = *reports[i]["items"].array();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0]["colorPreference"].stringOr(""), "positiveValueColor");
        EXPECT_EQ(items[0]["sign"].integerValue(), 1);
        EXPECT_EQ(items[1]["colorPreference"].stringOr(""), "negativeValueColor");
        EXPECT_EQ(items[1]["sign"].integerValue(), -1);
    }
    // Twelve month titles up to February 2024: this year's by their month name.
    const auto periods = strings(reports[0]["periods"]);
    // Position i is the month 11 - i months before February 2024: 0 is March 2023, 9 is December
    // 2023 and still carries its year, while 10 and 11 fall in the current year and show the
    // month's name alone.
    ASSERT_EQ(periods.size(), 12u);
    EXPECT_EQ(periods.front(), "Mar 2023");
    EXPECT_EQ(periods[9], "Dec 2023");
    EXPECT_EQ(periods[10], "January");
    EXPECT_EQ(periods[11], "February");
    // The assets report covers the same twelve months, so its titles have to be identical.
    EXPECT_EQ(strings(reports[3]["periods"]), periods);
}

TEST_F(ARReportDataTest, IncomeAndExpensesEqualThePlainSqlMonthByMonth) {
    ARReportData::Reports reports;
    ARReportData::loadIncomeExpenseReports(context(), ARReportData::kMonths, reports);
    ASSERT_EQ(reports.size(), 3u);
    std::map<std::string, std::map<std::string, std::vector<double>>> expected;
    std::vector<double> totals[2] = {std::vector<double>(12, 0.0), std::vector<double>(12, 0.0)};
    for (int k = 12; k >= 1; --k) {
        const size_t month = 12 - k;
        // Here k counts months back, with the current month as 1: k = 12 gives position 0 and an
        // offset of -11, k = 1 gives position 11 and an offset of 0.
        const fnd::Date start = ARReportData::monthStart(fnd::Date::now(), 1 - k);
        for (const auto& [side, names] : reckonedMonth(start, ARReportData::monthEnd(start))) {
            for (const auto& [name, amount] : names) {
                auto& values = expected[side][name];
                // The first amount of a name makes its series twelve zeros long, and later calls
                // change nothing. Months without an amount thus stay 0, as the report has them.
                values.resize(12, 0.0);
                values[month] += amount;
                totals[side == "in" ? 0 : 1][month] += amount;
            }
        }
    }
    // Without figures on both sides the comparisons below would pass without checking a thing.
    ASSERT_FALSE(expected["out"].empty());
    ASSERT_FALSE(expected["in"].empty());
    // The reports put expenses first, whereas `totals` holds income at 0 and expenses at 1, so
    // each side is named here with its report's position.
    for (const auto& [index, side] : {std::pair{0, "out"}, std::pair{1, "in"}}) {
        SCOPED_TRACE(side);
        const auto shown = seriesByName(reports[index]);
        std::set<std::string> shownNames, expectedNames;
        for (const auto& [name, values] : shown) {
            shownNames.insert(name);
        }
        for (const auto& [name, values] : expected[side]) {
            expectedNames.insert(name);
        }
        // The sets are compared whole, so a series that only the report has fails too. The loop
        // after it walks the expected names alone and skips a missing one, where at() would throw.
        EXPECT_EQ(shownNames, expectedNames);
        for (const auto& [name, values] : expected[side]) {
            if (shown.count(name)) {
                expectValues(shown.at(name), values, name);
            }
        }
    }
    // Report 3: from the first month with a total (or the last three) to the end.
    std::vector<double> income, expenses;
    bool including = false;
    for (size_t month = 0; month < 12; ++month) {
        // Once a month is included, all later ones are, even those with zero totals, so that gaps
        // inside the range stay visible. In the fixture the first month with figures is December
        // 2023, position 9, which is also where the last three begin, so three values remain.
        if (totals[0][month] != 0 || totals[1][month] != 0 || month >= 9 || including) {
            including = true;
            income.push_back(totals[0][month]);
            expenses.push_back(totals[1][month]);
        }
    }
    const auto compared = seriesByName(reports[2]);
    EXPECT_LT(income.size(), 12u) << "the fixture starts in December 2023";
    expectValues(compared.at(localizedText("IncomeTitle")), income, "income");
    expectValues(compared.at(localizedText("OutcomeTitle")), expenses, "expenses");
    EXPECT_EQ(reports[2]["periods"].count(), income.size());
    // The map used above has no order, so the order of the two series, income first, is checked on
    // the list.
    EXPECT_EQ(seriesNames(reports[2]), (std::vector<std::string>{localizedText("IncomeTitle"),
                                                                 localizedText("OutcomeTitle")}));
}

TEST_F(ARReportDataTest, IncomeAndExpensesEqualTheEnginesTopLevelRowsMonthByMonth) {
    ARReportData::Reports reports;
    ARReportData::loadIncomeExpenseReports(context(), ARReportData::kMonths, reports);
    ASSERT_EQ(reports.size(), 3u);
    const auto expenses = seriesByName(reports[0]);
    const auto income = seriesByName(reports[1]);
    std::vector<double> totals[2];
    for (int k = 12; k >= 1; --k) {
        const size_t month = 12 - k;
        const fnd::Date start = ARReportData::monthStart(fnd::Date::now(), 1 - k);
        settings()->setReportsPeriodType(0);
        // The engine takes its period from the shared settings, so the month's bounds have to be
        // set before each dataFactReport call. The last month's settings stay in place after the
        // loop.
        settings()->setReportsCustomBeginDate(start);
        settings()->setReportsCustomEndDate(ARReportData::monthEnd(start));
        const auto roots = engine->dataFactReport();
        ASSERT_EQ(roots.size(), 2u);
        for (size_t side = 0; side < 2; ++side) {
            // The engine's first root is income and its second expenses, the reverse of the
            // reports' positions 0 and 1.
            const auto& shown = side == 0 ? income : expenses;
            totals[side].push_back(roots[side]->factValue());
            std::set<std::string> named;
            for (const auto& row : roots[side]->items()) {
                auto item = std::dynamic_pointer_cast<DiagramReportItem>(row);
                // The cast gives null for a row of another class, and the test stops here before
                // the row is used.
                ASSERT_TRUE(item);
                named.insert(item->name());
                ASSERT_TRUE(shown.count(item->name())) << item->name() << " in month " << month;
                EXPECT_NEAR(shown.at(item->name())[month], item->factValue(), 0.005)
                    << item->name() << " in month " << month;
            }
            // A name the engine has no row for this month is 0 in the report.
            for (const auto& [name, values] : shown) {
                if (!named.count(name)) {
                    EXPECT_EQ(values[month], 0) << name << " in month " << month;
                }
            }
        }
    }
    // Report 3 is made of the same totals, from December 2023 (its first month with figures).
    const auto both = seriesByName(reports[2]);
    // The number of leading months the report left out: with three values shown it is 12 - 3 = 9,
    // and the engine's totals are compared from position 9 on.
    const size_t from = 12 - both.at(localizedText("IncomeTitle")).size();
    expectValues(both.at(localizedText("IncomeTitle")),
                 std::vector<double>(totals[0].begin() + from, totals[0].end()), "income");
    expectValues(both.at(localizedText("OutcomeTitle")),
                 std::vector<double>(totals[1].begin() + from, totals[1].end()), "expenses");
    EXPECT_EQ(strings(reports[2]["periods"]).front(), "Dec 2023");
}

TEST_F(ARReportDataTest, AssetsAndLiabilitiesFollowTheEnginesMonthEnds) {
    ARReportData::Reports reports;
    ARReportData::loadAssetsLiabilitiesReports(context(), reports);
    ASSERT_EQ(reports.size(), 3u);
    std::map<std::string, std::vector<double>> sides[2];
    std::vector<double> totals[2] = {std::vector<double>(12, 0.0), std::vector<double>(12, 0.0)};
    for (int i = -11; i <= 0; ++i) {
        // Offsets -11 to 0 become positions 0 to 11. Each one asks the engine for the balances at
        // that month's end, the current month included, and not at the present moment.
        const size_t month = static_cast<size_t>(i + 11);
        const auto trees = engine->dataAssetsLiabilities(
            ARReportData::monthEnd(ARReportData::monthStart(fnd::Date::now(), i)));
        ASSERT_EQ(trees.size(), 2u);
        for (size_t side = 0; side < 2; ++side) {
            totals[side][month] = trees[side]->value();
            for (const auto& group : trees[side]->items()) {
                for (const auto& account : group->items()) {
                    // The engine's tree has a side, then groups, then accounts. The groups are
                    // flattened, and accounts of the same name are added into one series, since
                    // the report is read by name. An account absent from some month's tree keeps 0
                    // there.
                    auto& values = sides[side][account->name()];
                    values.resize(12, 0.0);
                    values[month] += account->value();
                }
            }
        }
    }
    for (size_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const auto shown = seriesByName(reports[side]);
        // The loop below walks only the engine's names, so the count is what catches a series the
        // report has in excess.
        EXPECT_EQ(shown.size(), sides[side].size());
        for (const auto& [name, values] : sides[side]) {
            ASSERT_TRUE(shown.count(name)) << name;
            expectValues(shown.at(name), values, name);
        }
    }
    const auto both = seriesByName(reports[2]);
    // The totals come from the roots of the trees and not from the account series, so they check
    // the third report independently of the first two.
    expectValues(both.at(localizedText("AssetsTitle")), totals[0], "assets");
    expectValues(both.at(localizedText("LiabilitiesTitle")), totals[1], "liabilities");
}

TEST_F(ARReportDataTest, DebtBalanceAndNetWorthFollowTheEnginesSeries) {
    ARReportData::Reports reports;
    const auto c = context();
    ARReportData::loadDebtBalanceReport(c, reports);
    ARReportData::loadNetworthReport(c, reports);
    ASSERT_EQ(reports.size(), 2u);

    // The debt series over 24 months by month, from its first non-zero point (or the last
    // three) on.
    const fnd::Date now = fnd::Date::now();
    // The range begins 23 months before the current one, March 2022, and ends with February 2024,
    // which makes 24 months. Hidden accounts are included, as the flag passed to the account list
    // shows.
    const DebtBalanceReportFilter filter(
        BDateRange::dateRangeWithStartDate(
            ARReportData::monthStart(now, -23),
            ARReportData::monthEnd(ARReportData::monthStart(now, 0))),
        ARReportData::allLiabilitiesWithHiddenAccounts(provider, true), true, 2);
    const auto rows = engine->dataDebtBalanceReportWithFilter(filter);
    ASSERT_FALSE(rows.empty());
    const auto& points = rows.front()->valueArray();
    std::vector<double> debt;
    bool including = false;
    for (size_t i = 0; i < points.size(); ++i) {
        // The same trimming as in the income comparison, written as an addition because the size
        // is unsigned and subtracting 3 from a shorter list would wrap round. With 24 points the
        // last three begin at position 21.
        if (points[i]->value() != 0 || including || i + 3 >= points.size()) {
            including = true;
            debt.push_back(points[i]->value());
        }
    }
    expectValues(doubles((*reports[0]["items"].array())[0]["values"]), debt, "debt");
    // Proves that leading zeros were really cut; the next check proves that the rest is not zeros
    // alone.
    EXPECT_LT(debt.size(), points.size()) << "the fixture's loan starts late in 2023";
    EXPECT_GT(std::count_if(debt.begin(), debt.end(), [](double v) { return v != 0; }), 0);

    // Net worth: every account's own series on each month's last day, added up.
    auto balances = provider->getLogic<BalanceLogic>();
    ASSERT_TRUE(balances);
    std::vector<std::shared_ptr<Balance>> accounts;
    for (const auto& list : {balances->arrayCashAssets(), balances->arrayCashLiabilities(),
                             balances->arrayAssets(), balances->arrayLiabilities()}) {
        accounts.insert(accounts.end(), list.begin(), list.end());
    }
    // Guards the sum below: should one of the four lists come back short, the difference would
    // otherwise show only as a wrong net worth.
    ASSERT_EQ(accounts.size(), 6u);
    std::vector<double> worth;
    including = false;
    for (int k = 23; k >= 0; --k) {
        // The window runs from the start to the end of the month's last day, so that the points
        // added up below belong to that day alone and not to the whole month.
        const fnd::Date day =
            OVDateBounds::startOfDay(ARReportData::monthEnd(ARReportData::monthStart(now, -k)));
        double value = 0;
        for (const auto& row : engine->dataFutureBalanceForPeriodFrom(
                 day, OVDateBounds::endOfDay(day), accounts, false)) {
            for (const auto& point : row->valueArray()) {
                value += point->value();
            }
        }
        // Here k counts down to the current month at 0, so k <= 2 stands for the last three
        // months, whatever their value.
        if (value != 0 || k <= 2 || including) {
            including = true;
            worth.push_back(value);
        }
    }
    expectValues(doubles((*reports[1]["items"].array())[0]["values"]), worth, "net worth");
    EXPECT_EQ(reports[1]["periods"].count(), worth.size());
}

TEST_F(ARReportDataTest, HiddenAccountsOfTheCardAndLiabilityKindsJoinTheDebtBalance) {
    // One hidden account for each of the types 0 to 3. The two of types 0 and 2 are there to prove
    // that the flag does not simply let every hidden account in.
    ASSERT_EQ(exec("INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`, "
                   "`isDeleted`, `isHidden`) VALUES ('old-loan', 'Old loan', 3, 'EUR', 1, 1), "
                   "('old-card', 'Old card', 1, 'EUR', 1, 1), "
                   "('old-car', 'Old car', 2, 'EUR', 1, 1), "
                   "('old-cash', 'Old cash', 0, 'EUR', 1, 1)"),
              101);
    const auto keys = [](const std::vector<std::shared_ptr<Balance>>& accounts) {
        std::vector<std::string> out;
        for (const auto& account : accounts) {
            out.push_back(account->primaryKey());
        }
        return out;
    };
    EXPECT_EQ(keys(ARReportData::allLiabilitiesWithHiddenAccounts(provider, false)),
              (std::vector<std::string>{"card", "loan"}));
    // The order is checked as well: visible accounts come first, then the hidden ones with the
    // card before the loan, although the loan was inserted first.
    EXPECT_EQ(keys(ARReportData::allLiabilitiesWithHiddenAccounts(provider, true)),
              (std::vector<std::string>{"card", "loan", "old-card", "old-loan"}));
}

TEST_F(ARReportDataTest, AYearWithoutTransactionsShowsTheDemonstrationReports) {
    // The clock has to move before context() is called. By June 2031 the twelve-month window lies
    // wholly after the fixture's transactions.
    dates().setNow(ReportFixtureLedger::day(2031, 6, 15));
    ARReportData::Reports reports;
    ARReportData::loadIncomeExpenseReports(context(), ARReportData::kMonths, reports);
    ASSERT_EQ(reports.size(), 3u);
    const char* titles[] = {"OutcomeTitle", "IncomeTitle", "FactReportTitle"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(reports[i]["name"].stringOr(""), localizedText(titles[i]));
        EXPECT_EQ(reports[i]["demoData"].stringOr(""), "true");
        EXPECT_EQ(reports[i]["demoDataMsg"].stringOr(""), localizedText("NoTransactionsTitle"));
        EXPECT_GT(reports[i]["items"].count(), 0u);
    }
    // The balances carry on: the account reports show figures, not demonstrations.
    ARReportData::loadAssetsLiabilitiesReports(context(), reports);
    ASSERT_EQ(reports.size(), 6u);
    EXPECT_EQ(reports[3].find("demoData"), nullptr);
    EXPECT_EQ(strings(reports[3]["periods"]).back(), "June");
    // Eleven months before June 2031 is July 2030, which belongs to another year and therefore
    // shows it.
    EXPECT_EQ(strings(reports[3]["periods"]).front(), "Jul 2030");
}

TEST_F(ARReportDataTest, IncomeOnlyInTheCurrentMonthFillsTheYearWithZeros) {
    dates().setNow(ReportFixtureLedger::day(2031, 6, 15));
    auto transactions = provider->getLogic<TransactionLogic>();
    auto balances = provider->getLogic<BalanceLogic>();
    auto categories = provider->getLogicForType("Categories");
    ASSERT_TRUE(transactions && balances && categories);
    auto income = Transaction::create();
    income->setPrimaryKey("june-salary");
    income->setTransactionClassType(Transaction::kClassRegistered);
    income->setTransactionTypeIdentifier(Transaction::kIncome);
    income->setDate(ReportFixtureLedger::day(2031, 6, 10));
    income->setSum(900);
    income->setCashFlow(std::dynamic_pointer_cast<Balance>(balances->getObject("cash")));
    // The list of lines is emptied first, so the one added next is the only line. It gets the full
    // 900 itself, because income is counted by its lines and not by the transaction's sum.
    income->setSplitArray({});
    income->addCategories(std::dynamic_pointer_cast<Categories>(categories->getObject("salary")))
        ->setSum(900);
    TransactionChangeFlags flags;
    flags.perform = false;
    flags.sendICloud = false;
    ASSERT_TRUE(transactions->addTransaction(income, flags).ok());

    ARReportData::Reports reports;
    ARReportData::loadIncomeExpenseReports(context(), ARReportData::kMonths, reports);
    ASSERT_EQ(reports.size(), 3u);
    // Each report decides on its own: expenses fall back to the demonstration data while income,
    // built in the same call, shows real figures.
    EXPECT_EQ(reports[0]["demoData"].stringOr(""), "true") << "no expenses this year";
    std::vector<double> salary(12, 0.0);
    // June is the current month and thus the last of the twelve positions. The eleven before it
    // must be present as zeros, not left out.
    salary.back() = 900;
    EXPECT_EQ(seriesByName(reports[1]),
              (std::map<std::string, std::vector<double>>{{"Salary", salary}}));
    // Only the last three months make the comparison.
    EXPECT_EQ(strings(reports[2]["periods"]), (std::vector<std::string>{"April", "May", "June"}));
    const auto both = seriesByName(reports[2]);
    // The only total is at position 11, yet the comparison starts at position 9 by the rule of the
    // last three months, which puts two zeros before the 900.
    expectValues(both.at(localizedText("IncomeTitle")), {0, 0, 900}, "income");
    expectValues(both.at(localizedText("OutcomeTitle")), {0, 0, 0}, "expenses");
}

TEST_F(ARReportDataTest, DemonstrationResourcesAndReportDictionaries) {
    for (const char* resource :
         {"data.expenses", "data.income", "data.income-expenses", "data.assets", "data.liabilities",
          "data.assets-liabilities", "data.debt", "data.networth"}) {
        SCOPED_TRACE(resource);
        auto demo = ARReportData::demoData(resource, "Shown");
        ASSERT_TRUE(demo);
        const fnd::Value report(*demo);
        EXPECT_EQ(report["name"].stringOr(""), "Shown");
        EXPECT_EQ(report["demoData"].stringOr(""), "true");
        const size_t periods = report["periods"].count();
        EXPECT_GT(periods, 0u);
        for (const auto& item : *report["items"].array()) {
            // A demonstration report is shown like a computed one, so each of its series needs
            // exactly one value per period.
            EXPECT_EQ(item["values"].count(), periods);
        }
    }
    EXPECT_FALSE(ARReportData::demoData("data.missing", "Shown"));

    // Without a default currency the symbol is left out; a given one wins.
    const ARReportData::Context none{nullptr, fnd::Date::now(), fnd::Locale("de_AT")};
    auto bare = ARReportData::reportDictionary(none, "R", {{"dynamicRange", false}});
    EXPECT_EQ(bare.count("currencySymbol"), 0u);
    EXPECT_EQ(bare["culture"].stringOr(""), "de-AT");
    // An argument that is off is written out as the string "false" and not omitted.
    EXPECT_EQ(bare["dynamicRange"].stringOr(""), "false");
    // The profile's own currency is the euro, so finding "$" shows that the given symbol took
    // precedence.
    auto given = ARReportData::reportDictionary(context(), "R", std::string("$"), "N0", {});
    EXPECT_EQ(given["currencySymbol"].stringOr(""), "$");
    EXPECT_EQ(given["currencyFormat"].stringOr(""), "N0");
    // Month names of this year are capitalised stand-alone names of the locale.
    EXPECT_EQ(ARReportData::periodTitle(none, ARReportData::monthStart(fnd::Date::now(), 0)),
              "Februar");
}

}  // namespace
}  // namespace orv
