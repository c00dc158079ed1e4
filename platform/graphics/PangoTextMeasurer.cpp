/*
 * Answers how large text is, which character lies under a point and what a font's metrics are, by
 * laying the text out with Pango and reading the layout back. The methods share one layout and one
 * context in Impl, so mutex_ is held from filling the layout until its extents or index are read;
 * letting go in between would let another thread's text replace it. Pango works in units of
 * 1/PANGO_SCALE point, converted on the way in and out.
 */
#include "platform/graphics/PangoTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/PangoText.h"

namespace cg {

struct PangoTextMeasurer::Impl {
    // A font map of its own: measuring never touches a drawing thread's.
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    // The metrics of the fonts measured lately, oldest first.
    static constexpr size_t kKnownMetricsLimit = 64;
    // A hit leaves the order alone, so the entry dropped at the limit is the one measured first,
    // not the one used least.
    std::vector<std::pair<fnd::Font, fnd::FontMetrics>> knownMetrics;

    Impl() {
        fontMap = pango_cairo_font_map_new();
        context = pango_font_map_create_context(fontMap);
        pangotext::configure(context);
        // Made after the context is configured: a layout has to be told of later changes to its
        // context.
        layout = pango_layout_new(context);
    }

    ~Impl() {
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(fontMap);
    }
};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {}

PangoTextMeasurer::~PangoTextMeasurer() = default;

fnd::Size PangoTextMeasurer::sizeOfString(std::string_view text, const fnd::Font& font) const {
    std::lock_guard lock(mutex_);
    pangotext::prepareSingleLine(impl_->layout, text, font);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return {pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

fnd::Size PangoTextMeasurer::sizeOfAttributedString(const fnd::AttributedString& text,
                                                    double width) const {
    std::lock_guard lock(mutex_);
    pangotext::prepare(impl_->layout, text, width, 0);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return {pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

fnd::Rect PangoTextMeasurer::usedRectOfText(const fnd::AttributedString& text, double width,
                                            int64_t maximumLines) const {
    // Pango gives even an empty layout the height of a line, so empty text is answered before
    // laying out.
    if (text.length() == 0) {
        return {};
    }
    std::lock_guard lock(mutex_);
    pangotext::prepare(impl_->layout, text, width, maximumLines);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    // The origin matters: centred or right-aligned lines can start away from x = 0 when a width is
    // set.
    return {pango_units_to_double(logical.x), pango_units_to_double(logical.y),
            pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

std::optional<uint64_t> PangoTextMeasurer::characterIndexAtPoint(const fnd::AttributedString& text,
                                                                 double width, int64_t maximumLines,
                                                                 fnd::Point point) const {
    if (text.length() == 0) {
        return std::nullopt;
    }
    const std::string utf8 = text.string();
    int index = 0;
    {
        std::lock_guard lock(mutex_);
        pangotext::prepare(impl_->layout, text, width, maximumLines);
        // Not used further: a hit on either half of a character answers that character.
        int trailing = 0;
        // Outside the text Pango answers the nearest character of the nearest line.
        pango_layout_xy_to_index(impl_->layout, int(std::lround(point.x * PANGO_SCALE)),
                                 int(std::lround(point.y * PANGO_SCALE)), &index, &trailing);
    }
    // Pango's index counts UTF-8 bytes while the result counts UTF-16 units, so the text before
    // the hit is converted and measured: after "é" index 2 becomes 1, after a four-byte emoji
    // index 4 becomes 2. The clamp keeps substr within the text.
    const size_t bytes = std::min(size_t(std::max(index, 0)), utf8.size());
    return uint64_t(fnd::UnicodeString::utf16(std::string_view(utf8).substr(0, bytes)).size());
}

fnd::FontMetrics PangoTextMeasurer::metricsForFont(const fnd::Font& font) const {
    std::lock_guard lock(mutex_);
    // A font's metrics never change, and every label's size asks for them: they are kept for
    // the fonts asked for lately (a fitting loop walks through many sizes, so not for all).
    auto& known = impl_->knownMetrics;
    for (const auto& [knownFont, metrics] : known) {
        if (knownFont == font) {
            return metrics;
        }
    }
    const fnd::FontMetrics out = measureMetrics(font);
    if (known.size() >= Impl::kKnownMetricsLimit) {
        known.erase(known.begin());
    }
    known.emplace_back(font, out);
    return out;
}

// Fills the layout directly instead of calling sizeOfString, which would lock mutex_ a second
// time; std::mutex is not recursive.
fnd::FontMetrics PangoTextMeasurer::measureMetrics(const fnd::Font& font) const {
    pangotext::FontDescription d = pangotext::describe(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(impl_->context, d.get(), nullptr);
    fnd::FontMetrics out;
    out.ascender = pango_units_to_double(pango_font_metrics_get_ascent(metrics));
    out.descender = pango_units_to_double(pango_font_metrics_get_descent(metrics));
    out.lineHeight = pango_units_to_double(pango_font_metrics_get_height(metrics));
    pango_font_metrics_unref(metrics);
    // Without a usable height from Pango, ascent and descent stand in: 11 and 3 give 14.
    if (out.lineHeight <= 0) {
        out.lineHeight = out.ascender + out.descender;
    }
    // Pango has no cap height: take the inked top of a capital above the baseline.
    pangotext::prepareSingleLine(impl_->layout, "H", font);
    PangoRectangle ink;
    pango_layout_get_extents(impl_->layout, &ink, nullptr);
    int baseline = pango_layout_get_baseline(impl_->layout);
    // Both are counted down from the layout's top: a baseline at 12 points and ink starting at 3
    // give a cap height of 9.
    out.capHeight = pango_units_to_double(baseline - ink.y);
    return out;
}

}  // namespace cg
