/*
 * Follows one picker through limits, spins and modes, with a fixed locale and time zone so that
 * the texts don't depend on the machine. The steps build on each other: the texts at the end show
 * the date that the last spin left.
 */
#include "platform/ui/DatePicker.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(DatePickerTest, TheDateStaysInItsRangeAndOnlyTheUserSendsChanges) {
    testing::EnvironmentScope scope;
    auto picker = create<DatePicker>();
    picker->setLocale(fnd::Locale("en_US"));
    picker->setTimeZone(fnd::TimeZone::utc());
    int changes = 0;
    picker->addAction(ControlEvent::ValueChanged, [&changes] { ++changes; });

    const fnd::Date noon(1700049600);  // 2023-11-15 12:00 UTC
    picker->setDate(noon);
    picker->setMinimumDate(noon.addingTimeInterval(3600));
    EXPECT_EQ(picker->date(), noon.addingTimeInterval(3600));  // moved into the range
    picker->setMaximumDate(noon.addingTimeInterval(7200));
    EXPECT_EQ(changes, 0);

    picker->setMinuteInterval(15);
    // 13:20:30 is rounded down to 13:15, which lies inside the range of 13:00 to 14:00.
    picker->spinToDate(noon.addingTimeInterval(3600 + 20 * 60 + 30));
    EXPECT_EQ(picker->date(), noon.addingTimeInterval(3600 + 15 * 60));
    // A day later is far past the maximum, so the date stops at 14:00.
    picker->spinToDate(noon.addingTimeInterval(86400));
    EXPECT_EQ(picker->date(), noon.addingTimeInterval(7200));
    picker->spinToDate(noon.addingTimeInterval(86400));  // no change, no event
    // Counts the spins to 13:15 and to 14:00; the setters, although they moved the date, added
    // none.
    EXPECT_EQ(changes, 2);

    picker->setDatePickerMode(DatePickerMode::Date);
    EXPECT_EQ(picker->displayedText(), "Nov 15, 2023");
    picker->setDatePickerMode(DatePickerMode::Time);
    // Only the start is compared, so what the formatter puts after the minutes doesn't matter.
    EXPECT_EQ(picker->displayedText().substr(0, 4), "2:00");
    picker->setMinuteInterval(7);
    EXPECT_EQ(picker->minuteInterval(), 1);
    EXPECT_EQ(picker->datePickerStyle(), DatePickerStyle::Wheels);
}

}  // namespace
}  // namespace ui
