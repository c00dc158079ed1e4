/*
 * Turns XML property lists into Value trees and back. Reading first tries PlainFormReader, a small
 * hand-written parser for the common form; whenever it gives up, the whole text is read afresh by
 * libxml2 and PlistReader walks the resulting tree, which is also where read errors get their
 * wording. Both readers share the same helpers for integers, reals, dates and base64, and must
 * give the same value for any text that both accept. Writing goes through PlistWriter, which
 * gathers the text in one buffer between a fixed header and footer, and hands it over only if
 * every value could be written.
 */
#include "platform/foundation/PropertyList.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyListReaders.h"
#include "platform/foundation/UnicodeString.h"

namespace fnd {
namespace {

// Deeper documents are refused: nothing we store comes close, and the
// recursive reader and writer must not run out of stack on hostile input.
constexpr int kPlistMaxDepth = 512;

// The header keeps to what PlainFormReader accepts (a declaration with version and encoding, a
// PUBLIC doctype without a subset, one attribute on the root), so it never forces the slower XML
// path on documents written here.
constexpr const char* kPlistHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr const char* kPlistFooter = "</plist>\n";

// The localized description is the same for every read failure; what actually went wrong is found
// only under NSDebugDescription.
Error plistReadError(const std::string& detail) {
    return Error(kPropertyListErrorDomain, kPropertyListReadCorruptError,
                 {{kLocalizedDescriptionKey,
                   "The data couldn\u2019t be read because it isn\u2019t in the correct format."},
                  {"NSDebugDescription", detail}});
}

Error plistWriteError(const std::string& detail) {
    return Error(
        kPropertyListErrorDomain, kPropertyListWriteInvalidError,
        {{kLocalizedDescriptionKey,
          "The data couldn\u2019t be written because it isn\u2019t in the correct format."},
         {"NSDebugDescription", detail}});
}

// Text of nothing but blanks gives an empty view, which isBlank relies on. The result points into
// the caller's text, so it must not outlive it.
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool isBlank(std::string_view s) {
    return trimmed(s).empty();
}

// MARK: Calendar arithmetic (proleptic Gregorian, UTC)

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before. That puts
    // the leap day at the very end of a year, where it shifts no other month.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are moved down first: for -1, (-1 - 399) /
    // 400 gives era -1, and the year within the era is 399, never negative.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; 153 days per five months gives the month
    // starts. April 1 is month 1: (153 + 2) / 5 + 1 - 1 = 31, the length of March. The -3 wraps in
    // unsigned arithmetic, but the sum comes out right.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4, the year in it 369 and the day of that era 135080: 584388 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // The reverse of daysFromCivil, using the same March-based years and 400-year eras, so the two
    // must be changed together.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; a plain division would give 400 and run into the next
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March, so 10 and 11 are January and February, and the next line moves those two
    // on to the following calendar year. Day 0 gives month 10 of year 1969, which is January 1970.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// The month indexes the table, so it must already be known to lie in 1 to 12. Century years are
// leap only when 400 divides them: 2000 is, 1900 is not.
unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads exactly `count` digits, no fewer. After a failure `pos` may stand in the middle of the
// field, so a caller has to give up rather than try another reading from there.
bool readDigits(std::string_view s, size_t& pos, size_t count, unsigned& out) {
    out = 0;
    for (size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') {
            return false;
        }
        out = out * 10 + static_cast<unsigned>(s[pos] - '0');
    }
    return true;
}

// On a mismatch `pos` stays where it was. parseDate needs that when it tries 'Z' first and then
// looks for a sign at the same place.
bool expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) {
        return false;
    }
    ++pos;
    return true;
}

