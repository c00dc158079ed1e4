#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/TextAttributes.h"

namespace fnd {

// Vertical measures of a font, in points.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;  // positive, below the baseline
    double capHeight = 0;
    double lineHeight = 0;
};

// Options of a bounding-rectangle measurement, combined as bits.
enum StringDrawingOptions : uint32_t {
    // Lay the text out in lines from the top of the rectangle; without it the
    // text is measured as one line.
    kStringDrawingUsesLineFragmentOrigin = 1u << 0,
};

// Shrinking asked of, and reported by, a bounding-rectangle measurement.
struct StringDrawingContext {
    // The smallest fraction of its font sizes the text may shrink to in order
    // to fit; 0 or 1 means no shrinking.
    double minimumScaleFactor = 0;
    // Set by the measurement: the fraction the font sizes were multiplied by.
    double actualScaleFactor = 1;
};

// Measures text as it would be drawn. Layout code and the string helpers
// share one measurer, which the graphics layer registers at start-up; tests
// register a fixed-width one so that no result depends on installed fonts.
// Implementations are safe to call from any thread.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    // The font of text that names none.
    static Font defaultFont() { return Font::systemFontOfSize(12); }

    // The size of `text` drawn on one line in `font`.
    virtual Size sizeOfString(std::string_view text, const Font& font) const = 0;
    virtual FontMetrics metricsForFont(const Font& font) const = 0;

    // The size of `text` laid out in lines no wider than `width` (0: no
    // limit). Lines end at line breaks and, given a width, wrap between words,
    // or inside a word longer than a line. The width answered is that of the
    // widest line; the height is the sum of the line heights. This default
    // wraps greedily over `sizeOfString`; a measurer that lays text out
    // itself answers as its drawing would.
    virtual Size sizeOfAttributedString(const AttributedString& text, double width) const;

    double widthOfString(std::string_view text, const Font& font) const {
        return sizeOfString(text, font).width;
    }

    // The rectangle (origin zero) `text` takes when drawn within `size`; a
    // zero width or height sets no limit. The height may exceed the size's:
    // lines are not cut. With a context whose minimum scale factor lies
    // between 0 and 1, font sizes shrink, down to that factor, until the text
    // fits the size, and the context reports the factor used.
    Rect boundingRectWithSize(const AttributedString& text, Size size, uint32_t options,
                              StringDrawingContext* context = nullptr) const;
    Rect boundingRectWithSize(std::string_view text, Size size, uint32_t options,
                              const TextAttributes& attributes,
                              StringDrawingContext* context = nullptr) const;

    // The registered measurer; a fixed-width one until one is registered.
    static std::shared_ptr<const TextMeasurer> shared();
    static void setShared(std::shared_ptr<const TextMeasurer> measurer);
};

// `text` with every font multiplied by `factor` (runs without a font get the
// default font, scaled).
AttributedString attributedStringScalingFonts(const AttributedString& text, double factor);

}  // namespace fnd
