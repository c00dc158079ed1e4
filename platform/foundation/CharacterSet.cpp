/*
 * Implements sets of Unicode code points on top of ICU's `UnicodeSet`, with a small bitmap beside
 * it for ASCII. A set is filled in a fresh `Impl`, passed through `frozen`, and from then on
 * shared as const, so combining or inverting sets builds a new one. The text methods take one of
 * two paths: ASCII text is tested byte by byte against the bitmap, other text is converted to
 * UTF-16 and stepped through by `walk`. Both paths must give the same answer, with positions in
 * UTF-16 units.
 */
#include "platform/foundation/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include "platform/foundation/IcuBridge.h"
#include "platform/foundation/UnicodeString.h"

namespace fnd {

// `ascii` must mirror `set`, so `set` may be changed only before `frozen` fills the bitmap.
struct CharacterSet::Impl {
    icu::UnicodeSet set;
    // The members below 0x80, one bit each, so that ASCII text is tested without ICU.
    uint64_t ascii[2] = {0, 0};

    // `c` must be below 0x80, since `c >> 6` indexes an array of two words. 'A' is 65, so it is
    // bit 1 of word 1.
    bool asciiMember(unsigned char c) const { return (ascii[c >> 6] >> (c & 63)) & 1; }
};

namespace {

// Walks `text` code point by code point; `visit(start, end, member)` gets
// UTF-16 offsets and returns false to stop.
template <typename Visit>
void walk(const icu::UnicodeSet& set, const icu::UnicodeString& text, Visit visit) {
    int32_t i = 0;
    while (i < text.length()) {
        // Reads a surrogate pair as one code point, and the next line steps over both halves. An
        // emoji outside the BMP at offset 3 is visited as (3, 5).
        UChar32 c = text.char32At(i);
        int32_t next = text.moveIndex32(i, 1);
        if (!visit(i, next, bool(set.contains(c)))) {
            return;
        }
        i = next;
    }
}

// Freezes the set and records its ASCII members.
std::shared_ptr<const CharacterSet::Impl> frozen(std::shared_ptr<CharacterSet::Impl> impl) {
    // Freezing has to come after all edits, because a frozen set can no longer be modified. It
    // also speeds up lookups.
    impl->set.freeze();
    for (UChar32 c = 0; c < 0x80; ++c) {
        if (impl->set.contains(c)) {
            impl->ascii[c >> 6] |= uint64_t(1) << (c & 63);
        }
    }
    return impl;
}

// Walks ASCII `text` byte by byte, each byte one UTF-16 unit, as `walk` does.
template <typename Visit>
void walkAscii(const CharacterSet::Impl& impl, std::string_view text, Visit visit) {
    // `text` must be pure ASCII: a byte of 0x80 or more would index past the bitmap, and byte
    // offsets would no longer equal UTF-16 offsets.
    for (size_t i = 0; i < text.size(); ++i) {
        if (!visit(int32_t(i), int32_t(i + 1), impl.asciiMember(static_cast<unsigned char>(text[i])))) {
            return;
        }
    }
}

}  // namespace

// An empty set does not need `frozen`: the zeroed bitmap already matches it.
CharacterSet::CharacterSet() : CharacterSet(std::make_shared<Impl>()) {}

CharacterSet::CharacterSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

CharacterSet CharacterSet::fromPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_shared<Impl>();
    impl->set.applyPattern(icu::UnicodeString(pattern, -1, US_INV), status);
    if (U_FAILURE(status)) {
        impl->set.clear();
    }
    return CharacterSet(frozen(std::move(impl)));
}

CharacterSet CharacterSet::characterSetWithCharactersInString(std::string_view characters) {
    auto impl = std::make_shared<Impl>();
    // `addAll` with a string adds its code points one by one, whereas `add` would make the whole
    // string a single member. Repeated characters have no effect.
    impl->set.addAll(icu_bridge::toUnicode(characters));
    return CharacterSet(frozen(std::move(impl)));
}

