// The tablet planner's list: sections handed over by the screen, rows, popovers, row actions.
#include "app/features/planner/TransactionListViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/services/LocalNotification.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// These identifiers are used both when viewDidLoad registers views and when the table callbacks
// dequeue them, so the two sides must keep sharing one constant. The goals header has its own
// identifier because the view behind it depends on whether PlannerGoals is available.
constexpr const char* kListEmptyCell = "EmptyCell";
constexpr const char* kListSectionHeader = "SectionHeader";
constexpr const char* kListGoalsHeader = "GoalsSectionHeaderView";
constexpr const char* kListFooter = "SectionFooter";
constexpr const char* kListEmptyFooter = "EmptyFooter";
// Combined with kRowHeight through std::max, so the hint row can be taller than an ordinary row
// but not shorter.
constexpr double kListHintRowHeight = 88;

// Answers false when there is no application object, which makes popoverPlacementForCell take its
// strip branch instead of the landscape one.
bool listIsLandscape() {
    auto application = ui::Application::sharedApplication();
    if (!application) {
        return false;
    }
    const auto orientation = application->statusBarOrientation();
    return orientation == cg::InterfaceOrientation::LandscapeLeft ||
           orientation == cg::InterfaceOrientation::LandscapeRight;
}

// The application fills its screen (no split view or slide over).
bool listIsFullScreen() {
    // The frames are compared for exact equality, so a window even slightly smaller than the
    // screen counts as not full. With no application or key window the answer is false as well.
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    return window && window->frame() == ui::Environment::current().screenBounds();
}

// Section 2, row 5 gives "ipad.2.5" in the list and "ipadSearch.2.5" in the results. The prefix
// keeps rows of the two tables apart when their positions are the same.
std::string listRowIdentifier(bool results, const ui::IndexPath& path) {
    return std::string(results ? "ipadSearch." : "ipad.") + std::to_string(path.section) + "." +
           std::to_string(path.row);
}

}  // namespace

// Handlers registered through connections_ capture a bare this, so they are disconnected before
// anything else. The delayed search and the data observation are stopped too, because neither may
// outlive the controller.
TransactionListViewController::~TransactionListViewController() {
    connections_.disconnect();
    cancelDelayedSearch();
    stopObserveDataChanges();
}

// MARK: Collaborators

std::shared_ptr<BaseProvider> TransactionListViewController::provider() const {
    // A provider that was set explicitly wins for as long as someone else keeps it alive, since
    // only a weak pointer is held here. Otherwise the open profile's provider is used, and the
    // result is null when there is no environment.
    if (auto set = provider_.lock()) {
        return set;
    }
    auto environment = ModelEnvironment::shared();
    return environment ? environment->openProfileProvider() : nullptr;
}

// Looked up again on each call instead of being stored, so after a profile switch the fallback in
// provider() leads to the logic of the profile now open. Callers have to check for null.
std::shared_ptr<TransactionLogic> TransactionListViewController::transactionLogic() const {
    auto owner = provider();
    return owner ? owner->getLogic<TransactionLogic>() : nullptr;
}

// MARK: Sections

std::optional<double> TransactionListViewController::sumLabelWidthForSections(
    const std::vector<ObjectList>& sections, bool pad) {
    // Finds the largest sum, formats it in the default currency and measures that one text in the
    // amount font. Measuring a single text avoids laying out each row, and the shared width lets
    // the amounts line up in a column.
    std::optional<double> largest;
    for (const auto& section : sections) {
        // A section is judged by its first item: when that is not a transaction, as with goals or
        // the goals hint, the whole section is skipped.
        if (section.empty() || !std::dynamic_pointer_cast<Transaction>(section.front())) {
            continue;
        }
        for (const auto& item : section) {
            if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
                if (!largest || transaction->sum() > *largest) {
                    largest = transaction->sum();
                }
            }
        }
    }
    // No value means that there was nothing to measure. setSectionsData then keeps the width it
    // had before instead of dropping to zero.
    if (!largest) {
        return std::nullopt;
    }
    auto environment = ModelEnvironment::shared();
    auto currency = environment ? std::dynamic_pointer_cast<Currency>(environment->defaultCurrency())
                                : nullptr;
    const std::string text = CurrencyFormatter::stringFromDouble(*largest, currency.get());
    // Rounded up so that the label is not a fraction too narrow for its text: a measured 61.2
    // becomes 62. On a tablet the result is then raised to kMinimumPadSumWidth if it is below
    // that.
    const float width = std::ceil(float(fnd::TextMeasurer::shared()->widthOfString(
        text, BillsTableViewCell::transactionAmountFont())));
    return pad ? std::max<double>(width, kMinimumPadSumWidth) : double(width);
}

// Reads paidSectionIndex_ and sectionTypes_, so both must already describe the new sections when
// this is called. It derives the amount width and paid total from the sections handed in, fills an
// empty goals section with the hint, and then stores the result. Redrawing the list is the job of
// reloadDataInDirection.
void TransactionListViewController::setSectionsData(const std::vector<ObjectList>& sections) {
    if (auto width = sumLabelWidthForSections(sections, ui::Environment::current().isPad())) {
        maxSumLabelWidth_ = *width;
    }
    // Cleared before the paid section is looked up, so that a list without one does not keep the
    // previous total. An empty total_ is also what hides the footer in
    // tableViewHeightForFooterInSection.
    total_.clear();
    if (paidSectionIndex_ != kNotFound && paidSectionIndex_ >= 0 &&
        paidSectionIndex_ < int64_t(sections.size())) {
        TransactionList paid;
        for (const auto& item : sections[size_t(paidSectionIndex_)]) {
            if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
                paid.push_back(transaction);
            }
        }
        total_ = TransactionLogic::calculateTotalForTransactions(paid);
    }
    // The hint is written into a copy, because the caller's sections are const. Types and sections
    // are paired by index, and the loop ends at the shorter of the two lists.
    auto copy = sections;
    for (size_t index = 0; index < sectionTypes_.size() && index < copy.size(); ++index) {
        if (sectionTypes_[index] != kSectionGoals || !copy[index].empty()) {
            continue;
        }
        // The hint model is made once and then kept, so the localize handler can change its texts
        // later. Its action holds a weak pointer: the controller owns the model, and a strong
        // pointer back would keep both alive forever.
        if (!goalsSectionHintViewModel_) {
            std::weak_ptr<TransactionListViewController> weakSelf =
                self<TransactionListViewController>();
            goalsSectionHintViewModel_ = std::make_shared<GoalsSectionHintViewModel>(
                localizedText("GoalDescriptionShort"), localizedText("WdigetNoGoalsText"),
                [weakSelf] {
                    if (auto list = weakSelf.lock()) {
                        list->addNewGoalFromView(nullptr);
                    }
                });
        }
        // The hint becomes the sole row of the section. With the types goals and due soon, the
        // data {[], [a]} turns into {[hint], [a]}. Rows, heights, headers and taps recognise it
        // later by its class.
        copy[index] = {goalsSectionHintViewModel_};
    }
    sectionsData_ = std::move(copy);
    updateTableViewContentInsets();
}

