/*
 * Builds transaction reports from the fixture's records or from transactions made in the test,
 * then checks them on two levels. Sections, cell texts and column widths are asked of the report
 * object directly; page order, totals and page breaks are read back as text from the written file.
 * The fixture class supplies the steps in between: make a report for January 2024, store it under
 * the test's root folder, pull section titles and total lines out of the page text. A derived
 * fixture goes one step further and compares a rendered first page with a stored picture.
 */
#include "app/domain/reports/export/ReportTransactionsPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "app/domain/reports/export/testing/PdfReaders.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Environment.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ExportTest;
using testing::PdfReaders;
using Pdf = ReportTransactionsPdf;

// The reading helpers work on lines of extracted page text, so they depend on how the table is
// laid out: a section title has its line to itself, and a total's amount stands to the right of
// its title. The width helpers repeat the report's own fonts and must change along with them.
class ReportTransactionsPdfTest : public ExportTest {
protected:
    // Gives the transaction one split line that carries its whole sum, so a row listed again under
    // expenses or incomes adds there exactly what the transaction is worth. Set the sum before
    // calling this; a later change to it is not carried over to the split line here. The same
    // object is changed and returned, which lets calls be nested.
    std::shared_ptr<Transaction> categorised(std::shared_ptr<Transaction> t,
                                             const std::string& categoryKey) {
        t->addCategories(category(categoryKey))->setSum(t->sum());
        return t;
    }
    // The period is the same for all tests and does not depend on the dates of the transactions
    // passed in.
    std::unique_ptr<Pdf> pdfOf(const Pdf::Transactions& transactions) {
        return std::make_unique<Pdf>(transactions, utc(2024, 1, 1, 0), utc(2024, 1, 31, 0),
                                     provider);
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void
    // function. A failed write is therefore recorded and the path still returned, so the caller's
    // later reads may fail as well.
    std::filesystem::path writtenPdf(Pdf& pdf, const std::string& name) {
        const auto path = root() / name;
        EXPECT_TRUE(pdf.generatePdfAtPath(path.string()));
        EXPECT_TRUE(PdfReaders::check(path));
        return path;
    }
    std::string money(double amount, const std::shared_ptr<Currency>& currency) {
        return RoundingMethods::bankingRoundingString(amount, currency.get(), false);
    }
    std::shared_ptr<Currency> defaultCurrency() {
        return provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
    }
    static std::string kindName(int kind) { return TransactionType::nameForIdentifier(kind); }
    // Uppercased because the page text is searched with exact case, and the total line is expected
    // to show its title in capitals.
    static std::string totalTitle() {
        return fnd::UnicodeString::uppercase(
            InterfaceLanguage::localizedString("InOutcomeTotalTitle"));
    }
    // The section titles in the text's order: lines holding nothing but a kind's name.
    static std::vector<int> sectionOrder(const std::vector<std::string>& pages) {
        std::vector<int> out;
        for (const auto& page : pages) {
            for (const auto& line : PdfReaders::trimmedLines(page)) {
                for (int kind = 0; kind <= 8; ++kind) {
                    // Whole-line equality is what keeps rows out of the result: a transfer's
                    // category cell also shows its kind's name, but beside other cells on the same
                    // line. The names of kinds 0 to 8 have to differ in the current language,
                    // since a shared name would push two kinds for one line.
                    if (line == kindName(kind)) {
                        out.push_back(kind);
                    }
                }
            }
        }
        return out;
    }
    // The amount texts after each total title, in order.
    static std::vector<std::string> totals(const std::vector<std::string>& pages) {
        std::vector<std::string> out;
        for (const auto& page : pages) {
            for (const auto& line : PdfReaders::trimmedLines(page)) {
                const size_t at = line.find(totalTitle());
                if (at == std::string::npos) {
                    continue;
                }
                std::string rest = line.substr(at + totalTitle().size());
                // Drops the gap between title and amount: a title followed by three spaces and
                // 95.00 leaves 95.00. If nothing but spaces follows, find_first_not_of gives npos
                // and erase clears the text, so the total is recorded as empty instead of being
                // skipped and the comparison fails visibly.
                rest.erase(0, rest.find_first_not_of(' '));
                out.push_back(rest);
            }
        }
        return out;
    }
    // Separators stand only between columns, so n columns add n - 1 of them. The map must not be
    // empty: the subtraction is unsigned and would wrap to a huge count.
    static double tableWidth(const Pdf& pdf, const Pdf::ColumnWidths& widths) {
        double total = pdf.columnSeparatorWidth() * double(widths.size() - 1);
        for (const auto& [column, width] : widths) {
            total += width;
        }
        return total;
    }
    // A column's title width in the header font, as the table measures it.
    static double titleWidth(int column, int kind) {
        // The bold 10 point font and the 540 by 720 box (612 and 792 less 36 points on both sides)
        // have to match what the table measures with, or the width tests compare against the wrong
        // content. Results are whole points, as stringBounds rounds outwards.
        return Pdf::stringBounds(
                   Pdf::titleForColumnWithIdentifier(column, kind),
                   Pdf::stringAttributiesForFont(fnd::Font::boldSystemFontOfSize(10),
                                                 Pdf::Alignment::Left),
                   {540, 720})
            .width();
    }
    // The counterpart for row texts, in the regular font. The same words can be narrower here than
    // as a title, so a column's content width is the larger of the two measurements.
    static double cellWidth(const std::string& text) {
        return Pdf::stringBounds(text,
                                 Pdf::stringAttributiesForFont(fnd::Font::systemFontOfSize(10),
                                                               Pdf::Alignment::Left),
                                 {540, 720})
            .width();
    }
};

// The fixture's January as the transactions report prints it: a sound Letter document whose
// sections come in their fixed order with totals that plain SQL over the same rows gives.
TEST_F(ReportTransactionsPdfTest, FixtureJanuaryHasItsSectionsInOrderWithTheSqlTotals) {
    const auto transactions = engine->dataTransactions();
    ASSERT_FALSE(transactions.empty());
    auto pdf = pdfOf(transactions);
    const auto path = writtenPdf(*pdf, "january.pdf");
    const auto info = PdfReaders::info(path);
    EXPECT_GE(info.pages, 2);
    EXPECT_EQ(info.pageSize, "612 x 792 pts (letter)");

    // Plain SQL: January's registered rows, each kind's own figure in the default currency,
    // plus the categorised asset and liability rows listed again under expenses and incomes.
    const std::string base =
        "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 AND "
        "t.transactionClassType IN (0, 3) AND t.date >= ? AND t.date <= ? ";
    const std::string firstLineCategorised =
        "AND (SELECT s.categoryPrimaryKey FROM splitTransaction s WHERE s.transactionsPrimaryKey "
        "= t.primaryKey ORDER BY s.`index` LIMIT 1) <> '' ";
    // Both bounds are compared inclusively, so the second lies 2678399 seconds after the first: 31
    // days of 86400 seconds, less one.
    const std::vector<fnd::Value> period = {fnd::Value(int64_t(1704067200)),
                                            fnd::Value(int64_t(1706745599))};
    // The query has no SUM, so it relies on figuresOf adding up the rows that share the key 'x';
    // passing "1" as the figure thus counts rows. A kind without rows leaves the key out, which is
    // read as zero.
    auto sum = [&](const std::string& figure, const std::string& where) {
        const auto figures = figuresOf("SELECT 'x', " + figure + " " + base + where, period);
        return figures.count("x") ? figures.at("x") : 0.0;
    };
    std::map<int, double> expected;
    std::map<int, double> count;
    for (int kind = 0; kind <= 6; ++kind) {
        const std::string own = "AND t.transactionType = " + std::to_string(kind) + " ";
        // Kind 6 has a figure of its own: its section counts principal and extra payment, not the
        // sum. Dividing by the currency's rate brings each row to the default currency before
        // adding, as rows of one kind can be in different currencies.
        expected[kind] = kind == 6 ? sum("(t.principal + t.extraPayment) / c.rate", own)
                                   : sum("t.sum / c.rate", own);
        count[kind] = sum("1", own);
    }
    // The second listing uses the full sum even for kind 6. A payment with sum 130, principal 100
    // and extra payment 20, at rate 1, adds 120 to its own section and 130 to the expenses. This
    // has to come after the loop, which assigns these entries rather than adding to them.
    expected[0] += sum("t.sum / c.rate", "AND t.transactionType IN (3, 6) " + firstLineCategorised);
    expected[1] += sum("t.sum / c.rate", "AND t.transactionType IN (4, 5) " + firstLineCategorised);
    count[0] += sum("1", "AND t.transactionType IN (3, 6) " + firstLineCategorised);
    count[1] += sum("1", "AND t.transactionType IN (4, 5) " + firstLineCategorised);

    std::vector<int> order;
    std::vector<std::string> amounts;
    // This is the drawing order, not the numeric one: 4 comes before 3 and 6 before 5. Kinds
    // without rows are left out of both lists, because an empty section is expected to print
    // neither a title nor a total.
    for (int kind : {0, 1, 2, 4, 3, 6, 5}) {
        EXPECT_EQ(double(pdf->sectionTransactions(kind).size()), count[kind]) << kind;
        if (count[kind] > 0) {
            order.push_back(kind);
            amounts.push_back(money(expected[kind], defaultCurrency()));
        }
    }
    ASSERT_GE(order.size(), 5u) << "the fixture's January covers most kinds";
    const auto pages = PdfReaders::pages(path);
    EXPECT_EQ(sectionOrder(pages), order);
    EXPECT_EQ(totals(pages), amounts);
    EXPECT_NE(pages.front().find(pdf->reportTitle()), std::string::npos);
}

// Runs one transaction per case and collects the sections that hold it. Kinds 3 and 6 with a
// category appear again under 0, kinds 4 and 5 under 1; without a category they stay in their own
// section. Kinds 7 and 8 belong to no section at all.
TEST_F(ReportTransactionsPdfTest, AssetAndLiabilityRowsWithACategoryAreListedTwice) {
    const struct {
        int kind;
        bool withCategory;
        std::vector<int> sections;
    } cases[] = {
        {0, true, {0}},     {1, true, {1}},     {2, false, {2}},       {3, true, {3, 0}},
        {3, false, {3}},    {4, true, {4, 1}},  {4, false, {4}},       {5, true, {5, 1}},
        {6, true, {6, 0}},  {6, false, {6}},    {7, false, {}},        {8, false, {}},
    };
    for (const auto& c : cases) {
        auto t = made(c.kind, "cash", 40);
        if (c.withCategory) {
            categorised(t, c.kind == 1 || c.kind == 4 || c.kind == 5 ? "salary" : "food");
        }
        auto pdf = pdfOf({t});
        std::vector<int> sections;
        for (int kind = 0; kind <= 8; ++kind) {
            if (!pdf->sectionTransactions(kind).empty()) {
                sections.push_back(kind);
            }
        }
        // The cases name a kind's own section first, such as 3 then 0, while the loop above
        // collects in ascending order. Sorting both sides leaves only the membership to be
        // compared.
        std::sort(sections.begin(), sections.end());
        auto expected = c.sections;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sections, expected) << "kind " << c.kind << " category " << c.withCategory;
    }
    // The list of kinds is fixed and does not depend on the data: a report without transactions
    // still names all seven sections in drawing order.
    EXPECT_EQ(pdfOf({})->transactionTypeIdentifiers(), (std::vector<int>{0, 1, 2, 4, 3, 6, 5}));
}

