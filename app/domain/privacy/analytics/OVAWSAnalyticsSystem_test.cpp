/*
 * Runs the analytics manager and the Pinpoint system against a local cloud server process and
 * judges them by the log of what reached the service. A test raises events through the manager or
 * directly on the system, waits with `settledLog`, then checks the operation and attribute names
 * in the new lines. Values are read back with GetEndpoint through `endpoint`, which can add lines
 * of its own, so a test takes its baseline count after such a read. The last test needs no server:
 * it checks the time zone and date formatting alone.
 */
#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"
#include "app/domain/privacy/analytics/testing/AnalyticsTesting.h"
#include "app/domain/privacy/analytics/testing/PinpointOnCloud.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv {
namespace {

using nlohmann::json;
using testing::ScriptedDataSource;
using Lines = std::vector<std::string>;

// An account session whose sign-in state and mailing choices a test can flip while the system is
// running. The flags are atomic because queued operations may read them from another thread;
// `userId` is a plain string and has to stay unchanged once the system has the session.
class MailingSession : public AnalyticsAccountSession {
public:
    bool isLoggedIn() const override { return loggedIn; }
    std::optional<std::string> cognitoUserId() const override {
        return loggedIn ? std::optional<std::string>(userId) : std::nullopt;
    }
    std::optional<std::string> email() const override { return std::string("ann.lee@example.com"); }
    bool isEmailVerified() const override { return true; }
    bool tipsAndRecommendations() const override { return tips; }
    bool salesAndPromotions() const override { return sales; }
    std::atomic<bool> loggedIn{false};
    std::string userId = "local-1:0000aaaa-user";
    std::atomic<bool> tips{false};
    std::atomic<bool> sales{false};
};

// The Pinpoint system on the built orvane-cloud; its analytics.jsonl says what was sent.
class AWSAnalyticsOnCloudTest : public testing::AnalyticsSandboxTest {
protected:
    // The server must be up before the Pinpoint fixture is built on it, and a failed assertion
    // here keeps the test body from running. The session is handed over before the manager gets
    // the system, so no operation runs without an account. Analytics remain off until a test
    // switches them on.
    void SetUp() override {
        AnalyticsSandboxTest::SetUp();
        ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
        pinpoint = std::make_unique<testing::PinpointOnCloud>(cloud);
        appId = pinpoint->appId;
        system = pinpoint->system;
        system->setOvcAuth(session);
        manager->startAnalyticSystems({system});
    }

    std::vector<json> logLines() const { return pinpoint->logLines(); }
    std::vector<json> settledLog(size_t count) { return pinpoint->settledLog(count); }
    // Reads an endpoint's stored values straight from the service, bypassing the system's queue.
    // Without a result it returns null JSON, so later comparisons fail instead of crashing.
    json endpoint(const std::string& id) {
        auto task = system->awsPinpoint()->service().getEndpoint(appId, id);
        EXPECT_TRUE(task.waitUntilFinished(30));
        if (!task.result()) return json();
        json out;
        out["attributes"] = task.result()->endpoint.attributes;
        out["user"] = task.result()->endpoint.userId.value_or("");
        out["optOut"] = task.result()->endpoint.optOut;
        out["address"] = task.result()->endpoint.address;
        out["timezone"] = task.result()->endpoint.demographic
                              ? task.result()->endpoint.demographic->timezone
                              : "";
        return out;
    }
    // The log lists attribute names without values, so this suits checks of presence; values need
    // `endpoint`.
    static std::set<std::string> names(const json& line) {
        return line["attributes"].get<std::set<std::string>>();
    }

