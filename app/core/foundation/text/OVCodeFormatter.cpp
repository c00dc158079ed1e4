#include "app/core/foundation/text/OVCodeFormatter.h"

#include <algorithm>
#include <array>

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
    updateAsciiKinds();
}

void OVCodeFormatter::setGroupingSeparatorCharacterSet(CharacterSet set) {
    groupingSeparatorCharacterSet_ = std::move(set);
    updateAsciiKinds();
}

void OVCodeFormatter::setNotAllowedCharacterSet(CharacterSet set) {
    notAllowedCharacterSet_ = std::move(set);
    updateAsciiKinds();
}

void OVCodeFormatter::updateAsciiKinds() {
    for (char32_t c = 0; c < asciiKinds_.size(); ++c) {
        uint8_t kind = 0;
        if (codeCharacterSet_.characterIsMember(c)) kind |= kCodeCharacter;
        if (groupingSeparatorCharacterSet_.characterIsMember(c)) kind |= kSeparatorCharacter;
        if (notAllowedCharacterSet_.characterIsMember(c)) kind |= kNotAllowedCharacter;
        asciiKinds_[c] = kind;
    }
    for (size_t c = 0; c < asciiKinds_.size(); ++c) {
        const char upper =
            c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        asciiUppercased_[c] = upper;
        asciiUppercasedKinds_[c] = asciiKinds_[static_cast<unsigned char>(upper)];
    }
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
    if (text.size() <= kMostOnePassCodeBytes) {
        // One pass without branches: every byte is written and kept unless a separator, then
        // the code made from the buffer at its length (a short one in the string's own buffer).
        // A byte beyond ASCII shows in `high`, and the set then decides as below.
        std::array<char, kMostOnePassCodeBytes> code;
        size_t length = 0;
        unsigned high = 0;
        for (const char ch : text) {
            const auto byte = static_cast<unsigned char>(ch);
            high |= byte;
            code[length] = ch;
            length += (asciiKinds_[byte & 0x7F] & kSeparatorCharacter) == 0 ? 1 : 0;
        }
        if ((high & 0x80) != 0) {
            return groupingSeparatorCharacterSet_.removingCharacters(text);
        }
        return std::string(code.data(), length);
    }
    // Counted first and made at its length, so nothing is copied twice.
    size_t length = 0;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= asciiKinds_.size()) {
            // Beyond ASCII the set decides character by character.
            return groupingSeparatorCharacterSet_.removingCharacters(text);
        }
        length += (asciiKinds_[byte] & kSeparatorCharacter) == 0 ? 1 : 0;
    }
    std::string code(length, '\0');
    size_t at = 0;
    for (const char ch : text) {
        if ((asciiKinds_[static_cast<unsigned char>(ch)] & kSeparatorCharacter) == 0) code[at++] = ch;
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
    bool ascii = true;
    bool allCode = true;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= asciiKinds_.size()) {
            ascii = false;
            break;
        }
        allCode = allCode && (asciiKinds_[byte] & kCodeCharacter) != 0;
    }
    if (ascii) {
        return allCode && text.size() == codeLength_;
    }
    if (!codeCharacterSet_.containsAllOf(text)) {
        return false;
    }
    return UnicodeString::length(text) == codeLength_;
}

OVCodeFormatter::AsciiEdit OVCodeFormatter::editAscii(std::string_view text, fnd::Range range,
                                                      std::string_view replacement,
                                                      std::string& grouped) const {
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
    const char* map = forcedUppercasedTextInput_ ? asciiUppercased_.data() : nullptr;
    const uint8_t* kinds =
        forcedUppercasedTextInput_ ? asciiUppercasedKinds_.data() : asciiKinds_.data();
    std::array<char, kMostAsciiCodeCharacters + 1> code;
    size_t count = 0;
    unsigned high = 0;
    unsigned refused = 0;
    const auto take = [&](std::string_view part) {
        for (const char typed : part) {
            const auto byte = static_cast<unsigned char>(typed);
            high |= byte;
            const unsigned index = byte & 0x7F;
            const char ch = map != nullptr ? map[index] : static_cast<char>(index);
            const uint8_t kind = kinds[index];
            refused |= kind & kNotAllowedCharacter;
            code[std::min(count, kMostAsciiCodeCharacters)] = ch;
            count += (kind & kSeparatorCharacter) == 0 ? 1 : 0;
        }
    };
    const size_t end = static_cast<size_t>(range.location + range.length);
    take(text.substr(0, static_cast<size_t>(range.location)));
    take(replacement);
    take(text.substr(end));
    // The replaced part counts too: beyond ASCII, its range in UTF-16 units is not one of bytes.
    for (const char replaced : text.substr(static_cast<size_t>(range.location),
                                           static_cast<size_t>(range.length))) {
        high |= static_cast<unsigned char>(replaced);
    }
    if ((high & 0x80) != 0) {
        return AsciiEdit::NotAscii;
    }
    if (refused != 0 || count > codeLength_) {
        return AsciiEdit::Refused;
    }
    // The grouped text made at its final length: one allocation at most.
    const size_t group = static_cast<size_t>(groupingSize_);
    const size_t separators = count == 0 ? 0 : (count - 1) / group;
    grouped.resize(count + separators * groupingSeparator_.size());
    // Character by character: the pieces are a few bytes, shorter than a copy call is worth.
    char* out = grouped.data();
    size_t groupLeft = group;
    for (size_t at = 0; at < count; ++at) {
        if (groupLeft == 0) {
            for (const char ch : groupingSeparator_) *out++ = ch;
            groupLeft = group;
        }
        *out++ = code[at];
        --groupLeft;
    }
    return AsciiEdit::Made;
}

bool OVCodeFormatter::textField(OVEditableText& field, fnd::Range range,
                                const std::string& replacement) const {
    if (range.length == 0 && replacement.empty()) {
        return true;
    }
    if (const std::string* held = field.heldText()) {
        std::string grouped;
        switch (editAscii(*held, range, replacement, grouped)) {
            case AsciiEdit::Refused:
                return false;
            case AsciiEdit::Made:
                field.takeText(std::move(grouped));
                field.sendEditingChanged();
                return false;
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
