#include "server/identity/IdentityService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <regex>
#include <thread>
#include <tuple>

#include "server/common/testing/TestServer.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

constexpr const char* kTestPool = "local-1:00000000-0000-4000-8000-000000000001";

// The identity pool on each back end ("sqlite", "postgresql"), with test logins off and on.
class IdentityServiceTest : public ::testing::TestWithParam<std::tuple<std::string, bool>> {
protected:
    void SetUp() override {
        backend_ = std::make_unique<testing::BackendStore>(std::get<0>(GetParam()));
        if (!backend_->available()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip "
                            "(scripts/test starts a cluster)";
        }
        IdentityPoolSettings settings;
        settings.poolId = kTestPool;
        settings.allowTestLogins = testLogins();
        service_ = std::make_unique<IdentityService>(backend_->store(), test_.server().clock(),
                                                     settings, test_.dataDir());
        service_->registerWith(test_.server());
        test_.start();
    }
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        service_.reset();
        backend_.reset();
    }
    static bool testLogins() { return std::get<1>(GetParam()); }
    static bool onSqlite() { return std::get<0>(GetParam()) == "sqlite"; }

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
    std::unique_ptr<testing::BackendStore> backend_;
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

    if (!testLogins()) {
        // Without test logins there is no whoami route.
        EXPECT_EQ(test_.client()->Get("/_test/whoami")->status, 404);
        return;
    }
    auto out = whoami(c);
    ASSERT_EQ(out.substr(out.rfind('\n') + 1), "200") << out;
    const json who = json::parse(out.substr(0, out.rfind('\n')));
    EXPECT_EQ(who["identityId"], id);
    EXPECT_EQ(who["authenticated"], false);
    const std::string s3 = whoami(c, "s3");
    EXPECT_EQ(json::parse(s3.substr(0, s3.rfind('\n')))["identityId"], id) << "any service scope";
    out = whoami(c, "execute-api", "alter");
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "403") << out;

    // The secret is kept sealed and the token only as its digest: no stored value holds
    // either in the clear (nor, on SQLite, the store's files).
    std::string bytes;
    backend_->store().transaction([&](SqlTransaction& tx) {
        for (const auto& row : tx.query("SELECT access_key_id, identity_id, provider, subject, "
                                        "sealed_secret, token_digest FROM identity_credentials",
                                        {})) {
            for (const SqlValue& value : row) {
                if (const auto* text = std::get_if<std::string>(&value)) bytes += *text;
                if (const auto* blob = std::get_if<SqlBlob>(&value)) bytes += blob->bytes;
            }
        }
    });
    EXPECT_NE(bytes.find(c["AccessKeyId"].get<std::string>()), std::string::npos);
    if (onSqlite()) {
        bytes += readWholeFile(backend_->folder() / "store.db").value() +
                 readWholeFile(backend_->folder() / "store.db-wal").value_or("");
    }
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
    if (!testLogins()) {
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
    if (!testLogins()) GTEST_SKIP() << "needs test logins";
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

// Eight callers at once with the same new login, released together, over several logins: one
// identity a login, whichever transaction wins; the others are run again and find it.
TEST_P(IdentityWithTestLogins, SimultaneousFirstLoginsMakeOneIdentity) {
    if (!testLogins()) GTEST_SKIP() << "needs test logins";
    constexpr int kCallers = 8;
    constexpr int kLogins = 10;
    for (int round = 0; round < kLogins; ++round) {
        const json body = {{"IdentityPoolId", kTestPool},
                           {"Logins", {{"test.orvane-cloud", "erin-" + std::to_string(round)}}}};
        std::vector<std::string> ids(kCallers);
        std::atomic<int> ready{0};
        std::vector<std::thread> callers;
        for (auto& id : ids) {
            callers.emplace_back([&] {
                HttpRequest request;
                request.method = "POST";
                request.path = "/";
                request.headers.emplace("X-Amz-Target",
                                        std::string(IdentityService::kTargetPrefix) + "GetId");
                request.body = body.dump();
                ready.fetch_add(1);
                while (ready.load() < kCallers) std::this_thread::yield();
                try {
                    const HttpResponse reply = service_->handle(request);
                    if (reply.status == 200) id = json::parse(reply.body).value("IdentityId", "");
                } catch (const std::exception& error) {
                    id = std::string("failed: ") + error.what();
                }
            });
        }
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(ids[0].rfind("local-1:", 0), 0u) << ids[0];
        for (const auto& id : ids) EXPECT_EQ(id, ids[0]) << "round " << round;
    }
    std::int64_t identities = 0;
    backend_->store().transaction([&](SqlTransaction& tx) {
        identities = sqlInt(tx.query("SELECT COUNT(*) FROM identities", {})[0][0]);
    });
    EXPECT_EQ(identities, kLogins);
}

INSTANTIATE_TEST_SUITE_P(Backends, IdentityWithTestLogins,
                         ::testing::Combine(::testing::Values("sqlite", "postgresql"),
                                            ::testing::Values(false, true)));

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
