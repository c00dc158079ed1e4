#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/reports/ReportViewController.h"
#include "app/features/reports/TransactionsSectionModel.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace fnd {
class Operation;
class OperationQueue;
}  // namespace fnd

namespace ui {
class ActivityItemSource;
class ActivityViewController;
}  // namespace ui

namespace orv {

class Categories;
class Currency;
class DateRangeView;
class DiagramReportItemLogic;
class ExportLogic;
class ReportPrinting;
class ReportTypeButton;
class Transaction;
class TransactionLogic;

// The transactions report (type 6: the registered transactions of the report period under the
// report filter) and the planned-transactions report (type 9: the planned occurrences of a coming
// period under the planned filter). A period control over a table with one section per
// transaction kind (expense, income, transfer, then the asset and liability kinds), four columns
// fitted to the texts of each section and a total row closing each section. The navigation bar
// carries the filter ("report.filter") and the export ("report.export") buttons; on a tablet the
// root of a stack is titled by the report-type drop-down.
//
// Loads run on the screen's serial load queue; a new load cancels the others, every stage checks
// for cancellation, the column widths are measured on the main thread (the grouping posts them
// there, ahead of the hand-over block) and the result reaches the table in one block on the main
// queue. Ledger and currency changes only mark a reload for the next appearance; period, decimal
// and filter changes load at once.
//
// Exports: type 9 writes the listed transactions as a PDF on a global queue; the others follow
// the export format of the settings (CSV, QIF or PDF). The file goes to the share sheet
// ("report.shareSheet"). Printing (the desktop's Print command reaches printButtonClick) shows
// the print dialog with no parent screen; the printer's options take the standard button tint
// while they show. The screen never changes the ledger.
class ReportTransactionsViewController : public ReportViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate,
                                         public ViewControllerDelegate,
                                         public ui::PrintInteractionControllerDelegate {
public:
    static constexpr const char* kClassName = "ReportTransactionsViewController";
    static constexpr const char* kFilterSegue = "ReportFilterViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kTransferCellIdentifier = "TransferCell";
    static constexpr const char* kTotalCellIdentifier = "Total";
    static constexpr const char* kSectionHeaderIdentifier = "SectionHeader";
    static constexpr ReportType kTransactionsReport = ReportType::Transactions;
    static constexpr ReportType kPlannedTransactionsReport = ReportType::PlannedTransactions;
    // The planned report's period when none was ever chosen: the next 30 days.
    static constexpr int64_t kDefaultPlannedPeriodType = 9;
    // Room the four columns leave for margins and gaps.
    static constexpr double kPhoneColumnPadding = 20;
    static constexpr double kPadColumnPadding = 44;
    // Large tablets widen the measured date and account texts.
    static constexpr double kPadProDateScale = 1.3;
    static constexpr double kPadProAccountScale = 1.3 * 1.3;

    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    // A listed row: a record at a date (see TransactionsSectionModel).
    using Row = TransactionsSectionModel::Row;
    using Rows = TransactionsSectionModel::Rows;
    using Sections = std::vector<std::shared_ptr<TransactionsSectionModel>>;
    using SectionsData = std::map<int32_t, std::shared_ptr<TransactionsSectionModel>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // Made and destroyed where the printing's type is complete (it is only declared here).
    ReportTransactionsViewController();
    ~ReportTransactionsViewController() override;

    static std::shared_ptr<ReportTransactionsViewController> instantiate();
    static void registerLayouts();

    // MARK: State
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::View> noDataView() const { return noDataView_.lock(); }
    std::shared_ptr<DateRangeView> dateRangeView() const { return dateRangeView_.lock(); }
    std::shared_ptr<ui::BarButtonItem> exportBarButtonItem() const {
        return exportBarButtonItem_.lock();
    }
    std::shared_ptr<ReportTypeButton> dropDownButton() const { return dropDownButton_.lock(); }
    bool needReloadData() const { return needReloadData_; }
    bool needReloadView() const { return needReloadView_; }
    bool isEmpty() const { return isEmpty_; }
    // The loaded rows: the registered report's records at their dates, the planned report's
    // occurrences as views of the records they come from.
    const Rows& transactions() const { return transactions_; }
    const Sections& sections() const { return sections_; }
    const fnd::TextAttributes& cellStringAttributes();
    double tableViewMaxRowHeight() const { return tableViewMaxRowHeight_; }
    const std::optional<fnd::Value::Dictionary>& filterSettings() const { return filterSettings_; }
    const std::shared_ptr<ExportLogic>& exportLogic() const { return exportLogic_; }
    // The share sheet last presented, while it exists.
    std::shared_ptr<ui::ActivityViewController> shareSheet() const { return shareSheet_.lock(); }
    fnd::OperationQueue& loadDataQueue();
    // The settings the filter snapshot holds for this report type.
    std::vector<std::string> settingsKeys() const;

    // MARK: Loading
    void loadData();
    void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation);
    void showEmptyData();
    void setNeedReloadData() { needReloadData_ = true; }
    void setNeedReloadView();
    void reloadView();
    void currencyDidChanged() override;
    void decimalSettingsDidChangedNotificationHandler();

