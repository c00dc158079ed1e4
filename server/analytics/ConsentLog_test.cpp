/*
 * Posts consent records to a running test server and checks what they leave in the two places a
 * record goes, the table and the JSON-lines file. The fixture registers an AnalyticsService,
 * starts the server and offers helpers that post a body, read the file back and read the rows
 * straight from the store. Tests start from one valid record and change copies of it, then compare
 * reply, rows and lines. The whole suite runs once for each back end named at the end.
 */
#include "server/analytics/ConsentLog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/common/testing/TestServer.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;

constexpr const char* kConsentDevice = "0cc175b9c0f1b6a831c399e269772661";

// Valid in every member, so a test that changes one member knows what caused a refusal.
json consentRecord(const std::string& device = kConsentDevice) {
    return {{"deviceId", device},
            {"appName", "Orvane iOS"},
            {"appVersion", "2.4"},
            {"consents", json::array({{{"type", "Cloud Sync"}, {"version", "1"}}})},
            {"action", "Accept"},
            {"actionDate", 1766188800}};
}

// Status 0 means that no HTTP reply came at all.
struct ConsentReply {
    int status = 0;
    json body;
};

// The consent log on each back end, called over TLS as the application calls it: unsigned.
class ConsentLogTest : public testing::StoreBackendTest {
protected:
    // A skip raised in the base's SetUp leaves just that function, so it has to be looked for here
    // before the store is used. Routes are registered before the server starts taking requests.
    void SetUp() override {
        StoreBackendTest::SetUp();
        if (IsSkipped()) return;
        analytics_ = std::make_unique<AnalyticsService>(
            store(), test_.server().clock(),
            AnalyticsSettings{"0123456789abcdef0123456789abcdef", test_.dataDir()});
        analytics_->registerWith(test_.server());
        test_.start();
    }
    // The server stops first, because its handlers call into the service, and the base goes last,
    // because the service was built on its store. GoogleTest also calls this after a skipped
    // SetUp, when `analytics_` is still null.
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        analytics_.reset();
        StoreBackendTest::TearDown();
    }

    // A failed connection gives a null body, and a reply that is not JSON gives a discarded value
    // instead of an exception.
    ConsentReply post(const std::string& body) {
        auto reply = test_.client()->Post(ConsentLog::kPath, body, "application/json");
        ConsentReply out;
        if (!reply) return out;
        out.status = reply->status;
        out.body = json::parse(reply->body, nullptr, false);
        return out;
    }

    // A file that does not exist reads as no lines, which the refusal test counts on. A damaged
    // line throws in the parser and fails the test.
    std::vector<json> lines() const {
        std::vector<json> found;
        std::ifstream in(test_.dataDir() / "logs" / "consent.jsonl");
        for (std::string line; std::getline(in, line);) found.push_back(json::parse(line));
        return found;
    }

    // Tests address the columns by position, from 0 for the digest to 4 for the consents, so the
    // SELECT list and those indexes change together.
    SqlRows rows() {
        SqlRows found;
        store().transaction(
            [&](SqlTransaction& tx) {
                found = tx.query(
                    "SELECT device_digest, seq, action, action_date, consents FROM "
                    "consent_records ORDER BY device_digest, seq",
                    {});
            },
            SqlStore::Isolation::ReadOnly);
        return found;
    }

    // Declared before the service, which was given this server's clock, and so destroyed after it.
    testing::TestServer test_;
    std::unique_ptr<AnalyticsService> analytics_;
};

TEST_P(ConsentLogTest, AnAcceptedRecordIsStoredUnderItsDeviceAndWrittenToTheFile) {
    const ConsentReply reply = post(consentRecord().dump());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, json({{"successful", true}}));

    // The same device again, so the number goes on to 2; the empty list shows that a record needs
    // no consents.
    json second = consentRecord();
    second["action"] = "Restriction";
    second["consents"] = json::array();
    EXPECT_EQ(post(second.dump()).body["successful"], true);

    const SqlRows stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(sqlText(stored[0][0]), kConsentDevice);
    EXPECT_EQ(sqlInt(stored[0][1]), 1);
    EXPECT_EQ(sqlText(stored[0][2]), "Accept");
    EXPECT_EQ(sqlInt(stored[0][3]), 1766188800);
    // The column holds JSON text. Parsing it compares the values, whatever the spacing or member
    // order.
    EXPECT_EQ(json::parse(sqlText(stored[0][4])), consentRecord()["consents"]);
    EXPECT_EQ(sqlInt(stored[1][1]), 2);
    EXPECT_EQ(sqlText(stored[1][2]), "Restriction");

    const auto written = lines();
    ASSERT_EQ(written.size(), 2u);
    // Compared member by member, since the line also carries `ts` and `seq`, which the posted
    // record lacks.
    for (const char* member : {"deviceId", "appName", "appVersion", "consents", "action",
                               "actionDate"}) {
        EXPECT_EQ(written[0][member], consentRecord()[member]) << member;
    }
    EXPECT_EQ(written[1]["action"], "Restriction");
    EXPECT_EQ(written[1]["consents"], json::array());
}

