#pragma once

// Private to the graphics library: how fonts and attributed text become
// Pango layouts, shared by text drawing and text measuring so that both lay
// text out alike.

#include <cstdint>
#include <memory>

#include <pango/pangocairo.h>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"

namespace cg::pangotext {

struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutHandle = std::unique_ptr<PangoLayout, ObjectDeleter>;
using ContextHandle = std::unique_ptr<PangoContext, ObjectDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>;

// The face a descriptor stands for: the interface font is DejaVu Sans, and
// the condensed bold face the interface names is DejaVu Sans Condensed
// Bold; other families go to fontconfig as named.
FontDescription describe(const fnd::Font& font);

// One point is one unit, no hinting of metrics, glyph positions unrounded:
// the same layout at any scale.
void configure(PangoContext* context);
// A configured context over this thread's font map, made once a thread.
PangoContext* threadContext();

// Fills `layout` with `text` and its runs' fonts, colours, underlines and
// baseline offsets, and the paragraph settings of its first paragraph
// style: lines no wider than `width` (0: no limit) and, for a truncating
// line break mode, an ellipsis in the last of at most `maximumLines`.
void prepare(PangoLayout* layout, const fnd::AttributedString& text, double width,
             int64_t maximumLines);
// One line of `text` in `font`; line breaks are measured as glyphs.
void prepareSingleLine(PangoLayout* layout, std::string_view text, const fnd::Font& font);

}  // namespace cg::pangotext