// The planned report prints a series' occurrences as rows of their master at their own dates:
// the document is the one their own records (copies of the master at those dates) print, a
// stored row among them printing its own record's date.
TEST_F(ReportTransactionsPdfTest, OccurrenceRowsPrintWhatTheirOwnRecordsWould) {
    // The masters are dated 1 and 2 January, days on which no row falls, so that a row printing
    // its master's date instead of its own is caught by the last checks.
    auto master = categorised(made(Transaction::kExpense, "cash", 42, utc(2024, 1, 1, 9)), "food");
    auto transfer = made(Transaction::kTransfer, "cash", 30, utc(2024, 1, 2, 9));
    transfer->setSecondCashFlow(account("bank"));
    transfer->setSecondSum(33);
    auto stored = categorised(made(Transaction::kExpense, "bank", 19, utc(2024, 1, 17, 9)), "food");
    Pdf::Rows rows;
    Pdf::Transactions records;
    const auto occurrence = [&](const std::shared_ptr<Transaction>& of, fnd::Date date) {
        // Rows and records grow in step, so entry i of both describes the same table row. The size
        // of records, read before the push, makes the key unique: the first occurrence gets the
        // master's key with ".0", the next with ".1".
        rows.push_back({of, date, of->primaryKey() + "." + std::to_string(records.size()), true});
        // A copy is needed because the date is set on it; setting it on the shared master would
        // change the date that the final loop looks for.
        auto own = std::make_shared<Transaction>(*of);
        own->setDate(date);
        records.push_back(own);
    };
    for (int week = 1; week <= 4; ++week) {
        // Gives 8, 15, 22 and 29 January. The stored row of the 17th goes in after the second
        // week, which puts it between two occurrences in date order.
        occurrence(master, utc(2024, 1, 1 + 7 * week, 9));
        if (week == 2) {
            rows.push_back({stored, *stored->date(), stored->primaryKey(), false});
            records.push_back(stored);
        }
    }
    occurrence(transfer, utc(2024, 1, 16, 9));
    occurrence(transfer, utc(2024, 1, 30, 9));

    Pdf fromRows(rows, utc(2024, 1, 1, 0), utc(2024, 1, 31, 0), provider);
    auto fromRecords = pdfOf(records);
    for (int kind : {0, 2}) {
        EXPECT_EQ(fromRows.sectionTransactions(kind).size(),
                  fromRecords->sectionTransactions(kind).size());
    }
    const auto pages = PdfReaders::pages(writtenPdf(fromRows, "occurrences.pdf"));
    EXPECT_EQ(pages, PdfReaders::pages(writtenPdf(*fromRecords, "records.pdf")));
    // Joins the pages into one string so that a date can be looked for wherever its row landed.
    // The title is part of that text, so the search for absent dates holds only while the title
    // writes its period differently from the date cells.
    const std::string text = ::testing::PrintToString(pages);
    for (const auto& record : records) {
        const std::string date = fromRecords->stringValueFromTransaction(*record, Pdf::kDateColumn, 0);
        EXPECT_NE(text.find(date), std::string::npos) << date;
    }
    // The masters' own dates are no rows' dates.
    for (const auto& of : {master, transfer}) {
        const std::string date = fromRecords->stringValueFromTransaction(*of, Pdf::kDateColumn, 0);
        EXPECT_EQ(text.find(date), std::string::npos) << date;
    }
}

