/*
 * Builds up the record mapping of a class from attributes and relationships, each kept in a map
 * keyed by property name. The various add methods end in addAttribute or addRelationship, where
 * null is ignored and an entry for the same property is replaced. Relationships also get a link
 * back to their mapping, which requires that the mapping be held by a shared_ptr before they are
 * added.
 */
#include "app/core/foundation/mapping/OVMapping.h"

#include <cstdio>

namespace orv {

std::shared_ptr<OVMapping> OVMapping::mappingWithObjectClass(const fnd::ClassInfo* objectClass) {
    return std::make_shared<OVMapping>(objectClass);
}

// The list follows the map and is therefore sorted by property name, not by the order of addition.
// The pointers are shared, so changing an attribute through the list changes the mapping.
std::vector<std::shared_ptr<OVMappingAttribute>> OVMapping::attributes() const {
    std::vector<std::shared_ptr<OVMappingAttribute>> list;
    for (const auto& entry : attributeMap_) {
        list.push_back(entry.second);
    }
    return list;
}

std::vector<std::shared_ptr<OVMappingRelationship>> OVMapping::relationships() const {
    std::vector<std::shared_ptr<OVMappingRelationship>> list;
    for (const auto& entry : relationshipMap_) {
        list.push_back(entry.second);
    }
    return list;
}

void OVMapping::addAttribute(std::shared_ptr<OVMappingAttribute> attribute) {
    if (attribute) {
        // std::move is only a cast here. The pointer is emptied inside the assignment, after
        // property() has supplied the key.
        attributeMap_[attribute->property()] = std::move(attribute);
    }
}

void OVMapping::addRelationship(std::shared_ptr<OVMappingRelationship> relationship) {
    if (!relationship) {
        return;
    }
    // A mapping made on the stack cannot be an owner; its relationships keep none.
    if (auto self = weak_from_this().lock()) {
        relationship->setOwner(self);
    }
    // The owner has to be set before this line, because the assignment leaves relationship empty.
    relationshipMap_[relationship->property()] = std::move(relationship);
}

std::shared_ptr<OVMappingAttribute> OVMapping::attributeForProperty(
    const std::string& property) const {
    // find is used because operator[] would insert an empty entry for an unknown property and
    // cannot be called on a const map.
    auto it = attributeMap_.find(property);
    return it == attributeMap_.end() ? nullptr : it->second;
}

std::shared_ptr<OVMappingRelationship> OVMapping::relationshipForProperty(
    const std::string& property) const {
    auto it = relationshipMap_.find(property);
    return it == relationshipMap_.end() ? nullptr : it->second;
}

void OVMapping::addAttributeWithProperty(std::string property, std::optional<std::string> keyPath) {
    addAttribute(OVMappingAttribute::mappingOfProperty(std::move(property), std::move(keyPath)));
}

void OVMapping::addAttributesFromArray(const std::vector<std::string>& properties) {
    for (const std::string& property : properties) {
        // The name doubles as the key path, so this suits keys spelled exactly like the
        // properties.
        addAttributeWithProperty(property, property);
    }
}

void OVMapping::addAttributesFromDictionary(
    const std::map<std::string, std::string>& propertyToKeyPath) {
    for (const auto& [property, keyPath] : propertyToKeyPath) {
        addAttributeWithProperty(property, keyPath);
    }
}

// Replaces attributes already added under the same names. If "title" was mapped to "t" earlier,
// this call sets it back to "title", so add special key paths afterwards or name those properties
// in except.
void OVMapping::addAttributesOfClass(const std::set<std::string>& except) {
    // Without a class there is no property table to walk, so nothing is added.
    if (objectClass_ == nullptr) {
        return;
    }
    for (const fnd::PropertyDefinition* d : objectClass_->properties()) {
        if (except.count(d->name) == 0) {
            addAttributeWithProperty(d->name, d->name);
        }
    }
}

void OVMapping::addRelationshipMapping(std::shared_ptr<OVMapping> mapping, std::string property,
                                       std::optional<std::string> keyPath) {
    // The final false marks a to-one relationship; the to-many variant below differs only in
    // passing true.
    addRelationship(std::make_shared<OVMappingRelationship>(std::move(property), std::move(keyPath),
                                                            std::move(mapping), false));
}

void OVMapping::addToManyRelationshipMapping(std::shared_ptr<OVMapping> mapping,
                                             std::string property,
                                             std::optional<std::string> keyPath) {
    addRelationship(std::make_shared<OVMappingRelationship>(std::move(property), std::move(keyPath),
                                                            std::move(mapping), true));
}

std::shared_ptr<OVMapping> OVMapping::copy() const {
    // Must be made by make_shared: addRelationship can then lock a pointer to the new mapping and
    // make it the owner of the copied relationships, where the originals keep theirs.
    auto result = std::make_shared<OVMapping>(objectClass_);
    for (const auto& [property, attribute] : attributeMap_) {
        result->addAttribute(attribute->copy());
    }
    for (const auto& [property, relationship] : relationshipMap_) {
        result->addRelationship(relationship->copy());
    }
    return result;
}

std::string OVMapping::description() const {
    char address[32];
    // The address tells instances apart but changes between runs, so the text should not be
    // compared or stored.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = std::string("<OVMapping ") + address + ">\n" + "attributes {\n";
    for (const auto& entry : attributeMap_) {
        text += "\t(" + entry.second->description() + "),\n";
    }
    text += "}\nrelationships {\n";
    for (const auto& entry : relationshipMap_) {
        text += "\t(" + entry.second->description() + "),";
    }
    return text + "}\n";
}

}  // namespace orv
