/*
 * Lists the themes grouped by package and switches the app to the one tapped. The table callbacks
 * read packages and themes from ThemeManager each time, so the screen keeps no list of its own. A
 * tap passes through the deselection animation to chooseThemeAtIndexPath, and the resulting theme
 * change comes back through applyTheme, which refreshes the rows. viewDidLoad connects the table,
 * the theme target and the language handler, and relies on the layouts from registerServices.
 * BadgeManager decides which package headers carry a badge and is told when the themes have been
 * seen.
 */
#include "app/screens/settings/ThemeManagerViewController.h"

#include "app/settings/InterfaceLanguage.h"
#include "app/screens/settings/SettingsListSupport.h"
#include "app/screens/settings/ThemeManagerPackageSectionView.h"
#include "app/screens/settings/ThemeManagerThemeCell.h"
#include "app/themes/ThemeManager.h"
#include "app/shell/services/BadgeManager.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"

namespace orv {
namespace {

using ThemeForm = UITableViewOVReusableCell;

std::string themeText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace

ThemeManagerViewController::ThemeManagerViewController() = default;

ThemeManagerViewController::~ThemeManagerViewController() {
    // Undoes addThemeTarget from viewDidLoad. It runs even if the view was never loaded, so
    // removal has to cope with a screen that was never added.
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void ThemeManagerViewController::registerServices() {
    registerSettingsScreenClassOnce<ThemeManagerViewController>();
    // viewDidLoad uses these class names again to tie the layouts to the reuse identifiers, so
    // registration has to come before the screen first loads.
    ui::registerClass<ThemeManagerPackageSectionView, ui::HeaderFooterView>(
        ThemeManagerPackageSectionView::kClassName);
    ui::registerClass<ThemeManagerThemeCell, BaseTableCell>(ThemeManagerThemeCell::kClassName);
    registerListLayout<ThemeManagerViewController>(ui::TableViewStyle::Plain, "themes.table");
    ThemeManagerPackageSectionView::registerLayout();
    ThemeManagerThemeCell::registerLayout();
    // Opening by this identifier gives the screen inside a navigation controller of its own, while
    // the segue below shows the bare screen.
    ControllerRegistry::add(kNavigationControllerIdentifier, [] {
        return std::static_pointer_cast<ui::ViewController>(instantiateNavigationController());
    });
    registerShowSegue<ThemeManagerViewController>(kSegueIdentifier);
}

std::shared_ptr<ui::NavigationController>
ThemeManagerViewController::instantiateNavigationController() {
    // The screen is the root here, so the stack holds one controller and viewDidLoad adds no back
    // button.
    return ui::create<ui::NavigationController>(ui::create<ThemeManagerViewController>());
}

std::string ThemeManagerViewController::packageTitle(int64_t section) {
    const auto packages = ThemeManager::packages();
    // The check is made on signed numbers before the cast: a negative section turned into size_t
    // would become a huge index.
    if (section < 0 || section >= static_cast<int64_t>(packages.size())) {
        return {};
    }
    // The default package's key is empty: it has a name of its own.
    const std::string key = section == 0 ? "themePackage_default" : packages[size_t(section)];
    // The key is translated first and the result upper-cased, so the lookup sees the key
    // unchanged. Section 0 looks up "themePackage_default" and shows that text in capitals.
    return fnd::UnicodeString::uppercase(themeText(key));
}

// Finds the theme's name by package, then by row, and gives nothing when either index is out of
// range. With packages of 3 and 2 themes, section 1 row 1 is the last valid path, and section 1
// row 2 gives nullopt.
std::optional<std::string> ThemeManagerViewController::themeAtIndexPath(const ui::IndexPath& path) {
    const auto themes = ThemeManager::themes();
    if (path.section < 0 || path.section >= static_cast<int64_t>(themes.size())) {
        return std::nullopt;
    }
    const auto& package = themes[size_t(path.section)];
    if (path.row < 0 || path.row >= static_cast<int64_t>(package.size())) {
        return std::nullopt;
    }
    return package[size_t(path.row)];
}

// MARK: life cycle

void ThemeManagerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto table = tableView();
    // Without a table the rest is skipped, including the theme target and the language handler.
    if (!table) {
        return;
    }
    auto screen = self<ThemeManagerViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    // Keeps the system from adding bar and safe-area insets to the table's own content insets.
    table->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    auto header = ui::create<ui::View>(fnd::Rect(0, 0, table->frame().width(), 1));
    header->setBackgroundColor(cg::Color::clear());
    table->setTableHeaderView(header);
    table->setBackgroundColor(cg::Color::clear());
    table->setBackgroundView(nullptr);
    // The rows draw their own separators.
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);

