#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/import/statements/OpenSwipePanels.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/StatementImportKitScreen.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
}  // namespace ui

namespace orv {

class Balance;
class Transaction;
class TransactionLogic;

// What sets one format's preview apart from the other's, besides its lines.
struct ImportPreviewFormat {
    // The first word of the accessibility ids: "<prefix>.row.S.R", "<prefix>.category.S.R" (a
    // row's category button), "<prefix>.delete.S.R" (a row's swipe button), "<prefix>.placeholder".
    const char* prefix = "";
    // A row's delete is asked in an action sheet (its Cancel a plain action on a tablet), else
    // in an alert tinted as the buttons.
    bool asksDeleteInSheet = false;
    // The delete answered finds its line again (the lists may have moved while asking), else it
    // takes the row that was swiped.
    bool deleteFindsLineAgain = false;
    // The amount column keeps its tablet width on the split screen too.
    bool padWidthOnSplitScreen = false;
    // A firm press's editor slides in when committed.
    bool commitsPreviewAnimated = false;
};

// The preview of a statement file's lines before they are imported, for every format: the new
// lines in one section or more (a placeholder row in an empty one), then the lines imported
// before (their header only when there are any), rows 55, headers 40, the amount column as wide
// as the longest amount (at least 100 on a tablet). A tap edits a copy of a new line's
// transaction or the stored transaction of an imported line (a press previews the editor); the
// category button opens the picker; a swipe's delete asks, then drops the row. The format's
// screen says what the sections hold and what an edit, a pick or a delete does to its lines, and
// runs its reading and importing as operations of the load queue, whose answers reach the main
// thread only when not cancelled.
class ImportPreviewScreen : public StatementImportKitScreen,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public NewSwipeTableViewCellDelegate,
                            public TransactionViewControllerDelegate {
public:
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

    using StatementImportKitScreen::StatementImportKitScreen;
    ~ImportPreviewScreen() override;

    // Whether the lines are shown (read, and no import under way).
    bool isParsing() const { return isParsing_; }
    double maxDisplyedSum() const { return maxDisplyedSum_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::shared_ptr<fnd::OperationQueue>& loadDataQueue() const { return loadDataQueue_; }
    // The bar's right button (Import).
    std::shared_ptr<ui::BarButtonItem> rightButton();

    // Removes the row as its swipe's delete does (deleting the stored transaction of an
    // imported line when `deleteFromBase`).
    virtual void deleteRowAtIndexPath(const ui::IndexPath& path, bool deleteFromBase) = 0;
    // Opens the category picker for the row (its category button).
    void selectCategoryAtIndexPath(const ui::IndexPath& path);
    // Cancels every queued operation of the load queue.
    void close();
    // Waits until the queued reading, import or saving has come back to the main thread (tests).
    virtual void waitForLoads();

    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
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

protected:
    // What runs on the main thread after an operation of the load queue, with the screen.
    using MainStep = std::function<void(ImportPreviewScreen& screen)>;
    // The work of an operation; `cancelled` tells whether the screen let it go meanwhile.
    using LoadWork = std::function<MainStep(const std::function<bool()>& cancelled)>;

    // MARK: the format's part
    virtual const ImportPreviewFormat& format() const = 0;
    // The bar's buttons, made once when the view loads.
    virtual void makeBarButtons() = 0;
    // The buttons' texts, set with the title on every language change.
    virtual void relabelBarButtons() {}
    // How many sections of new lines stand before the imported lines (at least one).
    virtual int64_t newSectionCount() const { return 1; }
    // How many lines a section holds.
    virtual int64_t lineCount(int64_t section) const = 0;
    // The line of a row (none for the placeholder) and its transaction.
    virtual fnd::ObjectPtr lineAt(const ui::IndexPath& path) const = 0;
    virtual std::shared_ptr<Transaction> transactionAt(const ui::IndexPath& path) const = 0;
    // The account a row's amount is shown for; none by default.
    virtual std::shared_ptr<Balance> accountAt(const ui::IndexPath&) const { return nullptr; }
    // What could not be read of a row's line, shown as its subtitle in the warning colour;
    // empty for a line read whole.
    virtual std::string problemAt(const ui::IndexPath& path) const = 0;
    // The width of the longest amount of the lines; none: the column takes no width.
    virtual std::optional<double> longestAmountWidth() const = 0;
    // The header over a section of new lines; by default "NEW".
    virtual std::shared_ptr<ui::View> newLinesHeader(ui::TableView& table, int64_t section);
    // Whether the category button of the row's transaction opens the picker.
    virtual bool picksCategoryFor(const Transaction&) const { return true; }
    // The picker's answer for `line` (the line whose button opened it).
    virtual void categoryPicked(const fnd::ObjectPtr& line, const fnd::ObjectPtr& category) = 0;
    // The editor saved the transaction of the line at `path` (the editor is already closed).
    virtual void lineEdited(const ui::IndexPath& path,
                            const std::shared_ptr<Transaction>& saved) = 0;
    // The place of `line` now, for a delete answered after the lists may have moved.
    std::optional<ui::IndexPath> pathOfLine(const fnd::ObjectPtr& line) const;

    // MARK: for the format's screen
    void loadContent() override;
    void relabel() override;
    void setIsParsing(bool shown) { isParsing_ = shown; }
    int64_t importedSection() const { return newSectionCount(); }
    void loadMaxDisplayedSum();
    void reloadTable();
    void closeSwipes();
    // Pops the stack back to this screen (after the editor or the picker).
    void popToSelf();
    const std::shared_ptr<TransactionLogic>& transactionLogic() const { return transactionLogic_; }
    const std::shared_ptr<fnd::DispatchQueue>& workQueue() const { return q_loadData_; }
    // The row whose category button opened the picker.
    const std::optional<ui::IndexPath>& categoryPath() const { return selectedCellIndexPath_; }
    void forgetCategoryRow();
    // Runs `work` as an operation of the load queue that the program's end waits for (and
    // stops, with `stop` for work that stops by other means); what it answers runs on the main
    // thread while the screen is there and the operation was not cancelled.
    void runOnLoadQueue(LoadWork work, std::function<void()> stop = {});
    // Deletes a stored transaction at once (directly in a test profile); false when it stays.
    bool deleteStored(const std::shared_ptr<Transaction>& stored);
    // Shows an alert of `message` with an OK button that runs `ok`.
    void showMessage(const std::string& message, std::function<void()> ok = {});
    // A weak handle on the screen as `Screen`, for handlers.
    template <typename Screen>
    std::function<std::shared_ptr<Screen>()> weakScreen() {
        std::weak_ptr<ui::ViewController> weak =
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
        return [weak] { return std::dynamic_pointer_cast<Screen>(weak.lock()); };
    }

private:
    void configureEditor(ui::ViewController& editor, const ui::IndexPath& path);
    void askToDelete(const ui::IndexPath& path);

    bool isParsing_ = false;
    double maxDisplyedSum_ = 0;
    std::shared_ptr<Transaction> selectedItem_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::optional<ui::IndexPath> selectedCellIndexPath_;
    fnd::ObjectPtr selectedCellLine_;
    OpenSwipePanels openSwipes_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::DispatchQueue> q_loadData_;
};

}  // namespace orv
