/*
 * Checks how relay replies and Salt Edge bodies are read, working from JSON texts rather than a
 * connection. One table pins down when a failed reply yields a provider error, and another when a
 * body yields an error, a meta object and a cursor. The remaining tests cover a reply object that
 * is filled a second time and the printed form of an error record. Each table row runs under a
 * trace, so a failure names its case.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeBaseResponse.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"

namespace orv {
namespace {

// Parses the text and fills a fresh reply with it. A text that does not parse is reported as a
// test failure and passed on as null, since a failed result has no value to read.
std::shared_ptr<OVOBAPISaltedgeProviderBaseResponse> providerReplyOf(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    auto reply = std::make_shared<OVOBAPISaltedgeProviderBaseResponse>();
    reply->initWithJSON(json.ok() ? json.value() : nullptr);
    return reply;
}

// One reply text with what must be read from it. The last two fields are compared only when
// `hasProviderError` is true, so the other rows leave them empty.
struct ProviderReplyCase {
    const char* name;
    const char* reply;
    bool failed;
    bool hasProviderError;
    std::optional<std::string> errorClass;
    std::optional<std::string> errorMessage;
};

// Replies in the shapes the relay sends (server/banking: success, relay errors, Salt Edge errors).
TEST(SaltedgeProviderReplyTest, ProviderErrorOnlyFromAFailedProviderErrorReply) {
    // The rows vary the conditions one by one: the error type, its case, the entry's presence and
    // kind, and the status. With "Status" 0 an otherwise complete provider error is ignored. A
    // class of 7 is no text, so it stays empty while the message "m" beside it is still read. In
    // the older form "Error" is the number 1, so there is no error object to hold a
    // "ProviderError" entry.
    const std::vector<ProviderReplyCase> cases = {
        {"provider error with class and message",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/ProviderError","Message":"m",)"
         R"("Line":12,"ProviderError":{"class":"ConnectionNotFound","message":"gone"}}})",
         true, true, "ConnectionNotFound", "gone"},
        {"provider error without ProviderError",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/ProviderError","Message":"m"}})",
         true, false, std::nullopt, std::nullopt},
        {"provider error holding a text",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/ProviderError",)"
         R"("ProviderError":"ConnectionNotFound"}})",
         true, false, std::nullopt, std::nullopt},
        {"another error type with a ProviderError entry",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound",)"
         R"("ProviderError":{"class":"CustomerNotFound"}}})",
         true, false, std::nullopt, std::nullopt},
        {"type differing in case",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"obbase/providererror",)"
         R"("ProviderError":{"class":"CustomerNotFound"}}})",
         true, false, std::nullopt, std::nullopt},
        {"success",
         R"({"Status":0,"Response":{"data":{}},"Error":null})", false, false, std::nullopt,
         std::nullopt},
        {"success carrying an error object",
         R"({"Status":0,"Response":{},"Error":{"ErrorType":"ObBase/ProviderError",)"
         R"("ProviderError":{"class":"X"}}})",
         false, false, std::nullopt, std::nullopt},
        {"class of another type",
         R"({"Status":1,"Error":{"ErrorType":"ObBase/ProviderError",)"
         R"("ProviderError":{"class":7,"message":"m"}}})",
         true, true, std::nullopt, "m"},
        {"older form", R"({"Error":1,"ErrorType":"ObBase/ProviderError","Message":"old"})", true,
         false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = providerReplyOf(c.reply);
        // The same expression by which `initWithJSON` decides that a reply failed.
        EXPECT_EQ(reply->isFailed() || reply->status() != 0, c.failed);
        // Has to be an assertion that stops the test, because the lines below follow the pointer.
        ASSERT_EQ(reply->providerError() != nullptr, c.hasProviderError);
        if (!c.hasProviderError) continue;
        EXPECT_EQ(reply->providerError()->errorClass, c.errorClass);
        EXPECT_EQ(reply->providerError()->errorMessage, c.errorMessage);
        // No row sends a "documentation_url", so the field must stay empty instead of taking a
        // default.
        EXPECT_FALSE(reply->providerError()->documentationUrl.has_value());
        // The relay's own error object stays with the reply.
        ASSERT_NE(reply->apiError(), nullptr);
        EXPECT_EQ(reply->apiError()->type(), "ObBase/ProviderError");
    }
}

TEST(SaltedgeProviderReplyTest, TransportFailureHasNoProviderErrorAndForgetsAnEarlierOne) {
    // Starts from a reply that does carry a provider error; with a fresh object the null check
    // after the second filling would prove nothing.
    auto reply = providerReplyOf(
        R"({"Status":1,"Error":{"ErrorType":"ObBase/ProviderError","ProviderError":{"class":"A"}}})");
    ASSERT_NE(reply->providerError(), nullptr);
    reply->initWithError(fnd::Error("NSURLErrorDomain", -1001));
    EXPECT_TRUE(reply->isFailed());
    EXPECT_EQ(reply->providerError(), nullptr);
    ASSERT_TRUE(reply->error().has_value());
    // The transport error must reach the caller with its code unchanged.
    EXPECT_EQ(reply->error()->code, -1001);
}

TEST(SaltedgeErrorRecordTest, DescriptionPrintsMissingFieldsAsNull) {
    OBPartnersSaltedgeError error;
    // Only the class is given, so the expected text shows "(null)" for the other two. Its
    // punctuation, with a comma after "Message", is compared as well.
    error.initWithJSON(OVJSON(fnd::Value::Dictionary{{"class", "ProviderNotFound"}}));
    EXPECT_EQ(error.description(),
              "Class: ProviderNotFound, Message, (null), Documentation url: (null)");
    // Fills the same record again, so the old class has to give way to "A".
    error.initWithJSON(OVJSON(fnd::Value::Dictionary{{"class", "A"},
                                                      {"message", "B"},
                                                      {"documentation_url", "https://d/e"}}));
    EXPECT_EQ(error.description(), "Class: A, Message, B, Documentation url: https://d/e");
}

// An entry of another type must be treated like a missing one, and an empty object must still
// count as present.
TEST(SaltedgeBodyTest, ErrorAndMetaOnlyFromObjects) {
    struct BodyCase {
        const char* body;
        bool error;
        bool meta;
        std::optional<std::string> nextId;
    };
    // In the second row the empty "meta" makes an object without a cursor, while in the third the
    // texts "x" and "y" make neither a meta object nor an error.
    const std::vector<BodyCase> cases = {
        {R"({"data":[],"meta":{"next_id":"1200","next_page":"/p?from_id=1200"},"error":null})",
         false, true, "1200"},
        {R"({"data":[],"meta":{},"error":{"class":"AccountNotFound","message":"no"}})", true, true,
         std::nullopt},
        {R"({"data":[],"meta":"x","error":"y"})", false, false, std::nullopt},
        {R"({"data":[]})", false, false, std::nullopt},
        // A number is not the text the cursor is.
        {R"({"meta":{"next_id":1200}})", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto json = OVJSON::jsonWithJSONString(c.body);
        ASSERT_TRUE(json.ok());
        OBSaltedgeBaseResponse body;
        body.initWithJSON(*json.value());
        EXPECT_EQ(body.error != nullptr, c.error);
        // Stops the test on a mismatch, since the cursor check below follows `meta`.
        ASSERT_EQ(body.meta != nullptr, c.meta);
        if (c.meta) {
            EXPECT_EQ(body.meta->nextId, c.nextId);
        }
    }
}

}  // namespace
}  // namespace orv
