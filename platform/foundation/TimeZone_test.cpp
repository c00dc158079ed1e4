/*
 * Checks zone lookup, offsets, offset periods and the default zone against known clock changes.
 * Table rows sit one second before a change and exactly at it, since the instant of a change
 * belongs to the new offset. Results for named zones rest on ICU's zone data, so a row can fail
 * when that data changes and not just the code. The default-zone test alters process-wide state
 * and puts it back at its end.
 */
#include "platform/foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/testing/DateTesting.h"

namespace fnd {
namespace {

using testing::utc;

TEST(TimeZoneTest, OffsetsFollowDaylightSavingOfNamedZones) {
    struct Case {
        const char* zone;
        Date at;
        int64_t offset;
        bool dst;
    };
    // Offsets are seconds east of GMT, so zones west of it are negative: -18000 is five hours
    // behind, 19800 is 5 h 30 min ahead.
    const Case cases[] = {
        {"Europe/Berlin", utc(2024, 1, 15), 3600, false},
        {"Europe/Berlin", utc(2024, 7, 15), 7200, true},
        // Spring forward at 01:00 UTC on 31 March 2024.
        {"Europe/Berlin", utc(2024, 3, 31, 0, 59, 59), 3600, false},
        {"Europe/Berlin", utc(2024, 3, 31, 1), 7200, true},
        {"America/New_York", utc(2024, 1, 15), -18000, false},
        // Fall back at 06:00 UTC on 3 November 2024.
        {"America/New_York", utc(2024, 11, 3, 5, 59, 59), -14400, true},
        {"America/New_York", utc(2024, 11, 3, 6), -18000, false},
        {"Asia/Kolkata", utc(2024, 3, 10), 19800, false},
        {"UTC", utc(2024, 7, 1), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const auto zone = TimeZone::timeZoneWithName(c.zone);
        // Ends the whole test on an unknown zone, as the lines below dereference it.
        ASSERT_TRUE(zone.has_value());
        EXPECT_EQ(zone->name(), c.zone);
        EXPECT_EQ(zone->secondsFromGMT(c.at), c.offset);
        EXPECT_EQ(zone->isDaylightSavingTime(c.at), c.dst);
    }
}

// The stretches of one offset run from a change (included) to the next (excluded): the clock
// changes of a zone with daylight saving bound them on both sides, a zone that no longer changes
// has an open end, a fixed offset neither side.
TEST(TimeZoneTest, OffsetPeriodsRunFromOneChangeToTheNext) {
    struct Case {
        const char* zone;
        Date at;
        std::optional<Date> start;
        std::optional<Date> end;
        int64_t offset;
    };
    // The second row asks at the change itself, which starts its period; the third asks one second
    // earlier, so that same change is its end. New York's end at 07:00 UTC is 02:00 local time at
    // -18000.
    const Case cases[] = {
        {"Europe/Berlin", utc(2024, 7, 15), utc(2024, 3, 31, 1), utc(2024, 10, 27, 1), 7200},
        {"Europe/Berlin", utc(2024, 3, 31, 1), utc(2024, 3, 31, 1), utc(2024, 10, 27, 1), 7200},
        {"Europe/Berlin", utc(2024, 3, 31, 0, 59, 59), utc(2023, 10, 29, 1), utc(2024, 3, 31, 1),
         3600},
        {"America/New_York", utc(2024, 11, 3, 6), utc(2024, 11, 3, 6), utc(2025, 3, 9, 7), -18000},
        {"Asia/Kolkata", utc(2024, 3, 10), utc(1945, 10, 14, 17, 30), std::nullopt, 19800},
        {"UTC", utc(2024, 7, 1), std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.at.timeIntervalSince1970()));
        const auto period = TimeZone::timeZoneWithName(c.zone)->offsetPeriodContaining(c.at);
        ASSERT_TRUE(period.has_value());
        EXPECT_EQ(period->start, c.start);
        EXPECT_EQ(period->end, c.end);
        EXPECT_EQ(period->secondsFromGMT, c.offset);
    }
    // -12600 is 3 h 30 min west of GMT; a fixed offset has no change on record, so both ends stay
    // empty.
    const auto fixed =
        TimeZone::timeZoneForSecondsFromGMT(-12600).offsetPeriodContaining(utc(2024, 1, 1));
    ASSERT_TRUE(fixed.has_value());
    EXPECT_FALSE(fixed->start.has_value());
    EXPECT_FALSE(fixed->end.has_value());
    EXPECT_EQ(fixed->secondsFromGMT, -12600);
}

TEST(TimeZoneTest, UnknownNamesGiveNone) {
    EXPECT_FALSE(TimeZone::timeZoneWithName("Mars/Olympus").has_value());
    EXPECT_FALSE(TimeZone::timeZoneWithName("").has_value());
}

TEST(TimeZoneTest, FixedOffsetsHaveNoDaylightSaving) {
    const struct {
        int64_t seconds;
        const char* name;
    } cases[] = {{10800, "GMT+03:00"}, {-12600, "GMT-03:30"}, {0, "GMT+00:00"}};
    // A winter and a summer date must give the same offset, and the name carries a sign even for
    // zero, which counts as "+".
    for (const auto& c : cases) {
        const TimeZone zone = TimeZone::timeZoneForSecondsFromGMT(c.seconds);
        EXPECT_EQ(zone.name(), c.name);
        EXPECT_EQ(zone.secondsFromGMT(utc(2024, 1, 1)), c.seconds);
        EXPECT_EQ(zone.secondsFromGMT(utc(2024, 7, 1)), c.seconds);
    }
}

TEST(TimeZoneTest, DefaultZoneIsSettableAndResets) {
    const uint64_t before = TimeZone::defaultTimeZoneGeneration();
    TimeZone::setDefaultTimeZone(*TimeZone::timeZoneWithName("Asia/Tokyo"));
    // EXPECT rather than ASSERT lets the reset below run even when a check fails.
    EXPECT_EQ(TimeZone::defaultTimeZone().name(), "Asia/Tokyo");
    EXPECT_NE(TimeZone::defaultTimeZoneGeneration(), before);
    TimeZone::resetDefaultTimeZone();
    EXPECT_EQ(TimeZone::defaultTimeZone(), TimeZone::systemTimeZone());
}

}  // namespace
}  // namespace fnd
