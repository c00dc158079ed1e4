#include "platform/ui/TextContent.h"

#include "platform/foundation/UnicodeString.h"

namespace ui {

void TextContent::setText(std::string value) {
    text = std::move(value);
    attributed.reset();
}

void TextContent::setAttributedText(std::optional<fnd::AttributedString> value) {
    text = value ? value->string() : std::string();
    attributed = std::move(value);
}

fnd::Range TextContent::insertionRange() const {
    return fnd::Range{fnd::UnicodeString::length(text), 0};
}

std::optional<fnd::Range> TextContent::lastCharacterRange() const {
    const uint64_t length = fnd::UnicodeString::length(text);
    if (length == 0) {
        return std::nullopt;
    }
    return fnd::UnicodeString::codePointRangeAt(text, length - 1);
}

void TextContent::replace(const fnd::Range& range, const std::string& replacement) {
    setText(fnd::UnicodeString::replacing(text, range, replacement));
}

std::string TextContent::bullets(const std::string& text) {
    std::string out;
    const std::u16string units = fnd::UnicodeString::utf16(text);
    for (size_t i = 0; i < units.size(); ++i) {
        // A surrogate pair is one character.
        if ((units[i] & 0xFC00) == 0xDC00 && i > 0 && (units[i - 1] & 0xFC00) == 0xD800) {
            continue;
        }
        out += "\u2022";
    }
    return out;
}

}  // namespace ui
