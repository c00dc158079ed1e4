/*
 * Builds text layers whose frames come from measuring the text first. Plain text is either framed
 * at its measured size or placed in a given frame by calcStringBoundsForFrame, which
 * textLayerWithFrame and applyTextLayer share. The attributed overloads feed one another: no size
 * becomes an empty size, a size becomes measured bounds, and the overload taking bounds makes the
 * layer. No state is kept here between calls; the screen's scale is read anew for each layer made.
 */
#include "app/kit/uikit/views/CATextLayerOrvane.h"

#include <cmath>

#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayer.h"

namespace orv {

namespace {

double screenScale() {
    return UIScreenExtension::customMainScreen()->scale();
}

// The rectangle of `text` laid out in lines within `size`, rounded out.
fnd::Rect measuredBounds(const fnd::AttributedString& text, const fnd::Size& size) {
    // Rounding out happens here, before any placing, so sizes are whole points while a centred
    // origin may still fall on a half: a width of 40.5 becomes 41.
    return cg::integral(fnd::TextMeasurer::shared()->boundingRectWithSize(
        text, size, fnd::kStringDrawingUsesLineFragmentOrigin));
}

fnd::Rect measuredBounds(const std::string& text, const fnd::Font& font, const fnd::Size& size) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    return measuredBounds(fnd::AttributedString(text, attributes), size);
}

// The layer holds a font size beside its font, so both are set from the same font to keep them in
// step.
void setLayerFont(ui::TextLayer& layer, const fnd::Font& font) {
    layer.setFont(font);
    layer.setFontSize(font.pointSize());
}

// `otherwise` comes back for a number outside 0 to 4, negative ones included, so the caller
// decides what an unknown number means.
ui::TextAlignmentMode alignmentModeForNumber(int64_t number, ui::TextAlignmentMode otherwise) {
    switch (number) {
        case CATextLayerOrvane::kAlignLeft:
            return ui::TextAlignmentMode::Left;
        case CATextLayerOrvane::kAlignCenter:
            return ui::TextAlignmentMode::Center;
        case CATextLayerOrvane::kAlignRight:
            return ui::TextAlignmentMode::Right;
        case CATextLayerOrvane::kAlignJustified:
            return ui::TextAlignmentMode::Justified;
        case CATextLayerOrvane::kAlignNatural:
            return ui::TextAlignmentMode::Natural;
        default:
            return otherwise;
    }
}

}  // namespace

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerWithText(const std::string& text,
                                                                    const fnd::Font& font,
                                                                    const cg::Color& textColor) {
    auto layer = ui::create<ui::TextLayer>();
    // The empty size sets no limit, so the text is not wrapped to a width and the frame fits it
    // whole.
    layer->setFrame(measuredBounds(text, font, {}));
    layer->setContentsScale(screenScale());
    setLayerFont(*layer, font);
    layer->setAlignmentMode(ui::TextAlignmentMode::Left);
    layer->setBackgroundColor(cg::Color::clear());
    layer->setForegroundColor(textColor);
    layer->setString(text);
    return layer;
}

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerWithAttributedText(
    const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor) {
    return textLayerWithAttributedText(text, font, textColor, fnd::Size{});
}

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerWithAttributedText(
    const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor,
    const fnd::Size& maxSize) {
    return textLayerWithAttributedText(text, font, textColor, measuredBounds(text, maxSize));
}

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerWithAttributedText(
    const fnd::AttributedString& text, const fnd::Font& font, const cg::Color& textColor,
    const fnd::Rect& textBounds) {
    const double scale = screenScale();
    fnd::Rect frame = textBounds;
    // Kept in float so that tiny double noise is dropped: 12.000000000000002 becomes 12 and does
    // not round up to 13 below.
    const float lineHeight =
        static_cast<float>(fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight);
    // Both values are divisors below; if either is zero the frame stays as given.
    if (lineHeight > 0 && scale > 0) {
        // Each line's height is rounded to whole pixels when drawn: leave
        // room for the fraction every full line may gain.
        const float lines = std::floor(static_cast<float>(frame.size.height) / lineHeight);
        // The last factor is 1 for a fractional line height and 0 for a whole one. With a height
        // of 32, lines of 15.6 and a scale of 3, floor(32 / 15.6) = 2 lines add 2 × 1 / 3, about
        // 0.67 points. Dividing by the scale turns pixels into points.
        frame.size.height +=
            lines * (std::ceil(lineHeight) - std::floor(lineHeight)) / static_cast<float>(scale);
    }
    auto layer = ui::create<ui::TextLayer>();
    layer->setFrame(frame);
    layer->setContentsScale(scale);
    // The bounds may hold several lines, so the layer has to break the text as the measuring did.
    layer->setWrapped(true);
    layer->setAlignmentMode(ui::TextAlignmentMode::Left);
    layer->setBackgroundColor(cg::Color::clear());
    layer->setForegroundColor(textColor);
    layer->setAttributedString(text);
    return layer;
}

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerWithFrame(
    const fnd::Rect& frame, const std::string& text, const fnd::Font& font,
    const cg::Color& textColor, int64_t textAlignment, int64_t contentHorizontalAlignment,
    int64_t contentVerticalAlignment) {
    auto layer = ui::create<ui::TextLayer>();
    layer->setFrame(calcStringBoundsForFrame(frame, text, font, contentHorizontalAlignment,
                                             contentVerticalAlignment));
    layer->setContentsScale(screenScale());
    setLayerFont(*layer, font);
    // Passing the new layer's own mode as the fallback makes an unknown number leave the alignment
    // unchanged.
    layer->setAlignmentMode(alignmentModeForNumber(textAlignment, layer->alignmentMode()));
    layer->setBackgroundColor(std::nullopt);
    layer->setForegroundColor(textColor);
    layer->setString(text);
    return layer;
}

