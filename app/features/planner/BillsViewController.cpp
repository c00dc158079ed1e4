/*
 * Runs a screen with a month calendar above a list of transactions, plus a search mode that covers
 * both. loadData reads the calendar's dates on the main thread, builds a page on a one-at-a-time
 * background queue, and hands it back to the main thread, where apply stores it and reloadData
 * draws it. Calendar reports, changes in the transaction logic and row actions lead back into that
 * path. One set of table methods serves the main list and the search results, telling them apart
 * by address. Search replaces the live views with pictures while it animates, and isSearch_ tells
 * the other methods which mode is on.
 */
#include "app/features/planner/BillsViewController.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"

namespace orv {

namespace {

using TransactionList = BillsViewController::TransactionList;

constexpr double kSeparatorInset = 15;
constexpr double kListGap = 5;
constexpr double kSearchDuration = 0.25;
constexpr double kBarHeight = 44;
constexpr double kDimmedListAlpha = 0.4;
// Paired by index with the button titles in presentRescheduleAlert, so both arrays must keep the
// same length and order: entry 1 is the three-day title and 3 days.
constexpr int64_t kRescheduleDays[] = {1, 3, 7};

int64_t wholeSeconds(fnd::Date date) {
    return int64_t(std::floor(date.timeIntervalSince1970()));
}

// A transaction without a date counts as second 0, the start of 1970, so range checks can run
// without a separate test for a missing date.
int64_t wholeSeconds(const Transaction& transaction) {
    return transaction.date() ? wholeSeconds(*transaction.date()) : 0;
}

// A segue may lead to a navigation controller that wraps the real screen. Unwrapping it here lets
// prepareForSegue cast the result straight to the editor or add interface.
std::shared_ptr<ui::ViewController> shownController(ui::StoryboardSegue& segue) {
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// Gives 0 when the default handler is missing or is not a SettingsHandler, which the callers treat
// like any other launch count below their minimum.
int64_t launchCount() {
    auto settings =
        std::dynamic_pointer_cast<SettingsHandler>(BaseSettingsHandler::defaultBaseSettingHandler());
    return settings ? settings->countOfAppLoads() : 0;
}

}  // namespace

// Callbacks are disconnected before the queue is cancelled. A load that is still running holds
// this screen and the logic weakly, so it does not keep the screen alive, and its result is
// dropped once the screen can no longer be locked.
BillsViewController::~BillsViewController() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    // The logic holds its observers weakly: this screen's goes with it.
}

// Packs a day into one number that can be kept in a set and compared: 5 March 2024 becomes 2024 *
// 10000 + 3 * 100 + 5 = 20240305. Missing parts count as 0. The calendar cells and the loaded
// pages must both use this key, or the day marks will not match.
int64_t BillsViewController::dayKey(const fnd::DateComponents& day) {
    return day.year.value_or(0) * 10000 + day.month.value_or(0) * 100 + day.day.value_or(0);
}

// The day is taken in the current calendar, so the same moment can fall on different days in
// different time zones.
int64_t BillsViewController::dayKeyOfDate(fnd::Date date) {
    return dayKey(OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, date));
}

// Made on first use. One operation at a time is a requirement, not tuning: loadCalendarPage sets
// the period on the shared logic and reads it back at the end, and parallel loads would overwrite
// each other's period.
fnd::OperationQueue& BillsViewController::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// Reads the count without creating the queue, so asking before the first load has no side effect
// and gives 0.
size_t BillsViewController::pendingLoads() const {
    return loadDataQueue_ ? loadDataQueue_->operationCount() : 0;
}

// MARK: Building

void BillsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    swipedCellIndexPaths_.clear();
    reloadTableViewAnimated_ = true;
    loadCalendarView();
    loadTableView();
    // Comes after loadTableView because the results table copies the main list's width, row height
    // and resizing mask. The swipe record further down needs both tables, so it is filled after
    // this call.
    loadSearchUI();
    loadNavigationItem();
    swipedCellIndexPaths_.setTables({tableView_, searchTableView_});

    if (auto navigation = navigationController()) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
            pop && pop->popRecognizer()) {
            // The list's pan and the calendar wait until the navigation's pop gesture has failed.
            // Without this, a drag meant to go back could scroll the list or turn the month
            // instead.
            tableView_->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
            calendarView_->requireGestureRecognizerToFail(pop->popRecognizer());
        }
    }

    // A logic that was set before the view loaded is kept. Otherwise one comes from the open
    // profile, and with no open profile the pointer stays null, which is why the later methods
    // test it.
    if (!transactionLogic_) {
        if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
            transactionLogic_ = provider->getLogic<TransactionLogic>();
        }
    }
    if (transactionLogic_) {
        transactionLogic_->setDelegate(std::static_pointer_cast<TransactionLogicDelegate>(
            self<BillsViewController>()));
        // Runs when the logic reports a change. Off the navigation stack nothing is refreshed, and
        // viewDidAppear loads anew anyway. During a search the same text is searched again, and
        // the calendar page is loaded too so that it is current when the search ends.
        transactionLogic_->addTarget(self<BillsViewController>(), connections_.guarded([this] {
            if (!navigationController()) {
                return;
            }
            if (isSearch_ && searchBar_) {
                searchTransactionWithSearchText(searchBar_->text());
            }
            loadData();
        }));
        observingLogic_ = true;
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, connections_.guarded([this] {
        if (isSearch_) {
            if (searchTableView_) {
                searchTableView_->reloadData();
            }
            return;
        }
        // A change of language redraws rows that are already on screen, so the slide-in is turned
        // off for this pass. Texts drawn by the cells are renewed by the reload, with no new
        // fetch.
        reloadTableViewAnimated_ = false;
        reloadData();
    }));
    reloadTableViewAnimated_ = true;
    connections_.observe(
        notifications::kOVDecimalSettingsDidChangedNotification,
        [this](const fnd::Notification&) { decimalSettingsDidChangedNotificationHandler(); });
}

void BillsViewController::loadCalendarView() {
    auto root = view();
    calendarView_ = ui::create<BillsCalendarView>(
        fnd::Rect(0, 0, root->bounds().width(), BillsCalendarView::height()));
    calendarView_->setClipsToBounds(true);
    calendarView_->setDelegate(self<BillsViewController>());
    root->addSubview(calendarView_);
    // The stand-alone month form is used, and its first letter is raised because many languages
    // write month names in lower case, as in "marzo 2024" becoming "Marzo 2024".
    if (auto start = calendarView_->filterStartDate()) {
        setTitle(OVStringUtils::stringByCapitalizedFirstLetter(
            OVDateFormatters::systemDateFormatterWithFormat("LLLL yyyy")->stringFromDate(*start)));
    }
}

void BillsViewController::loadTableView() {
    auto root = view();
    const fnd::Rect b = root->bounds();
    const double top = BillsCalendarView::height();
    auto table = ui::create<CustomTableView>(fnd::Rect(0, top, b.width(), b.height() - top));
    table->registerCellLayout(BillsTableViewCell::kClassName, BillsTableViewCell::kReuseIdentifier);
    table->registerHeaderFooterClass<ui::HeaderFooterView>("SectionFooter");
    table->setDelegate(self<BillsViewController>());
    table->setDataSource(self<BillsViewController>());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    table->setSeparatorInset(cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset});
    table->setAccessibilityIdentifier("calendarList");
    root->addSubview(table);
    // Kept under the base type, while the object itself is a CustomTableView. The later methods
    // recognise the main list by comparing addresses with searchTableView_, so both members must
    // hold the tables that really send the delegate calls.
    tableView_ = table;
}

