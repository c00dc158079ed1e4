#pragma once

#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"

namespace ui {

// The text a label, field or text view holds: the plain text, and the
// attributed text when one was set (whose string is then the plain text).
// Setting either replaces both; typing edits the plain text.
struct TextContent {
    std::string text;
    std::optional<fnd::AttributedString> attributed;

    void setText(std::string value);
    void setAttributedText(std::optional<fnd::AttributedString> value);

    // Typing: appends, or removes the last character (a whole code point).
    // False when nothing changed.
    bool insert(const std::string& typed);
    bool deleteBackward();

    // `text` as a secure field shows it: one bullet a character.
    static std::string bullets(const std::string& text);
};

}  // namespace ui
