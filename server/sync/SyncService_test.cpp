/*
 * Runs the service beside an identity pool on one test server and calls it over HTTP with requests
 * that curl signs, once on SQLite and once on PostgreSQL. The fixture registers both services,
 * starts the server and fetches credentials through the pool, so each test begins with one
 * signed-in identity that has no user yet. Tests add users by calling the service directly and
 * inject faults through the control endpoint. Two plain tests at the end cover settings parsing
 * and version comparison without a server.
 */
#include "server/sync/SyncService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

#include "server/common/RequestLog.h"
#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

constexpr const char* kSyncTestPool = "local-1:00000000-0000-4000-8000-0000000000a1";

// The identity pool and the interface on one back end, with the version gate at 2.3.
class SyncServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // The burst of 25 leaves room for the 21 calls with which one identity runs into the service's
    // own limit of 20. The service under test gets its SyncSettings in SetUp and not from this
    // text, so a change to the gate has to be made there too.
    SyncServiceTest()
        : test_(R"({"rateLimits": {"api": {"perSecond": 2, "burst": 25}},
                    "sync": {"minimumAppVersion": "2.3", "platforms": ["iOS", "iPadOS"]}})") {}
    // The routes are registered before the server starts, and the credentials come last because
    // they are fetched from the running server. A skip returns early with no service made and the
    // server not started; TearDown still runs then and has to cope with both.
    void SetUp() override {
        backend_ = std::make_unique<testing::BackendStore>(GetParam());
        if (!backend_->available()) {
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        IdentityPoolSettings identity;
        identity.poolId = kSyncTestPool;
        identityService_ = std::make_unique<IdentityService>(
            backend_->store(), test_.server().clock(), identity, test_.dataDir());
        identityService_->registerWith(test_.server());
        SyncSettings settings;
        settings.minimumAppVersion = "2.3";
        syncService_ =
            std::make_unique<SyncService>(backend_->store(), test_.server().clock(), settings);
        syncService_->registerWith(test_.server());
        test_.start();
        credentials_ = newCredentials();
    }
    // The server is stopped and waited for first, because its handlers point into the services.
    // The store goes last, since both services were built on it.
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        syncService_.reset();
        identityService_.reset();
        backend_.reset();
    }

    // Sent unsigned, with the operation named in the X-Amz-Target field. A failed call marks the
    // test as failed but does not stop it.
    json identityCall(const std::string& operation, const json& body) {
        auto reply = test_.client()->Post(
            "/", {{"X-Amz-Target", std::string(IdentityService::kTargetPrefix) + operation}},
            body.dump(), "application/x-amz-json-1.1");
        EXPECT_TRUE(reply && reply->status == 200);
        return reply ? json::parse(reply->body) : json();
    }
    // Unauthenticated credentials of a new identity.
    json newCredentials() {
        const std::string id = identityCall("GetId", {{"IdentityPoolId", kSyncTestPool}})["IdentityId"];
        json c = identityCall("GetCredentialsForIdentity", {{"IdentityId", id}})["Credentials"];
        // Kept beside the keys so that a test can add a user for the very identity that signs its
        // calls.
        c["IdentityId"] = id;
        return c;
    }

    struct Reply {
        int status = 0;
        json body;
    };
    // A call signed by curl for "execute-api" with the app's two header fields; `secret`
    // replaces the credentials' secret.
    Reply call(const std::string& method, const std::string& pathAndQuery,
               const std::string& body = {}, const json* credentials = nullptr,
               const std::string& version = "2.3.0", const std::string& platform = "iOS",
               const std::optional<std::string>& secret = std::nullopt) {
        // A null pointer means the fixture's own credentials; a pointer to a JSON null means an
        // unsigned call.
        const json& c = credentials != nullptr ? *credentials : credentials_;
        std::string line = "-X " + method + " -H 'Content-Type: application/json' ";
        // An empty version or platform leaves its field out altogether, which is how the gate's
        // missing-field cases are made.
        if (!version.empty()) line += "-H " + shellQuote("X-App-Version: " + version) + " ";
        if (!platform.empty()) line += "-H " + shellQuote("X-App-Platform: " + platform) + " ";
        if (!c.is_null()) {
            line += "--aws-sigv4 'aws:amz:local-1:execute-api' --user " +
                    shellQuote(c["AccessKeyId"].get<std::string>() + ":" +
                               secret.value_or(c["SecretKey"].get<std::string>())) +
                    " -H " + shellQuote("x-amz-security-token: " + c["SessionToken"].get<std::string>()) +
                    " ";
        }
        if (!body.empty()) line += "--data-binary " + shellQuote(body) + " ";
        const std::string out = test_.curl(line + shellQuote(test_.url() + pathAndQuery)).out;
        // The status code is expected on the last line of the output, after the body:
        // {"Status":0}, a newline, then 200. Searching from the end keeps newlines inside the body
        // from being taken for the divider.
        const size_t newline = out.rfind('\n');
        Reply reply;
        reply.status = std::stoi(out.substr(newline + 1));
        reply.body = json::parse(out.substr(0, newline), nullptr, false);
        return reply;
    }
    static json apiError(const std::string& type) {
        return json{{"Status", 1}, {"ErrorType", type}};
    }
    // The envelope's status and error type (or the gateway's message).
    static json summary(const Reply& reply) {
        // The gateway's own errors have a lower-case "message" at the top, while envelopes keep
        // "Message" inside "Error". Any other body must have a "Status", since operator[] on a
        // const json needs the key to exist; the taken-address answer has none and is compared
        // whole instead.
        if (reply.body.contains("message")) return json{{"http", reply.status}, {"message", reply.body["message"]}};
        json out = {{"Status", reply.body["Status"]}};
        if (reply.body["Error"].is_object()) out["ErrorType"] = reply.body["Error"]["ErrorType"];
        return out;
    }

    testing::TestServer test_;
    std::unique_ptr<testing::BackendStore> backend_;
    std::unique_ptr<IdentityService> identityService_;
    std::unique_ptr<SyncService> syncService_;
    json credentials_;
};

