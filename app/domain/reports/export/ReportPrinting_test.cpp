/*
 * Writes print files through ReportPrinting, reads them back with PdfReaders as pages, lines or an
 * image, and where amounts matter compares them with sums taken by plain SQL from the same fixture
 * database. Each test starts with a stored export period of January 2024, and the SQL bounds match
 * the period of the document under test, so both sides cover the same rows. The documents share
 * one path, so a test must read one before it writes the next. The cell texts, column widths and
 * slice angles are checked directly, without a file.
 */
#include "app/domain/reports/export/ReportPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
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
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "app/domain/reports/export/testing/PdfReaders.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/PrintInteractionController.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ExportTest;
using testing::PdfReaders;

// Both bounds are inclusive, as the queries compare with >= and <=. The report period ends 86399
// seconds later than the export period, so a row dated during 31 January counts for the first and
// not for the second.
constexpr int64_t kJanuaryBegin = 1704067200;  // 2024-01-01 00:00 UTC
constexpr int64_t kJanuaryEnd = 1706745599;  // 2024-01-31 23:59:59 UTC, the report period's end
// The export period ends where its stored end date begins.
constexpr int64_t kExportEnd = 1706659200;  // 2024-01-31 00:00 UTC

// Adds the printing object and the stored export period to the export fixture, along with helpers
// that turn SQL figures and extracted page text into comparable strings.
class ReportPrintingTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        printing = std::make_unique<ReportPrinting>(engine);
        // These stored dates are what mode 0 draws when no period is passed. The end is midnight
        // at the start of the 31st, which is why the SQL for that mode takes kExportEnd.
        settings()->setExportBeginDate(utc(2024, 1, 1, 0));
        settings()->setExportEndDate(utc(2024, 1, 31, 0));
    }
    void TearDown() override {
        // The print controller is shared by the whole process, so jobs recorded by one test would
        // still be there for the next, and one test expects an empty job list.
        ui::PrintInteractionController::sharedPrintController()->reset();
        // Released before the base tears down, since the printing object shares ownership of the
        // engine.
        printing.reset();
        ExportTest::TearDown();
    }
    // Gives an expected amount as text in the default currency, because the documents can only be
    // compared as text.
    std::string money(double amount) {
        return RoundingMethods::bankingRoundingString(
            amount, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get(), false);
    }
    // A sum over January's registered rows of the fixture, in the default currency.
    double januarySum(const std::string& figure, const std::string& where,
                      const std::string& joins = "", int64_t end = kJanuaryEnd) {
        // The query has no SUM of its own: each matching row gives its figure under the constant
        // key 'x', and the adding up by key is left to figuresOf. A figure of "1" therefore counts
        // rows. The joins text goes before the WHERE and the extra condition after the two date
        // placeholders, so the bound values keep their order.
        const auto figures = figuresOf(
            "SELECT 'x', " + figure +
                " FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
                "JOIN currency c ON c.key = b.currencyKey " +
                joins +
                " WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.date >= ? AND "
                "t.date <= ? " +
                where,
            {fnd::Value(kJanuaryBegin), fnd::Value(end)});
        // With no matching row the key is missing, and the sum is 0.
        return figures.count("x") ? figures.at("x") : 0.0;
    }
    // The amount texts after each total title of the pages, in order.
    static std::vector<std::string> totalsAfter(const std::vector<std::string>& pages,
                                                const std::string& title) {
        // The search is case-sensitive and takes the first occurrence of the title on a line, so a
        // layout that prints its titles in capitals needs an uppercased title here.
        std::vector<std::string> out;
        for (const auto& page : pages) {
            const auto lines = PdfReaders::trimmedLines(page);
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                const size_t at = line.find(title);
                if (at == std::string::npos) {
                    continue;
                }
                std::string rest = line.substr(at + title.size());
                // When nothing but spaces follows the title, the search gives npos and the erase
                // empties the string, so a title without an amount on its line is left out below.
                rest.erase(0, rest.find_first_not_of(' '));
                // A transfer total wraps its second amount within the amount column.
                if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "->") == 0 &&
                    i + 1 < lines.size()) {
                    // For example, a line ending in "12 ->" followed by a line "15" gives "12 ->
                    // 15". The joining stays within a page: a title on the last line of a page
                    // keeps its open arrow.
                    rest += " " + lines[i + 1];
                }
                if (!rest.empty()) {
                    out.push_back(rest);
                }
            }
        }
        return out;
    }
    // The text with no-break spaces as plain ones (the text extraction may give either).
    static std::string plainSpaces(std::string text) {
        // U+00A0 takes two bytes in UTF-8 and the narrow U+202F below takes three, hence the
        // different replace lengths. Each replacement shortens the text, and the search resumes at
        // the new plain space.
        for (size_t at = text.find("\xC2\xA0"); at != std::string::npos;
             at = text.find("\xC2\xA0", at)) {
            text.replace(at, 2, " ");
        }
        for (size_t at = text.find("\xE2\x80\xAF"); at != std::string::npos;
             at = text.find("\xE2\x80\xAF", at)) {
            text.replace(at, 3, " ");
        }
        return text;
    }
    static std::string sectionTitle(int kind) {
        // Kind 0 has a key of its own; the others build theirs from the number, so 3 gives
        // "TransactionType_3". The temporary string behind c_str() lives until the full expression
        // ends, which covers the call.
        return InterfaceLanguage::localizedString(
            kind == 0 ? "OutcomeTitle" : ("TransactionType_" + std::to_string(kind)).c_str());
    }

    // Held by pointer because it can only be built from the engine, which is there once the base
    // set-up has run.
    std::unique_ptr<ReportPrinting> printing;
};

