/*
 * Drives a calendar of month pages through its public methods and checks the resulting months,
 * date ranges, offsets and host messages. A fixture pins the time zone, locale, clock and screen,
 * so "today" is 10 March 2025 in each fixture test. Drags are imitated by calling the scroll
 * delegate methods in order around a plain offset change, and they settle at once. Animated moves
 * finish only when the run loop is driven until idle, so their results are read after that. The
 * host's message log and counters live as long as the fixture, so a test that needs a fresh count
 * clears them itself.
 */
#include "app/features/planner/CalendarView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/ui/Environment.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;

// Folds a stored pair into one number, year times 100 plus month, so pages can be compared even
// when their month lies outside 1 to 12.
int64_t monthNumber(const fnd::DateComponents& month) {
    // Normalised: month 0 of a year is December of the one before.
    const int64_t total = month.year.value_or(0) * 12 + month.month.value_or(1) - 1;
    // Counting months from zero lets the division carry the year: month 13 of 2025 gives 24312,
    // which is 2026 remainder 0, hence 202601. Month 0 gives 24299, which is 2024 remainder 11,
    // hence 202412.
    return (total / 12) * 100 + total % 12 + 1;
}

// Records what the calendar tells its host.
class CalendarHost : public CalendarViewDelegate {
public:
    void calendarViewWillBeginScrolling(CalendarView&) override { log.push_back("begin"); }
    void calendarViewDidEndScrolling(CalendarView&) override { log.push_back("end"); }
    void calendarViewScrollingProgress(CalendarView&, float progress) override {
        // Progress is kept out of the log because it arrives after every movement; only the latest
        // value matters to the tests.
        lastProgress = progress;
    }
    void calendarViewCurrentMonthChangedInDirection(CalendarView&, int64_t direction) override {
        log.push_back("month " + std::to_string(direction));
    }
    void calendarViewSelectinDidChanged(CalendarView&) override { log.push_back("selection"); }
    // Only this one of the three day questions is overridden. The other two keep the base answer
    // of no value.
    std::optional<bool> calendarViewIsDayContainPlannedTransactions(CalendarView&,
                                                                    fnd::Date date) override {
        ++questions;
        // The asked date is reduced to its day's start because `planned` is a midnight; a date
        // later on 12 March still matches.
        return OVDateBounds::startOfDay(date) == planned;
    }
    std::vector<std::string> log;
    float lastProgress = 0;
    int questions = 0;
    fnd::Date planned = berlin(2025, 3, 12);
};

class CalendarViewTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the date environment exists before the screen and
    // before the host, whose `planned` date is also made with `berlin`.
    explicit CalendarViewTest(ui::Environment device = ui::Environment::pad())
        : dates_("Europe/Berlin", "en_US", berlin(2025, 3, 10, 10)),
          screen_(device, berlin(2025, 3, 10, 10)) {}

    // Builds a calendar ready to page. The size setters and the delegate setter only store their
    // values, so they come before `setOrientation`, which then finds the sizes and the host in
    // place.
    std::shared_ptr<CalendarView> calendar(int64_t orientation = CalendarView::kPortrait) {
        auto view = ui::create<CalendarView>(orientation == CalendarView::kPortrait
                                                 ? fnd::Rect(0, 0, 768, 420)
                                                 : fnd::Rect(0, 0, 482, 700));
        view->setPortraitSize({768, 420});
        view->setCompactPortraitSize({320, 320});
        view->setLandscapeSize({482, 647});
        view->setDelegate(host);
        view->setOrientation(orientation);
        return view;
    }
    std::vector<int64_t> months(const CalendarView& view) {
        std::vector<int64_t> out;
        for (const auto& page : view.itemViews()) {
            out.push_back(monthNumber(page->monthDateComponents()));
        }
        return out;
    }
    // A drag of the content by `distance` pages along the axis, released at rest.
    void drag(CalendarView& view, double pages) {
        auto scroll = view.scrollView();
        const double length = view.orientation() == CalendarView::kPortrait
                                  ? scroll->bounds().width()
                                  : scroll->bounds().height();
        view.scrollViewWillBeginDragging(*scroll);
        const fnd::Point start = scroll->contentOffset();
        const double moved = pages * length;
        scroll->setContentOffset(view.orientation() == CalendarView::kPortrait
                                     ? fnd::Point(start.x + moved, start.y)
                                     : fnd::Point(start.x, start.y + moved));
        view.scrollViewDidEndDragging(*scroll, false);
    }

    fnd::testing::DateEnvironment dates_;
    testing::RowsScreenEnvironment screen_;
    // The calendar holds its delegate weakly, so the fixture must own the host for messages to
    // arrive.
    std::shared_ptr<CalendarHost> host = std::make_shared<CalendarHost>();
};

