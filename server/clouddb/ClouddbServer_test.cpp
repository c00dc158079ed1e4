// The private database through the listener, as a device meets it over HTTPS: the calls a
// client's table of cases makes, pushes through push delivery, uploads cut short and the
// request log.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

#include "server/clouddb/ClouddbService.h"
#include "server/common/RequestLog.h"
#include "server/common/testing/TestServer.h"
#include "server/push/PushService.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;

// The fixture hands this name to the service as its container and `path` writes it into each URL.
// The service answers 404 for any other container, so both have to read it from here.
constexpr const char* kServedContainer = "iCloud.test.served";

// Wires a test server, push delivery and the database service over one store, so that a test
// speaks HTTPS to them as a device does and can also look into the tables behind them.
class ClouddbServed : public testing::StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        // A skip in the base's SetUp returns only from that function, so it is asked for again
        // here. Without this the fixture would go on to use a store that was not set up.
        if (IsSkipped())
            return;
        server_ = std::make_unique<testing::TestServer>();
        // Push delivery shares the server's clock and the store of the database service, which is
        // why a test can read the waiting pushes from the same store.
        push_ = std::make_unique<PushService>(store(), server_->server().clock());
        push_->registerWith(server_->server());
        sink_ = std::make_unique<PushServiceSink>(*push_);
        // The token comes from the server's data directory. The service checks calls against this
        // same text and `path` sends it as ckAPIToken.
        apiToken_ = loadOrMakeCloudKitApiToken(server_->dataDir());
        service_ = std::make_unique<ClouddbService>(
            store(), ClouddbOptions{kServedContainer, apiToken_, server_->dataDir()},
            &server_->server().clock(), sink_.get());
        // The routes are in place before the listener starts, so no call can arrive to find them
        // absent.
        service_->registerWith(server_->server());
        server_->start();
    }
    void TearDown() override {
        // The routes hold a bare pointer to the service, so the listener stops before the service
        // goes. A skipped test has no server, hence the test for null.
        if (server_)
            server_->server().stop();
        service_.reset();
        server_.reset();
        push_.reset();
        StoreBackendTest::TearDown();
    }

    // Makes a control call under /icloud and expects 200. A null body is sent as an empty text,
    // which the service reads as an empty object. A reply that is no JSON comes back as a
    // discarded value instead of an exception.
    json controlJson(const std::string& method, const std::string& path, const json& body = {}) {
        const auto result =
            server_->control(method, "/icloud" + path, body.is_null() ? "" : body.dump());
        EXPECT_TRUE(result) << path;
        EXPECT_EQ(result->status, 200) << path << " " << result->body;
        return json::parse(result->body, nullptr, false);
    }
    // Builds the path of a call on the production private database with both tokens in the query.
    // `call` is put in as it is, so a test may also send a form with a closing slash.
    std::string path(const std::string& token, const std::string& call) const {
        return std::string("/database/1/") + kServedContainer + "/production/private/" + call +
               "?ckAPIToken=" + apiToken_ + "&ckWebAuthToken=" + percentEncode(token, false);
    }
    struct Reply {
        // Stays 0 when no reply came at all, so a check for 200 fails on a lost connection too.
        int status = 0;
        json body;
    };
    // The body chooses the method: null sends a GET, anything else a POST. A POST with nothing to
    // say therefore passes json::object(), as the webauth/token calls do.
    Reply ck(const std::string& token, const std::string& call, const json& body = nullptr) {
        auto client = server_->client();
        const auto result = body.is_null() ? client->Get(path(token, call).c_str())
                                           : client->Post(path(token, call).c_str(), body.dump(),
                                                          "application/json");
        if (!result)
            return {};
        return {result->status, json::parse(result->body, nullptr, false)};
    }
    // One entry of a modify's operations. It carries no change tag, so it suits a create or a
    // force operation; a plain update or delete of a stored record would be answered CONFLICT.
    static json op(const std::string& type, const std::string& name,
                   const json& fields = json::object(), const std::string& recordType = "Txn") {
        return {{"operationType", type},
                {"record", {{"recordName", name}, {"recordType", recordType}, {"fields", fields}}}};
    }
    // A device of push delivery: its token.
    std::string pushDevice() {
        auto client = server_->client();
        const auto result = client->Post("/push/v1/devices");
        EXPECT_TRUE(result && result->status == 200);
        return json::parse(result->body)["token"];
    }
    std::vector<std::string> waitingPushes(const std::string& token) {
        std::vector<std::string> out;
        store().transaction([&](SqlTransaction& tx) {
            // The store may run a transaction's function again, so what an earlier run gathered is
            // dropped first.
            out.clear();
            for (const auto& row : tx.query(
                     "SELECT payload FROM push_pending WHERE token = $1 ORDER BY seq", {token})) {
                out.push_back(sqlText(row[0]));
            }
        });
        return out;
    }

    // `push_` reads this server's clock, `sink_` refers to `push_`, and `service_` holds pointers
    // to the clock and to `sink_`. SetUp makes them in that order.
    std::unique_ptr<testing::TestServer> server_;
    std::unique_ptr<PushService> push_;
    std::unique_ptr<PushServiceSink> sink_;
    std::unique_ptr<ClouddbService> service_;
    std::string apiToken_;
};