// Twenty questions an hour from one identity, and twenty about one address whoever asks: the
// route cannot be walked to list the addresses that have accounts.
TEST_P(SyncServiceTest, TheAddressCheckIsLimitedPerIdentityAndPerAddress) {
    // Each question names a new address, so only the identity's count nears its limit. The
    // allowance regains one question in 180 seconds, and the loop has to finish sooner than that
    // for the 21st call to be refused.
    for (int i = 0; i < 20; ++i) {
        const Reply reply = call("GET", "/api/sync/verify-email?Email=a" + std::to_string(i) + "%40example.com");
        ASSERT_EQ(reply.status, 200) << i;
        ASSERT_EQ(reply.body["Status"], 0) << i;
    }
    const Reply limited = call("GET", "/api/sync/verify-email?Email=fresh%40example.com");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body["message"], "Too Many Requests");

    // Many identities asking about one address meet that address's limit.
    for (int i = 0; i < 20; ++i) {
        // A new identity for each question keeps every caller at one, so only the count for the
        // address grows.
        const json other = newCredentials();
        ASSERT_EQ(call("GET", "/api/sync/verify-email?Email=Same%40example.com", {}, &other).status, 200) << i;
    }
    const json late = newCredentials();
    EXPECT_EQ(call("GET", "/api/sync/verify-email?Email=same%40EXAMPLE.com", {}, &late).status, 429)
        << "the address is counted whatever its case";
    // The same identity is served for another address, which shows that the refusal above came
    // from the address's limit and not from its own.
    EXPECT_EQ(call("GET", "/api/sync/verify-email?Email=else%40example.com", {}, &late).status, 200);
}

TEST_P(SyncServiceTest, RoutesAnswerTheirEnvelopes) {
    EXPECT_EQ(call("GET", "/api/sync/verify-email?Email=new%40example.com").body,
              json::parse(R"({"Status":0,"Response":{},"Error":null})"));
    ASSERT_EQ(syncService_->addUser("other-identity", "Taken@Example.com", "Google"),
              AddUserResult::Added);
    // An address is one user's whatever its case.
    // A taken address in the older envelope, without "Status", which names nobody.
    EXPECT_EQ(call("GET", "/api/sync/verify-email?Email=taken%40example.COM").body,
              json::parse(R"({"Error":1,"ErrorType":"Auth/UserExist",
                              "Message":"A user with this email already exists"})"));
    // A new identity, so that the address is the only thing that can collide.
    EXPECT_EQ(syncService_->addUser("third-identity", "TAKEN@example.com", "Apple"),
              AddUserResult::EmailTaken);
    const Reply missing = call("GET", "/api/sync/verify-email");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.body["message"], "Missing required request parameters: [Email]");

    EXPECT_EQ(summary(call("GET", "/api/test/error-deprecated-api?test=test")),
              apiError("Base/DeprecatedApi"));

    // Mailing flags: the caller's user only.
    EXPECT_EQ(summary(call("POST", "/api/notifications/subscribe", "{}")),
              apiError("Sync/UserNotFound"));
    // Added only now, because the check above needs an identity without a user.
    ASSERT_EQ(syncService_->addUser(credentials_["IdentityId"], "me@example.com", "Apple"),
              AddUserResult::Added);
    // addUser does not write the mailing flags, so this reads the table's defaults: tips on,
    // promotions off.
    EXPECT_EQ(call("POST", "/api/notifications/subscribe", "{}").body["Response"],
              json::parse(R"({"TipsAndRecommendations":true,"SalesAndPromotions":false})"));
    EXPECT_EQ(call("POST", "/api/notifications/subscribe",
                   R"({"TipsAndRecommendations":false,"SalesAndPromotions":true})")
                  .body["Response"],
              json::parse(R"({"TipsAndRecommendations":false,"SalesAndPromotions":true})"));
    // An empty object writes nothing, so this shows that the flags set above were stored.
    EXPECT_EQ(call("POST", "/api/notifications/subscribe", "{}").body["Response"],
              json::parse(R"({"TipsAndRecommendations":false,"SalesAndPromotions":true})"));
    EXPECT_EQ(call("POST", "/api/notifications/subscribe", R"({"SalesAndPromotions":"yes"})").status,
              400);
    EXPECT_EQ(call("POST", "/api/notifications/subscribe", "[1]").status, 400);
    // Another identity's flags are its own.
    const json stranger = newCredentials();
    EXPECT_EQ(summary(call("POST", "/api/notifications/subscribe", "{}", &stranger)),
              apiError("Sync/UserNotFound"));
}

