/*
 * Helpers for text: conversion from C strings, tests for empty values, file names and paths,
 * splitting into words, replacement, and shortening. They take their input as views or references
 * and build new strings, sharing just a few constants created on first use. Lengths are counted in
 * UTF-16 units while the bytes are UTF-8, so the functions that shorten go through
 * prefixKeepingCharacters, which does not cut a character in two. Where a text may be huge,
 * boundedForUnits first trims it by bytes.
 */
#include "app/core/foundation/text/OVStringUtils.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

using fnd::CharacterSet;
using fnd::UnicodeString;

namespace {

// Dates that the OFX reader gives for texts that only look like dates.
constexpr double kReferenceDate1970 = 0;
constexpr double kReferenceDate2001 = 978307200;
// wordsFromText compares with the difference of the two constants, 978307200 - 31644000 =
// 946663200 seconds since 1970.
constexpr double kNotADateOffset = 31644000;

// Matches are taken from left to right without overlap, and the search resumes after the match in
// the original text, so a replacement that contains the search text cannot loop.
std::string replaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
    // An empty search text would match at every position without moving forward.
    if (search.empty()) {
        return std::string(text);
    }
    std::string out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(search, start);
        if (at == std::string_view::npos) {
            out.append(text.substr(start));
            return out;
        }
        out.append(text.substr(start, at - start));
        out.append(replacement);
        start = at + search.size();
    }
}

// Every member of `set` in `text` becomes one space.
std::string spacesFor(const CharacterSet& set, std::string_view text) {
    std::vector<std::string> segments = set.componentsOf(text);
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += segments[i];
    }
    return out;
}

// A leading slash becomes a component of its own, so absolute and relative paths differ from the
// first component on; empty segments are dropped. "/a//b/" gives "/", "a", "b".
std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> components;
    if (path.starts_with('/')) {
        components.emplace_back("/");
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view segment = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!segment.empty()) {
            components.emplace_back(segment);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return components;
}

