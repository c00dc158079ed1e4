// The CSV file parser on a template profile: the table a real bank file parses into, header and
// column detection, column typing, value columns and dictionaries, required values.

#include "app/domain/import/csv/CsvFileParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/csv/OVNumberParser.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/StringEncoding.h"

namespace orv {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Types = std::vector<int32_t>;

// Each test starts from a profile with the account "Wallet" and the payee "Acme". Account and
// payee columns are recognised by matching file text such as "wallet" or "ACME" against these two
// names, so renaming either one changes the column types the tests expect.
class CsvFileParserTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        wallet = addAccount("Wallet", Balance::kCashFlow, 0);
        auto acme = Payee::create();
        // The key is set by hand so that ProposedDictionaries can tell by "acme" that this very
        // payee was matched.
        acme->setPrimaryKey("acme");
        acme->setName("Acme");
        ASSERT_TRUE(provider->getLogic<PayeeLogic>()->addObject(acme).ok());
    }

    // Writes the text to a numbered file, so that a test with several parsers gives each one its
    // own. The outcome is checked with EXPECT, not ASSERT, so the parser is returned after a
    // failed parse as well and the caller can read its error and state.
    std::unique_ptr<CsvFileParser> parsed(const std::string& text, bool expectOk = true) {
        const auto path = root() / ("file" + std::to_string(++files) + ".csv");
        // Binary mode keeps the line ends exactly as the literal has them. The stream is a
        // temporary, so it is flushed and closed at the end of this statement, before the parser
        // opens the file.
        std::ofstream(path, std::ios::binary) << text;
        auto parser = std::make_unique<CsvFileParser>(path, provider);
        EXPECT_EQ(parser->parse(), expectOk) << text;
        return parser;
    }

    static std::string fixture(const std::string& name) {
        return std::string(ORVANE_CSV_TESTDATA) + "/" + name;
    }

    std::shared_ptr<Balance> wallet;
    int files = 0;
};

// A Windows-1252 file with CR line ends, ";" separators, an English header, German amounts, a
// payee with an accent and a closing total row; the same content as UTF-16LE with a mark.
TEST_F(CsvFileParserTest, BankStatementInBothEncodingsGivesOneTable) {
    // Row 0 is the header. The separator inside the quoted "Shop; Main St" stays part of its cell,
    // and the file's total row must not appear.
    const Rows expected = {{"Date", "Payee", "Amount", "Category"},
                           {"03.01.2024", "Café", "-1.234,50", "Food"},
                           {"04.01.2024", "Bäckerei Müller", "-12,00", "Food"},
                           {"05.01.2024", "Employer", "2.500,00", "Salary"},
                           {"08.01.2024", "Shop; Main St", "-45,10", "Household"}};
    for (const char* name : {"statement-cp1252-cr.csv", "statement-utf16le-bom.csv"}) {
        CsvFileParser parser(fixture(name), provider);
        ASSERT_TRUE(parser.parse()) << name;
        EXPECT_EQ(parser.separator(), ";");
        EXPECT_EQ(parser.dataArray(), expected) << name;
        EXPECT_EQ(parser.dataTypeArray(), (Types{3, 7, 2, 1})) << name;
        EXPECT_TRUE(parser.hasHeader());
        // The size is asserted because the next line reads index 4. A text line has the same index
        // as its table row but keeps the quotes that the cells have lost.
        ASSERT_EQ(parser.dataLineArray().size(), expected.size());
        EXPECT_EQ(parser.dataLineArray()[4], "08.01.2024;\"Shop; Main St\";-45,10;Household");

        // The column's values begin with the header cell "Amount", which has to go before the rest
        // can be read as numbers.
        auto amounts = parser.dataForColumnAtIndex(parser.columnForType(2), false);
        amounts.erase(amounts.begin());
        OVNumberParser numbers(
            OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale("en_US"));
        // The preferred locale is American while the amounts are German, so the separators must be
        // worked out from the strings: "-1.234,50" gives -1234.5, and "-12,00" gives -12, not
        // -1200.
        EXPECT_EQ(numbers.parseAmountFromStrings(amounts),
                  (std::vector<double>{-1234.5, -12, 2500, -45.1}));
    }
    CsvFileParser latin(fixture("statement-cp1252-cr.csv"), provider);
    ASSERT_TRUE(latin.parse());
    // Either answer is right, because the two encodings differ only in the bytes 0x80 to 0x9F and
    // the accented letters used here lie above that range.
    EXPECT_TRUE(latin.encoding() == fnd::StringEncoding::WindowsCP1252 ||
                latin.encoding() == fnd::StringEncoding::ISOLatin1);
}

