// The planner's data side: loads, sections, totals, the day check and the goals hint.
#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/DayView.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

using TransactionList = MainBillsViewController::TransactionList;
using ObjectList = MainBillsViewController::ObjectList;

// Reads the ledger on a background queue and hands the results to the main queue, where they are
// kept as lists and turned into table sections. A load has two stages: loadData fetches the due,
// paid and goal rows, applyFullLoad shows them, and a second operation then computes the
// suggestions from those same rows. One serial queue carries both stages, so loadData can cancel
// what is still pending. The operations work on copies and reach the screen through main-queue
// blocks. Work asked for while the screen cannot load is kept as a flag, which viewDidAppear
// serves.
TransactionList asTransactions(const ObjectList& list) {
    TransactionList out;
    out.reserve(list.size());
    for (const auto& item : list) {
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
            out.push_back(std::move(transaction));
        }
    }
    return out;
}

// Makes a new list on each call, so a section that still points at the previous list keeps it
// intact until updateSections replaces the sections.
MainBillsViewController::ObjectListPtr asObjects(const TransactionList& list) {
    return std::make_shared<ObjectList>(list.begin(), list.end());
}

// A transaction with no date counts as time 0, so in the newest-first order of loadLists it comes
// after those dated later than 1970.
double dateOf(const Transaction& transaction) {
    return transaction.date() ? transaction.date()->timeIntervalSince1970() : 0.0;
}

// Null when the default handler is missing or of another kind; hintHidden then takes the hint as
// not hidden.
std::shared_ptr<SettingsHandler> profileSettings() {
    return std::dynamic_pointer_cast<SettingsHandler>(BaseSettingsHandler::defaultBaseSettingHandler());
}

// Holds the global operation queue for as long as it lives, so that every way out of the
// suggestions' computation lets the queue go again.
class ExecutionHold {
public:
    // The manager is kept for the release, so that the unlock reaches the same object as the lock
    // even if shared() has changed meanwhile.
    ExecutionHold() : manager_(GlobalExecutionManaging::shared()) {
        if (manager_) {
            manager_->lockExecution();
        }
    }
    ~ExecutionHold() {
        if (manager_) {
            manager_->unlockExecution();
        }
    }
    // A copy would unlock a second time for a single lock.
    ExecutionHold(const ExecutionHold&) = delete;
    ExecutionHold& operator=(const ExecutionHold&) = delete;

private:
    // May be null, and then neither the lock nor the unlock happens.
    std::shared_ptr<GlobalExecutionManaging> manager_;
};

// An operation that reaches itself through a weak holder, to look at its own cancellation.
struct SelfAwareOperation {
    // The strong pointer that keeps the operation alive until the queue takes it, since the holder
    // is weak.
    std::shared_ptr<fnd::BlockOperation> operation;
    std::shared_ptr<std::weak_ptr<fnd::BlockOperation>> holder;
};

// Wraps the work so that it is skipped when the operation was cancelled before its turn. The block
// cannot capture its own operation, which does not exist yet while the block is built, and a
// strong pointer would make the operation own itself. It captures an empty weak holder instead,
// filled right after make and before the caller can queue the operation.
template <typename Work>
SelfAwareOperation makeOperation(Work work) {
    auto holder = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto operation = fnd::BlockOperation::make([holder, work = std::move(work)]() mutable {
        std::weak_ptr<fnd::BlockOperation> self = *holder;
        auto running = self.lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The work gets the weak pointer too, to test for a cancellation between its steps and
        // again on the main queue.
        work(self);
    });
    *holder = operation;
    return {operation, holder};
}

// An operation that is already gone counts as cancelled here, which stops the reads.
bool isCancelled(const std::weak_ptr<fnd::BlockOperation>& operation) {
    auto running = operation.lock();
    return !running || running->isCancelled();
}

}  // namespace

// The observers go first, because their handlers capture the bare this. The queued operations hold
// the screen weakly, so one that is still running can end after the screen is gone; cancelling
// spares the rest of the work.
MainBillsViewController::~MainBillsViewController() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

