/*
 * Tests the month grid with the clock held at 10 March 2025, 10:00 in Berlin: its rows and
 * heights, cell states, selection by tap and drag, corner rounding, and one rendered image. Each
 * test builds its grid through the fixture, which connects a counting delegate and shows March
 * 2025, then drives the view by calling its tap, long press and pan handlers with points computed
 * from grid positions. Derived fixtures repeat the setup for a tablet and for a locale whose week
 * starts on Monday.
 */
#include "app/features/planner/MonthView.h"

#include <gtest/gtest.h>

#include <set>

#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/features/planner/MonthHeaderView.h"
#include "app/kit/ledger/rows/testing/RowsTestSupport.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::berlin;
using State = ui::GestureRecognizerState;

fnd::DateComponents month(int64_t year, int64_t number) {
    fnd::DateComponents components;
    components.year = year;
    components.month = number;
    return components;
}

// Marks days by day number of March 2025, and counts what it hears.
class RecordingDelegate : public MonthViewDelegate {
public:
    // The month check matters because the grid also holds neighbouring days. With Sunday first,
    // March 2025 runs from 23 February to 5 April, so without it an overdue 5 would mark 5 April
    // as well as 5 March.
    void monthViewConfigureCell(MonthView&, CalendarCollectionViewCell& cell,
                                const fnd::DateComponents& day) override {
        EXPECT_FALSE(day.weekday.has_value());
        if (day.month != 3) {
            return;
        }
        const int64_t number = day.day.value_or(0);
        cell.setContainsOverdue(overdue.count(number) > 0);
        cell.setContainsPlanned(planned.count(number) > 0);
        cell.setContainsRegistered(registered.count(number) > 0);
    }
    void monthViewSelectionDidChanged(MonthView&) override { ++selectionChanges; }
    void monthViewSizeDidChanged(MonthView&) override { ++sizeChanges; }

    std::set<int64_t> overdue, planned, registered;
    int selectionChanges = 0;
    int sizeChanges = 0;
};

// Fixes time zone, locale, clock and device for a test. Members are built in the order they are
// declared, so the date environment is in place before the screen environment.
class MonthViewTest : public ::testing::Test {
protected:
    explicit MonthViewTest(ui::Environment device = ui::Environment::phone(),
                           const std::string& locale = "en_US")
        : dates_("Europe/Berlin", locale, berlin(2025, 3, 10, 10)),
          screen_(device, berlin(2025, 3, 10, 10)) {
        // The theme gets distinct active and inactive day colours, so comparing a label with the
        // inactive colour can tell the two apart. The check is an EXPECT because the fatal ASSERT
        // macros return from the function and cannot be used in a constructor.
        auto* theme = dynamic_cast<testing::TestThemeSource*>(&ThemeSource::shared());
        EXPECT_TRUE(theme);
        if (theme) {
            auto& colors = theme->current().colors;
            colors["calendarActiveDayColor"] = cg::Color(0.1, 0.1, 0.12, 1);
            colors["calendarInactiveDayColor"] = cg::Color(0.6, 0.6, 0.65, 1);
            colors["dateRangeFocusedTextColor"] = cg::Color::white();
        }
    }

    // The delegate is set and loading allowed before the month is given, so the delegate hears the
    // first build too. Then the view is laid out, and after it the collection view inside, so that
    // tests can ask for cells straight away.
    std::shared_ptr<MonthView> grid(double width = 320) {
        auto view = ui::create<MonthView>(fnd::Rect(0, 0, width, MonthView::height()));
        view->setDelegate(delegate);
        view->setAllowLoadData(true);
        view->setMonthDateComponents(month(2025, 3));
        view->layoutIfNeeded();
        view->collectionView()->layoutIfNeeded();
        return view;
    }
    // The centre of a grid position.
    static fnd::Point at(const MonthView& view, int64_t index) {
        // Column is index % 7 and row is index / 7. On the 320-point grid index 15 is column 1,
        // row 2, so x is 3 + 45 + 22.5 = 70.5 and y lies two and a half cell heights below the
        // header and top inset.
        return {view.leftInset() + double(index % 7) * view.cellWidth() + view.cellWidth() / 2,
                MonthView::kHeaderHeight + MonthView::kTopInset +
                    double(index / 7) * MonthView::cellHeight() + MonthView::cellHeight() / 2};
    }
    // The grid position of a day of the shown month.
    static int64_t indexOfDay(const MonthView& view, int64_t day) {
        // The month is compared too, since day numbers repeat: in the March grid 1 March is at
        // index 6 and 1 April at index 37. In that grid a day of March sits at its number plus 5.
        // The result is -1 when no item matches.
        for (size_t i = 0; i < view.items().size(); ++i) {
            const auto& item = view.items()[i];
            if (item.month == view.monthDateComponents().month && item.day == day) {
                return int64_t(i);
            }
        }
        return -1;
    }

