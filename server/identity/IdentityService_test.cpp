#include "server/identity/IdentityService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "server/common/testing/TestServer.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

constexpr const char* kTestPool = "local-1:00000000-0000-4000-8000-000000000001";

class IdentityServiceTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        store_ = SqlStore::open("", test_.dataDir());
        IdentityPoolSettings settings;
        settings.poolId = kTestPool;
        settings.allowTestLogins = GetParam();
        service_ = std::make_unique<IdentityService>(*store_, test_.server().clock(), settings,
                                                     test_.dataDir());
        service_->registerWith(test_.server());
        test_.start();
    }
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
    }

    json call(const std::string& operation, const json& body, int expectedStatus = 200) {
        auto client = test_.client();
        auto reply = client->Post("/", {{"X-Amz-Target", std::string(IdentityService::kTargetPrefix) + operation}},
                                  body.dump(), "application/x-amz-json-1.1");
        EXPECT_TRUE(reply);
        if (!reply) return {};
        EXPECT_EQ(reply->status, expectedStatus) << operation << " " << reply->body;
        return json::parse(reply->body);
    }
    std::string getId(const json& logins = nullptr) {
        json body = {{"IdentityPoolId", kTestPool}};
        if (!logins.is_null()) body["Logins"] = logins;
        return call("GetId", body)["IdentityId"];
    }
    json credentials(const std::string& id, const json& logins = nullptr, int status = 200) {
        json body = {{"IdentityId", id}};
        if (!logins.is_null()) body["Logins"] = logins;
        return call("GetCredentialsForIdentity", body, status);
    }
    // GET /_test/whoami signed by curl with the credentials; answers curl's output, the status
    // last.
    std::string whoami(const json& c, const std::string& service = "execute-api",
                       const std::string& alterSecret = {}) {
        std::string secret = c["SecretKey"];
        if (!alterSecret.empty()) secret[0] = secret[0] == 'A' ? 'B' : 'A';
        return test_.curl("--aws-sigv4 " + shellQuote("aws:amz:local-1:" + service) + " --user " +
                          shellQuote(c["AccessKeyId"].get<std::string>() + ":" + secret) +
                          " -H " +
                          shellQuote("x-amz-security-token: " + c["SessionToken"].get<std::string>()) +
                          " " + shellQuote(test_.url() + "/_test/whoami"))
            .out;
    }

    testing::TestServer test_;
    std::unique_ptr<SqlStore> store_;
    std::unique_ptr<IdentityService> service_;
};

using IdentityWithTestLogins = IdentityServiceTest;

