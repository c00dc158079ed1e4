/*
 * Checks the month grid from outside, first its static size rules and then real grids laid out
 * under a clock fixed at 10 March 2025, 10:00 in Berlin. The fixture's grid() attaches the host,
 * sets the month and forces a layout, so tests can read day frames at once and feed their centres
 * back in as taps. MarkerHost stands on the other side, answering marker questions from sets of
 * day keys and counting selection callbacks. Grids hold their delegate weakly, so the fixture
 * keeps the host alive for the length of a test.
 */
#include "app/features/planner/CalendarMonthView.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/features/planner/BillsViewController.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using testing::berlin;

// Leaves the day and the time unset, since a grid is given a year and a month only.
fnd::DateComponents monthPair(int64_t year, int64_t number) {
    fnd::DateComponents components;
    components.year = year;
    components.month = number;
    return components;
}

// Answers markers by day key and counts selection changes.
class MarkerHost : public CalendarMonthViewDelegate {
public:
    // Counts every callback, so deselecting a day adds to it just as selecting one does.
    void calendarMonthViewSelectionDidChanged(CalendarMonthView&) override { ++changes; }
    std::optional<bool> calendarMonthViewIsDayContainOverdueTransactions(CalendarMonthView&,
                                                                         fnd::Date date) override {
        // Keys are the date's digits read as one number, so 5 March 2025 is 20250305. The answer
        // is yes or no here, never an empty optional.
        return overdue.count(BillsViewController::dayKeyOfDate(date)) > 0;
    }
    std::optional<bool> calendarMonthViewIsDayContainPlannedTransactions(CalendarMonthView&,
                                                                         fnd::Date date) override {
        return planned.count(BillsViewController::dayKeyOfDate(date)) > 0;
    }
    std::optional<bool> calendarMonthViewIsDayContainRegisteredTransactions(
        CalendarMonthView&, fnd::Date date) override {
        return registered.count(BillsViewController::dayKeyOfDate(date)) > 0;
    }
    std::set<int64_t> overdue, planned, registered;
    int changes = 0;
};

class CalendarMonthViewTest : public ::testing::Test {
protected:
    CalendarMonthViewTest()
        : dates_("Europe/Berlin", "en_US", berlin(2025, 3, 10, 10)),
          screen_(ui::Environment::pad(), berlin(2025, 3, 10, 10)) {}

    // The default width suits days 62 wide: seven take 434 of the 482 points and the other 48 make
    // eight gaps of 6. Without the layout call at the end the day frames could not be relied on.
    std::shared_ptr<CalendarMonthView> grid(int64_t year, int64_t month, bool compact = false,
                                            fnd::Rect frame = fnd::Rect(0, 0, 482, 600)) {
        auto view = ui::create<CalendarMonthView>(frame, compact);
        view->setDelegate(host);
        view->setMonthDateComponents(monthPair(year, month));
        view->layoutIfNeeded();
        return view;
    }
    static fnd::Point centreOf(const CalendarMonthViewItemLayer& item) {
        const fnd::Rect f = item.frame();
        return {f.origin.x + f.width() / 2, f.origin.y + f.height() / 2};
    }
    // Skips days of the adjacent months because a number can occur twice. The March 2025 grid runs
    // from 23 February to 5 April, so 3 stands for both a March and an April day. Gives null when
    // the month has no such day.
    std::shared_ptr<CalendarMonthViewItemLayer> dayOf(const CalendarMonthView& view, int64_t day) {
        for (const auto& item : view.items()) {
            if (!item->isOther() && item->dateComponents().day == day) {
                return item;
            }
        }
        return nullptr;
    }

    fnd::testing::DateEnvironment dates_;
    testing::RowsScreenEnvironment screen_;
    std::shared_ptr<MarkerHost> host = std::make_shared<MarkerHost>();
};

TEST(CalendarMonthViewSizes, HeaderDaySizesDotsAndGapsFollowTheDeviceClass) {
    struct Case {
        const char* name;
        bool pad, compact, large;
        double tabBar;
        double header;
        fnd::Size item;
        double dot, gap;
    };
    // The large tablet rows vary the tab bar width to pin the limits: 390 brings the header down
    // to 30, and in compact mode 678 still gives small days while 800 gives days of 80. The dot
    // and gap functions take no tablet flag, which is why the plain tablet and the phone agree on
    // 6 and 2.
    const Case cases[] = {
        {"tablet", true, false, false, 1024, 30, {62, 62}, 6, 2},
        {"tablet, compact", true, true, false, 320, 30, {46, 44}, 5, 0},
        {"large tablet", true, false, true, 1366, 50, {80, 80}, 8, 4},
        {"large tablet, narrow tab bar", true, false, true, 390, 30, {80, 80}, 6, 2},
        {"large tablet, compact, wide", true, true, true, 800, 50, {80, 80}, 6, 2},
        {"large tablet, compact, narrow", true, true, true, 678, 50, {46, 44}, 6, 2},
        {"large tablet, compact, under 400", true, true, true, 390, 30, {46, 44}, 6, 0},
        {"phone", false, false, false, 375, 30, {46, 44}, 6, 2},
    };
    for (const auto& c : cases) {
        const auto sizes = CalendarMonthView::sizesFor(c.pad, c.compact, c.large, c.tabBar);
        EXPECT_EQ(sizes.headerHeight, c.header) << c.name;
        EXPECT_EQ(sizes.itemSize, c.item) << c.name;
        EXPECT_EQ(CalendarMonthViewItemLayer::dotDiameter(c.compact, c.large, c.tabBar), c.dot) << c.name;
        EXPECT_EQ(CalendarMonthViewItemLayer::dotGap(c.compact, c.large, c.tabBar), c.gap) << c.name;
    }
}

