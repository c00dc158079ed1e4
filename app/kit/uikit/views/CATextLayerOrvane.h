#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"

namespace ui {
class TextLayer;
}

namespace orv {

// Text layers for charts and other views drawn in layers: made to the size
// of their text, or placed in a frame. Contents are at the main screen's
// scale. Sizes are measured by the shared text measurer with the text laid
// out in lines, rounded out to whole points.
class CATextLayerOrvane {
public:
    // Where text goes in a frame, across (0 left edge, 1 centred, 2 right
    // edge, 3 the frame's full width) and down (0 bottom edge, 1 centred,
    // 2 top edge, 3 the full height). Other numbers leave the measured
    // rectangle where measuring put it, at the origin.
    static constexpr int64_t kPlaceLeft = 0;
    static constexpr int64_t kPlaceBottom = 0;
    static constexpr int64_t kPlaceCenter = 1;
    static constexpr int64_t kPlaceRight = 2;
    static constexpr int64_t kPlaceTop = 2;
    static constexpr int64_t kPlaceFull = 3;

    // Text alignment numbers: 0 left, 1 centre, 2 right, 3 justified,
    // 4 natural; a larger number keeps the layer's own alignment (natural).
    static constexpr int64_t kAlignLeft = 0;
    static constexpr int64_t kAlignCenter = 1;
    static constexpr int64_t kAlignRight = 2;
    static constexpr int64_t kAlignJustified = 3;
    static constexpr int64_t kAlignNatural = 4;

    // One line of `text` in the font and colour, its frame the text's size
    // at the origin, aligned left on a clear background.
    static std::shared_ptr<ui::TextLayer> textLayerWithText(const std::string& text,
                                                            const fnd::Font& font,
                                                            const cg::Color& textColor);
    // Attributed text measured within `maxSize` (no limit by default).
    static std::shared_ptr<ui::TextLayer> textLayerWithAttributedText(
        const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor);
    static std::shared_ptr<ui::TextLayer> textLayerWithAttributedText(
        const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor,
        const fnd::Size& maxSize);
    // Attributed text wrapped in `textBounds`, grown by what rounding each
    // line's height to the screen's pixels may add. The text carries its
    // own fonts; `font` only gives the line height.
    static std::shared_ptr<ui::TextLayer> textLayerWithAttributedText(
        const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor,
        const fnd::Rect& textBounds);

    // `text` placed in `frame` by the placement numbers, with an alignment
    // number, and no background.
    static std::shared_ptr<ui::TextLayer> textLayerWithFrame(
        const fnd::Rect& frame, const std::string& text, const fnd::Font& font,
        const cg::Color& textColor, int64_t textAlignment, int64_t contentHorizontalAlignment,
        int64_t contentVerticalAlignment);
    // Centred both ways, aligned left.
    static std::shared_ptr<ui::TextLayer> textLayerAlignmentCenterWithFrame(
        const fnd::Rect& frame, const std::string& text, const fnd::Font& font,
        const cg::Color& textColor);
    // Gives an existing layer new text centred in `frame` (its font stays).
    static void applyTextLayer(ui::TextLayer& layer, const fnd::Rect& frame,
                               const std::string& text, const fnd::Font& font,
                               const cg::Color& textColor);

    // The rectangle `text` takes in `frame` with the placement numbers.
    static fnd::Rect calcStringBoundsForFrame(const fnd::Rect& frame, const std::string& text,
                                              const fnd::Font& font,
                                              int64_t contentHorizontalAlignment,
                                              int64_t contentVerticalAlignment);
};

}  // namespace orv