TEST_P(IdentityWithTestLogins, UnauthenticatedCredentialsSignCallsForThatIdentity) {
    const std::string id = getId();
    EXPECT_TRUE(std::regex_match(id, std::regex("local-1:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                "[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    EXPECT_NE(getId(), id) << "each unauthenticated GetId makes a new identity";
    const json reply = credentials(id);
    EXPECT_EQ(reply["IdentityId"], id);
    const json& c = reply["Credentials"];
    EXPECT_TRUE(std::regex_match(c["AccessKeyId"].get<std::string>(), std::regex("ASIA[A-Z2-7]{16}")));
    EXPECT_EQ(c["SecretKey"].get<std::string>().size(), 40u);
    EXPECT_FALSE(c["SessionToken"].get<std::string>().empty());
    EXPECT_NEAR(c["Expiration"].get<std::int64_t>(),
                test_.server().clock().nowSeconds() + IdentityService::kCredentialSeconds, 5);

    if (!GetParam()) {
        // Without test logins there is no whoami route.
        EXPECT_EQ(test_.client()->Get("/_test/whoami")->status, 404);
        return;
    }
    auto out = whoami(c);
    ASSERT_EQ(out.substr(out.rfind('\n') + 1), "200") << out;
    const json who = json::parse(out.substr(0, out.rfind('\n')));
    EXPECT_EQ(who["identityId"], id);
    EXPECT_EQ(who["authenticated"], false);
    EXPECT_EQ(json::parse(whoami(c, "s3").substr(0, out.rfind('\n')))["identityId"], id)
        << "any service scope";
    out = whoami(c, "execute-api", "alter");
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "403") << out;

    // The secret is kept sealed: the store's file never holds it in the clear.
    const auto bytes = readWholeFile(test_.dataDir() / "store.db").value() +
                       readWholeFile(test_.dataDir() / "store.db-wal").value_or("");
    EXPECT_EQ(bytes.find(c["SecretKey"].get<std::string>()), std::string::npos);
    EXPECT_EQ(bytes.find(c["SessionToken"].get<std::string>()), std::string::npos);

    // Expired by the control endpoint: the next signed call is refused as expired.
    test_.control("POST", "/credentials/expire");
    out = whoami(c);
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "403");
    EXPECT_NE(out.find("expired"), std::string::npos) << out;
}

TEST_P(IdentityWithTestLogins, LoginsNeedTheTestProviderTurnedOn) {
    const json alice = {{"test.orvane-cloud", "alice"}};
    if (!GetParam()) {
        const json refused = call("GetId", {{"IdentityPoolId", kTestPool}, {"Logins", alice}}, 400);
        EXPECT_EQ(refused["__type"], "NotAuthorizedException");
        return;
    }
    const std::string id = getId(alice);
    EXPECT_EQ(getId(alice), id) << "one identity per (provider, subject)";
    EXPECT_NE(getId({{"test.orvane-cloud", "bob-2"}}), id);
    for (const char* bad : {"Alice", "-x", "", "a b", "toolong-toolong-toolong-toolong-toolong-toolong-toolong-toolong-x"}) {
        const json refused =
            call("GetId", {{"IdentityPoolId", kTestPool}, {"Logins", {{"test.orvane-cloud", bad}}}}, 400);
        EXPECT_EQ(refused.value("__type", ""), "NotAuthorizedException") << bad;
    }
    // The longest subject is 63 characters.
    EXPECT_FALSE(getId({{"test.orvane-cloud", std::string(63, 'a')}}).empty());
    const json other = call("GetId", {{"IdentityPoolId", kTestPool}, {"Logins", {{"other.provider", "alice"}}}}, 400);
    EXPECT_EQ(other["__type"], "NotAuthorizedException");

    // An authenticated identity's credentials need one of its logins.
    EXPECT_EQ(credentials(id, nullptr, 400)["__type"], "NotAuthorizedException");
    EXPECT_EQ(credentials(id, {{"test.orvane-cloud", "bob-2"}}, 400)["__type"],
              "NotAuthorizedException");
    const json c = credentials(id, alice)["Credentials"];
    const auto out = whoami(c);
    const json who = json::parse(out.substr(0, out.rfind('\n')));
    EXPECT_EQ(who["identityId"], id);
    EXPECT_EQ(who["provider"], "test.orvane-cloud");
    EXPECT_EQ(who["subject"], "alice");
    EXPECT_EQ(who["authenticated"], true);
}

TEST_P(IdentityWithTestLogins, UnauthenticatedIdentityGivenALogin) {
    if (!GetParam()) GTEST_SKIP() << "needs test logins";
    // A new login: the identity becomes that login's.
    const std::string guest = getId();
    const json carol = {{"test.orvane-cloud", "carol"}};
    EXPECT_EQ(credentials(guest, carol)["IdentityId"], guest);
    EXPECT_EQ(getId(carol), guest);
    EXPECT_EQ(credentials(guest, nullptr, 400)["__type"], "NotAuthorizedException");
    // A login that has an identity: that identity is answered instead.
    const std::string other = getId();
    EXPECT_EQ(credentials(other, carol)["IdentityId"], guest);
    EXPECT_EQ(credentials(other)["IdentityId"], other) << "still unauthenticated";
}

TEST_P(IdentityWithTestLogins, UnknownPoolsAndIdentitiesAreRefused) {
    EXPECT_EQ(call("GetId", {{"IdentityPoolId", "local-1:other"}}, 400)["__type"],
              "ResourceNotFoundException");
    EXPECT_EQ(credentials("local-1:00000000-0000-4000-8000-00000000dead", nullptr, 400)["__type"],
              "ResourceNotFoundException");
    EXPECT_EQ(call("GetId", json::array(), 400)["__type"], "SerializationException");
    EXPECT_EQ(call("Nothing", json::object(), 400)["__type"], "UnknownOperationException");
    // Authority never comes from an id in the body: a made-up access key id resolves to nobody.
    EXPECT_EQ(service_->find("ASIAAAAAAAAAAAAAAAAA"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(TestLogins, IdentityWithTestLogins, ::testing::Values(false, true));

TEST(SecretSealer, OpensOnlyWhatItSealedForTheSameRow) {
    testing::TemporaryFolder folder;
    SecretSealer sealer(folder.path());
    const std::string sealed = sealer.seal("the secret", "ASIAROW1");
    EXPECT_EQ(sealer.open(sealed, "ASIAROW1"), "the secret");
    EXPECT_EQ(sealer.open(sealed, "ASIAROW2"), std::nullopt);
    std::string altered = sealed;
    altered[14] ^= 1;
    EXPECT_EQ(sealer.open(altered, "ASIAROW1"), std::nullopt);
    EXPECT_EQ(SecretSealer(folder.path()).open(sealed, "ASIAROW1"), "the secret") << "same key";
    testing::TemporaryFolder other;
    EXPECT_EQ(SecretSealer(other.path()).open(sealed, "ASIAROW1"), std::nullopt);
    EXPECT_EQ(std::filesystem::status(folder.path() / "keys" / "master.key").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace orvc