// "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or "+HH:MM"/"-HH:MM".
std::optional<Date> parseDate(std::string_view text) {
    const std::string_view s = trimmed(text);
    size_t pos = 0;
    unsigned year, month, day, hour, minute, second;
    if (!readDigits(s, pos, 4, year) || !expect(s, pos, '-') || !readDigits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !readDigits(s, pos, 2, day) || !expect(s, pos, 'T') ||
        !readDigits(s, pos, 2, hour) || !expect(s, pos, ':') || !readDigits(s, pos, 2, minute) ||
        !expect(s, pos, ':') || !readDigits(s, pos, 2, second)) {
        return std::nullopt;
    }
    // The month is tested before daysInMonth uses it as an index. Second 60 is let through for
    // leap seconds and simply runs on: 23:59:60 gives the same moment as 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    double fraction = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        const size_t start = pos;
        // Each digit counts a tenth of the one before, so ".25" adds 0.2 and 0.05. A point with no
        // digit after it is refused below.
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            fraction += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    int64_t offset = 0;
    if (expect(s, pos, 'Z')) {
        // UTC
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '+' ? 1 : -1;
        ++pos;
        unsigned oh, om;
        if (!readDigits(s, pos, 2, oh) || !expect(s, pos, ':') || !readDigits(s, pos, 2, om) ||
            oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The offset says how far local time is ahead of UTC, so it is subtracted in the end:
        // 12:00:00+02:00 has the offset 7200 and means 10:00:00 UTC.
        offset = sign * static_cast<int64_t>(oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // Anything left after the zone, even a single character, makes the date invalid. Blanks at the
    // ends were trimmed earlier.
    if (pos != s.size()) {
        return std::nullopt;
    }
    const int64_t seconds =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return Date(static_cast<double>(seconds) + fraction);
}

// Whole seconds, as the format has always been written; the fraction of a
// second is dropped.
std::optional<std::string> formatDate(Date date) {
    // floor goes to the earlier second also before 1970: -0.5 becomes -1, which is written as
    // 1969-12-31T23:59:59Z.
    const double t = std::floor(date.timeIntervalSince1970());
    // Must come before the cast below, since converting NaN, an infinity or a value beyond int64_t
    // is undefined. The limit only guards the arithmetic; the year test further down is the
    // tighter one.
    if (!std::isfinite(t) || std::fabs(t) > 1e15) {
        return std::nullopt;
    }
    const auto total = static_cast<int64_t>(t);
    int64_t days = total / 86400;
    int64_t rest = total % 86400;
    // Division and remainder round toward zero, so times before 1970 need a borrow: -1 gives day 0
    // and rest -1, which become day -1 and rest 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // The format has room for four year digits and no sign, and parseDate reads exactly four.
    if (y < 0 || y > 9999) {
        return std::nullopt;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(y), m,
                  d, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return std::string(buffer);
}

// MARK: Numbers

std::optional<Value> parseInteger(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts none for an unsigned type. It also
    // means that a second sign, as in "+-5", fails further down.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // Needs at least one digit after the prefix. A bare "0x" stays decimal and is refused, since
    // the number ends at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // Both a number too large for 64 bits and leftover characters, as in "12a", make the text
    // invalid; nothing is cut short.
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    if (!negative) {
        // Positive numbers stay signed as long as they fit. 9223372036854775807 gives an integer
        // value, and one more gives an unsigned one.
        if (magnitude <= static_cast<uint64_t>(INT64_MAX)) {
            return Value::integer(static_cast<int64_t>(magnitude));
        }
        return Value::unsignedInteger(magnitude);
    }
    // The negative range reaches one further than the positive, so a magnitude of INT64_MAX + 1 is
    // still allowed here and gives INT64_MIN.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) {
        return std::nullopt;
    }
    // Subtracting while still unsigned avoids signed overflow for INT64_MIN. For "-5", 0 - 5 wraps
    // to 2^64 - 5, which converts to -5.
    return Value::integer(static_cast<int64_t>(0 - magnitude));
}

std::optional<Value> parseReal(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // from_chars would take a minus sign of its own, so without this test "--1" would be read as
    // 1.
    if (s.empty() || s[0] == '-' || s[0] == '+') {
        return std::nullopt;
    }
    double d = 0;
    // from_chars doesn't depend on the locale, and it also knows "infinity" and "nan". With the
    // sign removed above, what formatReal writes for those values can be read back.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // Overflow becomes infinity and underflow zero, as other readers give.
        const size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos ? s.substr(e + 1).starts_with('-')
                                                      : s.starts_with("0.") || s.starts_with('.');
        d = tiny ? 0.0 : HUGE_VAL;
    }
    // The sign is put back last so that it also reaches the special results: "-1e999" gives minus
    // infinity and "-0" a negative zero.
    return Value::real(negative ? -d : d);
}

std::string formatReal(double d) {
    if (std::isnan(d)) {
        return "nan";
    }
    if (std::isinf(d)) {
        return d > 0 ? "+infinity" : "-infinity";
    }
    // The shortest text that reads back to the same double.
    char buffer[64];
    // to_chars may choose the exponent form for very large or small numbers, and parseReal accepts
    // that too. Like from_chars, it always uses a point, whatever the locale.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// MARK: Reading

std::once_flag gXmlInitOnce;

// Has the variadic signature libxml2 requires of a generic error handler, and drops the message.
void ignoreXmlMessage(void*, const char*, ...) {}

// Silences libxml2's stderr reports (some encoding errors bypass the
// parser's NOERROR option) for this thread while one document is read; the
// failure itself still reaches the caller as an Error.
class QuietXmlErrors {
public:
    // The handler and context in place are saved before being replaced, and the destructor puts
    // both back. Copying is forbidden below because each copy would restore them again, perhaps
    // after someone else had set their own.
    QuietXmlErrors() : handler_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, &ignoreXmlMessage);
    }
    ~QuietXmlErrors() { xmlSetGenericErrorFunc(context_, handler_); }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    xmlGenericErrorFunc handler_;
    void* context_;
};

// Walks a tree parsed by libxml2 and builds the matching Value. readValue picks the reading by
// element name and calls itself through readArray and readDictionary for nested values; the first
// error is passed straight up and ends the walk.
class PlistReader {
public:
    // The top-level value is read at depth 1, and each array or dictionary reads its children one
    // deeper. The limit is tested on entry, before any recursion can go further.
    Result<Value> readValue(xmlNode* node, int depth) {
        if (depth > kPlistMaxDepth) {
            return plistReadError("nested too deeply");
        }
        const std::string_view name = reinterpret_cast<const char*>(node->name);
        if (name == "dict") {
            return readDictionary(node, depth);
        }
        if (name == "array") {
            return readArray(node, depth);
        }
        if (name == "true" || name == "false") {
            // Blank text and comments inside are tolerated, so "<true> </true>" reads as true,
            // while any other text or a child element is an error.
            if (firstElement(node) != nullptr || !textOnly(node)) {
                return plistReadError("<" + std::string(name) + "/> has content");
            }
            return Value(name == "true");
        }
        std::string text;
        // The text is gathered before the remaining names are compared. An unknown element with
        // children is therefore reported as holding markup, not as unknown.
        if (!collectText(node, text)) {
            return plistReadError("<" + std::string(name) + "> holds markup");
        }
        if (name == "string") {
            // A string keeps its blanks and line breaks exactly. The integer, real and date
            // parsers trim the text themselves.
            return Value(std::move(text));
        }
        if (name == "integer") {
            if (auto v = parseInteger(text)) {
                return *v;
            }
            return plistReadError("bad integer \"" + text + "\"");
        }
        if (name == "real") {
            if (auto v = parseReal(text)) {
                return *v;
            }
            return plistReadError("bad real \"" + text + "\"");
        }
        if (name == "date") {
            if (auto v = parseDate(text)) {
                return Value(*v);
            }
            return plistReadError("bad date \"" + text + "\"");
        }
        if (name == "data") {
            if (auto v = dataWithBase64EncodedString(text)) {
                return Value(std::move(*v));
            }
            return plistReadError("bad base64 data");
        }
        return plistReadError("unknown element <" + std::string(name) + ">");
    }

    // The only element child of `node`, checking that nothing but blank text
    // and comments surround it.
    static Result<xmlNode*> soleElement(xmlNode* node) {
        xmlNode* found = nullptr;
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                if (found) {
                    return plistReadError("more than one top-level value");
                }
                found = child;
            } else if (!isIgnorable(child)) {
                return plistReadError("unexpected content in <plist>");
            }
        }
        // Reached by "<plist/>" and by a <plist> holding only blanks and comments. A property list
        // must hold exactly one value.
        if (!found) {
            return plistReadError("empty property list");
        }
        return found;
    }

