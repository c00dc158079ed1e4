#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace fnd {

// The platform's text-encoding numbers. Stored settings and callers pass these
// numbers around, so they keep the platform's values exactly. The ones above
// 0x80000000 are the platform's extended encodings (0x80000000 | table id).
namespace StringEncoding {
inline constexpr uint64_t ASCII = 1;
inline constexpr uint64_t JapaneseEUC = 3;
inline constexpr uint64_t UTF8 = 4;
inline constexpr uint64_t ISOLatin1 = 5;
inline constexpr uint64_t ShiftJIS = 8;
inline constexpr uint64_t ISOLatin2 = 9;
// UTF-16 whose byte order comes from a leading byte-order mark (big-endian
// without one).
inline constexpr uint64_t Unicode = 10;
inline constexpr uint64_t UTF16 = Unicode;
inline constexpr uint64_t WindowsCP1251 = 11;
inline constexpr uint64_t WindowsCP1252 = 12;
inline constexpr uint64_t WindowsCP1253 = 13;
inline constexpr uint64_t WindowsCP1254 = 14;
inline constexpr uint64_t WindowsCP1250 = 15;
inline constexpr uint64_t ISO2022JP = 21;
inline constexpr uint64_t MacOSRoman = 30;
inline constexpr uint64_t UTF16BigEndian = 0x90000100;
inline constexpr uint64_t UTF16LittleEndian = 0x94000100;
// UTF-32 whose byte order comes from a leading byte-order mark (big-endian
// without one).
inline constexpr uint64_t UTF32 = 0x8c000100;
inline constexpr uint64_t UTF32BigEndian = 0x98000100;
inline constexpr uint64_t UTF32LittleEndian = 0x9c000100;

// Extended encodings.
inline constexpr uint64_t DOSLatinUS = 0x80000400;  // code page 437
inline constexpr uint64_t DOSLatin1 = 0x80000410;   // code page 850
inline constexpr uint64_t DOSLatin2 = 0x80000412;   // code page 852
inline constexpr uint64_t DOSRussian = 0x8000041B;  // code page 866
inline constexpr uint64_t ISOLatinCyrillic = 0x80000205;
inline constexpr uint64_t ISOLatinGreek = 0x80000207;
inline constexpr uint64_t ISOLatin5 = 0x80000209;
inline constexpr uint64_t ISOLatin9 = 0x8000020F;
inline constexpr uint64_t WindowsHebrew = 0x80000505;      // code page 1255
inline constexpr uint64_t WindowsArabic = 0x80000506;      // code page 1256
inline constexpr uint64_t WindowsBalticRim = 0x80000507;   // code page 1257
inline constexpr uint64_t WindowsVietnamese = 0x80000508;  // code page 1258
inline constexpr uint64_t GBK = 0x80000631;
inline constexpr uint64_t GB18030 = 0x80000632;
inline constexpr uint64_t EUCKR = 0x80000940;
inline constexpr uint64_t KOI8R = 0x80000A02;
inline constexpr uint64_t Big5 = 0x80000A03;
inline constexpr uint64_t KOI8U = 0x80000A08;
}  // namespace StringEncoding

// True when this platform can convert text in `encoding`.
bool isEncodingSupported(uint64_t encoding);

// Decodes `bytes` in `encoding` into UTF-8. A leading byte-order mark of a
// Unicode encoding is consumed (it decides the byte order of Unicode and
// UTF32, and is dropped for the others). None when the encoding is unknown or
// any byte sequence does not decode (including a truncated last character).
std::optional<std::string> decodeString(const Data& bytes, uint64_t encoding);

// Encodes UTF-8 text in `encoding`. With `withBOM`, the Unicode encodings
// (UTF-8, UTF-16 and UTF-32 forms) start with a byte-order mark; Unicode and
// UTF32 are written big-endian. None when the encoding is unknown, the text is
// not valid UTF-8, or a character has no form in the encoding.
std::optional<Data> encodeString(std::string_view utf8, uint64_t encoding, bool withBOM = false);

// The largest number of bytes one UTF-16 code unit of text can take in
// `encoding` (0 for an unknown encoding).
size_t maximumBytesPerCharacter(uint64_t encoding);
// The largest number of bytes `utf8` can take in `encoding`: its UTF-16
// length times maximumBytesPerCharacter (0 for an unknown encoding).
size_t maximumLengthOfBytes(std::string_view utf8, uint64_t encoding);

// The size of the code unit every character boundary falls on: 2 for the
// UTF-16 forms, 4 for the UTF-32 forms, 1 otherwise.
size_t codeUnitSize(uint64_t encoding);

// For Unicode and UTF32, the fixed-order encoding that `leadingBytes` (the
// start of a text) select through their byte-order mark, big-endian without
// one; any other encoding is returned unchanged.
uint64_t encodingWithByteOrder(uint64_t encoding, const Data& leadingBytes);

// The encoding of a text file's bytes: a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE) first; then UTF-8 when the bytes are valid UTF-8 without NUL;
// then UTF-16LE/BE when the zero bytes fall on one side of the code units;
// then ICU's detector (Windows-1252, ISO-8859-1 or another single-byte set it
// names and this table knows), Windows-1252 when it names none of them.
uint64_t detectEncoding(const Data& bytes);
// The same decision for a text read in parts: its first bytes (its first 4 MiB, or all of it),
// its whole length, and whether the whole of it is valid UTF-8 without NUL (UTF8Validator).
uint64_t detectEncoding(const uint8_t* leading, size_t leadingLength, size_t totalLength,
                        bool validUTF8WithoutNul);

// Whether a text that arrives in parts is valid UTF-8 without a NUL character, as
// detectEncoding asks of a whole text.
class UTF8Validator {
public:
    void add(const uint8_t* bytes, size_t length);
    // No byte so far breaks the rules (a sequence may still be open at the end).
    bool isValidSoFar() const { return valid_; }
    // After the last part: a sequence still open at the end is not valid.
    bool isValid() const;

private:
    bool valid_ = true;
    size_t needed_ = 0;
    size_t extra_ = 0;
    uint32_t point_ = 0;
};

// The text decoded before the first byte sequence that does not decode in
// `encoding` (all of it when `complete`), and the offset of that sequence.
// A leading byte-order mark is consumed as decodeString does.
struct DecodedPrefix {
    std::string text;
    bool complete = false;
    size_t failedByteOffset = 0;
};
DecodedPrefix decodeStringPrefix(const Data& bytes, uint64_t encoding);

// Decodes a text that arrives in parts, as decodeStringPrefix decodes a whole one: a leading
// byte-order mark is dropped, and decoding stops at the first sequence that does not decode.
// Each part's text is appended as UTF-8; a character split between two parts comes with the
// second.
class StreamingDecoder {
public:
    explicit StreamingDecoder(uint64_t encoding);
    ~StreamingDecoder();
    StreamingDecoder(const StreamingDecoder&) = delete;
    StreamingDecoder& operator=(const StreamingDecoder&) = delete;

    // False for an encoding this platform cannot decode.
    bool isOpen() const;
    // Decodes the next part (`last` for the final one). False once a sequence did not decode:
    // the text before it has been appended, and failedByteOffset() tells where it began,
    // counted from the text's first byte (0 for a surrogate without its other half).
    bool decode(const uint8_t* bytes, size_t length, bool last, std::string& utf8);
    size_t failedByteOffset() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fnd