TEST_F(ReportTransactionsPdfTest, APeriodWithoutRowsIsOnePageWithTheTitleOnly) {
    // Kinds 7 and 8 are passed instead of an empty list: the report does receive transactions, but
    // none that a section takes.
    auto pdf = pdfOf({made(7, "cash", 100), made(8, "bank", 5)});
    const auto path = writtenPdf(*pdf, "empty.pdf");
    EXPECT_EQ(PdfReaders::info(path).pages, 1);
    const auto lines = PdfReaders::trimmedLines(PdfReaders::pages(path).front());
    EXPECT_EQ(lines, std::vector<std::string>{pdf->reportTitle()});
}

TEST_F(ReportTransactionsPdfTest, ATransfersLowerHalfIsPlacedByItsOwnTexts) {
    // The lower half of a transfer is far wider than the upper: it still shows whole, on one
    // line, within its column.
    auto destination = account("bank");
    destination->setName("Savings account held abroad");
    auto transfer = made(Transaction::kTransfer, "cash", 5);
    transfer->setSecondCashFlow(destination);
    transfer->setSecondSum(1234567.5);
    auto pdf = pdfOf({transfer});
    const auto path = writtenPdf(*pdf, "transfer.pdf");
    const auto lines = PdfReaders::trimmedLines(PdfReaders::pages(path).front());
    const std::string amount = pdf->destinationAmountText(*transfer);
    bool name = false;
    bool figure = false;
    for (const auto& line : lines) {
        name |= line.find(destination->name()) != std::string::npos;
        // The amount has to end the line, since its column is expected at the right edge. With the
        // 9 characters of "abc 12.50" and the 5 of "12.50", the comparison starts at 4. The size
        // check must come first: on a shorter line the unsigned subtraction would wrap and compare
        // would throw.
        figure |= line.size() >= amount.size() &&
                  line.compare(line.size() - amount.size(), amount.size(), amount) == 0;
    }
    EXPECT_TRUE(name) << ::testing::PrintToString(lines);
    EXPECT_TRUE(figure) << amount << " " << ::testing::PrintToString(lines);
}

