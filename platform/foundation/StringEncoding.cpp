/*
 * Converts text between UTF-8 and the platform's numbered encodings through ICU, and guesses the
 * encoding of unknown bytes. One table links the numbers to converter names, and strict converters
 * opened from it make unconvertible input fail instead of being replaced. Whole texts pass through
 * UTF-16 on the way and come out complete or not at all. StreamingDecoder takes the same route
 * part by part: it carries converter state and a split surrogate from call to call, so parts must
 * arrive in byte order, and it reports where a failure began. Detection tries byte-order marks,
 * UTF-8 validity, the pattern of zero bytes and lastly ICU's detector.
 */
#include "platform/foundation/StringEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>

namespace fnd {

namespace {

// The one table from the platform's encoding numbers to ICU converters.
// `decoder` reads a text, `encoder` writes one (Unicode and UTF32 read the
// byte order from a mark but are always written big-endian).
struct EncodingEntry {
    uint64_t encoding;
    const char* decoder;
    const char* encoder;
};

// Searched from the top by number and, in encodingOfICUName, by decoder name. An encoding without
// a row counts as unsupported throughout.
constexpr EncodingEntry kEncodings[] = {
    {StringEncoding::ASCII, "US-ASCII", "US-ASCII"},
    {StringEncoding::JapaneseEUC, "EUC-JP", "EUC-JP"},
    {StringEncoding::UTF8, "UTF-8", "UTF-8"},
    {StringEncoding::ISOLatin1, "ISO-8859-1", "ISO-8859-1"},
    {StringEncoding::ShiftJIS, "Shift_JIS", "Shift_JIS"},
    {StringEncoding::ISOLatin2, "ISO-8859-2", "ISO-8859-2"},
    {StringEncoding::Unicode, "UTF-16", "UTF-16BE"},
    {StringEncoding::WindowsCP1251, "windows-1251", "windows-1251"},
    {StringEncoding::WindowsCP1252, "windows-1252", "windows-1252"},
    {StringEncoding::WindowsCP1253, "windows-1253", "windows-1253"},
    {StringEncoding::WindowsCP1254, "windows-1254", "windows-1254"},
    {StringEncoding::WindowsCP1250, "windows-1250", "windows-1250"},
    {StringEncoding::ISO2022JP, "ISO-2022-JP", "ISO-2022-JP"},
    {StringEncoding::MacOSRoman, "macintosh", "macintosh"},
    {StringEncoding::UTF16BigEndian, "UTF-16BE", "UTF-16BE"},
    {StringEncoding::UTF16LittleEndian, "UTF-16LE", "UTF-16LE"},
    {StringEncoding::UTF32, "UTF-32", "UTF-32BE"},
    {StringEncoding::UTF32BigEndian, "UTF-32BE", "UTF-32BE"},
    {StringEncoding::UTF32LittleEndian, "UTF-32LE", "UTF-32LE"},
    {StringEncoding::DOSLatinUS, "IBM437", "IBM437"},
    {StringEncoding::DOSLatin1, "IBM850", "IBM850"},
    {StringEncoding::DOSLatin2, "IBM852", "IBM852"},
    {StringEncoding::DOSRussian, "IBM866", "IBM866"},
    {StringEncoding::ISOLatinCyrillic, "ISO-8859-5", "ISO-8859-5"},
    {StringEncoding::ISOLatinGreek, "ISO-8859-7", "ISO-8859-7"},
    {StringEncoding::ISOLatin5, "ISO-8859-9", "ISO-8859-9"},
    {StringEncoding::ISOLatin9, "ISO-8859-15", "ISO-8859-15"},
    {StringEncoding::WindowsHebrew, "windows-1255", "windows-1255"},
    {StringEncoding::WindowsArabic, "windows-1256", "windows-1256"},
    {StringEncoding::WindowsBalticRim, "windows-1257", "windows-1257"},
    {StringEncoding::WindowsVietnamese, "windows-1258", "windows-1258"},
    {StringEncoding::GBK, "GBK", "GBK"},
    {StringEncoding::GB18030, "GB18030", "GB18030"},
    {StringEncoding::EUCKR, "EUC-KR", "EUC-KR"},
    {StringEncoding::KOI8R, "KOI8-R", "KOI8-R"},
    {StringEncoding::Big5, "Big5", "Big5"},
    {StringEncoding::KOI8U, "KOI8-U", "KOI8-U"},
};

// Null means the number has no row; callers turn that into their own failure value.
const EncodingEntry* findEncoding(uint64_t encoding) {
    for (const auto& entry : kEncodings) {
        if (entry.encoding == encoding) {
            return &entry;
        }
    }
    return nullptr;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte sequence or character it cannot
// convert, instead of substituting a replacement.
Converter openStrictConverter(const char* name) {
    // ICU calls do nothing when handed a status that already holds a failure, so the two callback
    // calls below can share one check.
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

// Decides where a byte-order mark has a meaning: decoding drops it only for these encodings, and
// encoding writes it only for these.
bool isUnicodeFamily(uint64_t encoding) {
    switch (encoding) {
        case StringEncoding::UTF8:
        case StringEncoding::Unicode:
        case StringEncoding::UTF16BigEndian:
        case StringEncoding::UTF16LittleEndian:
        case StringEncoding::UTF32:
        case StringEncoding::UTF32BigEndian:
        case StringEncoding::UTF32LittleEndian:
            return true;
        default:
            return false;
    }
}

// Runs the conversion twice: first without a buffer to learn the length, then into a string of
// exactly that size. Ill-formed UTF-8 gives no value.
std::optional<std::u16string> utf16FromUTF8(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    // The measuring pass has no room, so the overflow error is its normal outcome and the length
    // is still valid; other failures concern the input.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string text(static_cast<size_t>(length), u'\0');
    // The overflow left by the measuring pass has to be cleared, or the second call would return
    // without converting.
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), length, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()),
                  &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return text;
}

// Measures and then converts, like utf16FromUTF8. An unpaired surrogate has no UTF-8 form and
// gives no value, which is how decoding rejects one that a converter let through.
std::optional<std::string> utf8FromUTF16(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return utf8;
}

constexpr char16_t kByteOrderMark = 0xFEFF;

}  // namespace

// Opens the converter as well as looking up the row, since an ICU build may lack the data for a
// listed name.
bool isEncodingSupported(uint64_t encoding) {
    const EncodingEntry* entry = findEncoding(encoding);
    return entry != nullptr && openStrictConverter(entry->decoder) != nullptr;
}

// All or nothing: one sequence that cannot be converted gives no value. decodeStringPrefix is the
// variant that keeps the text before the failure.
std::optional<std::string> decodeString(const Data& bytes, uint64_t encoding) {
    const EncodingEntry* entry = findEncoding(encoding);
    if (entry == nullptr) {
        return std::nullopt;
    }
    // ICU takes lengths as int32_t, so the casts below hold only up to this size.
    if (bytes.length() > static_cast<size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    Converter converter = openStrictConverter(entry->decoder);
    if (!converter) {
        return std::nullopt;
    }
    const auto* source = reinterpret_cast<const char*>(bytes.bytes());
    const auto sourceLength = static_cast<int32_t>(bytes.length());

    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter.get(), nullptr, 0, source, sourceLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING &&
        U_FAILURE(status)) {
        return std::nullopt;
    }
    // Sized without room for a terminating NUL. ICU reports that as a warning, which U_FAILURE
    // does not count, so the second pass still succeeds.
    std::u16string text(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    // The converter must start the real pass from its initial state, as the measuring pass has
    // already run over the same bytes.
    ucnv_resetToUnicode(converter.get());
    ucnv_toUChars(converter.get(), text.data(), length, source, sourceLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The mark-reading converters consume their mark; the others hand it on as
    // a character, which is never content at the very start of a text.
    if (isUnicodeFamily(encoding) && !text.empty() && text.front() == kByteOrderMark) {
        text.erase(0, 1);
    }
    return utf8FromUTF16(text);
}

// Goes from UTF-8 to UTF-16 to the target bytes. A character the target lacks gives no value, and
// withBOM is ignored outside the Unicode encodings.
std::optional<Data> encodeString(std::string_view utf8, uint64_t encoding, bool withBOM) {
    const EncodingEntry* entry = findEncoding(encoding);
    if (entry == nullptr) {
        return std::nullopt;
    }
    std::optional<std::u16string> text = utf16FromUTF8(utf8);
    if (!text) {
        return std::nullopt;
    }
    if (withBOM && isUnicodeFamily(encoding)) {
        // Added as a character so that the encoder writes it in its own byte order. "A" as Unicode
        // with a mark becomes FE FF 00 41, and in UTF-8 the mark becomes EF BB BF.
        text->insert(text->begin(), kByteOrderMark);
    }
    Converter converter = openStrictConverter(entry->encoder);
    if (!converter) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto textLength = static_cast<int32_t>(text->size());
    int32_t length =
        ucnv_fromUChars(converter.get(), nullptr, 0, text->data(), textLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING &&
        U_FAILURE(status)) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter.get());
    ucnv_fromUChars(converter.get(), reinterpret_cast<char*>(bytes.data()), length, text->data(),
                    textLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return Data(std::move(bytes));
}

// ICU's figure is the most bytes written for one UTF-16 unit, not for one whole character. It is 0
// when the encoding is unknown or its converter does not open.
size_t maximumBytesPerCharacter(uint64_t encoding) {
    const EncodingEntry* entry = findEncoding(encoding);
    if (entry == nullptr) {
        return 0;
    }
    Converter converter = openStrictConverter(entry->encoder);
    if (!converter) {
        return 0;
    }
    return static_cast<size_t>(ucnv_getMaxCharSize(converter.get()));
}

// An upper bound made without converting: UTF-16 units times the most bytes per unit. "é" is C3
// A9, where only C3 counts, so in UTF-8 the result is 1 * 3 = 3 although 2 bytes are enough. A
// byte-order mark is not included, and an unsupported encoding gives 0.
size_t maximumLengthOfBytes(std::string_view utf8, uint64_t encoding) {
    size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) != 0x80) {
            ++units;  // a lead byte starts a character
        }
        if (byte >= 0xF0) {
            ++units;  // a four-byte character takes two UTF-16 units
        }
    }
    return units * maximumBytesPerCharacter(encoding);
}

