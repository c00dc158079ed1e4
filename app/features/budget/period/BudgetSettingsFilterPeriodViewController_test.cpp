/*
 * Drives the budget period settings screen inside a real window and checks what reaches its two
 * handlers and the profile settings on each way out: choosing a row, cancelling, and tapping
 * outside a popover. The fixture presents a screen whose handlers write into its counts; the tests
 * call the table's delegate methods or the cell's button and read the counts back. Closing happens
 * on a later turn, so a test has to call runUntilIdle before it looks at the outcome.
 */
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"

#include <gtest/gtest.h>

#include "app/features/budget/period/BudgetPeriodRows.h"
#include "app/features/budget/period/testing/BudgetPeriodTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using fnd::testing::utc;

// Counts what the screen's handlers hear.
struct HandlerCounts {
    int returned = 0;
    int closed = 0;
    std::optional<BudgetPeriod> last;
};

// Both handlers keep a reference to counts, so the counts must outlive the screen's use of them;
// the fixture's member does.
std::shared_ptr<BudgetSettingsFilterPeriodViewController> makeSettings(const BudgetPeriod& period,
                                                                       HandlerCounts& counts) {
    auto screen = ui::create<BudgetSettingsFilterPeriodViewController>();
    screen->setPeriod(period);
    screen->setReturnValueHandler([&counts](const BudgetPeriod& returned) {
        ++counts.returned;
        counts.last = returned;
    });
    screen->setCloseHandler([&counts] { ++counts.closed; });
    return screen;
}

// The open picker takes a row of its own under the date range, so the index path of a periodicity
// depends on whether it is open. A path obtained before a toggle is stale after it.
std::optional<ui::IndexPath> rowOf(const BudgetSettingsFilterPeriodViewController& screen,
                                   int64_t type) {
    return BudgetPeriodRows::indexPathForPeriodicityType(BudgetPeriodRows::periodicityTitles(),
                                                         type, screen.isPickerOpened());
}

class BudgetPeriodSettingsTest : public testing::BudgetPeriodTest {
protected:
    explicit BudgetPeriodSettingsTest(const ui::Environment& environment = ui::Environment::phone())
        : testing::BudgetPeriodTest(Measurer::FixedWidth, environment) {}
    // The screen in a navigation controller presented over a host in the key window.
    std::shared_ptr<BudgetSettingsFilterPeriodViewController> present(const BudgetPeriod& period,
                                                                      bool popover) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        host = ui::create<ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        auto screen = makeSettings(period, counts);
        auto navigation = ui::create<ui::NavigationController>(screen);
        // The style and the anchor are set before the presentation starts, since the popover is
        // placed from them.
        if (popover) {
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
            auto anchor = navigation->popoverPresentationController();
            anchor->setSourceView(host->view());
            anchor->setSourceRect(fnd::Rect(100, 20, 10, 10));
        }
        host->presentViewController(navigation, false, nullptr);
        ui::testing::runUntilIdle();
        return screen;
    }
    // Pending work runs while the settings folder and the UTC time zone are still in place; the
    // base TearDown removes both.
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        host.reset();
        window.reset();
        ui::testing::runUntilIdle();
        testing::BudgetPeriodTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ViewController> host;
    HandlerCounts counts;
};

// The open picker adds one row at index 1 and its own height of 180 to the preferred height: 7
// rows and 360 become 8 rows and 540, and closing it brings both back.
TEST_F(BudgetPeriodSettingsTest, TheDateRangeRowOpensThePickerExceptForDays) {
    auto screen = present(period(4, utc(2025, 3, 1)), false);
    auto table = screen->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(330, 360));
    EXPECT_EQ(table->numberOfRowsInSection(0), 7);
    EXPECT_EQ(*screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath::forRow(0, 0)), 40);
    EXPECT_EQ(*screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath::forRow(3, 0)), 50);
    auto range = std::dynamic_pointer_cast<ButtonCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->button()->isEnabled());
    range->buttonTap();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->isPickerOpened());
    EXPECT_EQ(table->numberOfRowsInSection(0), 8);
    EXPECT_EQ(*screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0)), 180);
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(330, 540));
    // A tap on the picker row changes nothing.
    screen->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0));
    EXPECT_FALSE(screen->changed());
    range->buttonTap();
    EXPECT_EQ(table->numberOfRowsInSection(0), 7);
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(330, 360));

    // Days: the button is disabled and its tap does nothing.
    auto days = present(period(1, utc(2025, 3, 10)), false);
    auto dayTable = days->tableView();
    auto dayRange = std::dynamic_pointer_cast<ButtonCell>(
        dayTable->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(dayRange);
    EXPECT_FALSE(dayRange->button()->isEnabled());
    dayRange->buttonTap();
    // This call skips the cell, so the screen itself has to refuse a picker for days.
    days->toggleDatePicker();
    EXPECT_FALSE(days->isPickerOpened());
    EXPECT_EQ(dayTable->numberOfRowsInSection(0), 7);
}

