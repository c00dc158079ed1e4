/*
 * Checks the three transformers in two ways: by name through the registry, and directly through a
 * table of inputs and expected results in both directions. Closing checks pin down how some
 * results are stored, not just what they equal.
 */
#include "app/core/foundation/mapping/OVValueTransformer.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/core/foundation/mapping/OVMillisecondsToDateTransformer.h"
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {
namespace {

using fnd::PropertyValue;
using fnd::Value;

TEST(OVValueTransformerTest, SharedTransformersAreRegisteredUnderTheirNames) {
    for (const std::string& name :
         {OVSecondsToDateTransformer::name(), OVMillisecondsToDateTransformer::name(),
          OVIntToBoolValueTransformer::name()}) {
        auto transformer = OVValueTransformer::valueTransformerForName(name);
        // This must be an ASSERT, because the next line dereferences the pointer; a failure ends
        // the test here and prints the name that was not found.
        ASSERT_NE(transformer, nullptr) << name;
        EXPECT_TRUE(transformer->allowsReverseTransformation()) << name;
    }
    // Comparing pointers shows that repeated lookups return the same shared object, not an equal
    // copy.
    EXPECT_EQ(OVValueTransformer::valueTransformerForName("OVSecondsToDateTransformer"),
              OVValueTransformer::valueTransformerForName(OVSecondsToDateTransformer::name()));
    EXPECT_EQ(OVValueTransformer::valueTransformerForName("Nope"), nullptr);
}

TEST(OVValueTransformerTest, ForwardAndReverseRules) {
    // One row is one conversion: forward picks the method to call, and the label identifies the
    // row in a failure message. An empty PropertyValue stands for no value.
    struct Row {
        const char* label;
        std::shared_ptr<OVValueTransformer> transformer;
        bool forward;
        PropertyValue input;
        PropertyValue expected;
    };
    auto seconds = std::make_shared<OVSecondsToDateTransformer>();
    auto millis = std::make_shared<OVMillisecondsToDateTransformer>();
    auto toBool = std::make_shared<OVIntToBoolValueTransformer>();
    // The fractions tell truncation from other roundings: 0.0019 s is 1.9 ms and must give 1, not
    // 2, while -0.0019 s must give -1, where rounding down would give -2.
    const Row rows[] = {
        {"seconds 0", seconds, true, Value(0), PropertyValue()},
        {"seconds 1.5", seconds, true, Value(1.5), Value(fnd::Date(1.5))},
        {"seconds text", seconds, true, Value("10"), PropertyValue()},
        {"seconds back none", seconds, false, PropertyValue(), Value(0.0)},
        {"seconds back date", seconds, false, Value(fnd::Date(2.25)), Value(2.25)},
        {"millis 1500", millis, true, Value(1500), Value(fnd::Date(1.5))},
        {"millis 0.4 truncates to 0", millis, true, Value(0.4), PropertyValue()},
        {"millis back 0.0019 s", millis, false, Value(fnd::Date(0.0019)), Value::integer(1)},
        {"millis back -0.0019 s", millis, false, Value(fnd::Date(-0.0019)), Value::integer(-1)},
        {"millis back none", millis, false, PropertyValue(), Value::integer(0)},
        {"bool 2", toBool, true, Value(2), Value(true)},
        {"bool 0", toBool, true, Value(0), Value(false)},
        {"bool text", toBool, true, Value("1"), PropertyValue()},
        {"bool back true", toBool, false, Value(true), Value::integer(1)},
        {"bool back none", toBool, false, PropertyValue(), PropertyValue()},
    };
    for (const Row& row : rows) {
        PropertyValue result = row.forward ? row.transformer->transformedValue(row.input)
                                           : row.transformer->reverseTransformedValue(row.input);
        EXPECT_EQ(result, row.expected) << row.label;
    }
    // A missing date must reverse to a real number rather than an integer 0, the forward result
    // for 2 must be a true boolean, and its way back a number stored in 4 bytes.
    EXPECT_TRUE(seconds->reverseTransformedValue(PropertyValue()).value().isReal());
    EXPECT_TRUE(toBool->transformedValue(Value(2)).value().isBool());
    EXPECT_EQ(toBool->reverseTransformedValue(Value(true)).value().storageWidth(), 4);
}

}  // namespace
}  // namespace orv
