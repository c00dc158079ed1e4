#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Color.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/ParagraphStyle.h"

namespace fnd {

// The attributes of a run of attributed text; an attribute that is not set
// is absent (the drawing code's default applies).
struct TextAttributes {
    // Underline style values of the platform.
    static constexpr int64_t kUnderlineStyleNone = 0;
    static constexpr int64_t kUnderlineStyleSingle = 1;

    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    // The link target as URL text.
    std::optional<std::string> link;
    std::optional<int64_t> underlineStyle;
    // Points to raise (positive) or lower the run from the baseline.
    std::optional<double> baselineOffset;

    bool empty() const {
        return !font && !foregroundColor && !paragraphStyle && !link && !underlineStyle &&
               !baselineOffset;
    }
    // These attributes with every attribute set in `other` taking its value.
    TextAttributes merging(const TextAttributes& other) const {
        TextAttributes out = *this;
        if (other.font) {
            out.font = other.font;
        }
        if (other.foregroundColor) {
            out.foregroundColor = other.foregroundColor;
        }
        if (other.paragraphStyle) {
            out.paragraphStyle = other.paragraphStyle;
        }
        if (other.link) {
            out.link = other.link;
        }
        if (other.underlineStyle) {
            out.underlineStyle = other.underlineStyle;
        }
        if (other.baselineOffset) {
            out.baselineOffset = other.baselineOffset;
        }
        return out;
    }

    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

}  // namespace fnd
