#pragma once

// Digests, random bytes and comparisons the server's code shares (OpenSSL underneath).

#include <optional>
#include <string>
#include <string_view>

namespace orvc {

std::string sha256(std::string_view bytes);              // 32 raw bytes
std::string hmacSha256(std::string_view key, std::string_view bytes);  // 32 raw bytes
std::string md5(std::string_view bytes);                 // 16 raw bytes (content checks only)
std::string hexLower(std::string_view bytes);
std::string base64Encode(std::string_view bytes);
// Standard base64 with padding; nothing for any other text.
std::optional<std::string> base64Decode(std::string_view text);
std::string randomBytes(size_t count);                   // from the system's secure source
// A random (version 4) UUID in lower-case hex with its dashes.
std::string randomUuid();
// Compares in time that depends only on the lengths, never on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace orvc
