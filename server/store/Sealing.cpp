/*
 * Seals bytes with AES-256-GCM through OpenSSL's EVP interface and opens them again. A sealed
 * string carries its own nonce in front and its tag behind, so opening needs only the key and the
 * same associated data, which is authenticated but not stored in the result. Wrong key sizes and
 * oversized input throw in both directions; a failure while sealing throws as well, whereas a
 * failure while opening gives nullopt.
 */
#include "server/store/Sealing.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "server/store/Digest.h"

namespace orvc {

namespace sealing_detail {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* unsignedBytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* writable(std::string& text, size_t offset) {
    return reinterpret_cast<unsigned char*>(text.data()) + offset;
}

// OpenSSL takes lengths as int, so this must run before the static_casts in the callers, which
// would otherwise cut a larger size.
void checkSizes(std::string_view key, std::string_view associatedData, std::string_view bytes) {
    if (key.size() != kSealKeyBytes) throw std::invalid_argument("a seal key holds 32 bytes");
    if (associatedData.size() > INT_MAX || bytes.size() > INT_MAX) {
        throw std::invalid_argument("too many bytes to seal at once");
    }
}

}  // namespace sealing_detail

std::string sealAes256Gcm(std::string_view key, std::string_view associatedData,
                          std::string_view plaintext) {
    using namespace sealing_detail;
    checkSizes(key, associatedData, plaintext);
    // GCM loses its protection if a nonce repeats under one key, so each call draws a new one.
    // Twelve bytes is the cipher's default nonce length, hence no call to set it.
    const std::string nonce = randomBytes(kSealNonceBytes);
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    std::string out = nonce;
    // For 5 bytes of plaintext this makes 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12
    // and the tag at 17.
    out.resize(kSealNonceBytes + plaintext.size() + kSealTagBytes);
    int length = 0;
    // The update with a null output feeds in the associated data: it counts towards the tag but
    // yields no bytes. It has to come before the plaintext.
    if (!cipher ||
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, unsignedBytes(key),
                           unsignedBytes(nonce)) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &length, unsignedBytes(associatedData),
                          static_cast<int>(associatedData.size())) != 1 ||
        EVP_EncryptUpdate(cipher.get(), writable(out, kSealNonceBytes), &length,
                          unsignedBytes(plaintext), static_cast<int>(plaintext.size())) != 1) {
        throw std::runtime_error("cannot seal");
    }
    // Kept apart because the final call overwrites length with its own count.
    int total = length;
    if (EVP_EncryptFinal_ex(cipher.get(), writable(out, kSealNonceBytes + total), &length) != 1 ||
        total + length != static_cast<int>(plaintext.size()) ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kSealTagBytes,
                            writable(out, kSealNonceBytes + plaintext.size())) != 1) {
        throw std::runtime_error("cannot seal");
    }
    return out;
}

std::optional<std::string> openAes256Gcm(std::string_view key, std::string_view associatedData,
                                         std::string_view sealed) {
    using namespace sealing_detail;
    // Without this check the subtraction for the body would wrap around. Exactly 28 bytes passes
    // and stands for an empty plaintext.
    if (sealed.size() < kSealNonceBytes + kSealTagBytes) return std::nullopt;
    checkSizes(key, associatedData, sealed);
    const std::string_view nonce = sealed.substr(0, kSealNonceBytes);
    const std::string_view body =
        sealed.substr(kSealNonceBytes, sealed.size() - kSealNonceBytes - kSealTagBytes);
    // A copy, since the control call below takes a non-const pointer.
    std::string tag(sealed.substr(sealed.size() - kSealTagBytes));
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    std::string out(body.size(), '\0');
    int length = 0;
    if (!cipher ||
        EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, unsignedBytes(key),
                           unsignedBytes(nonce)) != 1 ||
        EVP_DecryptUpdate(cipher.get(), nullptr, &length, unsignedBytes(associatedData),
                          static_cast<int>(associatedData.size())) != 1 ||
        EVP_DecryptUpdate(cipher.get(), writable(out, 0), &length, unsignedBytes(body),
                          static_cast<int>(body.size())) != 1) {
        return std::nullopt;
    }
    const int total = length;
    // The tag is set before the final call, which compares it. Until that succeeds, out holds
    // unverified plaintext and must not reach the caller.
    if (EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kSealTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), writable(out, total), &length) != 1) {
        return std::nullopt;
    }
    out.resize(total + length);
    return out;
}

}  // namespace orvc
