/*
 * Checks the writer against nlohmann::json: strings and doubles must come out byte for byte as
 * dump() writes them and, where parsed again, give back the same value. The static helpers are
 * tested first, over fixed edge cases and generated input, then the chained calls of a whole
 * writer, where the commas and the nesting matter. Random input is seeded with a constant, so a
 * failure repeats on the next run.
 */
#include "platform/cloudkit/JsonWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ck::wire {
namespace json_writer_test {

using nlohmann::json;

TEST(JsonWriter, EscapesTextsAsTheLibraryWritesThem) {
    std::vector<std::string> texts = {
        "",
        "plain",
        "quote \" and backslash \\ and slash /",
        "é € 𝄞 \xef\xbf\xbf",
        "del \x7f stays",
        "\"\\\"\\\\",
    };
    for (int c = 0; c < 0x20; ++c) {
        texts.push_back(std::string("a") + static_cast<char>(c) + "b");
    }
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        std::string out;
        JsonWriter::appendString(out, text);
        EXPECT_EQ(out, json(text).dump());
        EXPECT_EQ(json::parse(out).get<std::string>(), text);
    }
    std::string out;
    // The length is given because the literal holds a zero byte: without it the string would end
    // after "nul " and the test would not reach the escape.
    JsonWriter::appendString(out, std::string("nul \0 inside", 12));
    EXPECT_EQ(out, "\"nul \\u0000 inside\"");
}

// Plain runs are copied a word at a time: a character to escape is found at every place of a
// word, in texts long and short, next to UTF-8 that goes as it is.
TEST(JsonWriter, EscapesWhereverTheCharacterFalls) {
    // {'\0'} builds a string of one zero byte; the literal "\0" would give an empty one.
    const std::vector<std::string> specials = {
        "\"", "\\", "\n", {'\0'}, "\x1f", "\x7f", "\xc3\xa9", "\xf0\x9d\x84\x9e"};
    for (const auto& special : specials) {
        for (size_t length = 0; length <= 24; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                std::string text(length, 'x');
                for (size_t i = 0; i < length; ++i) {
                    text[i] = static_cast<char>('A' + i % 26);
                }
                text.insert(at, special);
                // Starting from a bracket also shows that appendString adds to what the string
                // holds instead of replacing it.
                std::string out = "[";
                JsonWriter::appendString(out, text);
                ASSERT_EQ(out, "[" + json(text).dump()) << length << " " << at;
            }
        }
    }
}

TEST(JsonWriter, WritesNumbersThatReadBackExactly) {
    const std::vector<double> doubles = {0.0,
                                         -0.0,
                                         0.1,
                                         -1.5,
                                         1700000000.0,
                                         123456789.125,
                                         1e21,
                                         1e-7,
                                         std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::lowest(),
                                         std::numeric_limits<double>::min(),
                                         std::numeric_limits<double>::denorm_min()};
    std::mt19937_64 random(7);
    std::vector<double> all = doubles;
    while (all.size() < 2000) {
        // Random bits, not random numbers, reach all exponents, subnormals and both signs;
        // patterns that are NaN or infinite are passed over.
        const uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            all.push_back(value);
        }
    }
    for (const double value : all) {
        std::string out;
        JsonWriter::appendReal(out, value);
        ASSERT_EQ(out, json(value).dump());
        const double back = json::parse(out).get<double>();
        // Compared as bytes because == takes 0.0 and -0.0 for equal and would miss a lost sign.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << out;
    }
    std::string negativeZero;
    JsonWriter::appendReal(negativeZero, -0.0);
    EXPECT_EQ(negativeZero, "-0.0");
    for (const double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::string out;
        JsonWriter::appendReal(out, odd);
        EXPECT_EQ(out, "null");
    }
    JsonWriter writer;
    writer.beginArray()
        .integer(std::numeric_limits<int64_t>::min())
        .integer(std::numeric_limits<int64_t>::max())
        .integer(0)
        .endArray();
    EXPECT_EQ(writer.text(), "[-9223372036854775808,9223372036854775807,0]");
    const json read = json::parse(writer.text());
    EXPECT_EQ(read[0].get<int64_t>(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(read[1].get<int64_t>(), std::numeric_limits<int64_t>::max());
}

// Covers the places where a comma can go wrong: after an empty container, after a nested one
// closes and the outer flag counts again, between a key and its value, and around raw text.
TEST(JsonWriter, SeparatesMembersAndElementsAtEveryDepth) {
    JsonWriter writer;
    writer.beginObject()
        .key("empty")
        .beginObject()
        .endObject()
        .key("list")
        .beginArray()
        .beginArray()
        .endArray()
        .beginArray()
        .integer(1)
        .beginObject()
        .key("k")
        .null()
        .endObject()
        .endArray()
        .string("s")
        .endArray()
        .key("flags")
        .beginArray()
        .boolean(true)
        .boolean(false)
        .endArray()
        .key("raw")
        .raw(R"({"a":[1]})")
        .key("last")
        .real(2.5)
        .endObject();
    EXPECT_EQ(writer.text(),
              R"({"empty":{},"list":[[],[1,{"k":null}],"s"],"flags":[true,false],)"
              R"("raw":{"a":[1]},"last":2.5})");
    // take() moves the text out, so the writer's own text is compared before this line.
    const std::string taken = writer.take();
    EXPECT_TRUE(json::accept(taken));
}

}  // namespace json_writer_test
}  // namespace ck::wire
