/*
 * Checks the key table in both directions and the configuration tree built from it. The fixture
 * replaces the settings lookup with a map that counts its reads, so the tests can change a setting
 * between two calls and see which keys were asked for and how often.
 */
#include "app/domain/account/federated/AwsConfiguration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSONText.h"

namespace orv {
namespace {

TEST(AwsBundleKeysTest, NineCasesInDeclarationOrderWithTheirKeys) {
    // The texts are written out here rather than taken from rawValue, so that a table out of step
    // with the enum is noticed.
    const std::vector<std::pair<AwsBundleKeys, std::string>> expected = {
        {AwsBundleKeys::s3Bucket, "AWS_S3_BUCKET"},
        {AwsBundleKeys::region, "AWS_REGION"},
        {AwsBundleKeys::identityPoolId, "AWS_IDENTITY_POOL_ID"},
        {AwsBundleKeys::userPoolId, "AWS_USER_POOL_ID"},
        {AwsBundleKeys::appClientId, "AWS_USER_POOL_APP_CLIENT_ID"},
        {AwsBundleKeys::appClientSecret, "AWS_USER_POOL_APP_CLIENT_SECRET"},
        {AwsBundleKeys::endpointUrl, "AWS_ENDPOINT_URL"},
        {AwsBundleKeys::pinpointAppId, "AWS_PINPOINT_APP_ID"},
        {AwsBundleKeys::webDomain, "AWS_WEB_DOMAIN"},
    };
    // Fatal, because the loop below indexes allAwsBundleKeys by the positions of `expected`.
    ASSERT_EQ(allAwsBundleKeys().size(), expected.size());
    std::unordered_set<AwsBundleKeys> distinct;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allAwsBundleKeys()[i], expected[i].first) << i;
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(awsBundleKeysFromRawValue(expected[i].second), expected[i].first);
        distinct.insert(expected[i].first);
    }
    EXPECT_EQ(distinct.size(), 9u);
}

TEST(AwsBundleKeysTest, OnlyAnExactKeyMakesACase) {
    // Near misses in case, surrounding spaces and length, then the empty text and a key of another
    // kind.
    for (const char* text : {"aws_region", "AWS_Region", " AWS_REGION", "AWS_REGION ", "",
                             "AWS_", "AWS_REGIONS", "CLOUD_SERVICES_URL"}) {
        EXPECT_FALSE(awsBundleKeysFromRawValue(text).has_value()) << '"' << text << '"';
    }
}

// The cloud keys as the app-wide settings give them, with every read counted.
class AwsConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lookup answers an empty string for a key it does not hold, and the read is counted
        // either way.
        aws::CloudServices::setSettingsLookup([this](const std::string& key) {
            ++reads_[key];
            const auto it = values_.find(key);
            return it == values_.end() ? std::string() : it->second;
        });
    }
    // The lookup captures `this`, so it must be taken away before the fixture is destroyed;
    // otherwise a later read would reach a dead object.
    void TearDown() override { aws::CloudServices::setSettingsLookup(nullptr); }

    std::map<std::string, std::string> values_ = {
        {"AWS_REGION", "local-1"},
        {"AWS_IDENTITY_POOL_ID", "local-1:identity-pool"},
        {"AWS_USER_POOL_ID", "local-1_UserPool"},
        {"AWS_USER_POOL_APP_CLIENT_ID", "app-client-7"},
        {"AWS_USER_POOL_APP_CLIENT_SECRET", "must-not-travel"},
        {"AWS_ENDPOINT_URL", "https://api.local.test/v1"},
        {"AWS_PINPOINT_APP_ID", "pinpoint"},
        {"AWS_S3_BUCKET", "bucket"},
        {"AWS_WEB_DOMAIN", "https://auth.local.test"},
    };
    std::map<std::string, int> reads_;
};

TEST_F(AwsConfigurationTest, TreeMatchesTheGoldenFile) {
    std::stringstream golden;
    // A file that cannot be opened leaves the stream empty, and the assertion on the parsed value
    // keeps the test from dereferencing nothing.
    golden << std::ifstream(ORVANE_FEDERATED_TESTDATA "/configuration.golden.json").rdbuf();
    const auto expected = fnd::valueFromJSONText(golden.str());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(AwsConfiguration::configuration(), *expected);
}

TEST_F(AwsConfigurationTest, EachKeyIsReadWhereItIsUsedAndNeverTheSecretOrTheOthers) {
    (void)AwsConfiguration::configuration();
    // The region is read four times: once for each of the two REST endpoints, once for the user
    // pool and once for the identity pool. The identity pool's id, the client id and the web
    // domain each serve the OAuth part and one pool. Since a key enters `reads_` only when it is
    // read, comparing whole maps also proves that the secret, the bucket and the Pinpoint id were
    // not asked for.
    const std::map<std::string, int> expected = {
        {"AWS_REGION", 4},           {"AWS_ENDPOINT_URL", 2},          {"AWS_IDENTITY_POOL_ID", 2},
        {"AWS_USER_POOL_APP_CLIENT_ID", 2}, {"AWS_WEB_DOMAIN", 2}, {"AWS_USER_POOL_ID", 1},
    };
    EXPECT_EQ(reads_, expected);

    // Nothing is kept between two trees.
    values_["AWS_WEB_DOMAIN"] = "https://other.local.test";
    // The web domain stands in two places of the tree, and both have to follow the change.
    const auto tree = AwsConfiguration::configuration();
    EXPECT_EQ(tree["auth"]["Auth"]["Default"]["OAuth"]["WebDomain"].stringOr(""),
              "https://other.local.test");
    EXPECT_EQ(tree["auth"]["CognitoUserPool"]["Default"]["WebDomain"].stringOr(""),
              "https://other.local.test");
}

TEST_F(AwsConfigurationTest, ValueIsTheSettingsThenTheInformationListAndEmptyOtherwise) {
    EXPECT_EQ(AwsConfiguration::value(AwsBundleKeys::pinpointAppId), "pinpoint");
    // With no settings left, value has only the information list to fall back on.
    values_.clear();
    // The bundled list carries every key empty, the web domain included.
    const auto& listed = fnd::Bundle::mainBundle().objectForInfoDictionaryKey("AWS_WEB_DOMAIN");
    // Fatal, since the next line dereferences the string.
    ASSERT_TRUE(listed.isString());
    EXPECT_EQ(*listed.string(), "");
    for (const auto key : allAwsBundleKeys()) {
        EXPECT_EQ(AwsConfiguration::value(key), "") << rawValue(key);
    }
}

}  // namespace
}  // namespace orv
