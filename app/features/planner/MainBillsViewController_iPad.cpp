/*
 * Runs the iPad planner screen, which pairs a calendar with an embedded transaction list. A load
 * reads the visible page's dates on the main thread, does its fetch and sorting into groups on a
 * serial queue, then returns to the main thread, where the result is stored, cut into list
 * sections for the selected day and drawn. Calendar moves, ledger changes, settings and day
 * changes feed this same path; when the screen is not showing, flags record the work until it
 * appears. Slide direction, list offsets and the searching flag are shared between the calendar
 * callbacks, the search animations and the layout code, so they must be set before a layout or
 * reload reads them.
 */
#include "app/features/planner/MainBillsViewController_iPad.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/BillsViewController.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/services/ReportHooks.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/services/LocalNotification.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontFontWeight.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {

namespace {

constexpr const char* kPadReportsSource = "ReportsTab";
constexpr double kPadTitleSize = 34;
constexpr double kPadCompactTitleSize = 28;

int64_t padWholeSeconds(fnd::Date date) {
    return int64_t(std::floor(date.timeIntervalSince1970()));
}

// An undated transaction counts as second 0. It therefore passes a test that has just an upper
// bound, such as the due-soon one, but falls outside a page that starts after 1970.
int64_t padWholeSeconds(const Transaction& transaction) {
    return transaction.date() ? padWholeSeconds(*transaction.date()) : 0;
}

// Gives 0 when there is no tab bar view; the orientation check reads that as "unknown" and uses
// the screen's own width instead.
double padTabBarViewWidth() {
    auto view = UIKitEnvironment::shared()->mainTabbarControllerView();
    return view ? view->bounds().width() : 0.0;
}

// An operation that no longer exists counts as cancelled, so a load stops rather than working for
// nobody.
bool padIsCancelled(const std::weak_ptr<fnd::BlockOperation>& operation) {
    auto running = operation.lock();
    return !running || running->isCancelled();
}

}  // namespace

// Callbacks are disconnected first, so none of them reaches a half-destroyed screen. Cancelling
// only marks the operations; a page load already running notices at its next check, and it holds
// the screen weakly. The ledger targets go last, while the token that identifies them still
// exists.
MainBillsViewController_iPad::~MainBillsViewController_iPad() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    stopObserveDataChanges();
}

// MARK: Sizes

MainBillsViewController_iPad::CalendarSizes MainBillsViewController_iPad::calendarSizesForDevice(
    bool gen7, bool pro, bool pro10) {
    // The flags are tested in order and the first true one wins. With none set the last row
    // applies, which differs from the gen7 and pro10 rows in its final height alone: 647 against
    // 700 and 720.
    if (gen7) {
        return {{768, 420}, {320, 320}, {482, 700}};
    }
    if (pro) {
        return {{1024, 650}, {678, 495}, {732, 903}};
    }
    if (pro10) {
        return {{768, 420}, {320, 320}, {482, 720}};
    }
    return {{768, 420}, {320, 320}, {482, 647}};
}

// The layout is chosen by the width of the view, not by how the device is held. A width of 1024 is
// landscape on a normal iPad but still portrait on a pro one, where the limit is 1366; a narrow
// split window is portrait on both.
bool MainBillsViewController_iPad::isPortraitLayout(double viewWidth, bool pro) {
    return viewWidth < (pro ? 1366 : 1024);
}

// On a pro device each width up to 678 is compact, on the others just exactly 320. A 507-point
// window is thus compact on a pro and regular elsewhere.
bool MainBillsViewController_iPad::isCompactWidth(double tabBarWidth, bool pro) {
    return tabBarWidth == 320 || (pro && tabBarWidth <= 678);
}

// MARK: Collaborators

std::shared_ptr<BaseProvider> MainBillsViewController_iPad::provider() const {
    // An explicitly set provider is held weakly. Once it is gone, or if none was set, the
    // currently open profile is used, so the answer can change between calls and callers must test
    // it for null.
    if (auto set = provider_.lock()) {
        return set;
    }
    auto environment = ModelEnvironment::shared();
    return environment ? environment->openProfileProvider() : nullptr;
}

std::shared_ptr<TransactionLogic> MainBillsViewController_iPad::transactionLogic() const {
    auto owner = provider();
    return owner ? owner->getLogic<TransactionLogic>() : nullptr;
}