TEST_F(CsvFileParserTest, UnreadableFilesFailWithTheirReason) {
    // The quote opened before the 7 is never closed. The reported line counts from 1 and includes
    // the header, hence 3, and the rows read before it are not kept.
    auto open = parsed("Date,Amount\n2024-01-02,5\n2024-01-03,\"7\n", false);
    ASSERT_TRUE(open->lastError());
    EXPECT_EQ(open->lastError()->line, 3u);
    EXPECT_TRUE(open->dataArray().empty());
    EXPECT_FALSE(parsed("", false)->parsing());
    // No line holds a separator here, so there is nothing to split into columns and the parse
    // fails just as it does for the empty file.
    EXPECT_FALSE(parsed("one\ntwo\n", false)->parsing());
    CsvFileParser missing(root() / "missing.csv", provider);
    EXPECT_FALSE(missing.parse());
}

struct DetectionCase {
    const char* name;
    std::string text;
    Types types;
    // Also true when the parser merely takes the first row for a header, as with ",Memo,x" above
    // rows that have dates.
    bool header;
    // Rows left after the parser has dropped some, header included: a header, two bookings and a
    // total row without a date make 3.
    size_t rows;
};

TEST_F(CsvFileParserTest, DetectionTable) {
    // Neighbouring cases differ in one trait, which then decides the result. With "In,Net" over
    // 5,-5 the column holding a minus wins; over 5.00,5.00 the left one wins; over 5,5 neither is
    // an amount. An empty cell among amounts is accepted, while "n/a" is tolerated only under the
    // header "Amount", where its row goes, and not under "Net", where the column stays untyped.
    // With dates in only two of five rows, removing the undated rows would cost three, so the
    // column gives up its type instead.
    const std::vector<DetectionCase> cases = {
        {"header words, any letter case; Payee through the literal word",
         "DATE,payee,amount\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n", {3, 7, 2}, true, 3},
        {"a header cell with a trailing space matches no word",
         "Date ,Memo,Amount\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n", {3, 0, 2}, true, 3},
        {"a preamble above the header hides it from the header words",
         "Export,,\nDate,Memo,Sum\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n", {0, 0, 2}, true, 3},
        {"dates found by content keep the header row",
         "When,Memo,Amount\n02/01/2024,Shop,-5\n03/01/2024,Bar,7\n", {3, 0, 2}, true, 3},
        {"a summary row without a date goes",
         "When,Memo,Amount\n02/01/2024,Shop,-5\n03/01/2024,Bar,7\n,Total,2\n", {3, 0, 2}, true, 3},
        {"a headerless first row without a date stays as the header",
         ",Memo,x\n02/01/2024,Shop,-5\n03/01/2024,Bar,7\n04/01/2024,Tea,-1\n", {3, 0, 2}, true, 4},
        {"mostly empty dates: the column loses its type and no row goes",
         "1/2/24,a,x1\n2/2/24,b,x2\n,c,x3\n,d,x4\n,e,x5\n", {0, 0, 0}, false, 5},
        {"the signed one of two amount columns wins",
         "Memo,In,Net\nShop,5,-5\nBar,7,7\nTea,1,-1\n", {0, 0, 2}, true, 4},
        {"the first of two unsigned amount columns wins",
         "Memo,In,Net\nShop,5.00,5.00\nBar,7.00,7.00\nTea,1.00,1.00\n", {0, 2, 0}, true, 4},
        {"whole numbers without a sign, a decimal part or an amount's header are no amounts",
         "Memo,In,Net\nShop,5,5\nBar,7,7\nTea,1,1\n", {0, 0, 0}, true, 4},
        {"a first amount value 0.00 is data, not a header",
         "Shop,0.00\nBar,7\nTea,1\n", {0, 2}, false, 3},
        {"a first amount value that is a word is the header",
         "Memo,Net\nShop,0.00\nBar,7\nTea,1\n", {0, 2}, true, 4},
        {"an empty amount stays, a word among amounts goes",
         "Memo,Amount,Ref\nShop,5,a\nBar,,b\nTea,1,c\nSum,n/a,d\nCake,2,e\n", {0, 2, 0}, true, 5},
        {"a word in a column of amounts keeps it from being the amount column",
         "Memo,Net,Ref\nShop,5,a\nTea,1,c\nSum,n/a,d\nCake,2,e\n", {0, 0, 0}, false, 5},
        {"times and ISO dates are no amounts; month names make dates",
         "Memo,When,At,Net\nShop,5 Jan,12:30,$ 12\nBar,6 Jan,13:30,0.00\n", {0, 3, 0, 2}, true, 3},
        {"a payee in another letter case from the second row on",
         "Who,Net\nSomeone,-5\nACME,7\nBar,1\n", {7, 2}, true, 4},
        {"a payee in the first row alone is no evidence",
         "ACME,5\nSomeone,-5\nBar,1\n", {0, 2}, false, 3},
        {"an account name makes the account column",
         "Acct,Net\nwallet,-5\nWALLET,7\n", {4, 2}, true, 3},
        {"a column with only its header goes",
         "Date,Memo,Note\n2024-01-02,Shop,\n2024-01-03,Bar,\n", {3, 0}, true, 3},
        // The preamble also hides the date column: its second value, the header, is no date.
        {"a preamble row padded to the width goes at the end",
         "Account: 123,,\nDate,Memo,Amount\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n", {0, 0, 2},
         true, 3},
    };
    for (const auto& c : cases) {
        auto parser = parsed(c.text);
        EXPECT_EQ(parser->dataTypeArray(), c.types) << c.name;
        EXPECT_EQ(parser->hasHeader(), c.header) << c.name;
        EXPECT_EQ(parser->dataArray().size(), c.rows) << c.name;
        // A row that is dropped must take its text line with it, or the shared index of the two
        // arrays would slip.
        EXPECT_EQ(parser->dataLineArray().size(), parser->dataArray().size()) << c.name;
    }
}

