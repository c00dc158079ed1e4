/*
 * Exercises the consent manager end to end: records are written to sandboxed app-wide settings,
 * sent to a loopback HTTP server or a real cloud server process, and the stored keys, callbacks
 * and received bodies are then compared. The base fixture builds a manager whose switches, log
 * address and clock are read from fixture fields, so a test steers it by changing a field. Sends
 * finish on the main queue, so a test starts an action, pumps that queue with settle() and only
 * then looks at results. The cloud fixture reuses all of this and reads the server's own log file
 * to see what was really recorded.
 */
#include "app/features/privacy/consent/GDPRManager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <thread>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using nlohmann::json;
using Http = fnd::testing::LoopbackHTTPServer;

// The fixed clock, in whole seconds since 1970. Tests move `now` forward from it by 60, 3600 or
// 86400 to tell the date of the action from the date of a resend.
constexpr int64_t kConsentNow = 1766188800;

// Computes the expected digest with Python's hashlib, independently of the code under test. The
// text goes through a file read in binary, so quotes or non-ASCII bytes in it never meet the
// shell. When Python can't be run the result holds no digest, which is why a caller checks for 32
// characters before comparing.
std::string md5ByPython(const std::string& text) {
    const std::string path = ::testing::TempDir() + "gdpr-md5-input";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // Python opens the file.
    std::ofstream(path, std::ios::binary) << text;
    const std::string command =
        "python3 -c \"import hashlib,sys; print(hashlib.md5(open(sys.argv[1],'rb').read())"
        ".hexdigest())\" '" + path + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    // The pipe is closed by now, so the child has ended and no longer needs the file. The loop
    // below drops the newline that print adds.
    std::remove(path.c_str());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// One manager over the sandbox's app-wide settings, its switches and log address set by the
// test, the time fixed.
class GDPRManagerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The settings are process-wide, so records left by an earlier test would otherwise count
        // as this test's consents.
        OVUserDefaults::resetStandardUserDefaults();
        manager = makeManager();
    }
    void TearDown() override {
        // The manager goes first, while the settings it works on and the sandbox below them still
        // exist.
        manager.reset();
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }

    // Builds a manager wired to the fixture. The lambdas capture `this` and read the fields at
    // each call, so a test can set `baseURL` or `now` after construction. `settings` stays unset,
    // which makes the manager use the app-wide settings that store() also reads. Calling it a
    // second time gives a new manager over the same records, as after a relaunch.
    std::unique_ptr<GDPRManager> makeManager() {
        GDPRManager::Dependencies dependencies;
        dependencies.analyticsEnabled = [this] { return analytics; };
        dependencies.iCloudEnabled = [this] { return iCloud; };
        dependencies.baseURL = [this] { return baseURL; };
        dependencies.trustedCertificatesFile = [this] { return caFile; };
        dependencies.now = [this] { return now; };
        auto made = std::make_unique<GDPRManager>(dependencies);
        made->setDeviceId("device-1");
        return made;
    }

    static OVUserDefaults& store() { return OVUserDefaults::standardUserDefaults(); }
    // Tells a missing key from a stored false or 0, which boolForKey and integerForKey can't do:
    // an unsent record has its flag key present with the value false.
    static bool has(const std::string& key) { return !store().objectForKey(key).isNull(); }

    // Runs the main queue until every request was answered.
    bool settle(GDPRManager& which, double seconds = 25) {
        // The blocks run on the main queue, so waiting without pumping it would never see an
        // answer. The default of 25 seconds is longer than the manager's 20 second request
        // timeout, so even a request that times out is answered before the wait gives up.
        return fnd::testing::runMainUntil([&] { return which.requestsInFlight() == 0; }, seconds);
    }

    // What the blocks of one or more sends reported. `offMain` latches: one call on a wrong thread
    // keeps it true whatever follows.
    struct Outcome {
        int successes = 0;
        std::vector<std::string> failures;
        bool offMain = false;
    };
    // Success and failure blocks that note what they got and whether they ran on the main
    // thread.
    std::pair<GDPRManager::Success, GDPRManager::Failure> noting(Outcome& outcome) {
        // The calling thread is taken as the main one, so this must be called from the test body.
        // The blocks hold `outcome` by reference, so it has to live until settle() has seen the
        // last answer.
        const auto main = std::this_thread::get_id();
        return {[&outcome, main] {
                    outcome.offMain |= std::this_thread::get_id() != main;
                    ++outcome.successes;
                },
                [&outcome, main](const fnd::Error& error) {
                    outcome.offMain |= std::this_thread::get_id() != main;
                    outcome.failures.push_back(error.localizedDescription());
                }};
    }

    bool analytics = false;
    bool iCloud = false;
    std::string baseURL;
    std::string caFile;
    int64_t now = kConsentNow;
    // Declared after the fields its dependencies read and reset in TearDown, so the captured
    // fixture outlives it.
    std::unique_ptr<GDPRManager> manager;
};

