#pragma once

// What the aws tests share: the built orvane-cloud, providers and clients pointed at it, and
// botocore, the independent signer the tests compare with.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"

namespace aws::testing {

// A fixed set of logins.
class FixedLogins : public IdentityProviderManager {
public:
    explicit FixedLogins(std::map<std::string, std::string> logins) : logins_(std::move(logins)) {}
    std::map<std::string, std::string> logins() override { return logins_; }

private:
    std::map<std::string, std::string> logins_;
};

inline ServiceEndpoint endpointOf(const fnd::testing::CloudServerProcess& server) {
    return ServiceEndpoint{server.url(), server.caFile()};
}

inline std::shared_ptr<CognitoCredentialsProvider> providerFor(
    const fnd::testing::CloudServerProcess& server,
    std::map<std::string, std::string> logins = {}) {
    return std::make_shared<CognitoCredentialsProvider>(
        RegionType::Local1, server.clientConfig("AWS_IDENTITY_POOL_ID"),
        logins.empty() ? nullptr : std::make_shared<FixedLogins>(std::move(logins)),
        endpointOf(server));
}

struct CredentialsOutcome {
    std::optional<Credentials> credentials;
    std::optional<fnd::Error> error;
};

// Asks `provider` and waits (30 s at most).
inline CredentialsOutcome credentialsOf(CredentialsProvider& provider) {
    auto promise = std::make_shared<std::promise<CredentialsOutcome>>();
    auto future = promise->get_future();
    provider.credentials([promise](const auto& credentials, const auto& error) {
        promise->set_value({credentials, error});
    });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no credentials within 30 s";
        return {};
    }
    return future.get();
}

// Signs each request of `cases` (the fields the server's botocore_sign.py reads) with botocore;
// empty when botocore cannot be run.
inline nlohmann::json signWithBotocore(const nlohmann::json& cases) {
    const auto input = std::filesystem::temp_directory_path() /
                       ("aws-botocore-" + std::to_string(::getpid()) + ".json");
    std::ofstream(input) << cases.dump();
    const std::string out = fnd::testing::commandOutput(
        "python3 " ORVANE_BOTOCORE_SIGN " < '" + input.string() + "'");
    std::filesystem::remove(input);
    auto parsed = nlohmann::json::parse(out, nullptr, false);
    if (!parsed.is_array() || parsed.size() != cases.size()) {
        ADD_FAILURE() << "botocore did not sign (python3-botocore is needed): " << out;
        return nlohmann::json::array();
    }
    return parsed;
}

}  // namespace aws::testing
