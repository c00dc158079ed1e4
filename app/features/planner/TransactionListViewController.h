#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionSearch.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/ledger/rows/OpenSwipeRows.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace orv {

class BaseLogic;
class BaseProvider;
class Transaction;
class TransactionListViewController;
class TransactionLogic;

// What the tablet's planner list tells the screen around it and asks of it.
class TransactionListViewControllerDelegate {
public:
    virtual ~TransactionListViewControllerDelegate() = default;
    // The search opens or closes: before each animation (with its duration) and after it.
    virtual void transactionListViewControllerWillStartSearchBeginAnimationWithDuration(
        TransactionListViewController& /*list*/, double /*duration*/) {}
    virtual void transactionListViewControllerDidEndSearchBeginAnimation(
        TransactionListViewController& /*list*/) {}
    virtual void transactionListViewControllerWillStartSearchEndAnimationWithDuration(
        TransactionListViewController& /*list*/, double /*duration*/) {}
    virtual void transactionListViewControllerDidEndSearchEndAnimation(
        TransactionListViewController& /*list*/) {}
    // Whether the screen's calendar shows today (the list never asks).
    virtual bool transactionListViewControllerIsToday(TransactionListViewController& /*list*/) {
        return false;
    }
    // The date the Paid button registers at; none: the transaction keeps its own date.
    virtual std::optional<fnd::Date> paidDate() { return std::nullopt; }
};