    waitForPopGesture(*table, *this);
    auto navigation = navigationController();

    setNeedApplyTitleTextAttributesTheme(true);
    // The dequeue calls below use these same identifiers, so both layouts must be registered
    // before the table asks for its first cell or header.
    table->registerCellLayout(ThemeManagerThemeCell::kClassName, kCellIdentifier);
    table->registerHeaderFooterLayout(ThemeManagerPackageSectionView::kClassName,
                                      kHeaderIdentifier);

    // The back button and the language handler belong to this screen. A strong pointer in their
    // closures could keep the screen alive through its own members, hence the weak one, locked at
    // each call.
    std::weak_ptr<ThemeManagerViewController> weakSelf = self<ThemeManagerViewController>();
    // A back button makes sense only with a screen underneath: a stack of two gets one, a stack of
    // one does not.
    if (navigation && navigation->viewControllers().size() > 1) {
        navigationItem()->setLeftBarButtonItem(
            UIViewControllerOrvane::customBackNavigationItem(*this, [weakSelf] {
                if (auto screen = weakSelf.lock()) {
                    screen->backButtonClick();
                }
            }));
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto screen = weakSelf.lock()) {
            screen->localizeTexts();
        }
    });
}

void ThemeManagerViewController::localizeTexts() {
    setTitle(themeText("ThemeManager"));
    if (auto table = tableView()) {
        // Row and header texts are translated while the table builds them, so a language change
        // needs a full reload, not just a new title.
        table->reloadData();
    }
}

void ThemeManagerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto badges = BadgeManager::sharedManager()) {
        // Leaving the screen counts as having seen the themes, even when none was chosen.
        badges->themesWereShowed();
    }
}

void ThemeManagerViewController::applyTheme() {
    // The base screen re-tints the bar and sets its bar button items again, so that they take
    // the new tint.
    ViewController::applyTheme();
    // A theme change can arrive before the view exists; there is no table to dress yet.
    if (!isViewLoaded()) {
        return;
    }
    if (auto table = tableView()) {
        ThemeForm::applyTheme(*table);
    }
    if (auto navigation = navigationController()) {
        // The popover controller is there only when the navigation controller is presented that
        // way. It belongs to the navigation controller, not to this screen, so it is coloured
        // separately.
        if (auto popover = navigation->popoverPresentationController()) {
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
    }
}

// MARK: actions

void ThemeManagerViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void ThemeManagerViewController::closeButtonClick() {
    // The dismissal goes to the navigation controller and closes its whole stack, whereas
    // backButtonClick removes just the top screen.
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    }
}

// MARK: table

int64_t ThemeManagerViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Sections are counted from packages() but rows from themes(), so both lists must keep the
    // same order. A package beyond the end of themes() shows a header with no rows.
    return static_cast<int64_t>(ThemeManager::packages().size());
}

int64_t ThemeManagerViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                   int64_t section) {
    const auto themes = ThemeManager::themes();
    if (section < 0 || section >= static_cast<int64_t>(themes.size())) {
        return 0;
    }
    return static_cast<int64_t>(themes[size_t(section)].size());
}

