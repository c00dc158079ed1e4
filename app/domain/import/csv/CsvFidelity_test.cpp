// What a bank's CSV file is read as: dates in any width, the date format the file's own dates
// argue for, amounts that are the whole cell, and the columns proposed as amounts.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/testing/CsvLedgerTestSupport.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"

namespace orv {
namespace {

using Texts = std::vector<std::string>;
using Types = std::vector<int32_t>;

class LocaleScope {
public:
    explicit LocaleScope(const std::string& identifier) {
        fnd::Locale::setCurrentLocale(fnd::Locale(identifier));
    }
    ~LocaleScope() { fnd::Locale::resetCurrentLocale(); }
};

std::string dayOf(fnd::Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setDateFormat("yyyy-MM-dd");
    return formatter.stringFromDate(date);
}

class CsvFidelityTest : public testing::CsvLedgerTest {
protected:
    // A file of one date column and one amount column.
    std::unique_ptr<CsvFileParser> dated(const Texts& dates) {
        std::string text = "Date,Amount\n";
        for (const auto& date : dates) {
            text += date + ",-1.00\n";
        }
        return parsed(text, "dates" + std::to_string(++files) + ".csv");
    }

    // Files whose columns the parser must propose as `types`, each with its header row.
    struct Proposal {
        const char* name;
        std::string text;
        Types types;
    };
    void expectProposals(const std::vector<Proposal>& cases) {
        for (const auto& c : cases) {
            auto parser = parsed(c.text, "proposal" + std::to_string(++files) + ".csv");
            EXPECT_EQ(parser->dataTypeArray(), c.types) << c.name;
            EXPECT_TRUE(parser->hasHeader()) << c.name;
        }
    }

