#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/ledger/lists/ReportItemSource.h"
#include "app/kit/ledger/rows/OpenSwipeRows.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

class Balance;
class BillsTableViewCell;
class BudgetPeriod;
class Categories;
class Transaction;
class TransactionLogic;

// The list of the transactions behind one figure of another screen: the fact of a budget
// category in a period, a category item of a report, or the movements of one account. One
// plain list of transaction rows under "TransactionsPageTitle"; the rows' swipe buttons pay,
// reschedule, clear, copy and delete, and an uncategorised row takes a category from its
// category button. Every change made here is told to the opener through saveTransactionAction
// (never for a report, whose data source reloads itself).
//
// The opener sets one source; they are looked for in this order: a report item (dataSource and
// rootItemPath), an account (cashFlow), a budget category (category and period). Loads run on
// the screen's own queue, one at a time, the newest cancelling the others; the rows and the
// amount-column width are replaced together on the main queue with the reload. The width only
// grows for the account and budget sources, and follows each load of a report.
class TransactionsListViewController : public BaseListViewController,
                                       public ui::TableViewDelegate,
                                       public NewSwipeTableViewCellDelegate,
                                       public ReportDataSourceDelegate,
                                       public TransactionViewControllerDelegate {
public:
    static constexpr const char* kClassName = "TransactionsListViewController";
    static constexpr double kRowHeight = 60;
    // The help alert follows the closing panel by this much.
    static constexpr double kHelpDelay = 0.25;

    using SaveTransactionAction = std::function<void(const std::shared_ptr<Transaction>& changed,
                                                     const std::shared_ptr<Transaction>& previous)>;

    using BaseListViewController::BaseListViewController;
    ~TransactionsListViewController() override;

    // MARK: Configuration (before the screen loads)

    double maxDisplyedSum() const { return maxDisplyedSum_; }
    bool alwaysDisplayDecimalFractionPart() const { return alwaysDisplayDecimalFractionPart_; }
    void setAlwaysDisplayDecimalFractionPart(bool on) { alwaysDisplayDecimalFractionPart_ = on; }
    const std::shared_ptr<BudgetPeriod>& period() const { return period_; }
    void setPeriod(std::shared_ptr<BudgetPeriod> period) { period_ = std::move(period); }
    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> category) { category_ = std::move(category); }
    const std::shared_ptr<Balance>& cashFlow() const { return cashFlow_; }
    void setCashFlow(std::shared_ptr<Balance> account) { cashFlow_ = std::move(account); }
    const std::shared_ptr<ReportItemSource>& dataSource() const { return dataSource_; }
    // Leaves the previous source's targets and joins the new one's, which answers at once.
    void setDataSource(std::shared_ptr<ReportItemSource> source);
    const std::vector<std::string>& rootItemPath() const { return rootItemPath_; }
    void setRootItemPath(std::vector<std::string> path) { rootItemPath_ = std::move(path); }
    void setSaveTransactionAction(SaveTransactionAction action) {
        saveTransactionAction_ = std::move(action);
    }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    void setAddAutoTransactionHandler(std::function<void()> handler) {
        addAutoTransactionHandler_ = std::move(handler);
    }
    // The open profile's transaction logic (set when the view loads; tests may set it first).
    std::shared_ptr<TransactionLogic> logic() const { return logic_.lock(); }
    void setLogic(std::weak_ptr<TransactionLogic> logic) { logic_ = std::move(logic); }

    // MARK: State

    const std::shared_ptr<Transaction>& selectedItem() const { return selectedItem_; }
    const std::shared_ptr<Transaction>& saveTransaction() const { return saveTransaction_; }
    bool isCopyTransaction() const { return isCopyTransaction_; }
    bool addTransaction() const { return addTransaction_; }
    const OpenSwipeRows& swipedCellIndexPaths() const { return openRows_; }
    std::shared_ptr<Transaction> itemAtIndexPath(const ui::IndexPath& indexPath) const;
    bool isEmpty() const { return dataArray().empty(); }
    // The loads queued or running.
    size_t pendingLoads() const;

    // MARK: Loading

    void loadData() override;
    void reloadData();
    void reloadView();
    // The budget source's rows: the category's registered and planned transactions of the
    // period (an uncategorised pseudo-category: the incomes or expenses without a category),
    // planned ones first from the earliest, then the rest from the latest.
    static std::vector<std::shared_ptr<Transaction>> budgetTransactions(
        TransactionLogic& logic, const std::shared_ptr<Categories>& category, fnd::Date from,
        fnd::Date to);
    // Its two steps: the rows of the category, then their order.
    static std::vector<std::shared_ptr<Transaction>> fetchBudgetTransactions(
        TransactionLogic& logic, const std::shared_ptr<Categories>& category, fnd::Date from,
        fnd::Date to);
    static void orderBudgetTransactions(std::vector<std::shared_ptr<Transaction>>& rows);
    // The widest amount of the rows as the number formatter writes it.
    static double widestAmount(const std::vector<std::shared_ptr<Transaction>>& rows);

    // MARK: Actions

    void addButtonClick();
    void backButtonClick();
    void cancelButtonClick();
    void doneButtonTap();
    void openTransactionAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& table);
    // A swipe button of the row at the index path (none: the row left the table).
    void didSelectSwipeButton(int32_t buttonType, const std::optional<ui::IndexPath>& indexPath,
                              const std::shared_ptr<ui::View>& button);
    // Closes the open panels; the completion runs at once.
    void hideUtilityButtonsOfSwipedCellWithCompletion(const std::function<void()>& completion);
    // What the category picker's action does with the picked category.
    void assignCategoryToSelectedItem(const std::shared_ptr<Categories>& category,
                                      const std::shared_ptr<CategoryPicking>& picker);
    // The transaction with the category on every line that has none (amounts kept), or one
    // line of the whole amount when it has no lines.
    static void giveCategoryToUncategorisedLines(Transaction& transaction,
                                                 const std::shared_ptr<Categories>& category);

    // MARK: Previews

    // A press on a row previews the editor on the row's transaction; pressing on commits it.
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;
    // Previewed itself, the list offers one action that adds a transaction from the screen
    // that previews it (its delegate); made once and kept.
    std::vector<std::shared_ptr<ui::PreviewAction>> previewActionItems() override;
    // What that action does: the editor or the add flow, pushed on the delegate's stack.
    void addTransactionFromPreview();

    // MARK: Platform

    void viewDidLoad() override;
    // On a tablet: a close button while the list heads a presented stack in a compact width
    // over a compact screen, else no left button (but for its own back and split-screen ones).
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    void reportDataSourceWillStartReloadData(ReportItemSource& source) override;
    void reportDataSourceDidFinishReloadData(ReportItemSource& source) override;

    void transactionViewControllerWillSaveAutoTransaction(
        ui::ViewController& editor, const fnd::ObjectPtr& transaction) override;
    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void transactionViewControllerDidDeleteTransaction(ui::ViewController& editor,
                                                       const fnd::ObjectPtr& transaction) override;

