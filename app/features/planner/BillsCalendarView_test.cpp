#include "app/features/planner/BillsCalendarView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/features/planner/MonthViewControl.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace orv {
namespace {

using testing::berlin;

// Writes down what the calendar reports, in order (scroll and size reports are only counted).
class CalendarRecorder : public BillsCalendarViewDelegate {
public:
    void billsCalendarViewPeriodDidChanged(BillsCalendarView&) override { log.push_back("period"); }
    void billsCalendarViewSizeDidChanged(BillsCalendarView&) override { ++sizes; }
    void billsCalendarViewConfigureCell(BillsCalendarView&, CalendarCollectionViewCell& cell,
                                        const fnd::DateComponents& day) override {
        ++configured;
        if (day.month == 3 && day.day == 10) {
            cell.setContainsPlanned(true);
        }
    }
    void billsCalendarViewDidScroll(BillsCalendarView&) override { ++scrolls; }
    void billsCalendarViewMonthPeriodDidChanged(BillsCalendarView&, bool needReload) override {
        log.push_back(needReload ? "month:reload" : "month:same");
    }
    void billsCalendarViewDidEndScroll(BillsCalendarView&) override { ++ends; }

    std::vector<std::string> log;
    int sizes = 0;
    int configured = 0;
    int scrolls = 0;
    int ends = 0;
};

class BillsCalendarViewTest : public ::testing::Test {
protected:
    BillsCalendarViewTest()
        : dates_("Europe/Berlin", "en_US", berlin(2025, 3, 10, 10)),
          screen_(ui::Environment::phone(), berlin(2025, 3, 10, 10)) {}

    // As the list makes it: the class height, loading allowed around the first redraw.
    std::shared_ptr<BillsCalendarView> calendar() {
        auto view = ui::create<BillsCalendarView>(fnd::Rect(0, 0, kWidth, BillsCalendarView::height()));
        view->setDelegate(recorder);
        view->setAllowLoadData(true);
        view->reloadData();
        layOut(*view);
        recorder->log.clear();
        recorder->configured = 0;
        return view;
    }

    // Cells are made when the grids lay out.
    static void layOut(BillsCalendarView& view) {
        for (const auto& month : {view.prevMonthView(), view.currentMonthView(), view.nextMonthView()}) {
            month->layoutIfNeeded();
            month->collectionView()->layoutIfNeeded();
        }
    }

    static int64_t monthNumber(const std::shared_ptr<MonthView>& view) {
        const auto& c = view->monthDateComponents();
        return c.year.value_or(0) * 100 + c.month.value_or(0);
    }