// Each case breaks one thing in a valid record. The 13 cases and 4 raw bodies make 17 posts, well
// under the 60 a peer may send, so no refusal here comes from the rate limit.
TEST_P(ConsentLogTest, ABodyOfAnotherFormIsAnsweredUnsuccessfulAndKeepsNothing) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    const std::vector<Case> cases = {
        {"device id in capitals", [](json& r) { r["deviceId"] = "0CC175B9C0F1B6A831C399E269772661"; }},
        {"device id too short", [](json& r) { r["deviceId"] = "0cc175b9"; }},
        {"device id missing", [](json& r) { r.erase("deviceId"); }},
        {"unknown action", [](json& r) { r["action"] = "Accepted"; }},
        {"action date as text", [](json& r) { r["actionDate"] = "1766188800"; }},
        {"action date with a fraction", [](json& r) { r["actionDate"] = 1766188800.5; }},
        {"negative action date", [](json& r) { r["actionDate"] = -1; }},
        {"version as a number", [](json& r) { r["consents"][0]["version"] = 1; }},
        {"version not decimal", [](json& r) { r["consents"][0]["version"] = "1.0"; }},
        {"consent without type", [](json& r) { r["consents"][0].erase("type"); }},
        {"consents not a list", [](json& r) { r["consents"] = json::object(); }},
        {"empty app name", [](json& r) { r["appName"] = ""; }},
        {"a seventh member", [](json& r) { r["userId"] = "u-1"; }},
    };
    for (const auto& c : cases) {
        json record = consentRecord();
        c.change(record);
        const ConsentReply reply = post(record.dump());
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.body["successful"], false) << c.name;
        EXPECT_TRUE(reply.body["error"].is_string() && !reply.body["error"].empty()) << c.name;
    }
    // These end at the first check: "[]" parses but is no object, the others do not parse.
    for (const char* body : {"", "[]", "not json", "{\"deviceId\": "}) {
        EXPECT_EQ(post(body).body["successful"], false) << body;
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(lines().empty());
}

TEST_P(ConsentLogTest, APeerSendsSixtyRecordsAMinuteAndTheRefusedOnesAreNotKept) {
    // The bucket holds a minute's worth and refills one a second: while the records go out,
    // as many more are taken as whole seconds pass.
    const auto started = std::chrono::steady_clock::now();
    size_t accepted = 0;
    ConsentReply refused;
    // 200 is only a ceiling. If no post were refused, `refused` would keep status 0 and the check
    // for 429 would fail.
    for (int i = 0; i < 200; ++i) {
        const ConsentReply reply = post(consentRecord().dump());
        if (reply.status == 429) {
            refused = reply;
            break;
        }
        ASSERT_EQ(reply.body["successful"], true) << i;
        ++accepted;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    EXPECT_EQ(refused.status, 429);
    EXPECT_GE(accepted, size_t(ConsentLog::kRecordsPerMinute));
    // The cast drops the fraction of a second, hence the extra 1: after 2.7 seconds up to 62 posts
    // can pass, and the bound is 60 + 2 + 1 = 63.
    EXPECT_LE(accepted, size_t(ConsentLog::kRecordsPerMinute + seconds + 1));
    EXPECT_EQ(rows().size(), accepted);
    EXPECT_EQ(lines().size(), accepted);
    // A minute later the bucket is full again.
    ASSERT_TRUE(test_.control("POST", "/clock", json{{"offsetSeconds", 61}}.dump()));
    EXPECT_EQ(post(consentRecord().dump()).body["successful"], true);
}

// The 4 x 8 = 32 posts stay under the peer's 60, so each must be accepted, and all compete for the
// next number of one device.
TEST_P(ConsentLogTest, RecordsSentAtOnceForOneDeviceAreNumberedWithoutGapsOrDoubles) {
    constexpr int kWriters = 4;
    constexpr int kEach = 8;
    std::vector<std::thread> writers;
    std::atomic<int> accepted{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                if (post(consentRecord().dump()).body["successful"] == true) ++accepted;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(accepted.load(), kWriters * kEach);
    const SqlRows stored = rows();
    ASSERT_EQ(stored.size(), size_t(kWriters * kEach));
    // Rows come sorted by number, so a gap or a double puts some row out of step with its index.
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(sqlInt(stored[i][1]), int64_t(i + 1));
    // Lines are written after the commit, outside the transaction, so their order may differ from
    // the numbers'. The set checks just that all 32 are distinct.
    std::set<int64_t> numbers;
    for (const auto& line : lines()) numbers.insert(line["seq"].get<int64_t>());
    EXPECT_EQ(numbers.size(), size_t(kWriters * kEach));
}

// The back end's name becomes the suffix of the test's name, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ConsentLogTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orvc