private:
    static bool isIgnorable(xmlNode* node) {
        switch (node->type) {
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                return true;
            case XML_TEXT_NODE:
                // Indentation between elements arrives as text nodes, so blank ones must pass or
                // no indented document could be read.
                return node->content == nullptr ||
                       isBlank(reinterpret_cast<const char*>(node->content));
            default:
                return false;
        }
    }

    static xmlNode* firstElement(xmlNode* node) {
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                return child;
            }
        }
        return nullptr;
    }

    static bool textOnly(xmlNode* node) {
        for (xmlNode* child = node->children; child; child = child->next) {
            if (!isIgnorable(child)) {
                return false;
            }
        }
        return true;
    }

    // Text and CDATA children only; an element or an unexpanded entity
    // reference makes the value corrupt.
    static bool collectText(xmlNode* node, std::string& out) {
        for (xmlNode* child = node->children; child; child = child->next) {
            switch (child->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    // Pieces on either side of a comment are joined: "a<!-- x -->b" gives "ab".
                    if (child->content) {
                        out += reinterpret_cast<const char*>(child->content);
                    }
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE:
                    break;
                default:
                    return false;
            }
        }
        return true;
    }

    Result<Value> readArray(xmlNode* node, int depth) {
        Value::Array items;
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                if (!isIgnorable(child)) {
                    return plistReadError("text inside <array>");
                }
                continue;
            }
            // One bad item fails the whole array: the error is returned as it is, and the items
            // read so far are dropped.
            Result<Value> item = readValue(child, depth + 1);
            if (!item) {
                return item;
            }
            items.push_back(std::move(item).value());
        }
        return Value(std::move(items));
    }

    Result<Value> readDictionary(xmlNode* node, int depth) {
        Value::Dictionary entries;
        // Doubles as the state of the loop: while empty, the next element must be a <key>; while
        // set, the next element is that key's value.
        std::optional<std::string> key;
        for (xmlNode* child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) {
                if (!isIgnorable(child)) {
                    return plistReadError("text inside <dict>");
                }
                continue;
            }
            const std::string_view name = reinterpret_cast<const char*>(child->name);
            if (!key) {
                if (name != "key") {
                    return plistReadError("<dict> value without <key>");
                }
                std::string text;
                if (!collectText(child, text)) {
                    return plistReadError("<key> holds markup");
                }
                key = std::move(text);
                continue;
            }
            if (name == "key") {
                return plistReadError("<key> without a value");
            }
            Result<Value> value = readValue(child, depth + 1);
            if (!value) {
                return value;
            }
            // When a key is repeated, the last value wins. PlainFormReader does the same, and
            // must, for both to give equal results.
            entries.insert_or_assign(std::move(*key), std::move(value).value());
            // Moving the string out leaves the optional set, so without this reset the next <key>
            // would be taken for a value.
            key.reset();
        }
        // A key still waiting at the end means the dictionary stopped halfway through a pair.
        if (key) {
            return plistReadError("<key> without a value");
        }
        return Value(std::move(entries));
    }
};

// MARK: Reading the plain form

// Larger texts go to the XML parser, whose own limits (text and name
// lengths) then apply as they always have.
constexpr size_t kPlainFormMaxBytes = 1 << 20;
// The XML parser refuses documents nested deeper than 256 elements; the
// plain reader leaves anything near that to it.
constexpr int kPlainFormMaxDepth = 200;