void BillsViewController::loadNavigationItem() {
    auto add = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
    add->setAccessibilityIdentifier("calendarList.add");
    add->setAction(connections_.guarded([this](ui::BarButtonItem&) { addButtonClicked(); }));
    auto search = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Search);
    search->setAccessibilityIdentifier("calendarList.search");
    // The stock item has no picture of its own here: the search field's glass stands in.
    if (auto glass = cg::Image::imageNamed("search_tr")) {
        search->setImage(glass->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    search->setAction(connections_.guarded([this](ui::BarButtonItem&) { searchButtonClicked(); }));
    navigationItem()->setRightBarButtonItems({add, search});
}

// MARK: Loading

std::optional<BillsViewController::CalendarPage> BillsViewController::loadCalendarPage(
    TransactionLogic& logic, fnd::Date start, fnd::Date end, fnd::Date from, fnd::Date to,
    fnd::Date now, bool alwaysDisplayDecimals, const std::function<bool()>& cancelled) {
    // Builds one page away from the screen. It takes everything it needs as arguments and polls
    // for cancellation between the steps, returning nullopt when stopped. An empty callback means
    // the load cannot be cancelled.
    const auto stop = [&] { return cancelled && cancelled(); };
    // The period is stored in the shared logic before the fetch. The comparison near the end of
    // this method relies on it to notice that another load has changed the period.
    logic.setBillsPeriod(start, end);
    TransactionList all = logic.fetchAllFromDate(
        start, end, TransactionLogic::kFetchRegistered | TransactionLogic::kFetchPlanned);
    if (stop()) {
        return std::nullopt;
    }
    // The fetch covers the wider start-to-end range, which feeds the day marks, while from and to
    // narrow the list. Both ends are included at whole seconds: with to at 500.0, a transaction at
    // 500.7 counts as 500 and is shown.
    const int64_t lo = wholeSeconds(from);
    const int64_t hi = wholeSeconds(to);
    TransactionList shown;
    for (const auto& transaction : all) {
        const int64_t at = wholeSeconds(*transaction);
        if (at >= lo && at <= hi) {
            shown.push_back(transaction);
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    CalendarPage page;
    const int64_t nowSeconds = wholeSeconds(now);
    for (const auto& transaction : all) {
        // An undated transaction has no day to mark, so it is left out of all three day sets.
        if (!transaction->date()) {
            continue;
        }
        const int64_t day = dayKeyOfDate(*transaction->date());
        // Registered wins over time, so a registered transaction in the past is never overdue. The
        // rest split at the current second: with now at 1000.9, a transaction at 1000.1 is still
        // planned because 1000 is not below 1000, while one at 999.8 is overdue. The list further
        // down must use the same split, or marks and sections would disagree.
        if (transaction->isRegistered()) {
            page.registeredDays.insert(day);
        } else if (wholeSeconds(*transaction) < nowSeconds) {
            page.overdueDays.insert(day);
        } else {
            page.plannedDays.insert(day);
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    for (const auto& transaction : shown) {
        if (transaction->isRegistered()) {
            page.registered.push_back(transaction);
        } else if (wholeSeconds(*transaction) < nowSeconds) {
            page.overdue.push_back(transaction);
        } else {
            page.planned.push_back(transaction);
        }
    }
    // Registered transactions run from newest to oldest. The stable sort keeps the fetch order for
    // equal times, so rows do not swap places between loads. The overdue and planned lists keep
    // the order of the fetch.
    std::stable_sort(page.registered.begin(), page.registered.end(),
                     [](const auto& a, const auto& b) {
                         return a->date()->timeIntervalSince1970() > b->date()->timeIntervalSince1970();
                     });
    if (stop()) {
        return std::nullopt;
    }
    // Another load moved the period meanwhile: its own result is the one to show.
    const auto begin = logic.beginBillsDate();
    if (!begin || wholeSeconds(*begin) != wholeSeconds(start)) {
        return std::nullopt;
    }
    // The three lists are measured together so that one column width fits the amounts in all
    // sections. With nothing to show the width is 0 and the measuring is skipped.
    TransactionList measured = page.overdue;
    measured.insert(measured.end(), page.planned.begin(), page.planned.end());
    measured.insert(measured.end(), page.registered.begin(), page.registered.end());
    page.width = measured.empty() ? 0 : BillsTableViewCell::maxDisplayedSumForArray(measured, alwaysDisplayDecimals);
    if (stop()) {
        return std::nullopt;
    }
    return page;
}

// Starts a fresh load and gives up on earlier ones. Call it on the main thread, because it reads
// the calendar and the settings. Without a calendar, a logic or any one of the four dates it
// cancels the old loads and starts nothing.
void BillsViewController::loadData() {
    auto& queue = loadDataQueue();
    queue.cancelAllOperations();
    needReloadCalendar_ = false;
    // What the load reads from the screen is taken here, on the main thread.
    swipedCellIndexPaths_.clear();
    if (!calendarView_ || !transactionLogic_) {
        return;
    }
    const auto start = calendarView_->startDate();
    const auto end = calendarView_->endDate();
    const auto from = calendarView_->filterStartDate();
    const auto to = calendarView_->filterEndDate();
    if (!start || !end || !from || !to) {
        return;
    }
    // The operation holds the logic and the screen weakly, so a waiting load does not extend the
    // life of either. It locks the logic only while it runs.
    std::weak_ptr<TransactionLogic> weakLogic = transactionLogic_;
    std::weak_ptr<BillsViewController> weakSelf = self<BillsViewController>();
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction();
    // The block needs a pointer to its own operation to ask whether it was cancelled, but the
    // operation does not exist until the block is made. The shared holder is filled in afterwards,
    // and it holds a weak pointer so the operation does not own itself in a circle.
    auto holder = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto operation = fnd::BlockOperation::make([=, s = *start, e = *end, f = *from, t = *to] {
        std::weak_ptr<fnd::BlockOperation> weakOperation = *holder;
        auto running = weakOperation.lock();
        auto logic = weakLogic.lock();
        // Locking keeps the operation and the logic alive for the whole load. A load that was
        // cancelled while waiting in the queue ends here without touching the logic's period.
        if (!running || running->isCancelled() || !logic) {
            return;
        }
        auto page = loadCalendarPage(*logic, s, e, f, t, fnd::Date::now(), decimals,
                                     [running] { return running->isCancelled(); });
        if (!page) {
            return;
        }
        fnd::DispatchQueue::main().async([weakSelf, weakOperation, page = std::move(*page)] {
            auto screen = weakSelf.lock();
            auto finished = weakOperation.lock();
            // Checked again on the main thread because loadData may have cancelled this load after
            // its page was sent. An operation that has already been released can no longer be
            // asked, and its page is applied.
            if (!screen || (finished && finished->isCancelled())) {
                return;
            }
            screen->apply(page);
        });
    });
    *holder = operation;
    // The holder must be filled before the operation is queued, since the block may start on
    // another thread at once and would take an empty holder for a cancelled load.
    queue.addOperation(operation);
}

// Takes over a finished page as a whole on the main thread, so lists, day marks and column width
// belong to the same load. The section order is fixed: 0 overdue, 1 planned, 2 registered. While
// the screen is not visible the data is only stored, and viewDidAppear draws it.
void BillsViewController::apply(const CalendarPage& page) {
    maxDisplyedSum_ = page.width;
    sectionsDataSource_ = {page.overdue, page.planned, page.registered};
    overdueDays_ = page.overdueDays;
    plannedDays_ = page.plannedDays;
    registeredDays_ = page.registeredDays;
    needShowEmptySection_ = page.overdue.empty() && page.planned.empty() && page.registered.empty();
    ++loadsApplied_;
    if (isViewAppeared()) {
        reloadData();
    }
}

// Redraws from the stored page without fetching. During a drag of the calendar the redraw is put
// off: the flag is set and billsCalendarViewDidEndScroll calls this method again.
void BillsViewController::reloadData() {
    if (calendarView_ && calendarView_->scrollView()->isDragging()) {
        needReloadCalendar_ = true;
        return;
    }
    needReloadCalendar_ = false;
    if (calendarView_) {
        calendarView_->reloadData();
    }
    if (!tableView_) {
        return;
    }
    UITableViewOVReusableCell::reloadDataAndCheckOpened(*tableView_);
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    // The slide-in runs once for each time it is asked for. A list cleared by a month change has 0
    // sections, so the flag survives that redraw and is used up when the page with its three
    // sections arrives.
    if (tableView_->numberOfSections() >= 2 && reloadTableViewAnimated_) {
        reloadTableViewAnimated_ = false;
        const fnd::Rect target = tableView_->frame();
        // The list is moved below the bottom edge of the view first and then animated back to the
        // frame it had. The target is read before the move, since reading it later would give the
        // lowered position.
        fnd::Rect below = target;
        below.origin.y = view()->bounds().height();
        tableView_->setFrame(below);
        std::weak_ptr<ui::TableView> weakTable = tableView_;
        ui::View::animateWithDuration(kSlideInDuration, 0, 0, [weakTable, target] {
            if (auto table = weakTable.lock()) {
                table->setFrame(target);
            }
        }, nullptr);
    }
}

// Places the list under the month that is showing, as months can differ in height. With a view 600
// high and a month 240 high, the list starts at 245 and is 355 high, which includes the gap of 5.
void BillsViewController::reloadTableViewFrameForCalendar() {
    if (!tableView_ || !calendarView_) {
        return;
    }
    const fnd::Rect b = view()->bounds();
    const double top = calendarView_->currentMonthView()->frame().height() + kListGap;
    tableView_->setFrame({b.origin.x, b.origin.y + top, b.width(), b.height() - top});
}

// The setting changes how wide the amounts are, so a plain redraw would keep the old column width.
// A full load measures it again.
void BillsViewController::decimalSettingsDidChangedNotificationHandler() {
    loadData();
}

// MARK: Table

const TransactionList* BillsViewController::itemsInSections(int64_t section,
                                                            const ui::TableView& table) const {
    // The results table has one section. While isEmpty_ is set, a search is under way and an empty
    // list is given in place of the old results. Null means that the section does not exist. The
    // empty list is static because the caller receives a pointer to it.
    if (&table == searchTableView_.get()) {
        static const TransactionList kNone;
        if (section != 0) {
            return nullptr;
        }
        return isEmpty_ ? &kNone : &searchResultItems_;
    }
    if (section < 0 || size_t(section) >= sectionsDataSource_.size()) {
        return nullptr;
    }
    // The pointer leads into the stored page, so it must not be kept past the next apply or month
    // change.
    return &sectionsDataSource_[size_t(section)];
}

// Checks section and row against the current data and gives null for a path that no longer exists.
// Callers must test the result, because a path can outlast the list it was taken from.
std::shared_ptr<Transaction> BillsViewController::itemAtIndexPath(const ui::IndexPath& indexPath,
                                                                  const ui::TableView& table) const {
    const auto* items = itemsInSections(indexPath.section, table);
    if (!items || indexPath.row < 0 || size_t(indexPath.row) >= items->size()) {
        return nullptr;
    }
    return (*items)[size_t(indexPath.row)];
}

int64_t BillsViewController::numberOfSectionsInTableView(ui::TableView& table) {
    if (&table == searchTableView_.get()) {
        return 1;
    }
    // Before the first page arrives, and after a month change has cleared the lists, this is 0.
    // Once a page is applied it is 3, even if all the lists are empty.
    return int64_t(sectionsDataSource_.size());
}

int64_t BillsViewController::tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) {
    const auto* items = itemsInSections(section, table);
    return items ? int64_t(items->size()) : 0;
}

ui::TableViewCellPtr BillsViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(BillsTableViewCell::kReuseIdentifier, indexPath);
    if (cell) {
        configureCell(*cell, indexPath, table);
    }
    return cell;
}

void BillsViewController::configureCell(ui::TableViewCell& tableCell, const ui::IndexPath& indexPath,
                                        ui::TableView& table) {
    auto* cell = dynamic_cast<BillsTableViewCell*>(&tableCell);
    auto transaction = itemAtIndexPath(indexPath, table);
    // With no matching transaction the cell is returned as it was dequeued, without being filled.
    if (!cell || !transaction) {
        return;
    }
    const bool results = &table == searchTableView_.get();
    cell->setDelegate(self<BillsViewController>());
    cell->setAlwaysDisplayDecimalFractionPart(AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    // Search results and the main list keep separate column widths, since they hold different
    // amounts.
    cell->configureForItem(transaction, results ? maxDisplyedSumInSearch_ : maxDisplyedSum_);
    cell->setAccessibilityIdentifier((results ? "calendarSearch." : "calendar.") +
                                     std::to_string(indexPath.section) + "." +
                                     std::to_string(indexPath.row));
    const cg::EdgeInsets insets = tableView_ ? tableView_->separatorInset()
                                             : cg::EdgeInsets{0, kSeparatorInset, 0, kSeparatorInset};
    UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, insets);
    if (auto top = UITableViewCellExtensions::topSeparator(*cell)) {
        // In the main list the first row of a section hides its own top line, because the section
        // header already draws one there. The results table has no headers, so its first row keeps
        // the line.
        top->setHidden(!results && indexPath.row == 0);
    }
    if (auto navigation = navigationController(); navigation && cell->panGestureRecognizer()) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
            pop && pop->popRecognizer()) {
            // The swipe on the row gives way to the navigation's pop gesture, as the list and
            // calendar do in viewDidLoad.
            cell->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
        }
    }
}

std::optional<double> BillsViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath&) {
    return table.rowHeight();
}