// Does nothing during a search or before the view is loaded. Only whether direction is zero
// matters: any other value, positive or negative, adds a second pass over cells and sections.
void TransactionListViewController::reloadDataInDirection(int64_t direction) {
    if (searching_ || !tableView_) {
        return;
    }
    // Open rows are remembered by index path, and after a reload the same path can belong to
    // another item, so they are forgotten first.
    swipedCellIndexPaths_.clear();
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
    tableView_->setAlpha(1);
    if (direction != 0) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
    }
}

// Recounts the paid total from the sections already stored, with no new ones handed over. Without
// a valid paid section it returns early and leaves total_ as it was.
void TransactionListViewController::reloadTotal() {
    if (paidSectionIndex_ == kNotFound || paidSectionIndex_ < 0 ||
        paidSectionIndex_ >= int64_t(sectionsData_.size())) {
        return;
    }
    TransactionList paid;
    for (const auto& item : sectionsData_[size_t(paidSectionIndex_)]) {
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
            paid.push_back(transaction);
        }
    }
    total_ = TransactionLogic::calculateTotalForTransactions(paid);
    // The footer reads total_ when it is configured, and its height depends on whether total_ is
    // empty, so a new total shows up only after a reload.
    if (tableView_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
    }
}

// Gives the rows behind one section of either table, or null when the section has no data. The
// pointer is meant for immediate use: for the list it points into sectionsData_, which
// setSectionsData replaces.
const TransactionListViewController::ObjectList* TransactionListViewController::itemsInSection(
    int64_t section, const ui::TableView& table) const {
    static const ObjectList kNone;
    if (&table == searchResultTableView_.get()) {
        if (section != 0) {
            return nullptr;
        }
        // The results are transactions; the rows read them as objects.
        thread_local ObjectList results;
        // The buffer is refilled on each call for the results table, so a pointer obtained earlier
        // on the same thread then shows the new contents. Do not keep it across calls.
        results.assign(searchResultItems_.begin(), searchResultItems_.end());
        return &results;
    }
    // The list table reports one section more than sectionsData_ holds. That extra section ends up
    // here, and the null makes it a section without rows.
    if (section < 0 || section >= int64_t(sectionsData_.size())) {
        return nullptr;
    }
    return &sectionsData_[size_t(section)];
}

// Turns a table position into its item, with null for a position outside the data. The callers'
// dynamic casts simply fail on that null, so a stale path leads to no action.
fnd::ObjectPtr TransactionListViewController::itemAtIndexPath(const ui::IndexPath& indexPath,
                                                              const ui::TableView& table) const {
    if (&table == searchResultTableView_.get()) {
        // The results are read directly and not through itemsInSection, which would copy the whole
        // result list for each row asked about.
        if (indexPath.section != 0 || indexPath.row < 0 ||
            indexPath.row >= int64_t(searchResultItems_.size())) {
            return nullptr;
        }
        return searchResultItems_[size_t(indexPath.row)];
    }
    const auto* items = itemsInSection(indexPath.section, table);
    if (!items || indexPath.row < 0 || indexPath.row >= int64_t(items->size())) {
        return nullptr;
    }
    return (*items)[size_t(indexPath.row)];
}

// Answers 0 for the results table and for an index outside sectionTypes_. The bounds are those of
// the types and not of the data, since the two lists can differ in length.
uint64_t TransactionListViewController::typeOfSection(int64_t section,
                                                      const ui::TableView& table) const {
    if (&table == searchResultTableView_.get() || section < 0 ||
        section >= int64_t(sectionTypes_.size())) {
        return 0;
    }
    return sectionTypes_[size_t(section)];
}

