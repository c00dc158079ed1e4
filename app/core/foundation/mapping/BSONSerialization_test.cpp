/*
 * Checks the BSON writer and reader against each other and against fixed byte sequences. The
 * exact-byte and type-tag tests pin down the format itself, which round trips alone could not do,
 * since a matching mistake on both sides would cancel out. The remaining BSON tests feed the
 * reader empty, unknown, truncated, corrupted and deeply nested input and expect a result or an
 * error. A last test covers the ObjectID values that the format carries.
 */
#include "app/core/foundation/mapping/BSONSerialization.h"

#include <gtest/gtest.h>

#include <random>

#include "app/core/foundation/mapping/ObjectID.h"
#include "platform/foundation/ArchiveNesting.h"

namespace orv {
namespace {

using fnd::Value;

// Gives a plain vector, so that a mismatch is printed byte by byte.
std::vector<uint8_t> bytesOf(const fnd::Data& data) {
    return data.vector();
}

TEST(BSONSerializationTest, WritesTheDocumentsByteForByte) {
    EXPECT_EQ(bytesOf(BSONSerialization::BSONDataFromDictionary({})),
              (std::vector<uint8_t>{0x05, 0, 0, 0, 0}));
    // The 14 bytes (0x0e) are 4 for the length, 1 for the tag, 2 for the key, 4 for the string
    // length, 2 for "b" with its 0, and 1 for the terminator.
    EXPECT_EQ(bytesOf(BSONSerialization::BSONDataFromDictionary({{"a", Value("b")}})),
              (std::vector<uint8_t>{0x0e, 0, 0, 0, 0x02, 0x61, 0, 0x02, 0, 0, 0, 0x62, 0, 0}));
    // The binary length is 3 and leaves out the subtype byte that follows it.
    EXPECT_EQ(bytesOf(BSONSerialization::BSONDataFromDictionary(
                  {{"d", Value(fnd::Data(std::vector<uint8_t>{7, 8, 9}))}})),
              (std::vector<uint8_t>{0x10, 0, 0, 0, 0x05, 0x64, 0, 3, 0, 0, 0, 0x00, 7, 8, 9, 0}));
}

// Writes each value alone under a one-letter key, checks its tag and reads it back. The rows where
// the tag does not match the C++ type, such as a 16-bit integer stored as a double, are the ones
// to watch when changing Writer::number.
TEST(BSONSerializationTest, ElementTypeFollowsTheStorageWidth) {
    struct Row {
        const char* label;
        Value value;
        uint8_t type;
    };
    const Row rows[] = {
        {"bool", Value(true), 0x08},
        {"signed char", Value::integer(1, Value::IntWidth::W8), 0x08},
        {"short", Value::integer(1, Value::IntWidth::W16), 0x01},
        {"int", Value(5), 0x10},
        {"long long", Value::integer(5), 0x12},
        {"unsigned", Value(5u), 0x01},
        {"double", Value(2.5), 0x01},
        {"float", Value(2.5f), 0x01},
        {"date", Value(fnd::Date(1.5)), 0x09},
        {"null", Value(), 0x0A},
        {"dictionary", Value::dictionary({{"x", 1}}), 0x03},
        {"array", Value::array({1}), 0x04},
        {"object id", ObjectID(fnd::Data(std::vector<uint8_t>(12, 0xAB))).toValue(), 0x07},
    };
    for (const Row& row : rows) {
        fnd::Data data = BSONSerialization::BSONDataFromDictionary({{"k", row.value}});
        // An empty document has 5 bytes, so anything longer holds an element and index 4 can be
        // read.
        ASSERT_GT(data.length(), 5u) << row.label;
        // The first element's tag follows the four length bytes, so it is at index 4.
        EXPECT_EQ(data.bytes()[4], row.type) << row.label;
        auto read = BSONSerialization::dictionaryFromBSON(data);
        ASSERT_TRUE(read.ok()) << row.label;
        // The comparison is by value, even where the stored type changed: a 16-bit 1 comes back as
        // a double and still has to equal the original.
        EXPECT_EQ((*read)["k"], row.value) << row.label;
    }
    fnd::Data truth = BSONSerialization::BSONDataFromDictionary({{"k", Value(true)}});
    // The payload begins at index 7, after four length bytes, the tag, "k" and its 0.
    EXPECT_EQ(truth.bytes()[7], 1);
    fnd::Data date = BSONSerialization::BSONDataFromDictionary({{"k", Value(fnd::Date(1.5))}});
    EXPECT_EQ(date.bytes()[7], 0xDC);  // 1500 = 0x05DC
    EXPECT_EQ(date.bytes()[8], 0x05);
}

TEST(BSONSerializationTest, ArraysRoundTripInOrder) {
    Value::Array strings;
    // Twelve items bring in the keys "10" and "11", which sort before "2" as text. An array
    // rebuilt in text order would fail here.
    for (int i = 0; i < 12; ++i) {
        strings.push_back(Value("s" + std::to_string(i)));
    }
    auto read = BSONSerialization::arrayFromBSON(BSONSerialization::BSONDataFromArray(strings));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, Value(strings));