// Carriage return is left out because isPlainText has already turned away any text with one.
bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The character range of XML 1.0. NUL and most other control characters, the surrogates, U+FFFE
// and U+FFFF fall outside it.
bool isXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Well-formed UTF-8 of characters XML allows, without carriage returns (the
// parser folds them into line feeds; such texts take the full path).
bool isPlainText(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n') {
                return false;
            }
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop reads its
        // following bytes.
        if (i + length > s.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by sequence length, this turns away characters written with more bytes than they
        // need: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach. isXmlChar then
        // rules out surrogates and values past 0x10FFFF.
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || !isXmlChar(cp)) {
            return false;
        }
        i += length;
    }
    return true;
}

// A recursive descent over the plain form, making the values as it goes.
// Every method answers false (or nothing) as soon as the text leaves the
// form or the document is not a property list: the caller then reads it
// again with the XML parser, so this reader never has to explain a failure
// and must only ever accept what the parser reads to the same value.
class PlainFormReader {
public:
    // Only a view of the text is kept, so the text must outlive the reader. One reader serves one
    // document, as `pos_` is never reset.
    explicit PlainFormReader(std::string_view text) : s_(text) {}

    std::optional<Value> read() {
        // Order matters: a declaration is legal only at the very start, ahead of any blank or
        // comment.
        if (!declaration() || !misc(true)) {
            return std::nullopt;
        }
        if (!at('<')) {
            return std::nullopt;
        }
        std::optional<Value> value;
        const size_t rootStart = pos_;
        std::string_view rootName;
        if (!peekName(rootName)) {
            return std::nullopt;
        }
        // peekName has already moved past the name, and plistElement carries on from there.
        // element() wants to start at the '<', hence the step back for a root without <plist>.
        if (rootName == "plist") {
            value = plistElement();
        } else {
            pos_ = rootStart;
            value = element(1);
        }
        // The document must be used up to its last byte. Text or a second element after the root
        // leaves `pos_` short of the end and sends the text to the XML parser.
        if (!value || !misc(false) || pos_ != s_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    // `pos_` never passes the end of the text, so the subtraction can't wrap.
    bool startsWith(std::string_view t) const {
        return s_.size() - pos_ >= t.size() && s_.compare(pos_, t.size(), t) == 0;
    }

    bool skipSpace() {
        const size_t start = pos_;
        while (pos_ < s_.size() && isXmlSpace(s_[pos_])) {
            ++pos_;
        }
        return pos_ != start;
    }

    bool name(std::string_view& out) {
        const size_t start = pos_;
        if (pos_ >= s_.size() || !isNameStart(s_[pos_])) {
            return false;
        }
        while (pos_ < s_.size() && isNameChar(s_[pos_])) {
            ++pos_;
        }
        out = s_.substr(start, pos_ - start);
        // Prefixed and non-ASCII names (namespaces) are the parser's.
        return pos_ < s_.size() && s_[pos_] != ':' && static_cast<unsigned char>(s_[pos_]) < 0x80;
    }

    // The name of the element starting at `pos_` ('<'), leaving `pos_` after it.
    bool peekName(std::string_view& out) {
        ++pos_;
        return name(out);
    }

    bool quoted(std::string_view& out) {
        if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
            return false;
        }
        // Ends at the next quote of the same kind, so the other kind may appear inside. The result
        // is the raw text with references left as they are.
        const char quote = s_[pos_++];
        const size_t end = s_.find(quote, pos_);
        if (end == std::string_view::npos) {
            return false;
        }
        out = s_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

    bool equals() {
        skipSpace();
        if (!at('=')) {
            return false;
        }
        ++pos_;
        skipSpace();
        return true;
    }

    // `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>`, the last two
    // optional; no declaration at all is fine too.
    bool declaration() {
        // With no declaration, the answer is true unless some other processing instruction opens
        // the text. "<?xml-stylesheet" lands here too, since its sixth character is not a blank.
        if (!startsWith("<?xml") || s_.size() < 6 || !isXmlSpace(s_[5])) {
            return !startsWith("<?");
        }
        pos_ = 5;
        std::string_view attribute, value;
        bool first = true;
        // Keeps the attributes in their fixed order: 1 after version, 2 after encoding, 3 after
        // standalone. An attribute out of order or given twice finds no matching branch and fails.
        int stage = 0;
        while (true) {
            const bool spaced = skipSpace();
            if (startsWith("?>")) {
                pos_ += 2;
                // False when no attribute came before the "?>", since version is required.
                return !first;
            }
            if (!spaced || !name(attribute) || !equals() || !quoted(value)) {
                return false;
            }
            if (first) {
                if (attribute != "version" || value != "1.0") {
                    return false;
                }
                first = false;
                stage = 1;
            } else if (attribute == "encoding" && stage == 1) {
                // Setting bit 0x20 folds ASCII capitals to small letters, so "UTF-8" and "utf-8"
                // both match. Any other encoding is left to the XML parser, because this reader
                // takes the bytes as UTF-8.
                if (value.size() != 5 || (value[0] | 0x20) != 'u' || (value[1] | 0x20) != 't' ||
                    (value[2] | 0x20) != 'f' || value[3] != '-' || value[4] != '8') {
                    return false;
                }
                stage = 2;
            } else if (attribute == "standalone" && stage >= 1 && stage < 3) {
                if (value != "yes" && value != "no") {
                    return false;
                }
                stage = 3;
            } else {
                return false;
            }
        }
    }

    bool comment() {
        pos_ += 4;
        // XML forbids "--" inside a comment, so the first one found must be the end. "<!-- a -- b
        // -->" is refused rather than searched further.
        const size_t end = s_.find("--", pos_);
        if (end == std::string_view::npos || end + 2 >= s_.size() || s_[end + 2] != '>') {
            return false;
        }
        pos_ = end + 3;
        return true;
    }

    static bool isPublicIdChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(" \n-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
    }

    // `<!DOCTYPE name>`, `<!DOCTYPE name SYSTEM "uri">` or
    // `<!DOCTYPE name PUBLIC "id" "uri">`; an internal subset is the parser's.
    bool doctype() {
        pos_ += 9;
        std::string_view docName, literal;
        if (!skipSpace() || !name(docName)) {
            return false;
        }
        const bool spaced = skipSpace();
        if (spaced && (startsWith("SYSTEM") || startsWith("PUBLIC"))) {
            const bool isPublic = startsWith("PUBLIC");
            pos_ += 6;
            if (!skipSpace()) {
                return false;
            }
            if (isPublic) {
                // The public identifier has a limited character set and is checked; the URI that
                // follows may hold anything but its own quote. Both are then dropped, and nothing
                // is loaded.
                if (!quoted(literal)) {
                    return false;
                }
                for (char c : literal) {
                    if (!isPublicIdChar(c)) {
                        return false;
                    }
                }
                if (!skipSpace()) {
                    return false;
                }
            }
            if (!quoted(literal)) {
                return false;
            }
            skipSpace();
        }
        // The '[' that opens an internal subset is caught here, as it isn't the '>' expected.
        if (!at('>')) {
            return false;
        }
        ++pos_;
        return true;
    }

    // Blank space and comments around the root element, and before it at
    // most one DOCTYPE.
    bool misc(bool prolog) {
        bool doctypeSeen = false;
        while (true) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment()) {
                    return false;
                }
            } else if (prolog && !doctypeSeen && startsWith("<!DOCTYPE")) {
                if (!doctype()) {
                    return false;
                }
                doctypeSeen = true;
            } else if (startsWith("<?") || startsWith("<!")) {
                return false;
            } else {
                // True only says that the blanks and comments are over. Whether the root, the end
                // of the text or something stray follows is for read() to check.
                return true;
            }
        }
    }

    // After an element's name: its attributes (read and dropped, as the
    // property list has no use for them) up to '>' or "/>". `empty` tells
    // which.
    bool attributes(bool& empty) {
        // Names are remembered only to catch repeats, which are not well-formed. An element with a
        // fifth attribute goes to the XML parser instead of needing a growing list.
        std::string_view seen[4];
        size_t count = 0;
        while (true) {
            const bool spaced = skipSpace();
            if (at('>')) {
                ++pos_;
                empty = false;
                return true;
            }
            if (startsWith("/>")) {
                pos_ += 2;
                empty = true;
                return true;
            }
            std::string_view attribute, value;
            if (!spaced || !name(attribute) || attribute.starts_with("xmlns") || !equals() ||
                !quoted(value) || count == std::size(seen)) {
                return false;
            }
            // A '<' is illegal in an attribute value, and a '&' would start a reference that has
            // to be checked, so either one ends the plain reading.
            if (value.find_first_of("<&") != std::string_view::npos) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                if (seen[i] == attribute) {
                    return false;
                }
            }
            seen[count++] = attribute;
        }
    }

    // Character data up to the next '<', references replaced, appended to `out`.
    bool text(std::string& out) {
        // find gives npos when no '<' follows; min then makes the run reach to the end of the
        // text.
        const size_t end = std::min(s_.find('<', pos_), s_.size());
        std::string_view run = s_.substr(pos_, end - pos_);
        // XML doesn't allow this sequence in ordinary character data; it may only close a CDATA
        // section.
        if (run.find("]]>") != std::string_view::npos) {
            return false;
        }
        pos_ = end;
        while (!run.empty()) {
            const size_t amp = run.find('&');
            // Without an ampersand `amp` is npos and the whole rest is appended. For "a&lt;b" the
            // first round adds "a" and then '<', and the second adds "b".
            out.append(run.substr(0, amp));
            if (amp == std::string_view::npos) {
                break;
            }
            run.remove_prefix(amp + 1);
            const size_t semi = run.find(';');
            if (semi == std::string_view::npos) {
                return false;
            }
            const std::string_view ref = run.substr(0, semi);
            run.remove_prefix(semi + 1);
            // A replacement goes straight to `out` and is never scanned again, so "&amp;lt;" gives
            // the text "&lt;" and not '<'.
            if (ref == "amp") {
                out += '&';
            } else if (ref == "lt") {
                out += '<';
            } else if (ref == "gt") {
                out += '>';
            } else if (ref == "quot") {
                out += '"';
            } else if (ref == "apos") {
                out += '\'';
            } else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                // Both "&#65;" and "&#x41;" give 'A'. Longer digit strings, which could only be
                // padded with zeros or out of range, are left to the XML parser.
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                uint32_t cp = 0;
                if (digits.empty() || digits.size() > 8) {
                    return false;
                }
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp,
                                                 hex ? 16 : 10);
                // Numbers too large for 32 bits, stray characters and code points outside XML's
                // range, such as "&#0;", are refused. "&#13;" passes, and is how a carriage return
                // gets into a plain-form text.
                if (ec != std::errc() || end != digits.data() + digits.size() || !isXmlChar(cp)) {
                    return false;
                }
                UnicodeString::appendUtf8(out, cp);
            } else {
                return false;
            }
        }
        return true;
    }

    // The content of the element `tag` up to its end tag: text goes to
    // `onText`, each child element (at '<') to `onElement`, which reads it.
    template <class OnText, class OnElement>
    bool content(std::string_view tag, OnText&& onText, OnElement&& onElement) {
        // Each round must move `pos_` forward or return. `onText` does so because it is called
        // only when the next character isn't '<'; `onElement` has to read its element through to
        // the end tag.
        while (pos_ < s_.size()) {
            if (s_[pos_] != '<') {
                if (!onText()) {
                    return false;
                }
                continue;
            }
            if (startsWith("</")) {
                pos_ += 2;
                std::string_view closing;
                // The closing name must equal the opening one, which is how wrongly nested
                // elements are noticed.
                if (!name(closing) || closing != tag) {
                    return false;
                }
                skipSpace();
                if (!at('>')) {
                    return false;
                }
                ++pos_;
                return true;
            }
            if (startsWith("<!--")) {
                if (!comment()) {
                    return false;
                }
                continue;
            }
            if (startsWith("<!") || startsWith("<?")) {
                return false;
            }
            if (!onElement()) {
                return false;
            }
        }
        // The text ran out before the end tag came.
        return false;
    }

    // Text-only content (comments allowed), as scalars and keys hold.
    bool textContent(std::string_view tag, bool empty, std::string& out) {
        // For "<string/>" `out` stays empty, which is a valid string. "<integer/>" gets equally
        // far and then fails in parseInteger.
        if (empty) {
            return true;
        }
        return content(
            tag, [&] { return text(out); }, [] { return false; });
    }

    // Content of blank text and elements, each element read by `onElement`.
    template <class OnElement>
    bool elementContent(std::string_view tag, bool empty, OnElement&& onElement) {
        if (empty) {
            return true;
        }
        return content(
            tag,
            [&] {
                // The buffer belongs to the reader so that its memory is reused for each gap
                // between elements. Nested containers may share it, since each gap is judged
                // before the next child is read.
                scratch_.clear();
                return text(scratch_) && isBlank(scratch_);
            },
            onElement);
    }

    std::optional<Value> plistElement() {
        bool empty;
        if (!attributes(empty)) {
            return std::nullopt;
        }
        std::optional<Value> value;
        const bool ok = elementContent("plist", empty, [&] {
            // A second value ends the plain reading; the XML parser's path then reports the error.
            if (value) {
                return false;
            }
            // Here <plist> counts as level 1 and its value as level 2, while the XML path starts
            // its own count at the value.
            value = element(2);
            return value.has_value();
        });
        if (!ok || !value) {
            return std::nullopt;
        }
        return value;
    }

    // The element starting at `pos_` ('<').
    std::optional<Value> element(int depth) {
        if (depth > kPlainFormMaxDepth) {
            return std::nullopt;
        }
        std::string_view tag;
        bool empty;
        if (!peekName(tag) || !attributes(empty)) {
            return std::nullopt;
        }
        if (tag == "dict") {
            Value::Dictionary entries;
            std::optional<std::string> key;
            const bool ok = elementContent(tag, empty, [&] {
                // Works like the loop in PlistReader::readDictionary: `key` is empty while a <key>
                // is due and set while its value is due.
                if (!key) {
                    std::string_view keyTag;
                    bool keyEmpty;
                    if (!peekName(keyTag) || keyTag != "key" || !attributes(keyEmpty)) {
                        return false;
                    }
                    key.emplace();
                    return textContent(keyTag, keyEmpty, *key);
                }
                // A second <key> in place of the value also lands here and is refused as an
                // unknown tag at the end of element().
                std::optional<Value> value = element(depth + 1);
                if (!value) {
                    return false;
                }
                entries.insert_or_assign(std::move(*key), std::move(*value));
                key.reset();
                return true;
            });
            // Two keys are never pending at once, so one left over means that the last pair has no
            // value.
            if (!ok || key) {
                return std::nullopt;
            }
            return Value(std::move(entries));
        }
        if (tag == "array") {
            Value::Array items;
            const bool ok = elementContent(tag, empty, [&] {
                std::optional<Value> item = element(depth + 1);
                if (!item) {
                    return false;
                }
                items.push_back(std::move(*item));
                return true;
            });
            if (!ok) {
                return std::nullopt;
            }
            return Value(std::move(items));
        }
        if (tag == "true" || tag == "false") {
            if (!elementContent(tag, empty, [] { return false; })) {
                return std::nullopt;
            }
            return Value(tag == "true");
        }
        // Unknown tags come this way too: their text is read, matches none of the names below and
        // ends in nullopt.
        std::string body;
        if (!textContent(tag, empty, body)) {
            return std::nullopt;
        }
        if (tag == "string") {
            return Value(std::move(body));
        }
        // The number and date parsers are the ones PlistReader uses, so a change to what they
        // accept or return reaches both paths alike.
        if (tag == "integer") {
            return parseInteger(body);
        }
        if (tag == "real") {
            return parseReal(body);
        }
        if (tag == "date") {
            if (auto date = parseDate(body)) {
                return Value(*date);
            }
            return std::nullopt;
        }
        if (tag == "data") {
            if (auto bytes = dataWithBase64EncodedString(body)) {
                return Value(std::move(*bytes));
            }
        }
        return std::nullopt;
    }

    // `s_` is the whole document and `pos_` the next byte to read. Once parsing has begun, `pos_`
    // moves back only in read(), to the start of a root that isn't <plist>.
    std::string_view s_;
    size_t pos_ = 0;
    std::string scratch_;
};

