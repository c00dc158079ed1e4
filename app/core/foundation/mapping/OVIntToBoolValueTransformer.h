#pragma once

#include "app/core/foundation/mapping/OVValueTransformer.h"

namespace orv {

// A JSON number to a boolean (true when not zero); anything else none.
// Back: a number's 32-bit integer value; anything else none.
class OVIntToBoolValueTransformer : public OVValueTransformer {
public:
    static std::string name() { return "OVIntToBoolValueTransformer"; }

    fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const override;
    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::string transformedValueClass() const override { return "Number"; }
};

}  // namespace orv
