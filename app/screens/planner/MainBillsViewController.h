#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/planner/PlannerHooks.h"
#include "app/screens/planner/rows/OpenSwipeRows.h"
#include "app/uikit/cells/NewSwipeTableViewCell.h"
#include "app/uikit/controllers/ScreenConnections.h"
#include "app/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace orv {

class BaseProvider;
class DayView;
class Transaction;
class TransactionLogic;

// The planner: one table of what the user has to deal with today. Its sections, in order: the
// open goals (or the hint row that invites to add one), the planned transactions due soon or
// overdue, a few suggestions from the user's habits, and today's registered transactions, with
// today's totals under the table. This class holds the data side (loading, sections, totals,
// the day check, the goals hint) and the rows' swipe actions; the screen around it (layout,
// navigation, goal actions) builds on it.
//
// Loads run on the screen's own queue, one at a time: a full load cancels the others, the
// suggestions' load cancels nothing. The lists, sections and totals are read and replaced on
// the main thread only; a load works on copies taken when it is queued.
class MainBillsViewController : public ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public NewSwipeTableViewCellDelegate {
public:
    static constexpr const char* kClassName = "MainBillsViewController";

    // Section types.
    static constexpr uint64_t kSectionGoals = 1;
    static constexpr uint64_t kSectionDueSoon = 2;
    static constexpr uint64_t kSectionFrequent = 3;
    static constexpr uint64_t kSectionPaid = 4;

    static constexpr double kRowHeight = 60;
    static constexpr double kEmptyLabelHeight = 160;
    // Pulling a hidden hint this far into view (of its height) brings it back.
    static constexpr double kHintPullFraction = 0.4;
    static constexpr double kHelpDelay = 0.25;
    // Usage records are written only past this many launches.
    static constexpr int64_t kUsageRecordMinimumLaunches = 15;

    using ObjectList = std::vector<fnd::ObjectPtr>;
    using ObjectListPtr = std::shared_ptr<ObjectList>;
    using TransactionList = std::vector<std::shared_ptr<Transaction>>;

    // What a full load reads.
    struct LoadedLists {
        TransactionList dueSoon;
        TransactionList paid;
        double width = 0;
    };

    using ViewController::ViewController;
    ~MainBillsViewController() override;

    // MARK: Collaborators (set by the screen; tests set them on a bare table)

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // Becomes the table's data source and delegate and registers the rows and the footer.
    void setTableView(const std::shared_ptr<ui::TableView>& table);
    std::shared_ptr<DayView> todayView() const { return todayView_.lock(); }
    void setTodayView(const std::shared_ptr<DayView>& view) { todayView_ = view; }
    // The open profile's provider; by default the model environment's.
    std::shared_ptr<BaseProvider> provider() const;
    void setProvider(std::weak_ptr<BaseProvider> provider) { provider_ = std::move(provider); }

    // MARK: State

    double maxDisplyedSum() const { return maxDisplyedSum_; }
    bool needReloadData() const { return needReloadData_; }
    bool needReloadFrequentTransactions() const { return needReloadFrequentTransactions_; }
    const OpenSwipeRows& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    std::optional<fnd::Date> todayDate() const { return todayDate_; }
    const ObjectList& goals() const { return goals_; }
    const std::shared_ptr<GoalsSectionHintViewModel>& goalsSectionHintViewModel() const {
        return goalsSectionHintViewModel_;
    }
    const ObjectListPtr& planTransactions() const { return planTransactions_; }
    const ObjectListPtr& frequentTransactions() const { return frequentTransactions_; }
    const ObjectListPtr& paidTransactions() const { return paidTransactions_; }
    const std::vector<uint64_t>& sectionTypes() const { return sectionTypes_; }
    const std::vector<ObjectListPtr>& sectionsData() const { return sectionsData_; }
    const std::map<int64_t, double>& total() const { return total_; }
    const std::shared_ptr<Transaction>& selectedItem() const { return selectedItem_; }
    bool isCopyTransaction() const { return isCopyTransaction_; }
    void clearSelectedItem() {
        selectedItem_.reset();
        isCopyTransaction_ = false;
    }
    const fnd::ObjectPtr& plannedTransactionMatchingCoordinator() const {
        return plannedTransactionMatchingCoordinator_;
    }
    // Loads queued or running.
    size_t pendingLoads() const;
    // Full loads whose results reached the table so far.
    int64_t fullLoadsApplied() const { return fullLoadsApplied_; }

    // MARK: Loading (MainBillsViewControllerData.cpp)

    void loadData();
    void loadFrequentTransactions();
    void reloadTableView();
    void updateSections();
    // The section's rows; null at or past the number of sections.
    ObjectListPtr itemsInSection(int64_t section) const;
    fnd::ObjectPtr itemAtIndexPath(const ui::IndexPath& indexPath) const;
    uint64_t typeOfSection(int64_t section) const;
    std::optional<std::string> titleForHeaderInSection(int64_t section) const;
    void updateTotal();
    void updateTotalFooterView();
    void updateEmptyLabelState();
    void checkDate(bool reload);
    void significantTimeChange();
    // Registers with the open profile's logics and starts the first load.
    void startDataProviderObserving();
    void categoriesUpdates();
    void decimalSettingsDidChangedNotificationHandler();
    void updateTableViewContentInsets();
    void updateGoalsSectionHintHidden();
    void hideGoalsSectionHint();
    // The hint row's action: starts a new goal (the screen's own flow; nothing here).
    virtual void addNewGoal() {}
    // What the screen does when it is shown: the day check, then the deferred work.
    void viewDidAppear(bool animated) override;

