#include "platform/foundation/UUID.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstdint>
#include <random>

namespace fnd {

std::string makeUUIDString() {
    uint8_t b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        // The secure source failing is not expected; the fallback still gives
        // unique keys, which is all a record key needs.
        std::random_device rd;
        for (auto& byte : b) {
            byte = static_cast<uint8_t>(rd());
        }
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0x0F]);
    }
    return out;
}

bool isUUIDString(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace fnd