// Follows one print from the written file through the dialog to the removal of the file, checking
// that the file outlives the presentation and goes only when the dialog ends.
TEST_F(ReportPrintingTest, APrintRecordsOneJobAndTheFileIsGoneAfterwards) {
    const auto path = printing->pdfPrintFileName();
    const std::string displayName =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("");
    EXPECT_EQ(path.filename().string(),
              displayName + " - " + InterfaceLanguage::localizedString("TransactionsPageTitle") +
                  ".pdf");
    EXPECT_EQ(path.parent_path(), *provider->accountPath());

    auto controller = printing->printReport(ReportPrinting::kTransactionsReport);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(controller->printInfo());
    EXPECT_EQ(controller->printInfo()->jobName, "OrvaneExport");
    EXPECT_EQ(controller->printInfo()->outputType, ui::PrintInfo::OutputType::General);
    EXPECT_EQ(controller->printInfo()->duplex, ui::PrintInfo::Duplex::None);
    EXPECT_EQ(controller->printingItem(), path);
    EXPECT_TRUE(PdfReaders::check(path));
    // Read now because the file no longer exists once the dialog has finished; the page count is
    // compared with the recorded job further down.
    const auto info = PdfReaders::info(path);

    bool ended = false;
    ASSERT_TRUE(controller->presentAnimated(
        true, [&](ui::PrintInteractionController&, bool, const std::optional<std::string>&) {
            // The printing object does not remove the file by itself in this flow: the completion
            // handler has to call completePrint.
            printing->completePrint();
            ended = true;
        }));
    ASSERT_EQ(controller->jobs().size(), 1u);
    EXPECT_EQ(controller->jobs()[0].jobName, "OrvaneExport");
    EXPECT_EQ(controller->jobs()[0].pages, info.pages);
    // Presenting already records the job, but the handler has not run yet, so the file must still
    // be there.
    EXPECT_TRUE(std::filesystem::exists(path));
    // Finishing runs the completion handler, which sets the flag and deletes the file before the
    // next two checks.
    controller->finish(true);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing a file that is gone is no error.
    printing->completePrint();
}

