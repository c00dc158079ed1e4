#pragma once

#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"

namespace orv {

// Like OVJSONObjectToObjectTransformer forward; back, the objects' JSON is
// written as compact text ("{}" when there is nothing to write).
class OVJSONStringToObjectTransformer : public OVJSONObjectToObjectTransformer {
public:
    static std::shared_ptr<OVJSONStringToObjectTransformer> transformerForClass(
        const fnd::ClassInfo* objectClass);
    template <typename T>
    static std::shared_ptr<OVJSONStringToObjectTransformer> transformerForClass() {
        return transformerForClass(fnd::ClassRegistry::shared().classOf<T>());
    }
    using OVJSONObjectToObjectTransformer::OVJSONObjectToObjectTransformer;

    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override;
};

}  // namespace orv
