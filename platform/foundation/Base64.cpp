#include "platform/foundation/Base64.h"

#include <climits>
#include <cstdint>
#include <vector>

#include <openssl/evp.h>

namespace fnd {

namespace {

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

}  // namespace

std::optional<Data> dataWithBase64EncodedString(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
        } else if (!isBase64Character(c) || padding > 0) {
            return std::nullopt;
        }
        compact.push_back(c);
    }
    // Missing padding is tolerated; a stray quarter is not.
    while (compact.size() % 4 != 0 && padding < 2) {
        compact.push_back('=');
        ++padding;
    }
    if (compact.size() % 4 != 0 || padding > 2 || compact.size() > INT_MAX) {
        return std::nullopt;
    }
    if (compact.empty()) {
        return Data();
    }
    std::vector<uint8_t> bytes(compact.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const uint8_t*>(compact.data()),
                                  static_cast<int>(compact.size()));
    if (n < 0 || static_cast<size_t>(n) < padding) {
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(n) - padding);
    return Data(std::move(bytes));
}

std::string base64EncodedString(const Data& data) {
    if (data.empty()) {
        return {};
    }
    std::string out(4 * ((data.length() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<uint8_t*>(out.data()), data.bytes(),
                                  static_cast<int>(data.length()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace fnd
