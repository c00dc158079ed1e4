#pragma once

#include <memory>
#include <vector>

#include "app/core/foundation/mapping/OVMapping.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace orv {

class OVMappingDeserializer;

// Hears a deserializer's progress; every operation is optional.
class OVMappingDeserializerDelegate {
public:
    virtual ~OVMappingDeserializerDelegate() = default;
    virtual void willMapObjectFromRepresentation(OVMappingDeserializer&, const fnd::Value&,
                                                 const OVMapping&) {}
    virtual void didMapObject(OVMappingDeserializer&, const fnd::ObjectPtr&, const fnd::Value&,
                              const OVMapping&) {}
    virtual void willMapCollectionFromRepresentation(OVMappingDeserializer&, const fnd::Value&,
                                                     const OVMapping&) {}
    virtual void didMapCollection(OVMappingDeserializer&, const std::vector<fnd::ObjectPtr>&,
                                  const fnd::Value&, const OVMapping&) {}
};

// Reads records from dictionaries of column values by a record mapping. A
// row without a mapped column leaves the property as it is; a column holding
// null sets an object property to none and leaves a scalar one unchanged.
class OVMappingDeserializer {
public:
    // Not retained.
    void setDelegate(std::weak_ptr<OVMappingDeserializerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<OVMappingDeserializerDelegate> delegate() const { return delegate_.lock(); }

    // A new instance of the mapping's class, filled; none when none can be made.
    fnd::ObjectPtr objectFromRepresentation(const fnd::Value& representation,
                                            const OVMapping& mapping);
    const fnd::ObjectPtr& fillObject(const fnd::ObjectPtr& object, const fnd::Value& representation,
                                     const OVMapping& mapping);
    // The objects of an array of representations, in order.
    std::vector<fnd::ObjectPtr> collectionFromRepresentation(const fnd::Value& representation,
                                                             const OVMapping& mapping);

    void applyAttributesToObject(fnd::Object& object, const fnd::Value& representation,
                                 const OVMapping& mapping);
    void applyRelationshipsToObject(fnd::Object& object, const fnd::Value& representation,
                                    const OVMapping& mapping);

private:
    std::weak_ptr<OVMappingDeserializerDelegate> delegate_;
};

// The collection a to-many property expects: for a set kind ("Set",
// "MutableSet", "OrderedSet", "MutableOrderedSet") each object once, in order;
// for any other kind, and without a declared property, the list itself.
fnd::PropertyValue mapping_propertyRepresentation(const std::vector<fnd::ObjectPtr>& objects,
                                                  const fnd::PropertyDefinition* property);

}  // namespace orv
