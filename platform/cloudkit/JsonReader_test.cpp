#include "platform/cloudkit/JsonReader.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ck::wire {
namespace json_reader_test {

using nlohmann::json;

// The reader's value as the library's tree, to compare with the library's own reading.
json treeOf(JsonReader::Value value) {
    switch (value.kind()) {
        case JsonReader::Kind::Null: return nullptr;
        case JsonReader::Kind::Boolean: return value.boolean();
        case JsonReader::Kind::Integer: return value.integer();
        case JsonReader::Kind::Unsigned: return static_cast<uint64_t>(value.integer());
        case JsonReader::Kind::Real: return value.real();
        case JsonReader::Kind::String:
        case JsonReader::Kind::Key: return value.string();
        case JsonReader::Kind::Array: {
            json out = json::array();
            for (const auto& element : value.elements()) {
                out.push_back(treeOf(element));
            }
            return out;
        }
        case JsonReader::Kind::Object: {
            json out = json::object();
            value.forEachMember(
                [&](const std::string& key, JsonReader::Value member) { out[key] = treeOf(member); });
            return out;
        }
    }
    return nullptr;
}

// An answer of the service with every shape the reader meets.
const char* const kReplyText = R"({"records":[{"created":{"deviceID":"d","timestamp":1700000000123,
"userRecordName":"_u"},"fields":{"memo":{"type":"STRING","value":"q\"b\\t\t\u00e9\ud834\udd1e €"},
"n":{"type":"INT64","value":-9223372036854775808},"x":{"type":"DOUBLE_LIST","value":[-0.0,1e-300,
0.1,[]]}},"recordName":"a","zoneID":{"zoneName":"_defaultZone"},"more":[null,true,false,{}]}],
"continuationMarker":"WzEsMl0="})";

TEST(JsonReader, ReadsWhatTheLibraryReadsValueForValue) {
    const std::vector<std::string> texts = {
        kReplyText,
        "0",
        "-0",
        "-0.0",
        "9223372036854775807",
        "-9223372036854775808",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775809",
        "1.7976931348623157e308",
        "4.9e-324",
        "\"\\u0000\\u001f\\/\\b\\f\\n\\r\\t\"",
        "\"\\ud83d\\ude00 \xf0\x9f\x98\x80 \xc3\xa9\"",
        "[[[[]]],[{}],{\"a\":[1,[2,[3]]]}]",
        " \t\r\n{\"a\" : 1 , \"b\":[ ] } \n",
        // A name given twice keeps its last value, as the tree does.
        R"({"a":1,"b":2,"a":{"c":3}})",
        "\xef\xbb\xbf{}",
        "\"\\u00E9\\uD834\\uDD1E\\uffff\"",
        // UTF-8 at the edges of each length.
        "\"\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf\"",
        "\"\xf0\x90\x80\x80 \xf3\xbf\xbf\xbf \xf4\x8f\xbf\xbf\"",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 200));
        JsonReader reader;
        ASSERT_TRUE(reader.read(text));
        const json expected = json::parse(text);
        EXPECT_EQ(treeOf(reader.root()), expected);
        EXPECT_EQ(treeOf(reader.root()).dump(), expected.dump());
    }
}

TEST(JsonReader, RefusesWhatTheLibraryRefuses) {
    const std::vector<std::string> texts = {
        "",
        " ",
        "{",
        "{\"a\":1,}",
        "[1,]",
        "[1 2]",
        "{'a':1}",
        "{\"a\" 1}",
        "{1:2}",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "NaN",
        "Infinity",
        "tru",
        "nul",
        "1e400",
        "-1e400",
        "[1] x",
        "{} {}",
        "/* note */ {}",
        "\"abc",
        "\"\\x\"",
        "\"\\u12\"",
        std::string("\"a\x01\""),
        std::string("\"a\0b\"", 5),
        // Lone surrogates in escapes.
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"\\ud800x\"",
        // Bytes that are no UTF-8.
        "\"\xff\"",
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xc1\xbf\"",
        "\"\xe0\x9f\xbf\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\x80\"",
        "\"\xe2\x82\"",
        std::string(100000, '['),
        std::string(50000, '{'),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 200));
        JsonReader reader;
        EXPECT_FALSE(json::accept(text));
        EXPECT_FALSE(reader.read(text));
        EXPECT_FALSE(reader.root().present());
    }
}