TEST_F(BudgetPeriodSettingsTest, TheSamePeriodicityOnlyMarksAChangeAnotherSavesAndCloses) {
    auto screen = present(period(4, utc(2025, 3, 1)), false);
    auto table = screen->tableView();
    // The presented period already has type 4, so this tap sets the changed flag but returns
    // nothing and leaves the screen up.
    const auto month = *rowOf(*screen, 4);
    screen->tableViewDidSelectRowAtIndexPath(*table, month);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->changed());
    EXPECT_EQ(counts.returned, 0);
    EXPECT_TRUE(host->presentedViewController());

    const auto week = *rowOf(*screen, 2);
    screen->tableViewDidSelectRowAtIndexPath(*table, week);
    // The screen closes on the next turn.
    EXPECT_EQ(counts.returned, 0);
    ui::testing::runUntilIdle();
    ASSERT_EQ(counts.returned, 1);
    // A saved choice goes to the return handler alone; the close handler stays silent.
    EXPECT_EQ(counts.closed, 0);
    EXPECT_EQ(counts.last->periodicityType(), 2);
    BudgetPeriod week10 = *counts.last;
    const fnd::Date now = fnd::testing::utc(2025, 3, 10, 12);
    // Only containment is checked, so the test holds whether the week starts on Sunday the 9th or
    // Monday the 10th.
    EXPECT_LE(*week10.startDate(), now);
    EXPECT_GE(*week10.endDate(), now);
    EXPECT_EQ(settings->budgetFiltrPeriod(), 2);
    EXPECT_EQ(settings->budgetPeriodBeginDate(2), week10.startDate());
    EXPECT_FALSE(host->presentedViewController());
}

// A picked date shows in the range title and sets the changed flag at once, yet cancelling must
// leave no trace of it: neither handler is called and type 4 still has no stored begin date.
TEST_F(BudgetPeriodSettingsTest, CancelNeverSavesAPickedBeginDate) {
    auto screen = present(period(4, utc(2025, 3, 1)), false);
    screen->toggleDatePicker();
    auto table = screen->tableView();
    auto picker = table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(picker);
    // The title is read from a freshly fetched cell both times, so the comparison holds even if
    // the pick reloads the row.
    auto titleBefore = std::dynamic_pointer_cast<ButtonCell>(
                           table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)))
                           ->button()
                           ->titleForState(ui::ControlStates::Normal);
    screen->pickStartDate(utc(2025, 3, 5));
    auto titleAfter = std::dynamic_pointer_cast<ButtonCell>(
                          table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)))
                          ->button()
                          ->titleForState(ui::ControlStates::Normal);
    EXPECT_NE(titleBefore, titleAfter);
    EXPECT_TRUE(screen->changed());
    screen->cancelButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_EQ(counts.returned, 0);
    EXPECT_EQ(counts.closed, 0);
    EXPECT_FALSE(settings->budgetPeriodBeginDate(4));
}

// On a tablet, a tap outside the popover reaches three of the screen's paths.
class BudgetPeriodPopoverTest : public BudgetPeriodSettingsTest {
protected:
    BudgetPeriodPopoverTest() : BudgetPeriodSettingsTest(ui::Environment::pad()) {}
};

// One tap makes three reports in all. With nothing changed each is a close, giving 0 returned and
// 3 closed; after a pick one of them is a return, giving 1 and 2. Handlers therefore have to bear
// being called again for a screen that is already going away.
TEST_F(BudgetPeriodPopoverTest, ATapOutsideReportsByTheCountsTheHandlersMustTolerate) {
    struct Case {
        const char* label;
        bool change;
        int returned;
        int closed;
    };
    for (const Case& c : {Case{"unchanged", false, 0, 3}, Case{"changed", true, 1, 2}}) {
        SCOPED_TRACE(c.label);
        // Both cases share one fixture, so without this reset the second would start from the
        // first one's 3 closes. Assigning in place keeps the reference held by the handlers valid.
        counts = {};
        auto screen = present(period(4, utc(2025, 3, 1)), true);
        ASSERT_TRUE(host->presentedViewController());
        if (c.change) {
            screen->pickStartDate(utc(2025, 3, 5));
        }
        ASSERT_TRUE(ui::testing::tapOutsidePopover());
        ui::testing::runUntilIdle();
        EXPECT_EQ(counts.returned, c.returned);
        EXPECT_EQ(counts.closed, c.closed);
        EXPECT_FALSE(host->presentedViewController());
    }
}

}  // namespace
}  // namespace orv
