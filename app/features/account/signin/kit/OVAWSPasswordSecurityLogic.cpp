/*
 * Grades a password in one scan of its code points, which gathers a length and two flags, and then
 * tries the strengths from high to low. The character sets are built on first use and kept for
 * later calls. The grade is also the index by which the name lookup picks its key, so both methods
 * share one numbering.
 */
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace password_rules_detail {

const fnd::CharacterSet& upperCaseLetters() {
    static const fnd::CharacterSet set = fnd::CharacterSet::uppercaseLetterCharacterSet();
    return set;
}

const fnd::CharacterSet& digitsAndSymbols() {
    static const fnd::CharacterSet set = fnd::CharacterSet::decimalDigitCharacterSet().unionWith(
        fnd::CharacterSet::characterSetWithCharactersInString(OVAWSPasswordSecurityLogic::kSymbols));
    return set;
}

}  // namespace password_rules_detail

int64_t OVAWSPasswordSecurityLogic::checkPasswordSecurity(const std::string& password) const {
    if (password.empty()) return kLow;
    namespace prd = password_rules_detail;
    bool upper = false;
    bool digit = false;
    uint64_t length = 0;
    // One pass over the code points: a class found once is not looked for again.
    for (const char32_t c : fnd::UnicodeString::codePoints(password)) {
        // Code points past 0xFFFF take two UTF-16 units: three emoji with "A1" give 3 × 2 + 2 = 8.
        length += c > 0xFFFF ? 2 : 1;
        if (!upper && prd::upperCaseLetters().characterIsMember(c)) upper = true;
        else if (!digit && prd::digitsAndSymbols().characterIsMember(c)) digit = true;
    }
    const bool both = upper && digit;
    // The first match returns, so "Abcdefg1" stops here although it would pass the two weaker
    // tests as well.
    if (length >= 8 && both) return kHigh;
    if (length >= 6 && both) return kMedium;
    if (length >= 8 && (upper || digit)) return kMedium;
    return kLow;
}

std::optional<std::string> OVAWSPasswordSecurityLogic::passwordSecurityTypeName(int64_t type) const {
    static const char* const keys[] = {"AWSPasswordStrengthLow", "AWSPasswordStrengthMedium",
                                       "AWSPasswordStrengthHigh"};
    // Must come before the table is read: the keys stand in the order 0, 1, 2.
    if (type < kLow || type > kHigh) return std::nullopt;
    return formatLocalized(localizedText("AWSPasswordStrength"), {localizedText(keys[type])});
}

}  // namespace orv