// MARK: Writing

// Value's static array()/dictionary() makers take a defaulted argument, so a
// plain `v.array()` is ambiguous; name the accessor explicitly.
const Value::Array* arrayOf(const Value& v) {
    constexpr auto accessor = static_cast<const Value::Array* (Value::*)() const>(&Value::array);
    return (v.*accessor)();
}

const Value::Dictionary* dictionaryOf(const Value& v) {
    constexpr auto accessor =
        static_cast<const Value::Dictionary* (Value::*)() const>(&Value::dictionary);
    return (v.*accessor)();
}

// Text content: the XML-special characters escaped, a carriage return kept
// as a reference (a parser would fold it into a line feed). Characters XML
// cannot carry and broken UTF-8 are refused rather than written unreadable.
bool appendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                // Escaping this one as well keeps "]]>" out of the written text, where neither XML
                // nor PlainFormReader::text allows it.
                case '>':
                    out += "&gt;";
                    break;
                case '\r':
                    out += "&#13;";
                    break;
                case '\t':
                case '\n':
                    out += static_cast<char>(c);
                    break;
                default:
                    // Tab and line feed have their own cases above, so what remains below 0x20 are
                    // control characters that XML 1.0 cannot hold even as references.
                    if (c < 0x20) {
                        return false;
                    }
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The decoded number is needed only for this test: overlong forms, surrogates, values
        // beyond Unicode and the two noncharacters XML excludes. The original bytes are what gets
        // copied.
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp == 0xFFFE || cp == 0xFFFF) {
            return false;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return true;
}

