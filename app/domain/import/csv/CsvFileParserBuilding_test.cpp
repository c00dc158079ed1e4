// Building the line records of a parsed CSV file on a template profile: signs and types,
// expense and income columns, transfers and their swaps, currencies, repeats, lines without an
// account, unreadable dates and amounts, made objects and lines already in the ledger.

#include <gtest/gtest.h>

#include <set>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/csv/testing/CsvLedgerTestSupport.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/TransactionType.h"

namespace orv {
namespace {

using Types = std::vector<int32_t>;

// What one built record should be.
struct Expected {
    int32_t kind;
    double sum;
    double secondSum;
    bool income;
    std::string account;
    std::string secondAccount;  // "" for none
    uint32_t problems = CsvTransaction::kProblemNone;
};

struct BuildCase {
    const char* name;
    std::string text;
    std::vector<std::pair<int32_t, int64_t>> types;  // set after the parse, in order
    Types expectedTypes;
    bool walletForAllLines;  // the file has no account column
    std::vector<Expected> records;
};

class CsvBuildTest : public testing::CsvLedgerTest {};

TEST_F(CsvBuildTest, BuildingTable) {
    constexpr uint32_t kDate = CsvTransaction::kProblemDateUnread;
    constexpr uint32_t kAmount = CsvTransaction::kProblemAmountUnread;
    const std::vector<BuildCase> cases = {
        {"a signed sum without a type column gives the kind and the size",
         "Date,Account,Amount\n2024-01-02,wallet,-12.50\n2024-01-03,wallet,12.50\n",
         {},
         {3, 4, 2},
         false,
         {{0, 12.5, 0, false, "wallet", ""}, {1, 12.5, 0, true, "wallet", ""}}},
        {"a type column keeps the sign as read and gives the kind",
         "Date,Account,Amount,Kind\n2024-01-02,wallet,-12.50,in\n2024-01-03,wallet,7,out\n",
         {{13, 3}},
         {3, 4, 2, 13},
         false,
         {{1, -12.5, 0, true, "wallet", ""}, {0, 7, 0, false, "wallet", ""}}},
        {"expense and income columns: a zero is no amount, the income wins over the expense",
         "Date,Account,Out,In\n2024-01-02,wallet,30.00,0\n2024-01-03,wallet,5,8\n"
         "2024-01-04,wallet,,9\n",
         {{14, 2}, {15, 3}},
         {3, 4, 14, 15},
         false,
         {{0, 30, 0, false, "wallet", ""},
          {1, 8, 0, true, "wallet", ""},
          {1, 9, 0, true, "wallet", ""}}},
        {"a second-account column without an account column: money in swaps the accounts",
         "Date,Amount,To\n2024-01-02,25,savings\n2024-01-03,-10,savings\n",
         {{5, 2}},
         {3, 2, 5},
         true,
         {{2, 25, 25, true, "savings", "wallet"}, {2, 10, 10, false, "wallet", "savings"}}},
        {"a line with an empty account field gives no record",
         "Date,Account,Amount\n2024-01-02,wallet,-1\n2024-01-03,,-2\n2024-01-04,savings,-3\n",
         {},
         {3, 4, 2},
         false,
         {{0, 1, 0, false, "wallet", ""}, {0, 3, 0, false, "savings", ""}}},
        {"a date no format reads and an amount without digits are flagged",
         "Date,Account,Out,In\n2024-01-02,wallet,4,0\n2024-13-45,wallet,5,0\n"
         "2024-01-04,wallet,--,0\n",
         {{14, 2}, {15, 3}},
         {3, 4, 14, 15},
         false,
         {{0, 4, 0, false, "wallet", ""},
          {0, 5, 0, false, "wallet", "", kDate},
          {0, 0, 0, false, "wallet", "", kAmount}}},
    };
    auto kinds = provider->getLogic<TransactionTypeLogic>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = parsed(c.text);
        for (const auto& [type, column] : c.types) {
            parser->setType(type, column);
        }
        ASSERT_EQ(parser->dataTypeArray(), c.expectedTypes);
        parser->setDateFormat("yyyy-MM-dd");
        acceptProposals(*parser);
        if (parser->columnForType(13) != CsvFileParser::kNotFound) {
            parser->setValuesDictionary({{"in", kinds->getTransactionTypeByIdentifier(1)},
                                         {"out", kinds->getTransactionTypeByIdentifier(0)}},
                                        13);
        }
        if (c.walletForAllLines) {
            parser->setSelectedBalance(wallet);
        }
        const auto records = parser->configureTransactionArray();
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& t = *records[i]->transaction();
            const auto& e = c.records[i];
            EXPECT_EQ(t.transactionTypeIdentifier(), e.kind);
            EXPECT_DOUBLE_EQ(t.sum(), e.sum);
            EXPECT_DOUBLE_EQ(t.secondSum(), e.secondSum);
            EXPECT_EQ(records[i]->isIncome(), e.income);
            ASSERT_TRUE(t.cashFlow());
            EXPECT_EQ(t.cashFlow()->primaryKey(), e.account);
            EXPECT_EQ(t.secondCashFlow() ? t.secondCashFlow()->primaryKey() : "", e.secondAccount);
            EXPECT_EQ(records[i]->problems(), e.problems);
            EXPECT_FALSE(records[i]->imported());
            if (e.kind != Transaction::kTransfer) {
                ASSERT_EQ(t.splitArray().size(), 1u);
                EXPECT_DOUBLE_EQ(t.splitArray().front()->sum(), e.sum);
            } else {
                EXPECT_TRUE(t.splitArray().empty());
            }
        }
    }
}

