/*
 * Drives a DateRangeView through touches, picker turns, and period choices and checks the
 * resulting dates, focus, height and reports. A base fixture pins the time zone, locale and clock,
 * puts the bar in a 320-point window and records both kinds of notification: range reports in
 * ranges_ and value-changed events in valueChanges_. Tests on the phone use it directly; the
 * tablet fixture derived from it moves the same bar into a screen, which must be done through
 * present() before the popover can be inspected. A separate fixture renders the bar with real
 * drawing and judges it by its pixels.
 */
#include "app/kit/uikit/pickers/DateRangeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/kit/uikit/pickers/testing/BerlinDates.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/pickers/DatePeriodViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/Presentations.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Shared setup for the interaction tests. The range starts as the whole of March 2023, and the
// callbacks are attached only after those dates are set, so a report made while setting them finds
// no handler. The expected dates in the tests follow from the clock, zone and locale fixed here.
class DateRangeViewTest : public testing::UIKitTest {
protected:
    DateRangeViewTest() {
        // Both settings are static and outlive the fixture, so the destructor has to reset them or
        // later tests would run in Berlin time and US English.
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        // 09:00 rather than midnight, so a ready-made period has to cut the current time down to
        // whole days to match the expected bounds.
        scope().clock()->setNow(day(2023, 3, 15).addingTimeInterval(9 * 3600));
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        view_ = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
        window_->addSubview(view_);
        view_->setStartDate(day(2023, 3, 1));
        // The end is the last moment of its day, so that 31 March itself belongs to the range.
        view_->setEndDate(OVDateBounds::endOfDay(day(2023, 3, 31)));
        // The order matters: tests address the list by row. Row 0 is type 1, row 2 is type 6 (the
        // last 30 days), row 3 is type 15 and row 4 is type 0.
        view_->setShowMorePeriodTypes({1, 2, 6, 15, 0});
        view_->setShowMore(true);
        view_->setRangeChanged(
            [this](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
                ranges_.push_back({start, end, type});
            });
        view_->addAction(ui::ControlEvent::ValueChanged, [this] { ++valueChanges_; });
        window_->layoutIfNeeded();
    }
    ~DateRangeViewTest() override {
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }

    static fnd::Date day(int64_t year, int64_t month, int64_t d) {
        return testing::berlinTime(year, month, d);
    }
    // The last 30 days on the test's day, 15 March 2023, that day included.
    static DatePeriodSource::Bounds lastThirtyDays() {
        // 14 to 28 February gives 15 days and 1 to 15 March another 15, which makes 30 with today
        // counted.
        return {day(2023, 2, 14), OVDateBounds::endOfDay(day(2023, 3, 15))};
    }

    // One step of a touch sequence: "begin", "end" or "dots" touch that
    // part of the bar; "turn" turns the open date picker to `date`;
    // "outside" taps the closing recogniser.
    struct Step {
        const char* action;
        // Read by "turn" alone; the other actions leave it at its default.
        fnd::Date date{};
    };
    // Plays the steps in order and lets pending work finish after each one, so a step meets the
    // settled state left by the one before. An action with an unknown name touches nothing.
    void run(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            const std::string action = step.action;
            if (action == "begin") {
                // Each touch gets a new timestamp, because the control ignores a repeated one. The
                // dots take the last 40 of 320 points; x 60 and x 220 lie on either side of 140,
                // the middle of the remaining 280, and x 300 is inside the dots.
                view_->handleTouch({60, 22}, ++touchTime_);
            } else if (action == "end") {
                view_->handleTouch({220, 22}, ++touchTime_);
            } else if (action == "dots") {
                view_->handleTouch({300, 22}, ++touchTime_);
            } else if (action == "turn") {
                view_->datePicker()->setDate(step.date);
                // The event is sent by hand after the date is set, standing for the user's turn;
                // the control is told of the new date through it.
                view_->datePicker()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
            } else if (action == "outside") {
                // A failed assertion here leaves run() only. The calling test goes on and its own
                // expectations are still checked.
                ASSERT_TRUE(view_->tapGestureRecognizer()->isEnabled());
                ui::testing::tapAt(window_, {160, 400});
            }
            ui::testing::runUntilIdle();
        }
    }

    struct Range {
        std::optional<fnd::Date> start;
        std::optional<fnd::Date> end;
        int64_t type;
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<DateRangeView> view_;
    std::vector<Range> ranges_;
    int valueChanges_ = 0;
    // Grows through the whole test and is not reset between sequences, so the first touch of a new
    // sequence cannot repeat the last timestamp of the previous one.
    double touchTime_ = 0;
};

