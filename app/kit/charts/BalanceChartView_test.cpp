/*
 * Drives the chart through a small tree of report rows and checks what a person would see: sorted
 * and coloured rows, the pie and bar forms, the switch between them, sub-charts and dragging. The
 * fixture puts a chart in a window, gives it its width and then its root item, and lets pending
 * work run before a test looks at it. Tests that only need end states use immediate animations,
 * while those that look inside a transition turn on timed animations and advance a virtual clock
 * by hand. The locale and the animation mode outlive a single test, so the fixture puts them back
 * when it is destroyed.
 */
#include "app/kit/charts/BalanceChartView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/kit/charts/BalanceChartBarCell.h"
#include "app/kit/charts/BalanceChartLegendCell.h"
#include "app/kit/charts/XYPieChart.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using Items = BalanceChartView::ReportItems;

// Three colours, so the fourth row of a sorted list is the first to wrap round. Expected colours
// are looked up here by a row's place after sorting.
const std::vector<cg::Color> kPalette = {cg::Color(0.16, 0.5, 0.73), cg::Color(0.9, 0.49, 0.13),
                                         cg::Color(0.18, 0.8, 0.44)};

// The amount is not checked against the parts, so callers keep the two in step, as in 500 for 200
// and 300. Parts keep the order they are given in, which is why the tree below passes them through
// sortReportItems first.
std::shared_ptr<ReportItem> row(const std::string& name, double value, Items parts = {}) {
    auto item = ReportItem::create(name, value, std::nullopt);
    item->setItems(std::move(parts));
    return item;
}

// Assets: cash of 500 in two accounts and other assets of 800 in one, coloured and ordered as
// the accounts tab prepares them.
std::shared_ptr<ReportItem> assetsTree() {
    // Sorting puts Bank (300) before Wallet (200), so row 0 of the cash sub-chart is Bank. Neither
    // account has parts, which makes both of them dead ends for taps.
    auto cash =
        row("Cash", 500,
            BalanceChartView::sortReportItems({row("Wallet", 200), row("Bank", 300)}, kPalette));
    auto car = row(
        "Car", 800,
        BalanceChartView::sortReportItems({row("Car body", 600), row("Wheels", 200)}, kPalette));
    // A single part that has parts of its own gives the tree its second level: Assets, Other
    // assets, Car, then the car's two accounts.
    auto other = row("Other assets", 800, BalanceChartView::sortReportItems({car}, kPalette));
    // Cash is passed first but sorts second, 500 against 800. The tests rely on this order: index
    // 0 is Other assets and index 1 is Cash.
    return row("Assets", 1300, BalanceChartView::sortReportItems({cash, other}, kPalette));
}

// Of 10, -5, 30, 0 and 20, the negative and the zero amount are dropped and the rest come out as
// 30, 20, 10.
TEST(BalanceChartSortTest, KeepsPositiveAmountsLargestFirstColouredInTurn) {
    const Items items = {row("a", 10), row("b", -5), row("c", 30), row("d", 0), row("e", 20)};
    const Items sorted = BalanceChartView::sortReportItems(items, kPalette);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0]->name(), "c");
    EXPECT_EQ(sorted[1]->name(), "e");
    EXPECT_EQ(sorted[2]->name(), "a");
    // Colours follow the sorted place, not the input place: "c" was third in the input but takes
    // the first colour.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sorted[i]->color(), kPalette[i]);
    }
    // A fourth kept row takes the first colour again; the input keeps its order.
    const Items four = BalanceChartView::sortReportItems(
        {row("a", 10), row("c", 30), row("e", 20), row("f", 5)}, kPalette);
    // Index 3 in a palette of three wraps to 3 mod 3 = 0.
    EXPECT_EQ(four[3]->color(), kPalette[0]);
    EXPECT_EQ(items[0]->name(), "a");
    // Without a palette the rows keep whatever colour they had.
    const Items plain = BalanceChartView::sortReportItems({row("x", 1), row("y", 2)}, {});
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0]->name(), "y");
    EXPECT_FALSE(plain[0]->color());
}