    // Keys that are not indexes within the array leave their places null.
    fnd::Data odd =
        BSONSerialization::BSONDataFromDictionary({{"1", Value("b")}, {"x", Value("c")}});
    // Two keys make an array of two places. "1" fills the second, "x" is ignored, and the first
    // stays null.
    EXPECT_EQ(*BSONSerialization::arrayFromBSON(odd), Value::array({Value(), Value("b")}));

    // Mixes a list holding a dictionary, a negative integer and empty data, so nested reading and
    // zero-length binary are covered together.
    Value::Dictionary nested{
        {"list", Value::array({Value::dictionary({{"n", Value::integer(-7)}}), Value("t")})},
        {"empty", Value(fnd::Data())}};
    auto back = dictionaryWithBSON(BSONRepresentation(nested));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Value(nested));
}

TEST(BSONSerializationTest, EmptyInputIsNoneAndUnknownTypesFail) {
    // Empty input must succeed with a null value, which is different from an empty dictionary.
    EXPECT_TRUE(BSONSerialization::dictionaryFromBSON(fnd::Data())->isNull());
    EXPECT_TRUE(BSONSerialization::arrayFromBSON(fnd::Data())->isNull());

    // {"k": <type 0x13>} — decimal128 is not among the supported types.
    std::vector<uint8_t> bytes{0x08, 0, 0, 0, 0x13, 0x6b, 0, 0};
    auto read = BSONSerialization::dictionaryFromBSON(fnd::Data(bytes));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, BSONSerialization::kUnsupportedTypeError);
    EXPECT_EQ(read.error().userInfo.at("name"), Value("Unsupported BSON Type"));
    // The tag 0x13 appears in the message as decimal 19.
    EXPECT_EQ(read.error().localizedDescription(), "Cannot deserialize element: 19");
}