    static constexpr double kWidth = 320;
    fnd::testing::DateEnvironment dates_;
    testing::RowsScreenEnvironment screen_;
    std::shared_ptr<CalendarRecorder> recorder = std::make_shared<CalendarRecorder>();
};

// Made in code the calendar shows today's month with empty month views until the host allows
// loading; the list's range is then the whole month, the title its name.
TEST_F(BillsCalendarViewTest, CreatedInCodeStaysEmptyUntilAllowed) {
    auto view = ui::create<BillsCalendarView>(fnd::Rect(0, 0, kWidth, BillsCalendarView::height()));
    view->setDelegate(recorder);
    EXPECT_DOUBLE_EQ(BillsCalendarView::height(), 290);
    view->reloadData();
    EXPECT_TRUE(view->currentMonthView()->items().empty());
    EXPECT_TRUE(view->prevMonthView()->items().empty());
    EXPECT_EQ(recorder->sizes, 0);
    EXPECT_EQ(monthNumber(view->currentMonthView()), 202503);
    EXPECT_EQ(monthNumber(view->prevMonthView()), 202502);
    EXPECT_EQ(monthNumber(view->nextMonthView()), 202504);
    EXPECT_EQ(view->title(), "March 2025");
    EXPECT_TRUE(view->monthViewControl()->isHidden());
    EXPECT_TRUE(view->controlsPlaceholder()->isHidden());
    EXPECT_FALSE(view->tableMonthView());
    EXPECT_DOUBLE_EQ(view->alphaValueForTableView(), 0);

    view->setAllowLoadData(true);
    view->reloadData();
    EXPECT_EQ(view->currentMonthView()->items().size(), 42u);
    EXPECT_FALSE(view->nextMonthView()->items().empty());
    EXPECT_EQ(recorder->sizes, 1);
    layOut(*view);
    EXPECT_GT(recorder->configured, 0);
    EXPECT_EQ(view->tableMonthView(), view->currentMonthView());
    EXPECT_EQ(*view->tableCalendarDate(), berlin(2025, 3, 1));
    EXPECT_EQ(*view->filterStartDate(), berlin(2025, 3, 1));
    EXPECT_EQ(*view->filterEndDate(), berlin(2025, 3, 31, 23, 59, 59));
    EXPECT_EQ(*view->startDate(), berlin(2025, 2, 23));
    EXPECT_EQ(*view->endDate(), berlin(2025, 4, 5, 23, 59, 59));
    EXPECT_DOUBLE_EQ(view->scrollView()->contentOffset().x, kWidth);
    EXPECT_DOUBLE_EQ(view->scrollView()->contentSize().width, 3 * kWidth);
    EXPECT_DOUBLE_EQ(view->scrollTableOffset(), 0);
    EXPECT_DOUBLE_EQ(view->alphaValueForTableView(), 1);
    // The six-week height stays for a five-week month; only the month view is shorter.
    view->showDay(berlin(2025, 4, 3));
    view->reloadData();
    EXPECT_DOUBLE_EQ(view->frame().size.height, 290);
    EXPECT_DOUBLE_EQ(view->currentMonthView()->frame().size.height, 246);
}

enum class Step { Begin, Move, Lift, Settle };
struct Touch {
    Step step;
    double x = 0;
};

// Paging scripts: finger down, moves, lift, where the pages come to rest; then the months of
// the three views, what was reported and which view holds the list's month.
TEST_F(BillsCalendarViewTest, PagingScripts) {
    struct Case {
        const char* name;
        int64_t startMonth;  // reached with the control's arrows before the script
        std::vector<Touch> touches;
        int64_t prev, current, next;
        std::vector<std::string> log;
    };
    const double W = kWidth;
    const Case cases[] = {
        {"forward from March",
         202503,
         {{Step::Begin}, {Step::Move, W + 180}, {Step::Lift}, {Step::Settle, 2 * W}},
         202503, 202504, 202505, {"month:reload"}},
        {"back past half",
         202503,
         {{Step::Begin}, {Step::Move, W - 100}, {Step::Move, W - 170}, {Step::Lift}, {Step::Settle, W}},
         202501, 202502, 202503, {"month:reload"}},
        {"forward again before lifting",
         202503,
         {{Step::Begin}, {Step::Move, W - 170}, {Step::Move, W + 280}, {Step::Lift}, {Step::Settle, 2 * W}},
         202502, 202503, 202504, {"month:same"}},
        {"December to January",
         202512,
         {{Step::Begin}, {Step::Move, W + 200}, {Step::Lift}, {Step::Settle, 2 * W}},
         202512, 202601, 202602, {"month:reload"}},
        {"back over the year",
         202601,
         {{Step::Begin}, {Step::Move, W - 200}, {Step::Lift}, {Step::Settle, W}},
         202511, 202512, 202601, {"month:reload"}},
        {"a short drag comes back",
         202503,
         {{Step::Begin}, {Step::Move, W + 100}, {Step::Lift}, {Step::Settle, W}},
         202502, 202503, 202504, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = calendar();
        while (monthNumber(view->currentMonthView()) != c.startMonth) {
            view->monthViewControl()->rigthButtonClick();
        }
        recorder->log.clear();
        auto scroll = view->scrollView();
        std::vector<std::shared_ptr<MonthView>> before = {view->prevMonthView(), view->currentMonthView(),
                                                          view->nextMonthView()};
        for (const auto& touch : c.touches) {
            switch (touch.step) {
                case Step::Begin:
                    view->scrollViewWillBeginDragging(*scroll);
                    break;
                case Step::Move:
                    scroll->setContentOffset({touch.x, 0});
                    break;
                case Step::Lift:
                    view->scrollViewDidEndDragging(*scroll, true);
                    break;
                case Step::Settle:
                    scroll->setContentOffset({touch.x, 0});
                    break;
            }
        }
        EXPECT_EQ(monthNumber(view->prevMonthView()), c.prev);
        EXPECT_EQ(monthNumber(view->currentMonthView()), c.current);
        EXPECT_EQ(monthNumber(view->nextMonthView()), c.next);
        EXPECT_EQ(recorder->log, c.log);
        // At rest: the middle page, all opaque, the list's month is the current one.
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, W);
        EXPECT_EQ(view->tableMonthView(), view->currentMonthView());
        EXPECT_EQ(view->tableCalendarDate(), view->currentMonthView()->startMonthDay());
        for (const auto& month : before) {
            EXPECT_DOUBLE_EQ(month->alpha(), 1);
            // No view was made; every month view shows whole weeks of its month.
            EXPECT_TRUE(month == view->prevMonthView() || month == view->currentMonthView() ||
                        month == view->nextMonthView());
            EXPECT_FALSE(month->items().empty());
        }
        EXPECT_DOUBLE_EQ(view->currentMonthView()->frame().origin.x, W);
        EXPECT_EQ(view->title(), view->monthViewControl()->titleLabel()->text());
    }
}

// Forward from March: only the recycled view is rebuilt, as May; the title follows.
TEST_F(BillsCalendarViewTest, ForwardRecyclesOnlyTheFarView) {
    auto view = calendar();
    auto february = view->prevMonthView();
    auto march = view->currentMonthView();
    auto april = view->nextMonthView();
    const auto aprilFirst = april->items().front();
    const size_t aprilCount = april->items().size();
    auto scroll = view->scrollView();
    view->scrollViewWillBeginDragging(*scroll);
    scroll->setContentOffset({500, 0});
    EXPECT_NEAR(march->alpha(), (320.0 - 180) / 320, 1e-6);
    EXPECT_NEAR(april->alpha(), 180.0 / 320, 1e-6);
    EXPECT_DOUBLE_EQ(view->scrollTableOffset(), 180);
    EXPECT_NEAR(view->alphaValueForTableView(), march->alpha(), 1e-9);
    view->scrollViewDidEndDragging(*scroll, true);
    scroll->setContentOffset({640, 0});
    EXPECT_EQ(view->currentMonthView(), april);
    EXPECT_EQ(view->prevMonthView(), march);
    EXPECT_EQ(view->nextMonthView(), february);
    EXPECT_EQ(monthNumber(february), 202505);
    ASSERT_EQ(april->items().size(), aprilCount);
    EXPECT_EQ(april->items().front().day, aprilFirst.day);
    EXPECT_EQ(view->title(), "April 2025");
    EXPECT_EQ(view->direction(), 1);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"month:reload"});
}

