/*
 * Runs the analytics service next to the identity service on a live test server, once for each
 * store back end, and checks replies, stored endpoints and the log file. The server tests get
 * credentials through newCaller, send requests through `call`, which runs curl, and read the log
 * back from disk. Both services are registered before the server starts, and it is stopped before
 * they are destroyed. The address masking is tested alone, with no server.
 */
#include "server/analytics/AnalyticsService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

constexpr const char* kAnalyticsPool = "local-1:00000000-0000-4000-8000-0000000000a7";
constexpr const char* kAnalyticsApp = "0123456789abcdef0123456789abcdef";

// What newCaller obtains for one identity: the id expected in the log, and the temporary
// credentials that curl signs with.
struct AnalyticsCaller {
    std::string identityId;
    std::string accessKeyId;
    std::string secretKey;
    std::string sessionToken;
};

// The body is a discarded value when the reply was not JSON, so tests that look only at the status
// still work.
struct AnalyticsReply {
    int status = 0;
    json body;
};

// The identity pool and the analytics service on one back end; calls are made with curl
// signing for "mobiletargeting", so the server is checked against a signer not ours.
class AnalyticsServiceTest : public testing::StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        // A skip in the base class only returns from its own SetUp, so it has to be checked again
        // here. TearDown still runs after a skip, and then finds both pointers null.
        if (IsSkipped()) return;
        IdentityPoolSettings settings;
        settings.poolId = kAnalyticsPool;
        identity_ = std::make_unique<IdentityService>(store(), test_.server().clock(), settings,
                                                      test_.dataDir());
        identity_->registerWith(test_.server());
        analytics_ = std::make_unique<AnalyticsService>(
            store(), test_.server().clock(),
            AnalyticsSettings{kAnalyticsApp, test_.dataDir()});
        analytics_->registerWith(test_.server());
        test_.start();
    }
    void TearDown() override {
        // The route handlers hold raw pointers to the services, so the server must have stopped,
        // and its work been waited for, before the services go. The store they refer to is
        // released last, by the base class.
        test_.server().stop();
        test_.server().wait();
        analytics_.reset();
        identity_.reset();
        StoreBackendTest::TearDown();
    }

    AnalyticsCaller newCaller() {
        auto client = test_.client();
        // These calls carry no signature: they are what yields the credentials. The operation is
        // named in a header, not in the path.
        const auto call = [&](const std::string& operation, const json& body) {
            auto reply = client->Post(
                "/", {{"X-Amz-Target", std::string(IdentityService::kTargetPrefix) + operation}},
                body.dump(), "application/x-amz-json-1.1");
            return json::parse(reply->body);
        };
        AnalyticsCaller c;
        // The order is fixed, as the credentials are requested for the identity id that the first
        // call returned.
        c.identityId = call("GetId", {{"IdentityPoolId", kAnalyticsPool}})["IdentityId"];
        const json got = call("GetCredentialsForIdentity", {{"IdentityId", c.identityId}});
        c.accessKeyId = got["Credentials"]["AccessKeyId"];
        c.secretKey = got["Credentials"]["SecretKey"];
        c.sessionToken = got["Credentials"]["SessionToken"];
        return c;
    }

    // `path` under "/pinpoint/v1/apps/"; `service` is what the call is signed for ("" unsigned).
    AnalyticsReply call(const AnalyticsCaller& c, const std::string& method, const std::string& path,
                        const std::string& body = {},
                        const std::string& service = "mobiletargeting") {
        std::string arguments = "-X " + method + " -H 'Content-Type: application/json'";
        // curl makes the signature itself from the key pair; temporary credentials also need their
        // session token sent along as a header. An empty `service` skips all of this and sends the
        // request unsigned.
        if (!service.empty()) {
            arguments += " --aws-sigv4 " + shellQuote("aws:amz:local-1:" + service) + " --user " +
                         shellQuote(c.accessKeyId + ":" + c.secretKey) + " -H " +
                         shellQuote("x-amz-security-token: " + c.sessionToken);
        }
        // --data-binary sends the body exactly as given, where curl's plain -d would strip line
        // breaks when reading from a file.
        if (!body.empty()) arguments += " --data-binary " + shellQuote(body);
        const auto out =
            test_.curl(arguments + " " + shellQuote(test_.url() + "/pinpoint/v1/apps/" + path)).out;
        AnalyticsReply reply;
        // The status is the text after the last line break and the body is all before it: "{}", a
        // line break and "404" give 404 and {}. Searching from the end keeps this right when the
        // body has line breaks of its own.
        reply.status = std::stoi(out.substr(out.rfind('\n') + 1));
        reply.body = json::parse(out.substr(0, out.rfind('\n')), nullptr, false);
        return reply;
    }

    std::vector<json> logLines() const {
        std::vector<json> lines;
        std::ifstream in(test_.dataDir() / "logs" / "analytics.jsonl");
        // Parsing throws on a broken line, so each use also checks that the lines were written
        // whole.
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }
    // The raw text, for checks that a value appears nowhere in the file, whichever field it might
    // have slipped into.
    std::string logText() const {
        std::ifstream in(test_.dataDir() / "logs" / "analytics.jsonl");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string endpointPath(const std::string& id) {
        return std::string(kAnalyticsApp) + "/endpoints/" + id;
    }

    testing::TestServer test_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<AnalyticsService> analytics_;
};

