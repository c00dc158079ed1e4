#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"

namespace fnd {

// Unicode operations on UTF-8 text. Lengths, indexes and ranges count UTF-16
// code units, as the platform's strings do, so that ranges from one operation
// fit another. Invalid UTF-8 reads as U+FFFD.
class UnicodeString {
public:
    enum class NormalizationForm { C, D, KC, KD };

    static std::u16string utf16(std::string_view text);
    static std::string utf8(std::u16string_view text);
    // Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
    static bool isValidUtf8(std::string_view bytes);
    // Appends the UTF-8 form of one code point (the caller passes a valid one).
    static void appendUtf8(std::string& out, uint32_t codePoint);

    static uint64_t length(std::string_view text);
    // The units of `range`, clamped to the text. A range that would split a
    // surrogate pair keeps the half as U+FFFD.
    static std::string substring(std::string_view text, Range range);
    static std::string prefix(std::string_view text, uint64_t length);
    static std::string suffixFrom(std::string_view text, uint64_t location);
    // The range of the first literal occurrence of `needle` at or after
    // `from`; not found for an empty needle.
    static Range find(std::string_view text, std::string_view needle, uint64_t from = 0);
    // `text` with `range` (clamped) replaced by `replacement`.
    static std::string replacing(std::string_view text, Range range, std::string_view replacement);
    // The range of the whole code point at `index` (two units for a pair).
    static Range codePointRangeAt(std::string_view text, uint64_t index);

    // Case mapping in the rules of `localeIdentifier` (root when empty).
    static std::string uppercase(std::string_view text, const std::string& localeIdentifier = {});
    static std::string lowercase(std::string_view text, const std::string& localeIdentifier = {});
    // Every word's first letter in title case and the rest in lower case.
    static std::string capitalized(std::string_view text, const std::string& localeIdentifier = {});
    static std::string normalized(std::string_view text, NormalizationForm form);

    // The text's code points in order (invalid UTF-8 reads as U+FFFD).
    static std::u32string codePoints(std::string_view text);
    // The value 0 to 9 of a decimal digit of any script ("7", Arabic-Indic "٧", fullwidth "７");
    // none for any other character.
    static std::optional<int> decimalDigitValue(char32_t codePoint);

    // Whether every byte of `text` is ASCII: each byte then is one UTF-16 unit and one code
    // point, which lets text operations skip the conversion.
    static bool isAscii(std::string_view text);

    // The UTF-8 bytes the operations above have converted to UTF-16 on the calling thread so
    // far: what shows that an algorithm reads its text a bounded number of times.
    static uint64_t convertedBytesOnThisThread();
};

}  // namespace fnd
