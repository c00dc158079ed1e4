#pragma once

// Digests, random bytes and comparisons the server's code shares (OpenSSL underneath).

#include <string>
#include <string_view>

namespace orvc {

std::string sha256(std::string_view bytes);              // 32 raw bytes
std::string hmacSha256(std::string_view key, std::string_view bytes);  // 32 raw bytes
std::string hexLower(std::string_view bytes);
std::string randomBytes(size_t count);                   // from the system's secure source
// Compares in time that depends only on the lengths, never on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace orvc