// Texts one edit away from an answer: the reader takes exactly those the library takes, and
// reads them alike.
TEST(JsonReader, AgreesWithTheLibraryOnEditedAnswers) {
    const std::string seed = kReplyText;
    const std::string bytes = "{}[]\",:\\-+.0123456789eEtfnu \x01\x7f\xc3\xa9\xff";
    std::mt19937 random(20261218);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seed;
        const size_t edits = 1 + random() % 3;
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(at, 1, byte); break;
                default: text[at] = byte;
            }
        }
        JsonReader reader;
        const bool read = reader.read(text);
        ASSERT_EQ(read, json::accept(text)) << text;
        if (read) {
            ++accepted;
            ASSERT_EQ(treeOf(reader.root()), json::parse(text)) << text;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(accepted, 100);
    EXPECT_LT(accepted, 3900);
}

// Plain runs are passed over a word at a time: a character that ends one (quote, escape,
// control, UTF-8 lead, valid or not) is found at every place of a word, at both ends of a
// string, in strings long and short; escapes are decoded in place and the text after them
// stays as it was.
TEST(JsonReader, ReadsStringsAsTheLibraryWhereverTheirSpecialCharactersFall) {
    const std::vector<std::string> specials = {"\\\"", "\\\\", "\\n", "\\u00e9", "\\ud834\\udd1e",
                                               "\xc3\xa9", "\xf0\x9d\x84\x9e", "\x7f", "\x01",
                                               "\xff", "\x80", "\x9f", "\"", "\xc3"};
    int accepted = 0;
    for (const auto& special : specials) {
        for (size_t length = 0; length <= 24; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                std::string inner(length, 'a');
                for (size_t i = 0; i < length; ++i) {
                    inner[i] = static_cast<char>('a' + i % 26);
                }
                inner.insert(at, special);
                const std::string text = "[\"" + inner + "\",\"" + inner + "\"]";
                SCOPED_TRACE(text);
                JsonReader reader;
                const bool read = reader.read(text);
                ASSERT_EQ(read, json::accept(text));
                if (read) {
                    ++accepted;
                    ASSERT_EQ(treeOf(reader.root()), json::parse(text));
                }
            }
        }
    }
    EXPECT_GT(accepted, 2000);
}

TEST(JsonReader, FindsMembersAndSkipsWhatItIsNotAskedFor) {
    JsonReader reader;
    ASSERT_TRUE(reader.read(
        R"({"skip":{"deep":[1,{"recordName":"no"}]},"recordName":"yes","n":7,"n":8.5,"list":[1,[2],{"a":3},4]})"));
    const auto root = reader.root();
    EXPECT_EQ(root["recordName"].string(), "yes");
    EXPECT_EQ(root["n"].real(), 8.5);
    EXPECT_FALSE(root["absent"].present());
    EXPECT_FALSE(root["recordName"]["inner"].present());
    EXPECT_EQ(root.stringOr("n", "fallback"), "fallback");
    const auto list = root["list"].elements();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].integer(), 4);
    EXPECT_EQ(list[2]["a"].integer(), 3);
    std::vector<std::string> keys;
    root.forEachMember([&](const std::string& key, JsonReader::Value) { keys.push_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"skip", "recordName", "n", "list"}));
    // Nesting far deeper than a call stack would take is read as the library reads it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(json::accept(deep));
    ASSERT_TRUE(reader.read(deep));
    int depth = 0;
    for (auto value = reader.root(); value.isArray(); ++depth) {
        const auto inner = value.elements();
        if (inner.empty()) {
            break;
        }
        value = inner[0];
    }
    EXPECT_EQ(depth, 99999);
    // A second text replaces the first.
    ASSERT_TRUE(reader.read("[true]"));
    EXPECT_TRUE(reader.root().elements().at(0).boolean());
    EXPECT_FALSE(reader.read("[true"));
    EXPECT_FALSE(reader.root().present());
}

}  // namespace json_reader_test
}  // namespace ck::wire