// Dates and times: the chosen format, a time column added to the date, an ISO text read by the
// statement forms when the format does not fit.
TEST_F(CsvBuildTest, DatesAndTimesOfALine) {
    auto parser = parsed("Date,Time,Account,Amount\n02.01.2024,10:30,wallet,-1\n"
                         "03.01.2024,,wallet,-2\n");
    parser->setType(11, 1);
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 11, 4, 2}));
    parser->setDateFormat("dd.MM.yyyy");
    acceptProposals(*parser);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 2u);
    const auto first = parser->dateForString("02.01.2024");
    ASSERT_TRUE(first);
    EXPECT_EQ(*records[0]->transaction()->date(), first->addingTimeInterval(10 * 3600 + 30 * 60));
    EXPECT_EQ(*records[1]->transaction()->date(), *parser->dateForString("03.01.2024"));
    EXPECT_EQ(records[0]->problems(), CsvTransaction::kProblemNone);
}

// Descriptions: several columns joined with line feeds in column order, a lone blank emptied;
// the payee's name in lower case on the csv record; a repeated line gets an id of its own.
TEST_F(CsvBuildTest, TextsPayeesAndRepeatedLines) {
    const std::string line = "2024-01-02,wallet,Acme,Coffee,Corner,-3";
    auto parser = parsed("Date,Account,Payee,Memo,Note,Amount\n" + line + "\n" + line +
                         "\n2024-01-03,wallet,Acme, ,x,-4\n");
    parser->setType(6, 3);
    parser->setType(6, 4);
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 7, 6, 6, 2}));
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 3u);
    const auto& t0 = *records[0]->transaction();
    EXPECT_EQ(t0.description(), "Coffee\nCorner");
    EXPECT_EQ(t0.csvDescription(), "Coffee\nCorner");
    auto csv0 = CsvImportFields::csvOf(*records[0]);
    EXPECT_EQ(csv0->descriptionText(), "Coffee\nCorner");
    EXPECT_EQ(csv0->payee(), "acme");
    ASSERT_TRUE(t0.payee());
    EXPECT_EQ(t0.payee()->name(), "Acme");
    EXPECT_EQ(records[2]->transaction()->description(), "x");  // " " then "x": no line feed

    const std::string id = HashFunctions::md5(line);
    EXPECT_EQ(t0.importId(), id);
    const std::string second = records[1]->transaction()->importId().value_or("");
    EXPECT_EQ(second.substr(0, id.size() + 1), id + "#");
    EXPECT_GT(second.size(), id.size() + 1);
    // One payee object made for both lines, kept under its key.
    EXPECT_EQ(records[1]->transaction()->payee(), t0.payee());
    EXPECT_EQ(parser->createdDataDictionary().count("Acme7"), 1u);
}

