/*
 * Builds a one-row table whose switch reads and writes a profile's setting through
 * TodayWidgetManager. loadContent() describes the row and ties it to a value source, and
 * configureCell() later copies the row's title, identifier and value into a SwitchCell. A flip
 * travels back from the cell's return handler to switchDidFlip() with the row's path. The profile
 * has to be set before the content loads, because the value source captures it at that moment.
 */
#include "app/features/today/TodayWidgetViewController.h"

#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/today/TodayWidgetManager.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"

namespace orv {

// The registry is asked first, so a repeated call does not register the class twice.
void TodayWidgetViewController::registerServices() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<TodayWidgetViewController, ui::ViewController>(kClassName);
    }
}

std::shared_ptr<TodayWidgetViewController> TodayWidgetViewController::make() {
    return ui::create<TodayWidgetViewController>();
}

// Finds the cell by the identifier that loadContent() gives the row.
std::shared_ptr<SwitchCell> TodayWidgetViewController::plannedCell() const {
    return cellOfRow<SwitchCell>(kSwitchIdentifier);
}

void TodayWidgetViewController::loadContent() {
    // Held weakly, so the row's closures do not keep the profile alive. Once it is gone, the
    // switch reads as off and a write passes a null account on.
    std::weak_ptr<UserAccount> profile = profile_;
    auto flag = makeValueSource<bool>(
        [profile] {
            auto shown = profile.lock();
            return shown && TodayWidgetManager::allowTodayWidgetTransactionsForAccount(*shown);
        },
        [profile](bool on) {
            auto shown = profile.lock();
            TodayWidgetManager::setAllowTodayWidgetTransactions(on, shown.get());
        });
    setSections({TableSection{{TableRow::switchRow("PlannedTransactionTitle", std::move(flag),
                                                   kSwitchIdentifier, kCellIdentifier)}}});
    DescribedTableScreen::loadContent();
    if (auto table = tableView()) {
        table->setAccessibilityIdentifier(kTableIdentifier);
    }
}

void TodayWidgetViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("TodayWidgetTitle"));
    DescribedTableScreen::relabel();
}

void TodayWidgetViewController::registerCells(ui::TableView& table) {
    UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(table, kCellIdentifier);
}

void TodayWidgetViewController::prepareTable(ui::TableView& table) {
    // On a tablet an empty header view of kPadHeaderHeight makes the gap above the list.
    if (ui::Environment::current().isPad()) {
        table.setTableHeaderView(
            ui::create<ui::View>(fnd::Rect(0, 0, table.bounds().size.width, kPadHeaderHeight)));
    }
    table.setBackgroundColor(cg::Color::clear());
    table.setBackgroundView(nullptr);
}

void TodayWidgetViewController::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                              const ui::IndexPath& path) {
    // Cells of another class are left to the base screen, since the rest relies on SwitchCell's
    // own parts.
    auto* switchCell = dynamic_cast<SwitchCell*>(&cell);
    if (!switchCell) {
        DescribedTableScreen::configureCell(cell, row, path);
        return;
    }
    switchCell->setUseCustomSelection(false);
    UITableViewCellExtensions::addCenterBottomSeparator(cell);
    // A cell without a title label of its own shows the title in the standard text label.
    auto title = switchCell->titleLabel() ? switchCell->titleLabel() : switchCell->textLabel();
    if (title) {
        title->setText(row.shownTitle());
    }
    if (auto control = switchCell->switchControl()) {
        control->setAccessibilityIdentifier(row.accessibilityIdentifier);
        // A row without a value source shows its switch as off.
        control->setOn(row.flag && row.flag->value());
    }
    // Set at each configuration, so that a reused cell reports the path of the row it shows now.
    switchCell->setReturnHandler(
        connections().guarded([this, path](bool on) { switchDidFlip(path, on); }));
}

// Gives the base screen the switch inside a SwitchCell, and falls back to its own lookup for other
// cells.
std::shared_ptr<ui::Switch> TodayWidgetViewController::switchOfCell(ui::TableViewCell& cell) {
    if (auto* switchCell = dynamic_cast<SwitchCell*>(&cell)) {
        return switchCell->switchControl();
    }
    return DescribedTableScreen::switchOfCell(cell);
}

void TodayWidgetViewController::applyTheme() {
    DescribedTableScreen::applyTheme();
    if (auto table = tableView()) {
        UIViewThemeTarget::applyTheme(*table);
    }
    // The tint is applied after the base theme, so the base cannot overwrite it, and is skipped
    // while there is no back button.
    if (backButton()) {
        backButton()->setTintColor(UIColorOrvane::tintColor());
    }
}

}  // namespace orv
