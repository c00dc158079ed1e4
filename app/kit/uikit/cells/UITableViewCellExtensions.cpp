/*
 * Gives table cells separator lines, colours and an alpha by attaching a small state record to the
 * cell. The add functions compute a frame and hand it to one placing helper, which keeps at most
 * one top and one bottom line in the record's two slots; the plain, inset, centred and image
 * variants therefore replace one another. Getters read the record without needing it to exist and
 * fall back to defaults. Separate helpers build the disclosure arrow and mirror the accessory for
 * right-to-left rows.
 */
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"

#include <algorithm>

#include "app/kit/uikit/cells/CellClassAppearance.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"

namespace orv {

namespace {

// Empty optionals mean that nothing was set on this cell, so the getters use their fallbacks. The
// separator pointers are the slots through which a line is later moved, recoloured or removed.
struct CellExtensionState {
    std::shared_ptr<ui::View> topSeparator;
    std::shared_ptr<ui::View> bottomSeparator;
    std::optional<cg::Color> separatorColor;
    std::optional<cg::Color> textColor;
    std::optional<double> customAlpa;
};

CellExtensionState& cellExtensionState(ui::TableViewCell& cell) {
    return cell.attached<CellExtensionState>();
}

// For reads on a const cell: null means that nothing has been attached, which the getters treat
// like an empty record.
const CellExtensionState* cellExtensionStateIfAny(const ui::TableViewCell& cell) {
    return cell.attachedIfPresent<CellExtensionState>();
}

// Places the top or bottom separator at `rect`: moves the one in place, or
// adds a new one.
void placeCellSeparator(ui::TableViewCell& cell, const fnd::Rect& rect, bool isTop) {
    // Bound by reference, so the assignment at the end of the function stores the new view in the
    // cell's state.
    auto& slot =
        isTop ? cellExtensionState(cell).topSeparator : cellExtensionState(cell).bottomSeparator;
    if (slot) {
        slot->setFrame(rect);
        return;
    }
    slot = UITableViewCellExtensions::addSeparatorToRect(cell, rect, isTop);
}

void removeCellSeparator(ui::TableViewCell& cell, bool isTop) {
    auto& slot =
        isTop ? cellExtensionState(cell).topSeparator : cellExtensionState(cell).bottomSeparator;
    if (slot) {
        slot->removeFromSuperview();
        // The slot has to be emptied as well; otherwise the next add would find the old view and
        // move it, although it is no longer in the cell.
        slot.reset();
    }
}

}  // namespace

std::shared_ptr<ui::View> UITableViewCellExtensions::topSeparator(const ui::TableViewCell& cell) {
    const auto* state = cellExtensionStateIfAny(cell);
    return state ? state->topSeparator : nullptr;
}

std::shared_ptr<ui::View> UITableViewCellExtensions::bottomSeparator(
    const ui::TableViewCell& cell) {
    const auto* state = cellExtensionStateIfAny(cell);
    return state ? state->bottomSeparator : nullptr;
}

void UITableViewCellExtensions::addTopSeparator(ui::TableViewCell& cell) {
    // A line placed earlier with insets or centred also counts, and keeps its frame.
    if (topSeparator(cell)) {
        return;
    }
    placeCellSeparator(cell, {0, 0, cell.frame().size.width, 1}, true);
}

void UITableViewCellExtensions::addTopSeparatorWithInsets(ui::TableViewCell& cell,
                                                          const cg::EdgeInsets& insets) {
    fnd::Rect bounds = cell.bounds();
    bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(cell);
    // With insets of 15 left and 5 right in a cell 320 wide, the line starts at 15, or at 5 when
    // laid out right to left; it is 300 wide both ways.
    double leading = rightToLeft ? insets.right : insets.left;
    placeCellSeparator(cell,
                       {bounds.origin.x + leading, bounds.origin.y,
                        bounds.size.width - insets.left - insets.right, 1},
                       true);
}

void UITableViewCellExtensions::addCenterTopSeparator(ui::TableViewCell& cell) {
    // Both margins are 15, so a cell 320 wide gets a line of 290 and no mirroring is needed.
    placeCellSeparator(cell, {15, 0, cell.frame().size.width - 30, 1}, true);
}

void UITableViewCellExtensions::removeTopSeparator(ui::TableViewCell& cell) {
    removeCellSeparator(cell, true);
}

// Shares the slot with removeTopSeparator, so either one removes whichever top line is present.
void UITableViewCellExtensions::removeCenterTopSeparator(ui::TableViewCell& cell) {
    removeCellSeparator(cell, true);
}

// Once stored, the view is treated like one made here: later add calls move it and applyTheme
// recolours it.
void UITableViewCellExtensions::setBottomSeparator(ui::TableViewCell& cell,
                                                   std::shared_ptr<ui::View> separator) {
    cellExtensionState(cell).bottomSeparator = std::move(separator);
}

void UITableViewCellExtensions::addBottomSeparator(ui::TableViewCell& cell) {
    fnd::Size size = cell.frame().size;
    // The line takes the last point inside the cell: at a height of 44 it starts at 43.
    placeCellSeparator(cell, {0, size.height - 1, size.width, 1}, false);
}

void UITableViewCellExtensions::addBottomSeparatorWithInsets(ui::TableViewCell& cell,
                                                             const cg::EdgeInsets& insets) {
    fnd::Rect bounds = cell.bounds();
    fnd::Rect rect{bounds.origin.x + insets.left, bounds.origin.y + cell.frame().size.height - 1,
                   bounds.size.width - insets.left - insets.right, 1};
    auto existing = bottomSeparator(cell);
    // An unchanged line is left untouched, so repeated calls during layout do not set its frame
    // again.
    if (existing && existing->frame() == rect) {
        return;
    }
    placeCellSeparator(cell, rect, false);
}

void UITableViewCellExtensions::addCenterBottomSeparator(ui::TableViewCell& cell) {
    fnd::Size size = cell.frame().size;
    placeCellSeparator(cell, {15, size.height - 1, size.width - 30, 1}, false);
}

void UITableViewCellExtensions::addImageBottomSeparator(ui::TableViewCell& cell) {
    fnd::Size size = cell.frame().size;
    // The wider margin of 34 is on the picture's side and 15 on the other, which together make the
    // 49 taken off the width. In a cell 320 wide the line is 271 long, running from 34 to 305, or
    // from 15 to 286 when mirrored.
    double x = UIViewLayer::isRightToLeftLayoutDirection(cell) ? 15 : 34;
    placeCellSeparator(cell, {x, size.height - 1, size.width - 49, 1}, false);
}

void UITableViewCellExtensions::removeBottomSeparator(ui::TableViewCell& cell) {
    removeCellSeparator(cell, false);
}

void UITableViewCellExtensions::removeCenterBottomSeparator(ui::TableViewCell& cell) {
    removeCellSeparator(cell, false);
}

std::shared_ptr<ui::View> UITableViewCellExtensions::addSeparatorToRect(ui::TableViewCell& cell,
                                                                        const fnd::Rect& rect,
                                                                        bool isTop) {
    auto separator = ui::create<ui::View>(rect);
    separator->setBackgroundColor(customSeparatorColor(cell));
    // The margin on the far side is the flexible one, so a top line stays at the top and a bottom
    // line follows the lower edge when the cell changes height.
    separator->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth |
        (isTop ? ui::Autoresizing::FlexibleBottomMargin : ui::Autoresizing::FlexibleTopMargin));
    // Only adds the view to the cell; the caller has to keep the returned pointer in a slot, or
    // the line can't be moved or removed later.
    cell.addSubview(separator);
    return separator;
}

