/*
 * Shows the choices of a filter data source as a table, with optional switch rows first, then an
 * optional "all" row, then the values in one or several sections. What the source can do is found
 * by casting it to the switch and sectional protocols, and the resulting 0-or-1 counts shift each
 * section number before it is passed on. The selection lives in the source, not here: a tap, a
 * switch or a reset changes the source, then the reset button is refreshed and the table reloaded
 * to read the new state back. Cells and headers must be registered before the table asks for them,
 * which viewDidLoad does before it connects itself as data source and delegate.
 */
#include "app/features/lists/guides/GuideFilterListViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Balance.h"
#include "app/features/lists/guides/FilterScreensHooks.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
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

const cg::EdgeInsets kSeparatorInsets{0, GuideFilterListViewController::kSeparatorInset, 0,
                                      GuideFilterListViewController::kSeparatorInset};

// Whether the header layout of the accounts screens is there to use.
bool accountHeaderRegistered() {
    // All three conditions are needed: a layout name, a layout registered under it, and a setter,
    // because without the setter the header's title could not be filled in. Otherwise the list
    // uses SectionHeaderView.
    const auto& hooks = FilterScreensHooks::current();
    return !hooks.accountSectionHeaderLayout.empty() &&
           ui::Layouts::contains(hooks.accountSectionHeaderLayout) &&
           hooks.setAccountSectionHeaderTitle;
}

}  // namespace

// MARK: layout flags

int64_t GuideFilterListViewController::switchSections() const {
    // The cast of a null source gives null, so a list without a source counts no switch section.
    return dynamic_cast<ReportFilterSwitchProtocol*>(filterDataSource_.get()) ? 1 : 0;
}

// Returns a count rather than a bool so that it can be added to switchSections() to get the number
// of the first value section.
int64_t GuideFilterListViewController::allSections() const {
    return filterDataSource_ && filterDataSource_->showAllCell() ? 1 : 0;
}

// True for any source that implements the sectional protocol, even when it reports a single
// section; such a list still gets section headers.
bool GuideFilterListViewController::isSectioned() const {
    return dynamic_cast<SectionalFilterDataSourceProtocol*>(filterDataSource_.get()) != nullptr;
}

// Turns a table position into the source's flat item index, or nothing for the switch and "all"
// rows, which are not items. With both leading sections present, first is 2, so row 1 of table
// section 3 is asked for as row 1 of value section 1.
std::optional<int64_t> GuideFilterListViewController::itemIndexForIndexPath(
    const ui::IndexPath& path) const {
    const int64_t first = switchSections() + allSections();
    if (!filterDataSource_ || path.section < first) {
        return std::nullopt;
    }
    if (auto sections = dynamic_cast<SectionalFilterDataSourceProtocol*>(filterDataSource_.get())) {
        return sections->itemIndexForIndexPath(path.row, path.section - first);
    }
    // Without sectional support there is just one value section, so the row is already the item
    // index.
    return path.row;
}

// MARK: controller

void GuideFilterListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto navigation = navigationController();
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
        // The close button is added only when this list is the root of its navigation stack, where
        // there is no previous screen to go back to.
        if (navigation && navigation->viewControllers().size() == 1 &&
            navigation->topViewController().get() == this) {
            closeItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                          ui::BarButtonItemStyle::Plain);
            closeItem_->setAccessibilityIdentifier("filterList.close");
            closeItem_->setTintColor(tintColor());
            closeItem_->setAction(
                connections_.guarded([this](ui::BarButtonItem&) { closeButtonClicked(); }));
            navigationItem()->setLeftBarButtonItem(closeItem_);
        }
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    updateNavigationItemRightBarButtonItem();
    if (auto table = tableView()) {
        table->setSeparatorInset(kSeparatorInsets);
        // The table's own lines are off because each cell gets its separator in
        // tableViewCellForRowAtIndexPath, which can then leave it out above a header. The inset
        // set on the table is still used: it is read back there for those separators.
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->registerCellClass<ui::TableViewCell>(kCellIdentifier);
        // Either layout is registered under the same identifier, so the header method can dequeue
        // without knowing which was chosen; it tells them apart by the type of the view it
        // receives.
        if (accountHeaderRegistered()) {
            table->registerHeaderFooterLayout(FilterScreensHooks::current().accountSectionHeaderLayout,
                                              kHeaderIdentifier);
        } else {
            table->registerHeaderFooterLayout(SectionHeaderView::kClassName, kHeaderIdentifier);
        }
        table->setDataSource(self<GuideFilterListViewController>());
        table->setDelegate(self<GuideFilterListViewController>());
    }
    if (filterDataSource_) {
        setTitle(filterDataSource_->title());
    }
    applyTheme();
}

void GuideFilterListViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Reads the source again on each appearance, so the reset button matches a filter that changed
    // while the list was off screen.
    updateNavigationItemRightBarButtonItem();
}

void GuideFilterListViewController::applyTheme() {
    ViewController::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

// MARK: bar buttons

void GuideFilterListViewController::updateNavigationItemRightBarButtonItem() {
    if (!filterDataSource_ || !filterDataSource_->needsShowReset()) {
        return;
    }
    // The button is made once and kept; later calls only renew its title and enabled state. It is
    // enabled only while the source reports that a filter is set.
    if (!resetItem_) {
        resetItem_ = ui::BarButtonItem::itemWithTitle(localizedText("ResetButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        resetItem_->setAccessibilityIdentifier("filterList.reset");
        resetItem_->setTintColor(tintColor());
        resetItem_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { clearButtonClicked(); }));
        navigationItem()->setRightBarButtonItem(resetItem_);
    } else {
        resetItem_->setTitle(localizedText("ResetButtonTitle"));
    }
    resetItem_->setEnabled(filterDataSource_->isFilterSetted());
}

void GuideFilterListViewController::clearButtonClicked() {
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    // The sheet's action holds the list weakly, so an open sheet does not keep the list alive, and
    // a choice made after the list is gone does nothing.
    std::weak_ptr<GuideFilterListViewController> weak = self<GuideFilterListViewController>();
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("ResetButtonTitle"), ui::AlertActionStyle::Destructive,
        [weak](ui::AlertAction&) {
            if (auto list = weak.lock()) {
                list->resetFilter();
            }
        }));
    // On the pad the sheet is a popover, where UIKit leaves out an action of Cancel style; the
    // Default style keeps the button visible there.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    // A popover needs something to point at, and the reset button that opened the sheet serves as
    // its anchor.
    if (pad && resetItem_) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setBarButtonItem(resetItem_);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

void GuideFilterListViewController::resetFilter() {
    if (!filterDataSource_) {
        return;
    }
    filterDataSource_->reset();
    // Resetting may or may not leave everything selected, depending on the source, so
    // selectAllItems is called only when it did not. The button and table are refreshed last, once
    // the selection is final.
    if (!filterDataSource_->isAllItemsSelected()) {
        filterDataSource_->selectAllItems();
    }
    updateNavigationItemRightBarButtonItem();
    reloadTable();
}

void GuideFilterListViewController::closeButtonClicked() { dismiss(); }

void GuideFilterListViewController::switchViewValueChanged(ui::Switch& sender) {
    if (auto switches = dynamic_cast<ReportFilterSwitchProtocol*>(filterDataSource_.get())) {
        // The tag is the switch's row, set when its cell was built, and serves as the index of the
        // switch in the source.
        switches->valueChangedAtSwitchWithIndex(sender.tag(), sender.isOn());
    }
    updateNavigationItemRightBarButtonItem();
    // The reload rebuilds every visible row, including the switch that sent this event, because a
    // switch may change what the source reports for the other rows.
    reloadTable();
}

void GuideFilterListViewController::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: rows

std::shared_ptr<ui::View> GuideFilterListViewController::checkMark() const {
    // Drawn as a template so that it takes the tint colour. A new view is made for each call,
    // since a view can sit in only one cell at a time. Without the picture the mark is an image
    // view with no image and no frame set.
    auto image = cg::Image::imageNamed("checkMark-left");
    auto mark = ui::create<ui::ImageView>(
        image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr);
    mark->setTintColor(tintColor());
    if (image) {
        mark->setFrame({0, 0, image->size().width, image->size().height});
    }
    mark->setAccessibilityIdentifier("filterList.checkMark");
    return mark;
}

