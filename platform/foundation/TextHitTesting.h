#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Geometry.h"

namespace fnd {

// Where text lies once laid out in lines no wider than `width` (0: no
// limit) and at most `maximumLines` lines (0: all). A measurer that lays
// text out itself adopts this beside TextMeasurer, so that hit tests agree
// with its drawing.
class TextHitTesting {
public:
    virtual ~TextHitTesting() = default;
    // The rectangle the laid-out lines use; its origin is not always zero
    // (aligned text within a width starts where its widest line starts).
    virtual Rect usedRectOfText(const AttributedString& text, double width,
                                int64_t maximumLines) const = 0;
    // The index, in UTF-16 units, of the character under `point` (the
    // layout's coordinates). A point beside a line gives that line's first or
    // last character, one above or below the text the first or last line's;
    // none for empty text.
    virtual std::optional<uint64_t> characterIndexAtPoint(const AttributedString& text,
                                                          double width, int64_t maximumLines,
                                                          Point point) const = 0;
};

// Through the shared measurer when it adopts TextHitTesting; otherwise the
// text is broken into lines greedily over the measurer's widths, each line
// starting at the left edge.
Rect usedRectOfText(const AttributedString& text, double width, int64_t maximumLines);
std::optional<uint64_t> characterIndexAtPoint(const AttributedString& text, double width,
                                              int64_t maximumLines, Point point);

}  // namespace fnd