// The list half of the tablet's planner. The screen hands it ready-made sections (their types,
// their rows and the index of the paid section); the list replaces an empty goals section by
// the hint row, measures the widest amount once, asks the ledger for the paid total shown under
// the last section and draws. It opens transactions, goals and goal reports in popovers
// anchored at their rows, runs the rows' swipe actions, and carries a search over the whole
// ledger in a second table that takes the list's place while it is open.
//
// Its view holds the search bar ("planner.searchField") over the list ("planner.list", rows
// "ipad.S.R") and the results table ("planner.results", rows "ipadSearch.S.R"). Main thread only.
class TransactionListViewController : public ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public NewSwipeTableViewCellDelegate,
                                      public ui::SearchBarDelegate,
                                      public TransactionLogicDelegate,
                                      public ui::PopoverPresentationControllerDelegate,
                                      public TransactionViewControllerDelegate,
                                      public ViewControllerDelegate {
public:
    static constexpr const char* kClassName = "TransactionListViewController";
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    // Section types.
    static constexpr uint64_t kSectionGoals = 1;
    static constexpr uint64_t kSectionDueSoon = 2;
    static constexpr uint64_t kSectionFrequent = 3;
    static constexpr uint64_t kSectionPaid = 4;

    static constexpr double kRowHeight = 70;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kEstimatedFooterHeight = 50;
    static constexpr double kMinimumPadSumWidth = 100;
    static constexpr double kPopoverStripWidth = 180;
    static constexpr double kSearchAnimationDuration = 0.3;
    static constexpr double kSearchDelay = 0.5;
    static constexpr double kTypingRunLoopSpan = 0.0001;
    static constexpr double kListAlphaWhileSearching = 0.3;
    static constexpr double kOpenTransactionDelay = 0.5;
    static constexpr double kGoalReportDelay = 0.5;
    static constexpr double kHelpDelay = 0.25;
    static constexpr double kGoalEditorWidth = 375;
    static constexpr double kGoalEditorHeight = 562;
    // Pulling a hidden hint this far into view (of the hidden height) brings it back.
    static constexpr double kHintPullFraction = 0.4;
    // Goal editor actions.
    static constexpr int32_t kGoalActionAdd = 0;
    static constexpr int32_t kGoalActionCopy = 1;
    static constexpr int32_t kGoalActionEdit = 2;

    using ObjectList = std::vector<fnd::ObjectPtr>;
    using TransactionList = std::vector<std::shared_ptr<Transaction>>;

    using ViewController::ViewController;
    ~TransactionListViewController() override;

    // Where a transaction popover points at its row: the anchor rectangle in the cell's
    // coordinates and the arrow directions allowed.
    struct PopoverPlacement {
        fnd::Rect sourceRect;
        ui::PopoverArrowDirection arrows = ui::PopoverArrowDirections::Any;
    };
    // In landscape and full screen the whole row, the arrow to the right (left, right to
    // left); otherwise a full-height strip at the row's leading edge, as wide as the row less
    // the editor's width within 0 to 180 points, the arrow to the left (right, right to left).
    static PopoverPlacement popoverPlacementForCell(const fnd::Rect& cellBounds, bool landscape,
                                                    bool fullScreen, bool rightToLeft,
                                                    double editorWidth);
    // The list's amount column for the sections: the widest of the largest amounts of the
    // sections that start with a transaction, in the default currency, rounded up in single
    // precision, at least 100 on a tablet; none when no section starts with a transaction.
    static std::optional<double> sumLabelWidthForSections(const std::vector<ObjectList>& sections,
                                                          bool pad);

    // MARK: What the screen hands over (in this order), and its other calls

    int64_t paidSectionIndex() const { return paidSectionIndex_; }
    void setPaidSectionIndex(int64_t index) { paidSectionIndex_ = index; }
    const std::vector<uint64_t>& sectionTypes() const { return sectionTypes_; }
    void setSectionTypes(std::vector<uint64_t> types) { sectionTypes_ = std::move(types); }
    const std::vector<ObjectList>& sectionsData() const { return sectionsData_; }
    void setSectionsData(const std::vector<ObjectList>& sections);
    // Redraws; `direction` is the calendar's last month change (0: none). Nothing while the
    // search is open.
    void reloadDataInDirection(int64_t direction);
    // The paid total again (exchange rates changed).
    void reloadTotal();

    const std::shared_ptr<Transaction>& transactionForEdit() const { return transactionForEdit_; }
    void setTransactionForEdit(std::shared_ptr<Transaction> transaction) {
        transactionForEdit_ = std::move(transaction);
    }
    void openTransaction(const std::shared_ptr<Transaction>& transaction);
    void checkLocalNotification();
    bool showSeparator() const { return showSeparator_; }
    void setShowSeparator(bool show) { showSeparator_ = show; }
    std::shared_ptr<TransactionListViewControllerDelegate> transactionListViewControllerDelegate()
        const {
        return listDelegate_.lock();
    }
    void setTransactionListViewControllerDelegate(
        std::weak_ptr<TransactionListViewControllerDelegate> delegate) {
        listDelegate_ = std::move(delegate);
    }
    // The open profile's provider; by default the model environment's.
    std::shared_ptr<BaseProvider> provider() const;
    void setProvider(std::weak_ptr<BaseProvider> provider) { provider_ = std::move(provider); }

    // MARK: State

    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<ui::TableView> searchResultTableView() const { return searchResultTableView_; }
    std::shared_ptr<ui::SearchBar> searchBar() const { return searchBar_; }
    bool searching() const { return searching_; }
    double maxSumLabelWidth() const { return maxSumLabelWidth_; }
    double maxDisplyedSumInSearch() const { return maxDisplyedSumInSearch_; }
    const std::map<int64_t, double>& total() const { return total_; }
    const std::shared_ptr<Transaction>& selectedTransaction() const { return selectedTransaction_; }
    void setSelectedTransaction(std::shared_ptr<Transaction> transaction) {
        selectedTransaction_ = std::move(transaction);
    }
    bool isCopyTransaction() const { return isCopyTransaction_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    const std::shared_ptr<ui::ViewController>& transactionViewController() const {
        return transactionViewController_;
    }
    const std::optional<std::string>& searchText() const { return searchText_; }
    const TransactionList& searchResultItems() const { return searchResultItems_; }
    const std::vector<ui::LayoutConstraintPtr>& constraints() const { return constraints_; }
    const std::shared_ptr<GoalsSectionHintViewModel>& goalsSectionHintViewModel() const {
        return goalsSectionHintViewModel_;
    }
    const OpenSwipeRows& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    const fnd::ObjectPtr& plannedTransactionMatchingCoordinator() const {
        return plannedTransactionMatchingCoordinator_;
    }

    // MARK: Rows

    // The section's rows of `table` (the results table: the results in section 0); none past
    // the end.
    const ObjectList* itemsInSection(int64_t section, const ui::TableView& table) const;
    fnd::ObjectPtr itemAtIndexPath(const ui::IndexPath& indexPath, const ui::TableView& table) const;
    uint64_t typeOfSection(int64_t section, const ui::TableView& table) const;
    std::optional<std::string> titleForHeaderInSection(int64_t section,
                                                       const ui::TableView& table) const;

    // MARK: Popovers and the editor

    // Opens the editor on selectedTransaction, anchored at `cell` (none: centred).
    void openTransactionForCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void showTransactionPopoverForCell(const std::shared_ptr<ui::TableViewCell>& cell);
    void configurePopoverPresentationController(ui::PopoverPresentationController& popover,
                                                const std::shared_ptr<ui::TableViewCell>& cell);
    void hideUtilityButtonsOfSwipedCellWithCompletion(const std::function<void()>& completion);

    // MARK: Row actions (types of the buttons panel)

    void swipeTableViewCellButtonWithTypeClicked(NewSwipeTableViewCell& cell, int64_t index,
                                                 int32_t buttonType);

    // MARK: Search (TransactionListViewControllerSearch.cpp)

    void startSearch();
    void endSearch();
    void searchTransactionWithSearchText(const std::string& text);
    void checkEmptySearchResults();
    void enableCancelButton(ui::View& view);
    void localizeSearchBar();
    void configureSearchBarBackground();
    void createConstraints();
    void startObserveDataChanges();
    void stopObserveDataChanges();
    void keyboardDidHide();

    void searchBarTextDidBeginEditing(ui::SearchBar& bar) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void searchCompleted(std::optional<TransactionList> found) override;

    // MARK: Goals (TransactionListViewControllerGoals.cpp)

    void addNewGoal();
    void addNewGoalFromView(const std::shared_ptr<ui::View>& view);
    void showReportWithGoalId(const std::string& goalKey);
    void completeGoal(const fnd::ObjectPtr& goal, const ui::IndexPath& indexPath,
                      ui::TableView& table, const std::shared_ptr<ui::View>& sourceView);
    void editGoal(const fnd::ObjectPtr& goal, const ui::IndexPath& indexPath, ui::TableView& table);
    void copyGoal(const fnd::ObjectPtr& goal, const ui::IndexPath& indexPath, ui::TableView& table);
    void deleteGoal(const fnd::ObjectPtr& goal, const ui::IndexPath& indexPath,
                    ui::TableView& table, const std::shared_ptr<ui::View>& sourceView);
    void showReportForGoal(const fnd::ObjectPtr& goal, const std::optional<ui::IndexPath>& indexPath,
                           ui::TableView& table);
    void showGoalViewControllerWithGoal(const fnd::ObjectPtr& goal, int32_t action,
                                        const ui::IndexPath& indexPath, ui::TableView& table);
    void showGoalViewControllerWithGoal(const fnd::ObjectPtr& goal, int32_t action,
                                        const std::shared_ptr<ui::View>& fromView);
    std::shared_ptr<ui::NavigationController> navigationControllerForGoal(const fnd::ObjectPtr& goal,
                                                                          int32_t action);
    void hideGoalsSectionHint();
    void updateTableViewContentInsets();
    void updateGoalsSectionHintHidden();

    // MARK: Life cycle

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // MARK: Tables

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::shared_ptr<ui::SwipeActionsConfiguration>
    tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    // Popovers
    void prepareForPopoverPresentation(ui::PopoverPresentationController& popover) override;
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController& popover) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& popover) override;
    void popoverPresentationControllerWillRepositionPopoverToRect(
        ui::PopoverPresentationController& popover, fnd::Rect& rect,
        std::shared_ptr<ui::View>& view) override;

    // The editor, the goal editor and the goal report closed themselves.
    void viewControllerDidDismiss(ViewController& controller) override;