// Runs each sequence on the same bar and compares the final dates, focus, period, height and
// number of notifications. It separates the two kinds: a range report comes with each change,
// while the value-changed event waits until the picker closes after a real change.
TEST_F(DateRangeViewTest, TouchSequences) {
    const fnd::Date march1 = day(2023, 3, 1);
    const fnd::Date march31End = OVDateBounds::endOfDay(day(2023, 3, 31));
    const fnd::Date april10 = day(2023, 4, 10);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        fnd::Date start;
        fnd::Date end;
        bool beginFocused;
        bool endFocused;
        // A turn that keeps the ends in order gives one report. A turn that crosses the other end
        // gives two, since that end changes as well.
        size_t rangeReports;
        // Stays 0 when the focus merely moves from one end to the other, because the picker is
        // then still open and the change is not complete.
        int valueChanges;
    };
    // In the crossing cases the untouched end takes the turned end's exact value. Begin turned to
    // 10 April drags the end from 31 March to that same moment, and end turned to 10 February
    // leaves the begin at the end of that day, not at its start. Turning to the date already set
    // still makes the period custom and is reported once, yet sends no value-changed event on
    // closing.
    const Case cases[] = {
        {"open and close the begin",
         {{"begin"}, {"begin"}},
         march1,
         march31End,
         false,
         false,
         0,
         0},
        {"begin turned past the end, then the end touched",
         {{"begin"}, {"turn", april10}, {"end"}},
         april10,
         april10,
         false,
         true,
         2,
         0},
        {"begin turned past the end, then closed",
         {{"begin"}, {"turn", april10}, {"begin"}},
         april10,
         april10,
         false,
         false,
         2,
         1},
        {"end turned: the end of that day",
         {{"end"}, {"turn", day(2023, 3, 20)}, {"outside"}},
         march1,
         OVDateBounds::endOfDay(day(2023, 3, 20)),
         false,
         false,
         1,
         1},
        {"end turned before the begin, then the begin touched",
         {{"end"}, {"turn", day(2023, 2, 10)}, {"begin"}},
         OVDateBounds::endOfDay(day(2023, 2, 10)),
         OVDateBounds::endOfDay(day(2023, 2, 10)),
         true,
         false,
         2,
         0},
        {"focus moves from begin to end",
         {{"begin"}, {"end"}},
         march1,
         march31End,
         false,
         true,
         0,
         0},
        {"a turn to the same date still reports a custom period",
         {{"begin"}, {"turn", march1}, {"begin"}},
         march1,
         march31End,
         false,
         false,
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dates and the period are put back before the recorders are emptied, so anything the
        // setters report does not count towards the sequence.
        view_->setStartDate(march1);
        view_->setEndDate(march31End);
        view_->setPeriodType(1);
        ranges_.clear();
        valueChanges_ = 0;
        run(c.steps);
        EXPECT_EQ(view_->startDate(), c.start);
        EXPECT_EQ(view_->endDate(), c.end);
        EXPECT_EQ(view_->isStartDateFocused(), c.beginFocused);
        EXPECT_EQ(view_->isEndDateFocused(), c.endFocused);
        EXPECT_EQ(ranges_.size(), c.rangeReports);
        EXPECT_EQ(valueChanges_, c.valueChanges);
        // Period 1 survives as long as nothing was turned. Any turn makes the range a custom one,
        // type 0, even if the date stayed the same.
        if (!c.rangeReports) {
            EXPECT_EQ(view_->periodType(), 1);
        } else {
            EXPECT_EQ(view_->periodType(), 0);
        }
        const bool open = c.beginFocused || c.endFocused;
        // Open, the constraint is 44 + 216 + 1 = 261, the last point being the line below the
        // picker; closed, it is 44.
        EXPECT_DOUBLE_EQ(view_->heightConstraint()->constant(),
                         open ? DateRangeView::kBarHeight + 216 + 1 : DateRangeView::kBarHeight);
        // Leave the bar closed for the next sequence.
        if (open) {
            // With an end still focused, the first touch of the next sequence would close the
            // picker or move the focus instead of opening it.
            view_->hideDatePicker();
            ui::testing::runUntilIdle();
        }
    }
}

