/*
 * Drives the assets and liabilities report through real taps and its route, and compares what it
 * shows with balances summed by plain SQL. The fixture registers the screen's factory, so a tap on
 * a row can make the next level by class name. Loads run on the data source's own queue, which is
 * why taps and loads are followed by a wait before anything is checked. The cases cover the full
 * drill-down, the route with its presentation and Close button, the match between arrows and taps,
 * and the ban on transaction lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/services/ReportHooks.h"
#include "app/kit/ledger/lists/TransactionsListViewController.h"
#include "app/features/reports/ReportAssetsLiabilitiesViewController.h"
#include "app/features/reports/testing/ReportChartTestFixture.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace orv::testing {
namespace {

class AssetsReportTest : public ReportChartTest {
protected:
    void SetUp() override {
        ReportChartTest::SetUp();
        // detailsViewControllerForItem finds the next level through this entry. Using
        // instantiate() also runs awakeFromNib, as the screen expects.
        ControllerRegistry::add(ReportAssetsLiabilitiesViewController::kClassName,
                                []() -> std::shared_ptr<ui::ViewController> {
                                    return ReportAssetsLiabilitiesViewController::instantiate();
                                });
    }
    void TearDown() override {
        ReportChartTest::TearDown();
        // The registry is not part of the fixture and outlives it, so the entry is taken out
        // again, after the base has torn down.
        ControllerRegistry::remove(ReportAssetsLiabilitiesViewController::kClassName);
    }

    // Waits until the reports on the stack have loaded and drawn. A round drains the main loop,
    // waits for the load queue of each report that has a source, drains again so that finished
    // rows arrive, then moves the test clock by 0.5 for transitions. Four rounds let work started
    // in one round settle in a later one.
    void settleAssets() {
        for (int round = 0; round < 4; ++round) {
            ui::testing::runUntilIdle();
            for (const auto& screen : navigation->viewControllers()) {
                if (auto report =
                        std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(screen)) {
                    if (report->dataSource()) {
                        report->dataSource()->loadDataQueue()->waitUntilAllOperationsAreFinished();
                    }
                }
            }
            ui::testing::runUntilIdle();
            ui::testing::advance(0.5);
        }
    }

    // The account's balance by plain SQL: its registered incomes less its expenses.
    double sqlBalance() {
        // Splits in the salary category count as income and the rest as expenses; deleted
        // transactions are left out.
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(CASE WHEN s.categoryPrimaryKey = '" + salary->primaryKey() +
            "' THEN s.sum ELSE -s.sum END) FROM `transactions` t JOIN `splitTransaction` s ON "
            "s.transactionsPrimaryKey = t.primaryKey WHERE t.isDeleted = 0 AND "
            "t.cashFlowPrimaryKey = '" +
            account->primaryKey() + "'");
        const StatementPtr keep = statement;
        // Stays -1 if the query fails. TOTAL gives 0.0 when no row matches, so an empty account
        // can still be told from an error.
        double value = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
};

// Finds a row by key, so the tests do not depend on the order of the totals. A missing key gives
// -1, which must be ruled out before it is used as an index.
int64_t indexOfKey(const BarPieChartViewController& screen, const std::string& key) {
    for (size_t i = 0; i < screen.reportItems().size(); ++i) {
        if (screen.reportItems()[i]->primaryKey() == key) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// Walks from the totals to an account's transaction list, checking stack depth, shared source and
// key path on the way.
TEST_F(AssetsReportTest, TotalsOpenGroupsThenAccountsThenTheAccountsTransactions) {
    showList();
    tapAndSettle("reports.row.3");
    settleAssets();
    auto top = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
        navigation->topViewController());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->reportType(), ReportType::AssetsLiabilities);
    const int64_t assets = indexOfKey(*top, ReportAssetsLiabilitiesViewController::kAssetsKey);
    const int64_t debts = indexOfKey(*top, ReportAssetsLiabilitiesViewController::kLiabilitiesKey);
    // These stop the test, because -1 would otherwise go into itemAtIndex and the row identifiers
    // below.
    ASSERT_GE(assets, 0);
    ASSERT_GE(debts, 0);
    const double balance = sqlBalance();
    // Checks the fixture's ledger first: one income of 3000 and expenses of 1650 and 999 leave
    // 351, which the report then has to match.
    EXPECT_DOUBLE_EQ(balance, 3000 - 1650 - 999);
    EXPECT_DOUBLE_EQ(top->itemAtIndex(assets)->value(), balance);
    EXPECT_DOUBLE_EQ(top->itemAtIndex(debts)->value(), 0);
    EXPECT_DOUBLE_EQ(top->minValue(), 0);
    EXPECT_EQ(top->pieChartTotalTitleLabel()->text(),
              fnd::UnicodeString::uppercase(localizedText("BalanceTotalTitle")));
    // The net total is 351 less 0. A substring is compared, so whatever the currency adds around
    // the number does not matter.
    EXPECT_NE(top->pieChartTotalValueLabel()->text().find("351.00"), std::string::npos)
        << top->pieChartTotalValueLabel()->text();
    auto pie = top->pieChartView();
    EXPECT_EQ(top->colorForSliceAtIndex(*pie, debts), UIColorOrvane::negativeValueColor());
    EXPECT_EQ(top->colorForSliceAtIndex(*pie, assets), UIColorOrvane::positiveValueColor());

    // The liabilities total has no groups: it opens nothing.
    tapAndSettle("report.legend." + std::to_string(debts));
    settleAssets();
    // The same screen still on top shows that the tap pushed nothing.
    EXPECT_EQ(navigation->topViewController(), top);

    // Assets → groups → accounts → the account's list; each level shares the source.
    struct Step {
        const char* what;
        size_t depth;
    };
    // Depth counts the list of reports and the top level as 2, so the path holds depth - 2 keys:
    // one for the groups at 3, two for the accounts at 4.
    const Step steps[] = {{"groups", 3}, {"accounts", 4}};
    std::shared_ptr<ReportAssetsLiabilitiesViewController> level = top;
    int64_t row = assets;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        tapAndSettle("report.legend." + std::to_string(row));
        settleAssets();
        auto next = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
            navigation->topViewController());
        ASSERT_TRUE(next);
        // A different object proves that the tap opened a new level rather than reloading the old
        // one.
        ASSERT_NE(next, level);
        EXPECT_EQ(navigation->viewControllers().size(), step.depth);
        EXPECT_EQ(next->dataSource(), top->dataSource());
        EXPECT_EQ(next->rootItemPath().size(), step.depth - 2);
        EXPECT_FALSE(next->isRootItemLiabilities());
        ASSERT_FALSE(next->reportItems().empty());
        level = next;
        // The assets row matters just for the first tap; further down the first row is followed.
        row = 0;
    }
    // At this level a row's key is the account's own, which is how the list opened next finds its
    // cashFlow.
    EXPECT_EQ(level->reportItems()[0]->primaryKey(), account->primaryKey());
    tapAndSettle("report.legend.0");
    settleAssets();
    auto list =
        std::dynamic_pointer_cast<TransactionsListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->cashFlow());
    EXPECT_EQ(list->cashFlow()->primaryKey(), account->primaryKey());
}

// The accounts tab's header opens the report by its route: made on the open profile as coming
// from the tab (its decimal setting, a Close button that ends the presentation, transactions
// behind the rows), loaded at once with the totals the ledger holds. Screens outside the reports
// reach its type and its rows' table through the report hooks. No open profile: nothing is made.
TEST_F(AssetsReportTest, TheAccountsTabsRouteMakesTheReportAsComingFromTheTab) {
    ASSERT_TRUE(Navigator::contains<routes::AssetsLiabilitiesReport>());
    auto made = Navigator::make(routes::AssetsLiabilitiesReport{});
    auto report = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(made);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->showFromBalanceTab());
    EXPECT_TRUE(report->allowShowTransactions());
    ASSERT_TRUE(report->dataSource());
    EXPECT_TRUE(report->dataSource()->allowReloadData());
    report->dataSource()->loadDataQueue()->waitUntilAllOperationsAreFinished();
    ui::testing::runUntilIdle();
    // Starting at -1 makes a missing total fail; starting at 0 would let absent liabilities pass.
    double assets = -1;
    double liabilities = -1;
    for (const auto& root : report->dataSource()->rootItems()) {
        if (root->primaryKey() == ReportAssetsLiabilitiesViewController::kAssetsKey) {
            assets = root->value();
        } else if (root->primaryKey() == ReportAssetsLiabilitiesViewController::kLiabilitiesKey) {
            liabilities = root->value();
        }
    }
    EXPECT_DOUBLE_EQ(assets, sqlBalance());
    EXPECT_DOUBLE_EQ(liabilities, 0);
    // Amounts follow the accounts tab's decimal setting, not the reports' one.
    const bool balanceDecimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance();
    const bool reportDecimals = AppWideSettings::alwaysDisplayDecimalFractionPartOnReports();
    // The two settings are given opposite values, so reading the reports' one fails in both
    // passes.
    for (const bool value : {true, false}) {
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(value);
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(!value);
        EXPECT_EQ(report->alwaysDisplayDecimalFractionPart(), value);
    }
    // Puts back the values saved above. The checks in the loop do not end the test, so this is
    // reached even when one of them fails.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(balanceDecimals);
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(reportDecimals);

    // Presented alone: titled by its type, with a Close button that ends the presentation.
    showList();
    ASSERT_TRUE(navigation);
    // A presented stack holding one screen is the case presentedAlone tests for, so appearing in
    // it adds the Close button and the plain title.
    auto stack = ui::create<ui::NavigationController>(made);
    navigation->presentViewController(stack, false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(report->closeButton());
    EXPECT_EQ(report->navigationItem()->leftBarButtonItem(), report->closeButton());
    EXPECT_EQ(report->title(), InterfaceLanguage::localizedString("ReportTypeBalanceName"));
    // Cast from the plain view controller pointer, the way a caller that does not know the class
    // would reach it.
    auto* rows = dynamic_cast<ReportTableCarrying*>(made.get());
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->reportRowsTableView(), report->tableView());
    EXPECT_TRUE(report->tableView());
    auto* type = dynamic_cast<ReportTypeCarrying*>(made.get());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->reportType(), ReportType::AssetsLiabilities);
    report->closeButtonClick();
    // Gives the dismissal time to finish before the presentation is checked.
    ui::testing::advance(2);
    EXPECT_FALSE(navigation->presentedViewController());

    setProfileOpen(false);
    EXPECT_FALSE(Navigator::make(routes::AssetsLiabilitiesReport{}));
    setProfileOpen(true);
}

// On every level a row shows the arrow exactly when its tap opens something: the liabilities
// total without groups none, an account only while its transactions may be shown.
TEST_F(AssetsReportTest, EveryRowShowsTheArrowExactlyWhenItsTapOpensSomething) {
    // Both passes start from a fresh list of reports.
    for (const bool transactions : {true, false}) {
        SCOPED_TRACE(transactions ? "transactions shown" : "no transaction lists");
        showList();
        tapAndSettle("reports.row.3");
        settleAssets();
        auto top = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
            navigation->topViewController());
        ASSERT_TRUE(top);
        // Set before the first tap, since a level copies the flag when it is made. The top rows
        // are already drawn, so they are reloaded with the new value.
        top->setAllowShowTransactions(transactions);
        top->reloadView();
        int levels = 0;
        for (int depth = 0; depth < 4; ++depth) {
            SCOPED_TRACE("level " + std::to_string(depth));
            // Gives the index of a row that opens something, or a negative number when there is
            // none.
            const int64_t opener = expectArrowsAgreeWithTaps([this] { settleAssets(); });
            if (opener < 0) {
                break;
            }
            tapAndSettle("report.legend." + std::to_string(opener));
            settleAssets();
            // A transaction list is not a report, so it ends the walk without being counted.
            if (!std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
                    navigation->topViewController())) {
                break;
            }
            ++levels;
        }
        // Both passes reach 2: with transactions the third tap leads to a list, and without them
        // no account row opens anything.
        EXPECT_EQ(levels, 2) << "the groups and the accounts";
    }
}

TEST_F(AssetsReportTest, WithoutTransactionListsAnAccountRowOpensNothing) {
    showList();
    tapAndSettle("reports.row.3");
    settleAssets();
    auto top = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
        navigation->topViewController());
    ASSERT_TRUE(top);
    // Set on the top level alone; the accounts screen two levels down must have inherited it.
    top->setAllowShowTransactions(false);
    tapAndSettle("report.legend." + std::to_string(indexOfKey(
                                        *top, ReportAssetsLiabilitiesViewController::kAssetsKey)));
    settleAssets();
    tapAndSettle("report.legend.0");
    settleAssets();
    auto accounts = std::dynamic_pointer_cast<ReportAssetsLiabilitiesViewController>(
        navigation->topViewController());
    ASSERT_TRUE(accounts);
    EXPECT_FALSE(accounts->allowShowTransactions());
    // Taken before the tap, so an unchanged count shows that nothing was pushed.
    const size_t depth = navigation->viewControllers().size();
    tapAndSettle("report.legend.0");
    settleAssets();
    EXPECT_EQ(navigation->viewControllers().size(), depth);
}

}  // namespace
}  // namespace orv::testing
