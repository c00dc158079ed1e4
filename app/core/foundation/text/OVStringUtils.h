#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The small text operations the whole application shares: C-string
// conversions, the empty-value marker, file names and paths, keywords,
// counting and replacing, one-line and shortened texts, SQL identifiers and the
// e-mail test. Stateless; any thread. Lengths and indexes count UTF-16 units.
class OVStringUtils {
public:
    // File kinds of getFileExtension.
    enum FileKind : int64_t {
        kFileKindStatement = 0,  // "ofx", "qfx"
        kFileKindBackup = 1,     // "back", "bak"
        kFileKindCsv = 2,
        kFileKindQif = 3,
        kFileKindOther = 4,
    };

    // C strings and markers.
    // "" for null; none when the bytes are not valid UTF-8.
    static std::optional<std::string> stringWithUTF8String1(const char* utf8);
    // As stringWithUTF8String1, but none for null.
    static std::optional<std::string> stringWithChar(const char* utf8);
    // The string's UTF-8 form, valid while the string lives; "" for null.
    static const char* charFromString(const std::string* string);
    // "EMPTY": written by records and interface objects in place of an empty value.
    static const std::string& emptyValue();
    static bool isEmptyValue(std::string_view text);
    static bool isNilOrEmpty(const std::optional<std::string>& text);
    // True when both are none or empty, else whether they are equal.
    static bool isEqual(const std::optional<std::string>& first,
                        const std::optional<std::string>& second);

    // File names and paths.
    // Slashes, backslashes, "?", "%", "*", "|", '"', "<" and ">" become "-"; control
    // characters (below U+0020, and U+007F) become "_".
    static std::string sanitizeFileNameString(std::string_view fileName);
    static int64_t getFileExtension(std::string_view fileName);
    // Percent escapes decoded; the text unchanged when decoding fails.
    static std::string stringByReplacingPercentEscapes(std::string_view text);
    static std::string clearFileNameAttachmentImageString(std::string_view fileName);
    static std::string clearFileNameGuideImageString(std::string_view fileName);
    static std::string pathRelativeTo(std::string_view path, std::string_view basePath);

    // Keywords for category matching.
    static bool testOnlyNumeralCharacters(std::string_view text);
    static std::vector<std::string> wordsFromText(std::string_view text);

    // Counting and replacing.
    static uint64_t numberOfSubstring(std::string_view text, std::string_view substring);
    static std::string stringByReplacingOccurrencesOfStrings(
        std::string_view text, const std::vector<std::string>& searchTexts,
        std::string_view replacement);
    static std::string stringByCapitalizedFirstLetter(std::string_view text);

    // One-line and shortened texts.
    // Line breaks, tabs and control characters each become one space; none gives "".
    static std::string shortStringForString(const std::optional<std::string>& text);
    static std::string deleteTransfer(std::string_view text);
    static std::string twoLineString(std::string_view text);
    static std::string stringForTabbar(std::string_view text);
    static std::string stringWithCheckLengthForKey(std::string_view text);

    // The text as a quoted SQL identifier; embedded double quotes are doubled.
    static std::string quotedIdentifier(std::string_view identifier);
    static bool isValidEmail(std::string_view text);

    // The first `length` units, shortened by one where the cut would split a
    // surrogate pair.
    static std::string prefixKeepingCharacters(std::string_view text, uint64_t length);
    // A name that came from outside (a backup, a file) as one plain line: control characters
    // (below U+0020, and U+007F) become "_", and at most `maximumLength` units are kept.
    static std::string plainNameString(std::string_view text, uint64_t maximumLength);
    // The text as an alert or a label shows it in full: at most `maximumLength` units, a longer
    // text cut and ended with "…".
    static std::string shortenedForDisplay(std::string_view text, uint64_t maximumLength);
};

}  // namespace orv
