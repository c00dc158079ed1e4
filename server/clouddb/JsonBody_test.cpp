/*
 * Holds JsonBody to the JSON library: the same text goes to both, and they must agree on whether
 * it is JSON and on the text written back. The first four tests work on a JsonBody alone, with
 * fixed texts, special characters at shifting places, deep nesting and randomly edited requests.
 * The ClouddbBodies tests then post raw request text to a service over each back end. They check
 * the error replies, that a refused request stores nothing, and the exact text of stored fields.
 */
#include "server/clouddb/JsonBody.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "server/clouddb/testing/ClouddbFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::CkReply;
using testing::ClouddbTest;

// A modify request's body with every shape the service reads.
const char* const kModifyBody = R"({"operations":[{"operationType":"create","record":{
"recordName":"a \"1\"","recordType":"T","fields":{"z":{"value":"q\"b\\\u0001\u00e9\ud834\udd1e"},
"n":{"type":"INT64","value":-9223372036854775808},"d":{"type":"DOUBLE_LIST","value":[-0.0,1e300,
0.1]},"r":{"value":{"recordName":"x","action":"DELETE_SELF","zoneID":{"zoneName":"z"}}},
"n":{"value":18446744073709551615}}},"desiredKeys":[]}],"zoneID":{"zoneName":"_defaultZone"},
"atomic":false})";

// Writes the root back as text. `write` appends, so `out` starts empty. The callers first check
// that the body was read, since an absent root has no node to write.
std::string written(const JsonBody& body) {
    std::string out;
    body.root().write(out);
    return out;
}

TEST(JsonBody, ReadsAndWritesBackAsTheTreeDoes) {
    // These sit on the edges of the number and string rules. 18446744073709551616 is one past the
    // largest unsigned 64-bit integer and -9223372036854775809 one below the smallest signed one,
    // so both are read as reals. In the object, `b` comes twice: its last value is kept, and `a`
    // is written before it.
    const std::vector<std::string> texts = {
        kModifyBody,
        "-0.0",
        "[18446744073709551616,-9223372036854775809,4.9e-324,1.7976931348623157e308]",
        R"({"b":1,"a":{"d":[],"c":{}},"b":[true,false,null]})",
        "\"\\u0000\\u001f\\u007f\\/ \xc3\xa9\"",
        " \t\n\r[ ] ",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        JsonBody body;
        ASSERT_TRUE(body.read(text));
        EXPECT_EQ(written(body), json::parse(text).dump());
    }
}

// Plain runs are passed over and copied a word at a time: a character that ends one (quote,
// escape, control, UTF-8 lead, valid or not) is found at every place of a word, in strings
// long and short; escapes are decoded in place and the text after them stays as it was.
TEST(JsonBody, ReadsAndWritesStringsAsTheTreeWhereverTheirSpecialCharactersFall) {
    // The first eight are valid inside a string. The others make the text invalid: a bare control
    // character, stray or cut UTF-8 bytes, and a quote that ends the string too early.
    const std::vector<std::string> specials = {"\\\"", "\\\\", "\\n", "\\u0001", "\\ud834\\udd1e",
                                               "\xc3\xa9", "\xf0\x9d\x84\x9e", "\x7f", "\x01",
                                               "\xff", "\x80", "\x9f", "\"", "\xc3"};
    int accepted = 0;
    for (const auto& special : specials) {
        // Lengths up to 24 span three 8-byte words, and `at` also takes the place after the last
        // letter. That makes 1 + 2 + ... + 25 = 325 texts for each special.
        for (size_t length = 0; length <= 24; ++length) {
            for (size_t at = 0; at <= length; ++at) {
                std::string inner(length, 'a');
                // Neighbouring letters differ, so a run copied to the wrong place or cut short
                // changes the text and shows in the comparison.
                for (size_t i = 0; i < length; ++i)
                    inner[i] = static_cast<char>('a' + i % 26);
                inner.insert(at, special);
                // The same characters stand in a key and in a value, so both ways of reading a
                // string are covered.
                const std::string text = "{\"" + inner + "\":\"" + inner + "\"}";
                SCOPED_TRACE(text);
                JsonBody body;
                const bool read = body.read(text);
                ASSERT_EQ(read, json::accept(text));
                if (read) {
                    ++accepted;
                    ASSERT_EQ(written(body), json::parse(text).dump());
                }
            }
        }
    }
    // Eight valid specials in 325 texts each give 2600 accepted ones. The bound guards against a
    // loop that passes because both sides refuse nearly everything.
    EXPECT_GT(accepted, 2000);
}