// A section whose type is not listed here has no title, and tableViewViewForHeaderInSection then
// makes no header view for it. Uppercasing is applied to the localized text, so translations can
// be stored in normal case.
std::optional<std::string> TransactionListViewController::titleForHeaderInSection(
    int64_t section, const ui::TableView& table) const {
    const char* key = nullptr;
    switch (typeOfSection(section, table)) {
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

// MARK: Life cycle

void TransactionListViewController::loadView() {
    setView(ui::create<ui::View>(fnd::Rect(0, 0, 482, 600)));
}

// The order matters: both tables exist before swipedCellIndexPaths_ is given them, and the tables
// and search bar are subviews before createConstraints runs. Data observation starts after that,
// when the views it may need to update are in place.
void TransactionListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    swipedCellIndexPaths_.clear();
    // Builds the list and the results alike, with this controller as data source and delegate of
    // both. That is why the table callbacks compare the table's address with
    // searchResultTableView_ to know which data to use.
    const auto makeTable = [&](const char* identifier) {
        auto table = ui::create<CustomTableView>(root->bounds());
        table->setTranslatesAutoresizingMaskIntoConstraints(false);
        table->setDataSource(self<TransactionListViewController>());
        table->setDelegate(self<TransactionListViewController>());
        table->setRowHeight(kRowHeight);
        table->setBackgroundColor(cg::Color::clear());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->registerCellLayout(BillsTableViewCell::kClassName,
                                  BillsTableViewCell::kReuseIdentifier);
        // Registered for both tables because tableViewCellForRowAtIndexPath falls back to this
        // cell when no other kind fits.
        table->registerCellClass<BaseTableCell>(kListEmptyCell);
        table->setAccessibilityIdentifier(identifier);
        root->addSubview(table);
        return std::static_pointer_cast<ui::TableView>(table);
    };
    tableView_ = makeTable("planner.list");
    tableView_->registerHeaderFooterLayout(SectionHeaderView::kClassName, kListSectionHeader);
    tableView_->registerHeaderFooterLayout("BillsSectionFooterView", kListFooter);
    tableView_->registerHeaderFooterClass<ui::HeaderFooterView>(kListEmptyFooter);
    tableView_->setSectionFooterHeight(ui::TableView::kAutomaticDimension);
    // Goals are optional. Without them the goals identifier is still registered, with the plain
    // section header behind it, so the header callback can dequeue by the same identifier in both
    // cases.
    if (auto goals = PlannerGoals::shared()) {
        tableView_->registerCellClassNamed(goals->goalCellClassName(), goals->goalCellClassName());
        tableView_->registerCellClassNamed(goals->hintCellClassName(), goals->hintCellClassName());
        tableView_->registerHeaderFooterLayout(goals->headerClassName(), kListGoalsHeader);
    } else {
        tableView_->registerHeaderFooterLayout(SectionHeaderView::kClassName, kListGoalsHeader);
    }
    searchResultTableView_ = makeTable("planner.results");
    // Hidden and fully transparent are separate states, so showing the results means changing
    // both.
    searchResultTableView_->setHidden(true);
    searchResultTableView_->setAlpha(0);

    searchBar_ = ui::create<ui::SearchBar>(fnd::Rect(0, 0, root->bounds().width(), 56));
    searchBar_->setTranslatesAutoresizingMaskIntoConstraints(false);
    searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(
        self<TransactionListViewController>()));
    searchBar_->setAccessibilityIdentifier("planner.searchField");
    searchBar_->setHidden(true);
    root->addSubview(searchBar_);
    configureSearchBarBackground();

    std::weak_ptr<TransactionListViewController> weakSelf = self<TransactionListViewController>();
    swipedCellIndexPaths_.setTables({tableView_, searchResultTableView_});
    // Starts over on loading, so a paid section index has to be set after the view is loaded in
    // order to last.
    paidSectionIndex_ = kNotFound;
    createConstraints();

    // Data observation follows every opened profile, so that a switch leaves the closed
    // profile's ledger for the open one's.
    connections_.observe(DatabaseProvider::kDidLoadDataProviderNotification,
                         [this](const fnd::Notification&) { startObserveDataChanges(); });
    // The notification reports loads that are still to come. The direct call covers a profile that
    // was already open when this screen was created.
    startObserveDataChanges();

    UIViewControllerOrvane::setLocalizeHandler(*this, connections_.guarded([this] {
        // The hint model exists only once a goals section has been empty. Its texts are changed
        // before the table reloads, so that the redrawn hint row can pick up the new language.
        if (goalsSectionHintViewModel_) {
            goalsSectionHintViewModel_->setHintText(localizedText("GoalDescriptionShort"));
            goalsSectionHintViewModel_->setActionTitle(localizedText("WdigetNoGoalsText"));
        }
        if (tableView_) {
            UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
        }
        localizeSearchBar();
    }));
    connections_.observe(ui::kKeyboardDidHideNotification,
                         [this](const fnd::Notification&) { keyboardDidHide(); });
    UIViewControllerOrvane::addThemeTarget(*this);
}

void TransactionListViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // A search stays active while another screen covers this one, so the cancel button is enabled
    // again on return and the user can still leave the search.
    if (searching_ && searchBar_) {
        enableCancelButton(*searchBar_);
    }
}

void TransactionListViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A transaction that was requested earlier waits in transactionForEdit_ until the view is on
    // screen, because a popover needs a visible view to be presented from.
    if (!transactionForEdit_) {
        return;
    }
    dispatchAfterOnMainQueue(kOpenTransactionDelay, connections_.guarded([this] {
        // The local copy is needed: openTransaction takes its argument by reference and resets
        // transactionForEdit_ first, so passing the member itself would leave it with null.
        // Testing again inside the delay also means that two quick appearances open the editor
        // once.
        if (auto waiting = transactionForEdit_) {
            openTransaction(waiting);
        }
    }));
}

void TransactionListViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    if (!tableView_) {
        return;
    }
    // With no sections the table still has one row, the empty cell, and this reload brings it up
    // at the new size. A filled list is not reloaded on layout; its visible cells are just
    // refreshed below.
    if (sectionsData_.empty()) {
        tableView_->reloadData();
    }
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView_);
}

void TransactionListViewController::applyTheme() {
    ViewController::applyTheme();
    if (tableView_) {
        UITableViewOVReusableCell::applyTheme(*tableView_);
        tableView_->reloadData();
    }
    // The results are themed and reloaded here only while a search is running, whereas the list is
    // refreshed in either case.
    if (searching_ && searchResultTableView_) {
        UITableViewOVReusableCell::applyTheme(*searchResultTableView_);
        searchResultTableView_->reloadData();
    }
    if (searchBar_) {
        if (auto tint = UIColorOrvane::tintColor()) {
            searchBar_->setTintColor(*tint);
        }
    }
    localizeSearchBar();
}

// MARK: Tables

int64_t TransactionListViewController::numberOfSectionsInTableView(ui::TableView& table) {
    if (&table == searchResultTableView_.get()) {
        return 1;
    }
    // The last section only carries the paid total.
    return int64_t(sectionsData_.size()) + 1;
}

// Three sections with 4, 0 and 2 rows give the counts 4, 0, 2 and then 0 for the extra section
// that carries the total. With no sections at all, that extra section is section 0 and gets the
// single empty row.
int64_t TransactionListViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                      int64_t section) {
    if (&table == tableView_.get() && sectionsData_.empty()) {
        return section == 0 ? 1 : 0;
    }
    const auto* items = itemsInSection(section, table);
    return items ? int64_t(items->size()) : 0;
}

std::optional<double> TransactionListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    if (std::dynamic_pointer_cast<GoalsSectionHintViewModel>(itemAtIndexPath(path, table))) {
        return std::max(kRowHeight, kListHintRowHeight);
    }
    return kRowHeight;
}