// Gathers the document in `out_`, one line or element at a time. `depth` is both the nesting level
// and the number of tabs, with the top-level value at 0. After a failure the buffer may hold an
// unfinished element, so its text must not be used then.
class PlistWriter {
public:
    Status write(const Value& value, int depth) {
        if (depth > kPlistMaxDepth) {
            return plistWriteError("nested too deeply");
        }
        switch (value.type()) {
            // A null is refused wherever it stands. One inside an array or dictionary fails the
            // whole write rather than being left out.
            case Value::Type::Null:
                return plistWriteError("null cannot be written to a property list");
            case Value::Type::Bool:
                line(depth, value.boolValue() ? "<true/>" : "<false/>");
                return {};
            case Value::Type::Integer:
                line(depth, "<integer>" + std::to_string(value.integerValue()) + "</integer>");
                return {};
            // Signed and unsigned values share one tag, and parseInteger chooses the type again by
            // size. An unsigned 5 therefore reads back as a signed integer.
            case Value::Type::Unsigned:
                line(depth, "<integer>" + std::to_string(value.unsignedValue()) + "</integer>");
                return {};
            case Value::Type::Real:
                line(depth, "<real>" + formatReal(value.doubleValue()) + "</real>");
                return {};
            case Value::Type::String:
                return element(depth, "string", *value.string());
            case Value::Type::Date: {
                // Gives nothing for times that aren't finite or whose year doesn't fit four
                // digits.
                std::optional<std::string> text = formatDate(*value.date());
                if (!text) {
                    return plistWriteError("date out of range");
                }
                line(depth, "<date>" + *text + "</date>");
                return {};
            }
            case Value::Type::Data:
                writeData(*value.data(), depth);
                return {};
            case Value::Type::Array:
                return writeArray(*arrayOf(value), depth);
            case Value::Type::Dictionary:
                return writeDictionary(*dictionaryOf(value), depth);
        }
        return plistWriteError("unknown value type");
    }