cg::Color UITableViewCellExtensions::customSeparatorColor(const ui::TableViewCell& cell) {
    const auto* state = cellExtensionStateIfAny(cell);
    if (state && state->separatorColor) {
        return *state->separatorColor;
    }
    return UIColorOrvane::tableViewCellSeparatorColor();
}

void UITableViewCellExtensions::setCustomSeparatorColor(ui::TableViewCell& cell,
                                                        std::optional<cg::Color> color) {
    // An empty colour clears the stored one, and applyTheme then returns the existing lines to the
    // palette's colour.
    cellExtensionState(cell).separatorColor = color;
    applyTheme(cell);
}

std::optional<cg::Color> UITableViewCellExtensions::textColor(const ui::TableViewCell& cell) {
    const auto* state = cellExtensionStateIfAny(cell);
    if (state && state->textColor) {
        return state->textColor;
    }
    if (auto superview = cell.superview()) {
        if (auto color =
                CellClassAppearance::labelTextColor(CellClassAppearance::classOf(*superview))) {
            return color;
        }
    }
    // The palette's tint is itself optional, so the result can still be empty.
    return UIColorOrvane::tintColor();
}

void UITableViewCellExtensions::setTextColor(ui::TableViewCell& cell, const cg::Color& color) {
    cellExtensionState(cell).textColor = color;
    CellClassAppearance::setLabelTextColor(CellClassAppearance::classOf(cell), color);
}