TEST_P(SyncServiceTest, TheGatewayRefusesInItsOwnWords) {
    const json none;
    const json missingToken = {{"http", 403}, {"message", "Missing Authentication Token"}};
    EXPECT_EQ(summary(call("GET", "/api/sync/verify-email?Email=a%40b.c", {}, &none)), missingToken);
    // An unknown path and a known path with the wrong method get the same answer as an unsigned
    // call, although these two are signed.
    EXPECT_EQ(summary(call("GET", "/api/sync/nothing-here")), missingToken);
    EXPECT_EQ(summary(call("DELETE", "/api/sync/verify-email?Email=a%40b.c")), missingToken);
    std::string wrong = credentials_["SecretKey"];
    // Picks a letter that differs from the one in place, so the secret is wrong whatever it began
    // with.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    const Reply badSignature =
        call("GET", "/api/sync/verify-email?Email=a%40b.c", {}, nullptr, "2.3", "iOS", wrong);
    EXPECT_EQ(badSignature.status, 403);
    EXPECT_NE(badSignature.body.value("message", "").find("signature we calculated"),
              std::string::npos);
    ASSERT_TRUE(test_.control("POST", "/faults",
                              R"({"action":"service","match":{"service":"sync"},"error":{}})"));
    EXPECT_EQ(summary(call("GET", "/api/sync/verify-email?Email=a%40b.c")),
              (json{{"http", 500}, {"message", "Internal server error"}}));
    // Comes last because it expires the credentials that the calls above sign with.
    ASSERT_TRUE(test_.control("POST", "/credentials/expire"));
    EXPECT_EQ(summary(call("GET", "/api/sync/verify-email?Email=a%40b.c")),
              (json{{"http", 403}, {"message", "The security token included in the request is expired"}}));
}

TEST_P(SyncServiceTest, TheVersionGateComesBeforeEveryRoute) {
    struct Case {
        const char* version;
        const char* platform;
        const char* type;  // nullptr: served
    };
    // Against a minimum of 2.3, "2.10" passes because 10 > 3 and "10" because 10 > 2, while "1.99"
    // fails on its first number. Compared as text, "2.10" and "10" would both be refused. An empty
    // string stands for a field that is not sent.
    const Case cases[] = {
        {"2.3", "iOS", nullptr},           {"2.3.0", "iPadOS", nullptr},
        {"2.10", "iOS", nullptr},          {"10", "iOS", nullptr},
        {"2.2.9", "iOS", "App/NeedUpdateApp"}, {"1.99", "iPadOS", "App/NeedUpdateApp"},
        {"", "iOS", "App/NeedUpdateApp"},  {"2.3", "Android", "App/PlatformNotSupported"},
        {"2.3", "", "App/PlatformNotSupported"}, {"2.3", "ios", "App/PlatformNotSupported"},
    };
    // One address serves all ten cases: the four that pass stay well under the 20 questions
    // allowed, and the gate stops the other six before the limiter counts them.
    for (const Case& c : cases) {
        const Reply reply = call("GET", "/api/sync/verify-email?Email=gate%40example.com", {},
                                 nullptr, c.version, c.platform);
        const json expected = c.type == nullptr ? json{{"Status", 0}} : apiError(c.type);
        EXPECT_EQ(summary(reply), expected) << c.version << " " << c.platform;
    }
    // Refused before the route reads anything: the deprecated route answers the gate's type.
    EXPECT_EQ(summary(call("GET", "/api/test/error-deprecated-api", {}, nullptr, "1.0")),
              apiError("App/NeedUpdateApp"));
}

