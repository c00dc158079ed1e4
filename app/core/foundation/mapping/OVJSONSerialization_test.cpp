/*
 * Checks JSON reading and writing from four sides: which values and texts are accepted, the exact
 * bytes written, the reason given for a refusal, and the handing of one list to a reader. Expected
 * results often come from a second route rather than a literal: the nlohmann library's dump for
 * compact text, and a plain read of the same text for list readings. The reader used here turns
 * its callbacks into one string, so a single comparison covers both their content and their order.
 */
#include "app/core/foundation/mapping/OVJSONSerialization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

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
    // The raw string hands the parser the six characters of the escape, which must come back as
    // the two UTF-8 bytes C3 A9.
    EXPECT_EQ((*value)["s"], Value("\xC3\xA9"));
    auto text = OVJSONSerialization::stringWithJSONObject(*value);
    ASSERT_TRUE(text.ok());
    // The round trip compares values, not texts, because the input has spaces and a key order that
    // the compact text does not repeat.
    EXPECT_EQ(*OVJSONSerialization::JSONObjectWithString(*text), *value);
    EXPECT_EQ(*OVJSONSerialization::stringWithJSONObject(
                  Value::dictionary({{"a", 1}}), OVJSONSerialization::kWritingPrettyPrinted),
              "{\n  \"a\": 1\n}");
}

TEST(OVJSONSerializationTest, RefusesWhatIsNotJSON) {
    // In turn: no text, an unclosed dictionary, a trailing comma, a top-level string without the
    // fragments flag, and a string holding a byte that is not UTF-8.
    for (const char* text : {"", "{", "[1,]", "\"fragment\"", "{\"a\": \"\xff\"}"}) {
        auto value = OVJSONSerialization::JSONObjectWithString(text);
        ASSERT_FALSE(value.ok()) << text;
        EXPECT_EQ(value.error().domain, OVJSONSerialization::kErrorDomain);
    }
    EXPECT_TRUE(OVJSONSerialization::JSONObjectWithString(
                    "\"fragment\"", OVJSONSerialization::kReadingAllowFragments)
                    .ok());
    // A date and data have no JSON form, NaN is not a finite number, and the last text is not
    // UTF-8. Each must come back as an error result.
    for (const Value& value : {Value(fnd::Date(1)), Value::array({Value(fnd::Data())}),
                               Value(std::nan("")), Value("\xff")}) {
        EXPECT_FALSE(OVJSONSerialization::stringWithJSONObject(value).ok()) << value.description();
    }
    // A string is a JSON value but not a valid top level; the same kind of value inside an array
    // passes.
    EXPECT_FALSE(OVJSONSerialization::isValidJSONObject(Value("text")));
    EXPECT_TRUE(OVJSONSerialization::isValidJSONObject(Value::array({"text"})));

    // The brackets balance, so only the depth can be the reason for refusal. The reader has to
    // answer with an error here instead of running out of stack.
    std::string deep(100000, '[');
    EXPECT_FALSE(OVJSONSerialization::JSONObjectWithString(deep + std::string(100000, ']')).ok());
}

// The document library's compact text of `value`, which the writer gives without making the
// document.
std::string documentText(const Value& value) {
    // A lambda cannot name itself, so it receives itself as `self` to recurse. The return type is
    // spelled out because the branches return different types.
    const auto toDocument = [](const auto& self, const Value& from) -> nlohmann::json {
        switch (from.type()) {
            case Value::Type::Bool: return from.boolValue();
            case Value::Type::Integer: return from.integerValue();
            case Value::Type::Unsigned: return from.unsignedValue();
            case Value::Type::Real: return from.doubleValue();
            case Value::Type::String: return *from.string();
            case Value::Type::Array: {
                // Starting from an explicit array matters when there are no items: a default-made
                // document is null and would be written as "null" instead of "[]". The object
                // below needs the same.
                nlohmann::json array = nlohmann::json::array();
                for (const Value& item : *from.array()) array.push_back(self(self, item));
                return array;
            }
            case Value::Type::Dictionary: {
                nlohmann::json object = nlohmann::json::object();
                for (const auto& [key, item] : *from.dictionary()) object[key] = self(self, item);
                return object;
            }
            // Null lands here, but so would a date or data, so this helper is a fair reference
            // only for values made of JSON kinds.
            default: return nullptr;
        }
    };
    // With default arguments dump() throws on text that is not UTF-8, which is why the broken
    // texts further down are never passed through this helper.
    return toDocument(toDocument, value).dump();
}

