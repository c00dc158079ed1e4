/*
 * Runs the report chart screens on top of the fixture's ledger and compares what they show with
 * sums worked out by SQL or by hand. A test sets the period and accounts in the settings, opens a
 * report, lets its loads settle and then reads the rows, the chart and the popup or label texts.
 * The settings are the state shared by the test, the report and its filter screen, so a change
 * made there has to reach an open report. Several tests compare loadsStarted before and after a
 * step, which shows whether that step caused a load. Others call static rules for labels, mask
 * index and height directly with fixed values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/charts/BarChartView.h"
#include "app/kit/charts/LineChartView.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/features/reports/testing/ReportChartScreenTestFixture.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

namespace orv::testing {
namespace {

using ChartScreensTest = ReportChartScreenTest;

// The cash flow over 61 whole days is daily with medium dates, over 62 monthly with month and
// year; the last row is the running net flow, checked against the table.
TEST_F(ChartScreensTest, CashFlowRowsByPeriodLength) {
    // One period end with the row count and first label it must give; the row count also serves as
    // the trace text, so a failure names its case.
    struct Case {
        fnd::Date end;
        size_t rows;
        std::string firstLabel;
    };
    // Both cases start on February 1. Up to April 2 that is 28 + 31 + 2 = 61 days and 61 rows; one
    // day more crosses the limit and leaves three rows, for February, March and April.
    const fnd::Date begin = fnd::testing::utc(2025, 2, 1);
    const std::vector<Case> cases = {
        {fnd::testing::utc(2025, 4, 2), 61, "Feb 1, 2025"},
        {fnd::testing::utc(2025, 4, 3), 3, "Feb 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Period type 0 makes the report use the custom begin and end dates, so the type has to be
        // set along with them before the report opens.
        settings->setReportsPeriodType(0);
        settings->setReportsCustomBeginDate(begin);
        settings->setReportsCustomEndDate(c.end);
        auto screen = openReport<ReportCashFlowViewController>(4);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->itemsArray().size(), c.rows);
        auto chart = screen->lineChartView();
        EXPECT_EQ(chart->numberOfLines(), 1);
        EXPECT_EQ(screen->labelForPointIndex(*chart, 0), c.firstLabel);
        // The expected value comes straight from the table, independent of the report's own code.
        // The end date is the midnight that starts the last day, so 86400 seconds are added and
        // the bound is exclusive: transactions made during that day count. TOTAL gives 0.0 rather
        // than NULL when no row matches.
        const double net = scalarSQL(
            "SELECT TOTAL(CASE WHEN transactionType = 1 THEN sum ELSE -sum END) FROM transactions "
            "WHERE isDeleted = 0 AND cashFlowPrimaryKey = '" +
            account->primaryKey() + "' AND date >= " + seconds(begin) + " AND date < " +
            seconds(fnd::Date(c.end.timeIntervalSince1970() + 86400)));
        EXPECT_DOUBLE_EQ(screen->itemsArray().back()->value(), net);
        EXPECT_TRUE(screen->noDataView()->isHidden());
    }
}

// One row draws no line and shows the notice once loaded; popup texts are made once.
TEST_F(ChartScreensTest, CashFlowSingleRowAndPopupTexts) {
    // Begin and end on the same day still make a period of one day, hence one row and not zero.
    settings->setReportsPeriodType(0);
    settings->setReportsCustomBeginDate(fnd::testing::utc(2025, 3, 1));
    settings->setReportsCustomEndDate(fnd::testing::utc(2025, 3, 1));
    auto screen = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->itemsArray().size(), 1u);
    EXPECT_EQ(screen->lineChartView()->numberOfLines(), 0);
    EXPECT_FALSE(screen->noDataView()->isHidden());

    // Three days give three rows, enough for a line. The notice is checked between loadData and
    // settleLoads, because at that point the old single-row result must no longer decide whether
    // it shows.
    settings->setReportsCustomEndDate(fnd::testing::utc(2025, 3, 3));
    screen->loadData();
    EXPECT_TRUE(screen->noDataView()->isHidden()) << "hidden while loading";
    settleLoads(*screen);
    auto chart = screen->lineChartView();
    // This first request builds the text for point 0. The decimal setting is changed after it, so
    // the second request can return the same string only if the text was kept; asking for the
    // first time after the change would prove nothing.
    const std::string text = screen->infoStringForLineIndexSet(*chart, {0}, 0);
    EXPECT_EQ(text, ReportChartScreen::amountText(3000));
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(false);
    EXPECT_EQ(screen->infoStringForLineIndexSet(*chart, {0}, 0), text) << "kept until a load";
}

// Choosing a named period keeps the custom dates, which come back with the custom period.
TEST_F(ChartScreensTest, PeriodChangeKeepsCustomDatesAndLoadsAtOnce) {
    auto screen = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(screen);
    // Loads are compared with this count because opening the report has already started at least
    // one.
    const int64_t loads = screen->loadsStarted();
    screen->dateRangeView()->selectPeriodWithType(6);
    ui::testing::runUntilIdle();
    EXPECT_EQ(settings->reportsPeriodType(), 6);
    // Checked before settleLoads on purpose: the load must have started from the choice in the
    // range bar, with no loadData call here.
    EXPECT_EQ(screen->loadsStarted(), loads + 1);
    settleLoads(*screen);
    EXPECT_EQ(screen->itemsArray().size(), 30u);
    EXPECT_EQ(settings->reportsCustomBeginDate(), fnd::testing::utc(2025, 3, 1));
    // Going back to type 0 must bring back March 1 as the begin date, which shows that period 6
    // did not overwrite the stored custom dates.
    settings->setReportsPeriodType(0);
    EXPECT_EQ(settings->savedReportBeginDate(), fnd::testing::utc(2025, 3, 1));
}

// Closing the filter without a change loads nothing; a changed cleared state loads once.
TEST_F(ChartScreensTest, CashFlowFilterClosedUnchangedOrChanged) {
    auto screen = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(screen);
    const int64_t loads = screen->loadsStarted();
    tapAndSettle("report.filter");
    auto filter =
        std::dynamic_pointer_cast<ReportFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->reportType(), ReportType::CashFlow);
    EXPECT_EQ(filter->settingsDataSource().size(), 6u);
    // While the filter is open the report holds nine saved settings. They are the state to compare
    // with on closing, and after a changed close they are gone again.
    EXPECT_TRUE(screen->filterSettings());
    EXPECT_EQ(screen->filterSettings()->size(), 9u);
    tapAndSettle("filter.close");
    settleLoads(*screen);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->loadsStarted(), loads);

    tapAndSettle("report.filter");
    // The setting is changed while the filter covers the report, so the single extra load has to
    // come from closing the filter and not from the change as well.
    settings->setReportsClearedType(1);
    tapAndSettle("filter.close");
    settleLoads(*screen);
    EXPECT_EQ(screen->loadsStarted(), loads + 1);
    EXPECT_FALSE(screen->filterSettings());
}

// The last day that is not in the future: today before, inside and after the period.
TEST_F(ChartScreensTest, MaskIndex) {
    const std::vector<fnd::Date> days = {fnd::testing::utc(2025, 3, 1),
                                         fnd::testing::utc(2025, 3, 2),
                                         fnd::testing::utc(2025, 3, 3)};
    // Expected indexes count from zero: with today on March 2 the answer is 1, the second of three
    // days. A today before the first day gives -1, and one after the last day stays at the last
    // index, 2.
    struct Case {
        fnd::Date today;
        int64_t index;
    };
    const std::vector<Case> cases = {{fnd::testing::utc(2025, 2, 20), -1},
                                     {fnd::testing::utc(2025, 3, 2), 1},
                                     {fnd::testing::utc(2025, 4, 1), 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReportChartScreen::maskIndex(days, c.today), c.index);
    }
    // Without days the result tests false, unlike -1, which tests true; callers can so tell "no
    // days" from "every day is in the future".
    EXPECT_FALSE(ReportChartScreen::maskIndex({}, days[0]));
    EXPECT_FALSE(ReportFutureBalanceViewController::maskIndexForLines({}, days[0]));
}

// Future balance over March (today the 20th): one line per account, the days after today
// faded; merged, one line named "InOutcomeTotalTitle" with the summed amounts.
TEST_F(ChartScreensTest, FutureBalanceLinesAndMergedLine) {
    // The expense gives Card A a movement inside March, so that its line and the cash line have
    // different data to merge.
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 4, 9), 70);
    settings->setFutureBalanceArray({account, cardA});
    auto screen = openReport<ReportFutureBalanceViewController>(5);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->itemsArray().size(), 2u);
    auto chart = screen->lineChartView();
    EXPECT_EQ(chart->numberOfLines(), 2);
    EXPECT_EQ(chart->numberOfPoints(), 31);
    // Index 19 is March 20, since index 0 is March 1.
    EXPECT_EQ(chart->maskIndexNumber(), 19) << "20 March is the last day not in the future";
    EXPECT_EQ(screen->labelForPointIndex(*chart, 0), "Mar 1, 2025");
    // Both end values are read before merging, because the merged load replaces the two items with
    // one.
    const double cashEnd = screen->itemsArray()[0]->valueArray().back()->value();
    const double cardEnd = screen->itemsArray()[1]->valueArray().back()->value();
    EXPECT_EQ(screen->infoStringForLineIndexSet(*chart, {1}, 30),
              "Card A: " + ReportChartScreen::amountText(cardEnd));

    tapAndSettle("report.filter");
    ASSERT_TRUE(
        std::dynamic_pointer_cast<GuideFilterListViewController>(navigation->topViewController()));
    // Merging is switched on while the filter screen is on top. Going back must be enough to show
    // it: the test never calls loadData itself.
    settings->setFutureBalanceShowMergedData(true);
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    settleLoads(*screen);
    ASSERT_EQ(screen->itemsArray().size(), 1u);
    // The separate series stay available beside the merged one, so there are two data sets behind
    // a single line.
    EXPECT_EQ(screen->futureBalanceData().size(), 2u);
    EXPECT_DOUBLE_EQ(screen->itemsArray()[0]->valueArray().back()->value(), cashEnd + cardEnd);
    const std::string popup = screen->infoStringForLineIndexSet(*chart, {0}, 30);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // amount open.
    EXPECT_EQ(popup.rfind(localizedText("InOutcomeTotalTitle") + ": ", 0), 0u) << popup;
    EXPECT_TRUE(screen->isFilterActive());
}

// The net worth bars, one per day; an empty series hides the chart behind the notice, and a
// series again shows it.
TEST_F(ChartScreensTest, NetWorthBarsAndEmptySeries) {
    auto screen = openReport<ReportNetWorthViewController>(8);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->itemsArray().size(), 31u);
    auto chart = screen->barChartView();
    EXPECT_EQ(chart->numberOfBars(), 31);
    EXPECT_FALSE(chart->isHidden());
    EXPECT_EQ(*screen->labelForBarAtIndex(*chart, 0), "Mar 1, 2025");
    // An index past the last bar must give an empty text, not a missing one, because the result is
    // dereferenced right here.
    EXPECT_EQ(*screen->labelForBarAtIndex(*chart, 99), "");

    settings->setNetWorthBalanceArray({loan});
    settings->setReportsPeriodType(0);
    // The dates are reversed on purpose, January 2 to January 1, to reach the empty series without
    // touching the ledger.
    settings->setReportsCustomBeginDate(fnd::testing::utc(2030, 1, 2));
    settings->setReportsCustomEndDate(fnd::testing::utc(2030, 1, 1));
    screen->loadData();
    settleLoads(*screen);
    // A period that ends before it begins has no days.
    ASSERT_TRUE(screen->itemsArray().empty());
    EXPECT_TRUE(chart->isHidden());
    EXPECT_FALSE(screen->noDataView()->isHidden());
    // The valid period is loaded into the same screen and chart, so hiding must be undone by the
    // load and not by opening the report anew.
    settings->setReportsCustomBeginDate(fnd::testing::utc(2025, 3, 1));
    settings->setReportsCustomEndDate(fnd::testing::utc(2025, 3, 31));
    screen->loadData();
    settleLoads(*screen);
    EXPECT_FALSE(chart->isHidden());
    EXPECT_TRUE(screen->noDataView()->isHidden());
}

// Two credit cards, merging off: two lines; a period chosen in the range bar redraws at once.
TEST_F(ChartScreensTest, DebtBalanceLinesAndRangeChange) {
    // Expenses on a card raise its debt, so the lines must end at plus 70 and plus 130.
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 4, 9), 70);
    addOn(cardB, Transaction::kExpense, rent, fnd::testing::utc(2025, 3, 6, 9), 130);
    settings->setDebtBalanceReportShowMergedData(false);
    settings->setDebtBalanceReportBalances({cardA, cardB});
    auto screen = openReport<DebtBalanceReportViewController>(10);
    ASSERT_TRUE(screen);
    auto chart = screen->lineChartView();
    EXPECT_EQ(chart->numberOfLines(), 2);
    EXPECT_EQ(screen->itemsArray()[0]->valueArray().back()->value(), 70);
    EXPECT_EQ(screen->itemsArray()[1]->valueArray().back()->value(), 130);

    const int64_t loads = screen->loadsStarted();
    screen->dateRangeView()->selectPeriodWithType(6);
    ui::testing::runUntilIdle();
    settleLoads(*screen);
    // More than one load is accepted here; the test asks that the range change starts at least
    // one.
    EXPECT_GT(screen->loadsStarted(), loads) << "redrawn at once while shown";
    EXPECT_EQ(screen->reportFilterController()->dateRangeType(), 6);
    EXPECT_EQ(chart->numberOfPoints(), 30);
    EXPECT_EQ(chart->numberOfLines(), 2);

    // The setting changes while the report itself is on screen, and no loadData follows: the
    // report has to notice it alone. The merged line ends at 70 + 130 = 200, read at point 29, the
    // last of 30.
    settings->setDebtBalanceReportShowMergedData(true);
    ui::testing::runUntilIdle();
    settleLoads(*screen);
    ASSERT_EQ(chart->numberOfLines(), 1);
    EXPECT_EQ(screen->itemsArray()[0]->valueArray().back()->value(), 200);
    EXPECT_EQ(screen->infoStringForLineIndexSet(*chart, {0}, 29),
              localizedText("InOutcomeTotalTitle") + ": " + ReportChartScreen::amountText(200));
}

// Labels: a day or a week by its end date, a month or more by the start's month.
TEST_F(ChartScreensTest, DebtBalanceLabels) {
    using D = DebtBalanceReportViewController;
    // Ends lie at 23:59:59 of the last day, so a single day has a begin and end that differ by
    // almost 24 hours and must still be labelled as one day.
    EXPECT_EQ(
        D::labelForPoint(fnd::testing::utc(2025, 3, 3), fnd::testing::utc(2025, 3, 3, 23, 59, 59)),
        "Mar 3, 2025");
    EXPECT_EQ(
        D::labelForPoint(fnd::testing::utc(2025, 3, 3), fnd::testing::utc(2025, 3, 9, 23, 59, 59)),
        "Mar 9, 2025");
    EXPECT_EQ(
        D::labelForPoint(fnd::testing::utc(2025, 3, 1), fnd::testing::utc(2025, 3, 31, 23, 59, 59)),
        "Mar 2025");
    // The range label names both ends, unlike the point label for the same week, which gives the
    // end date alone.
    EXPECT_EQ(ReportChartScreen::rangeLabel(fnd::testing::utc(2025, 3, 3),
                                            fnd::testing::utc(2025, 3, 9, 23, 59, 59)),
              "3/3/25 - 3/9/25");
}

// The debt filter screen: reset goes through the report, which answers whether it is the
// default.
TEST_F(ChartScreensTest, DebtBalanceFilterScreen) {
    auto screen = openReport<DebtBalanceReportViewController>(10);
    ASSERT_TRUE(screen);
    tapAndSettle("report.filter");
    auto filter =
        std::dynamic_pointer_cast<ReportFilterViewController>(navigation->topViewController());
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->settingsDataSource().size(), 2u);
    // Merged data is the default, so nothing can be reset yet. Switching merging off is the one
    // change that makes the filter differ.
    EXPECT_FALSE(filter->resetButton()->isEnabled());
    settings->setDebtBalanceReportShowMergedData(false);
    ui::testing::runUntilIdle();
    // The button's state is refreshed by hand after the setting was changed from outside the
    // filter; after resetFilter no such call is needed.
    filter->updateNavigationItemRightBarButtonItem();
    EXPECT_TRUE(filter->resetButton()->isEnabled());
    filter->resetFilter();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(settings->debtBalanceReportShowMergedData());
    EXPECT_FALSE(filter->resetButton()->isEnabled());
}

// The chart's height rule.
TEST_F(ChartScreensTest, ChartHeight) {
    // For a view height of 600 the flag costs 50: 502 without it and 452 with it.
    EXPECT_EQ(ReportChartScreen::chartHeightForViewHeight(600, false), 502);
    EXPECT_EQ(ReportChartScreen::chartHeightForViewHeight(600, true), 452);
    auto screen = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->lineChartViewHeight(), ReportChartScreen::chartHeightForViewHeight(
                                                 screen->view()->bounds().height(), false));
}

// A transaction added while a report is covered only marks it; it loads once on showing again.
TEST_F(ChartScreensTest, HiddenReportsLoadOnceWhenShownAgain) {
    auto cashFlow = openReport<ReportCashFlowViewController>(4);
    ASSERT_TRUE(cashFlow);
    const int64_t loads = cashFlow->loadsStarted();
    // Any controller pushed on top covers the report and keeps it on the stack, which is the state
    // this test needs.
    navigation->pushViewController(ui::create<ViewController>(), false);
    ui::testing::runUntilIdle();
    // Two transactions are added so that one load on return can be told from one load per change.
    addOn(account, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 18, 9), 10);
    addOn(account, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 19, 9), 20);
    ui::testing::runUntilIdle();
    EXPECT_EQ(cashFlow->loadsStarted(), loads);
    EXPECT_TRUE(cashFlow->needReloadData());
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    settleLoads(*cashFlow);
    EXPECT_EQ(cashFlow->loadsStarted(), loads + 1);
    EXPECT_FALSE(cashFlow->needReloadData());
    // The two new expenses add up to 30, so the last running value is 3000 - 1650 - 30 = 1320;
    // both changes are in the single load.
    EXPECT_DOUBLE_EQ(cashFlow->itemsArray().back()->value(), 3000 - 1650 - 30);
}

}  // namespace
}  // namespace orv::testing
