#include "app/core/foundation/text/OVCodeFormatter.h"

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
          codeCharacterSet_.unionWith(groupingSeparatorCharacterSet_).invertedSet()) {}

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
    return groupingSeparatorCharacterSet_.removingCharacters(text);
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
    if (!codeCharacterSet_.containsAllOf(text)) {
        return false;
    }
    return UnicodeString::length(text) == codeLength_;
}

bool OVCodeFormatter::textField(OVEditableText& field, fnd::Range range,
                                const std::string& replacement) const {
    if (range.length == 0 && replacement.empty()) {
        return true;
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
    field.setText(groupedCode(std::move(code)));
    field.sendEditingChanged();
    return false;
}

}  // namespace orv