TEST_F(GDPRManagerTest, KeysJoinPurposeActionAndWord) {
    // The purpose name is used as it is, spaces included: type 1 with action 0 gives "Cloud
    // Sync_Accept_Version". These keys are what stored records are found by, so changing a name or
    // a word would orphan the records already on a device.
    EXPECT_EQ(GDPRManager::consentVersionKeyForType(1, GDPRManager::kAccept),
              "Cloud Sync_Accept_Version");
    EXPECT_EQ(GDPRManager::consentServerStateKeyForType(1, GDPRManager::kAccept),
              "Cloud Sync_Accept_isSentToServer");
    EXPECT_EQ(GDPRManager::consentVersionKeyForType(0, GDPRManager::kObjectionViaEmail),
              "Flurry App Analytic_Objection_viaEmail_Version");
    EXPECT_EQ(GDPRManager::consentServerStateKeyForType(2, GDPRManager::kCopyViaEmail),
              "Online Banking_Copy_viaEmail_isSentToServer");
    const std::vector<std::string> names = {"Accept",        "Access",        "Restriction",
                                            "Deletion",      "Objection",     "CancelRequest",
                                            "Copy_viaEmail", "Restriction_viaEmail",
                                            "Objection_viaEmail"};
    // The names are part of both the stored keys and the request, so each is pinned by its number.
    // Actions 2, 3, 4, 7 and 8 withdraw; the other four leave an acceptance alone.
    for (int64_t action = 0; action < 9; ++action) {
        EXPECT_EQ(GDPRManager::actionName(action), names[action]);
        const bool withdraws = action == 2 || action == 3 || action == 4 || action == 7 ||
                               action == 8;
        EXPECT_EQ(GDPRManager::actionWithdraws(action), withdraws) << action;
    }
    // 9 and 3 are the first numbers past the action and purpose tables, where the lookup gives an
    // empty name.
    EXPECT_EQ(GDPRManager::actionName(9), "");
    EXPECT_EQ(GDPRManager::purposeName(3), "");
}

