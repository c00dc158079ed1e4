/*
 * Renders the date wheels and the range bar in a window and compares each picture with a stored
 * golden image. The fixture pins what would otherwise vary between runs: theme colours, time zone,
 * locale, the current time and the window size. Each test then adds its view, lets pending work
 * finish and takes the picture.
 */
#include <gtest/gtest.h>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/uikit/pickers/CustomDatePicker.h"
#include "app/uikit/pickers/DateRangeView.h"
#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class PickersGoldenTest : public testing::UIKitTest {
protected:
    PickersGoldenTest() : testing::UIKitTest(Measurer::Drawing) {
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        theme().current().colors["dateRangeFocusedTextColor"] = cg::Color(1, 1, 1, 1);
        theme().current().colors["placeholderColor"] = cg::Color(0.9, 0.92, 0.95, 1);
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        auto calendar = fnd::Calendar::calendarWithIdentifier("gregorian");
        // The calendar gets the zone explicitly so that 9:30 is read as Berlin time; on 15 March
        // 2023 that is 8:30 UTC, as summer time has not begun.
        calendar->setTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::DateComponents fields;
        fields.year = 2023;
        fields.month = 3;
        fields.day = 15;
        fields.hour = 9;
        fields.minute = 30;
        now_ = *calendar->dateFromComponents(fields);
        scope().clock()->setNow(now_);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 216));
        window_->setBackgroundColor(cg::Color(1, 1, 1, 1));
        window_->makeKeyAndVisible();
    }
    // The default zone and locale are global, so they are reset to keep them from reaching later
    // tests.
    ~PickersGoldenTest() override {
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }
    fnd::Date now_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(PickersGoldenTest, DateAndTimeWheels) {
    auto picker = ui::create<CustomDatePicker>(fnd::Rect(0, 0, 375, 216));
    picker->setLocale(fnd::Locale("en_US"));
    picker->setFormat(CustomDatePicker::kDateAndTimeFormat, now_);
    window_->addSubview(picker);
    window_->layoutIfNeeded();
    // Pending work has to finish first, or the picture could catch the wheels in motion.
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/uikit/pickers/testing/goldens/DateTimeWheels.png")));
}

TEST_F(PickersGoldenTest, RangeBarWithTheBeginFocused) {
    window_->setFrame(fnd::Rect(0, 0, 375, 60));
    auto bar = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    bar->setFrame(fnd::Rect(0, 8, 375, DateRangeView::kBarHeight));
    window_->addSubview(bar);
    // Fourteen days back from 15 March, 9:30, is 1 March, 9:30, moved to the start of that day. No
    // clock change falls in between, so counting 86400 seconds a day is exact.
    bar->setStartDate(OVDateBounds::startOfDay(now_.addingTimeInterval(-14 * 86400)));
    bar->setEndDate(OVDateBounds::endOfDay(now_));
    bar->setShowMore(true);
    window_->layoutIfNeeded();
    // The touch lands in the left part of the bar, at x = 60 of 375, to focus the begin date.
    bar->handleTouch({60, 22}, 1);
    ui::testing::runUntilIdle();
    // Hides the picker so that the picture shows the bar alone.
    bar->datePicker()->setHidden(true);
    window_->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/uikit/pickers/testing/goldens/RangeBar.png")));
}

}  // namespace
}  // namespace orv