// MARK: Collaborators

std::shared_ptr<BaseProvider> MainBillsViewController::provider() const {
    // A provider set on the screen wins while it lives. Otherwise the open profile is asked for
    // again at each call, so a switch of profile is seen at the next one; without a model
    // environment the result is null.
    if (auto set = provider_.lock()) {
        return set;
    }
    return ModelEnvironment::shared() ? ModelEnvironment::shared()->openProfileProvider() : nullptr;
}

std::shared_ptr<TransactionLogic> MainBillsViewController::transactionLogic() const {
    auto owner = provider();
    return owner ? owner->getLogic<TransactionLogic>() : nullptr;
}

// Made at first use and limited to one operation at a time, so a suggestions load waits for the
// full load queued before it instead of reading alongside it.
fnd::OperationQueue& MainBillsViewController::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// Asks without making the queue, so the answer is 0 until the first load needs one.
size_t MainBillsViewController::pendingLoads() const {
    return loadDataQueue_ ? loadDataQueue_->operationCount() : 0;
}

void MainBillsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (screenBuilt_) {
        buildScreen();
        // False, because observeProfiles below starts the first load itself when a profile is
        // open; with true that load would be started twice.
        checkDate(false);
    }
    observeProfiles();
    observeNotifications();
}

void MainBillsViewController::observeNotifications() {
    // A second pass would register each handler again and run each load twice for one
    // notification.
    if (observingNotifications_) {
        return;
    }
    observingNotifications_ = true;
    connections_.observe(
        notifications::kOVDecimalSettingsDidChangedNotification,
        [this](const fnd::Notification&) { decimalSettingsDidChangedNotificationHandler(); });
    // This setting moves the end of the due-soon window, so the rows are fetched again, while the
    // repeat count below needs only new suggestions.
    connections_.observe(AppWideSettings::kChangeNotificationDaysNotification,
                         [this](const fnd::Notification&) { loadData(); });
    connections_.observe(AppWideSettings::kChangeRepeatTransactionCountNotification,
                         [this](const fnd::Notification&) { changeRepeatTransactionCount(); });
    connections_.observe(DatabaseProvider::kRestoreBackupNotification,
                         [this](const fnd::Notification&) { restoreBackup(); });
    connections_.observe(notifications::kCheckDateNotification,
                         [this](const fnd::Notification& note) {
                             // Only the shell's own post (the object YES) asks for the check.
                             auto flag = std::dynamic_pointer_cast<fnd::Number>(note.object);
                             if (flag && flag->boolValue()) {
                                 checkDate(true);
                             }
                         });
    connections_.observe(ui::kApplicationSignificantTimeChangeNotification,
                         [this](const fnd::Notification&) { significantTimeChange(); });
}

// MARK: Loading

fnd::Date MainBillsViewController::dueSoonWindowEnd(fnd::Date today, int64_t notificationSetting) {
    // Days ahead by the setting's value: 0 gives 7, 1 gives 5, 2 gives 3 and 3 gives 1. Any other
    // value leaves 0 and ends the window today. With setting 1 on 10 March the window runs to the
    // end of 15 March.
    static constexpr int64_t kLeadDays[] = {7, 5, 3, 1};
    const fnd::Date start = OVDateBounds::startOfDay(today);
    int64_t days = 0;
    if (notificationSetting >= 0 && notificationSetting < 4) {
        days = kLeadDays[notificationSetting];
    }
    // Calendar days, so that a change of daylight saving time inside the window moves its end
    // by no hour.
    return OVDateBounds::endOfDay(
        OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitDay, days));
}

