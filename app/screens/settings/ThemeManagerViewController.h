#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

namespace orv {

// The theme screen: the themes grouped by package, one section a package with its header and
// one row a theme, the current theme checked. Tapping another theme switches to it at once
// (ThemeManager::switchToTheme); the screen follows every theme change by reloading. Packages
// the user has not seen carry a "new" badge in their header until the user taps a row or
// leaves the screen.
//
// The phone's More menu pushes it with the segue "ThemeManagerViewControllerSegue"; the
// tablet's presents the navigation controller made by the identifier
// "ThemeManagerNavigationController", which holds it.
class ThemeManagerViewController : public ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ThemeManagerViewController";
    static constexpr const char* kSegueIdentifier = "ThemeManagerViewControllerSegue";
    static constexpr const char* kNavigationControllerIdentifier =
        "ThemeManagerNavigationController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kHeaderHeight = 25;

    ThemeManagerViewController();
    ~ThemeManagerViewController() override;

    // Registers the screen, its header and row with their layouts (the screen's: a plain table
    // filling the view), the tablet's navigation controller by identifier and the phone's segue.
    static void registerServices();
    // The navigation controller the tablet presents, holding a new screen.
    static std::shared_ptr<ui::NavigationController> instantiateNavigationController();

    // MARK: parts
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> tableView) { tableView_ = std::move(tableView); }

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void applyTheme() override;

    // MARK: actions
    // Pops the screen.
    void backButtonClick();
    // Dismisses the navigation controller the screen was presented in.
    void closeButtonClick() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;

    // MARK: scrolling
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // The header title of the package at `section`: the default package's localised name for
    // the first, the package key's otherwise, in upper case.
    static std::string packageTitle(int64_t section);
    // The theme shown at `path`, none outside the table.
    static std::optional<std::string> themeAtIndexPath(const ui::IndexPath& path);

private:
    void localizeTexts();
    // The rest of a row's selection, once its deselection has ended.
    void chooseThemeAtIndexPath(const ui::IndexPath& path);
    void fadeUnderEdges();

    std::weak_ptr<ui::TableView> tableView_;
};

}  // namespace orv
