/*
 * Runs a table screen on which the user ticks filter records, picks one of several texts or maps a
 * value to a record. The presenter sets the report type first and the item class after it, because
 * setItemClass builds the value source from both. List rows are laid out as an optional first row,
 * an optional "not used" row and then the values; the row count, the cell building and the tap
 * handling each work out these offsets, so a change to the layout has to be made in all three.
 * Switches and the reset write to the shared report settings, and the reset button's state is read
 * back from there, so it is updated after each such write.
 */
#include "app/features/reports/CsvGuidFilterListViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

namespace orv {
namespace {

// Gives null when the default settings handler does not implement ReportFilterSettings, so each
// caller tests the result before using it.
std::shared_ptr<ReportFilterSettings> valueListSettings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// The screen is a table filling its view.
ui::Layouts::TopLevelObjects buildValueList(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("valueList.table");
    root->addSubview(table);
    // The controller keeps only a weak pointer to the table; the root view owns it as a subview.
    // That is why tableView() can give null and its users test it first.
    if (auto owner = context.ownerAs<CsvGuidFilterListViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

}  // namespace

std::shared_ptr<CsvGuidFilterListViewController> CsvGuidFilterListViewController::instantiate() {
    auto screen = ui::create<CsvGuidFilterListViewController>();
    screen->awakeFromNib();
    return screen;
}

void CsvGuidFilterListViewController::registerLayouts() {
    // The layout is registered under kClassName, the same string className() returns, so the two
    // have to stay equal.
    ui::Layouts::add(kClassName, &buildValueList);
}

// MARK: Set-up

void CsvGuidFilterListViewController::setItemClass(const std::string& itemClass) {
    // The argument may be itemClass_ itself, as when the hidden accounts switch calls this;
    // assigning a string to itself leaves it unchanged.
    itemClass_ = itemClass;
    // An empty class makes no new value source and leaves the present one in place. The report
    // type is read here and not again later, so calling setReportType afterwards does not change a
    // source already made.
    if (!itemClass_.empty()) {
        filterDataSource_ = FilterDataSource::filterDataSourceForItemClass(itemClass_, reportType_);
    }
    // Before the first appearance the reload is only noted, and viewDidAppear carries it out and
    // clears the note. Once the screen has appeared, the table is reloaded at once.
    if (hasAppeared_) {
        reloadTable();
    } else {
        needReloadTableView_ = true;
    }
}

bool CsvGuidFilterListViewController::listsAccounts() const {
    if (!filterDataSource_ || itemClass_.empty()) {
        return false;
    }
    // The class is looked up by name at run time, so a name the registry does not know counts as
    // "not accounts" and brings no switch rows.
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(itemClass_);
    return info != nullptr && info->isSubclassOf("Balance");
}

bool CsvGuidFilterListViewController::showsMergedSwitch() const {
    return reportType_ == ReportType::FutureBalance && listsAccounts();
}

bool CsvGuidFilterListViewController::showsHiddenAccountsSwitch() const {
    // The cheap tests on class and report type come first, so the profile's account logic is
    // queried only for the three reports that can have this switch.
    if (!listsAccounts() || (reportType_ != ReportType::CashFlow && reportType_ != ReportType::FutureBalance && reportType_ != ReportType::NetWorth)) {
        return false;
    }
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    auto logic = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!logic) {
        return false;
    }
    // Net worth asks for two more kinds than the other reports. If the only hidden accounts are of
    // kind 2 or 3, the query for cash flow or future balance does not cover them, and the switch
    // row stays away there.
    const std::vector<int32_t> kinds =
        reportType_ == ReportType::NetWorth ? std::vector<int32_t>{0, 1, 2, 3} : std::vector<int32_t>{0, 1};
    return !logic->arrayHiddenBalance(false, kinds).empty();
}

// Gives 0, 1 or 2. A future balance list of accounts has 1 row for merged data, and 2 when hidden
// accounts exist as well; a cash flow list has at most 1.
int64_t CsvGuidFilterListViewController::numberOfSwitchRows() const {
    return (showsMergedSwitch() ? 1 : 0) + (showsHiddenAccountsSwitch() ? 1 : 0);
}

// MARK: Controller

void CsvGuidFilterListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto navigation = navigationController();
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    // The close button is added only when this screen is the sole one in its navigation controller
    // on a tablet. With another screen below it, the list is left by going back instead.
    if (ui::Environment::current().isPad() && navigation &&
        navigation->viewControllers().size() == 1 &&
        navigation->topViewController().get() == this) {
        closeItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        closeItem_->setAccessibilityIdentifier("valueList.close");
        closeItem_->setTintColor(tintColor());
        closeItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { closeButtonClicked(); }));
        navigationItem()->setLeftBarButtonItem(closeItem_);
    }
    updateNavigationItemRightBarButtonItem();
    if (auto table = tableView()) {
        // The table draws no separators of its own. Each cell adds its bottom line when it is
        // built and reads these insets back from the table, so they matter although the style is
        // None.
        table->setSeparatorInset({0, kSeparatorInset, 0, kSeparatorInset});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->registerCellClass<ui::TableViewCell>(kCellIdentifier);
        table->setDataSource(self<CsvGuidFilterListViewController>());
        table->setDelegate(self<CsvGuidFilterListViewController>());
    }
    // Comes last because it reloads the table, which needs the cell class, data source and
    // delegate set above.
    applyTheme();
}

void CsvGuidFilterListViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Set before the pending reload and not cleared again, so later calls of setItemClass reload
    // directly, even while another screen covers this one.
    hasAppeared_ = true;
    updateNavigationItemRightBarButtonItem();
    if (needReloadTableView_) {
        needReloadTableView_ = false;
        reloadTable();
    }
}

void CsvGuidFilterListViewController::applyTheme() {
    ViewController::applyTheme();
    if (closeItem_) {
        closeItem_->setTintColor(tintColor());
    }
    if (resetItem_) {
        resetItem_->setTintColor(tintColor());
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
        // Cells take their colours and font in prepareCellForReuse, so a new theme reaches the
        // visible rows only when they are built again.
        table->reloadData();
    }
}

void CsvGuidFilterListViewController::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CsvGuidFilterListViewController::goBack() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: Reset

bool CsvGuidFilterListViewController::isResetEnabled() const {
    auto store = valueListSettings();
    if (!store) {
        return false;
    }
    if (reportType_ == ReportType::NetWorth) {
        return store->isReportFilterSetted(ReportType::NetWorth);
    }
    // For the future balance, either a stored account choice or the merged data switch is enough
    // to enable the reset. With no accounts stored and merging on, the button is enabled, since
    // resetFilter turns merging off too.
    if (reportType_ == ReportType::FutureBalance) {
        auto accounts = store->futureBalanceArray();
        return (accounts && !accounts->empty()) || store->futureBalanceShowMergedData();
    }
    return false;
}

void CsvGuidFilterListViewController::updateNavigationItemRightBarButtonItem() {
    // Other report types get no reset button. The type must therefore be set before the view loads
    // or appears, as these are the moments when the button is first made.
    if (reportType_ != ReportType::FutureBalance && reportType_ != ReportType::NetWorth) {
        return;
    }
    // The button is made once and kept; later calls only renew its title and enabled state, so
    // this can be called after every change.
    if (!resetItem_) {
        resetItem_ = ui::BarButtonItem::itemWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        resetItem_->setAccessibilityIdentifier("valueList.reset");
        resetItem_->setTintColor(tintColor());
        resetItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { clearButtonClicked(); }));
        navigationItem()->setRightBarButtonItem(resetItem_);
    } else {
        resetItem_->setTitle(localizedText("ResetButtonTitle"));
    }
    resetItem_->setEnabled(isResetEnabled());
}