TEST_F(DateRangeViewTest, IgnoresRepeatedTouchesAndDatesBeforeTheMinimum) {
    view_->handleTouch({60, 22}, 7);
    // Same timestamp as the touch before. If it were handled, it would close the begin again and
    // the focus expected below would be gone.
    view_->handleTouch({60, 22}, 7);
    EXPECT_TRUE(view_->isStartDateFocused());
    view_->setMinimumDate(day(2023, 1, 1));
    // Cleared after the view's own minimum is set, so that the picker accepts 1 December 2022 and
    // the refusal has to come from the view.
    view_->datePicker()->setMinimumDate(std::nullopt);
    run({{"turn", day(2022, 12, 1)}});
    // The refused turn leaves the old date in place and is not reported either.
    EXPECT_EQ(view_->startDate(), day(2023, 3, 1));
    EXPECT_TRUE(ranges_.empty());
}

// On the phone the dots open a list inside the control. Spinning it applies a period at once
// through rangeChanged, and the value-changed event follows only when the list closes, once for
// both periods chosen here.
TEST_F(DateRangeViewTest, PeriodListOnThePhone) {
    run({{"dots"}});
    ASSERT_TRUE(view_->isMorePickerShown());
    EXPECT_TRUE(view_->isMoreFocused());
    auto list = view_->morePickerView();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->dataArray().size(), 5u);
    EXPECT_EQ(list->dataArray()[2].title, "Last 30 days");

    // A preset period changes the dates and leaves the list open.
    list->spinToRow(2, 0);
    const auto last30 = lastThirtyDays();
    EXPECT_EQ(view_->periodType(), 6);
    EXPECT_EQ(view_->startDate(), last30.startDate);
    EXPECT_EQ(view_->endDate(), last30.endDate);
    EXPECT_TRUE(view_->isMorePickerShown());
    // The list is still open, so the choice does not yet count as completed.
    EXPECT_EQ(valueChanges_, 0);

    // "All" changes no date but is still reported.
    list->spinToRow(3, 0);
    // Type 15 keeps the dates of the previous choice, so the new type in the second report is the
    // only sign of the change.
    EXPECT_EQ(view_->periodType(), 15);
    EXPECT_EQ(view_->startDate(), last30.startDate);
    ASSERT_EQ(ranges_.size(), 2u);
    EXPECT_EQ(ranges_.back().type, 15);

    // Touching the bar closes the list; the completed change is announced.
    run({{"begin"}});
    // A touch on the begin segment while the list is open is used up by closing the list; it does
    // not also focus the begin.
    EXPECT_FALSE(view_->isMorePickerShown());
    EXPECT_FALSE(view_->isStartDateFocused());
    EXPECT_EQ(valueChanges_, 1);
    EXPECT_DOUBLE_EQ(view_->heightConstraint()->constant(), DateRangeView::kBarHeight);
}