    int files = 0;
};

// Days and months of one or two digits and years of two or four are read in every candidate;
// the step is offered whenever a date of the file would not be read.
TEST_F(CsvFidelityTest, DatesOfAnyWidthAreReadAndTheStepShowsWhenOneIsNot) {
    struct Case {
        const char* name;
        const char* locale;
        Texts column;
        Texts candidates;
        std::string chosen;
        bool step;
        // Every date as the chosen format reads it.
        Texts read;
    };
    const std::vector<Case> cases = {
        {"one-digit month and day, two-digit year", "en_US", {"2/8/19", "2/20/19", "3/1/19"},
         {"MM/dd/yy"}, "MM/dd/yy", false, {"2019-02-08", "2019-02-20", "2019-03-01"}},
        {"one-digit fields, four-digit year: both orders, the locale's first", "en_US",
         {"6/4/2016", "6/5/2016"}, {"MM/dd/yyyy", "dd/MM/yyyy"}, "MM/dd/yyyy", true,
         {"2016-06-04", "2016-06-05"}},
        {"day first with dots", "de_DE", {"5.1.2024", "31.1.2024", "12.10.2024"},
         {"dd.MM.yyyy"}, "dd.MM.yyyy", false, {"2024-01-05", "2024-01-31", "2024-10-12"}},
        {"month names in the middle, one-digit day", "en_US", {"3-Feb-15", "14-Feb-15"},
         {"dd-MMM-yy"}, "dd-MMM-yy", false, {"2015-02-03", "2015-02-14"}},
        {"year first with one-digit month", "en_US", {"2016-6-4", "2016-12-24"},
         {"yyyy-MM-dd"}, "yyyy-MM-dd", false, {"2016-06-04", "2016-12-24"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleScope locale(c.locale);
        auto parser = dated(c.column);
        ASSERT_EQ(parser->columnForType(3), 0);
        EXPECT_EQ(parser->needSelectDateType(), c.step);
        EXPECT_EQ(parser->dateFormatesArray(), c.candidates);
        EXPECT_EQ(parser->dateFormat().value_or(""), c.chosen);
        parser->parseDateAndTime();
        Texts read;
        for (const auto& text : c.column) {
            const auto date = parser->dateForString(text);
            read.push_back(date ? dayOf(*date) : "");
        }
        EXPECT_EQ(read, c.read);
    }

    // A date no candidate reads: the step is offered although only one candidate is left, and
    // its line is flagged.
    LocaleScope locale("en_US");
    auto mixed = dated({"12/31/2020", "01/15/2021", "4 Mar 2021"});
    mixed->setSelectedBalance(wallet);
    EXPECT_TRUE(mixed->needSelectDateType());
    EXPECT_EQ(mixed->dateFormatesArray(), (Texts{"MM/dd/yyyy"}));
    const auto records = mixed->prepareToImport();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]->problems(), CsvTransaction::kProblemDateUnread);
}

// Among candidates that read every date, the file's own dates decide: none after the file was
// written, the smallest span, the rows' order; then the locale's order of the fields.
TEST_F(CsvFidelityTest, TheDatesOfTheFileChooseTheFormat) {
    struct Case {
        const char* name;
        const char* locale;
        Texts column;
        std::string chosen;
    };
    const std::vector<Case> cases = {
        {"day first: three weeks against twenty years", "en_US",
         {"23-Jan-15", "03-Feb-15", "14-Feb-15"}, "dd-MMM-yy"},
        {"year first: the same evidence the other way", "en_US",
         {"15-Jan-23", "15-Feb-03", "15-Feb-14"}, "yy-MMM-dd"},
        {"a week against seven months", "de_DE", {"01/05/2021", "01/08/2021", "01/12/2021"},
         "MM/dd/yyyy"},
        {"no evidence either way: the locale's order", "de_DE", {"01/02/2021", "03/04/2021"},
         "dd/MM/yyyy"},
        {"no evidence either way: the locale's order", "en_US", {"01/02/2021", "03/04/2021"},
         "MM/dd/yyyy"},
        {"a date after the file was written rules a reading out, the locale's too", "de_DE",
         {"02/05/2026"}, "MM/dd/yyyy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleScope locale(c.locale);
        auto parser = dated(c.column);
        // The file was written on 10 February 2026.
        std::filesystem::last_write_time(
            parser->filePath(),
            std::filesystem::file_time_type::clock::now() -
                (std::chrono::system_clock::now() -
                 std::chrono::system_clock::from_time_t(1770724800)));
        (void)parser->needSelectDateType();
        EXPECT_EQ(parser->dateFormat().value_or(""), c.chosen);
    }
}

// An amount is the whole cell: what is left once currencies, signs, parentheses, blanks and
// the grouping and decimal marks are understood makes it unread; so does a blank cell.
TEST_F(CsvFidelityTest, AnAmountIsTheWholeCell) {
    auto parser = parsed("Date,Amount\n2024-01-02,1.00\n");
    struct Case {
        const char* text;
        bool unread;
    };
    const Case cases[] = {
        {"11'373.94", false},     {"1\u2019234.50", false}, {"1\u00A0234,50", false},
        {"1\u202F234,50", false}, {"-12.50", false},        {"(45.10)", false},
        {"$ 12", false},          {"12.50 EUR", false},     {"USD -3.5", false},
        {"\u20AC1,234.56", false}, {"1.234,56 \u20AC", false}, {"+7", false},
        {"0123 45678901.23A", true}, {"12.50 CR", true},    {"1-2", true},
        {"n/a", true},            {"", true},               {"12 34 abc", true},
        {"A 12", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser->amountNotRead(c.text), c.unread) << c.text;
    }

    // In a file: the apostrophe groups, the account id and the blank cell are flagged, none is
    // read as an amount.
    auto file = parsed(
        "Date,Description,Amount\n2024-02-01,Invoice,11'373.94\n2024-02-02,Transfer,"
        "0123 45678901.23A\n2024-02-03,Pending,\n2024-02-04,Coffee,-4.50\n",
        "whole.csv");
    ASSERT_EQ(file->dataTypeArray(), (Types{3, 6, 2}));
    file->setSelectedBalance(wallet);
    const auto records = file->prepareToImport();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]->problems(), CsvTransaction::kProblemNone);
    EXPECT_DOUBLE_EQ(records[0]->transaction()->sum(), 11373.94);
    EXPECT_EQ(records[1]->problems(), CsvTransaction::kProblemAmountUnread);
    EXPECT_EQ(records[2]->problems(), CsvTransaction::kProblemAmountUnread);
    EXPECT_EQ(records[3]->problems(), CsvTransaction::kProblemNone);
    EXPECT_EQ(file->import(records).stored, 2);
}

// A column proposed as the amount looks like money; an identifier never is one; expense and
// income columns filled where the other is blank are proposed as such.
TEST_F(CsvFidelityTest, ProposedAmountColumnsLookLikeMoney) {
    expectProposals({
        {"a card number beside a debit and credit pair",
         "Date,Card No.,Description,Debit,Credit\n2024-04-01,1234,Shop,1000.00,\n2024-04-02,1234,"
         "Payment,,1000.00\n",
         {3, 0, 6, 14, 15}},
        {"a check number beside the amount",
         "Date,Check #,Amount\n2024-04-01,558,-57.27\n2024-04-02,559,-75\n", {3, 0, 2}},
        {"a product code whose values read as numbers, and a pair of paid out and paid in",
         "Date,Code,Paid out,Paid in\n2024-04-01,558,57.27,\n2024-04-02,559,75.00,\n"
         "2024-04-03,560,,20.00\n",
         {3, 0, 14, 15}},
        {"withdrawals and deposits beside a running balance",
         "Date,Withdrawals,Deposits,Balance\n03/01/2024,57.27,,942.73\n03/04/2024,,20.00,962.73\n",
         {3, 14, 15, 0}},
        {"money in before money out", "Date,Money in,Money out\n2024-04-01,,5.00\n2024-04-02,"
                                      "7.00,\n",
         {3, 15, 14}},
        {"a pair written with zeros where the other is blank",
         "Date,Debit,Credit\n2024-04-01,12.00,0.00\n2024-04-02,0.00,8.50\n", {3, 14, 15}},
        {"a lone debit column is money out",
         "Date,Description,Debit\n2024-04-01,Shop,12.00\n2024-04-02,Bar,3.50\n", {3, 6, 14}},
        {"whole numbers under an amount's header",
         "Date,Sum paid\n2024-04-01,12\n2024-04-02,3\n", {3, 2}},
    });
}

// A statement's headers are in its bank's language, whatever the user's: under an English
// interface a German, French, Spanish or Japanese file's money columns are named as such, and
// its pair of columns keeps its direction (credit before debit stays money in).
TEST_F(CsvFidelityTest, AmountHeadersAreReadInEveryLanguageOfTheApplication) {
    LocaleScope locale("en_US");
    expectProposals({
        {"German credit before debit",
         "Buchungstag;Haben;Soll\n01.04.2024;;57,27\n02.04.2024;20,00;\n03.04.2024;;75,00\n",
         {3, 15, 14}},
        {"German whole numbers under the amount's header",
         "Datum;Betrag\n01.04.2024;12\n02.04.2024;3\n", {3, 2}},
        {"French credit before debit",
         "Date;Cr\u00e9dit;D\u00e9bit\n01/04/2024;;57,27\n02/04/2024;20,00;\n", {3, 15, 14}},
        {"Spanish whole numbers under the amount's header",
         "Fecha;Importe\n01/04/2024;12\n02/04/2024;3\n", {3, 2}},
        {"Japanese deposits before withdrawals",
         "\u65e5\u4ed8,\u5165\u91d1,\u51fa\u91d1\n2024/04/01,,5727\n2024/04/02,2000,\n",
         {3, 15, 14}},
    });
}

}  // namespace
}  // namespace orv
