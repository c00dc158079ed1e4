#include "server/identity/SecretSealer.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"

namespace orvc {

namespace secret_sealer_detail {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace secret_sealer_detail

SecretSealer::SecretSealer(const std::filesystem::path& dataDir) {
    const auto path = dataDir / "keys" / "master.key";
    auto key = readWholeFile(path);
    if (!key) {
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
        key = randomBytes(32);
        writeFileAtomically(path, *key, 0600);
    }
    if (key->size() != 32) throw std::runtime_error("keys/master.key must hold 32 bytes");
    key_ = *key;
}

std::string SecretSealer::seal(const std::string& secret, const std::string& context) const {
    using namespace secret_sealer_detail;
    const std::string nonce = randomBytes(kNonceBytes);
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    std::string out(secret.size() + 16, '\0');
    int length = 0;
    int total = 0;
    if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, bytes(key_), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &length, bytes(context),
                          static_cast<int>(context.size())) != 1 ||
        EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          bytes(secret), static_cast<int>(secret.size())) != 1) {
        throw std::runtime_error("cannot seal a secret");
    }
    total = length;
    if (EVP_EncryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(out.data()) + total,
                            &length) != 1) {
        throw std::runtime_error("cannot seal a secret");
    }
    total += length;
    out.resize(total);
    std::string tag(kTagBytes, '\0');
    EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data());
    return nonce + out + tag;
}

std::optional<std::string> SecretSealer::open(const std::string& sealed,
                                              const std::string& context) const {
    using namespace secret_sealer_detail;
    if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const std::string nonce = sealed.substr(0, kNonceBytes);
    const std::string body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
    std::string tag = sealed.substr(sealed.size() - kTagBytes);
    CipherPtr cipher(EVP_CIPHER_CTX_new());
    std::string out(body.size() + 16, '\0');
    int length = 0;
    if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, bytes(key_), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(cipher.get(), nullptr, &length, bytes(context),
                          static_cast<int>(context.size())) != 1 ||
        EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                          bytes(body), static_cast<int>(body.size())) != 1) {
        return std::nullopt;
    }
    int total = length;
    EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data());
    if (EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(out.data()) + total,
                            &length) != 1) {
        return std::nullopt;
    }
    out.resize(total + length);
    return out;
}

}  // namespace orvc
