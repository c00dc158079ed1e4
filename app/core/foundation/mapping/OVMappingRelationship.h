#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVMappingProperty.h"

namespace orv {

class OVMapping;

// A relationship of a record mapping: the related object (or collection of
// them, `toMany`) is read and written through its own mapping.
class OVMappingRelationship : public OVMappingProperty {
public:
    OVMappingRelationship(std::string property, std::optional<std::string> keyPath,
                          std::shared_ptr<OVMapping> mapping, bool toMany = false);
    OVMappingRelationship(std::string property, std::shared_ptr<OVMapping> mapping,
                          bool toMany = false)
        : OVMappingRelationship(std::move(property), std::nullopt, std::move(mapping), toMany) {}

    const std::string& property() const override { return property_; }
    void setProperty(std::string property) override { property_ = std::move(property); }
    const std::optional<std::string>& keyPath() const override { return keyPath_; }
    void setKeyPath(std::optional<std::string> keyPath) override { keyPath_ = std::move(keyPath); }

    const std::shared_ptr<OVMapping>& mapping() const { return mapping_; }
    void setMapping(std::shared_ptr<OVMapping> mapping) { mapping_ = std::move(mapping); }
    bool isToMany() const { return toMany_; }
    void setToMany(bool toMany) { toMany_ = toMany; }
    // The mapping that holds the relationship (not retained).
    std::shared_ptr<OVMapping> owner() const { return owner_.lock(); }
    void setOwner(const std::shared_ptr<OVMapping>& owner) { owner_ = owner; }

    // A new relationship with a copy of the nested mapping.
    std::shared_ptr<OVMappingRelationship> copy() const;
    std::string description() const;

private:
    std::string property_;
    std::optional<std::string> keyPath_;
    std::shared_ptr<OVMapping> mapping_;
    bool toMany_ = false;
    std::weak_ptr<OVMapping> owner_;
};

}  // namespace orv
