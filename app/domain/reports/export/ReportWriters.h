#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/engine/ReportTransaction.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class BudgetReportItem;
class Categories;
class Currency;
class DatabaseProvider;
class DiagramReportItemLogic;
class SettingsHandler;
class Transaction;
struct DetailAssetsReportItem;

// The text files and pages the report engine's rows are written out as: the CSV table and the
// QIF file of an export, the HTML list of transactions, and the cash-flow and asset pages of a
// mail body. Each operation returns the whole text and touches no file; it reads the open
// profile's settings, accounts and localised texts at the time of the call and keeps nothing.
class ReportWriters {
public:
    using Rows = std::vector<ReportTransactionPtr>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using PeriodRows = std::vector<std::shared_ptr<BudgetReportItem>>;

    explicit ReportWriters(std::shared_ptr<DiagramReportItemLogic> engine);

    // MARK: CSV and QIF (rows newest first; both files run oldest first)

    // A cell as the table holds it: enclosed in double quotes, inner quotes doubled, when it
    // holds the separator, a double quote, CR or LF; else unchanged.
    static std::string wrapperCSVString(const std::string& value, const std::string& separator);
    // A text cell of the CSV (a name, a description, never a date or an amount): one that
    // begins with "=", "+", "-" or "@" gets an apostrophe in front, so that a spreadsheet
    // program shows it rather than computing it.
    static std::string textCell(const std::string& value);
    // The table: a header and one line per row, every cell followed by the separator (";"
    // where the locale writes decimals with ",", else ","). Empty for no rows.
    std::string createReportCSV(const Rows& rows, const CategoryList& categoryArray,
                                const Accounts& cashflowArray);
    // The QIF file: one record per row; empty for no rows.
    std::string createReportQIF(const Rows& rows, const CategoryList& categoryArray,
                                const Accounts& cashflowArray, bool forExport);
    // The balance after each row (index as in `rows`) in its account's currency, before a
    // card's limit is applied. With one filter account: that account's balance walked from
    // before the oldest row; otherwise each row's own account before it, plus its effect and
    // those of the older rows of that account at the same second.
    std::vector<double> runningBalances(const Rows& rows, const Accounts& cashflowArray);

    // MARK: HTML

    // The transactions (written last to first) in one table per kind 0 to 6 with their totals
    // in the default currency, under a heading with the period.
    std::string createReportTransactions(const Transactions& transactions, fnd::Date begin,
                                         fnd::Date end);

    // MARK: Cash-flow and asset pages

    // One row per period (0 days, 1 weeks, 2 months) of the saved report period with the
    // categories' (and their subcategories') plan and actual sums in the default currency.
    // No rows for another period type or a begin after the end.
    PeriodRows createCashFlowTextReportItemsWithData(const CategoryList& categories,
                                                     int64_t periodType);
    // The cash-flow table page of those rows, with the plan above the actual amounts when
    // `showPlan`.
    std::string createReportStringCashFlowTextReport(const PeriodRows& rows, bool showPlan,
                                                     int64_t periodType);
    // The summary page of one asset; "" when it cannot be made.
    std::string createAssetsCashFlowReportString(bool largeType,
                                                 const DetailAssetsReportItem& detailAssets);
    // The engine's PDF of a transaction list is drawn elsewhere: always "".
    static std::string generatePDFForTransactionArray(const Transactions& transactions,
                                                      fnd::Date fromDate, fnd::Date toDate,
                                                      int64_t print);

private:
    std::shared_ptr<DatabaseProvider> provider() const;
    std::shared_ptr<SettingsHandler> settings() const;
    std::shared_ptr<Currency> defaultCurrency() const;
    std::string periodText(fnd::Date begin, fnd::Date end, double width) const;
    // The account's registered transactions from `from` to the end of `to`'s day: the
    // candidates (the rows touching it) when they are all of them, else read from the ledger.
    // `stored` is the number of the account's registered transactions in that span (-1 when
    // unknown, which reads them).
    Transactions accountTransactions(const std::shared_ptr<Balance>& account, fnd::Date from,
                                     fnd::Date to, const Transactions& candidates, int64_t stored);
    // For each account key its registered transactions from the span's first whole second to
    // the end of its last second's day, counted in one pass; empty when the read failed.
    std::map<std::string, int64_t> storedTransactionCounts(
        const std::map<std::string, std::pair<int64_t, int64_t>>& spans);

    std::shared_ptr<DiagramReportItemLogic> engine_;
};

}  // namespace orv