    fnd::testing::DateEnvironment dates_;
    testing::RowsScreenEnvironment screen_;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Whole weeks from the calendar's first weekday: a February of 28 days starting on a Sunday is
// four rows, 202 points; a month across six weeks 290.
TEST_F(MonthViewTest, WeeksItemsAndHeights) {
    auto view = grid();
    struct Case {
        fnd::DateComponents month;
        size_t items;
        double height;
    };
    // April 2025 starts on a Tuesday, so 2 leading days and 30 of its own need 35 places. August
    // starts on a Friday, and 5 + 31 = 36 spills into a sixth row. Each row adds 44 points to a
    // fixed 26: 26 + 4 * 44 = 202.
    const Case cases[] = {
        {month(2026, 2), 28, 202},
        {month(2025, 4), 35, 246},
        {month(2025, 8), 42, 290},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.month.month);
        // The grid starts at the six rows of March and the cases go to four, five and six, so the
        // height changes at every step and the delegate must hear of each one. Keep neighbouring
        // cases at different row counts when adding to the table.
        const int before = delegate->sizeChanges;
        view->setMonthDateComponents(c.month);
        EXPECT_EQ(view->items().size(), c.items);
        EXPECT_DOUBLE_EQ(view->frame().size.height, c.height);
        EXPECT_GT(delegate->sizeChanges, before);
        EXPECT_EQ(view->items().front().weekday, 1);
        EXPECT_EQ(*view->firstVisibleDate(), OVDateBounds::startOfWeek(*view->startMonthDay()));
    }
    EXPECT_DOUBLE_EQ(MonthView::height(), 290);
    // Cell width and side insets from the width.
    EXPECT_DOUBLE_EQ(view->cellWidth(), 45);
    // Seven whole-point columns of 45 fill 315 of the 320 points, and 3 of the 5 left over go to
    // the left side.
    EXPECT_DOUBLE_EQ(view->leftInset(), 3);
}

// Days of the neighbouring months at half opacity and never today; weekends inactive; today
// framed only in the month shown.
TEST_F(MonthViewTest, CellsOfTheShownAndTheNeighbouringMonths) {
    auto view = grid();
    auto cells = view->collectionView();
    const int64_t tenth = indexOfDay(*view, 10);
    auto today = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
        cells->cellForItemAtIndexPath(ui::IndexPath::forItem(tenth, 0)));
    ASSERT_TRUE(today);
    EXPECT_TRUE(today->isToday());
    EXPECT_TRUE(today->isActive());
    EXPECT_DOUBLE_EQ(today->alpha(), 1);
    auto first = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
        cells->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));  // Sunday 23 February
    ASSERT_TRUE(first);
    EXPECT_EQ(first->dayString(), "23");
    EXPECT_FALSE(first->isActive());
    EXPECT_DOUBLE_EQ(first->alpha(), 0.5);
    EXPECT_FALSE(first->isToday());
    // April: the 10th of March shows there as a neighbouring day, never today.
    view->setMonthDateComponents(month(2025, 4));
    // 10 April has the same day number as today, so a comparison by day alone would fail here.
    for (size_t i = 0; i < view->items().size(); ++i) {
        auto cell = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
            cells->cellForItemAtIndexPath(ui::IndexPath::forItem(int64_t(i), 0)));
        if (cell) {
            EXPECT_FALSE(cell->isToday()) << i;
        }
    }
}