void TransactionListViewController::configureTransactionCell(ui::TableViewCell& tableCell,
                                                             const ui::IndexPath& indexPath,
                                                             ui::TableView& table) {
    auto* cell = dynamic_cast<BillsTableViewCell*>(&tableCell);
    auto transaction = std::dynamic_pointer_cast<Transaction>(itemAtIndexPath(indexPath, table));
    if (!cell || !transaction) {
        return;
    }
    // The two tables hold different transactions, so each has its own amount width: one measured
    // for the search results and one for the list.
    const bool results = &table == searchResultTableView_.get();
    // Set on each configuration, since a reused cell may date from before the setting was changed.
    cell->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    cell->setDelegate(self<TransactionListViewController>());
    UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, table.separatorInset());
    cell->configureForItem(transaction, results ? maxDisplyedSumInSearch_ : maxSumLabelWidth_);
    cell->setAccessibilityIdentifier(listRowIdentifier(results, indexPath));
}

// Decides the kind of cell by the class of the item: transaction first, then hint. There is no
// goal class to test for here, so a goal is whatever remains, which is why that case must come
// last.
ui::TableViewCellPtr TransactionListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    if (&table == tableView_.get() && sectionsData_.empty()) {
        auto cell = table.dequeueReusableCellWithIdentifier(kListEmptyCell, indexPath);
        if (cell) {
            UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, table.separatorInset());
            cell->setAccessibilityIdentifier("ipad.empty");
        }
        return cell;
    }
    auto item = itemAtIndexPath(indexPath, table);
    auto goals = PlannerGoals::shared();
    if (std::dynamic_pointer_cast<Transaction>(item)) {
        auto cell = table.dequeueReusableCellWithIdentifier(BillsTableViewCell::kReuseIdentifier,
                                                            indexPath);
        if (cell) {
            configureTransactionCell(*cell, indexPath, table);
        }
        return cell;
    }
    if (auto hint = std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        // Needs no PlannerGoals instance, so the hint row is handled before the check on goals and
        // also works when goals are not available.
        auto cell = PlannerGoals::hintCell(table, indexPath, hint, kListEmptyCell);
        if (cell) {
            UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, table.separatorInset());
            cell->setAccessibilityIdentifier(listRowIdentifier(false, indexPath));
        }
        return cell;
    }
    if (item && goals) {
        if (auto cell =
                table.dequeueReusableCellWithIdentifier(goals->goalCellClassName(), indexPath)) {
            goals->configureGoalCell(*cell, item, *this);
            UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, table.separatorInset());
            cell->setAccessibilityIdentifier(listRowIdentifier(false, indexPath));
            return cell;
        }
    }
    // Reached for a missing item, for a goal when PlannerGoals is not available, or when the goal
    // cell could not be dequeued. The table still expects a cell for a row it has counted, so it
    // gets a blank one.
    return table.dequeueReusableCellWithIdentifier(kListEmptyCell, indexPath);
}

std::optional<double> TransactionListViewController::tableViewHeightForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (&table == searchResultTableView_.get()) {
        return 0;
    }
    // Sections with a type get the fixed header height. The section for the total normally lies
    // beyond the types, has no title and so no header view, and its height is left to the table.
    if (section < int64_t(sectionTypes_.size())) {
        return kHeaderHeight;
    }
    return ui::TableView::kAutomaticDimension;
}

std::shared_ptr<ui::View> TransactionListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (&table == searchResultTableView_.get()) {
        return nullptr;
    }
    // The title decides whether there is a header at all, so the results table and untyped
    // sections stop before anything is dequeued.
    const auto title = titleForHeaderInSection(section, table);
    if (!title) {
        return nullptr;
    }
    const bool goalsSection = typeOfSection(section, table) == kSectionGoals;
    auto header = table.dequeueReusableHeaderFooterViewWithIdentifier(
        goalsSection ? kListGoalsHeader : kListSectionHeader);
    if (!header) {
        return nullptr;
    }
    auto goals = goalsSection ? PlannerGoals::shared() : nullptr;
    if (goals) {
        const auto* rows = itemsInSection(section, table);
        const size_t count = rows ? rows->size() : 0;
        // The hint occupies a row but is not a goal. With the hint alone, count is 1 and hasGoals
        // is false; with three goals they are 3 and true. The header form needs both values to
        // tell the cases apart.
        const bool hasGoals =
            count > 0 && !std::dynamic_pointer_cast<GoalsSectionHintViewModel>(rows->front());
        auto form = GoalsSectionHeaderForm::forSection(
            *title, true, count, hasGoals,
            connections_.guarded(
                [this](const std::shared_ptr<ui::View>& button) { addNewGoalFromView(button); }));
        goals->configureHeader(*header, form);
        return header;
    }
    // Also the path for the goals section when PlannerGoals is not available, because viewDidLoad
    // then registered the plain header under the goals identifier.
    if (auto plain = std::dynamic_pointer_cast<SectionHeaderView>(header); plain && plain->titleLabel) {
        plain->titleLabel->setText(*title);
    }
    return header;
}

// The total belongs to the extra last section: with three data sections, that is section 3. It
// needs a paid section and a total that is not empty; all other footers have height 0.
std::optional<double> TransactionListViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (&table == tableView_.get() && section == int64_t(sectionsData_.size()) &&
        paidSectionIndex_ != kNotFound && !total_.empty()) {
        return ui::TableView::kAutomaticDimension;
    }
    return 0;
}

std::shared_ptr<ui::View> TransactionListViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    // Asking the height method keeps the two callbacks in agreement, so the total's view is made
    // exactly where room is given to it. Change the condition there and not here.
    if (tableViewHeightForFooterInSection(table, section) != 0.0) {
        if (auto footer = std::dynamic_pointer_cast<BillsSectionFooterView>(
                table.dequeueReusableHeaderFooterViewWithIdentifier(kListFooter))) {
            footer->setSeparatorInset(table.separatorInset());
            footer->configureWithTotal(total_);
            footer->setAccessibilityIdentifier("planner.total");
            return footer;
        }
    }
    auto empty = table.dequeueReusableHeaderFooterViewWithIdentifier(kListEmptyFooter);
    if (empty) {
        empty->setBackgroundColor(cg::Color::clear());
    }
    return empty;
}

void TransactionListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    // While a row is open, a tap only closes it. Otherwise a user who wants to put the buttons
    // away would open an editor by accident.
    if (!swipedCellIndexPaths_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    // The rest runs after the deselect animation, when the table may already be gone, so it is
    // held weakly. The item is looked up at that point too; if the path no longer exists, openRow
    // receives null and does nothing.
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, path, weakTable] {
            auto shown = weakTable.lock();
            if (!shown) {
                return;
            }
            // A tap on a result puts the keyboard away before the editor opens. In the list with
            // no sections the only row is the empty cell, which has nothing to open.
            if (shown == searchResultTableView_ && searchBar_) {
                searchBar_->resignFirstResponder();
            } else if (sectionsData_.empty()) {
                return;
            }
            openRow(itemAtIndexPath(path, *shown), path, *shown);
        }));
}

// Both selection members are set before openTransactionForCell: it takes the transaction from
// selectedTransaction_, and selectedIndexPath_ is used later to move the popover along with its
// row. An item that is neither transaction nor hint is treated as a goal.
void TransactionListViewController::openRow(const fnd::ObjectPtr& item, const ui::IndexPath& path,
                                            ui::TableView& table) {
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
        selectedTransaction_ = transaction;
        selectedIndexPath_ = path;
        openTransactionForCell(table.cellForRowAtIndexPath(path));
        return;
    }
    if (std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        addNewGoalFromView(nullptr);
        return;
    }
    if (item) {
        showReportForGoal(item, path, table);
    }
}

std::shared_ptr<ui::SwipeActionsConfiguration>
TransactionListViewController::tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // Only the hint row uses the table's own swipe actions. Transactions and goals have a button
    // panel inside the cell, whose presses arrive at swipeTableViewCellButtonWithTypeClicked.
    if (!std::dynamic_pointer_cast<GoalsSectionHintViewModel>(itemAtIndexPath(path, table))) {
        return nullptr;
    }
    auto action = ui::ContextualAction::contextualActionWithStyle(
        ui::ContextualAction::Style::Normal, "",
        connections_.guarded(
            [this](ui::ContextualAction&, ui::View&, ui::ContextualAction::Completion completion) {
                hideGoalsSectionHint();
                // As in UIKit, the completion tells the table that the action is finished, so it
                // is called after the hint has been hidden.
                if (completion) {
                    completion(true);
                }
            }));
    // The title as a picture in the tint: a button's own title is white, which would not show
    // on the nearly clear button.
    action->setImage(
        UIImageExtensions::imageFromImage(nullptr, localizedText("HideMenuTitle"),
                                          UIColorOrvane::tintColor().value_or(cg::Color::black()),
                                          UIFontOrvane::transactionTitleCellFont()));
    // Nearly clear: the row's own background shows through, yet the button still takes taps.
    action->setBackgroundColor(cg::Color::white(1, 0.0001));
    auto configuration = ui::SwipeActionsConfiguration::configurationWithActions({action});
    // Without this, a long swipe would run the first action at once. Hiding the hint should take a
    // deliberate tap on the button.
    configuration->setPerformsFirstActionWithFullSwipe(false);
    return configuration;
}

// Serves both tables, since this controller is the delegate of each. Scrolling the results also
// enables the cancel button again, so that the search can be left after the keyboard has gone.
void TransactionListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    if (!table) {
        return;
    }
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    if (table == searchResultTableView_.get() && searchBar_) {
        enableCancelButton(*searchBar_);
    }
}

void TransactionListViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView,
                                                             bool decelerate) {
    updateGoalsSectionHintHidden();
    // If the table stops dead, no deceleration callback follows, so the last refresh has to happen
    // here. If it keeps rolling, scrollViewDidEndDecelerating does it.
    if (!decelerate) {
        scrollViewDidScroll(scrollView);
    }
}

void TransactionListViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    updateGoalsSectionHintHidden();
    scrollViewDidScroll(scrollView);
}

// MARK: Opening transactions

void TransactionListViewController::openTransaction(const std::shared_ptr<Transaction>& transaction) {
    // The pending request is dropped before anything else, so that it is not opened again the next
    // time the view appears.
    transactionForEdit_.reset();
    if (!transaction) {
        return;
    }
    // Looks for the transaction among the rows shown, so that the popover can point at its row.
    // Without a table the loop does not run and the editor opens centred.
    for (size_t section = 0; section < sectionsData_.size() && tableView_; ++section) {
        const auto& rows = sectionsData_[section];
        for (size_t row = 0; row < rows.size(); ++row) {
            auto shown = std::dynamic_pointer_cast<Transaction>(rows[row]);
            if (!shown) {
                continue;
            }
            bool match = false;
            // A registered transaction is known by its primary key, and an empty key matches
            // nothing. Occurrences of a plan share the plan's key, so the date has to match as
            // well: a monthly plan due on 1 March and 1 April has two rows with one plan key.
            if (transaction->isRegistered()) {
                match = !transaction->primaryKey().empty() &&
                        shown->primaryKey() == transaction->primaryKey();
            } else {
                match = shown->planPrimaryKey() && shown->planPrimaryKey() == transaction->planPrimaryKey() &&
                        shown->date() && transaction->date() &&
                        shown->date()->timeIntervalSince1970() ==
                            transaction->date()->timeIntervalSince1970();
            }
            if (!match) {
                continue;
            }
            const auto path = ui::IndexPath::forRow(int64_t(row), int64_t(section));
            // Scrolled without animation because a row off screen has no cell, and the next step
            // needs the cell as the popover's anchor. An animated scroll would not have arrived
            // yet.
            tableView_->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
            // The list's own object is opened, not the one passed in, which may be a separate
            // instance of the same transaction.
            selectedTransaction_ = shown;
            selectedIndexPath_ = path;
            openTransactionForCell(tableView_->cellForRowAtIndexPath(path));
            return;
        }
    }
    selectedTransaction_ = transaction;
    // A centred popover has no row: a later repositioning must not move it onto the row
    // tapped before.
    selectedIndexPath_.reset();
    openTransactionForCell(nullptr);
}

