/*
 * Checks the formatter caches by identity and by output. Pointer comparisons show which calls
 * share one object, within a thread, between threads and across the process, and formatted strings
 * show when a language or zone change takes effect. The order inside a test matters, because
 * asking for a formatter again may update the very object an earlier line still holds.
 */
#include "app/core/foundation/dates/OVDateFormatters.h"

#include <thread>

#include "app/core/foundation/dates/OVISO8601Formatter.h"
#include "app/core/foundation/dates/testing/DatesTest.h"
#include "platform/foundation/ThreadDictionary.h"

namespace orv {
namespace {

using fnd::Date;
using testing::atOffset;
using testing::utc;

class OVDateFormattersTest : public testing::DatesTest {};

TEST_F(OVDateFormattersTest, FormattersAreCachedPerThreadUnderFixedKeys) {
    auto first = OVDateFormatters::dateFormatterShortDate();
    EXPECT_EQ(OVDateFormatters::dateFormatterShortDate(), first);
    EXPECT_TRUE(fnd::currentThreadDictionary().count("Orvane_dateFormatterShortDate"));
    // Has to come before the first request for this pattern, which creates the entry checked
    // further down.
    EXPECT_TRUE(fnd::currentThreadDictionary().count("Orvane_dateFormatter_yyyy") == 0);
    auto byPattern = OVDateFormatters::dateFormatterWithFormat("yyyy");
    EXPECT_EQ(OVDateFormatters::dateFormatterWithFormat("yyyy"), byPattern);
    // Same pattern, other key prefix, hence another object.
    EXPECT_NE(OVDateFormatters::systemDateFormatterWithFormat("yyyy"), byPattern);
    EXPECT_TRUE(fnd::currentThreadDictionary().count("Orvane_dateFormatter_yyyy"));

    std::shared_ptr<fnd::DateFormatter> other;
    // Joined before `other` is read, so there is no race. Both pointers are held at the
    // comparison, which rules out one address being reused for two formatters.
    std::thread([&] { other = OVDateFormatters::dateFormatterShortDate(); }).join();
    EXPECT_NE(other, first);
}

TEST_F(OVDateFormattersTest, LanguageChangeReachesFormattersAtTheirNextUse) {
    const Date march = utc(2024, 3, 10, 12);
    auto shortDate = OVDateFormatters::dateFormatterShortDate();
    auto monthYear = OVDateFormatters::dateFormatterOnlyMonthAndYear();
    EXPECT_EQ(monthYear->stringFromDate(march), "March 2024");
    // Asked again in the same locale, a template formatter is returned untouched.
    EXPECT_EQ(OVDateFormatters::dateFormatterOnlyMonthAndYear(), monthYear);
    // The template "yMMMM" has become the English pattern "MMMM y".
    EXPECT_EQ(monthYear->dateFormat(), "MMMM y");

    setAppLocale("de_DE");
    // Must precede the next dateFormatterShortDate call, which sets the German locale on this same
    // object.
    EXPECT_EQ(shortDate->stringFromDate(march), "3/10/24");  // not asked again yet
    EXPECT_EQ(OVDateFormatters::dateFormatterOnlyMonthAndYear()->stringFromDate(march),
              "März 2024");
    EXPECT_EQ(OVDateFormatters::dateFormatterShortDate()->stringFromDate(march), "10.03.24");
    EXPECT_EQ(OVDateFormatters::dateFormatterOnlyMonth()->stringFromDate(march), "Mär");
    EXPECT_EQ(OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(march),
              "März 2024");
    EXPECT_EQ(OVDateFormatters::systemDateFormatterOnlyDay()->stringFromDate(march), "10");
    // The month stays in front because the pattern is fixed as "MMM d"; only the month's name is
    // German.
    EXPECT_EQ(OVDateFormatters::systemDateFormatterOnlyDayAndMonth()->stringFromDate(march),
              "März 10");
    EXPECT_EQ(OVDateFormatters::dateFormatterLongDateNoTime()->stringFromDate(march),
              "10. März 2024");
}

TEST_F(OVDateFormattersTest, StyleFormattersUseTheirStyles) {
    setZone("UTC");
    // With the zone set to UTC, 14:05:09 shows as 2:05 in the short time style and as 2:05:09 in
    // the medium one. The expected texts have a narrow no-break space (U+202F) before PM, not a
    // plain space.
    const Date date = utc(2024, 3, 10, 14, 5, 9);
    const struct {
        OVDateFormatters::Formatter formatter;
        const char* expected;
    } cases[] = {
        {OVDateFormatters::dateFormatterShortDateShortTime(), "3/10/24, 2:05\u202fPM"},
        {OVDateFormatters::dateFormatterShortDateMediumTime(), "3/10/24, 2:05:09\u202fPM"},
        {OVDateFormatters::dateFormatterShortTime(), "2:05\u202fPM"},
        {OVDateFormatters::dateFormatterMediumDateTime(), "Mar 10, 2024, 2:05:09\u202fPM"},
        {OVDateFormatters::dateFormatterMediumDate(), "Mar 10, 2024"},
        {OVDateFormatters::dateFormatterMediumDateShortTime(), "Mar 10, 2024, 2:05\u202fPM"},
        {OVDateFormatters::dateFormatterLongDateShortTime(), "March 10, 2024 at 2:05\u202fPM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.formatter->stringFromDate(date), c.expected);
}

TEST_F(OVDateFormattersTest, FixedFormattersKeepTheirLocaleAndZone) {
    setAppLocale("de_DE");
    auto ofx = OVDateFormatters::ofxDateFormatter();
    // Set by the caller, as the formatter comes without a pattern. The second request returns the
    // same object with this pattern still on it.
    ofx->setDateFormat("yyyyMMdd");
    auto again = OVDateFormatters::ofxDateFormatter();
    EXPECT_EQ(again, ofx);
    EXPECT_EQ(again->dateFormat(), "yyyyMMdd");
    // Created as "en-US" but read back with an underscore; the German app locale has no effect.
    EXPECT_EQ(again->locale().localeIdentifier(), "en_US");

    setZone("Europe/Moscow");
    // 01:00 at +03:00 is 22:00 UTC on the day before, so the UTC key names 9 March although Moscow
    // already has the 10th.
    EXPECT_EQ(OVDateFormatters::utcDateFormatterDate()->stringFromDate(atOffset(3, 2024, 3, 10, 1)),
              "20240309");
    // This formatter sets no zone of its own, so the Moscow wall-clock time is written.
    EXPECT_EQ(OVDateFormatters::attachmentFileDateFormatter()->stringFromDate(
                  atOffset(3, 2024, 3, 10, 1, 2, 3)),
              "20240310_010203");
}

TEST_F(OVDateFormattersTest, ProcessWideFormattersAreSharedAndWriteUtc) {
    setZone("Europe/Moscow");
    // 00:30 on 1 March at +03:00 is 21:30 UTC on 29 February 2024, so a formatter using the local
    // zone would show a different day.
    const Date date = atOffset(3, 2024, 3, 1, 0, 30);
    EXPECT_EQ(OVDateFormatters::yyyyMMdd()->stringFromDate(date), "2024-02-29");
    EXPECT_EQ(OVDateFormatters::plaidDateFormatter()->stringFromDate(date), "2024-02-29");
    EXPECT_EQ(OVDateFormatters::time()->stringFromDate(date), "21:30:00");
    EXPECT_EQ(OVDateFormatters::plaidDatetimeFormatter()->stringFromDate(date),
              "2024-02-29T21:30:00Z");
    EXPECT_EQ(OVDateFormatters::plaidDatetimeFormatter()->dateFromString("2024-02-29T21:30:00Z"),
              date);
    EXPECT_EQ(OVISO8601Formatter::formatter()->stringFromDate(date), "2024-02-29T21:30:00Z");
    // The offset in the text is honoured while parsing: +03:00 leads back to the same instant.
    EXPECT_EQ(OVISO8601Formatter::formatter()->dateFromString("2024-03-01T00:30:00+03:00"), date);

    std::shared_ptr<fnd::DateFormatter> fromThread;
    // Unlike the per-thread formatters, another thread gets the identical object.
    std::thread([&] { fromThread = OVDateFormatters::yyyyMMdd(); }).join();
    EXPECT_EQ(fromThread, OVDateFormatters::yyyyMMdd());
}

TEST_F(OVDateFormattersTest, WeekdaySymbolsFollowTheFormatterLocale) {
    EXPECT_EQ(OVDateFormatters::shortWeekDaySymbolsCurrentLocale(),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    setAppLocale("fr_FR");
    const auto french = OVDateFormatters::shortWeekDaySymbolsCurrentLocale();
    ASSERT_EQ(french.size(), 7u);
    EXPECT_EQ(french.front(), "dim.");
    // The locale is unchanged since the call before, so this one is answered from the stored list.
    EXPECT_EQ(OVDateFormatters::shortWeekDaySymbolsCurrentLocale(), french);
}

}  // namespace
}  // namespace orv
