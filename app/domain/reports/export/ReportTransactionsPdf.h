#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/TextAttributes.h"

namespace cg {
class Context;
}

namespace fnd {
class DateFormatter;
}

namespace orv {

class Categories;
class Currency;
class DatabaseProvider;
class Transaction;

// The transactions of a period as a paginated PDF table: a title with the period, then one
// section per transaction kind (expense, income, transfer, the asset and liability kinds), each
// with a title, a row of column headers, one row per transaction and a total line. Pages are US
// Letter (612 × 792 points) with half an inch of margin on every side.
//
// Made for one file: it is made with the transactions and the period, asked once to write a
// file and dropped. It reads the profile's default currency, the report filter's categories and
// the application-wide decimals setting when it is made, and changes no data. It is confined to
// the thread that uses it.
class ReportTransactionsPdf {
public:
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    // A table row: the record whose columns it shows, at the row's own date (an occurrence of
    // a plan shows its master's record at the occurrence's date, without a record of its own).
    using Row = TransactionLogic::OccurrenceView;
    using Rows = std::vector<Row>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    using ColumnWidths = std::map<int, double>;

    // Column identifiers.
    enum Column : int {
        kDateColumn = 0,
        kAccountColumn = 1,
        kAmountColumn = 2,
        kCategoryColumn = 3,
        kDescriptionColumn = 4,
        kPayeeColumn = 5,
        kCheckNumberColumn = 6,
        kSecondAccountColumn = 7,
    };
    enum class Alignment { Left, Center, Right, Fill, Leading, Trailing };
    enum class VerticalAlignment { Center, Top, Bottom, Fill };

    static constexpr double kPageWidth = 612;
    static constexpr double kPageHeight = 792;

    // Sections in their order, each holding the transactions of its kind in the given order; a
    // kind-3 or kind-6 transaction whose first line has a category is also listed among the
    // expenses, a kind-4 or kind-5 one among the incomes. `profile` answers the default
    // currency and the report filter's categories.
    ReportTransactionsPdf(const Rows& rows, fnd::Date startDate, fnd::Date endDate,
                          std::shared_ptr<DatabaseProvider> profile);
    // The same with each record a row at its own date.
    ReportTransactionsPdf(const Transactions& transactions, fnd::Date startDate, fnd::Date endDate,
                          std::shared_ptr<DatabaseProvider> profile);
    // Each record a row at its own date, in the same order; null records are left out.
    static Rows rowsOfTransactions(const Transactions& transactions);
    ~ReportTransactionsPdf();

    // Draws the whole document and stores it at `path` (through a temporary file renamed over
    // it). False, with nothing left at the path, when the document could not be finished or
    // stored.
    bool generatePdfAtPath(const std::string& path);

    // MARK: Layout (also read by tests)

    const fnd::Rect& pageContentRect() const { return pageContentRect_; }
    double columnSeparatorWidth() const { return columnSeparatorWidth_; }
    const std::string& reportTitle() const { return reportTitle_; }
    const std::vector<int>& transactionTypeIdentifiers() const { return transactionTypeIdentifiers_; }
    const Rows& sectionTransactions(int kind) const;
    // Whether the table mirrors (the interface lays out right to left).
    // The categories whose split lines make a row's amount (the report filter's, read when
    // the object is made, unless an export's snapshot replaces them).
    void setCategorySelection(CategoryList categories) { reportCategories_ = std::move(categories); }
    bool isRightToLeftLayoutDirection() const { return rightToLeft_; }
    void setRightToLeftLayoutDirection(bool value) { rightToLeft_ = value; }

    static std::vector<int> columnIdentifiersForTransactionTypeIdentifier(int kind);
    ColumnWidths calculateColumnWidths(const std::vector<int>& columns, int kind,
                                       const Rows& rows) const;
    ColumnWidths calculateColumnWidths(const std::vector<int>& columns, int kind,
                                       const Transactions& transactions) const;
    std::string stringValueFromTransaction(const Transaction& transaction, int column,
                                           int sectionKind) const;
    // The cell text of a row: its record's, but the date column shows the row's date.
    std::string stringValueFromRow(const Row& row, int column, int sectionKind) const;
    static std::string titleForColumnWithIdentifier(int column, int sectionKind);
    static std::string titleForSectionWithTransactionTypeIdentifier(int kind);
    // The figure a row adds to its section's total, in the default currency.
    double amountForTransaction(const Transaction& transaction, int sectionKind) const;
    double secondAmountForTransaction(const Transaction& transaction, int sectionKind) const;
    // The lower half of a transfer's account and amount cells.
    std::string secondAccountText(const Transaction& transaction) const;
    std::string destinationAmountText(const Transaction& transaction) const;
    std::string amountStringForValue(double value, const std::shared_ptr<Currency>& currency) const;

    // The size a text takes wrapped within `size` (a zero height: unbounded), rounded out to
    // whole points.
    static fnd::Rect stringBounds(const std::string& text, const fnd::TextAttributes& attributes,
                                  fnd::Size size);
    static fnd::TextAttributes stringAttributiesForFont(const fnd::Font& font, Alignment alignment);
    static fnd::Rect alignedRect(const fnd::Rect& rect, const fnd::Rect& frame,
                                 Alignment horizontal, VerticalAlignment vertical);
    static double lineHeight(const fnd::Font& font);

private:
    // Pages and the cursor.
    bool newPageIfNeeded(double height);
    bool needNewPage(double height) const;
    void newPage();
    void updateCurrentContentRect(double height);
    void drawLineFromPoint(fnd::Point from, fnd::Point to);
    void drawText(const std::string& text, const fnd::Rect& rect,
                  const fnd::TextAttributes& attributes);

    // Drawing steps.
    void drawReportTitle();
    void drawTransactions(const Rows& rows, int kind);
    void drawSectionTitleWithTransactionTypeIdentifier(int kind);
    void drawColumnHeaders(const std::vector<int>& columns, const ColumnWidths& widths, int kind);
    void drawTransaction(const Row& row, const std::vector<int>& columns,
                         const ColumnWidths& widths, int kind);
    void drawTotalAmount(double amount);

    Alignment columnAlignment(int column) const;
    // The cell font's attributes for a column of that alignment (left or right).
    const fnd::TextAttributes& cellAttributes(Alignment alignment) const;
    // The x of a column whose offset from the leading edge is `offset`.
    double columnX(double offset, double width) const;

    std::shared_ptr<DatabaseProvider> profile_;
    std::shared_ptr<Currency> defaultCurrency_;
    CategoryList reportCategories_;
    bool alwaysDisplayDecimals_ = false;
    bool rightToLeft_ = false;

    fnd::Rect pageContentRect_;
    fnd::Rect currentContentRect_;
    double columnSeparatorWidth_ = 0;
    // The line heights of the column header and cell fonts, read once: every row needs them.
    double columnHeaderLineHeight_ = 0;
    double cellLineHeight_ = 0;
    fnd::TextAttributes leftCellAttributes_;
    fnd::TextAttributes rightCellAttributes_;
    // One formatter for every row's date (it follows the current locale at each use).
    std::unique_ptr<fnd::DateFormatter> shortDates_;
    std::string reportTitle_;
    std::map<int, Rows> sectionDataSource_;
    std::vector<int> transactionTypeIdentifiers_;

    fnd::Font titleFont_;
    fnd::Font sectionTitleFont_;
    fnd::Font columnHeaderFont_;
    fnd::Font cellFont_;
    std::shared_ptr<cg::Context> context_;
};

}  // namespace orv