// Opens the transaction of a reminder that the application delegate is holding. It does nothing
// when the delegate is missing or does not implement OpenedReminderHolder.
void TransactionListViewController::checkLocalNotification() {
    auto application = ui::Application::sharedApplication();
    auto holder = application
                      ? std::dynamic_pointer_cast<OpenedReminderHolder>(application->delegate())
                      : nullptr;
    if (!holder) {
        return;
    }
    if (auto reminder = std::dynamic_pointer_cast<LocalNotification>(holder->openedReminder())) {
        auto logic = transactionLogic();
        if (auto transaction =
                LocalNotification::transactionForNotification(*reminder, logic.get())) {
            selectedTransaction_ = transaction;
            openTransaction(transaction);
        }
    }
    // Cleared whether or not a transaction was found, so that a reminder whose transaction no
    // longer exists is not tried again on the next check.
    holder->clearLocalNotification();
}

// Opens the editor for selectedTransaction_, which the caller must have set. That member and
// isCopyTransaction_ are used up here on success and failure alike, so that a copy request cannot
// affect the next row opened. A null cell gives a centred popover.
void TransactionListViewController::openTransactionForCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    auto controller = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    auto* editor = dynamic_cast<TransactionEditing*>(controller.get());
    if (!controller || !editor || !selectedTransaction_) {
        selectedTransaction_.reset();
        isCopyTransaction_ = false;
        return;
    }
    if (auto screen = std::dynamic_pointer_cast<ViewController>(controller)) {
        screen->setClassAppearanceView(std::nullopt);
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
            self<TransactionListViewController>()));
    }
    editor->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(
        self<TransactionListViewController>()));
    // Tested before the copy flag, so a frequent suggestion is opened as a repeat whatever the
    // flag says. The editor receives a new transaction built for the present moment and starts in
    // the amount field, leaving the suggestion itself alone.
    if (selectedTransaction_->isFrequent()) {
        editor->setItemEditing(
            MainBillsViewController::repeatOfSuggestion(*selectedTransaction_, fnd::Date::now()));
        editor->setNeedsActivateAmountField(true);
        editor->setIsRepeat(true);
    } else if (isCopyTransaction_) {
        editor->setItemEditing(selectedTransaction_);
    } else {
        editor->setItem(selectedTransaction_);
    }
    selectedTransaction_.reset();
    isCopyTransaction_ = false;
    auto navigation = ui::create<ui::NavigationController>(controller);
    // Stored before presenting, because configurePopoverPresentationController reads the editor's
    // preferred width from this member to place the popover.
    transactionViewController_ = controller;
    presentInPopover(navigation, cell);
}

// Presents the editor that already exists instead of making a new one, so it does nothing once the
// popover's dismissal has reset transactionViewController_. The navigation controller around the
// editor is preferred if there is one.
void TransactionListViewController::showTransactionPopoverForCell(
    const std::shared_ptr<ui::TableViewCell>& cell) {
    if (!transactionViewController_) {
        return;
    }
    auto navigation = transactionViewController_->navigationController();
    presentInPopover(navigation ? std::static_pointer_cast<ui::ViewController>(navigation)
                                : transactionViewController_,
                     cell);
}

void TransactionListViewController::presentInPopover(
    const std::shared_ptr<ui::ViewController>& controller,
    const std::shared_ptr<ui::TableViewCell>& cell) {
    if (!controller) {
        return;
    }
    // The style comes first: as in UIKit, a controller has a popover presentation controller only
    // when its style is popover. The anchor is then set before presenting, since a popover without
    // one cannot be shown.
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto popover = controller->popoverPresentationController()) {
        popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
            self<TransactionListViewController>()));
        configurePopoverPresentationController(*popover, cell);
    }
    presentViewController(controller, true, nullptr);
    setParentFade(true);
}

// Chooses the part of the row that the popover points at and the side it opens on. It is given
// plain values and reads no screen state, so each combination can be worked out without a running
// screen.
TransactionListViewController::PopoverPlacement
TransactionListViewController::popoverPlacementForCell(const fnd::Rect& cellBounds, bool landscape,
                                                       bool fullScreen, bool rightToLeft,
                                                       double editorWidth) {
    namespace Arrows = ui::PopoverArrowDirections;
    // Here the popover stands beside the list, so the whole row is the source. An arrow pointing
    // right means that the popover lies to the left of the row, and a right-to-left layout mirrors
    // this.
    if (landscape && fullScreen) {
        return {cellBounds, rightToLeft ? Arrows::Left : Arrows::Right};
    }
    // Leaves the editor's width free next to the strip. A 700 wide cell and a 600 wide editor
    // leave 100, cut down to kPopoverStripWidth if that is less. A 320 wide cell would give -280,
    // which is raised to 0.
    const double strip =
        std::clamp(cellBounds.width() - editorWidth, 0.0, kPopoverStripWidth);
    // The strip sits at the leading edge. In a right-to-left layout that is the right one: a cell
    // starting at 0 and 700 wide with a strip of 100 gives x = 600.
    const double x = rightToLeft ? cellBounds.origin.x + cellBounds.width() - strip
                                 : cellBounds.origin.x;
    return {fnd::Rect(x, cellBounds.origin.y, strip, cellBounds.height()),
            rightToLeft ? Arrows::Right : Arrows::Left};
}

void TransactionListViewController::configurePopoverPresentationController(
    ui::PopoverPresentationController& popover, const std::shared_ptr<ui::TableViewCell>& cell) {
    if (cell) {
        // Without a stored editor the width counts as 0, so the strip can take its full allowed
        // width.
        const double editorWidth =
            transactionViewController_ ? transactionViewController_->preferredContentSize().width
                                       : 0.0;
        // The cell is also the source view, so the rectangle has to be in the cell's own
        // coordinates. That is why bounds is passed and not frame.
        const auto placement = popoverPlacementForCell(
            cell->bounds(), listIsLandscape(), listIsFullScreen(),
            ui::Environment::current().isRightToLeft(), editorWidth);
        popover.setSourceView(cell);
        popover.setSourceRect(placement.sourceRect);
        popover.setPermittedArrowDirections(placement.arrows);
    } else {
        // With no row to point at, the popover is anchored to the middle of the selected tab's
        // view, or of this view if there are no tabs. Bounds of 1000 by 700 starting at 0 give a
        // one-point source at 500, 350.
        auto tabs = tabBarController();
        auto selected = tabs ? tabs->selectedViewController() : nullptr;
        auto anchor = selected && selected->view() ? selected->view() : view();
        popover.setSourceView(anchor);
        const fnd::Rect bounds = anchor ? anchor->bounds() : fnd::Rect();
        popover.setSourceRect(fnd::Rect(bounds.origin.x + bounds.width() / 2,
                                        bounds.origin.y + bounds.height() / 2, 1, 1));
        popover.setPermittedArrowDirections(ui::PopoverArrowDirections::Any);
    }
    popover.setBackgroundColor(UIColorOrvane::popoverColor());
}