// Which purposes count as accepted, from what is stored.
TEST_F(GDPRManagerTest, AcceptanceFollowsTheStoredRecords) {
    // One stored state and the two answers expected for it. The current version is 1, so a version
    // of 0 stands for an older consent text.
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> recorded;  // (action, version) of cloud sync
        bool accepted;
        bool withdrawn;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", {}, false, false},
        {"accepted", {{GDPRManager::kAccept, 1}}, true, false},
        {"accepted in an older version", {{GDPRManager::kAccept, 0}}, false, false},
        {"accepted, then restricted", {{GDPRManager::kAccept, 1}, {GDPRManager::kRestriction, 1}},
         false, true},
        {"accepted, restricted in an older version",
         {{GDPRManager::kAccept, 1}, {GDPRManager::kRestriction, 0}}, true, false},
        {"accepted, objection by e-mail",
         {{GDPRManager::kAccept, 1}, {GDPRManager::kObjectionViaEmail, 1}}, false, true},
        {"accepted, a deletion record only", {{GDPRManager::kDeletion, 1}}, false, false},
        {"accepted, access and a copy", {{GDPRManager::kAccept, 1}, {GDPRManager::kAccess, 1},
                                        {GDPRManager::kCopyViaEmail, 1}}, true, false},
    };
    for (const auto& c : cases) {
        OVUserDefaults::resetStandardUserDefaults();
        // Writes the version keys straight into the settings instead of through the manager.
        // Saving a restriction through the manager would also remove the "Accept" keys, and then
        // the cases holding both records could not show that the withdrawing record alone blocks
        // acceptance.
        for (const auto& [action, version] : c.recorded) {
            store().setInteger(version, GDPRManager::consentVersionKeyForType(1, action));
        }
        EXPECT_EQ(manager->isAgreementAcceptedWithType(1), c.accepted) << c.name;
        EXPECT_EQ(manager->hasRestrictOrRemoveActionForType(1), c.withdrawn) << c.name;
        // Purpose 0 has no records in these cases, so this shows that the records of cloud sync
        // don't leak into another purpose.
        EXPECT_FALSE(manager->isAgreementAcceptedWithType(0)) << c.name;
    }
}

TEST_F(GDPRManagerTest, AWithdrawingRecordRemovesTheAcceptanceAndOthersKeepIt) {
    // Starts at 1 because action 0 is the acceptance itself. Each round begins with an
    // acknowledged acceptance, adds one other record, and checks that the version and flag keys of
    // the acceptance stay or go together.
    for (int64_t action = 1; action < 9; ++action) {
        OVUserDefaults::resetStandardUserDefaults();
        manager->saveAcceptAgreementWithConsentTypes({1}, true);
        manager->saveLogLocallyWithConsentType(1, action, true);
        const bool kept = has(GDPRManager::consentVersionKeyForType(1, GDPRManager::kAccept));
        EXPECT_EQ(kept, !GDPRManager::actionWithdraws(action)) << GDPRManager::actionName(action);
        EXPECT_EQ(has(GDPRManager::consentServerStateKeyForType(1, GDPRManager::kAccept)), kept);
        // The new record is stored under its own action with the current version, whether or not
        // it removed the acceptance.
        EXPECT_EQ(store().integerForKey(GDPRManager::consentVersionKeyForType(1, action)), 1);
    }
    // A deletion takes the acceptance away without withdrawing: accepting again counts.
    OVUserDefaults::resetStandardUserDefaults();
    // Deletion differs from restriction here: it removes the "Accept" keys, but its own record
    // does not block a later acceptance, so the second save makes purpose 2 accepted again.
    manager->saveAcceptAgreementWithConsentTypes({2}, true);
    manager->saveLogLocallyWithConsentType(2, GDPRManager::kDeletion, true);
    EXPECT_FALSE(manager->isAgreementAcceptedWithType(2));
    manager->saveAcceptAgreementWithConsentTypes({2}, true);
    EXPECT_TRUE(manager->isAgreementAcceptedWithType(2));
    // A restriction of the current version stays in force for that version.
    manager->saveLogLocallyWithConsentType(2, GDPRManager::kRestriction, true);
    manager->saveAcceptAgreementWithConsentTypes({2}, true);
    // The "Accept" version key holds 1 again, yet the restriction of version 1 is still stored and
    // outweighs it.
    EXPECT_FALSE(manager->isAgreementAcceptedWithType(2));
}