// Rows of whole weeks: a February of 28 days beginning on the first weekday (Sunday) has four
// rows sharing the free height in five equal gaps; five and six weeks likewise; days of the
// adjacent months are invisible.
TEST_F(CalendarMonthViewTest, RowsAndSpacingFollowTheMonthAndTheFreeHeight) {
    struct Case {
        int64_t year, month;
        size_t days;
    };
    // With Sunday first, February 2026 fills 28 cells exactly. March 2025 has six days before it,
    // and 6 + 31 = 37 needs 42 cells. April 2025 begins on a Tuesday, and 2 + 30 = 32 needs 35.
    const Case cases[] = {{2026, 2, 28}, {2025, 3, 42}, {2025, 4, 35}};
    for (const auto& c : cases) {
        auto view = grid(c.year, c.month);
        ASSERT_EQ(view->items().size(), c.days) << c.month;
        const int64_t rows = int64_t(c.days / 7);
        const fnd::Size item = view->itemSize();
        // Seven columns have eight gaps, counting both edges. The left inset of -1 moves the
        // columns in x below, but does not widen the space shared here.
        const double dx = (482 - 7 * item.width) / 8;
        // The weekday row takes its height less 10. With a header of 30 and four rows of 62, 600 -
        // 20 - 248 leaves 332, so each of the five gaps is 66.4.
        const double dy = (600 - 0 - (view->headerHeight() - 10) - double(rows) * item.height) /
                          double(rows + 1);
        for (size_t index = 0; index < c.days; ++index) {
            const auto& day = view->items()[index];
            const double x = -1 + dx + double(index % 7) * (dx + item.width);
            const double y = (view->headerHeight() - 10) + dy + double(index / 7) * (dy + item.height);
            EXPECT_NEAR(day->frame().origin.x, x, 1e-9) << c.month << " " << index;
            EXPECT_NEAR(day->frame().origin.y, y, 1e-9) << c.month << " " << index;
            const bool inMonth = day->dateComponents().month == c.month;
            EXPECT_EQ(day->isOther(), !inMonth);
            EXPECT_EQ(day->partsOpacity(), inMonth ? 1.0 : 0.0);
        }
        // The view range: whole weeks from the week of the first.
        EXPECT_EQ(view->startDateOfView(), OVDateBounds::startOfWeek(*view->startDateOfMonth()));
    }
    // The compact grid measures against its own 320-point square, not its bounds.
    auto compact = grid(2025, 3, true, fnd::Rect(0, 0, 500, 500));
    // Seven days of 46 need 322 points, two more than the square has, so the gap is -0.25 and
    // neighbours overlap slightly. The second day then starts at -1 - 0.25 + 45.75 = 44.5.
    const double dx = (320 - 7 * 46) / 8.0;
    EXPECT_NEAR(compact->items()[1]->frame().origin.x, -1 + dx + (dx + 46), 1e-9);
}

TEST_F(CalendarMonthViewTest, TapsSelectOneDayOfTheMonthAndAClearForgetsTheSelection) {
    auto view = grid(2025, 3);
    // March 2025 begins on a Saturday: the first row holds six February days.
    ASSERT_TRUE(view->items()[0]->isOther());
    // The tapped cell is 23 February, so neither the count nor the selection may change.
    view->handleTapAtPoint(centreOf(*view->items()[0]));
    EXPECT_EQ(host->changes, 0);
    EXPECT_FALSE(view->startDateOfSelection());

    auto twelfth = dayOf(*view, 12);
    view->handleTapAtPoint(centreOf(*twelfth));
    EXPECT_EQ(host->changes, 1);
    EXPECT_EQ(view->startDateOfSelection(), std::optional<fnd::Date>(berlin(2025, 3, 12)));
    EXPECT_TRUE(twelfth->isSelected());
    ASSERT_TRUE(twelfth->mask());
    // Another day moves it; the selected one clears it.
    auto third = dayOf(*view, 3);
    view->handleTapAtPoint(centreOf(*third));
    EXPECT_FALSE(twelfth->isSelected());
    EXPECT_TRUE(third->isSelected());
    view->handleTapAtPoint(centreOf(*third));
    EXPECT_FALSE(third->isSelected());
    EXPECT_FALSE(view->startDateOfSelection());
    // Three taps, three calls: select the 12th, move to the 3rd, deselect the 3rd. A move is
    // reported once, not as a deselection and a selection.
    EXPECT_EQ(host->changes, 3);

    // After a clear from the host a tap on the day selected before selects it again.
    view->selectDate(berlin(2025, 3, 20, 15));
    EXPECT_TRUE(dayOf(*view, 20)->isSelected());
    view->clearSelection();
    EXPECT_FALSE(view->startDateOfSelection());
    // Had the clear kept the old index, this would count as a second tap on the 20th and deselect
    // it.
    view->handleTapAtPoint(centreOf(*dayOf(*view, 20)));
    EXPECT_TRUE(dayOf(*view, 20)->isSelected());
    // A date outside the grid changes nothing.
    const int before = host->changes;
    // The grid ends on 5 April, so 1 June has no cell, and the 20th must stay selected.
    view->selectDate(berlin(2025, 6, 1));
    EXPECT_EQ(host->changes, before);
    EXPECT_TRUE(dayOf(*view, 20)->isSelected());
}

