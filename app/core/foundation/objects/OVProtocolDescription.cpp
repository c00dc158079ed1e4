/*
 * Builds a hashed index over the four method lists while the object is constructed, then answers
 * selector queries from it. An index entry merges what the lists say about one selector: its first
 * declaration and two flags about instance methods. Keys and pointers in the index refer into the
 * object's own lists, so those lists must not change after buildIndex() has run. The public
 * look-ups all go through entry(), where null means the selector is not declared.
 */
#include "app/core/foundation/objects/OVProtocolDescription.h"

#include <utility>

namespace orv {

OVProtocolDescription::OVProtocolDescription(std::string name,
                                             std::vector<Method> requiredInstanceMethods,
                                             std::vector<Method> optionalInstanceMethods,
                                             std::vector<Method> requiredClassMethods,
                                             std::vector<Method> optionalClassMethods)
    : name_(std::move(name)),
      requiredInstance_(std::move(requiredInstanceMethods)),
      optionalInstance_(std::move(optionalInstanceMethods)),
      requiredClass_(std::move(requiredClassMethods)),
      optionalClass_(std::move(optionalClassMethods)) {
    buildIndex();
}

OVProtocolDescription::OVProtocolDescription(const OVProtocolDescription& other)
    : name_(other.name_),
      requiredInstance_(other.requiredInstance_),
      optionalInstance_(other.optionalInstance_),
      requiredClass_(other.requiredClass_),
      optionalClass_(other.optionalClass_) {
    // The index points into this object's own lists.
    buildIndex();
}

void OVProtocolDescription::buildIndex() {
    struct Section {
        const std::vector<Method>* methods;
        bool instance;
        bool optional;
    };
    const Section sections[] = {{&requiredInstance_, true, false},
                                {&optionalInstance_, true, true},
                                {&requiredClass_, false, false},
                                {&optionalClass_, false, true}};
    for (const Section& section : sections) {
        for (const Method& method : *section.methods) {
            // A selector seen for the first time gets an empty entry here; a repeated one returns
            // the entry made earlier.
            Entry& found = index_[method.selector];
            // Section order decides which declaration is kept: a selector in both the required
            // instance and optional class lists keeps the instance one.
            if (found.first == nullptr) {
                found.first = &method;
            }
            // The flags accumulate over all sections, unlike first. A selector in both instance
            // lists ends up with optionalInstance true although first points to the required
            // declaration.
            found.instance = found.instance || section.instance;
            found.optionalInstance =
                found.optionalInstance || (section.instance && section.optional);
        }
    }
}

const OVProtocolDescription::Entry* OVProtocolDescription::entry(std::string_view selector) const {
    auto found = index_.find(selector);
    return found != index_.end() ? &found->second : nullptr;
}

const OVProtocolDescription::Method* OVProtocolDescription::methodForSelector(
    std::string_view selector) const {
    const Entry* found = entry(selector);
    return found != nullptr ? found->first : nullptr;
}

bool OVProtocolDescription::declaresInstanceMethod(std::string_view selector) const {
    const Entry* found = entry(selector);
    return found != nullptr && found->instance;
}

bool OVProtocolDescription::isOptionalInstanceMethod(std::string_view selector) const {
    const Entry* found = entry(selector);
    return found != nullptr && found->optionalInstance;
}

}  // namespace orv
