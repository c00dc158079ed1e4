/*
 * Drives the bar-and-line chart view inside a 320-point scroll view and checks its scale,
 * geometry, layers, selection and scrolling. The fixture builds a strip of 200 places; a period's
 * place is its index in the list plus indexCompensation(), and many checks turn on keeping those
 * two numberings apart. A typical case sets a list, scrolls, calls calcBorderAndDrawIfPossible or
 * drawChart, and then reads the layers. New bars get their paths in later turns of the main queue,
 * so cases that read those paths drain the queue first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/kit/charts/testing/FakeBudgetOwner.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ChartColors;
using testing::FakeBudgetOwner;

// Keeps one chart in one scroll view for each test. Table-driven tests call makeChart again for
// every case, so that the placement and selection of one case cannot reach the next.
class ChartTest : public testing::UIKitTest {
protected:
    ChartTest() {
        ChartColors::install(theme());
        // Set before makeChart, which hands it to the chart. The two labels already exist here,
        // because their default initialisers run before the constructor body.
        period_ = owner_.period();
        makeChart();
    }

    // A new chart in a new scroll view (a fresh strip: nothing placed yet).
    void makeChart() {
        scroll_ = ui::create<ui::ScrollView>(fnd::Rect(0, 0, 320, 200));
        chart_ = ui::create<UIChartGraphAndLineView>();
        chart_->setMaximimuCountItem(200);
        // 200 places of 32 points make 6400 points, and the 320-point scroll view shows ten of
        // them at a time.
        chart_->setFrame(fnd::Rect(0, 0, 32 * 200, 200));
        scroll_->addSubview(chart_);
        // One point wider than the chart: snapping towards later periods leaves one point after
        // the right-hand place, as the finishScroll test checks.
        scroll_->setContentSize({32 * 200 + 1, 200});
        chart_->setBudgetPeriod(period_);
        chart_->setPeriodLabel(periodLabel_);
        chart_->setTotalLabel(totalLabel_);
        chart_->setContentType(3);
    }

    // The start moves by 31 days for each month of `from`, not by calendar months, so it drifts
    // later as `from` grows: 20 moves it 620 days, while twenty calendar months from January 2026
    // are 608.
    std::vector<BudgetReportItemPtr> months(int64_t count, int64_t from = 0) {
        return owner_.monthlyPeriods(
            fnd::Date(FakeBudgetOwner::kJanuary2026 + static_cast<double>(from) * 31 * 86400),
            count);
    }
    // The list shares its period objects with the test, so a sum changed on an item after
    // setItemsArray shows at the next draw.
    static BudgetItemList list(std::vector<BudgetReportItemPtr> items) {
        return std::make_shared<const std::vector<BudgetReportItemPtr>>(std::move(items));
    }
    // Shows slot `slot` at the left edge of the scroll view.
    void scrollToSlot(int64_t slot) {
        scroll_->setContentOffset({chart_->rectForItemAtIndex(slot).origin.x, 0});
    }
    // Takes a place in the strip, since every place has a column whether or not it holds a period.
    // The index is not checked, and a layer of another type gives null.
    std::shared_ptr<ui::ShapeLayer> column(size_t slot) const {
        return std::dynamic_pointer_cast<ui::ShapeLayer>(
            chart_->fillBarLayers()->sublayers()[slot]);
    }
    // Takes a period's index in the list, unlike column(): bar 2 stands on place
    // indexCompensation() + 2.
    std::shared_ptr<ui::ShapeLayer> bar(size_t index) const {
        return std::dynamic_pointer_cast<ui::ShapeLayer>(chart_->barLayers()->sublayers()[index]);
    }

    // Declared before the period and the chart, so it is destroyed after them.
    FakeBudgetOwner owner_;
    std::shared_ptr<BudgetPeriod> period_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<UIChartGraphAndLineView> chart_;
    std::shared_ptr<ui::Label> periodLabel_ = ui::create<ui::Label>();
    std::shared_ptr<ui::Label> totalLabel_ = ui::create<ui::Label>();
};

// Each case loads 45 periods, of which only the first five are scrolled into view. The other 40
// carry hiddenFact, which would change the expected scale if they were counted.
TEST_F(ChartTest, TheScaleComesFromTheVisiblePeriodsOnly) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> planAndFact;
        // Periods placed beyond the visible part, which must not count.
        double hiddenFact;
        // The expected bounds are whole numbers rounded away from zero, and zero always lies
        // within them: -50.5 gives -51 with a maximum of 0, and 0.25 gives 1 with a minimum of 0.
        // When every visible sum is zero, the scale falls back to 1 and -1, so its height is never
        // zero.
        double max;
        double min;
        bool empty;
    };
    // The hidden facts are chosen to do damage if counted: 9000 would lift the mixed case's
    // maximum of 300, and -500 would pull the last case's minimum below 0.
    const std::vector<Case> cases = {
        {"all zero", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 1, -1, true},
        {"only negative",
         {{-30, -50.5}, {-10, -20}, {-5, -1}, {-2, -2}, {-1, -1}},
         0,
         0,
         -51,
         false},
        {"mixed, rounded away from zero",
         {{300, 120.2}, {0, -40.5}, {10, 10}, {20, 20}, {30, 30}},
         9000,
         300,
         -41,
         false},
        {"positive only, a fraction",
         {{0.25, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         -500,
         1,
         0,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeChart();
        auto items = months(static_cast<int64_t>(c.planAndFact.size()) + 40);
        for (size_t i = 0; i < items.size(); ++i) {
            const bool shown = i < c.planAndFact.size();
            items[i]->setPlanSum(shown ? c.planAndFact[i].first : 0);
            // Rollover is added to the plan when the plan line is drawn, so it is cleared here to
            // leave the table's plan as the whole sum.
            items[i]->setRolloverSum(0);
            items[i]->setFactSum(shown ? c.planAndFact[i].second : c.hiddenFact);
        }
        chart_->setItemsArray(list(items));
        // Periods 0 to 4 fill the 320 points (ten places, five of them before period 0).
        scrollToSlot(chart_->indexCompensation() - 5);
        // Called after the scroll because the visible periods, and with them the scale, depend on
        // the content offset.
        chart_->calcBorderAndDrawIfPossible(true);
        EXPECT_EQ(chart_->visibleItems().size(), 5u);
        EXPECT_DOUBLE_EQ(chart_->totalMax(), c.max);
        EXPECT_DOUBLE_EQ(chart_->totalMin(), c.min);
        EXPECT_DOUBLE_EQ(chart_->total(), c.max - c.min);
        // The scale is cut into six steps: in the mixed case 300 + 41 = 341, so one step is about
        // 56.83.
        EXPECT_DOUBLE_EQ(chart_->dy(), (c.max - c.min) / 6);
        EXPECT_EQ(chart_->empty(), c.empty);
        EXPECT_FLOAT_EQ(chart_->maxSignYValue(), static_cast<float>(c.max));
        // The top of the scale, 0 when the visible sums are empty.
        // Without a currency the amount is in whole units.
        EXPECT_EQ(totalLabel_->text(), c.empty ? "0" : std::to_string(static_cast<int>(c.max)));
        // The zero line lies inside the graph area and bars stand on it.
        const double zero = chart_->valueY(0);
        // When the maximum or the minimum is 0 the zero line is an end of the scale, so a small
        // tolerance absorbs rounding.
        EXPECT_GE(zero, cg::minY(chart_->graphRect()) - 1e-9);
        EXPECT_LE(zero, cg::maxY(chart_->graphRect()) + 1e-9);
    }
}

// An empty list gets the same fallback scale as a list of zero sums, but here the total label is
// empty instead of "0" and the period label is hidden.
TEST_F(ChartTest, WithoutPeriodsTheChartIsBlank) {
    chart_->setItemsArray(list({}));
    chart_->calcBorderAndDrawIfPossible(true);
    ui::testing::runUntilIdle();
    EXPECT_DOUBLE_EQ(chart_->totalMax(), 1);
    EXPECT_DOUBLE_EQ(chart_->totalMin(), -1);
    EXPECT_TRUE(chart_->empty());
    EXPECT_EQ(totalLabel_->text(), "");
    EXPECT_TRUE(periodLabel_->isHidden());
    EXPECT_TRUE(chart_->barLayers()->sublayers().empty());
    // The plan line is made invisible through a clear stroke, so the check reads its colour and
    // not its path.
    EXPECT_EQ(chart_->lineLayer()->strokeColor(), std::optional<cg::Color>(cg::Color::clear()));
    // Columns belong to the places and not to the periods, so all 200 remain.
    EXPECT_EQ(chart_->fillBarLayers()->sublayers().size(), 200u);
}

// With up to three periods the graph shrinks to four places in the middle of the chart, 6400 - 2 *
// 3136 = 128 points; from four periods on it takes the full width.
TEST_F(ChartTest, GeometryNarrowsForThreePeriodsOrFewer) {
    struct Case {
        int64_t count;
        double margin;
    };
    // W 6400, k 32: (6400 - 128) / 2 = 3136.
    for (const Case c : {Case{3, 3136}, Case{1, 3136}, Case{4, 0}}) {
        SCOPED_TRACE(c.count);
        makeChart();
        chart_->setItemsArray(list(months(c.count)));
        const fnd::Rect g = chart_->graphRect();
        EXPECT_EQ(g, fnd::Rect(c.margin, 3, 6400 - 2 * c.margin, 190));
        EXPECT_FLOAT_EQ(chart_->dHeight(), 190.0f / 6);
        // The three rectangles nest. With the margin of 3136, place 2 starts at 3200 and is 32
        // wide; its column is 3 points in from each side, so 26 wide; the bar area is also 5
        // points in at top and bottom, so 180 high instead of 190.
        EXPECT_EQ(chart_->rectForItemAtIndex(2), fnd::Rect(c.margin + 64, 3, 32, 190));
        EXPECT_EQ(chart_->fillRectForItemAtIndex(2), fnd::Rect(c.margin + 67, 3, 26, 190));
        EXPECT_EQ(chart_->barRectForItemAtIndex(2), fnd::Rect(c.margin + 67, 8, 26, 180));
    }
}

TEST_F(ChartTest, ColumnsBarsAndThePlanLine) {
    auto items = months(12);
    // A negative fact gives the scale a part below zero, and the income flag on period 3 shows
    // later that content type 3 ignores it.
    items[2]->setFactSum(-100);
    items[3]->setIsIncome(true);
    chart_->setItemsArray(list(items));
    const int64_t first = chart_->indexCompensation();
    ASSERT_EQ(first, 100);
    // Periods 0 to 7 in view, so the scale holds the negative fact.
    scrollToSlot(first - 2);
    chart_->calcBorderAndDrawIfPossible(true);
    ASSERT_LT(chart_->totalMin(), -99);
    // No selection was made by hand, so the middle of the twelve periods is selected.
    ASSERT_EQ(chart_->selectedIndex(), 6);
    // The bars get their paths in later turns of the queue; without this the path checks below
    // would read unset paths.
    ui::testing::runUntilIdle();
    EXPECT_EQ(chart_->countStartAnimation(), 0);

    // Every place has its column; the selected one is darker and underlined.
    ASSERT_EQ(chart_->fillBarLayers()->sublayers().size(), 200u);
    const cg::Color pale = ChartColors::tint().colorWithAlphaComponent(0.15);
    const cg::Color dark = ChartColors::tint().colorWithAlphaComponent(0.3);
    EXPECT_EQ(column(0)->fillColor(), std::optional<cg::Color>(pale));
    EXPECT_EQ(column(first + 6)->fillColor(), std::optional<cg::Color>(dark));
    // The underline is 2 points in from each side of the column and 5 below it: the column ends at
    // 3 + 190 = 193, so the line lies at 198, 22 wide and 1 high.
    const fnd::Rect c = chart_->fillRectForItemAtIndex(first + 6);
    EXPECT_EQ(chart_->selectionLayer()->path(),
              std::optional<cg::Path>(
                  cg::Path::rect(fnd::Rect(c.origin.x + 2, cg::maxY(c) + 5, c.size.width - 4, 1))));

    // Bars: fact from the zero line, coloured by content type 3 (sign of the fact).
    ASSERT_EQ(chart_->barLayers()->sublayers().size(), 12u);
    const fnd::Rect f = chart_->barRectForItemAtIndex(first + 2);
    const double zero = chart_->valueY(0);
    const double bottom = chart_->valueY(-100);
    // The y axis points down, so a negative fact hangs from the zero line and `bottom` is the
    // larger value, which keeps the height positive.
    EXPECT_EQ(bar(2)->path(), std::optional<cg::Path>(cg::Path::rect(
                                  fnd::Rect(f.origin.x, zero, f.size.width, bottom - zero))));
    EXPECT_EQ(bar(2)->fillColor(), std::optional<cg::Color>(ChartColors::negative()));
    EXPECT_EQ(bar(3)->fillColor(), std::optional<cg::Color>(ChartColors::positive()));

    // The rows set the income flag and the sign of the fact against each other to show which one
    // decides. Type 0 follows the flag; type 1 is positive and type 2 negative although both
    // inputs say otherwise; type 3 follows the sign, with zero as positive; an unknown type draws
    // a clear bar.
    struct ColourCase {
        int32_t type;
        bool income;
        double fact;
        cg::Color color;
    };
    for (const auto& k : {ColourCase{0, true, -5, ChartColors::positive()},
                          ColourCase{0, false, 5, ChartColors::negative()},
                          ColourCase{1, false, -5, ChartColors::positive()},
                          ColourCase{2, true, 5, ChartColors::negative()},
                          ColourCase{3, false, -5, ChartColors::negative()},
                          ColourCase{3, false, 0, ChartColors::positive()},
                          ColourCase{7, true, 5, cg::Color::clear()}}) {
        SCOPED_TRACE(k.type);
        chart_->setContentType(k.type);
        items[5]->setIsIncome(k.income);
        items[5]->setFactSum(k.fact);
        // The sums were changed on the shared period object, so the bar takes its new colour from
        // this draw.
        chart_->drawChart();
        EXPECT_EQ(bar(5)->fillColor(), std::optional<cg::Color>(k.color));
    }

    // The plan line: one step a place; the zero line where no period is.
    const auto& elements = chart_->lineLayer()->path()->elements();
    // Two path elements for each of the 200 places: element 2 * place is the left end of the step
    // and the next one its right end.
    ASSERT_EQ(elements.size(), 400u);
    const fnd::Rect r0 = chart_->rectForItemAtIndex(0);
    EXPECT_EQ(elements[0].points[0], (fnd::Point{cg::minX(r0), zero}));
    const fnd::Rect r = chart_->rectForItemAtIndex(first + 4);
    const double plan = chart_->valueY(items[4]->planSum() + items[4]->rolloverSum());
    // Period 4 stands on place 104, so its step is elements 208 and 209, at the height of plan
    // plus rollover.
    EXPECT_EQ(elements[2 * (first + 4)].points[0], (fnd::Point{cg::minX(r), plan}));
    EXPECT_EQ(elements[2 * (first + 4) + 1].points[0], (fnd::Point{cg::maxX(r), plan}));
    // Place 112 comes just after the last of the twelve periods, so its step, element 224, falls
    // back to the zero line.
    EXPECT_EQ(elements[2 * (first + 12)].points[0].y, zero);
}

// Follows the bars from the moment a list is set: the counter starts at one for each new bar, and
// the paths stay unset until the queue has run.
TEST_F(ChartTest, NewBarsGrowThroughTwoMainQueueTurnsAndHoldBackDraws) {
    chart_->setItemsArray(list(months(4)));
    EXPECT_EQ(chart_->countStartAnimation(), 4);
    EXPECT_FALSE(bar(0)->path());
    // A draw asked for meanwhile waits for the bars.
    chart_->drawChartIfPossible();
    // The draw is only noted down, and the flag is cleared again once the last bar has finished.
    EXPECT_TRUE(chart_->needDrawAfterCompleteAnimation());
    // First the operations already queued, then whatever they put on the queue in turn; the bars
    // need both turns.
    fnd::OperationQueue::mainQueue().waitUntilAllOperationsAreFinished();
    ui::testing::runUntilIdle();
    EXPECT_EQ(chart_->countStartAnimation(), 0);
    EXPECT_FALSE(chart_->needDrawAfterCompleteAnimation());
    const fnd::Rect f = chart_->barRectForItemAtIndex(chart_->indexCompensation() + 1);
    ASSERT_TRUE(bar(1)->path());
    EXPECT_DOUBLE_EQ(bar(1)->path()->bounds().origin.x, f.origin.x);
    // The height depends on the sums the owner gives the period, so only its sign is checked,
    // while the x position is exact.
    EXPECT_GT(bar(1)->path()->bounds().size.height, 0);
}

// Halves a list at either end or adds three periods to it, and checks where the remaining periods
// stand and what becomes of the selection. Periods are compared by pointer, since their indexes
// shift.
TEST_F(ChartTest, ListChangesKeepPeriodsInPlace) {
    struct Case {
        const char* name;
        int64_t count;
        int64_t selected;
        // 0 left end, 1 right end, 2 three inserted on the left, 3 three on the right.
        int change;
        // Dropping half of 20 gives compensation 10 and half of 200 gives 100. Three periods put
        // in on the left take it from 100 to 97, so the old first period is at 97 + 3 = 100 as
        // before; adding on the right leaves it alone.
        int64_t compensation;
        // The length of the list after the change, inserted periods included: 20 + 3 = 23.
        size_t kept;
        // Shifts with the list: dropping the first ten turns 14 into 4, and three inserted on the
        // left turn 6 into 9. It can lie past the end, as 15 does in a list cut to ten.
        int64_t selectedAfter;
        // The month the first kept period starts at, counted from the first loaded one.
        int64_t firstMonth;
    };
    const std::vector<Case> cases = {
        {"left end keeps the first half", 20, 6, 0, 10, 10, 6, 0},
        {"left end drops the selection", 20, 15, 0, 10, 10, 15, 0},
        {"left end of a full strip starts at place 100", 200, 50, 0, 100, 100, 50, 0},
        {"right end keeps the second half", 20, 14, 1, 10, 10, 4, 10},
        {"right end drops the selection: the middle", 20, 3, 1, 10, 10, 5, 10},
        {"right end of a full strip starts at place 100", 200, 150, 1, 100, 100, 50, 100},
        {"inserts on the left keep the selection", 20, 6, 2, 97, 23, 9, -3},
        {"inserts on the right keep the selection", 20, 6, 3, 100, 23, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeChart();
        auto items = months(c.count);
        chart_->setItemsArray(list(items));
        chart_->setSelectedIndex(c.selected);
        // Held by pointer, because the same index may name another period after the change.
        const auto selectedItem = items[static_cast<size_t>(c.selected)];
        switch (c.change) {
            case 0:
                chart_->offsetItemsLeft();
                break;
            case 1:
                chart_->offsetItemsRight();
                break;
            case 2: {
                // Starts 91.5 days before the January date, so that the first of the three periods
                // falls in the month the firstMonth of -3 asks for.
                auto earlier = owner_.monthlyPeriods(
                    fnd::Date(FakeBudgetOwner::kJanuary2026 - 3 * 30.5 * 86400), 3);
                chart_->insertItemsLeft(earlier);
                break;
            }
            default:
                chart_->insertItemsRight(months(3, c.count));
                break;
        }
        ui::testing::runUntilIdle();
        const auto& now = *chart_->itemsArray();
        ASSERT_EQ(now.size(), c.kept);
        EXPECT_EQ(chart_->indexCompensation(), c.compensation);
        EXPECT_EQ(chart_->selectedIndex(), c.selectedAfter);
        // Compares months and not exact dates.
        EXPECT_EQ(FakeBudgetOwner::monthKey(now.front()->date()),
                  FakeBudgetOwner::monthKey(OVDateBounds::dateByAddingCalendarUnit(
                      items.front()->date(), fnd::CalendarUnitMonth, c.firstMonth)));
        // An insert leaves every period on the place it had; the bar layers follow the list.
        for (size_t i = 0; c.change >= 2 && i < now.size(); ++i) {
            // Periods just inserted are not in the old list and are passed over; the others must
            // stand on 100 plus their old index.
            const auto found = std::find(items.begin(), items.end(), now[i]);
            if (found != items.end()) {
                EXPECT_EQ(chart_->indexCompensation() + static_cast<int64_t>(i),
                          100 - (c.count == 200 ? 100 : 0) + (found - items.begin()))
                    << i;
            }
        }
        EXPECT_EQ(chart_->barLayers()->sublayers().size(), now.size());
        // The bound is tested first, since the selected index can lie past the end of a shortened
        // list.
        const bool selectionKept = c.selectedAfter < static_cast<int64_t>(now.size()) &&
                                   now[static_cast<size_t>(c.selectedAfter)] == selectedItem;
        // The expectation is read from the case's name: a case whose name contains "drops" must
        // lose its selection, so renaming a case can change what it tests.
        const bool expectKept = std::string(c.name).find("drops") == std::string::npos;
        EXPECT_EQ(selectionKept, expectKept);
    }
}

// clearChart unsets the compensation, but the next list is still placed by the length of the one
// before it, which may be longer than the strip itself.
TEST_F(ChartTest, ALongOldListDoesNotPushTheNewOneOffTheStrip) {
    // The unset compensation is (places - old count) / 2, kept within 0 and places - new count.
    chart_->setItemsArray(list(months(150)));
    chart_->setItemsArray(list(months(250)));
    chart_->clearChart();
    chart_->setItemsArray(list(months(10)));
    // The old count is 250, so (200 - 250) / 2 = -25, which is raised to 0.
    EXPECT_EQ(chart_->indexCompensation(), 0);
    chart_->clearChart();
    chart_->setItemsArray(list(months(195)));
    // Old count 10: (200 - 10) / 2 = 95, but 195 periods fit only from place 5 on.
    EXPECT_EQ(chart_->indexCompensation(), 5);
    chart_->drawChart();
    EXPECT_EQ(chart_->barLayers()->sublayers().size(), 195u);
}

TEST_F(ChartTest, TheSameListObjectChangesNothing) {
    auto items = list(months(5));
    chart_->setItemsArray(items);
    auto copy = std::const_pointer_cast<std::vector<BudgetReportItemPtr>>(items);
    copy->push_back(months(1, 5)[0]);
    // The pointer is the one already set, so the chart returns to nothing new although the list is
    // longer, and the bars stay at five.
    chart_->setItemsArray(items);
    EXPECT_EQ(chart_->barLayers()->sublayers().size(), 5u);
}

TEST_F(ChartTest, ATapSelectsThePeriodWhosePlaceHoldsIt) {
    auto items = months(8);
    chart_->setItemsArray(list(items));
    BudgetReportItemPtr tapped;
    int64_t tappedIndex = -1;
    // The callback refers to locals of this test, so the chart must not call it once the test body
    // has ended.
    chart_->setSelectBudgetItem([&](const BudgetReportItemPtr& item, int64_t index) {
        tapped = item;
        tappedIndex = index;
    });
    const int64_t first = chart_->indexCompensation();
    // Between two columns (in the inset) but inside the place of period 3.
    const fnd::Rect r = chart_->rectForItemAtIndex(first + 3);
    // A column starts 3 points inside its place, so 1 point in misses the column and still hits
    // the place.
    chart_->selectItemAtPoint({r.origin.x + 1, cg::midY(r)});
    EXPECT_EQ(tappedIndex, 3);
    EXPECT_EQ(tapped, items[3]);
    EXPECT_EQ(chart_->selectedIndex(), 3);
    EXPECT_EQ(column(first + 3)->fillColor(),
              std::optional<cg::Color>(ChartColors::tint().colorWithAlphaComponent(0.3)));
    // A place without a period does nothing.
    tappedIndex = -1;
    // Eight periods fill first to first + 7, so this is the nearest place to the right without
    // one.
    chart_->selectItemAtPoint({cg::midX(chart_->rectForItemAtIndex(first + 8)), 50});
    EXPECT_EQ(tappedIndex, -1);
    EXPECT_EQ(chart_->selectedIndex(), 3);
}

// The result has two levels: no value leaves the layer to its usual action, while a value holding
// null says there is to be no action at all.
TEST_F(ChartTest, NoLayerActionsWhileScrolling) {
    chart_->setItemsArray(list(months(4)));
    ui::testing::runUntilIdle();
    auto layer = bar(0);
    auto idle = chart_->actionForLayer(*layer, "path");
    EXPECT_FALSE(idle.has_value());
    chart_->setNeedDrawAfterStopScrolling(true);
    auto scrolling = chart_->actionForLayer(*layer, "path");
    ASSERT_TRUE(scrolling.has_value());
    EXPECT_EQ(*scrolling, nullptr);
    // A path change then starts no animation; at rest it animates over half a second.
    layer->removeAllAnimations();
    // Animations left from the bars' growth were removed first, so a null here speaks for this
    // change of path alone.
    layer->setPath(cg::Path::rect(fnd::Rect(0, 0, 5, 5)));
    EXPECT_EQ(layer->animationForKey("path"), nullptr);
    chart_->setNeedDrawAfterStopScrolling(false);
    layer->setPath(cg::Path::rect(fnd::Rect(0, 0, 6, 6)));
    ASSERT_NE(layer->animationForKey("path"), nullptr);
    EXPECT_DOUBLE_EQ(layer->animationForKey("path")->duration(), 0.5);
}

TEST_F(ChartTest, FinishScrollSnapsToWholePlaces) {
    // Place 105 begins at 105 * 32 = 3360, so the scroll view starts 10 points into it, at 3370.
    chart_->setItemsArray(list(months(20)));
    const fnd::Rect r = chart_->rectForItemAtIndex(105);
    scroll_->setContentOffset({r.origin.x + 10, 0});
    // Direction 0 has nothing to snap to: it returns false and leaves the offset as it was.
    EXPECT_FALSE(chart_->finishScroll(0, false, false));
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().x, r.origin.x + 10);
    // Towards earlier periods the place under the left edge comes fully into view.
    EXPECT_TRUE(chart_->finishScroll(1, false, false));
    // One point before the place, 3359, so its left edge is not cut off.
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().x, r.origin.x - 1);
    // Towards later ones the place under the right edge.
    scroll_->setContentOffset({r.origin.x + 10, 0});
    EXPECT_TRUE(chart_->finishScroll(2, false, false));
    // The right edge is at 3370 + 320 = 3690, inside place 115, which ends at 3712. One point more
    // makes 3713, so the offset becomes 3393.
    const fnd::Rect right = chart_->rectForItemAtIndex(115);
    EXPECT_DOUBLE_EQ(scroll_->contentOffset().x + 320, cg::maxX(right) + 1);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The labels are kept by index: asking for index 0 again with another second argument returns the
// same object and adds no subview.
TEST_F(ChartTest, AxisLabelsInTheStripAreMadeOnceAndRemovedFromAnIndexOn) {
    auto strip = ui::create<ui::View>(fnd::Rect(0, 0, 20, 200));
    chart_->setSignYView(strip);
    chart_->setItemsArray(list(months(5)));
    auto first = chart_->signYLabelAtIndex(0, 0);
    auto second = chart_->signYLabelAtIndex(1, 1);
    EXPECT_EQ(chart_->signYLabelAtIndex(0, 5), first);
    EXPECT_EQ(strip->subviews().size(), 2u);
    EXPECT_EQ(first->text(), "");
    EXPECT_DOUBLE_EQ(first->minimumScaleFactor(), 0.5);
    // Placed so that its bottom lies at the value's height.
    auto fresh = ui::create<ui::Label>();
    // The frame's height of 14 is kept and only its position changes, so the top ends up at
    // valueY(0) - 14.
    chart_->setRectSignYLabel(*fresh, 0, fnd::Rect(0, 0, 20, 14));
    EXPECT_DOUBLE_EQ(cg::maxY(fresh->frame()), chart_->valueY(0));
    chart_->removeSignYLabelAfterIndex(1);
    EXPECT_EQ(chart_->signYLabelArray().size(), 1u);
    EXPECT_EQ(strip->subviews().size(), 1u);
    // The local pointer keeps the removed label alive, so its missing superview can still be
    // checked.
    EXPECT_EQ(second->superview(), nullptr);
}

}  // namespace
}  // namespace orv
