/*
 * Shows the transactions of an account, of a category over a period, or of a report item in a
 * table with swipe buttons. Ledger changes lead to loadData and a report source's finish call to
 * reloadData; both copy their inputs and give a closure to runLoad, which runs it on a
 * one-at-a-time queue and hands the result to apply on the main queue. Swipe buttons act through
 * TransactionLogic. Editing goes through segues that read selectedItem_ and the copy and add
 * flags, so these must be set before a segue is performed. saveTransaction_ keeps the earlier
 * state for the opener's callback.
 */
#include "app/kit/ledger/lists/TransactionsListViewController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using TransactionList = std::vector<std::shared_ptr<Transaction>>;

// The base list stores plain objects, so a load's rows are widened here and itemAtIndexPath casts
// them back. The pointers are shared; no transaction is copied.
std::vector<std::shared_ptr<fnd::Object>> asObjects(const TransactionList& list) {
    return {list.begin(), list.end()};
}

// A line counts as categorised only with a key that is present and not empty. A null line answers
// false too, so a caller that wants to change the line has to test for null itself.
bool lineHasCategory(const std::shared_ptr<SplitTransaction>& line) {
    return line && line->categoryPrimaryKey() && !line->categoryPrimaryKey()->empty();
}

// The controller a segue shows: the top of a navigation controller, else itself.
std::shared_ptr<ui::ViewController> shownController(ui::StoryboardSegue& segue) {
    // The callers cast the result to an editor, an add flow or a picker, so a wrapping navigation
    // controller is looked through here first.
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// A new controller of the identifier, unwrapped from its navigation controller.
std::shared_ptr<ui::ViewController> instantiateShown(const std::string& identifier) {
    // Only the top controller is returned and the wrapper made with it is dropped, because the
    // callers push the controller on a navigation stack that already exists.
    auto made = ControllerRegistry::instantiate(identifier);
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        return navigation->topViewController();
    }
    return made;
}

// The width and height the editor asks for when it is opened from a preview action.
constexpr double kPreviewEditorWidth = 540;
constexpr double kPreviewEditorHeight = 620;

}  // namespace

// What one load hands to the main queue.
struct TransactionsListViewController::Loaded {
    // Filled on the load queue and read on the main queue: a load writes its results here, and the
    // screen's own fields change only in apply.
    TransactionList rows;
    // Width of the widest amount text. Rows get it through maxDisplyedSum_, so their amounts share
    // one column.
    double width = 0;
    // The width replaces the column's instead of only widening it.
    bool widthMayShrink = false;
    // Null leaves the screen's category_ as it was.
    std::shared_ptr<Categories> category;
    // Set by the loads that go with an activity indicator, those of accounts and report items. The
    // budget load shows none and leaves this false.
    bool hideIndicator = false;
};

// Callbacks made with connections_.guarded capture a bare `this`, so they are disconnected before
// anything else is torn down. Loads are then cancelled; one that is already running holds the
// screen weakly and finds it gone when its result reaches the main queue.
TransactionsListViewController::~TransactionsListViewController() {
    connections_.disconnect();
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    // The logic holds its observers weakly: this screen's goes with it.
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
}

// MARK: Configuration

void TransactionsListViewController::setDataSource(std::shared_ptr<ReportItemSource> source) {
    // The old source lets go of the screen before the new one takes it, so two sources never
    // report here at once.
    if (dataSource_) {
        dataSource_->removeTarget(this);
    }
    dataSource_ = std::move(source);
    // addTarget may answer at once, so reloadData can run before this call returns. dataSource_
    // has to be assigned by then because reloadData reads it, and rootItemPath_ should be set
    // beforehand because the path is copied when the load starts.
    if (dataSource_) {
        dataSource_->addTarget(self<TransactionsListViewController>());
    }
}

// Null for a row outside the list and for an object that is not a transaction: with three rows, 0
// to 2 answer while -1 and 3 give null. The section is not looked at, since the table has one.
// Callers must test the result, as a path can be older than the last reload.
std::shared_ptr<Transaction> TransactionsListViewController::itemAtIndexPath(
    const ui::IndexPath& indexPath) const {
    const auto& rows = dataArray();
    if (indexPath.row < 0 || size_t(indexPath.row) >= rows.size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Transaction>(rows[size_t(indexPath.row)]);
}

// Made on first use. Running one operation at a time keeps an older load from finishing after a
// newer one and putting its rows back.
fnd::OperationQueue& TransactionsListViewController::loadDataQueue() {
    if (!loadDataQueue_) {
        loadDataQueue_ = fnd::OperationQueue::make(kClassName);
        loadDataQueue_->setMaxConcurrentOperationCount(1);
    }
    return *loadDataQueue_;
}

// Serial, and separate from the load queue: category saves run one after another, and the
// cancelAllOperations in runLoad cannot drop a save that is still waiting.
fnd::DispatchQueue& TransactionsListViewController::saveQueue() {
    if (!saveQueue_) {
        saveQueue_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".save");
    }
    return *saveQueue_;
}

// Asks the queue only if there is one, so reading the count does not create it. Before the first
// load the answer is 0.
size_t TransactionsListViewController::pendingLoads() const {
    return loadDataQueue_ ? loadDataQueue_->operationCount() : 0;
}

// MARK: Screen

void TransactionsListViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    auto table = tableView();
    auto navigation = navigationController();
    // The table's pan waits for the navigation's pop gesture to fail, so a back swipe that starts
    // over the list is not taken for a scroll. With a navigation delegate that is no
    // PopGestureSource the pan stays as it is.
    if (table && navigation) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate())) {
            if (pop->popRecognizer()) {
                table->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
            }
        }
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    setTitle(localizedText("TransactionsPageTitle"));
    openRows_.setTables({table});
    // openRows_ is part of the screen and keeps this handler, so a strong pointer in it would keep
    // the screen alive for good.
    std::weak_ptr<TransactionsListViewController> weakSelf = self<TransactionsListViewController>();
    openRows_.setReconfigure(
        [weakSelf](BillsTableViewCell& cell, ui::TableView& shown, const ui::IndexPath& path) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            screen->configureCell(cell, path);
            UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(shown);
        });
    if (table) {
        table->setDataSource(self<TransactionsListViewController>());
        table->setDelegate(self<TransactionsListViewController>());
        table->setSeparatorInset(cg::EdgeInsets{0, 15, 0, 15});
        table->setContentInset(cg::EdgeInsets{5, 0, 0, 0});
        table->setScrollIndicatorInsets(cg::EdgeInsets{5, 0, 0, 0});
        table->setRowHeight(kRowHeight);
        // tableViewCellForRowAtIndexPath dequeues by this same identifier, so the two have to
        // change together.
        table->registerCellLayout(BillsTableViewCell::kClassName, kCellIdentifier);
        table->setAccessibilityIdentifier("transactionsList.table");
    }
    // A logic that is already there is kept; otherwise the open profile supplies one. With
    // neither, nothing is loaded from the ledger and the swipe buttons only close their row.
    if (!logic_.lock()) {
        if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
            logic_ = provider->getLogic<TransactionLogic>();
        }
    }
    if (auto logic = logic_.lock()) {
        // The target is added before the first load, so a ledger change that falls between the two
        // still brings a reload. observing_ remembers this for stopObserving. With a report source
        // set, loadData returns without doing anything.
        logic->addTarget(self<TransactionsListViewController>(),
                         connections_.guarded([this] { loadData(); }));
        observing_ = true;
        loadData();
    }
    // A list outside a navigation controller, or at the root of one, has nothing to go back to. In
    // a stack of an overview and this list, the front controller is the overview, so first is
    // false and the back button is set.
    const bool first = !navigation || navigation->viewControllers().empty() ||
                       navigation->viewControllers().front().get() == this;
    if (!first) {
        navigationItem()->setLeftBarButtonItem(UIViewControllerOrvane::customBackNavigationItem(
            *this, connections_.guarded([this] { backButtonClick(); })));
    }
    // On a pad this can replace the button set above. In the split screen the close button takes
    // the left place even on a pushed list; elsewhere a root list starts with none, and
    // viewDidLayoutSubviews decides by size class.
    if (ui::Environment::current().isPad()) {
        auto environment = UIKitEnvironment::shared();
        if (environment && environment->showOnSplitScreen()) {
            auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                          ui::BarButtonItemStyle::Plain);
            close->setAccessibilityIdentifier("transactionsList.close");
            close->setAction(connections_.guarded([this](ui::BarButtonItem&) { cancelButtonClick(); }));
            navigationItem()->setLeftBarButtonItem(close);
        } else if (first) {
            navigationItem()->setLeftBarButtonItem(nullptr);
        }
    }
}

void TransactionsListViewController::viewDidLayoutSubviews() {
    BaseListViewController::viewDidLayoutSubviews();
    if (!ui::Environment::current().isPad()) {
        return;
    }
    // The split screen's close button and a pushed list's back button are the only ways this
    // list runs closeHandler: the layout leaves them.
    auto environment = UIKitEnvironment::shared();
    if (environment && environment->showOnSplitScreen()) {
        return;
    }
    auto navigation = navigationController();
    if (navigation && !navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() != this) {
        return;
    }
    // The size class is read on each layout pass, so a rotation or a resized window is taken into
    // account.
    createLeftBarButtonItemIfNeededForHorizontalSizeClass(traitCollection().horizontalSizeClass);
}

// Ends both ways in which reloads reach the list. It can be called again: observing_ lets the
// ledger part run once, and dataSource_ is empty after its removal. The rows already loaded stay.
void TransactionsListViewController::stopObserving() {
    if (auto logic = logic_.lock(); logic && observing_) {
        logic->removeTarget(self<TransactionsListViewController>());
    }
    observing_ = false;
    if (dataSource_) {
        dataSource_->removeTarget(this);
        dataSource_.reset();
    }
}

void TransactionsListViewController::viewDidDisappear(bool animated) {
    BaseListViewController::viewDidDisappear(animated);
    auto navigation = navigationController();
    // A list covered by a pushed editor is still in the stack and must go on observing, or it
    // would miss what the editor saves. After a pop, or without a navigation controller, it is not
    // found and observing ends.
    const bool stillStacked =
        navigation && std::any_of(navigation->viewControllers().begin(),
                                  navigation->viewControllers().end(),
                                  [this](const auto& controller) { return controller.get() == this; });
    if (!stillStacked) {
        stopObserving();
    }
}

void TransactionsListViewController::applyTheme() {
    BaseListViewController::applyTheme();
    if (auto table = tableView()) {
        // Makes the table ask for its cells again, so they are configured under the new theme.
        table->reloadData();
    }
}

// MARK: Loading

void TransactionsListViewController::runLoad(std::function<std::shared_ptr<Loaded>()> load) {
    // All loads of the screen pass through here. Waiting and running ones are cancelled first; the
    // new one then checks its own cancellation twice, before the work and on the main queue before
    // its result is applied. The load closure runs on the load queue, so it must bring copies of
    // what it needs and not read the screen's fields.
    auto& queue = loadDataQueue();
    queue.cancelAllOperations();
    // The operation looks at its own cancellation: it reaches itself through a weak holder.
    auto holder = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    // Weak, so that a slow load does not keep a closed screen alive.
    std::weak_ptr<TransactionsListViewController> weakSelf = self<TransactionsListViewController>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, load = std::move(load)] {
        std::weak_ptr<fnd::BlockOperation> weakOperation = *holder;
        auto running = weakOperation.lock();
        // The holder is filled after the operation is made but before it is queued, so it is set
        // by the time this runs. An operation cancelled while waiting ends here without doing the
        // work.
        if (!running || running->isCancelled()) {
            return;
        }
        auto loaded = load();
        // A null result means that the ledger's logic had gone when the load ran. Nothing is
        // applied and the rows on screen stay.
        if (!loaded) {
            return;
        }
        fnd::DispatchQueue::main().async([weakOperation, weakSelf, loaded] {
            auto screen = weakSelf.lock();
            auto finished = weakOperation.lock();
            // A load cancelled by a newer one drops its result.
            if (!screen || (finished && finished->isCancelled())) {
                return;
            }
            screen->apply(*loaded);
        });
    });
    *holder = operation;
    queue.addOperation(operation);
}