// The tablet: the dots open the period list in a popover presented by the
// screen the bar is in.
class DateRangePopoverTest : public DateRangeViewTest {
protected:
    // Moves the bar from the bare window into a new screen under the tablet environment and
    // touches the dots. The parent controller has to be set before that touch, because it is the
    // one that presents the popover. With compact set, the narrow size class makes the popover
    // adapt to full screen. It may be called again in one test once the earlier popover is closed.
    void present(bool rightToLeft = false, bool compact = false) {
        auto environment = ui::Environment::pad();
        if (compact) {
            environment.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
        }
        environment.layoutDirection = rightToLeft ? ui::UserInterfaceLayoutDirection::RightToLeft
                                                  : ui::UserInterfaceLayoutDirection::LeftToRight;
        setEnvironment(environment);
        screen_ = ui::create<ViewController>();
        window_->setRootViewController(screen_);
        // The bar still sits in the window, or in the previous screen on a second call, so it is
        // taken out before it joins the new one.
        view_->removeFromSuperview();
        screen_->view()->addSubview(view_);
        view_->setParentViewController(screen_);
        view_->setCloseHandler([this] { ++closes_; });
        // Type 1 is the first row of the list, which is why the check mark is expected there.
        view_->setPeriodType(1);
        ui::testing::runUntilIdle();
        run({{"dots"}});
    }
    // Reaches the period list through the navigation controller that wraps it. The result is null
    // when nothing is presented or something else is, so it also serves as a check that the
    // popover is up. It needs present() first, as screen_ is empty until then.
    std::shared_ptr<DatePeriodViewController> list() {
        auto navigation =
            std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<DatePeriodViewController>(
                                navigation->topViewController())
                          : nullptr;
    }

    std::shared_ptr<ViewController> screen_;
    int closes_ = 0;
};

TEST_F(DateRangePopoverTest, TheDotsOpenThePeriodListPointingUpAtThem) {
    present();
    auto shown = list();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(view_->isMoreFocused());
    EXPECT_FALSE(view_->isMorePickerShown()) << "no inline list on the tablet";
    auto popover = screen_->presentedViewController()->popoverPresentationController();
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
    EXPECT_EQ(popover->sourceView(), view_);
    // The dots start at 320 - 40 = 280, and the anchor is moved to 278.
    EXPECT_EQ(popover->sourceRect(), fnd::Rect(320 - 40 - 2, 0, 40, 44)) << "2 points left";
    EXPECT_EQ(shown->dataArray(), (std::vector<int64_t>{1, 2, 6, 15, 0}));
    // Five periods at 50 points a row make the list 250 high.
    EXPECT_EQ(shown->preferredContentSize(), fnd::Size(375, 5 * 50));

    // The period in force carries the check mark; the first row no top line.
    auto table = shown->tableView();
    ASSERT_NE(table, nullptr);
    // The cells are asked for by index path below, so the table is laid out first to have them in
    // place.
    table->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<BaseTableCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    auto second = std::dynamic_pointer_cast<BaseTableCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->accessoryView(), nullptr);
    EXPECT_EQ(second->accessoryView(), nullptr);
    EXPECT_EQ(first->titleLabel()->text(), "This month");
}

TEST_F(DateRangePopoverTest, ThePopoverShowsItsBarOnlyWhenItAdapts) {
    // First the regular width, where the popover floats and a tap outside is the way to close it,
    // so the navigation bar stays hidden.
    present();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    ui::testing::runUntilIdle();

    // Now the compact width. Full screen leaves no outside to tap, so the bar has to appear with
    // its button, and that button must both dismiss the list and release the dots.
    present(false, true);
    navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(screen_->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->presentationController()->isAdapted());
    EXPECT_FALSE(navigation->isNavigationBarHidden()) << "full screen: its Close button shows";
    ASSERT_NE(list()->navigationItem()->leftBarButtonItem(), nullptr);
    ui::testing::tap(std::dynamic_pointer_cast<ui::BarButtonItem>(
        list()->navigationItem()->leftBarButtonItem()));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen_->presentedViewController(), nullptr);
    EXPECT_FALSE(view_->isMoreFocused());
}

