/*
 * Tests the cloud service stack at two levels. The first tests feed settings in through
 * CloudSettings and check what the configuration reads, what reload() replaces and that the shared
 * instance is single, without a server. The CloudServiceOnServerTest cases start a cloud server
 * process, build the service from the settings it prints and send requests through the interface
 * client. They arm faults on the server beforehand and afterwards compare the response with the
 * server's own count of requests per route.
 */
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/domain/sync/cloud/api/OVTestAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv {
namespace {

// The settings lookup of the cloud clients answers from `values` while it lives.
class CloudSettings {
public:
    // The map is owned jointly by the lookup function, so the function does not depend on this
    // object's memory. A key that is not in the map answers with an empty string.
    explicit CloudSettings(std::map<std::string, std::string> values) {
        auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
        aws::CloudServices::setSettingsLookup([shared](const std::string& key) {
            const auto found = shared->find(key);
            return found == shared->end() ? std::string() : found->second;
        });
    }
    // Clears the lookup and does not bring back an earlier one, so the lifetimes of two such
    // objects should not overlap.
    ~CloudSettings() { aws::CloudServices::setSettingsLookup(nullptr); }
};

// Turns the callback into a blocking call. A missing reply is recorded as a test failure and gives
// null, so callers check the result before they use it or let the test fail there.
std::shared_ptr<OVAPIResponse> sendAndWait(OVAPIClientProtocol& client,
                                           std::shared_ptr<OVAPIRequestProtocol> request) {
    // Shared with the callback because a reply may still come after the 30 seconds are over and
    // this function has returned; the promise must exist then.
    auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
    auto reply = done->get_future();
    client.sendRequest(request, [done](const auto& response) { done->set_value(response); });
    if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply within 30 s";
        return nullptr;
    }
    return reply.get();
}

TEST(OVOrvaneCloudServiceConfiguration, ReadsTheSettingsBeforeTheInformationList) {
    {
        CloudSettings settings({{"AWS_IDENTITY_POOL_ID", "local-1:pool"},
                                {"AWS_ENDPOINT_URL", "https://127.0.0.1:1/api"}});
        const auto first = OVOrvaneCloudServiceConfiguration::defaultServerConfiguration();
        // Without "AWS_REGION" every region is unknown; nothing fails here.
        EXPECT_EQ(first->identityPoolRegion(), aws::RegionType::Unknown);
        EXPECT_EQ(first->userPoolRegion(), aws::RegionType::Unknown);
        EXPECT_EQ(first->endpointRegion(), aws::RegionType::Unknown);
        EXPECT_EQ(first->identityPoolId(), "local-1:pool");
        // The objects are compared, not the pointers: each call makes a new configuration, so
        // equal fields are what counts.
        EXPECT_EQ(*first, *OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
        // The stack has to come together even with unknown regions and no user pool settings.
        const OVOrvaneCloudService service(first);
        EXPECT_TRUE(service.apiClient());
    }
    // The block above has ended and its lookup with it, so the identity pool id set there plays no
    // part here.
    CloudSettings regional({{"AWS_REGION", "eu-central-1"}, {"AWS_USER_POOL_APP_CLIENT_ID", "c"}});
    const auto second = OVOrvaneCloudServiceConfiguration::defaultServerConfiguration();
    EXPECT_EQ(second->identityPoolRegion(), aws::RegionType::EUCentral1);
    EXPECT_EQ(second->endpointRegion(), aws::RegionType::EUCentral1);
    EXPECT_EQ(second->userPoolAppClientId(), "c");
}

TEST(OVOrvaneCloudService, ReloadReplacesEveryPartAndKeepsTheDelegate) {
    CloudSettings settings({{"AWS_REGION", "local-1"}, {"AWS_USER_POOL_APP_CLIENT_ID", "first"}});
    OVOrvaneCloudService service(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
    // These copies keep the earlier objects alive through the reload. Without them a new object
    // could be given a freed address, and the EXPECT_NE checks on pointers below would mean
    // nothing.
    const auto client = service.apiClient();
    const auto pool = service.userPool();
    const auto transfer = service.s3TransferUtility();
    const auto credentials = service.credentialsProvider();
    ASSERT_TRUE(client && pool && transfer && credentials && service.apiGatewayClient());
    // The key is spelt out here, so a change of kRegistryKey fails this test.
    EXPECT_EQ(aws::CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("OrvaneCloud"), pool);
    EXPECT_EQ(aws::S3TransferUtility::S3TransferUtilityForKey("OrvaneCloud"), transfer);
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(OVAppSessionSettings::create(),
                                                              nullptr, credentials);
    client->setDelegate(delegate);

    service.reload();
    EXPECT_NE(service.apiClient(), client);
    EXPECT_NE(service.userPool(), pool);
    EXPECT_NE(service.s3TransferUtility(), transfer);
    EXPECT_NE(service.credentialsProvider(), credentials);
    // The registry must hand out the new pool too; otherwise code that looks it up by key would
    // work with a different pool from the service's.
    EXPECT_EQ(aws::CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("OrvaneCloud"),
              service.userPool());
    EXPECT_EQ(aws::S3TransferUtility::S3TransferUtilityForKey("OrvaneCloud"),
              service.s3TransferUtility());
    EXPECT_EQ(service.apiClient()->delegate(), delegate);
    EXPECT_EQ(client->delegate(), delegate);  // the earlier client is left as it was
}

TEST(OVOrvaneCloudService, TheSharedInstanceIsMadeOnceAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<OVOrvaneCloudService*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own slot of a vector that already has its full size, so no lock
        // is needed; the joins below come before the slots are read.
        threads.emplace_back([&seen, i] { seen[i] = &OVOrvaneCloudService::sharedInstance(); });
    }
    for (auto& thread : threads) thread.join();
    for (auto* instance : seen) {
        EXPECT_EQ(instance, seen[0]);
    }
}

// The stack built from the settings orvane-cloud prints, against the server itself.
class CloudServiceOnServerTest : public ::testing::Test {
protected:
    // The order matters: the settings must be in force before defaultServerConfiguration() reads
    // them, and the delegate needs the credentials provider of the finished service.
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start is reported once, with its own message.
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        std::map<std::string, std::string> values;
        // The two "CLOUD_SERVICES" keys are not among the configuration's own; they are here
        // because the same lookup answers the platform's cloud clients.
        for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID",
                                "AWS_USER_POOL_APP_CLIENT_ID", "AWS_ENDPOINT_URL",
                                "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
            values[key] = server_.clientConfig(key);
        }
        settings_ = std::make_unique<CloudSettings>(values);
        service_ = std::make_unique<OVOrvaneCloudService>(
            OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
        sessionSettings_ = OVAppSessionSettings::create();
        delegate_ = std::make_shared<OVAPIClientDelegateImpl>(sessionSettings_, nullptr,
                                                              service_->credentialsProvider());
        service_->apiClient()->setDelegate(delegate_);
    }

    // Members are destroyed in reverse order: the service goes first, then the settings lookup,
    // and the server last, so the service never outlives what it talks to.
    fnd::testing::CloudServerProcess server_;
    std::unique_ptr<CloudSettings> settings_;
    std::unique_ptr<OVOrvaneCloudService> service_;
    std::shared_ptr<OVAppSessionSettings> sessionSettings_;
    std::shared_ptr<OVAPIClientDelegateImpl> delegate_;
};

TEST_F(CloudServiceOnServerTest, SignedCallsReachTheRoutesAndTheirRepliesAreRead) {
    // Capture starts before the first request, so the check at the end covers the messages of
    // every call in this test.
    testing::LogCapture log;
    auto verify = sendAndWait(*service_->apiClient(),
                              std::make_shared<OVAPIVerifyEmailRequest>("new.person@example.com"));
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->isFailed()) << (verify->error() ? verify->error()->localizedDescription() : "");
    // Status 0 marks a call that went through. The refusals by the interface below have status 1
    // and an apiError().
    EXPECT_EQ(verify->status(), 0);
    // Counted from position 0 of the server's request log; exactly 1 also shows that the call was
    // not sent twice.
    EXPECT_EQ(server_.requestsTo("/api/sync/verify-email", 0), 1);

    // Mailing flags need a user, which the caller's identity does not have yet.
    auto mailing = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(
        sendAndWait(*service_->apiClient(), std::make_shared<OVAPIMailingSubscribeRequest>()));
    // Null both when no reply came and when the reply is not of the class its request names, so
    // this one check covers the two.
    ASSERT_TRUE(mailing);
    EXPECT_EQ(mailing->status(), 1);
    EXPECT_EQ(mailing->apiError()->type(), "Sync/UserNotFound");
    EXPECT_EQ(mailing->error()->localizedDescription(), localizedText("AWSErrorUserNotFound"));
    EXPECT_TRUE(mailing->tipsAndRecommendations);

    // The gateway's own refusal, read before any envelope.
    ASSERT_TRUE(server_.armFault(R"({"action":"api-error","match":{"path":"/api/sync/verify-email"},
        "errorType":"Auth/UserExist","fields":{"Email":"x@example.com","Provider":"Google"}})"));
    auto taken = sendAndWait(*service_->apiClient(), std::make_shared<OVAPIVerifyEmailRequest>("x@example.com"));
    EXPECT_EQ(taken->status(), 1);
    // The additional fields of an error reply stay readable through jsonObject(), here the
    // provider under which the address is already taken.
    EXPECT_EQ(taken->apiError()->jsonObject().at("Provider").stringOr(""), "Google");

    // Expired credentials end differently from the armed error above: the response counts as
    // failed and carries OVAPIClient's own error domain, with the server's text in the debug
    // description.
    ASSERT_EQ(server_.control("POST", "/credentials/expire", "{}").status, 200);
    auto expired = sendAndWait(*service_->apiClient(), std::make_shared<OVAPIVerifyEmailRequest>("a@example.com"));
    ASSERT_TRUE(expired->isFailed());
    EXPECT_EQ(expired->error()->domain, OVAPIClient::kErrorDomain);
    EXPECT_EQ(expired->error()->code, OVAPIClient::kErrorClientStatus);
    EXPECT_EQ(expired->error()->userInfo.at("NSDebugDescription").stringOr(""),
              "The security token included in the request is expired");

    // The addresses asked about never reach the log.
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("new.person@example.com"), std::string::npos) << line;
        EXPECT_EQ(line.find("x@example.com"), std::string::npos) << line;
    }
}