TEST_F(GDPRManagerTest, ActivePurposesAndMissingAgreementsFollowTheSwitchesAndRecords) {
    // Both switches are off, so only online banking is active; it depends on no switch, just on
    // its records.
    EXPECT_EQ(manager->activePurposeTypes(), (std::vector<int64_t>{2}));
    analytics = true;
    iCloud = true;
    EXPECT_EQ(manager->activePurposeTypes(), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_TRUE(manager->hasNotAcceptedAgreement());
    EXPECT_TRUE(manager->hasNotProcessingAgreement());

    // A restriction of version 0 is out of date and leaves purpose 2 active. The same key with
    // version 1 then takes it off the list.
    store().setInteger(0, GDPRManager::consentVersionKeyForType(2, GDPRManager::kRestriction));
    EXPECT_EQ(manager->activePurposeTypes(), (std::vector<int64_t>{0, 1, 2}));
    store().setInteger(1, GDPRManager::consentVersionKeyForType(2, GDPRManager::kRestriction));
    EXPECT_EQ(manager->activePurposeTypes(), (std::vector<int64_t>{0, 1}));

    // Purposes 0 and 1 are active now. With only 0 accepted an agreement is still missing;
    // accepting 1 as well completes the set, although that record is unsent. Purpose 2 was never
    // accepted but doesn't count, because its restriction made it inactive.
    manager->saveAcceptAgreementWithConsentTypes({0}, true);
    EXPECT_TRUE(manager->hasNotAcceptedAgreement());
    manager->saveAcceptAgreementWithConsentTypes({1}, false);
    EXPECT_FALSE(manager->hasNotAcceptedAgreement());
    EXPECT_FALSE(manager->hasNotProcessingAgreement());
}

TEST_F(GDPRManagerTest, TheRecordCarriesSixMembersInOrderWithTheDigestOfTheDevice) {
    Http server([](const std::string&) {
        return Http::Reply{200, R"({"successful": true})", "application/json"};
    });
    baseURL = server.baseURL() + "/api/v1";
    // The last letter is outside ASCII, so the digest has to be taken over the text's bytes as
    // they are, the same bytes Python reads from the file.
    const std::string device = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F-ü";
    manager->setDeviceId(device);
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->acceptConsentWithTypes({0, 2}, success, failure);
    // An empty list is still sent as a record with an empty "consents" array and is acknowledged,
    // hence two successes below.
    manager->acceptConsentWithTypes({}, success, failure);
    ASSERT_TRUE(settle(*manager));
    EXPECT_EQ(outcome.successes, 2);
    EXPECT_FALSE(outcome.offMain);

    auto requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Each record goes on a session of its own: they may arrive in either order.
    if (json::parse(requests[0].body)["consents"].empty()) std::swap(requests[0], requests[1]);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/user-consent");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The ordered variant keeps the members as they arrived; plain nlohmann::json sorts object
    // keys, which would hide a wrong order.
    const auto body = nlohmann::ordered_json::parse(requests[0].body);
    std::vector<std::string> members;
    for (const auto& [name, value] : body.items()) members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"deviceId", "appName", "appVersion", "consents",
                                                 "action", "actionDate"}));
    const std::string expectedDigest = md5ByPython(device);
    ASSERT_EQ(expectedDigest.size(), 32u);
    EXPECT_EQ(body["deviceId"], expectedDigest);
    EXPECT_EQ(body["appName"], "Orvane iOS");
    EXPECT_TRUE(body["appVersion"].is_string());
    // Compared as text, so the order of the purposes, the order of "type" and "version", and the
    // version being a string are all pinned.
    EXPECT_EQ(body["consents"].dump(),
              R"([{"type":"Flurry App Analytic","version":"1"},{"type":"Online Banking","version":"1"}])");
    EXPECT_EQ(body["action"], "Accept");
    // The date must be a JSON integer; a quoted or fractional number would fail here.
    EXPECT_TRUE(body["actionDate"].is_number_integer());
    EXPECT_EQ(body["actionDate"], kConsentNow);
    EXPECT_EQ(json::parse(requests[1].body)["consents"], json::array());
    // Both types acknowledged.
    for (int64_t type : {0, 2}) {
        EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(type, 0)));
        EXPECT_EQ(store().integerForKey(GDPRManager::consentVersionKeyForType(type, 0)), 1);
    }
}

TEST_F(GDPRManagerTest, AMissingDeviceIdIsDigestedAsTheEmptyText) {
    Http server([](const std::string&) {
        return Http::Reply{200, R"({"successful": true})", "application/json"};
    });
    baseURL = server.baseURL();
    // With no identity set the member is still present in the body and holds the digest of zero
    // bytes, rather than being empty or left out.
    manager->setDeviceId("");
    manager->logAction(GDPRManager::kAccess, 1);
    ASSERT_TRUE(settle(*manager));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(json::parse(server.receivedRequests()[0].body)["deviceId"], md5ByPython(""));
}

