#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/charts/HistogramCell.h"
#include "app/kit/charts/HistogramView.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/kit/charts/testing/FakeBudgetOwner.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using testing::ChartColors;
using testing::FakeBudgetOwner;

class HistogramTest : public testing::UIKitTest {
protected:
    HistogramTest() {
        ChartColors::install(theme());
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window_->makeKeyAndVisible();
    }
    ~HistogramTest() override { window_->setHidden(true); }

    std::shared_ptr<HistogramView> histogram(int64_t count) {
        auto view = HistogramView::loadFromNib();
        view->setFrame(fnd::Rect(0, 100, 375, 219));
        window_->addSubview(view);
        view->layoutIfNeeded();
        owner_.attach(view, owner_.monthlyPeriods(fnd::Date(FakeBudgetOwner::kJanuary2026), count));
        settle();
        return view;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            fnd::OperationQueue::mainQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }
    // Where period `index`'s column shows in the window.
    double screenX(HistogramView& view, int64_t index) const {
        const fnd::Rect r = view.graphView()->fillRectForItemAtItemIndex(index);
        return view.graphView()->convertPointToView({r.origin.x, 0}, window_.get()).x;
    }

    FakeBudgetOwner owner_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(HistogramTest, LayoutAndStrip) {
    auto view = histogram(12);
    auto chart = view->graphView();
    EXPECT_EQ(chart->maximimuCountItem(), 200);
    EXPECT_DOUBLE_EQ(view->widthSignYConstraints()->constant(), 20);
    EXPECT_EQ(view->signYView()->frame().size.width, 20);
    EXPECT_EQ(view->scrollView()->frame(), fnd::Rect(20, 22, 355, 197));
    EXPECT_EQ(view->totalLabel()->textAlignment(), fnd::TextAlignment::Left);
    EXPECT_EQ(view->periodLabel()->textAlignment(), fnd::TextAlignment::Right);
    EXPECT_TRUE(view->periodLabel()->isHidden());
    // The middle period of the list handed over is selected (earlier periods the owner added
    // meanwhile moved its index).
    const auto& items = *view->itemsArray();
    EXPECT_EQ(FakeBudgetOwner::monthKey(items[static_cast<size_t>(chart->selectedIndex())]->date()),
              "2026-07");
    // A list change sizes the content from the default item width again.
    view->setItemsArray(
        std::make_shared<const std::vector<BudgetReportItemPtr>>(*view->itemsArray()));
    EXPECT_EQ(view->scrollView()->contentSize(), fnd::Size(32 * 200 + 1, 197));

    // The cell holds one histogram, 219 points high.
    auto cell = ui::Layouts::firstOfClass<HistogramCell>(HistogramCell::kClassName);
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(HistogramCell::rowHeight(), 219);
    ASSERT_NE(cell->histogramView(), nullptr);
    EXPECT_NE(cell->histogramView()->graphView(), nullptr);
    EXPECT_FALSE(cell->useCustomSelection());
}

TEST_F(HistogramTest, ADragWithoutAFlingHidesTheLabelAfterTheTimerWithoutSnapping) {
    auto view = histogram(20);
    owner_.clearLog();
    ui::input::PanOptions hold;
    hold.holdAtEnd = true;
    ui::input::pan(view->scrollView(), {-50, 0}, hold);
    ui::testing::runUntilIdle();
    // The label shows the rightmost visible period while the user scrolls.
    EXPECT_FALSE(view->periodLabel()->isHidden());
    const auto visible = view->graphView()->visibleItems();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(view->periodLabel()->text(), owner_.period()->titleForStartDate(
                                               visible.back()->date(), visible.back()->endDate()));
    EXPECT_TRUE(view->graphView()->needDrawAfterStopScrolling());
    const fnd::Point rest = view->scrollView()->contentOffset();
    // The finger rested 0.2 s before lifting: the timer runs from the last movement.
    ui::testing::advance(0.19);
    EXPECT_EQ(owner_.log(), std::vector<std::string>{"start"});
    ui::testing::advance(0.02);
    EXPECT_EQ(owner_.log(), (std::vector<std::string>{"start", "stop"}));
    EXPECT_TRUE(view->periodLabel()->isHidden());
    EXPECT_EQ(view->scrollView()->contentOffset(), rest);
    EXPECT_FALSE(view->graphView()->needDrawAfterStopScrolling());
    EXPECT_FALSE(HistogramView::isDragging());
    EXPECT_EQ(ui::DelayedPerform::pendingCount(view.get()), 0u);
}

TEST_F(HistogramTest, AFlingSnapsToWholePlacesAndHidesTheLabelAfterTheSnap) {
    auto view = histogram(40);
    owner_.clearLog();
    ui::input::PanOptions fling;
    fling.steps = 4;
    fling.duration = 0.05;
    ui::input::pan(view->scrollView(), {-70, 0}, fling);
    EXPECT_EQ(view->scrollDirection(), 2);
    settle();
    const auto chart = view->graphView();
    const double right = view->scrollView()->contentOffset().x + 355;
    // The right edge rests one point past a place's end (phones widen places by a point).
    const double places = (right - 1 - chart->graphRect().origin.x) / chart->itemWidth();
    EXPECT_NEAR(places, std::round(places), 1e-9);
    // Dragging and decelerating each start; one stop after the snap (later periods may be
    // asked for on the way).
    ASSERT_GE(owner_.log().size(), 3u);
    EXPECT_EQ(owner_.log()[0], "start");
    EXPECT_EQ(owner_.log()[1], "start");
    EXPECT_EQ(owner_.log().back(), "stop");
    EXPECT_EQ(std::count(owner_.log().begin(), owner_.log().end(), "stop"), 1);
    EXPECT_TRUE(view->periodLabel()->isHidden());
    EXPECT_FALSE(HistogramView::isDecelerating());
    EXPECT_FALSE(HistogramView::isSnapped());
    EXPECT_EQ(ui::DelayedPerform::pendingCount(view.get()), 0u);
}

TEST_F(HistogramTest, TheLeftEndAsksForThreeEarlierPeriodsAndKeepsTheSelectionInPlace) {
    auto view = histogram(20);
    auto chart = view->graphView();
    // A tap on September's column selects it and tells the owner.
    const fnd::Rect september = chart->fillRectForItemAtItemIndex(8);
    const fnd::Point tap =
        chart->convertPointToView({cg::midX(september), cg::midY(september)}, window_.get());
    ui::input::tapAt(window_, tap);
    ASSERT_EQ(owner_.log().back(), "select 8 2026-09");
    EXPECT_EQ(owner_.selectedItemIndex(), 8);
    const auto selected = owner_.selectedItem();
    owner_.clearLog();

    double beforeInsert = 0;
    owner_.setBeforeInsert([&] { beforeInsert = screenX(*view, chart->selectedIndex()); });
    view->scrollView()->setContentOffset({0, 0});
    settle();
    EXPECT_EQ(owner_.log().front(), "right 3");
    const auto& items = *view->itemsArray();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(FakeBudgetOwner::monthKey(items.front()->date()), "2025-10");
    EXPECT_EQ(FakeBudgetOwner::monthKey(items.back()->date()), "2026-10");
    EXPECT_EQ(chart->indexCompensation(), 7);
    ASSERT_EQ(items[static_cast<size_t>(chart->selectedIndex())], selected);
    // January, the first kept period, stands at the left edge; the insert moved nothing.
    EXPECT_DOUBLE_EQ(screenX(*view, 3), 20);
    EXPECT_DOUBLE_EQ(screenX(*view, chart->selectedIndex()), beforeInsert);
    // The delegate comes back two turns of the main operation queue later.
    EXPECT_EQ(view->scrollView()->delegate().get(),
              static_cast<ui::ScrollViewDelegate*>(view.get()));
}

TEST_F(HistogramTest, TheRightEndKeepsTheSecondHalfAndAsksForThreeLaterPeriods) {
    auto view = histogram(20);
    auto chart = view->graphView();
    owner_.clearLog();
    auto scroll = view->scrollView();
    scroll->setContentOffset({scroll->contentSize().width - 355, 0});
    settle();
    EXPECT_EQ(owner_.log().front(), "left 3");
    const auto& items = *view->itemsArray();
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(FakeBudgetOwner::monthKey(items.front()->date()), "2026-11");
    EXPECT_EQ(chart->indexCompensation(), 10);
    // The selected period (index 10, the first kept) stays selected; the view shows it first.
    EXPECT_EQ(chart->selectedIndex(), 0);
    EXPECT_DOUBLE_EQ(screenX(*view, 0), 20);
}

// Scrolled past the drawn columns short of either end, the owner is asked
// for as many periods as the gap holds, rounded up.
TEST_F(HistogramTest, AGapBeforeTheEndsAsksForThePeriodsItHolds) {
    struct Case {
        bool later;
        double columns;
        const char* asked;
    };
    for (const Case& c : {Case{true, 1, "left 1"}, Case{true, 1.5, "left 2"},
                          Case{false, 1, "right 1"}, Case{false, 2.5, "right 3"}}) {
        SCOPED_TRACE(c.asked);
        auto view = histogram(20);
        auto scroll = view->scrollView();
        const double w = UIChartGraphAndLineView::widthItem();
        const double width = scroll->frame().width();
        // Start from the drawn part's near edge so the move goes the right way.
        fnd::Rect drawn = view->graphView()->drawedChartRect();
        scroll->setContentOffset({c.later ? cg::maxX(drawn) - width : cg::minX(drawn), 0});
        settle();
        drawn = view->graphView()->drawedChartRect();
        const double x = c.later ? cg::maxX(drawn) - width + c.columns * w - 0.5
                                 : cg::minX(drawn) - c.columns * w + 0.5;
        ASSERT_GT(x, 0);
        ASSERT_LT(x, scroll->contentSize().width - width);
        owner_.clearLog();
        scroll->setContentOffset({x, 0});
        ASSERT_FALSE(owner_.log().empty());
        EXPECT_EQ(owner_.log().front(), c.asked);
        view->removeFromSuperview();
    }
}

TEST_F(HistogramTest, AtRestTheTotalLabelShowsTheTopOfTheVisiblePeriods) {
    auto view = histogram(20);
    auto chart = view->graphView();
    ui::input::PanOptions hold;
    hold.holdAtEnd = true;
    ui::input::pan(view->scrollView(), {120, 0}, hold);
    ui::testing::advance(0.5);
    settle();
    // The visible columns, found on the screen.
    const fnd::Rect shown =
        view->scrollView()->convertRectToView(view->scrollView()->bounds(), window_.get());
    double top = 0;
    int visible = 0;
    for (int64_t i = 0; i < 20; ++i) {
        const fnd::Rect column =
            chart->convertRectToView(chart->fillRectForItemAtItemIndex(i), window_.get());
        if (!cg::intersects(column, shown)) {
            continue;
        }
        const auto& item = *(*view->itemsArray())[static_cast<size_t>(i)];
        top = std::max({top, item.planSum() + item.rolloverSum(), item.factSum()});
        ++visible;
    }
    ASSERT_GT(visible, 5);
    EXPECT_EQ(view->totalLabel()->text(), std::to_string(static_cast<int>(std::ceil(top))));
}

TEST_F(HistogramTest, PlaceholdersFillTheEmptyPlacesOnBothSides) {
    // An owner that adds nothing while the list is placed.
    auto view = HistogramView::loadFromNib();
    view->setFrame(fnd::Rect(0, 100, 375, 219));
    window_->addSubview(view);
    view->layoutIfNeeded();
    auto chart = view->graphView();
    chart->setBudgetPeriod(owner_.period());
    view->setPeriod(owner_.period());
    view->setItemsArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(
        owner_.monthlyPeriods(fnd::Date(FakeBudgetOwner::kJanuary2026), 4)));
    settle();
    ASSERT_EQ(chart->visibleItems().size(), 4u);
    const auto visible = view->visibleArray();
    const auto& items = *view->itemsArray();
    // 355 / 32 rounded up = 12 places wanted; the empty places left and right are filled.
    ASSERT_GT(items.size(), 4u);
    ASSERT_EQ(visible.size(), items.size());
    size_t firstLoaded = 0;
    while (items[firstLoaded]->isFillData() == false) {
        ++firstLoaded;
    }
    ASSERT_GT(firstLoaded, 0u);
    ASSERT_LT(firstLoaded + 4, items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const bool loaded = i >= firstLoaded && i < firstLoaded + 4;
        EXPECT_EQ(items[i]->isFillData(), loaded);
        if (i + 1 < items.size()) {
            // Adjoining periods: each ends the second before the next begins.
            EXPECT_EQ(items[i]->endDate().timeIntervalSince1970() + 1,
                      items[i + 1]->date().timeIntervalSince1970());
        }
    }
    // The earlier placeholders come first in the returned list's placeholders, ascending.
    EXPECT_EQ(visible[4], items[0]);
    EXPECT_EQ(FakeBudgetOwner::monthKey(items[firstLoaded - 1]->date()), "2025-12");
    EXPECT_EQ(FakeBudgetOwner::monthKey(items[firstLoaded + 4]->date()), "2026-05");
}

