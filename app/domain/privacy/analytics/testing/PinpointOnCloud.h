#pragma once

// The Pinpoint analytics system configured for a built orvane-cloud, and the server's
// analytics.jsonl, which says what the system sent: for the tests that drive analytics end to
// end against the server.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

class PinpointOnCloud {
public:
    // A system whose credentials come from the server's identity pool and whose events go to
    // its Pinpoint endpoint; the server must be running.
    explicit PinpointOnCloud(const fnd::testing::CloudServerProcess& cloud)
        : cloud_(cloud), appId(cloud.clientConfig("AWS_PINPOINT_APP_ID")) {
        auto provider = std::make_shared<aws::CognitoCredentialsProvider>(
            aws::RegionType::Local1, cloud.clientConfig("AWS_IDENTITY_POOL_ID"), nullptr,
            aws::ServiceEndpoint{cloud.url(), cloud.caFile()});
        const std::string url = cloud.url();
        const std::string ca = cloud.caFile();
        const std::string app = appId;
        system = std::make_shared<OVAWSAnalyticsSystem>([app, provider, url, ca] {
            OVAWSAnalyticsSystemConfiguration configuration;
            configuration.pinpointAppId = app;
            configuration.credentialsProvider = provider;
            configuration.endpoint = {url + "/pinpoint", ca};
            return configuration;
        });
    }

    // Every line of the server's log so far, parsed.
    std::vector<nlohmann::json> logLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(std::filesystem::path(cloud_.dataFolder()) / "data" / "logs" /
                         "analytics.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    // Waits for the system's queue, then until the log holds `count` lines (10 s at most), then
    // a moment longer, so that a line too many shows.
    std::vector<nlohmann::json> settledLog(size_t count) const {
        system->waitUntilQueueIsIdle();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (logLines().size() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        system->waitUntilQueueIsIdle();
        return logLines();
    }

private:
    const fnd::testing::CloudServerProcess& cloud_;

public:
    const std::string appId;
    std::shared_ptr<OVAWSAnalyticsSystem> system;
};

}  // namespace orv::testing
