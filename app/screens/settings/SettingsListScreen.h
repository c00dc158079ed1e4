#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/settings/SettingsKey.h"
#include "app/settings/SettingsStores.h"
#include "app/uikit/controllers/DescribedTableScreen.h"
#include "app/uikit/controllers/ValueSource.h"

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
// the title-cell font, the centred bottom separator, no custom selection), choice rows are the
// kit's base cells made by class that show the check-mark picture while chosen (custom
// selection, the centred bottom separator), every row is the kit's default height, the rows
// follow theme changes, and a tap ends with the animated deselection.
class SettingsListScreen : public DescribedTableScreen {
public:
    // The picture beside the chosen row of a choice.
    static constexpr const char* kChoiceCheckMark = "checkMark-left";

    using DescribedTableScreen::DescribedTableScreen;

    void applyTheme() override;

protected:
    void loadContent() override;
    // In the interface language, as the lists' own texts.
    std::string closeButtonTitle() const override;
    void registerCells(ui::TableView& table) override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row,
                       const ui::IndexPath& path) override;
    // Dresses a choice row's cell: its title, the check mark while chosen.
    void configureChoiceCell(BaseTableCell& cell, const TableRow& row);
    std::shared_ptr<ui::Switch> switchOfCell(ui::TableViewCell& cell) override;
    void deselectRow(ui::TableView& table, const ui::IndexPath& path) override;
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

private:
    bool usesTitleCellFont_ = true;
    bool performsAfterDeselection_ = false;
};

}  // namespace orv