TEST(CalendarViewPages, MonthPairsFadingAndGridSizes) {
    fnd::DateComponents december;
    december.year = 2025;
    december.month = 12;
    const auto next = CalendarView::addMonths(december, 1);
    EXPECT_EQ(next.year, 2025);
    EXPECT_EQ(next.month, 13);  // kept as it is; the grid normalises it
    EXPECT_EQ(CalendarView::monthsBetween(december, next), 1);
    fnd::DateComponents later;
    later.year = 2027;
    later.month = 2;
    // Two years less ten months: 12 x 2 + (2 - 12) = 14.
    EXPECT_EQ(CalendarView::monthsBetween(december, later), 14);
    EXPECT_NEAR(CalendarView::fadeAlpha(768, 768, CalendarView::kPortrait), 0.7, 1e-6);
    // The distance is signed, and a page before the centre fades like one after it. One page away
    // leaves 0.2 in landscape against 0.7 in portrait.
    EXPECT_NEAR(CalendarView::fadeAlpha(-647, 647, CalendarView::kLandscape), 0.2, 1e-6);
    EXPECT_EQ(CalendarView::fadeAlpha(0, 647, CalendarView::kLandscape), 1.0);

    struct Case {
        int64_t orientation;
        bool compact, large;
        fnd::Size page;
        double header;
        fnd::Size item;
    };
    // In portrait both flags matter: a large pad raises the day size from 62 to 80 in full mode
    // and from 46 x 44 to 62 in compact mode. The landscape row is compact, yet has the full
    // header and 62-point days.
    const Case cases[] = {
        {CalendarView::kPortrait, false, false, {768, 420}, 50, {62, 62}},
        {CalendarView::kPortrait, true, false, {320, 320}, 30, {46, 44}},
        {CalendarView::kPortrait, true, true, {678, 495}, 50, {62, 62}},
        {CalendarView::kPortrait, false, true, {1024, 650}, 50, {80, 80}},
        {CalendarView::kLandscape, true, false, {482, 647}, 50, {62, 62}},
    };
    for (const auto& c : cases) {
        const auto sizes = CalendarView::pageGridSizes(c.orientation, c.compact, c.large, c.page);
        EXPECT_EQ(sizes.headerHeight, c.header);
        EXPECT_EQ(sizes.itemSize, c.item);
    }
}

TEST_F(CalendarViewTest, FivePagesAroundTodayWithTheThirdCurrentAndItsRanges) {
    auto view = calendar();
    EXPECT_EQ(months(*view), (std::vector<int64_t>{202501, 202502, 202503, 202504, 202505}));
    EXPECT_EQ(view->currentMonthView(), view->itemViews()[2]);
    auto scroll = view->scrollView();
    // The content is three pages wide although five pages exist; an offset of one page puts the
    // third page in view.
    EXPECT_EQ(scroll->contentSize(), fnd::Size(3 * 768, 420));
    EXPECT_EQ(scroll->contentOffset(), fnd::Point(768, 0));
    EXPECT_NEAR(view->itemViews()[1]->alpha(), 0.7, 1e-6);
    // Without a selection the filter is the whole month, the view its six weeks.
    EXPECT_FALSE(view->hasSelection());
    EXPECT_FALSE(view->isOneDaySelected());
    EXPECT_EQ(view->startDateOfFilter(), std::optional<fnd::Date>(berlin(2025, 3, 1)));
    EXPECT_EQ(view->endDateOfFilter(), std::optional<fnd::Date>(berlin(2025, 3, 31, 23, 59, 59)));
    EXPECT_EQ(view->startDateOfView(), std::optional<fnd::Date>(berlin(2025, 2, 23)));
    EXPECT_EQ(view->endDateOfView(), std::optional<fnd::Date>(berlin(2025, 4, 5, 23, 59, 59)));
    EXPECT_EQ(view->title(), "March 2025");
    // Selecting today makes one day and today selected; only the current page is asked.
    view->scrollToDate(berlin(2025, 3, 10, 15));
    EXPECT_TRUE(view->isOneDaySelected());
    EXPECT_TRUE(view->isTodaySelected());
    EXPECT_EQ(host->log, std::vector<std::string>{"selection"});
    view->reloadData();
    // Six weeks of seven days, 23 February to 5 April, give 42 questions. The counter was never
    // reset, so this also shows that nothing was asked before the reload.
    EXPECT_EQ(host->questions, 42);
    auto other = view->itemViews()[3]->monthView();
    // The fallback of true makes an absent answer fail: a grid that is not current must get a
    // definite false.
    EXPECT_FALSE(view->calendarMonthViewIsDayContainPlannedTransactions(*other, berlin(2025, 4, 1))
                     .value_or(true));
}