TEST_F(CsvFileParserTest, ValueQuestions) {
    // The index questions below refer to these columns: 0 holds dates, 1 words and 2 amounts.
    auto parser = parsed("Date,Memo,Amount\n2024-01-02,Shop,-5\n2024-01-03,Bar,7\n");
    struct Case {
        const char* text;
        bool date;
        bool amount;
    };
    // The two questions overlap: "5 Jan" and "1.2.2024" pass both, so one answer alone does not
    // settle a column's type. In DetectionTable a column of "5 Jan" and "6 Jan" becomes the date.
    // A time such as "12:30" passes neither.
    const Case cases[] = {
        {"2024-01-05", true, false}, {"12:30", false, false}, {"5 Jan", true, true},
        {"0.00", false, true},       {"$ 12", false, true},   {"Shop", false, false},
        {"1.2.2024", true, true},   {"-12,50", false, true}, {"(45.10)", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parser->stringIsDate(c.text), c.date) << c.text;
        EXPECT_EQ(parser->stringIsAmount(c.text), c.amount) << c.text;
    }
    // A minus counts as a sign in front of the digits but not behind them.
    EXPECT_TRUE(CsvFileParser::amountStringSigned("-3"));
    EXPECT_FALSE(CsvFileParser::amountStringSigned("3-"));
    EXPECT_TRUE(parser->noDateTypeDataAtIndex(1));
    EXPECT_FALSE(parser->noDateTypeDataAtIndex(0));
    EXPECT_TRUE(parser->checkDataOnColumnCanBeAmount(2));
    EXPECT_FALSE(parser->checkDataOnColumnCanBeAmount(1));
    EXPECT_FALSE(parser->checkDataOnColumnCanBeAmount(0));
    // Questions about columns or types that do not exist get a neutral answer: type 0, kNotFound
    // or an empty list. The result of columnForType can therefore be passed on to the data methods
    // without a check.
    EXPECT_EQ(parser->typeForColumn(99), 0);
    EXPECT_EQ(parser->columnForType(9), CsvFileParser::kNotFound);
    EXPECT_TRUE(parser->dataForColumnAtIndex(CsvFileParser::kNotFound, false).empty());
    EXPECT_TRUE(parser->fullDataForColumnAtIndex(CsvFileParser::kNotFound).empty());
}