TEST_F(ReportPrintingTest, EveryDocumentRewritesTheOnePrintFile) {
    const auto path = printing->pdfPrintFileName();
    ASSERT_TRUE(printing->createPdf(ReportPrinting::kTransactionsReport));
    const auto report = PdfReaders::pages(path);
    // Mode 2 has no constant; any value other than 0 and 1 gives the transactions without the
    // rings.
    ASSERT_TRUE(printing->createPdf(2));
    EXPECT_TRUE(PdfReaders::check(path));
    const auto transactionsOnly = PdfReaders::pages(path);
    EXPECT_NE(report, transactionsOnly);
    ASSERT_TRUE(printing->createPdf(ReportPrinting::kChartsAndTransactions));
    EXPECT_TRUE(PdfReaders::check(path));
    // The vector holds one text per page, so its size is the page count of the document without
    // rings, by now overwritten on disk.
    EXPECT_GT(PdfReaders::info(path).pages, int(transactionsOnly.size()))
        << "the rings take room of their own";
    const auto folder = path.parent_path();
    int pdfs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The bool adds 1 for each PDF, so three documents written to one path must leave a count
        // of 1. A leftover ".partial" file fails the check below.
        pdfs += entry.path().extension() == ".pdf";
        EXPECT_EQ(entry.path().extension() == ".partial", false) << entry.path();
    }
    EXPECT_EQ(pdfs, 1);
}

TEST_F(ReportPrintingTest, AFileThatCannotBeWrittenIsNeitherPrintedNorExported) {
    const auto path = printing->pdfPrintFileName();
    // A folder where the file should go: the document cannot take its place.
    std::filesystem::create_directories(path / "in the way");
    // Covers the three layouts: rings with transactions, the report PDF, and the transactions
    // alone.
    for (int64_t mode : {int64_t(0), int64_t(1), int64_t(2)}) {
        EXPECT_FALSE(printing->createPdf(mode)) << mode;
        EXPECT_FALSE(printing->fileNameExportPdf(mode)) << mode;
    }
    EXPECT_FALSE(printing->printReport(ReportPrinting::kTransactionsReport));
    EXPECT_TRUE(ui::PrintInteractionController::sharedPrintController()->jobs().empty());
    // A failed write must also leave what stood at the path untouched.
    EXPECT_TRUE(std::filesystem::is_directory(path / "in the way"));
}