// Reads nothing of the screen: what it needs comes in as arguments, because it runs on the loading
// queue. Cancellation is tested after each fetch and after the measuring, and an empty result
// tells the caller to drop the load, so half-filled lists are not shown.
std::optional<MainBillsViewController::LoadedLists> MainBillsViewController::loadLists(
    TransactionLogic& logic, fnd::Date now, int64_t notificationSetting,
    const TransactionList& frequentShown, bool alwaysDisplayDecimals,
    const std::function<bool()>& cancelled) {
    // Without a callback the load runs to its end.
    const auto stop = [&] { return cancelled && cancelled(); };
    const fnd::Date today = OVDateBounds::startOfDay(now);
    LoadedLists loaded;
    loaded.dueSoon = logic.fetchAllFromDate(today, dueSoonWindowEnd(today, notificationSetting),
                                            TransactionLogic::kFetchOverdue);
    if (stop()) {
        return std::nullopt;
    }
    // Paid rows cover today alone, while the due rows above reach to the end of the window.
    loaded.paid = logic.fetchAllFromDate(today, OVDateBounds::endOfDay(today),
                                         TransactionLogic::kFetchRegistered);
    // Newest first; equal times by key.
    std::stable_sort(loaded.paid.begin(), loaded.paid.end(), [](const auto& a, const auto& b) {
        const double left = dateOf(*a);
        const double right = dateOf(*b);
        // The key decides between equal times, so that rows of the same moment do not trade places
        // from one load to the next.
        if (left != right) {
            return left > right;
        }
        return a->primaryKey() < b->primaryKey();
    });
    if (stop()) {
        return std::nullopt;
    }
    TransactionList all = loaded.dueSoon;
    all.insert(all.end(), loaded.paid.begin(), loaded.paid.end());
    // The suggestions on screen stay until the second stage replaces them, so their sums count in
    // the width as well.
    all.insert(all.end(), frequentShown.begin(), frequentShown.end());
    loaded.width = BillsTableViewCell::maxDisplayedSumForArray(all, alwaysDisplayDecimals);
    if (stop()) {
        return std::nullopt;
    }
    return loaded;
}

// Starts a full load, or only raises the flag while the screen cannot load. Repeated calls are
// cheap to make: each one drops what the earlier ones have not applied yet.
void MainBillsViewController::loadData() {
    if (!canLoadData()) {
        needReloadData_ = true;
        return;
    }
    auto& queue = loadDataQueue();
    // This also drops a waiting suggestions load, which is made again once the new full load is
    // applied.
    queue.cancelAllOperations();
    needReloadData_ = false;
    // The open rows belong to the main thread: forgotten here, when the load is queued.
    swipedCellIndexPaths_.clear();
    auto owner = provider();
    auto logic = transactionLogic();
    // The request is not kept when no profile is open; startDataProviderObserving loads as soon as
    // one is.
    if (!owner || !logic) {
        return;
    }
    // What the operation needs from the screen and the settings is taken now, so that it works on
    // one state even if they change while it waits.
    const TransactionList frequentShown = asTransactions(*frequentTransactions_);
    const int64_t setting = AppWideSettings::notificationSettings();
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction();
    auto goalsHook = PlannerGoals::shared();
    // Weak, so that a waiting load keeps neither a closed profile nor a closed screen alive.
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    std::weak_ptr<BaseProvider> weakProvider = owner;
    std::weak_ptr<MainBillsViewController> weakSelf = self<MainBillsViewController>();
    auto made = makeOperation([=](const std::weak_ptr<fnd::BlockOperation>& operation) {
        auto ledger = weakLogic.lock();
        if (!ledger) {
            return;
        }
        // The time is read when the operation runs, so a load that waited past midnight uses the
        // new day.
        auto lists = loadLists(*ledger, fnd::Date::now(), setting, frequentShown, decimals,
                               [operation] { return isCancelled(operation); });
        if (!lists) {
            return;
        }
        ObjectList goals;
        // Without the goals hook, or with the profile gone, the list stays empty and
        // updateSections shows the hint.
        if (goalsHook) {
            if (auto database = weakProvider.lock()) {
                goals = goalsHook->fetchUncompletedGoals(*database);
            }
        }
        if (isCancelled(operation)) {
            return;
        }
        fnd::DispatchQueue::main().async([weakSelf, operation, lists = std::move(*lists),
                                          goals = std::move(goals)]() mutable {
            auto screen = weakSelf.lock();
            // The queue may have let go of the operation by now. Unlike in isCancelled, a vanished
            // one means that the load ran to its end, so its results are applied.
            auto finished = operation.lock();
            // A load cancelled after its reads still drops its results.
            if (!screen || (finished && finished->isCancelled())) {
                return;
            }
            screen->applyFullLoad(lists, std::move(goals));
        });
    });
    queue.addOperation(made.operation);
}