TEST_F(CsvFileParserTest, SettingTypesKeepsOneColumnPerType) {
    auto parser = parsed("Date,A,B,C,D\n2024-01-02,x,1.10,2.20,3.30\n2024-01-03,y,4.40,5.50,6.60\n");
    // All three number columns are unsigned with decimals, so the first of them, column 2, starts
    // as the sum.
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 0, 2, 0, 0}));
    struct Step {
        int32_t type;
        int64_t column;
        Types after;
    };
    // The steps run on one parser, so each expected row is also the starting point of the next
    // step. Setting 14 on column 4, for example, clears the 2 on column 3, and the following step
    // fills that gap with 15. The last step names a column outside the table and must change
    // nothing.
    const std::vector<Step> steps = {
        {2, 3, {3, 0, 0, 2, 0}},   // a second sum column takes the type away
        {6, 1, {3, 6, 0, 2, 0}},
        {6, 2, {3, 6, 6, 2, 0}},   // descriptions may stand on several columns
        {14, 4, {3, 6, 6, 0, 14}}, // an expense sum makes a plain sum give way
        {15, 3, {3, 6, 6, 15, 14}},
        {2, 2, {3, 6, 2, 15, 14}}, // a plain sum leaves expense and income sums alone
        {9, 99, {3, 6, 2, 15, 14}},
    };
    for (const auto& step : steps) {
        parser->setType(step.type, step.column);
        EXPECT_EQ(parser->dataTypeArray(), step.after) << step.type << " on " << step.column;
    }
    EXPECT_TRUE(parser->selectedSum());
}

TEST_F(CsvFileParserTest, ClearingTheAmountColumnLooksOnlyToTheRight) {
    // Column 2 wins the sum at first because of its minus. Column 3 has decimals and is the next
    // candidate.
    auto parser = parsed("Date,A,B,C\n2024-01-02,5,-1,3.10\n2024-01-03,6,2,4.20\n");
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 0, 2, 0}));
    parser->setType(0, 2);
    EXPECT_EQ(parser->dataTypeArray(), (Types{3, 0, 0, 2}));
    // With nothing to the right of column 3, no column takes over, although column 2 was good
    // enough to be chosen at the start.
    parser->setType(0, 3);
    EXPECT_EQ(parser->dataTypeArray(), (Types{3, 0, 0, 0}));
    EXPECT_FALSE(parser->selectedSum());
}

TEST_F(CsvFileParserTest, SettingTheSameTypeForgetsNoDictionary) {
    auto parser = parsed("Date,Who,Amount\n2024-01-02,Acme,-5\n2024-01-03,Bar,7\n");
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 7, 2}));
    // One entry, where the parser's own proposal would have two (Acme and Bar), so the size tells
    // which dictionary is in place.
    CsvValueDictionary chosen{{"Acme", nullptr}};
    parser->setValuesDictionary(chosen, 7);
    // The column already has type 7, so this call must leave the chosen dictionary alone.
    parser->setType(7, 1);
    EXPECT_EQ(parser->valuesDictionaryForColumnType(7).size(), 1u);
    // A detour through another type does discard the choice, and returning to 7 builds the
    // dictionary anew from the file.
    parser->setType(6, 1);
    parser->setType(7, 1);
    EXPECT_EQ(parser->valuesDictionaryForColumnType(7).size(), 2u);  // a fresh proposal
}

