#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/objects/OVProtocolDescription.h"

namespace orv {

// Selector look-ups in a protocol's description (the one a delegate interface declares, which
// its multicast proxies read too).
class OVProtocolLookup {
public:
    // Searched in the order: required instance, optional instance, required
    // class, optional class methods; the first hit answers.
    static bool isSelector(const std::string& selector, const OVProtocolDescription& protocol);
    // The type encoding of the first declaration of the selector, or none.
    static std::optional<std::string> methodSignatureForSelector(
        const std::string& selector, const OVProtocolDescription& protocol);
};

}  // namespace orv
