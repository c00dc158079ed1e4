#pragma once

#include "app/core/foundation/mapping/OVValueTransformer.h"

namespace orv {

// JSON seconds since 1970 to a date: a number other than 0 gives the date;
// anything else none. Back: a date's seconds as a double, anything else 0.0.
class OVSecondsToDateTransformer : public OVValueTransformer {
public:
    static std::string name() { return "OVSecondsToDateTransformer"; }

    fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const override;
    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::string transformedValueClass() const override { return "Date"; }
};

}  // namespace orv