    // The last second of the reminder window that starts today: the end of the day 7, 5, 3 or
    // 1 days ahead for the settings 0 to 3, the end of today for any other setting (-1: off).
    static fnd::Date dueSoonWindowEnd(fnd::Date today, int64_t notificationSetting);
    // The database part of a full load on the profile's logic: due soon (with every overdue
    // occurrence), paid today (newest first, equal times by key) and the amount column over
    // those and the suggestions shown. `cancelled` is asked between the steps; a cancelled
    // load answers none.
    static std::optional<LoadedLists> loadLists(TransactionLogic& logic, fnd::Date now,
                                                int64_t notificationSetting,
                                                const TransactionList& frequentShown,
                                                bool alwaysDisplayDecimals,
                                                const std::function<bool()>& cancelled = {});

    // The database part of the suggestions' load: the suggestions besides the due-soon list
    // and the amount column over the due-soon, paid and new lists, with the global operation
    // queue held throughout.
    struct LoadedSuggestions {
        TransactionList frequent;
        double width = 0;
    };
    static LoadedSuggestions loadSuggestions(TransactionLogic& logic, const TransactionList& plan,
                                             const TransactionList& paid,
                                             bool alwaysDisplayDecimals);

    // MARK: Row actions (MainBillsViewControllerActions.cpp)

    void didSelectSwipeButton(ui::TableView& table, int32_t buttonType,
                              const std::optional<ui::IndexPath>& indexPath);
    void hideUtilityButtonsOfSwipedCellWithCompletion(const std::function<void()>& completion,
                                                      bool needReload);
    void payTransactionAtIndexPath(const ui::IndexPath& indexPath);
    void resheduleTransactionAtIndexPath(const ui::IndexPath& indexPath);
    void changeClearedOfTransactionAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& table);
    void copyTransactionAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& table);
    void deleteTransactionAtIndexPath(const ui::IndexPath& indexPath, ui::TableView& table);
    void copyTransaction(const std::shared_ptr<Transaction>& transaction);
    void flurryLogSwipeAction(int32_t buttonType, const std::shared_ptr<Transaction>& transaction);
    void flurryLogSwipeActionReshedule(int64_t days, const std::shared_ptr<Transaction>& transaction);
    // The usage record of a swipe action as the log receives it; none when no record is
    // written (no transaction, too few launches, a tablet). `days` only for a reschedule.
    static std::optional<std::string> swipeActionRecord(int32_t buttonType,
                                                        const Transaction* transaction,
                                                        int64_t launches, bool pad,
                                                        int64_t selectedTab,
                                                        std::optional<int64_t> days);
    // The localised title of the tab at the index; none past the last.
    static std::optional<std::string> mainTabNameForIndex(int64_t index);

    // MARK: Table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView& table,
                                                                int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::shared_ptr<ui::SwipeActionsConfiguration>
    tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    void viewDidLoad() override;

    // Fills a transaction row from the current item at its index path.
    void configureTransactionCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath);

private:
    fnd::OperationQueue& loadDataQueue();
    void applyFullLoad(const LoadedLists& loaded, ObjectList goals);
    void applyFrequentLoad(TransactionList frequent, double width);
    void restoreBackup();
    void changeRepeatTransactionCount();
    void observeNotifications();
    std::shared_ptr<TransactionLogic> transactionLogic() const;
    std::shared_ptr<Transaction> transactionAtIndexPath(const ui::IndexPath& indexPath) const;
    void deleteSingle(const std::shared_ptr<Transaction>& transaction);
    void showHelp();
    bool hintHidden() const;

    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<DayView> todayView_;
    std::weak_ptr<BaseProvider> provider_;
    double maxDisplyedSum_ = 0;
    bool needReloadData_ = false;
    bool needReloadFrequentTransactions_ = false;
    OpenSwipeRows swipedCellIndexPaths_;
    std::optional<fnd::Date> todayDate_;
    ObjectList goals_;
    std::shared_ptr<GoalsSectionHintViewModel> goalsSectionHintViewModel_;
    ObjectListPtr planTransactions_ = std::make_shared<ObjectList>();
    ObjectListPtr frequentTransactions_ = std::make_shared<ObjectList>();
    ObjectListPtr paidTransactions_ = std::make_shared<ObjectList>();
    std::vector<uint64_t> sectionTypes_;
    std::vector<ObjectListPtr> sectionsData_;
    std::map<int64_t, double> total_;
    std::shared_ptr<Transaction> selectedItem_;
    bool isCopyTransaction_ = false;
    fnd::ObjectPtr plannedTransactionMatchingCoordinator_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::vector<std::weak_ptr<BaseLogic>> observedLogics_;
    bool observingNotifications_ = false;
    int64_t fullLoadsApplied_ = 0;
    ScreenConnections connections_;
};

}  // namespace orv
