/*
 * Checks the CSV table, the QIF file and the running balances by reading the written texts back
 * with csvRead and qifRead and comparing single cells and fields. Transactions are made in memory
 * or taken from the fixture's ledger, wrapped as rows, put newest first and handed to the writers,
 * whose output runs the other way, so written row i belongs to rows[size - 1 - i]. Expected values
 * come from literals, from balance queries on the ledger or from SQL over the same records.
 * Locale, filters and QIF settings have to be set before the call they are meant for, since they
 * are read at that moment.
 */
#include "app/domain/reports/export/ReportWriters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "platform/foundation/DateFormatter.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ExportTest;
using testing::ReportFixtureLedger;

// Adds the helpers that turn transactions into rows and format expected cells; the ledger, the
// settings, the writers and the two readers come from the base fixture.
class ReportWritersTest : public ExportTest {
protected:
    // Puts the transaction into the ledger so that balance queries can count it; a row built with
    // rowOf alone leaves the ledger as it was. A refused insert is reported with EXPECT, because
    // ASSERT cannot be used in a function that returns a value, so the test goes on after the
    // failure.
    std::shared_ptr<Transaction> stored(const std::shared_ptr<Transaction>& t) {
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        EXPECT_TRUE(provider->getLogic<TransactionLogic>()->addTransaction(t, flags).ok());
        return t;
    }
    // Wraps a transaction without storing it. `shownUnder` replaces the account the row is listed
    // under while the transaction keeps its own; this is how a transfer is shown from the
    // receiving side.
    static ReportTransactionPtr rowOf(const std::shared_ptr<Transaction>& t,
                                      std::shared_ptr<Balance> shownUnder = nullptr) {
        auto row = ReportTransaction::createWithTransaction(t);
        if (shownUnder) {
            row->setCashFlow(std::move(shownUnder));
        }
        return row;
    }
    // Oldest given first; the writers take them newest first.
    static ReportWriters::Rows newestFirst(std::vector<ReportTransactionPtr> oldestFirst) {
        // The pair of reverse iterators selects the vector's range constructor, so the result is a
        // reversed copy and not a list of two elements.
        return {oldestFirst.rbegin(), oldestFirst.rend()};
    }
    // The expected date cell. A new formatter is made at each call, so call this after setting the
    // locale the CSV was written in.
    static std::string shortDateTime(fnd::Date date) {
        fnd::DateFormatter formatter;
        formatter.setDateStyle(fnd::DateFormatterStyle::Short);
        formatter.setTimeStyle(fnd::DateFormatterStyle::Short);
        return formatter.stringFromDate(date);
    }
    // The expected amount cell, rounded and formatted for the account's currency; pass the account
    // whose currency the cell is in, such as the receiving one for a transfer's second sum.
    static std::string money(double amount, const std::shared_ptr<Balance>& account) {
        return RoundingMethods::bankingRoundingString(amount, account->currency().get());
    }
};

// Quoting depends on the separator in use: "a,b" is enclosed when "," separates and left alone
// when ";" does. A lone double quote becomes four, two for the doubled character and two that
// enclose it. Leading blanks and non-ASCII letters do not cause quoting.
TEST_F(ReportWritersTest, CellsAreQuotedOnlyWhenTheyHoldSeparatorQuoteOrLineBreak) {
    const struct {
        std::string value;
        std::string separator;
        std::string expected;
    } cases[] = {
        {"plain", ",", "plain"},
        {"", ",", ""},
        {"  leading blank", ",", "  leading blank"},
        {"a,b", ",", "\"a,b\""},
        {"a,b", ";", "a,b"},
        {"a;b", ";", "\"a;b\""},
        {"say \"hi\"", ";", "\"say \"\"hi\"\"\""},
        {"\"", ",", "\"\"\"\""},
        {"one\ntwo", ",", "\"one\ntwo\""},
        {"one\rtwo", ";", "\"one\rtwo\""},
        {"Café €", ";", "Café €"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportWriters::wrapperCSVString(c.value, c.separator), c.expected) << c.value;
    }
}

// Without rows not even the CSV header or the QIF type line is written, whether or not a filter
// account is given.
TEST_F(ReportWritersTest, NoRowsWriteNothing) {
    EXPECT_EQ(writers->createReportCSV({}, {}, {}), "");
    EXPECT_EQ(writers->createReportQIF({}, {}, {}, true), "");
    EXPECT_EQ(writers->createReportQIF({}, {}, {account("cash")}, false), "");
}