fnd::OperationQueue& MainBillsViewController_iPad::loadDataQueue() {
    // The queue is made on first use and runs one operation at a time. That order matters: a
    // frequent-transactions lookup queued after a page load cannot overtake it. The creation takes
    // no lock, so first use must not happen on two threads at once.
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

size_t MainBillsViewController_iPad::pendingLoads() const {
    // Asking for the count does not create the queue; before the first load it is simply 0.
    return loadDataQueue_ ? loadDataQueue_->operationCount() : 0;
}

// MARK: Life cycle

void MainBillsViewController_iPad::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    const auto sizes = calendarSizesForDevice(UIViewControllerOrvane::isiPadGen7(),
                                              UIViewControllerOrvane::isiPadPro(),
                                              UIViewControllerOrvane::isiPadPro10());
    // This frame is provisional. The sizes handed over below are what layoutParts reads back later
    // to place the calendar for each layout.
    calendarView_ = ui::create<CalendarView>(fnd::Rect(0, 0, sizes.landscape.width, root->bounds().height()));
    calendarView_->setPortraitSize(sizes.portrait);
    calendarView_->setCompactPortraitSize(sizes.compactPortrait);
    calendarView_->setLandscapeSize(sizes.landscape);
    calendarView_->setAccessibilityIdentifier("planner.calendar");
    root->addSubview(calendarView_);
    transactionsViewControllerPlaceholder_ = ui::create<ui::View>(root->bounds());
    transactionsViewControllerPlaceholder_->setAccessibilityIdentifier("planner.listContainer");
    root->addSubview(transactionsViewControllerPlaceholder_);
    // The placeholder has to exist by now, because embedding puts the list's view inside it.
    embedList();

    // The bar: the title button on the left, add and search on the right.
    todayBarButton_ = ui::create<ui::Button>(fnd::Rect(0, 0, 200, 40));
    todayBarButton_->setAccessibilityIdentifier("planner.title");
    connections_.onAction(*todayBarButton_, ui::ControlEvent::TouchUpInside,
                          [this] { todayViewClick(); });
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::itemWithCustomView(todayBarButton_));
    addBarButtonItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
    addBarButtonItem_->setAccessibilityIdentifier("planner.add");
    addBarButtonItem_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { addBarTransactionButtonClick(); }));
    searchBarButtonItem_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Search);
    searchBarButtonItem_->setAccessibilityIdentifier("planner.search");
    if (auto glass = cg::Image::imageNamed("search_tr")) {
        searchBarButtonItem_->setImage(
            glass->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    searchBarButtonItem_->setTintColor(UIColorOrvane::tintColor());
    searchBarButtonItem_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { searchButtonClick(); }));
    navigationItem()->setRightBarButtonItems({addBarButtonItem_, searchBarButtonItem_});

    if (auto tabs = tabBarController()) {
        tabs->setDelegate(std::static_pointer_cast<ui::TabBarControllerDelegate>(
            self<MainBillsViewController_iPad>()));
    }
    createConstraints();
    // The delegate is set before the scroll, so a page change reported while moving to today
    // reaches this screen.
    calendarView_->setDelegate(
        std::static_pointer_cast<CalendarViewDelegate>(self<MainBillsViewController_iPad>()));
    calendarView_->scrollToDate(fnd::Date::now());

    // Every opened profile is followed: the screen leaves the closed profile's logics.
    const auto follow = [this](const fnd::Notification&) {
        // With no profile open there is nothing to follow yet; a later notification runs this
        // again. Repeated runs are harmless, because observing starts by removing the earlier
        // targets.
        if (!provider()) {
            return;
        }
        startObserveDataChanges();
        setNeedReloadData();
    };
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification, follow);
    connections_.observe(notifications::kDidAuthNotification, follow);
    // A profile may have been opened before this screen was loaded. No notification would announce
    // it afterwards, so it is picked up here.
    if (provider()) {
        startObserveDataChanges();
    }
    connections_.observe(DatabaseProvider::kRestoreBackupNotification,
                         [this](const fnd::Notification&) { restoreBackup(); });
    connections_.observe(AppWideSettings::kChangeRepeatTransactionCountNotification,
                         [this](const fnd::Notification&) { changeRepeatTransactionCount(); });
    // The reminder days decide how far the due-soon window reaches, and that window is computed
    // during a load, so redrawing the rows would not be enough.
    connections_.observe(AppWideSettings::kChangeNotificationDaysNotification,
                         [this](const fnd::Notification&) { setNeedReloadData(); });
    connections_.observe(notifications::kCheckDateNotification,
                         [this](const fnd::Notification& note) {
                             // The notification carries a boolean number; a missing object,
                             // another type or false is ignored.
                             auto flag = std::dynamic_pointer_cast<fnd::Number>(note.object);
                             if (flag && flag->boolValue()) {
                                 checkDate(true);
                             }
                         });
    connections_.observe(notifications::kOVDecimalSettingsDidChangedNotification,
                         [this](const fnd::Notification&) { loadData(); });
    // The tab picture contains the day number, so it is redrawn even if checkDate then finds that
    // the day has not changed.
    connections_.observe(ui::kApplicationSignificantTimeChangeNotification,
                         [this](const fnd::Notification&) {
                             updateTabBarImages();
                             checkDate(true);
                         });
    // After a language change the visible texts are redrawn at once from the data already held,
    // and then a fresh load is requested as well.
    UIViewControllerOrvane::setLocalizeHandler(*this, connections_.guarded([this] {
        if (auto list = transactionsViewController(); list && list->tableView()) {
            list->tableView()->reloadData();
        }
        updateTodayView();
        calendarView_->reloadData();
        if (auto navigation = navigationController()) {
            navigation->tabBarItem()->setTitle(localizedText("Today"));
        }
        updateTabBarImages();
        setNeedReloadData();
    }));
    UIViewControllerOrvane::addThemeTarget(*this);
    // Set so that the first appearance performs the initial load.
    needReloadData_ = true;
    updateTodayView();
    updateTabBarImages();
}

void MainBillsViewController_iPad::embedList() {
    auto segue = ui::Segues::make(TransactionListViewController::kClassName,
                                  self<MainBillsViewController_iPad>());
    auto list = segue ? std::dynamic_pointer_cast<TransactionListViewController>(
                            segue->destinationViewController())
                      : nullptr;
    // Without a usable segue the list is created directly, so the rest of the set-up can rely on
    // having one.
    if (!list) {
        list = ui::create<TransactionListViewController>();
    }
    // Child controllers are attached in the order UIKit expects: add the child, place its view,
    // then tell it that the move is complete.
    addChildViewController(list);
    list->view()->setFrame(transactionsViewControllerPlaceholder_->bounds());
    list->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    transactionsViewControllerPlaceholder_->addSubview(list->view());
    list->didMoveToParentViewController(this);
    transactionsViewController_ = list;
    list->setTransactionListViewControllerDelegate(
        std::static_pointer_cast<TransactionListViewControllerDelegate>(
            self<MainBillsViewController_iPad>()));
    // A transaction asked for before the list existed was parked by gotoEditTransaction. It is
    // handed over here and cleared, so it is not opened a second time.
    if (transactionToEdit_) {
        list->setTransactionForEdit(transactionToEdit_);
        transactionToEdit_.reset();
    }
}

void MainBillsViewController_iPad::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!provider()) {
        return;
    }
    // The work waits for the next turn of the main queue, after the appearance callback has
    // returned.
    fnd::DispatchQueue::main().async(connections_.guarded([this] {
        // Passing false leaves loading to the flag test below; otherwise a new day could start one
        // load here and another right after it.
        checkDate(false);
        // A full load takes precedence over the two smaller refreshes, since its result rebuilds
        // the sections and, with today selected, fetches the frequent rows too.
        if (needReloadData_) {
            needReloadData_ = false;
            loadData();
        } else {
            if (needReloadFrequentTransactions_ && calendarView_->isTodaySelected()) {
                needReloadFrequentTransactions_ = false;
                loadFrequentTransactions();
            }
            if (needReloadInterface()) {
                setNeedReloadInterface(false);
                if (auto list = transactionsViewController(); list && list->tableView()) {
                    list->tableView()->reloadData();
                }
            }
        }
        // Sections that were rebuilt while the screen was hidden are drawn now.
        if (needReloadViews_) {
            needReloadViews_ = false;
            reloadViews();
        }
    }));
}

void MainBillsViewController_iPad::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // The check does its work just when orientation, size or mode changed. The layout after it
    // runs on each pass, because the tab bar's height or visibility can change on its own.
    checkOrientationOrModeChanged();
    layoutParts();
}

void MainBillsViewController_iPad::applyTheme() {
    ViewController::applyTheme();
    // Both the tab pictures and the title are built with the tint colour, so a new theme does not
    // show until they are made again.
    updateTabBarImages();
    updateTodayView();
}

// MARK: Orientation and layout

bool MainBillsViewController_iPad::portraitNow() {
    auto root = view();
    return root && isPortraitLayout(root->bounds().width(), UIViewControllerOrvane::isiPadPro());
}

double MainBillsViewController_iPad::tabBarHeight() {
    auto bar = UIKitEnvironment::shared()->currentTabBar();
    // A hidden tab bar takes no room, so the calendar and list then reach down to the bottom edge.
    return bar && !bar->isHidden() ? bar->frame().height() : 0.0;
}