// Runs on the main queue. Rows, width and category are all set before reloadView, because the
// table reads them back while it configures its cells.
void TransactionsListViewController::apply(const Loaded& loaded) {
    setDataArray(asObjects(loaded.rows));
    // With a column of 80 and a load that measures 60, the column stays at 80, so the amounts do
    // not shift when a wide row goes. A load with widthMayShrink set makes it 60.
    maxDisplyedSum_ = loaded.widthMayShrink ? loaded.width : std::max(maxDisplyedSum_, loaded.width);
    if (loaded.category) {
        category_ = loaded.category;
    }
    // Rows held open belong to the old list; after the change the same index path can mean another
    // transaction.
    openRows_.clear();
    reloadView();
    // viewIfLoaded does not force the view to load: a report source can deliver before the screen
    // is shown.
    if (auto shown = viewIfLoaded(); shown && loaded.hideIndicator) {
        UIViewActivity::hideActivityIndicator(*shown);
    }
}

// Measures the formatted texts and does not just take the largest sum, since the widest text can
// belong to a smaller one: -1,000.00 may be wider than 5,000.00. Null entries are skipped, and an
// empty list gives 0.
double TransactionsListViewController::widestAmount(const TransactionList& rows) {
    const auto measurer = fnd::TextMeasurer::shared();
    const fnd::Font font = BillsTableViewCell::transactionAmountFont();
    // Equal texts measure alike: each is measured once per load.
    std::map<std::string, double> widths;
    double widest = 0;
    for (const auto& transaction : rows) {
        if (!transaction) {
            continue;
        }
        // Kept in a local because the formatter receives a bare pointer to it.
        const auto currency = transaction->currency();
        const std::string text = CurrencyFormatter::stringFromDouble(transaction->sum(), currency.get());
        auto found = widths.find(text);
        if (found == widths.end()) {
            found = widths.emplace(text, measurer->widthOfString(text, font)).first;
        }
        widest = std::max(widest, found->second);
    }
    return widest;
}

// The budget list as it is shown, fetched and then ordered. It works on its arguments alone, so
// the load queue can run it without the screen.
TransactionList TransactionsListViewController::budgetTransactions(
    TransactionLogic& logic, const std::shared_ptr<Categories>& category, fnd::Date from,
    fnd::Date to) {
    TransactionList rows = fetchBudgetTransactions(logic, category, from, to);
    orderBudgetTransactions(rows);
    return rows;
}

TransactionList TransactionsListViewController::fetchBudgetTransactions(
    TransactionLogic& logic, const std::shared_ptr<Categories>& category, fnd::Date from,
    fnd::Date to) {
    if (!category) {
        return {};
    }
    // Both sets are needed, because the list shows planned transactions above the registered ones.
    const uint64_t options = TransactionLogic::kFetchRegistered | TransactionLogic::kFetchPlanned;
    TransactionList rows;
    if (category->forUncategorized()) {
        // The pseudo-category holds the incomes or expenses of its flow that no line of which
        // carries a category.
        for (auto& transaction : logic.fetchAllFromDate(from, to, options)) {
            const int32_t kind = transaction->transactionTypeIdentifier();
            const auto& lines = transaction->splitArray();
            // A split with one line in Food and one without a category is left out, since a line
            // has a category. A transaction with no lines at all is kept, because none_of is true
            // for an empty range. Asset and liability kinds fail the first test.
            if ((kind == Transaction::kExpense || kind == Transaction::kIncome) &&
                transaction->isIncome() == category->isIncome() &&
                std::none_of(lines.begin(), lines.end(), lineHasCategory)) {
                rows.push_back(std::move(transaction));
            }
        }
    } else {
        // For an ordinary category the logic is given the category and does the matching.
        rows = logic.fetchAllFromDate(from, to, options, category);
    }
    return rows;
}

void TransactionsListViewController::orderBudgetTransactions(TransactionList& rows) {
    // Planned ones first, from the earliest; then the others, from the latest.
    const auto date = [](const std::shared_ptr<Transaction>& t) {
        // A missing date counts as the start of 1970. Next to later dates, an undated planned row
        // therefore comes first among the planned ones, and an undated registered row comes last.
        return t->date() ? t->date()->timeIntervalSince1970() : 0.0;
    };
    // Planned 9 May and 5 May with registered 2 May and 4 May come out as planned 5, planned 9,
    // registered 4, registered 2. The key settles equal dates, so such rows keep one order from
    // load to load whatever the fetch returned. Both rows are dereferenced, so the list must hold
    // no null.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        if (a->isPlanned() != b->isPlanned()) {
            return a->isPlanned();
        }
        if (date(a) != date(b)) {
            return a->isPlanned() ? date(a) < date(b) : date(a) > date(b);
        }
        return a->primaryKey() < b->primaryKey();
    });
}

