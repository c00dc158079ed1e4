#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVPropertyMapping.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// The JSON mapping of one class: an ordered list of entries, in declaration
// order, nothing deduplicated.
class OVObjectMapping {
public:
    using Block = std::function<void(OVObjectMapping&)>;

    static OVObjectMapping mappingForClass(const fnd::ClassInfo* objectClass,
                                           const Block& block = {});
    template <typename T>
    static OVObjectMapping mappingForClass(const Block& block = {}) {
        return mappingForClass(fnd::ClassRegistry::shared().classOf<T>(), block);
    }

    explicit OVObjectMapping(const fnd::ClassInfo* objectClass) : objectClass_(objectClass) {}

    const fnd::ClassInfo* objectClass() const { return objectClass_; }
    const std::vector<OVPropertyMappingPtr>& propertyMappings() const { return propertyMappings_; }

    void mapKeyPath(std::string keyPath, std::string property);
    void mapKeyPath(std::string keyPath, std::string property, std::string transformerName);
    void mapKeyPath(std::string keyPath, std::string property,
                    std::shared_ptr<OVValueTransformer> transformer);
    void mapProperty(const std::string& property);
    void mapProperty(const std::string& property, std::string transformerName);
    void mapProperty(const std::string& property, std::shared_ptr<OVValueTransformer> transformer);
    void mapPropertiesFromArray(const std::vector<std::string>& properties);
    // Key path to property name, in the dictionary's order.
    void mapPropertiesFromDictionary(const std::map<std::string, std::string>& keyPathToProperty);
    // Appends the other mapping's entries, shared rather than copied.
    void mapPropertiesFromMappingObject(const OVObjectMapping& other);
    // Every property of the class's table under its own name, superclasses'
    // first, except those named: the key list is the table's, never written
    // out again.
    void mapPropertiesOfClass(const std::set<std::string>& except = {});
    void addPropertyMapping(OVPropertyMappingPtr mapping);

private:
    const fnd::ClassInfo* objectClass_;
    std::vector<OVPropertyMappingPtr> propertyMappings_;
};

}  // namespace orv
