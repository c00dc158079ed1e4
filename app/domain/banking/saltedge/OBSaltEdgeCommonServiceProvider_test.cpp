/*
 * Checks the Salt Edge connection services without a server, by feeding them canned JSON through a
 * client that replies within the call. One test looks at the requests that were sent, the other at
 * what the completions receive. Because replies are immediate, the expectations can follow the
 * call directly, with no waiting.
 */
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {
namespace {

// A client that answers every request at once with a reply of the request's class read from
// the JSON it is given, and keeps the requests.
class ScriptedRelayClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        sent.push_back(request);
        // The request itself supplies the factory for its reply class, so one client can serve
        // both list and delete requests. The cast result is used unchecked: a request whose reply
        // is not an `OVAPIResponse` cannot be sent through this client.
        auto reply = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        auto json = OVJSON::jsonWithJSONString(answer);
        // Text that does not parse is handed on as null JSON instead of stopping the test here.
        reply->initWithJSON(json.ok() ? json.value() : nullptr);
        completion(reply);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    // Used for every request until changed, so a list and a delete sent one after the other read
    // the same text.
    std::string answer;
    std::vector<std::shared_ptr<OVAPIRequestProtocol>> sent;
};

TEST(SaltEdgeServiceTest, ServicesNameTheirSourceInEveryRequest) {
    auto client = std::make_shared<ScriptedRelayClient>();
    client->answer = R"({"Status":0,"Response":{},"Error":null})";
    const OBSaltEdgeCommonServiceProvider base(client);
    EXPECT_EQ(base.serviceProviderId(), "");
    OBSaltEdgeServiceProvider saltedge(client);
    OBSaltEdgePartnersServiceProvider partners(client);
    EXPECT_EQ(saltedge.apiClient(), client);
    // The completions are empty because this test is about the requests; the replies only have to
    // be readable.
    saltedge.connectionListWithCompletionHandler([](const auto&, const auto&) {});
    partners.deleteConnectionWithId("c-3", [](bool, const auto&) {});
    // An ASSERT, since the lines below index into the requests and must not run when one is
    // absent.
    ASSERT_EQ(client->sent.size(), 2u);
    EXPECT_EQ(client->sent[0]->method(), "GET");
    EXPECT_EQ(client->sent[0]->resourcePath(), "/ob/connections");
    EXPECT_EQ(client->sent[0]->parameters(), (fnd::Value::Dictionary{{"Provider", "Saltedge"}}));
    EXPECT_EQ(client->sent[1]->method(), "DELETE");
    // The service adds its own "Provider" next to the id, so the caller passes only the connection
    // id.
    EXPECT_EQ(client->sent[1]->parameters(),
              (fnd::Value::Dictionary{{"Provider", "SaltedgePartners"}, {"ConnectionId", "c-3"}}));
}

TEST(SaltEdgeServiceTest, RepliesBecomeListsOrErrors) {
    struct ReplyCase {
        const char* name;
        const char* reply;
        std::optional<std::vector<std::string>> ids;  // none: a failure
    };
    // In the two good cases the list has to match the ids in order, with an empty list still being
    // a list. In the two failures there must be an error and no list.
    const std::vector<ReplyCase> cases = {
        {"two connections",
         R"({"Status":0,"Response":{"Connections":[{"Id":"1","ProviderCode":"b1","ProviderName":"B1",)"
         R"("Status":"active"},{"Id":"2","ProviderCode":"b2","ProviderName":"B2","Status":"inactive"}]},"Error":null})",
         std::vector<std::string>{"1", "2"}},
        {"an empty list", R"({"Status":0,"Response":{"Connections":[]},"Error":null})",
         std::vector<std::string>{}},
        {"no customer",
         R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound","Message":"m","Line":3}})",
         std::nullopt},
        // The older form is not marked failed; its status says it is.
        {"older form", R"({"Error":1,"ErrorType":"ObBase/Unavailable","Message":"later","ErrorLine":9})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<ScriptedRelayClient>();
        client->answer = c.reply;
        OBSaltEdgePartnersServiceProvider service(client);
        // Counts both completions together; the total of 2 at the end shows that neither was
        // skipped or called twice.
        int calls = 0;
        service.connectionListWithCompletionHandler(
            [&](const std::optional<OBConnectionListService::ConnectionList>& list,
                const std::optional<fnd::Error>& error) {
                ++calls;
                // An ASSERT inside a lambda leaves only the lambda, so the delete below is still
                // tried after a mismatch here.
                ASSERT_EQ(list.has_value(), c.ids.has_value());
                EXPECT_EQ(error.has_value(), !c.ids.has_value());
                if (!list) return;
                std::vector<std::string> ids;
                for (const auto& connection : *list) {
                    ids.push_back(connection->connectionId.value_or(""));
                    EXPECT_EQ(connection->serviceProviderId, "SaltedgePartners");
                    // The sample data pairs id "1" with code "b1" and id "2" with "b2", so the
                    // expected code can be built from the id just read. This also shows that
                    // fields of different records are not mixed up.
                    EXPECT_EQ(connection->bankCode, "b" + ids.back());
                }
                EXPECT_EQ(ids, *c.ids);
            });
        bool deleted = false;
        std::optional<fnd::Error> deleteError;
        // The same JSON now answers a delete. Its connection list plays no part there; only status
        // and error decide, so success is expected exactly where a list was.
        service.deleteConnectionWithId("1", [&](bool success, const std::optional<fnd::Error>& error) {
            ++calls;
            deleted = success;
            deleteError = error;
        });
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(deleted, c.ids.has_value());
        EXPECT_EQ(deleteError.has_value(), !c.ids.has_value());
        if (deleteError && std::string(c.name) == "no customer") {
            // The relay's error type must survive into the error's `userInfo`, which shows that
            // the reply's own error was passed on and not the general parsing error.
            EXPECT_EQ(deleteError->userInfo.at("ErrorType"), fnd::Value("ObBase/CustomerNotFound"));
        }
    }
}

}  // namespace
}  // namespace orv