void MainBillsViewController_iPad::checkOrientationOrModeChanged() {
    auto root = view();
    if (!root || !calendarView_) {
        return;
    }
    const bool pro = UIViewControllerOrvane::isiPadPro();
    const int64_t orientation = portraitNow() ? kPortrait : kLandscape;
    double width = padTabBarViewWidth();
    if (width <= 0) {
        width = root->bounds().width();
    }
    // Stored before the comparison and the layout below, as layoutParts and the title both read
    // it.
    compactMode_ = isCompactWidth(width, pro);
    // The calendar keeps the orientation, size and mode last applied, so it serves as the record
    // to compare with. Leaving early spares the calendar, separators and title from being redone
    // on each layout pass.
    if (calendarView_->orientation() == orientation &&
        root->bounds().size == calendarView_->parentViewSize() &&
        calendarView_->compactMode() == compactMode_) {
        return;
    }
    createConstraints();
    calendarView_->setParentViewSize(root->bounds().size);
    calendarView_->setOrientation(orientation, compactMode_);
    if (auto list = transactionsViewController()) {
        // The separator is wanted in portrait, where the list sits under the calendar; side by
        // side it is switched off.
        list->setShowSeparator(orientation == kPortrait);
    }
    // The title's font size depends on the compact mode that may just have changed.
    updateTodayView();
}

void MainBillsViewController_iPad::createConstraints() {
    layoutParts();
}

void MainBillsViewController_iPad::layoutParts() {
    // The calendar and the list container are placed by the rules of the two layouts: above
    // each other in portrait (the calendar collapsing while the list searches), side by side in
    // landscape (mirrored right to left). The list's centre and top follow the slide offsets.
    auto root = view();
    if (!root || !calendarView_ || !transactionsViewControllerPlaceholder_) {
        return;
    }
    const fnd::Rect box = root->bounds();
    const double bottom = box.height() - tabBarHeight();
    const bool pro = UIViewControllerOrvane::isiPadPro();
    if (portraitNow()) {
        // While searching in portrait the calendar shrinks to zero height and the list takes its
        // place from the top. Here the bottom gap is a fixed inset, not the tab bar's height, and
        // the vertical slide offset is not applied.
        if (searching_) {
            calendarView_->setAlpha(0);
            calendarView_->setFrame(fnd::Rect(0, 0, box.width(), 0));
            transactionsViewControllerPlaceholder_->setFrame(
                fnd::Rect(listCenterOffset_, 0, box.width(), box.height() - kSearchBottomInset));
            return;
        }
        calendarView_->setAlpha(1);
        double height = compactMode_ ? calendarView_->compactPortraitSize().height
                                     : calendarView_->portraitSize().height;
        // A very narrow window on a pro device gets a fixed calendar height in place of the
        // configured compact one.
        if (compactMode_ && pro && padTabBarViewWidth() < 400) {
            height = 375;
        }
        const double top = pro ? 3 : 0;
        calendarView_->setFrame(fnd::Rect(0, top, box.width(), height));
        // With a calendar height of 420, no top gap, a box 1024 high and a 50-point tab bar, the
        // list starts at 420 and is 974 - 420 = 554 high. A slide offset of 554 moves its top to
        // 974 and leaves height 0; the clamp keeps larger offsets from giving a negative height.
        const double listTop = top + height + listTopOffset_;
        transactionsViewControllerPlaceholder_->setFrame(
            fnd::Rect(listCenterOffset_, listTop, box.width(), std::max(0.0, bottom - listTop)));
        return;
    }
    // In landscape a search dims the calendar instead of collapsing it, so the list keeps its
    // place.
    calendarView_->setAlpha(searching_ ? 0.3 : 1);
    const double calendarWidth = calendarView_->landscapeSize().width;
    const bool rtl = ui::Environment::current().isRightToLeft();
    // In a box 1024 wide with a 482-point calendar, the list is 542 wide. Left to right it starts
    // at 482; right to left it starts at 0 and the calendar at 542.
    const double calendarX = rtl ? box.width() - calendarWidth : 0;
    calendarView_->setFrame(fnd::Rect(calendarX, 0, calendarWidth, bottom));
    const double listX = rtl ? 0 : calendarWidth;
    transactionsViewControllerPlaceholder_->setFrame(
        fnd::Rect(listX + listCenterOffset_, 0, box.width() - calendarWidth, bottom));
}

// MARK: Loading