// Loads from the ledger, for an account if there is one, else for a category and its period. With
// a report source it does nothing, because the rows then come through reloadData. It is also the
// callback for ledger changes, so it can run many times while the list is open.
void TransactionsListViewController::loadData() {
    auto logic = logic_.lock();
    if (dataSource_ || !logic) {
        return;
    }
    if (cashFlow_) {
        // View work belongs on the main queue, so the indicator is shown there; apply hides it
        // again because this load sets hideIndicator. The weak pointer lets the view go in the
        // meantime.
        if (auto shownView = viewIfLoaded()) {
            std::weak_ptr<ui::View> weakView = shownView;
            fnd::DispatchQueue::main().async([weakView] {
                if (auto shown = weakView.lock()) {
                    UIViewActivity::showActivityIndicatorOnCenter(*shown);
                }
            });
        }
        auto account = cashFlow_;
        std::weak_ptr<TransactionLogic> weakLogic = logic;
        // The logic is held weakly while the load waits and locked only while it runs, so waiting
        // work does not keep it alive.
        runLoad([weakLogic, account] {
            auto owner = weakLogic.lock();
            if (!owner) {
                return std::shared_ptr<Loaded>();
            }
            auto loaded = std::make_shared<Loaded>();
            loaded->rows =
                owner->getTransactionArrayByBalance(account, std::nullopt, std::nullopt, false);
            loaded->width = widestAmount(loaded->rows);
            loaded->hideIndicator = true;
            return loaded;
        });
        return;
    }
    // A category list needs both the category and a period with a start. Until then the screen
    // keeps what it shows.
    if (!category_ || !period_ || !period_->startDate()) {
        return;
    }
    const fnd::Date from = *period_->startDate();
    // A period without an end is loaded with its start as both bounds.
    const fnd::Date to = period_->endDate().value_or(from);
    auto category = category_;
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    runLoad([weakLogic, category, from, to] {
        auto owner = weakLogic.lock();
        if (!owner) {
            return std::shared_ptr<Loaded>();
        }
        auto loaded = std::make_shared<Loaded>();
        loaded->rows = budgetTransactions(*owner, category, from, to);
        loaded->width = widestAmount(loaded->rows);
        return loaded;
    });
}

// The report counterpart of loadData, run when the source has finished. The rows are the item's
// own transactions in the order the item holds them; nothing is fetched or sorted here.
void TransactionsListViewController::reloadData() {
    auto source = dataSource_;
    if (!source) {
        return;
    }
    // Copied now, so the load does not read the screen's fields from its own queue.
    const auto path = rootItemPath_;
    const bool decimals = alwaysDisplayDecimalFractionPart_;
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    std::weak_ptr<BaseProvider> weakProvider = provider;
    runLoad([source, path, decimals, weakProvider] {
        auto loaded = std::make_shared<Loaded>();
        // Each report load sets the column's width outright, also to a smaller one.
        loaded->widthMayShrink = true;
        loaded->hideIndicator = true;
        auto item = source->reportItemForItemPath(path);
        // A path that leads to no item empties the list, sets the width to 0 and hides the
        // indicator, while category_ stays as it was.
        if (!item) {
            return loaded;
        }
        auto owner = weakProvider.lock();
        auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
        if (categories && !item->primaryKey.empty()) {
            loaded->category = categories->getCategory(item->primaryKey);
        }
        // An item without a key, or with a key that finds no category, takes the uncategorised
        // category of its side. Without an open profile the category stays null, and apply keeps
        // the one it had.
        if (!loaded->category && categories) {
            loaded->category = categories->unCategorizedCategory(
                item->isIncome ? Categories::kIncome : Categories::kExpense);
        }
        loaded->rows = item->factItems;
        loaded->width =
            BillsTableViewCell::maxDisplayedSumForArray(loaded->rows, loaded->category, decimals);
        return loaded;
    });
    // The item's kind and key for the add preset.
    if (auto item = source->reportItemForItemPath(path)) {
        // Set at once and not with the load's result, because addPreset reads both as soon as the
        // add button is pressed. If the item is missing they keep their last values.
        reportItemIsIncome_ = item->isIncome;
        reportItemKey_ = item->primaryKey;
    }
}

void TransactionsListViewController::reloadView() {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
}

void TransactionsListViewController::reportDataSourceWillStartReloadData(ReportItemSource&) {
    // The source may report before the view has been loaded; there is then nothing to put the
    // indicator on.
    if (auto shown = viewIfLoaded()) {
        UIViewActivity::showActivityIndicatorOnCenter(*shown);
    }
}

void TransactionsListViewController::reportDataSourceDidFinishReloadData(ReportItemSource&) {
    reloadData();
}

// MARK: Table

int64_t TransactionsListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return int64_t(dataArray().size());
}

std::optional<double> TransactionsListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

ui::TableViewCellPtr TransactionsListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    if (cell) {
        configureCell(*cell, indexPath);
    }
    return cell;
}

// A reused cell still carries the settings of its last row, so the hidden flags and the category
// handler are written in either case and not only when they are needed. It serves both new cells
// and the reconfigure handler of openRows_. Another kind of cell, or a path beyond the rows, is
// left unchanged.
void TransactionsListViewController::configureCell(ui::TableViewCell& tableCell,
                                                   const ui::IndexPath& indexPath) {
    auto* cell = dynamic_cast<BillsTableViewCell*>(&tableCell);
    auto transaction = itemAtIndexPath(indexPath);
    if (!cell || !transaction) {
        return;
    }
    const bool uncategorised = category_ && category_->forUncategorized();
    cell->setDelegate(self<TransactionsListViewController>());
    cell->setAlwaysDisplayDecimalFractionPart(alwaysDisplayDecimalFractionPart_);
    if (cell->rightButtonsPanel) {
        cell->rightButtonsPanel->setIsNarrow(true);
    }
    cell->setSelectCategoryMode(uncategorised && !dataSource_);
    // The width is the same for the whole list, which is why apply reloads the table after
    // changing it.
    cell->configureForItemForCategory(transaction, category_, maxDisplyedSum_);
    auto table = tableView();
    const cg::EdgeInsets insets = table ? table->separatorInset() : cg::EdgeInsets{0, 15, 0, 15};
    UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, insets);
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, insets);
    // Neighbouring rows share one line. With three rows, row 0 shows none, row 1 its top line, and
    // row 2 both its top and bottom lines.
    if (auto top = UITableViewCellExtensions::topSeparator(*cell)) {
        top->setHidden(indexPath.row == 0);
    }
    if (auto bottom = UITableViewCellExtensions::bottomSeparator(*cell)) {
        bottom->setHidden(size_t(indexPath.row) + 1 != dataArray().size());
    }
    if (cell->ofxCategoryButton) {
        cell->ofxCategoryButton->setHidden(!uncategorised);
    }
    if (uncategorised) {
        cell->setCategoryReturnHandler(connections_.guarded([this](BillsTableViewCell& row) {
            // The transaction is read from the cell at the press, since the cell may have been
            // given another row by then. It stays in selectedItem_ until the picker has answered.
            selectedItem_ = row.transaction();
            performSegueWithIdentifier(CategoryPicking::kSegue, nullptr);
        }));
    } else {
        // A cell configured while category_ was the uncategorised one would otherwise keep its
        // handler.
        cell->setCategoryReturnHandler(nullptr);
    }
    auto navigation = navigationController();
    // The row's own swipe gives way to the pop gesture, as the table's pan does in viewDidLoad.
    if (navigation && cell->panGestureRecognizer()) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
            pop && pop->popRecognizer()) {
            cell->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
        }
    }
}

void TransactionsListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) {
    // While a row shows its buttons, a tap on the list only closes them. The next tap opens an
    // editor.
    if (!openRows_.empty()) {
        table.deselectRowAtIndexPath(path, true);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    openTransactionAtIndexPath(path, table);
}

void TransactionsListViewController::openTransactionAtIndexPath(const ui::IndexPath& indexPath,
                                                                ui::TableView& table) {
    // Looked up before the deselect animation, so a reload during it cannot change which
    // transaction opens. selectedItem_ is set before the segue is performed because
    // prepareForSegue reads it.
    auto transaction = itemAtIndexPath(indexPath);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, indexPath, connections_.guarded([this, transaction] {
            if (!transaction) {
                return;
            }
            selectedItem_ = transaction;
            performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
        }));
}

void TransactionsListViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

// MARK: Swipe rows

std::optional<bool> TransactionsListViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    return openRows_.shouldBeginSwipe(cell);
}

void TransactionsListViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openRows_.endSwiping(cell);
}

void TransactionsListViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    const std::function<void()>& completion) {
    openRows_.close(completion, false);
}

void TransactionsListViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto found = openRows_.locate(cell);
    std::shared_ptr<ui::View> button;
    // The panel reports a button by its type, while the sheets take the button's view, so the view
    // is found by its tag. With several matches the last one counts, and with none it stays null.
    if (cell.rightButtonsPanel) {
        for (const auto& candidate : cell.rightButtonsPanel->buttons()) {
            if (candidate->tag() == buttonType) {
                button = candidate;
            }
        }
    }
    // A cell that openRows_ cannot locate gives no path, and the call then only closes the open
    // row.
    didSelectSwipeButton(buttonType,
                         found ? std::optional<ui::IndexPath>(found->second) : std::nullopt,
                         button);
}

void TransactionsListViewController::didSelectSwipeButton(
    int32_t buttonType, const std::optional<ui::IndexPath>& indexPath,
    const std::shared_ptr<ui::View>& button) {
    // The sheets act on the transaction of the row whose button was pressed, whatever the
    // list holds by the time the user chooses.
    auto transaction = indexPath ? itemAtIndexPath(*indexPath) : nullptr;
    auto logic = logic_.lock();
    // Past this test indexPath is known to be set, because the transaction was found through it.
    // The cases below dereference it without asking again.
    if (!transaction || !logic) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    switch (buttonType) {
        case ButtonsPanelButtonTypePaid:
            // Paying is the completion of closing the row, so the reload that a ledger change
            // brings does not meet a row still showing its buttons.
            hideUtilityButtonsOfSwipedCellWithCompletion(
                connections_.guarded([this, transaction] { pay(transaction); }));
            break;
        case ButtonsPanelButtonTypeLater:
            TransactionActionSheets::presentRescheduleSheet(
                *this, button,
                connections_.guarded([this, transaction](int64_t days) {
                    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                    // Zero or fewer days only closes the row. The logic is looked up again because
                    // it may have gone while the sheet was open.
                    if (days > 0) {
                        auto owner = logic_.lock();
                        if (owner && !owner->resheduleTransaction(transaction, days)) {
                            TransactionActionSheets::presentWriteFailed(*this);
                        }
                    }
                }),
                connections_.guarded([this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); }));
            break;
        case ButtonsPanelButtonTypeClear: {
            // Copied because the closure runs later, when the reference passed in may no longer be
            // valid.
            const ui::IndexPath path = *indexPath;
            hideUtilityButtonsOfSwipedCellWithCompletion(connections_.guarded(
                [this, transaction, path] { toggleCleared(transaction, path); }));
            break;
        }
        case ButtonsPanelButtonTypeCopy:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            // isCopyTransaction_ makes prepareForSegue hand the copy over with setItemEditing
            // instead of setItem. Both fields must be set before the segue is performed.
            selectedItem_ = transaction->transactionCopy();
            isCopyTransaction_ = true;
            performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
            break;
        case ButtonsPanelButtonTypeDelete:
            // The span from the sheet is passed on to deleteTransaction, which uses it only for a
            // transaction that offers the choice.
            TransactionActionSheets::presentDeleteSheet(
                *this, *transaction, button,
                connections_.guarded([this, transaction](uint64_t span) {
                    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                    deleteTransaction(transaction, span);
                }),
                connections_.guarded([this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); }));
            break;
        case ButtonsPanelButtonTypeInfo:
            if (auto table = tableView()) {
                openTransactionAtIndexPath(*indexPath, *table);
            }
            break;
        case ButtonsPanelButtonTypeHelp:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            // The delay gives the row time to close before the help appears.
            dispatchAfterOnMainQueue(kHelpDelay, connections_.guarded([this] { showHelp(); }));
            break;
        // A button type without a case still closes the row, so it is not left open.
        default:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            break;
    }
}

// The opener receives (changed, null) for a new or paid transaction, (changed, previous) for an
// edit and (null, previous) for a deletion. A list fed by a report source tells it nothing.
void TransactionsListViewController::tellOpener(const std::shared_ptr<Transaction>& changed,
                                                const std::shared_ptr<Transaction>& previous) {
    if (!dataSource_ && saveTransactionAction_) {
        saveTransactionAction_(changed, previous);
    }
}

