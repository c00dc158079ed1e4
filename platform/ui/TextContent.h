#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Range.h"

namespace ui {

// The text a label, field or text view holds: the plain text, and the
// attributed text when one was set (whose string is then the plain text).
// Setting either replaces both; typing edits the plain text.
//
// Typing edits the end of the text. The text's length in UTF-16 units is
// kept from one edit to the next, so a key pressed at the end of well-formed
// UTF-8 reads only what it adds or removes, never the whole text again.
class TextContent {
public:
    const std::string& text() const { return text_; }
    const std::optional<fnd::AttributedString>& attributed() const { return attributed_; }

    void setText(std::string value);
    void setAttributedText(std::optional<fnd::AttributedString> value);

    // Where typing inserts (the end: the caret stays there), the range the
    // delete key removes (the last code point; none when empty), and the
    // replacement itself. Ranges count UTF-16 units.
    fnd::Range insertionRange() const;
    std::optional<fnd::Range> lastCharacterRange() const;
    void replace(const fnd::Range& range, const std::string& replacement);
    // Replaces `count` bytes from byte `from` (both ends on character boundaries) with
    // `replacement` in the text's own storage, as setText of the text so made would.
    void replaceBytes(size_t from, size_t count, std::string_view replacement);

    // `text` as a secure field shows it: one bullet a character.
    static std::string bullets(const std::string& text);

private:
    // The length in UTF-16 units and whether the bytes are well-formed UTF-8,
    // measured once after a change that was not a key at the end.
    struct Measure {
        uint64_t length = 0;
        bool wellFormed = false;
    };
    const Measure& measure() const;

    std::string text_;
    std::optional<fnd::AttributedString> attributed_;
    mutable std::optional<Measure> measure_;
};

}  // namespace ui