    // Declared first so that it is destroyed last, after the fixture that was built on it.
    fnd::testing::CloudServerProcess cloud;
    std::unique_ptr<testing::PinpointOnCloud> pinpoint;
    std::string appId;
    std::shared_ptr<MailingSession> session = std::make_shared<MailingSession>();
    std::shared_ptr<OVAWSAnalyticsSystem> system;
    std::shared_ptr<AnalyticsManager> manager = std::make_shared<AnalyticsManager>();
};

TEST_F(AWSAnalyticsOnCloudTest, NothingIsSentUntilSwitchedOnAndNothingAfterSwitchingOff) {
    auto sync = std::make_shared<ScriptedDataSource>(2, Lines{"SyncType"});
    sync->setValue("SyncType", "Orvane");
    manager->addDataSource(sync);
    manager->addDataSource(OVAnalyticSystemOtherDataSource::make(manager));
    // Raised while analytics are off. The check further down that the first lines are all
    // UpdateEndpoint also shows that these events are not kept and sent after switching on.
    manager->openReport(ReportType::CashFlow, "ReportsTab");
    manager->signIn();
    manager->submitEvents();
    EXPECT_TRUE(settledLog(0).empty());
    EXPECT_FALSE(system->lastSendDate());

    manager->enableAnalyticSystems();
    auto lines = settledLog(2);
    ASSERT_GE(lines.size(), 2u);
    // The session's start writes the device endpoint, then each source's keys.
    std::set<std::string> uploaded;
    // The keys may be spread over several writes, so their names are merged before the check.
    for (const auto& line : lines) {
        EXPECT_EQ("UpdateEndpoint", line["operation"]);
        for (const auto& name : names(line)) uploaded.insert(name);
    }
    EXPECT_TRUE(uploaded.count("SyncType") && uploaded.count("AnalitycsDisabled") &&
                uploaded.count("EndpointLocalization"));
    // The test does not choose the device endpoint's id, so it takes it from a logged write.
    const std::string deviceId = lines.back()["endpoint"];
    EXPECT_EQ(json({"False"}), endpoint(deviceId)["attributes"]["AnalitycsDisabled"]);
    ASSERT_TRUE(system->lastSendDate());
    EXPECT_NEAR(fnd::Date::now().timeIntervalSince1970(),
                system->lastSendDate()->timeIntervalSince1970(), 5);

    const size_t before = logLines().size();  // with the test's own GetEndpoint
    // Recording alone is not expected to reach the service: the two reports and the submit
    // together give exactly one new line.
    manager->openReport(ReportType::CashFlow, "ReportsTab");
    manager->openReport(ReportType::PieChart, "ReportsTab");
    manager->submitEvents();
    lines = settledLog(before + 1);
    ASSERT_EQ(before + 1, lines.size()) << json(lines).dump();
    EXPECT_EQ("PutEvents", lines.back()["operation"]);
    EXPECT_EQ(json({"ReportCall"}), lines.back()["events"]);

    // A signed-in user's id reaches the device endpoint.
    session->loggedIn = true;
    // The flag is set before the post, so whoever handles the notification already finds the user
    // signed in.
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kOVCAuthChangedNotification));
    settledLog(before + 2);
    EXPECT_EQ(session->userId, endpoint(deviceId)["user"]);

    // Switching off is itself expected to make one last write, so that the service learns of the
    // "True" state before everything goes quiet.
    const size_t beforeOff = logLines().size();
    manager->disableAnalyticSystems();
    lines = settledLog(beforeOff + 1);
    ASSERT_EQ(beforeOff + 1, lines.size());
    EXPECT_EQ("UpdateEndpoint", lines.back()["operation"]);
    EXPECT_EQ(json({"True"}), endpoint(deviceId)["attributes"]["AnalitycsDisabled"]);

    // Counted again because the `endpoint` call above may have added a line. A changed key passed
    // straight to the manager must be dropped just like the events.
    const size_t afterOff = logLines().size();
    manager->signIn();
    manager->openReport(ReportType::IncomeExpense, "ReportsTab");
    manager->submitEvents();
    manager->analyticSystemDataSource(sync, Lines{"SyncType"});
    EXPECT_EQ(afterOff, settledLog(afterOff).size());
}

