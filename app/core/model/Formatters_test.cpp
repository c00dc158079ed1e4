/*
 * Checks the profile's date, range and amount texts against literal expected strings. The fixture
 * fixes what those strings depend on, namely the time zone, the app locale and the text measurer,
 * so a width in points converts to a character count. The range tests walk from whole months and
 * years to arbitrary ranges and then to ranges of a known filter period. The amount tests feed one
 * text, at times with other texts of its column, and expect a single decimal separator in the
 * formatter locale. The last two tests use one object from several threads and reach it through
 * the forwarder once a profile is open. Shared hooks, providers and normalisers that a test
 * replaces are reset at its end.
 */
#include "app/core/model/Formatters.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVAmountTextNormalizer.h"
#include "app/core/foundation/text/OVNumberParsing.h"
#include "app/core/model/OpenProfileFormatters.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace orv {
namespace {

using fnd::Date;
using testing::cest;
using testing::cet;

// Berlin, en_US, and a measurer in which every character of the 17-point system font is 8.5
// points wide.
class FormattersTest : public testing::DatesTest {
protected:
    // The measurer is process-wide, so the current one is saved in the initialiser list, before
    // the body replaces it.
    FormattersTest() : previousMeasurer_(fnd::TextMeasurer::shared()) {
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
        setAppLocale("en_US");
    }
    // Members outlive the destructor body, so the saved measurer is still there to be put back.
    ~FormattersTest() override { fnd::TextMeasurer::setShared(previousMeasurer_); }

    // Width of that many characters under the fixed measurer: widthOf(10) is 85 points, exactly
    // enough for "March 2024".
    static double widthOf(size_t characters) { return double(characters) * 8.5; }

    // Built before the constructor body sets the locale, and some tests switch the locale again
    // later, so the object has to follow the locale as it changes.
    Formatters formatters;

private:
    std::shared_ptr<const fnd::TextMeasurer> previousMeasurer_;
};

TEST_F(FormattersTest, AWholeMonthShowsItsNameWhileItFits) {
    // March 2024 ends an hour short: the clocks go forward on the 31st.
    const Date begin = cet(2024, 3, 1);
    // The last second of March already lies in summer time, hence cest here and cet for the begin.
    // Midnight of the 31st still precedes the change and is written with cet below.
    const Date end = cest(2024, 3, 31, 23, 59, 59);
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, 320), "March 2024");
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, widthOf(10)), "March 2024");
    // 76.5 points are too few for the 85 of "March 2024" but enough for the 68 of "Mar 2024". At
    // 59.5 points the year goes too and "Mar" remains.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, widthOf(9)), "Mar 2024");
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, widthOf(7)), "Mar");
    // An end at midnight of the last day counts as well; any other end does not.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, cet(2024, 3, 31), 320), "March 2024");
    // Noon of the last day is neither its midnight nor its last second, so the range is not a
    // whole month and both dates appear.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, cest(2024, 3, 31, 12), 320),
              "Mar 1, 2024 - Mar 31, 2024");
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 1, 0, 0, 1), end, 320),
              "Mar 1, 2024 - Mar 31, 2024");
}

TEST_F(FormattersTest, AWholeYearShowsTheYear) {
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 1, 1), cet(2024, 12, 31, 23, 59, 59), 320),
              "2024");
    // Ten points are less than the 34 that "2024" takes: the year has no shorter form and is
    // returned whatever the width.
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 1, 1), cet(2024, 12, 31), 10), "2024");
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 1, 1), cet(2024, 12, 30), 320),
              "Jan 1, 2024 - Dec 30, 2024");
}

TEST_F(FormattersTest, OtherRangesShowBothDates) {
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 3), cet(2024, 3, 17), 260),
              "Mar 3, 2024 - Mar 17, 2024");
    // The limit is exclusive, so exactly 250 gives short dates. It is a fixed limit and not a
    // measurement: the 26 characters of the medium text would take only 221 points.
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 3), cet(2024, 3, 17), 250),
              "3/3/24 - 3/17/24");
    // One day: the full date while it fits.
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 3), cet(2024, 3, 3, 23), 320),
              "Sunday, March 3, 2024");
    // "Sunday, March 3, 2024" has 21 characters, 178.5 points, and 170 are offered, so the single
    // day falls back to the short date.
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 3), cet(2024, 3, 3, 23), widthOf(20)),
              "3/3/24");
    EXPECT_EQ(formatters.stringFromBeginDate(std::nullopt, cet(2024, 3, 3), 320), "");
    EXPECT_EQ(formatters.stringFromBeginDate(cet(2024, 3, 3), std::nullopt, 320), "");
}