std::optional<double> BillsViewController::tableViewHeightForHeaderInSection(ui::TableView& table,
                                                                            int64_t section) {
    // The header is one point high and carries just a separating line. Sections without rows get
    // none, except that section 0 keeps the line when the whole page is empty. With 0, 2 and 3
    // rows the heights are 0, 1 and 1; with no rows at all they are 1, 0 and 0.
    if (&table == searchTableView_.get()) {
        return 0;
    }
    if (section == 0 && isSearch_) {
        return 0;
    }
    const auto* items = itemsInSections(section, table);
    if ((items && !items->empty()) || (section == 0 && needShowEmptySection_)) {
        return 1;
    }
    return 0;
}

std::shared_ptr<ui::View> BillsViewController::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                              int64_t section) {
    // Uses the height method as the single rule for whether a header exists, so the view and the
    // height cannot disagree.
    if (&table == searchTableView_.get() || tableViewHeightForHeaderInSection(table, section) == 0.0) {
        return nullptr;
    }
    const double width = table.bounds().width();
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, width, 1));
    const cg::EdgeInsets insets = table.separatorInset();
    auto line = ui::create<ui::View>(
        fnd::Rect(insets.left, 0, std::max(0.0, width - insets.left - insets.right), 1));
    line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    header->addSubview(line);
    return header;
}

std::optional<double> BillsViewController::tableViewHeightForFooterInSection(ui::TableView&, int64_t) {
    return 0;
}

void BillsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) {
    const bool results = &table == searchTableView_.get();
    // While a row in the main list is swiped open, a tap on any row closes the buttons and opens
    // nothing.
    if (!results && !swipedCellIndexPaths_.empty()) {
        table.deselectRowAtIndexPath(path, true);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    // The transaction is looked up before the deselect animation. If a load replaces the list in
    // the meantime, the row that was tapped is still the one that opens.
    auto transaction = itemAtIndexPath(path, table);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, transaction, results] {
            if (!transaction) {
                return;
            }
            if (results && searchBar_) {
                searchBar_->resignFirstResponder();
            }
            openTransaction(transaction);
        }));
}