    // MARK: Sections and columns
    // Groups a loaded list: kinds 7 and 8 left out; each transaction in its own kind's section;
    // kinds 3 and 6 whose first split line has a category also among expenses, 4 and 5 also among
    // incomes. Sections without rows are dropped, the others totalled and sorted by kind.
    // Stops early (answering what it has) when `operation` is cancelled.
    Sections sectionsForRows(const Rows& rows,
                             const std::shared_ptr<fnd::Operation>& operation = nullptr);
    // The same of records, each a row at its own date.
    Sections sectionsForTransactions(const Transactions& list,
                                     const std::shared_ptr<fnd::Operation>& operation = nullptr);
    // Each record a row at its own date, in the same order; null records are left out.
    static Rows rowsOfTransactions(const Transactions& list);
    void addTransaction(const Row& row, SectionsData& sections, int32_t transactionTypeIdentifier);
    void calculateColumnWidthForTransaction(const Row& row,
                                            const std::shared_ptr<TransactionsSectionModel>& section);
    void calculateTotalsInSectionsData(SectionsData& sections);
    void calculateTotalInSectionModel(const std::shared_ptr<TransactionsSectionModel>& section);
    double totalAmountForTransactions(const Rows& rows) const;
    // Fits the four columns into the table's width; true when a stored width changed.
    bool calculateCategoryColumnWidthInSectionModel(
        const std::shared_ptr<TransactionsSectionModel>& section);
    // Fits every section again and redraws when a width changed.
    void recalulateColumnWidths();
    CategoryList reportCategories() const;

    std::shared_ptr<TransactionsSectionModel> sectionModelOfSection(int64_t section) const;
    Rows itemsOfSection(int64_t section) const;
    // The row at the path, held by its section; null for a total row or a path past the end.
    const Row* itemAtIndexPath(const ui::IndexPath& indexPath) const;
    TransactionsSectionModel::ColumnWidths sectionColumnWidthsOfSection(int64_t section) const;

    // MARK: Texts
    std::string dateStringForTransaction(const Transaction& transaction) const;
    // The row's date column: an occurrence's own date, a stored row's record's.
    std::string dateStringForRow(const Row& row) const;
    std::string categoryStringForTransaction(const Transaction& transaction) const;
    std::string accountStringForTransaction(const Transaction& transaction,
                                            int32_t sectionTransactionTypeIdentifier) const;
    std::string secondAccountStringForTransaction(const Transaction& transaction,
                                                  int32_t sectionTransactionTypeIdentifier) const;
    std::string amountStringForTransaction(const Transaction& transaction) const;
    std::string secondAmountStringForTransaction(const Transaction& transaction) const;
    static std::string amountStringForValue(double value, const Currency* currency);
    static std::string headerStringForTransactionTypeIdentifier(int32_t identifier);
    // The one-line width of a text in the cell attributes (single precision).
    double widthOfString(const std::string& text);
    // The height of a text wrapped at `width`, rounded up to a whole point.
    double heightOfString(const std::string& text, double width);

