#pragma once

#include <optional>
#include <string>

namespace orv {

// What attributes and relationships of a record mapping have in common.
class OVMappingProperty {
public:
    virtual ~OVMappingProperty() = default;
    virtual const std::string& property() const = 0;
    virtual void setProperty(std::string property) = 0;
    // Keys joined by "." for nested dictionaries; none for the whole representation.
    virtual const std::optional<std::string>& keyPath() const = 0;
    virtual void setKeyPath(std::optional<std::string> keyPath) = 0;
};

}  // namespace orv
