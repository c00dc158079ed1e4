#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/Font.h"
#include "platform/foundation/Geometry.h"

namespace fnd {

// Vertical measures of a font, in points.
struct FontMetrics {
    double ascender = 0;
    double descender = 0;  // positive, below the baseline
    double capHeight = 0;
    double lineHeight = 0;
};

// Measures text as it would be drawn. Layout code and the string helpers
// share one measurer, which the graphics layer registers at start-up; tests
// register a fixed-width one so that no result depends on installed fonts.
// Implementations are safe to call from any thread.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    // The size of `text` drawn on one line in `font`.
    virtual Size sizeOfString(std::string_view text, const Font& font) const = 0;
    virtual FontMetrics metricsForFont(const Font& font) const = 0;

    double widthOfString(std::string_view text, const Font& font) const {
        return sizeOfString(text, font).width;
    }

    // The registered measurer; a fixed-width one until one is registered.
    static std::shared_ptr<const TextMeasurer> shared();
    static void setShared(std::shared_ptr<const TextMeasurer> measurer);
};

}  // namespace fnd
