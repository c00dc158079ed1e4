/*
 * Wraps OpenSSL's hashing, base64, random and comparison calls in functions that take and return
 * strings, with digests as raw bytes that hexLower turns into text. SHA-256 and HMAC reuse one
 * context per thread, so no lock is needed around them, and each call must initialise its context
 * before feeding it. The other functions keep no state between calls. A failing OpenSSL hash or
 * random call becomes a std::runtime_error, while base64 text that cannot be decoded gives an
 * empty optional.
 */
#include "server/store/Digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace orvc {

namespace digest_detail {

// OpenSSL looks an algorithm up by name (under a lock) whenever EVP_sha256() or HMAC() is used:
// a few microseconds a call, more than the hashing of a request's few hundred bytes. The
// algorithms are looked up once, and each thread keeps its own contexts for reuse.
const EVP_MD* sha256Algorithm() {
    // A local static is initialised once even when threads arrive together, and the algorithm is
    // never freed, so it outlives every thread's use. A failed fetch stays null, so later calls
    // throw too.
    static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    if (algorithm == nullptr) throw std::runtime_error("SHA-256 is not available");
    return algorithm;
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

EVP_MD_CTX& threadDigestContext() {
    thread_local const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context) throw std::runtime_error("cannot make a digest context");
    return *context;
}

// An HMAC context whose digest is set to SHA-256 once; each use sets only the key.
EVP_MAC_CTX& threadHmacContext() {
    // The lambda runs on a thread's first use. If it throws, the variable counts as uninitialised
    // and that thread's next call tries again, though a failed HMAC fetch stays null in the static
    // below.
    thread_local const std::unique_ptr<EVP_MAC_CTX, MacContextFree> context([] {
        static EVP_MAC* const hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (hmac == nullptr) throw std::runtime_error("HMAC is not available");
        EVP_MAC_CTX* made = EVP_MAC_CTX_new(hmac);
        // OpenSSL's parameter takes a non-const char pointer, hence a local array instead of a
        // literal; the length 0 makes it measure the string itself.
        char digestName[] = "SHA2-256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
            OSSL_PARAM_construct_end()};
        if (made == nullptr || EVP_MAC_CTX_set_params(made, params) != 1) {
            // Freeing a null context does nothing, so this one call serves both failures.
            EVP_MAC_CTX_free(made);
            throw std::runtime_error("cannot make an HMAC context");
        }
        return made;
    }());
    return *context;
}

}  // namespace digest_detail

std::string sha256(std::string_view bytes) {
    EVP_MD_CTX& context = digest_detail::threadDigestContext();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Initialising discards whatever the thread's previous hash left in the context, even one that
    // failed halfway.
    if (EVP_DigestInit_ex(&context, digest_detail::sha256Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(&context, bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(&context, digest, &size) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string hmacSha256(std::string_view key, std::string_view bytes) {
    EVP_MAC_CTX& context = digest_detail::threadHmacContext();
    // A key of no bytes still needs a pointer that is not null to replace the previous key.
    static const unsigned char kNoKey = 0;
    const auto* keyBytes =
        key.empty() ? &kNoKey : reinterpret_cast<const unsigned char*>(key.data());
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // The null parameters leave the digest chosen at creation in place, so just the key is
    // replaced here.
    if (EVP_MAC_init(&context, keyBytes, key.size(), nullptr) != 1 ||
        EVP_MAC_update(&context, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) != 1 ||
        EVP_MAC_final(&context, digest, &size, sizeof digest) != 1) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string md5(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string base64Encode(std::string_view bytes) {
    // Every started group of 3 bytes takes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0) return std::nullopt;
    const size_t padding = text.size() >= 1 && text.back() == '='
                               ? (text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1)
                               : 0;
    // EVP_DecodeBlock skips some surrounding white space, so the alphabet is checked here first.
    // This also refuses "=" anywhere but in the last two places.
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (kAlphabet.find(text[i]) == std::string_view::npos) return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes. For "TQ==" it reports 3, padding is 2, and the
    // resize leaves the single byte "M".
    if (written < 0 || static_cast<size_t>(written) < padding) return std::nullopt;
    out.resize(static_cast<size_t>(written) - padding);
    return out;
}

std::string hexLower(std::string_view bytes) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would shift to a negative index. The byte 0xaf
    // gives index 10, then 15, so "af".
    for (unsigned char c : bytes) {
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 15]);
    }
    return out;
}

std::string randomBytes(size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no secure random bytes");
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same count from both sides, so the lengths must match before it
    // runs.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomUuid() {
    const std::string hex = hexLower(randomBytes(16));
    // Digit 12 of the 32 is dropped for the fixed version "4", and digit 16 is reduced to one of
    // "89ab" for the variant: "e" is 14, 14 % 4 = 2, which picks "a".
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-" +
           "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) % 4] + hex.substr(17, 3) + "-" +
           hex.substr(20, 12);
}

}  // namespace orvc
