#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

// What every table cell gains: separator lines of its own (1 point high, in
// the separator colour), a text colour kept per cell class in the label
// appearance, and a custom alpha that the fading of form tables multiplies
// in. The values live on the cell (its attached state).
//
// An add operation that finds its separator in place moves it to the new
// frame rather than adding a second one (`addTopSeparator` leaves an
// existing one alone).
class UITableViewCellExtensions {
public:
    static std::shared_ptr<ui::View> topSeparator(const ui::TableViewCell& cell);
    static std::shared_ptr<ui::View> bottomSeparator(const ui::TableViewCell& cell);

    static void addTopSeparator(ui::TableViewCell& cell);
    // Left and right insets swap in right-to-left layout.
    static void addTopSeparatorWithInsets(ui::TableViewCell& cell, const cg::EdgeInsets& insets);
    static void addCenterTopSeparator(ui::TableViewCell& cell);
    static void removeTopSeparator(ui::TableViewCell& cell);
    static void removeCenterTopSeparator(ui::TableViewCell& cell);

    // Keeps `separator` (already added to the cell by its maker) as the
    // cell's bottom separator, which removeBottomSeparator takes away.
    static void setBottomSeparator(ui::TableViewCell& cell, std::shared_ptr<ui::View> separator);
    static void addBottomSeparator(ui::TableViewCell& cell);
    // Not mirrored in right-to-left layout.
    static void addBottomSeparatorWithInsets(ui::TableViewCell& cell, const cg::EdgeInsets& insets);
    static void addCenterBottomSeparator(ui::TableViewCell& cell);
    static void addImageBottomSeparator(ui::TableViewCell& cell);
    static void removeBottomSeparator(ui::TableViewCell& cell);
    static void removeCenterBottomSeparator(ui::TableViewCell& cell);

    // A new separator view with that frame, added to the cell and resizing
    // with its width (and its top or bottom edge).
    static std::shared_ptr<ui::View> addSeparatorToRect(ui::TableViewCell& cell,
                                                        const fnd::Rect& rect, bool isTop);

    // The stored colour, else the palette's cell separator colour.
    static cg::Color customSeparatorColor(const ui::TableViewCell& cell);
    static void setCustomSeparatorColor(ui::TableViewCell& cell, std::optional<cg::Color> color);

    // The stored colour, else the label appearance colour inside the class of
    // the cell's superview, else the theme tint.
    static std::optional<cg::Color> textColor(const ui::TableViewCell& cell);
    // Stores the colour and makes it the text colour of labels inside cells
    // of this cell's class.
    static void setTextColor(ui::TableViewCell& cell, const cg::Color& color);

    // 1 until set.
    static double customAlpaValue(const ui::TableViewCell& cell);
    static void setCustomAlpaValue(ui::TableViewCell& cell, double alpha);

    // Recolours the separators.
    static void applyTheme(ui::TableViewCell& cell);

    // The row's arrow that says a tap opens another screen: the small arrow picture drawn as a
    // template (the caller tints it), mirrored when shown in a view laid out right to left.
    static std::shared_ptr<ui::ImageView> makeDisclosureArrowView(const ui::View& cell);
    // Laid out right to left, a row reads from the right: its accessory view (when shown) stands
    // at the left edge, as far in as it stands from the right otherwise, and the content moves
    // over to make room for it. Called after the table cell's own layout has put the accessory
    // at the right edge and the content beside it.
    static void placeAccessoryAtTheLeadingEdge(ui::TableViewCell& cell);
};

}  // namespace orv