// The same payment reads differently by section, which is why the section kind is passed along
// with the record. With sum 120, principal 80 and extra payment 15 it shows 95 in the loan's
// currency under kind 6, but 120 in the bank account's currency among the expenses. An unknown
// column, 9 here, gives an empty text.
TEST_F(ReportTransactionsPdfTest, CellTextsFollowTheRowKindAndTheSection) {
    auto transfer = made(Transaction::kTransfer, "cash", 30);
    auto orphanTransfer = made(Transaction::kTransfer, "", 12);
    auto payment = categorised(made(6, "bank", 120), "rent");
    payment->setLiabilities(account("loan"));
    payment->setPrincipal(80);
    payment->setExtraPayment(15);
    auto purchase = made(3, "cash", 500);
    purchase->setAssets(account("car"));
    auto expense = categorised(made(0, "cash", 9.5), "coffee");
    expense->setDescription("Beans");
    expense->setCheckNumber("1042");
    expense->setPayee(record<Payee>("Payee", "shop"));
    auto pdf = pdfOf({transfer, orphanTransfer, payment, purchase, expense});
    const auto loanCurrency = account("loan")->currency();

    const struct {
        std::shared_ptr<Transaction> t;
        int column;
        int section;
        std::string text;
    } cases[] = {
        {transfer, Pdf::kSecondAccountColumn, 2, "..."},  // no destination
        {orphanTransfer, Pdf::kAccountColumn, 2, "..."},  // no account
        {transfer, Pdf::kCategoryColumn, 2, kindName(2)},
        {payment, Pdf::kAmountColumn, 6, money(95, loanCurrency)},
        {payment, Pdf::kAmountColumn, 0, money(120, account("bank")->currency())},
        {payment, Pdf::kSecondAccountColumn, 6, account("loan")->name()},
        {payment, Pdf::kCategoryColumn, 6, category("rent")->name()},
        {purchase, Pdf::kCategoryColumn, 3, kindName(3)},
        {purchase, Pdf::kSecondAccountColumn, 3, account("car")->name()},
        {expense, Pdf::kDescriptionColumn, 0, "Beans"},
        {expense, Pdf::kCheckNumberColumn, 0, "1042"},
        {expense, Pdf::kPayeeColumn, 0, "Shop"},
        {expense, Pdf::kCategoryColumn, 0, expense->titleString()},
        {purchase, Pdf::kPayeeColumn, 3, ""},
        {expense, 9, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdf->stringValueFromTransaction(*c.t, c.column, c.section), c.text)
            << "column " << c.column << " section " << c.section;
    }
    EXPECT_EQ(Pdf::titleForColumnWithIdentifier(Pdf::kCheckNumberColumn, 0), "#");
    EXPECT_EQ(Pdf::titleForColumnWithIdentifier(Pdf::kSecondAccountColumn, 4),
              InterfaceLanguage::localizedString("AssetsCellName"));
    EXPECT_EQ(Pdf::titleForColumnWithIdentifier(Pdf::kSecondAccountColumn, 5),
              InterfaceLanguage::localizedString("LiabilitiesCellName"));
    // A liability payment adds principal and extra payment to its own section's total, its
    // split lines to the expenses'.
    EXPECT_DOUBLE_EQ(pdf->amountForTransaction(*payment, 6),
                     payment->defaultCurrencyPrincipal() + payment->defaultCurrencyExtraPayment());
    EXPECT_DOUBLE_EQ(pdf->amountForTransaction(*payment, 0), payment->defaultCurrencySum());
}