void BillsViewController::openTransaction(const std::shared_ptr<Transaction>& transaction) {
    // selectedItem_ carries the choice to prepareForSegue, so it must be set before the segue is
    // performed.
    selectedItem_ = transaction;
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

void BillsViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                          const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto shown = shownController(segue);
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        if (auto editor = std::dynamic_pointer_cast<TransactionEditing>(shown)) {
            // A copy goes in through setItemEditing and an existing transaction through setItem.
            // Both members are cleared afterwards even if the editor was not found, so one segue's
            // choice cannot leak into the next.
            if (isCopyTransaction_) {
                editor->setItemEditing(selectedItem_);
            } else {
                editor->setItem(selectedItem_);
            }
        }
        selectedItem_.reset();
        isCopyTransaction_ = false;
        return;
    }
    // The add screen gets a date only when a day is selected in the calendar. Without a selection,
    // or when the parts do not form a date, setDate is not called.
    if (segue.identifier() == TransactionAddFlow::kAddSegue && calendarView_ &&
        calendarView_->hasSelection()) {
        auto flow = std::dynamic_pointer_cast<TransactionAddFlow>(shown);
        const auto day = calendarView_->filterStartDate();
        if (flow && day) {
            // The selected day at the current time of day.
            auto calendar = OVCalendar::cachedCurrentCalendar();
            const uint64_t units = fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond;
            const auto time = calendar->components(units, fnd::Date::now());
            auto parts = calendar->components(
                fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay, *day);
            parts.hour = time.hour;
            parts.minute = time.minute;
            parts.second = time.second;
            if (const auto date = calendar->dateFromComponents(parts)) {
                flow->setDate(*date);
            }
        }
    }
}

// MARK: Calendar reports

void BillsViewController::billsCalendarViewSizeDidChanged(BillsCalendarView&) {
    reloadTableViewFrameForCalendar();
}

void BillsViewController::billsCalendarViewPeriodDidChanged(BillsCalendarView& calendar) {
    // The slide-in is meant for a new month. Picking another day or period within the calendar
    // changes the rows in place.
    reloadTableViewAnimated_ = false;
    loadData();
    calendar.setTableCalendarDate(calendar.startDate());
    setTitle(calendar.title());
}

void BillsViewController::billsCalendarViewConfigureCell(BillsCalendarView&,
                                                        CalendarCollectionViewCell& cell,
                                                        const fnd::DateComponents& day) {
    const int64_t key = dayKey(day);
    // A day shows one mark, chosen in the order overdue, planned, registered. A day with one
    // overdue and three registered transactions is therefore marked as overdue. The other two
    // marks are switched off because cells are reused.
    if (overdueDays_.count(key)) {
        cell.setContainsOverdue(true);
        cell.setContainsPlanned(false);
        cell.setContainsRegistered(false);
    } else if (plannedDays_.count(key)) {
        cell.setContainsOverdue(false);
        cell.setContainsPlanned(true);
        cell.setContainsRegistered(false);
    } else if (registeredDays_.count(key)) {
        cell.setContainsOverdue(false);
        cell.setContainsPlanned(false);
        cell.setContainsRegistered(true);
    }
}

void BillsViewController::billsCalendarViewDidScroll(BillsCalendarView& calendar) {
    if (!tableView_) {
        return;
    }
    fnd::Rect f = tableView_->frame();
    // The list moves sideways with the calendar, against the direction of the offset: an offset of
    // 80 puts it at x = -80. Touches stay off until billsCalendarViewDidEndScroll, so no row can
    // be opened on a moving, half-faded list.
    f.origin.x = -calendar.scrollTableOffset();
    tableView_->setFrame(f);
    tableView_->setAlpha(calendar.alphaValueForTableView());
    tableView_->setUserInteractionEnabled(false);
}

void BillsViewController::billsCalendarViewMonthPeriodDidChanged(BillsCalendarView& calendar,
                                                                bool needReload) {
    // Restores the frame and the full opacity that billsCalendarViewDidScroll changed while the
    // month was moving.
    reloadTableViewFrameForCalendar();
    if (tableView_) {
        tableView_->setAlpha(1);
    }
    flurryLogCalendarMonthDidChanged(calendar);
    if (needReload) {
        reloadTableViewAnimated_ = true;
        // The old month's rows are removed at once, so they are not shown under the new month
        // while its page loads. The empty-page line is switched off too, because nothing is known
        // about the new month yet.
        sectionsDataSource_.clear();
        needShowEmptySection_ = false;
        if (tableView_) {
            UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
        }
        loadData();
        calendar.setTableCalendarDate(calendar.startDate());
    } else {
        // The month was not changed in a way that needs new data, so the stored page is drawn
        // again.
        reloadData();
    }
    setTitle(calendar.title());
}

void BillsViewController::billsCalendarViewDidEndScroll(BillsCalendarView&) {
    if (needReloadCalendar_) {
        // reloadData looks at the dragging state again when it runs. If a new drag has begun by
        // then, the redraw is put off once more.
        dispatchAfterOnMainQueue(0.01, connections_.guarded([this] { reloadData(); }));
    }
    if (tableView_) {
        tableView_->setUserInteractionEnabled(true);
    }
}

// MARK: Appearance

void BillsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    // Coming back to a running search, for example from an opened result, must not bring the
    // navigation bar back over the search field. The Cancel button is enabled again because the
    // bar may have disabled it on losing focus.
    if (isSearch_) {
        if (searchBar_) {
            enableCancelButton(*searchBar_);
        }
        if (navigation) {
            navigation->setNavigationBarHidden(true, animated);
        }
        return;
    }
    if (navigation) {
        navigation->setNavigationBarHidden(false, animated);
    }
    // Loading is opened just around this reload and shut again until viewDidAppear sets it by
    // whether the screen is really visible.
    calendarView_->setAllowLoadData(true);
    calendarView_->reloadData();
    calendarView_->setAllowLoadData(false);
}

void BillsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    calendarView_->setAllowLoadData(isViewAppeared());
    if (selectedDay_) {
        // The day is copied and cleared before showDay, so the request is carried out once and a
        // later appearance does not jump back to it.
        const auto day = selectedDay_;
        selectedDay_.reset();
        calendarView_->showDay(day);
    }
    if (isSearch_) {
        if (searchTableView_) {
            searchTableView_->reloadData();
        }
    } else {
        reloadData();
    }
    // The stored data is drawn first so the screen is not blank, and then a fresh load brings in
    // whatever changed while it was away.
    loadData();
}

void BillsViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    auto navigation = navigationController();
    // The usage record is written when the screen has left the navigation stack. If another screen
    // was merely pushed over it or the tab was switched, it is still in the stack and the record
    // waits.
    const bool stacked =
        navigation && std::any_of(navigation->viewControllers().begin(), navigation->viewControllers().end(),
                                  [this](const auto& controller) { return controller.get() == this; });
    if (!stacked) {
        flurryLogCalendarScroll();
    }
}

void BillsViewController::applyTheme() {
    ViewController::applyTheme();
    if (searchBar_) {
        if (auto tint = UIColorOrvane::tintColor()) {
            searchBar_->setTintColor(*tint);
        }
        // The field's text and placeholder colours are set together with the texts, so a new theme
        // needs this call as well as the tint.
        localizeSearchBar();
    }
    if (shadowLine_) {
        shadowLine_->setImage(UIImageOrvane::barShadowImage());
    }
    if (tableView_) {
        tableView_->reloadData();
    }
    if (calendarView_) {
        calendarView_->applyTheme();
    }
}

// MARK: Usage record

