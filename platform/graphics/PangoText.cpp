/*
 * Translates fonts and attributed strings into Pango's terms. A font becomes a description plus
 * optional features, and these go into the attribute list of a layout, either over one line of
 * plain text or run by run over an attributed string. Run ranges count UTF-16 units while Pango
 * counts UTF-8 bytes, so they pass through an offset table first. The layouts are only set up
 * here, not measured or drawn; the context kept for each thread turns hinting and rounding off, so
 * that sizes stay fractional.
 */
#include "platform/graphics/PangoText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"

namespace cg::pangotext {

namespace {

// The interface names a few faces by their full names: the condensed bold face, and the
// regular and bold faces that documents (PDF reports) are drawn in. All map onto the interface
// family, so renders repeat from machine to machine.
constexpr const char* kCondensedBoldName = "HelveticaNeue-CondensedBold";
constexpr const char* kDocumentRegularName = "HelveticaNeue";
constexpr const char* kDocumentBoldName = "HelveticaNeue-Bold";
constexpr const char* kInterfaceFamily = "DejaVu Sans";

// Joins the tags with commas, the form Pango's feature attribute takes: "tnum" and "ss01" give
// "tnum,ss01". No tags give an empty string, and the caller then adds no attribute.
std::string featureText(const fnd::Font& font) {
    std::string out;
    for (const std::string& tag : font.featureSettings()) {
        if (!out.empty()) {
            out += ",";
        }
        out += tag;
    }
    return out;
}

// Byte offsets of each UTF-16 index of `text` in its UTF-8 form.
std::vector<size_t> byteOffsets(const std::u16string& text) {
    // One entry more than there are units, so that a range ending at the end of the text has an
    // offset too. For "a€😀", four units, the table is 0, 1, 4, 4, 8.
    std::vector<size_t> out(text.size() + 1, 0);
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        out[i] = bytes;
        char16_t c = text[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if ((c & 0xFC00) == 0xD800 && i + 1 < text.size() &&
                   (text[i + 1] & 0xFC00) == 0xDC00) {
            bytes += 4;
            out[++i] = bytes - 4;  // inside a pair: points at its start
        } else {
            bytes += 3;
        }
    }
    out[text.size()] = bytes;
    return out;
}

// The range is in bytes and leaves out `end`. The list takes ownership of the attribute, so
// callers must not free it.
void insertRange(PangoAttrList* list, PangoAttribute* attribute, size_t start, size_t end) {
    attribute->start_index = guint(start);
    attribute->end_index = guint(end);
    pango_attr_list_insert(list, attribute);
}

// Pango's colour channels run from 0 to 65535: 0.2 becomes 13107, and values outside 0 to 1 are
// clamped first so they cannot wrap round.
uint16_t channel(double c) {
    return uint16_t(std::lround(std::clamp(c, 0.0, 1.0) * 65535));
}

// The attribute copies the description, so `d` may go at the end of this function. Features need
// an attribute of their own, as a description is not given them here.
void addFontAttributes(PangoAttrList* list, const fnd::Font& font, size_t start, size_t end) {
    FontDescription d = describe(font);
    insertRange(list, pango_attr_font_desc_new(d.get()), start, end);
    std::string features = featureText(font);
    if (!features.empty()) {
        insertRange(list, pango_attr_font_features_new(features.c_str()), start, end);
    }
}

}  // namespace

// The condensed and document bold names fix the weight themselves and ignore the font's own; the
// other cases pass the font's weight number straight to Pango. A font that is neither a system
// font nor one of the named faces keeps its family name.
FontDescription describe(const fnd::Font& font) {
    FontDescription d(pango_font_description_new());
    if (font.familyName() == kCondensedBoldName) {
        pango_font_description_set_family(d.get(), kInterfaceFamily);
        pango_font_description_set_stretch(d.get(), PANGO_STRETCH_CONDENSED);
        pango_font_description_set_weight(d.get(), PANGO_WEIGHT_BOLD);
    } else if (font.familyName() == kDocumentRegularName ||
               font.familyName() == kDocumentBoldName) {
        pango_font_description_set_family(d.get(), kInterfaceFamily);
        pango_font_description_set_weight(
            d.get(), font.familyName() == kDocumentBoldName
                         ? PANGO_WEIGHT_BOLD
                         : static_cast<PangoWeight>(font.weight()));
    } else {
        pango_font_description_set_family(
            d.get(), font.isSystemFont() ? kInterfaceFamily : font.familyName().c_str());
        pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(font.weight()));
    }
    // Absolute sizes are in device units, so a point stays a point whatever
    // the context's resolution.
    pango_font_description_set_absolute_size(d.get(), font.pointSize() * PANGO_SCALE);
    return d;
}

