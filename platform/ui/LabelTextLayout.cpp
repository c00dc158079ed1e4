/*
 * Maps between a label's coordinates and those of its laid-out text. The layout is computed anew
 * from textToDraw on each call, so the results follow the label's current text, bounds and line
 * count.
 */
#include "platform/ui/LabelTextLayout.h"

#include "platform/foundation/TextHitTesting.h"

namespace ui {

fnd::Rect LabelTextLayout::usedRect(const Label& label) {
    return fnd::usedRectOfText(label.textToDraw(), label.bounds().width(), label.numberOfLines());
}

fnd::Point LabelTextLayout::centringOffset(const Label& label) {
    const fnd::Rect used = usedRect(label);
    const fnd::Size size = label.bounds().size;
    // Subtracting the used origin cancels any inset. A 25 × 12 rectangle at (0, 0) in 100 × 40
    // gives (37.5, 14).
    return {(size.width - used.width()) / 2 - used.origin.x,
            (size.height - used.height()) / 2 - used.origin.y};
}

std::optional<uint64_t> LabelTextLayout::characterIndexAtPoint(const Label& label,
                                                               const fnd::Point& point) {
    const fnd::AttributedString text = label.textToDraw();
    if (text.length() == 0) {
        return std::nullopt;
    }
    const fnd::Point offset = centringOffset(label);
    return fnd::characterIndexAtPoint(text, label.bounds().width(), label.numberOfLines(),
                                      {point.x - offset.x, point.y - offset.y});
}

}  // namespace ui
