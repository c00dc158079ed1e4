/*
 * Checks the date picker in two layers: first the DateWheels arithmetic between rows and values on
 * its own, then a picker that is laid out and turned as a user would turn it. The picker tests
 * share a fixture that pins the time zone, locale and clock, so expected dates and titles such as
 * "Today" don't depend on the machine. A typical picker test builds one with make, moves a wheel,
 * then compares the date, the shown titles or the reported events. Wheels are looked up by kind
 * because their positions change with locale and format.
 */
#include "app/kit/uikit/pickers/CustomDatePicker.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/pickers/testing/BerlinDates.h"

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Label.h"

namespace orv {
namespace {

using DateWheels::KindAmPm;
using DateWheels::KindDate;
using DateWheels::KindDay;
using DateWheels::KindHour;
using DateWheels::KindMinute;
using DateWheels::KindMonth;
using DateWheels::KindYear;

// The result lists each distinct field letter once, in order of first appearance, with a space
// before it; repeats and punctuation drop out. "h:mm a" becomes " h m a". K, the other 12-hour
// letter, comes out as h, and an empty pattern gives an empty string.
TEST(DateWheelsTest, OrdersPatternLettersByFirstPosition) {
    struct Case {
        const char* pattern;
        const char* letters;
    };
    const Case cases[] = {
        {"MMMM d, y", " M d y"}, {"d MMMM y", " d M y"},   {"y. MMMM d.", " y M d"},
        {"h:mm a", " h m a"},    {"aK:mm", " a h m"},      {"a h:mm", " a h m"},
        {"HH:mm", " H m"},       {"EEE, MMM d", " E M d"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateWheels::orderedLetters(c.pattern), c.letters) << c.pattern;
    }
}

// The second argument is true for the date-only format. It matters because the same letter can
// count in one format and not in the other: "y" is the year wheel there but 0, no wheel, beside a
// time, where the year is already inside the date piece.
TEST(DateWheelsTest, ClassifiesPiecesPerFormat) {
    EXPECT_EQ(DateWheels::kindOfPiece("y", true), KindYear);
    EXPECT_EQ(DateWheels::kindOfPiece("M", true), KindMonth);
    EXPECT_EQ(DateWheels::kindOfPiece("d", true), KindDay);
    EXPECT_EQ(DateWheels::kindOfPiece("E", true), 0);
    // The whole date is one piece in the date-and-time format.
    EXPECT_EQ(DateWheels::kindOfPiece(" M d y", false), KindDate);
    EXPECT_EQ(DateWheels::kindOfPiece("a", false), KindAmPm);
    EXPECT_EQ(DateWheels::kindOfPiece("h", false), KindHour);
    EXPECT_EQ(DateWheels::kindOfPiece("H", false), KindHour);
    EXPECT_EQ(DateWheels::kindOfPiece("m", false), KindMinute);
    EXPECT_EQ(DateWheels::kindOfPiece("y", false), 0);
}

// A repeating wheel has a fixed 32767 rows, and its values start at a multiple of the range's
// length near the middle, so it can be turned far in both directions. The AM/PM wheel doesn't
// repeat and has just its two rows.
TEST(DateWheelsTest, EndlessWheelsCarryTheirValuesNearTheMiddle) {
    const DateWheels::Range minutes{0, 60};
    // Values run from 0 to 11 and are shown one higher, so 11 is the row titled 12. The value -1
    // lies one row before value 0 and reads back as -1 + 12 = 11, which is why midnight needs no
    // special case.
    const DateWheels::Range hours12{0, 12};
    const DateWheels::Range months{1, 12};
    EXPECT_EQ(DateWheels::rowCount(KindMinute, minutes), 32767);
    EXPECT_EQ(DateWheels::rowCount(KindAmPm, {0, 2}), 2);
    EXPECT_EQ(DateWheels::rowCount(KindYear, DateWheels::kYearRange), 144683);
    for (int64_t v : {0, 1, 30, 59}) {
        // Half of 32767 is 16383, and the largest multiple of 60 not above it is 16380. Minute 30
        // therefore sits at row 16410, and 16410 modulo 60 gives 30 again.
        EXPECT_EQ(DateWheels::canonicalRow(minutes, 32767, v), 16380 + v);
        EXPECT_EQ(DateWheels::valueOfRow(minutes, 16380 + v), v);
    }
    for (int64_t v = 1; v <= 12; ++v) {
        EXPECT_EQ(DateWheels::valueOfRow(months, DateWheels::canonicalRow(months, 32767, v)), v);
    }
    // Hour 0 of a 12-hour wheel is the value -1, which the wheel shows as 12.
    EXPECT_EQ(DateWheels::valueOfRow(hours12, DateWheels::canonicalRow(hours12, 32767, -1)), 11);
}

// Day numbers count local days since 1970, while the date of a row uses the zone's standard
// offset. For row 19539 in Berlin that is 19539 * 86400 - 3600 = 1688166000, which a summer clock
// reads as 01:00 on 1 July, still the same day.
TEST(DateWheelsTest, DayRowsAreStandardTimeMidnights) {
    const auto berlin = *fnd::TimeZone::timeZoneWithName("Europe/Berlin");
    // 2023-07-01 00:00 in Berlin is 2023-06-30 22:00 UTC (summer time).
    const fnd::Date summerMidnight(1688162400.0);
    // Two summer hours added to 1688162400 make 1688169600, exactly 19539 days of 86400 seconds.
    EXPECT_EQ(DateWheels::dayNumber(summerMidnight, berlin), 19539);
    // A row's date ignores summer time: one hour before local midnight.
    EXPECT_EQ(DateWheels::dateOfDayRow(19539, berlin).timeIntervalSince1970(),
              1688162400.0 + 3600.0);
    // The last row, 32,766, is 17 September 2059.
    EXPECT_EQ(DateWheels::dateOfDayRow(32766, fnd::TimeZone::utc()).timeIntervalSince1970(),
              32766.0 * 86400.0);
    // One second before 1970 still counts as day 0; rounding down would give -1, which is no row.
    EXPECT_EQ(DateWheels::dayNumber(fnd::Date(-1.0), fnd::TimeZone::utc()), 0);
}

// Pins the process-wide time zone and locale for one test and puts them back afterwards, so tests
// that run later don't inherit Berlin or en_US.
class CustomDatePickerTest : public testing::UIKitTest {
protected:
    CustomDatePickerTest() {
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        // The clock decides which row is titled "Today" and which date a picker takes when its
        // format is set without one.
        scope().clock()->setNow(at(2023, 3, 15, 9, 30));
    }
    ~CustomDatePickerTest() override {
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }

