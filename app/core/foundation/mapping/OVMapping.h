#pragma once

#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVMappingAttribute.h"
#include "app/core/foundation/mapping/OVMappingRelationship.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// The record mapping of one class: attributes and relationships by property
// name (one of each at most per property; a later addition replaces).
class OVMapping : public std::enable_shared_from_this<OVMapping> {
public:
    static std::shared_ptr<OVMapping> mappingWithObjectClass(const fnd::ClassInfo* objectClass);
    template <typename T>
    static std::shared_ptr<OVMapping> mappingWithObjectClass() {
        return mappingWithObjectClass(fnd::ClassRegistry::shared().classOf<T>());
    }
    explicit OVMapping(const fnd::ClassInfo* objectClass) : objectClass_(objectClass) {}

    const fnd::ClassInfo* objectClass() const { return objectClass_; }
    const std::map<std::string, std::shared_ptr<OVMappingAttribute>>& attributeMap() const {
        return attributeMap_;
    }
    const std::map<std::string, std::shared_ptr<OVMappingRelationship>>& relationshipMap() const {
        return relationshipMap_;
    }
    std::vector<std::shared_ptr<OVMappingAttribute>> attributes() const;
    std::vector<std::shared_ptr<OVMappingRelationship>> relationships() const;

    void addAttribute(std::shared_ptr<OVMappingAttribute> attribute);
    // Also makes this mapping the relationship's owner.
    void addRelationship(std::shared_ptr<OVMappingRelationship> relationship);
    std::shared_ptr<OVMappingAttribute> attributeForProperty(const std::string& property) const;
    std::shared_ptr<OVMappingRelationship> relationshipForProperty(
        const std::string& property) const;

    void addAttributeWithProperty(std::string property, std::optional<std::string> keyPath);
    void addAttributesFromArray(const std::vector<std::string>& properties);
    // Property name to key path.
    void addAttributesFromDictionary(const std::map<std::string, std::string>& propertyToKeyPath);
    // One attribute per property of the class's table (key path = name),
    // except those named.
    void addAttributesOfClass(const std::set<std::string>& except = {});
    void addRelationshipMapping(std::shared_ptr<OVMapping> mapping, std::string property,
                                std::optional<std::string> keyPath);
    void addToManyRelationshipMapping(std::shared_ptr<OVMapping> mapping, std::string property,
                                      std::optional<std::string> keyPath);

    // Copies of every attribute and relationship.
    std::shared_ptr<OVMapping> copy() const;
    std::string description() const;

private:
    const fnd::ClassInfo* objectClass_;
    std::map<std::string, std::shared_ptr<OVMappingAttribute>> attributeMap_;
    std::map<std::string, std::shared_ptr<OVMappingRelationship>> relationshipMap_;
};

// What a record class with a JSON form offers: its record mapping whose key paths are JSON
// keys. The mapping belongs to the class, not to the instance asked.
class OVDefaultMappingProtocol {
public:
    virtual ~OVDefaultMappingProtocol() = default;
    virtual std::shared_ptr<OVMapping> defaultMapping() const = 0;
};

}  // namespace orv
