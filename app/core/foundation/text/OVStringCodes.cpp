#include "app/core/foundation/text/OVStringCodes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/core/foundation/files/HexadecimalString.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// The same on every installation: invitations compare digests made on
// different devices. It is a salt, not a secret.
constexpr std::string_view kDigestSalt = "Kx7#rV2m!Qp9&Lw4*Tz8@n";
static_assert(kDigestSalt.size() == 22);

// A uniform index below `bound` (> 0) from the secure source, by rejection
// sampling so that no index is more likely than another. None when the
// source fails.
std::optional<uint32_t> uniformIndex(uint32_t bound) {
    // The largest multiple of bound that fits 2^32; draws at or above it are
    // rejected.
    const uint64_t range = uint64_t(1) << 32;
    const uint64_t limit = range - range % bound;
    while (true) {
        uint32_t draw = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&draw), sizeof draw) != 1) {
            return std::nullopt;
        }
        if (draw < limit) {
            return draw % bound;
        }
    }
}

}  // namespace

std::string OVStringCodes::sha256Hash(std::string_view text) {
    std::string salted = std::string(text) + std::string(kDigestSalt);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(salted.data(), salted.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        return {};
    }
    return hexadecimalString(fnd::Data(digest.data(), length));
}

std::string OVStringCodes::randomStringWithLength(int32_t length, std::string_view letters) {
    // Characters, not bytes: split the alphabet into whole code points.
    std::vector<std::string> alphabet;
    for (uint64_t i = 0, n = fnd::UnicodeString::length(letters); i < n;) {
        fnd::Range r = fnd::UnicodeString::codePointRangeAt(letters, i);
        alphabet.push_back(fnd::UnicodeString::substring(letters, r));
        i = r.end();
    }
    if (length <= 0 || alphabet.empty()) {
        return {};
    }
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        std::optional<uint32_t> index = uniformIndex(uint32_t(alphabet.size()));
        if (!index) {
            return {};
        }
        out += alphabet[*index];
    }
    return out;
}

std::string OVStringCodes::FSPublicCode() {
    return randomStringWithLength(8, kPublicCodeAlphabet);
}

std::string OVStringCodes::FSPrivateCode() {
    return randomStringWithLength(50, kPrivateCodeAlphabet);
}

std::string OVStringCodes::base64EncodingWithLineLengthunsigned(int32_t lineLength,
                                                                const fnd::Data& data) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* bytes = data.bytes();
    const size_t size = data.length();
    std::string out;
    out.reserve((size + 2) / 3 * 4 + (lineLength > 0 ? size / 3 + 2 : 0));
    int64_t onLine = 0;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        size_t count = std::min<size_t>(3, size - i);
        if (count > 1) {
            group |= uint32_t(bytes[i + 1]) << 8;
        }
        if (count > 2) {
            group |= bytes[i + 2];
        }
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += count > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += count > 2 ? kAlphabet[group & 0x3F] : '=';
        onLine += 4;
        if (lineLength > 0 && onLine >= lineLength) {
            out += '\n';
            onLine = 0;
        }
    }
    return out;
}

}  // namespace orv
