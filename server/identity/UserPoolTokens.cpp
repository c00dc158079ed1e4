/*
 * Signs JSON claims as RS256 tokens with one RSA key, checks such tokens, and publishes the public
 * half of the key. The constructor loads or creates the key and derives the key id, modulus and
 * exponent from it once; signing, checking and the key set then read these without changing them.
 * Signing and checking meet in the text before the second dot, which is the exact input of the
 * signature, and both go through the base64url helpers here.
 */
#include "server/identity/UserPoolTokens.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

#include "server/store/AtomicFile.h"
#include "server/store/Digest.h"

namespace orvc {

namespace tokens_detail {

// Lets unique_ptr release the key through OpenSSL's own function, also when the constructor throws
// after the key was stored.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Reads one number of the key as big-endian bytes without leading zeros, the form a JWKS wants.
// OpenSSL allocates the BIGNUM for the caller, so it is freed here once copied. The usual exponent
// 65537 gives the three bytes 01 00 01, which encode as "AQAB".
std::string bnBytes(EVP_PKEY* key, const char* name) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &n) != 1) throw std::runtime_error("RSA key unreadable");
    std::string bytes(static_cast<size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(n);
    return bytes;
}

}  // namespace tokens_detail

// Defined here so that the header needs no OpenSSL types.
struct UserPoolTokens::Key {
    std::unique_ptr<EVP_PKEY, tokens_detail::PkeyFree> pkey;
};

// Ordinary base64 with the padding dropped and the two characters that are special in URLs
// replaced. The bytes fb ff give "+/8=" and so "-_8".
std::string base64UrlEncode(const std::string& bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::optional<std::string> base64UrlDecode(const std::string& text) {
    std::string standard = text;
    for (char& c : standard) {
        // The standard alphabet's own '+', '/' and '=' are refused, so a token part cannot be
        // written in both alphabets.
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
        else if (c == '+' || c == '/' || c == '=') return std::nullopt;
    }
    // Four characters carry three bytes, so a remainder of one holds just 6 bits, less than a
    // byte, and no padding can complete it. Remainders of two and three get two and one '='.
    if (standard.size() % 4 == 1) return std::nullopt;
    while (standard.size() % 4 != 0) standard.push_back('=');
    return base64Decode(standard);
}

// Once the key object is filled, by either branch, the public values are derived the same way, so
// a restart with the same file gives the same key id.
UserPoolTokens::UserPoolTokens(const std::filesystem::path& dataDir) : key_(std::make_unique<Key>()) {
    const auto path = dataDir / "keys" / "user-pool-signing.pem";
    auto pem = readWholeFile(path);
    if (!pem) {
        EVP_PKEY* made = EVP_RSA_gen(2048);
        if (made == nullptr) throw std::runtime_error("cannot make the user pool's key pair");
        key_->pkey.reset(made);
        BIO* out = BIO_new(BIO_s_mem());
        // The null cipher writes the private key unencrypted; the folder's permissions and the
        // file's mode 0600 are what keep it from other users.
        PEM_write_bio_PrivateKey(out, made, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        // The data pointer leads into the BIO's own memory, so the text is copied before the BIO
        // is freed.
        const std::string text(data, static_cast<size_t>(length));
        BIO_free(out);
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all);
        writeFileAtomically(path, text, 0600);
    } else {
        BIO* in = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
        EVP_PKEY* read = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        BIO_free(in);
        // A file that exists but cannot be parsed stops the start instead of being replaced, since
        // a new key would make the tokens signed so far fail their check.
        if (read == nullptr) throw std::runtime_error(path.string() + " is not a private key");
        key_->pkey.reset(read);
    }
    const std::string n = tokens_detail::bnBytes(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N);
    const std::string e = tokens_detail::bnBytes(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_E);
    modulus_ = base64UrlEncode(n);
    exponent_ = base64UrlEncode(e);
    // The key id is a digest of the modulus. SHA-256 gives 32 bytes, which are 43 characters
    // without padding, so the cut keeps the whole digest.
    keyId_ = base64UrlEncode(sha256(n)).substr(0, 43);
}

// Has to stand in this file: destroying the unique_ptr needs the complete Key type, which the
// header only declares.
UserPoolTokens::~UserPoolTokens() = default;

std::string UserPoolTokens::sign(const nlohmann::json& claims) const {
    const nlohmann::json header = {{"kid", keyId_}, {"alg", "RS256"}};
    const std::string input =
        base64UrlEncode(header.dump()) + "." + base64UrlEncode(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = 0;
    std::string signature;
    // The call with a null buffer just reports the room needed, 256 bytes for a 2048-bit key; the
    // next one writes the signature and sets its actual length.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey.get()) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(input.data()),
                           input.size()) != 1) {
            signature.clear();
        }
        signature.resize(length);
    }
    EVP_MD_CTX_free(ctx);
    if (signature.empty()) throw std::runtime_error("signing a token failed");
    return input + "." + base64UrlEncode(signature);
}

std::optional<nlohmann::json> UserPoolTokens::verify(const std::string& token) const {
    const auto first = token.find('.');
    // The search for the second dot is skipped when there is no first one, because npos + 1 would
    // wrap to 0. A third dot is refused as well, leaving exactly three parts.
    const auto second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    const auto headerText = base64UrlDecode(token.substr(0, first));
    const auto payloadText = base64UrlDecode(token.substr(first + 1, second - first - 1));
    const auto signature = base64UrlDecode(token.substr(second + 1));
    if (!headerText || !payloadText || !signature) return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value, which is_object()
    // rejects. The algorithm is compared with a constant, so the token has no say in how it is
    // checked.
    const auto header = nlohmann::json::parse(*headerText, nullptr, false);
    if (!header.is_object() || header.value("alg", "") != "RS256" ||
        header.value("kid", "") != keyId_) {
        return std::nullopt;
    }
    // The signature is checked over the received characters, not over JSON written again, which
    // could differ in spacing or key order.
    const std::string input = token.substr(0, second);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool good =
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey.get()) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()),
                         signature->size(), reinterpret_cast<const unsigned char*>(input.data()),
                         input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!good) return std::nullopt;
    // The payload is parsed only once the signature holds.
    auto claims = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    return claims;
}

// Uses the strings made in the constructor and no private part of the key. The array has one
// entry, whose "kid" equals the one in the header of each signed token.
nlohmann::json UserPoolTokens::jwks() const {
    return {{"keys",
             nlohmann::json::array({{{"kty", "RSA"},
                                     {"alg", "RS256"},
                                     {"use", "sig"},
                                     {"kid", keyId_},
                                     {"n", modulus_},
                                     {"e", exponent_}}})}};
}

}  // namespace orvc