// The fields are filled before reloadTableView, which builds the sections and the total from them.
// The suggestions are started last, because they are computed from the due and paid rows stored
// here.
void MainBillsViewController::applyFullLoad(const LoadedLists& loaded, ObjectList goals) {
    ++fullLoadsApplied_;
    maxDisplyedSum_ = loaded.width;
    goals_ = std::move(goals);
    planTransactions_ = asObjects(loaded.dueSoon);
    paidTransactions_ = asObjects(loaded.paid);
    reloadTableView();
    updateEmptyLabelState();
    loadFrequentTransactions();
}

// Renews only the suggestions and the common width, without fetching the other rows. It cancels
// nothing: behind a waiting full load it takes its turn, and that load starts another pass when
// applied.
void MainBillsViewController::loadFrequentTransactions() {
    // The flag and the lists the computation needs are taken here, on the main thread.
    needReloadFrequentTransactions_ = false;
    auto logic = transactionLogic();
    if (!logic) {
        return;
    }
    const TransactionList plan = asTransactions(*planTransactions_);
    const TransactionList paid = asTransactions(*paidTransactions_);
    const bool decimals = AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction();
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    std::weak_ptr<MainBillsViewController> weakSelf = self<MainBillsViewController>();
    auto made = makeOperation([=](const std::weak_ptr<fnd::BlockOperation>& operation) {
        auto ledger = weakLogic.lock();
        if (!ledger) {
            return;
        }
        auto loaded = loadSuggestions(*ledger, plan, paid, decimals);
        fnd::DispatchQueue::main().async(
            [weakSelf, operation, frequent = std::move(loaded.frequent), width = loaded.width]() mutable {
                auto screen = weakSelf.lock();
                auto finished = operation.lock();
                if (!screen || (finished && finished->isCancelled())) {
                    return;
                }
                screen->applyFrequentLoad(std::move(frequent), width);
            });
    });
    loadDataQueue().addOperation(made.operation);
}

// The hold lasts until the return, over both the query and the measuring. The width is taken over
// all three lists because their rows share it: one long suggested sum widens the due and paid rows
// too.
MainBillsViewController::LoadedSuggestions MainBillsViewController::loadSuggestions(
    TransactionLogic& logic, const TransactionList& plan, const TransactionList& paid,
    bool alwaysDisplayDecimals) {
    ExecutionHold hold;
    LoadedSuggestions loaded;
    loaded.frequent = logic.frequentTransactionsExeptPlan(plan);
    TransactionList all = plan;
    all.insert(all.end(), paid.begin(), paid.end());
    all.insert(all.end(), loaded.frequent.begin(), loaded.frequent.end());
    loaded.width = BillsTableViewCell::maxDisplayedSumForArray(all, alwaysDisplayDecimals);
    return loaded;
}

// The day's counts are recorded after this second stage, so a load cancelled before its
// suggestions arrive records nothing.
void MainBillsViewController::applyFrequentLoad(TransactionList frequent, double width) {
    maxDisplyedSum_ = width;
    frequentTransactions_ = asObjects(frequent);
    reloadTableView();
    updateEmptyLabelState();
    flurryLogTodayStatistics();
}

// A waiting full load ends with the suggestions anyway, so the smaller flag is raised only when no
// full load is waiting.
void MainBillsViewController::changeRepeatTransactionCount() {
    if (canLoadData()) {
        loadFrequentTransactions();
    } else if (!needReloadData_) {
        needReloadFrequentTransactions_ = true;
    }
}

