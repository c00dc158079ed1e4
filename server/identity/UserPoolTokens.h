#pragma once

// The user pool's signed tokens: JWTs signed RS256 with the pool's RSA key pair (made at first
// start in DIR/keys/user-pool-signing.pem, 0600), and the pool's public key as a JWKS.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvc {

class UserPoolTokens {
public:
    // Reads the key pair, or makes it when missing; throws std::runtime_error when it cannot.
    explicit UserPoolTokens(const std::filesystem::path& dataDir);
    ~UserPoolTokens();
    UserPoolTokens(const UserPoolTokens&) = delete;
    UserPoolTokens& operator=(const UserPoolTokens&) = delete;

    // header.payload.signature, base64url without padding.
    std::string sign(const nlohmann::json& claims) const;
    // The claims of a token this key signed (RS256, our key id); nothing for any other text.
    // Claims are not judged here (expiry, issuer...).
    std::optional<nlohmann::json> verify(const std::string& token) const;
    // {"keys": [{"kty", "alg", "use", "kid", "n", "e"}]}
    nlohmann::json jwks() const;
    const std::string& keyId() const { return keyId_; }

private:
    struct Key;
    std::unique_ptr<Key> key_;
    std::string keyId_;
    std::string modulus_;   // base64url
    std::string exponent_;  // base64url
};

std::string base64UrlEncode(const std::string& bytes);
std::optional<std::string> base64UrlDecode(const std::string& text);

}  // namespace orvc