void CsvGuidFilterListViewController::clearButtonClicked() {
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    // The sheet's action holds the list weakly, so an open sheet does not keep a closed list
    // alive, and a late tap on it does nothing.
    std::weak_ptr<CsvGuidFilterListViewController> weak = self<CsvGuidFilterListViewController>();
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::AlertActionStyle::Destructive,
                                                      [weak](ui::AlertAction&) {
                                                          if (auto list = weak.lock()) {
                                                              list->resetFilter();
                                                          }
                                                      }));
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    // On a tablet the sheet is a popover and needs an anchor, here the reset button that was
    // tapped.
    if (pad && resetItem_) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setBarButtonItem(resetItem_);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void CsvGuidFilterListViewController::resetFilter() {
    // The stored filter is cleared before the button is updated below, because isResetEnabled
    // reads the store and would otherwise still find the old filter. The hidden accounts setting
    // is not written here.
    if (auto store = valueListSettings()) {
        if (reportType_ == ReportType::NetWorth) {
            store->clearReportFilter(ReportType::NetWorth);
        } else if (reportType_ == ReportType::FutureBalance) {
            store->setFutureBalanceArray({});
            store->setFutureBalanceShowMergedData(false);
        }
    }
    // The value source keeps its own view of what is selected, so it is told to select everything
    // as well; this is skipped when it already reports all items selected.
    if (filterDataSource_ && !filterDataSource_->isAllItemsSelected()) {
        filterDataSource_->selectAllItems();
    }
    updateNavigationItemRightBarButtonItem();
    reloadTable();
}

void CsvGuidFilterListViewController::closeButtonClicked() { dismiss(); }

// MARK: Switches

void CsvGuidFilterListViewController::switchViewValueChanged(ui::Switch& sender) {
    // The merged flag is one of the things isResetEnabled looks at, so it is stored before the
    // button is updated. The list's rows do not depend on it and are not reloaded.
    if (auto store = valueListSettings()) {
        store->setFutureBalanceShowMergedData(sender.isOn());
    }
    updateNavigationItemRightBarButtonItem();
}

void CsvGuidFilterListViewController::switchViewHiddenAccountsValueChanged(ui::Switch& sender) {
    // The setting has to be stored before setItemClass runs, as that call makes a new value source
    // and reloads the table from it.
    if (auto store = valueListSettings()) {
        store->setReportsShowHiddenAccounts(sender.isOn());
    }
    // The value source lists hidden accounts only while the setting says so.
    setItemClass(itemClass_);
    updateNavigationItemRightBarButtonItem();
}

// MARK: Rows

std::shared_ptr<ui::View> CsvGuidFilterListViewController::checkMark() const {
    auto image = cg::Image::imageNamed("checkMark-left");
    auto mark = ui::create<ui::ImageView>(image);
    if (image) {
        mark->setFrame({0, 0, image->size().width, image->size().height});
    }
    mark->setAccessibilityIdentifier("valueList.checkMark");
    return mark;
}

// Puts a recycled cell back to a neutral state. The row branches set only what they need, so
// without this a tick, switch, image or the 0.6 alpha of a hidden account would show up on
// whatever row the cell is used for next.
void CsvGuidFilterListViewController::prepareCellForReuse(ui::TableViewCell& cell) {
    const cg::Color tint = tintColor();
    cell.setTintColor(tint);
    cell.setBackgroundView(nullptr);
    cell.setBackgroundColor(cg::Color::clear());
    cell.setAccessoryView(nullptr);
    cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell.contentView()->setAlpha(1);
    if (const auto& image = cell.imageView()) {
        image->setImage(nullptr);
    }
    if (const auto& label = cell.textLabel()) {
        label->setFont(UIFontOrvane::titleCellFont());
        label->setTextColor(tint);
        label->setText("");
        label->setTextAlignment(ui::Environment::current().isRightToLeft()
                                    ? fnd::TextAlignment::Right
                                    : fnd::TextAlignment::Natural);
    }
}

