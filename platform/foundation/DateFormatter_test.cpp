/*
 * Checks the formatter through its results: text written from fixed dates, dates parsed back,
 * patterns built from styles and templates, and symbol lists. Most tests pin locale and zone
 * through a shared helper, so the expected texts do not depend on the process defaults; two others
 * change those defaults on purpose and leave the formatter's own zone unset. The order of setter
 * calls matters throughout, since several tests check that a later setting takes effect on a
 * formatter that has already been used.
 */
#include "platform/foundation/DateFormatter.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/testing/DateTesting.h"

namespace fnd {
namespace {

using testing::atOffset;
using testing::utc;

// The zone name must be a known one, since the lookup result is dereferenced unchecked. Passing an
// empty pattern gives a formatter with pinned locale and zone, ready for styles or symbol lists.
std::shared_ptr<DateFormatter> formatter(const std::string& pattern, const char* locale = "en_US",
                                         const char* zone = "UTC") {
    auto f = std::make_shared<DateFormatter>();
    f->setLocale(Locale(locale));
    f->setTimeZone(*TimeZone::timeZoneWithName(zone));
    f->setDateFormat(pattern);
    return f;
}

TEST(DateFormatterTest, WritesPatternsWithLiteralCharacters) {
    // 14:05:09 at +3 is 11:05:09 UTC. The formatter's zone, Moscow, is also at +3, so the written
    // hour is 14 again.
    const Date date = atOffset(3, 2024, 3, 10, 14, 5, 9);
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss ZZ", "2024-03-10 14:05:09 +0300"},
        {"yyyyMMdd_HHmmss", "20240310_140509"},
        {"'Day' d", "Day 10"},
        {"%@ - %@ MMMM", "%@ - %@ March"},
        {"hh:mm a", "02:05 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter(c.pattern, "en_US", "Europe/Moscow")->stringFromDate(date), c.expected);
    }
    // An empty pattern writes nothing; it does not fall back to a default style.
    EXPECT_EQ(formatter("")->stringFromDate(date), "");
}

TEST(DateFormatterTest, ParsingGivesNoneUnlessTheWholeTextFits) {
    // Fields absent from the pattern take their first value, so "yy" alone gives 1 January.
    // Two-digit years fall in 1950 to 2049, hence the pair 49 and 50. A zone in the text wins over
    // the formatter's UTC: 14:30 EST is 19:30 UTC. 30 February is refused, not rolled into March.
    // The quarter second is exact in binary, so comparing with equality holds.
    const struct {
        const char* pattern;
        const char* text;
        std::optional<Date> expected;
    } cases[] = {
        {"yyyyMMdd", "20240310", utc(2024, 3, 10)},
        {"yyyyMMddHHmmss.SSS", "20240310143000.250",
         Date(utc(2024, 3, 10, 14, 30).timeIntervalSince1970() + 0.25)},
        {"MM/dd/yyyy HH:mm:ss", "03/10/2024 14:30:00", utc(2024, 3, 10, 14, 30)},
        {"yyyy-MM-dd HH:mm:ss ZZ", "2024-03-10 14:05:09 +0300", atOffset(3, 2024, 3, 10, 14, 5, 9)},
        {"yy.MM.dd", "24.03.10", utc(2024, 3, 10)},
        {"yy", "49", utc(2049, 1, 1)},
        {"yy", "50", utc(1950, 1, 1)},
        {"yyyyMMddHHmmss.SSSzzz", "20240310143000.000EST", atOffset(-5, 2024, 3, 10, 14, 30)},
        {"yyyy-MM-dd", "2024-03-10x", std::nullopt},
        {"yyyy-MM-dd", "2024-02-30", std::nullopt},
        {"yyyy-MM-dd", "March", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"", "2024", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(formatter(c.pattern)->dateFromString(c.text), c.expected);
    }
}

TEST(DateFormatterTest, StylesAndTemplatesGiveTheLocalesPatterns) {
    const Date date = utc(2024, 3, 10, 14, 5, 9);
    const struct {
        const char* locale;
        DateFormatterStyle dateStyle;
        DateFormatterStyle timeStyle;
        const char* expected;
    } styles[] = {
        {"en_US", DateFormatterStyle::Short, DateFormatterStyle::None, "3/10/24"},
        {"en_US", DateFormatterStyle::Medium, DateFormatterStyle::None, "Mar 10, 2024"},
        {"en_US", DateFormatterStyle::Long, DateFormatterStyle::None, "March 10, 2024"},
        {"en_GB", DateFormatterStyle::Short, DateFormatterStyle::None, "10/03/2024"},
        {"de_DE", DateFormatterStyle::Short, DateFormatterStyle::None, "10.03.24"},
        {"de_DE", DateFormatterStyle::None, DateFormatterStyle::Short, "14:05"},
    };
    for (const auto& c : styles) {
        SCOPED_TRACE(c.locale);
        // The formatter starts as en_US and gets its real locale after the styles, so each case
        // also checks that a style's pattern is looked up again when the locale changes.
        auto f = formatter("");
        f->setDateStyle(c.dateStyle);
        f->setTimeStyle(c.timeStyle);
        f->setLocale(Locale(c.locale));
        EXPECT_EQ(f->stringFromDate(date), c.expected);
    }
    auto shortStyle = formatter("");
    shortStyle->setDateStyle(DateFormatterStyle::Short);
    EXPECT_EQ(shortStyle->dateFormat(), "M/d/yy");
    // The pattern made by a style parses too; with no time fields the result is midnight in the
    // formatter's zone, here UTC.
    EXPECT_EQ(shortStyle->dateFromString("3/10/24"), utc(2024, 3, 10));

    const struct {
        const char* tmpl;
        const char* locale;
        const char* expected;
    } templates[] = {
        {"yMMMM", "en_US", "March 2024"},
        {"yMMMM", "de_DE", "März 2024"},
        {"yMMM", "en_US", "Mar 2024"},
        {"MMM", "en_US", "Mar"},
        {"d", "en_US", "10"},
        {"dd MMMM yyyy", "en_US", "March 10, 2024"},
    };
    // The template only names the fields. Order and punctuation come from the locale: "dd MMMM
    // yyyy" in en_US gives "March 10, 2024", with the month first.
    for (const auto& c : templates) {
        SCOPED_TRACE(c.tmpl);
        auto f =
            formatter(DateFormatter::dateFormatFromTemplate(c.tmpl, 0, Locale(c.locale)), c.locale);
        EXPECT_EQ(f->stringFromDate(date), c.expected);
    }
}

// Setting the pattern in use again keeps the built formatter, and nothing else it was told
// since is lost: a changed locale or zone, or styles left for a pattern with the same text.
TEST(DateFormatterTest, TheSamePatternSetAgainKeepsLaterSettings) {
    // Late in the day on purpose: 22:05 UTC is 01:05 on the 11th in Moscow, so a zone change shows
    // in both the day and the hour.
    const Date date = utc(2024, 3, 10, 22, 5);
    auto f = formatter("d MMMM HH:mm");
    EXPECT_EQ(f->stringFromDate(date), "10 March 22:05");
    f->setDateFormat("d MMMM HH:mm");
    EXPECT_EQ(f->stringFromDate(date), "10 March 22:05");
    f->setLocale(Locale("de_DE"));
    f->setDateFormat("d MMMM HH:mm");
    EXPECT_EQ(f->stringFromDate(date), "10 März 22:05");
    f->setTimeZone(*TimeZone::timeZoneWithName("Europe/Moscow"));
    f->setDateFormat("d MMMM HH:mm");
    EXPECT_EQ(f->stringFromDate(date), "11 März 01:05");
    // The pattern has no year, so parsing falls back to 1970; 01:05 on 11 March in Moscow is 22:05
    // UTC the day before.
    EXPECT_EQ(f->dateFromString("11 März 01:05"), utc(1970, 3, 10, 22, 5));

    // Styles build their own pattern: setting that text as a pattern still leaves the styles.
    auto styled = formatter("");
    styled->setDateStyle(DateFormatterStyle::Short);
    ASSERT_EQ(styled->dateFormat(), "M/d/yy");
    styled->setDateFormat("M/d/yy");
    EXPECT_EQ(styled->dateStyle(), DateFormatterStyle::None);
    EXPECT_EQ(styled->stringFromDate(date), "3/10/24");
    // A different pattern must now take effect, which shows that no style is still deciding the
    // output.
    styled->setDateFormat("yyyy");
    EXPECT_EQ(styled->stringFromDate(date), "2024");
}

TEST(DateFormatterTest, UnsetLocaleAndZoneFollowTheProcessDefaults) {
    testing::DateEnvironment environment("Europe/Berlin", "en_US");
    DateFormatter f;
    f.setLocalizedDateFormatFromTemplate("yMMMM");
    EXPECT_EQ(f.locale().localeIdentifier(), "en_US");
    // 23:30 UTC on 29 February is 00:30 on 1 March in Berlin, so the month itself tells which zone
    // was used.
    EXPECT_EQ(f.stringFromDate(utc(2024, 2, 29, 23, 30)), "March 2024");
    EXPECT_EQ(DateFormatter::localizedStringFromDate(
                  utc(2024, 3, 10, 23, 30), DateFormatterStyle::Short, DateFormatterStyle::None),
              "3/11/24");
    // In New York the same instant is 18:30 on 29 February, so a formatter still holding the
    // Berlin zone would write March.
    environment.setZone("America/New_York");
    environment.setLocale("de_DE");
    // The pattern was made for English; the month names follow the locale.
    EXPECT_EQ(f.stringFromDate(utc(2024, 2, 29, 23, 30)), "Februar 2024");
    // Noon UTC is the 10th in both zones, so this call checks only the locale. The next one, at
    // 23:30 UTC, would give the 11th in Berlin.
    EXPECT_EQ(DateFormatter::localizedStringFromDate(
                  utc(2024, 3, 10, 12), DateFormatterStyle::Short, DateFormatterStyle::None),
              "10.03.24");
    // The same styles again: the zone's change shows too.
    EXPECT_EQ(DateFormatter::localizedStringFromDate(
                  utc(2024, 3, 10, 23, 30), DateFormatterStyle::Short, DateFormatterStyle::None),
              "10.03.24");
}

// Handing a formatter the locale it has before each use, as the per-thread formatters are
// handed theirs, keeps what it follows: the process's zone when it has none of its own, and a
// later change of locale.
TEST(DateFormatterTest, TheSameLocaleSetAgainKeepsFollowingTheZoneAndLaterLocales) {
    testing::DateEnvironment environment("Europe/Berlin", "en_US");
    DateFormatter f;
    f.setDateFormat("d MMMM HH:mm");
    f.setLocale(Locale("en_US"));
    EXPECT_EQ(f.stringFromDate(utc(2024, 3, 10, 12)), "10 March 13:00");
    environment.setZone("America/New_York");
    f.setLocale(Locale("en_US"));
    // New York went to summer time that morning, so noon UTC is 08:00 there, not 07:00.
    EXPECT_EQ(f.stringFromDate(utc(2024, 3, 10, 12)), "10 March 08:00");
    f.setLocale(Locale("de_DE"));
    EXPECT_EQ(f.stringFromDate(utc(2024, 3, 10, 12)), "10 März 08:00");
    f.setLocale(Locale("de_DE"));
    EXPECT_EQ(f.locale().localeIdentifier(), "de_DE");
    EXPECT_EQ(f.stringFromDate(utc(2024, 3, 10, 12)), "10 März 08:00");
}

TEST(DateFormatterTest, StandAloneSymbolsDifferFromFormatSymbols) {
    auto english = formatter("", "en_US");
    EXPECT_EQ(english->shortStandaloneWeekdaySymbols(),
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(english->standaloneMonthSymbols().size(), 12u);
    EXPECT_EQ(english->shortMonthSymbols().front(), "Jan");
    auto russian = formatter("", "ru_RU");
    EXPECT_EQ(russian->standaloneMonthSymbols().front(), "январь");
    // Russian uses the genitive for a month beside a day number and the nominative for a month
    // alone, so mixing up the two lists would show here.
    EXPECT_EQ(russian->monthSymbols().front(), "января");
}

TEST(DateFormatterTest, OneFormatterServesSeveralThreads) {
    auto f = formatter("yyyy-MM-dd HH:mm:ss");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value because it changes while the threads run; the
        // formatter and the counter are shared by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Days stop at 28 so that every month has them. For t = 3 and i = 199 this is
                // 2023-08-04 07:00.
                const Date date = utc(2020 + t, 1 + i % 12, 1 + i % 28, i % 24);
                // The pattern holds every field down to the second and the zone is UTC, so the
                // round trip is exact. A failed parse is an empty optional, which differs from the
                // date and counts as a failure.
                if (f->dateFromString(f->stringFromDate(date)) != date)
                    ++failures;
            }
        });
    }
    // Joining comes before reading the counter and before the captured locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace fnd