TEST_F(HistogramTest, IndexesByDateAndScrollingToAnIndex) {
    auto view = histogram(12);
    const auto items = *view->itemsArray();
    EXPECT_EQ(view->selectedIndex(items[3]->date()), 3);
    EXPECT_EQ(view->selectedIndex(items[3]->endDate()), 3);
    // Compared in whole seconds: half a second past the end still counts.
    EXPECT_EQ(view->selectedIndex(fnd::Date(items[3]->endDate().timeIntervalSince1970() + 0.5)), 3);
    EXPECT_EQ(view->selectedIndex(fnd::Date(items.front()->date().timeIntervalSince1970() - 1)),
              HistogramView::kNotFound);
    EXPECT_EQ(HistogramView::kNotFound, 9223372036854775807);
    const fnd::Point before = view->scrollView()->contentOffset();
    view->scrollToIndex(-1);
    view->scrollToIndex(static_cast<int64_t>(items.size()));
    EXPECT_EQ(view->scrollView()->contentOffset(), before);
    // Centring a period: measured before the owner's answer to the scroll moves indexes.
    const auto target = items[5];
    view->setSwipeRight(nullptr);
    view->setSwipeLeft(nullptr);
    view->scrollToIndex(5);
    const fnd::Rect slot = view->graphView()->rectForItemAtItemIndex(5);
    ASSERT_EQ((*view->itemsArray())[5], target);
    EXPECT_NEAR(cg::midX(slot) - view->scrollView()->contentOffset().x, 355.0 / 2, 0.5);
}

TEST_F(HistogramTest, AFullScreenPadHasAWideStripAndReactsToWidthChanges) {
    setEnvironment(ui::Environment::pad());
    auto view = histogram(30);
    EXPECT_DOUBLE_EQ(UIChartGraphAndLineView::widthItem(), 58);
    EXPECT_DOUBLE_EQ(view->widthSignYConstraints()->constant(), 50);
    shell().setShowOnSplitScreen(true);
    view->configureForSplitScreen();
    EXPECT_DOUBLE_EQ(view->widthSignYConstraints()->constant(), 20);
    EXPECT_DOUBLE_EQ(UIChartGraphAndLineView::widthItem(), 32);
    EXPECT_FALSE(view->graphView()->isiPad());
}

}  // namespace
}  // namespace orv
