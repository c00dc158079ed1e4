#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/csv/CsvViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/features/import/statements/OpenSwipePanels.h"
#include "app/core/storage/LogicObserver.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Result.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
}

namespace orv {

class CsvTransaction;
class Transaction;
class TransactionLogic;

// The last step of a CSV import: the lines built from the file with every choice of the earlier
// steps, in two groups, new (0; a placeholder row when none) and already in the ledger (1; its
// header only when it has rows), newest first. The user edits a line (a copy of a new line's
// transaction, or the stored transaction of a line in the ledger), gives it a category, drops a
// new line or puts a stored line back among the new ones (deleting it from the ledger), then
// imports the new lines in one step and leaves the flow. A line whose date or amount could not be
// read shows the problem in the warning colour and stays out of the import until an editor save
// gives it both. Building and importing run as operations of the screen's load queue; their
// results are applied on the main thread only when not cancelled. The saving of a picked
// category on stored lines runs on the screen's serial work queue over copies.
// Accessibility ids: "csv.import" (Import, or Done when nothing is new), "csv.row.S.R",
// "csv.category.S.R" (a row's category button), "csv.delete.S.R" (a row's swipe button),
// "csv.placeholder".
class CsvTransactionViewController : public CsvViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public NewSwipeTableViewCellDelegate,
                                     public TransactionViewControllerDelegate,
                                     public LogicObserver {
public:
    static constexpr const char* kClassName = "CsvTransactionViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kPlaceholderIdentifier = "NoTransactionCell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kRowHeight = 55;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kPadMinimumSumWidth = 100;
    static constexpr int32_t kDeleteButtonType = 7;
    // The wait view's texts: "WaitViewProcessingString", "WaitViewTypeImportString".
    static constexpr int32_t kWaitProcessing = 9;
    static constexpr int32_t kWaitImport = 10;
    static constexpr int kAccountsTabIndex = 1;

    using Lines = std::vector<std::shared_ptr<CsvTransaction>>;
    // Builds the lines of the file: the parser's record building unless a test replaces it.
    using Builder = std::function<Lines(CsvFileParser&)>;
    // Imports the lines; `cancelled` tells whether the screen was left meanwhile. The parser's
    // import unless a test replaces it.
    using Importer = std::function<CsvImportResult(CsvFileParser&, const Lines&,
                                                   const std::function<bool()>& cancelled)>;

    using CsvViewController::CsvViewController;
    ~CsvTransactionViewController() override;

    // Where a line of the preview stands.
    enum class LineState { New, Flagged, Imported };
    static LineState lineState(const CsvTransaction& line);
    // The subtitle of a flagged line: what could not be read; empty for a line read whole.
    static std::string problemText(const CsvTransaction& line);

    // State.
    const Lines& csvNewTransactions() const { return csvNewTransactions_; }
    const Lines& importedTransactions() const { return importedTransactions_; }
    // The new lines Import writes: those without a problem.
    Lines importableTransactions() const;
    bool isParsing() const { return isParsing_; }
    bool firstLoad() const { return firstLoad_; }
    double maxDisplyedSum() const { return maxDisplyedSum_; }
    // The answer of the last import (none before the first).
    const std::optional<CsvImportResult>& importResult() const { return importResult_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::BarButtonItem> rightButton();
    // Whether the right button is Done (nothing new to import).
    bool rightButtonIsDone() const { return rightButtonIsDone_; }

    // Seams for tests: the building and the import of the lines.
    void setBuilder(Builder builder) { builder_ = std::move(builder); }
    void setImporter(Importer importer) { importer_ = std::move(importer); }

    // Actions.
    void importButtonClick();
    void doneButtonClick();
    // Removes the row as its swipe's delete does (deleting the stored transaction of a line in
    // the ledger when `deleteFromBase`).
    void deleteRowAtIndexPath(const ui::IndexPath& path, bool deleteFromBase);
    // Opens the category picker for the row (its category button).
    void selectCategoryAtIndexPath(const ui::IndexPath& path);
    // The line of a row, none for the placeholder.
    std::shared_ptr<CsvTransaction> lineAtIndexPath(const ui::IndexPath& path) const;

    // Waits until the queued build, import or category saving has come back (tests).
    void waitForLoads() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::View> sourceViewForPreviewing() override;
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

    // Ledger data changed: reloads now when the screen is on top, else at its next showing.
    void liteSelectorPerformLogic() override;

    // Table.
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    // Swipe rows.
    void newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    // Editor.
    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void transactionViewControllerDidDeleteTransaction(ui::ViewController& editor,
                                                       const fnd::ObjectPtr& transaction) override;

private:
    void localize();
    void startBuilding();
    void built(Lines lines);
    // After the import: the lines stored meanwhile (by line) when it failed.
    void imported(const CsvImportResult& result,
                  const std::vector<std::pair<std::shared_ptr<CsvTransaction>,
                                              std::shared_ptr<Transaction>>>& stored);
    void showImportError(const CsvImportResult& result);
    // Leaves the flow after an import (`afterImport`) or Done.
    void leave(bool afterImport);
    void loadMaxDisplayedSum();
    void reloadTable();
    void updateRightButton();
    void closeSwipes();
    Lines& group(int64_t section);
    void configureEditor(ui::ViewController& editor, const ui::IndexPath& path);
    void categoryPicked(const std::shared_ptr<CsvTransaction>& line,
                        const fnd::ObjectPtr& category);
    // Gives the transaction's category to the look-alike new lines in memory (`overNew`, here on
    // the main thread) and to the look-alike stored lines (`overStored`) through copies saved on
    // the work queue (with `saveItself`, the transaction's own stored row first); the rows take
    // the saved copies on the main queue after.
    void spreadCategory(const std::shared_ptr<Transaction>& transaction, bool saveItself,
                        bool overNew, bool overStored);
    std::shared_ptr<TransactionLogic> transactionLogic() const { return transactionLogic_; }

    Lines csvNewTransactions_;
    Lines importedTransactions_;
    bool isParsing_ = false;
    bool firstLoad_ = false;
    bool importing_ = false;
    bool rightButtonIsDone_ = false;
    double maxDisplyedSum_ = 0;
    std::optional<CsvImportResult> importResult_;
    Builder builder_;
    Importer importer_;
    std::shared_ptr<Transaction> selectedItem_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::shared_ptr<CsvTransaction> selectedCellLine_;
    OpenSwipePanels openSwipes_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<fnd::DispatchQueue> q_loadData_;
};

}  // namespace orv
