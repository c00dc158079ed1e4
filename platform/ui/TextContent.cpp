#include "platform/ui/TextContent.h"

#include "platform/foundation/UnicodeString.h"

namespace ui {

namespace text_content {

// The start of the last code point of well-formed UTF-8 (not empty), and its
// length in UTF-16 units (two for a character past the basic plane).
struct LastCodePoint {
    size_t start = 0;
    uint64_t units = 1;
};

LastCodePoint lastCodePoint(const std::string& text) {
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    return {start, static_cast<unsigned char>(text[start]) >= 0xF0 ? 2u : 1u};
}

// Whether both pieces are ASCII. A key's edit is a few bytes, read here in place; longer
// pieces take the foundation's word-wise check.
bool bothAscii(std::string_view first, std::string_view second) {
    constexpr size_t kReadInPlace = 16;
    if (first.size() + second.size() > kReadInPlace) {
        return fnd::UnicodeString::isAscii(first) && fnd::UnicodeString::isAscii(second);
    }
    unsigned bits = 0;
    for (const char ch : first) bits |= static_cast<unsigned char>(ch);
    for (const char ch : second) bits |= static_cast<unsigned char>(ch);
    return bits < 0x80;
}

}  // namespace text_content

void TextContent::setText(std::string value) {
    text_ = std::move(value);
    attributed_.reset();
    measure_.reset();
}

void TextContent::setAttributedText(std::optional<fnd::AttributedString> value) {
    text_ = value ? value->string() : std::string();
    attributed_ = std::move(value);
    measure_.reset();
}

const TextContent::Measure& TextContent::measure() const {
    if (!measure_) {
        measure_ =
            Measure{fnd::UnicodeString::length(text_), fnd::UnicodeString::isValidUtf8(text_)};
    }
    return *measure_;
}

fnd::Range TextContent::insertionRange() const {
    return fnd::Range{measure().length, 0};
}

std::optional<fnd::Range> TextContent::lastCharacterRange() const {
    const Measure& measured = measure();
    if (measured.length == 0) {
        return std::nullopt;
    }
    if (measured.wellFormed) {
        const uint64_t units = text_content::lastCodePoint(text_).units;
        return fnd::Range{measured.length - units, units};
    }
    return fnd::UnicodeString::codePointRangeAt(text_, measured.length - 1);
}

void TextContent::replace(const fnd::Range& range, const std::string& replacement) {
    const Measure measured = measure();
    // Keys at the end of well-formed text: an insertion there, or the last character's
    // removal, edits the bytes in place and moves the length by what changed. Well-formed
    // text stays well-formed when well-formed text is added.
    const bool atTheEnd = measured.wellFormed && range.location + range.length == measured.length;
    const bool wellFormedReplacement = fnd::UnicodeString::isValidUtf8(replacement);
    if (atTheEnd && wellFormedReplacement && range.length == 0) {
        text_ += replacement;
        attributed_.reset();
        measure_ = Measure{measured.length + fnd::UnicodeString::length(replacement), true};
        return;
    }
    if (atTheEnd && wellFormedReplacement && !text_.empty() &&
        range.length == text_content::lastCodePoint(text_).units) {
        text_.erase(text_content::lastCodePoint(text_).start);
        text_ += replacement;
        attributed_.reset();
        measure_ =
            Measure{measured.length - range.length + fnd::UnicodeString::length(replacement), true};
        return;
    }
    setText(fnd::UnicodeString::replacing(text_, range, replacement));
}

void TextContent::replaceBytes(size_t from, size_t count, std::string_view replacement) {
    // In well-formed text the length moves by what changed when both the bytes replaced and
    // their replacement are ASCII (one unit a byte, each a character of its own, and the text
    // stays well-formed); otherwise it is measured again when next asked.
    const bool ascii =
        measure_ && measure_->wellFormed &&
        text_content::bothAscii(replacement, std::string_view(text_).substr(from, count));
    if (from + count == text_.size()) {
        // At the end, where keys edit: cut, then add.
        text_.resize(from);
        text_.append(replacement);
    } else {
        text_.replace(from, count, replacement);
    }
    attributed_.reset();
    if (ascii) {
        measure_->length = measure_->length - count + replacement.size();
    } else {
        measure_.reset();
    }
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
