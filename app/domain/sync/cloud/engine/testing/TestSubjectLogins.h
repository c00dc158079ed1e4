#pragma once

// Test support: the identity logins of one subject of orvane-cloud's test logins, and the
// interface client that signs with that subject's credentials.

#include <map>
#include <memory>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

class TestSubjectLogins : public aws::IdentityProviderManager {
public:
    explicit TestSubjectLogins(std::string subject) : subject_(std::move(subject)) {}
    std::map<std::string, std::string> logins() override {
        return {{"test.orvane-cloud", subject_}};
    }

private:
    std::string subject_;
};

// The interface client of a subject of the server's test logins, signed by its credentials.
inline std::shared_ptr<OVAPIClient> clientOfTestSubject(
    const fnd::testing::CloudServerProcess& server, const std::string& subject) {
    auto credentials = std::make_shared<aws::CognitoCredentialsProvider>(
        aws::RegionType::Local1, server.clientConfig("AWS_IDENTITY_POOL_ID"),
        std::make_shared<TestSubjectLogins>(subject),
        aws::ServiceEndpoint{server.url(), server.caFile()});
    auto configuration = std::make_shared<aws::ServiceConfiguration>(
        aws::RegionType::Local1,
        aws::ServiceEndpoint{server.clientConfig("AWS_ENDPOINT_URL"), server.caFile()},
        credentials);
    return std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                         nullptr, nullptr, std::make_shared<OVAPILoggingFilter>());
}

}  // namespace orv::testing