CharacterSet CharacterSet::whitespaceCharacterSet() {
    // Built once, on the first call; later calls copy the handle. Line breaks are left out, tab is
    // added because it is a control character and not in Zs.
    static const CharacterSet set = fromPattern("[[:Zs:]\\u0009]");
    return set;
}

CharacterSet CharacterSet::newlineCharacterSet() {
    static const CharacterSet set = fromPattern("[\\u000A-\\u000D\\u0085\\u2028\\u2029]");
    return set;
}

CharacterSet CharacterSet::whitespaceAndNewlineCharacterSet() {
    // Z covers Zs as well as the line and paragraph separators U+2028 and U+2029, so this equals
    // the union of the two sets above.
    static const CharacterSet set = fromPattern("[[:Z:]\\u0009-\\u000D\\u0085]");
    return set;
}

CharacterSet CharacterSet::controlCharacterSet() {
    // Cf brings in invisible format characters such as the zero-width joiner, so removing this set
    // can break up joined emoji.
    static const CharacterSet set = fromPattern("[[:Cc:][:Cf:]]");
    return set;
}

CharacterSet CharacterSet::uppercaseLetterCharacterSet() {
    // Titlecase letters, such as the single character U+01C5, count as uppercase here.
    static const CharacterSet set = fromPattern("[[:Lu:][:Lt:]]");
    return set;
}

CharacterSet CharacterSet::lowercaseLetterCharacterSet() {
    static const CharacterSet set = fromPattern("[:Ll:]");
    return set;
}

CharacterSet CharacterSet::decimalDigitCharacterSet() {
    // Includes the decimal digits of other scripts, such as U+0660, so membership does not imply
    // '0' to '9'.
    static const CharacterSet set = fromPattern("[:Nd:]");
    return set;
}

// '%' and '#' are not members. '&', '=' and '+' are, so a value that may contain them needs a
// narrower set before it is placed in a query.
CharacterSet CharacterSet::URLQueryAllowedCharacterSet() {
    // Unreserved characters, sub-delimiters, ":", "@", "/" and "?".
    static const CharacterSet set = characterSetWithCharactersInString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?");
    return set;
}

CharacterSet CharacterSet::invertedSet() const {
    auto impl = std::make_shared<Impl>();
    impl->set.addAll(impl_->set);  // a copy of a frozen set would stay frozen
    impl->set.complement();
    return CharacterSet(frozen(std::move(impl)));
}

// Neither operand changes; the bitmap is computed afresh for the result.
CharacterSet CharacterSet::unionWith(const CharacterSet& other) const {
    auto impl = std::make_shared<Impl>();
    impl->set.addAll(impl_->set);
    impl->set.addAll(other.impl_->set);
    return CharacterSet(frozen(std::move(impl)));
}

CharacterSet CharacterSet::subtracting(const CharacterSet& other) const {
    auto impl = std::make_shared<Impl>();
    impl->set.addAll(impl_->set);
    impl->set.removeAll(other.impl_->set);
    return CharacterSet(frozen(std::move(impl)));
}

bool CharacterSet::characterIsMember(char32_t c) const {
    if (c < 0x80) {
        return impl_->asciiMember(static_cast<unsigned char>(c));
    }
    return impl_->set.contains(UChar32(c));
}

// Finds the first member. The length is 2 for a code point that takes a surrogate pair, and a
// default `Range` means none was found. In "é1" the digit is at offset 1, although it is byte 2 of
// the UTF-8 text.
Range CharacterSet::rangeOfCharacterIn(std::string_view text) const {
    if (UnicodeString::isAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (impl_->asciiMember(static_cast<unsigned char>(text[i]))) {
                return {uint64_t(i), 1};
            }
        }
        return {};
    }
    Range found;
    walk(impl_->set, icu_bridge::toUnicode(text), [&](int32_t start, int32_t end, bool member) {
        if (member) {
            found = {uint64_t(start), uint64_t(end - start)};
            return false;
        }
        return true;
    });
    return found;
}