// Dragging back by more than half a page rotates once without a load: until the lift nothing
// is reported, the list's month view is the next one, and the table offset is measured from it.
TEST_F(BillsCalendarViewTest, BackwardDragDefersTheReport) {
    auto view = calendar();
    auto march = view->currentMonthView();
    auto scroll = view->scrollView();
    view->scrollViewWillBeginDragging(*scroll);
    scroll->setContentOffset({150, 0});
    EXPECT_TRUE(recorder->log.empty());
    EXPECT_EQ(monthNumber(view->currentMonthView()), 202502);
    EXPECT_EQ(view->nextMonthView(), march);
    EXPECT_EQ(view->tableMonthView(), march);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 470) << "the picture stays under the finger";
    EXPECT_DOUBLE_EQ(view->scrollTableOffset(), 470 - 640);
    EXPECT_EQ(view->direction(), -1);
    // Further back: no second rotation while between the same pages.
    scroll->setContentOffset({400, 0});
    EXPECT_EQ(monthNumber(view->currentMonthView()), 202502);
    view->scrollViewDidEndDragging(*scroll, true);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"month:reload"});
    EXPECT_EQ(view->tableMonthView(), view->currentMonthView());
}

// Paging away from a selection clears it in all three views without a period report; the
// new month's range is the whole month.
TEST_F(BillsCalendarViewTest, PagingClearsTheSelectionUnreported) {
    auto view = calendar();
    view->showDay(berlin(2025, 3, 12));
    EXPECT_EQ(recorder->log, std::vector<std::string>{"period"});
    EXPECT_TRUE(view->hasSelection());
    EXPECT_EQ(*view->filterStartDate(), berlin(2025, 3, 12));
    EXPECT_EQ(*view->filterEndDate(), berlin(2025, 3, 12, 23, 59, 59));
    EXPECT_EQ(view->title(), "March 2025") << "the title keeps the month";
    recorder->log.clear();
    auto scroll = view->scrollView();
    view->scrollViewWillBeginDragging(*scroll);
    scroll->setContentOffset({500, 0});
    view->scrollViewDidEndDragging(*scroll, true);
    scroll->setContentOffset({640, 0});
    EXPECT_EQ(recorder->log, std::vector<std::string>{"month:reload"});
    for (const auto& month : {view->prevMonthView(), view->currentMonthView(), view->nextMonthView()}) {
        EXPECT_EQ(month->selectionLength(), 0);
    }
    EXPECT_FALSE(view->hasSelection());
    EXPECT_EQ(*view->filterStartDate(), berlin(2025, 4, 1));
    EXPECT_EQ(*view->filterEndDate(), berlin(2025, 4, 30, 23, 59, 59));
}