// Takes one row through growing contents to reach each way of sharing the width: spare room is
// spread, then the description alone is cut, then payee and description together, then the check
// number as well. The table comes to exactly 540 points in all four cases.
TEST_F(ReportTransactionsPdfTest, ColumnWidthsFillThePrintableWidthByCase) {
    const std::string longWords =
        "quarterly maintenance contract renewal for the office building heating";
    struct Case {
        const char* name;
        std::string description;
        std::string payee;
        std::string check;
    };
    const Case cases[] = {
        {"narrow", "Beans", "", ""},
        {"long description", "A description somewhat longer than the table leaves room", "", ""},
        {"too wide", longWords + " " + longWords, longWords, ""},
        {"every column", longWords + " " + longWords, longWords, longWords},
    };
    const auto columns = Pdf::columnIdentifiersForTransactionTypeIdentifier(0);
    for (const auto& c : cases) {
        auto t = categorised(made(0, "cash", 9.5), "coffee");
        t->setDescription(c.description);
        t->setCheckNumber(c.check);
        if (!c.payee.empty()) {
            auto payee = record<Payee>("Payee", "shop");
            payee->setName(c.payee);
            t->setPayee(payee);
        }
        auto pdf = pdfOf({t});
        const auto widths = pdf->calculateColumnWidths(columns, 0, {t});
        ASSERT_EQ(widths.size(), columns.size()) << c.name;
        EXPECT_NEAR(tableWidth(*pdf, widths), 540, 1e-9) << c.name;

        std::map<int, double> content;
        for (int column : columns) {
            // The width a column would take if there were room for everything. The branches below
            // tell widened columns from cut ones by comparing with it.
            content[column] = std::max(titleWidth(column, 0),
                                       cellWidth(pdf->stringValueFromTransaction(*t, column, 0)));
        }
        const std::string name = c.name;
        if (name == "narrow") {
            // Every column widened by the same amount.
            const double extra = widths.at(0) - content[0];
            EXPECT_GT(extra, 0);
            for (int column : columns) {
                EXPECT_NEAR(widths.at(column) - content[column], extra, 1e-9) << column;
            }
        } else if (name == "long description") {
            for (int column : columns) {
                if (column == Pdf::kDescriptionColumn) {
                    EXPECT_LT(widths.at(column), content[column]);
                } else {
                    EXPECT_DOUBLE_EQ(widths.at(column), content[column]) << column;
                }
            }
        } else if (name == "too wide") {
            // Payee, category (already at its title width here or not) and description share
            // what is left; amount, date, account and check number keep their contents' widths.
            for (int column : {Pdf::kDateColumn, Pdf::kAccountColumn, Pdf::kAmountColumn,
                               Pdf::kCheckNumberColumn}) {
                EXPECT_DOUBLE_EQ(widths.at(column), content[column]) << column;
            }
            // What the cut columns share equally is the room beyond their titles, not the whole
            // width. Payee and description may end up with different widths, but both exceed their
            // own title by the same amount.
            EXPECT_NEAR(widths.at(Pdf::kPayeeColumn) - titleWidth(Pdf::kPayeeColumn, 0),
                        widths.at(Pdf::kDescriptionColumn) -
                            titleWidth(Pdf::kDescriptionColumn, 0),
                        1e-9);
        } else {
            // Beyond that, every column but date and account is cut towards its title.
            for (int column : {Pdf::kDateColumn, Pdf::kAccountColumn}) {
                EXPECT_DOUBLE_EQ(widths.at(column), content[column]) << column;
            }
            EXPECT_LT(widths.at(Pdf::kCheckNumberColumn), content[Pdf::kCheckNumberColumn]);
            EXPECT_NEAR(widths.at(Pdf::kCheckNumberColumn) -
                            titleWidth(Pdf::kCheckNumberColumn, 0),
                        widths.at(Pdf::kPayeeColumn) - titleWidth(Pdf::kPayeeColumn, 0), 1e-9);
        }
    }
}