void TransactionsListViewController::pay(const std::shared_ptr<Transaction>& transaction) {
    auto logic = logic_.lock();
    if (!logic) {
        return;
    }
    // No paid date: the transaction is registered at its own planned date.
    if (!logic->markAsPaidTransaction(transaction, std::nullopt)) {
        TransactionActionSheets::presentWriteFailed(*this);
        return;
    }
    // The opener may have stopped observing the ledger while this list shows.
    tellOpener(transaction, nullptr);
}

void TransactionsListViewController::toggleCleared(const std::shared_ptr<Transaction>& transaction,
                                                   const ui::IndexPath& path) {
    auto logic = logic_.lock();
    if (!logic) {
        return;
    }
    // The flag is flipped on the object the list itself holds, so the reloaded row shows the new
    // state before the save is made.
    transaction->setIsCleared(!transaction->isCleared());
    if (auto table = tableView()) {
        table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
    }
    logic->saveChangeCleared(transaction);
}

void TransactionsListViewController::deleteTransaction(
    const std::shared_ptr<Transaction>& transaction, uint64_t span) {
    auto logic = logic_.lock();
    if (!logic) {
        return;
    }
    // The order of the tests matters, as a later branch takes only what the earlier ones left. The
    // span chosen by the user counts in the first branch alone; a planned transaction without that
    // choice is deleted with kSpanFollowingOccurrences. What remains is registered, and only that
    // deletion is told to the opener.
    if (TransactionActionSheets::offersSpanChoice(*transaction)) {
        logic->deleteTransaction(transaction, span);
    } else if (transaction->isFrequent()) {
        logic->deleteFrequentTransaction(transaction);
    } else if (transaction->isPlanned()) {
        logic->deleteTransaction(transaction, TransactionLogic::kSpanFollowingOccurrences);
    } else {
        logic->deleteRegisteredTransaction(transaction);
        tellOpener(nullptr, transaction);
    }
    AttachmentLogic::clearTempAttachmentDirectory();
}

void TransactionsListViewController::showHelp() {
    TransactionActionSheets::presentRepeatHelp(*this);
}

// MARK: Categories for uncategorised transactions

void TransactionsListViewController::giveCategoryToUncategorisedLines(
    Transaction& transaction, const std::shared_ptr<Categories>& category) {
    // An unsplit transaction of 40 gets one line of 40 in the category. A split of 30 in Food and
    // 10 without a category keeps Food and changes only the line of 10.
    const auto lines = transaction.splitArray();
    if (lines.empty()) {
        auto line = transaction.addCategories(category);
        line->setSum(transaction.sum());
        return;
    }
    for (const auto& line : lines) {
        if (line && !lineHasCategory(line)) {
            line->setCategory(category);
        }
    }
}

void TransactionsListViewController::assignCategoryToSelectedItem(
    const std::shared_ptr<Categories>& category, const std::shared_ptr<CategoryPicking>& picker) {
    // Runs when the picker answers. A copy is edited here, saved on the save queue, and put in
    // place of the shown transaction on the main queue. The screen goes back to the list at once,
    // without waiting for the save.
    auto shown = selectedItem_;
    auto logic = logic_.lock();
    if (shown && category && logic) {
        // The row keeps showing the stored transaction until the save has succeeded.
        auto edited = std::dynamic_pointer_cast<Transaction>(shown->copyObject());
        // The state from when the picker was opened. It is taken now because another segue may
        // overwrite saveTransaction_ before the save has ended.
        auto previous = saveTransaction_;
        giveCategoryToUncategorisedLines(*edited, category);
        std::weak_ptr<TransactionLogic> weakLogic = logic;
        std::weak_ptr<TransactionsListViewController> weakSelf =
            self<TransactionsListViewController>();
        saveQueue().async([weakLogic, weakSelf, edited, shown, previous] {
            auto owner = weakLogic.lock();
            TransactionChangeFlags flags;
            flags.editSync = true;
            // perform is off for the edit itself; litePerform is called below, once the save has
            // succeeded.
            flags.perform = false;
            flags.sendICloud = true;
            // A logic that has gone counts as a failed save, so a success also proves that owner
            // is not null.
            const fnd::Status saved =
                owner ? owner->editTransaction(edited, flags)
                      : fnd::Status(fnd::Error("TransactionsListViewController", 1));
            if (saved) {
                owner->litePerform();
            }
            fnd::DispatchQueue::main().async([weakSelf, saved, edited, shown, previous] {
                auto screen = weakSelf.lock();
                if (!screen) {
                    return;
                }
                // The shown transaction was never changed, so a failed save leaves nothing to undo
                // in the list.
                if (!saved) {
                    OV_LOG_ERROR("The category of transaction " + shown->primaryKey() +
                                 " was not saved: " + saved.error().localizedDescription());
                    return;
                }
                // Rows are compared by pointer. If a reload has replaced them in the meantime,
                // shown is not found and the list stays as loaded; the opener is told in both
                // cases.
                auto rows = screen->dataArray();
                std::replace(rows.begin(), rows.end(), std::shared_ptr<fnd::Object>(shown),
                             std::shared_ptr<fnd::Object>(edited));
                screen->setDataArray(std::move(rows));
                screen->tellOpener(edited, previous);
                screen->reloadView();
            });
        });
        if (auto navigation = navigationController()) {
            navigation->popToViewController(self<TransactionsListViewController>(), true);
        }
        // Cleared so that a later segue does not take up this transaction again.
        selectedItem_.reset();
    }
    // Reached also when there was nothing to assign, so the picker is told to stop loading in that
    // case too.
    if (picker) {
        picker->stopLoading();
    }
}

// MARK: Editor

fnd::ObjectPtr TransactionsListViewController::addPreset() const {
    // A report list offers the category of its item if the key still finds one, else the
    // transaction type of the item's side. Other lists offer category_, which can be null.
    if (dataSource_) {
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        if (provider && !reportItemKey_.empty()) {
            if (auto categories = provider->getLogic<CategoryLogic>()) {
                if (auto found = categories->getCategory(reportItemKey_)) {
                    return found;
                }
            }
        }
        return TransactionType::typeWithIdentifier(reportItemIsIncome_ ? Transaction::kIncome
                                                                        : Transaction::kExpense);
    }
    return category_;
}