TEST_F(DateRangePopoverTest, ARightToLeftBarAnchorsAtTheDotsThemselves) {
    present(true);
    auto popover = screen_->presentedViewController()->popoverPresentationController();
    // The anchor is the dots' own rectangle at 280, against 278 in left-to-right layout.
    EXPECT_EQ(popover->sourceRect(), fnd::Rect(320 - 40, 0, 40, 44));
}

TEST_F(DateRangePopoverTest, AChosenPeriodAppliesAtOnceAndClosesThePopover) {
    present();
    auto table = list()->tableView();
    table->layoutIfNeeded();
    ui::testing::tapRow(table, ui::IndexPath::forRow(2, 0));  // last 30 days
    ui::testing::runUntilIdle();
    // The touch itself has been handled by now, yet the old period is still in force.
    EXPECT_EQ(view_->periodType(), 1) << "applied once the row's deselection has finished";
    // Moves time on past the row's deselection, after which the period is applied and the popover
    // closes.
    ui::testing::advance(0.2);
    const auto last30 = lastThirtyDays();
    EXPECT_EQ(screen_->presentedViewController(), nullptr);
    EXPECT_EQ(view_->periodType(), 6);
    EXPECT_EQ(view_->startDate(), last30.startDate);
    // The phone's list holds this event back until it closes after a spin; here a single tap is a
    // completed choice.
    EXPECT_EQ(valueChanges_, 1) << "sent at once on the tablet";
    ASSERT_EQ(ranges_.size(), 1u);
    EXPECT_EQ(ranges_[0].type, 6);
    EXPECT_FALSE(view_->isMoreFocused());
    // One dismissal must call the close handler exactly once.
    EXPECT_EQ(closes_, 1);
}

TEST_F(DateRangePopoverTest, ATapOutsideClosesItAndTheDotsLetGo) {
    present();
    ASSERT_NE(list(), nullptr);
    EXPECT_TRUE(ui::testing::tapOutsidePopover());
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen_->presentedViewController(), nullptr);
    EXPECT_FALSE(view_->isMoreFocused());
    // Closing without a choice leaves the range alone, so nothing is reported.
    EXPECT_TRUE(ranges_.empty());
}

TEST_F(DateRangePopoverTest, AnOpenDatePickerClosesBeforeThePopoverOpens) {
    present();
    // present() has already opened the popover, so it is closed first to start from a bare bar.
    ASSERT_TRUE(ui::testing::tapOutsidePopover());
    ui::testing::runUntilIdle();
    run({{"begin"}});
    ASSERT_TRUE(view_->isStartDateFocused());
    // The date picker is open when the dots are touched, so the popover has to wait for it to
    // close. run() lets both finish before the checks.
    run({{"dots"}});
    EXPECT_FALSE(view_->isStartDateFocused());
    EXPECT_FALSE(view_->needShowPopover()) << "cleared once the popover opened";
    EXPECT_NE(list(), nullptr);
}