// Tests that look at layout or animations start from showChart(). A test that only loads a chart
// can skip it, and window_ then stays null.
class BalanceChartViewTest : public testing::UIKitTest {
protected:
    // A fixed locale keeps formatted amounts such as "800" the same whatever the machine's
    // settings are. It has to be in place before a chart formats its first amount.
    BalanceChartViewTest() {
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // Several tests leave the animation mode at Timed, and the locale service sits in a shared
    // manager. Without this reset, the next test would inherit both and wait on a clock that
    // nobody advances.
    ~BalanceChartViewTest() override {
        if (window_) {
            window_->setHidden(true);
        }
        ui::Animation::setMode(ui::AnimationMode::Immediate);
        LocaleManager::shared().setLocaleService(nullptr);
    }

    // The frame and pie width are set before the root item, so the chart already has its size when
    // the rows arrive. A second call replaces window_, and settle() then lays out the newer window
    // only.
    std::shared_ptr<BalanceChartView> showChart(const fnd::Rect& frame = fnd::Rect(0, 0, 375,
                                                                                   560)) {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, frame.width(), frame.height() + 100));
        window_->makeKeyAndVisible();
        auto chart = BalanceChartView::loadFromNib();
        chart->setFrame(frame);
        window_->addSubview(chart);
        chart->setPieChartWidth(220);
        chart->setRootItem(assetsTree());
        settle();
        return chart;
    }
    // Layout can queue further work, so the queue is drained both before and after it. This needs
    // window_, so showChart() must have run first.
    void settle() {
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Lets a switch run out: its animations, then the quarter second that follows.
    void finishSwitch() {
        // The first settle() ends the animations, which starts the closing wait of 0.25 seconds.
        // Advancing by 0.3 passes it, and the last settle() runs what the wait released.
        settle();
        ui::testing::advance(0.3);
        settle();
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(BalanceChartViewTest, RowsPieAndBadgeOfTheRoot) {
    auto chart = showChart();
    EXPECT_TRUE(chart->showPieChart());
    EXPECT_TRUE(chart->tableView()->isHidden());
    EXPECT_FALSE(chart->pieChartPlaceholder()->isHidden());
    // The largest single part, 800 of 800 and 500, not the root's total of 1300. Bar lengths are
    // measured against it.
    EXPECT_DOUBLE_EQ(chart->maxValue(), 800);
    // "800" in 15-point text, 7.5 points a letter: ⌈22.5⌉ + 1.
    EXPECT_DOUBLE_EQ(chart->legendMaxValueWidth(), 24);
    // The badge shows the root's name "Assets" in capitals.
    EXPECT_EQ(chart->pieChartTotalTitleLabel()->text(), "ASSETS");
    EXPECT_EQ(chart->pieChartView()->sliceLayers().size(), 2u);

    ASSERT_EQ(chart->pieChartLegend()->numberOfRowsInSection(0), 2);
    auto first = std::dynamic_pointer_cast<BalanceChartLegendCell>(
        chart->pieChartLegend()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "Other assets");
    EXPECT_EQ(first->valueLabel()->text(), "800");
    EXPECT_DOUBLE_EQ(first->valueLabelWidth(), 24);
    EXPECT_EQ(first->colorView()->backgroundColor(), kPalette[0]);

    // The bar rows: shares of the largest amount, at least one point wide.
    auto bars = chart->tableView();
    // The bar table is hidden in the pie form, so it is shown and laid out here to have cells to
    // inspect.
    bars->setHidden(false);
    bars->layoutIfNeeded();
    auto cash = std::dynamic_pointer_cast<BalanceChartBarCell>(
        bars->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->nameLabel()->text(), "Cash");
    EXPECT_EQ(cash->nameBackgroundLabel()->text(), "Cash");
    EXPECT_DOUBLE_EQ(cash->factPercent(), 500.0 / 800);
    // 500 / 800 is 0.625 of the cell's width less 30 points. A cell 350 points wide would get a
    // bar of 0.625 × 320 = 200 points.
    EXPECT_DOUBLE_EQ(cash->barViewWidthConstraint()->constant(),
                     500.0 / 800 * (cash->bounds().width() - 30));
    // A share of 0 would make a bar of no width, so the one-point minimum takes over.
    cash->setFactPercent(0);
    EXPECT_DOUBLE_EQ(cash->barViewWidthConstraint()->constant(), 1);
}

TEST_F(BalanceChartViewTest, RowHeightsAndInsetsByDevice) {
    struct Row {
        const char* name;
        ui::Environment environment;
        double legend, bars, top, bottom;
    };
    // Starts from the classic phone and shrinks the screen to 320 by 480, which selects the lowest
    // legend rows and the tighter insets in the table below.
    ui::Environment small = ui::Environment::classicPhone();
    small.screenSize = {320, 480};
    const std::vector<Row> rows = {
        {"tablet", ui::Environment::pad(), 30, 68, 12, 12},
        {"tall phone", ui::Environment::phone(), 29, 72, 12, 12},
        {"small phone", small, 27, 70, 9, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The environment comes before loading because the insets are read straight after
        // loadFromNib(), with no window and no layout pass in between.
        setEnvironment(r.environment);
        auto chart = BalanceChartView::loadFromNib();
        EXPECT_DOUBLE_EQ(chart->legendRowHeight(), r.legend);
        EXPECT_DOUBLE_EQ(chart->barRowHeight(), r.bars);
        EXPECT_DOUBLE_EQ(chart->tableView()->contentInset().top, r.top);
        EXPECT_DOUBLE_EQ(chart->tableView()->contentInset().bottom, r.bottom);
        EXPECT_EQ(chart->tableViewHeightForRowAtIndexPath(*chart->pieChartLegend(),
                                                          ui::IndexPath::forRow(0, 0)),
                  r.legend);
        // Only the tablet has a fixed expectation here, white. On phones any separator colour is
        // accepted.
        EXPECT_EQ(chart->separatorView()->backgroundColor(),
                  r.environment.isPad() ? std::optional(cg::Color::white())
                                        : chart->separatorView()->backgroundColor());
    }
}

// The same tablet gives two arrangements depending on the chart's frame: 1024 by 700 puts the
// legend beside the pie, 700 by 900 puts it below.
TEST_F(BalanceChartViewTest, TabletPlacesTheLegendBesideOrBelowThePie) {
    setEnvironment(ui::Environment::pad());
    auto wide = showChart(fnd::Rect(0, 0, 1024, 700));
    wide->setPieChartWidth(300);
    // The frame has not changed since the last pass, so the layout must be asked for explicitly to
    // place the views for the new pie width.
    wide->setNeedsLayout();
    wide->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(wide->pieChartLeftConstraint()->constant(), 8);
    // The pie sits 8 points from the left, and the right side takes what remains: 1024 - 300 - 8 =
    // 716. Vertically it is centred, (700 - 300) / 2 = 200.
    EXPECT_DOUBLE_EQ(wide->pieChartRightConstraint()->constant(), 1024 - 300 - 8);
    EXPECT_DOUBLE_EQ(wide->pieChartTopConstraint()->constant(), (700 - 300) / 2.0);
    EXPECT_DOUBLE_EQ(wide->topLegendConstraint()->constant(), -288);
    EXPECT_DOUBLE_EQ(wide->leftLegendConstraint()->constant(), 8 + 10 + 300);
    EXPECT_DOUBLE_EQ(wide->rightLegendConstraint()->constant(), 34);
    EXPECT_LT(cg::maxX(wide->pieChartView()->frame()), cg::minX(wide->pieChartLegend()->frame()));

    auto narrow = showChart(fnd::Rect(0, 0, 700, 900));
    // An odd width leaves a half point when centring: (700 - 301) / 2 = 199.5. The expected 200
    // shows that it is rounded up to a whole point.
    narrow->setPieChartWidth(301);
    narrow->setNeedsLayout();
    narrow->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(narrow->pieChartLeftConstraint()->constant(), 200);
    EXPECT_DOUBLE_EQ(narrow->pieChartTopConstraint()->constant(), 68);
    EXPECT_DOUBLE_EQ(narrow->topLegendConstraint()->constant(), -8);
    // Both legend sides get the same constant, 10 more than the pie's rounded left of 200, which
    // keeps the legend centred under the pie.
    EXPECT_DOUBLE_EQ(narrow->leftLegendConstraint()->constant(), 210);
    EXPECT_DOUBLE_EQ(narrow->rightLegendConstraint()->constant(), 210);
    EXPECT_GT(cg::minY(narrow->pieChartLegend()->frame()),
              cg::midY(narrow->pieChartView()->frame()));
}

TEST_F(BalanceChartViewTest, SubChartsTwoLevelsDeepAndBackInTheLastForm) {
    auto chart = showChart();
    // A tap on the "Other assets" legend row slides in its sub-chart.
    ASSERT_TRUE(ui::testing::tapRow(chart->pieChartLegend(), ui::IndexPath::forRow(0, 0)));
    settle();
    ASSERT_EQ(chart->subCharts().size(), 1u);
    auto other = chart->subCharts()[0];
    EXPECT_EQ(other->rootItem()->name(), "Other assets");
    EXPECT_EQ(other->rootView(), chart);
    EXPECT_EQ(other->frame().origin, (fnd::Point{0, 0}));
    EXPECT_TRUE(other->closeButton()->isHidden());
    EXPECT_FALSE(other->backButton()->isHidden());
    EXPECT_DOUBLE_EQ(other->backButton()->alpha(), 1);
    EXPECT_EQ(other->titleLabel()->text(), "Other assets");
    // The parent moves out to the left by its full width of 375. Both constraints shift by the
    // same amount, so it slides without being squeezed.
    EXPECT_DOUBLE_EQ(chart->chartLeftConstraint()->constant(), -375);
    EXPECT_DOUBLE_EQ(chart->chartRightConstraint()->constant(), 375);
    EXPECT_EQ(other->pieChartLegend()->numberOfRowsInSection(0), 1);

    // The sub-chart switches to bars, then opens its car.
    other->barChartButtonClick();
    // The sub-chart stays marked as animated for a while after its form has changed, so the whole
    // switch is run out before the next tap.
    finishSwitch();
    EXPECT_FALSE(other->showPieChart());
    ASSERT_TRUE(ui::testing::tapRow(other->tableView(), ui::IndexPath::forRow(0, 0)));
    settle();
    ASSERT_EQ(other->subCharts().size(), 1u);
    auto car = other->subCharts()[0];
    // A new sub-chart opens in the form its parent has at that moment, here bars, rather than in
    // the default pie.
    EXPECT_FALSE(car->showPieChart());
    EXPECT_EQ(car->tableView()->numberOfRowsInSection(0), 2);

    // Back twice: each parent takes the form its sub-chart had.
    car->backButtonClick();
    settle();
    EXPECT_TRUE(other->subCharts().empty());
    EXPECT_FALSE(car->superview());
    other->backButtonClick();
    settle();
    EXPECT_TRUE(chart->subCharts().empty());
    // The root was never switched itself. The bar form chosen two levels down travelled up, one
    // parent at each step back.
    EXPECT_FALSE(chart->showPieChart());
    EXPECT_FALSE(chart->tableView()->isHidden());
    EXPECT_DOUBLE_EQ(chart->chartLeftConstraint()->constant(), 0);
    // A row without parts of its own opens nothing.
    chart->tableViewDidSelectRowAtIndexPath(*chart->tableView(), ui::IndexPath::forRow(1, 0));
    settle();
    ASSERT_EQ(chart->subCharts().size(), 1u);
    auto cash = chart->subCharts()[0];
    cash->tableViewDidSelectRowAtIndexPath(*cash->tableView(), ui::IndexPath::forRow(0, 0));
    settle();
    EXPECT_TRUE(cash->subCharts().empty());
}

// The walk a person takes: the root's two slices, a tap on other assets, its accounts as bars,
// back to the root in bars, then the root's switch back to the pie and to bars again by taps.
TEST_F(BalanceChartViewTest, WalkOverTheAssetsTreeByTaps) {
    auto chart = showChart();
    EXPECT_EQ(chart->pieChartView()->sliceLayers().size(), 2u);
    ASSERT_TRUE(ui::testing::tapRow(chart->pieChartLegend(), ui::IndexPath::forRow(0, 0)));
    settle();
    ASSERT_EQ(chart->subCharts().size(), 1u);
    auto other = chart->subCharts()[0];
    ASSERT_EQ(other->pieChartLegend()->numberOfRowsInSection(0), 1);
    auto car = std::dynamic_pointer_cast<BalanceChartLegendCell>(
        other->pieChartLegend()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(car);
    EXPECT_EQ(car->titleLabel()->text(), "Car");
    ASSERT_TRUE(ui::testing::tap(other->barChartButton()));
    finishSwitch();
    EXPECT_FALSE(other->showPieChart());
    ASSERT_TRUE(ui::testing::tap(other->backButton()));
    settle();
    EXPECT_TRUE(chart->subCharts().empty());
    EXPECT_FALSE(chart->showPieChart());

    // The root came back in bars, so this tap leads to the pie. It runs with immediate animations,
    // and the timed part starts only after it.
    ASSERT_TRUE(ui::testing::tap(chart->barChartButton()));
    finishSwitch();
    ASSERT_TRUE(chart->showPieChart());
    ui::Animation::setMode(ui::AnimationMode::Timed);
    ASSERT_TRUE(ui::testing::tap(chart->barChartButton()));
    // The form flips only when the switch ends, so the pie is still reported at 0.63 seconds and
    // the bars at 0.65. In the half-second timeline test the phases end at 0.32, or 0.64 of the
    // duration, which fits a switch of one second here.
    ui::testing::advance(0.63);
    EXPECT_TRUE(chart->showPieChart());
    ui::testing::advance(0.02);
    EXPECT_FALSE(chart->showPieChart());
    auto bars = chart->tableView();
    bars->layoutIfNeeded();
    const std::vector<std::pair<std::string, std::string>> expected = {{"Other assets", "800"},
                                                                       {"Cash", "500"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        auto cell = std::dynamic_pointer_cast<BalanceChartBarCell>(
            bars->cellForRowAtIndexPath(ui::IndexPath::forRow(static_cast<int64_t>(i), 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameLabel()->text(), expected[i].first);
        EXPECT_EQ(cell->sumLabel()->text(), expected[i].second);
    }
}

TEST_F(BalanceChartViewTest, SwitchTimelineOnTheVirtualClock) {
    auto chart = showChart();
    ui::Animation::setMode(ui::AnimationMode::Timed);
    ui::AnimationLog::shared().clear();
    // The end handler may be null; the switch then simply finishes.
    chart->animatedSwitchWithDuration(0.5f, nullptr);
    // Three phases: fade out 0-0.1, morph 0.07-0.22, fade in 0.22-0.32, all easing out.
    std::vector<std::pair<double, double>> phases;
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        // The log also holds other animations, so the length picks out the phases: longer than
        // 0.05 seconds but shorter than the full half second.
        if (record.kind == "animate" && record.duration > 0.05 && record.duration < 0.5) {
            phases.emplace_back(record.delay, record.duration);
            // The curve is held in two bits of the options, so the mask leaves other option flags
            // out of the comparison.
            EXPECT_EQ(record.options & (3ULL << 16), ui::AnimationOption::CurveEaseOut);
        }
    }
    // For 0.5 seconds the morph starts at 0.07, while the fade out runs until 0.1, so the two
    // overlap by 0.03. The fade in starts exactly when the morph ends, 0.07 + 0.15 = 0.22.
    ASSERT_EQ(phases.size(), 3u);
    EXPECT_NEAR(phases[0].first, 0, 1e-6);
    EXPECT_NEAR(phases[0].second, 0.1, 1e-6);
    EXPECT_NEAR(phases[1].first, 0.07, 1e-6);
    EXPECT_NEAR(phases[1].second, 0.15, 1e-6);
    EXPECT_NEAR(phases[2].first, 0.22, 1e-6);
    EXPECT_NEAR(phases[2].second, 0.1, 1e-6);

    EXPECT_FALSE(chart->barChartButton()->isEnabled());
    EXPECT_FALSE(chart->morphViews().empty());
    // Both tables are hidden during the switch, as the snapshot views stand in for their rows.
    EXPECT_TRUE(chart->pieChartLegend()->isHidden());
    EXPECT_TRUE(chart->tableView()->isHidden());
    // A second tap during the switch does nothing.
    ui::testing::tap(chart->barChartButton());
    // The clock stands at 0.31 here, just short of the end at 0.32, and at 0.33 after the next
    // step.
    ui::testing::advance(0.31);
    EXPECT_TRUE(chart->showPieChart());
    ui::testing::advance(0.02);
    EXPECT_FALSE(chart->showPieChart());
    EXPECT_TRUE(chart->morphViews().empty());
    // The new form is already reported, but the chart stays locked for another 0.25 seconds. The
    // next step brings the clock to 0.59, past the end of that wait at about 0.57.
    EXPECT_TRUE(chart->isAnimated());
    EXPECT_FALSE(chart->barChartButton()->isEnabled());
    ui::testing::advance(0.26);
    EXPECT_FALSE(chart->isAnimated());
    EXPECT_TRUE(chart->barChartButton()->isEnabled());
    EXPECT_FALSE(chart->showPieChart());
    EXPECT_FALSE(chart->tableView()->isHidden());
}

TEST_F(BalanceChartViewTest, MorphPairsLegendPartsWithBarParts) {
    auto chart = showChart();
    ui::Animation::setMode(ui::AnimationMode::Timed);
    chart->animatedSwitchWithDuration(1.0f, nullptr);
    // Two rows, each: the title copy, the outgoing value, the incoming sum behind, the clip.
    const auto& views = chart->morphViews();
    ASSERT_EQ(views.size(), 2u * 4);
    // The views of the "Other assets" row, made in that order.
    size_t first = 0;
    // The order of the two rows is not assumed. The search finds the title copy of one row, and
    // the other three views of that row follow it directly.
    while (first < views.size()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(views[first]);
        if (label && label->text() == "Other assets") {
            break;
        }
        ++first;
    }
    ASSERT_LT(first + 3, views.size());
    auto title = std::dynamic_pointer_cast<ui::Label>(views[first]);
    auto legendRow = std::dynamic_pointer_cast<BalanceChartLegendCell>(
        chart->pieChartLegend()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    auto barRow = std::dynamic_pointer_cast<BalanceChartBarCell>(
        chart->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(legendRow && barRow);
    // The title label ends where the bar row's name behind the bar is, in its font.
    EXPECT_EQ(title->frame(), chart->convertRectFromView(barRow->nameBackgroundLabel()->bounds(),
                                                         barRow->nameBackgroundLabel().get()));
    EXPECT_EQ(title->font(), barRow->nameBackgroundLabel()->font());
    // A copy of the shared pointer, so the view can still be checked after the chart has dropped
    // it from its list.
    auto clip = views[first + 3];
    EXPECT_EQ(clip->frame(),
              chart->convertRectFromView(barRow->barView()->bounds(), barRow->barView().get()));
    EXPECT_EQ(clip->backgroundColor(), kPalette[0]);
    ASSERT_EQ(clip->subviews().size(), 2u);
    auto outgoing = std::dynamic_pointer_cast<ui::Label>(views[first + 1]);
    EXPECT_EQ(outgoing->text(), "800");
    // The outgoing value ends fully faded, since the incoming sum takes its place.
    EXPECT_DOUBLE_EQ(outgoing->alpha(), 0);
    ui::testing::advance(1);
    EXPECT_TRUE(chart->morphViews().empty());
    EXPECT_FALSE(clip->superview());
}

TEST_F(BalanceChartViewTest, PartlyVisibleLegendRowsTakeNoPartInTheMorph) {
    auto chart = showChart();
    // Three quarters of the second row scrolled out of the legend.
    auto legend = chart->pieChartLegend();
    const double h = chart->legendRowHeight();
    // A height of 1.2 rows has room for one whole row and only a fifth of the next.
    legend->setFrame(fnd::Rect(legend->frame().origin.x, legend->frame().origin.y,
                               legend->frame().width(), h * 1.2));
    chart->setIsAnimated(true);
    legend->layoutIfNeeded();
    ui::Animation::setMode(ui::AnimationMode::Timed);
    chart->animatedSwitchWithDuration(1.0f, nullptr);
    // One whole row with four views. Had the cut-off row taken part, there would be eight.
    EXPECT_EQ(chart->morphViews().size(), 4u);
}

TEST_F(BalanceChartViewTest, CloseAndBack) {
    auto chart = showChart();
    int closed = 0;
    chart->setCloseHandler([&closed] { ++closed; });
    // From the pie: the bars first, then the host hears.
    ASSERT_TRUE(ui::testing::tap(chart->closeButton()));
    settle();
    EXPECT_EQ(closed, 0);
    finishSwitch();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(chart->showPieChart());
    // From the bars: at once; a tap on the header means close for the root.
    chart->closeClick();
    // No settle() in between: in the bar form the handler runs within the call itself.
    EXPECT_EQ(closed, 2);
    chart->setCloseHandler(nullptr);
    // With no handler set, the close button does nothing and the count stays at 2.
    chart->closeButtonClick();
    EXPECT_EQ(closed, 2);
    // On a sub-chart the header means back.
    chart->showDetailsForItem(chart->rootItem()->items()[0]);
    settle();
    ASSERT_EQ(chart->subCharts().size(), 1u);
    // The same header tap that closed the root returns from a sub-chart, and the root's list of
    // sub-charts is empty afterwards.
    chart->subCharts()[0]->closeClick();
    settle();
    EXPECT_TRUE(chart->subCharts().empty());
}

TEST_F(BalanceChartViewTest, PhoneDragsEndOnWholeRows) {
    auto chart = showChart();
    Items accounts;
    // Fifteen rows make the table's content far taller than the chart's 560 points, so there is
    // room to scroll and a lower limit to reach.
    for (int i = 0; i < 15; ++i) {
        accounts.push_back(row("Account " + std::to_string(i), 100 + i));
    }
    chart->setRootItem(row("Many", 1600, BalanceChartView::sortReportItems(accounts, kPalette)));
    settle();
    auto bars = chart->tableView();
    const double h = chart->barRowHeight();
    const double top = bars->contentInset().top;
    const double limit = bars->contentSize().height - bars->bounds().height() - top;
    struct Row {
        double target, expected;
    };
    // The target is rounded to whole rows first and the top inset is taken off afterwards. With
    // rows of 72 and an inset of 12, 1.4 rows round to 1, giving 72 - 12 = 60. A target past the
    // end is held at the limit.
    const std::vector<Row> rows = {
        {0.3 * h, -top}, {0.6 * h, h - top}, {1.4 * h, h - top}, {limit + 500, limit}};
    for (const Row& r : rows) {
        fnd::Point target{0, r.target};
        // The target is passed by reference and changed in place, which is how a table learns
        // where to come to rest.
        chart->scrollViewWillEndDragging(*bars, {0, 0}, target);
        EXPECT_NEAR(target.y, r.expected, 1e-3) << r.target;
    }
    // The device is looked up at the time of the drag, so the chart already made now behaves as on
    // a tablet and leaves the target alone.
    setEnvironment(ui::Environment::pad());
    fnd::Point target{0, 0.3 * h};
    chart->scrollViewWillEndDragging(*bars, {0, 0}, target);
    EXPECT_DOUBLE_EQ(target.y, 0.3 * h);
}

TEST_F(BalanceChartViewTest, TabletCrossFadesSubCharts) {
    setEnvironment(ui::Environment::pad());
    auto chart = showChart(fnd::Rect(0, 0, 768, 900));
    // Taken before the sub-chart opens, because the parent is removed from its container once the
    // cross-fade is over.
    auto container = chart->superview();
    chart->showDetailsForItem(chart->rootItem()->items()[1]);
    settle();
    ASSERT_EQ(chart->subCharts().size(), 1u);
    auto cash = chart->subCharts()[0];
    EXPECT_EQ(cash->superview(), container);
    EXPECT_FALSE(chart->superview());
    EXPECT_FALSE(cash->isAnimated());
    EXPECT_FALSE(chart->isAnimated());
    EXPECT_DOUBLE_EQ(cash->alpha(), 1);
    EXPECT_DOUBLE_EQ(cash->titleLabel()->alpha(), 1);
    EXPECT_FLOAT_EQ(cash->pieChartWidth(), chart->pieChartWidth());
    // The badge is 0.8 of the diameter of the pie's hole. A radius of 100 with an inner ratio of
    // 0.5 would give 100 × 0.5 × 2 × 0.8 = 80.
    const double badge =
        cash->pieChartView()->pieRadius() * cash->pieChartView()->pieInnerRadiusRatio() * 2 * 0.8;
    EXPECT_DOUBLE_EQ(cash->totalPlaceholderWidthConstraint()->constant(), badge);

    // Back in the pie form: the pie empties, then after half a second both cross-fade.
    ui::Animation::setMode(ui::AnimationMode::Timed);
    ui::AnimationLog::shared().clear();
    cash->backButtonClick();
    EXPECT_TRUE(cash->isAnimated());
    EXPECT_TRUE(chart->isAnimated());
    // The parent is back in the container before the clock moves, so that it is there to be
    // revealed as the sub-chart fades.
    EXPECT_EQ(chart->superview(), container);
    bool fade = false;
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        fade = fade || (record.duration == 0.5 && record.delay == 0.5);
    }
    EXPECT_TRUE(fade);
    // Half a second of delay and half a second of fading end at 1.0, so 1.01 is just past the end.
    ui::testing::advance(1.01);
    settle();
    EXPECT_FALSE(cash->superview());
    EXPECT_FALSE(chart->isAnimated());
    EXPECT_TRUE(chart->subCharts().empty());
}

}  // namespace
}  // namespace orv
