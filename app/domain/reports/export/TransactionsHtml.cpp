// The HTML list of transactions (ReportWriters::createReportTransactions).

#include <array>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/export/HtmlText.h"
#include "app/domain/reports/export/ReportWriters.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/DateFormatter.h"

namespace orv {

namespace transactions_html {

// Transaction kinds 0 to 6 each get a table. The same number sizes the table list, the row
// buffers, the counts and the totals, and it bounds the kind check, so another kind needs an entry
// in tables() as well.
constexpr int kTableCount = 7;

// The marks are filled in order: the table title, then five column headers. The table element is
// left open for the rows and is closed by kTotal.
constexpr const char* kTableStart =
    "<h3>%@</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>%@</td><td>%@</td>"
    "<td>%@</td><td>%@</td><td>%@</td></tr>";
// Six headers instead of five, because a transfer shows a second account and a second sum.
// kTransferTotal closes this table.
constexpr const char* kTransferTableStart =
    "<h3>%@</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>%@</td><td>%@</td>"
    "<td>%@</td><td>%@</td><td>%@</td><td>%@</td></tr>";
constexpr const char* kExpenseRow =
    "<tr><td white-space=\"nowrap\">%@</td><td>%@</td><td>%@</td><td>%@</td><td>%@</td></tr>";
constexpr const char* kIncomeRow =
    "<tr><td>%@</td><td>%@</td><td>%@</td><td>%@</td><td>%@</td></tr>";
constexpr const char* kTransferRow =
    "<tr><td>%@</td><td>%@</td><td>%@</td><td>%@</td><td>%@</td><td>%@</td></tr>";
// Serves kinds 3 to 6: the third cell takes the asset for 3 and 4, and the liability for the rest.
constexpr const char* kAssetRow =
    "<tr><td>%@</td><td>%@</td><td>%@</td><td align=\"center\">%@</td><td>%@</td></tr>";
// The label spans four columns and the sum takes the fifth, matching the five cells of a row.
constexpr const char* kTotal = "<tr><td colspan=4 align=\"right\">%@:</td><td>%@</td></tr></table>";
// The cells add up to the six transfer columns, 3 + 1 + 1 + 1, which puts each total under its own
// sum column, the fourth and the sixth.
constexpr const char* kTransferTotal =
    "<tr><td colspan=3 align=\"right\">%@:</td><td>%@</td><td align=\"right\">%@:</td>"
    "<td>%@</td></tr></table>";
constexpr const char* kDocument =
    "<html><body style=\"font-family: Tahoma, sans-serif; font-size: 11pt\"><h2>%@<br>%@</h2>";

// Holds localization keys, not texts, so the static list below does not fix a language: the texts
// are looked up again for each report. The writer indexes headerKeys without a size check, so the
// transfer entry must have six keys and the others five.
struct Table {
    const char* titleKey;
    std::vector<const char*> headerKeys;
};

// The position in the array is the transaction kind, so the entries must stay in this order.
const std::array<Table, kTableCount>& tables() {
    static const std::array<Table, kTableCount> kTables = {{
        {"TransactionType_0",
         {"DateItem", "DescriptionCellTitle", "CashFlowSubItemOutcome", "CashFlowCellName",
          "SumCellTitle"}},
        {"TransactionType_1",
         {"DateItem", "DescriptionCellTitle", "IncomeTitle", "CashFlowCellName", "SumCellTitle"}},
        {"TransactionType_2",
         {"DateItem", "DescriptionCellTitle", "CashFlowCellName", "SumCellTitle",
          "SecondCachFlowCellName", "SecondSumCellTitle"}},
        {"TransactionType_3",
         {"DateItem", "DescriptionCellTitle", "AssetsTitle", "CashFlowCellName", "SumCellTitle"}},
        {"TransactionType_4",
         {"DateItem", "DescriptionCellTitle", "AssetsTitle", "CashFlowCellName", "SumCellTitle"}},
        {"TransactionType_5",
         {"DateItem", "DescriptionCellTitle", "LiabilitiesCellName", "CashFlowCellName",
          "SumCellTitle"}},
        {"TransactionType_6",
         {"DateItem", "DescriptionCellTitle", "LiabilitiesCellName", "CashFlowCellName",
          "SumCellTitle"}},
    }};
    return kTables;
}

std::string text(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// "name (description)", or the name alone without a description.
std::string accountLabel(const std::shared_ptr<Balance>& account) {
    // A transaction without an account still gets its row, with an empty cell here.
    if (!account) {
        return {};
    }
    const std::string description = account->description();
    return description.empty() ? account->name() : account->name() + " (" + description + ")";
}

std::string money(double amount, const std::shared_ptr<Currency>& currency) {
    return RoundingMethods::bankingRoundingString(amount, currency.get());
}

}  // namespace transactions_html

// Works in two passes. The first turns each transaction into a row appended to the text of its
// kind and adds to that kind's count and totals; the second puts the tables together in kind
// order. With no usable transactions the page holds just its heading.
std::string ReportWriters::createReportTransactions(const Transactions& transactions,
                                                    fnd::Date begin, fnd::Date end) {
    using namespace transactions_html;
    fnd::DateFormatter dates;
    dates.setDateStyle(fnd::DateFormatterStyle::Short);
    dates.setTimeStyle(fnd::DateFormatterStyle::Short);

    std::array<std::string, kTableCount> rows;
    std::array<int, kTableCount> counts{};
    std::array<double, kTableCount> totals{};
    // Transfers have a second amount, which is totalled apart from the first because the two can
    // differ.
    double secondTotal = 0;
    // Goes backwards, so the last transaction of the input becomes the first row of its table.
    for (auto it = transactions.rbegin(); it != transactions.rend(); ++it) {
        if (!*it) {
            continue;
        }
        const Transaction& t = **it;
        const int32_t kind = t.transactionTypeIdentifier();
        // The kind is used as an array index below, so a value such as -1 or 7 must be dropped
        // here; it then appears in no table and no total.
        if (kind < 0 || kind >= kTableCount) {
            continue;
        }
        const std::string date = t.date() ? dates.stringFromDate(*t.date()) : std::string();
        const std::string description = t.description();
        const std::string own = accountLabel(t.cashFlow());
        // The row shows the sum in the transaction's own currency, while the totals add the
        // default currency sum, so with mixed currencies the visible column need not add up to the
        // total beneath it.
        const std::string sum = money(t.sum(), t.currency());
        switch (kind) {
            case Transaction::kExpense:
                rows[kind] += HtmlText::filled(
                    kExpenseRow, {date, description, t.splitCategoryTitle(), own, sum});
                break;
            case Transaction::kIncome:
                rows[kind] += HtmlText::filled(
                    kIncomeRow, {date, description, t.splitCategoryTitle(), own, sum});
                break;
            case Transaction::kTransfer:
                rows[kind] += HtmlText::filled(
                    kTransferRow, {date, description, own, sum, accountLabel(t.secondCashFlow()),
                                   money(t.secondSum(), t.secondCurrency())});
                secondTotal += t.defaultCurrencySecondSum();
                break;
            case 3:
            case 4:
                rows[kind] += HtmlText::filled(
                    kAssetRow, {date, description, accountLabel(t.assets()), own, sum});
                break;
            // Reached by kinds 5 and 6 alone, since the range check has removed everything outside
            // 0 to 6.
            default:
                rows[kind] += HtmlText::filled(
                    kAssetRow, {date, description, accountLabel(t.liabilities()), own, sum});
                break;
        }
        totals[kind] += t.defaultCurrencySum();
        ++counts[kind];
    }

    const auto currency = defaultCurrency();
    std::string html =
        HtmlText::filled(kDocument, {text("TransactionsPageTitle"), periodText(begin, end, 1000)});
    for (int kind = 0; kind < kTableCount; ++kind) {
        // Tests the count and not the total, because rows of 50 and -50 total zero and must still
        // be shown.
        if (counts[kind] == 0) {
            continue;
        }
        const Table& table = tables()[kind];
        const auto& keys = table.headerKeys;
        if (kind == Transaction::kTransfer) {
            html += HtmlText::filled(kTransferTableStart,
                                     {text(table.titleKey), text(keys[0]), text(keys[1]),
                                      text(keys[2]), text(keys[3]), text(keys[4]), text(keys[5])});
            html += rows[kind];
            html += HtmlText::filled(kTransferTotal,
                                     {text("InOutcomeTotalTitle"), money(totals[kind], currency),
                                      text("InOutcomeTotalTitle"), money(secondTotal, currency)});
        } else {
            html +=
                HtmlText::filled(kTableStart, {text(table.titleKey), text(keys[0]), text(keys[1]),
                                               text(keys[2]), text(keys[3]), text(keys[4])});
            html += rows[kind];
            html += HtmlText::filled(kTotal,
                                     {text("InOutcomeTotalTitle"), money(totals[kind], currency)});
        }
    }
    return html + "</body></html>";
}

}  // namespace orv
