#include "platform/ui/TextStyling.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"

namespace ui {

fnd::TextAlignment TextStyling::resolvedAlignment(fnd::TextAlignment alignment, bool rightToLeft) {
    if (alignment != fnd::TextAlignment::Natural) {
        return alignment;
    }
    return rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Left;
}

fnd::TextAttributes TextStyling::attributes(const fnd::Font& font, const cg::Color& color,
                                            fnd::TextAlignment alignment,
                                            fnd::LineBreakMode lineBreak) {
    fnd::TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = color.rgba();
    fnd::ParagraphStyle paragraph;
    paragraph.alignment = alignment;
    paragraph.lineBreakMode = lineBreak;
    attributes.paragraphStyle = paragraph;
    return attributes;
}

fnd::AttributedString TextStyling::underlay(const fnd::AttributedString& text,
                                            const fnd::TextAttributes& base) {
    fnd::AttributedString out;
    for (const auto& run : text.runs()) {
        auto piece = text.attributedSubstringFromRange(run.range);
        piece.setAttributes(base.merging(run.attributes), fnd::Range{0, piece.length()});
        out.appendAttributedString(piece);
    }
    return out;
}

fnd::Size TextStyling::measure(const fnd::AttributedString& text, double width,
                               int64_t numberOfLines) {
    if (text.length() == 0) {
        return {};
    }
    auto measurer = fnd::TextMeasurer::shared();
    const uint32_t options =
        numberOfLines == 1 ? 0u : uint32_t(fnd::kStringDrawingUsesLineFragmentOrigin);
    const fnd::Rect rect =
        measurer->boundingRectWithSize(text, {numberOfLines == 1 ? 0 : width, 0}, options);
    double height = rect.height();
    if (numberOfLines > 0) {
        const auto first = text.attributesAtIndex(0);
        const fnd::Font font = first.font.value_or(fnd::TextMeasurer::defaultFont());
        const double lineHeight = measurer->metricsForFont(font).lineHeight;
        height = std::min(height, lineHeight * static_cast<double>(numberOfLines));
    }
    double measuredWidth = rect.width();
    if (width > 0) {
        measuredWidth = std::min(measuredWidth, width);
    }
    return {std::ceil(measuredWidth), std::ceil(height)};
}

void TextStyling::drawLine(cg::Context& context, const std::string& text, const fnd::Font& font,
                           const cg::Color& color, const fnd::Rect& rect,
                           fnd::TextAlignment alignment) {
    if (text.empty()) {
        return;
    }
    const fnd::AttributedString line(
        text, attributes(font, color, alignment, fnd::LineBreakMode::TruncatingTail));
    const double height = std::min(measure(line, 0, 1).height, rect.height());
    context.drawText(line,
                     fnd::Rect(rect.origin.x, rect.origin.y + (rect.height() - height) / 2,
                               rect.width(), height),
                     1);
}

double TextStyling::shrinkFactor(const fnd::AttributedString& text, const fnd::Size& size,
                                 double minimumScaleFactor, int64_t numberOfLines) {
    if (minimumScaleFactor <= 0 || minimumScaleFactor >= 1 || text.length() == 0) {
        return 1;
    }
    fnd::StringDrawingContext context;
    context.minimumScaleFactor = minimumScaleFactor;
    const uint32_t options =
        numberOfLines == 1 ? 0u : uint32_t(fnd::kStringDrawingUsesLineFragmentOrigin);
    fnd::TextMeasurer::shared()->boundingRectWithSize(text, size, options, &context);
    return context.actualScaleFactor;
}

}  // namespace ui