// Mode 0 over the fixture's January: the rings' legends and the sections' totals are what plain
// SQL sums per category and per kind give.
TEST_F(ReportPrintingTest, ChartsAndSectionTotalsEqualTheSqlSums) {
    ASSERT_TRUE(printing->createPdf(ReportPrinting::kChartsAndTransactions));
    const auto path = printing->pdfPrintFileName();
    EXPECT_TRUE(PdfReaders::check(path));
    EXPECT_EQ(PdfReaders::info(path).pageSize, "612 x 792 pts (letter)");
    // The pages are kept apart for totalsAfter and also joined into one text, so that a title or
    // amount can be looked up whatever page it fell on.
    const auto pages = PdfReaders::pages(path);
    std::string all;
    for (const auto& page : pages) {
        all += page;
    }

    // Sections: each kind's rows with their sums (a transfer also with what arrived, wrapped
    // within the amount column below the sent total).
    std::vector<std::string> expected;
    const auto lines = PdfReaders::trimmedLines(all);
    for (int kind = 0; kind <= 6; ++kind) {
        const std::string where = "AND t.transactionType = " + std::to_string(kind);
        // Counts the rows of the kind; a kind without rows in the export period is not expected to
        // have a section.
        if (januarySum("1", where, "", kExportEnd) == 0) {
            continue;
        }
        // Dividing by the rate of the account's currency brings each row to the default currency
        // before the sum is formatted.
        const std::string total = money(januarySum("t.sum / c.rate", where, "", kExportEnd));
        EXPECT_NE(all.find(sectionTitle(kind)), std::string::npos) << kind;
        // Transfers are checked on their own because their total spans lines. The other kinds are
        // collected in ascending order, which the comparison with the document's totals relies on.
        if (kind != Transaction::kTransfer) {
            expected.push_back(total);
            continue;
        }
        // The arriving amount is in the currency of the second account, so it needs that account's
        // own rate through a second pair of joins.
        const std::string second =
            money(januarySum("t.secondSum / c2.rate", where,
                             "JOIN balance b2 ON b2.primaryKey = t.secondCashFlowPrimaryKey "
                             "JOIN currency c2 ON c2.key = b2.currencyKey",
                             kExportEnd));
        bool found = false;
        for (size_t i = 0; i + 1 < lines.size() && !found; ++i) {
            const std::string sent = total + " ->";
            if (lines[i].size() >= sent.size() &&
                lines[i].compare(lines[i].size() - sent.size(), sent.size(), sent) == 0) {
                // Looks at no more than the two lines after the one ending in the sent total, and
                // the arriving amount must end its line, so the same digits in the middle of
                // another text do not count.
                for (size_t j = i + 1; j < std::min(lines.size(), i + 3); ++j) {
                    const size_t at = lines[j].rfind(second);
                    found |= at != std::string::npos && at + second.size() == lines[j].size();
                }
            }
        }
        EXPECT_TRUE(found) << total << " -> " << second;
    }
    ASSERT_GE(expected.size(), 5u);
    std::vector<std::string> totals;
    for (const auto& total :
         totalsAfter(pages, InterfaceLanguage::localizedString("InOutcomeTotalTitle"))) {
        // Drops transfer totals, which were matched above and are not in the expected list.
        if (total.find("->") == std::string::npos) {
            totals.push_back(total);
        }
    }
    // The rings' centre totals and legend lines may come first, then one total per section.
    ASSERT_GE(totals.size(), expected.size());
    // Compares only the tail: with 7 totals and 5 expected, the first 2 are ignored. The size
    // check above keeps the start iterator inside the vector.
    EXPECT_EQ(std::vector<std::string>(totals.end() - long(expected.size()), totals.end()),
              expected);

    // Every expense row shows its own amount in the default currency.
    const auto expenses = figuresOf(
        "SELECT t.primaryKey, t.sum / c.rate FROM transactions t JOIN balance b ON b.primaryKey "
        "= t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 "
        "AND t.transactionClassType IN (0, 3) AND t.transactionType = 0 AND t.date >= ? AND "
        "t.date <= ?",
        {fnd::Value(kJanuaryBegin), fnd::Value(kExportEnd)});
    // An empty result would let the loop below pass without checking anything.
    ASSERT_FALSE(expenses.empty());
    const std::string shown = plainSpaces(all);
    for (const auto& [key, amount] : expenses) {
        EXPECT_NE(shown.find(plainSpaces(money(amount))), std::string::npos) << key;
    }

    // Legends: the January split lines of each category without subcategories, by side.
    fnd::NumberFormatter currency;
    // The legends are compared in accounting style with at most two decimals, so their expected
    // figures come from this formatter and not from money().
    currency.setNumberStyle(fnd::NumberFormatter::Style::CurrencyAccounting);
    currency.setMaximumFractionDigits(2);
    currency.setCurrencySymbol(provider->getLogic<CurrencyLogic>()->getDefaultCurrency()->symbol());
    int checked = 0;
    // The first list holds the kinds of the expense ring, the second those of the income ring.
    // Kind 2 is in neither.
    for (const char* types : {"(0, 3, 6)", "(1, 4, 5)"}) {
        const auto byCategory = figuresOf(
            std::string("SELECT g.name, s.sum / c.rate FROM transactions t JOIN splitTransaction "
                        "s ON s.transactionsPrimaryKey = t.primaryKey JOIN category g ON "
                        "g.primaryKey = s.categoryPrimaryKey JOIN balance b ON b.primaryKey = "
                        "t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey WHERE "
                        "t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND "
                        "t.transactionType IN ") +
                types +
                " AND t.date >= ? AND t.date <= ? AND NOT EXISTS (SELECT 1 FROM category k "
                "WHERE k.parentPrimaryKey = g.primaryKey) AND (g.parentPrimaryKey IS NULL OR "
                "g.parentPrimaryKey = '')",
            {fnd::Value(kJanuaryBegin), fnd::Value(kExportEnd)});
        for (const auto& [name, amount] : byCategory) {
            // Only positive figures become slices, so a category at zero or below is not looked
            // for.
            if (amount <= 0) {
                continue;
            }
            bool figured = false;
            const std::string figure = plainSpaces(currency.stringFromNumber(amount));
            // A legend entry takes two lines, the category name and then its figure, so a match
            // needs both in neighbouring lines.
            for (size_t i = 0; i + 1 < lines.size(); ++i) {
                figured |= lines[i].find(name) != std::string::npos &&
                           plainSpaces(lines[i + 1]).find(figure) != std::string::npos;
            }
            EXPECT_TRUE(figured) << name << " " << figure << "\n" << all;
            ++checked;
        }
    }
    // Keeps the legend check from passing on a fixture that offers hardly any categories to look
    // for.
    EXPECT_GE(checked, 4);
}

