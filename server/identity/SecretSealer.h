#pragma once

// Seals the secrets the server keeps (credentials' secret keys) with AES-256-GCM under the key
// in DIR/keys/master.key (32 random bytes, 0600, made at first start).

#include <filesystem>
#include <optional>
#include <string>

namespace orvc {

class SecretSealer {
public:
    // Reads the key, or makes it when missing; throws std::runtime_error when it cannot.
    explicit SecretSealer(const std::filesystem::path& dataDir);

    // nonce (12) + ciphertext + tag (16); `context` is bound to it (the row's key).
    std::string seal(const std::string& secret, const std::string& context) const;
    // Nothing when the sealed bytes were altered or belong to another context.
    std::optional<std::string> open(const std::string& sealed, const std::string& context) const;

private:
    std::string key_;
};

}  // namespace orvc