    std::string& text() { return out_; }

private:
    void indent(int depth) { out_.append(static_cast<size_t>(depth), '\t'); }

    void line(int depth, std::string_view text) {
        indent(depth);
        out_ += text;
        out_ += '\n';
    }

    // Used for strings and dictionary keys, the two places where free text is written and has to
    // be escaped. Text that can't be written leaves the opening tag behind in `out_`.
    Status element(int depth, std::string_view tag, std::string_view content) {
        indent(depth);
        out_ += '<';
        out_ += tag;
        out_ += '>';
        if (!appendEscaped(out_, content)) {
            return plistWriteError("text XML cannot hold in <" + std::string(tag) + ">");
        }
        out_ += "</";
        out_ += tag;
        out_ += ">\n";
        return {};
    }

    // Base64 in lines at the element's own indentation; the line gets
    // shorter as the indentation (counted 8 columns a tab) grows.
    void writeData(const Data& data, int depth) {
        line(depth, "<data>");
        const std::string encoded = base64EncodedString(data);
        // 76 characters at depth 0, 68 at depth 1, and 12 from depth 8 on, where the cap keeps the
        // width from reaching zero. Every width is a multiple of 4, so no line splits a base64
        // group.
        const size_t width = static_cast<size_t>(76 - 8 * std::min(depth, 8));
        for (size_t pos = 0; pos < encoded.size(); pos += width) {
            line(depth, std::string_view(encoded).substr(pos, width));
        }
        line(depth, "</data>");
    }