TEST_P(AnalyticsServiceTest, AnEndpointIsMergedOnUpdateAndAnsweredWhole) {
    const AnalyticsCaller a = newCaller();
    EXPECT_TRUE(std::filesystem::exists(test_.dataDir() / "logs" / "analytics.jsonl"));
    // The service creates the file when it is built, and the identity calls made by newCaller add
    // nothing to it.
    EXPECT_TRUE(logLines().empty());

    const auto missing = call(a, "GET", endpointPath("device-1"));
    EXPECT_EQ(404, missing.status);
    EXPECT_EQ("Resource not found", missing.body.value("Message", ""));

    const json first = {{"ChannelType", "GCM"},
                        {"EffectiveDate", "2026-12-19T10:00:00.000Z"},
                        {"Demographic", {{"Locale", "de_DE"}, {"Timezone", "Europe/Berlin"}}},
                        {"Attributes", {{"SyncType", {"Disabled"}}, {"OnlineBanking", {"None"}}}}};
    EXPECT_EQ(202, call(a, "PUT", endpointPath("device-1"), first.dump()).status);
    // Repeats one attribute with a new value, leaves the other out and adds User, so the read
    // below shows replacing, keeping and adding in one go.
    const json second = {{"Attributes", {{"SyncType", {"Orvane"}}}},
                         {"User", {{"UserId", "user-7"}}}};
    EXPECT_EQ(202, call(a, "PUT", endpointPath("device-1"), second.dump()).status);

    auto got = call(a, "GET", endpointPath("device-1"));
    ASSERT_EQ(200, got.status);
    EXPECT_EQ("device-1", got.body["Id"]);
    EXPECT_EQ(kAnalyticsApp, got.body["ApplicationId"]);
    EXPECT_EQ(json({"Orvane"}), got.body["Attributes"]["SyncType"]);
    EXPECT_EQ(json({"None"}), got.body["Attributes"]["OnlineBanking"]);
    EXPECT_EQ("de_DE", got.body["Demographic"]["Locale"]);
    EXPECT_EQ("user-7", got.body["User"]["UserId"]);
    EXPECT_TRUE(got.body.contains("CreationDate"));

    const auto lines = logLines();
    ASSERT_EQ(3u, lines.size());  // the 404 is not an accepted call
    EXPECT_EQ("UpdateEndpoint", lines[0]["operation"]);
    EXPECT_EQ(a.identityId, lines[0]["identity"]);
    EXPECT_EQ("device-1", lines[0]["endpoint"]);
    EXPECT_EQ(json({"OnlineBanking", "SyncType"}), lines[0]["attributes"]);
    EXPECT_EQ("GetEndpoint", lines[2]["operation"]);
    // Names only: no value reaches the log.
    EXPECT_EQ(std::string::npos, logText().find("Orvane"));
    EXPECT_EQ(std::string::npos, logText().find("user-7"));
}

TEST_P(AnalyticsServiceTest, EventsAreAnsweredEachAndLoggedByType) {
    const AnalyticsCaller a = newCaller();
    // The first two events have an EventType and the third has none, which must cost only that
    // event its acceptance.
    const json events = {
        {"BatchItem",
         {{"device-1",
           {{"Endpoint", {{"ChannelType", "GCM"}, {"Address", "ann.lee@example.com"}}},
            {"Events",
             {{"e1",
               {{"EventType", "ReportCall"},
                {"Timestamp", "2026-12-19T10:00:00.000Z"},
                {"Attributes", {{"Name", "CashFlow"}, {"Source", "ReportsTab"}}}}},
              {"e2", {{"EventType", "_userauth.sign_in"}, {"Timestamp", "2026-12-19T10:00:01Z"}}},
              {"e3", {{"Timestamp", "2026-12-19T10:00:01Z"}}}}}}}}}};
    const auto reply = call(a, "POST", std::string(kAnalyticsApp) + "/events", events.dump());
    ASSERT_EQ(202, reply.status);
    const json& results = reply.body["EventsResponse"]["Results"]["device-1"];
    EXPECT_EQ(202, results["EndpointItemResponse"]["StatusCode"]);
    EXPECT_EQ(202, results["EventsItemResponse"]["e1"]["StatusCode"]);
    EXPECT_EQ(202, results["EventsItemResponse"]["e2"]["StatusCode"]);
    EXPECT_EQ(400, results["EventsItemResponse"]["e3"]["StatusCode"]);

    const auto lines = logLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("PutEvents", lines[0]["operation"]);
    // The types follow the order of the event ids e1 and e2; e3 was refused and adds nothing.
    EXPECT_EQ(json({"ReportCall", "_userauth.sign_in"}), lines[0]["events"]);
    // The name in the address must not show in the log, nor the attribute values inside the
    // events.
    EXPECT_EQ("a***@example.com", lines[0]["address"]);
    EXPECT_EQ(std::string::npos, logText().find("ann.lee"));
    EXPECT_EQ(std::string::npos, logText().find("CashFlow"));
    // The batch's endpoint is kept as an update would keep it.
    EXPECT_EQ("GCM", call(a, "GET", endpointPath("device-1")).body.value("ChannelType", ""));
}