std::string BillsViewController::scrollCalendarRecord(bool future, bool past) {
    std::ostringstream text;
    // Flags are written as 1 or 0. With future true and past false, the text holds
    // didScrollToFutureMonth = 1 and didScrollToPastMonth = 0.
    text << "\n \n" << kScrollCalendarEvent << ": {didScrollToFutureMonth = " << (future ? 1 : 0)
         << "; didScrollToPastMonth = " << (past ? 1 : 0) << ";}\n \n";
    return text.str();
}

void BillsViewController::flurryLogCalendarMonthDidChanged(BillsCalendarView& calendar) {
    if (launchCount() < kUsageRecordMinimumLaunches) {
        return;
    }
    const auto& shown = calendar.currentMonthView()->monthDateComponents();
    const auto now = OVCalendar::cachedCurrentCalendar()->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitMonth, fnd::Date::now());
    // Counting months from year * 12 makes neighbours differ by one across a new year: December
    // 2023 is 24288 and January 2024 is 24289. The flags are only ever raised here, so one visit
    // to a past month stays on record for the screen's life.
    const int64_t month = shown.year.value_or(0) * 12 + shown.month.value_or(0);
    const int64_t current = now.year.value_or(0) * 12 + now.month.value_or(0);
    if (month < current) {
        didScrollToPastMonth_ = true;
    } else if (month > current) {
        didScrollToFutureMonth_ = true;
    }
}

void BillsViewController::flurryLogCalendarScroll() {
    // Uses the same launch minimum as the month check. Below it the flags were not collected, so
    // there would be nothing true to write.
    if (launchCount() < kUsageRecordMinimumLaunches) {
        return;
    }
    OV_LOG_DEBUG(scrollCalendarRecord(didScrollToFutureMonth_, didScrollToPastMonth_));
}

// MARK: Bar actions

void BillsViewController::addButtonClicked() {
    performSegueWithIdentifier(TransactionAddFlow::kAddSegue, nullptr);
}

void BillsViewController::searchButtonClicked() {
    beginSearchAnimation();
}

// MARK: Row actions

std::optional<bool> BillsViewController::newSwipeTableViewCellShouldBeginSwipe(NewSwipeTableViewCell& cell) {
    return swipedCellIndexPaths_.shouldBeginSwipe(cell);
}

void BillsViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    swipedCellIndexPaths_.endSwiping(cell);
}

void BillsViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    const std::function<void()>& completion) {
    // The completion is passed on to the swipe record, so an action that must wait for the row to
    // close can be handed in here.
    swipedCellIndexPaths_.close(completion, false);
}

void BillsViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    swipeTableViewCellButtonWithTypeClicked(cell, buttonType);
}

void BillsViewController::swipeTableViewCellButtonWithTypeClicked(NewSwipeTableViewCell& cell,
                                                                  int32_t buttonType) {
    // The cell is turned into its table and path, and then into a transaction, before anything
    // closes or reloads. If the row no longer has a transaction, the buttons are just closed.
    const auto found = swipedCellIndexPaths_.locate(cell);
    auto transaction = found ? itemAtIndexPath(found->second, *found->first) : nullptr;
    if (!transaction || !transactionLogic_) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    switch (buttonType) {
        case ButtonsPanelButtonTypePaid:
            // The payment is handed over as the completion of the closing, since it changes the
            // logic and may reload the list under the moving row.
            hideUtilityButtonsOfSwipedCellWithCompletion(
                connections_.guarded([this, transaction] { payTransaction(transaction); }));
            break;
        case ButtonsPanelButtonTypeLater:
            // The row stays open while the question is on screen and is closed by whichever button
            // is pressed. Deleting works the same way.
            presentRescheduleAlert(transaction);
            break;
        case ButtonsPanelButtonTypeClear: {
            // Table and path are taken before the buttons are closed, because changeCleared needs
            // them to redraw this very row.
            auto table = found->first;
            const ui::IndexPath path = found->second;
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            changeCleared(transaction, *table, path);
            break;
        }
        case ButtonsPanelButtonTypeCopy:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            copyTransaction(transaction);
            break;
        case ButtonsPanelButtonTypeDelete:
            presentDeleteAlert(transaction);
            break;
        case ButtonsPanelButtonTypeInfo:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            openTransaction(transaction);
            break;
        case ButtonsPanelButtonTypeHelp:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            showHelp();
            break;
        default:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            break;
    }
}

void BillsViewController::payTransaction(const std::shared_ptr<Transaction>& transaction) {
    // No paid date: the transaction is registered at its own date.
    if (transactionLogic_ && !transactionLogic_->markAsPaidTransaction(transaction, std::nullopt)) {
        TransactionActionSheets::presentWriteFailed(*this);
    }
}

void BillsViewController::presentRescheduleAlert(const std::shared_ptr<Transaction>& transaction) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                               ui::AlertControllerStyle::Alert);
    static constexpr const char* kTitles[] = {"ResheduleTomorrow", "Reshedule3Days", "ResheduleNextWeek"};
    // Adds one button for each entry of kRescheduleDays. The day count and the transaction are
    // copied into the action, as the loop is long over when a button is pressed.
    for (size_t i = 0; i < std::size(kRescheduleDays); ++i) {
        const int64_t days = kRescheduleDays[i];
        alert->addAction(ui::AlertAction::actionWithTitle(
            localizedText(kTitles[i]), ui::AlertActionStyle::Default,
            connections_.guarded([this, transaction, days](ui::AlertAction&) {
                hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                if (days > 0 && transactionLogic_ &&
                    !transactionLogic_->resheduleTransaction(transaction, days)) {
                    TransactionActionSheets::presentWriteFailed(*this);
                }
            })));
    }
    alert->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        connections_.guarded([this](ui::AlertAction&) { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); })));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, nullptr);
}

void BillsViewController::changeCleared(const std::shared_ptr<Transaction>& transaction,
                                        ui::TableView& table, const ui::IndexPath& indexPath) {
    // The flag is flipped on the object and the row redrawn before saving, so the change is
    // visible at once. The save then works on the object in its new state.
    transaction->setIsCleared(!transaction->isCleared());
    table.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(table);
    if (transactionLogic_) {
        transactionLogic_->saveChangeCleared(transaction);
    }
}

void BillsViewController::presentDeleteAlert(const std::shared_ptr<Transaction>& transaction) {
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                               ui::AlertControllerStyle::Alert);
    // Makes the action for one delete button. With a span, the delete is limited to those
    // occurrences of a repeating plan; without one, the plain delete is called. The row is closed
    // first, before the list can change under it.
    const auto remove = [this, transaction](std::optional<uint64_t> span) {
        return connections_.guarded([this, transaction, span](ui::AlertAction&) {
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            if (transactionLogic_) {
                if (span) {
                    transactionLogic_->deleteTransaction(transaction, *span);
                } else {
                    transactionLogic_->deleteTransaction(transaction);
                }
            }
            AttachmentLogic::clearTempAttachmentDirectory();
        });
    };
    // An occurrence of a repeating plan offers two choices: this one and those that follow, or
    // this one alone. Other transactions get a single delete button.
    if (transaction->isOccurrence()) {
        alert->addAction(ui::AlertAction::actionWithTitle(
            localizedText("DeleteFutureEnteres"), ui::AlertActionStyle::Destructive,
            remove(TransactionLogic::kSpanFollowingOccurrences)));
        alert->addAction(ui::AlertAction::actionWithTitle(localizedText("DeleteCurrentPlanButtonTitle"),
                                                          ui::AlertActionStyle::Default,
                                                          remove(TransactionLogic::kSpanThisOccurrence)));
    } else {
        alert->addAction(ui::AlertAction::actionWithTitle(localizedText("DeleteShortButtonTitle"),
                                                          ui::AlertActionStyle::Destructive,
                                                          remove(std::nullopt)));
    }
    alert->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        connections_.guarded([this](ui::AlertAction&) { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); })));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, nullptr);
}

