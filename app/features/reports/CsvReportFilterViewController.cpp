/*
 * Shows the filters of one report type as table rows and sends a tapped row to a picker.
 * setReportType decides which kinds of row exist, and reloadData copies the stored filter values
 * into fields that valueTextForKind turns into row texts. A tap fills the detail fields, and
 * prepareForSegue, run by the segue that tap starts, hands them to the picker. Picks go straight
 * into the shared settings, so viewWillAppear reads them back when the picker closes. Grouping and
 * export format are stored in another order than they are listed, so both pass through mapping
 * functions in each direction.
 */
#include "app/features/reports/CsvReportFilterViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/features/reports/ReportFilterViewController.h"
#include "app/features/reports/ReportViewController.h"
#include "app/features/reports/ReportViews.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableViewCell.h"

namespace orv {
namespace {

// The table reports two sections. This one holds the rows; the one after it has none and just
// carries the thin closing footer.
constexpr int64_t kCsvFilterRowsSection = 0;
// Transaction types a filter can pick.
constexpr int64_t kCsvFilterTypeCount = 7;

// Null when there is no default handler or when it is not a ReportFilterSettings, so callers test
// the result before using it.
std::shared_ptr<ReportFilterSettings> csvReportSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// The number of records the open profile holds for the logic type L. Without a provider or logic
// it gives -1, which no list size can equal, so a row with several records then reads "several"
// and not "all".
template <typename L>
int64_t csvReportsCountOf() {
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    auto logic = provider ? provider->getLogic<L>() : nullptr;
    return logic ? logic->reportsCount() : -1;
}

// A null list counts as empty, which the value text shows as "All". The vector is copied, but the
// records in it stay shared with the settings.
template <typename T>
std::vector<std::shared_ptr<T>> csvListOf(const SettingsRecords::List<T>& list) {
    return list ? *list : std::vector<std::shared_ptr<T>>{};
}

// Text keys for the row titles, also used as picker titles for the record kinds. An unknown kind
// gives an empty key.
const char* csvTitleKeyOfKind(int64_t kind) {
    switch (kind) {
        case CsvReportFilterViewController::kClasses:
            return "ClassTypeName";
        case CsvReportFilterViewController::kAccounts:
            return "CashFlowCellName";
        case CsvReportFilterViewController::kPayees:
            return "PayeeTitle";
        case CsvReportFilterViewController::kTransactionTypes:
            return "TransactionTypeName";
        case CsvReportFilterViewController::kCategories:
            return "CategoryTypeName";
        case CsvReportFilterViewController::kClearedState:
            return "ReportTransactionClearedCellName";
        case CsvReportFilterViewController::kGrouping:
            return "ReportGroup";
        case CsvReportFilterViewController::kExportFormat:
            return "ExportTypeTitle";
        case CsvReportFilterViewController::kUsers:
            return "TransactionOwnerUserTitle";
        default:
            return "";
    }
}

// Class names handed to the value list, which tell it which records to offer. Categories have none
// because they open a picker of their own, and the fixed-choice kinds have none because they pass
// ready texts.
const char* csvRecordClassOfKind(int64_t kind) {
    switch (kind) {
        case CsvReportFilterViewController::kClasses:
            return "ClassType";
        case CsvReportFilterViewController::kAccounts:
            return "Balance";
        case CsvReportFilterViewController::kPayees:
            return "Payee";
        case CsvReportFilterViewController::kTransactionTypes:
            return "TransactionType";
        case CsvReportFilterViewController::kUsers:
            return "User";
        default:
            return "";
    }
}

// "All" for none, the name of one, and for more "all" when they are every record the table
// holds (`total`; never for a negative total), else "several".
template <typename T, typename NameOf>
std::string csvRecordsText(const std::vector<std::shared_ptr<T>>& records, int64_t total,
                        NameOf nameOf) {
    if (records.empty()) {
        return localizedText("FiltrTypeAllTitle");
    }
    if (records.size() == 1) {
        return nameOf(*records.front());
    }
    // With a total of 7 transaction types, 7 picked ones read "all" and 3 read "several". A single
    // record was already answered by name above, even if it is the only one in its table.
    return static_cast<int64_t>(records.size()) == total ? localizedText("FiltrTypeAllTitle")
                                                         : localizedText("SeveralTitle");
}

// Takes the base type, so one function serves classes, accounts, payees, transaction types and
// categories. Users are named by displayName instead.
std::string csvGuideName(const BaseGuideObject& record) { return record.name(); }

// The screen is a table filling its view.
ui::Layouts::TopLevelObjects buildReportFilter(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("csvFilter.table");
    root->addSubview(table);
    // The screen stores the table as a weak pointer, so the view tree built here is what has to
    // keep it alive.
    if (auto owner = context.ownerAs<CsvReportFilterViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

std::shared_ptr<CsvReportFilterViewController> CsvReportFilterViewController::instantiate() {
    auto screen = ui::create<CsvReportFilterViewController>();
    screen->awakeFromNib();
    return screen;
}

void CsvReportFilterViewController::registerLayouts() {
    // Registered under the same string that className() returns, so the two must change together.
    ui::Layouts::add(kClassName, &buildReportFilter);
}

// MARK: Mappings

int64_t CsvReportFilterViewController::groupPositionForStored(int64_t stored) {
    // Turns a stored grouping into its row in the picker, which lists category, class, payee and
    // user. Stored 1 is payee and sits at row 2, while stored 2 is class and sits at row 1. An
    // unknown value gives -1, the same value resetHandOver uses for no selected row.
    switch (stored) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 3;
        default:
            return -1;
    }
}

int64_t CsvReportFilterViewController::groupStoredForPosition(int64_t position) {
    // The swap of 1 and 2 is its own inverse.
    return groupPositionForStored(position);
}

int64_t CsvReportFilterViewController::exportPositionForStored(int64_t stored) {
    // The picker lists PDF, CSV, QIF, stored as 3, 0, 1. A stored 0 therefore selects row 1.
    // Stored 2 has no row and gives -1.
    switch (stored) {
        case 3:
            return 0;
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return -1;
    }
}

int64_t CsvReportFilterViewController::exportStoredForPosition(int64_t position) {
    // The inverse of exportPositionForStored. Row 0 (PDF) becomes 3, and a row past the list
    // becomes -1, which the selection handler takes as a sign to write nothing.
    switch (position) {
        case 0:
            return 3;
        case 1:
            return 0;
        case 2:
            return 1;
        default:
            return -1;
    }
}

// MARK: Rows

void CsvReportFilterViewController::setReportType(ReportType reportType) {
    reportType_ = reportType;
    // This rebuilds the rows but does not read the filter values again. That is left to
    // reloadData, which matters because the accounts list depends on the report type.
    configureItemsForReportType();
}

void CsvReportFilterViewController::configureItemsForReportType() {
    // The order here is the order on screen. Taps and cells look up their kind by row index in
    // this list, so rows can be moved or dropped without touching that code.
    std::vector<int64_t> rows{kAccounts, kCategories, kClearedState, kTransactionTypes,
                              kClasses,  kPayees,     kUsers};
    if (reportType_ == ReportType::IncomeExpense) {
        rows.push_back(kGrouping);
    } else if (reportType_ == ReportType::Transactions) {
        rows.push_back(kExportFormat);
    }
    auto store = csvReportSettings();
    // Missing settings also hide the user row, just as when filtering by user is turned off.
    if (!store || !store->isReportFilterByUserEnabled()) {
        std::erase(rows, static_cast<int64_t>(kUsers));
    }
    items_ = std::move(rows);
    // The type may be set before the view is loaded, when there is no table yet. The rows are
    // stored first and the table asks for them later.
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CsvReportFilterViewController::reloadData() {
    // Without settings the fields keep their previous values, and the table is still reloaded from
    // them.
    if (auto store = csvReportSettings()) {
        classTypes_ = csvListOf(store->reportsClassType());
        // One accounts row stands for three stored lists. Cash flow and future balance share the
        // first, net worth has its own, and the remaining report types use reportsCashFlow. A
        // change here has to match where the accounts picker writes for the same type.
        switch (reportType_) {
            case ReportType::CashFlow:
            case ReportType::FutureBalance:
                cashFlowArray_ = csvListOf(store->futureBalanceArray());
                break;
            case ReportType::NetWorth:
                cashFlowArray_ = csvListOf(store->netWorthBalanceArray());
                break;
            default:
                cashFlowArray_ = csvListOf(store->reportsCashFlow());
                break;
        }
        payees_ = csvListOf(store->reportsPayee());
        transactionTypes_ = csvListOf(store->reportsTransactionType());
        categories_ = csvListOf(store->reportsCategory());
        users_ = csvListOf(store->reportsUser());
        group_ = store->reportsGroup();
        reportClearedType_ = static_cast<int32_t>(store->reportsClearedType());
        exportType_ = static_cast<int32_t>(store->exportType());
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// The picked records and fixed values come from the fields filled by the last reloadData, while
// the totals are counted anew on each call. Call reloadData first if the settings may have
// changed.
std::string CsvReportFilterViewController::valueTextForKind(int64_t kind) const {
    switch (kind) {
        case kClasses:
            return csvRecordsText(classTypes_, csvReportsCountOf<ClassTypeLogic>(), csvGuideName);
        case kAccounts:
            // Accounts never read "all" for two or more.
            return csvRecordsText(cashFlowArray_, -1, csvGuideName);
        case kPayees:
            return csvRecordsText(payees_, csvReportsCountOf<PayeeLogic>(), csvGuideName);
        case kTransactionTypes:
            return csvRecordsText(transactionTypes_, kCsvFilterTypeCount, csvGuideName);
        case kCategories:
            return csvRecordsText(categories_, csvReportsCountOf<CategoryLogic>(), csvGuideName);
        case kUsers:
            return csvRecordsText(users_, csvReportsCountOf<UserLogic>(),
                               [](const User& user) { return user.displayName(); });
        case kClearedState:
            // The stored values 0, 1 and 2 equal the row positions in this filter's picker, so
            // unlike grouping and export format they need no mapping. Other values show an empty
            // text.
            switch (reportClearedType_) {
                case 0:
                    return localizedText("FiltrTypeAllTitle");
                case 1:
                    return localizedText("IsClearedCellTitle");
                case 2:
                    return localizedText("ReportTransactionClearedOffName");
                default:
                    return {};
            }
        case kGrouping:
            switch (group_) {
                case ReportGrouping::Category:
                    return localizedText("CategoryTypeName");
                case ReportGrouping::Payee:
                    return localizedText("PayeeTitle");
                case ReportGrouping::Class:
                    return localizedText("ClassTypeName");
                case ReportGrouping::User:
                    return localizedText("TransactionOwnerUserTitle");
                default:
                    return {};
            }
        case kExportFormat:
            // These are stored values, not picker rows: 3 is PDF although PDF is listed first.
            // Stored 2 has no name here and gives an empty text.
            switch (exportType_) {
                case 0:
                    return "CSV";
                case 1:
                    return "QIF";
                case 3:
                    return "PDF";
                default:
                    return {};
            }
        default:
            return {};
    }
}

// MARK: Controller

void CsvReportFilterViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto table = tableView();
    closeItem_ = report_filter_screen::setUp(
        *this, "csvFilter.close", connections_.guarded([this] { closeButtonClick(); }),
        table.get());
    // Creates the reset item. It has to come before applyTheme below, which is given both the
    // close and the reset item to colour.
    updateNavigationItemRightBarButtonItem();
    if (table) {
        table->setDataSource(self<CsvReportFilterViewController>());
        table->setDelegate(self<CsvReportFilterViewController>());
    }
    applyTheme();
}

void CsvReportFilterViewController::applyTheme() {
    ViewController::applyTheme();
    report_filter_screen::applyTheme(tintColor(), closeItem_.get(), resetItem_.get(),
                                     tableView().get());
}

void CsvReportFilterViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Runs on the first showing and again on return from a picker. The pick may have set or
    // emptied a filter, so the reset item's enabled state and the row values are both refreshed.
    updateNavigationItemRightBarButtonItem();
    reloadData();
    if (auto table = tableView()) {
        // Undoes the lock that a row tap puts on the table.
        table->setUserInteractionEnabled(true);
    }
}

// MARK: Reset

void CsvReportFilterViewController::updateNavigationItemRightBarButtonItem() {
    // The item is built once. Later calls keep the same object, so its action and its place in the
    // bar stay, and just the title and enabled state are renewed.
    if (!resetItem_) {
        resetItem_ = ui::BarButtonItem::itemWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        resetItem_->setAccessibilityIdentifier("csvFilter.reset");
        resetItem_->setTintColor(tintColor());
        resetItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { clearButtonClicked(); }));
        navigationItem()->setRightBarButtonItem(resetItem_);
    } else {
        resetItem_->setTitle(localizedText("ResetButtonTitle"));
    }
    auto store = csvReportSettings();
    // Enabled only if the settings report a filter set for this report type; without settings it
    // stays disabled.
    resetItem_->setEnabled(store && store->isReportFilterSetted(reportType_));
}

void CsvReportFilterViewController::clearButtonClicked() {
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    // The sheet's action holds the screen weakly, so an open sheet does not keep a closed screen
    // alive. If the screen is gone by the time of the tap, nothing is reset.
    std::weak_ptr<CsvReportFilterViewController> weak = self<CsvReportFilterViewController>();
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::AlertActionStyle::Destructive,
                                                      [weak](ui::AlertAction&) {
                                                          if (auto screen = weak.lock()) {
                                                              screen->resetFilter();
                                                          }
                                                      }));
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    // On iPad an action sheet appears as a popover and needs an anchor, so it is tied to the reset
    // item. This must be set before the sheet is presented.
    if (pad && resetItem_) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setBarButtonItem(resetItem_);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void CsvReportFilterViewController::resetFilter() {
    // The settings are cleared first because both calls below read them: the reset item to decide
    // whether it is enabled, and the rows to show their new values.
    if (auto store = csvReportSettings()) {
        store->clearReportFilter(reportType_);
    }
    updateNavigationItemRightBarButtonItem();
    reloadData();
}

void CsvReportFilterViewController::closeButtonClick() { dismiss(); }

// MARK: Pickers

void CsvReportFilterViewController::resetHandOver() {
    // Puts each handed-over field back to its default before a tap fills in its own. Without this,
    // opening grouping and then accounts would pass the grouping texts and handler on to the
    // accounts list. A new detail field needs a line here too.
    detailItems_.clear();
    detailRowIdentifierPrefix_.clear();
    detailItemClass_.clear();
    detailShowAllCell_ = false;
    detailSelectionHandler_ = nullptr;
    detailSelectedItemIndex_ = -1;
    detailTitle_.clear();
}

void CsvReportFilterViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    if (path.section != kCsvFilterRowsSection || path.row < 0 ||
        path.row >= static_cast<int64_t>(items_.size())) {
        return;
    }
    resetHandOver();
    const int64_t kind = items_[static_cast<size_t>(path.row)];
    // The value list is the default target; the category row replaces it below.
    std::string segue = CsvGuidFilterListViewController::kSegue;
    switch (kind) {
        case kClasses:
        case kAccounts:
        case kPayees:
        case kTransactionTypes:
        case kUsers:
            // Record rows hand over a class name and leave the texts and the handler empty, so the
            // choices do not come from this screen.
            detailTitle_ = localizedText(csvTitleKeyOfKind(kind));
            detailItemClass_ = csvRecordClassOfKind(kind);
            detailShowAllCell_ = true;
            break;
        case kCategories:
            detailTitle_ = localizedText("CategoryTypeName");
            segue = CsvFilterCategoryViewController::kSegue;
            break;
        case kClearedState:
            detailTitle_ = localizedText("ReportTransactionClearedCellName");
            detailItems_ = {localizedText("FiltrTypeAllTitle"), localizedText("IsClearedCellTitle"),
                            localizedText("ReportTransactionClearedOffName")};
            // The stored value is used directly as the row. Anything outside 0 to 2 leaves the
            // index at -1 from resetHandOver.
            if (reportClearedType_ >= 0 && reportClearedType_ <= 2) {
                detailSelectedItemIndex_ = reportClearedType_;
            }
            // The handler captures nothing and looks up the settings when a row is picked, so it
            // does not depend on this screen still existing.
            detailSelectionHandler_ = [](int64_t row) {
                if (row < 0 || row > 2) {
                    return;
                }
                if (auto store = csvReportSettings()) {
                    store->setReportsClearedType(row);
                }
            };
            break;
        case kGrouping: {
            detailTitle_ = localizedText("ReportGroup");
            detailItems_ = {localizedText("CategoryTypeName"), localizedText("ClassTypeName"),
                            localizedText("PayeeTitle")};
            auto store = csvReportSettings();
            const bool byUser = store && store->isReportFilterByUserEnabled();
            if (byUser) {
                detailItems_.push_back(localizedText("TransactionOwnerUserTitle"));
            }
            detailSelectedItemIndex_ = groupPositionForStored(storedValue(group_));
            // Copied into the handler so its range check matches the list as it was built: 3 rows,
            // or 4 with the user row. Row 3 is thus refused when the user choice was not offered.
            const int64_t choices = static_cast<int64_t>(detailItems_.size());
            detailSelectionHandler_ = [choices](int64_t row) {
                if (row < 0 || row >= choices) {
                    return;
                }
                if (auto settings = csvReportSettings()) {
                    // The picked row is a position, so it is mapped back before storing. Row 1,
                    // class, is stored as 2.
                    settings->setReportsGroup(reportGroupingFromStored(groupStoredForPosition(row)));
                }
            };
            break;
        }
        case kExportFormat:
            detailTitle_ = localizedText("ExportTypeTitle");
            detailRowIdentifierPrefix_ = "export.format";
            // This order must match exportPositionForStored and exportStoredForPosition. Moving a
            // format here without changing both would select and store the wrong one.
            detailItems_ = {"PDF", "CSV", "QIF"};
            detailSelectedItemIndex_ = exportPositionForStored(exportType_);
            detailSelectionHandler_ = [](int64_t row) {
                const int64_t stored = exportStoredForPosition(row);
                if (stored < 0) {
                    return;
                }
                if (auto store = csvReportSettings()) {
                    store->setExportType(stored);
                }
            };
            break;
        default:
            // Leaves before the table is locked, since no picker will open for this kind.
            return;
    }
    // Until the screen shows again, a second tap would open a second picker.
    table.setUserInteractionEnabled(false);
    // If the segue does not run, no picker covers this screen and viewWillAppear will not come to
    // unlock the table, so touches are turned back on here.
    if (!performSegueWithIdentifier(segue, nullptr)) {
        table.setUserInteractionEnabled(true);
    }
}

void CsvReportFilterViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                    const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // The picker may be wrapped in a navigation controller. The casts below need the screen inside
    // it, not the wrapper.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (auto list = std::dynamic_pointer_cast<CsvGuidFilterListViewController>(destination)) {
        list->setTitle(detailTitle_);
        list->setSelectionHandler(detailSelectionHandler_);
        list->setSelectedItemIndex(detailSelectedItemIndex_);
        list->setShowAllCell(detailShowAllCell_);
        list->setItems(detailItems_);
        list->setRowIdentifierPrefix(detailRowIdentifierPrefix_);
        list->setReportType(reportType_);
        // Last: setting the class makes the list's value source for the type set above.
        if (!detailItemClass_.empty()) {
            list->setItemClass(detailItemClass_);
        }
    } else if (auto picker =
                   std::dynamic_pointer_cast<CsvFilterCategoryViewController>(destination)) {
        // The category picker gets neither items nor a handler from here, just its title and the
        // select-all row.
        picker->setTitle(detailTitle_);
        picker->setShowSelectAllCell(true);
    }
}

// MARK: Table

int64_t CsvReportFilterViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                      int64_t section) {
    return section == kCsvFilterRowsSection ? static_cast<int64_t>(items_.size()) : 0;
}

ui::TableViewCellPtr CsvReportFilterViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // A missing cell is returned as null, and a row outside the list gets the dequeued cell
    // without being filled in.
    if (!cell || path.row < 0 || path.row >= static_cast<int64_t>(items_.size())) {
        return cell;
    }
    const int64_t kind = items_[static_cast<size_t>(path.row)];
    const cg::Color tint = tintColor();
    // Built from the kind and not the row number, so it stays the same whichever rows are shown.
    // Categories sit in row 1 but are always "csvFilter.row.4".
    cell->setAccessibilityIdentifier("csvFilter.row." + std::to_string(kind));
    // A cell of another class skips the title and value but still gets the separator, arrow and
    // tint below.
    if (auto row = std::dynamic_pointer_cast<ReportFilterViewCell>(cell)) {
        if (auto title = row->filterTitleLabel()) {
            title->setText(localizedText(csvTitleKeyOfKind(kind)));
            title->setTextColor(tint);
        }
        row->setFilterText(valueTextForKind(kind), nullptr);
        // Rows have no clear button of their own here; the reset item in the bar clears the
        // filters of the whole report type.
        row->setShowClearButton(false);
    }
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, table.separatorInset());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setTintColor(tint);
    cell->layoutIfNeeded();
    return cell;
}

std::optional<double> CsvReportFilterViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> CsvReportFilterViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // With two sections, section 0 gets height 0 and section 1 gets 1 point. The test must stay
    // the same as in tableViewViewForFooterInSection, so that height and view go to the same
    // section.
    return section == numberOfSectionsInTableView(table) - 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> CsvReportFilterViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    // A clear view one point high, matching the height returned above and as wide as the table at
    // the time of the call.
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

}  // namespace orv
