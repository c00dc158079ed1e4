#pragma once

#include <memory>

#include "app/settings/SettingsKey.h"
#include "app/settings/SettingsStores.h"
#include "app/uikit/controllers/DescribedTableScreen.h"
#include "app/uikit/controllers/ValueSource.h"

namespace orv {

// An app-wide setting as the value a screen shows and edits: read and written through its key
// at each use.
template <typename T>
std::shared_ptr<ValueSource<T>> settingValue(const SettingsKey<T>& key) {
    return makeValueSource<T>([&key] { return SettingsStores::get(key); },
                              [&key](const T& value) { SettingsStores::set(key, value); });
}

// The settings lists on the described table: switch rows are the kit's switch cells (title in
// the title-cell font, the centred bottom separator, no custom selection), every row is the
// kit's default height, the rows follow theme changes, and a tap ends with the animated
// deselection.
class SettingsListScreen : public DescribedTableScreen {
public:
    using DescribedTableScreen::DescribedTableScreen;

    void applyTheme() override;

protected:
    void loadContent() override;
    void registerCells(ui::TableView& table) override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row,
                       const ui::IndexPath& path) override;
    std::shared_ptr<ui::Switch> switchOfCell(ui::TableViewCell& cell) override;
    void deselectRow(ui::TableView& table, const ui::IndexPath& path) override;
    // Whether switch rows show their titles in the title-cell font (else the cell's own).
    void setUsesTitleCellFont(bool uses) { usesTitleCellFont_ = uses; }

private:
    bool usesTitleCellFont_ = true;
};

}  // namespace orv
