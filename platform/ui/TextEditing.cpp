/*
 * Computes new strings from a given text and keeps no state: one result lacks the last code point,
 * the other hides the characters.
 */
#include "platform/ui/TextEditing.h"

#include "platform/foundation/UnicodeString.h"

namespace ui {

std::string TextEditing::deletingLastCharacter(const std::string& text) {
    const uint64_t length = fnd::UnicodeString::length(text);
    if (length == 0) {
        return text;
    }
    // For "a" and an emoji the length is 3; unit 2 lies in the range {1, 2}, so both halves go.
    const fnd::Range last = fnd::UnicodeString::codePointRangeAt(text, length - 1);
    return fnd::UnicodeString::replacing(text, last, "");
}

std::string TextEditing::bullets(const std::string& text) {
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