std::optional<MainBillsViewController_iPad::PageData> MainBillsViewController_iPad::loadPage(
    TransactionLogic& logic, fnd::Date from, fnd::Date to, fnd::Date now, int64_t reminderSetting,
    const std::function<bool()>& cancelled) {
    // The function works from its arguments alone, so it can run off the main thread. An empty
    // cancel function means the load runs to its end; otherwise it is asked between the steps, and
    // a cancelled load returns no page at all rather than a partial one.
    const auto stop = [&] { return cancelled && cancelled(); };
    if (stop()) {
        return std::nullopt;
    }
    // Both ends of the page count as inside. This decides the fetch options and whether the lists
    // for today are filled.
    const bool inView = from <= now && now <= to;
    PageData page;
    // Kept with the result so that the main thread can tell whether the calendar still shows the
    // page it was loaded for.
    page.viewStart = from;
    OV_LOG_DEBUG("Start load transactions");
    auto fetched = logic.fetchAllFromDate(from, to, inView ? kOptionsInView : kOptionsOutOfView);
    OV_LOG_DEBUG("End load transactions");
    // Newest first; equal dates by key.
    std::stable_sort(fetched.begin(), fetched.end(), [](const auto& a, const auto& b) {
        // Undated transactions sort as second 0, behind those dated after 1970. The key settles
        // ties, so rows with the same date keep their order from one load to the next.
        const double left = a->date() ? a->date()->timeIntervalSince1970() : 0;
        const double right = b->date() ? b->date()->timeIntervalSince1970() : 0;
        if (left != right) {
            return left > right;
        }
        return a->primaryKey() < b->primaryKey();
    });
    if (stop()) {
        return std::nullopt;
    }
    for (const auto& transaction : fetched) {
        // The day marks cover dates from the start of the page on. Earlier rows stay in the
        // fetched list, where the due-soon step can still use them.
        if (!transaction->date() || *transaction->date() < from) {
            continue;
        }
        const int64_t key = BillsViewController::dayKeyOfDate(*transaction->date());
        // Unregistered rows are split at the present moment, not at midnight. At 10:00 a bill from
        // 09:00 today is overdue and one for 11:00 is planned, so a single day can be in several
        // sets. Many rows on one day leave just one key per set.
        if (transaction->isRegistered()) {
            page.registered.insert(key);
        } else if (*transaction->date() < now) {
            page.overdue.insert(key);
        } else {
            page.planned.insert(key);
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    if (inView) {
        // These two lists are tied to the real current day, whatever day is selected. For a page
        // without today they stay empty.
        const fnd::Date start = OVDateBounds::startOfDay(now);
        const fnd::Date end = OVDateBounds::endOfDay(now);
        const int64_t limit =
            padWholeSeconds(MainBillsViewController::dueSoonWindowEnd(start, reminderSetting));
        // Walking the newest-first list backwards puts the earliest bill on top. There is no lower
        // limit, so unpaid bills from earlier days remain in the list until they are registered.
        for (auto it = fetched.rbegin(); it != fetched.rend(); ++it) {
            if (!(*it)->isRegistered() && padWholeSeconds(**it) <= limit) {
                page.todayPlanned.push_back(*it);
            }
        }
        // Paid rows keep the newest-first order and must lie within today, its first and last
        // second included.
        for (const auto& transaction : fetched) {
            const int64_t at = padWholeSeconds(*transaction);
            if (transaction->isRegistered() && at >= padWholeSeconds(start) &&
                at <= padWholeSeconds(end)) {
                page.todayPaid.push_back(transaction);
            }
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    // The same split is now made for the whole page. updateSections later cuts these lists down to
    // the selected range, so choosing another day needs no new fetch.
    const int64_t first = padWholeSeconds(from);
    const int64_t last = padWholeSeconds(to);
    for (auto it = fetched.rbegin(); it != fetched.rend(); ++it) {
        const int64_t at = padWholeSeconds(**it);
        if (!(*it)->isRegistered() && at >= first && at <= last) {
            page.calendarPlanned.push_back(*it);
        }
    }
    for (const auto& transaction : fetched) {
        const int64_t at = padWholeSeconds(*transaction);
        if (transaction->isRegistered() && at >= first && at <= last) {
            page.calendarPaid.push_back(transaction);
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    return page;
}

void MainBillsViewController_iPad::loadData() {
    auto owner = provider();
    auto logic = transactionLogic();
    // If loading is not possible now, the wish is remembered and the next appearance tries again.
    if (!canLoadData() || !owner || !logic || !calendarView_) {
        needReloadData_ = true;
        return;
    }
    loadDataAfterLoadDataProvider_ = true;
    auto& queue = loadDataQueue();
    // A newer request replaces the older ones, including lookups of frequent rows that have not
    // started. With today selected, the page that follows queues that lookup again.
    queue.cancelAllOperations();
    needReloadData_ = false;
    // The page's weeks are read here, on the main thread, where the calendar changes pages.
    const auto from = calendarView_->startDateOfView();
    const auto to = calendarView_->endDateOfView();
    if (!from || !to) {
        return;
    }
    // A value of -1 tells the page load that local reminders are switched off.
    const int64_t reminder =
        AppWideSettings::useLocalNotification() ? AppWideSettings::notificationSettings() : -1;
    auto goalsHook = PlannerGoals::shared();
    // The operation holds the ledger, the profile and the screen weakly, so a queued load does not
    // keep a closed profile or a dismissed screen alive.
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    std::weak_ptr<BaseProvider> weakProvider = owner;
    std::weak_ptr<MainBillsViewController_iPad> weakSelf = self<MainBillsViewController_iPad>();
    // The block has to watch its own operation for cancelling, but that object does not exist
    // until make returns. The shared holder is filled in afterwards and read when the block runs.
    auto holder = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto operation = fnd::BlockOperation::make([=] {
        const std::weak_ptr<fnd::BlockOperation> self = *holder;
        auto ledger = weakLogic.lock();
        if (!ledger || padIsCancelled(self)) {
            return;
        }
        // Time is read once when the load actually runs, not when it was queued, so the day split,
        // the due-soon window and the goals test agree on the same moment.
        const fnd::Date now = fnd::Date::now();
        auto page = loadPage(*ledger, *from, *to, now, reminder,
                             [self] { return padIsCancelled(self); });
        if (!page) {
            return;
        }
        // Goals are shown for today alone, so they are fetched just for a page that contains it.
        if (goalsHook && *from <= now && now <= *to) {
            if (auto database = weakProvider.lock()) {
                page->goals = goalsHook->fetchUncompletedGoals(*database);
            }
        }
        if (padIsCancelled(self)) {
            return;
        }
        // The screen's members are used on the main thread, so the finished page is moved there
        // instead of being stored from the worker.
        fnd::DispatchQueue::main().async([weakSelf, self, page = std::move(*page)]() mutable {
            auto screen = weakSelf.lock();
            auto finished = self.lock();
            // By now the queue may have released the finished operation. Unlike in padIsCancelled,
            // a vanished operation is no reason to stop here; only one that still exists and is
            // marked cancelled drops the page.
            if (!screen || (finished && finished->isCancelled())) {
                return;
            }
            // A page changed meanwhile: its own load is on its way.
            if (screen->calendarView_->startDateOfView() != page.viewStart) {
                return;
            }
            screen->applyPage(std::move(page));
        });
    });
    *holder = operation;
    // The holder must be filled before this call, as the block may start at once and would take an
    // empty holder for a cancelled load.
    queue.addOperation(operation);
}

void MainBillsViewController_iPad::applyPage(PageData page) {
    ++loadsApplied_;
    overdue_ = std::move(page.overdue);
    planned_ = std::move(page.planned);
    registered_ = std::move(page.registered);
    todayGoals_ = std::move(page.goals);
    todayPlannedTransactions_ = std::move(page.todayPlanned);
    // The frequent rows were chosen against the previous due-soon rows, so they are dropped. Their
    // section stays away until the lookup started at the end of this method delivers new ones.
    todayFrequentTransactions_.clear();
    todayPaidTransactions_ = std::move(page.todayPaid);
    calendarPlannedTransactions_ = std::move(page.calendarPlanned);
    calendarPaidTransactions_ = std::move(page.calendarPaid);
    updateSections();
    // A reminder whose date lay on another page made the calendar scroll there. Now that the page
    // has arrived the check is repeated, after a short delay, and should find the date in range.
    if (pendingReminder_) {
        dispatchAfterOnMainQueue(kRetryDelay,
                                 connections_.guarded([this] { checkLocalNotification(); }));
    }
    // The same second attempt for a transaction to be edited. The pointer is copied because the
    // member may be changed or cleared before the delay is over.
    if (needEditTransaction_ && transactionToEdit_) {
        auto waiting = transactionToEdit_;
        dispatchAfterOnMainQueue(kRetryDelay, connections_.guarded([this, waiting] {
                                     gotoEditTransaction(waiting);
                                 }));
    }
    if (calendarView_->isTodaySelected()) {
        loadFrequentTransactions();
    }
}

void MainBillsViewController_iPad::loadFrequentTransactions() {
    auto logic = transactionLogic();
    if (!logic) {
        return;
    }
    // Copied on the main thread, since the worker must not read a list that a newer page may
    // replace meanwhile.
    const TransactionList plan = todayPlannedTransactions_;
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    std::weak_ptr<MainBillsViewController_iPad> weakSelf = self<MainBillsViewController_iPad>();
    loadDataQueue().addOperation(fnd::BlockOperation::make([weakLogic, weakSelf, plan] {
        auto ledger = weakLogic.lock();
        if (!ledger) {
            return;
        }
        // The due-soon rows are passed along so that the result leaves out what the list already
        // shows as planned.
        auto frequent = ledger->frequentTransactionsExeptPlan(plan);
        fnd::DispatchQueue::main().async([weakSelf, frequent = std::move(frequent)]() mutable {
            // Nothing is stored if the screen has gone in the meantime. Otherwise the sections are
            // rebuilt, which makes the frequent section appear after the rest.
            if (auto screen = weakSelf.lock()) {
                screen->todayFrequentTransactions_ = std::move(frequent);
                screen->updateSections();
            }
        });
    }));
}

void MainBillsViewController_iPad::updateSections() {
    // The two vectors run in parallel: entry i of the types describes entry i of the rows. Adding
    // through the helper below keeps them the same length.
    std::vector<uint64_t> types;
    std::vector<ObjectList> sections;
    const auto add = [&](uint64_t type, const auto& rows) {
        types.push_back(type);
        sections.emplace_back(rows.begin(), rows.end());
    };
    if (calendarView_->isTodaySelected()) {
        // Goals are added even when there are none, so for today they are section 0. The other
        // sections are left out when empty.
        add(TransactionListViewController::kSectionGoals, todayGoals_);
        if (!todayPlannedTransactions_.empty()) {
            add(TransactionListViewController::kSectionDueSoon, todayPlannedTransactions_);
        }
        if (!todayFrequentTransactions_.empty()) {
            add(TransactionListViewController::kSectionFrequent, todayFrequentTransactions_);
        }
        if (!todayPaidTransactions_.empty()) {
            add(TransactionListViewController::kSectionPaid, todayPaidTransactions_);
        }
    } else {
        const auto from = calendarView_->startDateOfFilter();
        const auto to = calendarView_->endDateOfFilter();
        // A missing start or end still gives a usable range. With both missing it runs from 0 to
        // -1, which no row can meet, so the list comes out empty.
        const int64_t first = from ? padWholeSeconds(*from) : 0;
        const int64_t last = to ? padWholeSeconds(*to) : -1;
        const auto inRange = [&](const TransactionList& list) {
            TransactionList out;
            for (const auto& transaction : list) {
                const int64_t at = padWholeSeconds(*transaction);
                if (at >= first && at <= last) {
                    out.push_back(transaction);
                }
            }
            return out;
        };
        // Other days show just planned and paid rows; goals and frequent rows belong to today.
        const auto plannedRows = inRange(calendarPlannedTransactions_);
        const auto paidRows = inRange(calendarPaidTransactions_);
        if (!plannedRows.empty()) {
            add(TransactionListViewController::kSectionDueSoon, plannedRows);
        }
        if (!paidRows.empty()) {
            add(TransactionListViewController::kSectionPaid, paidRows);
        }
    }
    // The paid section's position depends on which others are present. Goals, due soon and paid
    // give index 2; without due-soon rows it is 1, and without paid rows it is kNotFound. It has
    // to be worked out before the types are moved away below.
    const auto paid =
        std::find(types.begin(), types.end(), TransactionListViewController::kSectionPaid);
    paidSectionIndex_ = paid == types.end() ? kNotFound : int64_t(paid - types.begin());
    sectionTypes_ = std::move(types);
    sectionsData_ = std::move(sections);
    setNeedReloadViews();
}

void MainBillsViewController_iPad::reloadViews() {
    auto list = transactionsViewController();
    const bool portrait = portraitNow();
    // A direction other than 0 means the calendar has moved to another page, so the new rows get
    // an entrance; otherwise they simply replace the old ones in place.
    if (direction_ != 0) {
        if (portrait) {
            listCenterOffset_ = 0;
            // In portrait the slide below is the entrance, so the list is later told direction 0.
            // Landscape keeps the value, and it goes on to the list's own reload.
            direction_ = 0;
            // Shifting the list down by its own height puts its top at the lower edge. This start
            // position is laid out before the animation, which then brings the offset back to 0 so
            // that the list slides up.
            listTopOffset_ = transactionsViewControllerPlaceholder_->bounds().height();
            layoutParts();
            ui::View::animateWithDuration(kListSlideDuration, connections_.guarded([this] {
                                              listTopOffset_ = 0;
                                              layoutParts();
                                          }));
        }
        if (list && list->tableView()) {
            list->tableView()->scrollRectToVisible(fnd::Rect(0, 0, 10, 10), false);
        }
    } else {
        // Removes a sideways shift that a calendar drag may have left behind.
        listCenterOffset_ = 0;
        layoutParts();
    }
    if (list) {
        // The index, types and rows belong together and are all handed over before the reload, so
        // the list does not draw new rows under old headings.
        list->setPaidSectionIndex(paidSectionIndex_);
        list->setSectionTypes(sectionTypes_);
        list->setSectionsData(sectionsData_);
        list->reloadDataInDirection(direction_);
    }
    // The calendar asks for its day marks again while drawing, and so picks up the sets stored by
    // the latest page.
    calendarView_->reloadData();
}

void MainBillsViewController_iPad::setNeedReloadData() {
    if (isViewAppeared()) {
        // Cleared before the call, because loadData sets the flag again when it cannot run;
        // clearing it afterwards would lose that request.
        needReloadData_ = false;
        loadData();
        return;
    }
    needReloadData_ = true;
}

void MainBillsViewController_iPad::setNeedReloadViews() {
    // A visible screen draws at once. A hidden one just notes the need, and several changes then
    // end in a single redraw on appearance.
    if (isViewAppeared()) {
        needReloadViews_ = false;
        reloadViews();
        return;
    }
    needReloadViews_ = true;
}

// MARK: Title, tab pictures, day check

fnd::AttributedString MainBillsViewController_iPad::titleForDate(fnd::Date date, bool compact,
                                                                 const cg::Color& tint) {
    // The pattern uses the standalone month name and ends in a space that separates it from the
    // year. The first letter is raised because many languages write month names in lower case.
    const std::string month = OVStringUtils::stringByCapitalizedFirstLetter(
        OVDateFormatters::systemDateFormatterWithFormat("LLLL ")->stringFromDate(date));
    const std::string year =
        OVDateFormatters::systemDateFormatterWithFormat("yyyy")->stringFromDate(date);
    const double size = compact ? kPadCompactTitleSize : kPadTitleSize;
    fnd::TextAttributes regular;
    regular.font = fnd::Font::systemFontOfSize(size);
    regular.foregroundColor = tint.rgba();
    fnd::TextAttributes thin = regular;
    // The year uses the same size and colour as the month and differs only in its thin weight.
    thin.font = UIFontFontWeight::ov_fontWithFontWeight(fnd::Font::systemFontOfSize(size),
                                                        UIFontFontWeight::kWeightThin);
    fnd::AttributedString title(month, regular);
    title.appendAttributedString(fnd::AttributedString(year, thin));
    return title;
}

void MainBillsViewController_iPad::updateTodayView() {
    if (!todayBarButton_ || !calendarView_) {
        return;
    }
    // The title follows the start of the selected range, which need not be the start of the
    // visible page.
    const auto start = calendarView_->startDateOfFilter();
    if (!start) {
        return;
    }
    todayBarButton_->setAttributedTitle(
        titleForDate(*start, compactMode_, UIColorOrvane::tintColor().value_or(cg::Color::black())),
        ui::ControlStates::Normal);
    if (ui::Environment::current().isRightToLeft()) {
        todayBarButton_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    }
    // Month names differ in length, so the button is measured again after each new title.
    todayBarButton_->sizeToFit();
}

void MainBillsViewController_iPad::updateTabBarImages() {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The current day's number is drawn into both tab pictures, so they go out of date at midnight
    // and have to be rebuilt when the day changes.
    const std::string day =
        OVDateFormatters::systemDateFormatterOnlyDay()->stringFromDate(fnd::Date::now());
    const double scale = ui::Environment::current().screenScale;
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    auto item = navigation->tabBarItem();
    item->setImage(MainBillsViewController::unselectedTabImage(UIImageOrvane::tabBarBillsImage(),
                                                               day, tint, scale));
    item->setSelectedImage(MainBillsViewController::selectedTabImage(
        UIImageOrvane::tabBarBillsActiveImage(), day, scale));
    item->setTitle(localizedText("Today"));
}

void MainBillsViewController_iPad::checkDate(bool reload) {
    const fnd::Date today = OVDateBounds::startOfDay(fnd::Date::now());
    // Only the start of the day is compared, so calls at any hour of the same day end here.
    if (todayDate_ && *todayDate_ == today) {
        return;
    }
    // The first call merely records the day. The calendar has to move its today mark just when an
    // earlier day was already recorded.
    if (todayDate_) {
        calendarView_->reloadToday();
    }
    todayDate_ = today;
    if (reload && provider()) {
        setNeedReloadData();
    }
}

// MARK: Observers

void MainBillsViewController_iPad::startObserveDataChanges() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // The earlier targets are removed first. Without this a second call would register the
    // handlers twice, and the logics of a closed profile could go on reporting to this screen.
    stopObserveDataChanges();
    // The token stands for this screen in each logic's target list. It is made once and reused,
    // because removal needs the same object that was registered.
    if (!observerToken_) {
        observerToken_ = std::make_shared<fnd::Object>();
    }
    const auto& me = observerToken_;
    const auto observe = [&](const std::shared_ptr<BaseLogic>& logic, std::function<void()> handler) {
        if (!logic) {
            return;
        }
        // The logic is remembered weakly as well, so that stopping can find it again without
        // keeping it alive.
        logic->addTarget(me, connections_.guarded(std::move(handler)));
        observedLogics_.push_back(logic);
    };
    // Resetting the direction makes changed data replace the rows in place, without the slide used
    // for a new page.
    const auto reload = [this] {
        direction_ = 0;
        setNeedReloadData();
    };
    observe(owner->getLogic<TransactionLogic>(), reload);
    if (auto goals = PlannerGoals::shared()) {
        observe(goals->goalLogic(*owner), reload);
    }
    // Category and balance changes affect how rows are drawn, not which rows belong to the page,
    // so redrawing the table is enough. If that is not possible now, the flag is picked up on the
    // next appearance.
    const auto cells = [this] {
        if (!canLoadData()) {
            setNeedReloadInterface(true);
            return;
        }
        if (auto list = transactionsViewController(); list && list->tableView()) {
            list->tableView()->reloadData();
        }
    };
    observe(owner->getLogic<CategoryLogic>(), cells);
    observe(owner->getLogic<BalanceLogic>(), cells);
    observe(owner->getLogic<CurrencyLogic>(), [this] { reloadTotal(); });
}

void MainBillsViewController_iPad::stopObserveDataChanges() {
    for (const auto& logic : observedLogics_) {
        // A logic that went away with its profile is skipped; the list of observed logics is
        // emptied in either case.
        if (auto observed = logic.lock(); observed && observerToken_) {
            observed->removeTarget(observerToken_);
        }
    }
    observedLogics_.clear();
}

void MainBillsViewController_iPad::restoreBackup() {
    checkDate(false);
    // If no load can start now, the old rows and day marks would stay on screen although the data
    // behind them has been replaced. They are cleared and drawn empty, and the request below
    // brings the new ones later.
    if (!canLoadData()) {
        overdue_.clear();
        planned_.clear();
        registered_.clear();
        todayFrequentTransactions_.clear();
        sectionTypes_.clear();
        sectionsData_.clear();
        paidSectionIndex_ = kNotFound;
        reloadViews();
    }
    setNeedReloadData();
}

void MainBillsViewController_iPad::changeRepeatTransactionCount() {
    // Frequent rows are shown with today selected only, so on another day the new count can wait
    // until today's page is used again.
    if (!calendarView_->isTodaySelected()) {
        return;
    }
    // If a full load is already pending it will fetch the frequent rows too, so the smaller flag
    // is set just when none is.
    if (canLoadData()) {
        loadFrequentTransactions();
    } else if (!needReloadData_) {
        needReloadFrequentTransactions_ = true;
    }
}

void MainBillsViewController_iPad::reloadTotal() {
    if (auto list = transactionsViewController()) {
        list->reloadTotal();
    }
}

// MARK: Calendar

void MainBillsViewController_iPad::calendarViewWillBeginScrolling(CalendarView&) {
    // List touches are blocked while the calendar moves, so a row that is sliding away cannot be
    // tapped. calendarViewDidEndScrolling must follow to give them back.
    transactionsViewControllerPlaceholder_->setUserInteractionEnabled(false);
}

void MainBillsViewController_iPad::calendarViewDidEndScrolling(CalendarView&) {
    transactionsViewControllerPlaceholder_->setUserInteractionEnabled(true);
}

void MainBillsViewController_iPad::calendarViewScrollingProgress(CalendarView&, float progress) {
    auto list = transactionsViewController();
    // During a search the list covers results rather than the calendar's page, so it does not
    // follow the drag.
    if (!list || list->searching()) {
        return;
    }
    if (portraitNow()) {
        // The list moves against the sign of the progress: at 0.25 a list 768 wide is shifted by
        // -192. In landscape it stays in place and merely fades.
        listCenterOffset_ = -double(progress) * transactionsViewControllerPlaceholder_->bounds().width();
        layoutParts();
    }
    if (auto table = list->tableView()) {
        const double magnitude = std::fabs(double(progress));
        // The fade depends on distance, not direction: a progress of 0.25 or -0.25 gives alpha
        // 0.75. Beyond one full page it is held at 0 instead of going negative.
        table->setAlpha(magnitude > 1 ? 0 : 1 - magnitude);
    }
}

void MainBillsViewController_iPad::calendarViewCurrentMonthChangedInDirection(CalendarView&,
                                                                             int64_t direction) {
    // Stored before the load is requested, because reloadViews reads it when the new page arrives
    // and is drawn.
    direction_ = direction;
    setNeedReloadData();
    updateTodayView();
}

void MainBillsViewController_iPad::calendarViewSelectinDidChanged(CalendarView&) {
    // The rows for the new selection are already in the loaded page, so they are filtered again
    // without a fetch and swapped without a slide.
    direction_ = 0;
    updateSections();
    updateTodayView();
}

std::optional<bool> MainBillsViewController_iPad::calendarViewIsDayContainOverdueTransactions(
    CalendarView&, fnd::Date date) {
    // The lookup has to build its key with the same function loadPage used when filling the sets.
    // The two methods below work alike on their own sets.
    return overdue_.count(BillsViewController::dayKeyOfDate(date)) > 0;
}

std::optional<bool> MainBillsViewController_iPad::calendarViewIsDayContainPlannedTransactions(
    CalendarView&, fnd::Date date) {
    return planned_.count(BillsViewController::dayKeyOfDate(date)) > 0;
}

std::optional<bool> MainBillsViewController_iPad::calendarViewIsDayContainRegisteredTransactions(
    CalendarView&, fnd::Date date) {
    return registered_.count(BillsViewController::dayKeyOfDate(date)) > 0;
}

// MARK: Search

void MainBillsViewController_iPad::searchButtonClick() {
    auto list = transactionsViewController();
    if (!list) {
        return;
    }
    // The list reports back to this screen, and its search callbacks further down change the
    // layout.
    list->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
        self<MainBillsViewController_iPad>()));
    list->startSearch();
}

void MainBillsViewController_iPad::closeSearch() {
    if (auto list = transactionsViewController()) {
        list->endSearch();
    }
}

void MainBillsViewController_iPad::transactionListViewControllerWillStartSearchBeginAnimationWithDuration(
    TransactionListViewController&, double duration) {
    // Set before the animation, since layoutParts chooses the search layout by this flag.
    searching_ = true;
    // Tap catchers over the bar, the calendar and the tab bar close the search.
    std::vector<std::shared_ptr<ui::View>> hosts = {calendarView_};
    if (auto navigation = navigationController()) {
        hosts.push_back(navigation->navigationBar());
    }
    if (auto bar = UIKitEnvironment::shared()->currentTabBar()) {
        hosts.push_back(bar);
    }
    for (const auto& host : hosts) {
        if (!host) {
            continue;
        }
        auto fake = ui::create<ui::View>(host->bounds());
        // The covering views are clear but still take touches, so a tap on the dimmed parts ends
        // the search instead of working the controls beneath.
        fake->setBackgroundColor(cg::Color::clear());
        fake->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        fake->setAccessibilityIdentifier("planner.searchCatcher");
        auto tap = ui::create<ui::TapGestureRecognizer>();
        tap->addAction(connections_.guarded([this](ui::GestureRecognizer&) { closeSearch(); }));
        fake->addGestureRecognizer(tap);
        host->addSubview(fake);
        // Kept so that the end of the search can take away exactly the views added here.
        fakeViews_.push_back(fake);
    }
    // Otherwise a swipe could turn the calendar's page in the middle of a search.
    calendarView_->setGestureRecognizersEnabled(false);
    ui::View::animateWithDuration(duration, connections_.guarded([this] {
                                      if (auto navigation = navigationController()) {
                                          navigation->navigationBar()->setAlpha(0.3);
                                      }
                                      if (auto bar = UIKitEnvironment::shared()->currentTabBar()) {
                                          bar->setAlpha(0.3);
                                      }
                                      // Called inside the animation block so that the frame
                                      // changes are animated together with the dimming.
                                      layoutParts();
                                  }));
}

void MainBillsViewController_iPad::transactionListViewControllerWillStartSearchEndAnimationWithDuration(
    TransactionListViewController&, double duration) {
    // Undoes the start in full: flag, covering views, gestures, bar alpha and frames. The flag
    // comes first, because the layout inside the animation must already see the normal state.
    searching_ = false;
    for (const auto& fake : fakeViews_) {
        fake->removeFromSuperview();
    }
    fakeViews_.clear();
    calendarView_->setGestureRecognizersEnabled(true);
    ui::View::animateWithDuration(duration, connections_.guarded([this] {
                                      if (auto navigation = navigationController()) {
                                          navigation->navigationBar()->setAlpha(1);
                                      }
                                      if (auto bar = UIKitEnvironment::shared()->currentTabBar()) {
                                          bar->setAlpha(1);
                                      }
                                      layoutParts();
                                  }));
}

bool MainBillsViewController_iPad::transactionListViewControllerIsToday(
    TransactionListViewController&) {
    return calendarView_->isTodaySelected();
}

std::optional<fnd::Date> MainBillsViewController_iPad::paidDate() {
    // With today selected a payment is dated to the present moment; for any other selection no
    // date is proposed.
    if (calendarView_->isTodaySelected()) {
        return fnd::Date::now();
    }
    return std::nullopt;
}

// MARK: Adding

void MainBillsViewController_iPad::addBarTransactionButtonClick() {
    // Disabled until the popover has been presented or could not be made, so a quick second tap
    // does not open another one.
    addBarButtonItem_->setEnabled(false);
    fnd::DispatchQueue::main().async(connections_.guarded([this] { addTransaction(); }));
}

void MainBillsViewController_iPad::addTransaction() {
    auto controller = ControllerRegistry::instantiate("TodayAddTransactionViewController");
    // The registry returns a general controller, so it has to prove that it is an add flow before
    // it is used. If it is missing or of another kind, the button is enabled again; otherwise it
    // would stay dead.
    auto* flow = dynamic_cast<TransactionAddFlow*>(controller.get());
    if (!controller || !flow) {
        addBarButtonItem_->setEnabled(true);
        return;
    }
    if (auto screen = std::dynamic_pointer_cast<ViewController>(controller)) {
        screen->setClassAppearanceView(std::nullopt);
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
            self<MainBillsViewController_iPad>()));
    }
    // A separate role from the delegate set above: that one hears about dismissal, this one about
    // a saved transaction.
    flow->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(
        self<MainBillsViewController_iPad>()));
    if (calendarView_->hasSelection()) {
        if (auto start = calendarView_->startDateOfFilter()) {
            const fnd::Date now = fnd::Date::now();
            // The selected day is joined with the current time of day. With the 12th selected at
            // 15:30, the start of the 12th plus 55,800 seconds gives the 12th at 15:30. Without a
            // selection the flow keeps its own date.
            flow->setDate(fnd::Date(start->timeIntervalSince1970() +
                                    now.timeIntervalSinceDate(OVDateBounds::startOfDay(now))));
        }
    }
    // A preset category takes the flow past the category step. It is used once and cleared, so the
    // next tap on add starts normally.
    if (selectedCategory_) {
        flow->setOpenBalanceList(true);
        flow->setSkipStepSelectCategory(true);
        flow->setGuideValue(selectedCategory_);
        selectedCategory_.reset();
    }
    auto navigation = ui::create<ui::NavigationController>(controller);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // UIKit reads these settings when the popover is presented, so they are made before that call.
    // If the button has no superview to point from, the screen's own view serves as the source.
    if (auto popover = navigation->popoverPresentationController()) {
        popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
            self<MainBillsViewController_iPad>()));
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up);
        auto anchor = addBarButtonItem_->customSuperview();
        popover->setSourceView(anchor ? anchor : view());
        popover->setSourceRect(addTransactionButtonCustomFrame());
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    // Remembered so that the save and reposition callbacks can tell that an add popover is open.
    addTransactionViewController_ = controller;
    presentViewController(navigation, true, nullptr);
    UIViewControllerOrvane::setFadeView(*this, true);
    addBarButtonItem_->setEnabled(true);
    // Search stays off while the popover is open. Each way of closing it has to enable it again
    // and lift the fade.
    searchBarButtonItem_->setEnabled(false);
}