// The identity pool refuses the credentials once ("not authorised"): the failed call is not
// repeated, but before it completes the delegate has new credentials, so the next call passes.
TEST_F(CloudServiceOnServerTest, NotAuthorisedCredentialsAreRenewedBeforeTheFailedCallCompletes) {
    // No "times" is given, so the fault is used up by the first refusal and the second call below
    // can pass.
    ASSERT_TRUE(server_.armFault(R"({"action":"service","match":{"service":"identity"},
        "error":{"__type":"NotAuthorizedException","message":"refused"}})"));
    testing::LogCapture log;
    const auto provider = service_->credentialsProvider();
    std::string identityAtCompletion;
    auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
    service_->apiClient()->sendRequest(std::make_shared<OVAPIVerifyEmailRequest>("r@example.com"),
                                       [done, provider, &identityAtCompletion](const auto& response) {
                                           // Read inside the callback, before the promise is
                                           // fulfilled, to show that the identity was there at
                                           // completion and not just some time later. Fulfilling
                                           // the promise also makes the string visible to the
                                           // waiting thread.
                                           identityAtCompletion = provider->identityId();
                                           done->set_value(response);
                                       });
    // Taking the future after sending is fine: the promise keeps a value that was set before.
    auto future = done->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto failed = future.get();
    ASSERT_TRUE(failed->isFailed());
    EXPECT_EQ(failed->error()->domain, kOrvaneMessageErrorDomain);
    EXPECT_EQ(failed->error()->code, aws::CognitoCredentialsProvider::kErrorNotAuthorized);
    EXPECT_TRUE(log.contains("APIClientDelegate: Get new credentials"));
    EXPECT_FALSE(identityAtCompletion.empty());
    // The call failed while getting credentials, so nothing reached the route. The count of 1 at
    // the end therefore belongs to the second call alone.
    EXPECT_EQ(server_.requestsTo("/api/sync/verify-email", 0), 0);

    auto next = sendAndWait(*service_->apiClient(), std::make_shared<OVAPIVerifyEmailRequest>("r@example.com"));
    EXPECT_FALSE(next->isFailed());
    EXPECT_EQ(server_.requestsTo("/api/sync/verify-email", 0), 1);
}

