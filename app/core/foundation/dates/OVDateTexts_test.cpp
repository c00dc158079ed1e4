#include "app/core/foundation/dates/OVDateTexts.h"

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/testing/DatesTest.h"
#include "platform/foundation/TimeZoneSpan.h"

namespace orv {
namespace {

using fnd::Date;
using testing::atOffset;
using testing::cest;
using testing::utc;

class RecordingFormatters final : public FormattersService {
public:
    std::vector<std::string> monthsArray() const override {
        return {"January", "February", "March",     "April",   "May",      "June",
                "July",    "August",   "September", "October", "November", "December"};
    }
    std::string stringFromBeginDate(Date, Date, double width) const override {
        lastWidth = width;
        return "fitted period";
    }
    mutable double lastWidth = 0;
};

class OVDateTextsTest : public testing::DatesTest {
protected:
    OVDateTextsTest() { setZone("Europe/Moscow"); }  // UTC+3 all year
};

TEST_F(OVDateTextsTest, MachineTextIsFixedWhateverTheLanguage) {
    setPlatformLocale("ar_EG");
    setAppLocale("de_DE");
    const Date date = atOffset(3, 2024, 3, 10, 14, 5, 9);
    EXPECT_EQ(OVDateTexts::description(date), "2024-03-10 14:05:09 +0300");
    EXPECT_EQ(OVDateTexts::dateWithString("2024-03-10 14:05:09 +0300"), date);
    // The zone in the text decides the instant.
    EXPECT_EQ(OVDateTexts::dateWithString("2024-03-10 14:05:09 -0500"),
              atOffset(-5, 2024, 3, 10, 14, 5, 9));
    setZone("America/New_York");
    EXPECT_EQ(OVDateTexts::description(date), "2024-03-10 07:05:09 -0400");
}

TEST_F(OVDateTextsTest, DateWithStringChoosesItsFormByLength) {
    const struct {
        const char* text;
        std::optional<Date> expected;
    } cases[] = {
        {"20240310_140509", atOffset(3, 2024, 3, 10, 14, 5, 9)},
        {"2024-03-10 02:05:09 PM +0300", atOffset(3, 2024, 3, 10, 14, 5, 9)},
        {"2024-03-10 14:05:09 +0300xx", std::nullopt},  // 27 characters that do not fit
        {"2024-03-10 14:05:09 +03:00", std::nullopt},   // 26 characters
        {"20240310-140509", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVDateTexts::dateWithString(c.text), c.expected);
    }
}

TEST_F(OVDateTextsTest, OfxDatesChooseThePatternByLength) {
    const struct {
        const char* text;
        std::optional<Date> expected;
    } cases[] = {
        {"20240310", atOffset(3, 2024, 3, 10)},
        {"24.03.10", atOffset(3, 2024, 3, 10)},
        {"2024-03-10", atOffset(3, 2024, 3, 10)},
        {"20240310143000", atOffset(3, 2024, 3, 10, 14, 30)},
        {"20240310143000.000", atOffset(3, 2024, 3, 10, 14, 30)},
        // The zone in brackets is dropped: the time is read in the default zone.
        {"20240310143000.000[-5:EST]", atOffset(3, 2024, 3, 10, 14, 30)},
        {"20240310[0:GMT]", atOffset(3, 2024, 3, 10)},
        {"03/10/2024 14:30:00", atOffset(3, 2024, 3, 10, 14, 30)},
        // Without brackets, the three characters before the last name the zone.
        {"20240310143000.000(-5:EST)", atOffset(-5, 2024, 3, 10, 14, 30)},
        {"2024", std::nullopt},
        {"2024031", std::nullopt},
        {"2024-13-10", std::nullopt},
        {"[20240310]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OVDateTexts::parseOfxDate(c.text), c.expected);
    }
}

// Words of a memo are tried as dates: one without a digit is refused before the formatter,
// which refuses it under every form too.
TEST_F(OVDateTextsTest, OfxDatesRefuseWordsWithoutDigitsAsTheFormatterDoes) {
    const char* const words[] = {"Purchase", "MARKETAB", "yy.MM.dd", "Restaurant", "----------",
                                 "SupermarketsAB", "Transfer.Payments.", "January/March/Year",
                                 "ABCDEFGHIJKLMNOPQRSTU", "Monthly.Card.Payment(GMT)X"};
    const char* const patterns[] = {"yy.MM.dd",           "yyyyMMdd",          "yyyy-MM-dd",
                                    "yyyyMMddHHmmss",     "yyyyMMddHHmmss.SSS",
                                    "MM/dd/yyyy HH:mm:ss", "yyyyMMddHHmmss.SSSzzz"};
    for (const char* word : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(OVDateTexts::parseOfxDate(word), std::nullopt);
        for (const char* pattern : patterns) {
            SCOPED_TRACE(pattern);
            EXPECT_EQ(OVDateFormatters::ofxDateFormatterWithFormat(pattern)->dateFromString(word),
                      std::nullopt);
        }
    }
    // A digit anywhere leaves the answer to the formatter.
    EXPECT_EQ(OVDateTexts::parseOfxDate("24.03.10"), atOffset(3, 2024, 3, 10));
}

// The strict forms are worked out by arithmetic where the local time is far from a change of
// the zone's offset; whatever reads them, the instant must be the formatter's, in every zone
// (half-hour and quarter-hour offsets, a half-hour change, a day skipped, changes at midnight).
TEST_F(OVDateTextsTest, StrictOfxDatesReadByArithmeticAsTheFormatterReadsThem) {
    const char* const zones[] = {"UTC",
                                 "Europe/Berlin",
                                 "America/New_York",
                                 "Europe/London",
                                 "Asia/Kolkata",
                                 "Asia/Kathmandu",
                                 "Australia/Lord_Howe",
                                 "Pacific/Apia",
                                 "Pacific/Chatham",
                                 "America/St_Johns",
                                 "America/Santiago",
                                 "America/Sao_Paulo",
                                 "Africa/Casablanca",
                                 "Asia/Tehran"};
    std::vector<std::string> texts = {
        "15830101",           "15821231",           "99991231",           "99991231235959",
        "00000101",           "19700101",           "19691231235959",     "20000229",
        "19000229",           "20230229",           "20240229",           "20240230",
        "20241301",           "20240001",           "20240100",           "20240431",
        "20240310240000",     "20240310126000",     "20240310125960",     "20240310125959.999",
        "20240310125959.000", "20240310125959,123", "20240310125959.12x", "2024031012595",
        "20111229120000",     "20111230120000",     "20111231000000",     "20111228235959"};
    // Every day of 2024 at times around the usual hours of change, and a spread of years.
    for (int day = 0; day < 366; ++day) {
        const auto [year, month, dayOfMonth] = [&] {
            const Date date(1704067200.0 + day * 86400.0);
            const std::string key = OVDateTexts::GMTDateString(date);
            return std::tuple(key.substr(0, 4), key.substr(4, 2), key.substr(6, 2));
        }();
        for (const char* time : {"000000", "023000", "120000"}) {
            texts.push_back(year + month + dayOfMonth + time);
        }
        if (day % 7 == 0) {
            texts.push_back(year + month + dayOfMonth);
            texts.push_back(year + month + dayOfMonth + "013000.250");
        }
    }
    for (int year = 1583; year <= 9999; year += 97) {
        texts.push_back(std::to_string(year) + "0615083015");
        texts.push_back(std::to_string(year) + "1231");
    }
    const auto formatterPattern = [](const std::string& text) {
        return text.size() == 8    ? "yyyyMMdd"
               : text.size() == 14 ? "yyyyMMddHHmmss"
                                   : "yyyyMMddHHmmss.SSS";
    };
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        setZone(zone);
        size_t plainlyRead = 0;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            const auto expected =
                OVDateFormatters::ofxDateFormatterWithFormat(formatterPattern(text))
                    ->dateFromString(text);
            const auto plain = OVDateTexts::plainOfxDate(text);
            if (plain) {
                ++plainlyRead;
                ASSERT_EQ(plain, expected);
            } else if (expected && text.size() >= 8 && text.substr(0, 4) >= "1583") {
                // Left to the formatter only next to a change of offset.
                const auto span = fnd::timeZoneSpan(fnd::TimeZone::defaultTimeZone(), *expected);
                ASSERT_TRUE(span);
                const double at = expected->timeIntervalSince1970();
                EXPECT_TRUE((span->since && at - span->since->timeIntervalSince1970() < 172800) ||
                            (span->until && span->until->timeIntervalSince1970() - at < 172800));
            }
            ASSERT_EQ(OVDateTexts::parseOfxDate(text), expected);
        }
        // Far from any change, the arithmetic takes the text.
        EXPECT_TRUE(OVDateTexts::plainOfxDate("20240115120000").has_value());
        EXPECT_TRUE(OVDateTexts::plainOfxDate("20240715120000.500").has_value());
        EXPECT_GT(plainlyRead, texts.size() * 3 / 4);
    }
    // Next to a change the formatter decides: Berlin's spring gap and autumn repeat of 2024.
    setZone("Europe/Berlin");
    EXPECT_EQ(OVDateTexts::plainOfxDate("20240331023000"), std::nullopt);
    EXPECT_EQ(OVDateTexts::plainOfxDate("20241027023000"), std::nullopt);
    EXPECT_EQ(OVDateTexts::plainOfxDate("20240401120000"), std::nullopt);
    EXPECT_EQ(OVDateTexts::parseOfxDate("20240331033000"), cest(2024, 3, 31, 3, 30));
}

TEST_F(OVDateTextsTest, CsvDatesFallBackToTheShortDateStyle) {
    EXPECT_EQ(OVDateTexts::parseCsvDate("3/10/24"), atOffset(3, 2024, 3, 10));
    EXPECT_EQ(OVDateTexts::parseCsvDate("20240310"), atOffset(3, 2024, 3, 10));
    // An OFX form wins over the user's style: eight characters with dots are
    // year, month and day.
    EXPECT_EQ(OVDateTexts::parseCsvDate("10.03.24"), atOffset(3, 2010, 3, 24));
    EXPECT_EQ(OVDateTexts::parseCsvDate("10.3.24"), std::nullopt);
    setAppLocale("de_DE");
    EXPECT_EQ(OVDateTexts::parseCsvDate("10.3.24"), atOffset(3, 2024, 3, 10));
    EXPECT_EQ(OVDateTexts::parseCsvDate("10.3.24[x]"), atOffset(3, 2024, 3, 10));
    EXPECT_EQ(OVDateTexts::parseCsvDate("yesterday"), std::nullopt);
    EXPECT_EQ(OVDateTexts::parseCsvDate("10.03.2024 12:00:00"), std::nullopt);  // too long
}

// The day key is worked out without the formatter where the formatter's calendar is
// Gregorian; it must give the formatter's text everywhere, the zone of the device aside.
TEST_F(OVDateTextsTest, DayKeyIsTheUtcFormattersText) {
    const auto formatted = [](Date date) {
        return OVDateFormatters::utcDateFormatterDate()->stringFromDate(date);
    };
    const struct {
        double seconds;
        const char* key;
    } cases[] = {
        {0, "19700101"},
        {-0.001, "19691231"},                // a millisecond before the epoch
        {86399.9999, "19700101"},            // the last fraction of a day
        {86400, "19700102"},
        {951782400, "20000229"},             // a leap day of a century divisible by 400
        {-2203891200, "19000301"},           // 1900 has no 29 February
        {1709942400 + 86399, "20240309"},
        {-12212553600, "15830101"},          // the first day worked out directly
        {-12212553600 - 1, "15821231"},      // the formatter's own
        {-12219292800, "15821015"},          // the first Gregorian day
        {-12219292800 - 1, "15821004"},      // the last Julian one
        {253402300799, "99991231"},          // the last day worked out directly
        {253402300800, nullptr},             // a five-digit year: the formatter's
        {-62135596800, nullptr},             // a Julian year 1
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.seconds);
        if (row.key != nullptr) {
            EXPECT_EQ(OVDateTexts::GMTDateString(Date(row.seconds)), row.key);
        }
        EXPECT_EQ(OVDateTexts::GMTDateString(Date(row.seconds)), formatted(Date(row.seconds)));
    }
    // Every day of four centuries (leap rules included), at a time of day that moves.
    for (double day = -11000; day <= 135000; day += 1) {
        const Date date(day * 86400 + std::fmod(day * 3607.3, 86400));
        ASSERT_EQ(OVDateTexts::GMTDateString(date), formatted(date)) << day;
    }
}

