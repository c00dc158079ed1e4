/*
 * Adds switch rows and check-marked choice rows to a table driven by TableRow descriptions.
 * registerCells walks the sections to register a cell class for each identifier, and configureCell
 * later fills a cell according to its row's kind, passing other rows to DescribedTableScreen. A
 * derived screen therefore sets its sections before calling loadContent here, as
 * DetailSettingsViewController does. Cells hold no settings of their own: the state shown is read
 * from the description on each configuration.
 */
#include "app/screens/settings/SettingsListScreen.h"

#include "app/screens/settings/SettingsListSupport.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/SwitchCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"

namespace orv {

void SettingsListScreen::applyTheme() {
    ViewController::applyTheme();
    if (isViewLoaded() && tableView()) {
        UITableViewOVReusableCell::applyTheme(*tableView());
    }
}

// Replaces any row height a derived class set before calling this.
void SettingsListScreen::loadContent() {
    setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    DescribedTableScreen::loadContent();
}

std::string SettingsListScreen::closeButtonTitle() const {
    return InterfaceLanguage::localizedString("CloseButtonTitle");
}

// Works row by row, so an identifier shared by several rows is registered repeatedly. Rows of
// other kinds are not registered here.
void SettingsListScreen::registerCells(ui::TableView& table) {
    for (const auto& section : sections()) {
        for (const auto& row : section.rows) {
            if (row.kind == TableRow::Kind::Switch) {
                UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(
                    table, row.cellIdentifier);
            } else if (row.kind == TableRow::Kind::Choice) {
                table.registerCellClass<BaseTableCell>(row.cellIdentifier);
            }
        }
    }
}

// The cell's class and the row's kind must agree; any mismatch falls through to the base class.
void SettingsListScreen::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                       const ui::IndexPath& path) {
    auto* choiceCell = dynamic_cast<BaseTableCell*>(&cell);
    if (choiceCell && row.kind == TableRow::Kind::Choice) {
        configureChoiceCell(*choiceCell, row);
        return;
    }
    auto* switchCell = dynamic_cast<SwitchCell*>(&cell);
    if (!switchCell || row.kind != TableRow::Kind::Switch) {
        DescribedTableScreen::configureCell(cell, row, path);
        return;
    }
    switchCell->setUseCustomSelection(false);
    UITableViewCellExtentions::addCenterBottomSeparator(cell);
    if (auto title = rowTitleLabel(*switchCell)) {
        if (usesTitleCellFont_) {
            title->setFont(UIFontOrvane::titleCellFont());
        }
        title->setText(InterfaceLanguage::localizedString(row.titleKey));
    }
    if (auto control = switchCell->switchControl()) {
        control->setAccessibilityIdentifier(row.accessibilityIdentifier);
        // A row without a flag shows as off.
        control->setOn(row.flag && row.flag->value());
    }
    // The path is copied, not the row reference, whose description may be replaced by a later
    // setSections. Configuring a reused cell installs a new handler, so its flips are reported for
    // the row it now shows.
    switchCell->setReturnHandler(
        connections().guarded([this, path](bool on) { switchDidFlip(path, on); }));
}

void SettingsListScreen::configureChoiceCell(BaseTableCell& cell, const TableRow& row) {
    cell.setUseCustomSelection(true);
    UITableViewCellExtentions::addCenterBottomSeparator(cell);
    if (auto title = rowTitleLabel(cell)) {
        // A key wins over plain text. Rows with an empty key, such as those of
        // DetailSettingsViewController, show their title as it is, without a lookup.
        title->setText(row.titleKey.empty() ? row.title
                                            : InterfaceLanguage::localizedString(row.titleKey));
    }
    // The predicate is asked only while the cell is configured, so a changed choice shows after a
    // reload. A row without a predicate gets no mark, and null removes one left on a reused cell.
    cell.setAccessoryView(row.chosen && row.chosen()
                              ? ui::create<ui::ImageView>(cg::Image::imageNamed(kChoiceCheckMark))
                              : nullptr);
}

std::shared_ptr<ui::Switch> SettingsListScreen::switchOfCell(ui::TableViewCell& cell) {
    if (auto* switchCell = dynamic_cast<SwitchCell*>(&cell)) {
        return switchCell->switchControl();
    }
    return DescribedTableScreen::switchOfCell(cell);
}

void SettingsListScreen::deselectRow(ui::TableView& table, const ui::IndexPath& path) {
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
}

// With performsAfterDeselection_ set, the action is handed to the deselection animation as its
// completion; otherwise the base class decides when it runs.
void SettingsListScreen::deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                                         std::function<void()> perform) {
    if (!performsAfterDeselection_) {
        DescribedTableScreen::deselectRowThen(table, path, std::move(perform));
        return;
    }
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, std::move(perform));
}

void SettingsListScreen::fadeUnderEdges() {
    if (tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*tableView());
    }
}

// Dismisses the whole navigation controller instead of popping this screen, and does nothing
// outside one.
void SettingsListScreen::dismissNavigationController() {
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

}  // namespace orv
