#include "platform/graphics/PangoTextMeasurer.h"

#include <string>

#include <pango/pangocairo.h>

namespace cg {

namespace {

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

FontDescription describe(const fnd::Font& font) {
    FontDescription d(pango_font_description_new());
    pango_font_description_set_family(d.get(), font.familyName().c_str());
    // Absolute sizes are in device units, so a point stays a point whatever
    // the context's resolution.
    pango_font_description_set_absolute_size(d.get(), font.pointSize() * PANGO_SCALE);
    pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(font.weight()));
    return d;
}

}  // namespace

struct PangoTextMeasurer::Impl {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;

    Impl() {
        fontMap = pango_cairo_font_map_new();
        context = pango_font_map_create_context(fontMap);
        pango_cairo_context_set_resolution(context, 72.0);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        // One line: line breaks are measured as glyphs, not as new lines.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
    }

    ~Impl() {
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(fontMap);
    }

    void prepare(std::string_view text, const fnd::Font& font) {
        FontDescription d = describe(font);
        pango_layout_set_font_description(layout, d.get());
        pango_layout_set_text(layout, text.data(), int(text.size()));
    }
};

PangoTextMeasurer::PangoTextMeasurer() : impl_(std::make_unique<Impl>()) {}

PangoTextMeasurer::~PangoTextMeasurer() = default;

fnd::Size PangoTextMeasurer::sizeOfString(std::string_view text, const fnd::Font& font) const {
    std::lock_guard lock(mutex_);
    impl_->prepare(text, font);
    PangoRectangle logical;
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return {pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

fnd::FontMetrics PangoTextMeasurer::metricsForFont(const fnd::Font& font) const {
    std::lock_guard lock(mutex_);
    FontDescription d = describe(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(impl_->context, d.get(), nullptr);
    fnd::FontMetrics out;
    out.ascender = pango_units_to_double(pango_font_metrics_get_ascent(metrics));
    out.descender = pango_units_to_double(pango_font_metrics_get_descent(metrics));
    out.lineHeight = pango_units_to_double(pango_font_metrics_get_height(metrics));
    pango_font_metrics_unref(metrics);
    if (out.lineHeight <= 0) {
        out.lineHeight = out.ascender + out.descender;
    }
    // Pango has no cap height: take the inked top of a capital above the baseline.
    impl_->prepare("H", font);
    PangoRectangle ink;
    pango_layout_get_extents(impl_->layout, &ink, nullptr);
    int baseline = pango_layout_get_baseline(impl_->layout);
    out.capHeight = pango_units_to_double(baseline - ink.y);
    return out;
}

}  // namespace cg