// The size of the smallest unit, not of a character: multi-byte encodings such as Shift_JIS give
// 1, as do unknown numbers.
size_t codeUnitSize(uint64_t encoding) {
    switch (encoding) {
        case StringEncoding::Unicode:
        case StringEncoding::UTF16BigEndian:
        case StringEncoding::UTF16LittleEndian:
            return 2;
        case StringEncoding::UTF32:
        case StringEncoding::UTF32BigEndian:
        case StringEncoding::UTF32LittleEndian:
            return 4;
        default:
            return 1;
    }
}

// Replaces the two encodings that leave the byte order open with a definite one, judged by the
// first bytes. Without a little-endian mark, or with too few bytes to tell, the answer is
// big-endian; other encodings come back unchanged.
uint64_t encodingWithByteOrder(uint64_t encoding, const Data& leadingBytes) {
    const uint8_t* b = leadingBytes.bytes();
    const size_t n = leadingBytes.length();
    if (encoding == StringEncoding::Unicode) {
        if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            return StringEncoding::UTF16LittleEndian;
        }
        return StringEncoding::UTF16BigEndian;
    }
    if (encoding == StringEncoding::UTF32) {
        if (n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
            return StringEncoding::UTF32LittleEndian;
        }
        return StringEncoding::UTF32BigEndian;
    }
    return encoding;
}