// While the screen can load, the old rows stay until the new ones arrive. Otherwise they are
// cleared at once, and the closing loadData only raises its flag.
void MainBillsViewController::restoreBackup() {
    if (!canLoadData()) {
        if (loadDataQueue_) {
            // A load begun before the restore could otherwise bring the old rows back, since
            // loadData returns before its own cancelling here.
            loadDataQueue_->cancelAllOperations();
        }
        // Empty lists and not null pointers: loadData and updateTotal dereference these fields
        // without a test.
        planTransactions_ = std::make_shared<ObjectList>();
        paidTransactions_ = std::make_shared<ObjectList>();
        frequentTransactions_ = std::make_shared<ObjectList>();
        updateSections();
        if (auto table = tableView()) {
            table->reloadData();
            UIViewActivity::hideEmptyLabel(*table);
        }
    }
    loadData();
}

void MainBillsViewController::decimalSettingsDidChangedNotificationHandler() {
    loadData();
}

void MainBillsViewController::categoriesUpdates() {
    reloadTableView();
}

// Leaves the logics followed so far and joins those of the open profile, so it can be called again
// after each switch. It ends in a load, because the rows shown may belong to the former profile.
void MainBillsViewController::startDataProviderObserving() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    auto me = self<MainBillsViewController>();
    for (const auto& logic : observedLogics_) {
        // Held weakly: the logic of a closed profile may be gone, and then there is nothing to
        // leave.
        if (auto observed = logic.lock()) {
            observed->removeTarget(me);
        }
    }
    observedLogics_.clear();
    const auto observe = [&](const std::shared_ptr<BaseLogic>& logic, std::function<void()> handler) {
        if (!logic) {
            return;
        }
        logic->addTarget(me, connections_.guarded(std::move(handler)));
        observedLogics_.push_back(logic);
    };
    // Only transactions and goals change which rows exist and so need a fetch; categories and
    // balances redraw the rows already loaded.
    observe(owner->getLogic<TransactionLogic>(), [this] { loadData(); });
    observe(owner->getLogic<CategoryLogic>(), [this] { categoriesUpdates(); });
    observe(owner->getLogic<BalanceLogic>(), [this] { reloadTableView(); });
    observe(owner->getLogic<CurrencyLogic>(), [this] { updateTotal(); });
    if (auto goals = PlannerGoals::shared()) {
        observe(goals->goalLogic(*owner), [this] { loadData(); });
    }
    loadData();
}

// MARK: Sections

void MainBillsViewController::reloadTableView() {
    // Sections and total are renewed even when the table cannot be redrawn yet, so that later
    // reads find them current. The redraw itself waits for viewDidAppear.
    updateSections();
    updateTotal();
    if (!canLoadDataStrong()) {
        setNeedReloadInterface(true);
        return;
    }
    setNeedReloadInterface(false);
    auto table = tableView();
    if (!table) {
        return;
    }
    UITableViewOVReusableCell::reloadDataAndCheckOpened(*table);
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    // After the reload, because the hidden hint's inset is measured from the frame of its cell.
    updateTableViewContentInsets();
    updateTotalFooterView();
}

