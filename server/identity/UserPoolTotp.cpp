/*
 * Turns a shared secret and a time into a short decimal code, finds which nearby time step a given
 * code belongs to, and converts secrets to and from base32. A time is divided into 30-second
 * steps, and the step number is the counter that hotp() hashes; codeAt() and matchingStep() both
 * rest on it. The functions keep no state, so remembering used steps is left to the caller.
 */
#include "server/identity/UserPoolTotp.h"

#include <openssl/hmac.h>

#include "server/store/Digest.h"

namespace orvc {

namespace totp_detail {
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}  // namespace totp_detail

namespace totp {

// Bits collect at the low end of the buffer and leave five at a time from the top of those still
// pending. At most 12 are pending, so what shifts out of the 32-bit buffer has been written
// already. The byte 0x66 gives 01100 ("M") and leaves 110.
std::string base32Encode(const std::string& bytes) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            out.push_back(totp_detail::kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // Leftover bits are filled with zeros on the right: 110 becomes 11000, so 0x66 ends as "MY".
    if (bits > 0) out.push_back(totp_detail::kAlphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

std::optional<std::string> base32Decode(const std::string& text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        // Padding carries no bits, so it is skipped wherever it stands.
        if (c == '=') continue;
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a';
        else if (c >= '2' && c <= '7') value = c - '2' + 26;
        if (value < 0) return std::nullopt;
        buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Fewer than eight bits can remain, and they are dropped: "MY" holds ten bits, of which eight
    // give 0x66.
    return out;
}

// `digits` has to stay at nine or below, because 10 to the power of 10 does not fit the 32-bit
// modulus.
std::string hotp(const std::string& secret, std::uint64_t counter, int digits) {
    unsigned char message[8];
    // The counter is hashed as eight bytes, highest first, whatever the machine's own byte order.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xff);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message, sizeof message, mac,
         &length);
    // The last four bits of the MAC choose where to read four bytes. The offset is at most 15, so
    // the last index is 18, inside SHA-1's 20 bytes. Masking the top bit keeps the value to 31
    // bits.
    const int offset = mac[length - 1] & 0x0f;
    const std::uint32_t value = ((mac[offset] & 0x7fu) << 24) | (mac[offset + 1] << 16) |
                                (mac[offset + 2] << 8) | mac[offset + 3];
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i) modulus *= 10;
    std::string code = std::to_string(value % modulus);
    // Puts back the zeros a number loses: 7081804 with eight digits becomes "07081804".
    return std::string(static_cast<size_t>(digits) - code.size(), '0') + code;
}

std::string codeAt(const std::string& secret, std::int64_t seconds, int digits) {
    return hotp(secret, static_cast<std::uint64_t>(seconds / kStepSeconds), digits);
}

std::optional<std::int64_t> matchingStep(const std::string& secret, const std::string& code,
                                         std::int64_t seconds) {
    // A length other than six cannot match, so no code is computed for it.
    if (code.size() != 6) return std::nullopt;
    const std::int64_t step = seconds / kStepSeconds;
    std::optional<std::int64_t> found;
    // Every candidate is computed and compared, so the time taken does not say which matched.
    for (std::int64_t candidate = step - 1; candidate <= step + 1; ++candidate) {
        // In the first 30 seconds of the epoch the earlier step is -1, which would turn into a
        // huge unsigned counter.
        if (candidate < 0) continue;
        if (constantTimeEquals(hotp(secret, static_cast<std::uint64_t>(candidate)), code)) {
            // Should two steps share a code, the later one is returned.
            found = candidate;
        }
    }
    return found;
}

}  // namespace totp

}  // namespace orvc