// Sixteen threads meet "App/NeedUpdateApp" at once: one notification, and the server's request
// log shows no call after it.
TEST_F(CloudServiceOnServerTest, SixteenCallersMeetingTheOutOfDateReplyPostOnce) {
    // The 100 repeats exceed the sixteen callers, so every call that reaches the route gets the
    // out-of-date reply.
    ASSERT_TRUE(server_.armFault(R"({"action":"api-error","times":100,
        "match":{"path":"/api/sync/verify-email"},"errorType":"App/NeedUpdateApp"})"));
    std::atomic<int> posted{0};
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        std::string(OVAPIClient::kDeprecatedApiNotification), [&](const fnd::Notification&) { ++posted; });
    // Later counts start at this position in the request log, which leaves out anything the server
    // recorded earlier.
    const long long before = server_.requestLogEnd();
    std::vector<std::thread> threads;
    std::atomic<int> outOfDate{0};
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            auto reply = sendAndWait(*service_->apiClient(), std::make_shared<OVAPIVerifyEmailRequest>(
                                                                 "t" + std::to_string(i) + "@example.com"));
            // A caller can learn of it in two ways: from the server's reply, as an API error, or
            // from the client, which refuses with the account error domain once it knows. Which
            // one a thread gets depends on timing, but the sum must be 16.
            if (reply && ((reply->apiError() && reply->apiError()->type() == "App/NeedUpdateApp") ||
                          (reply->error() && reply->error()->domain == kOrvaneAccountErrorDomain))) {
                ++outOfDate;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(outOfDate.load(), 16);
    // The notification arrives while the main run loop runs. The first wait gives it up to 5
    // seconds; runUntilIdle() then drains what is still queued, so a second post would be counted
    // as well.
    fnd::RunLoop::main().runUntil([&] { return posted.load() > 0; }, 5.0);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted.load(), 1);
    // At least one call has to reach the server for the client to learn that it is out of date. Up
    // to 16 may have left before that reply was read, so the exact number is not fixed.
    const int reached = server_.requestsTo("/api/sync/verify-email", before);
    EXPECT_GE(reached, 1);
    EXPECT_LE(reached, 16);

    // The armed fault matches only the verify-email path, so the failure of this other request
    // must come from the client itself; the zero count for its route below confirms that nothing
    // was sent.
    auto later = sendAndWait(*service_->apiClient(), std::make_shared<OVTestAPIRequest>());
    ASSERT_TRUE(later && later->isFailed());
    EXPECT_EQ(later->error()->domain, kOrvaneAccountErrorDomain);
    EXPECT_EQ(server_.requestsTo("/api/sync/verify-email", before), reached);
    EXPECT_EQ(server_.requestsTo("/api/test/error-deprecated-api", before), 0);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted.load(), 1);
    // The default center outlives this test while the observer refers to the local counter, so it
    // has to be removed before the counter goes.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
}  // namespace orv
