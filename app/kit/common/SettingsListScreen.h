#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/DescribedTableScreen.h"
#include "app/kit/uikit/controllers/ValueSource.h"

namespace orv {

class BaseTableCell;

// An app-wide setting as the value a screen shows and edits: read and written through its key
// at each use.
template <typename T>
std::shared_ptr<ValueSource<T>> settingValue(const SettingsKey<T>& key) {
    return makeValueSource<T>([&key] { return SettingsStores::get(key); },
                              [&key](const T& value) { SettingsStores::set(key, value); });
}

// The settings lists on the described table: switch rows are the kit's switch cells (title in
// the title-cell font, the centred bottom separator, no custom selection), the other rows the
// kit's cells (custom selection, the centred bottom separator, the title in the title label, the
// value of a TitleTextCell in its detail label, the check-mark image on the chosen choice), each
// made from its class's layout unless the row names its class (listCell, withCellClass); every
// row is the kit's default height, the rows follow theme changes and keep their look over the
// labels' appearance, and a tap ends with the animated deselection (the row's action at the tap,
// or once it has ended). Texts come from the interface language; the screen's title from its key.
class SettingsListScreen : public DescribedTableScreen {
public:
    // The image that marks the chosen choice.
    static constexpr const char* kCheckMarkImageName = "checkMark-left";
    // The text of `key` in the interface language.
    static std::string settingsText(const std::string& key);

    using DescribedTableScreen::DescribedTableScreen;

    void applyTheme() override;
    // Shows the rows' values again (a screen above may have changed them).
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

protected:
    void didInit() override;
    void loadContent() override;
    // In the interface language, as the lists' own texts.
    std::string closeButtonTitle() const override;
    // Sets the title from its key, then reloads the table.
    void relabel() override;
    void registerCells(ui::TableView& table) override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row,
                       const ui::IndexPath& path) override;
    void styleCell(ui::TableViewCell& cell, const TableRow& row) override;
    std::shared_ptr<ui::Switch> switchOfCell(ui::TableViewCell& cell) override;
    void deselectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // Whether the tab bar hides while the screen is pushed on a phone (it stays on a tablet).
    virtual bool hidesTabBarOnPhone() const { return false; }
    // The key of the screen's title in the "Localizable" table.
    void setTitleKey(std::string key) { titleKey_ = std::move(key); }
    // Whether switch rows show their titles in the title-cell font (else the cell's own).
    void setUsesTitleCellFont(bool uses) { usesTitleCellFont_ = uses; }
    // Whether a row's action waits until the animated deselection has ended (else it runs at
    // the tap, while the row fades).
    void setPerformsAfterDeselection(bool waits) { performsAfterDeselection_ = waits; }
    void deselectRowThen(ui::TableView& table, const ui::IndexPath& path,
                         std::function<void()> perform) override;
    // Fades the rows and headers under the table's transparent edges again (after scrolling).
    void fadeUnderEdges();
    // Dismisses the navigation controller the screen is shown in, with nothing more.
    void dismissNavigationController();
    // Whether reloads, and scrolls too when asked, fade the rows under the table's transparent
    // edges.
    void setFadesRows(bool fades, bool whileScrolling = false) {
        fadesRows_ = fades;
        fadesWhileScrolling_ = fades && whileScrolling;
    }
    // Gives the rows' labels colours of their own after the cells took the theme's: when the
    // content is made, after every theme change and when the screen has appeared (the label
    // appearance tints every label entering the window). Nothing by default.
    virtual void recolour() {}
    // A row's title in the interface language.
    static std::string rowTitle(const TableRow& row);
    // The theme's tint, black without one (the colour of tinted rows).
    static cg::Color themeTint();
    // `row` drawn by cells of the class `Cell` under `identifier`, made from the class's layout
    // when it has one.
    template <typename Cell>
    static TableRow listCell(TableRow row, std::string identifier) {
        row.cellIdentifier = std::move(identifier);
        row.registerCell = [](ui::TableView& table, const std::string& name) {
            UITableViewOVReusableCell::ov_registerReusableCellClass<Cell>(table, name);
        };
        return row;
    }

private:
    std::string titleKey_;
    bool usesTitleCellFont_ = true;
    bool performsAfterDeselection_ = false;
    bool fadesRows_ = false;
    bool fadesWhileScrolling_ = false;
};

}  // namespace orv
