/*
 * Shrinks a collection cell's content while it is pressed and restores it on release. Both paths
 * end in setCellContentPressed, which changes the transform; only the press is wrapped in an
 * animation.
 */
#include "extensions/today/views/TodayCellPress.h"

#include <memory>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/CollectionView.h"

namespace orv::today {
namespace cell_press {

constexpr double kPressDuration = 0.2;
constexpr double kPressedScale = 0.97;
constexpr double kRelayoutDelay = 0.01;

}  // namespace cell_press

void highlightCellContent(ui::CollectionViewCell& cell, bool highlighted) {
    if (!highlighted) {
        setCellContentPressed(cell, false);
        return;
    }
    // The animation block may run when the cell is gone, so it holds the cell weakly and then does
    // nothing.
    std::weak_ptr<ui::CollectionViewCell> weak = cell.self<ui::CollectionViewCell>();
    ui::View::animateWithDuration(
        cell_press::kPressDuration, 0, 1, 0, {},
        [weak] {
            if (auto pressed = weak.lock()) {
                setCellContentPressed(*pressed, true);
            }
        },
        nullptr);
}

void setCellContentPressed(ui::CollectionViewCell& cell, bool pressed) {
    const auto& content = cell.contentView();
    if (pressed) {
        content->setTransform(
            cg::AffineTransform::makeScale(cell_press::kPressedScale, cell_press::kPressedScale));
        return;
    }
    // This must be read before the reset below, which would make each release look as if nothing
    // had been pressed. Releasing an unpressed cell therefore schedules no layout.
    const bool wasPressed = !content->transform().isIdentity();
    content->setTransform(cg::AffineTransform::identity());
    if (!wasPressed) {
        return;
    }
    std::weak_ptr<ui::CollectionViewCell> weak = cell.self<ui::CollectionViewCell>();
    fnd::DispatchQueue::main().asyncAfter(cell_press::kRelayoutDelay, [weak] {
        if (auto released = weak.lock()) {
            released->setNeedsLayout();
        }
    });
}

}  // namespace orv::today