// How each reply ends: the success block, or the failure with its description; the local
// record is written either way and only its flag tells them apart.
TEST_F(GDPRManagerTest, RepliesEndInSuccessOrAFailureWithTheirText) {
    // A scripted reply and how the send must end. Success needs both a status below 400 and a body
    // whose "successful" is the boolean true: 399 with it succeeds, 400 with the same body fails,
    // and the string "true" at status 200 fails too. From 400 on the failure text comes from the
    // status code and not from the body; below that it is the body's "error", or empty when there
    // is none.
    struct Case {
        int status;
        std::string body;
        bool succeeds;
        std::string description;  // of the failure
    };
    const std::vector<Case> cases = {
        {200, R"({"successful": true})", true, ""},
        {399, R"({"successful": true})", true, ""},
        {201, R"({"successful": true, "extra": 1})", true, ""},
        {200, R"({"successful": false})", false, ""},
        {200, R"({"successful": false, "error": "Unknown action"})", false, "Unknown action"},
        {200, R"({"successful": "true"})", false, ""},
        {200, R"({})", false, ""},
        {400, R"({"successful": true})", false, GeneralErrors::localizedStringForStatusCode(400)},
        {429, "", false, GeneralErrors::localizedStringForStatusCode(429)},
        {599, "oops", false, GeneralErrors::localizedStringForStatusCode(599)},
        {200, "[1, 2]", false, ""},
    };
    // Declared before the server because its handler reads it by reference. It is changed only
    // when no request is in flight, so the server does not read it while it is being replaced.
    Case current;
    Http server([&current](const std::string&) {
        return Http::Reply{current.status, current.body, "application/json"};
    });
    baseURL = server.baseURL();
    for (const auto& c : cases) {
        // Drops the previous case's record, so the version and flag checked below come from this
        // case's send alone.
        OVUserDefaults::resetStandardUserDefaults();
        current = c;
        Outcome outcome;
        auto [success, failure] = noting(outcome);
        manager->logAction(GDPRManager::kCopyViaEmail, 0, success, failure);
        ASSERT_TRUE(settle(*manager));
        const std::string label = std::to_string(c.status) + " " + c.body;
        EXPECT_EQ(outcome.successes, c.succeeds ? 1 : 0) << label;
        ASSERT_EQ(outcome.failures.size(), c.succeeds ? 0u : 1u) << label;
        if (!c.succeeds) {
            EXPECT_EQ(outcome.failures[0], c.description) << label;
        }
        EXPECT_FALSE(outcome.offMain) << label;
        // 6 is kCopyViaEmail. The version is stored even when the log refused the record, because
        // it is written before the request goes out; only the flag follows the reply.
        EXPECT_EQ(store().integerForKey(GDPRManager::consentVersionKeyForType(0, 6)), 1) << label;
        EXPECT_EQ(store().boolForKey(GDPRManager::consentServerStateKeyForType(0, 6)), c.succeeds)
            << label;
    }
    // A body that is not JSON fails with the parser's error.
    current = {200, "not json", false, ""};
    // Only the number of failures is checked, since the text belongs to the parser.
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->logAction(GDPRManager::kAccess, 0, success, failure);
    ASSERT_TRUE(settle(*manager));
    EXPECT_EQ(outcome.failures.size(), 1u);
}

