#include "platform/foundation/JSONText.h"

#include <gtest/gtest.h>

namespace {

// Every JSON kind lands as its value; whole numbers keep being integers (signed while they fit),
// and text that is no JSON reads as nothing.
TEST(JSONText, EveryKindReadsAsItsValueAndOtherTextAsNothing) {
    const auto read = fnd::valueFromJSONText(
        R"({"n": 5, "neg": -2, "big": 18446744073709551615, "x": 1.5, "s": "a", "b": true,)"
        R"( "z": null, "list": [1, {"k": []}]})");
    ASSERT_TRUE(read && read->isDictionary());
    EXPECT_EQ((*read)["n"].type(), fnd::Value::Type::Integer);
    EXPECT_EQ((*read)["n"].integerValue(), 5);
    EXPECT_EQ((*read)["neg"].integerValue(), -2);
    EXPECT_EQ((*read)["big"].type(), fnd::Value::Type::Unsigned);
    EXPECT_EQ((*read)["big"].unsignedValue(), 18446744073709551615ull);
    EXPECT_EQ((*read)["x"].type(), fnd::Value::Type::Real);
    EXPECT_EQ((*read)["s"].stringOr(""), "a");
    EXPECT_TRUE((*read)["b"].boolValue());
    EXPECT_EQ((*read)["z"].type(), fnd::Value::Type::Null);
    const auto* list = (*read)["list"].array();
    ASSERT_TRUE(list && list->size() == 2);
    EXPECT_TRUE((*list)[1]["k"].array() && (*list)[1]["k"].array()->empty());
    for (const char* text : {"", "{", "{\"a\": }", "[1, 2", "nope"}) {
        EXPECT_FALSE(fnd::valueFromJSONText(text)) << text;
    }
}

}  // namespace