namespace {

bool isValidUTF8WithoutNul(const uint8_t* b, size_t n) {
    UTF8Validator validator;
    validator.add(b, n);
    return validator.isValid();
}

// UTF-16 without a mark: text in the Latin ranges leaves one byte of most code units zero.
std::optional<uint64_t> unmarkedUTF16(const uint8_t* b, size_t n) {
    if (n < 2 || n % 2 != 0) {
        return std::nullopt;
    }
    size_t zerosEven = 0;
    size_t zerosOdd = 0;
    const size_t units = std::min<size_t>(n / 2, 1 << 20);
    // Even positions hold the high byte in big-endian text and the low byte in little-endian text,
    // so the side with the zeros shows the order.
    for (size_t u = 0; u < units; ++u) {
        zerosEven += b[2 * u] == 0;
        zerosOdd += b[2 * u + 1] == 0;
    }
    // At least 30% zeros on one side and under 5% on the other. "Hi" as 48 00 69 00 has 2 units,
    // zerosOdd 2 and zerosEven 0: 20 >= 6 and 0 < 2, so it is little-endian. Data with zeros on
    // both sides matches neither test.
    if (zerosOdd * 10 >= units * 3 && zerosEven * 20 < units) {
        return StringEncoding::UTF16LittleEndian;
    }
    if (zerosEven * 10 >= units * 3 && zerosOdd * 20 < units) {
        return StringEncoding::UTF16BigEndian;
    }
    return std::nullopt;
}

std::optional<uint64_t> encodingOfICUName(const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    for (const auto& entry : kEncodings) {
        // The comparison ignores case and punctuation but does not resolve aliases, so a name must
        // match the table's own spelling in letters and digits.
        if (ucnv_compareNames(entry.decoder, name) == 0) {
            // These rows need a mark to settle the byte order, so the search goes on to a row that
            // names the order itself.
            if (entry.encoding == StringEncoding::Unicode || entry.encoding == StringEncoding::UTF32) {
                continue;
            }
            return entry.encoding;
        }
    }
    return std::nullopt;
}

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

}  // namespace