int64_t CsvGuidFilterListViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                        int64_t section) {
    if (section == kSwitchSection) {
        return numberOfSwitchRows();
    }
    if (section != kListSection) {
        return 0;
    }
    // The value source decides the count when there is one, otherwise the plain texts do. With the
    // first row and the "not used" row shown and 5 records, the section has 1 + 1 + 5 = 7 rows.
    const int64_t values = filterDataSource_ ? filterDataSource_->numberOfItems()
                                             : static_cast<int64_t>(items_.size());
    return (showAllCell_ ? 1 : 0) + (showNotUsedCell_ ? 1 : 0) + values;
}

ui::TableViewCellPtr CsvGuidFilterListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    if (!cell) {
        return cell;
    }
    prepareCellForReuse(*cell);
    cell->setAccessibilityIdentifier("valueList.row." + std::to_string(path.section) + "." +
                                     std::to_string(path.row));
    const auto& label = cell->textLabel();
    const int64_t all = showAllCell_ ? 1 : 0;
    const int64_t notUsed = showNotUsedCell_ ? 1 : 0;
    if (path.section == kSwitchSection) {
        // The merged switch, when present, is always row 0, and any other switch row is the hidden
        // accounts one. For the future balance the latter is row 1; for cash flow or net worth
        // there is no merged switch, so it is row 0.
        const bool merged = showsMergedSwitch() && path.row == 0;
        auto store = valueListSettings();
        auto control = ui::create<ui::Switch>();
        control->setTag(path.row);
        control->setAccessibilityIdentifier("valueList.switch." + std::to_string(path.row));
        if (merged) {
            label->setText(localizedText("MergeDataTitle"));
            control->setOn(store && store->futureBalanceShowMergedData());
        } else {
            label->setText(localizedText("HiddenAccountsTitle"));
            control->setOn(store && store->reportsShowHiddenAccounts());
        }
        // The switch is made again on every reload, so it holds its own action.
        std::weak_ptr<ui::Switch> weakSwitch = control;
        // Both pointers are weak. The switch owns this action, so a strong pointer to the switch
        // inside it would form a cycle and the switch would never be freed. The merged flag is
        // copied, so the action keeps the meaning its row had when it was built.
        std::weak_ptr<CsvGuidFilterListViewController> weakList =
            self<CsvGuidFilterListViewController>();
        (void)control->addAction(ui::ControlEvent::ValueChanged, [weakSwitch, weakList, merged] {
            auto sender = weakSwitch.lock();
            auto list = weakList.lock();
            if (!sender || !list) {
                return;
            }
            if (merged) {
                list->switchViewValueChanged(*sender);
            } else {
                list->switchViewHiddenAccountsValueChanged(*sender);
            }
        });
        cell->setAccessoryView(control);
    } else if (path.section == kListSection && all == 1 && path.row == 0) {
        // The "create new" caption takes the place of the "all" caption in the same row, so it
        // appears only if setShowAllCell(true) was called too.
        if (showCreateNewCell_) {
            label->setText(localizedText("CreateNewTitle"));
        } else {
            label->setText(localizedText("FiltrTypeAllTitle"));
            if (filterDataSource_ && filterDataSource_->isAllItemsSelected()) {
                cell->setAccessoryView(checkMark());
            }
        }
    } else if (path.section == kListSection && notUsed == 1 && path.row == all) {
        // This row follows the first row when there is one: it is row 1 with showAllCell_ set and
        // row 0 without it.
        label->setText(localizedText("CsvPrameterNotUseRecord"));
    } else if (path.section == kListSection) {
        // Turns the table row into a place in the values. With both extra rows shown, row 4 is
        // value 4 - 1 - 1 = 2; with neither, row and index are the same.
        const int64_t index = path.row - all - notUsed;
        if (!rowIdentifierPrefix_.empty()) {
            cell->setAccessibilityIdentifier(rowIdentifierPrefix_ + "." + std::to_string(index));
        }
        if (filterDataSource_) {
            label->setText(filterDataSource_->titleForItemAtIndex(index));
            if (const auto& image = cell->imageView()) {
                image->setImage(filterDataSource_->imageForItemAtIndex(index));
            }
            if (filterDataSource_->isItemAtIndexSelected(index)) {
                cell->setAccessoryView(checkMark());
            }
            // Only accounts can be dimmed. For records of other classes the cast gives null and
            // the cell keeps the full alpha set in prepareCellForReuse.
            if (auto account =
                    std::dynamic_pointer_cast<Balance>(filterDataSource_->itemAtIndex(index))) {
                cell->contentView()->setAlpha(account->isHidden() ? kHiddenAccountAlpha : 1.0);
            }
        } else {
            if (index >= 0 && index < static_cast<int64_t>(items_.size())) {
                label->setText(items_[static_cast<size_t>(index)]);
            }
            // The selected index is compared with the table row, not the value index, and matches
            // what selectionHandler_ receives. With the "all" row shown, a selected index of 2
            // ticks items_[1]. The default of -1 ticks nothing.
            if (selectedItemIndex_ != -1 && selectedItemIndex_ == path.row) {
                cell->setAccessoryView(checkMark());
            }
        }
    }
    if (isMappingMode()) {
        // The mapping modes pick one value and go back: no row carries a tick.
        cell->setAccessoryView(nullptr);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    }
    UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, table.separatorInset());
    return cell;
}

