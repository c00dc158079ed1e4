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

bool TextContent::insert(const std::string& typed) {
    if (typed.empty()) {
        return false;
    }
    setText(text + typed);
    return true;
}

bool TextContent::deleteBackward() {
    const uint64_t length = fnd::UnicodeString::length(text);
    if (length == 0) {
        return false;
    }
    const fnd::Range last = fnd::UnicodeString::codePointRangeAt(text, length - 1);
    setText(fnd::UnicodeString::replacing(text, last, ""));
    return true;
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