// Here the bytes are the whole text, so the length looked at and the total length agree. Empty
// input counts as valid UTF-8.
uint64_t detectEncoding(const Data& bytes) {
    return detectEncoding(bytes.bytes(), bytes.length(), bytes.length(),
                          isValidUTF8WithoutNul(bytes.bytes(), bytes.length()));
}

// Checks UTF-8 byte by byte and keeps its place in members, so a character may be split between
// two calls. A NUL counts as invalid, and once something invalid is seen later calls have no
// effect.
void UTF8Validator::add(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; valid_ && i < length; ++i) {
        const uint8_t c = bytes[i];
        if (needed_ == 0) {
            if (c == 0) {
                valid_ = false;
            } else if (c < 0x80) {
                continue;
            } else if ((c & 0xE0) == 0xC0) {
                needed_ = 1;
                point_ = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                needed_ = 2;
                point_ = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                needed_ = 3;
                point_ = c & 0x07;
            } else {
                valid_ = false;
            }
            extra_ = needed_;
            continue;
        }
        // Inside a character only bytes of the form 10xxxxxx may follow.
        if ((c & 0xC0) != 0x80) {
            valid_ = false;
            break;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        point_ = (point_ << 6) | (c & 0x3F);
        if (--needed_ == 0) {
            // Smallest code point that needs this many continuation bytes. Anything below is an
            // overlong form: C0 80 yields 0, which is less than 0x80, and is refused.
            static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
            if (point_ < kSmallest[extra_] || point_ > 0x10FFFF ||
                (point_ >= 0xD800 && point_ <= 0xDFFF)) {
                valid_ = false;
            }
        }
    }
}

// False while a character is still incomplete, so the answer is final only after the last bytes
// were added.
bool UTF8Validator::isValid() const {
    return valid_ && needed_ == 0;
}

