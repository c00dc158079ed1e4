/*
 * Answers whether a protocol declares a selector and with what type encoding. Both public
 * functions rest on findMethod(), so they agree on which declaration counts when a selector
 * appears in several lists.
 */
#include "app/foundation/mapping/OVProtocolLookup.h"

namespace orv {

namespace {

// The result points into the given protocol and is valid only while that protocol's lists stay
// unchanged; null means no list has the selector.
const OVProtocolDescription::Method* findMethod(const std::string& selector,
                                                const OVProtocolDescription& protocol) {
    for (const auto* list : {&protocol.requiredInstanceMethods, &protocol.optionalInstanceMethods,
                             &protocol.requiredClassMethods, &protocol.optionalClassMethods}) {
        for (const auto& method : *list) {
            if (method.selector == selector) {
                return &method;
            }
        }
    }
    return nullptr;
}

}  // namespace

bool OVProtocolLookup::isSelector(const std::string& selector,
                                        const OVProtocolDescription& protocol) {
    return findMethod(selector, protocol) != nullptr;
}

std::optional<std::string> OVProtocolLookup::methodSignatureForSelector(
    const std::string& selector, const OVProtocolDescription& protocol) {
    const auto* method = findMethod(selector, protocol);
    if (method == nullptr) {
        return std::nullopt;
    }
    return method->typeEncoding;
}

}  // namespace orv