// The fade covers the parent screen and not just this list. Without a parent the call has no
// effect, so callers need not check.
void TransactionListViewController::setParentFade(bool fade) {
    if (auto parent = parentViewController()) {
        UIViewControllerOrvane::setFadeView(*parent, fade);
    }
}

void TransactionListViewController::prepareForPopoverPresentation(
    ui::PopoverPresentationController& popover) {
    // Alerts shown as popovers, such as action sheets on a tablet, get the standard button tint.
    // The editor's popover keeps its own colours.
    if (!std::dynamic_pointer_cast<ui::AlertController>(popover.presentedViewController())) {
        return;
    }
    if (auto container = popover.containerView()) {
        container->setTintColor(UIColorOrvane::standartButtonTintColor());
    }
}

bool TransactionListViewController::popoverPresentationControllerShouldDismissPopover(
    ui::PopoverPresentationController&) {
    // The fade is lifted when the dismissal is asked for, before the popover has gone, so that the
    // screen brightens together with the closing. The dismissal itself is not refused here.
    setParentFade(false);
    return true;
}

void TransactionListViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& popover) {
    // An alert closing says nothing about the editor, so transactionViewController_ is kept. It is
    // released below, when the popover that closed was not an alert.
    if (std::dynamic_pointer_cast<ui::AlertController>(popover.presentedViewController())) {
        return;
    }
    setParentFade(false);
    transactionViewController_.reset();
}

// Called when the layout changes under an open popover, for example on rotation. Alerts and
// centred popovers, which have no selected path, are left where they are. Otherwise the placement
// is worked out again, because orientation and cell width may have changed.
void TransactionListViewController::popoverPresentationControllerWillRepositionPopoverToRect(
    ui::PopoverPresentationController& popover, fnd::Rect& rect, std::shared_ptr<ui::View>& view) {
    if (std::dynamic_pointer_cast<ui::AlertController>(popover.presentedViewController()) ||
        !selectedIndexPath_) {
        return;
    }
    auto table = searching_ ? searchResultTableView_ : tableView_;
    // The list may have become shorter since the row was tapped. The section is checked first,
    // since the row count can only be asked for a section that exists.
    if (!table || selectedIndexPath_->section >= table->numberOfSections() ||
        selectedIndexPath_->row >= table->numberOfRowsInSection(selectedIndexPath_->section)) {
        return;
    }
    // As in UIKit, the position None scrolls just far enough to make the row visible. Without
    // animation the row's cell is available to the next line.
    table->scrollToRowAtIndexPath(*selectedIndexPath_, ui::TableViewScrollPosition::None, false);
    auto cell = table->cellForRowAtIndexPath(*selectedIndexPath_);
    if (!cell) {
        return;
    }
    configurePopoverPresentationController(popover, cell);
    // The rectangle and the view are output arguments. They must repeat what was just set on the
    // popover, or it would be moved to the old place.
    rect = popover.sourceRect();
    view = popover.sourceView();
}

// As in UIKit, the popover's own delegate calls report a tap outside it, not a dismissal made in
// code. The editor's screen reports its closing here, so the fade is removed in that case too.
void TransactionListViewController::viewControllerDidDismiss(ViewController&) {
    setParentFade(false);
}

// MARK: Open rows

std::optional<bool> TransactionListViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    return swipedCellIndexPaths_.shouldBeginSwipe(cell);
}

void TransactionListViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    swipedCellIndexPaths_.endSwiping(cell);
}

void TransactionListViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    const std::function<void()>& completion) {
    // Closed rows are left as they are: the screen's reload draws them again.
    swipedCellIndexPaths_.close(completion, false);
}

// The type decides the action; the index is needed just to find the pressed button, which serves
// as the anchor for a sheet.
void TransactionListViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t index, int32_t buttonType) {
    swipeTableViewCellButtonWithTypeClicked(cell, index, buttonType);
}

// Null when the cell has no panel on the right or when the index does not fit its buttons.
std::shared_ptr<ui::View> TransactionListViewController::pressedButton(NewSwipeTableViewCell& cell,
                                                                       int64_t index) const {
    if (!cell.rightButtonsPanel) {
        return nullptr;
    }
    const auto& buttons = cell.rightButtonsPanel->buttons();
    return index >= 0 && index < int64_t(buttons.size()) ? buttons[size_t(index)] : nullptr;
}

// MARK: Row actions

