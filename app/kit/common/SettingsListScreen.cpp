/*
 * Turns described table rows into the kit's cells for settings-like lists. registerCells picks a
 * cell class by the kind of row, configureCell fills the cell with title, detail, switch state or
 * check mark, and styleCell applies the row's own fonts and colours. Texts and colours are looked
 * up when a cell is filled or styled, which lets relabel and applyTheme bring a list up to date
 * after a change of language or theme. Cells that aren't kit cells are left to the base class, and
 * a few flags choose the fading and deselection behaviour.
 */
#include "app/kit/common/SettingsListScreen.h"

#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"

namespace orv {

void SettingsListScreen::applyTheme() {
    ViewController::applyTheme();
    // Before the view is loaded there is nothing to restyle; loadContent applies the colours
    // later.
    if (isViewLoaded() && tableView()) {
        UITableViewOVReusableCell::applyTheme(*tableView());
        restyleRows();
        recolour();
    }
}

void SettingsListScreen::viewWillAppear(bool animated) {
    DescribedTableScreen::viewWillAppear(animated);
    refreshRows();
}

void SettingsListScreen::viewDidAppear(bool animated) {
    DescribedTableScreen::viewDidAppear(animated);
    restyleRows();
    recolour();
}

void SettingsListScreen::didInit() {
    // Set this early because the bottom bar setting is read when the screen is pushed. On a pad
    // the tab bar stays.
    DescribedTableScreen::didInit();
    if (hidesTabBarOnPhone()) {
        setHidesBottomBarWhenPushed(!ui::Environment::current().isPad());
    }
}

void SettingsListScreen::loadContent() {
    // The row height goes in before the base loads the content, and the colours go on after it.
    setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    DescribedTableScreen::loadContent();
    recolour();
}

void SettingsListScreen::relabel() {
    // A screen without a title key keeps the title it was given elsewhere.
    if (!titleKey_.empty()) {
        setTitle(settingsText(titleKey_));
    }
    // The fading reload takes the place of the base's relabelling; without a table the base is
    // used even when fading is on.
    if (fadesRows_ && tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView());
    } else {
        DescribedTableScreen::relabel();
    }
}

void SettingsListScreen::scrollViewDidScroll(ui::ScrollView&) {
    if (fadesWhileScrolling_) {
        fadeUnderEdges();
    }
}

void SettingsListScreen::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    scrollViewDidScroll(scrollView);
}

std::string SettingsListScreen::settingsText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A title key wins over the row's own title and is looked up on each call, so the text follows the
// current language.
std::string SettingsListScreen::rowTitle(const TableRow& row) {
    return row.titleKey.empty() ? row.shownTitle() : settingsText(row.titleKey);
}

cg::Color SettingsListScreen::themeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

std::string SettingsListScreen::closeButtonTitle() const {
    return InterfaceLanguage::localizedString("CloseButtonTitle");
}

void SettingsListScreen::registerCells(ui::TableView& table) {
    for (const auto& section : sections()) {
        for (const auto& row : section.rows) {
            // A row that brings its own cell or its own registration is passed over, so the
            // default classes below don't get in its way.
            if (row.cell || row.registerCell) {
                continue;
            }
            if (row.kind == TableRow::Kind::Switch) {
                UITableViewOVReusableCell::ov_registerReusableCellClass<SwitchCell>(
                    table, row.cellIdentifier);
            } else {
                UITableViewOVReusableCell::ov_registerReusableCellClass<BaseTableCell>(
                    table, row.cellIdentifier);
            }
        }
    }
    DescribedTableScreen::registerCells(table);
}

