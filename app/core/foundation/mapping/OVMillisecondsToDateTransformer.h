#pragma once

#include "app/core/foundation/mapping/OVValueTransformer.h"

namespace orv {

// JSON milliseconds since 1970 to a date: a number whose 64-bit integer value
// is not 0 gives the date; anything else none. Back: a date's milliseconds,
// truncated toward zero, as a 64-bit integer; anything else 0.
class OVMillisecondsToDateTransformer : public OVValueTransformer {
public:
    static std::string name() { return "OVMillisecondsToDateTransformer"; }

    fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const override;
    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    std::string transformedValueClass() const override { return "Date"; }
};

}  // namespace orv