// True for empty text, as no character fails the test.
bool CharacterSet::containsAllOf(std::string_view text) const {
    if (UnicodeString::isAscii(text)) {
        for (const char ch : text) {
            if (!impl_->asciiMember(static_cast<unsigned char>(ch))) {
                return false;
            }
        }
        return true;
    }
    bool all = true;
    walk(impl_->set, icu_bridge::toUnicode(text), [&](int32_t, int32_t, bool member) {
        // Returning `member` stops the walk at the first non-member, leaving `all` false.
        all = member;
        return member;
    });
    return all;
}

std::string CharacterSet::trimming(std::string_view text) const {
    if (UnicodeString::isAscii(text)) {
        size_t first = 0;
        size_t last = text.size();
        // The `first < last` bound ends the loop when the whole text consists of members, which
        // gives an empty result.
        while (first < last && impl_->asciiMember(static_cast<unsigned char>(text[first]))) {
            ++first;
        }
        while (last > first && impl_->asciiMember(static_cast<unsigned char>(text[last - 1]))) {
            --last;
        }
        return std::string(text.substr(first, last - first));
    }
    icu::UnicodeString u = icu_bridge::toUnicode(text);
    // One forward pass finds both ends: `first` is set once, at the first non-member, and `last`
    // moves to the end of each later one. For " é a " they become 1 and 4, so the inner space
    // survives. -1 means that no non-member was seen.
    int32_t first = -1;
    int32_t last = -1;
    walk(impl_->set, u, [&](int32_t start, int32_t end, bool member) {
        if (!member) {
            if (first < 0) {
                first = start;
            }
            last = end;
        }
        return true;
    });
    if (first < 0) {
        return {};
    }
    return icu_bridge::toUtf8(icu::UnicodeString(u, first, last - first));
}

// Each member is a separator, so n members give n + 1 pieces, empty ones included: ",a,,b" split
// at commas gives "", "a", "", "b". Empty text gives one empty piece.
std::vector<std::string> CharacterSet::componentsOf(std::string_view text) const {
    if (UnicodeString::isAscii(text)) {
        std::vector<std::string> segments;
        size_t segmentStart = 0;
        walkAscii(*impl_, text, [&](int32_t start, int32_t end, bool member) {
            if (member) {
                segments.emplace_back(text.substr(segmentStart, size_t(start) - segmentStart));
                segmentStart = size_t(end);
            }
            return true;
        });
        // When the text ends in a separator, `segmentStart` equals the size, which `substr`
        // accepts and turns into an empty last piece.
        segments.emplace_back(text.substr(segmentStart));
        return segments;
    }
    icu::UnicodeString u = icu_bridge::toUnicode(text);
    std::vector<std::string> segments;
    int32_t segmentStart = 0;
    walk(impl_->set, u, [&](int32_t start, int32_t end, bool member) {
        if (member) {
            segments.push_back(
                icu_bridge::toUtf8(icu::UnicodeString(u, segmentStart, start - segmentStart)));
            segmentStart = end;
        }
        return true;
    });
    segments.push_back(icu_bridge::toUtf8(icu::UnicodeString(u, segmentStart)));
    return segments;
}

std::string CharacterSet::removingCharacters(std::string_view text) const {
    if (UnicodeString::isAscii(text)) {
        std::string out;
        out.reserve(text.size());
        for (const char ch : text) {
            if (!impl_->asciiMember(static_cast<unsigned char>(ch))) {
                out.push_back(ch);
            }
        }
        return out;
    }
    icu::UnicodeString u = icu_bridge::toUnicode(text);
    icu::UnicodeString out;
    walk(impl_->set, u, [&](int32_t start, int32_t end, bool member) {
        if (!member) {
            // Appends the code point's full UTF-16 span, which keeps surrogate pairs intact.
            out.append(u, start, end - start);
        }
        return true;
    });
    return icu_bridge::toUtf8(out);
}

}  // namespace fnd
