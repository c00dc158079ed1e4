#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionSearch.h"
#include "app/features/planner/BillsCalendarView.h"
#include "app/kit/ledger/rows/OpenSwipeRows.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace ui {
class ImageView;
}  // namespace ui

namespace orv {

class Transaction;
class TransactionLogic;

// The calendar view of the planner on a phone: the paging month calendar on top and, under it,
// the transactions of the month shown (or of the days selected in it) in three sections:
// overdue, planned, registered. Day cells carry one marker (overdue before planned before
// registered) over the whole visible weeks. The bar adds a transaction or searches all of them;
// the search shows its results in a second table over snapshots of the calendar and the list.
//
// Loads run on the screen's queue, one at a time, a new one cancelling the queued ones; the
// calendar's dates are read and the open rows forgotten on the main thread when a load is
// queued, and the result is applied on the main queue.
class BillsViewController : public ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::SearchBarDelegate,
                           public NewSwipeTableViewCellDelegate,
                           public BillsCalendarViewDelegate,
                           public TransactionLogicDelegate,
                           public TransactionViewControllerDelegate,
                           public TransactionCopying {
public:
    static constexpr const char* kClassName = "BillsViewController";
    static constexpr const char* kOpenSegue = "BillsViewControllerSegue";
    static constexpr double kRowHeight = 50;
    static constexpr double kSlideInDuration = 0.3;
    // Usage records are written from this many launches on.
    static constexpr int64_t kUsageRecordMinimumLaunches = 16;
    static constexpr const char* kScrollCalendarEvent = "ScrollCalendar";

    // The list's sections.
    static constexpr int64_t kSectionOverdue = 0;
    static constexpr int64_t kSectionPlanned = 1;
    static constexpr int64_t kSectionRegistered = 2;

    using TransactionList = std::vector<std::shared_ptr<Transaction>>;
    // Days as year · 10000 + month · 100 + day in the current calendar.
    using DayKeySet = std::set<int64_t>;

    // What one load hands to the main queue.
    struct CalendarPage {
        TransactionList overdue, planned, registered;
        DayKeySet overdueDays, plannedDays, registeredDays;
        double width = 0;
    };

    using ViewController::ViewController;
    ~BillsViewController() override;

    static int64_t dayKey(const fnd::DateComponents& day);
    static int64_t dayKeyOfDate(fnd::Date date);

    // The database part of a load: the visible weeks [start, end] for the markers, the list's
    // range [from, to] (whole seconds) for the three lists. None when `cancelled` answers true
    // between the steps, or when another load moved the logic's period meanwhile.
    static std::optional<CalendarPage> loadCalendarPage(TransactionLogic& logic, fnd::Date start,
                                                        fnd::Date end, fnd::Date from, fnd::Date to,
                                                        fnd::Date now, bool alwaysDisplayDecimals,
                                                        const std::function<bool()>& cancelled = {});

    // MARK: Configuration

    void setSelectedDay(std::optional<fnd::Date> day) { selectedDay_ = day; }
    std::optional<fnd::Date> selectedDay() const { return selectedDay_; }
    std::shared_ptr<TransactionLogic> transactionLogic() const { return transactionLogic_; }

    // MARK: State

    double maxDisplyedSum() const { return maxDisplyedSum_; }
    double maxDisplyedSumInSearch() const { return maxDisplyedSumInSearch_; }
    bool needReloadCalendar() const { return needReloadCalendar_; }
    bool needShowEmptySection() const { return needShowEmptySection_; }
    bool reloadTableViewAnimated() const { return reloadTableViewAnimated_; }
    const std::vector<TransactionList>& sectionsDataSource() const { return sectionsDataSource_; }
    const DayKeySet& overdueDateComponentsSet() const { return overdueDays_; }
    const DayKeySet& plannedDateComponentsSet() const { return plannedDays_; }
    const DayKeySet& registeredDateComponentsSet() const { return registeredDays_; }
    const std::shared_ptr<Transaction>& selectedItem() const { return selectedItem_; }
    bool isCopyTransaction() const { return isCopyTransaction_; }
    const OpenSwipeRows& swipedCellIndexPaths() const { return swipedCellIndexPaths_; }
    const std::shared_ptr<BillsCalendarView>& calendarView() const { return calendarView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::TableView>& searchTableView() const { return searchTableView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const TransactionList& searchResultItems() const { return searchResultItems_; }
    bool isSearch() const { return isSearch_; }
    bool isEmpty() const { return isEmpty_; }
    bool didScrollToFutureMonth() const { return didScrollToFutureMonth_; }
    bool didScrollToPastMonth() const { return didScrollToPastMonth_; }
    size_t pendingLoads() const;
    // Loads whose results reached the screen.
    int64_t loadsApplied() const { return loadsApplied_; }

    // MARK: Loading and drawing

    void loadData();
    void reloadData();
    void reloadTableViewFrameForCalendar();
    const TransactionList* itemsInSections(int64_t section, const ui::TableView& table) const;
    std::shared_ptr<Transaction> itemAtIndexPath(const ui::IndexPath& indexPath,
                                                 const ui::TableView& table) const;

    // MARK: Search

    void beginSearchAnimation();
    void endSearchAnimation();
    void startSearch();
    void cancelSearch();
    void searchTransactionWithSearchText(const std::string& text);
    void loadEmptyArray();
    void checkSearchByEmpty();
    void localizeSearchBar();
    // The snapshots that stand in for the bar's calendar and the list while searching.
    const std::shared_ptr<ui::ImageView>& calendarImageView() const { return calendarImageView_; }
    const std::shared_ptr<ui::ImageView>& tableImageView() const { return tableImageView_; }
    // The status bar's height the search leaves free (43 on phones whose long side is 812 or more).
    static double statusBarHeight();

    // MARK: Actions

    void addButtonClicked();
    void searchButtonClicked();
    void swipeTableViewCellButtonWithTypeClicked(NewSwipeTableViewCell& cell, int32_t buttonType);
    void hideUtilityButtonsOfSwipedCellWithCompletion(const std::function<void()>& completion);
    void copyTransaction(const std::shared_ptr<Transaction>& transaction);
    // The editor's peek asks for a copy through TransactionCopying.
    void copyTransaction(const fnd::ObjectPtr& transaction) override;
    void decimalSettingsDidChangedNotificationHandler();
    void flurryLogCalendarMonthDidChanged(BillsCalendarView& calendar);
    void flurryLogCalendarScroll();
    // The usage entry as the log receives it.
    static std::string scrollCalendarRecord(bool future, bool past);

    // MARK: Platform

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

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
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    bool searchBarShouldBeginEditing(ui::SearchBar& searchBar) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;

    std::optional<bool> newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) override;
    void newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(NewSwipeTableViewCell& cell,
                                                                  int64_t index,
                                                                  int32_t buttonType) override;

    void billsCalendarViewPeriodDidChanged(BillsCalendarView& calendar) override;
    void billsCalendarViewSizeDidChanged(BillsCalendarView& calendar) override;
    void billsCalendarViewConfigureCell(BillsCalendarView& calendar, CalendarCollectionViewCell& cell,
                                        const fnd::DateComponents& day) override;
    void billsCalendarViewDidScroll(BillsCalendarView& calendar) override;
    void billsCalendarViewMonthPeriodDidChanged(BillsCalendarView& calendar, bool needReload) override;
    void billsCalendarViewDidEndScroll(BillsCalendarView& calendar) override;

    void searchCompleted(std::optional<TransactionList> found) override;
    // The editor closes itself after a save.
    bool answersDidSaveTransaction() const override { return false; }
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void searchBarTextDidBeginEditing(ui::SearchBar& searchBar) override;

private:
    void loadCalendarView();
    void loadTableView();
    void loadSearchUI();
    void loadNavigationItem();
    void apply(const CalendarPage& page);
    void configureCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath, ui::TableView& table);
    void openTransaction(const std::shared_ptr<Transaction>& transaction);
    void payTransaction(const std::shared_ptr<Transaction>& transaction);
    void presentRescheduleAlert(const std::shared_ptr<Transaction>& transaction);
    void changeCleared(const std::shared_ptr<Transaction>& transaction, ui::TableView& table,
                       const ui::IndexPath& indexPath);
    void presentDeleteAlert(const std::shared_ptr<Transaction>& transaction);
    void showHelp();
    void hideActivity();
    void enableCancelButton(ui::View& view);
    std::shared_ptr<ui::View> popRecognizerOwner() const;
    void waitForPopRecognizer(ui::GestureRecognizer& recognizer) const;
    fnd::OperationQueue& loadDataQueue();

    double maxDisplyedSum_ = 0;
    double maxDisplyedSumInSearch_ = 0;
    bool needReloadCalendar_ = false;
    bool needShowEmptySection_ = false;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    std::optional<fnd::Date> selectedDay_;
    std::shared_ptr<ui::TableView> tableView_;
    TransactionList searchResultItems_;
    std::vector<TransactionList> sectionsDataSource_;
    DayKeySet overdueDays_, plannedDays_, registeredDays_;
    std::shared_ptr<Transaction> selectedItem_;
    bool isCopyTransaction_ = false;
    OpenSwipeRows swipedCellIndexPaths_;
    std::shared_ptr<BillsCalendarView> calendarView_;
    bool reloadTableViewAnimated_ = false;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::TableView> searchTableView_;
    std::shared_ptr<ui::ImageView> calendarImageView_;
    std::shared_ptr<ui::ImageView> tableImageView_;
    std::shared_ptr<ui::ImageView> shadowLine_;
    std::shared_ptr<ui::ImageView> statusBarImageView_;
    std::shared_ptr<ui::ImageView> navigationBarImageView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::View> dimmingView_;
    bool isSearch_ = false;
    bool isEmpty_ = false;
    bool didScrollToFutureMonth_ = false;
    bool didScrollToPastMonth_ = false;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    int64_t loadsApplied_ = 0;
    bool observingLogic_ = false;
    ScreenConnections connections_;
};

}  // namespace orv