// Gives the add flow what the list already knows, so the user is not asked for it again. An
// account decides alone; category_ is looked at only when there is none.
void TransactionsListViewController::prepareAddFlow(TransactionAddFlow& flow) {
    flow.setDelegate(self<TransactionsListViewController>());
    const bool pad = ui::Environment::current().isPad();
    if (cashFlow_) {
        if (cashFlow_->isCashAccount()) {
            flow.setCashFlow(cashFlow_);
            if (pad) {
                flow.setOpenBalanceList(true);
            } else {
                flow.setOpenByBalance(true);
            }
        } else if (cashFlow_->balanceType() == Balance::kOtherAsset) {
            // The account and the preset type already settle what is being added, so the category
            // step is skipped, here and for a liability.
            flow.setAsset(cashFlow_);
            flow.setTransactionTypePreset(Transaction::kAssetOut);
            flow.setSkipStepSelectCategory(true);
        } else {
            flow.setLiability(cashFlow_);
            flow.setTransactionTypePreset(Transaction::kLiabilityPayment);
            flow.setSkipStepSelectCategory(true);
        }
        return;
    }
    // A hidden or uncategorised category is no choice for a new transaction, so the flow starts
    // without a preset.
    if (!category_ || category_->hidden() || category_->forUncategorized()) {
        return;
    }
    // Off the pad, a category with subcategories is passed as the parent and the category step
    // stays, so the user can choose among them. On a pad the category itself is preset and the
    // step is skipped.
    if (!pad && category_->hasSubcategoriesStrong()) {
        flow.setParentCategory(category_);
        return;
    }
    flow.setGuideValue(category_);
    flow.setSkipStepSelectCategory(true);
}

void TransactionsListViewController::addButtonClick() {
    const bool pad = ui::Environment::current().isPad();
    const bool plainCategory = category_ && !category_->hidden() &&
                               !category_->forUncategorized() &&
                               !category_->hasSubcategoriesStrong();
    // The editor opens directly for a report list, and on a pad for a plain category without an
    // account. Other cases, such as an account or a category with subcategories, go through the
    // add flow. addTransaction_ makes prepareForSegue give a preset instead of an item.
    if (dataSource_ || (pad && plainCategory && !cashFlow_)) {
        addTransaction_ = true;
        performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
        return;
    }
    performSegueWithIdentifier(TransactionAddFlow::kAddSegue, nullptr);
}

// The segue brings no transaction with it. What to show is read from selectedItem_,
// isCopyTransaction_ and addTransaction_, which the caller has set just before.
void TransactionsListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                     const std::shared_ptr<ui::Object>& sender) {
    BaseListViewController::prepareForSegue(segue, sender);
    auto destination = shownController(segue);
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        if (auto editor = std::dynamic_pointer_cast<TransactionEditing>(destination)) {
            editor->setRootViewController(self<TransactionsListViewController>());
            editor->setDelegate(self<TransactionsListViewController>());
            if (isCopyTransaction_) {
                editor->setItemEditing(selectedItem_);
            } else if (addTransaction_) {
                // The view is loaded before the preset is given; addTransactionFromPreview keeps
                // the same order.
                destination->loadViewIfNeeded();
                editor->setCategoryOrTransactionType(addPreset());
            } else {
                editor->setItem(selectedItem_);
            }
        }
        // A copy, because the editor has been handed selectedItem_ itself and the opener is later
        // told the state from before the edit. An added transaction has no such state.
        saveTransaction_ =
            selectedItem_ && !addTransaction_
                ? std::dynamic_pointer_cast<Transaction>(selectedItem_->copyObject())
                : nullptr;
        // All three are reset after use: a flag left set would turn the next edit into a copy or
        // an addition.
        isCopyTransaction_ = false;
        selectedItem_.reset();
        addTransaction_ = false;
    } else if (segue.identifier() == TransactionAddFlow::kAddSegue) {
        if (auto flow = std::dynamic_pointer_cast<TransactionAddFlow>(destination)) {
            prepareAddFlow(*flow);
        }
    } else if (segue.identifier() == CategoryPicking::kSegue) {
        auto picker = std::dynamic_pointer_cast<CategoryPicking>(destination);
        // The same copy is made for the picker. selectedItem_ stays set in this branch, because
        // assignCategoryToSelectedItem needs it after the choice.
        saveTransaction_ = selectedItem_
                               ? std::dynamic_pointer_cast<Transaction>(selectedItem_->copyObject())
                               : nullptr;
        if (picker) {
            picker->setFlowType(category_ ? category_->flowType() : Categories::kExpense);
            // The picker keeps this action, so the action holds the picker weakly; otherwise each
            // would keep the other alive.
            std::weak_ptr<CategoryPicking> weakPicker = picker;
            picker->setPickerAction(connections_.guarded([this, weakPicker](const fnd::ObjectPtr& picked) {
                assignCategoryToSelectedItem(std::dynamic_pointer_cast<Categories>(picked),
                                             weakPicker.lock());
            }));
        }
    }
}

void TransactionsListViewController::transactionViewControllerWillSaveAutoTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object) {
    // An object of another type casts to null and is ignored.
    auto transaction = std::dynamic_pointer_cast<Transaction>(object);
    if (!dataSource_ && transaction && transaction->isAutomatic() && addAutoTransactionHandler_) {
        addAutoTransactionHandler_();
    }
}

void TransactionsListViewController::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object, bool isNewItem) {
    // Goes back to this list over whatever was pushed above it, one editor or several steps of an
    // add flow.
    if (auto navigation = navigationController()) {
        navigation->popToViewController(self<TransactionsListViewController>(), true);
    }
    auto transaction = std::dynamic_pointer_cast<Transaction>(object);
    // A new item has no earlier state. For an edit it is the copy made in prepareForSegue or when
    // a preview was committed.
    tellOpener(transaction, isNewItem ? nullptr : saveTransaction_);
}