// The last path component without trailing slashes.
std::string_view lastPathComponent(std::string_view path) {
    // Stops at one character so that "/" itself survives; its last component is then "".
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text after the last point of the last component; a leading point (a
// hidden file's name) starts no extension.
std::string_view pathExtension(std::string_view path) {
    std::string_view name = lastPathComponent(path);
    size_t point = name.rfind('.');
    if (point == std::string_view::npos || point == 0) {
        return {};
    }
    return name.substr(point + 1);
}

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes of
// 0x80 and above would be where char is signed.
std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Decodes percent escapes until a pass leaves the length unchanged.
std::string decodeRepeatedly(std::string_view fileName) {
    // "a%2520b" becomes "a%20b" and then "a b"; the third pass keeps the length at 3 and ends the
    // loop. A text that cannot be decoded comes back unchanged, which ends it too.
    std::string current(fileName);
    while (true) {
        std::string decoded = OVStringUtils::stringByReplacingPercentEscapes(current);
        if (UnicodeString::length(decoded) == UnicodeString::length(current)) {
            return decoded;
        }
        current = std::move(decoded);
    }
}

}  // namespace

// Differs from stringWithChar in one case: a null pointer gives an empty string here and no value
// there. Invalid UTF-8 gives no value in both.
std::optional<std::string> OVStringUtils::stringWithUTF8String1(const char* utf8) {
    if (utf8 == nullptr) {
        return std::string();
    }
    return stringWithChar(utf8);
}

std::optional<std::string> OVStringUtils::stringWithChar(const char* utf8) {
    if (utf8 == nullptr) {
        return std::nullopt;
    }
    std::string_view bytes(utf8);
    if (!UnicodeString::isValidUtf8(bytes)) {
        return std::nullopt;
    }
    return std::string(bytes);
}

// The pointer belongs to the given string and holds until that string is changed or destroyed.
const char* OVStringUtils::charFromString(const std::string* string) {
    return string == nullptr ? "" : string->c_str();
}

const std::string& OVStringUtils::emptyValue() {
    static const std::string marker = "EMPTY";
    return marker;
}

// The marker counts as empty, so a text that really reads "EMPTY" cannot be told from a missing
// one.
bool OVStringUtils::isEmptyValue(std::string_view text) {
    return text.empty() || text == emptyValue();
}

bool OVStringUtils::isNilOrEmpty(const std::optional<std::string>& text) {
    return !text || isEmptyValue(*text);
}

// A missing text equals "", but the "EMPTY" marker is compared as ordinary text, unlike in
// isNilOrEmpty.
bool OVStringUtils::isEqual(const std::optional<std::string>& first,
                            const std::optional<std::string>& second) {
    bool firstEmpty = !first || first->empty();
    bool secondEmpty = !second || second->empty();
    if (firstEmpty && secondEmpty) {
        return true;
    }
    return first && second && *first == *second;
}

// Works byte by byte: the replaced characters are all ASCII, and the bytes of longer UTF-8
// characters are 0x80 or above, so those stay whole and the byte length is kept. Without the cast
// to unsigned they would be negative where char is signed and would turn into "_".
std::string OVStringUtils::sanitizeFileNameString(std::string_view fileName) {
    std::string out(fileName);
    for (char& c : out) {
        if (std::string_view("/\\?%*|\"<>").find(c) != std::string_view::npos) {
            c = '-';
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    return out;
}

// Returns a file kind, not the extension, and ignores case: "Bank.QFX" is a statement. A name such
// as ".csv" has no extension and counts as other.
int64_t OVStringUtils::getFileExtension(std::string_view fileName) {
    std::string extension = asciiLowercase(pathExtension(fileName));
    if (extension == "ofx" || extension == "qfx") {
        return kFileKindStatement;
    }
    if (extension == "back" || extension == "bak") {
        return kFileKindBackup;
    }
    if (extension == "qif") {
        return kFileKindQif;
    }
    if (extension == "csv") {
        return kFileKindCsv;
    }
    return kFileKindOther;
}

// When the decoder gives no value, the text is returned as it came.
std::string OVStringUtils::stringByReplacingPercentEscapes(std::string_view text) {
    return fnd::URLComponents::removingPercentEncoding(text).value_or(std::string(text));
}

std::string OVStringUtils::clearFileNameAttachmentImageString(std::string_view fileName) {
    return decodeRepeatedly(fileName);
}

std::string OVStringUtils::clearFileNameGuideImageString(std::string_view fileName) {
    std::string decoded = decodeRepeatedly(fileName);
    // The name is cut just when decoding changed its length: "icon%201.png" becomes "icon 1.png"
    // and then "icon.png", while a name that already arrives as "icon 1.png" is returned
    // unchanged.
    if (UnicodeString::length(decoded) == UnicodeString::length(fileName) ||
        decoded.find(' ') == std::string::npos) {
        return decoded;
    }
    // "icon 1.png" was once written for "icon.png": keep the name up to the
    // space and the extension.
    std::string extension(pathExtension(decoded));
    std::string stem =
        extension.empty() ? decoded : decoded.substr(0, decoded.size() - extension.size() - 1);
    // If the stem has no space, find returns npos and the whole stem is kept.
    stem = stem.substr(0, stem.find(' '));
    return extension.empty() ? stem : stem + "." + extension;
}

// Drops the shared leading components, then climbs once for each component left in the base.
// "/a/b/c" relative to "/a/d" shares "/" and "a", leaves one to climb, and gives "../b/c". Equal
// paths give "". Components are compared as text, so "." and ".." are not resolved.
std::string OVStringUtils::pathRelativeTo(std::string_view path, std::string_view basePath) {
    std::vector<std::string> mine = pathComponents(path);
    std::vector<std::string> base = pathComponents(basePath);
    size_t common = 0;
    while (common < mine.size() && common < base.size() && mine[common] == base[common]) {
        ++common;
    }
    std::vector<std::string> parts(base.size() - common, "..");
    parts.insert(parts.end(), mine.begin() + std::ptrdiff_t(common), mine.end());
    std::string out;
    for (const std::string& part : parts) {
        // No separator follows the root component: with an empty base, "/" and "a" join to "/a",
        // not "//a".
        if (!out.empty() && !out.ends_with('/')) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// Besides digits this accepts "&", "#", "-" and "_", so a reference such as "12-34_5" passes as
// numeral.
bool OVStringUtils::testOnlyNumeralCharacters(std::string_view text) {
    static const CharacterSet numerals =
        CharacterSet::characterSetWithCharactersInString("01234567890&#-_");
    return numerals.containsAllOf(text);
}

std::vector<std::string> OVStringUtils::wordsFromText(std::string_view text) {
    std::vector<std::string> words;
    for (std::string& segment :
         CharacterSet::whitespaceAndNewlineCharacterSet().componentsOf(text)) {
        // Also removes the empty segments that neighbouring spaces may leave.
        if (UnicodeString::length(segment) <= 2 || testOnlyNumeralCharacters(segment)) {
            continue;
        }
        if (std::optional<fnd::Date> date = OVDateTexts::parseOfxDate(segment)) {
            double seconds = date->timeIntervalSince1970();
            // A segment that reads as a date is dropped, unless the result is one of the two
            // values the reader gives for texts that only look like dates; those stay as words.
            if (seconds != kReferenceDate1970 && seconds != kReferenceDate2001 - kNotADateOffset) {
                continue;
            }
        }
        words.push_back(std::move(segment));
    }
    return words;
}

uint64_t OVStringUtils::numberOfSubstring(std::string_view text, std::string_view substring) {
    if (substring.empty()) {
        return 0;
    }
    // Byte search of valid UTF-8 finds exactly the matches a search by
    // characters finds.
    uint64_t count = 0;
    size_t at = text.find(substring);
    while (at != std::string_view::npos) {
        ++count;
        // Continues after the whole match, so matches do not overlap: "aa" occurs twice in "aaaa"
        // and once in "aaa".
        at = text.find(substring, at + substring.size());
    }
    return count;
}

std::string OVStringUtils::stringByReplacingOccurrencesOfStrings(
    std::string_view text, const std::vector<std::string>& searchTexts,
    std::string_view replacement) {
    std::string out(text);
    // Each search runs on the result of the one before, so order matters: replacing "a" and then
    // "b" with "bb" turns "a" into "bb" and then into "bbbb".
    for (const std::string& search : searchTexts) {
        out = replaceAll(out, search, replacement);
    }
    return out;
}

// Changes the first code point and copies the rest as it is: "hELLO" becomes "HELLO", not "Hello".
std::string OVStringUtils::stringByCapitalizedFirstLetter(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    fnd::Range first = UnicodeString::codePointRangeAt(text, 0);
    std::string head = UnicodeString::substring(text, first);
    return UnicodeString::capitalized(head) + UnicodeString::suffixFrom(text, first.end());
}

// Puts the text on one line without limiting its length; callers shorten it themselves. Spaces are
// not merged, so "\r\n" becomes two. A missing text gives "".
std::string OVStringUtils::shortStringForString(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    std::string out = replaceAll(replaceAll(*text, "\n", " "), "\t", " ");
    out = spacesFor(CharacterSet::newlineCharacterSet(), out);
    return spacesFor(CharacterSet::controlCharacterSet(), out);
}

std::string OVStringUtils::deleteTransfer(std::string_view text) {
    return spacesFor(CharacterSet::newlineCharacterSet(), text);
}

// Breaks at the first space alone: "a b c" becomes "a" above "b c".
std::string OVStringUtils::twoLineString(std::string_view text) {
    size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(text.substr(0, space)) + "\n" + std::string(text.substr(space + 1));
}

// Ten units stay as they are; from eleven on, seven units and the three points make at most ten.
std::string OVStringUtils::stringForTabbar(std::string_view text) {
    if (UnicodeString::length(text) < 11) {
        return std::string(text);
    }
    return prefixKeepingCharacters(text, 7) + "...";
}

std::string OVStringUtils::stringWithCheckLengthForKey(std::string_view text) {
    if (UnicodeString::length(text) <= 64) {
        return std::string(text);
    }
    return prefixKeepingCharacters(text, 64);
}

// If the length falls inside a character that takes two UTF-16 units, the cut moves back to its
// start, so the result can be one unit shorter than asked. With an emoji after "a", a length of 2
// gives "a".
std::string OVStringUtils::prefixKeepingCharacters(std::string_view text, uint64_t length) {
    fnd::Range last = UnicodeString::codePointRangeAt(text, length);
    if (last.found() && last.location < length) {
        length = last.location;
    }
    return UnicodeString::prefix(text, length);
}

namespace {

// At most `units` UTF-16 units of UTF-8 text take at most three bytes each: a longer text is cut
// (at a character's start) before the units are counted, so a huge text costs no more than a
// short one.
std::string_view boundedForUnits(std::string_view text, uint64_t units) {
    // A product beyond 64 bits would wrap to a small limit, so for such counts the text is left
    // uncut.
    const uint64_t bytes = units > std::numeric_limits<uint64_t>::max() / 3 ? text.size() : units * 3;
    if (text.size() <= bytes) {
        return text;
    }
    size_t end = static_cast<size_t>(bytes);
    // Bytes of the form 10xxxxxx continue a character; stepping back over them puts the cut at a
    // character's start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string OVStringUtils::plainNameString(std::string_view text, uint64_t maximumLength) {
    // Backing up to a character's start can take away three bytes, the most one unit needs. The
    // extra unit makes up for it, so a text that was cut still holds at least maximumLength units.
    std::string plain(boundedForUnits(text, maximumLength + 1));
    // Replaces one byte with one byte, so the unit count checked next is not affected.
    for (char& c : plain) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    if (UnicodeString::length(plain) <= maximumLength) {
        return plain;
    }
    return prefixKeepingCharacters(plain, maximumLength);
}

std::string OVStringUtils::shortenedForDisplay(std::string_view text, uint64_t maximumLength) {
    const std::string_view bounded = boundedForUnits(text, maximumLength + 1);
    // Equal sizes mean that nothing was cut; otherwise the text is known to be too long and its
    // units need no counting.
    if (bounded.size() == text.size() && UnicodeString::length(text) <= maximumLength) {
        return std::string(text);
    }
    // The ellipsis takes one unit of the maximum: with 5, "abcdefgh" becomes "abcd" and the
    // ellipsis. With 0, a text that is not empty becomes the ellipsis alone.
    return prefixKeepingCharacters(bounded, maximumLength > 0 ? maximumLength - 1 : 0) + "\u2026";
}

// A quote inside the identifier is doubled so that it does not end the quoted name: a"b becomes
// "a""b".
std::string OVStringUtils::quotedIdentifier(std::string_view identifier) {
    return "\"" + replaceAll(identifier, "\"", "\"\"") + "\"";
}

bool OVStringUtils::isValidEmail(std::string_view text) {
    static const auto expression = fnd::RegularExpression::regularExpressionWithPattern(
        "^.+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2}[A-Za-z]*$");
    // If the pattern could not be compiled, no address is accepted.
    return expression.ok() && expression->matchesEntireString(text);
}

}  // namespace orv