TEST_F(CalendarViewTest, PagingScripts) {
    struct Case {
        const char* name;
        int64_t orientation;
        double pages;
        std::vector<int64_t> months;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"forward in portrait", CalendarView::kPortrait, 1,
         {202502, 202503, 202504, 202505, 202506}, {"begin", "month 1", "end"}},
        {"back in landscape", CalendarView::kLandscape, -1,
         {202412, 202501, 202502, 202503, 202504}, {"begin", "month -1", "end"}},
        {"a drag back to rest", CalendarView::kPortrait, 0, {202501, 202502, 202503, 202504, 202505},
         {"begin", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->log.clear();
        host->lastProgress = 0;
        auto view = calendar(c.orientation);
        view->scrollToDate(berlin(2025, 3, 10));
        // Clears the message that the selection above produced, leaving only what the drag causes.
        host->log.clear();
        drag(*view, c.pages);
        EXPECT_EQ(months(*view), c.months);
        EXPECT_EQ(host->log, c.log);
        // The page list is reordered along with the months, so the current page is again at index
        // 2 after a turn either way.
        EXPECT_EQ(view->currentMonthView(), view->itemViews()[2]);
        // At rest the offset is one page and the new page has no selection.
        const auto offset = view->scrollView()->contentOffset();
        EXPECT_EQ(c.orientation == CalendarView::kPortrait ? offset.x : offset.y,
                  c.orientation == CalendarView::kPortrait ? 768.0 : 647.0);
        if (c.pages != 0) {
            EXPECT_FALSE(view->hasSelection());
        }
        // Re-centring is unseen: it reports the page just left, one page away.
        EXPECT_EQ(host->lastProgress, float(c.pages));
    }
}

TEST_F(CalendarViewTest, ScrollingToADate14MonthsAwayJumpsThreePagesAndSelectsIt) {
    auto view = calendar();
    // March 2025 to May 2026 is 14 months, far beyond the longest jump of three pages.
    view->scrollToDate(berlin(2026, 5, 20));
    // While the animated scroll runs another request is ignored.
    view->scrollToDate(berlin(2025, 1, 2));
    ui::testing::runUntilIdle();
    EXPECT_EQ(monthNumber(view->currentMonthView()->monthDateComponents()), 202605);
    EXPECT_EQ(view->startDateOfFilter(), std::optional<fnd::Date>(berlin(2026, 5, 20)));
    EXPECT_TRUE(view->isUserInteractionEnabled());
    // The 1 is the direction, not the number of months, and it is sent once for the whole jump. No
    // begin or end appears, as nothing was dragged.
    EXPECT_EQ(host->log, (std::vector<std::string>{"month 1", "selection"}));
    EXPECT_EQ(view->scrollView()->contentOffset(), fnd::Point(768, 0));

}

// In landscape the pages lie one below the other; a tap under the page turns to the next month,
// one above it to the previous, across the year end; a tap on the page does not turn it.
TEST_F(CalendarViewTest, TapsBesideThePageTurnItAcrossTheYearEnd) {
    auto view = ui::create<CalendarView>(fnd::Rect(0, 0, 482, 900));
    view->setLandscapeSize({482, 647});
    view->setDelegate(host);
    view->setOrientation(CalendarView::kLandscape);
    view->scrollToDate(berlin(2025, 12, 5));
    ui::testing::runUntilIdle();
    // The turns below start from December, so the test stops here if the calendar did not reach
    // it.
    ASSERT_EQ(monthNumber(view->currentMonthView()->monthDateComponents()), 202512);
    view->handleTapAtPoint({200, 800});
    // Touches are off while the turn is animated and come back once it has finished.
    EXPECT_FALSE(view->isUserInteractionEnabled());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(monthNumber(view->currentMonthView()->monthDateComponents()), 202601);
    EXPECT_EQ(view->title(), "January 2026");
    view->handleTapAtPoint({200, 300});
    ui::testing::runUntilIdle();
    EXPECT_EQ(monthNumber(view->currentMonthView()->monthDateComponents()), 202601);
}

TEST_F(CalendarViewTest, ProgressIsNegatedRightToLeftInPortraitAndAModeSwitchKeepsTheDay) {
    auto env = ui::Environment::current();
    env.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    ui::Environment::setCurrent(env);
    auto view = calendar();
    auto scroll = view->scrollView();
    scroll->setContentOffset({768 + 384, 0});
    // The offset is 384 past rest on a page 768 wide, so half a page, with its sign turned by the
    // right to left layout.
    EXPECT_FLOAT_EQ(host->lastProgress, -0.5f);
    scroll->setContentOffset({768, 0});
    env.layoutDirection = ui::UserInterfaceLayoutDirection::LeftToRight;
    ui::Environment::setCurrent(env);

    view->scrollToDate(berlin(2025, 3, 18));
    const int questions = host->questions;
    // The orientation stays the same and only the compact mode changes. The grids are made again
    // for it, so the selected day has to be carried over to the new one.
    view->setOrientation(CalendarView::kPortrait, true);
    EXPECT_TRUE(view->compactMode());
    EXPECT_EQ(view->startDateOfFilter(), std::optional<fnd::Date>(berlin(2025, 3, 18)));
    EXPECT_GT(host->questions, questions);  // the markers were asked again
    EXPECT_EQ(view->currentMonthView()->monthView()->frame().size, fnd::Size(320, 320));
}

}  // namespace
}  // namespace orv