    Status writeArray(const Value::Array& items, int depth) {
        if (items.empty()) {
            line(depth, "<array/>");
            return {};
        }
        line(depth, "<array>");
        for (const Value& item : items) {
            // The error leaves the open <array> unclosed, which does no harm because
            // PropertyList::write then drops the whole text.
            if (Status s = write(item, depth + 1); !s) {
                return s;
            }
        }
        line(depth, "</array>");
        return {};
    }

    Status writeDictionary(const Value::Dictionary& entries, int depth) {
        if (entries.empty()) {
            line(depth, "<dict/>");
            return {};
        }
        line(depth, "<dict>");
        // std::map keeps the keys sorted, which the format's readers expect
        // and which keeps files stable between writes.
        for (const auto& [key, value] : entries) {
            // A key and its value are written as siblings at the same depth. Keys go through the
            // same escaping as strings, so a key XML can't hold fails the write.
            if (Status s = element(depth + 1, "key", key); !s) {
                return s;
            }
            if (Status s = write(value, depth + 1); !s) {
                return s;
            }
        }
        line(depth, "</dict>");
        return {};
    }

    std::string out_;
};

}  // namespace

std::optional<Value> plist::readPlainForm(std::string_view text) {
    // The checks run from cheap to costly: the size is tested before isPlainText goes through
    // every byte. The parser itself relies on that scan and doesn't check the encoding again.
    if (text.empty() || text.size() > kPlainFormMaxBytes || !isPlainText(text)) {
        return std::nullopt;
    }
    return PlainFormReader(text).read();
}

Result<Value> PropertyList::read(const Data& data) {
    // Looks at the bytes in place without copying them. No value here means only that the plain
    // reader gave up, not that the document is bad.
    if (std::optional<Value> value = plist::readPlainForm(
            std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()))) {
        return std::move(*value);
    }
    return plist::readWithXmlParser(data);
}

Result<Value> plist::readWithXmlParser(const Data& data) {
    if (data.empty()) {
        return plistReadError("no data");
    }
    // xmlReadMemory takes the length as an int, so a larger size would be changed by the cast
    // below.
    if (data.length() > static_cast<size_t>(INT_MAX)) {
        return plistReadError("too large");
    }
    // libxml2's global setup must be done before threads parse side by side; call_once makes later
    // callers wait until it is finished.
    std::call_once(gXmlInitOnce, [] { xmlInitParser(); });
    // Made before the parse and alive until the function returns, so reports from reading the
    // document are silenced throughout.
    QuietXmlErrors quiet;
    // No network, no DTD loading, no entity substitution: a property list
    // needs none of them, and each is a way for input to reach elsewhere.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    // "plist.xml" is only a name for messages and no such file is opened. With no encoding passed,
    // the parser works it out from the document itself, so UTF-16 input can be read on this path.
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(data.bytes()),
                                static_cast<int>(data.length()), "plist.xml", nullptr, options);
    if (!doc) {
        // May be null, hence the fallback text. Trimming takes off the line break that libxml2
        // puts at the end of its messages.
        const xmlError* error = xmlGetLastError();
        return plistReadError(error && error->message ? std::string(trimmed(error->message))
                                                      : "not well-formed XML");
    }
    // Frees the tree on every return below. The nodes in `root` and `top` belong to it and are
    // valid only while it lives.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owner(doc, &xmlFreeDoc);
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) {
        return plistReadError("no root element");
    }
    PlistReader reader;
    // A bare value without the <plist> wrapper is accepted as well, as it is in
    // PlainFormReader::read.
    if (std::string_view(reinterpret_cast<const char*>(root->name)) != "plist") {
        return reader.readValue(root, 1);
    }
    Result<xmlNode*> top = PlistReader::soleElement(root);
    if (!top) {
        return top.error();
    }
    return reader.readValue(*top, 1);
}

Result<Value> PropertyList::readFile(const std::filesystem::path& path) {
    Result<Data> contents = FileManager::defaultManager().contentsOfFile(path);
    // A file that can't be read keeps the file manager's own error, so callers can tell it from a
    // file with bad content.
    if (!contents) {
        return contents.error();
    }
    return read(*contents);
}

Result<Data> PropertyList::write(const Value& value) {
    PlistWriter writer;
    writer.text() = kPlistHeader;
    // The value starts at depth 0, level with the <plist> tag, so it gets no indentation of its
    // own.
    if (Status s = writer.write(value, 0); !s) {
        return s.error();
    }
    // Added only after the whole value succeeded; on failure only the error is returned and the
    // partial text goes away with the writer.
    writer.text() += kPlistFooter;
    return Data::fromString(writer.text());
}

Status PropertyList::writeFile(const Value& value, const std::filesystem::path& path) {
    // The whole document is built in memory first. If a value can't be written, the function
    // returns before the file manager is called, so a file already at `path` stays as it was.
    Result<Data> data = write(value);
    if (!data) {
        return data.error();
    }
    return FileManager::defaultManager().writeAtomically(path, *data);
}

}  // namespace fnd