// Fills a cell in a fixed order: selection and accessory, then fonts and colours, then texts and
// state. A switch row whose cell isn't a SwitchCell is filled like an ordinary row.
void SettingsListScreen::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                       const ui::IndexPath& path) {
    auto* kitCell = dynamic_cast<BaseTableCell*>(&cell);
    if (!kitCell) {
        DescribedTableScreen::configureCell(cell, row, path);
        return;
    }
    auto* switchCell =
        row.kind == TableRow::Kind::Switch ? dynamic_cast<SwitchCell*>(&cell) : nullptr;
    kitCell->setUseCustomSelection(!switchCell);
    UITableViewCellExtensions::addCenterBottomSeparator(cell);
    const auto link = ui::TableViewCellAccessoryType::DisclosureIndicator;
    // The comparison spares a reused cell that already has the indicator from being given it
    // again.
    if (row.kind == TableRow::Kind::Link && cell.accessoryType() != link) {
        kitCell->setAccessoryType(link);  // The kit cell's own indicator.
    }
    auto title = rowTitleLabel(*kitCell);
    // Comes before styleCell, so a row with a title font of its own overrides this one.
    if (title && switchCell && usesTitleCellFont_) {
        title->setFont(UIFontOrvane::titleCellFont());
    }
    styleCell(cell, row);
    if (title) {
        title->setText(rowTitle(row));
    }
    if (switchCell) {
        if (auto control = switchCell->switchControl()) {
            // In a switch row the row's identifier belongs to the control, and the cell has a
            // separate one. In other rows the same identifier goes to the cell itself.
            control->setAccessibilityIdentifier(row.accessibilityIdentifier);
            // A row without a flag shows its switch off.
            control->setOn(row.flag && row.flag->value());
        }
        if (!row.cellAccessibilityIdentifier.empty()) {
            cell.setAccessibilityIdentifier(row.cellAccessibilityIdentifier);
        }
        // The path is copied into the handler. Configuring a reused cell replaces the handler, so
        // a flip is reported for the row the cell stands for now.
        switchCell->setReturnHandler(
            connections().guarded([this, path](bool on) { switchDidFlip(path, on); }));
        return;
    }
    if (!row.accessibilityIdentifier.empty()) {
        cell.setAccessibilityIdentifier(row.accessibilityIdentifier);
    }
    if (auto* text = dynamic_cast<TitleTextCell*>(&cell); text && row.detail) {
        text->setDetailText(row.detail());
    }
    if (auto* subtitled = dynamic_cast<SubtitleDetailsCell*>(&cell);
        subtitled && subtitled->detailLabel && row.detail) {
        subtitled->detailLabel->setText(row.detail());
        subtitled->setNeedsUpdateConstraints();
    }
    // The accessory view is set in both cases: null takes away a check mark left from the cell's
    // earlier row. A row without a chosen function counts as not chosen.
    if (row.kind == TableRow::Kind::Choice) {
        cell.setAccessoryView(
            row.chosen && row.chosen()
                ? ui::create<ui::ImageView>(cg::Image::imageNamed(kCheckMarkImageName))
                : nullptr);
    }
}

// Touches just what the row describes; a missing font or colour leaves the cell's own. The row
// holds functions, not fixed values, so styling again picks up their current results.
void SettingsListScreen::styleCell(ui::TableViewCell& cell, const TableRow& row) {
    auto* kitCell = dynamic_cast<BaseTableCell*>(&cell);
    if (!kitCell) {
        DescribedTableScreen::styleCell(cell, row);
        return;
    }
    if (auto title = rowTitleLabel(*kitCell)) {
        if (row.titleFont) {
            title->setFont(row.titleFont());
        }
        if (row.titleColor) {
            title->setTextColor(row.titleColor());
        }
    }
    if (row.tintColor) {
        cell.setTintColor(row.tintColor());
    }
    if (!row.detailColor) {
        return;
    }
    const cg::Color detail = row.detailColor();
    if (auto* text = dynamic_cast<TitleTextCell*>(&cell)) {
        // The colour is given both to the cell's detail setting and, where the label exists, to
        // the label itself.
        text->setDetailTextColor(detail);
        if (auto label = text->detailLabel()) {
            label->setTextColor(detail);
        }
    }
    if (auto* subtitled = dynamic_cast<SubtitleDetailsCell*>(&cell);
        subtitled && subtitled->detailLabel) {
        subtitled->detailLabel->setTextColor(detail);
    }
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

void SettingsListScreen::deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                                         std::function<void()> perform) {
    // With the flag on, the action is handed to the animated deselection; otherwise the base
    // decides when it runs.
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

void SettingsListScreen::dismissNavigationController() {
    // Does nothing for a screen outside a navigation controller. Inside one, the whole stack is
    // dismissed, not just this screen.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

}  // namespace orv