TEST_P(SyncServiceTest, ApiErrorFaultsAnswerTheNextCallsWithTheirEnvelope) {
    // The fault is good for two calls, so the third one below reaches the route again. The entries
    // of "fields" are expected inside "Error", beside the type and the message.
    ASSERT_EQ(test_.control("POST", "/faults", R"({"action":"api-error","times":2,
        "match":{"path":"/api/sync/verify-email"},"errorType":"Auth/LimitDevicesPerUser",
        "message":"too many","fields":{"DevicesLimit":3}})")->status, 200);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(call("GET", "/api/sync/verify-email?Email=x%40y.z").body,
                  json::parse(R"({"Status":1,"Response":null,"Error":{"ErrorType":
                      "Auth/LimitDevicesPerUser","Message":"too many","DevicesLimit":3}})"));
    }
    EXPECT_EQ(summary(call("GET", "/api/sync/verify-email?Email=x%40y.z")), (json{{"Status", 0}}));
    EXPECT_EQ(test_.control("POST", "/faults", R"({"action":"api-error","status":2,
        "match":{"path":"/api/test/*"},"errorType":"Sync/ChainGuard"})")->status, 200);
    EXPECT_EQ(summary(call("GET", "/api/test/error-deprecated-api")),
              (json{{"Status", 2}, {"ErrorType", "Sync/ChainGuard"}}));
    // A missing type, an empty type, fields that are not an object and a status that is not a
    // number are each refused when the fault is set.
    for (const char* bad : {R"({"action":"api-error"})", R"({"action":"api-error","errorType":""})",
                            R"({"action":"api-error","errorType":"A/B","fields":[1]})",
                            R"({"action":"api-error","errorType":"A/B","status":"x"})"}) {
        EXPECT_EQ(test_.control("POST", "/faults", bad)->status, 400) << bad;
    }
}

TEST_P(SyncServiceTest, RateLimitedCallsGetTheGatewaysTooManyRequests) {
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            // Up to 200 calls from one identity, far more than the burst of 25 or the 20 questions
            // an hour let through at once. The first refusal ends every thread's loop after its
            // current call, so more than one 429 may be counted.
            for (int j = 0; j < 50 && refused.load() == 0; ++j) {
                const Reply reply = call("GET", "/api/sync/verify-email?Email=r%40example.com");
                if (reply.status == 429) {
                    EXPECT_EQ(reply.body["message"], "Too Many Requests");
                    ++refused;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(refused.load(), 0);
}

// Eight threads sign up one address in two spellings, each with its own identity. One must win and
// the other seven must hear EmailTaken, which rests on addUser's serializable transaction and
// folded key.
TEST_P(SyncServiceTest, SimultaneousSignUpsOfOneAddressMakeOneUser) {
    std::atomic<int> added{0};
    std::atomic<int> taken{0};
    std::atomic<int> winner{-1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const auto result = syncService_->addUser(
                "identity-" + std::to_string(i), i % 2 ? "Same@example.com" : "same@EXAMPLE.com",
                "Apple");
            if (result == AddUserResult::Added) {
                ++added;
                winner = i;
            } else if (result == AddUserResult::EmailTaken) {
                ++taken;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(taken.load(), 7);
    ASSERT_GE(winner.load(), 0);
    // The winner's identity now has a user, so a free address gets past the first check and the
    // second one refuses the identity.
    EXPECT_EQ(syncService_->addUser("identity-" + std::to_string(winner.load()),
                                    "else@example.com", "Apple"),
              AddUserResult::IdentityTaken);
}

// The value picks the backend in SetUp and also ends the test's name, where GoogleTest accepts
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SyncServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(SyncSettings, ReadsTheGateAndRefusesMalformedOnes) {
    const SyncSettings read = SyncSettings::fromSettingsJson(
        R"({"sync": {"minimumAppVersion": "1.4", "platforms": ["iOS"]}})");
    EXPECT_EQ(read.minimumAppVersion, "1.4");
    EXPECT_EQ(read.platforms, std::vector<std::string>{"iOS"});
    // No "sync" object is no error: the minimum stays empty, which turns the version check off.
    EXPECT_TRUE(SyncSettings::fromSettingsJson("{}").minimumAppVersion.empty());
    for (const char* bad : {"[]", R"({"sync": 1})", R"({"sync": {"minimumAppVersion": 2}})",
                            R"({"sync": {"platforms": "iOS"}})", R"({"sync": {"platforms": [1]}})"}) {
        EXPECT_THROW(SyncSettings::fromSettingsJson(bad), std::invalid_argument) << bad;
    }
}

TEST(SyncSettings, VersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // "1.10" against "1.9" and "2" against "10" would come out the other way if compared as text.
    // The "x" in "1.x" and the empty text both count as 0, which makes those pairs equal.
    const Case cases[] = {{"1.10", "1.9", 1}, {"1.0", "1", 0},     {"1.0.1", "1", 1},
                          {"2", "10", -1},    {"1.x", "1.0", 0},   {"", "0", 0},
                          {"3.2.1", "3.2.10", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace orvc