// Each test below runs once on each backend, so a statement that only one of the two databases
// accepts shows up as a failure.
INSTANTIATE_TEST_SUITE_P(Backends, ClouddbServed, ::testing::Values("sqlite", "postgresql"));

// The cases a client proves itself with, from the server's side, each on its own records.
TEST_P(ClouddbServed, AnswersTheClientsTableOfCases) {
    json phone = controlJson("POST", "/accounts", {{"name", "dana"}});
    // The same name again gives a second device token of the same account, not a second account.
    // What `a` writes can therefore be read through `b`.
    json pad = controlJson("POST", "/accounts", {{"name", "dana"}});
    const std::string a = phone["WebAuthToken"];
    const std::string b = pad["WebAuthToken"];
    // A typed field whose reference goes away together with its target: the service keeps such a
    // reference in a table of its own and follows it when the target is deleted.
    const auto ref = [](const std::string& name) {
        return json{{"value", {{"recordName", name}, {"action", "DELETE_SELF"}}},
                    {"type", "REFERENCE"}};
    };
    // The cases run in this order against one account and build on each other: "known" from the
    // first is looked up again in the last, and the change token case needs the default zone to
    // have changed already.
    struct Case {
        std::string name;
        std::function<void()> run;
    } cases[] = {
        {"lookup of three names, two unknown",
         [&] {
             // json::array keeps a single operation a list. A braced list of one value can be
             // taken for the value itself.
             ck(a, "records/modify", {{"operations", json::array({op("create", "known")})}});
             Reply reply = ck(
                 a, "records/lookup",
                 {{"records",
                   {{{"recordName", "u1"}}, {{"recordName", "known"}}, {{"recordName", "u2"}}}}});
             // Unknown names do not fail the call. Each gets an error entry at the place it was
             // asked for, so the known record stays at index 1.
             ASSERT_EQ(reply.status, 200);
             EXPECT_EQ(reply.body["records"][0]["serverErrorCode"], "NOT_FOUND");
             EXPECT_EQ(reply.body["records"][1]["recordName"], "known");
             EXPECT_EQ(reply.body["records"][2]["serverErrorCode"], "NOT_FOUND");
         }},
        {"modify of two records with one ck-partial",
         [&] {
             // The fault is armed for the name p2 and for one use, so p1 in the same request is
             // saved as usual.
             controlJson("POST", "/fault",
                         {{"kind", "ck-partial"},
                          {"serverErrorCode", "QUOTA_EXCEEDED"},
                          {"recordName", "p2"}});
             Reply reply = ck(a, "records/modify",
                              {{"operations", {op("create", "p1"), op("create", "p2")}}});
             ASSERT_EQ(reply.status, 200);
             EXPECT_FALSE(reply.body["records"][0].contains("serverErrorCode"));
             EXPECT_EQ(reply.body["records"][1]["serverErrorCode"], "QUOTA_EXCEEDED");
         }},
        {"three-page query through markers",
         [&] {
             json operations = json::array();
             for (int i = 0; i < 401; ++i)
                 operations.push_back(op("create", "q" + std::to_string(1000 + i), {}, "Page"));
             // 401 operations are built and the last is taken off, which leaves the 400 one
             // request may hold. The 401st record follows in a request of its own.
             operations.erase(operations.end() - 1);
             ASSERT_EQ(ck(a, "records/modify", {{"operations", operations}}).status, 200);
             ASSERT_EQ(ck(a, "records/modify",
                          {{"operations", json::array({op("create", "q9999", {}, "Page")})}})
                           .status,
                       200);
             json body = {{"query", {{"recordType", "Page"}}}};
             std::vector<size_t> pages;
             // Five rounds are more than the three expected, so a marker that kept coming back
             // would end in a failed comparison and not in an endless loop.
             for (int page = 0; page < 5; ++page) {
                 Reply reply = ck(b, "records/query", body);
                 ASSERT_EQ(reply.status, 200) << reply.body;
                 pages.push_back(reply.body["records"].size());
                 if (!reply.body.contains("continuationMarker"))
                     break;
                 // The query stays the same and only the marker is added, because a marker holds
                 // one value for each sort key of the query it came from.
                 body["continuationMarker"] = reply.body["continuationMarker"];
             }
             // In name order come q1000 to q1199, then q1200 to q1399, then q9999 alone. The last
             // page carries no marker.
             EXPECT_EQ(pages, (std::vector<size_t>{200, 200, 1}));
         }},
        {"DELETE_SELF chain of three cascading",
         [&] {
             // c3 refers to c2 and c2 to c1, so deleting c1 has to reach c3 by way of a record
             // that goes in the same call.
             ck(a, "records/modify",
                {{"operations",
                  {op("create", "c1"), op("create", "c2", {{"up", ref("c1")}}),
                   op("create", "c3", {{"up", ref("c2")}})}}});
             EXPECT_EQ(
                 ck(a, "records/modify", {{"operations", json::array({op("forceDelete", "c1")})}})
                     .status,
                 200);
             // The reply of the delete names c1 alone. That the other two went with it shows only
             // in a lookup.
             Reply reply = ck(b, "records/lookup",
                              {{"records", {{{"recordName", "c2"}}, {{"recordName", "c3"}}}}});
             EXPECT_EQ(reply.body["records"][0]["serverErrorCode"], "NOT_FOUND");
             EXPECT_EQ(reply.body["records"][1]["serverErrorCode"], "NOT_FOUND");
         }},
        {"a subscription pushes to the second device, not the writer",
         [&] {
             const std::string phonePush = pushDevice();
             const std::string padPush = pushDevice();
             ASSERT_EQ(ck(a, "tokens/register",
                          {{"apnsEnvironment", "development"}, {"apnsToken", phonePush}})
                           .status,
                       200);
             ASSERT_EQ(ck(b, "tokens/register",
                          {{"apnsEnvironment", "development"}, {"apnsToken", padPush}})
                           .status,
                       200);
             // The subscription belongs to the database, not to the device that saves it. What
             // keeps the writer out is its own device token.
             ASSERT_EQ(ck(b, "subscriptions/modify",
                          {{"operations",
                            {{{"operationType", "create"},
                              {"subscription",
                               {{"subscriptionID", "s1"},
                                {"query", {{"recordType", "Watched"}}},
                                {"firesOn", {"create", "update", "delete"}}}}}}}})
                           .status,
                       200);
             ck(a, "records/modify",
                {{"operations", json::array({op("create", "w1", {}, "Watched")})}});
             // The service hands the pushes over before it answers the modify, so they are looked
             // for without a wait.
             EXPECT_TRUE(waitingPushes(phonePush).empty());
             const auto pushes = waitingPushes(padPush);
             ASSERT_EQ(pushes.size(), 1u);
             json payload = json::parse(pushes[0]);
             EXPECT_EQ(payload["ck"]["qry"]["sid"], "s1");
             EXPECT_EQ(payload["ck"]["qry"]["rid"], "w1");
             EXPECT_EQ(payload["ck"]["qry"]["fo"], 1);
             EXPECT_EQ(payload["ck"]["cid"], kServedContainer);
         }},
        {"change tokens across two pages, then expired",
         [&] {
             // Both zones of one request get the same counter, one above the default zone's. With
             // a limit of 1 the first page therefore ends after the default zone, and the second
             // brings Z1 and Z2 together.
             ck(a, "zones/modify",
                {{"operations",
                  {{{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", "Z1"}}}}}},
                   {{"operationType", "create"}, {"zone", {{"zoneID", {{"zoneName", "Z2"}}}}}}}}});
             Reply reply = ck(a, "changes/database", {{"resultsLimit", 1}});
             ASSERT_EQ(reply.status, 200) << reply.body;
             EXPECT_TRUE(reply.body["moreComing"].get<bool>());
             const std::string token = reply.body["syncToken"];
             reply = ck(a, "changes/database", {{"syncToken", token}, {"resultsLimit", 10}});
             EXPECT_FALSE(reply.body["moreComing"].get<bool>());
             EXPECT_FALSE(reply.body["zones"].empty());
             // Without retentionSeconds the call moves the database's epoch, so the token kept
             // from before is refused however young it is.
             controlJson("POST", "/expire-tokens", {{"account", phone["AccountIdentifier"]}});
             reply = ck(a, "changes/database", {{"syncToken", token}});
             EXPECT_EQ(reply.status, 400);
             EXPECT_EQ(reply.body["serverErrorCode"], "CHANGE_TOKEN_EXPIRED");
         }},
        {"THROTTLED with retryAfter 12",
         [&] {
             // No call is named, so the fault meets the next call of any kind. No status is given
             // either, so 429 follows from the code.
             controlJson(
                 "POST", "/fault",
                 {{"kind", "ck-error"}, {"serverErrorCode", "THROTTLED"}, {"retryAfter", 12}});
             auto client = server_->client();
             // The request is sent here directly because `ck` drops the headers, and Retry-After
             // is one of them.
             const auto result = client->Post(path(a, "records/lookup").c_str(),
                                              R"({"records":[]})", "application/json");
             ASSERT_TRUE(result);
             EXPECT_EQ(result->status, 429);
             EXPECT_EQ(json::parse(result->body)["retryAfter"], 12);
             EXPECT_EQ(result->get_header_value("Retry-After"), "12");
         }},
        {"restriction refuses a lookup until lifted",
         [&] {
             // The one-time token is used up by the call it is sent with, so lifting the
             // restriction needs a new one. webauth/token is among the calls a restricted account
             // may still make.
             const std::string once = ck(a, "webauth/token", json::object()).body["webAuthToken"];
             // The closing slash is left in on purpose of the check: the service drops empty path
             // parts, so this is the same call as the one without it.
             ASSERT_EQ(ck(once, "users/restrict/").status, 200);
             EXPECT_EQ(ck(b, "records/lookup", {{"records", {{{"recordName", "known"}}}}}).status,
                       403);
             const std::string lift = ck(a, "webauth/token", json::object()).body["webAuthToken"];
             ASSERT_EQ(ck(lift, "users/unrestrict").status, 200);
             EXPECT_EQ(ck(b, "records/lookup", {{"records", {{{"recordName", "known"}}}}}).status,
                       200);
         }},
    };
    for (const auto& c : cases) {
        // An ASSERT inside a case leaves only its lambda, so the later cases still run. The trace
        // tells which one a failure belongs to.
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// Upload, save, download over HTTPS; then an upload cut before its end leaves no file and no
// receipt; and the log holds none of the run's tokens or signatures.
TEST_P(ClouddbServed, AssetsTravelBySignedUrlsAndNoSecretReachesTheLog) {
    json device = controlJson("POST", "/accounts", {{"name", "dana"}});
    const std::string token = device["WebAuthToken"];
    Reply tokens =
        ck(token, "assets/upload",
           {{"tokens",
             {{{"recordName", "att"}, {"recordType", "Attachment"}, {"fieldName", "file"}}}}});
    ASSERT_EQ(tokens.status, 200) << tokens.body;
    const std::string url = tokens.body["tokens"][0]["url"];
    const std::string prefix = server_->url();
    // The URL is built from the Host the client sent, so it begins with the server's own address.
    // The client wants only what follows.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    const std::string bytes = "%PDF-1.4 statement " + std::string(200000, 'x');
    auto client = server_->client();
    const auto uploaded =
        client->Post(url.substr(prefix.size()).c_str(), bytes, "application/octet-stream");
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    json file = json::parse(uploaded->body)["singleFile"];
    // The upload's reply goes into the field as it came. The service takes checksum and size from
    // its own row for the receipt, not from here.
    Reply saved =
        ck(token, "records/modify",
           {{"operations",
             json::array({{{"operationType", "create"},
                           {"record",
                            {{"recordName", "att"},
                             {"recordType", "Attachment"},
                             {"fields", {{"file", {{"value", file}, {"type", "ASSETID"}}}}}}}}})}});
    ASSERT_EQ(saved.status, 200);
    const std::string download = saved.body["records"][0]["fields"]["file"]["value"]["downloadURL"];
    const auto curled = server_->curl(testing::shellQuote(download));
    // The helper's output is the body followed by a line break and the status, so one comparison
    // covers both.
    EXPECT_EQ(curled.out, bytes + "\n200");

    // Cut after 1,000 of 100,000 bytes: the handler never sees it, nothing is named.
    const std::string second =
        ck(token, "assets/upload", {{"tokens", {{{"recordName", "att2"}, {"fieldName", "file"}}}}})
            .body["tokens"][0]["url"];
    // An HTTP client would send its whole body, so a bare TLS socket announces 100,000 bytes,
    // sends 1,000 and closes. The arguments are the CA file, the port and the path of the signed
    // URL.
    const std::string script =
        "import socket, ssl, sys\n"
        "ctx = ssl.create_default_context(cafile=sys.argv[1])\n"
        "s = ctx.wrap_socket(socket.create_connection(('127.0.0.1', int(sys.argv[2]))), "
        "server_hostname='127.0.0.1')\n"
        "s.sendall(('POST ' + sys.argv[3] + ' HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nContent-Type: "
        "application/octet-stream\\r\\n'\n"
        "           'Content-Length: 100000\\r\\n\\r\\n').encode() + b'y' * 1000)\n"
        "s.close()\n";
    const auto cut = testing::runCommand(
        "python3 -c " + testing::shellQuote(script) + " " + testing::shellQuote(server_->caFile()) +
        " " + std::to_string(server_->server().port()) + " " +
        testing::shellQuote(second.substr(prefix.size())) + " 2>&1");
    EXPECT_EQ(cut.status, 0) << cut.out;
    // The script ends before the server has to have noticed the closed connection. What is
    // expected is that nothing appears, so there is no event to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::int64_t receipts = 0;
    store().transaction([&](SqlTransaction& tx) {
        receipts = sqlInt(tx.query("SELECT COUNT(*) FROM ck_uploads").at(0)[0]);
    });
    EXPECT_EQ(receipts, 1) << "only the complete upload has a receipt";
    size_t files = 0;
    // One file is left, that of the first upload. A file for the second would mean that the
    // handler had been given a cut body.
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(server_->dataDir() / "blobs" / "clouddb")) {
        if (entry.is_regular_file())
            ++files;
    }
    EXPECT_EQ(files, 1u);

    // Restricting the account sends a one-time token through the log as well, so the search below
    // covers that kind too.
    const std::string once = ck(token, "webauth/token", json::object()).body["webAuthToken"];
    ck(once, "users/restrict");
    const std::string log = readWholeFile(server_->server().requestLog().file()).value_or("");
    EXPECT_NE(log.find("/assets/get/***"), std::string::npos) << log;
    const std::string signature = download.substr(download.rfind('/') + 1);
    // The two tokens of the device's calls, the one-time token and the signatures of both the
    // download and the upload URL, each the last part of its path.
    for (const std::string& secret :
         {apiToken_, token, once, signature, url.substr(url.rfind('/') + 1)}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace orvc
