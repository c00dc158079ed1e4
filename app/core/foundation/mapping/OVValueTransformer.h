#pragma once

#include <memory>
#include <string>

#include "platform/foundation/PropertyValue.h"

namespace orv {

// Turns a value into another (forward) and back (reverse). Transformers may
// be registered by name for the whole process; the three of this library are
// registered before any lookup can see the registry.
class OVValueTransformer {
public:
    virtual ~OVValueTransformer() = default;

    virtual fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const = 0;
    // The identity unless a transformer allows reverse transformation.
    virtual fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const {
        return value;
    }
    virtual bool allowsReverseTransformation() const { return false; }
    // The kind of the forward result, as a type code's class name ("Date").
    virtual std::string transformedValueClass() const { return "id"; }

    // The process-wide registry of named transformers. Registering under a
    // taken name replaces the earlier one; null removes it.
    static void setValueTransformer(std::shared_ptr<OVValueTransformer> transformer,
                                    const std::string& name);
    static std::shared_ptr<OVValueTransformer> valueTransformerForName(const std::string& name);
};

}  // namespace orv