fnd::Rect MainBillsViewController_iPad::addTransactionButtonCustomFrame() const {
    fnd::Rect frame = addBarButtonItem_ ? addBarButtonItem_->customFrame() : fnd::Rect();
    // The inset is mirrored for right-to-left layouts, so the popover moves the same distance
    // towards the inner side of the bar.
    frame.origin.x += ui::Environment::current().isRightToLeft() ? kAddPopoverInset : -kAddPopoverInset;
    return frame;
}

void MainBillsViewController_iPad::viewControllerDidDismiss(ViewController&) {
    searchBarButtonItem_->setEnabled(true);
    UIViewControllerOrvane::setFadeView(*this, false);
}

void MainBillsViewController_iPad::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr&, bool) {
    // Saves that do not come from an open add popover are ignored, as there is nothing to close.
    if (!addTransactionViewController_ || !presentedViewController()) {
        return;
    }
    addTransactionViewController_.reset();
    dismissViewControllerAnimated(true, nullptr);
    UIViewControllerOrvane::setFadeView(*this, false);
    searchBarButtonItem_->setEnabled(true);
}

void MainBillsViewController_iPad::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    // Reached when the popover is dismissed without a save, for example by a tap outside it, so
    // the screen is restored here too.
    UIViewControllerOrvane::setFadeView(*this, false);
    searchBarButtonItem_->setEnabled(true);
    addTransactionViewController_.reset();
}