TEST_F(ReportTransactionsPdfTest, ColumnsKeepTheirTitleWidthsWhenEvenThoseDoNotFit) {
    // Date and account keep their full widths: an account name as long as a page leaves the
    // other columns nothing to share, so they keep their titles' widths and the table runs on.
    auto cash = account("cash");
    cash->setName(std::string(40, 'W') + " " + std::string(40, 'W'));
    auto t = categorised(made(0, "cash", 9.5), "coffee");
    t->setDescription("some description text that is long enough to be cut");
    t->setCheckNumber("123456789012345678901234567890");
    auto pdf = pdfOf({t});
    const auto columns = Pdf::columnIdentifiersForTransactionTypeIdentifier(0);
    const auto widths = pdf->calculateColumnWidths(columns, 0, {t});
    for (int column : {Pdf::kCheckNumberColumn, Pdf::kDescriptionColumn, Pdf::kAmountColumn}) {
        // The title width is the floor for a cut column. Once date and account have used up the
        // line, the share left for the others would be negative; stopping at the title keeps
        // headers readable and widths from falling below zero.
        EXPECT_DOUBLE_EQ(widths.at(column), titleWidth(column, 0)) << column;
        EXPECT_GE(widths.at(column), 0) << column;
    }
    EXPECT_GT(tableWidth(*pdf, widths), 540);
    // The document is still written and sound.
    writtenPdf(*pdf, "too-wide.pdf");
}