// Takes a leading piece `b` of `n` bytes, with the length of the whole text and the UTF-8 verdict
// supplied by the caller. The order of the tests matters: marks come first, and the statistical
// guesses are left for the end.
uint64_t detectEncoding(const uint8_t* b, size_t n, size_t totalLength,
                        bool validUTF8WithoutNul) {
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return StringEncoding::UTF8;
    }
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        return StringEncoding::UTF16LittleEndian;
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        return StringEncoding::UTF16BigEndian;
    }
    // The verdict excludes NUL because Latin text in UTF-16 without a mark can be well-formed
    // UTF-8 apart from its zero bytes, and would end here instead of reaching the next test.
    if (validUTF8WithoutNul) {
        return StringEncoding::UTF8;
    }
    // The zero bytes are counted over the first 2 MiB; the whole length must be even.
    if (auto utf16 = totalLength % 2 == 0 ? unmarkedUTF16(b, n - n % 2) : std::nullopt) {
        return *utf16;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_SUCCESS(status)) {
        // The detector reads at most the first 4 MiB.
        const auto length = static_cast<int32_t>(std::min<size_t>(n, 4u << 20));
        ucsdet_setText(detector.get(), reinterpret_cast<const char*>(b), length, &status);
        int32_t count = 0;
        const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
        // ICU lists its matches by falling confidence, so the first usable one is the best. Names
        // without a row in the table are skipped.
        for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            UErrorCode nameStatus = U_ZERO_ERROR;
            if (auto encoding = encodingOfICUName(ucsdet_getName(matches[i], &nameStatus))) {
                // UTF-8 was already ruled out above, so a match for it or for its subset ASCII
                // gives way to the next candidate.
                if (*encoding != StringEncoding::UTF8 && *encoding != StringEncoding::ASCII) {
                    return *encoding;
                }
            }
        }
    }
    // Reached when the detector fails or offers nothing usable, so callers get an encoding in
    // every case.
    return StringEncoding::WindowsCP1252;
}

// MARK: Decoding in parts

struct StreamingDecoder::State {
    // Closed by the destructor (this class may not hold the file-local Converter type).
    UConverter* converter = nullptr;
    bool unicodeFamily = false;
    // Nothing decoded yet: a byte-order mark there is dropped.
    bool atStart = true;
    // A high surrogate that ended the last part, waiting for its low half.
    std::u16string pending;
    // Bytes of the parts decoded in full so far; it turns a position within the current part into
    // one within the whole stream.
    size_t consumed = 0;
    // Counted from the start of the stream. It also stays 0 for an unpaired surrogate, whose place
    // is not known.
    size_t failedByteOffset = 0;
    bool failed = false;

    State() = default;
    // The destructor closes a raw pointer, so a copy would close the same converter twice.
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (converter != nullptr) {
            ucnv_close(converter);
        }
    }
};

StreamingDecoder::StreamingDecoder(uint64_t encoding) : state_(std::make_unique<State>()) {
    const EncodingEntry* entry = findEncoding(encoding);
    // release() hands the converter over to State. It stays null for an unknown encoding or a
    // failed open, which isOpen() reports and decode() answers with false.
    state_->converter = entry ? openStrictConverter(entry->decoder).release() : nullptr;
    state_->unicodeFamily = isUnicodeFamily(encoding);
}

StreamingDecoder::~StreamingDecoder() = default;

bool StreamingDecoder::isOpen() const {
    return state_->converter != nullptr;
}

size_t StreamingDecoder::failedByteOffset() const {
    return state_->failedByteOffset;
}

