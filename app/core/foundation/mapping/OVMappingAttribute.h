/*
 * Declares the rule for moving one property between an object and its representation. On reading,
 * the deserializer looks up the key path, passes the result through mapValue and stores it in the
 * property. On writing, the serializer passes the property's value through reverseMapValue and
 * puts the outcome at the same key path. The two directions are independent, so either block may
 * be empty.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVMappingProperty.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"

namespace orv {

// One attribute of a record mapping, with optional conversion blocks.
class OVMappingAttribute : public OVMappingProperty {
public:
    // (value read from the representation, the whole representation) → property value.
    using MapBlock =
        std::function<fnd::PropertyValue(const fnd::PropertyValue&, const fnd::Value&)>;
    // (property value, the object) → representation value.
    using ReverseMapBlock =
        std::function<fnd::PropertyValue(const fnd::PropertyValue&, const fnd::Object&)>;

    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(std::string property,
                                                                 std::optional<std::string> keyPath,
                                                                 MapBlock map,
                                                                 ReverseMapBlock reverseMap);
    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(
        std::string property, std::optional<std::string> keyPath);
    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(std::string property,
                                                                 std::optional<std::string> keyPath,
                                                                 MapBlock map);
    // Without key path: the map block receives the whole representation.
    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(std::string property);
    // This overload and the next differ only in the block's type. A lambda whose parameters fit
    // both signatures is ambiguous; wrapping it in MapBlock or ReverseMapBlock selects one.
    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(std::string property,
                                                                 MapBlock map);
    static std::shared_ptr<OVMappingAttribute> mappingOfProperty(std::string property,
                                                                 ReverseMapBlock reverseMap);

    // Public because std::make_shared has to reach it.
    OVMappingAttribute(std::string property, std::optional<std::string> keyPath, MapBlock map = {},
                       ReverseMapBlock reverseMap = {});

    const std::string& property() const override { return property_; }
    // The deserializer sets the property named by the key in the mapping's attributeMap, while the
    // serializer reads the one named here, so the two names must agree.
    void setProperty(std::string property) override { property_ = std::move(property); }
    const std::optional<std::string>& keyPath() const override { return keyPath_; }
    // With std::nullopt the attribute becomes read-only in effect: the deserializer hands over the
    // whole representation and the serializer skips the attribute.
    void setKeyPath(std::optional<std::string> keyPath) override { keyPath_ = std::move(keyPath); }

    // The map block's result, or the value itself without a block.
    fnd::PropertyValue mapValue(const fnd::PropertyValue& value,
                                const fnd::Value& representation) const;
    // The reverse block's result, or the value itself without a block. The value is none when the
    // property has none or could not be read, so a block must accept that.
    fnd::PropertyValue reverseMapValue(const fnd::PropertyValue& value,
                                       const fnd::Object& object) const;

    std::shared_ptr<OVMappingAttribute> copy() const;
    // "<OVMappingAttribute 0x...> property:<name> keyPath:<path>"
    std::string description() const;

private:
    std::string property_;
    std::optional<std::string> keyPath_;
    MapBlock map_;
    ReverseMapBlock reverseMap_;
};

}  // namespace orv
