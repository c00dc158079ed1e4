#pragma once

// The aws-chunked body encoding an S3 client uses for an unsigned payload with a checksum
// trailer (x-amz-content-sha256 "STREAMING-UNSIGNED-PAYLOAD-TRAILER"): chunks of
// "<hex size>\r\n<bytes>\r\n", a last chunk "0\r\n", trailer lines "name:value\r\n", "\r\n".

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvc {

struct AwsChunkedBody {
    std::string bytes;
    std::map<std::string, std::string> trailers;  // names in lower case
};

// The decoded body, or nothing when `encoded` is not whole and well formed (a chunk's size
// past its bytes, a missing line end, bytes after the end, a chunk signature: signed chunks
// are not taken).
std::optional<AwsChunkedBody> decodeAwsChunked(std::string_view encoded);

// Whether the trailer's checksum ("x-amz-checksum-crc32", "-crc32c", "-sha1", "-sha256": base64)
// matches `bytes`; an algorithm not known here answers nothing.
std::optional<bool> trailerChecksumMatches(const std::string& name, const std::string& value,
                                           std::string_view bytes);

}  // namespace orvc