void TransactionListViewController::swipeTableViewCellButtonWithTypeClicked(
    NewSwipeTableViewCell& cell, int64_t index, int32_t buttonType) {
    // The cell alone does not say which table it is in or where, so both are taken from the record
    // of open rows. If it is not there, the press cannot be tied to an item and the open row is
    // just closed.
    auto found = swipedCellIndexPaths_.locate(cell);
    if (!found) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    auto table = found->first;
    const ui::IndexPath path = found->second;
    auto item = itemAtIndexPath(path, *table);
    auto button = pressedButton(cell, index);
    auto shownCell = std::dynamic_pointer_cast<ui::TableViewCell>(cell.self<ui::View>());
    // Neither the hint nor a missing item has panel actions. Ruling both out here lets the next
    // branch treat anything that is not a transaction as a goal.
    if (std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item) || !item) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
        return;
    }
    auto transaction = std::dynamic_pointer_cast<Transaction>(item);
    if (!transaction) {
        switch (buttonType) {
            case ButtonsPanelButtonTypePaid:
                completeGoal(item, path, *table, button);
                return;
            case ButtonsPanelButtonTypeEdit:
                editGoal(item, path, *table);
                return;
            case ButtonsPanelButtonTypeCopy:
                copyGoal(item, path, *table);
                return;
            case ButtonsPanelButtonTypeDelete:
                deleteGoal(item, path, *table, button);
                return;
            default:
                hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                return;
        }
    }
    // The clear action finishes after the row has closed and may outlive the table, so its
    // callback gets a weak pointer.
    std::weak_ptr<ui::TableView> weakTable = table;
    switch (buttonType) {
        case ButtonsPanelButtonTypePaid:
            // The payment waits until the row has closed, because it may change the ledger and
            // with it the list, or open the matching popover on this same cell.
            hideUtilityButtonsOfSwipedCellWithCompletion(
                connections_.guarded([this, transaction, shownCell] {
                    payTransaction(transaction, shownCell);
                }));
            return;
        case ButtonsPanelButtonTypeLater:
            // The row stays open while the sheet is up, since the sheet points at a button inside
            // it. Both callbacks close it, the chosen one as well as the cancelled one. Zero days
            // changes nothing, and a failed write is reported.
            TransactionActionSheets::presentRescheduleSheet(
                *this, button, connections_.guarded([this, transaction](int64_t days) {
                    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
                    auto logic = transactionLogic();
                    if (logic && days > 0 && !logic->resheduleTransaction(transaction, days)) {
                        TransactionActionSheets::presentWriteFailed(*this);
                    }
                }),
                connections_.guarded(
                    [this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); }),
                true);
            return;
        case ButtonsPanelButtonTypeClear:
            hideUtilityButtonsOfSwipedCellWithCompletion(
                connections_.guarded([this, transaction, path, weakTable] {
                    // The flag is flipped in memory and the row redrawn before saving, so the user
                    // sees the new state without waiting for storage. All of this happens after
                    // the row has closed, so the reload does not replace a cell that is still
                    // moving.
                    transaction->setIsCleared(!transaction->isCleared());
                    if (auto shown = weakTable.lock()) {
                        shown->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Fade);
                        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*shown);
                    }
                    if (auto logic = transactionLogic()) {
                        logic->saveChangeCleared(transaction);
                    }
                }));
            return;
        case ButtonsPanelButtonTypeCopy:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            // The editor works on a copy, and isCopyTransaction_ makes openTransactionForCell hand
            // it over through setItemEditing instead of setItem. The path is that of the original
            // row, so the popover still points at it.
            selectedTransaction_ = transaction->transactionCopy();
            selectedIndexPath_ = path;
            isCopyTransaction_ = true;
            openTransactionForCell(shownCell);
            return;
        case ButtonsPanelButtonTypeDelete:
            TransactionActionSheets::presentDeleteSheet(
                *this, *transaction, button,
                connections_.guarded([this, transaction](uint64_t span) {
                    deleteTransaction(transaction, span);
                }),
                connections_.guarded([this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr); }));
            return;
        case ButtonsPanelButtonTypeInfo:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            selectedTransaction_ = transaction;
            selectedIndexPath_ = path;
            openTransactionForCell(shownCell);
            return;
        case ButtonsPanelButtonTypeHelp:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            // Waits for kHelpDelay so that the help does not appear on top of a row that is still
            // closing.
            dispatchAfterOnMainQueue(kHelpDelay, connections_.guarded([this] {
                                         TransactionActionSheets::presentRepeatHelp(*this);
                                     }));
            return;
        default:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr);
            return;
    }
}

// Pays in one of two ways: by matching the planned transaction with online banking, or by marking
// it as paid directly. Matching needs a planned transaction with online balances, a registered
// start function and a provider; if one of them is missing, the direct way is taken.
void TransactionListViewController::payTransaction(const std::shared_ptr<Transaction>& transaction,
                                                   const std::shared_ptr<ui::TableViewCell>& cell) {
    auto owner = provider();
    const auto& matching = PlannedTransactionMatching::start();
    if (transaction->isPlanned() && !transaction->onlineBankingBalances().empty() && matching &&
        owner) {
        // A tablet's popover points at the swiped row's leading slice.
        plannedTransactionMatchingCoordinator_ = matching(
            *owner, transaction, *this, PlannedTransactionMatching::anchorForRow(cell));
        return;
    }
    // The hosting screen may supply the payment date. Without a delegate, or when it gives no
    // date, the value stays empty and the choice is left to markAsPaidTransaction.
    std::optional<fnd::Date> paidDate;
    if (auto screen = listDelegate_.lock()) {
        paidDate = screen->paidDate();
    }
    auto logic = transactionLogic();
    if (logic && !logic->markAsPaidTransaction(transaction, paidDate)) {
        TransactionActionSheets::presentWriteFailed(*this);
    }
}

void TransactionListViewController::deleteTransaction(
    const std::shared_ptr<Transaction>& transaction, uint64_t span) {
    auto logic = transactionLogic();
    if (!logic) {
        return;
    }
    // Planned and automatic transactions both come from a plan, so deleting one can affect several
    // occurrences. A registered transaction is a single entry and needs no span.
    const bool plan = transaction->transactionClassType() == Transaction::kClassPlanned ||
                      transaction->transactionClassType() == Transaction::kClassAutomatic;
    // Checked before the class type, so a frequent suggestion is removed as a suggestion even if
    // its class is one of the plan classes.
    if (transaction->isFrequent()) {
        logic->deleteFrequentTransaction(transaction);
    } else if (plan) {
        // The span counts only if the sheet really offered the choice. Otherwise whatever value
        // arrived is ignored and the following occurrences are deleted.
        logic->deleteTransaction(transaction, TransactionActionSheets::offersSpanChoice(*transaction)
                                                  ? span
                                                  : TransactionLogic::kSpanFollowingOccurrences);
    } else {
        logic->deleteRegisteredTransaction(transaction);
    }
    // Runs after each of the three kinds of deletion, so that temporary attachment files are not
    // left behind. It is not reached when there is no logic, as nothing was deleted then.
    AttachmentLogic::clearTempAttachmentDirectory();
}

}  // namespace orv
