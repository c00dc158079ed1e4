/*
 * Answers both selector questions through the protocol description's methodForSelector: a null
 * result means the selector is not declared, and otherwise the method found supplies the type
 * encoding.
 */
#include "app/core/foundation/mapping/OVProtocolLookup.h"

namespace orv {

bool OVProtocolLookup::isSelector(const std::string& selector,
                                  const OVProtocolDescription& protocol) {
    return protocol.methodForSelector(selector) != nullptr;
}

std::optional<std::string> OVProtocolLookup::methodSignatureForSelector(
    const std::string& selector, const OVProtocolDescription& protocol) {
    const auto* method = protocol.methodForSelector(selector);
    if (method == nullptr) {
        return std::nullopt;
    }
    return method->typeEncoding;
}

}  // namespace orv
