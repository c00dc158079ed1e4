#include "app/core/foundation/mapping/OVJSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

using fnd::Value;

TEST(OVJSONSerializationTest, ReadsAndWritesText) {
    auto value = OVJSONSerialization::JSONObjectWithString(
        R"({"i": 3, "r": 2.5, "b": true, "n": null, "s": "\u00e9", "a": [1, {"x": []}]})");
    ASSERT_TRUE(value.ok());
    EXPECT_TRUE((*value)["i"].isInteger());
    EXPECT_TRUE((*value)["r"].isReal());
    EXPECT_TRUE((*value)["b"].isBool());
    EXPECT_TRUE((*value)["n"].isNull());
    EXPECT_EQ((*value)["s"], Value("\xC3\xA9"));
    auto text = OVJSONSerialization::stringWithJSONObject(*value);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*OVJSONSerialization::JSONObjectWithString(*text), *value);
    EXPECT_EQ(*OVJSONSerialization::stringWithJSONObject(
                  Value::dictionary({{"a", 1}}), OVJSONSerialization::kWritingPrettyPrinted),
              "{\n  \"a\": 1\n}");
}

TEST(OVJSONSerializationTest, RefusesWhatIsNotJSON) {
    for (const char* text : {"", "{", "[1,]", "\"fragment\"", "{\"a\": \"\xff\"}"}) {
        auto value = OVJSONSerialization::JSONObjectWithString(text);
        ASSERT_FALSE(value.ok()) << text;
        EXPECT_EQ(value.error().domain, OVJSONSerialization::kErrorDomain);
    }
    EXPECT_TRUE(OVJSONSerialization::JSONObjectWithString(
                    "\"fragment\"", OVJSONSerialization::kReadingAllowFragments)
                    .ok());
    for (const Value& value : {Value(fnd::Date(1)), Value::array({Value(fnd::Data())}),
                               Value(std::nan("")), Value("\xff")}) {
        EXPECT_FALSE(OVJSONSerialization::stringWithJSONObject(value).ok()) << value.description();
    }
    EXPECT_FALSE(OVJSONSerialization::isValidJSONObject(Value("text")));
    EXPECT_TRUE(OVJSONSerialization::isValidJSONObject(Value::array({"text"})));

    std::string deep(100000, '[');
    EXPECT_FALSE(OVJSONSerialization::JSONObjectWithString(deep + std::string(100000, ']')).ok());
}

}  // namespace
}  // namespace orv
