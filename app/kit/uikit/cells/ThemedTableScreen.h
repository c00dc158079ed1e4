#pragma once

#include <optional>

#include "app/kit/uikit/controllers/DescribedTableScreen.h"
#include "platform/graphics/Color.h"

namespace ui {
class TableView;
class TableViewCell;
}  // namespace ui

namespace orv {

// The colours a themed table draws with, read from the active theme at each call.
class ThemedTableLook {
public:
    ThemedTableLook() = delete;

    // The mean colour of the theme's screen background picture (opaque); none without a picture.
    static std::optional<cg::Color> backgroundTone();
    // The fill of the rows: the theme's popover colour when it is opaque, else white (the
    // platform's grouped rows).
    static cg::Color rowFillColor();
    // The titles and details of the rows: white or black, whichever reads better on the fill.
    static cg::Color rowTextColor();
    // The help texts between the sections, which lie on the screen background (on the grouped
    // table's own grey without a picture): white or black, whichever reads better there.
    static cg::Color sectionTextColor();
    // The theme's separator colour; none when the theme has no opaque one.
    static std::optional<cg::Color> separatorColor();

    // Gives a cell the rows' fill and text colours (before a row's own look).
    static void dressCell(ui::TableViewCell& cell);
};

// A described table that draws in the active theme, as the tabs' own tables do: the view shows
// the theme's background picture behind a clear table, the rows are filled with the theme's
// panel colour and written in the colour that reads on it, the help texts of the sections
// (TableSection::textSection) in the colour that reads on the background, the separators in the
// theme's colour. A row's own look (titleColor, detailColor, …) still wins. Everything is taken
// again on every theme change. Without a background picture the grouped table keeps its own
// background.
class ThemedTableScreen : public DescribedTableScreen {
public:
    using DescribedTableScreen::DescribedTableScreen;

    void applyTheme() override;

protected:
    void prepareTable(ui::TableView& table) override;
    void styleCell(ui::TableViewCell& cell, const TableRow& row) override;

private:
    // The view's background, the table's and its separators, the help texts' colour.
    void dressScreen();
};

}  // namespace orv
