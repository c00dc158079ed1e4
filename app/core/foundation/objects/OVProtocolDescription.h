#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

// The declarations of a protocol: an abstract interface whose operations are looked up by name
// (the multicast delegate proxy asks which operations a delegate interface declares, the mapping
// layer asks for an operation's type encoding). Each operation is named by its selector and may
// carry its type encoding. A delegate interface declares its description once, in
// `static const OVProtocolDescription& protocolDescription()`, and every look-up reads it.
//
// Immutable once made; look-ups are hashed and safe from any thread.
class OVProtocolDescription {
public:
    struct Method {
        std::string selector;
        std::string typeEncoding;
    };

    explicit OVProtocolDescription(std::string name,
                                   std::vector<Method> requiredInstanceMethods = {},
                                   std::vector<Method> optionalInstanceMethods = {},
                                   std::vector<Method> requiredClassMethods = {},
                                   std::vector<Method> optionalClassMethods = {});
    OVProtocolDescription(const OVProtocolDescription& other);
    OVProtocolDescription& operator=(const OVProtocolDescription&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<Method>& requiredInstanceMethods() const { return requiredInstance_; }
    const std::vector<Method>& optionalInstanceMethods() const { return optionalInstance_; }
    const std::vector<Method>& requiredClassMethods() const { return requiredClass_; }
    const std::vector<Method>& optionalClassMethods() const { return optionalClass_; }

    // The first declaration of the selector, searched in the order: required instance,
    // optional instance, required class, optional class methods; null when none.
    const Method* methodForSelector(std::string_view selector) const;
    // Whether an instance operation (required or optional) of the selector is declared.
    bool declaresInstanceMethod(std::string_view selector) const;
    // Whether the selector names an optional instance operation.
    bool isOptionalInstanceMethod(std::string_view selector) const;

private:
    struct Entry {
        const Method* first = nullptr;
        bool instance = false;
        bool optionalInstance = false;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    void buildIndex();
    const Entry* entry(std::string_view selector) const;

    std::string name_;
    std::vector<Method> requiredInstance_;
    std::vector<Method> optionalInstance_;
    std::vector<Method> requiredClass_;
    std::vector<Method> optionalClass_;
    std::unordered_map<std::string_view, Entry, TextHash, std::equal_to<>> index_;
};

}  // namespace orv