void BillsViewController::copyTransaction(const fnd::ObjectPtr& transaction) {
    // Accepts a general object for callers that do not know the type. Anything other than a
    // transaction is ignored.
    if (auto copied = std::dynamic_pointer_cast<Transaction>(transaction)) {
        copyTransaction(copied);
    }
}

void BillsViewController::copyTransaction(const std::shared_ptr<Transaction>& transaction) {
    // The editor receives a new object, so edits do not touch the original. The copy flag must be
    // set before the segue, because prepareForSegue uses it to choose setItemEditing.
    selectedItem_ = transaction->transactionCopy();
    isCopyTransaction_ = true;
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

void BillsViewController::showHelp() {
    auto alert = ui::AlertController::alertControllerWithTitle(
        std::string("Orvane"),
        localizedText("RepeatTransactionHelp") + " " + localizedText("RepeatTransactionSettingsHelp"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localizedText("OkButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, nullptr);
}

// MARK: Previews

std::shared_ptr<ui::ViewController> BillsViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    // During a search the results table is the one under the finger. The location comes in the
    // source view's coordinates and is converted before the row is looked up. No row there means
    // no preview.
    auto table = isSearch_ ? searchTableView_ : tableView_;
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    const auto path = table->indexPathForRowAtPoint(table->convertPointFromView(location, source.get()));
    auto transaction = path ? itemAtIndexPath(*path, *table) : nullptr;
    if (!transaction) {
        return nullptr;
    }
    auto editor = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(editor)) {
        // The bare editor is used without its navigation wrapper, because
        // previewingContextCommitViewController pushes it onto this screen's own navigation stack.
        editor = navigation->topViewController();
    }
    auto editing = std::dynamic_pointer_cast<TransactionEditing>(editor);
    if (!editing) {
        return nullptr;
    }
    editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(self<BillsViewController>()));
    editing->setItem(transaction);
    if (auto shown = std::dynamic_pointer_cast<ViewController>(editor)) {
        // Marks the editor as a preview. previewingContextCommitViewController takes the mark off
        // again when the preview is opened for real.
        shown->setIsPreviewing(true);
    }
    // The preview rises from the row's rectangle less its top point.
    fnd::Rect rect = table->convertRectToView(table->rectForRowAtIndexPath(*path), source.get());
    rect.origin.y += 1;
    rect.size.height -= 1;
    context.setSourceRect(rect);
    return editor;
}

void BillsViewController::previewingContextCommitViewController(ui::PreviewingContext&,
                                                                ui::ViewController& controller) {
    // Both flags are changed before the push, so the editor is already out of preview mode when it
    // starts to appear.
    if (auto editor = dynamic_cast<ViewController*>(&controller)) {
        editor->setIsPreviewing(false);
        editor->setIsCommitFromPreviewing(true);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(controller.self<ui::ViewController>(), false);
    }
}

// MARK: Search

double BillsViewController::statusBarHeight() {
    const auto& environment = ui::Environment::current();
    if (environment.isPad()) {
        return 20;
    }
    // Taking the longer side makes the result the same in portrait and landscape: 375 by 812 gives
    // 43, and 375 by 667 gives 20. The search animations compare the result with 43, so the two
    // must change together.
    const double longSide = std::max(environment.screenSize.width, environment.screenSize.height);
    return longSide >= 812 ? 43 : 20;
}

void BillsViewController::loadSearchUI() {
    auto root = view();
    const double width = root->bounds().width();
    // The bar is built once, added to the view long enough for localizeSearchBar to lay it out and
    // set its texts, and then taken off. beginSearchAnimation puts it back when a search starts.
    searchBar_ = ui::create<ui::SearchBar>(fnd::Rect(0, 0, width, kBarHeight));
    searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(self<BillsViewController>()));
    searchBar_->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    searchBar_->setHidden(true);
    searchBar_->setShowsCancelButton(false);
    searchBar_->setAutoresizingMask(ui::Autoresizing::None);
    searchBar_->setAccessibilityIdentifier("calendarSearch.field");
    if (auto icon = cg::Image::imageNamed("search_tr")) {
        searchBar_->setImage(icon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                             ui::SearchBarIcon::Search, ui::ControlStates::Normal);
    }
    if (auto clear = cg::Image::imageNamed("CloseIcon")) {
        auto shown = clear->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Highlighted);
    }
    if (auto tint = UIColorOrvane::tintColor()) {
        searchBar_->setTintColor(*tint);
    }
    root->addSubview(searchBar_);
    localizeSearchBar();
    searchBar_->removeFromSuperview();

    const fnd::Rect list = tableView_ ? tableView_->frame() : root->bounds();
    // This frame is provisional, as startSearch sets the real one below the search bar. The table
    // is not added to the view here, and whether it has a superview later tells if results are on
    // show.
    auto results = ui::create<CustomTableView>(fnd::Rect(0, 64, list.width(), root->bounds().height()));
    results->registerCellLayout(BillsTableViewCell::kClassName, BillsTableViewCell::kReuseIdentifier);
    results->setRowHeight(tableView_ ? tableView_->rowHeight() : UITableViewOVReusableCell::defaultRowHeight());
    results->setAutoresizingMask(tableView_ ? tableView_->autoresizingMask()
                                            : ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    results->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    results->setTableFooterView(ui::create<ui::View>(fnd::Rect()));
    results->setDelegate(self<BillsViewController>());
    results->setDataSource(self<BillsViewController>());
    results->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    results->setContentInset(cg::EdgeInsets{-1, 0, 0, 0});
    results->setAccessibilityIdentifier("calendarSearch.results");
    searchTableView_ = results;
}

void BillsViewController::localizeSearchBar() {
    if (!searchBar_) {
        return;
    }
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& child : searchBar_->subviews()) {
        // The field and the Cancel button are found by type among the bar's children and
        // grandchildren, since the bar offers no direct access to them here. Views deeper than
        // that are not reached.
        std::vector<std::shared_ptr<ui::View>> level = {child};
        level.insert(level.end(), child->subviews().begin(), child->subviews().end());
        for (const auto& item : level) {
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(item)) {
                field->setTextColor(tint);
                fnd::TextAttributes attributes;
                // The placeholder uses the tint at half strength, which sets it apart from typed
                // text in the full tint.
                attributes.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
                attributes.font = field->font();
                field->setAttributedPlaceholder(fnd::AttributedString(localizedText("SearchType"), attributes));
            } else if (auto button = std::dynamic_pointer_cast<ui::Button>(item)) {
                button->setTitle(localizedText("CancelButtonTitle"), ui::ControlStates::Normal);
            }
        }
    }
    searchBar_->setNeedsLayout();
    searchBar_->layoutIfNeeded();
}

void BillsViewController::enableCancelButton(ui::View& root) {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    // Visits the whole tree below the bar, at any depth. The system bar disables its Cancel button
    // when the field loses focus, which would leave no button to end the search, so it is enabled
    // again. The disabled colour matches the tint in case it is switched off in between.
    std::function<void(ui::View&)> walk = [&](ui::View& node) {
        for (const auto& child : node.subviews()) {
            if (auto button = std::dynamic_pointer_cast<ui::Button>(child)) {
                button->setEnabled(true);
                button->setTitleColor(tint, ui::ControlStates::Disabled);
            }
            walk(*child);
        }
    };
    walk(root);
    localizeSearchBar();
}