TEST_F(AWSAnalyticsOnCloudTest, TheEmailEndpointIsCreatedAtSignUpAndRewrittenOnlyWhileItExists) {
    manager->enableAnalyticSystems();
    // The number of writes at start is not fixed here, so whatever has settled becomes the
    // baseline.
    size_t count = settledLog(1).size();
    // Signed out: nothing for the e-mail endpoint.
    manager->maillistSettingsChanged();
    EXPECT_EQ(count, settledLog(count).size());

    session->loggedIn = true;
    manager->maillistSettingsChanged();  // no e-mail endpoint yet: GetEndpoint 404, no write
    EXPECT_EQ(count, settledLog(count).size());

    // Sign-up creates the endpoint without looking for it first, hence one new line and not two.
    // Its id is the user's Cognito id.
    manager->signUpEmail();
    auto lines = settledLog(count + 1);
    ASSERT_EQ(count + 1, lines.size());
    EXPECT_EQ(session->userId, lines.back()["endpoint"]);
    // The log masks the address; the full one is visible only in the stored endpoint below.
    EXPECT_EQ("a***@example.com", lines.back()["address"]);
    EXPECT_TRUE(names(lines.back()).count("StartDate"));
    auto written = endpoint(session->userId);
    // With both mailing choices false the address is opted out of everything ("ALL"). Turning on
    // sales alone is enough to make it "NONE" further down.
    EXPECT_EQ("ALL", written["optOut"]);
    EXPECT_EQ("ann.lee@example.com", written["address"]);
    EXPECT_EQ(json({"false"}), written["attributes"]["TipsAndRecommendations"]);
    // The expected name is computed for the machine's own zone and the current moment, since the
    // offset depends on both.
    EXPECT_EQ(OVAWSAnalyticsSystem::emailTimeZoneName(fnd::TimeZone::defaultTimeZone(),
                                                      fnd::Date::now()),
              written["timezone"]);

    session->sales = true;
    count = logLines().size();
    manager->maillistSettingsChanged();
    lines = settledLog(count + 2);  // GetEndpoint, then UpdateEndpoint
    ASSERT_EQ(count + 2, lines.size());
    EXPECT_EQ("GetEndpoint", lines[count]["operation"]);
    // "StartDate" belongs to the creation at sign-up; a rewrite must not send it again.
    EXPECT_FALSE(names(lines.back()).count("StartDate"));
    EXPECT_EQ("NONE", endpoint(session->userId)["optOut"]);

    // A known user signing in through Apple or Google: a sign-in event, no confirmation sent.
    count = logLines().size();
    system->amplifyUsed();
    manager->submitEvents();
    lines = settledLog(count + 3);
    // Events addressed to the user's own endpoint would be the confirmation e-mail, so none may
    // appear; the sign-in event goes to another endpoint. The loop starts at the baseline and
    // accepts however many lines follow.
    int putEventsToUser = 0;
    std::set<std::string> events;
    for (size_t i = count; i < lines.size(); ++i) {
        if (lines[i]["operation"] == "PutEvents") {
            if (lines[i]["endpoint"] == session->userId) ++putEventsToUser;
            for (const auto& type : lines[i]["events"]) events.insert(type);
        }
    }
    EXPECT_EQ(0, putEventsToUser);
    EXPECT_TRUE(events.count("_userauth.sign_in"));
    EXPECT_FALSE(events.count("_userauth.sign_up"));
}

// `configure` is called directly, without the manager switching anything on, so no session start
// adds writes and the log can be expected to stay empty. The source has no value set, which leaves
// the three calls without a single attribute to send.
TEST_F(AWSAnalyticsOnCloudTest, AnUploadWithoutValuesSendsNothingAndKeepsTheLastSendDate) {
    system->configure();
    auto empty = std::make_shared<ScriptedDataSource>(2, Lines{"SyncType"});
    system->sendData(empty, Lines{"SyncType"});
    system->sendEvent("", empty, Lines{"SyncType"});
    system->sendEvent("usageGoal", empty, Lines{});
    EXPECT_TRUE(settledLog(0).empty());
    EXPECT_FALSE(system->lastSendDate());
}

// Division drops the part hour towards zero: 19800 s (UTC+5:30) is 5 hours and gives "Etc/GMT-5",
// while -12600 s (UTC-3:30) is -3 and gives "Etc/GMT+3". Half an hour east becomes 0, which is
// written with a plus.
TEST(AWSAnalyticsTimeZone, HoursAreTruncatedAndTheSignReversed) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {3 * 3600, "Etc/GMT-3"},       {0, "Etc/GMT+0"},
        {-5 * 3600, "Etc/GMT+5"},      {5 * 3600 + 1800, "Etc/GMT-5"},
        {-(3 * 3600 + 1800), "Etc/GMT+3"}, {1800, "Etc/GMT+0"},
        {14 * 3600, "Etc/GMT-14"},
    };
    // The zones have fixed offsets, so the date passed makes no difference to the result.
    for (const auto& [offset, name] : cases) {
        EXPECT_EQ(name, OVAWSAnalyticsSystem::emailTimeZoneName(
                            fnd::TimeZone::timeZoneForSecondsFromGMT(offset), fnd::Date(0)))
            << offset;
    }
    EXPECT_EQ("2024-05-01T22:00:00Z", OVAWSAnalyticsSystem::isoSeconds(1714600800));
}

}  // namespace
}  // namespace orv
