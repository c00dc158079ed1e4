#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionSearch.h"
#include "app/features/accounts/register/BalanceViewLogicDelegate.h"
#include "app/features/accounts/views/ViewLogic.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
class Button;
class Label;
class RefreshControl;
class SegmentedControl;
class View;
}  // namespace ui

namespace orv {

class Balance;
class BalanceLogic;
class BalanceStatusView;
class BalanceViewCell;
class BillsTableViewCell;
class Categories;
class CustomTableView;
class DateRangeView;
class Transaction;
class TransactionLogic;

// The logic of one account's register: the account's transactions over a date range with a
// running balance on each row, the account's summary row above them, the uncleared filter, the
// two review modes of the last import (its transactions, its likely duplicates), the search
// layer, the bank refresh and the status popup, and the data source and delegate of the
// register's three tables (summary, register, search). Its owner (the register screen, or a
// tablet's accounts tab) hands it the views, the account and the mode and is its delegate.
//
// Loads run on the logic's own operation queue, one at a time, each new one cancelling the
// others; follow-up work (running balances, the filtered list after a cleared toggle, saving a
// picked category or account) on its serial queue. Lists are only ever replaced and read on the
// main thread: background steps hand values to the main queue, which installs them.
class BalanceViewLogic : public ViewLogic,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::SearchBarDelegate,
                         public NewSwipeTableViewCellDelegate,
                         public TransactionLogicDelegate,
                         public TransactionViewControllerDelegate {
public:
    static constexpr const char* kClassName = "BalanceViewLogic";
    using TransactionList = std::vector<std::shared_ptr<Transaction>>;

    // Modes.
    static constexpr int32_t kContentRegister = 0;
    static constexpr int32_t kContentLastImported = 1;
    static constexpr int32_t kContentDuplicates = 2;
    // Row heights.
    static constexpr double kRunningBalanceRowHeight = 70;
    static constexpr double kRowHeight = 60;
    // The amount column is never narrower than this on a tablet without the split screen.
    static constexpr double kPadMinimumSumWidth = 100;
    // A drag that starts this close to the top reveals the filter bar.
    static constexpr double kFilterRevealDistance = 10;
    // Reuse identifiers of the rows.
    static constexpr const char* kTransactionCell = "transactionCell";
    static constexpr const char* kImportedCell = "importedBalanceTransactionCell";
    static constexpr const char* kBalanceTransactionCell = "balanceTransactionCell";
    static constexpr const char* kSummaryCell = "balanceCell";

    BalanceViewLogic() = default;
    ~BalanceViewLogic() override;

    // MARK: Owner's wiring (before didLoad)

    std::shared_ptr<BalanceViewLogicDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BalanceViewLogicDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<ui::TableView> balanceTableView;
    std::shared_ptr<ui::TableView> transactionTableView;
    std::shared_ptr<DateRangeView> dateRangeView;
    // The filter bar of a reconciled account and its cleared filter (0 all, 1 uncleared).
    std::shared_ptr<ui::View> tableHeader;
    std::shared_ptr<ui::SegmentedControl> segmentControll;
    // The title bar of the review modes and the button that leaves them.
    std::shared_ptr<ui::View> textView;
    std::shared_ptr<ui::Label> textLabel;
    std::shared_ptr<ui::Button> clearButton;
    std::shared_ptr<ui::BarButtonItem> searchBarButtonItem;
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem;
    // A tablet owner's container of the search layer (the accounts tab's register pane): on a
    // tablet without the split screen the search table goes in there, under the search bar.
    std::shared_ptr<ui::View> searchView;

    // MARK: State

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    // Stores the account and attaches or removes the refresh control.
    void setBalance(const std::shared_ptr<Balance>& account);
    int32_t contentType() const { return contentType_; }
    // Stores the mode and shows its title bar.
    void setContentType(int32_t type);
    bool isSearch() const { return isSearch_; }
    bool isEmpty() const { return isEmpty_; }
    bool isRefreshingStart() const { return isRefreshingStart_; }
    bool isCopy() const { return isCopy_; }
    void setIsCopy(bool copy) { isCopy_ = copy; }
    double maxDisplyedSum() const { return maxDisplyedSum_; }
    const fnd::Point& tableContentOffset() const { return tableContentOffset_; }
    // Where the date range sits, set again by every reloadBalance. On a tablet without the
    // split screen it is measured from the top of the screen: 5 points without an account or
    // for an account that neither reconciles nor is a credit card (its summary row is empty),
    // else the summary row's height less 1. Elsewhere it is measured from the bottom of the
    // summary row: 0 for a reconciled account or a credit card, else 13.
    double dateViewTopConstraint() const { return dateViewTopConstraint_; }
    double dateRangeTopiPhoneConstraint() const { return dateRangeTopiPhoneConstraint_; }
    static constexpr double kPadDateRangeTop = 5;
    static constexpr double kPhoneDateRangeTop = 13;
    int64_t balanceCount() const { return balanceCount_; }
    void setBalanceCount(int64_t count) { balanceCount_ = count; }
    int32_t countRemoveTarget() const { return countRemoveTarget_; }
    const std::shared_ptr<Transaction>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(std::shared_ptr<Transaction> item) { selectedItem_ = std::move(item); }
    const std::shared_ptr<ui::TableViewCell>& selectedCell() const { return selectedCell_; }
    const std::shared_ptr<Categories>& selectPickerValue() const { return selectPickerValue_; }
    void setSelectPickerValue(std::shared_ptr<Categories> value) {
        selectPickerValue_ = std::move(value);
    }
    const TransactionList& transactionArray() const { return transactionArray_; }
    const std::vector<ui::IndexPath>& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    const std::shared_ptr<BalanceViewCell>& infoCell() const { return infoCell_; }
    const std::shared_ptr<CustomTableView>& searchTableView() const { return searchTableView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<ui::View>& searchTableHeader() const { return searchTableHeader_; }
    const std::shared_ptr<ui::SegmentedControl>& cashSegmentControll() const {
        return cashSegmentControll_;
    }
    const std::shared_ptr<ui::RefreshControl>& refreshControll() const { return refreshControll_; }
    const std::shared_ptr<BalanceStatusView>& currentStatusView() const {
        return currentStatusView_;
    }
    const std::optional<TransactionList>& searchResultItems() const { return searchResultItems_; }
    std::shared_ptr<TransactionLogic> transactionLogic() const { return transactionLogic_.lock(); }
    std::shared_ptr<BalanceLogic> balanceLogic() const { return balanceLogic_.lock(); }
    // Loads installed on the main queue so far (the tests count superseded ones).
    int64_t installedLoads() const { return installedLoads_; }
    // Waits until the queued loads and the serial queue's work have run (tests).
    void waitForLoads();

    // MARK: Life cycle

    void didLoad() override;
    void loadInterface() override;
    void willAppear() override;
    void didAppear() override;
    void didDisappear() override;
    void processChangeProfile() override;
    void localize() override;
    void applyTheme() override;
    void willChangeInterfaceOrientation() override;
    void didChangeInterfaceOrientation() override;
    void clearTargets() override;
    void liteDataReload() override;

    // MARK: Account, mode and loading

    void reloadBalance(const std::shared_ptr<Balance>& account);
    void clearButtonClick();
    void segmentControlValueChaged();
    void loadTransactionArray();
    void loadTransactionArrayIfNeed();
    void loadEmptyArray();
    void hideActivity();
    void hideActivity(ui::TableView& table);
    void checkEmptyTransactionArray();
    void setNotCalcBalanceValues();
    void reloadTransactionTable();
    void reloadHeaderForBalance();
    void scrollTableToCurrentOffset();
    // The rows a table shows (none while loading when checkEmpty is set), as a fresh copy.
    TransactionList currentArray(const ui::TableView& table, bool checkEmpty);
    std::shared_ptr<Transaction> objectAtIndexPath(const ui::IndexPath& path,
                                                   const ui::TableView& table);
    // The amount column's width for the rows: the rounded width of the longest amount text
    // plus 1 (loadMaxDisplayedSum adds one more point).
    double maxDisplayedSumFromArray(const TransactionList& rows, bool checkBalanceSum) const;
    void loadMaxDisplayedSum(const ui::TableView& table);
    // The offset that reveals the refresh control (and the filter bar of a reconciled account).
    fnd::Point contentOffset() const;
    cg::EdgeInsets startEdgeInsets() const;
    // Whether the register computes running balances for the account (none without an online
    // account, or when it calculates its balance or shows a running balance).
    static bool showsRunningBalance(const std::shared_ptr<Balance>& account);
    bool reconciles() const;

    // MARK: Row actions

    void swipeButtonClicked(NewSwipeTableViewCell& cell, int32_t buttonType);
    void hideUtilityButtonsOfSwipedCellWithCompletion(std::function<void()> completion);
    // Deletes through the ledger; the row leaves the loaded list only once the delete stored.
    void deleteTransaction(const std::shared_ptr<Transaction>& transaction,
                           const std::optional<ui::IndexPath>& path);
    // The cleared toggle of the transaction taken when the button was pressed.
    void toggleCleared(const std::shared_ptr<Transaction>& transaction);
    void setTransactionCategory(const std::shared_ptr<Categories>& category,
                                int64_t categorizationAction);
    // The picked account of the selected transfer (its missing side), saved in one user save.
    void setOnlineBankingTransferBalance(const std::shared_ptr<Balance>& account);
    // The picked account written into a copy of the transfer: the missing side and its amount
    // converted from the known side's currency. None when the transfer has no side to convert
    // from or a currency is unknown.
    static std::shared_ptr<Transaction> transferWithPickedBalance(
        const Transaction& transfer, const std::shared_ptr<Balance>& picked);
    void statusButtonClick();
    // The status popup's result.
    void applyStatusResult(int code);

    // MARK: Search

    void searchButtonClick();
    void beginSearchAnimation();
    void startSearch();
    void endSearchAnimation();
    void cancelSearch();
    void searchTransactionWithSearchText(const std::string& text);
    void searchSegmentControlValueChaged();
    void setSearchResultItems(std::optional<TransactionList> items);
    void checkSearchByEmpty();
    void setHiddenForSearch(bool hidden);
    // Enables every button under the view again (the search bar's cancel button, which the bar
    // disables when it gives up the keyboard) and localises the bar.
    void enableCancelButton(ui::View& root);
    // A tablet's keyboard went away while searching.
    void keyboardDidHide();

    // MARK: Bank refresh

    void createRefreshControll();
    void refreshTransactionsClick();
    void updateOBBalanceRefreshControll(bool force);

    // MARK: Table data source and delegate

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    // The reuse identifier of a row, its height, and whether its cell shows the running balance.
    std::string cellIdentifierForRow(const ui::TableView& table, const Transaction& row) const;
    double rowHeight(const ui::TableView& table) const;

    // MARK: Swipe rows, search bar, editor and search results

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    bool searchBarShouldBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    void searchCompleted(std::optional<TransactionList> found) override;

    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void transactionViewControllerDidDeleteTransaction(ui::ViewController& editor,
                                                       const fnd::ObjectPtr& transaction) override;

    std::string className() const override { return kClassName; }

private:
    struct Loaded;
    // The body of one load, on the load queue.
    void loadTransactionArrayWithOperation(const std::shared_ptr<fnd::Operation>& operation,
                                           const struct LoadRequest& request);
    void install(const std::shared_ptr<Loaded>& loaded,
                 const std::shared_ptr<fnd::Operation>& operation);
    void applyRunningBalances(const TransactionList& rows, const std::vector<double>& values);
    const TransactionList& currentList(const ui::TableView& table, bool checkEmpty);
    const TransactionList& filteredList();
    const TransactionList& searchList();
    bool isSearchTable(const ui::TableView& table) const;
    std::shared_ptr<ui::TableView> tableInUse() const;
    void showModeBars();
    void configureCell(BillsTableViewCell& cell, ui::TableView& table, const ui::IndexPath& path,
                       const std::shared_ptr<Transaction>& row);
    void addTransactionLogicTarget();
    void stopObservingLogics();
    void removeTransactionLogicTarget();
    void placeFilterBar();
    void createSearchViews();
    void placeSearchTableInSearchView();
    void placeSearchTableInScreen();
    void localizeSearchBar();
    void openRow(ui::TableView& table, const ui::IndexPath& path);
    std::optional<std::pair<std::shared_ptr<ui::TableView>, ui::IndexPath>> locate(
        const ui::TableViewCell& cell) const;
    void presentDeleteSheet(const std::shared_ptr<Transaction>& transaction,
                            const ui::IndexPath& path, const std::shared_ptr<ui::View>& button);
    void categoryButtonClicked(BillsTableViewCell& cell);
    fnd::OperationQueue& loadDataQueue();
    fnd::DispatchQueue& q_loadData();
    bool onPadWithoutSplit() const;
    void removeRowFromLoadedList(const std::shared_ptr<Transaction>& transaction);

    std::weak_ptr<BalanceViewLogicDelegate> delegate_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::weak_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<Balance> balance_;
    int32_t contentType_ = kContentRegister;
    bool isSearch_ = false;
    bool isEmpty_ = false;
    bool isDataChanged_ = false;
    bool isRefreshingStart_ = false;
    bool isCopy_ = false;
    bool observingTransactions_ = false;
    bool dragBeganAtTop_ = false;
    TransactionList transactionArray_;
    std::optional<TransactionList> filteredArray_;
    std::optional<TransactionList> searchResultItems_;
    std::optional<TransactionList> searchFilterResultItems_;
    std::vector<ui::IndexPath> swipedCellIndexPaths_;
    std::shared_ptr<Transaction> selectedItem_;
    std::shared_ptr<ui::TableViewCell> selectedCell_;
    std::shared_ptr<Categories> selectPickerValue_;
    double maxDisplyedSum_ = 0;
    fnd::Point tableContentOffset_;
    double dateViewTopConstraint_ = kPadDateRangeTop;
    double dateRangeTopiPhoneConstraint_ = kPhoneDateRangeTop;
    int64_t balanceCount_ = 0;
    double searchBarIndent_ = 5.0;
    int32_t countRemoveTarget_ = 0;
    int64_t installedLoads_ = 0;
    std::shared_ptr<CustomTableView> searchTableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::View> searchTableHeader_;
    std::shared_ptr<ui::SegmentedControl> cashSegmentControll_;
    std::shared_ptr<ui::RefreshControl> refreshControll_;
    std::shared_ptr<BalanceViewCell> infoCell_;
    std::shared_ptr<BalanceStatusView> currentStatusView_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    // The newest load; a newer one cancels it even after it left the queue.
    std::shared_ptr<fnd::Operation> latestLoad_;
    std::shared_ptr<fnd::DispatchQueue> q_loadData_;
    ScreenConnections connections_;
};

}  // namespace orv