// A lone-blank description, and a line whose description is only a blank among texts.
TEST_F(CsvBuildTest, ALoneBlankDescriptionBecomesEmpty) {
    auto parser = parsed("Date,Account,Memo,Amount\n2024-01-02,wallet,\" \",-3\n"
                         "2024-01-03,wallet,Tea,-4\n");
    parser->setType(6, 2);
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 6, 2}));
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->transaction()->description(), "");
    EXPECT_EQ(records[1]->transaction()->description(), "Tea");
}

// Made objects: one per name and type for the whole file (an income category apart from an
// expense one of the same name), an account for the second-account column counted as an
// account; a category of the other direction is not used.
TEST_F(CsvBuildTest, MadeObjectsAreSharedByName) {
    auto parser = parsed("Date,Account,Category,Amount\n2024-01-02,Cash,Gifts,-3\n"
                         "2024-01-03,Cash,Gifts,5\n2024-01-04,Cash,Gifts,-6\n");
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 1, 2}));
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    parser->setValuesDictionary({{"Gifts", nullptr},
                                 {std::string("Gifts") + CsvFileParser::kIncomeCategoryKey, nullptr}},
                                1);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 3u);
    const auto& made = parser->createdDataDictionary();
    ASSERT_EQ(made.count("Cash4"), 1u);
    ASSERT_EQ(made.count("Gifts1"), 1u);
    ASSERT_EQ(made.count("GiftsCsvIncome1"), 1u);
    EXPECT_EQ(records[0]->transaction()->cashFlow(), made.at("Cash4"));
    EXPECT_EQ(records[2]->transaction()->cashFlow(), made.at("Cash4"));
    auto expense = records[0]->transaction()->firstCategoryInSplit();
    auto income = records[1]->transaction()->firstCategoryInSplit();
    ASSERT_TRUE(expense && income);
    EXPECT_EQ(expense->flowType(), 2);
    EXPECT_EQ(income->flowType(), 1);
    EXPECT_EQ(records[2]->transaction()->firstCategoryInSplit(), expense);
    EXPECT_EQ(CsvImportFields::csvOf(*records[1])->categoryName(), "Gifts");

    // A stored income category named for an expense line is not used.
    auto salary = category("salary", 1);
    parser->setValuesDictionary({{"Gifts", salary}}, 1);
    const auto again = parser->configureTransactionArray();
    EXPECT_FALSE(again[0]->transaction()->firstCategoryInSplit());
    EXPECT_EQ(parser->createObjectWithNameIfNeed("x", 9, false), nullptr);
    EXPECT_EQ(parser->createObjectWithNameIfNeed("Cash", 5, false), made.at("Cash4"));
}

// Currencies per line: a made account whose lines agree takes their currency and keeps the
// amounts; one whose lines disagree takes the default currency, and amounts in another
// currency than their account's are converted by the two rates; an unknown code is ignored.
TEST_F(CsvBuildTest, CurrencyColumn) {
    auto parser = parsed("Date,Account,Amount,Currency\n"
                         "2024-01-02,Dollars,-8,USD\n2024-01-03,Dollars,-4,USD\n"
                         "2024-01-04,Mixed,-8,USD\n2024-01-05,Mixed,-3,EUR\n"
                         "2024-01-06,wallet,-8,USD\n2024-01-07,wallet,-2,XYZ\n");
    parser->setType(8, 3);
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 2, 8}));
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 6u);
    auto currencyOf = [&](size_t i) { return records[i]->transaction()->cashFlow()->currency()->key(); };
    EXPECT_EQ(currencyOf(0), "USD");
    EXPECT_EQ(currencyOf(2), "EUR");
    const std::vector<double> sums = {8, 4, 8 * 1 / 0.8, 3, 8 * 1 / 0.8, 2};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_NEAR(records[i]->transaction()->sum(), sums[i], 1e-9) << i;
        EXPECT_NEAR(records[i]->transaction()->splitArray().front()->sum(), sums[i], 1e-9) << i;
    }
    EXPECT_EQ(wallet->currency()->key(), "EUR");  // a stored account keeps its currency
}