// At 72 dots an inch one point is one device unit. With hinting and position rounding off,
// advances keep their fractions, so text widths scale evenly with the font size. The context
// copies the options, which is why they can be destroyed here.
void configure(PangoContext* context) {
    pango_cairo_context_set_resolution(context, 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

// The context is made on a thread's first call and stays owned by that thread's handle: callers
// borrow the pointer and must not release it.
PangoContext* threadContext() {
    // Pango's default font map is one a thread, so drawing on several
    // threads shares nothing.
    thread_local ContextHandle context = [] {
        PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
        configure(c);
        return ContextHandle(c);
    }();
    return context.get();
}

// Single paragraph mode keeps line breaks in the text from starting new lines, and a width of -1
// turns wrapping off. The length is passed along because a string_view need not end in a zero.
void prepareSingleLine(PangoLayout* layout, std::string_view text, const fnd::Font& font) {
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    PangoAttrList* list = pango_attr_list_new();
    addFontAttributes(list, font, 0, text.size());
    pango_layout_set_attributes(layout, list);
    // The layout holds its own reference, so this gives up only the one made here.
    pango_attr_list_unref(list);
}

void prepare(PangoLayout* layout, const fnd::AttributedString& text, double width,
             int64_t maximumLines) {
    const std::string utf8 = text.string();
    const std::u16string utf16 = fnd::UnicodeString::utf16(utf8);
    const std::vector<size_t> offsets = byteOffsets(utf16);
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));

    PangoAttrList* list = pango_attr_list_new();
    // The default font under every run that names none.
    addFontAttributes(list, fnd::TextMeasurer::defaultFont(), 0, utf8.size());
    // A word too long for its line breaks between two letters as it is, without the hyphen
    // Pango would otherwise add there ("Entertainm-ent").
    insertRange(list, pango_attr_insert_hyphens_new(FALSE), 0, utf8.size());
    std::optional<fnd::ParagraphStyle> paragraph;
    // Where attributes of one kind overlap, the one inserted later wins, so the runs must come
    // after the defaults above.
    for (const fnd::AttributedString::Run& run : text.runs()) {
        // Clamping keeps a range that reaches past the text inside the offset table.
        size_t start = offsets[std::min<size_t>(run.range.location, utf16.size())];
        size_t end = offsets[std::min<size_t>(run.range.end(), utf16.size())];
        const fnd::TextAttributes& a = run.attributes;
        if (a.font) {
            addFontAttributes(list, *a.font, start, end);
        }
        if (a.foregroundColor) {
            const fnd::Color& c = *a.foregroundColor;
            insertRange(
                list, pango_attr_foreground_new(channel(c.red), channel(c.green), channel(c.blue)),
                start, end);
            // Pango reads an alpha of 0 as not set and would draw a fully clear colour opaque, so
            // 1 is the least passed.
            insertRange(list,
                        pango_attr_foreground_alpha_new(std::max<uint16_t>(1, channel(c.alpha))),
                        start, end);
        }
        // Every style other than none is drawn as a single line.
        if (a.underlineStyle && *a.underlineStyle != fnd::TextAttributes::kUnderlineStyleNone) {
            insertRange(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        }
        if (a.baselineOffset && *a.baselineOffset != 0) {
            insertRange(list,
                        pango_attr_rise_new(int(std::lround(*a.baselineOffset * PANGO_SCALE))),
                        start, end);
        }
        // These settings belong to the whole layout, so the first run that has a paragraph style
        // decides for all the text.
        if (a.paragraphStyle && !paragraph) {
            paragraph = a.paragraphStyle;
        }
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);

    const fnd::ParagraphStyle style = paragraph.value_or(fnd::ParagraphStyle());
    // Rounded down so that lines never get more than the given room; a width of zero or less means
    // no wrapping.
    pango_layout_set_width(layout, width > 0 ? int(std::floor(width * PANGO_SCALE)) : -1);
    pango_layout_set_spacing(layout, int(std::lround(style.lineSpacing * PANGO_SCALE)));
    pango_layout_set_justify(layout, style.alignment == fnd::TextAlignment::Justified);
    // With automatic direction, Pango swaps left and right for right-to-left paragraphs, so
    // natural text starts on its own side while an explicit left stays left.
    pango_layout_set_auto_dir(layout, style.alignment == fnd::TextAlignment::Natural);
    switch (style.alignment) {
        case fnd::TextAlignment::Center:
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
            break;
        case fnd::TextAlignment::Right:
            pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
            break;
        default:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            break;
    }
    // Other modes break between words, and inside a word only when it does not fit on a line.
    pango_layout_set_wrap(layout, style.lineBreakMode == fnd::LineBreakMode::CharWrapping
                                      ? PANGO_WRAP_CHAR
                                      : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    switch (style.lineBreakMode) {
        case fnd::LineBreakMode::TruncatingHead:
            ellipsize = PANGO_ELLIPSIZE_START;
            break;
        case fnd::LineBreakMode::TruncatingMiddle:
            ellipsize = PANGO_ELLIPSIZE_MIDDLE;
            break;
        case fnd::LineBreakMode::TruncatingTail:
            ellipsize = PANGO_ELLIPSIZE_END;
            break;
        default:
            break;
    }
    // Pango ellipsizes only within a line limit; without one every line shows.
    pango_layout_set_ellipsize(layout,
                               width > 0 && maximumLines > 0 ? ellipsize : PANGO_ELLIPSIZE_NONE);
    // A negative height counts lines for each paragraph instead of Pango units: a limit of 3 is
    // passed as -3. It takes effect only while ellipsizing is on.
    pango_layout_set_height(layout, maximumLines > 0 ? -int(maximumLines) : -1);
}

}  // namespace cg::pangotext
