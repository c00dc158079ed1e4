// Date and time formats of CSV columns: the candidates one column gives in several locales, the
// checks that rule candidates out, the choice among several, time formats, and the reading of
// every date and time text of a file.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"

namespace orv {
namespace {

using Texts = std::vector<std::string>;

// The process's current locale for the life of the guard.
class LocaleGuard {
public:
    // The locale is process-wide, so a guard must be declared before the parser it serves:
    // destruction runs in reverse order, and the parser is then gone before the locale is reset.
    explicit LocaleGuard(const std::string& identifier) {
        fnd::Locale::setCurrentLocale(fnd::Locale(identifier));
    }
    // No earlier identifier is kept, so guards must not be nested: the end of an inner one would
    // not bring the outer locale back.
    ~LocaleGuard() { fnd::Locale::resetCurrentLocale(); }
};

// A date as "yyyy-MM-dd HH:mm:ss" in the default zone, the zone the reading uses.
std::string written(fnd::Date date) {
    fnd::DateFormatter formatter;
    // A fixed locale keeps the result independent of the one a LocaleGuard has set, so the
    // expected texts can be plain literals.
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return formatter.stringFromDate(date);
}

// One row of the locale table: the column goes in under the given locale, and the other fields are
// what the parser must report afterwards.
struct FormatCase {
    const char* name;
    const char* locale;
    Texts column;
    // Compared as a vector, so the order of the candidates counts as well as their presence.
    Texts candidates;
    // Empty stands for no chosen format, because the test compares with value_or("").
    std::string chosen;
    // Also false for columns that hold no time at all.
    bool twentyFourHours;
    bool english;
    // The first text of the column read with the chosen format ("" when it must not read).
    std::string firstRead;
};

// Builds parsers over the root folder and provider of the base fixture. Tests either feed texts
// straight to a bare parser or write a whole file and parse it.
class CsvDateFormatTest : public testing::RegistrationTest {
protected:
    // A parser that reads nothing: only its date and time operations are used.
    std::unique_ptr<CsvFileParser> bare() {
        // The path is only handed over: parse() is not called on this parser, and the fixture
        // writes no file of that name.
        return std::make_unique<CsvFileParser>(root() / "none.csv", provider);
    }

    // Writes the text to a fresh file and parses it. A failed parse is recorded with the text, but
    // the parser is still returned and the test goes on.
    std::unique_ptr<CsvFileParser> parsed(const std::string& text) {
        // The counter goes up before use, giving dates1.csv, dates2.csv and so on, so two files of
        // one test do not overwrite each other.
        const auto path = root() / ("dates" + std::to_string(++files) + ".csv");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the parser opens the path. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << text;
        auto parser = std::make_unique<CsvFileParser>(path, provider);
        EXPECT_TRUE(parser->parse()) << text;
        return parser;
    }

