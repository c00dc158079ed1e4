/*
 * Works out a table's colours from the active theme and puts them on the screen and its cells. The
 * static look functions derive the colours, with fallbacks for what the theme lacks. The screen
 * applies them by two ways: dressScreen for the backgrounds, separators and help texts, and
 * styleCell for the rows. Both prepareTable and applyTheme go through dressScreen, so the first
 * showing and a later theme change give the same result. Nothing is cached, so a call for the
 * section text colour samples the picture again.
 */
#include "app/kit/uikit/cells/ThemedTableScreen.h"

#include <algorithm>

#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// The grouped table's own background, which shows when the theme has no picture.
const cg::Color kGroupedTableBackground(0.95, 0.95, 0.97);

// Samples on each axis of the background picture; its gradients and shapes are broad, so a
// coarse grid gives its tone.
constexpr int kToneSamples = 24;

// A pattern has no single colour to measure contrast against, so it fails here whatever its alpha.
bool isOpaque(const cg::Color& color) { return !color.isPattern() && color.alpha() >= 1; }

}  // namespace

std::optional<cg::Color> ThemedTableLook::backgroundTone() {
    const cg::ImagePtr picture = UIImageOrvane::viewControllerBackgroundImage();
    if (!picture || picture->pixelWidth() <= 0 || picture->pixelHeight() <= 0) {
        return std::nullopt;
    }
    const int width = picture->pixelWidth();
    const int height = picture->pixelHeight();
    double red = 0, green = 0, blue = 0;
    int counted = 0;
    for (int row = 0; row < kToneSamples; ++row) {
        // Samples sit in the middle of 24 equal bands. With a height of 667, row 0 reads y = 667 /
        // 48 = 13 and row 23 reads 47 * 667 / 48 = 653. A picture smaller than the grid has pixels
        // read more than once.
        const int y = std::min(height - 1, (2 * row + 1) * height / (2 * kToneSamples));
        for (int column = 0; column < kToneSamples; ++column) {
            const int x = std::min(width - 1, (2 * column + 1) * width / (2 * kToneSamples));
            const cg::Pixel pixel = picture->pixelAt(x, y);
            // A see-through part of the picture shows the window's white.
            const double alpha = pixel.alpha / 255.0;
            // Blends over white: a black pixel of alpha 51 weighs 0.2, which gives 0.2 * 0 + 0.8 =
            // 0.8 in each channel.
            red += pixel.red / 255.0 * alpha + (1 - alpha);
            green += pixel.green / 255.0 * alpha + (1 - alpha);
            blue += pixel.blue / 255.0 * alpha + (1 - alpha);
            ++counted;
        }
    }
    // The loops run in full once the picture has pixels, so counted is 24 * 24 = 576 and never
    // zero.
    return cg::Color(red / counted, green / counted, blue / counted, 1);
}

cg::Color ThemedTableLook::rowFillColor() {
    const cg::Color panel = UIColorOrvane::popoverColor();
    // rowTextColor picks its contrast against this colour, which holds only if nothing shows
    // through the fill.
    return isOpaque(panel) ? panel : cg::Color::white();
}

cg::Color ThemedTableLook::rowTextColor() { return cg::readableTextColorOn(rowFillColor()); }

cg::Color ThemedTableLook::sectionTextColor() {
    return cg::readableTextColorOn(backgroundTone().value_or(kGroupedTableBackground));
}

std::optional<cg::Color> ThemedTableLook::separatorColor() {
    const cg::Color separator = UIColorOrvane::tableViewCellSeparatorColor();
    if (!isOpaque(separator)) {
        return std::nullopt;
    }
    return separator;
}

void ThemedTableLook::dressCell(ui::TableViewCell& cell) {
    cell.setBackgroundColor(rowFillColor());
    const cg::Color text = rowTextColor();
    if (const auto& label = cell.textLabel()) {
        label->setTextColor(text);
    }
    if (const auto& label = cell.detailTextLabel()) {
        label->setTextColor(text);
    }
}

void ThemedTableScreen::applyTheme() {
    DescribedTableScreen::applyTheme();
    // Before the view is loaded there is nothing to dress; prepareTable does it when the table is
    // made.
    if (!isViewLoaded() || !tableView()) {
        return;
    }
    dressScreen();
    // Cells that theme themselves (the kit's cells) take the theme; the reload dresses the rest.
    UITableViewOVReusableCell::applyTheme(*tableView());
}

void ThemedTableScreen::prepareTable(ui::TableView& table) {
    DescribedTableScreen::prepareTable(table);
    dressScreen();
}

void ThemedTableScreen::styleCell(ui::TableViewCell& cell, const TableRow& row) {
    // The theme goes first so that the base call can lay the row's own colours over it; in the
    // other order a titleColor would be lost.
    ThemedTableLook::dressCell(cell);
    DescribedTableScreen::styleCell(cell, row);
}

void ThemedTableScreen::dressScreen() {
    const auto& table = tableView();
    if (!table) {
        return;
    }
    if (auto background = UIColorOrvane::viewControllerBackgroundColor()) {
        view()->setBackgroundColor(*background);
        // The view carries the background, so the table over it has to be clear to let it show.
        table->setBackgroundColor(cg::Color::clear());
    } else {
        view()->setBackgroundColor(cg::Color::clear());
        table->setBackgroundColor(kGroupedTableBackground);
    }
    if (auto separator = ThemedTableLook::separatorColor()) {
        table->setSeparatorColor(*separator);
    }
    const cg::Color text = ThemedTableLook::sectionTextColor();
    for (const auto& section : sections()) {
        if (section.headerLabel) {
            section.headerLabel->setTextColor(text);
        }
    }
}

}  // namespace orv