// The bar drawn in a dark theme whose tint is light (a translucent band of it sits halfway
// between white and black text): the band is drawn once, opaque, as the placeholder colour over
// the popover colour, whatever the screen beneath; the gap between the segments shows that
// screen (the control has no fill of its own); the dates and captions stand out from the band by
// 4.5:1. Drawn twice and in the tint, the text read at 1.5:1.
class DateRangeBandDrawingTest : public testing::UIKitTest {
protected:
    DateRangeBandDrawingTest() : testing::UIKitTest(Measurer::Drawing) {
        theme().current().namedColors["tintColor"] = rgb(64, 214, 224);
        theme().current().colors["popoverColor"] = rgb(30, 74, 94);
        theme().current().colors["dateRangeFocusedTextColor"] = rgb(20, 24, 30);
        // With the tint at half strength over the popover colour, each band component is the mean
        // of the two: (64 + 30) / 2 = 47, (214 + 74) / 2 = 144 and (224 + 94) / 2 = 159. A band
        // drawn twice would come out closer to the tint and miss these values.
        theme().current().placeholderAlpha = 0.5;
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
    }
    ~DateRangeBandDrawingTest() override {
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }
    static cg::Color rgb(int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); }
    static cg::Color colourOf(cg::Pixel p) { return rgb(p.red, p.green, p.blue); }
    static std::string text(cg::Pixel p) {
        return std::to_string(p.red) + "," + std::to_string(p.green) + "," + std::to_string(p.blue);
    }
    // Compares on the 0 to 255 scale and allows one level of rounding per component; a difference
    // of two levels fails.
    static bool near(cg::Pixel p, const cg::Color& c) {
        const auto off = [](int component, double value) {
            return std::abs(component - value * 255) > 1.5;
        };
        return !off(p.red, c.red()) && !off(p.green, c.green()) && !off(p.blue, c.blue());
    }
};

TEST_F(DateRangeBandDrawingTest, TheBandIsDrawnOnceAndItsTextReadsOnIt) {
    const cg::Color screen = rgb(6, 26, 46);
    // The tint at half over the popover colour.
    const cg::Color band = rgb(47, 144, 159);
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 60));
    window->setBackgroundColor(screen);
    window->makeKeyAndVisible();
    auto bar = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    // The bar starts 8 points down the window, so the screen's colour surrounds it above and
    // below.
    bar->setFrame(fnd::Rect(0, 8, 375, DateRangeView::kBarHeight));
    window->addSubview(bar);
    bar->setStartDate(testing::berlinTime(2023, 3, 1));
    bar->setEndDate(OVDateBounds::endOfDay(testing::berlinTime(2023, 3, 31)));
    // The dots take the last 40 of 375 points and so begin at 335; the gap sampled at 334.2 lies
    // just before them.
    bar->setShowMore(true);
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    constexpr int kScale = 2;
    auto image = ui::Renderer::imageOfView(*window, kScale);
    ASSERT_NE(image, nullptr);
    // Takes a point in the bar's coordinates, adds its offset of 8 and converts to pixels. For
    // example (5, 41) reads pixel (10, 98).
    const auto at = [&](double x, double y) {
        return image->pixelAt(static_cast<int>(x * kScale), static_cast<int>((8 + y) * kScale));
    };
    // Beside the captions, in each segment and the dots.
    for (const double x : {5.0, 200.0, 340.0}) {
        // y 41 is near the bar's lower edge and below the rows searched for text further down, so
        // the sample hits plain band.
        SCOPED_TRACE(x);
        EXPECT_TRUE(near(at(x, 41), band)) << text(at(x, 41));
    }
    // The gap before the dots shows the screen.
    EXPECT_TRUE(near(at(334.2, 41), screen)) << text(at(334.2, 41));
    // The strongest pixel of each segment's caption and date.
    for (const auto& [from, to] : {std::pair{12.0, 150.0}, std::pair{190.0, 320.0}}) {
        // 1 is the lowest contrast ratio there is, that of two equal colours. The maximum is taken
        // because smoothed glyph edges blend into the band, and only the core of a stroke shows
        // the real text colour.
        double best = 1;
        // Half a point is one pixel at scale 2, so the search skips no pixel in the area.
        for (double x = from; x < to; x += 0.5) {
            for (double y = 5; y < 37; y += 0.5) {
                best = std::max(best, cg::contrastRatio(colourOf(at(x, y)), band));
            }
        }
        EXPECT_GE(best, 4.5) << "from " << from;
    }
}

}  // namespace
}  // namespace orv