// The goals section comes first, with real goals or the single hint row; the other lists get a
// section only when they have rows. With no goals, two due rows, no suggestions and one paid row,
// section 0 is the hint, 1 is due soon and 2 is paid.
void MainBillsViewController::updateSections() {
    std::vector<uint64_t> types;
    std::vector<ObjectListPtr> rows;
    types.push_back(kSectionGoals);
    if (!goals_.empty()) {
        rows.push_back(std::make_shared<ObjectList>(goals_));
    } else {
        // Made once and reused, so the localize handler in buildScreen can change its texts in
        // place.
        if (!goalsSectionHintViewModel_) {
            std::weak_ptr<MainBillsViewController> weakSelf = self<MainBillsViewController>();
            goalsSectionHintViewModel_ = std::make_shared<GoalsSectionHintViewModel>(
                localizedText("GoalDescriptionShort"), localizedText("WdigetNoGoalsText"),
                [weakSelf] {
                    // The screen owns the hint, so a strong pointer in the hint's action would
                    // keep both alive for good.
                    if (auto screen = weakSelf.lock()) {
                        screen->addNewGoal();
                    }
                });
        }
        rows.push_back(std::make_shared<ObjectList>(ObjectList{goalsSectionHintViewModel_}));
    }
    const std::pair<uint64_t, const ObjectListPtr*> lists[] = {
        {kSectionDueSoon, &planTransactions_},
        {kSectionFrequent, &frequentTransactions_},
        {kSectionPaid, &paidTransactions_}};
    for (const auto& [type, list] : lists) {
        if (*list && !(*list)->empty()) {
            types.push_back(type);
            rows.push_back(*list);
        }
    }
    // Both vectors are replaced together and have the same length, because typeOfSection and
    // itemsInSection look up the same section number in them.
    sectionTypes_ = std::move(types);
    sectionsData_ = std::move(rows);
}

MainBillsViewController::ObjectListPtr MainBillsViewController::itemsInSection(
    int64_t section) const {
    // Out of range gives null, and itemAtIndexPath does the same for a row, so callers must test
    // the result.
    if (section < 0 || size_t(section) >= sectionsData_.size()) {
        return nullptr;
    }
    return sectionsData_[size_t(section)];
}

fnd::ObjectPtr MainBillsViewController::itemAtIndexPath(const ui::IndexPath& indexPath) const {
    auto items = itemsInSection(indexPath.section);
    if (!items || indexPath.row < 0 || size_t(indexPath.row) >= items->size()) {
        return nullptr;
    }
    return (*items)[size_t(indexPath.row)];
}

uint64_t MainBillsViewController::typeOfSection(int64_t section) const {
    if (section < 0 || size_t(section) >= sectionTypes_.size()) {
        return 0;
    }
    return sectionTypes_[size_t(section)];
}

std::optional<std::string> MainBillsViewController::titleForHeaderInSection(
    int64_t section) const {
    const char* key = nullptr;
    switch (typeOfSection(section)) {
        case kSectionGoals:
            key = "GoalsTitle";
            break;
        case kSectionDueSoon:
            key = "DuesoonTitle";
            break;
        case kSectionFrequent:
            key = "FrequentTitle";
            break;
        case kSectionPaid:
            key = "PaidTitle";
            break;
        default:
            return std::nullopt;
    }
    return fnd::UnicodeString::uppercase(localizedText(key));
}

// MARK: Totals and the empty label

void MainBillsViewController::updateTotal() {
    // The paid rows alone make the total; due and suggested ones stay out of it.
    total_ = TransactionLogic::calculateTotalForTransactions(asTransactions(*paidTransactions_));
}

void MainBillsViewController::updateTotalFooterView() {
    auto table = tableView();
    if (!table) {
        return;
    }
    // Taken off first, so that an empty total or a missing reuse view does not leave the old sum
    // on screen.
    table->setTableFooterView(nullptr);
    if (total_.empty()) {
        return;
    }
    auto footer = std::dynamic_pointer_cast<BillsSectionFooterView>(
        table->dequeueReusableHeaderFooterViewWithIdentifier(BillsSectionFooterView::kReuseIdentifier));
    if (!footer) {
        return;
    }
    footer->setSeparatorInset(table->separatorInset());
    footer->configureWithTotal(total_);
    // The footer keeps its own height and takes the table's width. It is framed before it is
    // attached, because a table view reads the footer's height from its frame.
    footer->setFrame({0, 0, table->bounds().size.width, footer->frame().size.height});
    table->setTableFooterView(footer);
}

