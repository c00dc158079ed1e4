/*
 * Turns a name into a key without case or accents by decomposing it, dropping the marks, folding
 * case and composing again.
 */
#include "app/features/lists/guides/GuideNameMatcher.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orv {

std::string GuideNameMatcher::fold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // On failure the normalizers can't be used, so only case is folded and accents stay: "CAFÉ"
    // gives "café", not "cafe".
    if (U_FAILURE(status)) {
        std::string plain;
        source.foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(plain);
        return plain;
    }
    icu::UnicodeString decomposed = decompose->normalize(source, status);
    icu::UnicodeString stripped;
    // "é" decomposes to "e" plus U+0301, and only the "e" is kept. Stepping by U16_LENGTH passes
    // over a surrogate pair as one character.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            stripped.append(c);
        }
        i += U16_LENGTH(c);
    }
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString composed = compose->normalize(stripped, status);
    std::string result;
    (U_FAILURE(status) ? stripped : composed).toUTF8String(result);
    return result;
}

}  // namespace orv
