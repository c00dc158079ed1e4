#pragma once

// What the tests of the cloud interface's clients share: credentials that sign without an
// identity pool, an account session with a fixed signed-in user, and a test login's credentials
// and interface client on a running orvane-cloud.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

// Fixed temporary credentials, handed out at once (a loopback server does not check them).
class FixedCloudCredentials : public aws::CredentialsProvider {
public:
    void credentials(aws::CredentialsCompletion completion) override {
        completion(aws::Credentials{"AKIDFIXEDTEST", "fixed-test-secret", "fixed-test-token",
                                    fnd::Date::now().addingTimeInterval(3600)},
                   std::nullopt);
    }
};

// The account session with `userId` signed in (none: nobody is).
class FixedAccountSession : public CloudAccountSession {
public:
    explicit FixedAccountSession(std::optional<std::string> userId) : userId_(std::move(userId)) {}
    bool isLoggedIn() const override { return userId_.has_value(); }
    std::optional<std::string> userId() const override { return userId_; }
    void localSignOut(std::function<void()> completion) override { completion(); }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error&, DeletedUserCompletion completion) override {
        completion(false, std::nullopt);
    }

private:
    std::optional<std::string> userId_;
};

// The test login of one subject ("test.orvane-cloud", a server started with test logins).
class TestSubjectLogins : public aws::IdentityProviderManager {
public:
    explicit TestSubjectLogins(std::string subject) : subject_(std::move(subject)) {}
    std::map<std::string, std::string> logins() override { return {{"test.orvane-cloud", subject_}}; }

private:
    std::string subject_;
};

// One test login on a running orvane-cloud: the identity pool's credentials of the subject and
// the interface client they sign with; `userId` is the caller's to fill from its sign-in.
struct CloudTestUser {
    std::string subject;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentials;
    std::shared_ptr<OVAPIClient> client;
    std::string userId;
};

// The same from the server's values (a child process that has no CloudServerProcess): its
// address, authority, identity pool and gateway address.
inline CloudTestUser cloudTestUser(const std::string& url, const std::string& caFile, const std::string& identityPool,
                                   const std::string& endpoint, const std::string& subject) {
    CloudTestUser made;
    made.subject = subject;
    made.credentials = std::make_shared<aws::CognitoCredentialsProvider>(
        aws::RegionType::Local1, identityPool, std::make_shared<TestSubjectLogins>(subject),
        aws::ServiceEndpoint{url, caFile});
    auto configuration = std::make_shared<aws::ServiceConfiguration>(
        aws::RegionType::Local1, aws::ServiceEndpoint{endpoint, caFile}, made.credentials);
    made.client = std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                                nullptr, nullptr,
                                                std::make_shared<OVAPILoggingFilter>());
    return made;
}

inline CloudTestUser cloudTestUser(const fnd::testing::CloudServerProcess& server,
                                   const std::string& subject) {
    return cloudTestUser(server.url(), server.caFile(), server.clientConfig("AWS_IDENTITY_POOL_ID"),
                         server.clientConfig("AWS_ENDPOINT_URL"), subject);
}

// Points the cloud service's settings (region, gateway, bucket, address, authority) at the
// running server and makes the service's stack on them; the lookup stays until it is replaced.
inline void useCloudServicesOf(const fnd::testing::CloudServerProcess& server) {
    std::map<std::string, std::string> values;
    for (const char* key : {"AWS_REGION", "AWS_ENDPOINT_URL", "AWS_S3_BUCKET", "CLOUD_SERVICES_URL",
                            "CLOUD_SERVICES_CA_FILE", "PLAID_REDIRECT_URI"}) {
        values[key] = server.clientConfig(key);
    }
    auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
    aws::CloudServices::setSettingsLookup([shared](const std::string& key) {
        const auto found = shared->find(key);
        return found == shared->end() ? std::string() : found->second;
    });
    (void)OVOrvaneCloudService::sharedInstance();
}

}  // namespace orv::testing