void MainBillsViewController_iPad::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController& popover, fnd::Rect& rect, std::shared_ptr<ui::View>&) {
    // When the screen is rotated or resized the button moves, so the anchor is measured again.
    // Other popovers keep the rectangle they were given.
    if (popover.permittedArrowDirections() == ui::PopoverArrowDirections::Up &&
        addTransactionViewController_) {
        rect = addTransactionButtonCustomFrame();
    }
}

// MARK: Entry points

void MainBillsViewController_iPad::setSelectedItem(const fnd::ObjectPtr& transaction) {
    if (auto item = std::dynamic_pointer_cast<Transaction>(transaction)) {
        gotoEditTransaction(item);
    }
}

void MainBillsViewController_iPad::gotoEditTransaction(const fnd::ObjectPtr& object) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(object);
    if (!transaction) {
        return;
    }
    const auto from = calendarView_ ? calendarView_->startDateOfView() : std::nullopt;
    const auto to = calendarView_ ? calendarView_->endDateOfView() : std::nullopt;
    const auto date = transaction->date();
    // The transaction lies outside the visible page, so it is parked and the calendar is scrolled
    // to its date. When that page arrives, applyPage calls this method again, the date is in
    // range, and the transaction opens. One without a date goes straight to the list.
    if (date && from && to && (*date < *from || *date > *to)) {
        transactionToEdit_ = transaction;
        needEditTransaction_ = true;
        calendarView_->scrollToDate(*date);
        return;
    }
    needEditTransaction_ = false;
    if (auto list = transactionsViewController()) {
        transactionToEdit_.reset();
        list->openTransaction(transaction);
        return;
    }
    // With no list yet, the transaction waits here until embedList hands it over.
    transactionToEdit_ = transaction;
}

