#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/foundation/mapping/OVValueTransformer.h"

namespace orv {

// Nests mapped objects inside mapped objects: a JSON dictionary (or array of
// them, or JSON text of either) becomes an object (or list) of `objectClass`;
// back, the objects become their JSON dictionaries. Made per use, never
// registered by name.
class OVJSONObjectToObjectTransformer : public OVValueTransformer {
public:
    static std::shared_ptr<OVJSONObjectToObjectTransformer> transformerForClass(
        const fnd::ClassInfo* objectClass);
    template <typename T>
    static std::shared_ptr<OVJSONObjectToObjectTransformer> transformerForClass() {
        return transformerForClass(fnd::ClassRegistry::shared().classOf<T>());
    }
    explicit OVJSONObjectToObjectTransformer(const fnd::ClassInfo* objectClass)
        : objectClass_(objectClass) {}

    const fnd::ClassInfo* objectClass() const { return objectClass_; }
    void setObjectClass(const fnd::ClassInfo* objectClass) { objectClass_ = objectClass; }

    fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const override;
    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override;
    bool allowsReverseTransformation() const override { return true; }

protected:
    bool isInstance(const fnd::ObjectPtr& object) const;
    // The JSON dictionary of an instance of the class, or null.
    fnd::Value jsonObjectOf(const fnd::ObjectPtr& object) const;
    // The dictionaries of the list's instances of the class, in order.
    fnd::Value jsonArrayOf(const std::vector<fnd::ObjectPtr>& objects) const;

private:
    const fnd::ClassInfo* objectClass_;
};

}  // namespace orv