void BillsViewController::beginSearchAnimation() {
    auto root = view();
    // Does nothing while a search is already on. isSearch_ is set right after, before any
    // animation, so a second tap on the search button is ignored.
    if (!root || !calendarView_ || !tableView_ || !searchBar_ || isSearch_) {
        return;
    }
    isSearch_ = true;
    const double S = statusBarHeight();
    const double W = ui::Environment::current().screenSize.width;
    // T is the bottom edge of the shown month plus one point, and it is where the screen is cut
    // into two pictures. With the calendar at 0 and a month 240 high, the calendar picture covers
    // 0 to 241 and the list picture starts at 241.
    const double T = calendarView_->frame().origin.y + calendarView_->currentMonthView()->frame().height() + 1;
    const double H = root->bounds().height();
    // The list goes back to the top first, so its picture starts with the first row. The pictures
    // must be taken while the real views and the navigation bar are still visible, so the hiding
    // comes later.
    tableView_->setContentOffset({0, 0});
    root->setBackgroundColor(cg::Color::clear());

    auto image = [](cg::ImagePtr picture, const fnd::Rect& frame) {
        auto shown = ui::create<ui::ImageView>(frame);
        shown->setImage(std::move(picture));
        return shown;
    };
    cg::ImagePtr statusPicture;
    cg::ImagePtr barPicture;
    if (auto tabs = tabBarController(); tabs && tabs->view()) {
        statusPicture = UIViewSnapshots::makeImageInRect(*tabs->view(), {0, 0, W, 20}, false);
    }
    auto navigation = navigationController();
    if (navigation && navigation->navigationBar()) {
        barPicture = UIViewSnapshots::makeImage(*navigation->navigationBar(), false);
    }
    statusBarImageView_ = image(statusPicture, {0, 0, W, 20});
    navigationBarImageView_ = image(barPicture, {0, S, W, kBarHeight});
    calendarImageView_ = image(UIViewSnapshots::makeImageToY(*root, float(T), false), {0, S + kBarHeight, W, T});
    // The list's picture is taken stretched to the whole view, then the list goes back.
    const fnd::Rect listFrame = tableView_->frame();
    tableView_->setFrame({listFrame.origin.x, listFrame.origin.y, listFrame.width(), H});
    tableView_->layoutIfNeeded();
    tableImageView_ = image(UIViewSnapshots::makeImageFromY(*root, float(T), false), {0, S + kBarHeight + T, W, H});
    tableView_->setFrame(listFrame);

    backgroundView_ = ui::create<ui::View>(fnd::Rect(0, 0, W, ui::Environment::current().screenSize.height));
    backgroundView_->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    searchBar_->setBackgroundImage(UIViewSnapshots::makeImageInRect(*backgroundView_, navigationBarImageView_->frame(), false),
                                   ui::BarPosition::Any, ui::BarMetrics::Default);

    root->addSubview(calendarImageView_);
    root->addSubview(tableImageView_);
    root->addSubview(statusBarImageView_);
    // This view is clear. The faded look comes from the list picture's alpha, and this view's task
    // is to catch a tap outside the field and cancel the search.
    dimmingView_ = ui::create<ui::View>(tableImageView_->frame());
    dimmingView_->setBackgroundColor(cg::Color::clear());
    dimmingView_->setAlpha(0);
    dimmingView_->setAccessibilityIdentifier("calendarSearch.dimming");
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction(connections_.guarded([this](ui::GestureRecognizer&) { cancelSearch(); }));
    dimmingView_->addGestureRecognizer(tap);
    root->addSubview(dimmingView_);
    searchBar_->setHidden(false);
    searchBar_->setFrame(navigationBarImageView_->frame());
    searchBar_->setBackgroundImage(nullptr, ui::BarPosition::Top, ui::BarMetrics::Default);
    root->addSubview(searchBar_);
    shadowLine_ = ui::create<ui::ImageView>(fnd::Rect(0, S + kBarHeight, W, 1));
    shadowLine_->setImage(UIImageOrvane::barShadowImage());
    root->addSubview(shadowLine_);
    searchBar_->setAlpha(0);
    shadowLine_->setAlpha(0);
    // Added last so it lies over the search bar. It covers the field at first and uncovers it as
    // it slides up off the screen.
    root->addSubview(navigationBarImageView_);

    if (navigation) {
        navigation->setNavigationBarHidden(true, false);
    }
    // From here on the pictures stand in for the live list and calendar, until endSearchAnimation
    // shows them again.
    tableView_->setHidden(true);
    calendarView_->setHidden(true);

    // The bottom of the search bar: status bar plus a bar of 44, so 43 + 44 = 87 or 20 + 44 = 64.
    // The calendar picture moves up until its lower edge meets this line; at a height of 241 and a
    // line of 64 it ends at y = -177.
    const double calendarBottom = S == 43 ? 87 : 64;
    ui::View::animateWithDuration(
        kSearchDuration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, calendarBottom, W, H] {
            searchBar_->setAlpha(1);
            shadowLine_->setAlpha(1);
            fnd::Rect calendar = calendarImageView_->frame();
            calendar.origin.y = calendarBottom - calendar.height();
            calendarImageView_->setFrame(calendar);
            calendarImageView_->setAlpha(0);
            tableImageView_->setFrame({0, calendarBottom, W, H});
            tableImageView_->setAlpha(kDimmedListAlpha);
            navigationBarImageView_->setFrame({0, -kBarHeight, W, kBarHeight});
            dimmingView_->setAlpha(1);
            dimmingView_->setFrame({0, calendarBottom, W, H - calendarBottom});
        }),
        connections_.guarded([this](bool) {
            // The search may have been cancelled before this animation finished. Without the check
            // the keyboard would open again and pictures needed by the closing animation would be
            // hidden.
            if (!isSearch_) {
                return;
            }
            searchBar_->becomeFirstResponder();
            calendarImageView_->setHidden(true);
            statusBarImageView_->setHidden(true);
        }));
}

// Puts the results table on screen in place of the dimmed list picture. It runs for every search,
// so the table is inserted only when it is not there yet. With the bar at 20 and 44 high, the
// table starts at 64.5.
void BillsViewController::startSearch() {
    auto root = view();
    if (!root || !searchBar_ || !searchTableView_) {
        return;
    }
    const double top = searchBar_->frame().origin.y + searchBar_->frame().height() + 0.5;
    searchTableView_->setFrame({0, top, root->bounds().width(), root->bounds().height() - top});
    if (!searchTableView_->superview()) {
        root->insertSubviewBelow(searchTableView_, searchBar_.get());
    }
    if (dimmingView_) {
        dimmingView_->setHidden(true);
    }
    if (tableImageView_) {
        tableImageView_->setHidden(true);
    }
    enableCancelButton(*searchBar_);
}

void BillsViewController::searchTransactionWithSearchText(const std::string& text) {
    startSearch();
    if (transactionLogic_) {
        // Whichever screen searched last hears the results: register before every search.
        transactionLogic_->setDelegate(std::static_pointer_cast<TransactionLogicDelegate>(
            self<BillsViewController>()));
    }
    if (searchTableView_) {
        UIViewActivity::hideEmptyLabel(*searchTableView_);
    }
    // Must come before the search is started. It sets isEmpty_ and shows the indicator, and
    // searchCompleted clears both; in the other order, results that arrive at once would be hidden
    // again.
    loadEmptyArray();
    if (transactionLogic_) {
        transactionLogic_->searchTransactions(text, true);
    }
}

void BillsViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    if (tableView_) {
        tableView_->setHidden(true);
    }
    if (!text.empty()) {
        searchTransactionWithSearchText(text);
        return;
    }
    // An emptied field returns to the dimmed list, with the search mode still on. The running
    // search is cancelled first, and then the results table comes off and the picture and the tap
    // area return.
    if (transactionLogic_) {
        transactionLogic_->cancelSearch();
    }
    searchResultItems_.clear();
    if (searchTableView_) {
        searchTableView_->reloadData();
    }
    // With no results left, this also puts the "nothing found" label on the table. That is not
    // seen, as the table is removed next, and the following search hides the label before it
    // starts.
    hideActivity();
    if (searchTableView_) {
        searchTableView_->removeFromSuperview();
    }
    if (dimmingView_) {
        dimmingView_->setHidden(false);
    }
    if (tableImageView_) {
        tableImageView_->setHidden(false);
    }
}

void BillsViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    searchTransactionWithSearchText(bar.text());
    // Giving up focus closes the keyboard and lets the system bar disable Cancel, so the button is
    // enabled straight afterwards.
    bar.resignFirstResponder();
    enableCancelButton(bar);
}

bool BillsViewController::searchBarShouldBeginEditing(ui::SearchBar&) {
    return true;
}

void BillsViewController::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    enableCancelButton(bar);
}

void BillsViewController::searchBarCancelButtonClicked(ui::SearchBar&) {
    cancelSearch();
}

void BillsViewController::loadEmptyArray() {
    // Hides the old results without deleting them: itemsInSections returns an empty list while
    // this is set.
    isEmpty_ = true;
    std::weak_ptr<BillsViewController> weakSelf = self<BillsViewController>();
    auto show = [weakSelf] {
        auto screen = weakSelf.lock();
        if (!screen || !screen->searchTableView_) {
            return;
        }
        screen->searchTableView_->reloadData();
        UIViewActivity::showSearchIndicator(*screen->searchTableView_);
    };
    // On the main thread the work is done at once, so the indicator is up before the caller starts
    // its search. From another thread it is queued and holds the screen weakly.
    if (fnd::DispatchQueue::main().isCurrent()) {
        show();
    } else {
        fnd::DispatchQueue::main().async(show);
    }
}

void BillsViewController::checkSearchByEmpty() {
    if (!searchTableView_) {
        return;
    }
    // The label needs both conditions. An empty list alone may just mean that the search has not
    // finished, and isEmpty_ tells the two apart.
    if (searchResultItems_.empty() && !isEmpty_) {
        UIViewActivity::showSearchEmptyLabel(*searchTableView_);
    } else {
        UIViewActivity::hideEmptyLabel(*searchTableView_);
    }
}

void BillsViewController::hideActivity() {
    // Must be cleared before the label check and the reload. Otherwise the label would not appear
    // and the table would still show no rows.
    isEmpty_ = false;
    if (!searchTableView_) {
        return;
    }
    UIViewActivity::hideSearchIndicator(*searchTableView_);
    checkSearchByEmpty();
    searchTableView_->reloadData();
}

void BillsViewController::searchCompleted(std::optional<TransactionList> found) {
    // A missing result is treated as an empty one, so the "nothing found" label appears in both
    // cases. The width is measured before hideActivity, because that call reloads the cells that
    // use it.
    searchResultItems_ = std::move(found).value_or(TransactionList{});
    if (!searchResultItems_.empty()) {
        // The column only widens while the screen lives.
        maxDisplyedSumInSearch_ = std::max<double>(
            maxDisplyedSumInSearch_,
            BillsTableViewCell::maxDisplayedSumForArray(
                searchResultItems_, AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction()));
    }
    hideActivity();
}

void BillsViewController::cancelSearch() {
    if (transactionLogic_) {
        // The search is stopped first, and after that the keyboard and the views are put away.
        transactionLogic_->cancelSearch();
    }
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
    endSearchAnimation();
    if (searchBar_) {
        searchBar_->setShowsCancelButton(false, true);
    }
}

void BillsViewController::endSearchAnimation() {
    auto root = view();
    if (!root || !isSearch_) {
        return;
    }
    // Cleared before the animation, so a second cancel returns early and an opening animation that
    // is still finishing does not take the focus.
    isSearch_ = false;
    const double S = statusBarHeight();
    const double W = ui::Environment::current().screenSize.width;
    const double H = root->bounds().height();
    if (auto tabs = tabBarController(); tabs && tabs->view() && statusBarImageView_) {
        // A new picture is taken because the top of the screen may have changed since the search
        // began.
        statusBarImageView_->setImage(UIViewSnapshots::makeImageInRect(*tabs->view(), {0, 0, W, 20}, false));
    }
    const bool resultsShown = searchTableView_ && searchTableView_->superview();
    // With results on show, the list picture starts fully clear and fades in while the results
    // fade out. Without them it is already visible at its dimmed strength and just brightens.
    if (resultsShown && tableImageView_) {
        tableImageView_->setAlpha(0);
    }
    for (const auto& shown : {tableImageView_, calendarImageView_, statusBarImageView_}) {
        if (shown) {
            shown->setHidden(false);
        }
    }
    // The same line as in beginSearchAnimation: 43 + 44 = 87 or 20 + 44 = 64. The calendar picture
    // comes back down to it, and the list follows below: a top of 64 and a height of 241 put the
    // list at 305.
    const double calendarTop = S == 43 ? 87 : 64;
    ui::View::animateWithDuration(
        kSearchDuration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, calendarTop, W, H, resultsShown] {
            if (navigationBarImageView_ && searchBar_) {
                navigationBarImageView_->setFrame(searchBar_->frame());
            }
            if (searchBar_) {
                searchBar_->setAlpha(0);
            }
            if (shadowLine_) {
                shadowLine_->setAlpha(0);
            }
            double listTop = calendarTop;
            if (calendarImageView_) {
                calendarImageView_->setAlpha(1);
                fnd::Rect calendar = calendarImageView_->frame();
                calendar.origin.y = calendarTop;
                calendarImageView_->setFrame(calendar);
                listTop = calendar.origin.y + calendar.height();
            }
            if (tableImageView_) {
                tableImageView_->setFrame({0, listTop, W, H});
                tableImageView_->setAlpha(1);
            }
            if (dimmingView_) {
                dimmingView_->setAlpha(0);
                if (tableImageView_) {
                    dimmingView_->setFrame(tableImageView_->frame());
                }
            }
            if (resultsShown && searchTableView_) {
                searchTableView_->setAlpha(0);
                fnd::Rect results = searchTableView_->frame();
                results.origin.y = listTop;
                searchTableView_->setFrame(results);
            }
        }),
        connections_.guarded([this](bool) {
            // The live views return when the pictures have reached their places, so the change is
            // not noticeable. The bar and the results table get their opacity back here because
            // the same objects serve the next search.
            if (auto navigation = navigationController()) {
                navigation->setNavigationBarHidden(false, false);
            }
            if (searchBar_) {
                searchBar_->removeFromSuperview();
                searchBar_->setAlpha(1);
                searchBar_->setText("");
            }
            if (searchTableView_) {
                searchTableView_->removeFromSuperview();
                searchTableView_->setAlpha(1);
            }
            for (const auto& gone : std::vector<std::shared_ptr<ui::View>>{
                     shadowLine_, navigationBarImageView_, statusBarImageView_, calendarImageView_,
                     tableImageView_, dimmingView_, backgroundView_}) {
                if (gone) {
                    gone->removeFromSuperview();
                }
            }
            if (tableView_) {
                tableView_->setHidden(false);
                // The real list may have received new data while it was hidden, as loads go on
                // during a search, so it is redrawn as it is shown.
                UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
            }
            if (calendarView_) {
                calendarView_->setHidden(false);
            }
        }));
}

void BillsViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Dragging the results closes the keyboard, by the dismiss mode set in loadSearchUI, and the
    // bar may then disable Cancel. Enabling it on each scroll step keeps the way out of the search
    // open.
    if (&scrollView == searchTableView_.get()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*searchTableView_);
        if (searchBar_) {
            enableCancelButton(*searchBar_);
        }
    }
    if (tableView_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

void BillsViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) {
    // When the list keeps rolling after the finger lifts, scrollViewDidEndDecelerating makes the
    // final pass instead.
    if (!decelerate) {
        scrollViewDidScroll(scrollView);
    }
}

void BillsViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    scrollViewDidScroll(scrollView);
}

}  // namespace orv