// Awkward texts come back from an independent CSV reader exactly as written, in a locale with a
// decimal comma (";" separates) and one with a decimal point ("," separates).
TEST_F(ReportWritersTest, AwkwardRowsReadBackUnchangedInBothLocales) {
    auto cash = account("cash");
    auto bank = account("bank");
    auto business = record<ClassType>("ClassType", "business");
    ASSERT_TRUE(cash && bank && business);
    // The name holds both separators and double quotes, so its cell has to be quoted in either
    // locale.
    cash->setName("Cash \"main\"; wallet, left");

    // Only the description loses its line breaks: each CR and each LF turns into one blank, so
    // "one\r\ntwo" reads back with two blanks. The payee keeps its break inside a quoted cell,
    // which is why it has no separate expected text.
    const struct {
        const char* name;
        std::string description;
        std::string payee;
        std::string expectedDescription;
    } awkward[] = {
        {"quote", "say \"hi\"", "Shop \"A\"", "say \"hi\""},
        {"separators", "a,b;c", "x,y;z", "a,b;c"},
        {"line breaks", "one\r\ntwo\nthree\rfour", "Payee\nnext line", "one  two three four"},
        {"leading blank", "  padded", " Pay", "  padded"},
        {"non-ASCII", "Café – 東京 €", "Müller", "Café – 東京 €"},
        {"empty", "", "", ""},
    };
    std::vector<ReportTransactionPtr> oldestFirst;
    int minute = 0;
    for (const auto& a : awkward) {
        // Each row gets its own minute and amount (12.5 at 9:00, 13.5 at 9:01 and so on), so a
        // line in the wrong place fails on its date and amount cells.
        auto t = made(Transaction::kExpense, "cash", 12.5 + minute, utc(2024, 1, 10, 9, minute));
        ++minute;
        t->setDescription(a.description);
        // The "empty" case gets no payee at all, so it checks that a missing payee gives an empty
        // cell.
        if (!a.payee.empty()) {
            auto payee = Payee::create();
            payee->setName(a.payee);
            t->setPayee(payee);
        }
        // `minute` has already been raised, so the first number is "001"; the leading zeros must
        // survive, as the cell is text and not a number.
        t->setCheckNumber("00" + std::to_string(minute));
        t->setClassType(business);
        oldestFirst.push_back(rowOf(t));
    }
    // A transfer makes every line twelve cells wide.
    auto transfer = made(Transaction::kTransfer, "cash", 40, utc(2024, 1, 10, 10));
    transfer->setSecondCashFlow(bank);
    // The second sum differs from the first (50 against 40), so swapped sum columns would show.
    transfer->setSecondSum(50);
    transfer->setDescription("move");
    oldestFirst.push_back(rowOf(transfer));
    const auto rows = newestFirst(oldestFirst);

    for (const auto& [locale, separator] :
         std::vector<std::pair<std::string, std::string>>{{"de_DE", ";"}, {"en_US", ","}}) {
        SCOPED_TRACE(locale);
        // Has to come before the CSV is written, since the locale decides the separator and the
        // form of the dates and amounts.
        dates().setLocale(locale);
        const std::string csv = writers->createReportCSV(rows, {}, {});
        const auto read = csvRead(csv, separator);
        ASSERT_TRUE(read.is_array()) << csv;
        ASSERT_EQ(read.size(), oldestFirst.size() + 1) << csv;
        for (const auto& line : read) {
            // Twelve cells, each followed by a separator, split into thirteen parts, the last of
            // them empty.
            ASSERT_EQ(line.size(), 13u) << line.dump();
            EXPECT_EQ(line.back(), "") << "every line ends with a separator";
        }
        EXPECT_EQ(read[0][0], InterfaceLanguage::localizedString("DateItem"));
        EXPECT_EQ(read[0][3], InterfaceLanguage::localizedString("SecondSumCellTitle"));
        for (size_t i = 0; i < std::size(awkward); ++i) {
            SCOPED_TRACE(awkward[i].name);
            const auto& line = read[i + 1];
            const auto& t = oldestFirst[i]->transaction();
            EXPECT_EQ(line[0], shortDateTime(*t->date()));
            EXPECT_EQ(line[1], money(t->sum(), cash));
            EXPECT_EQ(line[2], cash->name());
            // Cells 3 and 4 hold the second sum and second account of a transfer; on the lines of
            // other kinds they stay in place but empty, so that the later columns line up.
            EXPECT_EQ(line[3], "");
            EXPECT_EQ(line[4], "");
            EXPECT_EQ(line[7], awkward[i].expectedDescription);
            EXPECT_EQ(line[8], TransactionType::nameForIdentifier(Transaction::kExpense));
            EXPECT_EQ(line[9], awkward[i].payee);
            EXPECT_EQ(line[10], t->checkNumber());
            EXPECT_EQ(line[11], "Business");
        }
        const auto& moved = read.back();
        EXPECT_EQ(moved[1], money(40, cash));
        EXPECT_EQ(moved[3], money(50, bank));
        EXPECT_EQ(moved[4], bank->name());
    }
}

