/*
 * Unwraps an aws-chunked request body and recomputes the checksums that may follow it.
 * decodeAwsChunked moves one cursor through the chunks and then the trailer lines, and gives a
 * result only if the cursor stops exactly at the end of the input. It does not check the trailers
 * it collects: the caller passes each one, with the decoded bytes, to trailerChecksumMatches,
 * which picks the algorithm by the trailer's name.
 */
#include "server/objects/AwsChunked.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <cstdint>

#include "server/store/Digest.h"

namespace orvc {

namespace aws_chunked_detail {

// The reflected CRC-32 of `bytes` under `polynomial` (0xEDB88320: CRC-32; 0x82F63B78: CRC-32C).
std::uint32_t crc32Of(std::string_view bytes, std::uint32_t polynomial) {
    // Entry i is the remainder of the single byte i, so the loop over the input needs one lookup
    // per byte instead of eight shifts.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
        table[i] = value;
    }
    // Both CRC variants start from all ones and invert at the end; empty input therefore gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string digestOf(const EVP_MD* algorithm, std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, algorithm, nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// Reads one line ending in "\r\n" at `at`; moves `at` past it.
std::optional<std::string_view> readLine(std::string_view text, size_t& at) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    return line;
}

}  // namespace aws_chunked_detail

std::optional<AwsChunkedBody> decodeAwsChunked(std::string_view encoded) {
    using namespace aws_chunked_detail;
    AwsChunkedBody body;
    size_t at = 0;
    while (true) {
        const auto line = readLine(encoded, at);
        // Sixteen hex digits fill 64 bits, so stoull below can neither overflow nor meet text it
        // cannot read.
        if (!line || line->empty() || line->size() > 16 ||
            line->find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::uint64_t size = std::stoull(std::string(*line), nullptr, 16);
        if (size == 0) break;
        // Compared by subtraction because at + size could wrap. For "5\r\nhello\r\n" the data
        // starts at 3, the line end is looked for at 8, and the cursor moves on to 10.
        if (size > encoded.size() - at || encoded.substr(at + size, 2) != "\r\n") {
            return std::nullopt;
        }
        body.bytes.append(encoded.substr(at, size));
        at += size + 2;
    }
    while (true) {
        const auto line = readLine(encoded, at);
        if (!line) return std::nullopt;
        if (line->empty()) break;
        const size_t colon = line->find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        std::string name(line->substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string_view value = line->substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // A trailer name sent twice keeps its last value.
        body.trailers[name] = std::string(value);
    }
    if (at != encoded.size()) return std::nullopt;
    return body;
}

std::optional<bool> trailerChecksumMatches(const std::string& name, const std::string& value,
                                           std::string_view bytes) {
    using namespace aws_chunked_detail;
    std::string expected;
    if (name == "x-amz-checksum-crc32") {
        expected = bigEndian(crc32Of(bytes, 0xEDB88320u));
    } else if (name == "x-amz-checksum-crc32c") {
        expected = bigEndian(crc32Of(bytes, 0x82F63B78u));
    } else if (name == "x-amz-checksum-sha1") {
        expected = digestOf(EVP_sha1(), bytes);
    } else if (name == "x-amz-checksum-sha256") {
        expected = sha256(bytes);
    } else {
        return std::nullopt;
    }
    return base64Encode(expected) == value;
}

}  // namespace orvc
