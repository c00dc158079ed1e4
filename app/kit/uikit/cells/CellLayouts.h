#pragma once

#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace ui {
class LayoutContext;
}

namespace orv {

class NewSwipeTableViewCell;

// Pieces the cells' layouts share. Every constant a layout picks is listed
// in this folder's README.
class CellLayouts {
public:
    static constexpr double kTitleLeading = 15;

    // Adds `view` to `container` for constraint layout.
    static void addConstrained(ui::View& container, const std::shared_ptr<ui::View>& view);
    // Activates the constraint and hands it back.
    static ui::LayoutConstraintPtr activate(ui::LayoutConstraintPtr constraint);
    // A title label on `container`, its leading edge kTitleLeading in (the
    // returned constraint) and centred vertically.
    static ui::LayoutConstraintPtr placeTitle(ui::View& container,
                                              const std::shared_ptr<ui::Label>& label);

    // The swipe row's parts: the buttons panel at the trailing edge (its
    // width constraint starts at 0), the content container as wide as the
    // row, whose trailing distance is the revealed width, and (unless the
    // row places its own) a title in it.
    static void buildSwipeRow(ui::LayoutContext& context, NewSwipeTableViewCell& cell,
                              bool withTitle = true);

    // Registers the layout of every cell and header of this library.
    static void registerLayouts();
};

}  // namespace orv
