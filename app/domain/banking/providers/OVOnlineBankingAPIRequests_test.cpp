/*
 * Checks the online-banking requests and the replies of two of them without a network. Requests
 * are built and asked for their method, path and parameters; replies are filled from JSON text or
 * from an error and then read back. The reply tests run over tables of cases, so a new reply shape
 * is one more row.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/providers/OVOnlineBankingAPICleanRequest.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIDeleteConnectionRequest.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIUsedRequest.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace {

// Runs the text through the real parser and fills a fresh reply. Text that does not parse marks
// the test as failed but does not stop it: the reply is then filled from a null JSON.
template <typename Reply>
std::shared_ptr<Reply> connectionReplyOf(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    auto reply = std::make_shared<Reply>();
    reply->initWithJSON(json.ok() ? json.value() : nullptr);
    return reply;
}

// The dictionaries are compared whole, so an extra key fails the test just as a missing one does.
TEST(ConnectionRequestsTest, MethodsPathsAndParameters) {
    const OVOnlineBankingAPIGetConnectionsRequest list("SaltedgePartners");
    EXPECT_EQ(list.method(), "GET");
    EXPECT_EQ(list.resourcePath(), "/ob/connections");
    EXPECT_EQ(list.parameters(), (fnd::Value::Dictionary{{"Provider", "SaltedgePartners"}}));
    // The first call gets the response class and the second makes a reply from it; the cast then
    // proves that the request is paired with its own reply type.
    EXPECT_NE(std::dynamic_pointer_cast<OVOnlineBankingAPIGetConnectionsResponse>(list.responseClass()()),
              nullptr);

    const OVOnlineBankingAPIDeleteConnectionRequest removal("Saltedge", "c-7");
    EXPECT_EQ(removal.method(), "DELETE");
    EXPECT_EQ(removal.resourcePath(), "/ob/connections");
    EXPECT_EQ(removal.parameters(),
              (fnd::Value::Dictionary{{"Provider", "Saltedge"}, {"ConnectionId", "c-7"}}));

    const OVOnlineBankingAPIUsedRequest used("SaltedgePartners");
    EXPECT_EQ(used.method(), "GET");
    EXPECT_EQ(used.resourcePath(), "/ob/used");
    EXPECT_EQ(used.parameters(), (fnd::Value::Dictionary{{"Provider", "SaltedgePartners"}}));

    OVOnlineBankingAPICleanRequest clean("ob-1");
    EXPECT_EQ(clean.method(), "POST");
    EXPECT_EQ(clean.resourcePath(), "/ob/clean");
    EXPECT_EQ(clean.parameters(), (fnd::Value::Dictionary{{"OnlineBankingId", "ob-1"}, {"ClearMode", "Now"}}));
    clean.providerCode = "bank";
    clean.loginId = "l-1";
    // Resetting the default removes the key, which is why ClearMode is absent from the body
    // expected next.
    clean.clearMode.reset();
    EXPECT_EQ(clean.parameters(), (fnd::Value::Dictionary{{"OnlineBankingId", "ob-1"},
                                                          {"ProviderCode", "bank"},
                                                          {"LoginId", "l-1"}}));
}

TEST(ConnectionRequestsTest, ConnectionListReplies) {
    struct ListCase {
        const char* reply;
        // No value means the reply must have no list, which is distinct from an empty list.
        std::optional<std::vector<std::string>> ids;
    };
    // In the first row the bare string is skipped, while the record with just an Id is kept,
    // giving "1" and "2". An empty array gives an empty list, but a missing key or an object in
    // place of the array gives none. In the last row the status of 1 outweighs the well-formed
    // list beside it.
    const std::vector<ListCase> cases = {
        {R"({"Status":0,"Response":{"Connections":[{"Id":"1","ProviderCode":"b","ProviderName":"B",)"
         R"("Status":"active","Connection":{"id":"1"}},"not a record",{"Id":"2"}]},"Error":null})",
         std::vector<std::string>{"1", "2"}},
        {R"({"Status":0,"Response":{"Connections":[]},"Error":null})", std::vector<std::string>{}},
        {R"({"Status":0,"Response":{},"Error":null})", std::nullopt},
        {R"({"Status":0,"Response":{"Connections":{"Id":"1"}},"Error":null})", std::nullopt},
        {R"({"Status":1,"Response":{"Connections":[{"Id":"1"}]},"Error":{"ErrorType":"ObBase/CustomerNotFound"}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto reply = connectionReplyOf<OVOnlineBankingAPIGetConnectionsResponse>(c.reply);
        // This has to be an ASSERT, because the loop below dereferences the list; a mismatch ends
        // the test, with the trace naming the reply.
        ASSERT_EQ(reply->connections().has_value(), c.ids.has_value());
        if (!c.ids) continue;
        std::vector<std::string> ids;
        // A record without an identifier shows up as an empty string and so fails the comparison
        // instead of being passed over.
        for (const auto& record : *reply->connections()) ids.push_back(record->identifier.value_or(""));
        EXPECT_EQ(ids, *c.ids);
    }
    auto failed = std::make_shared<OVOnlineBankingAPIGetConnectionsResponse>();
    failed->initWithError(fnd::Error("NSURLErrorDomain", -1004));
    EXPECT_FALSE(failed->connections().has_value());
}

TEST(ConnectionRequestsTest, UsedReplies) {
    struct UsedCase {
        const char* reply;
        bool used;
    };
    // The number 1 counts as true, but the string "yes" is no number and gives false, as does a
    // missing key. The last row has a true flag under a status of 1, and the failure wins.
    const std::vector<UsedCase> cases = {
        {R"({"Status":0,"Response":{"used":true},"Error":null})", true},
        {R"({"Status":0,"Response":{"used":1},"Error":null})", true},
        {R"({"Status":0,"Response":{"used":false},"Error":null})", false},
        {R"({"Status":0,"Response":{},"Error":null})", false},
        {R"({"Status":0,"Response":{"used":"yes"},"Error":null})", false},
        {R"({"Status":1,"Response":{"used":true},"Error":{"ErrorType":"X"}})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connectionReplyOf<OVOnlineBankingAPIUsedResponse>(c.reply)->used(), c.used) << c.reply;
    }
    // A request that ended without a reply comes in through initWithError and must read as not
    // used.
    auto failed = std::make_shared<OVOnlineBankingAPIUsedResponse>();
    failed->initWithError(fnd::Error("NSURLErrorDomain", -1004));
    EXPECT_FALSE(failed->used());
}

}  // namespace
}  // namespace orv