// Switch, "all" and value rows share one cell identifier, so a dequeued cell may still carry
// another row's switch, check mark, icon or dimming. Everything a row may set is put back here
// first; anything new that a row sets must be undone here too.
void GuideFilterListViewController::prepareCellForReuse(ui::TableViewCell& cell) {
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
        // Right-to-left layouts align the title to the right explicitly, so a title in a
        // left-to-right script, such as a Latin name, does not fall to the left as natural
        // alignment would put it.
        label->setTextAlignment(ui::Environment::current().isRightToLeft()
                                    ? fnd::TextAlignment::Right
                                    : fnd::TextAlignment::Natural);
    }
}

int64_t GuideFilterListViewController::numberOfSectionsInTableView(ui::TableView&) {
    if (!filterDataSource_) {
        return 0;
    }
    // A plain source has one value section. A sectional source with three sections, switches and
    // an "all" row gives 1 + 1 + 3 = 5.
    int64_t values = 1;
    if (auto sections = dynamic_cast<SectionalFilterDataSourceProtocol*>(filterDataSource_.get())) {
        values = sections->numberOfSections();
    }
    return switchSections() + allSections() + values;
}

int64_t GuideFilterListViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                      int64_t section) {
    if (!filterDataSource_) {
        return 0;
    }
    const int64_t s = switchSections();
    const int64_t a = allSections();
    // The order of these tests fixes the table's order: switches are section 0, and "all" is
    // section s, which is 0 without switches and 1 with them. The cell and selection methods use
    // the same tests and must change together with these.
    if (s == 1 && section == 0) {
        // The cast cannot fail here, since s is 1 only when the same cast succeeded in
        // switchSections().
        return dynamic_cast<ReportFilterSwitchProtocol*>(filterDataSource_.get())
            ->numberOfSwitchItems();
    }
    if (a == 1 && section == s) {
        return 1;
    }
    if (auto sections = dynamic_cast<SectionalFilterDataSourceProtocol*>(filterDataSource_.get())) {
        return sections->numberOfItemsInSection(section - s - a);
    }
    return filterDataSource_->numberOfItems();
}

ui::TableViewCellPtr GuideFilterListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    if (!cell) {
        return cell;
    }
    prepareCellForReuse(*cell);
    cell->setAccessibilityIdentifier("filterList.row." + std::to_string(path.section) + "." +
                                     std::to_string(path.row));
    const int64_t s = switchSections();
    const int64_t a = allSections();
    const auto& label = cell->textLabel();
    if (s == 1 && path.section == 0) {
        auto switches = dynamic_cast<ReportFilterSwitchProtocol*>(filterDataSource_.get());
        auto control = ui::create<ui::Switch>();
        control->setOn(switches->valueForSwitchAtIndex(path.row));
        control->setTag(path.row);
        control->setAccessibilityIdentifier("filterList.switch." + std::to_string(path.row));
        // The switch is made again on every reload, so it holds its own action.
        std::weak_ptr<ui::Switch> weakSwitch = control;
        std::weak_ptr<GuideFilterListViewController> weakList =
            self<GuideFilterListViewController>();
        (void)control->addAction(ui::ControlEvent::ValueChanged, [weakSwitch, weakList] {
            // The action belongs to the switch, so a strong capture of the switch would form a
            // cycle and neither would be freed. Locking it here also keeps it alive through the
            // call, during which the reload takes it out of its cell.
            auto sender = weakSwitch.lock();
            auto list = weakList.lock();
            if (sender && list) {
                list->switchViewValueChanged(*sender);
            }
        });
        label->setText(switches->titleForSwitchAtIndex(path.row));
        cell->setAccessoryView(control);
    } else if (a == 1 && path.section == s) {
        label->setText(localizedText("FiltrTypeAllTitle"));
        if (filterDataSource_->isAllItemsSelected()) {
            cell->setAccessoryView(checkMark());
        }
    } else if (auto index = itemIndexForIndexPath(path)) {
        label->setText(filterDataSource_->titleForItemAtIndex(*index));
        if (const auto& image = cell->imageView()) {
            image->setImage(filterDataSource_->imageForItemAtIndex(*index));
        }
        if (filterDataSource_->isItemAtIndexSelected(*index)) {
            cell->setAccessoryView(checkMark());
        }
        // Hidden accounts stay in the list and can be selected, but are dimmed. An item that is
        // not a Balance keeps full opacity.
        if (filterDataSource_->fieldType() == FilterFieldType::Accounts) {
            auto account = std::dynamic_pointer_cast<Balance>(filterDataSource_->itemAtIndex(*index));
            cell->contentView()->setAlpha(account && account->isHidden() ? kHiddenAccountAlpha : 1);
        }
    }
    // A header follows the last row of a value section except in the last section.
    const int64_t lastSection = numberOfSectionsInTableView(table) - 1;
    const bool lastRow =
        path.row == tableViewNumberOfRowsInSection(table, path.section) - 1;
    // The test starts one section before the first value section, because the "all" or switch
    // section there is also followed by a header. With an "all" row, no switches and three value
    // sections, lastSection is 3: the last rows of sections 0, 1 and 2 lose their line, while
    // section 3 keeps it.
    if (isSectioned() && path.section >= s + a - 1 && path.section < lastSection && lastRow) {
        UITableViewCellExtensions::removeBottomSeparator(*cell);
    } else {
        UITableViewCellExtensions::addBottomSeparatorWithInsets(*cell, table.separatorInset());
    }
    return cell;
}