// Text that a spreadsheet program would compute (a payee "=HYPERLINK(...)") is written as text:
// an apostrophe in front. Dates and amounts, negative ones too, stay as they are.
TEST_F(ReportWritersTest, TextCellsThatWouldBeFormulasAreWrittenAsText) {
    auto cash = account("cash");
    auto business = record<ClassType>("ClassType", "business");
    ASSERT_TRUE(cash && business);
    // These names begin with characters that start a formula, each in a different column, so the
    // apostrophe is checked for account, description, payee, check number and class separately.
    cash->setName("-cash");
    business->setName("@SUM(A1)");
    auto t = made(Transaction::kExpense, "cash", 12.5, utc(2024, 1, 10, 9));
    t->setDescription("=1+2");
    auto payee = Payee::create();
    payee->setName("=HYPERLINK(\"http://x\",\"y\")");
    t->setPayee(payee);
    t->setCheckNumber("+15");
    t->setClassType(business);
    dates().setLocale("en_US");
    const std::string csv = writers->createReportCSV(newestFirst({rowOf(t)}), {}, {});
    const auto read = csvRead(csv, ",");
    ASSERT_EQ(read.size(), 2u) << csv;
    const auto& line = read[1];
    // A plain amount is compared as it stands, since amount cells do not pass through the
    // apostrophe rule.
    EXPECT_EQ(line[1], money(12.5, cash));
    EXPECT_EQ(line[2], "'-cash");
    // With no transfer among the rows the two extra cells are missing, so the description is cell
    // 5 here and cell 7 in the wide layout; payee, number and class move by two as well.
    EXPECT_EQ(line[5], "'=1+2");
    // The apostrophe is put on first and the quoting follows, since the text also holds quotes and
    // a comma. The reader takes the quoting off again and leaves the apostrophe.
    EXPECT_EQ(line[7], "'=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_EQ(line[8], "'+15");
    EXPECT_EQ(line[9], "'@SUM(A1)");
    // Just the first character counts: "a=b" and " =A1" stay as they are, and a text that is only
    // an apostrophe does not get a second one.
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {{"=A1", "'=A1"}, {"+1", "'+1"}, {"-1", "'-1"}, {"@x", "'@x"},
                 {"a=b", "a=b"},  {" =A1", " =A1"}, {"", ""},   {"'", "'"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReportWriters::textCell(c.value), c.expected) << c.value;
    }
}

// A split of 30 into food 10, coffee 12.5 and 7.5 without a category. The filter changes the
// amount cell to the sum of the matching parts, 10 + 12.5 = 22.5 for both categories, while the
// category cell goes on listing the named parts.
TEST_F(ReportWritersTest, PlainLayoutHasTenCellsAndRowAmountFollowsTheCategoryFilter) {
    auto food = record<Categories>("Categories", "food");
    auto coffee = record<Categories>("Categories", "coffee");
    ASSERT_TRUE(food && coffee);
    auto t = made(Transaction::kExpense, "cash", 30);
    t->addCategories(food)->setSum(10);
    t->addCategories(coffee)->setSum(12.5);
    t->addCategories(nullptr)->setSum(7.5);
    const auto rows = newestFirst({rowOf(t)});
    dates().setLocale("en_US");
    const struct {
        const char* name;
        ReportWriters::CategoryList filter;
        double amount;
    } cases[] = {
        {"no filter: whole amount", {}, 30},
        {"one category", {coffee}, 12.5},
        {"two categories", {food, coffee}, 22.5},
    };
    for (const auto& c : cases) {
        const auto read = csvRead(writers->createReportCSV(rows, c.filter, {}), ",");
        ASSERT_EQ(read.size(), 2u) << c.name;
        // Ten cells and the empty part after the last separator.
        ASSERT_EQ(read[1].size(), 11u) << c.name;
        EXPECT_EQ(read[1][1], money(c.amount, account("cash"))) << c.name;
        // Each name is followed by a blank and a subcategory is written as "parent: name"; the
        // part without a category adds nothing to the cell.
        EXPECT_EQ(read[1][4], "Food Food: Coffee ") << c.name;
    }
}

// The balance cell against the ledger's own balance before each transaction.
TEST_F(ReportWritersTest, RunningBalances) {
    auto balances = provider->getLogic<BalanceLogic>();
    auto transactions = provider->getLogic<TransactionLogic>();
    auto cash = account("cash");
    ASSERT_TRUE(balances && transactions && cash);

    // One filter account: its balance before the oldest row, then each row's effect.
    settings()->setReportsCashFlow({cash});
    const auto rows = engine->dataCSV();
    ASSERT_GT(rows.size(), 5u);
    const auto single = writers->runningBalances(rows, {cash});
    // The rows are newest first, so back() is the oldest one and this is the balance just before
    // it, the starting point of the walk.
    double expected = balances->getSumForObject(cash, rows.back()->transaction());
    // Counts down from the oldest row to index 0; the test comes before the decrement, so the
    // unsigned index cannot wrap inside the body.
    for (size_t i = rows.size(); i-- > 0;) {
        expected += transactions->transactionSumForBalance(cash, rows[i]->transaction());
        EXPECT_NEAR(single[i], expected, 1e-6) << rows[i]->transaction()->primaryKey();
    }
    // After the newest row the walk ends at the account's balance of the moments up to it.
    const fnd::Date newest = *rows.front()->transaction()->date();
    // A query by date leaves out what happens at that very moment, so one second is added to take
    // in the newest row.
    EXPECT_NEAR(single.front(),
                balances->getSumForObject(cash, fnd::Date(newest.timeIntervalSince1970() + 1)),
                1e-6);

    // Any other number of accounts: each row's own account before it, on every account of the
    // fixture, against one balance query per row; for every row (the rows are the walk) and for
    // one payee's rows (the walk reads the rest of each account).
    settings()->setReportsCashFlow({});
    for (const bool onePayee : {false, true}) {
        SCOPED_TRACE(onePayee ? "one payee" : "every row");
        settings()->setReportsPayee(
            onePayee ? std::vector<std::shared_ptr<Payee>>{record<Payee>("Payee", "shop")}
                     : std::vector<std::shared_ptr<Payee>>{});
        const auto all = engine->dataCSV();
        ASSERT_GT(all.size(), 5u);
        const auto several = writers->runningBalances(all, {});
        ASSERT_EQ(several.size(), all.size());
        // Effects of the rows already passed, by account and whole second. The ledger's balance
        // before a row does not contain other rows of the same second, so these have to be added
        // by hand.
        std::map<std::string, std::map<int64_t, double>> written;
        for (size_t i = all.size(); i-- > 0;) {
            const auto& t = all[i]->transaction();
            const auto& own = t->cashFlow();
            // The account is dereferenced for its key below, so a row without one stops the test
            // here.
            ASSERT_TRUE(own);
            const auto second = static_cast<int64_t>(t->date()->timeIntervalSince1970());
            const double effect = transactions->transactionSumForBalance(own, t);
            // Balance before the row, plus its own effect, plus the effects of older rows of that
            // account in the same second. With B before and effects -10 and then +25, the results
            // are B - 10 and B + 15.
            const double reference =
                balances->getSumForObject(own, t) + effect + written[own->primaryKey()][second];
            // Must follow the calculation of `reference`; done earlier, the row's own effect would
            // be counted twice.
            written[own->primaryKey()][second] += effect;
            EXPECT_NEAR(several[i], reference, 0.005) << t->primaryKey() << " on " << own->name();
        }
    }
}

// Three transactions share one second, and the order of the rows alone decides how they add up:
// -10 then +25 gives -10 and +15, while +25 then -10 gives +25 and +15. The last balance is the
// same either way. The bank row between them changes neither figure for cash.
TEST_F(ReportWritersTest, RowsOfOneSecondAddTheEarlierWrittenOnes) {
    auto balances = provider->getLogic<BalanceLogic>();
    auto cash = account("cash");
    ASSERT_TRUE(balances && cash);
    const fnd::Date moment = utc(2024, 1, 12, 8, 30, 15);
    auto spent = stored(made(Transaction::kExpense, "cash", 10, moment));
    auto earned = stored(made(Transaction::kIncome, "cash", 25, moment));
    auto elsewhere = stored(made(Transaction::kExpense, "bank", 7, moment));
    // Taken after the three are stored, yet it holds none of them, because the query stops before
    // `moment`.
    const double before = balances->getSumForObject(cash, moment);
    const double bankBefore = balances->getSumForObject(account("bank"), moment);

    const struct {
        const char* name;
        std::vector<std::shared_ptr<Transaction>> oldestFirst;
        std::vector<double> expected;  // oldest first
    } cases[] = {
        {"expense written first", {spent, earned}, {before - 10, before + 15}},
        {"income written first", {earned, spent}, {before + 25, before + 15}},
        {"another account keeps its own count",
         {spent, elsewhere, earned},
         {before - 10, bankBefore - 7, before + 15}},
    };
    for (const auto& c : cases) {
        std::vector<ReportTransactionPtr> oldestFirst;
        for (const auto& t : c.oldestFirst) {
            oldestFirst.push_back(rowOf(t));
        }
        const auto rows = newestFirst(oldestFirst);
        const auto got = writers->runningBalances(rows, {});
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // `expected` runs oldest first and the result follows `rows`, so the index is turned
            // round.
            EXPECT_NEAR(got[rows.size() - 1 - i], c.expected[i], 1e-9) << c.name << " row " << i;
        }
    }
}