TEST_F(ReportTransactionsPdfTest, ARowThatDoesNotFitMovesToAPageThatBeginsWithTheHeaders) {
    Pdf::Transactions rows;
    for (int i = 0; i < 60; ++i) {
        auto t = categorised(made(0, "cash", 1 + i), "food");
        t->setDescription("Row " + std::to_string(i + 1));
        rows.push_back(t);
    }
    auto pdf = pdfOf(rows);
    const auto path = writtenPdf(*pdf, "pages.pdf");
    const auto pages = PdfReaders::pages(path);
    ASSERT_GE(pages.size(), 2u);
    const std::string header = InterfaceLanguage::localizedString("DescriptionCellTitle");
    // Starts at the second page because the first one opens with the report title. The index
    // counts from zero, hence the added one in the message.
    for (size_t page = 1; page < pages.size(); ++page) {
        const auto lines = PdfReaders::trimmedLines(pages[page]);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.front().find(header), std::string::npos) << "page " << page + 1;
        EXPECT_NE(lines.front().find(InterfaceLanguage::localizedString("DateItem")),
                  std::string::npos);
    }
    // The section title is drawn once; every row appears once and whole.
    EXPECT_EQ(sectionOrder(pages), std::vector<int>{0});
    int seen = 0;
    for (const auto& page : pages) {
        for (const auto& line : PdfReaders::trimmedLines(page)) {
            for (int i = 1; i <= 60; ++i) {
                const std::string text = "Row " + std::to_string(i);
                const size_t at = line.find(text);
                // Row 1 is also the beginning of Row 10 to Row 19, so a match counts only if a
                // space or the end of the line follows. Without that check the rows with short
                // numbers would be counted several times.
                if (at != std::string::npos &&
                    (at + text.size() == line.size() || line[at + text.size()] == ' ')) {
                    ++seen;
                }
            }
        }
    }
    EXPECT_EQ(seen, 60);
    // The amounts run from 1 to 60 and come to 1830. One total line with that figure shows that
    // the sum carries on across page breaks and is not printed once per page.
    double expected = 0;
    for (int i = 0; i < 60; ++i) {
        expected += 1 + i;
    }
    EXPECT_EQ(totals(pages), std::vector<std::string>{money(expected, defaultCurrency())});
}

TEST_F(ReportTransactionsPdfTest, ARowTallerThanAPageIsCutAndTheNextRowFollowsOnANewPage) {
    auto tall = categorised(made(0, "cash", 5), "food");
    std::string description;
    // Explicit line breaks fix the height whatever the column's width: 150 lines would need to be
    // under 5 points high to fit the 720 printable points. The first and last markers are
    // unambiguous, as neither line0 nor line149 occurs inside another line's text.
    for (int i = 0; i < 150; ++i) {
        description += "line" + std::to_string(i) + "\n";
    }
    tall->setDescription(description);
    auto after = categorised(made(0, "cash", 6), "food");
    after->setDescription("Afterwards");
    auto pdf = pdfOf({tall, after});
    const auto path = writtenPdf(*pdf, "tall.pdf");
    const auto pages = PdfReaders::pages(path);
    ASSERT_GE(pages.size(), 3u);
    // The row is moved to a new page although it will not fit there either; it is then cut once
    // and not continued. Hence three pages: titles, the cut row, the row after it.
    EXPECT_EQ(pages[0].find("line0"), std::string::npos) << "the row starts on a page of its own";
    EXPECT_NE(pages[1].find("line0"), std::string::npos);
    EXPECT_EQ(pages[1].find("line149"), std::string::npos) << "cut at the page's bottom";
    EXPECT_NE(pages[2].find("Afterwards"), std::string::npos);
}

