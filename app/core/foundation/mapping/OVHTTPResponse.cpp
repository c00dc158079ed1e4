/*
 * Copies the status and headers out of a platform reply and looks fields up by name, ignoring
 * letter case.
 */
#include "app/core/foundation/mapping/OVHTTPResponse.h"

#include <strings.h>

#include "platform/foundation/URLSession.h"

namespace orv {

OVHTTPResponse OVHTTPResponse::withResponse(const fnd::HTTPURLResponse& response) {
    OVHTTPResponse head;
    head.statusCode = response.statusCode;
    for (const auto& [field, value] : response.allHeaderFields) {
        head.headerFields.emplace(field, value);
    }
    return head;
}

std::optional<std::string> OVHTTPResponse::valueForHTTPHeaderField(const std::string& name) const {
    for (const auto& [field, value] : headerFields) {
        // The map itself is case-sensitive, so names differing in case can coexist; the first in
        // map order wins.
        if (field.size() == name.size() && strcasecmp(field.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace orv