TEST_F(GDPRManagerTest, WithoutNetworkTheRecordIsKeptUnsentAndTheFailureCalled) {
    int port = 0;
    {
        // The server lives only for this block. Once it is gone, its port is a local address where
        // nothing listens, so the connection is expected to fail without waiting for a timeout.
        Http closed([](const std::string&) { return Http::Reply{}; });
        port = closed.port();
    }
    baseURL = "http://127.0.0.1:" + std::to_string(port);
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->acceptConsentWithTypes({0, 1}, success, failure);
    ASSERT_TRUE(settle(*manager));
    EXPECT_EQ(outcome.successes, 0);
    // Two purposes went out in one request, so the failure block runs once and not once per
    // purpose.
    EXPECT_EQ(outcome.failures.size(), 1u);
    for (int64_t type : {0, 1}) {
        EXPECT_EQ(store().integerForKey(GDPRManager::consentVersionKeyForType(type, 0)), 1);
        // The flag key is present but false, which marks the record as waiting to be sent; a
        // missing key would mean there is no record.
        EXPECT_TRUE(has(GDPRManager::consentServerStateKeyForType(type, 0)));
        EXPECT_FALSE(store().boolForKey(GDPRManager::consentServerStateKeyForType(type, 0)));
    }
    // Acceptance rests on the stored version and does not wait for the log, so the user's choice
    // counts while offline.
    EXPECT_TRUE(manager->isAgreementAcceptedWithType(0));
}

TEST_F(GDPRManagerTest, WithoutAnAddressNothingIsSentUntilOneIsSet) {
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->acceptConsentWithTypes({1}, success, failure);
    ASSERT_TRUE(settle(*manager));
    // With no address no request is made, but the caller still gets one failure, so it isn't left
    // waiting.
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_FALSE(store().boolForKey(GDPRManager::consentServerStateKeyForType(1, 0)));

    Http server([](const std::string&) {
        return Http::Reply{200, R"({"successful": true})", "application/json"};
    });
    baseURL = server.baseURL();
    // The clock moves an hour on so that a resend dated by the current time would show up in the
    // body.
    now = kConsentNow + 3600;
    manager->sendUnsentRecords();
    manager->sendUnsentRecords();  // already on its way: not sent twice
    ASSERT_TRUE(settle(*manager));
    ASSERT_EQ(server.requestCount(), 1u);
    const json body = json::parse(server.receivedRequests()[0].body);
    EXPECT_EQ(body["actionDate"], kConsentNow);  // the date the user acted
    EXPECT_EQ(body["consents"], json::parse(R"([{"type":"Cloud Sync","version":"1"}])"));
    EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(1, 0)));
    // The flag is on by now, so this call finds nothing to send and the request count stays at 1.
    manager->sendUnsentRecords();
    ASSERT_TRUE(settle(*manager));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(GDPRManagerTest, AnAcknowledgedSendTakesTheUnsentRecordsAlong) {
    // Turned on only after the first send has settled, so the first request gets 503 and the later
    // ones get 200.
    bool up = false;
    Http server([&up](const std::string&) {
        return up ? Http::Reply{200, R"({"successful": true})", "application/json"}
                  : Http::Reply{503, "", "text/plain"};
    });
    baseURL = server.baseURL();
    manager->logAction(GDPRManager::kRestriction, 2);
    ASSERT_TRUE(settle(*manager));
    EXPECT_FALSE(store().boolForKey(GDPRManager::consentServerStateKeyForType(2, 2)));
    up = true;
    now = kConsentNow + 60;
    // The acknowledgement of this unrelated record is what triggers the resend; the test itself
    // never calls sendUnsentRecords.
    manager->logAction(GDPRManager::kAccess, 0);
    ASSERT_TRUE(settle(*manager));
    const auto requests = server.receivedRequests();
    // The order is fixed: the restriction that failed, the access record, then the restriction
    // again. The single settle() above covers the last one only if the resend is in flight before
    // the count drops to zero, an order the manager has to keep.
    ASSERT_EQ(requests.size(), 3u);
    const json resent = json::parse(requests[2].body);
    EXPECT_EQ(resent["action"], "Restriction");
    // The resend carries the date of the first attempt, not the one 60 seconds later when it went
    // out.
    EXPECT_EQ(resent["actionDate"], kConsentNow);
    EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(2, 2)));
    EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(0, 1)));
}