// Calls the service refuses change nothing and leave no line.
TEST_P(AnalyticsServiceTest, RefusedCallsChangeNothing) {
    const AnalyticsCaller a = newCaller();
    json tooMany = {{"BatchItem", {{"device-1", {{"Events", json::object()}}}}}};
    // Runs from 0 to 100 inclusive, which makes 101 events, one more than a call may carry.
    for (int i = 0; i <= 100; ++i) {
        tooMany["BatchItem"]["device-1"]["Events"]["e" + std::to_string(i)] = {
            {"EventType", "ReportCall"}};
    }
    struct RefusedCase {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        std::string service;
        int status;
    };
    // The first two cases fail on the signature with 403; the others are signed properly and are
    // refused by the service itself. "unknown path" is a valid endpoint path used with POST, a
    // method it does not take.
    const std::vector<RefusedCase> cases = {
        {"unsigned", "PUT", endpointPath("d"), R"({"ChannelType":"GCM"})", "", 403},
        {"signed for another service", "PUT", endpointPath("d"), R"({"ChannelType":"GCM"})",
         "s3", 403},
        {"another application", "PUT", "ffff/endpoints/d", R"({"ChannelType":"GCM"})",
         "mobiletargeting", 404},
        {"not JSON", "PUT", endpointPath("d"), "{", "mobiletargeting", 400},
        {"attribute not a list", "PUT", endpointPath("d"), R"({"Attributes":{"A":"x"}})",
         "mobiletargeting", 400},
        {"no batch", "POST", std::string(kAnalyticsApp) + "/events", "{}", "mobiletargeting",
         400},
        {"101 events", "POST", std::string(kAnalyticsApp) + "/events", tooMany.dump(),
         "mobiletargeting", 400},
        {"unknown path", "POST", std::string(kAnalyticsApp) + "/endpoints/d", "{}",
         "mobiletargeting", 404},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, call(a, c.method, c.path, c.body, c.service).status) << c.name;
    }
    // Endpoint "d" must still be unknown after all the updates aimed at it. This read is a 404 as
    // well, so it adds no line, and the empty log also covers the batch sent for device-1.
    EXPECT_EQ(404, call(a, "GET", endpointPath("d")).status);
    EXPECT_TRUE(logLines().empty());
}

// Two devices updating one endpoint's attributes at once: every attribute is kept, every call
// has its line.
TEST_P(AnalyticsServiceTest, ConcurrentUpdatesOfOneEndpointKeepEveryAttribute) {
    const AnalyticsCaller a = newCaller();
    const AnalyticsCaller b = newCaller();
    constexpr int kEach = 6;
    // Each thread uses its own prefix, so the names a0 to a5 and b0 to b5 never collide, and a
    // missing one can only mean that an update was overwritten.
    auto writer = [&](const AnalyticsCaller& c, const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            const json update = {{"Attributes", {{prefix + std::to_string(i), {"v"}}}}};
            EXPECT_EQ(202, call(c, "PUT", endpointPath("shared"), update.dump()).status);
        }
    };
    // std::thread copies its arguments, so cref passes the callers by reference; both outlive the
    // joins below.
    std::thread first(writer, std::cref(a), "a");
    std::thread second(writer, std::cref(b), "b");
    first.join();
    second.join();
    auto got = call(a, "GET", endpointPath("shared"));
    ASSERT_EQ(200, got.status);
    // Six updates from each of two writers make 12 attributes; a lost update would leave fewer.
    EXPECT_EQ(2u * kEach, got.body["Attributes"].size());
    // The 12 updates and the one read above make 13 lines.
    EXPECT_EQ(2u * kEach + 1, logLines().size());
}

TEST(AnalyticsMaskedAddress, KeepsTheFirstLetterAndTheDomain) {
    // Besides the usual address, the cases cover a name of a single letter, a text without '@',
    // one that starts with it, and an empty text; the last three come back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ann.lee@example.com", "a***@example.com"},
        {"x@y.z", "x***@y.z"},
        {"device-token", "device-token"},
        {"@example.com", "@example.com"},
        {"", ""},
    };
    for (const auto& [address, masked] : cases) EXPECT_EQ(masked, maskedAddress(address)) << address;
}

// The last argument names each instance after its back end, so a failure reads as sqlite or
// postgresql and not as an index.
INSTANTIATE_TEST_SUITE_P(Backends, AnalyticsServiceTest,
                         ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orvc