// runningBalances leaves the limit out and the CSV cell brings it in: a limit of 1000 with an
// opening amount of 250 shows 750. With one filter account in the plain layout, the balance is
// cell 3.
TEST_F(ReportWritersTest, CardBalanceCellShowsWhatIsLeftOfTheLimit) {
    auto card = Balance::create();
    card->setPrimaryKey("card-1000");
    card->setName("Card 1000");
    card->setBalanceType(Balance::kCreditCard);
    card->setLimit(1000);
    card->setCurrency(account("cash")->currency());
    // The card is not one of the fixture's accounts, so it has to be in the ledger before a
    // transaction on it is stored and its balance is queried.
    ASSERT_TRUE(provider->getLogic<BalanceLogic>()
                    ->addObject(card, {.perform = false, .sendICloud = false})
                    .ok());
    auto opening = made(Transaction::kOpeningBalance, "cash", 250, utc(2024, 1, 5));
    // The transaction is made on cash and moved to the card; this has to happen before it is
    // stored, or the opening amount would count for cash.
    opening->setCashFlow(card);
    stored(opening);
    dates().setLocale("en_US");
    const auto read = csvRead(writers->createReportCSV({rowOf(opening)}, {}, {card}), ",");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1][3], money(750, card));
}

// The fixture's January rows of three accounts as a German CSV and a QIF, read back by Python's
// csv module and Perl's Finance::QIF and checked against plain SQL over the same rows.
TEST_F(ReportWritersTest, JanuaryOfThreeAccountsReadBackByIndependentReaders) {
    auto cash = account("cash");
    auto bank = account("bank");
    auto card = account("card");
    ASSERT_TRUE(cash && bank && card);
    settings()->setReportsCashFlow({cash, bank, card});
    const auto rows = engine->dataCSV();
    ASSERT_GT(rows.size(), 20u);
    const std::string awkward = "Dinner \"Chez Anne\"\nparty of 4; paid";
    // Changes the object in memory only, so both writers see the new text while the SQL below
    // still returns the old one. The comparison therefore treats this row separately.
    rows[rows.size() / 2]->transaction()->setDescription(awkward);

    // One transaction as plain SQL gives it; `rate` is that of its account's currency and is
    // needed to work out the QIF amounts.
    struct Stored {
        std::string account, description, payee, checkNumber, className;
        int kind = 0;
        double sum = 0, secondSum = 0, rate = 1;
        std::string categories;
    };
    std::map<std::string, Stored> stored;
    // The payee and class joins are LEFT joins with COALESCE, so a transaction without them keeps
    // its line and gets empty texts. An inner join would drop it, and stored.at() would throw
    // further down.
    for (const auto& line : rowsOf(
             "SELECT t.primaryKey, b.name, COALESCE(t.description, ''), COALESCE(p.name, ''), "
             "t.checkNumber, COALESCE(k.name, ''), t.transactionType, t.sum, t.secondSum, c.rate "
             "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
             "JOIN currency c ON c.key = b.currencyKey "
             "LEFT JOIN payee p ON p.primaryKey = t.payeePrimaryKey "
             "LEFT JOIN classType k ON k.primaryKey = t.classTypePrimaryKey")) {
        std::vector<std::string> f;
        size_t from = 0;
        // Cuts the line at each bar; the part after the last bar is added below the loop. Empty
        // fields are kept, so the count must come to ten, and a bar inside a text would fail that
        // check instead of shifting the fields.
        for (size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1) {
            f.push_back(line.substr(from, bar - from));
        }
        f.push_back(line.substr(from));
        ASSERT_EQ(f.size(), 10u) << line;
        stored[f[0]] = {f[1],
                        f[2],
                        f[3],
                        f[4],
                        f[5],
                        std::stoi(f[6]),
                        std::stod(f[7]),
                        std::stod(f[8]),
                        std::stod(f[9]),
                        ""};
    }
    // Names of the split lines by transaction, in the order of their index, with the parent in
    // front ("Food: Coffee"). A line without a category is kept as an empty name, because the QIF
    // check replaces it with the name of the kind.
    std::map<std::string, std::vector<std::string>> lineNames;
    for (const auto& line :
         rowsOf("SELECT s.transactionsPrimaryKey, COALESCE(c.name, ''), COALESCE(pc.name, '') "
                "FROM splitTransaction s LEFT JOIN category c ON c.primaryKey = "
                "s.categoryPrimaryKey LEFT JOIN category pc ON pc.primaryKey = "
                "c.parentPrimaryKey ORDER BY s.transactionsPrimaryKey, s.`index`")) {
        const size_t first = line.find('|');
        const size_t second = line.find('|', first + 1);
        const std::string name = line.substr(first + 1, second - first - 1);
        const std::string parent = line.substr(second + 1);
        lineNames[line.substr(0, first)].push_back(parent.empty() ? name : parent + ": " + name);
    }

    dates().setLocale("de_DE");
    const auto read = csvRead(writers->createReportCSV(rows, {}, {cash, bank, card}), ";");
    ASSERT_TRUE(read.is_array());
    ASSERT_EQ(read.size(), rows.size() + 1);
    const size_t width = read[0].size();
    EXPECT_EQ(width, 13u) << "January has transfers";
    bool sawAwkward = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& t = rows[rows.size() - 1 - i]->transaction();
        SCOPED_TRACE(t->primaryKey());
        const auto& s = stored.at(t->primaryKey());
        const auto& line = read[i + 1];
        ASSERT_EQ(line.size(), width);
        EXPECT_EQ(line[0], shortDateTime(*t->date()));
        EXPECT_EQ(line[1], money(s.sum, t->cashFlow()));
        EXPECT_EQ(line[2], s.account);
        // The awkward description is expected with its line break turned into a blank; other rows
        // are compared with the stored text.
        const std::string description =
            t->description() == awkward ? "Dinner \"Chez Anne\" party of 4; paid" : s.description;
        // Makes sure that the changed row really was among those compared.
        sawAwkward |= t->description() == awkward;
        EXPECT_EQ(line[7], description);
        EXPECT_EQ(line[9], s.payee);
        EXPECT_EQ(line[10], s.checkNumber);
        EXPECT_EQ(line[11], s.className);
    }
    EXPECT_TRUE(sawAwkward);

    const auto records = qifRead(writers->createReportQIF(rows, {}, {cash, bank, card}, true));
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& t = rows[rows.size() - 1 - i]->transaction();
        SCOPED_TRACE(t->primaryKey());
        const auto& s = stored.at(t->primaryKey());
        const auto& r = records[i];
        // With `forExport` true the header comes from the QIF account setting and not from the
        // three accounts.
        EXPECT_EQ(r.value("header", ""), "Type:Cash");
        // Rows of several accounts: amounts in the default currency; the system kinds keep
        // theirs.
        const double base = s.kind == 7 || s.kind == 8 ? s.sum : s.sum / s.rate;
        // Expenses, sent transfers, bought assets and debt payments are negative. An adjustment is
        // the new balance less the old, so 20 changed to 5 gives -15; the remaining kinds are
        // positive.
        const double amount = s.kind == 0 || s.kind == 2 || s.kind == 3 || s.kind == 6 ? -base
                              : s.kind == 8 ? s.secondSum - base
                                            : base;
        const std::string written = r.value("transaction", "");
        // Rounding to two decimals can move a value by up to 0.005; the bit on top allows for
        // floating-point error.
        EXPECT_NEAR(std::stod(written), amount, 0.0051) << written;
        // The point and exactly two digits. It is a point even though the locale set above writes
        // decimals with a comma.
        EXPECT_EQ(written.size() - written.find('.'), 3u) << written;
        EXPECT_EQ(r.value("payee", ""), s.kind == 7   ? "OpeningBalance"
                                        : s.kind == 8 ? "Balance Adjustment"
                                                      : s.payee);
        std::string categories;
        // Names are joined with ", ", and an unnamed line takes the name of the kind. A transfer
        // with no lines at all gets its kind name too, while other kinds without lines have no
        // category.
        for (const auto& name : lineNames[t->primaryKey()]) {
            categories += (categories.empty() ? "" : ", ") +
                          (name.empty() ? TransactionType::nameForIdentifier(s.kind) : name);
        }
        if (categories.empty() && s.kind == Transaction::kTransfer) {
            categories = TransactionType::nameForIdentifier(s.kind);
        }
        EXPECT_EQ(r.value("category", ""), categories);
        const int64_t seconds = static_cast<int64_t>(t->date()->timeIntervalSince1970());
        char date[32];
        // 19723 is the number of days from 1 January 1970 to 1 January 2024, so day 19732 gives
        // 19732 - 19723 + 1 = 10, written "1/10/2024". This holds for January 2024 only, which the
        // rows are limited to.
        std::snprintf(date, sizeof date, "%d/%02d/%d", 1, int((seconds / 86400 - 19723) + 1), 2024);
        EXPECT_EQ(r.value("date", ""), date);
    }
}