    static fnd::Date at(int64_t year, int64_t month, int64_t day, int64_t hour = 0,
                        int64_t minute = 0) {
        return testing::berlinTime(year, month, day, hour, minute);
    }

    // The locale is set before the format and date, because the locale's patterns decide the
    // wheels and their order. Layout runs last, so the tests work on a picker that is already laid
    // out.
    std::shared_ptr<CustomDatePicker> make(int64_t format, fnd::Date date,
                                           const char* locale = "en_US") {
        auto picker = ui::create<CustomDatePicker>(fnd::Rect(0, 0, 375, 216));
        picker->setLocale(fnd::Locale(locale));
        picker->setFormat(format, date);
        picker->layoutIfNeeded();
        return picker;
    }

    static int64_t componentOf(CustomDatePicker& picker, int64_t kind) {
        const auto& kinds = picker.components();
        auto found = std::find(kinds.begin(), kinds.end(), kind);
        // This expectation doesn't stop the test: for a missing kind the failure is recorded and
        // the result is the number of wheels, one past the last.
        EXPECT_NE(found, kinds.end()) << "no wheel of kind " << kind;
        return found - kinds.begin();
    }
    static int64_t selected(CustomDatePicker& picker, int64_t kind) {
        return picker.picker()->selectedRowInComponent(componentOf(picker, kind));
    }
    static std::string shownTitle(CustomDatePicker& picker, int64_t kind) {
        const int64_t component = componentOf(picker, kind);
        return picker.titleForRow(picker.picker()->selectedRowInComponent(component), component);
    }
    // Turns the wheel of `kind` to the row carrying `value`, the short way,
    // as the user does.
    static void turn(CustomDatePicker& picker, int64_t kind, int64_t value) {
        const int64_t component = componentOf(picker, kind);
        const auto range = picker.rangeOfKind(kind);
        const int64_t row = picker.picker()->selectedRowInComponent(component);
        // Moves by the difference in value from the current row, so a repeating wheel stays within
        // its current cycle. From minute 30 to 45 is 15 rows on; from January to December is 11
        // rows on, not one back.
        int64_t target = row + (value - DateWheels::valueOfRow(range, row));
        // The year and AM/PM wheels don't repeat, so their rows come straight from the value: the
        // year less the first year of the range, or 0 for AM and 1 for PM.
        if (kind == KindYear) {
            target = value - range.location;
        } else if (kind == KindAmPm) {
            target = value;
        }
        picker.picker()->spinToRow(target, component);
    }
};

// German has no AM/PM wheel because its time pattern uses the 24-hour clock, and Korean puts AM/PM
// before the hour.
TEST_F(CustomDatePickerTest, WheelOrderFollowsTheLocalesPatterns) {
    struct Case {
        const char* locale;
        int64_t format;
        std::vector<int64_t> wheels;
    };
    const Case cases[] = {
        {"en_US", CustomDatePicker::kDateFormat, {KindMonth, KindDay, KindYear}},
        {"de_DE", CustomDatePicker::kDateFormat, {KindDay, KindMonth, KindYear}},
        {"hu_HU", CustomDatePicker::kDateFormat, {KindYear, KindMonth, KindDay}},
        {"en_US", CustomDatePicker::kDateAndTimeFormat, {KindDate, KindHour, KindMinute, KindAmPm}},
        {"de_DE", CustomDatePicker::kDateAndTimeFormat, {KindDate, KindHour, KindMinute}},
        {"ko_KR", CustomDatePicker::kDateAndTimeFormat, {KindDate, KindAmPm, KindHour, KindMinute}},
    };
    for (const auto& c : cases) {
        auto picker = make(c.format, at(2023, 3, 15, 9, 30), c.locale);
        EXPECT_EQ(picker->components(), c.wheels) << c.locale << " format " << c.format;
        EXPECT_EQ(picker->picker()->numberOfComponents(), static_cast<int64_t>(c.wheels.size()));
    }
}

// Five past midnight tells the clocks apart: it reads 12:05 AM on the 12-hour clock and 00:05 on
// the 24-hour one.
TEST_F(CustomDatePickerTest, HourTitlesFollowTheTwelveOrTwentyFourHourClock) {
    auto us = make(CustomDatePicker::kDateAndTimeFormat, at(2023, 3, 15, 0, 5));
    EXPECT_FALSE(us->is24HourFormat());
    EXPECT_EQ(shownTitle(*us, KindHour), "12");
    EXPECT_EQ(shownTitle(*us, KindMinute), "05");
    EXPECT_EQ(shownTitle(*us, KindAmPm), "AM");
    EXPECT_EQ(shownTitle(*us, KindDate), "Today");

    // The German picker starts a day after the pinned clock, so its date wheel shows a written
    // date and not the word for today.
    auto de = make(CustomDatePicker::kDateAndTimeFormat, at(2023, 3, 16, 0, 5), "de_DE");
    EXPECT_TRUE(de->is24HourFormat());
    EXPECT_EQ(shownTitle(*de, KindHour), "00");
    const int64_t hour = componentOf(*de, KindHour);
    const int64_t row = de->picker()->selectedRowInComponent(hour);
    EXPECT_EQ(de->titleForRow(row + 23, hour), "23");
    // The hour wheel repeats after 24 rows, so the row after 23 is 00 again.
    EXPECT_EQ(de->titleForRow(row + 24, hour), "00");
    EXPECT_EQ(shownTitle(*de, KindDate), "Do. 16. März");
}

// Each case starts a new picker, turns one wheel once and expects one date, so no case depends on
// the one before.
TEST_F(CustomDatePickerTest, ChoosingARowChangesTheDateAsTheWheelSays) {
    struct Case {
        const char* name;
        int64_t format;
        fnd::Date start;
        int64_t kind;
        int64_t value;
        fnd::Date expected;
    };
    const int64_t date = CustomDatePicker::kDateFormat;
    const int64_t dateTime = CustomDatePicker::kDateAndTimeFormat;
    // A day the new month lacks is cut to its last day, so 31 March turned to April gives 30
    // April. AM/PM moves the time by 12 hours and keeps the date. Hour values are one below their
    // titles: value 11 with AM is (11 + 1) modulo 12 = 0, and value 2 with PM is 3 + 12 = 15.
    const Case cases[] = {
        {"day 31 in February", date, at(2023, 2, 10), KindDay, 31, at(2023, 2, 28)},
        {"29 February to 2023", date, at(2024, 2, 29), KindYear, 2023, at(2023, 2, 28)},
        {"31 March to April", date, at(2023, 3, 31), KindMonth, 4, at(2023, 4, 30)},
        {"month the short way", date, at(2023, 1, 5), KindMonth, 12, at(2023, 12, 5)},
        {"PM at 09:30", dateTime, at(2023, 3, 15, 9, 30), KindAmPm, 1, at(2023, 3, 15, 21, 30)},
        {"AM at 21:30", dateTime, at(2023, 3, 15, 21, 30), KindAmPm, 0, at(2023, 3, 15, 9, 30)},
        {"12 with AM", dateTime, at(2023, 3, 15, 9, 30), KindHour, 11, at(2023, 3, 15, 0, 30)},
        {"3 with PM", dateTime, at(2023, 3, 15, 21, 30), KindHour, 2, at(2023, 3, 15, 15, 30)},
        {"minute", dateTime, at(2023, 3, 15, 9, 30), KindMinute, 45, at(2023, 3, 15, 9, 45)},
    };
    for (const auto& c : cases) {
        auto picker = make(c.format, c.start);
        std::vector<std::string> events;
        picker->addAction(ui::ControlEvent::ValueChanged, [&] { events.push_back("changed"); });
        std::optional<fnd::Date> reported;
        picker->setDateChanged([&](fnd::Date d) {
            events.push_back("handler");
            reported = d;
        });
        turn(*picker, c.kind, c.value);
        EXPECT_EQ(picker->date(), c.expected) << c.name;
        EXPECT_EQ(reported, c.expected) << c.name;
        // One turn sends one control event and then one handler call, in that order.
        EXPECT_EQ(events, (std::vector<std::string>{"changed", "handler"})) << c.name;
    }
}

// The wheel itself must go back from 31 to 28, not just the date, and the extra days must not roll
// over into March.
TEST_F(CustomDatePickerTest, ADayTheMonthLacksShowsTheMonthsLastDay) {
    auto picker = make(CustomDatePicker::kDateFormat, at(2023, 2, 10));
    turn(*picker, KindDay, 31);
    EXPECT_EQ(shownTitle(*picker, KindDay), "28");
    EXPECT_EQ(shownTitle(*picker, KindMonth), "February");
    EXPECT_EQ(shownTitle(*picker, KindYear), "2023");
}

TEST_F(CustomDatePickerTest, TheDateWheelMovesByDaysAndKeepsTheTime) {
    auto picker = make(CustomDatePicker::kDateAndTimeFormat, at(2023, 3, 15, 9, 30));
    // 15 March 2023 is day 19431 since 1970, and the date wheel uses that number as its row.
    EXPECT_EQ(selected(*picker, KindDate), 19431);
    picker->scrollDateFor(1);
    EXPECT_EQ(picker->date(), at(2023, 3, 16, 9, 30));
    EXPECT_EQ(shownTitle(*picker, KindDate), "Thu Mar 16");
    // Across the change to summer time (26 March) the wall-clock time stays.
    picker->scrollDateFor(12);
    // The twelve days contain a 23-hour day, so 287 hours pass and not 288; adding 12 * 86400
    // seconds would give 10:30.
    EXPECT_EQ(picker->date(), at(2023, 3, 28, 9, 30));
}

// The bounds act in two ways: rows outside them are drawn at half opacity, yet can still be spun
// to, and the picker then returns to the nearest allowed date.
TEST_F(CustomDatePickerTest, RowsBeyondTheBoundsAreDimmedAndSnapBack) {
    auto picker = make(CustomDatePicker::kDateAndTimeFormat, at(2023, 3, 15, 9, 30));
    picker->setMaximumDate(at(2023, 3, 15, 9, 30));
    const int64_t dateWheel = componentOf(*picker, KindDate);
    const int64_t today = picker->picker()->selectedRowInComponent(dateWheel);
    EXPECT_TRUE(picker->isRowEnabled(today, dateWheel));
    EXPECT_TRUE(picker->isRowEnabled(today - 1, dateWheel));
    EXPECT_FALSE(picker->isRowEnabled(today + 1, dateWheel));
    auto label =
        std::dynamic_pointer_cast<ui::Label>(picker->picker()->viewForRow(today + 1, dateWheel));
    ASSERT_TRUE(label && label->attributedText());
    EXPECT_DOUBLE_EQ(label->attributedText()->attributesAtIndex(0).foregroundColor->alpha, 0.5);

    std::vector<fnd::Date> reported;
    picker->setDateChanged([&](fnd::Date d) { reported.push_back(d); });
    picker->picker()->spinToRow(today + 1, dateWheel);
    EXPECT_EQ(picker->date(), at(2023, 3, 15, 9, 30));
    EXPECT_EQ(picker->picker()->selectedRowInComponent(dateWheel), today);
    // The handler still runs once for a spin that snapped back, and it gets the corrected date,
    // never the one out of range.
    EXPECT_EQ(reported, std::vector<fnd::Date>{at(2023, 3, 15, 9, 30)});

    // With both bounds set, 09:00 to 09:30 is left. Minute 0 lands exactly on the minimum, which
    // is allowed.
    picker->setMinimumDate(at(2023, 3, 15, 9, 0));
    turn(*picker, KindMinute, 0);
    EXPECT_EQ(picker->date(), at(2023, 3, 15, 9, 0));
    // AM is already chosen, so this turn must not take another 12 hours off.
    turn(*picker, KindAmPm, 0);
    EXPECT_EQ(picker->date(), at(2023, 3, 15, 9, 0));
}

// Setting an equal date must not reselect rows, or it would pull a wheel away from where it
// stands.
TEST_F(CustomDatePickerTest, SettingTheSameDateLeavesTheWheelsAlone) {
    auto picker = make(CustomDatePicker::kDateFormat, at(2023, 3, 15));
    const int64_t day = componentOf(*picker, KindDay);
    const int64_t row = picker->picker()->selectedRowInComponent(day);
    // Selecting a row in code moves the wheel without reporting a choice, so the picker's date
    // remains 15 March while the wheel shows another day.
    picker->picker()->selectRow(row + 3, day, false);
    picker->setDate(at(2023, 3, 15));
    EXPECT_EQ(picker->picker()->selectedRowInComponent(day), row + 3);
    picker->setDate(at(2023, 3, 16));
    EXPECT_EQ(shownTitle(*picker, KindDay), "16");
}

// The date wheel's rows start at 1 January 1970, so an earlier date has none and the wheel stays
// where it was.
TEST_F(CustomDatePickerTest, ADateBefore1970KeepsTheDateWheelsRow) {
    auto picker = make(CustomDatePicker::kDateAndTimeFormat, at(2023, 3, 15, 9, 30));
    const int64_t row = selected(*picker, KindDate);
    picker->setDate(at(1969, 12, 30, 8, 0));
    EXPECT_EQ(selected(*picker, KindDate), row);
    // The other wheels still follow the new date: the minute goes from 30 to 00.
    EXPECT_EQ(shownTitle(*picker, KindMinute), "00");
    picker->setDate(at(2059, 9, 17, 12, 0));
    // Row 32766 is the last of the 32767 rows.
    EXPECT_EQ(selected(*picker, KindDate), 32766);
}

TEST_F(CustomDatePickerTest, FormatChangesKeepTheDate) {
    auto picker = ui::create<CustomDatePicker>(fnd::Rect(0, 0, 375, 216));
    picker->setLocale(fnd::Locale("en_US"));
    // A new picker has no date until one is given or a format is set.
    EXPECT_FALSE(picker->date());
    EXPECT_EQ(picker->format(), CustomDatePicker::kDateFormat);
    picker->setFormat(CustomDatePicker::kDateAndTimeFormat);
    // Without a date of its own, the picker takes the clock's present time.
    EXPECT_EQ(picker->date(), at(2023, 3, 15, 9, 30));
    EXPECT_EQ(picker->components().front(), KindDate);

    picker->setDate(at(2023, 7, 4, 18, 15));
    picker->setFormat(CustomDatePicker::kDateFormat);
    // Going to the date-only format drops the time of day, so 18:15 becomes midnight of the same
    // day.
    EXPECT_EQ(picker->date(), at(2023, 7, 4));
    EXPECT_EQ(shownTitle(*picker, KindMonth), "July");
    EXPECT_EQ(shownTitle(*picker, KindDay), "4");
    EXPECT_EQ(picker->intrinsicContentSize(), fnd::Size(375, 216));
}

}  // namespace
}  // namespace orv