TEST_F(ReportPrintingTest, TheExportFilterIsASnapshotThatLeavesTheStoredFiltersAlone) {
    auto bank = record<Balance>("Balance", "bank");
    ASSERT_TRUE(bank);
    // Stored before the observer is added, so the notices of this change are not counted.
    settings()->setExportCashFlow({bank});
    const auto reportAccountsBefore = settings()->reportsCashFlow();
    int notices = 0;
    const auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        "", [&](const fnd::Notification&) { ++notices; });
    const auto path = printing->fileNameExportPdf(ReportPrinting::kTransactionsReport);
    // Removed before the assertion that may leave the test early, because the observer's closure
    // refers to the local counter.
    fnd::NotificationCenter::defaultCenter().removeObserver(observer);
    ASSERT_TRUE(path);
    EXPECT_EQ(notices, 0) << "nothing is stored while exporting";
    EXPECT_EQ(settings()->reportsCashFlow(), reportAccountsBefore);

    // Only the rows of the bank account, either side of them, are in the document.
    const std::string onBank =
        "AND (t.cashFlowPrimaryKey = 'bank' OR t.secondCashFlowPrimaryKey = 'bank') AND "
        "t.transactionType = ";
    const auto pages = PdfReaders::pages(*path);
    // This layout prints the total title in capitals and totalsAfter matches case, so the title is
    // uppercased first.
    const auto totals =
        totalsAfter(pages, fnd::UnicodeString::uppercase(
                               InterfaceLanguage::localizedString("InOutcomeTotalTitle")));
    ASSERT_FALSE(totals.empty());
    // The first total covers the bank's rows of kind 0, plus those of kinds 3 and 6 whose first
    // split line by index has a category. A row without split lines makes the subquery NULL, and
    // the comparison then drops it. The default end of januarySum applies, as this is the report
    // layout.
    EXPECT_EQ(totals.front(), money(januarySum("t.sum / c.rate", onBank + "0") +
                                    januarySum("t.sum / c.rate",
                                               "AND (t.cashFlowPrimaryKey = 'bank' OR "
                                               "t.secondCashFlowPrimaryKey = 'bank') AND "
                                               "t.transactionType IN (3, 6) AND (SELECT "
                                               "s.categoryPrimaryKey FROM splitTransaction s "
                                               "WHERE s.transactionsPrimaryKey = t.primaryKey "
                                               "ORDER BY s.`index` LIMIT 1) <> ''")));
    // The same export of the stored report filter holds more.
    ASSERT_TRUE(printing->createPdf(ReportPrinting::kTransactionsReport));
    // The second document replaced the first at the same path, so the file is read again; the
    // earlier totals are already held as strings.
    const auto all = totalsAfter(PdfReaders::pages(*path),
                                 fnd::UnicodeString::uppercase(
                                     InterfaceLanguage::localizedString("InOutcomeTotalTitle")));
    EXPECT_NE(all.front(), totals.front());
}

