#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/engine/ReportDataSource.h"
#include "app/kit/ledger/lists/ReportItemSource.h"
#include "app/kit/ledger/rows/OpenSwipeRows.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace orv {

class ReportItemSourceAdapter;
class Transaction;
class TransactionLogic;

// The transactions behind one row of the income and expense report, in the order the engine
// collected them, as the planner's transaction rows ("factList.row.<i>"). A tap opens the
// editor ("TransactionViewControllerEdit"), the add button the add flow
// ("TransactionViewControllerAdd") preset with the row's category or, without one, the income
// or expense type; the rows' swipe buttons clear (3), copy (5) and delete (7).
//
// The list follows the report's data source: every recomputation reloads it. The row and a
// copy of its transactions are taken on the main thread, through an adapter holding its own
// copy of the published rows, when the load is queued; the screen's serial load queue only
// measures the amount column, and the result is applied on the main thread.
class ReportFactTransactionListViewController : public BaseListViewController,
                                                public ui::TableViewDelegate,
                                                public NewSwipeTableViewCellDelegate,
                                                public ReportDataSourceDelegate {
public:
    static constexpr const char* kClassName = "ReportFactTransactionListViewController";
    static constexpr double kRowHeight = 59;
    static constexpr double kSeparatorInset = 15;

    using BaseListViewController::BaseListViewController;
    ~ReportFactTransactionListViewController() override;

    static std::shared_ptr<ReportFactTransactionListViewController> instantiate();
    static void registerLayouts();

    // MARK: Configuration (set by the opener before the screen appears)

    const std::shared_ptr<ReportFactDataSource>& dataSource() const { return dataSource_; }
    // Leaves the old source, joins the new one and asks for a load.
    void setDataSource(std::shared_ptr<ReportFactDataSource> source);
    const std::vector<std::string>& rootItemPath() const { return rootItemPath_; }
    void setRootItemPath(std::vector<std::string> path) { rootItemPath_ = std::move(path); }
    // The open profile's transaction logic (taken when the view loads; tests may set it first).
    std::shared_ptr<TransactionLogic> logic() const { return logic_.lock(); }
    void setLogic(std::weak_ptr<TransactionLogic> logic) { logic_ = std::move(logic); }

    // MARK: State

    const std::vector<std::shared_ptr<Transaction>>& items() const { return items_; }
    const std::shared_ptr<Transaction>& selectedItem() const { return selectedItem_; }
    bool isCopyTransaction() const { return isCopyTransaction_; }
    double maxSumWidth() const { return maxSumWidth_; }
    bool needReloadData() const { return needReloadData_; }
    bool needReloadView() const { return needReloadView_; }
    const OpenSwipeRows& swipedCellIndexPaths() const { return openRows_; }
    std::shared_ptr<Transaction> itemAtIndexPath(const ui::IndexPath& indexPath) const;
    // The loads queued or running.
    size_t pendingLoads() const;
    fnd::OperationQueue& loadDataQueue();

    // MARK: Loading

    void setNeedReloadData();
    void reloadData();
    void setNeedReloadView();

    // MARK: Actions

    void addButtonClick();
    // A swipe button of the row at the index path (none: the row left the table).
    void didSelectSwipeButton(int32_t buttonType, const std::optional<ui::IndexPath>& indexPath,
                              const std::shared_ptr<ui::View>& button);
    void hideUtilityButtonsOfSwipedCellWithCompletion(const std::function<void()>& completion);
    // Deletes with the span the user chose (1: this and the following occurrences, 0: this
    // occurrence only), by the transaction's class, then clears the temporary attachments.
    void deleteTransaction(const std::shared_ptr<Transaction>& transaction, uint64_t span);
    // The add flow's preset: the row's category, else the income or expense type.
    fnd::ObjectPtr addPreset() const;

    // MARK: Platform

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    void reportDataSourceWillStartReloadData(ReportItemSource& source) override;
    void reportDataSourceDidFinishReloadData(ReportItemSource& source) override;

protected:
    void configureCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;

private:
    void buttonPressed(NewSwipeTableViewCell& cell, int32_t buttonType, bool right);
    void leaveDataSource();
    void localize();

    std::vector<std::shared_ptr<Transaction>> items_;
    std::shared_ptr<Transaction> selectedItem_;
    bool isCopyTransaction_ = false;
    OpenSwipeRows openRows_;
    double maxSumWidth_ = 0;
    bool needReloadView_ = false;
    bool needReloadData_ = false;
    std::shared_ptr<ReportFactDataSource> dataSource_;
    std::shared_ptr<ReportItemSourceAdapter> adapter_;
    std::vector<std::string> rootItemPath_;
    // The chosen row's key and side, for the add preset.
    std::string rowKey_;
    bool rowIsIncome_ = false;
    std::weak_ptr<TransactionLogic> logic_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    fnd::NotificationObserverToken decimalObserver_;
    fnd::NotificationObserverToken languageObserver_;
    ScreenConnections connections_;
};

}  // namespace orv