// Every kind's amount sign, payee and category, as Finance::QIF reads them back.
TEST_F(ReportWritersTest, QifRecordsOfEveryKind) {
    auto cash = account("cash");
    auto bank = account("bank");
    auto savings = account("savings");
    auto car = account("car");
    auto loan = account("loan");
    auto food = record<Categories>("Categories", "food");
    ASSERT_TRUE(cash && bank && savings && car && loan && food);
    settings()->setQifAccountType(1);
    dates().setLocale("en_US");

    auto shop = Payee::create();
    shop->setName("Shop\nSecond line");
    // A QIF field ends with its line, so breaks in payee, category and memo all turn into blanks;
    // CR and LF count separately, hence the two blanks in "Food  and drink".
    food->setName("Food\r\nand drink");
    const auto kindName = [](int32_t kind) { return TransactionType::nameForIdentifier(kind); };
    // One case for each kind from 0 to 8, with the transfer twice. Seen from cash it is -40.00;
    // shown under savings it is the received second sum, 45.00.
    const struct {
        const char* name;
        std::shared_ptr<Transaction> t;
        std::shared_ptr<Balance> shownUnder;
        std::string amount;
        std::string payee;
        std::string category;
    } cases[] = {
        {"expense", made(0, "cash", 12.5), nullptr, "-12.50", "Shop Second line",
         "Food  and drink"},
        {"income", made(1, "cash", 30), nullptr, "30.00", "", ""},
        {"transfer sent", made(2, "cash", 40), nullptr, "-40.00", "", kindName(2)},
        {"transfer received", made(2, "cash", 40), savings, "45.00", "", kindName(2)},
        {"asset bought", made(3, "cash", 300), nullptr, "-300.00", "", ""},
        {"asset sold", made(4, "cash", 200), nullptr, "200.00", "", ""},
        {"debt grows", made(5, "cash", 150), nullptr, "150.00", "", ""},
        {"debt paid", made(6, "cash", 80), nullptr, "-80.00", "", ""},
        {"opening balance", made(7, "cash", 100), nullptr, "100.00", "OpeningBalance", ""},
        {"adjustment", made(8, "cash", 20), nullptr, "-15.00", "Balance Adjustment", ""},
    };
    cases[0].t->setPayee(shop);
    cases[0].t->addCategories(food)->setSum(12.5);
    cases[0].t->setDescription("lunch \"x\"\nwith friends");
    // The indices here and below are positions in `cases`, so a case added or moved in the table
    // needs them changed as well. Both transfers get the same data and differ only in
    // `shownUnder`.
    for (int received : {2, 3}) {
        cases[received].t->setSecondCashFlow(savings);
        cases[received].t->setSecondSum(45);
    }
    cases[4].t->setAssets(car);
    cases[5].t->setAssets(car);
    cases[6].t->setLiabilities(loan);
    cases[7].t->setLiabilities(loan);
    // The adjustment is written as second sum less sum: 5 - 20 = -15.
    cases[9].t->setSecondSum(5);

    std::vector<ReportTransactionPtr> oldestFirst;
    for (const auto& c : cases) {
        oldestFirst.push_back(rowOf(c.t, c.shownUnder));
    }
    const auto rows = newestFirst(oldestFirst);
    // All in euros, so the currency mode does not matter here.
    const std::string qif = writers->createReportQIF(rows, {}, {cash}, true);
    // rfind from position 0 looks at the start of the text only, so the type line has to come
    // first.
    ASSERT_EQ(qif.rfind("!Type:Bank\n", 0), 0u) << qif;
    const auto read = qifRead(qif);
    ASSERT_TRUE(read.is_array()) << qif;
    ASSERT_EQ(read.size(), std::size(cases)) << qif;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& r = read[i];
        EXPECT_EQ(r.value("header", ""), "Type:Bank");
        EXPECT_EQ(r.value("date", ""), "1/10/2024");
        EXPECT_EQ(r.value("transaction", ""), c.amount);
        EXPECT_EQ(r.value("payee", ""), c.payee);
        EXPECT_EQ(r.value("category", ""), c.category);
        // The expense has one category line, and that is written as the record's category and not
        // as a split.
        EXPECT_FALSE(r.contains("splits") || r.contains("number") || r.contains("status"));
    }
    EXPECT_EQ(read[0].value("memo", ""), "lunch \"x\" with friends");
}