    // MARK: Width rules, free of the screen's state
    struct ContentWidths {
        double date = 0;
        double account = 0;
        double amount = 0;
    };
    // The stored widths widened to a row's measured texts (scaled on a large tablet).
    static ContentWidths widenedContentWidths(ContentWidths measured,
                                              const std::optional<ContentWidths>& stored,
                                              bool largeTablet);
    struct FittedColumns {
        double date = 0;
        double category = 0;
        double account = 0;
        double amount = 0;
    };
    // The columns of a section in a table of `tableWidth`: the stored content widths (rounded
    // up) unless the titles are wider, the category taking what the account does not; the
    // transfer section has no category column. A table too narrow for date and amount leaves
    // 0 to the category and account columns.
    static FittedColumns fittedColumns(const ContentWidths& stored, const ContentWidths& titles,
                                       double tableWidth, double padding, bool transferSection);

    // MARK: Filter
    void saveFilteSettings();
    bool isFilterChanged() const;
    void updateFilterBarItem();
    void filterButtonClick();
    void configureFilterViewController(ui::ViewController& filter) override;
    void filterDidClosed() override;
    void viewControllerDidDismiss(ViewController& controller) override;

    // MARK: Period
    void configureDateRangeView();
    // The planned report's range from its settings: −1 reads as the next 30 days, and no date
    // lies before today.
    struct PlannedRange {
        int64_t periodType = kDefaultPlannedPeriodType;
        fnd::Date startDate{};
        fnd::Date endDate{};
    };
    static PlannedRange plannedRange(int64_t storedPeriodType,
                                     std::optional<fnd::Date> customBegin,
                                     std::optional<fnd::Date> customEnd, fnd::Date now);

    // MARK: Export and print
    void exportBarButtonItemClick();
    // What the delivery handed back for the share sheet: the wait view goes; the sheet shows
    // only when there is something to share (a failed delivery has shown its error).
    void shareExportedItems(const std::vector<std::shared_ptr<ui::ActivityItemSource>>& items);
    void presentActivityViewController(
        const std::vector<std::shared_ptr<ui::ActivityItemSource>>& items);
    void printButtonClick();
    void emailButtonClick();
    void iTunesButtonClick();
    // The desktop's Print command: printButtonClick, once a load has shown its rows.
    bool canPrintContent() const override;
    void printContent() override { printButtonClick(); }
    // The print dialog's delegate.
    std::shared_ptr<ui::ViewController> printInteractionControllerParentViewController(
        ui::PrintInteractionController& controller) override;
    void printInteractionControllerWillPresentPrinterOptions(
        ui::PrintInteractionController& controller) override;
    void printInteractionControllerWillDismissPrinterOptions(
        ui::PrintInteractionController& controller) override;

    // MARK: Table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // MARK: Life cycle
    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(const fnd::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    void localize();
    std::string className() const override { return kClassName; }

private:
    friend struct ReportTransactionsScreenLayout;
    bool isPlannedReport() const { return reportType() == kPlannedTransactionsReport; }
    void configureNavigationItem();
    void configureTableView();
    void updateTabbarImages();
    void updateNavigationTitle();
    void updateFilterButtonImage();
    // Runs the block now on the main thread, else posts it to the main queue.
    void onMainThread(std::function<void()> block);
    std::shared_ptr<Currency> defaultCurrency() const;

    std::weak_ptr<ui::View> noDataView_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<DateRangeView> dateRangeView_;
    std::weak_ptr<ui::BarButtonItem> exportBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> filterButton_;
    std::shared_ptr<ui::BarButtonItem> exportButton_;
    std::weak_ptr<DiagramReportItemLogic> diagramLogic_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    bool needReloadData_ = false;
    bool needReloadView_ = false;
    bool isEmpty_ = false;
    Rows transactions_;
    Sections sections_;
    std::optional<fnd::TextAttributes> cellStringAttributes_;
    std::shared_ptr<ExportLogic> exportLogic_;
    std::unique_ptr<ReportPrinting> printing_;
    std::optional<fnd::Value::Dictionary> filterSettings_;
    double tableViewMaxRowHeight_ = 0;
    std::weak_ptr<ReportTypeButton> dropDownButton_;
    std::weak_ptr<ui::ActivityViewController> shareSheet_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::Object> transactionTarget_;
    bool disableObservers_ = false;
};

}  // namespace orv
