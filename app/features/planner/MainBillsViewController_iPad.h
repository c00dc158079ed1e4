#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/planner/CalendarView.h"
#include "app/features/planner/TransactionListViewController.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TabBarController.h"

namespace fnd {
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
class Button;
class NavigationController;
}  // namespace ui

namespace orv {

class BaseLogic;
class BaseProvider;
class Transaction;
class TransactionLogic;

// The planner tab on a tablet: the scrolling month calendar beside (landscape) or above
// (portrait) the planner list, which it embeds. The screen owns the data: one load on its own
// queue per calendar page reads the weeks the page shows and yields the day markers, the today
// lists (goals, due soon and overdue, suggestions, paid today) and the page's planned and paid
// transactions, from which the sections of the selected day, of today or of the whole month are
// taken without another load. It also draws today's day into its tab pictures, opens the add
// flow in a popover and serves the shell's entry points.
//
// Ids: the title "planner.title", the add item "planner.add", the search item "planner.search",
// the calendar "planner.calendar", the list's rows "ipad.S.R".
class MainBillsViewController_iPad : public ViewController,
                                     public CalendarViewDelegate,
                                     public TransactionListViewControllerDelegate,
                                     public ViewControllerDelegate,
                                     public TransactionViewControllerDelegate,
                                     public ui::PopoverPresentationControllerDelegate,
                                     public ui::TabBarControllerDelegate,
                                     public MainBillsScreen {
public:
    static constexpr const char* kClassName = "MainBillsViewController_iPad";
    static constexpr int64_t kNotFound = TransactionListViewController::kNotFound;
    static constexpr int64_t kPortrait = CalendarView::kPortrait;
    static constexpr int64_t kLandscape = CalendarView::kLandscape;
    static constexpr double kListSlideDuration = 0.2;
    static constexpr double kSearchBottomInset = 50;
    static constexpr double kAddPopoverInset = 8;
    static constexpr double kRetryDelay = 0.01;
    static constexpr uint64_t kOptionsInView = 7;
    static constexpr uint64_t kOptionsOutOfView = 3;

    using TransactionList = std::vector<std::shared_ptr<Transaction>>;
    using ObjectList = TransactionListViewController::ObjectList;

    using ViewController::ViewController;
    ~MainBillsViewController_iPad() override;

    // The calendar's three sizes for the device class: portrait, compact portrait, landscape.
    struct CalendarSizes {
        fnd::Size portrait, compactPortrait, landscape;
    };
    static CalendarSizes calendarSizesForDevice(bool gen7, bool pro, bool pro10);
    // Portrait under 1024 points wide (1366 on the large tablet); compact at exactly 320 points,
    // or up to 678 on the large tablet.
    static bool isPortraitLayout(double viewWidth, bool pro);
    static bool isCompactWidth(double tabBarWidth, bool pro);

    // What one load of a calendar page yields.
    struct PageData {
        fnd::Date viewStart;
        std::set<int64_t> overdue, planned, registered;
        ObjectList goals;
        TransactionList todayPlanned, todayPaid, calendarPlanned, calendarPaid;
    };
    // The database part of a load: the weeks [from, to] with options 7 when they hold `now`
    // (overdue occurrences included), 3 otherwise; the markers; the today lists (only when the
    // weeks hold now; planned ones up to the reminder limit, -1 for reminders off); the page's
    // planned (oldest first) and paid (newest first) transactions. None once `cancelled`.
    static std::optional<PageData> loadPage(TransactionLogic& logic, fnd::Date from, fnd::Date to,
                                            fnd::Date now, int64_t reminderSetting,
                                            const std::function<bool()>& cancelled = {});

    // MARK: Parts

    std::shared_ptr<CalendarView> calendarView() const { return calendarView_; }
    std::shared_ptr<TransactionListViewController> transactionsViewController() const {
        return transactionsViewController_.lock();
    }
    std::shared_ptr<ui::View> transactionsViewControllerPlaceholder() const {
        return transactionsViewControllerPlaceholder_;
    }
    std::shared_ptr<ui::Button> todayBarButton() const { return todayBarButton_; }
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem() const { return addBarButtonItem_; }
    std::shared_ptr<ui::BarButtonItem> searchBarButtonItem() const { return searchBarButtonItem_; }
    const std::vector<uint64_t>& sectionTypes() const { return sectionTypes_; }
    const std::vector<ObjectList>& sectionsData() const { return sectionsData_; }
    int64_t paidSectionIndex() const { return paidSectionIndex_; }
    const std::set<int64_t>& overdueDateComponentsSet() const { return overdue_; }
    const std::set<int64_t>& plannedDateComponentsSet() const { return planned_; }
    const std::set<int64_t>& registeredDateComponentsSet() const { return registered_; }
    bool compactMode() const { return compactMode_; }
    bool needReloadData() const { return needReloadData_; }
    int64_t direction() const { return direction_; }
    double listCenterOffset() const { return listCenterOffset_; }
    double listTopOffset() const { return listTopOffset_; }
    const std::shared_ptr<ui::ViewController>& addTransactionViewController() const {
        return addTransactionViewController_;
    }
    // Loads queued or running, and full loads applied so far.
    size_t pendingLoads() const;
    int64_t loadsApplied() const { return loadsApplied_; }
    // The open profile's provider; by default the model environment's.
    std::shared_ptr<BaseProvider> provider() const;
    void setProvider(std::weak_ptr<BaseProvider> provider) { provider_ = std::move(provider); }

    // MARK: Work

    void loadData();
    void updateSections();
    void reloadViews();
    void setNeedReloadData();
    void setNeedReloadViews();
    void updateTodayView();
    void updateTabBarImages();
    void checkOrientationOrModeChanged();
    void createConstraints();
    void checkDate(bool reload);
    void startObserveDataChanges();
    void stopObserveDataChanges();
    void addTransaction();
    fnd::Rect addTransactionButtonCustomFrame() const;
    // The attributed title of the title button for a date.
    static fnd::AttributedString titleForDate(fnd::Date date, bool compact, const cg::Color& tint);

    // MARK: Actions

    void addBarTransactionButtonClick();
    void todayViewClick();
    void searchButtonClick();
    void closeSearch();

    // MARK: MainBillsScreen

    void setSelectedCategory(const fnd::ObjectPtr& category) override { selectedCategory_ = category; }
    void setSelectedItem(const fnd::ObjectPtr& transaction) override;
    void gotoNewTransaction() override { addBarTransactionButtonClick(); }
    void gotoEditTransaction(const fnd::ObjectPtr& transaction) override;
    void checkLocalNotification() override;
    void addNewGoal() override;
    void showReportWithGoalId(const std::string& goalKey) override;
    void reloadTotal();

    // MARK: CalendarViewDelegate

    void calendarViewWillBeginScrolling(CalendarView& calendar) override;
    void calendarViewDidEndScrolling(CalendarView& calendar) override;
    void calendarViewScrollingProgress(CalendarView& calendar, float progress) override;
    void calendarViewCurrentMonthChangedInDirection(CalendarView& calendar,
                                                   int64_t direction) override;
    void calendarViewSelectinDidChanged(CalendarView& calendar) override;
    std::optional<bool> calendarViewIsDayContainOverdueTransactions(CalendarView& calendar,
                                                                    fnd::Date date) override;
    std::optional<bool> calendarViewIsDayContainPlannedTransactions(CalendarView& calendar,
                                                                    fnd::Date date) override;
    std::optional<bool> calendarViewIsDayContainRegisteredTransactions(CalendarView& calendar,
                                                                       fnd::Date date) override;

    // MARK: TransactionListViewControllerDelegate

    void transactionListViewControllerWillStartSearchBeginAnimationWithDuration(
        TransactionListViewController& list, double duration) override;
    void transactionListViewControllerWillStartSearchEndAnimationWithDuration(
        TransactionListViewController& list, double duration) override;
    bool transactionListViewControllerIsToday(TransactionListViewController& list) override;
    std::optional<fnd::Date> paidDate() override;

    // MARK: Other delegates

    void viewControllerDidDismiss(ViewController& controller) override;
    // A saved transaction closes the add popover (the add flow is the popover's root: its
    // editor's own dismissal only goes back to the flow's first step).
    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& popover) override;
    void popoverPresentationControllerWillRepositionPopoverToRect(
        ui::PopoverPresentationController& popover, fnd::Rect& rect,
        std::shared_ptr<ui::View>& view) override;
    void tabBarControllerDidSelectViewController(ui::TabBarController& tabs,
                                                 ui::ViewController& controller) override;

