#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace fnd {
struct HTTPURLResponse;
}

namespace orv {

// The parts of an HTTP response that error classification reads: the status
// code and the header fields (names compare without regard to letter case).
struct OVHTTPResponse {
    int64_t statusCode = 0;
    std::map<std::string, std::string> headerFields;

    // The status and header fields of a reply of the platform's URL session.
    static OVHTTPResponse withResponse(const fnd::HTTPURLResponse& response);

    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
};

}  // namespace orv
