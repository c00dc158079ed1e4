/*
 * Lists the themes by package and switches to the one tapped. loadContent turns the theme
 * manager's packages into sections and rows, whose identifiers match the layouts tied to the table
 * in registerCells; configureCell and configureHeader then fill the views. A tap reaches
 * chooseTheme, which hands the switch to the theme manager, and the change comes back through
 * applyTheme, where the reload asks each shown row again whether it is chosen. The shared badge
 * manager decides which headers carry a badge and is told when the themes have been seen.
 */
#include "app/features/settings/ThemeManagerViewController.h"

#include "app/kit/common/SettingsListSupport.h"
#include "app/features/settings/ThemeManagerPackageSectionView.h"
#include "app/features/settings/ThemeManagerThemeCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {

void ThemeManagerViewController::registerServices() {
    registerListScreen<ThemeManagerViewController>(ui::TableViewStyle::Plain, "themes.table",
                                                   kSegueIdentifier);
    // registerCells looks both layouts up by class name, so they have to be registered before a
    // table of this screen asks for them.
    ThemeManagerPackageSectionView::registerLayout();
    ThemeManagerThemeCell::registerLayout();
    ControllerRegistry::add(kNavigationControllerIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(instantiateNavigationController());
    });
}

std::shared_ptr<ui::NavigationController>
ThemeManagerViewController::instantiateNavigationController() {
    return ui::create<ui::NavigationController>(ui::create<ThemeManagerViewController>());
}

void ThemeManagerViewController::loadContent() {
    const auto packages = ThemeManager::packages();
    const auto themes = ThemeManager::themes();
    std::vector<TableSection> sections(packages.size());
    // The loop stops at the shorter of the two lists. With three packages but two theme lists, the
    // third section stays without rows, and no header is set for it here.
    for (size_t index = 0; index < sections.size() && index < themes.size(); ++index) {
        sections[index].headerHeight = kHeaderHeight;
        sections[index].headerIdentifier = kHeaderIdentifier;
        for (const auto& theme : themes[index]) {
            // Taken before the row is added, so the current row count is the new row's index: 0
            // for the first theme, 1 for the second. chooseTheme later finds the tapped cell by
            // this path, so rows must keep the order they are built in.
            const ui::IndexPath path{int64_t(index), int64_t(sections[index].rows.size())};
            sections[index].rows.push_back(TableRow::choiceRow(
                theme, [theme] { return theme == ThemeManager::defaultManager().currentTheme(); },
                [this, theme, path] { chooseTheme(theme, path); }));
            sections[index].rows.back().cellIdentifier = kCellIdentifier;
            sections[index].rows.back().accessibilityIdentifier =
                "themes.row." + std::to_string(path.section) + "." + std::to_string(path.row);
        }
    }
    setSections(std::move(sections));
    setPerformsAfterDeselection(true);
    SettingsListScreen::loadContent();
}

void ThemeManagerViewController::registerCells(ui::TableView& table) {
    table.registerCellLayout(ThemeManagerThemeCell::kClassName, kCellIdentifier);
    table.registerHeaderFooterLayout(ThemeManagerPackageSectionView::kClassName, kHeaderIdentifier);
}

void ThemeManagerViewController::prepareTable(ui::TableView& table) {
    // With this behaviour the system adds no safe-area inset of its own to the table.
    table.setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, table.frame().width(), 1));
    header->setBackgroundColor(cg::Color::clear());
    table.setTableHeaderView(header);
    // The list layout has made the table clear and without separators (the rows draw theirs).
    table.setBackgroundView(nullptr);
    waitForPopGesture(table, *this);
    setNeedApplyTitleTextAttributesTheme(true);
}

void ThemeManagerViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("ThemeManager"));
    SettingsListScreen::relabel();
}

void ThemeManagerViewController::viewWillDisappear(bool animated) {
    SettingsListScreen::viewWillDisappear(animated);
    // Reported on leaving rather than on appearing, so that headers filled during the visit can
    // still show their badges.
    if (auto badges = BadgeManager::sharedManager()) {
        badges->themesWereShowed();
    }
}

void ThemeManagerViewController::applyTheme() {
    // The base screen re-tints the bar and sets its bar button items again, so that they take the
    // new tint; the table reloads, which stops a turning indicator and moves the check mark.
    SettingsListScreen::applyTheme();
    // A theme change can arrive before the view is loaded or while the screen is not in a popover;
    // either case leaves a null pointer and skips the recolouring.
    auto navigation = isViewLoaded() ? navigationController() : nullptr;
    if (auto popover = navigation ? navigation->popoverPresentationController() : nullptr) {
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
}

void ThemeManagerViewController::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                               const ui::IndexPath& path) {
    // A row is the last of its package when no row follows it: in a package of three, row 2 looks
    // for row 3, finds none and gets no separator.
    if (auto* themeCell = dynamic_cast<ThemeManagerThemeCell*>(&cell)) {
        themeCell->showTheme(InterfaceLanguage::localizedString(row.titleKey), row.chosen(),
                             !rowAt(ui::IndexPath{path.section, path.row + 1}));
    }
    cell.setAccessibilityIdentifier(row.accessibilityIdentifier);
}

void ThemeManagerViewController::configureHeader(ui::HeaderFooterView& header, const TableSection&,
                                                 int64_t index) {
    auto* package = dynamic_cast<ThemeManagerPackageSectionView*>(&header);
    if (!package) {
        return;
    }
    // The default package's key is empty: it has a name of its own.
    const auto key = index == 0 ? "themePackage_default" : ThemeManager::packages()[size_t(index)];
    // The comparison is strict: with a minNewPackageNumber of 2, package 2 gets no badge and
    // package 3 does. Without a badge manager no header has one.
    auto badges = BadgeManager::sharedManager();
    package->showPackage(
        InterfaceLanguage::localizedString(key),
        badges && badges->showBadgeThemesNow() && badges->minNewPackageNumber() < index);
}

void ThemeManagerViewController::chooseTheme(const std::string& theme, const ui::IndexPath& path) {
    // Any tap counts as having seen the themes, even one on the current theme, so this comes
    // before the early return.
    if (auto badges = BadgeManager::sharedManager()) {
        badges->themesWereShowed();
    }
    ThemeManager& manager = ThemeManager::defaultManager();
    // Nothing is switched for the current theme, so the indicator must not start either: it is the
    // reload after a switch that stops it.
    if (theme == manager.currentTheme()) {
        return;
    }
    auto cell =
        std::dynamic_pointer_cast<ThemeManagerThemeCell>(tableView()->cellForRowAtIndexPath(path));
    // The table has no cell for a row that is off screen; the switch then goes ahead without an
    // indicator.
    if (cell && cell->activityIndicator()) {
        cell->activityIndicator()->startAnimating();
        // The switch keeps the main thread busy; a short turn of the run loop lets the indicator
        // show first.
        fnd::RunLoop::main().runUntilIdle();
    }
    // The change notice reaches applyTheme, whose reload stops the indicator and moves the check
    // mark.
    manager.switchToTheme(theme);
}

}  // namespace orv
