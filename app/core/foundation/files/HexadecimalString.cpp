/*
 * Builds the text by looking up each half of a byte in a digit table.
 */
#include "app/core/foundation/files/HexadecimalString.h"

namespace orv {

std::string hexadecimalString(const fnd::Data& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(data.length() * 2);
    for (size_t i = 0; i < data.length(); ++i) {
        const uint8_t byte = data.bytes()[i];
        // High half first: 0xAB gives index 10, then 11, so ab.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace orv