// Tapping the only selected day clears it (and a tap after that selects it again); a long
// press on the 20th dragged back to the 12th commits 12 to 20.
TEST_F(MonthViewTest, SelectionScripts) {
    // The view sits in a visible window for this test, as it would on screen, while the handlers
    // are still called directly.
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto view = grid();
    root->view()->addSubview(view);
    window->layoutIfNeeded();

    const int64_t tenth = indexOfDay(*view, 10);
    view->tapAt(at(*view, tenth));
    EXPECT_EQ(view->selectionLength(), 1);
    EXPECT_EQ(*view->selectionStartDate(), berlin(2025, 3, 10));
    // A selected day runs from midnight to its last second, so the end is 23:59:59 of the same day
    // and not the next midnight.
    EXPECT_EQ(*view->selectionEndDate(), berlin(2025, 3, 10, 23, 59, 59));
    EXPECT_EQ(delegate->selectionChanges, 1);
    view->tapAt(at(*view, tenth));
    EXPECT_EQ(view->selectionLength(), 0);
    EXPECT_FALSE(view->selectionStartDate());
    EXPECT_EQ(delegate->selectionChanges, 2);
    EXPECT_TRUE(view->collectionView()->indexPathsForSelectedItems().empty());
    view->tapAt(at(*view, tenth));
    EXPECT_EQ(view->selectionLength(), 1);
    view->clearSelection(false);
    // The count is 3 from the tap before it: clearSelection(false) drops the selection without
    // telling the delegate.
    EXPECT_EQ(delegate->selectionChanges, 3);
    view->tapAt(at(*view, tenth));
    EXPECT_EQ(view->selectionLength(), 1) << "a tap after a host's clear selects";
    // A tap outside the days changes nothing.
    view->tapAt({1, 1});
    EXPECT_EQ(view->selectionLength(), 1);

    const int64_t twentieth = indexOfDay(*view, 20);
    const int64_t twelfth = indexOfDay(*view, 12);
    // The pan may begin only while a long press is holding a day; the same question is asked
    // before, during and after the press.
    EXPECT_FALSE(view->gestureRecognizerShouldBegin(*view->panGestureRecognizer()));
    view->longPressAt(State::Began, at(*view, twentieth));
    EXPECT_TRUE(view->gestureRecognizerShouldBegin(*view->panGestureRecognizer()));
    ASSERT_TRUE(view->currentSelectedView());
    const int changesBeforeDrag = delegate->selectionChanges;
    // Passes over the 15th first, so the selection has to follow a moving finger and not just its
    // last point.
    view->panAt(State::Changed, at(*view, twelfth + 3));
    view->panAt(State::Changed, at(*view, twelfth));
    EXPECT_EQ(delegate->selectionChanges, changesBeforeDrag) << "nothing committed while dragging";
    // The pan ends before the long press, and the delegate must have heard nothing until then. The
    // result replaces the earlier selection of the 10th: 12 to 20, both included, is 9 days.
    view->panAt(State::Ended, at(*view, twelfth));
    view->longPressAt(State::Ended, at(*view, twelfth));
    EXPECT_FALSE(view->currentSelectedView());
    EXPECT_FALSE(view->gestureRecognizerShouldBegin(*view->panGestureRecognizer()));
    EXPECT_EQ(view->selectionLength(), 9);
    EXPECT_EQ(*view->selectionStartDate(), berlin(2025, 3, 12));
    EXPECT_EQ(*view->selectionEndDate(), berlin(2025, 3, 20, 23, 59, 59));
    EXPECT_EQ(view->collectionView()->indexPathsForSelectedItems().size(), 9u);
    // Across a week: the first day's top-left and the last day's bottom-right corners only.
    EXPECT_EQ(view->maskedCornersAtIndex(twelfth), cg::kRectCornerTopLeft);
    EXPECT_EQ(view->maskedCornersAtIndex(twentieth), cg::kRectCornerBottomRight);
    EXPECT_EQ(view->maskedCornersAtIndex(twelfth + 1), cg::RectCorners{0});
}

// The corner rule as a table: position, first, last.
TEST_F(MonthViewTest, SelectionCornersByCase) {
    using C = cg::RectCorners;
    const C left = cg::kRectCornerTopLeft | cg::kRectCornerBottomLeft;
    const C right = cg::kRectCornerTopRight | cg::kRectCornerBottomRight;
    struct Case {
        int64_t p, s, e;
        C corners;
    };
    // In the table, a first and last day fewer than 7 places apart round their whole outer side,
    // even across two rows: 11 to 16 puts the end in column 2, clear of column 4. From 7 places on
    // the rows overlap, as with 11 to 18, and each end keeps one corner. Days between the ends get
    // none, and a single day gets all four.
    const Case cases[] = {
        {10, 10, 10, cg::kRectCornerAll},
        {8, 8, 12, left},        // one row
        {12, 8, 12, right},
        {10, 8, 12, 0},
        {11, 11, 16, left},      // next row, wholly left of the first day
        {16, 11, 16, right},
        {11, 11, 18, cg::kRectCornerTopLeft},  // next row, under the first day
        {18, 11, 18, cg::kRectCornerBottomRight},
        {3, 3, 24, cg::kRectCornerTopLeft},    // three rows
        {24, 3, 24, cg::kRectCornerBottomRight},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonthView::selectionCorners(c.p, c.s, c.e), c.corners)
            << c.p << " of " << c.s << ".." << c.e;
    }
}