// Calls the text methods on transactions built in memory, so each case sets only the fields its
// cell reads.
TEST_F(ReportPrintingTest, CellTextsOfTheTransactionsTable) {
    auto account = [&](const char* key) { return record<Balance>("Balance", key); };
    auto transfer = Transaction::create();
    transfer->setTransactionTypeIdentifier(Transaction::kTransfer);
    transfer->setCashFlow(account("cash"));
    transfer->setSecondCashFlow(account("savings"));
    transfer->setSum(40);
    transfer->setSecondSum(40);
    auto purchase = Transaction::create();
    purchase->setTransactionTypeIdentifier(3);
    purchase->setCashFlow(account("cash"));
    purchase->setAssets(account("car"));
    // Starts without split lines, so the category text is empty and the asset name stands alone
    // until a category is added.
    purchase->setSplitArray({});
    purchase->setSum(700);
    auto expense = Transaction::create();
    expense->setTransactionTypeIdentifier(0);
    expense->setCashFlow(account("cash"));
    auto payee = record<Payee>("Payee", "shop");
    payee->setDescriptionPayee("");
    expense->setPayee(payee);

    // Both amounts are shown even though they are equal.
    EXPECT_EQ(printing->sumStringForPdf(*transfer), money(40) + " -> " + money(40));
    EXPECT_EQ(printing->cashStringForPdf(*transfer),
              account("cash")->name() + " -> " + account("savings")->name());
    EXPECT_EQ(printing->cashStringForPdf(*expense), account("cash")->name());
    // The asset account goes on a line of its own only below a category text.
    EXPECT_EQ(printing->categoryStringForPdf(*purchase), account("car")->name());
    purchase->addCategories(record<Categories>("Categories", "food"))->setSum(700);
    EXPECT_EQ(printing->categoryStringForPdf(*purchase),
              record<Categories>("Categories", "food")->name() + "\n" + account("car")->name());
    // The space between name and description is written even when the description is empty.
    EXPECT_EQ(printing->payeeStringForPdf(*expense), "Shop ");
    // The transaction refers to this same payee object, so the change shows in its next text
    // without setting the payee again.
    payee->setDescriptionPayee("corner");
    EXPECT_EQ(printing->payeeStringForPdf(*expense), "Shop corner");
    EXPECT_EQ(printing->payeeStringForPdf(*transfer), "");
    EXPECT_EQ(printing->totalString(12, 15, true), money(12) + " -> " + money(15));
    // Without the transfer flag the second total is ignored, even when it differs from the first.
    EXPECT_EQ(printing->totalString(12, 15, false), money(12));

    // Columns share 546 points by their parts of 526.
    EXPECT_EQ(ReportPrinting::columnWidths(546),
              (std::vector<double>{58, 36, 73, 104, 109, 93, 73}));
}

TEST_F(ReportPrintingTest, SlicesTooThinForGapsAndAllAfterThemAreDrawnWhole) {
    auto item = [](double fact) {
        auto row = DiagramReportItem::create("x");
        row->setFactValue(fact);
        return row;
    };
    // 1.4° of 360° is 1/257.14 of the total.
    const ReportPrinting::Items items = {item(600), item(300), item(3.5), item(4), item(0),
                                         item(-2), item(1)};
    // The total of all figures is 906.5, with the -2 included. So 3.5 takes about 1.39°, just
    // under the 1.4° limit, while 4 takes about 1.59° and would be wide enough by itself.
    const auto slices = ReportPrinting::slices(items);
    // The 0 and the -2 are skipped, so slice positions do not follow item positions: the fifth
    // slice belongs to the seventh item.
    ASSERT_EQ(slices.size(), 5u) << "only positive figures become slices";
    // The third slice is the first too thin for gaps, and from there on the flag stays false, also
    // for the wider fourth one.
    const std::vector<bool> gapped = {true, true, false, false, false};
    for (size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].gapped, gapped[i]) << i;
    }
    EXPECT_DOUBLE_EQ(slices.front().start, 0);
    // The whole turn is the total of every figure, so a negative one leaves a gap at the end.
    EXPECT_NEAR(slices.back().end, 2 * std::numbers::pi * 908.5 / 906.5, 1e-12);
    // Each slice begins exactly where the previous one ended, so skipped items take up no angle.
    for (size_t i = 1; i < slices.size(); ++i) {
        EXPECT_DOUBLE_EQ(slices[i].start, slices[i - 1].end);
    }
}

TEST_F(ReportPrintingTest, BothRingsRender) {
    ASSERT_TRUE(printing->createPdf(ReportPrinting::kChartsAndTransactions));
    // Renders page 1 to an image, since the shapes of the rings cannot be seen in the extracted
    // text the other tests read.
    auto image = PdfReaders::render(printing->pdfPrintFileName(), 1, 60, root() / "rings");
    ASSERT_TRUE(image);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/domain/reports/export/testing/goldens/ReportRings.png")));
}

}  // namespace
}  // namespace orv
