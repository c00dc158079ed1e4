#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace orv {

// Digests, random invitation codes and Base64 text. Random characters come
// from the operating system's secure random source.
class OVStringCodes {
public:
    static constexpr const char* kPublicCodeAlphabet = "ABCDEFGHIJKLMNPQRSTUVWXYZ123456789";
    static constexpr const char* kPrivateCodeAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    // SHA-256 of the UTF-8 text followed by the fixed salt, as 64 lower-case
    // hexadecimal digits.
    static std::string sha256Hash(std::string_view text);

    // `length` characters, each drawn independently and uniformly from the
    // characters of `letters`. "" for a length of 0 or less, for an empty
    // alphabet, or when the secure random source fails.
    static std::string randomStringWithLength(int32_t length, std::string_view letters);
    // The 8-character public part of a family-sync invitation.
    static std::string FSPublicCode();
    // The 50-character private part of a family-sync invitation.
    static std::string FSPrivateCode();

    // Standard Base64. With a positive line length, a line feed follows each
    // group of four characters that brings the line to that length or beyond.
    static std::string base64EncodingWithLineLengthunsigned(int32_t lineLength,
                                                            const fnd::Data& data);
};

}  // namespace orv