void TransactionsListViewController::transactionViewControllerDidDeleteTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object) {
    tellOpener(nullptr, std::dynamic_pointer_cast<Transaction>(object));
}

// MARK: Previews

std::shared_ptr<ui::ViewController>
TransactionsListViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto table = tableView();
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    // The location is given in the source view's coordinates, while the table looks up rows in its
    // own.
    const auto path = table->indexPathForRowAtPoint(table->convertPointFromView(location, source.get()));
    auto transaction = path ? itemAtIndexPath(*path) : nullptr;
    if (!transaction) {
        return nullptr;
    }
    auto controller = instantiateShown(TransactionEditing::kControllerID);
    auto editor = std::dynamic_pointer_cast<TransactionEditing>(controller);
    if (!editor) {
        return nullptr;
    }
    editor->setDelegate(self<TransactionsListViewController>());
    editor->setItem(transaction);
    if (auto screen = std::dynamic_pointer_cast<ViewController>(controller)) {
        screen->setIsPreviewing(true);
    }
    // The preview rises from the row's rectangle less its top point.
    fnd::Rect rect = table->convertRectToView(table->rectForRowAtIndexPath(*path), source.get());
    // A row at y 100 with a height of 60 gives 101 and 59, so its lower edge stays at 160.
    rect.origin.y += 1;
    rect.size.height -= 1;
    context.setSourceRect(rect);
    // Kept so that the commit can tell whether it receives this same controller. The editor is
    // held weakly and can go if the preview is abandoned; the item stays until the next preview or
    // commit.
    previewedEditor_ = controller;
    previewedItem_ = transaction;
    return controller;
}

void TransactionsListViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    if (auto screen = dynamic_cast<ViewController*>(&controller)) {
        screen->setIsPreviewing(false);
        screen->setIsCommitFromPreviewing(true);
    }
    // What the editor saves is told to the opener with the transaction as it was now.
    if (previewedEditor_.lock().get() == &controller && previewedItem_) {
        saveTransaction_ = std::dynamic_pointer_cast<Transaction>(previewedItem_->copyObject());
    }
    // Emptied in either case, so a later commit of another controller is not matched with an old
    // preview.
    previewedEditor_.reset();
    previewedItem_.reset();
    if (auto navigation = navigationController()) {
        // Not animated, since the preview is already showing this controller.
        navigation->pushViewController(controller.self<ui::ViewController>(), false);
    }
}

std::vector<std::shared_ptr<ui::PreviewAction>> TransactionsListViewController::previewActionItems() {
    // Built on the first call and returned again afterwards; the window's tint is likewise set
    // only in that first call.
    if (previewActionItemsArray_.empty()) {
        // The action reaches the list through the controller it is performed on: the list
        // keeps its actions, so they must not keep the list.
        previewActionItemsArray_.push_back(ui::PreviewAction::actionWithTitle(
            localizedText("AddTransactionButtonTtitle"), ui::PreviewActionStyle::Default,
            [](ui::PreviewAction&, ui::ViewController& previewed) {
                if (auto list = dynamic_cast<TransactionsListViewController*>(&previewed)) {
                    list->addTransactionFromPreview();
                }
            }));
        if (auto environment = UIKitEnvironment::shared()) {
            if (auto window = environment->window()) {
                window->setTintColor(UIColorOrvane::standartButtonTintColor());
            }
        }
    }
    return previewActionItemsArray_;
}

void TransactionsListViewController::addTransactionFromPreview() {
    // Here the list is itself the previewed controller, so the new screen is pushed on its
    // opener's stack and the opener becomes the delegate in the editor's case. Without an opener
    // nothing happens.
    auto opener = std::dynamic_pointer_cast<ui::ViewController>(delegate());
    if (!opener) {
        return;
    }
    const bool visibleCategory =
        category_ && !category_->hidden() && !category_->forUncategorized();
    std::shared_ptr<ui::ViewController> shown;
    // On a pad the editor opens for a category with subcategories too, where addButtonClick would
    // go through the add flow.
    if (dataSource_ || (ui::Environment::current().isPad() && visibleCategory)) {
        shown = instantiateShown(TransactionEditing::kControllerID);
        auto editor = std::dynamic_pointer_cast<TransactionEditing>(shown);
        if (!editor) {
            return;
        }
        shown->setPreferredContentSize({kPreviewEditorWidth, kPreviewEditorHeight});
        editor->setRootViewController(opener);
        editor->setDelegate(std::dynamic_pointer_cast<TransactionViewControllerDelegate>(opener));
        shown->loadViewIfNeeded();
        editor->setCategoryOrTransactionType(dataSource_ ? addPreset() : category_);
    } else {
        shown = instantiateShown(TransactionAddFlow::kControllerID);
        auto flow = std::dynamic_pointer_cast<TransactionAddFlow>(shown);
        if (!flow) {
            return;
        }
        // A category with subcategories goes in as the parent and leaves the choice open; one
        // without is preset and its step skipped. A hidden or uncategorised one sets neither.
        if (visibleCategory && category_->hasSubcategoriesStrong()) {
            flow->setParentCategory(category_);
        } else if (visibleCategory) {
            flow->setGuideValue(category_);
            flow->setSkipStepSelectCategory(true);
        }
    }
    if (auto navigation = opener->navigationController()) {
        navigation->pushViewController(shown, true);
    }
}

// MARK: Navigation

void TransactionsListViewController::backButtonClick() {
    // The handler runs before the pop, while the list is still in the stack.
    if (closeHandler_) {
        closeHandler_();
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void TransactionsListViewController::cancelButtonClick() {
    // Keeps the order of backButtonClick, but the list is dismissed and not popped.
    if (closeHandler_) {
        closeHandler_();
    }
    dismissViewControllerAnimated(true, nullptr);
}

void TransactionsListViewController::doneButtonTap() {
    // Dismisses through the navigation controller and does nothing without one. closeHandler_ is
    // not run on this path.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

}  // namespace orv
