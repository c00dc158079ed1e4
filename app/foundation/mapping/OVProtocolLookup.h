#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv {

// The declarations of a protocol (an abstract interface whose operations
// forwarding proxies look up by name). Each operation is named by its
// selector and carries its type encoding.
struct OVProtocolDescription {
    struct Method {
        std::string selector;
        std::string typeEncoding;
    };
    std::string name;
    std::vector<Method> requiredInstanceMethods;
    std::vector<Method> optionalInstanceMethods;
    std::vector<Method> requiredClassMethods;
    std::vector<Method> optionalClassMethods;
};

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