// Appends to `utf8` what this part yields; on invalid bytes that includes the text before them. An
// incomplete sequence at the end of a part waits in the converter, but with `last` set it is an
// error. After a failure further calls return false.
bool StreamingDecoder::decode(const uint8_t* bytes, size_t length, bool last, std::string& utf8) {
    State& st = *state_;
    if (!st.converter || st.failed) {
        return false;
    }
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* sourceStart = source;
    const char* sourceLimit = source + length;
    std::u16string buffer(1 << 16, u'\0');
    // Hands the decoded units on as UTF-8, a trailing high surrogate kept for the next part.
    auto emit = [&](const char16_t* units, size_t count, bool final) {
        // The kept high surrogate goes in front so that it meets its low half: D83D from one call
        // and DE00 from the next become one character.
        std::u16string text = std::move(st.pending);
        st.pending.clear();
        text.append(units, count);
        // A part that yields no units leaves atStart set, so a mark split between parts, such as
        // EF and then BB BF, is still recognised.
        if (st.atStart && !text.empty()) {
            if (st.unicodeFamily && text.front() == kByteOrderMark) {
                text.erase(0, 1);
            }
            st.atStart = text.empty();
        }
        // UTF-8 conversion would fail on a lone half, so it is held back unless nothing more can
        // follow. At the very end it is passed on and makes the conversion fail.
        if (!final && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            st.pending.assign(1, text.back());
            text.pop_back();
        }
        auto converted = utf8FromUTF16(text);
        if (!converted) {
            return false;
        }
        utf8 += *converted;
        return true;
    };
    while (true) {
        UChar* target = buffer.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(st.converter, &target, buffer.data() + buffer.size(), &source,
                       sourceLimit, nullptr, last, &status);
        // A full buffer is reported as an error too, but it only means another round: ICU has
        // moved `source` on and keeps output that did not fit.
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        const bool invalid = !more && U_FAILURE(status);
        // Runs before the error is handled, so the units decoded ahead of an invalid sequence
        // still reach `utf8`.
        if (!emit(buffer.data(), static_cast<size_t>(target - buffer.data()),
                  last && !more && !invalid)) {
            // An unpaired surrogate the converter let through.
            st.failed = true;
            st.failedByteOffset = 0;
            return false;
        }
        if (more) {
            continue;
        }
        if (invalid) {
            st.failed = true;
            // The source stands after the offending sequence; report where it began.
            char errorBytes[32];
            int8_t errorLength = sizeof errorBytes;
            UErrorCode errorStatus = U_ZERO_ERROR;
            ucnv_getInvalidChars(st.converter, errorBytes, &errorLength, &errorStatus);
            // After 10 earlier bytes, a UTF-8 part "ab" FF stops with source 3 bytes in: consumed
            // is 13, errorLength is 1, and the failure is at 12. The comparison below keeps the
            // unsigned subtraction from wrapping.
            const size_t consumed = st.consumed + static_cast<size_t>(source - sourceStart);
            st.failedByteOffset = U_SUCCESS(errorStatus) &&
                                          static_cast<size_t>(errorLength) <= consumed
                                      ? consumed - static_cast<size_t>(errorLength)
                                      : consumed;
            return false;
        }
        break;
    }
    // Added only once the whole part is through, since the failure offset above starts from the
    // count before this part.
    st.consumed += length;
    return true;
}

// Decodes as far as the bytes allow: on invalid bytes the text before them is kept along with the
// offset where they begin. If the encoding cannot be opened, the result keeps its default values.
DecodedPrefix decodeStringPrefix(const Data& bytes, uint64_t encoding) {
    DecodedPrefix result;
    StreamingDecoder decoder(encoding);
    if (!decoder.isOpen()) {
        return result;
    }
    std::string text;
    // The whole input is passed as the only and last part, so a sequence cut off at the end counts
    // as a failure.
    result.complete = decoder.decode(bytes.bytes(), bytes.length(), true, text);
    result.failedByteOffset = decoder.failedByteOffset();
    if (!result.complete && result.failedByteOffset == 0) {
        // Nothing before the failure, or an unpaired surrogate: nothing decodes.
        return result;
    }
    result.text = std::move(text);
    return result;
}

}  // namespace fnd
