#pragma once

// AES-256-GCM sealing of the bytes the server keeps secret or keeps for a customer: a random
// 96-bit nonce for each seal, associated data bound to the sealed bytes.

#include <optional>
#include <string>
#include <string_view>

namespace orvc {

constexpr size_t kSealKeyBytes = 32;
constexpr size_t kSealNonceBytes = 12;
constexpr size_t kSealTagBytes = 16;

// nonce (12) + ciphertext + tag (16). `key` holds 32 bytes (else std::invalid_argument).
std::string sealAes256Gcm(std::string_view key, std::string_view associatedData,
                          std::string_view plaintext);
// The plaintext, or nothing when the sealed bytes were altered, cut, or sealed under another
// key or associated data.
std::optional<std::string> openAes256Gcm(std::string_view key, std::string_view associatedData,
                                         std::string_view sealed);

}  // namespace orvc