void MainBillsViewController_iPad::checkLocalNotification() {
    auto application = ui::Application::sharedApplication();
    // The reminder the app was opened with is kept by the application delegate. If the delegate or
    // the reminder is of another type, there is no date and the list is asked directly.
    auto holder = application
                      ? std::dynamic_pointer_cast<OpenedReminderHolder>(application->delegate())
                      : nullptr;
    auto reminder = holder ? std::dynamic_pointer_cast<LocalNotification>(holder->openedReminder())
                           : nullptr;
    const auto date = reminder ? reminder->transactionPlanDate() : std::nullopt;
    const auto from = calendarView_->startDateOfView();
    const auto to = calendarView_->endDateOfView();
    // Works in two rounds like gotoEditTransaction: note the need, scroll to the planned date, and
    // let applyPage call again once that page is loaded.
    if (date && from && to && (*date < *from || *date > *to)) {
        pendingReminder_ = true;
        calendarView_->scrollToDate(*date);
        return;
    }
    pendingReminder_ = false;
    if (auto list = transactionsViewController()) {
        list->checkLocalNotification();
    }
}

void MainBillsViewController_iPad::addNewGoal() {
    if (auto list = transactionsViewController()) {
        list->addNewGoal();
    }
}

void MainBillsViewController_iPad::showReportWithGoalId(const std::string& goalKey) {
    // Goals are listed under today alone, so the calendar goes back there before the list is asked
    // for the goal's report.
    if (!calendarView_->isTodaySelected()) {
        calendarView_->scrollToDate(fnd::Date::now());
    }
    if (auto list = transactionsViewController()) {
        list->showReportWithGoalId(goalKey);
    }
}