TEST_F(CsvFileParserTest, CategoriesSplitIntoIncomeAndExpense) {
    auto parser = parsed(
        "Date,Category,Amount,Type\n"
        "2024-01-02,Food,-5,Expense\n"
        "2024-01-03,Food,7,\n"
        "2024-01-04,Salary,100,Income\n"
        "2024-01-05,,3,\n"
        "2024-01-06,Gift,-2,Income\n");
    parser->setType(1, 1);
    parser->setType(13, 3);
    // Transaction types proposed from the names (income for Income).
    auto unique = parser->uniqueDataForType(1, false);
    ASSERT_TRUE(unique);
    // A category used in both directions becomes two values, the income one marked by a suffix.
    // The second Food row has no type, so its sum of 7 makes it income. Gift is income in spite of
    // its -2, because a mapped type outranks the sign. The row without a category adds nothing.
    EXPECT_EQ(*unique, (std::vector<std::string>{"Food", "FoodCsvIncome", "SalaryCsvIncome",
                                                 "GiftCsvIncome"}));
    // Runs parallel to the unique values above, with 2 for an expense and 1 for an income.
    EXPECT_EQ(parser->typeArrayForUniqueCategories(), (Types{2, 1, 1, 1}));
    const auto shown = parser->valueDataForColumnAtIndex(parser->columnIndexForValuesType(1));
    ASSERT_TRUE(shown);
    const std::string income = InterfaceLanguage::localizedString("TransactionType_1");
    const std::string expense = InterfaceLanguage::localizedString("TransactionType_0");
    // The direction is added to the shown name only where it is needed to tell two values apart:
    // Food has both, Salary and Gift have one each.
    EXPECT_EQ(*shown, (std::vector<std::string>{"Food (" + expense + ")", "Food (" + income + ")",
                                                "Salary", "Gift"}));

    // A type mapped to "new" decides nothing: the sum does.
    CsvValueDictionary types = parser->valuesDictionaryForColumnType(13);
    // Without the mapping Gift falls back to its sum of -2 and turns into an expense, while Salary
    // stays income through its 100.
    types["Income"] = nullptr;
    parser->setValuesDictionary(types, 13);
    EXPECT_EQ(*parser->uniqueDataForType(1, false),
              (std::vector<std::string>{"Food", "FoodCsvIncome", "SalaryCsvIncome", "Gift"}));
}

TEST_F(CsvFileParserTest, CategoriesWithoutAnySumAreExpenses) {
    auto parser = parsed("Date,Category,Memo\n2024-01-02,Food,a\n2024-01-03,Pay,b\n");
    parser->setType(1, 1);
    EXPECT_EQ(*parser->uniqueDataForType(1, false), (std::vector<std::string>{"Food", "Pay"}));
    // With no sum and no transaction type column there is nothing to show an income, so both
    // categories count as expenses.
    EXPECT_EQ(parser->typeArrayForUniqueCategories(), (Types{2, 2}));

    auto split = parsed("Date,Category,Out,In\n2024-01-02,Food,5,0\n2024-01-03,Pay,0,9\n");
    split->setType(1, 1);
    split->setType(14, 2);
    split->setType(15, 3);
    // Separate expense and income columns carry no sign, so the filled one gives the direction:
    // Food has 5 under Out, Pay has 9 under In.
    EXPECT_EQ(*split->uniqueDataForType(1, false), (std::vector<std::string>{"Food", "PayCsvIncome"}));
}

TEST_F(CsvFileParserTest, ProposedDictionaries) {
    auto parser = parsed(
        "Date,Account,Who,Amount\n"
        "2024-01-02,WALLET,Acme,-5\n"
        "2024-01-03,Savings,None,7\n"
        "2024-01-04,wallet,acme,1\n"
        "2024-01-05,Savings,Newshop,1\n");
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 7, 2}));
    auto accounts = parser->valuesDictionaryForColumnType(4);
    // Entries are keyed by the text exactly as the file spells it, so "WALLET" and "wallet" stand
    // apart though both lead to the same account. Savings occurs twice but gets one entry, null
    // because no such account exists.
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts["WALLET"], wallet);
    EXPECT_EQ(accounts["wallet"], wallet);
    EXPECT_EQ(accounts["Savings"], nullptr);
    auto payees = parser->valuesDictionaryForColumnType(7);
    EXPECT_EQ(payees.count("None"), 0u);  // means no payee: no entry
    ASSERT_EQ(payees.count("Newshop"), 1u);
    EXPECT_EQ(payees["Newshop"], nullptr);  // a new payee at import
    ASSERT_TRUE(payees["acme"]);
    EXPECT_EQ(std::dynamic_pointer_cast<BaseObject>(payees["acme"])->primaryKey(), "acme");
    // Only the account and payee columns hold values to be mapped. The indexes below count among
    // these two, not among the file's columns, so 0 is the file's column 1; an index past the end
    // gives type 0.
    EXPECT_EQ(parser->numberOfValueColumns(), 2);
    EXPECT_EQ(parser->valueTypeForColumnAtIndex(0), 4);
    EXPECT_EQ(parser->valueTypeForColumnAtIndex(1), 7);
    EXPECT_EQ(parser->valueTypeForColumnAtIndex(2), 0);
    EXPECT_EQ(parser->columnIndexForValuesType(1), CsvFileParser::kNotFound);
    EXPECT_FALSE(parser->valueDataForColumnAtIndex(5));
    // Each spelling is listed once, in order of first appearance, so four rows give three values.
    EXPECT_EQ(*parser->valueDataForColumnAtIndex(0),
              (std::vector<std::string>{"WALLET", "Savings", "wallet"}));
}