TEST(JsonBody, ReadsNestingDeeperThanACallStackAndRefusesItUnclosed) {
    JsonBody body;
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(json::accept(deep));
    ASSERT_TRUE(body.read(deep));
    int depth = 0;
    // Steps inward until an array is empty. Of the 100000 arrays, the outer 99999 hold one element
    // each and the innermost holds none, so the count ends at 99999.
    for (auto value = body.root(); value.isArray() && !value.elements().empty(); ++depth)
        value = value.elements()[0];
    EXPECT_EQ(depth, 99999);
    // The body was filled by the read above. A refused read must also drop those nodes, or
    // `root()` would go on answering from the earlier text.
    EXPECT_FALSE(body.read(std::string(100000, '[')));
    EXPECT_FALSE(body.read(std::string(100000, '{')));
    EXPECT_FALSE(body.root().present());
}

// Texts one edit away from a request: the body takes exactly those the library takes, and
// writes them back alike.
TEST(JsonBody, AgreesWithTheLibraryOnEditedRequests) {
    const std::string seed = kModifyBody;
    // Mostly characters with a meaning in JSON, so an edit tends to hit structure, numbers or
    // escapes. The last ones are a control character, DEL and bytes that are valid UTF-8 only in
    // the right order.
    const std::string bytes = "{}[]\",:\\-+.0123456789eEtfnu \x01\x7f\xc3\xa9\xff";
    // A fixed seed, with plain remainders instead of a standard distribution: the engine's output
    // is set by the C++ standard, so a failing round comes back on any platform.
    std::mt19937 random(1218);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seed;
        const size_t edits = 1 + random() % 3;
        for (size_t e = 0; e < edits; ++e) {
            // At most three edits are made to a long seed, so the text never becomes empty and the
            // remainder is never taken by zero.
            const size_t at = random() % text.size();
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
            case 0: text.erase(at, 1); break;
            case 1: text.insert(at, 1, byte); break;
            default: text[at] = byte;
            }
        }
        JsonBody body;
        const bool read = body.read(text);
        ASSERT_EQ(read, json::accept(text)) << text;
        if (read) {
            ++accepted;
            ASSERT_EQ(written(body), json::parse(text).dump()) << text;
        }
    }
    // Both bounds are needed: they show that the rounds produced accepted texts as well as refused
    // ones.
    EXPECT_GT(accepted, 100);
    EXPECT_LT(accepted, 3900);
}