TEST(BSONSerializationTest, TruncatedAndCorruptedInputNeverReadsOutside) {
    // Holds one element of each type the writer can produce, so that cuts and corrupted bytes
    // reach each branch of the reader.
    Value::Dictionary sample{
        {"s", Value("text")},
        {"n", Value(5)},
        {"q", Value::integer(1LL << 40)},
        {"d", Value(2.5)},
        {"b", Value(true)},
        {"t", Value(fnd::Date(3))},
        {"x", Value(fnd::Data(std::vector<uint8_t>{1, 2, 3}))},
        {"o", ObjectID(fnd::Data(std::vector<uint8_t>(12, 1))).toValue()},
        {"z", Value()},
        {"a", Value::array({Value("e"), Value::dictionary({{"k", Value(1)}})})},
    };
    const std::vector<uint8_t> good = BSONSerialization::BSONDataFromDictionary(sample).vector();
    ASSERT_TRUE(BSONSerialization::dictionaryFromBSON(fnd::Data(good)).ok());

    // Every truncation is refused.
    for (size_t size = 1; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + size);
        EXPECT_FALSE(BSONSerialization::dictionaryFromBSON(fnd::Data(cut)).ok()) << size;
    }
    // Corrupted bytes give a result or an error, never a crash (run under the
    // sanitizers to see reads outside the buffer).
    std::mt19937 random(20240611);
    // The generator has a fixed seed, so each run makes the same changes and a failure can be
    // repeated.
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> corrupt = good;
        int flips = 1 + static_cast<int>(random() % 4);
        // Changes one to four bytes. A position may be drawn twice, or a byte replaced by its own
        // value, so a round can leave the data valid; the results are therefore not checked.
        for (int i = 0; i < flips; ++i) {
            corrupt[random() % corrupt.size()] = static_cast<uint8_t>(random());
        }
        (void)BSONSerialization::dictionaryFromBSON(fnd::Data(corrupt));
        (void)BSONSerialization::arrayFromBSON(fnd::Data(corrupt));
    }
    // Lengths that point past the end, and nesting deep enough to exhaust a stack.
    std::vector<uint8_t> huge{0xFF, 0xFF, 0xFF, 0x7F, 0};
    EXPECT_FALSE(BSONSerialization::dictionaryFromBSON(fnd::Data(huge)).ok());
    // The document length of 13 is right, but the string length F0 FF FF FF is -16, which has to
    // be refused before it is used as a size.
    std::vector<uint8_t> negative{0x0D, 0, 0, 0, 0x02, 0x61, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0};
    EXPECT_FALSE(BSONSerialization::dictionaryFromBSON(fnd::Data(negative)).ok());

    // {"n": {"n": ...}} 700 levels deep, built from the inside out.
    std::vector<uint8_t> deep{5, 0, 0, 0, 0};
    // Each pass wraps the previous document in seven leading bytes and one terminator, adding 8
    // bytes, so the final size is 5 + 8 * 700 = 5605.
    for (int level = 0; level < 700; ++level) {
        std::vector<uint8_t> outer{0, 0, 0, 0, 0x03, 'n', 0};
        outer.insert(outer.end(), deep.begin(), deep.end());
        outer.push_back(0);
        uint32_t size = static_cast<uint32_t>(outer.size());
        for (int i = 0; i < 4; ++i) {
            // Writes the size over the four zero bytes, lowest byte first, as each level needs a
            // correct length for the reader to go on into it.
            outer[i] = static_cast<uint8_t>(size >> (8 * i));
        }
        deep.swap(outer);
    }
    EXPECT_FALSE(BSONSerialization::dictionaryFromBSON(fnd::Data(deep)).ok());
}

// Documents (and arrays) `depth` deep, the root (a document) counting as one.
fnd::Data nestedDocuments(int depth, bool arrays) {
    Value inner = Value::dictionary({{"leaf", Value(1)}});
    // Adds depth - 1 wrappers around the leaf document, so a depth of 1 returns the leaf
    // unwrapped.
    for (int level = 1; level < depth; ++level) {
        // The outermost level (depth - 1) is always a document.
        const bool array = arrays && (depth - level) % 2 == 0;
        inner = array ? Value::array({inner}) : Value::dictionary({{"n", inner}});
    }
    return BSONSerialization::BSONDataFromDictionary(*inner.dictionary());
}

// The reader nests exactly as deep as the archives it carries may.
TEST(BSONSerializationTest, NestingIsReadUpToTheArchiveLimit) {
    // Taken from the shared constant, so the test follows the limit if it changes.
    const int limit = fnd::kMaxArchiveNesting;
    for (bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "documents and arrays" : "documents");
        auto atLimit = BSONSerialization::dictionaryFromBSON(nestedDocuments(limit, arrays));
        ASSERT_TRUE(atLimit.ok()) << atLimit.error().localizedDescription();
        // One level more must fail, and as malformed data, not as an unsupported type. Running it
        // with arrays as well shows that they count toward the depth just as documents do.
        auto deeper = BSONSerialization::dictionaryFromBSON(nestedDocuments(limit + 1, arrays));
        ASSERT_FALSE(deeper.ok());
        EXPECT_EQ(deeper.error().code, BSONSerialization::kMalformedDataError);
    }
}

// Equality goes by the bytes held, however the object was made, and follows a later setId. A
// dictionary whose "$oid" is text is not taken for an id, while the output of toValue is.
TEST(ObjectIDTest, CarriesItsBytes) {
    ObjectID a = ObjectID::withID(fnd::Data(std::vector<uint8_t>(12, 1)));
    ObjectID b(fnd::Data(std::vector<uint8_t>(12, 1)));
    EXPECT_TRUE(a.equals(b));
    b.setId(fnd::Data(std::vector<uint8_t>(12, 2)));
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(ObjectID::fromValue(Value::dictionary({{"$oid", Value("text")}})).has_value());
    EXPECT_TRUE(ObjectID::fromValue(a.toValue())->equals(a));
}

}  // namespace
}  // namespace orv