void MainBillsViewController::updateEmptyLabelState() {
    auto table = tableView();
    if (!table) {
        return;
    }
    // The goals hint counts as a row, so the label is hidden once updateSections has run and shows
    // only while there are no sections.
    const bool anyRows = std::any_of(sectionsData_.begin(), sectionsData_.end(),
                                     [](const ObjectListPtr& rows) { return rows && !rows->empty(); });
    if (anyRows) {
        UIViewActivity::hideEmptyLabel(*table);
        return;
    }
    auto label = UIViewActivity::emptyLabel(*table);
    label->setText(localizedText("TodayViewEmtyText"));
    label->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5));
    UIViewActivity::showEmptyLabelOnTop(*table);
}

// MARK: Today

void MainBillsViewController::checkDate(bool reload) {
    const fnd::Date today = OVDateBounds::today();
    // The same day ends here, so the callers can repeat the check freely; only a new day sets the
    // tile and starts a load.
    if (todayDate_ && *todayDate_ == today) {
        return;
    }
    todayDate_ = today;
    if (auto tile = todayView()) {
        tile->setDate(today);
    }
    if (reload && provider()) {
        loadData();
    }
}

void MainBillsViewController::significantTimeChange() {
    checkDate(true);
}

void MainBillsViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Goes first, because a new day starts a full load that clears needReloadData_, and the next
    // test then starts no second one.
    checkDate(true);
    if (needReloadData_) {
        loadData();
    } else if (needReloadInterface()) {
        reloadTableView();
    }
    if (needReloadFrequentTransactions_) {
        loadFrequentTransactions();
    }
}

// MARK: The goals hint

bool MainBillsViewController::hintHidden() const {
    auto settings = profileSettings();
    return settings && settings->isGoalsSectionHintHidden();
}

// Hides the hint without removing its row: a negative top inset as large as the cell's lower edge
// moves the section's header and row out of sight. If the cell starts at 40 and is 60 high, the
// edge is at 100 and the inset is -100.
void MainBillsViewController::updateTableViewContentInsets() {
    auto table = tableView();
    if (!provider() || !table) {
        return;
    }
    // Starts from the present insets, so the bottom margin set in configureTableView stays.
    cg::EdgeInsets insets = table->contentInset();
    const bool hintShownAlone =
        goals_.empty() && !sectionTypes_.empty() && sectionTypes_.front() == kSectionGoals;
    if (hintShownAlone && hintHidden()) {
        auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, 0});
        const double bottom = cell ? cell->frame().origin.y + cell->frame().size.height : 0;
        // A row that is off screen or not laid out gives nothing to measure, so the inset stays as
        // it is.
        if (!cell || bottom == 0) {
            return;
        }
        insets.top = -bottom;
    } else {
        insets.top = 0;
    }
    table->setContentInset(insets);
}

// Brings the hidden hint back after a long enough pull. With a top inset of -100 the list rests at
// offset 100; if the drag ends at the ceiling of 100 times kHintPullFraction or below, the hint
// returns, and above that it stays hidden.
void MainBillsViewController::updateGoalsSectionHintHidden() {
    auto table = tableView();
    if (!table || !hintHidden()) {
        return;
    }
    const double top = table->contentInset().top;
    if (top == 0 || table->contentOffset().y > std::ceil(std::fabs(top) * kHintPullFraction)) {
        return;
    }
    // Stored before the insets are computed, since they depend on it: the top becomes 0 and the
    // list then scrolls to offset 0.
    if (auto settings = profileSettings()) {
        settings->setGoalsSectionHintHidden(false);
    }
    updateTableViewContentInsets();
    table->setContentOffset({table->contentOffset().x, -table->contentInset().top}, true);
}

void MainBillsViewController::hideGoalsSectionHint() {
    if (auto badges = BadgeManager::sharedManager()) {
        badges->userDidInteractWithGoals();
    }
    if (auto settings = profileSettings()) {
        settings->setGoalsSectionHintHidden(true);
    }
    updateTableViewContentInsets();
}

// A list let go in motion has not reached its final offset, so the test is left to
// scrollViewDidEndDecelerating.
void MainBillsViewController::scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) {
    if (!decelerate) {
        updateGoalsSectionHintHidden();
    }
}

void MainBillsViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    updateGoalsSectionHintHidden();
}

}  // namespace orv
