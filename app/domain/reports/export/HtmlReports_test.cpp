#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/DetailAssetsReportItem.h"
#include "app/domain/reports/export/HtmlText.h"
#include "app/domain/reports/export/ReportWriters.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ExportTest;

// Every cell text html.parser finds, in document order.
std::vector<std::string> textsOf(const nlohmann::json& read, const std::string& tag) {
    std::vector<std::string> texts;
    for (const auto& entry : read) {
        if (entry[0] == tag) {
            texts.push_back(entry[1]);
        }
    }
    return texts;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST(HtmlTextTest, EscapesMarkupCharactersAndFillsTemplates) {
    EXPECT_EQ(HtmlText::escaped("a & b <i>\"x\" 'y'</i>"),
              "a &amp; b &lt;i&gt;&quot;x&quot; &#39;y&#39;&lt;/i&gt;");
    EXPECT_EQ(HtmlText::escaped("Café €"), "Café €");
    EXPECT_EQ(HtmlText::filled("<td>%@</td><td>%@</td> 100%%", {"<b>", "plain"}),
              "<td>&lt;b&gt;</td><td>plain</td> 100%");
    EXPECT_EQ(HtmlText::filled("<p %@>%@</p>", {HtmlText::Value::markup("style=\"x\""), "&"}),
              "<p style=\"x\">&amp;</p>");
    EXPECT_EQ(HtmlText::filled("%@ and %@", {"one"}), "one and ");
}

class HtmlReportsTest : public ExportTest {
protected:
    std::string euros(double amount) {
        return RoundingMethods::bankingRoundingString(amount, account("cash")->currency().get());
    }
};

TEST_F(HtmlReportsTest, TransactionTablesByKindWithDefaultCurrencyTotals) {
    auto cash = account("cash");
    auto bank = account("bank");
    auto savings = account("savings");
    ASSERT_TRUE(cash && bank && savings);
    cash->setName("Checking");
    cash->setDescription("Joint");

    auto inEuros = made(Transaction::kExpense, "cash", 20);
    inEuros->setDescription("<script>alert('x')</script> & \"more\"");
    auto inDollars = made(Transaction::kExpense, "bank", 12.5);
    auto opening = made(Transaction::kOpeningBalance, "cash", 1000);
    auto adjustment = made(Transaction::kBalanceAdjustment, "cash", 5);
    auto transfer = made(Transaction::kTransfer, "bank", 25);
    transfer->setSecondCashFlow(savings);
    transfer->setSecondSum(20);
    const std::string html = writers->createReportTransactions(
        {transfer, adjustment, opening, inDollars, inEuros}, utc(2024, 1, 1), utc(2024, 1, 31));

    EXPECT_EQ(occurrences(html, "<h3>"), 2u) << "an expense table and a transfer table";
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    const auto read = htmlRead(html);
    ASSERT_TRUE(read.is_array()) << html;
    const auto cells = textsOf(read, "td");
    const auto has = [&](const std::string& text) {
        return std::find(cells.begin(), cells.end(), text) != cells.end();
    };
    EXPECT_TRUE(has("<script>alert('x')</script> & \"more\"")) << "shown as text";
    EXPECT_TRUE(has("Checking (Joint)"));
    EXPECT_TRUE(has(bank->name()));
    EXPECT_TRUE(has(RoundingMethods::bankingRoundingString(12.5, bank->currency().get())));
    // 20 € and 12.50 $ at 1.25: 30 € in the expense total.
    EXPECT_TRUE(has(euros(30)));
    EXPECT_FALSE(has(euros(1000))) << "opening balances count nowhere";
    // The transfer total line: 25 $ → 20 €, and the 20 € received.
    EXPECT_EQ(occurrences(html, "<td colspan=3 align=\"right\">"), 1u);
    EXPECT_EQ(textsOf(read, "h3"),
              (std::vector<std::string>{InterfaceLanguage::localizedString("TransactionType_0"),
                                        InterfaceLanguage::localizedString("TransactionType_2")}));
    // Rows are written last to first: the euro expense (last given) comes first.
    EXPECT_LT(html.find("&lt;script&gt;"), html.find(bank->name()));
}

TEST_F(HtmlReportsTest, EmptyListKeepsTheHeading) {
    const std::string html =
        writers->createReportTransactions({}, utc(2024, 1, 1), utc(2024, 1, 31));
    EXPECT_EQ(html.find("<table"), std::string::npos);
    const auto read = htmlRead(html);
    ASSERT_EQ(textsOf(read, "h2").size(), 1u);
    EXPECT_EQ(textsOf(read, "h2")[0].rfind(
                  InterfaceLanguage::localizedString("TransactionsPageTitle"), 0),
              0u);
    EXPECT_EQ(
        ReportWriters::generatePDFForTransactionArray({}, utc(2024, 1, 1), utc(2024, 1, 2), 1), "");
}

// Month rows of the fixture's January to March against a plain SQL GROUP BY month.
TEST_F(HtmlReportsTest, CashFlowMonthsMatchPlainSql) {
    settings()->setReportsCustomBeginDate(utc(2023, 12, 1));
    settings()->setReportsCustomEndDate(utc(2024, 2, 29));
    auto categories = provider->getLogic<CategoryLogic>();
    ASSERT_TRUE(categories);
    ReportWriters::CategoryList roots;
    for (const char* key : {"food", "rent", "interest", "vehicle", "salary", "gifts", "credit"}) {
        roots.push_back(record<Categories>("Categories", key));
        ASSERT_TRUE(roots.back()) << key;
    }
    const auto rows = writers->createCashFlowTextReportItemsWithData(roots, 2);
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<fnd::Value> period = {
        fnd::Value(int64_t(utc(2023, 12, 1).timeIntervalSince1970())),
        fnd::Value(int64_t(utc(2024, 2, 29, 23, 59, 59).timeIntervalSince1970()))};
    const testing::Figures income = figuresOf(
        "SELECT strftime('%Y-%m', t.date, 'unixepoch'), s.sum / c.rate FROM transactions t "
        "JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
        "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "JOIN currency c ON c.key = b.currencyKey "
        "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.transactionType = 1 "
        "AND s.categoryPrimaryKey <> '' AND t.date >= ? AND t.date <= ?",
        period);
    const testing::Figures outcome = figuresOf(
        "SELECT strftime('%Y-%m', t.date, 'unixepoch'), s.sum / c.rate FROM transactions t "
        "JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
        "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "JOIN currency c ON c.key = b.currencyKey "
        "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.transactionType NOT IN "
        "(1, 2, 7, 8) AND s.categoryPrimaryKey <> '' AND t.date >= ? AND t.date <= ?",
        period);
    const char* months[] = {"2023-12", "2024-01", "2024-02"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(months[i]);
        const auto month = [&](const testing::Figures& figures) {
            auto found = figures.find(months[i]);
            return found == figures.end() ? 0.0 : found->second;
        };
        EXPECT_NEAR(rows[i]->factIncomeSum(), month(income), 0.005);
        EXPECT_NEAR(rows[i]->factOutcomeSum(), month(outcome), 0.005);
        EXPECT_EQ(rows[i]->planIncomeSum(), 0);
        EXPECT_EQ(rows[i]->planOutcomeSum(), 0);
    }
    EXPECT_EQ(rows[1]->date(), utc(2024, 1, 1));

    // Days: every day of the period counts its whole day, not only its first second.
    settings()->setReportsCustomBeginDate(utc(2024, 1, 1));
    settings()->setReportsCustomEndDate(utc(2024, 1, 10));
    const auto days = writers->createCashFlowTextReportItemsWithData(roots, 0);
    ASSERT_EQ(days.size(), 10u);
    const testing::Figures dayOutcome = figuresOf(
        "SELECT strftime('%Y-%m-%d', t.date, 'unixepoch'), s.sum / c.rate FROM transactions t "
        "JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
        "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "JOIN currency c ON c.key = b.currencyKey "
        "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.transactionType NOT IN "
        "(1, 2, 7, 8) AND s.categoryPrimaryKey <> ''");
    double counted = 0;
    for (int day = 0; day < 10; ++day) {
        char key[16];
        std::snprintf(key, sizeof key, "2024-01-%02d", day + 1);
        auto found = dayOutcome.find(key);
        const double expected = found == dayOutcome.end() ? 0.0 : found->second;
        EXPECT_EQ(days[day]->date(), utc(2024, 1, day + 1)) << key;
        EXPECT_NEAR(days[day]->factOutcomeSum(), expected, 0.005) << key;
        counted += expected;
    }
    EXPECT_GT(counted, 0) << "the ten days hold expenses";

    // Undefined period types and an empty range give no rows and the header-only page.
    EXPECT_TRUE(writers->createCashFlowTextReportItemsWithData(roots, 3).empty());
    const std::string empty = writers->createReportStringCashFlowTextReport({}, true, 2);
    EXPECT_NE(empty.find("</th></tr></table>"), std::string::npos);
    EXPECT_EQ(occurrences(empty, "<tr"), 1u);
}

TEST_F(HtmlReportsTest, CashFlowPageDashesColoursAndRunningTotal) {
    const auto row = [](fnd::Date date, double pi, double po, double fi, double fo) {
        auto item = std::make_shared<BudgetReportItem>();
        item->setDate(date);
        item->setPlanIncomeSum(pi);
        item->setPlanOutcomeSum(po);
        item->setFactIncomeSum(fi);
        item->setFactOutcomeSum(fo);
        return item;
    };
    const ReportWriters::PeriodRows rows = {
        row(utc(2024, 1, 1), 0, 0, 100, 40),  // no plan: dashes in the plan half
        row(utc(2024, 1, 2), 0, 0, 0, 0),     // nothing: no row
        row(utc(2024, 1, 3), 50, 80, 0, 70),  // negative plan difference, loss
    };
    const std::string withPlan = writers->createReportStringCashFlowTextReport(rows, true, 0);
    const auto read = htmlRead(withPlan);
    ASSERT_TRUE(read.is_array()) << withPlan;
    // Header row, two period rows, totals row.
    EXPECT_EQ(occurrences(withPlan, "<tr"), 4u);
    const auto spans = textsOf(read, "span");
    // First row: plan income "-", actual income 100, plan expense "-", actual expense 40,
    // plan difference "-", actual difference 60, plan running "-", actual running 60.
    ASSERT_GE(spans.size(), 16u);
    EXPECT_EQ(spans[0], "-");
    EXPECT_EQ(spans[1], euros(100));
    EXPECT_EQ(spans[4], "-");
    EXPECT_EQ(spans[5], euros(60));
    EXPECT_EQ(spans[6], "-");
    EXPECT_EQ(spans[7], euros(60));
    // Third row: plan difference -30, actual -70, running totals -30 and -10.
    EXPECT_EQ(spans[12], euros(-30));
    EXPECT_EQ(spans[13], euros(-70));
    EXPECT_EQ(spans[14], euros(-30));
    EXPECT_EQ(spans[15], euros(-10));
    EXPECT_NE(withPlan.find("<span style=\"color: #ee0000;\">" + HtmlText::escaped(euros(-30))),
              std::string::npos);
    EXPECT_NE(withPlan.find("<span style=\"color: green;\">" + HtmlText::escaped(euros(100))),
              std::string::npos);
    EXPECT_NE(withPlan.find("<span style=\"color: #ff2222;\">" + HtmlText::escaped(euros(-70))),
              std::string::npos);

    const std::string factOnly = writers->createReportStringCashFlowTextReport(rows, false, 0);
    EXPECT_EQ(occurrences(factOnly, "<tr"), 4u);
    const auto totals = textsOf(htmlRead(factOnly), "th");
    ASSERT_GE(totals.size(), 4u);
    // Totals: income 100, expense 110, running -10.
    EXPECT_EQ(totals[totals.size() - 4], euros(100));
    EXPECT_EQ(totals[totals.size() - 3], euros(110));
    EXPECT_EQ(totals[totals.size() - 2], euros(-10));
}

TEST_F(HtmlReportsTest, AssetPageShowsEveryPartAndEscapesNames) {
    DetailAssetsReportItem asset;
    asset.itemName = "Car <b>& co</b>";
    asset.currentValue = 9000;
    asset.currentValueDebt = -2000;
    asset.currentValueEquity = 7000;
    std::string page = writers->createAssetsCashFlowReportString(false, asset);
    auto read = htmlRead(page);
    ASSERT_TRUE(read.is_array()) << page;
    const auto bold = textsOf(read, "b");
    ASSERT_FALSE(bold.empty());
    EXPECT_EQ(bold[0].rfind("Car <b>& co</b>", 0), 0u);
    // Empty lists still show both titles, both totals and the grand total.
    const auto cells = textsOf(read, "td");
    for (const char* key : {"Inflows", "Outflows"}) {
        EXPECT_NE(std::find(cells.begin(), cells.end(), InterfaceLanguage::localizedString(key)),
                  cells.end())
            << key;
    }
    EXPECT_EQ(occurrences(page, "<b>" +
                                    HtmlText::escaped(
                                        InterfaceLanguage::localizedString("InOutcomeTotalTitle")) +
                                    "</b>"),
              2u);
    EXPECT_NE(page.find("color:#FF0000; border-bottom: 2px solid black; \" align=right>" +
                        HtmlText::escaped(euros(-2000))),
              std::string::npos);

    auto sale = std::make_shared<AssetIncomeOutcomeReportItem>();
    sale->name = "Sale";
    sale->sum = 300;
    auto repair = std::make_shared<AssetIncomeOutcomeReportItem>();
    repair->name = "Repair";
    repair->sum = -120;
    asset.incomeArray = {sale};
    asset.outcomeArray = {repair};
    page = writers->createAssetsCashFlowReportString(true, asset);
    EXPECT_NE(page.find("<p style=\"font-size:40pt;\">"), std::string::npos);
    EXPECT_NE(page.find("<table style=\"font-size:30pt;\" border=\"0\""), std::string::npos);
    EXPECT_NE(page.find("<b>" + HtmlText::escaped(euros(180)) + "</b>"), std::string::npos)
        << "grand total of inflows and outflows";
}

}  // namespace
}  // namespace orv
