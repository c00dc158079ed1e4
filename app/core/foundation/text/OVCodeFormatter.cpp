#include "app/core/foundation/text/OVCodeFormatter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/foundation/UnicodeString.h"

namespace orv {

using fnd::CharacterSet;
using fnd::UnicodeString;

namespace {

constexpr const char* kSeparator = " - ";

std::shared_ptr<OVCodeFormatter> make(const char* characters, uint64_t length, uint64_t group,
                                      bool uppercased) {
    auto formatter = std::make_shared<OVCodeFormatter>(
        CharacterSet::characterSetWithCharactersInString(characters), length, group, kSeparator);
    formatter->setForcedUppercasedTextInput(uppercased);
    return formatter;
}

// Where two texts first differ (the shorter one's length when one begins the other), eight
// bytes at a time while they agree.
size_t firstDifference(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    size_t at = 0;
    for (; at + 8 <= common; at += 8) {
        uint64_t wordA;
        uint64_t wordB;
        std::memcpy(&wordA, a.data() + at, 8);
        std::memcpy(&wordB, b.data() + at, 8);
        if (wordA != wordB) break;
    }
    while (at < common && a[at] == b[at]) ++at;
    return at;
}

uint64_t word(const char* at) {
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

// Whether `count` bytes at `a` and `b` are the same, eight at a time (the last eight overlapping
// the ones before).
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, size_t count) {
    if (count < 8) {
        for (size_t i = 0; i < count; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    for (size_t at = 0; at + 8 < count; at += 8) {
        if (word(a + at) != word(b + at)) return false;
    }
    return word(a + count - 8) == word(b + count - 8);
}

}  // namespace

OVCodeFormatter::OVCodeFormatter(CharacterSet codeCharacterSet, uint64_t codeLength,
                                 uint64_t groupingSize, std::string groupingSeparator)
    : codeCharacterSet_(std::move(codeCharacterSet)),
      codeLength_(codeLength),
      groupingSize_(groupingSize),
      groupingSeparator_(std::move(groupingSeparator)),
      groupingSeparatorCharacterSet_(
          CharacterSet::characterSetWithCharactersInString(groupingSeparator_)),
      notAllowedCharacterSet_(
          codeCharacterSet_.unionWith(groupingSeparatorCharacterSet_).invertedSet()) {
    for (size_t count = 0; groupingSize_ > 0 && count < groupedLengths_.size(); ++count) {
        const size_t separators = count == 0 ? 0 : (count - 1) / static_cast<size_t>(groupingSize_);
        groupedLengths_[count] = count + separators * groupingSeparator_.size();
        opensGroup_[count] = count > 0 && count % groupingSize_ == 0;
    }
    updateByteKinds();
}

void OVCodeFormatter::setGroupingSeparatorCharacterSet(CharacterSet set) {
    groupingSeparatorCharacterSet_ = std::move(set);
    updateByteKinds();
}

void OVCodeFormatter::setNotAllowedCharacterSet(CharacterSet set) {
    notAllowedCharacterSet_ = std::move(set);
    updateByteKinds();
}

void OVCodeFormatter::updateByteKinds() {
    for (size_t byte = 0; byte < byteKinds_.size(); ++byte) {
        uint8_t kind = kBeyondAscii;
        if (byte < 0x80) {
            const auto c = static_cast<char32_t>(byte);
            kind = groupingSeparatorCharacterSet_.characterIsMember(c) ? 0 : kKeptCharacter;
            if (codeCharacterSet_.characterIsMember(c)) kind |= kCodeCharacter;
            if (notAllowedCharacterSet_.characterIsMember(c)) kind |= kNotAllowedCharacter;
        }
        byteKinds_[byte] = kind;
    }
    for (size_t byte = 0; byte < byteKinds_.size(); ++byte) {
        const size_t upper = byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
        byteUppercased_[byte] = static_cast<char>(upper);
        byteUppercasedKinds_[byte] = byteKinds_[upper];
        byteIdentity_[byte] = static_cast<char>(byte);
    }
    separatorDropped_ = true;
    separatorPassesEdit_ = {true, true};
    constexpr uint8_t kNotDropped = kKeptCharacter | kNotAllowedCharacter | kBeyondAscii;
    for (const char ch : groupingSeparator_) {
        const auto byte = static_cast<unsigned char>(ch);
        separatorDropped_ =
            separatorDropped_ && (byteKinds_[byte] & (kKeptCharacter | kBeyondAscii)) == 0;
        separatorPassesEdit_[0] = separatorPassesEdit_[0] && (byteKinds_[byte] & kNotDropped) == 0;
        separatorPassesEdit_[1] =
            separatorPassesEdit_[1] && (byteUppercasedKinds_[byte] & kNotDropped) == 0;
    }
    // A code kept under other sets may not be the code of its text under these.
    held_.valid = false;
}

bool OVCodeFormatter::holds(std::string_view text) const {
    return held_.valid && text.size() == held_.groupedLength &&
           sameBytes(text.data(), held_.grouped.data(), text.size());
}

std::shared_ptr<OVCodeFormatter> OVCodeFormatter::mfaCodeFormatter() {
    return make("01234567890", 6, 3, false);
}

std::shared_ptr<OVCodeFormatter> OVCodeFormatter::mfaRecoveryCodeFormatter() {
    return make("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 12, 3, true);
}

std::shared_ptr<OVCodeFormatter> OVCodeFormatter::inviteCodeFormatter() {
    return make("0123456789", 8, 2, true);
}

std::shared_ptr<OVCodeFormatter> OVCodeFormatter::passwordRecoveryCodeFormatter() {
    return make("01234567890", 6, 3, false);
}

std::shared_ptr<OVCodeFormatter> OVCodeFormatter::сonfirmationCodeFormatter() {
    return make("01234567890", 6, 2, false);
}

std::string OVCodeFormatter::codeFromString(const std::string& text) const {
    if (holds(text)) {
        return std::string(held_.code.data(), held_.count);
    }
    return codeReadFromString(text);
}

std::string OVCodeFormatter::codeReadFromString(const std::string& text) const {
    if (text.size() <= kMostOnePassCodeBytes) {
        // One pass without branches: every byte is written and kept unless a separator, then
        // the code made from the buffer at its length (a short one in the string's own buffer).
        // A byte beyond ASCII shows in `kinds`, and the set then decides as below.
        std::array<char, kMostOnePassCodeBytes> code;
        size_t length = 0;
        unsigned kinds = 0;
        for (const char ch : text) {
            const uint8_t kind = byteKinds_[static_cast<unsigned char>(ch)];
            kinds |= kind;
            code[length] = ch;
            length += kind & kKeptCharacter;
        }
        if ((kinds & kBeyondAscii) != 0) {
            return groupingSeparatorCharacterSet_.removingCharacters(text);
        }
        return std::string(code.data(), length);
    }
    // Counted first and made at its length, so nothing is copied twice.
    size_t length = 0;
    for (const char ch : text) {
        const uint8_t kind = byteKinds_[static_cast<unsigned char>(ch)];
        if ((kind & kBeyondAscii) != 0) {
            // Beyond ASCII the set decides character by character.
            return groupingSeparatorCharacterSet_.removingCharacters(text);
        }
        length += kind & kKeptCharacter;
    }
    std::string code(length, '\0');
    size_t at = 0;
    for (const char ch : text) {
        if ((byteKinds_[static_cast<unsigned char>(ch)] & kKeptCharacter) != 0) code[at++] = ch;
    }
    return code;
}

std::string OVCodeFormatter::formattedCodeFromString(const std::string& text) const {
    return groupedCode(codeFromString(text));
}

std::string OVCodeFormatter::groupedCode(std::string code) const {
    if (groupingSize_ == 0) {
        return code;  // no groups to separate
    }
    const uint64_t length = UnicodeString::length(code);
    if (length == code.size()) {
        // One byte a character: the groups are cut by byte in one pass.
        std::string grouped;
        grouped.reserve(code.size() + (code.size() / groupingSize_) * groupingSeparator_.size());
        for (size_t at = 0; at < code.size(); at += groupingSize_) {
            if (at > 0) {
                grouped += groupingSeparator_;
            }
            grouped.append(code, at, groupingSize_);
        }
        return grouped;
    }
    return groupedByUnits(std::move(code), length);
}

std::string OVCodeFormatter::groupedByUnits(std::string code, uint64_t length) const {
    const uint64_t separatorLength = UnicodeString::length(groupingSeparator_);
    uint64_t position = groupingSize_;
    while (position < length) {
        code = UnicodeString::replacing(code, {position, 0}, groupingSeparator_);
        length += separatorLength;
        position += groupingSize_ + separatorLength;
    }
    return code;
}

bool OVCodeFormatter::isPartialStringValid(const std::string& text) const {
    if (notAllowedCharacterSet_.containsAnyIn(text)) {
        return false;
    }
    return UnicodeString::length(codeFromString(text)) <= codeLength_;
}

bool OVCodeFormatter::isCodeValid(const std::string& text) const {
    // A character takes at least one byte and at most as many UTF-16 units as bytes.
    if (text.size() < codeLength_) {
        return false;
    }
    // Without branches: what any byte is, and what every byte is.
    unsigned any = 0;
    unsigned every = kCodeCharacter;
    for (const char ch : text) {
        const uint8_t kind = byteKinds_[static_cast<unsigned char>(ch)];
        any |= kind;
        every &= kind;
    }
    if ((any & kBeyondAscii) == 0) {
        return every != 0 && text.size() == codeLength_;
    }
    if (!codeCharacterSet_.containsAllOf(text)) {
        return false;
    }
    return UnicodeString::length(text) == codeLength_;
}

OVCodeFormatter::AsciiEdit OVCodeFormatter::editAscii(std::string_view text, bool textHeld,
                                                      fnd::Range range,
                                                      std::string_view replacement, AsciiCode& code,
                                                      size_t& count) const {
    // In ASCII a UTF-16 offset is a byte offset.
    if (groupingSize_ == 0 || codeLength_ > kMostAsciiCodeCharacters || range.location > text.size() ||
        range.length > text.size() - range.location) {
        return AsciiEdit::NotAscii;
    }
    // Each character of the edited text in turn, as the general step would see it: upper-cased
    // when asked, refused when not allowed, dropped when a separator, else the code's next (one
    // more than a code holds refuses the edit too). Without branches: every character is
    // written (past the code's end into the last slot, which is never read) and counted unless
    // a separator; a byte beyond ASCII, a character not allowed or a count over the length
    // decide after the pass, in the general step's order.
    const char* map = forcedUppercasedTextInput_ ? byteUppercased_.data() : byteIdentity_.data();
    const uint8_t* kinds =
        forcedUppercasedTextInput_ ? byteUppercasedKinds_.data() : byteKinds_.data();
    size_t gathered = 0;
    unsigned seen = 0;
    const auto take = [&](std::string_view part) {
        for (const char typed : part) {
            const auto byte = static_cast<unsigned char>(typed);
            const uint8_t kind = kinds[byte];
            seen |= kind;
            code[std::min(gathered, kMostAsciiCodeCharacters)] = map[byte];
            gathered += kind & kKeptCharacter;
        }
    };
    const size_t end = static_cast<size_t>(range.location + range.length);
    // The text held is ASCII, and its code the one this step would read (the same upper-casing,
    // separator bytes it drops without a verdict, and the characters it let pass then).
    const bool held = textHeld && held_.uppercased == forcedUppercasedTextInput_ &&
                      separatorPassesEdit_[forcedUppercasedTextInput_ ? 1 : 0];
    if (held && end == text.size() && range.length <= 1) {
        // A key typed at the end of the text held, or its last character deleted (a grouped
        // text ends with a code character): the code before the key is the one kept.
        gathered = held_.count - range.length;
        code = held_.code;
        take(replacement);
    } else {
        take(text.substr(0, static_cast<size_t>(range.location)));
        take(replacement);
        take(text.substr(end));
    }
    // The replaced part counts too: beyond ASCII, its range in UTF-16 units is not one of bytes.
    for (const char replaced : text.substr(static_cast<size_t>(range.location),
                                           static_cast<size_t>(held ? 0 : range.length))) {
        seen |= byteKinds_[static_cast<unsigned char>(replaced)] & kBeyondAscii;
    }
    if ((seen & kBeyondAscii) != 0) {
        return AsciiEdit::NotAscii;
    }
    if ((seen & kNotAllowedCharacter) != 0 || gathered > codeLength_) {
        return AsciiEdit::Refused;
    }
    count = gathered;
    return AsciiEdit::Made;
}

size_t OVCodeFormatter::writeGrouped(const char* code, size_t first, size_t count,
                                     char* grouped) const {
    // Character by character: the pieces are a few bytes, shorter than a copy call is worth.
    char* out = grouped + groupedLengths_[first];
    const char* const separator = groupingSeparator_.data();
    const size_t separatorLength = groupingSeparator_.size();
    for (size_t at = first; at < count; ++at) {
        if (opensGroup_[at]) {
            for (size_t i = 0; i < separatorLength; ++i) *out++ = separator[i];
        }
        *out++ = code[at];
    }
    return static_cast<size_t>(out - grouped);
}

bool OVCodeFormatter::editHeldEnd(OVEditableText& field, const std::string& text, fnd::Range range,
                                  const std::string& replacement) const {
    // The text held is ASCII, and its code the one the edit step would read (the same
    // upper-casing, separator bytes it drops without a verdict, and the characters it let pass).
    const size_t end = static_cast<size_t>(range.location + range.length);
    const bool typed = range.length == 0 && !replacement.empty();
    const bool deleted = range.length == 1 && replacement.empty();
    // The whole text replaced by the first characters of its code (a screen cutting the code
    // short): those, as they stand there, are the new code.
    const bool cut = range.location == 0 && replacement.size() <= held_.count &&
                     sameBytes(replacement.data(), held_.code.data(), replacement.size());
    if (!(typed || deleted || cut) || end != text.size() || held_.uppercased != forcedUppercasedTextInput_ ||
        !separatorPassesEdit_[forcedUppercasedTextInput_ ? 1 : 0] || groupingSize_ == 0 ||
        codeLength_ > kMostAsciiCodeCharacters) {
        return false;
    }
    // Typed: the keys' characters are gathered after the code held, in its unused slots (past
    // the code's end into the last one, which is never read), so a refused key leaves the code
    // as it was. Deleted: a grouped text ends with a code character, the last one. Cut: each
    // character of a code stands for itself in the edit (upper-cased already, allowed).
    size_t count = held_.count;
    if (typed) {
        const char* map = forcedUppercasedTextInput_ ? byteUppercased_.data() : byteIdentity_.data();
        const uint8_t* kinds =
            forcedUppercasedTextInput_ ? byteUppercasedKinds_.data() : byteKinds_.data();
        unsigned seen = 0;
        for (const char key : replacement) {
            const auto byte = static_cast<unsigned char>(key);
            const uint8_t kind = kinds[byte];
            seen |= kind;
            held_.code[std::min(count, kMostAsciiCodeCharacters)] = map[byte];
            count += kind & kKeptCharacter;
        }
        if ((seen & kBeyondAscii) != 0) {
            return false;  // the general step decides
        }
        if ((seen & kNotAllowedCharacter) != 0 || count > codeLength_) {
            return true;  // refused: the field keeps its text
        }
    } else if (deleted) {
        --count;
    } else {
        count = replacement.size();
    }
    if (groupedLengths_[count] > kMostGroupedBytes) {
        return false;  // longer than the grouped text kept (long separators)
    }
    // Only the groups after the characters both codes share are written: a key writes its
    // character, or a separator and one; deleting writes nothing.
    const size_t same = std::min(count, held_.count);
    const size_t from = groupedLengths_[same];
    const size_t length = writeGrouped(held_.code.data(), same, count, held_.grouped.data());
    held_.count = count;
    held_.groupedLength = length;
    if (from < text.size() || from < length) {
        field.replaceHeldBytes(from, text.size() - from,
                               std::string_view(held_.grouped.data() + from, length - from));
    }
    field.sendEditingChanged();
    return true;
}

bool OVCodeFormatter::textField(OVEditableText& field, fnd::Range range,
                                const std::string& replacement) const {
    if (range.length == 0 && replacement.empty()) {
        return true;
    }
    const std::string* lent = field.heldText();
    const bool textHeld = lent != nullptr && holds(*lent);
    if (textHeld && editHeldEnd(field, *lent, range, replacement)) {
        return false;
    }
    return editText(field, lent, textHeld, range, replacement);
}

bool OVCodeFormatter::editText(OVEditableText& field, const std::string* lent, bool textHeld,
                               fnd::Range range, const std::string& replacement) const {
    if (lent != nullptr) {
        const std::string& text = *lent;
        AsciiCode code;
        size_t count = 0;
        switch (editAscii(text, textHeld, range, replacement, code, count)) {
            case AsciiEdit::Refused:
                return false;
            case AsciiEdit::Made: {
                // At most a separator after each character: no division to know it fits.
                if (count * (1 + groupingSeparator_.size()) > kMostGroupedBytes) {
                    std::string grouped(groupedLengths_[count], '\0');
                    writeGrouped(code.data(), 0, count, grouped.data());
                    field.takeText(std::move(grouped));
                } else {
                    // The grouped text is written where it is kept with its code (before the
                    // field's targets are told, so their reading of the text finds it), then
                    // only the bytes from the first that differs are replaced in the field's
                    // text. When the field's text is the one kept, the groups of the characters
                    // both codes begin with are there already, and only the rest is written:
                    // typing at the end writes a character, or a separator and one; deleting
                    // writes nothing.
                    char* const grouped = held_.grouped.data();
                    size_t from = 0;
                    size_t length = 0;
                    if (textHeld) {
                        const size_t same =
                            firstDifference(std::string_view(code.data(), count),
                                            std::string_view(held_.code.data(), held_.count));
                        from = groupedLengths_[same];
                        length = writeGrouped(code.data(), same, count, grouped);
                    } else {
                        length = writeGrouped(code.data(), 0, count, grouped);
                        from = firstDifference(text, std::string_view(grouped, length));
                    }
                    held_.code = code;
                    held_.count = count;
                    held_.groupedLength = length;
                    held_.uppercased = forcedUppercasedTextInput_;
                    held_.valid = separatorDropped_;
                    if (from < text.size() || from < length) {
                        field.replaceHeldBytes(from, text.size() - from,
                                               std::string_view(grouped + from, length - from));
                    }
                }
                field.sendEditingChanged();
                return false;
            }
            case AsciiEdit::NotAscii:
                break;
        }
    }
    std::string text =
        UnicodeString::replacing(field.text().value_or(std::string()), range, replacement);
    if (forcedUppercasedTextInput_) {
        text = UnicodeString::uppercase(text);
    }
    // What isPartialStringValid and formattedCodeFromString do, with the code taken once.
    if (notAllowedCharacterSet_.containsAnyIn(text)) {
        return false;
    }
    std::string code = codeFromString(text);
    if (UnicodeString::length(code) > codeLength_) {
        return false;
    }
    field.takeText(groupedCode(std::move(code)));
    field.sendEditingChanged();
    return false;
}

}  // namespace orv
