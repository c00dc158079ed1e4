#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Range.h"

namespace ui {

// The text a label, field or text view holds: the plain text, and the
// attributed text when one was set (whose string is then the plain text).
// Setting either replaces both; typing edits the plain text.
struct TextContent {
    std::string text;
    std::optional<fnd::AttributedString> attributed;

    void setText(std::string value);
    void setAttributedText(std::optional<fnd::AttributedString> value);

    // Where typing inserts (the end: the caret stays there), the range the
    // delete key removes (the last code point; none when empty), and the
    // replacement itself. Ranges count UTF-16 units.
    fnd::Range insertionRange() const;
    std::optional<fnd::Range> lastCharacterRange() const;
    void replace(const fnd::Range& range, const std::string& replacement);

    // `text` as a secure field shows it: one bullet a character.
    static std::string bullets(const std::string& text);
};

}  // namespace ui