void MainBillsViewController_iPad::todayViewClick() {
    calendarView_->scrollToDate(fnd::Date::now());
}

void MainBillsViewController_iPad::tabBarControllerDidSelectViewController(
    ui::TabBarController& tabs, ui::ViewController& controller) {
    auto* root = &controller;
    // Holds the first screen of the stack for the rest of the method, because root is just a plain
    // pointer to it.
    std::shared_ptr<ui::ViewController> first;
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(&controller)) {
        const auto& stack = navigation->viewControllers();
        if (!stack.empty()) {
            first = stack.front();
            root = first.get();
        }
    }
    // Most tabs are wrapped in a navigation controller, so the test is made on its first screen. A
    // tab that carries no report type is not counted as an opened report.
    if (auto* report = dynamic_cast<ReportTypeCarrying*>(root)) {
        ReportAnalytics::reportOpened(report->reportType(), kPadReportsSource);
    }
    auto settings = std::dynamic_pointer_cast<SettingsHandler>(
        BaseSettingsHandler::defaultBaseSettingHandler());
    // The tab choice is logged only once the number of app launches has passed the minimum; a
    // missing settings handler skips it as well.
    if (settings && settings->countOfAppLoads() > MainBillsViewController::kUsageRecordMinimumLaunches) {
        OV_LOG_DEBUG("\n \nSelectTab: {mainTab = " +
                     MainBillsViewController::mainTabNameForIndex(tabs.selectedIndex()).value_or("(null)") +
                     "; }\n \n");
    }
}

}  // namespace orv