TEST_F(ReportWritersTest, QifHeaderDateAndCurrency) {
    auto cash = account("cash");
    auto bank = account("bank");
    auto card = account("card");
    auto car = account("car");
    auto loan = account("loan");
    const auto rows = newestFirst({rowOf(made(0, "bank", 12.5, utc(2024, 3, 5, 12)))});
    const auto header = [](const std::string& qif) { return qif.substr(0, qif.find('\n')); };

    // With `forExport` the setting alone decides, so a card account still gives Bank under setting
    // 1. Without it the single account decides, and the setting stays at 1 to show that it is
    // ignored for cash and card. Several accounts, none, an unmatched kind or a setting out of
    // range leave the type empty.
    const struct {
        const char* name;
        bool forExport;
        int64_t setting;
        ReportWriters::Accounts accounts;
        std::string expected;
    } headers[] = {
        {"setting cash", true, 0, {}, "!Type:Cash"},
        {"setting bank", true, 1, {card}, "!Type:Bank"},
        {"setting card", true, 2, {}, "!Type:Ccard"},
        {"setting out of range", true, 5, {cash}, "!Type:"},
        {"cash account", false, 1, {cash}, "!Type:Cash"},
        {"card account", false, 1, {card}, "!Type:Ccard"},
        {"other asset", false, 1, {car}, "!Type:Bank"},
        {"other liability", false, 1, {loan}, "!Type:"},
        {"two accounts", false, 1, {cash, bank}, "!Type:"},
        {"no account", false, 1, {}, "!Type:"},
    };
    for (const auto& h : headers) {
        settings()->setQifAccountType(h.setting);
        EXPECT_EQ(header(writers->createReportQIF(rows, {}, h.accounts, h.forExport)), h.expected)
            << h.name;
    }

    // One account: its own currency, the numeric date.
    settings()->setQifAccountType(1);
    auto read = qifRead(writers->createReportQIF(rows, {}, {bank}, true));
    ASSERT_EQ(read.size(), 1u);
    // The month is written without a leading zero and the day with two digits.
    EXPECT_EQ(read[0].value("date", ""), "3/05/2024");
    EXPECT_EQ(read[0].value("transaction", ""), "-12.50");

    // Rows of two accounts: every amount in the default currency (the dollar at 1.25).
    const auto mixed = newestFirst({rowOf(made(0, "bank", 12.5, utc(2024, 3, 5, 12))),
                                    rowOf(made(0, "cash", 3, utc(2024, 3, 6, 12)))});
    read = qifRead(writers->createReportQIF(mixed, {}, {}, true));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].value("transaction", ""), "-10.00");
    EXPECT_EQ(read[1].value("transaction", ""), "-3.00");

    // The other date setting: the locale's short date.
    settings()->setQifDateFormatType(1);
    dates().setLocale("en_US");
    read = qifRead(writers->createReportQIF(rows, {}, {bank}, true));
    ASSERT_EQ(read.size(), 1u);
    // Created after the locale is set, so that the expected date follows the same locale as the
    // file; the time is switched off because a QIF date has none.
    fnd::DateFormatter shortDate;
    shortDate.setDateStyle(fnd::DateFormatterStyle::Short);
    shortDate.setTimeStyle(fnd::DateFormatterStyle::None);
    EXPECT_EQ(read[0].value("date", ""), shortDate.stringFromDate(utc(2024, 3, 5, 12)));
}

}  // namespace
}  // namespace orv