protected:
    void configureCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

private:
    struct Loaded;
    // Runs a load on the screen's queue after cancelling the others; the result is applied on
    // the main queue unless the load was cancelled meanwhile.
    void runLoad(std::function<std::shared_ptr<Loaded>()> load);
    void apply(const Loaded& loaded);
    fnd::OperationQueue& loadDataQueue();
    fnd::DispatchQueue& saveQueue();
    void stopObserving();
    void tellOpener(const std::shared_ptr<Transaction>& changed,
                    const std::shared_ptr<Transaction>& previous);
    void pay(const std::shared_ptr<Transaction>& transaction);
    void toggleCleared(const std::shared_ptr<Transaction>& transaction, const ui::IndexPath& path);
    void deleteTransaction(const std::shared_ptr<Transaction>& transaction, uint64_t span);
    void showHelp();
    // The preset of a new transaction: the report item's category or its kind, or the
    // budget's category.
    fnd::ObjectPtr addPreset() const;
    void prepareAddFlow(TransactionAddFlow& flow);

    double maxDisplyedSum_ = 0;
    bool alwaysDisplayDecimalFractionPart_ = false;
    bool isCopyTransaction_ = false;
    bool addTransaction_ = false;
    std::shared_ptr<BudgetPeriod> period_;
    std::shared_ptr<Categories> category_;
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<ReportItemSource> dataSource_;
    std::vector<std::string> rootItemPath_;
    SaveTransactionAction saveTransactionAction_;
    std::function<void()> closeHandler_;
    std::function<void()> addAutoTransactionHandler_;
    std::weak_ptr<TransactionLogic> logic_;
    std::shared_ptr<Transaction> selectedItem_;
    OpenSwipeRows openRows_;
    std::shared_ptr<Transaction> saveTransaction_;
    // The report item's kind (income) for the add preset.
    bool reportItemIsIncome_ = false;
    std::string reportItemKey_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::DispatchQueue> saveQueue_;
    bool observing_ = false;
    std::vector<std::shared_ptr<ui::PreviewAction>> previewActionItemsArray_;
    // The editor last made for a preview and the transaction it shows: committing it makes
    // the copy the opener hears as the transaction before the edit.
    std::weak_ptr<ui::ViewController> previewedEditor_;
    std::shared_ptr<Transaction> previewedItem_;
    ScreenConnections connections_;
};

}  // namespace orv
