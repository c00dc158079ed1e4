/*
 * Measures, searches, slices and maps UTF-8 text in UTF-16 units, with ICU doing the Unicode work.
 * Operations such as length, substring, find and replacing first try an ASCII path, where a byte
 * offset is also a unit offset; otherwise they convert to an ICU string, work on its units and
 * convert the result back. Ranges are clamped to the text before they are narrowed to ICU's 32-bit
 * indexes. A per-thread counter adds up the bytes read on either route, while validation and code
 * point decoding walk the UTF-8 directly and leave it alone. No other state is kept between calls,
 * so they need no particular order.
 */
#include "platform/foundation/UnicodeString.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {

namespace {

// One counter per thread, so adding to it needs no lock. Nothing here resets it: the cost of a
// piece of work is the difference between two readings.
thread_local uint64_t unicodeConvertedBytes = 0;

// Every conversion of the operations goes through here, to be counted.
icu::UnicodeString countedToUnicode(std::string_view text) {
    unicodeConvertedBytes += text.size();
    return icu_bridge::toUnicode(text);
}

// Whether every byte is ASCII: then each byte is one UTF-16 unit and one code point, and the
// operations below need no conversion. ASCII text is counted as read, as a conversion would be.
bool readAscii(std::string_view text) {
    if (!UnicodeString::isAscii(text)) {
        return false;
    }
    // Reached only for ASCII text. On false nothing is added here, because the conversion the
    // caller falls back to counts the bytes itself.
    unicodeConvertedBytes += text.size();
    return true;
}

// Whether a locale's case mapping of ASCII letters is the plain one: only Turkish and Azeri map
// "i" and "I" otherwise.
bool plainAsciiCase(std::string_view localeIdentifier) {
    // The language is what stands before the first separator: "tr_TR" gives "tr". With no
    // separator the whole identifier is taken, and an empty one matches neither language, so it
    // counts as plain.
    const std::string_view language =
        localeIdentifier.substr(0, localeIdentifier.find_first_of("_-@."));
    const auto is = [language](const char* name) {
        // The size test comes first so that both index reads stay inside the view. Letter case is
        // ignored, so "TR" is Turkish too.
        return language.size() == 2 &&
               std::tolower(static_cast<unsigned char>(language[0])) == name[0] &&
               std::tolower(static_cast<unsigned char>(language[1])) == name[1];
    };
    return !is("tr") && !is("az");
}

// Cuts a range to a text of `length` units. The count is compared with what is left after the
// location, not by adding location and length, which could overflow. For a length of 3, {2, 10}
// becomes {2, 1} and {5, 4} becomes {3, 0}.
Range clamp(Range range, uint64_t length) {
    uint64_t location = std::min(range.location, length);
    uint64_t count = std::min(range.length, length - location);
    return {location, count};
}

}  // namespace

// Eight bytes at a time (a short text, as fields and labels mostly hold, in two or three reads
// instead of a loop's set-up and tail): the last eight overlap the ones before, and a text under
// eight bytes is read in two overlapping halves.
bool UnicodeString::isAscii(std::string_view text) {
    const char* const at = text.data();
    const size_t size = text.size();
    // The top bit of each of the eight bytes, which is clear in ASCII and set in every byte of a
    // multi-byte UTF-8 sequence.
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const auto word = [](const char* from) {
        uint64_t value;
        // memcpy allows a read from any address, where a cast to uint64_t* would need alignment.
        std::memcpy(&value, from, 8);
        return value;
    };
    if (size >= 8) {
        uint64_t bits = word(at + size - 8);
        // Stops before the block already read at the end. For 20 bytes it reads 0-7 and 8-15, and
        // the tail read covers 12-19; for exactly 8 it does not run.
        for (size_t from = 0; from + 8 < size; from += 8) bits |= word(from + at);
        return (bits & kHighBits) == 0;
    }
    if (size >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, at, 4);
        std::memcpy(&last, at + size - 4, 4);
        return ((first | last) & 0x80808080u) == 0;
    }
    // Zero to three bytes remain here. Empty text leaves the bits at zero and so counts as ASCII.
    unsigned bits = 0;
    for (size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(at[i]);
    return bits < 0x80;
}

