#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/services/PlannerHooks.h"
#include "app/kit/ledger/rows/OpenSwipeRows.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace ui {
class Button;
class NavigationController;
}  // namespace ui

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
// navigation, goal actions) builds on it: MainBillsViewControllerScreen.cpp holds the phone's
// tab screen (the top bar with the date tile and the add button, the table, the tab pictures,
// the editor's and the calendar list's segues, previews, goal actions and the shell's entry
// points).
//
// Loads run on the screen's own queue, one at a time: a full load cancels the others, the
// suggestions' load cancels nothing. The lists, sections and totals are read and replaced on
// the main thread only; a load works on copies taken when it is queued.
class MainBillsViewController : public ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public NewSwipeTableViewCellDelegate,
                                public MainBillsScreen,
                                public TransactionViewControllerDelegate,
                                public TransactionCopying,
                                public ui::TabBarControllerDelegate {
public:
    static constexpr const char* kClassName = "MainBillsViewController";
    // The phone's tab screen: its layout and its segues.
    static constexpr const char* kSceneLayout = "MainBillsViewControllerScene";
    static constexpr const char* kOpenCalendarSegue = "BillsViewControllerSegue";
    static constexpr const char* kAddSegue = "TransactionViewControllerAdd";
    static constexpr const char* kAddInCategorySegue = "TransactionViewControllerAdd2";
    static constexpr const char* kCategoryPickerSegue = "CategoryPickerViewController";
    static constexpr const char* kStatisticsKey = "TodayStatistics ";
    // Tab pictures: 25 points square, the day drawn in (0, 8, 25, 25) at 14 points.
    static constexpr double kTabImageSide = 25;
    static constexpr double kTabDayTop = 8;
    static constexpr double kTabDayFontSize = 14;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kFooterHeight = 5;
    // The goals section's header and hint row as the table and the host know them.
    static constexpr const char* kGoalsHeaderIdentifier = "GoalsSectionHeader";
    static constexpr const char* kGoalsHintIdentifier = "planner.goalsHint";
    static constexpr double kTableBottomInset = 50;
    static constexpr double kSeparatorInset = 15;
    static constexpr double kGoalReportDelay = 0.5;
    // Goal editor actions.
    static constexpr int32_t kGoalActionAdd = 0;
    static constexpr int32_t kGoalActionCopy = 1;
    static constexpr int32_t kGoalActionEdit = 2;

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
    // The editor's peek asks for a copy through TransactionCopying.
    void copyTransaction(const fnd::ObjectPtr& transaction) override;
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

    // MARK: The phone's tab screen (MainBillsViewControllerScreen.cpp)

    // The tab's navigation controller around a new screen made from its layout, its bar
    // hidden and its tab pictures drawn: what the tab bar shows as its first tab.
    static std::shared_ptr<ui::NavigationController> makeTabRoot();

    std::shared_ptr<ui::View> topView() const { return topView_; }
    std::shared_ptr<ui::Button> addButton() const { return addButton_.lock(); }
    std::shared_ptr<ui::View> tableViewMaskView() const { return tableViewMaskView_.lock(); }
    std::shared_ptr<ui::Button> voiceButton() const { return voiceButton_.lock(); }
    // Outlets, set by the layout.
    void setOutlets(std::shared_ptr<ui::View> topView, std::shared_ptr<DayView> todayView,
                    std::shared_ptr<ui::Button> addButton, std::shared_ptr<ui::View> maskView,
                    std::shared_ptr<ui::TableView> table, std::shared_ptr<ui::Button> voiceButton);

    const fnd::ObjectPtr& selectedCategory() const { return selectedCategory_; }
    std::optional<fnd::Date> calendarSelectingDate() const { return calendarSelectingDate_; }
    void setCalendarSelectingDate(std::optional<fnd::Date> date) { calendarSelectingDate_ = date; }

    void awakeFromNib() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // The tab item's pictures with today's day of the month (drawn at the main screen's scale).
    void updateTabBarImages();
    // The selected picture: `active` with the day cut out of it. The unselected one: `inactive`
    // with the day over it in `tint` at half alpha. Both 25 points square at `scale`.
    static cg::ImagePtr selectedTabImage(const cg::ImagePtr& active, const std::string& day,
                                         double scale);
    static cg::ImagePtr unselectedTabImage(const cg::ImagePtr& inactive, const std::string& day,
                                           const cg::Color& tint, double scale);
    // `image` shown only where `mask` is dark, as an image mask of the platform does (a light
    // sample hides, a dark one shows); the mask is stretched over the image.
    static cg::ImagePtr maskImage(const cg::ImagePtr& image, const cg::ImagePtr& mask);
    void configureTableView(ui::TableView& table);
    // Rebuilds the table in its container when its frame was pushed above it.
    void fixTableViewIfNeed();

    // Whether saving a new transaction opens the calendar list on its date: a registered one
    // dated outside [today, end of today], or a plan dated after the end of tomorrow.
    static bool opensCalendarAfterSaving(bool registered, fnd::Date date, fnd::Date todayStart);
    // The editor's item for a frequent suggestion: a copy with a new key, class 0, dated `now`,
    // every split line's sum 0.
    static std::shared_ptr<Transaction> repeatOfSuggestion(const Transaction& suggestion,
                                                           fnd::Date now);
    // The day's record kept under "TodayStatistics " after a load with these counts: the old
    // record (null when none) continued or restarted; `logged` gets a record of another day.
    static fnd::Value todayStatistics(const fnd::Value& stored, fnd::Date today,
                                      int64_t planCount, int64_t paidCount,
                                      std::optional<fnd::Value>* logged);
    void flurryLogTodayStatistics();
    void flurryLogOpenCalendarWithReason(const std::string& reason);

    void todayViewClick();
    void dayBarButtonItemClick();
    void voiceButtonClick() {}

    // MainBillsScreen
    void setSelectedCategory(const fnd::ObjectPtr& category) override { selectedCategory_ = category; }
    void setSelectedItem(const fnd::ObjectPtr& transaction) override;
    void checkLocalNotification() override;
    void addNewGoal() override;
    void showReportWithGoalId(const std::string& goalKey) override;

    // Goal actions.
    void showGoalViewControllerWithGoal(const fnd::ObjectPtr& goal, int32_t action);
    std::shared_ptr<ui::ViewController> buildGoalViewControllerWithGoal(const fnd::ObjectPtr& goal,
                                                                        int32_t action);
    void showReportForGoal(const fnd::ObjectPtr& goal);
    void editGoal(const fnd::ObjectPtr& goal);
    // Asks before marking the goal completed or deleting it; a copy opens in the goal editor.
    void markGoalAsCompleted(const fnd::ObjectPtr& goal);
    void copyGoal(const fnd::ObjectPtr& goal);
    void deleteGoal(const fnd::ObjectPtr& goal);

    // TransactionViewControllerDelegate
    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;

    // TabBarControllerDelegate
    void tabBarControllerDidSelectViewController(ui::TabBarController& tabs,
                                                 ui::ViewController& controller) override;

    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

    // MARK: Table

    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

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
    // The profile observation: on every opened profile (and at once when one is open) the
    // screen leaves the previous profile's logics and registers with the open one's.
    void observeProfiles();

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
    void buildScreen();
    void openRow(const fnd::ObjectPtr& item);
    void presentGoalScreen(const std::shared_ptr<ui::ViewController>& screen);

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
    bool profilesObserved_ = false;
    bool screenBuilt_ = false;
    std::shared_ptr<ui::View> topView_;
    std::weak_ptr<ui::Button> addButton_;
    std::weak_ptr<ui::View> tableViewMaskView_;
    std::weak_ptr<ui::Button> voiceButton_;
    // The table the screen made (the outlet is strong: a rebuilt table replaces it).
    std::shared_ptr<ui::TableView> ownTable_;
    fnd::ObjectPtr selectedCategory_;
    std::optional<fnd::Date> calendarSelectingDate_;
    ScreenConnections connections_;
};

}  // namespace orv