// An empty day leaves both month and selection alone. A real one is cut to its calendar day, so
// 15:00 on 17 May selects from midnight, and the delegate hears one change for the whole call.
TEST_F(MonthViewTest, ShowDaySwitchesTheMonthAndSelectsNilChangesNothing) {
    auto view = grid();
    view->showDay(std::nullopt);
    EXPECT_EQ(view->monthDateComponents().month, 3);
    EXPECT_EQ(view->selectionLength(), 0);
    view->showDay(berlin(2025, 5, 17, 15));
    EXPECT_EQ(view->monthDateComponents().month, 5);
    EXPECT_EQ(view->selectionLength(), 1);
    EXPECT_EQ(*view->selectionStartDate(), berlin(2025, 5, 17));
    EXPECT_EQ(delegate->selectionChanges, 1);
    // Rebuilding the same month keeps the selected day.
    view->setMonthDateComponents(month(2025, 5));
    // Must hold before the next line reads the first element. The selected position is then traced
    // back to its item to show that it is still the 17th.
    ASSERT_EQ(view->collectionView()->indexPathsForSelectedItems().size(), 1u);
    EXPECT_EQ(view->items()[size_t(view->collectionView()->indexPathsForSelectedItems()[0].item())].day, 17);
}

// March 2025 in English with markers: the 5th overdue, the 7th overdue and registered (the
// overdue dot only), the 12th planned, the 3rd registered; today the 10th; 12 to 20 selected.
TEST_F(MonthViewTest, GoldenMarkedMonth) {
    // The marks are filled in before grid() because cells ask the delegate for them while they are
    // being laid out.
    delegate->overdue = {5, 7};
    delegate->planned = {12};
    delegate->registered = {3, 7};
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 300));
    window->setBackgroundColor(cg::Color::white());
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto view = grid();
    root->view()->setBackgroundColor(cg::Color::white());
    root->view()->addSubview(view);
    view->longPressAt(State::Began, at(*view, indexOfDay(*view, 12)));
    // Ends the pan with no Changed step before it, so the end point alone must settle the range.
    view->panAt(State::Ended, at(*view, indexOfDay(*view, 20)));
    view->longPressAt(State::Ended, at(*view, indexOfDay(*view, 20)));
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto seventh = std::dynamic_pointer_cast<CalendarCollectionViewCell>(
        view->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(indexOfDay(*view, 7), 0)));
    ASSERT_TRUE(seventh);
    // Both facts stay on the cell; choosing a single dot is left to the drawing, which the image
    // comparison covers.
    EXPECT_TRUE(seventh->containsOverdue() && seventh->containsRegistered());
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/planner/testing/goldens/MarkedMonth.png")));
}

class PadMonthViewTest : public MonthViewTest {
protected:
    PadMonthViewTest() : MonthViewTest(ui::Environment::pad()) {}
};

// August 2025 is used because it needs all six rows, so the frame must equal the full height, 350
// here against 290 on the phone. A width of 700 divides evenly into seven columns of 100.
TEST_F(PadMonthViewTest, SixWeeksAreThreeHundredFiftyPoints) {
    EXPECT_DOUBLE_EQ(MonthView::height(), 350);
    auto view = grid(700);
    view->setMonthDateComponents(month(2025, 8));
    EXPECT_DOUBLE_EQ(view->frame().size.height, 350);
    EXPECT_DOUBLE_EQ(view->cellWidth(), 100);
}

// The British locale starts its week on Monday, and the locale is the only difference from the
// base fixture.
class MondayMonthViewTest : public MonthViewTest {
protected:
    MondayMonthViewTest() : MonthViewTest(ui::Environment::phone(), "en_GB") {}
};

// With Monday first the row starts on Monday and its last two names are in the inactive
// colour.
TEST_F(MondayMonthViewTest, WeekdayRowFromMonday) {
    auto view = grid();
    // Weekdays count from Sunday as 1, so Monday is 2 and the March grid opens on 24 February.
    EXPECT_EQ(view->items().front().weekday, 2);
    auto header = std::dynamic_pointer_cast<MonthHeaderView>(
        view->collectionView()->supplementaryViewForElementKind(ui::kCollectionElementKindSectionHeader,
                                                                ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(header);
    const auto& labels = header->weekdayLabels();
    ASSERT_EQ(labels.size(), 7u);
    EXPECT_EQ(labels[0]->text(), "Mon");
    EXPECT_EQ(labels[6]->text(), "Sun");
    // Labels 5 and 6 are Saturday and Sunday here. The inactive colour must follow the weekday and
    // not a fixed column, since with Sunday first the weekend would be at 0 and 6.
    const cg::Color inactive = UIColorOrvane::calendarInactiveDayColor();
    EXPECT_EQ(labels[5]->textColor(), inactive);
    EXPECT_EQ(labels[6]->textColor(), inactive);
    EXPECT_NE(labels[0]->textColor(), inactive);
    // Neighbouring names are one cell width apart, which keeps each name over its column of days.
    EXPECT_DOUBLE_EQ(labels[1]->frame().origin.x - labels[0]->frame().origin.x, view->cellWidth());
}

}  // namespace
}  // namespace orv
