#include "app/core/foundation/mapping/OVHTTPResponse.h"

#include <strings.h>

namespace orv {

std::optional<std::string> OVHTTPResponse::valueForHTTPHeaderField(const std::string& name) const {
    for (const auto& [field, value] : headerFields) {
        if (field.size() == name.size() && strcasecmp(field.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace orv
