/*
 * Builds attribute mappings and applies their conversion blocks. The shorter factories forward,
 * directly or through one another, to the four-argument one, filling what the caller left out with
 * std::nullopt or an empty std::function. An empty block means that the value passes through
 * unchanged, so mapValue and reverseMapValue test for it before calling.
 */
#include "app/core/foundation/mapping/OVMappingAttribute.h"

#include <cstdio>

namespace orv {

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(
    std::string property, std::optional<std::string> keyPath, MapBlock map,
    ReverseMapBlock reverseMap) {
    return std::make_shared<OVMappingAttribute>(std::move(property), std::move(keyPath),
                                                std::move(map), std::move(reverseMap));
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(
    std::string property, std::optional<std::string> keyPath) {
    return mappingOfProperty(std::move(property), std::move(keyPath), MapBlock(),
                             ReverseMapBlock());
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(
    std::string property, std::optional<std::string> keyPath, MapBlock map) {
    return mappingOfProperty(std::move(property), std::move(keyPath), std::move(map),
                             ReverseMapBlock());
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(std::string property) {
    return mappingOfProperty(std::move(property), std::nullopt);
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(std::string property,
                                                                          MapBlock map) {
    return mappingOfProperty(std::move(property), std::nullopt, std::move(map));
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::mappingOfProperty(
    std::string property, ReverseMapBlock reverseMap) {
    // The empty MapBlock holds the third position, so that the reverse block lands in the fourth.
    return mappingOfProperty(std::move(property), std::nullopt, MapBlock(), std::move(reverseMap));
}

OVMappingAttribute::OVMappingAttribute(std::string property, std::optional<std::string> keyPath,
                                       MapBlock map, ReverseMapBlock reverseMap)
    : property_(std::move(property)),
      keyPath_(std::move(keyPath)),
      map_(std::move(map)),
      reverseMap_(std::move(reverseMap)) {}

fnd::PropertyValue OVMappingAttribute::mapValue(const fnd::PropertyValue& value,
                                                const fnd::Value& representation) const {
    // Calling an empty std::function throws std::bad_function_call, hence the test first.
    return map_ ? map_(value, representation) : value;
}

fnd::PropertyValue OVMappingAttribute::reverseMapValue(const fnd::PropertyValue& value,
                                                       const fnd::Object& object) const {
    return reverseMap_ ? reverseMap_(value, object) : value;
}

std::shared_ptr<OVMappingAttribute> OVMappingAttribute::copy() const {
    // The copy has its own strings and blocks, so its setters leave this instance alone. State
    // that a block captured by pointer or reference stays shared between both.
    return std::make_shared<OVMappingAttribute>(*this);
}

std::string OVMappingAttribute::description() const {
    char address[32];
    // %p requires a void pointer, which is why `this` is cast; the size argument keeps the text
    // and its terminator within the buffer.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // A missing key path is printed as "(null)".
    return std::string("<OVMappingAttribute ") + address + "> property:" + property_ +
           " keyPath:" + keyPath_.value_or("(null)");
}

}  // namespace orv
