/*
 * Checks the gateway client against a running cloud server process, and once with nothing
 * configured. The client answers through a completion, so invokeAndWait turns each call into a
 * blocking one and keeps response and error side by side, since a refused call brings both. The
 * first test takes one client through a login's life in a fixed order: a signed call, expiry on
 * the server, clearing, a renewed call. Each step needs the state the step before it left in the
 * provider.
 */
#include "platform/aws/APIGatewayClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/aws/testing/AwsTestSupport.h"

namespace aws {
namespace {

struct GatewayOutcome {
    std::optional<APIGatewayResponse> response;
    std::optional<fnd::Error> error;
};

GatewayOutcome invokeAndWait(APIGatewayClient& client, const std::string& path) {
    // Shared because std::function needs a copyable callable and a promise can only be moved; the
    // completion's copy also keeps it alive for a reply that comes after the wait was given up.
    auto promise = std::make_shared<std::promise<GatewayOutcome>>();
    auto future = promise->get_future();
    // The space and the slash in the query value must be encoded alike in the URL and in the
    // signed text, or the signature would not match.
    client.invoke("GET", path, {{"note", "a b/c"}}, {{"X-Note", "gateway"}}, fnd::Data(),
                  [promise](const auto& response, const auto& error) {
                      promise->set_value({response, error});
                  });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply within 30 s";
        return {};
    }
    return future.get();
}

// A test login's credentials call whoami through the gateway client; once the server expires
// them a call fails, and after clearCredentials() the same call passes again.
TEST(APIGatewayClient, CallsSignedWithALoginsCredentialsAndRenewsAfterExpiry) {
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    auto provider = testing::providerFor(server, {{"test.orvane-cloud", "dana"}});
    auto configuration = std::make_shared<ServiceConfiguration>(
        RegionType::Local1, testing::endpointOf(server), provider);
    int intercepted = 0;
    configuration->addRequestInterceptor([&](fnd::URLRequest& request) {
        ++intercepted;
        request.setValue("interceptor", "X-Client");
    });
    APIGatewayClient client(configuration);

    GatewayOutcome outcome = invokeAndWait(client, "/_test/whoami");
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_EQ(outcome.response->statusCode, 200);
    const auto who = nlohmann::json::parse(outcome.response->body.toString());
    EXPECT_EQ(who["subject"], "dana");
    EXPECT_EQ(who["authenticated"], true);
    EXPECT_EQ(who["identityId"], provider->identityId());
    // One call so far, so a count of 1 shows that the interceptor ran exactly once for it.
    EXPECT_EQ(intercepted, 1);

    ASSERT_EQ(server.control("POST", "/credentials/expire", "{}").status, 200);
    // Only the server knows of the expiry: the provider still holds the same credentials, so this
    // call is signed with them and refused.
    outcome = invokeAndWait(client, "/_test/whoami");
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, APIGatewayClient::kErrorDomain);
    EXPECT_EQ(outcome.error->code, 403);
    ASSERT_TRUE(outcome.response);
    const fnd::Value* body = outcome.error->userInfo.count(APIGatewayClient::kHTTPBodyKey)
                                 ? &outcome.error->userInfo.at(APIGatewayClient::kHTTPBodyKey)
                                 : nullptr;
    ASSERT_TRUE(body && body->data());
    EXPECT_EQ(body->data()->toString(), outcome.response->body.toString());
    ASSERT_TRUE(outcome.error->userInfo.count(APIGatewayClient::kHTTPHeaderFieldsKey));
    EXPECT_TRUE(outcome.error->userInfo.at(APIGatewayClient::kHTTPHeaderFieldsKey).dictionary());

    // Drops the cached credentials but not the identity id, so the next call fetches new ones for
    // the same subject.
    provider->clearCredentials();
    outcome = invokeAndWait(client, "/_test/whoami");
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(nlohmann::json::parse(outcome.response->body.toString())["subject"], "dana");

    // A path the gateway does not serve is a reply (403, as it answers unsigned calls), not a
    // transport failure.
    outcome = invokeAndWait(client, "/api/none");
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 403);
    EXPECT_EQ(outcome.error->code, 403);
}

TEST(APIGatewayClient, AnUnconfiguredClientFailsAtOnce) {
    auto configuration =
        std::make_shared<ServiceConfiguration>(RegionType::Local1, ServiceEndpoint{}, nullptr);
    APIGatewayClient client(configuration);
    // The completion must run even though nothing can be sent; otherwise this wait would last its
    // full 30 seconds.
    const GatewayOutcome outcome = invokeAndWait(client, "/_test/whoami");
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(outcome.error->domain, APIGatewayClient::kErrorDomain);
    EXPECT_EQ(outcome.error->localizedDescription(), "not configured");
}

}  // namespace
}  // namespace aws
