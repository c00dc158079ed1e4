#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/common/SettingsListScreen.h"
#include "platform/ui/NavigationController.h"

namespace orv {

// The themes by package: one section a package under its header, one row a theme, the current
// theme checked. A tap on another theme switches to it at once (ThemeManager::switchToTheme) and
// the screen follows the change notice. Packages not seen yet carry a "new" badge until the user
// taps a row or leaves. The phone's More menu pushes it ("ThemeManagerViewControllerSegue"); the
// tablet's presents the navigation controller "ThemeManagerNavigationController", which holds it.
class ThemeManagerViewController : public SettingsListScreen {
public:
    static constexpr const char* kClassName = "ThemeManagerViewController";
    static constexpr const char* kSegueIdentifier = "ThemeManagerViewControllerSegue";
    static constexpr const char* kNavigationControllerIdentifier =
        "ThemeManagerNavigationController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kHeaderHeight = 25;

    using SettingsListScreen::SettingsListScreen;

    // Registers the screen, its header and row with their layouts (the screen's: a plain table
    // filling the view), the tablet's navigation controller by identifier and the phone's segue.
    static void registerServices();
    // The navigation controller the tablet presents, holding a new screen.
    static std::shared_ptr<ui::NavigationController> instantiateNavigationController();

    void viewWillDisappear(bool animated) override;
    void applyTheme() override;
    // Dismisses the navigation controller the screen was presented in.
    void closeButtonClick() override { dismissNavigationController(); }

    void scrollViewDidScroll(ui::ScrollView&) override { fadeUnderEdges(); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
        if (!willDecelerate) {
            fadeUnderEdges();
        }
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { fadeUnderEdges(); }

protected:
    // One section a package, one row a theme.
    void loadContent() override;
    void relabel() override;
    void registerCells(ui::TableView& table) override;
    void prepareTable(ui::TableView& table) override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row,
                       const ui::IndexPath& path) override;
    void configureHeader(ui::HeaderFooterView& header, const TableSection& section,
                         int64_t index) override;

private:
    // The rest of a row's selection, once its deselection has ended.
    void chooseTheme(const std::string& theme, const ui::IndexPath& path);
};

}  // namespace orv