// Only the current month's cells and selections reach the host.
TEST_F(BillsCalendarViewTest, OnlyTheCurrentMonthReports) {
    auto view = calendar();
    recorder->configured = 0;
    view->prevMonthView()->updateDataSource();
    view->prevMonthView()->showDay(berlin(2025, 2, 3));
    layOut(*view);
    EXPECT_EQ(recorder->configured, 0);
    EXPECT_TRUE(recorder->log.empty());
    view->currentMonthView()->updateDataSource();
    layOut(*view);
    EXPECT_GT(recorder->configured, 0);
    // The host's marker reached the current month's cell of the 10th.
    auto grid = view->currentMonthView();
    for (size_t i = 0; i < grid->items().size(); ++i) {
        if (grid->items()[i].month == 3 && grid->items()[i].day == 10) {
            auto cell = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
                grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(int64_t(i), 0)));
            ASSERT_TRUE(cell);
            EXPECT_TRUE(cell->containsPlanned());
        }
    }
}

// The control: month titles capitalised (also where month names are lower case), arrows step
// months, clear returns to the month unit; a range shows the clear button instead of arrows.
TEST_F(BillsCalendarViewTest, ControlTitlesAndButtons) {
    auto control = ui::create<MonthViewControl>(fnd::Rect(0, 0, 320, 44));
    EXPECT_DOUBLE_EQ(control->titleLabel()->frame().origin.x, 34);
    EXPECT_DOUBLE_EQ(control->titleLabel()->frame().size.width, 252);
    control->showCalendarUnit(MonthViewControl::kMonthUnit, berlin(2025, 3, 1), berlin(2025, 3, 31, 23, 59, 59));
    EXPECT_EQ(control->titleLabel()->text(), "March 2025");
    EXPECT_TRUE(control->clearButton()->isHidden());
    EXPECT_FALSE(control->leftButton()->isHidden());
    control->leftButtonClick();
    EXPECT_EQ(control->titleLabel()->text(), "February 2025");
    EXPECT_EQ(control->endDate(), berlin(2025, 2, 28, 23, 59, 59));
    control->showCalendarUnit(3, berlin(2025, 3, 12), berlin(2025, 3, 20, 23, 59, 59));
    EXPECT_EQ(control->titleLabel()->text(), "Mar 12, 2025 - Mar 20, 2025");
    EXPECT_FALSE(control->clearButton()->isHidden());
    EXPECT_TRUE(control->leftButton()->isHidden());
    EXPECT_DOUBLE_EQ(control->titleLabel()->frame().size.width, 286);
    control->clearButtonClick();
    EXPECT_EQ(control->calendarUnit(), MonthViewControl::kMonthUnit);
    EXPECT_EQ(control->titleLabel()->text(), "March 2025");
    EXPECT_EQ(control->startDate(), berlin(2025, 3, 1));

    dates_.setLocale("ru_RU");
    control->showCalendarUnit(MonthViewControl::kMonthUnit, berlin(2025, 3, 1), berlin(2025, 3, 31));
    EXPECT_EQ(control->titleLabel()->text(), "Март 2025");
}

// The hidden control still drives the calendar: an arrow rotates with a load, and with a
// selection it only clears the selection, reporting the period.
TEST_F(BillsCalendarViewTest, ControlDrivesTheCalendar) {
    auto view = calendar();
    view->monthViewControl()->leftButtonClick();
    EXPECT_EQ(monthNumber(view->currentMonthView()), 202502);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"month:reload"});
    recorder->log.clear();
    view->showDay(berlin(2025, 2, 5));
    recorder->log.clear();
    view->monthViewControl()->rigthButtonClick();
    EXPECT_EQ(recorder->log, std::vector<std::string>{"period"});
    EXPECT_EQ(monthNumber(view->currentMonthView()), 202502);
    EXPECT_FALSE(view->hasSelection());
}

}  // namespace
}  // namespace orv