// Lines already in the ledger: a second build marks them imported with their stored
// transactions; the copies of a repeated line each find their own stored copy, and a copy that
// was never stored is new again with an id no stored line holds.
TEST_F(CsvBuildTest, StoredLinesAreMarkedImportedCopyByCopy) {
    const std::string line = "2024-01-02,wallet,-3";
    const std::string text = "Date,Account,Amount\n" + line + "\n" + line + "\n" + line +
                             "\n2024-01-05,wallet,-9\n";
    auto parser = parsed(text);
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    auto first = parser->configureTransactionArray();
    ASSERT_EQ(first.size(), 4u);
    // Only the first two copies reach the ledger.
    const auto result = parser->import({first[0], first[1]});
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(csvImports(), 2);

    auto again = parsed(text);
    again->setDateFormat("yyyy-MM-dd");
    acceptProposals(*again);
    const auto second = again->configureTransactionArray();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_TRUE(second[0]->imported());
    EXPECT_TRUE(second[1]->imported());
    EXPECT_FALSE(second[2]->imported());
    EXPECT_FALSE(second[3]->imported());
    EXPECT_EQ(second[0]->transaction()->primaryKey(), first[0]->transaction()->primaryKey());
    EXPECT_EQ(second[1]->transaction()->primaryKey(), first[1]->transaction()->primaryKey());
    const std::string id = HashFunctions::md5(line);
    const std::string third = second[2]->transaction()->importId().value_or("");
    EXPECT_EQ(third.substr(0, id.size() + 1), id + "#");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = '" + third + "'"), 0);

    ASSERT_TRUE(again->import(second).ok());
    EXPECT_EQ(csvImports(), 4);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 2"), 4);
}

// A line already in the ledger carries the description and payee stored in its `csv` row, copy by
// copy for a repeated line: the preview's look-alike test compares them.
TEST_F(CsvBuildTest, StoredLinesCarryTheTextsStoredWithThem) {
    const std::string line = "2024-01-02,wallet,Acme,Coffee,-3";
    const std::string file = "Date,Account,Payee,Memo,Amount\n" + line + "\n" + line +
                             "\n2024-01-03,wallet,Bakery,Bread,-4\n";
    auto build = [&] {
        auto parser = parsed(file);
        parser->setType(6, 3);
        parser->setDateFormat("yyyy-MM-dd");
        acceptProposals(*parser);
        auto records = parser->configureTransactionArray();
        return std::make_pair(std::move(parser), std::move(records));
    };
    auto [parser, first] = build();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_TRUE(parser->import(first).ok());
    ASSERT_EQ(csvImports(), 3);

    auto [again, second] = build();
    ASSERT_EQ(second.size(), 3u);
    for (const auto& record : second) {
        ASSERT_TRUE(record->imported());
        const std::string id = record->transaction()->importId().value_or("");
        auto csv = CsvImportFields::csvOf(*record);
        ASSERT_TRUE(csv);
        EXPECT_EQ(csv->payee(), text("SELECT payee FROM csv WHERE primaryKey = '" + id + "'"));
        EXPECT_EQ(csv->descriptionText(),
                  text("SELECT description FROM csv WHERE primaryKey = '" + id + "'"));
    }
    EXPECT_EQ(CsvImportFields::csvOf(*second[1])->payee(), "acme");
    EXPECT_EQ(CsvImportFields::csvOf(*second[1])->descriptionText(), "Coffee");
    EXPECT_EQ(CsvImportFields::csvOf(*second[2])->payee(), "bakery");
}

}  // namespace
}  // namespace orv