std::optional<double> GuideFilterListViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    const int64_t first = switchSections() + allSections();
    // Only value sections of a sectional source have a header; the others get height 0 and, from
    // the view method, an empty clear view.
    return isSectioned() && section >= first ? kSectionHeaderHeight : 0.0;
}

std::shared_ptr<ui::View> GuideFilterListViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    const int64_t first = switchSections() + allSections();
    auto sections = dynamic_cast<SectionalFilterDataSourceProtocol*>(filterDataSource_.get());
    if (!sections || section < first) {
        auto empty = ui::create<ui::View>();
        empty->setBackgroundColor(cg::Color::clear());
        return empty;
    }
    auto header = table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier);
    if (!header) {
        return nullptr;
    }
    const std::string title = sections->titleForHeaderInSection(section - first);
    // The dequeued header is a SectionHeaderView or the hook's own layout, depending on what
    // viewDidLoad registered. A header of the second kind can be titled only through the hook's
    // setter.
    if (auto kit = std::dynamic_pointer_cast<SectionHeaderView>(header)) {
        if (kit->titleLabel) {
            kit->titleLabel->setText(title);
        }
    } else if (const auto& setTitle = FilterScreensHooks::current().setAccountSectionHeaderTitle) {
        setTitle(*header, title);
    }
    return header;
}

std::optional<double> GuideFilterListViewController::tableViewHeightForFooterInSection(
    ui::TableView& table, int64_t section) {
    // A clear footer one point high closes the last section only. The view method uses the same
    // test, so height and view agree.
    return section == numberOfSectionsInTableView(table) - 1 ? 1.0 : 0.0;
}

std::shared_ptr<ui::View> GuideFilterListViewController::tableViewViewForFooterInSection(
    ui::TableView& table, int64_t section) {
    if (section != numberOfSectionsInTableView(table) - 1) {
        return nullptr;
    }
    auto footer = ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().width(), 1));
    footer->setBackgroundColor(cg::Color::clear());
    return footer;
}

void GuideFilterListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (!filterDataSource_) {
        return;
    }
    const int64_t s = switchSections();
    const int64_t a = allSections();
    if (filterDataSource_->isSingleSelect()) {
        filterDataSource_->selectItemAtIndex(itemIndexForIndexPath(path).value_or(path.row));
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
    } else if (s == 1 && path.section == 0) {
        // A tap on a switch row changes nothing; only the switch itself does, through
        // switchViewValueChanged. Returning here also skips the reload.
        return;
    } else if (a == 1 && path.section == s) {
        filterDataSource_->selectAllItems();
    } else if (auto index = itemIndexForIndexPath(path)) {
        filterDataSource_->selectItemAtIndex(*index);
    }
    updateNavigationItemRightBarButtonItem();
    // The whole table is reloaded, not just the tapped row, because choosing one item can also
    // change the check marks of the "all" row and of other items.
    reloadTable();
}

}  // namespace orv