TEST_F(FormattersTest, RangesOfAFilterPeriod) {
    const Date begin = cet(2024, 3, 1);
    const Date end = cest(2024, 3, 31, 23, 59, 59);
    // The begin is March 1, yet the text is the year: with a given period the range is not checked
    // for being whole, and the year comes from the end date.
    EXPECT_EQ(
        formatters.stringFromBeginDate(begin, cet(2024, 12, 31, 23, 59, 59), Formatters::Year, 0),
        "2024");
    // Width 0 does not shorten the month here, unlike in the overload without a period.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, Formatters::Month, 0), "March 2024");
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, Formatters::Month, 0, true), "March");
    // A day period describes the end date; the begin, March 1, does not show.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, end, Formatters::Day, 0),
              "Sunday, March 31, 2024");
    EXPECT_EQ(formatters.stringFromBeginDate(begin, cet(2024, 3, 7), Formatters::Week, 310),
              "Mar 1, 2024 - Mar 7, 2024");
    // Period ranges have their own limit of 300, also exclusive: 310 gives medium dates, 300 short
    // ones.
    EXPECT_EQ(formatters.stringFromBeginDate(begin, cet(2024, 3, 7), Formatters::AnyPeriod, 300),
              "3/1/24 - 3/7/24");
    EXPECT_EQ(formatters.stringFromBeginDate(std::nullopt, end, Formatters::Month, 0), "");
}

TEST_F(FormattersTest, FirstOrEndDateAndDateStyles) {
    EXPECT_EQ(formatters.stringForFirstOrEndDate(cet(2024, 3, 3), true), "3/3/24");
    EXPECT_EQ(formatters.stringForFirstOrEndDate(cet(2024, 3, 3), false), "March 2024");
    EXPECT_EQ(formatters.stringForFirstOrEndDate(std::nullopt, true), "");
    EXPECT_EQ(formatters.stringFromToDayMonth(), "");

    const Date date = cet(2024, 3, 3, 14, 5);
    EXPECT_EQ(formatters.shortDateString(date), "3/3/24");
    EXPECT_EQ(formatters.mediumDateNoTimeString(date), "Mar 3, 2024");
    EXPECT_EQ(formatters.longDateNoTimeString(date), "March 3, 2024");
    EXPECT_EQ(formatters.dayString(date), "03");
    EXPECT_EQ(formatters.date(date, "yyyy-MM-dd HH:mm"), "2024-03-03 14:05");
    // The date styles follow the formatter locale.
    setAppLocale("de_DE");
    EXPECT_EQ(formatters.mediumDateNoTimeString(date), "03.03.2024");
}

TEST_F(FormattersTest, MonthNamesAreLocalised) {
    const auto months = Formatters::monthsArray();
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months.front(), "January");
    EXPECT_EQ(months.back(), "December");
    EXPECT_EQ(formatters.shortMonthArray().at(8), "Sep");

    // Answers one key and reports the others as not found, so a changed month name can only come
    // from this provider.
    setLocalizedTextProvider([](const std::string& key, bool& found) {
        found = key == "MarchTitle";
        return std::string(found ? "März" : "");
    });
    EXPECT_EQ(Formatters::monthsArray().at(2), "März");
    // The month name comes from the localised titles and not from the date formatter, whose locale
    // is still en_US.
    EXPECT_EQ(formatters.stringForFirstOrEndDate(cet(2024, 3, 3), false), "März 2024");
    setLocalizedTextProvider(nullptr);
}