TEST_F(GDPRManagerTest, ALateReplyAfterTheManagerWentIsDropped) {
    Http server([](const std::string&) {
        // Holds the reply back so that the manager is destroyed while its request is still under
        // way.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return Http::Reply{200, R"({"successful": true})", "application/json"};
    });
    baseURL = server.baseURL();
    bool called = false;
    manager->acceptConsentWithTypes({0}, [&called] { called = true; });
    manager.reset();
    // The condition is never true, so the main queue runs for the full 0.6 seconds. That is longer
    // than the server's 0.2 second delay, which gives a wrongly delivered reply time to reach the
    // block.
    fnd::testing::runMainUntil([] { return false; }, 0.6);
    EXPECT_FALSE(called);
}

// The consent log of the built orvane-cloud: what it acknowledged is in its consent.jsonl.
class GDPRManagerOnCloudTest : public GDPRManagerTest {
protected:
    void SetUp() override {
        GDPRManagerTest::SetUp();
        // The process starts with the fixture's field, so a failed start shows up here. A fatal
        // failure in SetUp makes GoogleTest skip the test body.
        ASSERT_FALSE(cloud.url().empty()) << cloud.startError();
        // The manager already exists at this point; the new address and authority file still take
        // effect because it reads both through the fixture.
        baseURL = cloud.clientConfig("ConsentLogBaseURL");
        caFile = cloud.caFile();
    }
    // Parses the log one JSON document per line. If the file does not exist yet the stream fails
    // at once and the result is empty, which a test uses to show that nothing was recorded.
    std::vector<json> logLines() const {
        std::vector<json> lines;
        std::ifstream in(std::filesystem::path(cloud.dataFolder()) / "data" / "logs" /
                         "consent.jsonl");
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    // Created before SetUp and destroyed after TearDown, so the server is still there when the
    // manager is released.
    fnd::testing::CloudServerProcess cloud;
};

TEST_F(GDPRManagerOnCloudTest, TheLogHoldsTheAcceptedRecordOfTheDevice) {
    manager->setDeviceId("cloud-device");
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->acceptConsentWithTypes({0, 1, 2}, success, failure);
    ASSERT_TRUE(settle(*manager));
    // Prints the first failure text, since the count alone would not tell why the server refused.
    ASSERT_EQ(outcome.successes, 1) << (outcome.failures.empty() ? "" : outcome.failures[0]);
    const auto lines = logLines();
    // Three purposes accepted together make one log line with three entries in "consents", not
    // three lines.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["deviceId"], md5ByPython("cloud-device"));
    EXPECT_EQ(lines[0]["action"], "Accept");
    EXPECT_EQ(lines[0]["actionDate"], kConsentNow);
    EXPECT_EQ(lines[0]["consents"].size(), 3u);
    EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(2, 0)));
}

TEST_F(GDPRManagerOnCloudTest, ARecordTheRouteFailedIsSentAtTheNextLaunch) {
    // Only the first consent request is answered with 500, so the later resend reaches the route
    // normally without disarming anything.
    ASSERT_TRUE(cloud.armFault(
        R"({"match": {"service": "consent"}, "action": "status", "status": 500, "times": 1})"));
    Outcome outcome;
    auto [success, failure] = noting(outcome);
    manager->acceptConsentWithTypes({0}, success, failure);
    ASSERT_TRUE(settle(*manager));
    EXPECT_EQ(outcome.failures.size(), 1u);
    // The failed request left no line behind, so the single line found later must come from the
    // resend.
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(store().boolForKey(GDPRManager::consentServerStateKeyForType(0, 0)));

    // The next launch: a new manager over the same settings.
    manager = makeManager();
    // A day passes before the relaunch. The log line must still carry the original date, which the
    // new manager can know only from the settings.
    now = kConsentNow + 86400;
    manager->sendUnsentRecords();
    ASSERT_TRUE(settle(*manager));
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["actionDate"], kConsentNow);
    EXPECT_EQ(lines[0]["consents"][0]["type"], "Flurry App Analytic");
    EXPECT_TRUE(store().boolForKey(GDPRManager::consentServerStateKeyForType(0, 0)));
}

}  // namespace
}  // namespace orv