std::optional<double> CsvGuidFilterListViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // Of the three sections, 0 and 1 get no footer height and the empty section 2 gets a clear
    // footer one point high. The method below uses the same test, so both have to change together.
    return section == numberOfSectionsInTableView(table) - 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> CsvGuidFilterListViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

CsvPickedValue CsvGuidFilterListViewController::valueAtIndex(int64_t index) const {
    // Texts take precedence over records: if any are set, an index outside them gives the empty
    // value and the records are not tried. A null record also becomes the empty value, so a
    // handler never receives a null record pointer from here.
    if (!items_.empty()) {
        if (index >= 0 && index < static_cast<int64_t>(items_.size())) {
            return items_[static_cast<size_t>(index)];
        }
        return std::monostate{};
    }
    if (filterDataSource_) {
        if (auto record = filterDataSource_->itemAtIndex(index)) {
            return record;
        }
    }
    return std::monostate{};
}

void CsvGuidFilterListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                       const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Tapping a switch row outside its switch changes nothing; the switch reports through its own
    // action.
    if (path.section != kListSection) {
        return;
    }
    const int64_t all = showAllCell_ ? 1 : 0;
    const int64_t notUsed = showNotUsedCell_ ? 1 : 0;
    // This mode is tested before the import mode, so it wins if both flags are set. Row 0 gives an
    // empty string and the "not used" row gives std::monostate, and the handler tells them apart
    // by type. With that row shown, row 3 hands over value 3 - 1 - 1 = 1.
    if (showCreateNewCell_) {
        if (returnValueHandler_) {
            CsvPickedValue value;
            if (path.row == 0) {
                value = std::string();
            } else if (notUsed == 1 && path.row == 1) {
                value = std::monostate{};
            } else {
                value = valueAtIndex(path.row - 1 - notUsed);
            }
            returnValueHandler_(value);
        }
        goBack();
        return;
    }
    if (showForCsvImport_) {
        if (returnValueHandler_) {
            // The row is used as the value index without an offset, so this mode relies on neither
            // extra row being shown.
            returnValueHandler_(valueAtIndex(path.row));
        }
        goBack();
        return;
    }
    if (filterDataSource_) {
        if (all == 1 && path.row == 0) {
            filterDataSource_->selectAllItems();
        } else {
            filterDataSource_->selectItemAtIndex(path.row - all - notUsed);
        }
    }
    // Without a handler the list stays open, so several records can be ticked in turn, and the
    // reload below redraws the ticks. With one, the handler gets the table row, extra rows
    // included, and the screen is popped.
    if (selectionHandler_) {
        selectionHandler_(path.row);
        goBack();
    }
    reloadTable();
}

}  // namespace orv
