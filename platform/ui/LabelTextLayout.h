#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Label.h"

namespace ui {

// A label's text laid out as for its bounds: lines no wider than the
// bounds, at most the label's number of lines, and the laid-out text
// centred in the bounds.
class LabelTextLayout {
public:
    // The rectangle the laid-out lines use, in the layout's coordinates.
    static fnd::Rect usedRect(const Label& label);
    // What to add to a point of the layout to reach the label's
    // coordinates: the used rectangle centred in the bounds.
    static fnd::Point centringOffset(const Label& label);
    // The index, in UTF-16 units of the text, of the character under
    // `point` (the label's coordinates); none for a label without text.
    static std::optional<uint64_t> characterIndexAtPoint(const Label& label,
                                                         const fnd::Point& point);
};

}  // namespace ui
