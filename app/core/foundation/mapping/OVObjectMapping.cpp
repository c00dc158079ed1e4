/*
 * Builds a class's mapping by appending entries to one list in call order. The mapProperty forms
 * and the array, dictionary and class forms all end in mapKeyPath, which creates an entry,
 * attaches a transformer if one is given, and hands it to addPropertyMapping. Taking over another
 * mapping's entries appends to the list directly, since those entries have already passed the null
 * check.
 */
#include "app/core/foundation/mapping/OVObjectMapping.h"

namespace orv {

// The block runs before this returns and fills the local mapping by reference; an empty block
// gives a mapping without entries.
OVObjectMapping OVObjectMapping::mappingForClass(const fnd::ClassInfo* objectClass,
                                                 const Block& block) {
    OVObjectMapping mapping(objectClass);
    if (block) {
        block(mapping);
    }
    return mapping;
}

void OVObjectMapping::mapKeyPath(std::string keyPath, std::string property) {
    addPropertyMapping(
        OVPropertyMapping::mappingWithKeyPath(std::move(keyPath), std::move(property)));
}

void OVObjectMapping::mapKeyPath(std::string keyPath, std::string property,
                                 std::string transformerName) {
    auto entry = OVPropertyMapping::mappingWithKeyPath(std::move(keyPath), std::move(property));
    // Only the name is stored now. The lookup waits until the entry is asked for its transformer,
    // so the name may be registered later.
    entry->setTransformerName(std::move(transformerName));
    addPropertyMapping(std::move(entry));
}

void OVObjectMapping::mapKeyPath(std::string keyPath, std::string property,
                                 std::shared_ptr<OVValueTransformer> transformer) {
    auto entry = OVPropertyMapping::mappingWithKeyPath(std::move(keyPath), std::move(property));
    entry->setTransformer(std::move(transformer));
    addPropertyMapping(std::move(entry));
}

void OVObjectMapping::mapProperty(const std::string& property) {
    mapKeyPath(property, property);
}

void OVObjectMapping::mapProperty(const std::string& property, std::string transformerName) {
    mapKeyPath(property, property, std::move(transformerName));
}

void OVObjectMapping::mapProperty(const std::string& property,
                                  std::shared_ptr<OVValueTransformer> transformer) {
    mapKeyPath(property, property, std::move(transformer));
}

void OVObjectMapping::mapPropertiesFromArray(const std::vector<std::string>& properties) {
    for (const std::string& property : properties) {
        mapProperty(property);
    }
}

void OVObjectMapping::mapPropertiesFromDictionary(
    const std::map<std::string, std::string>& keyPathToProperty) {
    // A std::map iterates in key order, so key paths "b" and "a" are appended as "a", then "b",
    // however they were inserted.
    for (const auto& [keyPath, property] : keyPathToProperty) {
        mapKeyPath(keyPath, property);
    }
}

void OVObjectMapping::mapPropertiesFromMappingObject(const OVObjectMapping& other) {
    // Both lists now point at the same entry objects, so a setter called on an entry through one
    // mapping shows in the other.
    for (const auto& entry : other.propertyMappings_) {
        propertyMappings_.push_back(entry);
    }
}

void OVObjectMapping::mapPropertiesOfClass(const std::set<std::string>& except) {
    if (objectClass_ == nullptr) {
        return;
    }
    for (const fnd::PropertyDefinition* d : objectClass_->properties()) {
        if (except.count(d->name) == 0) {
            mapProperty(d->name);
        }
    }
}

void OVObjectMapping::addPropertyMapping(OVPropertyMappingPtr mapping) {
    if (mapping) {
        propertyMappings_.push_back(std::move(mapping));
    }
}

}  // namespace orv
