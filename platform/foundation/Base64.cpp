/*
 * Converts between bytes and Base64 text on top of OpenSSL's block functions. Decoding first tries
 * the text as it stands; text not in the plain form goes through a loop that drops blanks, refuses
 * foreign characters and completes the padding. Both ways end in one helper that cuts off the
 * bytes standing for padding.
 */
#include "platform/foundation/Base64.h"

#include <array>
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

// Whether `text` is whole quarters of the alphabet with at most two "=" at its end and nothing
// else (no blanks): the form it is decoded from as it is, without a compacted copy.
bool isPlainBase64(std::string_view text) {
    static const auto kAlphabet = [] {
        std::array<bool, 256> table{};
        for (unsigned char c = 0; c < 128; ++c)
            table[c] = isBase64Character(static_cast<char>(c));
        return table;
    }();
    // The decoder takes its length as an int, hence the upper limit.
    if (text.empty() || text.size() % 4 != 0 || text.size() > INT_MAX)
        return false;
    size_t end = text.size();
    // At most two "=" are taken off; in "====" two remain and the alphabet check refuses them.
    for (int i = 0; i < 2 && text[end - 1] == '='; ++i)
        --end;
    for (size_t i = 0; i < end; ++i) {
        if (!kAlphabet[static_cast<unsigned char>(text[i])])
            return false;
    }
    return true;
}

std::optional<Data> decodeQuarters(std::string_view quarters, size_t padding) {
    std::vector<uint8_t> bytes(quarters.size() / 4 * 3);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const uint8_t*>(quarters.data()),
                                  static_cast<int>(quarters.size()));
    // EVP_DecodeBlock counts padding as zero bytes: "TQ==" gives 3 bytes, of which 2 are cut,
    // leaving "M".
    if (n < 0 || static_cast<size_t>(n) < padding) {
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(n) - padding);
    return Data(std::move(bytes));
}

}  // namespace

std::optional<Data> dataWithBase64EncodedString(std::string_view text) {
    if (isPlainBase64(text)) {
        const size_t padding = (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=');
        return decodeQuarters(text, padding);
    }
    std::string compact;
    compact.reserve(text.size());
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        // Once a "=" was seen, only blanks and further "=" may follow, so "TW=u" is refused.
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
    // "TWE" was completed to "TWE=", but "T" only reaches "T==", three characters, and is refused
    // here.
    if (compact.size() % 4 != 0 || padding > 2 || compact.size() > INT_MAX) {
        return std::nullopt;
    }
    if (compact.empty()) {
        return Data();
    }
    return decodeQuarters(compact, padding);
}

std::string base64EncodedString(const Data& data) {
    if (data.empty()) {
        return {};
    }
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes: 4 bytes of data need
    // 8 characters plus 1. The resize below removes it.
    std::string out(4 * ((data.length() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<uint8_t*>(out.data()), data.bytes(),
                                  static_cast<int>(data.length()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace fnd
