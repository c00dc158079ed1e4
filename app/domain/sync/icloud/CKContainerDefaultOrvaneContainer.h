#pragma once

#include <memory>
#include <string>

namespace ck {
class Container;
}

namespace orv {

// The container the iCloud channel works in.
class CKContainerDefaultOrvaneContainer {
public:
    static constexpr const char* kContainerIdentifierKey = "ICLOUD_CONTAINER_IDENTIFIER";

    // Made once per process: containerForIdentifier of the information list's
    // "ICLOUD_CONTAINER_IDENTIFIER".
    static std::shared_ptr<ck::Container> defaultOrvaneContainer();
    // The container of a non-empty identifier; ck::Container::defaultContainer() for "".
    static std::shared_ptr<ck::Container> containerForIdentifier(const std::string& identifier);
};

}  // namespace orv