// Posts a modify body as raw text. The fixture's `modify` builds its body from a JSON value and so
// could not send malformed text or a name twice.
class ClouddbBodies : public ClouddbTest {
protected:
    CkReply modifyText(const std::string& body) {
        const std::string path = std::string("/database/1/") + kContainer +
                                 "/development/private/records/modify?ckAPIToken=" + kApiToken +
                                 "&ckWebAuthToken=" + percentEncode(danaPhone_.webAuthToken, false);
        return raw(*service_, "POST", path, body);
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, ClouddbBodies, ::testing::Values("sqlite", "postgresql"));

TEST_P(ClouddbBodies, AMalformedModifyIsRefusedWholeWithTheErrorOfBefore) {
    // A valid operation, placed ahead of the broken part in most cases. If the service applied
    // operations while still reading, this record would be saved.
    const std::string good = R"({"operationType":"create","record":{"recordName":"kept-not",)"
                             R"("recordType":"T","fields":{}}})";
    struct Case {
        std::string body;
        int status;
        std::string reason;
    };
    // An empty body gets the answer of an object without operations, not that of a malformed one.
    // The number 1e999 is refused because it overflows a double.
    const std::vector<Case> cases = {
        {"not json", 400, "the body is not a JSON object"},
        {"[]", 400, "the body is not a JSON object"},
        {"\"text\"", 400, "the body is not a JSON object"},
        {R"({"operations":[)" + good + ",]}", 400, "the body is not a JSON object"},
        {R"({"operations":[)" + good + "]} {}", 400, "the body is not a JSON object"},
        {R"({"operations":[)" + good + R"(],"x":"\ud800"})", 400, "the body is not a JSON object"},
        {R"({"operations":[)" + good + R"(],"x":"\udc00\ud800"})", 400,
         "the body is not a JSON object"},
        {R"({"operations":[)" + good + "],\"x\":\"\xc3\"}", 400, "the body is not a JSON object"},
        {R"({"operations":[)" + good + "],\"x\":1e999}", 400, "the body is not a JSON object"},
        {"", 400, "operations is a list"},
        {R"({"operations":{}})", 400, "operations is a list"},
        {R"({"operations":[)" + good + ",7]}", 400, "an operation is {operationType, record}"},
        {R"({"operations":[)" + good + R"(,{"operationType":"create","record":[]}]})", 400,
         "an operation is {operationType, record}"},
        {R"({"operations":[)" + good + R"(,{"operationType":1,"record":{}}]})", 400,
         "an operation is {operationType, record}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const CkReply reply = modifyText(c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.body.value("serverErrorCode", ""), "BAD_REQUEST");
        EXPECT_EQ(reply.body.value("reason", ""), c.reason);
    }
    // Looked up once after all the cases: one that had saved its leading operation would answer
    // the record's name here.
    EXPECT_EQ(lookupNames(danaPhone_, {"kept-not"}), std::vector<std::string>{"NOT_FOUND"});
}

// The stored fields are the text the tree wrote: names sorted, a name sent twice keeping its
// last value, a field's other members dropped, numbers as read.
TEST_P(ClouddbBodies, StoredFieldsAreWrittenAsTheTreeWroteThem) {
    const std::string body =
        R"({"operations":[{"operationType":"forceReplace","record":{"recordName":"r",)"
        R"("recordType":"T","fields":{"zeta":{"value":"last \"z\" \u00e9\u0007","extra":1},)"
        R"("alpha":{"type":"DOUBLE","value":-0.0},"big":{"value":-9223372036854775808},)"
        R"("alpha":{"value":1E2,"type":"DOUBLE"},"huge":{"value":18446744073709551615},)"
        R"("tiny":{"value":4.9e-324},"list":{"value":[{"recordName":"x","action":"NONE"}]},)"
        R"("gone":{"value":null}}}}]})";
    const CkReply saved = modifyText(body);
    ASSERT_EQ(saved.status, 200) << saved.body;
    // `alpha` has the value sent last, 100.0 and not -0.0. Types that were not sent are derived
    // from the values, and `gone`, whose value is null, is not stored at all.
    const json expected = {
        {"alpha", {{"type", "DOUBLE"}, {"value", 100.0}}},
        {"big", {{"type", "INT64"}, {"value", INT64_MIN}}},
        {"huge", {{"type", "INT64"}, {"value", UINT64_MAX}}},
        {"list",
         {{"type", "REFERENCE_LIST"},
          {"value", json::array({{{"recordName", "x"}, {"action", "NONE"}}})}}},
        {"tiny", {{"type", "DOUBLE"}, {"value", 4.9e-324}}},
        {"zeta", {{"type", "STRING"}, {"value", "last \"z\" \u00e9\u0007"}}},
    };
    EXPECT_EQ(saved.body["records"][0]["fields"], expected);
    // A query answers the stored text as it is.
    const std::string path = std::string("/database/1/") + kContainer +
                             "/development/private/records/query?ckAPIToken=" + kApiToken +
                             "&ckWebAuthToken=" + percentEncode(danaPhone_.webAuthToken, false);
    // Calls the service directly, because `raw` would parse the reply and lose the order and
    // spelling of the stored text.
    const ClouddbReply queried =
        service_->handle("POST", path, {}, R"({"query":{"recordType":"T"}})");
    ASSERT_EQ(queried.status, 200) << queried.body;
    // `dump` writes names sorted and without spaces, so this compares characters, where the check
    // of the saved reply compares values.
    EXPECT_NE(queried.body.find("\"fields\":" + expected.dump() + ","), std::string::npos)
        << queried.body;
}

}  // namespace
}  // namespace orvc
