#include "platform/ui/TextStyling.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

namespace {

// Recent measurements. Layout and drawing measure the same texts again and again (a label once
// for its constraints and once to draw), and each measurement lays the text out. A slot is
// chosen by the text's hash; it answers only for the same text, width and line count, so an
// answer is always the one measuring would give.
struct MeasuredText {
    fnd::AttributedString text;
    double width = 0;
    int64_t numberOfLines = 0;
    fnd::Size size;
};

// Enough for every text of a few screens; when full, the measurements start afresh.
constexpr size_t kMeasuredTextsKept = 4096;

// The measurements of one measurer, the one registered when they were taken. Another measurer
// starts them afresh: what an earlier one measured is never asked of it again, and the
// measurer is not kept alive by them (it is known weakly and compared by owner, so a new
// measurer made where a gone one lay is another).
struct MeasuredTexts {
    std::weak_ptr<const fnd::TextMeasurer> measurer;
    std::unordered_multimap<size_t, MeasuredText> kept;

    // The measurements taken with `current`, dropping those of any other.
    std::unordered_multimap<size_t, MeasuredText>& of(
        const std::shared_ptr<const fnd::TextMeasurer>& current) {
        if (measurer.owner_before(current) || current.owner_before(measurer)) {
            kept.clear();
            measurer = current;
        }
        return kept;
    }
};

std::mutex& measuredTextsMutex() {
    static std::mutex mutex;
    return mutex;
}

MeasuredTexts& measuredTexts() {
    static MeasuredTexts measured;
    return measured;
}

size_t measuredTextHash(const std::string& text, double width, int64_t numberOfLines) {
    size_t hash = std::hash<std::string>{}(text);
    hash ^= std::hash<double>{}(width) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    hash ^= std::hash<int64_t>{}(numberOfLines) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

fnd::Size measureOnce(const std::shared_ptr<const fnd::TextMeasurer>& measurer,
                      const fnd::AttributedString& text, double width, int64_t numberOfLines) {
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

}  // namespace

fnd::Size TextStyling::measure(const fnd::AttributedString& text, double width,
                               int64_t numberOfLines) {
    if (text.length() == 0) {
        return {};
    }
    auto measurer = fnd::TextMeasurer::shared();
    // A single line is laid out at its natural width, which a given width only cuts (the
    // rounding up commutes with the cut): one measurement serves every width.
    const bool singleLine = numberOfLines == 1;
    const double laidOutWidth = singleLine ? 0 : width;
    const auto cut = [&](fnd::Size size) {
        if (singleLine && width > 0) {
            size.width = std::min(size.width, std::ceil(width));
        }
        return size;
    };
    const size_t hash = measuredTextHash(text.string(), laidOutWidth, numberOfLines);
    {
        std::lock_guard lock(measuredTextsMutex());
        const auto [first, last] = measuredTexts().of(measurer).equal_range(hash);
        for (auto known = first; known != last; ++known) {
            if (known->second.width == laidOutWidth &&
                known->second.numberOfLines == numberOfLines && known->second.text == text) {
                return cut(known->second.size);
            }
        }
    }
    const fnd::Size size = measureOnce(measurer, text, laidOutWidth, numberOfLines);
    {
        std::lock_guard lock(measuredTextsMutex());
        auto& kept = measuredTexts().of(measurer);
        if (kept.size() >= kMeasuredTextsKept) {
            kept.clear();
        }
        kept.emplace(hash, MeasuredText{text, laidOutWidth, numberOfLines, size});
    }
    return cut(size);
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