TEST_F(OVDateTextsTest, DayKeysAndListTexts) {
    EXPECT_EQ(OVDateTexts::GMTDateString(atOffset(3, 2024, 3, 10, 1, 30)), "20240309");
    setNow(utc(2024, 6, 1));
    EXPECT_EQ(OVDateTexts::dateStringForTransactionsList(atOffset(3, 2024, 3, 10, 9)), "Mar 10");
    EXPECT_EQ(OVDateTexts::dateStringForTransactionsList(atOffset(3, 2024, 1, 1)), "Jan 1");
    EXPECT_EQ(OVDateTexts::dateStringForTransactionsList(atOffset(3, 2023, 12, 31, 23, 59, 59)),
              "Dec 31, 2023");
    setAppLocale("de_DE");
    EXPECT_EQ(OVDateTexts::dateStringForTransactionsList(atOffset(3, 2024, 3, 10, 9)), "Mär 10");
    // The short text stays in the platform's locale.
    EXPECT_EQ(OVDateTexts::toShortString(atOffset(3, 2024, 3, 10, 14, 5, 9)),
              "3/10/24, 2:05:09\u202fPM");
}

TEST_F(OVDateTextsTest, RangesNameSharedPartsOnce) {
    const struct {
        const char* locale;
        Date from;
        Date to;
        const char* expected;
    } cases[] = {
        {"en_US", atOffset(3, 2024, 3, 5), atOffset(3, 2024, 3, 12), "March 05 - 12, 2024"},
        {"en_US", atOffset(3, 2024, 3, 5), atOffset(3, 2024, 4, 12), "March 05 - April 12, 2024"},
        {"en_US", atOffset(3, 2024, 12, 5), atOffset(3, 2025, 1, 12),
         "December 05, 2024 - January 12, 2025"},
        {"en_US", atOffset(3, 2024, 3, 5, 8), atOffset(3, 2024, 3, 5, 20), "March 05, 2024"},
        {"de_DE", atOffset(3, 2024, 3, 5), atOffset(3, 2024, 3, 12), "05 - 12. März 2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        setAppLocale(c.locale);
        EXPECT_EQ(OVDateTexts::stringOfRangeFromDate(c.from, c.to), c.expected);
    }
}

TEST_F(OVDateTextsTest, TitlesOfDaysAndMonths) {
    EXPECT_EQ(
        OVDateTexts::calendarDateTitle(atOffset(3, 2024, 3, 10, 8), atOffset(3, 2024, 3, 10, 20)),
        "Mar 10, 2024");
    // Without an open profile's formatters a period has no fitted text.
    EXPECT_EQ(OVDateTexts::calendarDateTitle(atOffset(3, 2024, 3, 10), atOffset(3, 2024, 3, 12)),
              "");
    setAppLocale("de_DE");
    EXPECT_EQ(OVDateTexts::calendarMonthTitle(atOffset(3, 2024, 3, 10)), "März, 2024");

    auto formatters = std::make_shared<RecordingFormatters>();
    FormattersService::setShared(formatters);
    EXPECT_EQ(OVDateTexts::calendarDateTitle(atOffset(3, 2024, 3, 10), atOffset(3, 2024, 3, 12)),
              "fitted period");
    EXPECT_EQ(formatters->lastWidth, 200.0);
    EXPECT_EQ(OVDateTexts::calendarMonthTitle(atOffset(3, 2024, 12, 31, 23)), "December, 2024");
}

}  // namespace
}  // namespace orv