ui::TableViewCellPtr ThemeManagerViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto made = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto cell = std::dynamic_pointer_cast<ThemeManagerThemeCell>(made);
    const auto theme = themeAtIndexPath(path);
    // The table must get a cell for each path it asks about, so the dequeued one goes back
    // undressed when it is of another class or the path has no theme.
    if (!cell || !theme) {
        return made;
    }
    const auto tint = UIColorOrvane::tintColor();
    if (auto title = cell->titleLabel()) {
        // Without a tint the label keeps the colour it already has.
        if (tint) {
            title->setTextColor(*tint);
        }
        title->setText(themeText(*theme));
    }
    if (auto indicator = cell->activityIndicator()) {
        // A reused cell may still be spinning from chooseThemeAtIndexPath; the reload after a
        // switch ends that here.
        indicator->stopAnimating();
    }
    if (auto checkmark = cell->checkmarkView()) {
        // Set for both outcomes, because a reused cell may still show the mark of the theme it
        // stood for before.
        checkmark->setHidden(*theme != ThemeManager::defaultManager().currentTheme());
    }
    cell->setTintColor(tint);
    cell->setUseCustomSelection(true);
    // The last row of a package has no separator: with 3 themes, row 2 equals 3 - 1 and loses it,
    // while rows 0 and 1 get one. Both branches are needed, since a reused cell may come from
    // either position.
    if (path.row == tableViewNumberOfRowsInSection(table, path.section) - 1) {
        UITableViewCellExtentions::removeCenterBottomSeparator(*cell);
    } else {
        UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    }
    return cell;
}

void ThemeManagerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& path) {
    std::weak_ptr<ThemeManagerViewController> weakSelf = self<ThemeManagerViewController>();
    // The choice waits for the fade to end, because the switch occupies the main thread and would
    // freeze the animation. The screen may be gone by then, so it is held weakly, and the path is
    // copied.
    ThemeForm::animationDeselectRowAtIndexPath(table, path, [weakSelf, path] {
        if (auto screen = weakSelf.lock()) {
            screen->chooseThemeAtIndexPath(path);
        }
    });
}

void ThemeManagerViewController::chooseThemeAtIndexPath(const ui::IndexPath& path) {
    // Comes before the early return, so tapping the theme already in use also marks the themes as
    // seen.
    if (auto badges = BadgeManager::sharedManager()) {
        badges->themesWereShowed();
    }
    const auto theme = themeAtIndexPath(path);
    ThemeManager& manager = ThemeManager::defaultManager();
    // The current theme is not applied again, and no indicator starts for it.
    if (!theme || *theme == manager.currentTheme()) {
        return;
    }
    auto table = tableView();
    auto cell =
        table ? std::dynamic_pointer_cast<ThemeManagerThemeCell>(table->cellForRowAtIndexPath(path))
              : nullptr;
    // The table returns no cell for a row that is off screen. Only the indicator is skipped then;
    // the switch still takes place.
    if (cell && cell->activityIndicator()) {
        cell->activityIndicator()->startAnimating();
        // The switch keeps the main thread busy; a short turn of the run loop lets the
        // indicator show first.
        fnd::RunLoop::main().runUntilIdle();
    }
    // The change notice reaches applyTheme, whose reload stops the indicator and moves the
    // check mark.
    manager.switchToTheme(*theme);
}

std::optional<double> ThemeManagerViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                    int64_t) {
    return kHeaderHeight;
}

std::shared_ptr<ui::View> ThemeManagerViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    auto header = std::dynamic_pointer_cast<ThemeManagerPackageSectionView>(
        table.dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
    if (!header) {
        return nullptr;
    }
    if (auto title = header->titleLabel()) {
        title->setText(packageTitle(section));
        title->setFont(UIFontOrvane::sectionHeaderBoldFont());
    }
    auto badges = BadgeManager::sharedManager();
    // The comparison is strict: if minNewPackageNumber gives 2, sections 3 and up carry the badge
    // and section 2 does not. The call is made with false as well, which clears the badge on a
    // reused header.
    header->showBadge(badges && badges->showBadgeThemesNow() &&
                      badges->minNewPackageNumber() < section);
    return header;
}

std::optional<double> ThemeManagerViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return ThemeForm::defaultRowHeight();
}

// MARK: scrolling

void ThemeManagerViewController::fadeUnderEdges() {
    if (auto table = tableView()) {
        // The fading depends on where rows and headers stand relative to the table's edges, so it
        // has to be worked out again whenever the content has moved.
        ThemeForm::reloadCellsAndSectionsTransparent(*table);
    }
}

void ThemeManagerViewController::scrollViewDidScroll(ui::ScrollView&) {
    fadeUnderEdges();
}

void ThemeManagerViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // If the table is still gliding, scrollViewDidEndDecelerating follows and does the final
    // update, so this covers only a drag that stops dead.
    if (!willDecelerate) {
        fadeUnderEdges();
    }
}

void ThemeManagerViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    fadeUnderEdges();
}

}  // namespace orv