TEST_F(ReportTransactionsPdfTest, AFileThatCannotBeStoredAnswersNoAndLeavesNothing) {
    auto pdf = pdfOf({categorised(made(0, "cash", 5), "food")});
    const auto blocker = root() / "not-a-folder";
    // The parent of the target path becomes a regular file, so nothing can be created beneath it.
    // The exists check below still answers false without throwing, because a path through
    // something that is not a folder counts as not found.
    written("a file", "not-a-folder");
    const auto path = blocker / "report.pdf";
    EXPECT_FALSE(pdf->generatePdfAtPath(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Written again at a good path, the same object makes a sound document.
    EXPECT_TRUE(PdfReaders::check(writtenPdf(*pdf, "good.pdf")));
}

// Renders a person has looked at: every section with a transfer, and the same table mirrored.
class ReportTransactionsPdfRenderTest : public ReportTransactionsPdfTest {
protected:
    // One transaction for each of the kinds 0 to 6. Purchase and payment have a category and so
    // are listed again among the expenses, which gives that section three rows; sale and borrowing
    // have none, so the income section keeps a single row. Both stored pictures are made from
    // these values, and changing one means renewing both.
    Pdf::Transactions everySection() {
        auto transfer = made(Transaction::kTransfer, "cash", 250);
        transfer->setSecondCashFlow(account("bank"));
        transfer->setSecondSum(270);
        transfer->setDescription("To the bank");
        auto expense = categorised(made(0, "cash", 42.5), "food");
        expense->setDescription("Weekly groceries at the market hall");
        expense->setPayee(record<Payee>("Payee", "shop"));
        expense->setCheckNumber("17");
        auto income = categorised(made(1, "bank", 2100), "salary");
        income->setDescription("January salary");
        auto purchase = categorised(made(3, "cash", 800), "food");
        purchase->setAssets(account("car"));
        purchase->setSecondSum(800);
        auto sale = made(4, "bank", 300);
        sale->setAssets(account("car"));
        sale->setSecondSum(300);
        auto borrow = made(5, "bank", 1000);
        borrow->setLiabilities(account("loan"));
        borrow->setSecondSum(1000);
        auto payment = categorised(made(6, "bank", 130), "rent");
        payment->setLiabilities(account("loan"));
        payment->setPrincipal(100);
        payment->setExtraPayment(20);
        return {expense, income, transfer, purchase, sale, borrow, payment};
    }
    // The name ties together the written document, the rendered image and the stored picture. Only
    // the first page is compared, so whatever is to be checked has to fit on it. The fatal check
    // on the image protects the dereference after it.
    void expectRender(Pdf& pdf, const std::string& name) {
        const auto path = writtenPdf(pdf, name + ".pdf");
        auto image = PdfReaders::render(path, 1, 60, root() / name);
        ASSERT_TRUE(image);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/domain/reports/export/testing/goldens/" + name + ".png")));
    }
};

TEST_F(ReportTransactionsPdfRenderTest, EverySectionWithATransfer) {
    auto pdf = pdfOf(everySection());
    EXPECT_FALSE(pdf->isRightToLeftLayoutDirection());
    expectRender(*pdf, "TransactionsPdf");
}

TEST_F(ReportTransactionsPdfRenderTest, RightToLeftMirrorsColumnsAndTotals) {
    ui::Environment environment = ui::Environment::current();
    const ui::Environment saved = environment;
    // The direction has to be in place before the report is made, as it is taken over at that
    // moment. The environment is restored before anything is drawn or checked, so other tests do
    // not inherit it, and the report must still mirror from its own stored value.
    environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    ui::Environment::setCurrent(environment);
    auto pdf = pdfOf(everySection());
    ui::Environment::setCurrent(saved);
    EXPECT_TRUE(pdf->isRightToLeftLayoutDirection());
    expectRender(*pdf, "TransactionsPdfRightToLeft");
    // The total title stands to the right of the amount.
    const auto pages = PdfReaders::pages(root() / "TransactionsPdfRightToLeft.pdf");
    // Keeps the test from passing when no total line is found. The document read here is the one
    // expectRender has just written, so that call has to come first.
    bool found = false;
    for (const auto& line : PdfReaders::trimmedLines(pages.front())) {
        const size_t at = line.find(totalTitle());
        if (at != std::string::npos) {
            found = true;
            EXPECT_GT(at, 0u) << line;
            EXPECT_EQ(at + totalTitle().size(), line.size()) << line;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace orv