TEST_F(CalendarMonthViewTest, OneMarkerADayByTheFirstYesAndTodaysOutline) {
    auto view = grid(2025, 3);
    // The sets overlap on purpose: the 5th is overdue and planned, the 12th planned and
    // registered. Each must show only the earlier kind.
    host->overdue = {20250305};
    host->planned = {20250305, 20250312};
    host->registered = {20250312, 20250315};
    // The sets were filled after the grid was made, so it has to ask again.
    view->reloadData();
    const auto dot = [&](int64_t day) { return dayOf(*view, day)->indicatorLayer(); };
    EXPECT_EQ(dot(5)->fillColor(), UIColorOrvane::transactionStateOverdueColor());
    EXPECT_EQ(dot(5)->strokeColor(), UIColorOrvane::transactionStateOverdueColor());
    // A planned day is a ring, with a stroke and no fill, while overdue and registered dots are
    // filled. The 16th, in no set, has neither.
    EXPECT_FALSE(dot(12)->fillColor());
    EXPECT_EQ(dot(12)->strokeColor(), UIColorOrvane::transactionStatePlannedColor());
    EXPECT_EQ(dot(15)->fillColor(), UIColorOrvane::transactionStateRegisteredColor());
    EXPECT_FALSE(dot(16)->fillColor());
    EXPECT_FALSE(dot(16)->strokeColor());

    // Today (the 10th) carries the outline, inset 1 at top and bottom.
    auto today = dayOf(*view, 10);
    ASSERT_TRUE(today->isToday());
    ASSERT_TRUE(today->todayIndicatorLayer());
    EXPECT_EQ(today->todayIndicatorLayer()->path()->bounds(),
              fnd::Rect(0, 1, today->bounds().width(), today->bounds().height() - 2));
    // After midnight the outline moves.
    std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed())
        ->setNow(berlin(2025, 3, 11, 0, 5));
    view->reloadToday();
    // Checked on the layer fetched before midnight, so its own flag must be cleared.
    EXPECT_FALSE(today->isToday());
    EXPECT_TRUE(dayOf(*view, 11)->isToday());
}

TEST_F(CalendarMonthViewTest, MondayFirstAndTheTitleMovesTheRows) {
    // Must come before the grid is made, as the weekday row and the cells follow the locale's
    // first weekday.
    dates_.setLocale("en_GB");
    auto view = grid(2025, 3);
    ASSERT_EQ(view->weekdayLabels().size(), 7u);
    EXPECT_EQ(view->weekdayLabels()[0]->string(), std::optional<std::string>("Mon"));
    // With Monday first, index 5 is Saturday and takes the inactive colour. With Sunday first it
    // would be Friday.
    EXPECT_EQ(view->weekdayLabels()[5]->foregroundColor(), UIColorOrvane::calendarInactiveDayColor());
    EXPECT_EQ(view->weekdayLabels()[0]->foregroundColor(), UIColorOrvane::calendarActiveDayColor());
    const double firstRow = view->items()[0]->frame().origin.y;
    view->setShowTitle(true);
    view->layoutIfNeeded();
    ASSERT_TRUE(view->titleLayer());
    EXPECT_EQ(view->titleLayer()->string(), std::optional<std::string>("March 2025"));
    // The title is 30 high and the separator fills its last point, hence y = 29.
    EXPECT_EQ(view->titleSeparatorLayer()->frame(), fnd::Rect(0, 29, 482, 1));
    EXPECT_GT(view->items()[0]->frame().origin.y, firstRow);
    view->setShowTitle(false);
    view->layoutIfNeeded();
    EXPECT_FALSE(view->titleLayer());
    // Hiding the title must restore the first row's exact place, not just move it up.
    EXPECT_DOUBLE_EQ(view->items()[0]->frame().origin.y, firstRow);
}

}  // namespace
}  // namespace orv