TEST_F(CsvFileParserTest, RequiredValues) {
    auto noAccount = parsed("Memo,Amount\nShop,-5\nBar,7\n");
    EXPECT_TRUE(noAccount->needSelectRequiredValues());
    // The file has neither an account (4) nor a date (3) column, so both must come from the user.
    EXPECT_EQ(noAccount->missingRequiredTypes(), (Types{4, 3}));
    noAccount->setSelectedBalance(wallet);
    EXPECT_EQ(noAccount->selectedBalance(), wallet);
    EXPECT_EQ(noAccount->missingRequiredTypes(), (Types{3}));
    CsvMissingData date;
    date.date = fnd::Date(1700000000);
    // Only the date is set in this record; its empty account must not wipe out the balance
    // selected before.
    noAccount->setMissingDataDictionary(date);
    EXPECT_FALSE(noAccount->needSelectRequiredValues());
    EXPECT_EQ(noAccount->missingDataDictionary().account, wallet);  // merged, not replaced
    // Unlike missingRequiredTypes, this list still names the types that were supplied by hand,
    // because the file itself has no column for them.
    EXPECT_EQ(noAccount->missingRequiredTypesForInsert(), (Types{4, 3}));

    auto secondSum = parsed("Date,Account,Amount,Other\n2024-01-02,Wallet,-5,5\n2024-01-03,Wallet,7,7\n");
    secondSum->setType(12, 3);
    CsvMissingData second;
    second.secondAccount = wallet;
    secondSum->setMissingDataDictionary(second);
    EXPECT_EQ(secondSum->missingRequiredTypes(), (Types{5}));
    EXPECT_TRUE(secondSum->needSelectRequiredValues());
    EXPECT_EQ(secondSum->selectedBalance(), nullptr);  // the file has an account column
}

TEST_F(CsvFileParserTest, TransfersInTheTypeColumnNeedASecondAccount) {
    auto parser = parsed("Date,Account,Amount,Type\n2024-01-02,Wallet,-5,Move\n2024-01-03,Wallet,7,Income\n");
    parser->setType(13, 3);
    // As long as "Move" is not mapped to a transfer, the account, date and sum columns are enough.
    EXPECT_TRUE(parser->missingRequiredTypes().empty());
    auto types = parser->valuesDictionaryForColumnType(13);
    types["Move"] = provider->getLogic<TransactionTypeLogic>()->getTransactionTypeByIdentifier(2);
    parser->setValuesDictionary(types, 13);
    // The mapping alone, with no change to the columns, now makes a second account (5) necessary.
    EXPECT_EQ(parser->missingRequiredTypes(), (Types{5}));
}

TEST(CsvImportFieldsTest, FieldTypesAndRecords) {
    const auto order = CsvImportFields::importParameterArray();
    // The order is not numeric: 12 follows 2 and 13 follows 7, which keeps the second sum beside
    // the sum.
    EXPECT_EQ(order, (Types{0, 1, 2, 12, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11, 14, 15}));
    // 16 and -1 lie just outside the valid range of 0 to 15 on either side.
    EXPECT_EQ(CsvImportFields::nameForParameter(16), "");
    EXPECT_EQ(CsvImportFields::nameForParameter(-1), "");
    EXPECT_EQ(CsvImportFields::nameForParameter(3), InterfaceLanguage::localizedString("DateItem"));
    EXPECT_EQ(CsvImportFields::nameForParameter(15),
              InterfaceLanguage::localizedString("SumCellTitle") + " (" +
                  InterfaceLanguage::localizedString("TransactionType_1") + ")");
    auto line = CsvImportFields::makeCsvTransaction();
    ASSERT_TRUE(line->transaction());
    EXPECT_EQ(line->transaction()->transactionClassType(), Transaction::kClassImported);
    EXPECT_EQ(line->transaction()->importType(), Transaction::kImportCSV);
    ASSERT_TRUE(CsvImportFields::csvOf(*line));
    EXPECT_EQ(CsvImportFields::csvOf(*line)->payee(), "");
    EXPECT_FALSE(line->imported());
    EXPECT_FALSE(line->isIncome());
}

}  // namespace
}  // namespace orv