// Compact text is the document library's, byte for byte: keys in order, every escape, the
// numbers at their limits; a text that is not UTF-8 is refused however it goes wrong, as the
// document refuses it.
TEST(OVJSONSerializationTest, WritesCompactTextAsTheDocumentDoes) {
    // The keys "b", "a", "B" are given out of order and must come out in byte order:
    // {"B":"x","a":[null,true,false],"b":1}. The text with control characters passes its length,
    // 3, since its leading NUL would otherwise end it at once.
    const Value values[] = {
        Value::dictionary({}),
        Value::array({}),
        Value::dictionary({{"b", 1}, {"a", Value::array({Value(), true, false})}, {"B", "x"}}),
        Value::array({Value::integer(std::numeric_limits<int64_t>::min()),
                      Value::integer(std::numeric_limits<int64_t>::max()),
                      Value::unsignedInteger(std::numeric_limits<uint64_t>::max()), Value(0.1),
                      Value(-0.0), Value(1.0), Value(1e300), Value(1.5e-7), Value(-2.5)}),
        Value::array({"quote \" back \\ slash /", "\b\f\n\r\t", std::string("\0\x01\x1f", 3),
                      "\x7f", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF", ""}),
        Value::dictionary({{"\n\xC3\xA9", Value::dictionary({{"deep", Value::array({Value::array({})})}})}}),
    };
    for (const Value& value : values) {
        auto text = OVJSONSerialization::stringWithJSONObject(value);
        ASSERT_TRUE(text.ok()) << value.description();
        EXPECT_EQ(*text, documentText(value));
        auto data = OVJSONSerialization::dataWithJSONObject(value);
        ASSERT_TRUE(data.ok());
        EXPECT_EQ(data->toString(), *text);
    }
    const char* broken[] = {
        "\x80",              // a continuation byte alone
        "\xC0\x80",          // an overlong form of U+0000
        "\xC1\xBF",          // an overlong two-byte form
        "\xE0\x9F\xBF",      // an overlong three-byte form
        "\xED\xA0\x80",      // a surrogate
        "\xF0\x8F\xBF\xBF",  // an overlong four-byte form
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",  // a lead byte that never starts a sequence
        "\xE2\x82",          // cut short at the end
        "\xE2\x28\xA1",      // a sequence broken in the middle
    };
    for (const char* text : broken) {
        // The trace names the text in any failure of the three checks below; PrintToString escapes
        // the bytes that cannot be printed.
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_FALSE(OVJSONSerialization::stringWithJSONObject(Value::array({text})).ok());
        EXPECT_FALSE(
            OVJSONSerialization::stringWithJSONObject(Value::dictionary({{text, 1}})).ok());
        // Surrounding the bytes with good text moves the fault away from both ends: "\xE2\x82",
        // cut short when alone, is here interrupted by a space.
        EXPECT_FALSE(OVJSONSerialization::stringWithJSONObject(
                         Value::array({std::string("ok ") + text + " ok"}))
                         .ok());
    }
}

// What reading makes of the text's numbers, keys and nesting, value by value.
TEST(OVJSONSerializationTest, ReadsEachValueAsWritten) {
    struct Case {
        const char* text;
        Value expected;
    };
    // A repeated key keeps its last value, and the surrogate pair d83d, de00 joins into one
    // character of four bytes. The smallest integer is spelled as a subtraction because C++ has no
    // negative literals and 9223372036854775808 does not fit a signed 64-bit integer.
    const Case cases[] = {
        {R"({"a": 1, "a": 2})", Value::dictionary({{"a", 2}})},
        {R"({"b": [], "a": {}, "c": [{"d": null}]})",
         Value::dictionary({{"a", Value(Value::Dictionary{})},
                            {"b", Value(Value::Array{})},
                            {"c", Value::array({Value::dictionary({{"d", Value()}})})}})},
        {R"(["x\ty", "\ud83d\ude00", ""])", Value::array({"x\ty", "\xF0\x9F\x98\x80", ""})},
        {"[9223372036854775807, -9223372036854775808, 0, -0.5, 1e3]",
         Value::array({Value::integer(9223372036854775807LL),
                       Value::integer(-9223372036854775807LL - 1), Value::integer(0), Value(-0.5),
                       Value(1000.0)})},
    };
    for (const Case& c : cases) {
        const auto value = OVJSONSerialization::JSONObjectWithString(c.text);
        ASSERT_TRUE(value.ok()) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
        // For the repeated key this shows that one entry is left, not two.
        EXPECT_EQ(value->count(), c.expected.count()) << c.text;
    }
    // Kinds, which equality does not tell apart.
    const auto numbers = *OVJSONSerialization::JSONObjectWithString(
        "[18446744073709551615, 9223372036854775807, 2.0, true]");
    // 18446744073709551615 is too large for a signed 64-bit integer and so becomes unsigned, while
    // 9223372036854775807 still fits and stays signed. 2.0 stays a real although its value is
    // whole.
    EXPECT_TRUE((*numbers.array())[0].isUnsigned());
    EXPECT_EQ((*numbers.array())[0].unsignedValue(), 18446744073709551615ULL);
    EXPECT_TRUE((*numbers.array())[1].isInteger());
    EXPECT_TRUE((*numbers.array())[2].isReal());
    EXPECT_TRUE((*numbers.array())[3].isBool());
    // The same key on three levels shows that each dictionary gets its own entry and none
    // overwrites another's.
    const auto nested = *OVJSONSerialization::JSONObjectWithString(R"({"k": {"k": {"k": [1]}}})");
    EXPECT_EQ(nested["k"]["k"]["k"], Value::array({1}));
}

// A document nested past 512 levels is refused as too deep; one that is not JSON at all says
// that instead, however deep it goes; fragments and trailing text as before.
TEST(OVJSONSerializationTest, SaysWhyATextIsRefused) {
    // Wraps `inside` in `depth` arrays: (2, "1") gives "[[1]]".
    const auto nestedArrays = [](int depth, const std::string& inside) {
        return std::string(depth, '[') + inside + std::string(depth, ']');
    };
    const std::string format = "The data couldn't be read because it isn't in the correct format.";
    const std::string deep = "JSON text is nested too deeply.";
    const std::string fragment = "JSON text did not start with array or object.";
    struct Case {
        std::string text;
        std::string refusal;  // empty: read
    };
    // A value may have at most 512 containers around it. In 513 empty arrays the innermost has 512
    // around it and is read; a 1 inside 513 arrays has 513 and is refused. A dictionary counts as
    // a level too, so under "a" only 512 arrays fit. The 600 arrays followed by a comma show that
    // passing the limit must not end the parsing, since the format error takes precedence.
    const Case cases[] = {
        {nestedArrays(513, ""), ""},
        {nestedArrays(512, "1"), ""},
        {nestedArrays(514, ""), deep},
        {nestedArrays(513, "1"), deep},
        {"{\"a\":" + nestedArrays(512, "") + "}", ""},
        {"{\"a\":" + nestedArrays(513, "") + "}", deep},
        {nestedArrays(600, "") + ",", format},
        {std::string(100000, '['), format},
        {"[1] [2]", format},
        {"{\"a\": 1} x", format},
        {"[1e400]", format},
        {"12", fragment},
        {"null", fragment},
        {"", format},
    };
    for (const Case& c : cases) {
        const auto value = OVJSONSerialization::JSONObjectWithString(c.text);
        const std::string shown = c.text.substr(0, 40);
        if (c.refusal.empty()) {
            EXPECT_TRUE(value.ok()) << shown;
            continue;
        }
        ASSERT_FALSE(value.ok()) << shown;
        EXPECT_EQ(value.error().localizedDescription(), c.refusal) << shown;
        EXPECT_EQ(value.error().code, OVJSONSerialization::kErrorCode) << shown;
    }
    const auto read = OVJSONSerialization::JSONObjectWithString(
        nestedArrays(512, "1"), OVJSONSerialization::kReadingAllowFragments);
    ASSERT_TRUE(read.ok());
    // Walks down by pointer, so no level is copied; `read` owns every value passed on the way and
    // has to outlive the walk.
    const Value* inner = &*read;
    for (int level = 0; level < 512; ++level) {
        // These checks stop the test on failure, because the step below takes the first item of an
        // array without looking.
        ASSERT_TRUE(inner->isArray());
        ASSERT_EQ(inner->count(), 1u);
        inner = &(*inner->array())[0];
    }
    EXPECT_EQ(*inner, Value(1));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Writes down every event it is handed, one word each.
class EventLog final : public OVJSONListReader {
public:
    void listOpens() override { events += "list "; }
    void elementOpens() override { events += "( "; }
    void elementCloses() override { events += ") "; }
    void containerOpens(bool isArray) override { events += isArray ? "[ " : "{ "; }
    // The callback is not told which kind closes, so arrays end in "}" as well: [3] is logged as
    // "[ 3 } ".
    void containerCloses() override { events += "} "; }
    void key(const std::string& key) override { events += key + ": "; }
    void plainValue(fnd::Value& value, bool keptInDocument) override {
        // A star marks a value that the document keeps too.
        events += value.description() + (keptInDocument ? "* " : " ");
        if (!keptInDocument) value = fnd::Value("taken");  // the document must not see it
    }
    std::string events;
};

TEST(OVJSONListReadingTest, TheListsEventsGoToTheReaderAndTheDocumentKeepsTheKeptKeys) {
    const std::string text =
        R"({"a":{"l":[{"k":1,"x":{"k":2},"y":[3]},5,[6,{"x":7}],{"x":8}],"m":[9]},"l":[10]})";
    EventLog log;
    // The path picks the "l" inside "a" only; the "l" at the top level and the "m" beside it must
    // cause no events. The reading holds a bare pointer, so the log has to live through the call.
    const OVJSONListReading reading{{"a", "l"}, {"k"}, &log};
    const auto read = OVJSONSerialization::JSONObjectWithData(fnd::Data::fromString(text), 0, reading);
    ASSERT_TRUE(read.ok());
    // Kept keys count only directly in an element: the first "k" is starred, the "k" inside "x" is
    // not. The 7 is starred despite its key "x", because its element is an array and stays whole.
    // {"x":8} is left as {} and still holds its place in the list.
    EXPECT_EQ(log.events,
              "list ( { k: 1* x: { k: 2 } y: [ 3 } } ) ( 5* ) ( [ 6* { x: 7* } } ) ( { x: 8 } ) ");
    // Elements that are no dictionaries stay whole; a dictionary keeps its kept keys only.
    const auto expected = OVJSONSerialization::JSONObjectWithString(
        R"({"a":{"l":[{"k":1},5,[6,{"x":7}],{}],"m":[9]},"l":[10]})");
    EXPECT_EQ(*read, *expected);

    // Without a reader, or elsewhere in the document, nothing changes.
    EventLog unused;
    // The text has no top-level "b", so not even listOpens is called.
    const OVJSONListReading elsewhere{{"b"}, {}, &unused};
    EXPECT_EQ(*OVJSONSerialization::JSONObjectWithData(fnd::Data::fromString(text), 0, elsewhere),
              *OVJSONSerialization::JSONObjectWithString(text));
    EXPECT_TRUE(unused.events.empty());
}

TEST(OVJSONListReadingTest, AListWrittenTwiceIsReadTwiceAndTheErrorsStayTheSame) {
    EventLog log;
    const OVJSONListReading reading{{"l"}, {}, &log};
    const auto twice = OVJSONSerialization::JSONObjectWithData(
        fnd::Data::fromString(R"({"l":[{"a":1}],"l":[2]})"), 0, reading);
    ASSERT_TRUE(twice.ok());
    // The second "list" is where a reader has to drop what it gathered from the first, to match
    // the document, which ends with [2]. With no kept keys, the 1 under "a" has no star.
    EXPECT_EQ(log.events, "list ( { a: 1 } ) list ( 2* ) ");
    EXPECT_EQ(*twice, *OVJSONSerialization::JSONObjectWithString(R"({"l":[2]})"));

    // Depth counts the values left out of the document as well.
    const auto deep = [](int depth) {
        // Adds three containers around the arrays: the top dictionary, the list and its element.
        // With 510 arrays the innermost has 3 + 509 = 512 around it, just allowed; with 511 it has
        // one too many.
        return R"({"l":[{"x":)" + std::string(static_cast<size_t>(depth), '[') +
               std::string(static_cast<size_t>(depth), ']') + "}]}";
    };
    for (const std::string& text : {deep(510), deep(511), std::string(R"({"l":[{"x":1},]})"),
                                    std::string(R"({"l":[{"x":1})"), std::string("[1]"),
                                    std::string("5")}) {
        SCOPED_TRACE(text.substr(0, 40));
        EventLog any;
        const OVJSONListReading list{{"l"}, {}, &any};
        const auto plain = OVJSONSerialization::JSONObjectWithString(text);
        const auto read = OVJSONSerialization::JSONObjectWithData(fnd::Data::fromString(text), 0, list);
        // Both results must agree before the errors are compared, since the branch below takes the
        // error of each.
        ASSERT_EQ(read.ok(), plain.ok());
        if (!plain.ok()) {
            EXPECT_EQ(Value(read.error().userInfo), Value(plain.error().userInfo));
        }
    }
    // The loop shows only that both ways of reading agree; these two lines fix on which side of
    // the limit each depth falls.
    EXPECT_TRUE(OVJSONSerialization::JSONObjectWithString(deep(510)).ok());
    EXPECT_FALSE(OVJSONSerialization::JSONObjectWithString(deep(511)).ok());
}

}  // namespace
}  // namespace orv
