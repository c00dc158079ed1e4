/*
 * Checks the formatter in both directions with its default form, then its output under other
 * options and another zone. Expected values are instants built in UTC or at a fixed offset, so the
 * machine's own zone plays no part.
 */
#include "platform/foundation/ISO8601DateFormatter.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/DateTesting.h"

namespace fnd {
namespace {

using testing::atOffset;
using testing::utc;

TEST(ISO8601DateFormatterTest, InternetDateTimeInGmtByDefault) {
    ISO8601DateFormatter formatter;
    EXPECT_EQ(formatter.timeZone().secondsFromGMT(utc(2024, 7, 1)), 0);
    // 14:05:09 at three hours ahead is 11:05:09 in GMT.
    EXPECT_EQ(formatter.stringFromDate(atOffset(3, 2024, 3, 10, 14, 5, 9)), "2024-03-10T11:05:09Z");

    const struct {
        const char* text;
        std::optional<Date> expected;
    } cases[] = {
        {"2024-03-10T11:05:09Z", utc(2024, 3, 10, 11, 5, 9)},
        {"2024-03-10T14:05:09+03:00", utc(2024, 3, 10, 11, 5, 9)},
        {"2024-12-31T23:59:59-05:00", utc(2025, 1, 1, 4, 59, 59)},
        {"2024-03-10", std::nullopt},
        {"2024-03-10T11:05:09", std::nullopt},
        {"not a date", std::nullopt},
    };
    // An offset is taken off to reach UTC: 23:59:59-05:00 is five hours later there, 04:59:59 in
    // the next year. A text without its time or its zone is refused, as the whole pattern must
    // match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatter.dateFromString(c.text), c.expected);
    }
}

TEST(ISO8601DateFormatterTest, OptionsShapeTheForm) {
    ISO8601DateFormatter formatter;
    // The half second appears as .500 only with fractional seconds on; the other forms drop it.
    const Date date(utc(2024, 3, 10, 11, 5, 9).timeIntervalSince1970() + 0.5);
    const struct {
        uint64_t options;
        const char* expected;
    } cases[] = {
        {ISO8601DateFormatter::WithInternetDateTime | ISO8601DateFormatter::WithFractionalSeconds,
         "2024-03-10T11:05:09.500Z"},
        {ISO8601DateFormatter::WithFullDate, "2024-03-10"},
        {ISO8601DateFormatter::WithYear | ISO8601DateFormatter::WithMonth |
             ISO8601DateFormatter::WithDay,
         "20240310"},
        {ISO8601DateFormatter::WithInternetDateTime |
             ISO8601DateFormatter::WithSpaceBetweenDateAndTime,
         "2024-03-10 11:05:09Z"},
    };
    for (const auto& c : cases) {
        // One formatter serves all cases, so each change of options must replace the format built
        // for the case before.
        formatter.setFormatOptions(c.options);
        EXPECT_EQ(formatter.stringFromDate(date), c.expected);
    }
    formatter.setFormatOptions(ISO8601DateFormatter::WithInternetDateTime);
    formatter.setTimeZone(*TimeZone::timeZoneWithName("Asia/Kolkata"));
    // 11:05:09 plus 5:30 is 16:35:09, and the options set before the zone still apply.
    EXPECT_EQ(formatter.stringFromDate(date), "2024-03-10T16:35:09+05:30");
}

}  // namespace
}  // namespace fnd