std::u16string UnicodeString::utf16(std::string_view text) {
    icu::UnicodeString u = countedToUnicode(text);
    // The length is passed because ICU's buffer need not end in a null, and the text may itself
    // contain nulls.
    return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), size_t(u.length()));
}

std::string UnicodeString::utf8(std::u16string_view text) {
    icu::UnicodeString u(reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()));
    // Lone surrogates become U+FFFD in toUTF8String.
    return icu_bridge::toUtf8(u);
}

// The lead byte tells the sequence length and the following bytes carry six bits each: U+20AC
// becomes E2 82 AC. The value is not checked, so a surrogate or a number above U+10FFFF would be
// encoded as it stands.
void UnicodeString::appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool UnicodeString::isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    int32_t length = int32_t(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // Moves i past the sequence and sets c negative if it is ill-formed. The length bounds the
        // read, so a sequence cut off at the end fails as well.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

uint64_t UnicodeString::length(std::string_view text) {
    if (readAscii(text)) {
        return text.size();
    }
    return uint64_t(countedToUnicode(text).length());
}

std::string UnicodeString::substring(std::string_view text, Range range) {
    if (readAscii(text)) {
        const Range r = clamp(range, text.size());
        return std::string(text.substr(r.location, r.length));
    }
    icu::UnicodeString u = countedToUnicode(text);
    Range r = clamp(range, uint64_t(u.length()));
    // The clamped values fit int32_t because ICU's own length does.
    return icu_bridge::toUtf8(icu::UnicodeString(u, int32_t(r.location), int32_t(r.length)));
}

std::string UnicodeString::prefix(std::string_view text, uint64_t length) {
    return substring(text, {0, length});
}

std::string UnicodeString::suffixFrom(std::string_view text, uint64_t location) {
    // The not-found marker serves as a length beyond any text, and the clamping in substring cuts
    // it to the rest.
    return substring(text, {location, Range::kNotFound});
}

Range UnicodeString::find(std::string_view text, std::string_view needle, uint64_t from) {
    if (needle.empty()) {
        return {};
    }
    // Both must be ASCII for a byte position to be the answer; otherwise both are compared as
    // UTF-16.
    if (readAscii(text) && readAscii(needle)) {
        if (from > text.size()) {
            return {};
        }
        const auto at = text.find(needle, from);
        return at == std::string_view::npos ? Range{} : Range{at, needle.size()};
    }
    icu::UnicodeString u = countedToUnicode(text);
    // Tested before the cast below, which could turn a large `from` into a valid or negative
    // index.
    if (from > uint64_t(u.length())) {
        return {};
    }
    icu::UnicodeString n = countedToUnicode(needle);
    int32_t at = u.indexOf(n, int32_t(from));
    if (at < 0) {
        return {};
    }
    return {uint64_t(at), uint64_t(n.length())};
}

std::string UnicodeString::replacing(std::string_view text, Range range,
                                     std::string_view replacement) {
    if (readAscii(text) && readAscii(replacement)) {
        const Range r = clamp(range, text.size());
        std::string out;
        // The range is already clamped, so the subtraction cannot wrap and the size is exact.
        out.reserve(text.size() - r.length + replacement.size());
        out.append(text.substr(0, r.location)).append(replacement).append(
            text.substr(r.location + r.length));
        return out;
    }
    icu::UnicodeString u = countedToUnicode(text);
    Range r = clamp(range, uint64_t(u.length()));
    u.replace(int32_t(r.location), int32_t(r.length), countedToUnicode(replacement));
    return icu_bridge::toUtf8(u);
}

Range UnicodeString::codePointRangeAt(std::string_view text, uint64_t index) {
    icu::UnicodeString u = countedToUnicode(text);
    if (index >= uint64_t(u.length())) {
        return {};
    }
    int32_t start = int32_t(index);
    // Steps back from the second half of a surrogate pair to its first. In "aé😀b", index 3 gives
    // start 2 and then end 4, so the range is {2, 2}; an unpaired surrogate stays a range of one
    // unit.
    U16_SET_CP_START(u.getBuffer(), 0, start);
    int32_t end = start;
    U16_FWD_1(u.getBuffer(), end, u.length());
    return {uint64_t(start), uint64_t(end - start)};
}

std::string UnicodeString::uppercase(std::string_view text, const std::string& localeIdentifier) {
    // Under Turkish or Azeri rules even ASCII text goes to ICU, since "i" becomes "İ", which is
    // not ASCII.
    if (readAscii(text) && plainAsciiCase(localeIdentifier)) {
        std::string out(text);
        for (char& ch : out) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        return out;
    }
    icu::UnicodeString u = countedToUnicode(text);
    return icu_bridge::toUtf8(u.toUpper(icu_bridge::localeNamed(localeIdentifier)));
}

std::string UnicodeString::lowercase(std::string_view text, const std::string& localeIdentifier) {
    if (readAscii(text) && plainAsciiCase(localeIdentifier)) {
        std::string out(text);
        for (char& ch : out) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        return out;
    }
    icu::UnicodeString u = countedToUnicode(text);
    return icu_bridge::toUtf8(u.toLower(icu_bridge::localeNamed(localeIdentifier)));
}

std::string UnicodeString::capitalized(std::string_view text, const std::string& localeIdentifier) {
    // There is no ASCII shortcut here, because the word boundaries come from ICU.
    icu::UnicodeString u = countedToUnicode(text);
    // A null break iterator makes ICU use its word iterator for the locale.
    return icu_bridge::toUtf8(u.toTitle(nullptr, icu_bridge::localeNamed(localeIdentifier)));
}

std::string UnicodeString::normalized(std::string_view text, NormalizationForm form) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns these shared instances, so they must not be deleted. Null also covers a form that
    // matches no case.
    const icu::Normalizer2* normalizer = nullptr;
    switch (form) {
        case NormalizationForm::C:
            normalizer = icu::Normalizer2::getNFCInstance(status);
            break;
        case NormalizationForm::D:
            normalizer = icu::Normalizer2::getNFDInstance(status);
            break;
        case NormalizationForm::KC:
            normalizer = icu::Normalizer2::getNFKCInstance(status);
            break;
        case NormalizationForm::KD:
            normalizer = icu::Normalizer2::getNFKDInstance(status);
            break;
    }
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::string(text);
    }
    icu::UnicodeString out = normalizer->normalize(countedToUnicode(text), status);
    // Failure is not reported: the caller gets the text back unnormalized, as above.
    return U_FAILURE(status) ? std::string(text) : icu_bridge::toUtf8(out);
}

uint64_t UnicodeString::convertedBytesOnThisThread() {
    return unicodeConvertedBytes;
}

std::u32string UnicodeString::codePoints(std::string_view text) {
    std::u32string points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 point = 0;
        U8_NEXT(bytes, offset, length, point);
        // An ill-formed sequence still yields an entry, so "a" followed by the byte FF gives two
        // code points.
        points.push_back(point < 0 ? char32_t(0xFFFD) : char32_t(point));
    }
    return points;
}

std::optional<int> UnicodeString::decimalDigitValue(char32_t codePoint) {
    const auto point = static_cast<UChar32>(codePoint);
    // The category decides first: U+0667 passes and gives 7, while superscript two and circled one
    // are numbers of another category and give none.
    if (u_charType(point) != U_DECIMAL_DIGIT_NUMBER) {
        return std::nullopt;
    }
    const int32_t value = u_charDigitValue(point);
    if (value < 0 || value > 9) {
        return std::nullopt;
    }
    return value;
}

}  // namespace fnd