double UITableViewCellExtensions::customAlpaValue(const ui::TableViewCell& cell) {
    const auto* state = cellExtensionStateIfAny(cell);
    return state && state->customAlpa ? *state->customAlpa : 1.0;
}

void UITableViewCellExtensions::setCustomAlpaValue(ui::TableViewCell& cell, double alpha) {
    // The alpha goes to the content view alone. Separators are subviews of the cell itself, so
    // they keep their full strength.
    cell.contentView()->setAlpha(alpha);
    cellExtensionState(cell).customAlpa = alpha;
}

// A separator keeps the background it was given when made, so this has to run again after the
// palette changes.
void UITableViewCellExtensions::applyTheme(ui::TableViewCell& cell) {
    cg::Color color = customSeparatorColor(cell);
    if (auto top = topSeparator(cell)) {
        top->setBackgroundColor(color);
    }
    if (auto bottom = bottomSeparator(cell)) {
        bottom->setBackgroundColor(color);
    }
}

std::shared_ptr<ui::ImageView> UITableViewCellExtensions::makeDisclosureArrowView(
    const ui::View& cell) {
    auto image = UIViewLayer::isRightToLeftLayoutDirection(cell)
                     ? UIImageOrvane::leftAccessoryArrowImage()
                     : cg::Image::imageNamed("arrow_right_small");
    // A picture that can't be found is not converted; the image view is still created, with no
    // image.
    if (image) {
        image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    return ui::create<ui::ImageView>(image);
}

void UITableViewCellExtensions::placeAccessoryAtTheLeadingEdge(ui::TableViewCell& cell) {
    const auto accessory = cell.accessoryView();
    if (!accessory || accessory->isHidden() || !UIViewLayer::isRightToLeftLayoutDirection(cell)) {
        return;
    }
    fnd::Rect frame = accessory->frame();
    // The accessory's distance from the right edge, or zero if it reaches past it. In a cell 320
    // wide, an accessory 8 wide at 297 gives 15.
    const double inset =
        std::max(0.0, cell.bounds().size.width - frame.origin.x - frame.size.width);
    frame.origin.x = inset;
    accessory->setFrame(frame);
    fnd::Rect content = cell.contentView()->frame();
    // Continuing that example, the accessory moves to 15 and the content shifts by 8 + 15 = 23, so
    // content that spanned 0 to 297 now spans 23 to 320. The shift adds to the current origin, so
    // each call needs a fresh base layout before it: run again on the moved frames, the inset
    // would come out as 297.
    content.origin.x += frame.size.width + inset;
    cell.contentView()->setFrame(content);
}

}  // namespace orv
