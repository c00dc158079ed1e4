/*
 * Tests the phone's accounts header from the arithmetic of its bars up to the report it opens.
 * Most tests prepare the ledger, the hooks or the environment first, then call makeScreen and read
 * the rows, the pie's values or the layout constraints through the screen's logic. Rows take their
 * totals, colours and arrow when they are made, so a test that changes one of these on a living
 * screen reloads the widget before looking. Hooks, routes and makers are shared by the process, so
 * the tests that replace them put them back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/services/ReportHooks.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/features/accounts/tab/BalanceHorizontalWidget.h"
#include "app/features/accounts/tab/testing/AccountsScreenTestFixture.h"
#include "app/features/accounts/views/BalanceWidgetDetailView.h"
#include "app/features/accounts/views/WidgetReportFactTableViewCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {
namespace {

using testing::AccountsScreenTest;

TEST(BalanceHorizontalWidgetFraction, IsTheValueOverTheLargerNonNegativeTotal) {
    struct Case {
        double value;
        double assets;
        double liabilities;
        double fraction;
    };
    // The cases cover both sides being larger and the edges. With totals of -50 and -20 the scale
    // is 0 and so is the share; with -50 and 100 the scale is 100 and the share -0.5. The value
    // 1e-20 counts as no money at all.
    const Case cases[] = {
        {1000, 1000, 250, 1},     {250, 1000, 250, 0.25}, {100, 100, 400, 0.25},
        {400, 100, 400, 1},       {0, 0, 0, 0},           {-50, -50, -20, 0},
        {-50, -50, 100, -0.5},    {1e-20, 1e-20, 0, 0},   {3, 3, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.assets) + "/" +
                     std::to_string(c.liabilities));
        EXPECT_DOUBLE_EQ(
            BalanceHorizontalWidget::fractionForValue(c.value, c.assets, c.liabilities),
            c.fraction);
    }
}

// Gives the tests the header's rows and the pie's slices as the screen's logic supplies them.
class AccountsHeaderTest : public AccountsScreenTest {
protected:
    // The row as the widget's table shows it now (a reload reuses the rows).
    std::shared_ptr<WidgetReportFactTableViewCell> row(int64_t index) {
        // Fetched anew on each call, because a row kept from before a reload may by then stand for
        // the other bar. Null means that the widget, its table or the row is not there.
        auto widget = accounts->viewLogic()->horizontalWidget();
        auto table = widget ? widget->tableView() : nullptr;
        if (!table) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<WidgetReportFactTableViewCell>(
            table->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }
    // Asks the pie's data source directly, so the values can be checked while the pie is hidden.
    double slice(uint64_t index) {
        return accounts->viewLogic()->valueForSliceAtIndex(*accounts->viewLogic()->pieChart(),
                                                           index);
    }
    cg::Color sliceColor(uint64_t index) {
        // A slice without a colour reads as clear, so it can be compared like the others.
        return accounts->viewLogic()
            ->colorForSliceAtIndex(*accounts->viewLogic()->pieChart(), index)
            .value_or(cg::Color::clear());
    }
};

// The amounts to put in the ledger and the share of the full length expected for each bar. A
// liability is given as a positive amount.
struct BarsCase {
    const char* name;
    double asset;
    double liability;
    double assetsFraction;
    double liabilitiesFraction;
};

class AccountsHeaderBarsTest : public AccountsHeaderTest,
                               public ::testing::WithParamInterface<BarsCase> {};

TEST_P(AccountsHeaderBarsTest, BarsShowTheTotalsInProportion) {
    const BarsCase& c = GetParam();
    // An amount of 0 adds no account, so the case named "nothing" runs without these two accounts
    // rather than with empty ones.
    if (c.asset != 0) {
        addAccount("House", Balance::kOtherAsset, c.asset);
    }
    if (c.liability != 0) {
        addAccount("Loan", Balance::kOtherLiability, c.liability);
    }
    // The screen is made after the accounts, so its first load already finds them.
    makeScreen();
    auto& logic = *accounts->viewLogic();
    // The totals as the ledger holds them, in the default currency.
    EXPECT_DOUBLE_EQ(logic.totalAssets(), c.asset);
    // The size of the liabilities is compared without regard to the sign the logic gives them.
    EXPECT_DOUBLE_EQ(std::fabs(logic.totalLiabilities()), c.liability);
    logic.horizontalWidget()->reloadData();
    auto assets = row(0);
    auto liabilities = row(1);
    ASSERT_TRUE(assets && liabilities);
    const double width = assets->bounds().width();
    // A full bar is 30 points shorter than its row, and an empty one keeps a width of 1. In a row
    // 320 points wide, shares of 1, 0.25 and 0 give 290, 72.5 and 1.
    EXPECT_NEAR(assets->barView()->frame().width(), std::max(1.0, (width - 30) * c.assetsFraction),
                1e-9);
    EXPECT_NEAR(liabilities->barView()->frame().width(),
                std::max(1.0, (width - 30) * c.liabilitiesFraction), 1e-9);
    EXPECT_EQ(assets->barView()->backgroundColor(), UIColorOrvane::positiveValueColor());
    EXPECT_EQ(liabilities->barView()->backgroundColor(), UIColorOrvane::negativeValueColor());
    EXPECT_EQ(assets->nameLabel()->text(), "");
    // The phone shows the bars and keeps the pie hidden, though the pie's data stays filled in.
    EXPECT_FALSE(logic.horizontalWidget()->isHidden());
    EXPECT_TRUE(logic.pieChart()->isHidden());
    // The pie: the totals, or its empty state.
    if (c.asset <= 0 && c.liability <= 0) {
        // Without totals the slices are 0 and 1, so the pie still has something to draw.
        EXPECT_EQ(slice(0), 0);
        EXPECT_EQ(slice(1), 1);
        EXPECT_EQ(sliceColor(0), UIColorOrvane::emptyReportColor().value_or(cg::Color::clear()));
    } else {
        // Slice values pass through float, so the expected total is narrowed the same way before
        // an exact comparison. A negative total counts as 0.
        EXPECT_DOUBLE_EQ(slice(0), double(float(std::max(0.0, logic.totalAssets()))));
        EXPECT_DOUBLE_EQ(slice(1), double(float(std::max(0.0, logic.totalLiabilities()))));
        EXPECT_EQ(sliceColor(0), UIColorOrvane::positiveValueColor());
        EXPECT_EQ(sliceColor(1), UIColorOrvane::negativeValueColor());
    }
}

INSTANTIATE_TEST_SUITE_P(Totals, AccountsHeaderBarsTest,
                         ::testing::Values(BarsCase{"assets larger", 1000, 250, 1, 0.25},
                                           BarsCase{"liabilities larger", 100, 400, 0.25, 1},
                                           BarsCase{"nothing", 0, 0, 0, 0}));

// The amounts on the bars read on the bars' colours, which the themes make light (dark themes)
// or dark: white on a light green bar read at 1.8:1.
TEST_F(AccountsHeaderTest, TheTextsOnTheBarsReadOnTheirColours) {
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Loan", Balance::kOtherLiability, 400);
    makeScreen();
    struct Bars {
        cg::Color positive;
        cg::Color negative;
    };
    const Bars themes[] = {
        {cg::Color(0.4, 0.85, 0.55), cg::Color(0.95, 0.45, 0.4)},   // light bars on a dark theme
        {cg::Color(0.05, 0.4, 0.2), cg::Color(0.69, 0.13, 0.12)},   // dark bars
        {cg::Color(0.55, 0.75, 0.95), cg::Color(1, 0.8, 0.2)},      // pale blue, amber
    };
    // The theme is changed under a living screen. The reload makes the rows pick up the new
    // colours before they are measured.
    for (const Bars& bars : themes) {
        theme().current().colors["positiveValueColor"] = bars.positive;
        theme().current().colors["negativeValueColor"] = bars.negative;
        accounts->viewLogic()->horizontalWidget()->reloadData();
        for (int64_t index : {0, 1}) {
            auto bar = row(index);
            ASSERT_TRUE(bar);
            // A bar without a background reads as clear and fails the comparison below, so the
            // contrast is not measured against a missing colour.
            const cg::Color fill = bar->barView()->backgroundColor().value_or(cg::Color::clear());
            EXPECT_EQ(fill, index == 0 ? bars.positive : bars.negative);
            // Both labels are checked, the name as well, though this widget leaves its text empty.
            for (const auto& label : {bar->sumLabel(), bar->nameLabel()}) {
                EXPECT_GE(cg::contrastRatio(label->textColor(), fill), 4.5)
                    << "row " << index << " on " << fill.red() << "," << fill.green() << ","
                    << fill.blue();
            }
        }
    }
}

TEST_F(AccountsHeaderTest, WhileCalculatingTheHeaderShowsTheCachedTotalsAndTheProgressText) {
    makeScreen();
    auto& logic = *accounts->viewLogic();
    auto& defaults = OVUserDefaults::standardUserDefaults();
    // The cached totals are stored under this profile's keys before loadEmptyData, which shows
    // them while the real ones are being worked out.
    defaults.setObject(fnd::Value::real(321.5), MainBalanceViewLogic::totalAssetsKey(profileKey));
    defaults.setObject(fnd::Value::real(12), MainBalanceViewLogic::totalLiabilitiesKey(profileKey));
    logic.loadEmptyData();
    // Nothing is allowed to settle after loadEmptyData, so the checks below see the state in the
    // middle of a calculation.
    ASSERT_TRUE(logic.isCalculatingAssets());
    auto detail = logic.widgetDetailView();
    ASSERT_TRUE(detail);
    // The labels are compared with the logic's own strings for the cached totals, and a later
    // check makes sure those strings are not empty, since two empty texts would match as well.
    EXPECT_EQ(detail->assetsValueLabel()->text(), logic.cashAssetsString());
    EXPECT_EQ(detail->liabilitiesValueLabel()->text(), logic.cashLiabilitiesString());
    EXPECT_NE(logic.cashAssetsString(), "");
    EXPECT_TRUE(detail->isCalculatingAssets());
    EXPECT_TRUE(logic.horizontalWidget()->isHidden());
    // While calculating, the pie falls back to the same 0 and 1 as it has without totals.
    EXPECT_EQ(slice(0), 0);
    EXPECT_EQ(slice(1), 1);
    // The progress text in the header.
    bool found = false;
    const std::string waiting = InterfaceLanguage::localizedString("WaitViewProcessingString");
    // Walks the whole view tree under the header. A std::function held by reference lets the
    // lambda call itself. The hidden flag is read on the label alone, not on the views around it.
    std::function<void(const ui::View&)> search = [&](const ui::View& view) {
        if (auto* label = dynamic_cast<const ui::Label*>(&view)) {
            found = found || (label->text() == waiting && !label->isHidden());
        }
        for (const auto& child : view.subviews()) {
            search(*child);
        }
    };
    search(*logic.widgetView());
    EXPECT_TRUE(found);
    // A finished load puts the bars back.
    logic.loadData();
    settleScreen();
    EXPECT_FALSE(logic.horizontalWidget()->isHidden());
}

TEST_F(AccountsHeaderTest, HeaderOpensTheReportOnlyWhenThereIsOne) {
    makeScreen();
    auto& logic = *accounts->viewLogic();
    // With no report to give, opening must do nothing at all, so no empty screen appears over the
    // tab.
    logic.openChartClick();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(accounts->presentedViewController());

    tabHooks->report = ui::create<ui::ViewController>();
    ASSERT_TRUE(logic.horizontalWidget()->clickView());
    // The tap goes through the button's own event, which also proves that the button is connected
    // to the opening.
    logic.horizontalWidget()->clickView()->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
    // One second is longer than the transition of 0.35 seconds, so the presentation has finished
    // when it is read.
    ui::testing::advance(1);
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(accounts->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController(), tabHooks->report);
    EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(tabHooks->calls.back(), "report 3 BalanceTab");
    // The duration starts out as a float, and 0.35 as a double is a slightly different number, so
    // the expected value takes the same path for an exact match.
    EXPECT_EQ(logic.transitionDuration(nullptr), double(0.35f));
    presented->dismissViewControllerAnimated(true, nullptr);
    ui::testing::advance(1);
    // After the dismissal the logic must let go of both the report and the window used to show it,
    // or the next opening would start from old state.
    EXPECT_FALSE(logic.presentingReportController());
    EXPECT_FALSE(logic.reportWindow());
}

// A navigation delegate that only counts the stacks it was made for.
class CountedStackDelegate : public ui::NavigationControllerDelegate {};

// A report screen as the report screens answer screens outside them: its rows' table.
class RowsReport : public ui::ViewController, public ReportTableCarrying {
public:
    std::shared_ptr<ui::TableView> reportRowsTableView() const override { return table; }
    std::shared_ptr<ui::TableView> table = ui::create<ui::TableView>();
};

// The program's hooks open the report by its route and present it as coming from the accounts
// tab: the shell's navigation delegate on its stack, the analytics event, the report's rows'
// table for the transition (none for another screen).
TEST_F(AccountsHeaderTest, HeaderOpensTheAssetsReportByItsRoute) {
    // Made ahead of time and handed out by the route, so the test can check that this very object
    // ends up on screen.
    auto made = ui::create<RowsReport>();
    int builds = 0;
    Navigator::add<routes::AssetsLiabilitiesReport>(
        [&](const routes::AssetsLiabilitiesReport&) -> std::shared_ptr<ui::ViewController> {
            ++builds;
            return made;
        });
    // The real hooks stand in for the fixture's recording ones here, so the route, the analytics
    // and the delegate maker are really used.
    auto hooks = std::make_shared<AccountsScreenHooks>();
    AccountsScreenHooks::setShared(hooks);
    std::vector<std::string> events;
    ReportAnalytics::setOpenReport([&](ReportType type, const std::string& source) {
        // The event is kept as the type's stored number and the source, which gives "3 BalanceTab"
        // for this report.
        events.push_back(std::to_string(storedValue(type)) + " " + source);
    });
    std::shared_ptr<CountedStackDelegate> stackDelegate;
    AccountsTab::setNavigationDelegateMaker(
        [&](const std::shared_ptr<ui::NavigationController>&)
            -> std::shared_ptr<ui::NavigationControllerDelegate> {
            // The test keeps a reference of its own, so it can compare the presented stack's
            // delegate with the object made here.
            stackDelegate = std::make_shared<CountedStackDelegate>();
            return stackDelegate;
        });
    makeScreen();
    auto& logic = *accounts->viewLogic();
    logic.horizontalWidget()->clickView()->sendActionsForControlEvents(
        ui::ControlEvent::TouchUpInside);
    ui::testing::advance(1);
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(accounts->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController(), made);
    // One tap must build the report once, not a first time to ask whether it exists and a second
    // time to show it.
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(events, std::vector<std::string>{"3 BalanceTab"});
    ASSERT_TRUE(stackDelegate);
    EXPECT_EQ(presented->delegate(), stackDelegate);
    EXPECT_EQ(hooks->reportTableView(*made), made->table);
    auto other = ui::create<ui::ViewController>();
    // A plain screen does not carry a report table, so the transition gets none.
    EXPECT_FALSE(hooks->reportTableView(*other));
    presented->dismissViewControllerAnimated(true, nullptr);
    ui::testing::advance(2);
    EXPECT_FALSE(accounts->presentedViewController());
    EXPECT_FALSE(logic.presentingReportController());

    // The maker, the event callback and the route's builder refer to this test's local variables,
    // so they are removed before those go out of scope.
    AccountsTab::setNavigationDelegateMaker(nullptr);
    ReportAnalytics::setOpenReport(nullptr);
    Navigator::add<routes::AssetsLiabilitiesReport>(nullptr);
    AccountsScreenHooks::setShared(tabHooks);
}

// The header's bars open the assets and liabilities report: each shows the arrow while there is
// a report to open and none while there is not, and a bar, full length, ends clear of its arrow;
// laid out right to left the arrow stands mirrored at the left edge.
TEST_F(AccountsHeaderTest, TheBarsShowTheArrowWhileTheyOpenTheReport) {
    // Equal totals give both bars a share of 1, the full length, where a bar comes closest to its
    // arrow.
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Loan", Balance::kOtherLiability, 1000);
    struct Case {
        const char* name;
        bool report;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"no report to open", false, false},
        {"a report", true, false},
        {"a report, right to left", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = ui::Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        // The environment and the report are set before the screen is made, so the rows are laid
        // out for this case from the start.
        setEnvironment(environment);
        tabHooks->report = c.report ? ui::create<ui::ViewController>() : nullptr;
        makeScreen();
        accounts->viewLogic()->horizontalWidget()->reloadData();
        for (int64_t index : {0, 1}) {
            SCOPED_TRACE(index);
            auto bar = row(index);
            ASSERT_TRUE(bar);
            // Frames are read below, so the row has to be laid out first.
            bar->layoutIfNeeded();
            EXPECT_EQ(bar->showsDisclosureArrow(), c.report);
            const double width = bar->bounds().width();
            const fnd::Rect content = bar->contentView()->frame();
            fnd::Rect barFrame = bar->barView()->frame();
            // The bar's frame is relative to the content view and the arrow's to the row. Adding
            // the content's origin brings both to the row's coordinates; the checks look at
            // horizontal positions alone, so y stays as it is.
            barFrame.origin.x += content.origin.x;
            if (!c.report) {
                EXPECT_FALSE(bar->accessoryView());
                // Without an arrow the content takes the row's full width, so the bar is 30 points
                // shorter than the row itself.
                EXPECT_DOUBLE_EQ(barFrame.size.width, width - 30);
                continue;
            }
            const auto arrow = bar->accessoryView();
            ASSERT_TRUE(arrow);
            const fnd::Rect arrowFrame = arrow->frame();
            EXPECT_GT(arrowFrame.size.width, 0);
            EXPECT_EQ(arrow->tintColor(), UIColorOrvane::tableViewCellDisclosureIndicatorColor());
            // With an arrow the content view is narrower, and the bar's full length is measured
            // from that width instead.
            EXPECT_DOUBLE_EQ(barFrame.size.width, content.size.width - 30);
            if (!c.rightToLeft) {
                // Left to right, the arrow ends 16 points before the row's right edge and starts
                // at least 8 points after the bar. The other branch checks the same distances
                // mirrored.
                EXPECT_DOUBLE_EQ(arrowFrame.origin.x + arrowFrame.size.width, width - 16);
                EXPECT_GE(arrowFrame.origin.x - (barFrame.origin.x + barFrame.size.width), 8);
            } else {
                EXPECT_DOUBLE_EQ(arrowFrame.origin.x, 16);
                EXPECT_GE(barFrame.origin.x - (arrowFrame.origin.x + arrowFrame.size.width), 8);
            }
        }
    }
    // Takes the last case's report out of the hooks again.
    tabHooks->report = nullptr;
}

// The program's hooks answer from the report's route, without making the report.
TEST_F(AccountsHeaderTest, TheProgramsHooksOpenTheReportOnlyWhileItsRouteIsRegistered) {
    int builds = 0;
    Navigator::add<routes::AssetsLiabilitiesReport>(
        [&](const routes::AssetsLiabilitiesReport&) -> std::shared_ptr<ui::ViewController> {
            ++builds;
            return ui::create<ui::ViewController>();
        });
    auto hooks = std::make_shared<AccountsScreenHooks>();
    AccountsScreenHooks::setShared(hooks);
    // A registered route is enough for the answer to be yes; the builder has not run at this
    // point.
    EXPECT_TRUE(hooks->canOpenAssetsLiabilitiesReport());
    makeScreen();
    ASSERT_TRUE(row(0));
    EXPECT_TRUE(row(0)->showsDisclosureArrow());
    EXPECT_EQ(builds, 0) << "asking makes nothing";
    // Registering a null builder takes the route away again.
    Navigator::add<routes::AssetsLiabilitiesReport>(nullptr);
    EXPECT_FALSE(hooks->canOpenAssetsLiabilitiesReport());
    EXPECT_FALSE(hooks->assetsLiabilitiesReport()) << "the answer agrees with the making";
    // The row keeps the arrow it was made with, so the changed answer shows after a reload.
    accounts->viewLogic()->horizontalWidget()->reloadData();
    ASSERT_TRUE(row(0));
    EXPECT_FALSE(row(0)->showsDisclosureArrow());
    AccountsScreenHooks::setShared(tabHooks);
}

TEST_F(AccountsHeaderTest, StatementImportFoldsTheHeaderAway) {
    makeScreen();
    auto& logic = *accounts->viewLogic();
    // The height is read before the import starts, as the amount by which the header has to move.
    const double height = logic.widgetView()->bounds().height();
    accounts->ofxButtonClick();
    // The header moves up by its own height while the table's offset goes to 0, so the list takes
    // its place. A header 80 points high goes to -80, and leaving the import brings back 0 and 80.
    EXPECT_EQ(logic.widgetConstraint()->constant(), -height);
    EXPECT_EQ(logic.tableConstraint()->constant(), 0);
    EXPECT_EQ(logic.widgetView()->alpha(), 0);
    accounts->doneOfxMode();
    EXPECT_EQ(logic.widgetConstraint()->constant(), 0);
    EXPECT_EQ(logic.tableConstraint()->constant(), height);
    EXPECT_EQ(logic.widgetView()->alpha(), 1);
}

TEST_F(AccountsHeaderTest, TabletHidesTheHeader) {
    // Set before the screen is made, because the tablet's header is already folded when the screen
    // first appears.
    setEnvironment(ui::Environment::pad());
    makeScreen();
    auto& logic = *accounts->viewLogic();
    EXPECT_TRUE(logic.widgetView()->isHidden());
    // The hidden header is also moved out by its own height, so it leaves no gap above the table.
    EXPECT_EQ(logic.widgetConstraint()->constant(), -logic.widgetView()->bounds().height());
    EXPECT_EQ(logic.tableConstraint()->constant(), 0);
}

}  // namespace
}  // namespace orv
