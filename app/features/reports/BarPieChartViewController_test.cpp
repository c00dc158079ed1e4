/*
 * Tests the pie and bar report screen through a small subclass whose rows come straight from the
 * test. A screen test puts it on a navigation stack in a window, settles its load queue and the
 * main loop, and then reads the rows, slices and bars it ends up with. The subclass counts its
 * computations and those given an operation, which shows when and where a load ran. Further tests
 * check the kept legend text widths, with a measurer that records its calls, and the layout sums
 * that need no screen.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/charts/XYPieChart.h"
#include "app/features/reports/BarPieChartViewController.h"
#include "app/features/reports/ReportAssetsLiabilitiesViewController.h"
#include "app/features/reports/ReportFactViewController.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/testing/ReportsScreenTestFixture.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/AnimationLog.h"

namespace orv::testing {
namespace {

// A pie and bar screen over rows the test gives; it counts its row computations and where they
// ran.
class FixedRowsScreen : public BarPieChartViewController {
public:
    // SetUp() registers the layout under this name and className() returns the same one, so the
    // two must stay equal.
    static constexpr const char* kName = "FixedRowsScreen";
    // One row per value, named row 0, row 1 and so on. A change takes effect at the next
    // reloadData().
    std::vector<double> values;
    // Which rows open something (none when empty).
    std::vector<bool> opens;
    int computations = 0;
    int computationsWithOperation = 0;

    // Stands in for the real computation: it builds the rows from values and hands them over
    // before it returns, on the thread that called it.
    void reloadDataInBackgroundOperation(
        const std::shared_ptr<fnd::Operation>& operation) override {
        ++computations;
        if (operation) {
            ++computationsWithOperation;
        }
        Delivery delivery;
        // Starting at 0 means that negative values alone give a maxValue of 0, while {-20, 100}
        // gives 100.
        double largest = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            auto row = ReportItem::create("row " + std::to_string(i), values[i], std::nullopt);
            delivery.items.push_back(row);
            largest = std::max(largest, values[i]);
        }
        delivery.maxValue = largest;
        delivery.setsRootItem = rootItem() != nullptr;
        delivery.rootItem = rootItem();
        deliverRows(std::move(delivery));
    }
    // The base class sets up its views before the first load is asked for. Because of this call,
    // values must be filled in before the screen is shown, or that load finds no rows.
    void viewDidLoad() override {
        BarPieChartViewController::viewDidLoad();
        reloadData();
    }
    // One fixed red for the slices; the contrast test below relies on the bars having it too.
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart&, uint64_t) override {
        return cg::Color(1, 0, 0);
    }
    // Finds the row by its name, as no index is passed in. A row past the end of opens, or an
    // empty opens, opens nothing.
    bool opensDetailsForItem(const ReportItem& item) const override {
        for (size_t i = 0; i < opens.size(); ++i) {
            if (item.name() == "row " + std::to_string(i)) {
                return opens[i];
            }
        }
        return false;
    }
    std::string className() const override { return kName; }
};

class BarPieChartScreenTest : public ReportsScreenTest {
protected:
    void SetUp() override {
        ReportsScreenTest::SetUp();
        BarPieChartViewController::registerLayout(FixedRowsScreen::kName);
    }

    // Values go in before the screen is pushed, since viewDidLoad() already computes rows from
    // them. A test can still set the mode, opens or a root item before pushing.
    std::shared_ptr<FixedRowsScreen> makeScreen(std::vector<double> values) {
        auto screen = ui::create<FixedRowsScreen>();
        screen->values = std::move(values);
        return screen;
    }

    // Waiting for the queue lets a computation finish; running the main loop then lets its result
    // arrive. That may in turn start new work, so the pair is repeated three times.
    void settle(FixedRowsScreen& screen) {
        for (int i = 0; i < 3; ++i) {
            screen.loadQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }
};

// Where a screen lies and whether it is on display decide whether a data request runs now or
// waits for the screen to appear: a stack of more than two screens (the list, the first level,
// more) reloads at once.
TEST_F(BarPieChartScreenTest, ADataRequestRunsAtOnceOnDisplayOrInADeepStackElseOnAppearing) {
    struct Case {
        const char* what;
        bool covered;     // another screen was pushed over it
        bool offDisplay;  // its stack left the window (another tab was chosen)
        bool expectNow;
    };
    // The covered case has three screens on its stack (root, screen, cover) and reloads at once
    // although it is not on display. The other tab case has two, so its request waits.
    const Case cases[] = {
        {"first level on display", false, false, true},
        {"first level under a pushed screen", true, false, true},
        {"first level on another tab", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showInWindow(ui::create<StandInReport>("root"));
        auto screen = makeScreen({1, 2});
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        settle(*screen);
        if (c.covered) {
            navigation->pushViewController(ui::create<StandInReport>("cover"), false);
            ui::testing::runUntilIdle();
        }
        // Keeps the original stack, so that it can return to the window after the other tab.
        auto stack = navigation;
        if (c.offDisplay) {
            window->setRootViewController(
                ui::create<ui::NavigationController>(ui::create<StandInReport>("other tab")));
            ui::testing::runUntilIdle();
        }
        // Confirms the set-up: the covered and the off-display screen are equally not appeared, so
        // their different outcomes come from the depth of the stack.
        ASSERT_EQ(screen->isViewAppeared(), !c.covered && !c.offDisplay);
        // Showing the screen has already computed rows, so the test compares differences rather
        // than totals.
        const int before = screen->computations;
        screen->setNeedReloadData();
        settle(*screen);
        EXPECT_EQ(screen->computations - before, c.expectNow ? 1 : 0);
        EXPECT_EQ(screen->needReloadData(), !c.expectNow);
        if (c.offDisplay) {
            window->setRootViewController(stack);
            ui::testing::runUntilIdle();
            settle(*screen);
            // Appearing runs what was pending, once.
            EXPECT_EQ(screen->computations - before, 1);
            EXPECT_FALSE(screen->needReloadData());
        }
        window->setRootViewController(nullptr);
        window.reset();
        ui::testing::runUntilIdle();
    }
}

TEST_F(BarPieChartScreenTest, TheTopLevelComputesOnItsQueueAndADrilledLevelOnTheCallingThread) {
    showInWindow(ui::create<StandInReport>("root"));
    auto top = makeScreen({5});
    navigation->pushViewController(top, false);
    ui::testing::runUntilIdle();
    settle(*top);
    // The number of loads while appearing is left open; the next line checks that each of them had
    // an operation.
    EXPECT_GE(top->computationsWithOperation, 1);
    EXPECT_EQ(top->computations, top->computationsWithOperation);

    auto drilled = makeScreen({3});
    // The root item makes this a drilled level and has to be there before the push, because
    // viewDidLoad() loads at once.
    drilled->setRootItem(ReportItem::create("parent", 3, std::nullopt));
    navigation->pushViewController(drilled, false);
    ui::testing::runUntilIdle();
    const int before = drilled->computations;
    // No settle() follows, so the checks below hold only if the rows were computed and delivered
    // inside this call.
    drilled->reloadData();
    // No queue: the rows are there before the call returns.
    EXPECT_EQ(drilled->computations, before + 1);
    EXPECT_EQ(drilled->computationsWithOperation, 0);
    EXPECT_EQ(drilled->reportItems().size(), 1u);
}

// Slices and bars of a row by its value, the largest value and the mode.
TEST_F(BarPieChartScreenTest, SlicesAndBarsFollowTheValueTheLargestValueAndTheMode) {
    // The expected slice0 and bar0 are those of row 0: bar0 is a fraction from 0 to 1, slice0 the
    // row's value, with 0 for a negative one.
    struct Case {
        const char* what;
        std::vector<double> values;
        double maxValue;
        bool pieMode;
        uint64_t slices;
        double slice0;
        double bar0;
    };
    // A value of 50 against 100 gives 0.5. A largest value of 0 cannot be divided by, so 30 gets a
    // full bar and 0 an empty one. In bar mode the slice count is 0 while the value of slice 0
    // stays 50.
    const Case cases[] = {
        {"share of the largest", {50, 100}, 100, true, 2, 50, 0.5},
        {"negative: no slice, no bar", {-20, 100}, 100, true, 2, 0, 0},
        {"largest 0: a positive bar is full", {30}, 0, true, 1, 30, 1},
        {"zero value: empty bar", {0}, 0, true, 1, 0, 0},
        {"bar mode: no slices", {50, 100}, 100, false, 0, 50, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showInWindow(ui::create<StandInReport>("root"));
        auto screen = makeScreen(c.values);
        screen->setShowPieChart(c.pieMode);
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        settle(*screen);
        // Set after the load, because the delivery brings its own largest value: {30} arrives with
        // 30, while the case needs 0. reloadView() then fills the rows from the new one.
        screen->setMaxValue(c.maxValue);
        screen->reloadView();
        window->layoutIfNeeded();
        auto pie = screen->pieChartView();
        ASSERT_TRUE(pie);
        EXPECT_EQ(screen->numberOfSlicesInPieChart(*pie), c.slices);
        EXPECT_DOUBLE_EQ(screen->valueForSliceAtIndex(*pie, 0), c.slice0);
        auto cell = std::dynamic_pointer_cast<ReportFactTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        // With the ring on display the bar list may hold no cell for the row, so the test asks the
        // screen for one directly.
        if (!cell) {
            cell = std::dynamic_pointer_cast<ReportFactTableViewCell>(
                screen->tableViewCellForRowAtIndexPath(*screen->tableView(),
                                                       ui::IndexPath::forRow(0, 0)));
        }
        ASSERT_TRUE(cell);
        EXPECT_DOUBLE_EQ(cell->factPercent(), c.bar0);
        window->setRootViewController(nullptr);
        window.reset();
        ui::testing::runUntilIdle();
    }
}

TEST_F(BarPieChartScreenTest, WhileLoadingTheListsHaveNoSectionsAndTheRingNoSlices) {
    showInWindow(ui::create<StandInReport>("root"));
    auto screen = makeScreen({1, 2, 3});
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    settle(*screen);
    // Puts the screen in its loading state. Being empty does not yet mean having no data, so the
    // notice stays hidden until a finished load brings no rows.
    screen->loadEmptyData();
    EXPECT_TRUE(screen->isEmpty());
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 0);
    EXPECT_EQ(screen->numberOfSlicesInPieChart(*screen->pieChartView()), 0u);
    EXPECT_TRUE(screen->noDataView()->isHidden());
    screen->reloadData();
    settle(*screen);
    EXPECT_FALSE(screen->isEmpty());
    EXPECT_EQ(screen->numberOfSlicesInPieChart(*screen->pieChartView()), 3u);
    // A finished load without rows shows the notice.
    screen->values.clear();
    screen->reloadData();
    settle(*screen);
    EXPECT_FALSE(screen->noDataView()->isHidden());
    EXPECT_TRUE(screen->pieChartView()->isHidden());
}

TEST_F(BarPieChartScreenTest, BarsGrowInWithASpringOnTheFirstLevelInBarMode) {
    showInWindow(ui::create<StandInReport>("root"));
    auto screen = makeScreen({1, 2});
    screen->setShowPieChart(false);
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    settle(*screen);
    // The log is emptied after the screen has settled, so the springs counted below come from this
    // one reloadView().
    ui::AnimationLog::shared().clear();
    screen->reloadView();
    std::vector<ui::AnimationRecord> springs;
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        if (record.kind == "spring") {
            springs.push_back(record);
        }
    }
    ASSERT_EQ(springs.size(), 1u);
    // The duration is 0.4 as a float widened to double, hence the digits; comparing with the
    // double 0.4 would fail.
    EXPECT_EQ(springs[0].duration, 0.4000000059604645);
    EXPECT_EQ(springs[0].delay, 0);
    // A damping ratio of 1 lets the bars reach their width without swinging past it.
    EXPECT_EQ(springs[0].dampingRatio, 1);
    EXPECT_EQ(springs[0].initialVelocity, 0);
    // In ring mode nothing grows in.
    screen->setShowPieChart(true);
    ui::AnimationLog::shared().clear();
    screen->reloadView();
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        EXPECT_NE(record.kind, "spring");
    }
}

// Calls the transition steps by hand, with no real push or pop: first leaving in ring mode, then
// entering in bar mode.
TEST_F(BarPieChartScreenTest, LeavingAndEnteringStepsEmptyTheRingOrCollapseTheBars) {
    showInWindow(ui::create<StandInReport>("root"));
    auto screen = makeScreen({1, 2});
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    settle(*screen);
    auto pie = screen->pieChartView();
    screen->prepareFromTransitionForOperation(NavigationOperation::Push);
    EXPECT_TRUE(screen->pieChartEmpty());
    EXPECT_EQ(screen->numberOfSlicesInPieChart(*pie), 0u);
    screen->performAfterFromTransitionForOperation(NavigationOperation::Push);
    EXPECT_FALSE(screen->pieChartEmpty());

    screen->setShowPieChart(false);
    screen->reloadView();
    // Lets the bars finish growing in, which takes 0.4 seconds, so that the saved widths are the
    // full ones.
    ui::testing::advance(1);
    window->layoutIfNeeded();
    screen->prepareToTransitionForOperation(NavigationOperation::Pop);
    ASSERT_EQ(screen->cellBarViewWidths().size(), 2u);
    EXPECT_GT(screen->cellBarViewWidths()[1], 1);
    auto cell = std::dynamic_pointer_cast<ReportFactTableViewCell>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->barViewWidthConstraint()->constant(), 0);
    EXPECT_EQ(cell->nameLabel()->alpha(), 0);
    // Called outside an animation, so the widths and alphas take their end values at once.
    screen->animationBlockToTransitionForOperation(NavigationOperation::Pop);
    EXPECT_EQ(cell->barViewWidthConstraint()->constant(), screen->cellBarViewWidths()[1]);
    EXPECT_EQ(cell->nameLabel()->alpha(), 1);
}

// A row that opens something shows the arrow and one that does not shows none, among the bars and
// in the legend; a full bar ends clear of its arrow, on the right or, laid out right to left, on
// the left; a row reused for one that opens nothing gives its bar the width back.
TEST_F(BarPieChartScreenTest, RowsThatOpenSomethingShowTheArrow) {
    for (const bool rightToLeft : {false, true}) {
        auto environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        for (const bool ring : {false, true}) {
            SCOPED_TRACE(std::string(rightToLeft ? "right to left, " : "") +
                         (ring ? "legend" : "bars"));
            showInWindow(ui::create<StandInReport>("root"));
            // With 2 as the largest value, rows 0 and 2 get full bars and row 1 half of one. Rows
            // 0 and 2 thus differ just in whether they open something.
            auto screen = makeScreen({2, 1, 2});
            screen->opens = {true, false, false};
            screen->setShowPieChart(ring);
            navigation->pushViewController(screen, false);
            ui::testing::runUntilIdle();
            settle(*screen);
            screen->reloadView();
            window->layoutIfNeeded();
            auto table = ring ? screen->pieChartLegend() : screen->tableView();
            ASSERT_TRUE(table);
            for (int64_t row = 0; row < 3; ++row) {
                SCOPED_TRACE(row);
                auto cell = std::dynamic_pointer_cast<BaseTableCell>(
                    table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
                ASSERT_TRUE(cell);
                cell->layoutIfNeeded();
                const bool opens = screen->opens[static_cast<size_t>(row)];
                const bool arrow =
                    cell->accessoryType() == ui::TableViewCellAccessoryType::DisclosureIndicator &&
                    cell->accessoryView() == cell->accessoryDisclosureIndicatorView();
                EXPECT_EQ(arrow, opens);
                auto bar = std::dynamic_pointer_cast<ReportFactTableViewCell>(cell);
                if (ring || !bar) {
                    continue;
                }
                // Rows 0 and 2 are full bars, row 1 half of one.
                const fnd::Rect content = cell->contentView()->frame();
                fnd::Rect barFrame = bar->barView()->frame();
                // The bar's frame is relative to the content view and the arrow's to the cell.
                // Adding the content view's origin makes the two comparable in both layout
                // directions.
                barFrame.origin.x += content.origin.x;
                const double share = row == 1 ? 0.5 : 1;
                // A full bar leaves 30 points of the content width free: in a content view of 320
                // it is 290 wide, and half a bar is 145.
                EXPECT_DOUBLE_EQ(barFrame.size.width, (content.size.width - 30) * share);
                if (!opens) {
                    EXPECT_DOUBLE_EQ(content.size.width, cell->bounds().width());
                    continue;
                }
                const fnd::Rect arrowFrame = cell->accessoryView()->frame();
                if (!rightToLeft) {
                    EXPECT_GE(arrowFrame.origin.x - (barFrame.origin.x + barFrame.size.width), 8);
                } else {
                    EXPECT_DOUBLE_EQ(arrowFrame.origin.x, 16);
                    EXPECT_GE(barFrame.origin.x - (arrowFrame.origin.x + arrowFrame.size.width), 8);
                }
            }
            // The first row, reused for one that opens nothing, takes the whole width again.
            if (!ring) {
                // Row 0 had an arrow and a narrower content view. Reloading with nothing to open
                // checks that neither is carried over to the reused cell.
                screen->opens = {false, false, false};
                screen->reloadView();
                window->layoutIfNeeded();
                auto bar = std::dynamic_pointer_cast<ReportFactTableViewCell>(
                    table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
                ASSERT_TRUE(bar);
                bar->layoutIfNeeded();
                EXPECT_FALSE(bar->accessoryView());
                EXPECT_DOUBLE_EQ(bar->barView()->frame().width(), bar->bounds().width() - 30);
            }
            window->setRootViewController(nullptr);
            window.reset();
            ui::testing::runUntilIdle();
        }
    }
}

// The name and amount riding on a bar read on the bar's colour (the tint, blue in most themes,
// read at about 2:1 on a red bar), also after the row takes a theme again.
TEST_F(BarPieChartScreenTest, TheTextsOnABarReadOnItsColour) {
    showInWindow(ui::create<StandInReport>("root"));
    auto screen = makeScreen({1, 2});
    screen->setShowPieChart(false);
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    settle(*screen);
    screen->reloadView();
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ReportFactTableViewCell>(
        screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    const cg::Color red(1, 0, 0);
    ASSERT_EQ(cell->barView()->backgroundColor(), red);
    const auto check = [&] {
        for (const auto& label : {cell->nameLabel(), cell->sumLabel()}) {
            EXPECT_GE(cg::contrastRatio(label->textColor(), red), 4.5);
        }
    };
    check();
    // Taking a theme may set the label colours again, so the check is repeated to catch a theme
    // that overrides those chosen for the bar.
    cell->applyTheme();
    check();
}

// The phone's snapping of a drag's end to whole rows.
// Counts the texts it measures; every unit is half the point size wide (times `scale`).
class CountingMeasurer final : public fnd::FixedWidthTextMeasurer {
public:
    explicit CountingMeasurer(double scale = 1) : FixedWidthTextMeasurer(0.5 * scale) {}
    // Records the text, then leaves the measuring to the base class. An entry in measured is thus
    // one real measurement, and a width answered from memory adds none.
    fnd::Size sizeOfString(std::string_view text, const fnd::Font& font) const override {
        measured.emplace_back(text);
        return FixedWidthTextMeasurer::sizeOfString(text, font);
    }
    mutable std::vector<std::string> measured;
};

// A legend value text is measured once per measurer; the income and expense screen and the
// assets screen share the widths and round them their own way.
TEST_F(BarPieChartScreenTest, LegendValueTextsAreMeasuredOncePerMeasurer) {
    // The measurer is shared beyond this test, so the one installed is kept and put back at the
    // end.
    const auto installed = fnd::TextMeasurer::shared();
    auto counting = std::make_shared<CountingMeasurer>();
    fnd::TextMeasurer::setShared(counting);
    const fnd::Font font =
        UIFontOrvane::monospacedDigitFont(UIFontOrvane::pieChartLegendValueFont());
    // The qualified name skips the recording override, so working out the expected width leaves
    // measured empty.
    const double width = counting->FixedWidthTextMeasurer::sizeOfString("1,350.00", font).width;
    const double rounded = std::ceil(static_cast<float>(width));

    EXPECT_EQ(ReportFactViewController::legendWidthOfText("1,350.00"), rounded);
    EXPECT_EQ(ReportFactViewController::legendWidthOfText("1,350.00"), rounded);
    // The assets screen adds 1 to the rounded width. The three calls so far share one measurement.
    EXPECT_EQ(ReportAssetsLiabilitiesViewController::legendWidthOfText("1,350.00"), rounded + 1);
    EXPECT_EQ(counting->measured, std::vector<std::string>{"1,350.00"});
    EXPECT_GT(ReportFactViewController::legendWidthOfText("450.00"), 0);
    EXPECT_EQ(counting->measured, (std::vector<std::string>{"1,350.00", "450.00"}));

    // Another measurer measures afresh: no width of the old one is answered.
    auto wider = std::make_shared<CountingMeasurer>(2);
    fnd::TextMeasurer::setShared(wider);
    // Twice the scale gives twice the width, unrounded here. An answer of just width would mean
    // that the value kept for the first measurer had been used.
    EXPECT_EQ(BarPieChartViewController::legendValueTextWidth("1,350.00"), 2 * width);
    EXPECT_EQ(BarPieChartViewController::legendValueTextWidth("1,350.00"), 2 * width);
    EXPECT_EQ(wider->measured, std::vector<std::string>{"1,350.00"});
    fnd::TextMeasurer::setShared(installed);
}

// Expected offsets are whole rows less the top inset: 150 / 72 is about 2.08, so 2 rows, and 2 *
// 72 - 12 = 132. For 400 the 6 rows would give 420, which is past 232 and so is cut to it.
TEST(BarPieChartLayoutTest, ADragEndsOnAWholeRowOrAtTheLargestOffset) {
    struct Case {
        double target;
        double expected;
    };
    // Rows of 72, content 720, frame 500, insets 12 and 12: M = 720 - 476 - 12 = 232.
    const Case cases[] = {
        {0, -12},                            // first row: the top inset shows
        {35, -12},                           // below half a row: back
        {36, 60},                            // half a row: away from zero
        {100, 60},  {150, 132}, {200, 204},  // s = 216, still below M
        {400, 232},                          // past the end: the largest offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const double got = BarPieChartViewController::snappedOffset(c.target, 72, 720, 500, 12, 12);
        EXPECT_DOUBLE_EQ(got, c.expected);
    }
}

// In the wide cases the parts add up to the view's width: 30 + 500 + 30 + 424 + 40 = 1024 and 80 +
// 700 + 65 + 448 + 73 = 1366. In the narrow ones, taller than wide, the ring stands above the
// legend.
TEST(BarPieChartLayoutTest, TheTabletPlacesTheRingAndTheLegendByTheViewsSize) {
    struct Case {
        double w;
        double h;
        bool pro;
        bool narrow;
        double margin;
        double ring;
        double legend;
        const char* format;
    };
    const Case cases[] = {
        {320, 600, false, true, 15, 290, 290, "V:|-15-[pieChartView]-0-[pieChartLegend]-0-|"},
        {500, 700, false, true, 15, 470, 470, "V:|-15-[pieChartView]-0-[pieChartLegend]-0-|"},
        {600, 700, false, true, 30, 420, 420, "V:|-30-[pieChartView]-0-[pieChartLegend]-0-|"},
        {768, 1024, false, true, 30, 500, 500, "V:|-30-[pieChartView]-0-[pieChartLegend]-0-|"},
        {1024, 1366, true, true, 30, 700, 500, "V:|-30-[pieChartView]-0-[pieChartLegend]-0-|"},
        {1024, 768, false, false, 30, 500, 424, "H:|-30-[pieChartView]-30-[pieChartLegend]-40-|"},
        {1366, 1024, true, false, 80, 700, 448, "H:|-80-[pieChartView]-65-[pieChartLegend]-73-|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + (c.pro ? " pro" : ""));
        const auto layout = BarPieChartViewController::tabletLayout(c.w, c.h, c.pro);
        // The container is 105 shorter than the view in both arrangements: a height of 600 leaves
        // 495.
        EXPECT_EQ(layout.containerHeight, c.h - 105);
        EXPECT_EQ(layout.narrow, c.narrow);
        EXPECT_EQ(layout.margin, c.margin);
        EXPECT_EQ(layout.ringWidth, c.ring);
        EXPECT_EQ(layout.legendWidth, c.legend);
        EXPECT_EQ(layout.format, c.format);
    }
}

}  // namespace
}  // namespace orv::testing
