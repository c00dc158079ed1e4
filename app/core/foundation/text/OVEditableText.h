#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Range.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

// The editable text field as the input helpers see it. The UI kit's text
// field implements it; offsets count UTF-16 units.
class OVEditableText {
public:
    virtual ~OVEditableText() = default;

    // The field's text; none when it has none.
    virtual std::optional<std::string> text() const = 0;
    // Replaces the whole text (the insertion point goes to the end).
    virtual void setText(const std::string& text) = 0;
    // Tells the field's targets that the text was edited.
    virtual void sendEditingChanged() = 0;
    // The text as the field holds it, lent without a copy until the text next changes; none
    // when the field cannot lend it (or has no text): `text()` answers then.
    virtual const std::string* heldText() const { return nullptr; }
    // `setText` with the new text handed over, so a field that can keeps it without a copy.
    virtual void takeText(std::string&& text) { setText(text); }
    // Replaces `count` bytes of the lent text from byte `from` with `replacement`: the same as
    // `takeText` of the text so made, edited in place by a field that can (its text keeps its
    // storage). Only while `heldText()` lends a text, with both ends on character boundaries.
    virtual void replaceHeldBytes(size_t from, size_t count, std::string_view replacement) {
        std::string text = *heldText();
        text.replace(from, count, replacement);
        takeText(std::move(text));
    }

    // The position `offset` units after the beginning of the document; none
    // when that lies outside it.
    virtual std::optional<uint64_t> positionFromBeginning(uint64_t offset) const {
        uint64_t length = fnd::UnicodeString::length(text().value_or(std::string()));
        return offset <= length ? std::optional<uint64_t>(offset) : std::nullopt;
    }
    // Replaces the text between two positions as typing does: the insertion
    // point ends after the inserted text and the editing notifications fire.
    virtual void replaceRange(uint64_t start, uint64_t end, const std::string& replacement) = 0;
};

}  // namespace orv