    int files = 0;
};

// Runs each row through detection, then choice, then reading of the first text, with a new parser
// and locale per row so that no candidates or clock flags carry over.
TEST_F(CsvDateFormatTest, CandidatesChoiceAndReadingPerLocale) {
    // In 01/02/2021 and 03/04/2021 no day or month exceeds 12, so both orders survive. The list is
    // the same under German and American locales, month first; only the chosen entry differs. In
    // 31.12.2020 the 31 cannot be a month, which leaves one candidate.
    const std::vector<FormatCase> cases = {
        {"a day above 12 rules out month first", "de_DE", {"31.12.2020", "01.02.2021"},
         {"dd.MM.yyyy"}, "dd.MM.yyyy", false, false, "2020-12-31 00:00:00"},
        {"both orders fit: the locale's order is chosen (German)", "de_DE",
         {"01/02/2021", "03/04/2021"}, {"MM/dd/yyyy", "dd/MM/yyyy"}, "dd/MM/yyyy", false, false,
         "2021-02-01 00:00:00"},
        {"both orders fit: the locale's order is chosen (American)", "en_US",
         {"01/02/2021", "03/04/2021"}, {"MM/dd/yyyy", "dd/MM/yyyy"}, "MM/dd/yyyy", false, false,
         "2021-01-02 00:00:00"},
        {"year first", "de_DE", {"2020-12-31", "2021-01-05"}, {"yyyy-MM-dd"}, "yyyy-MM-dd", false,
         false, "2020-12-31 00:00:00"},
        {"two-digit year", "en_US", {"12/31/20"}, {"MM/dd/yy"}, "MM/dd/yy", false, false,
         "2020-12-31 00:00:00"},
        {"American dates", "en_US", {"12/31/2020", "01/15/2021"}, {"MM/dd/yyyy"}, "MM/dd/yyyy",
         false, false, "2020-12-31 00:00:00"},
        {"English month names under German", "de_DE", {"31 Dec 2020", "05 Jan 2021"},
         {"dd MMM yyyy", "yyyy MMM dd"}, "dd MMM yyyy", false, true, "2020-12-31 00:00:00"},
        {"time after the date", "de_DE", {"31.12.2020 10:30", "01.01.2021 09:15"},
         {"dd.MM.yyyy HH:mm"}, "dd.MM.yyyy HH:mm", true, false, "2020-12-31 10:30:00"},
        {"time before the date", "de_DE", {"10:30 31.12.2020", "09:15 01.01.2021"},
         {"HH:mm dd.MM.yyyy"}, "HH:mm dd.MM.yyyy", true, false, "2020-12-31 10:30:00"},
        {"year mark and comma before the time", "ru_RU",
         {"31.12.2020 г., 10:30", "01.01.2021 г., 09:15"}, {"dd.MM.yyyy 'г'., HH:mm"},
         "dd.MM.yyyy 'г'., HH:mm", true, false, "2020-12-31 10:30:00"},
        {"Russian month name and year mark", "ru_RU", {"31 дек. 2020 г.", "15 янв. 2021 г."},
         {"dd MMM yyyy 'г'.", "yyyy MMM dd 'г'."}, "dd MMM yyyy 'г'.", false, false,
         "2020-12-31 00:00:00"},
        {"Finnish word before a dotted time", "fi_FI",
         {"31.12.2020 klo 10.30", "01.01.2021 klo 09.15"}, {"dd.MM.yyyy 'klo' HH.mm"},
         "dd.MM.yyyy 'klo' HH.mm", true, false, "2020-12-31 10:30:00"},
        {"French word before the time", "fr_FR", {"31/12/2020 à 10:30", "01/01/2021 à 09:15"},
         {"dd/MM/yyyy 'à' HH:mm"}, "dd/MM/yyyy 'à' HH:mm", true, false, "2020-12-31 10:30:00"},
        {"twelve-hour time", "en_US", {"12/31/2020 10:30 PM", "01/15/2021 09:05 AM"},
         {"MM/dd/yyyy hh:mm a"}, "MM/dd/yyyy hh:mm a", false, false, "2020-12-31 22:30:00"},
        {"era before the date", "en_US", {"AD 2020-12-31", "AD 2021-01-05"},
         {"GGGGG yyyy-MM-dd"}, "GGGGG yyyy-MM-dd", false, false, ""},
        {"digits only", "de_DE", {"20201231", "20210105"}, {"yyyyMMdd"}, "yyyyMMdd", false, false,
         "2020-12-31 00:00:00"},
        {"German full month name after a dotted day", "de_DE", {"31. Dezember 2020"},
         {"dd. MMMM yyyy", "dd MMMM yyyy", "yyyy MMMM dd"}, "dd. MMMM yyyy", false, false,
         "2020-12-31 00:00:00"},
        // A one-digit first field is no year; days and months of one digit read.
        {"short dotted date", "de_DE", {"1.2.21", "15.3.21"}, {"dd.MM.yy"}, "dd.MM.yy", false,
         false, "2021-02-01 00:00:00"},
        {"dotted date and dotted time", "de_DE", {"31.12.2020 10.30", "01.01.2021 09.15"},
         {"dd.MM.yyyy HH.mm"}, "dd.MM.yyyy HH.mm", true, false, "2020-12-31 10:30:00"},
        {"year first with dots and blanks", "ko_KR", {"2020. 12. 31.", "2021. 01. 05."},
         {"yyyy. MM. dd."}, "yyyy. MM. dd.", false, false, "2020-12-31 00:00:00"},
        {"no date at all", "de_DE", {"hello world", "something else"}, {}, "", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleGuard locale(c.locale);
        auto parser = bare();
        // Detection only fills the candidate list; selectCurrentFormat below has to follow before
        // dateFormat is compared.
        parser->parseDateFormat(c.column);
        EXPECT_EQ(parser->dateFormatesArray(), c.candidates);
        parser->selectCurrentFormat();
        EXPECT_EQ(parser->dateFormat().value_or(""), c.chosen);
        EXPECT_EQ(parser->use24hTimeFormat(), c.twentyFourHours);
        EXPECT_EQ(parser->userEnDateFormatter(), c.english);
        // Skips the reading for the era row, which has a format but an empty firstRead, and for
        // the row without a date, which has no format to dereference.
        if (!c.firstRead.empty() && parser->dateFormat()) {
            fnd::DateFormatter reader;
            // A column flagged as English must be read with English month names even while the
            // current locale is German, or "Dec" would be matched against German names.
            reader.setLocale(c.english ? fnd::Locale("en_us") : fnd::Locale(c.locale));
            // As the import reads it: days and months of one or two digits.
            reader.setDateFormat(CsvFileParser::readingDateFormat(*parser->dateFormat()));
            const auto date = reader.dateFromString(c.column.front());
            // Guards the dereference below. A failure here leaves the whole test, so later rows do
            // not run.
            ASSERT_TRUE(date) << c.column.front();
            EXPECT_EQ(written(*date), c.firstRead);
        }
    }
}

// Covers the two overloads of checkDateFormat: the one with a year flag finds fields by their
// position in the format, the other splits each text at the separator.
TEST_F(CsvDateFormatTest, CandidateChecks) {
    // Shared by both tables; checkYear is ignored by the splitting loop, whose overload has no
    // such parameter.
    struct Check {
        const char* format;
        Texts column;
        bool checkYear;
        const char* separator;
        bool passes;
    };
    // The year rows fix the range at both ends: 1969 fails, 2050 passes, 2051 fails. A text that
    // is too short is skipped and the next one decides. With a numeric month, a day of 99 in the
    // second text still fails the column; with a month name it does not.
    const std::vector<Check> positional = {
        {"dd.MM.yyyy", {"1.12.2020"}, false, ".", true},     // fields moved off the dot
        {"dd.MM.yyyy", {"32.01.2020"}, false, ".", false},   // day
        {"dd.MM.yyyy", {"31.13.2020"}, false, ".", false},   // month
        {"yyyy-MM-dd", {"1969-12-31"}, true, "-", false},    // year below the range
        {"yyyy-MM-dd", {"2050-12-31"}, true, "-", true},     // last year of the range
        {"yyyy-MM-dd", {"2051-01-01"}, true, "-", false},    // year above the range
        {"yyyy-MM-dd", {"1969-12-31"}, false, "-", true},    // year not checked
        {"yyyy-MM-dd", {"AD 2020-12-31"}, true, "-", true},  // era cut off first
        {"dd.MM.yyyy", {"1.1", "31.12.2020"}, true, ".", true},  // too short: skipped
        {"dd MMM yyyy", {"31 Dec 2020", "99 Dec 2020"}, false, "", true},  // month name ends it
        {"dd.MM.yyyy", {"31.12.2020", "99.12.2020"}, false, ".", false},
        {"dd.yyyy", {"31.2020"}, false, ".", false},          // no month field
        {"dd.MM.yy", {"31.12.20"}, true, ".", false},         // year check needs yyyy
        {"dd.MM.yyyy", {}, true, ".", true},                  // an empty column passes
    };
    for (const auto& c : positional) {
        // The message tests for an empty column first, since one row has no texts and front() on
        // an empty vector is undefined.
        EXPECT_EQ(CsvFileParser::checkDateFormat(c.format, c.column, c.checkYear, c.separator),
                  c.passes)
            << c.format << " " << (c.column.empty() ? "" : c.column.front());
    }
    // Splitting copes with one-digit fields without any shifting: 1/2/21 gives 1, 2 and 21.
    // 12/31/20 fails day first because 31 is no month, yet passes month first. Zero is rejected as
    // a day.
    const std::vector<Check> bySplitting = {
        {"dd/MM/yy", {"1/2/21", "31/12/20"}, false, "/", true},
        {"dd/MM/yy", {"12/31/20"}, false, "/", false},
        {"MM/dd/yy", {"12/31/20"}, false, "/", true},
        {"yy-MM-dd", {"20-12-31"}, false, "-", true},
        {"dd/MM/yy", {"12-31", "01/02/03"}, false, "/", true},  // fewer than three parts skipped
        {"dd/MM/yy", {"0/02/03"}, false, "/", false},
        {"dd/MM", {"01/02/03"}, false, "/", false},             // no year field
    };
    for (const auto& c : bySplitting) {
        // The message calls front() unguarded, so each row of this table needs at least one text.
        EXPECT_EQ(CsvFileParser::checkDateFormat(c.format, c.column, c.separator), c.passes)
            << c.format << " " << c.column.front();
    }

    // Arguments are the text, start, length and separator. In 1.12.2020 the two characters from 3
    // are "2." and those from 1 are ".1"; both must give "12", the window moving off the dot. From
    // 0 the result keeps its dot, "1.".
    EXPECT_EQ(CsvFileParser::dateComponentWithString("1.12.2020", 0, 2, "."), "1.");
    EXPECT_EQ(CsvFileParser::dateComponentWithString("1.12.2020", 3, 2, "."), "12");
    EXPECT_EQ(CsvFileParser::dateComponentWithString("1.12.2020", 1, 2, "."), "12");
    // Start 3 is already the end of this text, and the result is empty instead of an out-of-range
    // failure.
    EXPECT_EQ(CsvFileParser::dateComponentWithString("1.1", 3, 2, "."), "");
    EXPECT_EQ(CsvFileParser::dateComponentWithString("12.", 1, 2, "."), "12");

    // Formats count as equal when only the separator character differs. The order of the fields
    // matters, and so does an additional dot beside a blank.
    EXPECT_TRUE(CsvFileParser::isEqualsFormats("dd/MM/yyyy", "dd.MM.yyyy"));
    EXPECT_TRUE(CsvFileParser::isEqualsFormats("d MMM y", "d MMM y"));
    EXPECT_FALSE(CsvFileParser::isEqualsFormats("MM/dd/yyyy", "dd.MM.yyyy"));
    EXPECT_FALSE(CsvFileParser::isEqualsFormats("dd MMM yyyy", "dd. MMM yyyy"));
}

// Checks the pieces that date-time detection is built from: cutting the words between date and
// time off the date text, and deriving a time format from a sample.
TEST_F(CsvDateFormatTest, TrailingWordsAndTimeFormats) {
    LocaleGuard locale("de_DE");
    auto parser = bare();
    struct Trailing {
        std::string text;
        std::optional<std::string> literal;
        std::string rest;
    };
    // Letters come back in quotes so that a date formatter takes them literally, while blanks and
    // punctuation stay outside: "31.12.2020 г.," splits into "31.12.2020" and " 'г'.,". Nothing to
    // cut gives nullopt, not an empty string.
    const std::vector<Trailing> trailing = {
        {"31.12.2020 à", " 'à'", "31.12.2020"},
        {"31.12.2020 klo", " 'klo'", "31.12.2020"},
        {"31.12.2020 г.,", " 'г'.,", "31.12.2020"},
        {"31.12.2020 г.", " 'г'.", "31.12.2020"},
        {"12/31/2020 at", " 'at'", "12/31/2020"},
        {"31.12.", ".", "31.12"},
        {"31.12.2020,", ",", "31.12.2020"},
        {"31.12.2020", std::nullopt, "31.12.2020"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : trailing) {
        // A copy, because searchTimeSeparator shortens its argument in place.
        std::string text = c.text;
        EXPECT_EQ(parser->searchTimeSeparator(text), c.literal) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }

    struct Time {
        std::string text;
        std::optional<std::string> format;
    };
    // The number of hour digits in the sample sets the pattern: 9:05 pm gives one h, 10:30 AM
    // gives two. A text without digits yields no format.
    const std::vector<Time> twelve = {
        {"9:05 pm", "h:mm a"}, {"10:30 AM", "hh:mm a"}, {"", std::nullopt}, {"noon", std::nullopt}};
    for (const auto& c : twelve) {
        EXPECT_EQ(parser->parseTimeFormatAtString(c.text), c.format) << c.text;
    }
    // Has to be checked before the 24-hour samples below, which switch the flag on for good in
    // this parser.
    EXPECT_FALSE(parser->use24hTimeFormat());
    // Each separator is kept where it stood, so 10:30.15 becomes HH:mm.ss, and outer blanks are
    // dropped.
    const std::vector<Time> twentyFour = {
        {"10:30", "HH:mm"},     {"10:30:15", "HH:mm:ss"}, {"10.30.15", "HH.mm.ss"},
        {"10:30.15", "HH:mm.ss"}, {"9-05", "H-mm"},        {" 10:30 ", "HH:mm"},
    };
    for (const auto& c : twentyFour) {
        EXPECT_EQ(parser->parseTimeFormatAtString(c.text), c.format) << c.text;
    }
    EXPECT_TRUE(parser->use24hTimeFormat());
    // Once seen, a 24-hour clock stays.
    EXPECT_EQ(parser->parseTimeFormatAtString("9:05 pm"), "h:mm a");
    // The flag tells what the column has shown so far, not the clock of the last text, whose
    // returned format was a twelve-hour one.
    EXPECT_TRUE(parser->use24hTimeFormat());
}

// Texts whose split positions fall outside the text, or that hold no date at all, give a list
// or nothing and never fail.
TEST_F(CsvDateFormatTest, OddSamplesGiveAListOrNothing) {
    LocaleGuard locale("en_US");
    // Mixes bare separators, too few and too many parts, lone eras, right-to-left marks and Arabic
    // commas, the shapes most likely to push an index past the end.
    const Texts odd = {":",          "1:",         ":1",         "ab:cd",        "a.b.c.d",
                       ". . . . .",  "..........", "1...2...3",  "-.-.-.-.-.",   "12:34:56:78",
                       "1.2.3.4.5.6", "//////////", "\u200F/\u200F/", "AD ",      "K.o.",
                       "AD K.o. 1.1", " г., 10:30", "31 dec",     "dec 31, 2020", "،،،،،،،،،"};
    for (const auto& text : odd) {
        auto parser = bare();
        parser->parseDateFormat({text, text, text});
        parser->selectCurrentFormat();
        // The rule for any input: a format is chosen exactly when there is at least one candidate.
        // Which candidates appear is left open here.
        EXPECT_EQ(parser->dateFormat().has_value(), !parser->dateFormatesArray().empty()) << text;
    }
    auto parser = bare();
    parser->parseDateFormat({});
    EXPECT_TRUE(parser->dateFormatesArray().empty());
    EXPECT_EQ(parser->dateFormatesArray(), Texts{});
}

// A file: the header stays out, the date step is asked for only with several candidates, every
// text is read once, a format with seconds reads the texts without them, and the time column is
// read on 1 January 1970.
TEST_F(CsvDateFormatTest, ReadingEveryDateAndTimeOfAFile) {
    LocaleGuard locale("de_DE");
    auto parser = parsed(
        "Datum,Zeit,Betrag\n"
        "31.12.2020 10:30,9:05 pm,-5\n"
        "01.01.2021 09:00,10:00 am,7\n"
        "02.01.2021 11:00:05,9:05 pm,8\n"
        "03.01.2021 12:00,11:59 pm,9\n");
    // The first argument is the column type and the second the zero-based column: here 3 marks the
    // dates, 11 the times and 2 the amounts.
    parser->setType(3, 0);
    parser->setType(11, 1);
    parser->setType(2, 2);
    // Stops the test if the header is missed, because "Datum" and "Zeit" would then count as texts
    // to read.
    ASSERT_TRUE(parser->hasHeader());
    // This call also triggers the detection, which is why dateFormat has a value on the next line.
    EXPECT_FALSE(parser->needSelectDateType());
    // One text with seconds, 02.01.2021 11:00:05, is enough to give the whole column a format with
    // seconds.
    EXPECT_EQ(parser->dateFormat(), "dd.MM.yyyy HH:mm:ss");

    // Must precede parseDateAndTime, which needs the time format to read the time column.
    parser->parseTimeFormat(parser->dataForColumnWithTypeWithoutHeader(11));
    EXPECT_EQ(parser->timeFormat(), "h:mm a");
    parser->parseDateAndTime();
    const auto& dates = parser->parsedDateDictionary();
    // Keys are the texts as written in the file, and the four rows hold four different ones.
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(written(dates.at("31.12.2020 10:30")), "2020-12-31 10:30:00");
    EXPECT_EQ(written(dates.at("02.01.2021 11:00:05")), "2021-01-02 11:00:05");
    EXPECT_EQ(written(dates.at("03.01.2021 12:00")), "2021-01-03 12:00:00");
    const auto& times = parser->parsedTimeDictionary();
    // Three entries for four rows, since 9:05 pm occurs twice.
    ASSERT_EQ(times.size(), 3u);
    // Times are seconds since midnight: 21 * 3600 + 5 * 60 = 75900.
    EXPECT_EQ(times.at("9:05 pm"), 21 * 3600 + 5 * 60);
    EXPECT_EQ(times.at("10:00 am"), 10 * 3600);
    EXPECT_EQ(times.at("11:59 pm"), 23 * 3600 + 59 * 60);

    // A chosen format replaces the dates; the times only gain entries.
    parser->removeLineInArray({4});
    parser->setDateFormat("dd.MM.yyyy HH:mm");
    parser->parseDateAndTime();
    EXPECT_EQ(parser->parsedDateDictionary().size(), 2u);
    EXPECT_FALSE(parser->parsedDateDictionary().count("03.01.2021 12:00"));
    EXPECT_FALSE(parser->parsedDateDictionary().count("02.01.2021 11:00:05"));
    EXPECT_EQ(parser->parsedTimeDictionary().size(), 3u);
    // Its row has been removed, yet the entry stays: the time map may hold texts that no line uses
    // any more.
    EXPECT_TRUE(parser->parsedTimeDictionary().count("11:59 pm"));
}

// Follows an ambiguous column from detection through the user's choice to the reading, then a file
// that has no date column.
TEST_F(CsvDateFormatTest, TwentyFourHourTimesReadAndSeveralCandidatesAskTheUser) {
    LocaleGuard locale("en_US");
    auto parser = parsed(
        "Date,Time,Amount\n"
        "01/02/2021,21:05,-5\n"
        "03/04/2021,08:00,7\n"
        "05/06/2021,23:59,8\n");
    parser->setType(3, 0);
    parser->setType(11, 1);
    parser->setType(2, 2);
    // Days and months run only from 1 to 6, so neither order can be ruled out.
    EXPECT_TRUE(parser->needSelectDateType());
    EXPECT_EQ(parser->detectDateFormats(), (Texts{"MM/dd/yyyy", "dd/MM/yyyy"}));
    // A format of the locale's order is already set before the user answers.
    EXPECT_EQ(parser->dateFormat(), "MM/dd/yyyy");
    // The user's choice stays: asking again detects nothing new.
    parser->setDateFormat("dd/MM/yyyy");
    EXPECT_TRUE(parser->needSelectDateType());
    EXPECT_EQ(parser->dateFormat(), "dd/MM/yyyy");

    parser->parseTimeFormat(parser->dataForColumnWithTypeWithoutHeader(11));
    EXPECT_EQ(parser->timeFormat(), "HH:mm");
    EXPECT_TRUE(parser->use24hTimeFormat());
    parser->parseDateAndTime();
    // The chosen day-first format wins over the American locale: 01/02/2021 is read as 1 February.
    EXPECT_EQ(written(parser->parsedDateDictionary().at("01/02/2021")), "2021-02-01 00:00:00");
    EXPECT_EQ(parser->parsedTimeDictionary().at("21:05"), 21 * 3600 + 5 * 60);
    EXPECT_EQ(parser->parsedTimeDictionary().at("08:00"), 8 * 3600);

    // No date column: nothing to choose, nothing read.
    auto plain = parsed("Name,Amount\nA,5\nB,7\n");
    plain->setType(0, 0);
    EXPECT_FALSE(plain->needSelectDateType());
    EXPECT_FALSE(plain->dateFormat());
    // Reading without any date format is allowed and leaves the map empty.
    plain->parseDateAndTime();
    EXPECT_TRUE(plain->parsedDateDictionary().empty());
}

// A line's texts: the amounts of all amount columns are one batch (one decimal separator for
// the file), a text without digits is flagged as unread; a date the format does not read falls
// back to the OFX forms, then to now.
TEST_F(CsvDateFormatTest, ReadingALinesDateTimeAndAmounts) {
    LocaleGuard locale("de_DE");
    // With semicolons between the fields, the decimal commas stay inside their amounts.
    auto parser = parsed(
        "Datum;Betrag;Einnahme\n"
        "31.12.2020;-1.234,50;\n"
        "01.01.2021;n/a;1.000\n"
        "20201231;12,00;\n"
        "gestern;7;\n");
    parser->setType(3, 0);
    parser->setType(15, 2);  // an income column clears the sum column: set first
    parser->setType(2, 1);
    // Set by hand, without asking for detection, as the column deliberately mixes three kinds of
    // text.
    parser->setDateFormat("dd.MM.yyyy");
    parser->parseDateAndTime();
    parser->parseAmount();
    // "1.000" comes out as 1000 because -1.234,50 in the other amount column settles the comma as
    // decimal separator for both. The map is compared whole, so empty income cells must add no
    // entry.
    const std::map<std::string, double> amounts = {
        {"-1.234,50", -1234.5}, {"n/a", 0}, {"12,00", 12}, {"7", 7}, {"1.000", 1000}};
    EXPECT_EQ(parser->parsedAmounts(), amounts);

    EXPECT_EQ(written(*parser->dateForString("31.12.2020")), "2020-12-31 00:00:00");
    // Eight digits do not fit dd.MM.yyyy, so the value must equal what the OFX reading gives for
    // the same text.
    ASSERT_TRUE(parser->dateForString("20201231"));
    EXPECT_EQ(parser->dateForString("20201231")->timeIntervalSince1970(),
              OVDateTexts::parseOfxDate("20201231")->timeIntervalSince1970());
    // dateForString reports an unreadable text as nothing; only parseDateString below puts the
    // current time in its place.
    EXPECT_FALSE(parser->dateForString("gestern"));
    // The clock moves on between the calls, so the result is bracketed by two readings instead of
    // compared with one.
    const auto before = fnd::Date::now();
    const auto now = parser->parseDateString("gestern");
    EXPECT_TRUE(now >= before && now <= fnd::Date::now());
    // No time column was set and no time format derived in this test, and the result is then 0,
    // midnight.
    EXPECT_EQ(parser->parseTimeString("10:30"), 0);

    struct Unread {
        const char* text;
        bool unread;
    };
    // Only the presence of a digit counts, Arabic-Indic digits included. This separates a real
    // zero such as 0,00 from n/a, which parseAmount also stores as 0.
    for (const auto& c : std::vector<Unread>{{"n/a", true},
                                             {"", true},
                                             {"EUR", true},
                                             {"12", false},
                                             {"0,00", false},
                                             {"\u0661\u0662", false},
                                             {"(-)", true}}) {
        EXPECT_EQ(CsvFileParser::amountStringUnread(c.text), c.unread) << c.text;
    }
}

}  // namespace
}  // namespace orv
