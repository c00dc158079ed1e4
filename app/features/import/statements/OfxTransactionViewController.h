#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/statements/OpenSwipePanels.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace orv {

class Balance;
class BillsTableViewCell;
class OfxFile;
class OfxFileLogic;
class OfxFileParser;
class OfxTransaction;
class Transaction;
class TransactionLogic;

// The preview of one OFX or QFX file: the new lines of each statement of the file in a section
// of their own (0 to N - 1), then the lines imported before (N); with one statement, new (0)
// and imported (1). The user corrects new lines (category, or any field through the editor),
// drops lines and re-imports lines imported before, then imports every new line in one step,
// each statement's lines into its own account: with one statement the screen's account; with
// several, the account that carries the statement's account id, else the screen's account for
// the first statement no account carries, else the one the user chooses in the statement's
// header. A line without a date is flagged and left out until the editor gives it one.
// Parsing and importing run as operations of the screen's queue, one at a time; their results
// are applied on the main thread only when not cancelled.
// Accessibility ids: "ofx.import", "ofx.cancel", "ofx.row.S.R", "ofx.category.S.R" (a row's
// category button), "ofx.delete.S.R" (a row's swipe button), "ofx.account.S" (a statement's
// account choice, with several statements), "ofx.summary" (the lines without a date).
class OfxTransactionViewController : public StatementImportScreen,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public NewSwipeTableViewCellDelegate,
                                     public TransactionViewControllerDelegate {
public:
    static constexpr const char* kClassName = "OfxTransactionViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kPlaceholderIdentifier = "NoTransactionCell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr const char* kStatementHeaderIdentifier = "StatementHeader";
    static constexpr double kRowHeight = 55;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kPadMinimumSumWidth = 100;
    static constexpr int32_t kDeleteButtonType = 7;
    static constexpr int32_t kUserActionType = 6;
    // The wait view's texts: "WaitViewProcessingString", "WaitViewTypeImportString".
    static constexpr int32_t kWaitProcessing = 9;
    static constexpr int32_t kWaitImport = 10;
    static constexpr int kAccountsTabIndex = 1;

    using Lines = std::vector<std::shared_ptr<OfxTransaction>>;

    // One statement of the file as the preview shows it.
    struct StatementGroup {
        std::string accountId;
        std::string accountType;
        // The account its lines go to; none until one is chosen.
        std::shared_ptr<Balance> account;
        double balance = 0;
        std::optional<fnd::Date> balanceDate;
        Lines newLines;
    };

    using StatementImportScreen::StatementImportScreen;
    ~OfxTransactionViewController() override;

    // Set by the opener.
    const std::shared_ptr<OfxFile>& ofxFile() const { return ofxFile_; }
    void setOfxFile(std::shared_ptr<OfxFile> file) { ofxFile_ = std::move(file); }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    void setImportHandler(std::function<void(bool)> handler) { importHandler_ = std::move(handler); }
    void setErrorHandler(std::function<void()> handler) { errorHandler_ = std::move(handler); }

    // State.
    const std::shared_ptr<OfxFileParser>& ofxParser() const { return ofxParser_; }
    // Every statement's new lines, statement after statement.
    const Lines& ofxNewTransactions() const { return ofxNewTransactions_; }
    const Lines& importedTransactions() const { return importedTransactions_; }
    const std::vector<StatementGroup>& statementGroups() const { return statements_; }
    // Gives the statement its account: its new lines are keyed for it again.
    void setStatementAccount(size_t statement, const std::shared_ptr<Balance>& account);
    // Opens the account list for the statement's account (its header's button).
    void chooseStatementAccount(size_t statement);
    // New lines whose date the file did not give.
    int64_t undatedLineCount() const;
    bool isParsing() const { return isParsing_; }
    double maxDisplyedSum() const { return maxDisplyedSum_; }
    // The answer of the last import (success until one failed).
    const fnd::Status& importStatus() const { return importStatus_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::BarButtonItem> importButton();

    // Actions.
    void cancelButtonClick();
    void importButtonClick();
    // Removes the row as its swipe's delete does (deleting the stored transaction of a line
    // imported before when `deleteFromBase`).
    void deleteRowAtIndexPath(const ui::IndexPath& path, bool deleteFromBase);
    // Opens the category picker for the row (its category button).
    void selectCategoryAtIndexPath(const ui::IndexPath& path);
    // The line of a row, none for the placeholder.
    std::shared_ptr<OfxTransaction> lineAtIndexPath(const ui::IndexPath& path) const;

    // Waits until the queued parse or import has come back to the main thread (tests).
    void waitForLoads();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    int32_t controllerUserActionType() const override { return kUserActionType; }
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::View> sourceViewForPreviewing() override;
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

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
    void startParsing();
    void parsed(bool success);
    void imported(const fnd::Status& status);
    void showParseError();
    void showImportError(const fnd::Status& status);
    void loadMaxDisplayedSum();
    void reloadTable();
    void updateImportButton();
    void closeSwipes();
    Lines& group(int64_t section);
    int64_t importedSection() const;
    // Rebuilds ofxNewTransactions_ from the statements' lines.
    void gatherNewLines();
    size_t statementOfLine(const OfxTransaction& line) const;
    void updateSummary();
    std::shared_ptr<ui::View> statementHeader(ui::TableView& table, int64_t section);
    void configureEditor(ui::ViewController& editor, const ui::IndexPath& path);
    void categoryPicked(const std::shared_ptr<Transaction>& transaction,
                        const fnd::ObjectPtr& category);
    std::shared_ptr<OfxFileLogic> fileLogic() const;

    std::shared_ptr<OfxFile> ofxFile_;
    std::shared_ptr<Balance> balance_;
    std::function<void(bool)> importHandler_;
    std::function<void()> errorHandler_;
    std::shared_ptr<OfxFileParser> ofxParser_;
    Lines ofxNewTransactions_;
    Lines importedTransactions_;
    std::vector<StatementGroup> statements_;
    // The statement each line of the file belongs to.
    std::map<const OfxTransaction*, size_t> statementOfLine_;
    bool isParsing_ = false;
    double maxDisplyedSum_ = 0;
    fnd::Status importStatus_;
    std::shared_ptr<Transaction> selectedItem_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::optional<ui::IndexPath> selectedCellIndexPath_;
    OpenSwipePanels openSwipes_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::DispatchQueue> q_loadData_;
};

}  // namespace orv