TEST_F(FormattersTest, AmountTextsGetOneDecimalSeparator) {
    // A formatter locale with "." for decimals and "-" before negative amounts.
    setAppLocale("es_MX");
    // Of two different separators the last one is the decimal: "1.234,5" gives 1234.5. A repeated
    // one groups, so "1.234.567" gives 1234567. A single one followed by three digits groups
    // unless the column says otherwise, while "1,5" can only be a decimal.
    const struct {
        // Literals with hex escapes are split because an escape takes in every hex digit after it:
        // \x99 directly followed by 234 would be read as one number.
        const char* text;
        // Consulted in order until one decides. For "1,234", the text "2,5" proves the comma a
        // decimal and gives 1.234, whereas "3,000" is as ambiguous and "12" has no separator, so
        // grouping stands. "1.234,00" shows the dot grouping; "5.0001", with four digits after the
        // dot, shows it separating decimals.
        std::vector<std::string> others;
        const char* result;
    } cases[] = {
        {"1 234,56", {}, "1234.56"},
        {"1\xE2\x80\x99"
         "234.50",
         {},
         "1234.50"},
        {"1.234.567", {}, "1234567"},
        {"1,234.5", {}, "1234.5"},
        {"1.234,5", {}, "1234.5"},
        {"1,234", {}, "1234"},
        {"1,5", {}, "1.5"},
        {"(12,50)", {}, "-12.50"},
        {"1,234", {"2,5", "7"}, "1.234"},
        {"1,234", {"3,000", "12"}, "1234"},
        // Beyond the table: blanks around, no-break spaces, apostrophes, signs.
        {"  42  ", {}, "42"},
        {"", {}, ""},
        {"1\xC2\xA0"
         "234",
         {},
         "1234"},
        {"1'234'567", {}, "1234567"},
        {"-1,234", {}, "-1234"},
        {"-1,23", {}, "-1.23"},
        {"1.234", {"(5.000)", "1.234,00"}, "1234"},
        {"1.234", {"5.0001"}, "1.234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatters.formatDoubleString(c.text, c.others), c.result);
    }
}

TEST_F(FormattersTest, AmountTextsFollowTheFormatterLocale) {
    setAppLocale("de_DE");
    // The dot comes last and is the decimal, so the comma is dropped first and the dot then
    // becomes the locale's comma.
    EXPECT_EQ(formatters.formatDoubleString("1,234.5", {}), "1234,5");
    EXPECT_EQ(formatters.formatDoubleString("1 234.56", {}), "1234,56");
    EXPECT_EQ(formatters.formatDoubleString("1,5", {}), "1,5");
    // Where the locale itself writes parentheses, they are left to the number reader.
    setAppLocale("en_US");
    EXPECT_EQ(formatters.formatDoubleString("(12,50)", {}), "(12.50)");
}

// One object serves several threads: the range texts and the short first-or-end date share the
// date formatter, each under its lock.
TEST_F(FormattersTest, SharedFormattersServeSeveralThreads) {
    const Date begin = cet(2024, 3, 3);
    const Date end = cet(2024, 3, 17);
    const std::string range = "Mar 3, 2024 - Mar 17, 2024";
    // Each comparison adds 1 on a mismatch, so the final count must be 0.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable t changes while threads start, so it is copied. The rest is captured
        // by reference and stays alive because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 600; ++i) {
                // The parity makes neighbouring threads use different methods at the same i, so
                // medium and short styles compete for the one date formatter. A style leaking from
                // one call into another would change a text.
                if ((i + t) % 2 == 0) {
                    wrong += formatters.stringFromBeginDate(begin, end, 320) != range;
                } else {
                    wrong += formatters.stringForFirstOrEndDate(begin, true) != "3/3/24";
                }
                wrong += formatters.formatDoubleString("1 234,5", {}) != "1234.5";
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The foundation reaches the open profile's formatters through the forwarder.
TEST_F(FormattersTest, ForwarderServesTheOpenProfile) {
    // Registering below replaces the process-wide hooks, so the current ones are kept for the end
    // of the test.
    const ProfileDatabaseHooks savedHooks = ProfileDatabaseHooks::current();
    testing::ScopedModelEnvironment model;
    auto forwarder = std::make_shared<OpenProfileFormatters>();
    OVAmountTextNormalizer::setShared(forwarder);

    EXPECT_EQ(Formatters::forOpenProfile(), nullptr);
    // With no open profile the forwarder hands the amount text back unchanged and gives an empty
    // range text, but month names still work.
    EXPECT_EQ(forwarder->formatDoubleString("1 234,5", {}), "1 234,5");
    EXPECT_EQ(forwarder->stringFromBeginDate(cet(2024, 1, 1), cet(2024, 12, 31), 320), "");
    EXPECT_EQ(forwarder->monthsArray().at(0), "January");

    // Has to come before the provider is created, since the registration is what makes providers
    // create formatters.
    Formatters::registerWithProfileDatabases();
    auto provider = std::make_shared<DatabaseProvider>();
    model.environment->provider = provider;
    ASSERT_NE(Formatters::forOpenProfile(), nullptr);
    // The provider's own object is returned, not a new one per call.
    EXPECT_EQ(Formatters::forOpenProfile(), provider->formatters());
    EXPECT_EQ(forwarder->formatDoubleString("1 234,5", {}), "1234.5");
    EXPECT_EQ(forwarder->stringFromBeginDate(cet(2024, 1, 1), cet(2024, 12, 31), 320), "2024");
    // The parser is given no formatters; it reaches the profile's through the shared normaliser
    // set above.
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("1 234,5", {}), 1234.5);
    EXPECT_DOUBLE_EQ(OVNumberParsing::doubleValueCsv("1,234", {"2,5"}), 1.234);

    // Takes the forwarder out of the process-wide slot so that later tests do not normalise
    // through it.
    OVAmountTextNormalizer::setShared(nullptr);
    ProfileDatabaseHooks::setCurrent(savedHooks);
}

}  // namespace
}  // namespace orv