std::shared_ptr<ui::TextLayer> CATextLayerOrvane::textLayerAlignmentCenterWithFrame(
    const fnd::Rect& frame, const std::string& text, const fnd::Font& font,
    const cg::Color& textColor) {
    // The frame is already centred and as wide as the measured text, so one line looks centred
    // though aligned left. When the text wraps, shorter lines start at the left edge of that
    // centred box.
    return textLayerWithFrame(frame, text, font, textColor, kAlignLeft, kPlaceCenter, kPlaceCenter);
}

void CATextLayerOrvane::applyTextLayer(ui::TextLayer& layer, const fnd::Rect& frame,
                                       const std::string& text, const fnd::Font& font,
                                       const cg::Color& textColor) {
    // `font` only measures here, and the layer goes on drawing with the font it has, so the frame
    // fits the text when the two match. Scale, alignment and background also stay as they were.
    layer.setFrame(calcStringBoundsForFrame(frame, text, font, kPlaceCenter, kPlaceCenter));
    layer.setForegroundColor(textColor);
    layer.setString(text);
}

fnd::Rect CATextLayerOrvane::calcStringBoundsForFrame(const fnd::Rect& frame,
                                                      const std::string& text,
                                                      const fnd::Font& font,
                                                      int64_t contentHorizontalAlignment,
                                                      int64_t contentVerticalAlignment) {
    // The frame's size limits the measuring, so a long text wraps at the frame's width before it
    // is placed. The two switches then work on separate axes and may run in either order.
    fnd::Rect placed = measuredBounds(text, font, frame.size);
    switch (contentHorizontalAlignment) {
        case kPlaceLeft:
            placed.origin.x = cg::minX(frame);
            break;
        case kPlaceCenter:
            // Shifting by the distance between the middles works whatever origin the measuring
            // gave. For a frame from x = 100, 60 wide, and a text 15 wide at 0, the shift is 130 −
            // 7.5 = 122.5.
            placed.origin.x += cg::midX(frame) - cg::midX(placed);
            break;
        case kPlaceRight:
            placed.origin.x = cg::maxX(frame) - placed.width();
            break;
        case kPlaceFull:
            placed.origin.x = cg::minX(frame);
            placed.size.width = frame.width();
            break;
        default:
            break;
    }
    // The same number means different edges on the two axes: 0 is left above but bottom here. y
    // grows downwards, so bottom is at maxY and top at minY.
    switch (contentVerticalAlignment) {
        case kPlaceBottom:
            placed.origin.y = cg::maxY(frame) - placed.height();
            break;
        case kPlaceCenter:
            placed.origin.y += cg::midY(frame) - cg::midY(placed);
            break;
        case kPlaceTop:
            placed.origin.y = cg::minY(frame);
            break;
        case kPlaceFull:
            placed.origin.y = cg::minY(frame);
            placed.size.height = frame.height();
            break;
        default:
            break;
    }
    return placed;
}

}  // namespace orv