    // MARK: Life cycle

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

private:
    fnd::OperationQueue& loadDataQueue();
    std::shared_ptr<TransactionLogic> transactionLogic() const;
    void applyPage(PageData page);
    void loadFrequentTransactions();
    void embedList();
    void restoreBackup();
    void changeRepeatTransactionCount();
    void layoutParts();
    bool portraitNow();
    double tabBarHeight();

    ScreenConnections connections_;
    std::weak_ptr<BaseProvider> provider_;
    fnd::ObjectPtr selectedCategory_;
    std::shared_ptr<ui::Button> todayBarButton_;
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> searchBarButtonItem_;
    std::vector<std::shared_ptr<ui::View>> fakeViews_;
    std::shared_ptr<CalendarView> calendarView_;
    std::shared_ptr<ui::View> transactionsViewControllerPlaceholder_;
    std::weak_ptr<TransactionListViewController> transactionsViewController_;
    std::vector<uint64_t> sectionTypes_;
    std::vector<ObjectList> sectionsData_;
    std::set<int64_t> overdue_, planned_, registered_;
    ObjectList todayGoals_;
    TransactionList todayPlannedTransactions_, todayFrequentTransactions_, todayPaidTransactions_;
    TransactionList calendarPlannedTransactions_, calendarPaidTransactions_;
    bool needReloadData_ = false;
    bool needReloadViews_ = false;
    bool needReloadFrequentTransactions_ = false;
    int64_t direction_ = 0;
    double listCenterOffset_ = 0;
    double listTopOffset_ = 0;
    std::optional<fnd::Date> todayDate_;
    bool compactMode_ = false;
    bool searching_ = false;
    std::shared_ptr<ui::ViewController> addTransactionViewController_;
    int64_t paidSectionIndex_ = kNotFound;
    bool loadDataAfterLoadDataProvider_ = false;
    std::shared_ptr<Transaction> transactionToEdit_;
    bool needEditTransaction_ = false;
    bool pendingReminder_ = false;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::vector<std::weak_ptr<BaseLogic>> observedLogics_;
    fnd::ObjectPtr observerToken_;
    int64_t loadsApplied_ = 0;
};

}  // namespace orv
