/*
 * Runs initialize() on clients that keep their tokens in a temporary folder, then reads the
 * outcome from the client's state and from the captured log. Cloud keys reach the set-up through a
 * settings lookup that is shared by the process, so a test installs its keys before initialize()
 * and TearDown takes the lookup out again. The cases cover a full set of keys, no keys, an
 * authentication part that is refused, and a client secret that must not reach the log.
 */
#include "app/domain/account/federated/FederatedSignInSetup.h"

#include <gtest/gtest.h>

#include <map>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Must match the literal in initialize() character for character; the error's localized
// description is appended directly after the trailing space.
constexpr const char* kSetUpFailure =
    "FederatedSignInSetup: An error occurred while setting up the federated sign-in client: ";

class FederatedSignInSetupTest : public ::testing::Test {
protected:
    void TearDown() override { aws::CloudServices::setSettingsLookup(nullptr); }

    void useKeys(std::map<std::string, std::string> values) {
        // The map is captured by value because the lookup is called after this function's
        // parameter is gone. A key that isn't in the map reads as an empty string, so useKeys({})
        // makes all keys empty.
        aws::CloudServices::setSettingsLookup([values](const std::string& key) {
            const auto it = values.find(key);
            return it == values.end() ? std::string() : it->second;
        });
    }
    std::shared_ptr<aws::FederatedAuth> makeClient() {
        return std::make_shared<aws::FederatedAuth>(aws::ServiceEndpoint{},
                                                    fnd::Keychain(folder_.path() / "k.plist"));
    }
    std::vector<std::string> linesWith(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& line : log_.messages()) {
            if (line.find(text) != std::string::npos) out.push_back(line);
        }
        return out;
    }

    fnd::testing::TemporaryFolder folder_;
    testing::LogCapture log_;
    const std::map<std::string, std::string> keys_ = {
        {"AWS_REGION", "local-1"},
        {"AWS_IDENTITY_POOL_ID", "local-1:ip"},
        {"AWS_USER_POOL_ID", "local-1_up"},
        {"AWS_USER_POOL_APP_CLIENT_ID", "client"},
        {"AWS_ENDPOINT_URL", "https://127.0.0.1:9/api"},
        {"AWS_WEB_DOMAIN", "https://127.0.0.1:9"},
    };
};

TEST_F(FederatedSignInSetupTest, KeysGiveAConfiguredClientLoggingAtWarningLevelAndSilence) {
    useKeys(keys_);
    auto client = makeClient();
    // Starting from verbose shows that the warning level found below was set by initialize().
    client->setLogLevel(aws::FederatedAuth::LogLevel::verbose);
    FederatedSignInSetup(client).initialize();
    EXPECT_TRUE(client->isConfigured());
    EXPECT_TRUE(client->hasAuthPlugin());
    EXPECT_TRUE(client->hasRestPlugin());
    EXPECT_EQ(client->logLevel(), aws::FederatedAuth::LogLevel::warn);
    EXPECT_EQ((*client->restEndpoint("OVAPrivate"))["authorizationType"].stringOr(""), "AWS_IAM");
    // Both the failure line and the secret warning carry the class name, so an empty result rules
    // out both.
    EXPECT_TRUE(linesWith("FederatedSignInSetup").empty());
}

TEST_F(FederatedSignInSetupTest, EmptyKeysLogOneLineAndLeaveTheClientUnconfigured) {
    useKeys({});
    auto client = makeClient();
    FederatedSignInSetup(client).initialize();
    EXPECT_FALSE(client->isConfigured());
    const auto lines = linesWith("FederatedSignInSetup");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(kSetUpFailure) + "The cloud account is not configured.");
    EXPECT_EQ(log_.flagOf(kSetUpFailure), kLogFlagInfo);
}

TEST_F(FederatedSignInSetupTest, RefusedAuthenticationPartKeepsTheRestPartOut) {
    useKeys(keys_);
    auto client = makeClient();
    // With the part already added, the addAuthPlugin() inside initialize() fails, and its status
    // chain then skips addRestPlugin() and configure().
    ASSERT_TRUE(client->addAuthPlugin().ok());
    FederatedSignInSetup(client).initialize();
    EXPECT_FALSE(client->hasRestPlugin());
    EXPECT_FALSE(client->isConfigured());
    const auto lines = linesWith("FederatedSignInSetup");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(kSetUpFailure, 0), 0u);

    // A second set-up in the same process is refused the same way, and says so once.
    auto configured = makeClient();
    FederatedSignInSetup(configured).initialize();
    ASSERT_TRUE(configured->isConfigured());
    FederatedSignInSetup(configured).initialize();
    // One line comes from the first client and one from the second set-up of the other; that
    // client's first set-up added none.
    EXPECT_EQ(linesWith(kSetUpFailure).size(), 2u);
}

TEST_F(FederatedSignInSetupTest, ASecretIsIgnoredWithOneWarningAndNeverLogged) {
    auto keys = keys_;
    keys["AWS_USER_POOL_APP_CLIENT_SECRET"] = "s3cr3t-value";
    useKeys(keys);
    auto client = makeClient();
    FederatedSignInSetup(client).initialize();
    EXPECT_TRUE(client->isConfigured());
    const auto lines = linesWith("secret");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(log_.flagOf("secret is ignored"), kLogFlagWarning);
    EXPECT_TRUE(linesWith("s3cr3t-value").empty());
}

}  // namespace
}  // namespace orv