private:
    std::shared_ptr<TransactionLogic> transactionLogic() const;
    std::shared_ptr<ui::TableView> tableShowing(const NewSwipeTableViewCell& cell) const;
    std::shared_ptr<ui::View> pressedButton(NewSwipeTableViewCell& cell, int64_t index) const;
    void configureTransactionCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath,
                                  ui::TableView& table);
    void openRow(const fnd::ObjectPtr& item, const ui::IndexPath& path, ui::TableView& table);
    void payTransaction(const std::shared_ptr<Transaction>& transaction,
                        const std::shared_ptr<ui::TableViewCell>& cell);
    void deleteTransaction(const std::shared_ptr<Transaction>& transaction, uint64_t span);
    void presentInPopover(const std::shared_ptr<ui::ViewController>& controller,
                          const std::shared_ptr<ui::TableViewCell>& cell);
    void setParentFade(bool fade);
    void cancelDelayedSearch();
    bool hintHidden() const;
    void setHintHidden(bool hidden);

    ScreenConnections connections_;
    std::weak_ptr<BaseProvider> provider_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableView> searchResultTableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::vector<uint64_t> sectionTypes_;
    std::vector<ObjectList> sectionsData_;
    int64_t paidSectionIndex_ = kNotFound;
    bool searching_ = false;
    std::shared_ptr<Transaction> transactionForEdit_;
    bool showSeparator_ = false;
    std::weak_ptr<TransactionListViewControllerDelegate> listDelegate_;
    double maxSumLabelWidth_ = 0;
    std::shared_ptr<Transaction> selectedTransaction_;
    bool isCopyTransaction_ = false;
    OpenSwipeRows swipedCellIndexPaths_;
    std::optional<std::string> searchText_;
    TransactionList searchResultItems_;
    std::vector<ui::LayoutConstraintPtr> constraints_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::shared_ptr<ui::ViewController> transactionViewController_;
    std::map<int64_t, double> total_;
    std::shared_ptr<GoalsSectionHintViewModel> goalsSectionHintViewModel_;
    fnd::ObjectPtr plannedTransactionMatchingCoordinator_;
    double maxDisplyedSumInSearch_ = 0;
    std::weak_ptr<BaseLogic> observedTransactionLogic_;
    fnd::ObjectPtr observerToken_;
};

}  // namespace orv
