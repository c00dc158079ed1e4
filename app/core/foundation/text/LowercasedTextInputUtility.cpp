/*
 * Lower-cases an edit before it reaches the text field, replacing just the edited range where the
 * field can give positions and the whole text otherwise.
 */
#include "app/core/foundation/text/LowercasedTextInputUtility.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

bool LowercasedTextInputUtility::textField(OVEditableText& field, fnd::Range range,
                                           const std::string& replacement) {
    if (!fnd::CharacterSet::uppercaseLetterCharacterSet().containsAnyIn(replacement)) {
        return true;
    }
    const std::string lowercased = fnd::UnicodeString::lowercase(replacement);
    std::optional<uint64_t> start = field.positionFromBeginning(range.location);
    // The length is checked before adding, so that start plus length cannot wrap round to a small
    // position.
    std::optional<uint64_t> end = start && range.length <= UINT64_MAX - *start
                                      ? field.positionFromBeginning(*start + range.length)
                                      : std::nullopt;
    if (start && end) {
        field.replaceRange(*start, *end, lowercased);
        return false;
    }
    const std::string text = field.text().value_or(std::string());
    // A range beyond the text is not an edit of it: leave the field alone.
    const uint64_t length = fnd::UnicodeString::length(text);
    // The location is tested first, which keeps the subtraction from wrapping: with length 3,
    // location 5 stops before 3 - 5 is computed.
    if (range.location > length || range.length > length - range.location) {
        return false;
    }
    field.setText(fnd::UnicodeString::replacing(text, range, lowercased));
    return false;
}

}  // namespace orv
