/*
 * Runs the analytics client against a real server process and, for request building, the event
 * store and signing, without one. An event goes from createEvent through recordEvent into
 * events.jsonl in the caches folder, and submitEvents sends what is stored there in batches. The
 * server-backed tests compare both ends: the client's task results and stored count against the
 * server's request log and analytics log. Tests of a restart destroy one client before building
 * the next on the same folders, because those folders are the only state the two share. The
 * signing test compares the client's Authorization headers with botocore's.
 */
#include "platform/aws/Pinpoint.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

#include "platform/aws/SigV4Signer.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace aws {
namespace {

using nlohmann::json;

// Parses one JSON value per line of the server's log. A missing file gives an empty vector,
// because the stream fails to open and the loop never runs, so an empty result alone does not
// prove that the log exists. A malformed line throws from json::parse and fails the test.
std::vector<json> analyticsLogOf(const fnd::testing::CloudServerProcess& cloud) {
    std::vector<json> lines;
    std::ifstream in(std::filesystem::path(cloud.dataFolder()) / "data" / "logs" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
}

// Blocks for up to 30 seconds and hands the task back so that calls can be chained. The check is
// an EXPECT because ASSERT needs a function returning void, so on a timeout the caller still
// receives the unfinished task.
template <typename T>
Task<T> pinpointFinished(Task<T> task) {
    EXPECT_TRUE(task.waitUntilFinished(30)) << "the task did not finish within 30 s";
    return task;
}

// A Pinpoint on the built orvane-cloud, its store and profile in folders of the test.
class PinpointOnCloudTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // did not start.
    void SetUp() override { ASSERT_FALSE(cloud.url().empty()) << cloud.startError(); }

    // Each call builds a separate client on the same two folders and the same credentials
    // provider. Calling it again after resetting the first client therefore plays the part of a
    // restarted app. The default limit of 10000 lies far above the 250 events of the largest test,
    // so nothing is dropped for lack of room.
    std::unique_ptr<Pinpoint> makePinpoint(size_t maxStored = 10000) {
        PinpointConfiguration configuration;
        configuration.appId = cloud.clientConfig("AWS_PINPOINT_APP_ID");
        // With automatic recording off, the exact event counts in these tests depend only on what
        // each test records itself.
        configuration.enableAutoSessionRecording = false;
        ServiceEndpoint endpoint = testing::endpointOf(cloud);
        // The service is mounted under this prefix, which is why the paths looked up in the
        // request log begin with /pinpoint/v1/apps/.
        endpoint.url += "/pinpoint";
        configuration.serviceConfiguration =
            std::make_shared<ServiceConfiguration>(RegionType::Local1, endpoint, provider);
        configuration.targetingServiceConfiguration = configuration.serviceConfiguration;
        // Opting out at application level is what makes the profile report an optOut of "ALL" in
        // the endpoint test.
        configuration.isApplicationLevelOptOut = [] { return true; };
        configuration.eventStoreFolder = folder.path() / "caches";
        configuration.profileFolder = folder.path() / "support";
        configuration.maxStoredEvents = maxStored;
        return std::make_unique<Pinpoint>(std::move(configuration));
    }

    // Declaration order matters: the provider's initializer reads cloud, so cloud has to be
    // constructed before it. Clients are locals of the test bodies and are gone before these
    // members are destroyed.
    fnd::testing::CloudServerProcess cloud;
    fnd::testing::TemporaryFolder folder;
    std::shared_ptr<CognitoCredentialsProvider> provider = testing::providerFor(cloud);
};

// Follows one endpoint through its life: absent on the service, uploaded, read back, cleared of
// its user, then loaded from the profile folder by a second client.
TEST_F(PinpointOnCloudTest, TheDeviceEndpointIsUploadedAndReadBack) {
    auto pinpoint = makePinpoint();
    auto& targeting = pinpoint->targetingClient();
    // This is a copy taken before any change, so the comparisons at the end of the test are
    // against the values the endpoint started with.
    const auto profile = targeting.currentEndpointProfile();
    // 36 characters is the length of a UUID in text form, hyphens included.
    EXPECT_EQ(36u, profile.endpointId.size());
    EXPECT_EQ("ALL", profile.optOut);

    // The 404 shows that creating the client and reading its profile upload nothing; the endpoint
    // reaches the service only with updateEndpointProfile.
    const auto missing = pinpointFinished(pinpoint->service().getEndpoint(profile.applicationId,
                                                                  profile.endpointId));
    ASSERT_TRUE(missing.isFaulted());
    EXPECT_EQ(404, missing.error()->code);
    EXPECT_EQ(PinpointService::kErrorDomain, missing.error()->domain);

    // The values come first and the attribute's name second, as the read-back of
    // attributes["SyncType"] confirms. This call and setUserId prepare the profile that the update
    // below sends.
    targeting.addAttribute({"Orvane"}, "SyncType");
    targeting.setUserId(std::string("user-1"));
    const auto uploaded = pinpointFinished(targeting.updateEndpointProfile());
    ASSERT_FALSE(uploaded.isFaulted()) << uploaded.error()->localizedDescription();
    const auto got = pinpointFinished(pinpoint->service().getEndpoint(profile.applicationId,
                                                              profile.endpointId));
    ASSERT_TRUE(got.result());
    EXPECT_EQ(std::vector<std::string>{"Orvane"}, got.result()->endpoint.attributes["SyncType"]);
    EXPECT_EQ("user-1", got.result()->endpoint.userId.value_or(""));
    EXPECT_EQ(profile.endpointId, got.result()->id);

    // Signed out: the user is cleared on the service too.
    targeting.setUserId(std::nullopt);
    pinpointFinished(targeting.updateEndpointProfile());
    const auto cleared = pinpointFinished(pinpoint->service().getEndpoint(profile.applicationId,
                                                                  profile.endpointId));
    // value_or makes an absent user id and an empty one count alike, so the service may answer
    // with either.
    EXPECT_EQ("", cleared.result()->endpoint.userId.value_or(""));

    // The same installation keeps its endpoint and attributes in a new process.
    pinpoint.reset();
    auto again = makePinpoint();
    const auto kept = again->targetingClient().currentEndpointProfile();
    EXPECT_EQ(profile.endpointId, kept.endpointId);
    // The expected date comes from the copy made before both uploads, so neither changing the
    // profile nor sending it may move the effective date.
    EXPECT_EQ(profile.effectiveDate, kept.effectiveDate);
    EXPECT_EQ(std::vector<std::string>{"Orvane"}, kept.attributes.at("SyncType"));
}

// 150 events need two requests, one of 100 and one of 50. Both the request count and the number of
// logged events are checked, so a lost event and a needlessly split batch each show up.
TEST_F(PinpointOnCloudTest, RecordedEventsLeaveInBatchesOfAHundred) {
    auto pinpoint = makePinpoint();
    auto& analytics = pinpoint->analyticsClient();
    // The 150 stored events expected below leave no room for one added by starting the session.
    pinpointFinished(pinpoint->sessionClient().startSession());
    for (int i = 0; i < 150; ++i) {
        // Odd numbers give ReportCall and even ones the sign-in type, 75 of each, so the batches
        // hold mixed types.
        auto event = analytics.createEvent(i % 2 ? "ReportCall" : "_userauth.sign_in");
        event->addAttribute("CashFlow", "Name");
        pinpointFinished(analytics.recordEvent(event));
    }
    EXPECT_EQ(150u, analytics.storedEventCount());
    // Marks the current end of the request log, so that requestsTo counts only what the submission
    // sends from here on.
    const long long since = cloud.requestLogEnd();
    const auto submitted = pinpointFinished(analytics.submitEvents());
    ASSERT_TRUE(submitted.result()) << submitted.error()->localizedDescription();
    EXPECT_EQ(150, *submitted.result());
    EXPECT_EQ(0u, analytics.storedEventCount());
    const std::string eventsPath =
        "/pinpoint/v1/apps/" + cloud.clientConfig("AWS_PINPOINT_APP_ID") + "/events";
    EXPECT_EQ(2, cloud.requestsTo(eventsPath, since));
    size_t logged = 0;
    // A log line holds an array of events, so the array sizes are summed; counting lines would not
    // give the number of events.
    for (const auto& line : analyticsLogOf(cloud)) logged += line["events"].size();
    EXPECT_EQ(150u, logged);
    // Nothing left: a submission sends nothing.
    EXPECT_EQ(0, *pinpointFinished(analytics.submitEvents()).result());
    EXPECT_EQ(2, cloud.requestsTo(eventsPath, since));
}

// A refused submission keeps every event for the next one, across a restart too.
TEST_F(PinpointOnCloudTest, EventsTheServiceDidNotTakeStayStored) {
    auto pinpoint = makePinpoint();
    for (int i = 0; i < 3; ++i) {
        pinpointFinished(pinpoint->analyticsClient().recordEvent(
            pinpoint->analyticsClient().createEvent("ReportCall")));
    }
    // The fault fires once, for the analytics service only. The first submission gets the 500 and
    // the one after the restart goes through.
    ASSERT_TRUE(cloud.armFault(
        R"({"match": {"service": "analytics"}, "action": "status", "status": 500, "times": 1})"));
    const auto refused = pinpointFinished(pinpoint->analyticsClient().submitEvents());
    EXPECT_TRUE(refused.isFaulted());
    EXPECT_EQ(3u, pinpoint->analyticsClient().storedEventCount());
    EXPECT_TRUE(analyticsLogOf(cloud).empty());
    // Needed beside the check above, since analyticsLogOf also returns nothing for a missing file.
    // Together they show that the log is there and holds no events.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(cloud.dataFolder()) / "data" /
                                        "logs" / "analytics.jsonl"));

    // The first client must be gone before the second opens the same store; the count of 3 that
    // follows can then only come from disk.
    pinpoint.reset();
    auto again = makePinpoint();
    EXPECT_EQ(3u, again->analyticsClient().storedEventCount());
    EXPECT_EQ(3, *pinpointFinished(again->analyticsClient().submitEvents()).result());
}

// Events the service refuses one by one (no type) stay stored in their order and are not tried
// again within the submission; the others leave, each once, in batches of a hundred.
TEST_F(PinpointOnCloudTest, EventsRefusedOneByOneStayInTheirOrderAndAreTriedOncePerSubmission) {
    // The positions sit on the batch edges: 0 and 99 are the first and last of the first hundred,
    // 100 opens the second, 180 lies inside it, and 249 ends the last batch of 50. Refusals per
    // batch are thus 2, 2 and 1, leaving 245 of 250 accepted.
    const std::vector<int> refusedAt = {0, 99, 100, 180, 249};
    std::filesystem::create_directories(folder.path() / "caches");
    {
        // The store is written by hand because recordEvent refuses an event without a type. The
        // inner scope closes the stream, so every line is on disk before the client reads the
        // file.
        std::ofstream out(folder.path() / "caches" / "events.jsonl");
        for (int i = 0; i < 250; ++i) {
            const bool refused =
                std::find(refusedAt.begin(), refusedAt.end(), i) != refusedAt.end();
            out << json({{"id", "event-" + std::to_string(i)},
                         {"type", refused ? "" : "ReportCall"},
                         {"timestamp", 1766000000000 + i},
                         {"attributes", {{"Name", "CashFlow"}, {"Index", std::to_string(i)}}},
                         {"metrics", {{"Count", i}}},
                         {"session", {{"id", "s-1"}, {"start", 1766000000000}}}})
                       .dump()
                << '\n';
        }
    }
    auto pinpoint = makePinpoint();
    auto& analytics = pinpoint->analyticsClient();
    ASSERT_EQ(250u, analytics.storedEventCount());
    const std::string eventsPath =
        "/pinpoint/v1/apps/" + cloud.clientConfig("AWS_PINPOINT_APP_ID") + "/events";
    const long long since = cloud.requestLogEnd();
    const auto submitted = pinpointFinished(analytics.submitEvents());
    ASSERT_TRUE(submitted.result()) << submitted.error()->localizedDescription();
    EXPECT_EQ(245, *submitted.result());
    // 250 events make batches of 100, 100 and 50. A fourth request would mean that refused events
    // were sent again within the same submission.
    EXPECT_EQ(3, cloud.requestsTo(eventsPath, since));
    EXPECT_EQ(5u, analytics.storedEventCount());
    // Each accepted event reached the service once.
    size_t logged = 0;
    for (const auto& line : analyticsLogOf(cloud)) {
        for (const auto& type : line["events"]) {
            // The log's events array holds type names, so an empty string here would reveal a
            // refused event that was logged after all.
            EXPECT_EQ("ReportCall", type);
            ++logged;
        }
    }
    EXPECT_EQ(245u, logged);

    // The next submission tries the refused ones again, all in one call, and keeps them.
    EXPECT_EQ(0, *pinpointFinished(analytics.submitEvents()).result());
    // The five remaining events fit in one batch, which brings the total since the mark from 3 to
    // 4.
    EXPECT_EQ(4, cloud.requestsTo(eventsPath, since));
    pinpoint.reset();
    std::vector<std::string> kept;
    // The file is read after the client is destroyed, so the order checked is the one a later
    // start would load.
    std::ifstream in(folder.path() / "caches" / "events.jsonl");
    for (std::string line; std::getline(in, line);) kept.push_back(json::parse(line)["id"]);
    EXPECT_EQ((std::vector<std::string>{"event-0", "event-99", "event-100", "event-180",
                                        "event-249"}),
              kept);
}

// PutEvents sent on the caller's thread: the task has finished when the call returns, with
// what the asynchronous call finishes with; the first call waits for the credentials, the
// next ones take those the provider holds.
TEST_F(PinpointOnCloudTest, PutEventsOnTheCallersThreadHasFinishedWhenItReturns) {
    auto pinpoint = makePinpoint();
    const auto appId = cloud.clientConfig("AWS_PINPOINT_APP_ID");
    const auto profile = pinpoint->targetingClient().currentEndpointProfile();
    PinpointEventsRequest request;
    auto& batch = request.batchItem[profile.endpointId];
    batch.endpoint = Pinpoint::endpointRequestFromProfile(profile);
    // The fields are type, timestamp, attributes, metrics and session, in that order. This event
    // is complete, while e2 below has an empty type, so one request covers an accepted and a
    // refused event.
    batch.events["e1"] = {"ReportCall", Pinpoint::isoTimestamp(1766000000000), {{"Name", "CashFlow"}}, {}, std::nullopt};
    batch.events["e2"] = {"", Pinpoint::isoTimestamp(1766000000000), {}, {}, std::nullopt};

    auto& service = pinpoint->service();
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const auto sent = service.putEventsSynchronously(appId, request, 30);
        ASSERT_TRUE(sent.isCompleted());
        // The call succeeds as a whole although e2 is refused; a refusal of a single event appears
        // only in its status code, 202 against 400 here.
        ASSERT_TRUE(sent.result()) << sent.error()->localizedDescription();
        const auto& codes = sent.result()->results.at(profile.endpointId).eventStatusCodes;
        EXPECT_EQ((std::map<std::string, int64_t>{{"e1", 202}, {"e2", 400}}), codes);
    }
    // One log line per call, not per event: two calls gave two lines. The same count after the
    // failing calls below shows that they logged nothing.
    EXPECT_EQ(2u, analyticsLogOf(cloud).size());

    // A refusal is the service's error, with its status; an unknown application is not found.
    ASSERT_TRUE(cloud.armFault(
        R"({"match": {"service": "analytics"}, "action": "status", "status": 500, "times": 1})"));
    const auto refused = service.putEventsSynchronously(appId, request, 30);
    ASSERT_TRUE(refused.isFaulted());
    EXPECT_EQ(PinpointService::kErrorDomain, refused.error()->domain);
    EXPECT_EQ(500, refused.error()->code);
    const auto unknown = service.putEventsSynchronously("no-such-app", request, 30);
    ASSERT_TRUE(unknown.isFaulted());
    EXPECT_EQ(404, unknown.error()->code);
    EXPECT_EQ(2u, analyticsLogOf(cloud).size());

    // Nowhere to send to: the session's error; no endpoint at all: not configured, at once.
    PinpointService unreachable(std::make_shared<ServiceConfiguration>(
        RegionType::Local1, ServiceEndpoint{"https://127.0.0.1:1/pinpoint", cloud.caFile()},
        provider));
    // The error's domain tells the cases apart: a refusal by the service carries PinpointService's
    // domain, while a connection that was never made carries the URL session's.
    const auto lost = unreachable.putEventsSynchronously(appId, request, 30);
    ASSERT_TRUE(lost.isFaulted());
    EXPECT_EQ(fnd::URLSession::kErrorDomain, lost.error()->domain);
    EXPECT_EQ(fnd::URLSession::kErrorCannotConnectToHost, lost.error()->code);
    PinpointService nowhere(std::make_shared<ServiceConfiguration>(
        RegionType::Local1, ServiceEndpoint{"", ""}, provider));
    EXPECT_TRUE(nowhere.putEventsSynchronously(appId, request, 30).isFaulted());
}

// A store written by an older or damaged client may hold events lacking parts, or parts of
// another type: each is sent with what it has, and the submission ends.
TEST_F(PinpointOnCloudTest, StoredEventsLackingPartsAreSentWithWhatTheyHave) {
    std::filesystem::create_directories(folder.path() / "caches");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the client opens it. The first event has only an id and a type; the second
    // has the other parts with wrong JSON types.
    std::ofstream(folder.path() / "caches" / "events.jsonl")
        << R"({"id": "bare", "type": "ReportCall"})" << '\n'
        << R"({"id": "odd", "type": "ReportCall", "timestamp": "soon", "attributes": [1],)"
        << R"( "metrics": "none", "session": {"id": "s1", "start": "early", "stop": "late"}})"
        << '\n';
    auto pinpoint = makePinpoint();
    ASSERT_EQ(2u, pinpoint->analyticsClient().storedEventCount());
    const auto submitted = pinpointFinished(pinpoint->analyticsClient().submitEvents());
    ASSERT_TRUE(submitted.result()) << submitted.error()->localizedDescription();
    // Both events carry a type, so the service accepts both despite the missing or odd parts.
    EXPECT_EQ(2, *submitted.result());
    EXPECT_EQ(0u, pinpoint->analyticsClient().storedEventCount());
}

// The PutEvents body holds each event whole, text escaped, and a byte that is not UTF-8
// replaced rather than refused.
TEST(PinpointRequests, ThePutEventsBodyHoldsEachEventWhole) {
    const ServiceEndpoint endpoint{"https://127.0.0.1:8443/pinpoint", ""};
    // No credentials provider is needed, because putEventsRequest only builds the request and
    // nothing is signed or sent.
    PinpointService service(std::make_shared<ServiceConfiguration>(RegionType::Local1, endpoint, nullptr));
    PinpointEventsRequest request;
    PinpointEndpointProfile profile;
    profile.endpointId = "endpoint-1";
    profile.effectiveDate = 1766000000000;
    profile.attributes["SyncType"] = {"Orvane"};
    auto& batch = request.batchItem[profile.endpointId];
    batch.endpoint = Pinpoint::endpointRequestFromProfile(profile);
    // From 19:33:20 to 19:35:00 is 100 seconds, which matches the duration given last.
    PinpointServiceSession session{"s-1", "2025-12-17T19:33:20.000Z", "2025-12-17T19:35:00.000Z", 100};
    // The text mixes a quote, a backslash, a newline, a tab and a control byte, which must all
    // survive the round trip through JSON. The lone byte ff is not valid UTF-8 and comes back as
    // U+FFFD, the bytes ef bf bd.
    batch.events["b"] = {"ReportCall", "2025-12-17T19:33:21.000Z",
                         {{"Name", "Cash \"Flow\"\\\n\t\x01"}, {"Source", "Bad\xff"}},
                         {{"Amount", 12.5}, {"Count", 3}}, session};
    // With no attributes, metrics or session, the expected body leaves those keys out instead of
    // sending them empty.
    batch.events["a"] = {"_userauth.sign_in", "2025-12-17T19:33:22.000Z", {}, {}, std::nullopt};
    request.batchItem["endpoint-0"].events["c"] = {"X", "T", {}, {}, std::nullopt};

    const auto body = json::parse(service.putEventsRequest("app", request).httpBody.toString());
    // Comparing parsed JSON makes key order irrelevant, and nlohmann compares numbers by value, so
    // a count of 3 equals 3.0.
    const json expectedEvents = {
        {"a", {{"EventType", "_userauth.sign_in"}, {"Timestamp", "2025-12-17T19:33:22.000Z"}}},
        {"b",
         {{"Attributes", {{"Name", "Cash \"Flow\"\\\n\t\x01"}, {"Source", "Bad\xef\xbf\xbd"}}},
          {"EventType", "ReportCall"},
          {"Metrics", {{"Amount", 12.5}, {"Count", 3.0}}},
          {"Session",
           {{"Duration", 100},
            {"Id", "s-1"},
            {"StartTimestamp", "2025-12-17T19:33:20.000Z"},
            {"StopTimestamp", "2025-12-17T19:35:00.000Z"}}},
          {"Timestamp", "2025-12-17T19:33:21.000Z"}}}};
    EXPECT_EQ(expectedEvents, body["BatchItem"]["endpoint-1"]["Events"]);
    const auto& sent = body["BatchItem"]["endpoint-1"]["Endpoint"];
    EXPECT_EQ(json({{"SyncType", {"Orvane"}}}), sent["Attributes"]);
    EXPECT_EQ("2025-12-17T19:33:20.000Z", sent["EffectiveDate"]);
    // The test sets no status, so ACTIVE has to come from the client.
    EXPECT_EQ("ACTIVE", sent["EndpointStatus"]);
    EXPECT_EQ(json({{"c", {{"EventType", "X"}, {"Timestamp", "T"}}}}),
              body["BatchItem"]["endpoint-0"]["Events"]);
    EXPECT_EQ(2u, body["BatchItem"].size());
}

// With room for five, recording E0 to E7 pushes out the three oldest and leaves E3 to E7. No
// service configuration is set, so recording has to work without one.
TEST(PinpointEventStore, KeepsTheNewestAndSkipsACutLine) {
    fnd::testing::TemporaryFolder folder;
    PinpointConfiguration configuration;
    configuration.appId = "app";
    configuration.eventStoreFolder = folder.path() / "caches";
    configuration.profileFolder = folder.path() / "support";
    configuration.maxStoredEvents = 5;
    {
        Pinpoint pinpoint(configuration);
        for (int i = 0; i < 8; ++i) {
            auto event = pinpoint.analyticsClient().createEvent("E" + std::to_string(i));
            // The task is not waited for, so the count checked after the loop relies on the store
            // being up to date when recordEvent returns.
            pinpoint.analyticsClient().recordEvent(event);
        }
        EXPECT_EQ(5u, pinpoint.analyticsClient().storedEventCount());
        // An event without a type is refused and not kept.
        EXPECT_TRUE(pinpoint.analyticsClient().recordEvent(
            pinpoint.analyticsClient().createEvent("")).isFaulted());
    }
    const auto file = folder.path() / "caches" / "events.jsonl";
    std::ifstream in(file);
    std::vector<std::string> types;
    for (std::string line; std::getline(in, line);) types.push_back(json::parse(line)["type"]);
    EXPECT_EQ((std::vector<std::string>{"E3", "E4", "E5", "E6", "E7"}), types);
    // Appends the start of a line without its end or newline, as an interrupted write would leave
    // it. Reopening must still find the five whole events and must not fail on the sixth.
    std::ofstream(file, std::ios::app) << R"({"id": "cut", "typ)";
    Pinpoint reopened(configuration);
    EXPECT_EQ(5u, reopened.analyticsClient().storedEventCount());
}

// A submission killed between a batch the service accepted and the store's rewrite leaves the
// accepted ids beside the store: the next start leaves those events out (a cut last id is no
// event's) and writes the store whole.
TEST(PinpointEventStore, EventsAcceptedBeforeACrashAreNotSentAgain) {
    fnd::testing::TemporaryFolder folder;
    PinpointConfiguration configuration;
    configuration.appId = "app";
    configuration.eventStoreFolder = folder.path() / "caches";
    configuration.profileFolder = folder.path() / "support";
    {
        Pinpoint pinpoint(configuration);
        for (int i = 0; i < 5; ++i) {
            pinpoint.analyticsClient().recordEvent(pinpoint.analyticsClient().createEvent("E" + std::to_string(i)));
        }
    }
    const auto store = folder.path() / "caches" / "events.jsonl";
    // createEvent chooses the ids, so they are read back from the store to build the list of
    // accepted ones.
    std::vector<std::string> ids;
    {
        std::ifstream in(store);
        for (std::string line; std::getline(in, line);) ids.push_back(json::parse(line)["id"]);
    }
    ASSERT_EQ(ids.size(), 5u);
    const auto sent = folder.path() / "caches" / "events.sent";
    // Lists E0 and E3 as accepted, then only the first five characters of E4's id without a
    // newline. A shortened id must match nothing, so E1, E2 and E4 remain.
    std::ofstream(sent) << ids[0] << '\n' << ids[3] << '\n' << ids[4].substr(0, 5);
    Pinpoint reopened(configuration);
    EXPECT_EQ(3u, reopened.analyticsClient().storedEventCount());
    // The list has served its purpose once the store is rewritten without those events.
    EXPECT_FALSE(std::filesystem::exists(sent));
    std::vector<std::string> kept;
    // The reopened client is still alive here, so the rewrite must have happened while it was
    // being constructed, not when it is destroyed.
    std::ifstream in(store);
    for (std::string line; std::getline(in, line);) kept.push_back(json::parse(line)["type"]);
    EXPECT_EQ((std::vector<std::string>{"E1", "E2", "E4"}), kept);
}

// Gives 2026-12-19 09:30:00 UTC, the same instant as the "20261219T093000Z" handed to botocore;
// the two must change together or the signatures differ. tm_year counts from 1900 and tm_mon from
// 0, so 11 is December. timegm reads the fields as UTC whatever the machine's time zone.
fnd::Date pinpointFixedTime() {
    std::tm parts{};
    parts.tm_year = 2026 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 19;
    parts.tm_hour = 9;
    parts.tm_min = 30;
    return fnd::Date(static_cast<double>(timegm(&parts)));
}

// The three calls as the client builds them, signed for "mobiletargeting", carry the
// signature botocore computes for the same requests at the same time.
TEST(PinpointSignature, EqualsBotocoresForEachCall) {
    const ServiceEndpoint endpoint{"https://127.0.0.1:8443/pinpoint", ""};
    PinpointService service(std::make_shared<ServiceConfiguration>(RegionType::Local1, endpoint,
                                                                   nullptr));
    PinpointEndpointRequest endpointRequest;
    endpointRequest.channelType = "EMAIL";
    endpointRequest.address = "ann@example.com";
    endpointRequest.attributes = {{"SyncType", {"Orvane"}}, {"Sales And Promotions", {"true"}}};
    endpointRequest.userId = "eu-west-1:0a1b";
    PinpointEventsRequest events;
    events.batchItem["e/1 x"].events["id-1"] = {"ReportCall", "2026-12-19T09:30:00.000Z",
                                                {{"Name", "CashFlow"}}, {}, std::nullopt};
    // The ids contain spaces, slashes, a plus, a tilde and a colon, so the signatures agree only
    // if both sides encode such characters in the path alike.
    const std::vector<fnd::URLRequest> requests = {
        service.getEndpointRequest("app1", "endpoint id/with+odd~chars"),
        service.updateEndpointRequest("app1", "eu-west-1:0a1b", endpointRequest),
        service.putEventsRequest("app1", events),
    };
    const Credentials credentials{"ASIAPINPOINT00000001", "pinpointSecretKeyEXAMPLE/0123456789+",
                                  "FwoGZXIvYXdzPINPOINT//token=", fnd::Date()};
    // One object per request, in the order of requests, because the answers are matched to them by
    // index.
    json input = json::array();
    for (const auto& request : requests) {
        json headers = json::array();
        for (const auto& [name, value] : request.allHTTPHeaderFields) headers.push_back({name, value});
        input.push_back({{"method", request.httpMethod},
                         {"url", request.url},
                         {"headers", headers},
                         {"body", request.httpBody.toString()},
                         {"service", "mobiletargeting"},
                         {"region", "local-1"},
                         {"key", credentials.accessKey},
                         {"secret", credentials.secretKey},
                         {"token", credentials.sessionKey},
                         {"presign", 0},
                         {"time", "20261219T093000Z"}});
    }
    const json theirs = testing::signWithBotocore(input);
    // Fatal on purpose: the loop below indexes theirs by the position in requests.
    ASSERT_EQ(requests.size(), theirs.size());
    const SigV4Signer signer(credentials, "local-1", PinpointService::kSigningService);
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].httpMethod + " " + requests[i].url);
        // signRequest adds its headers to the request it is given, so it works on a copy of the
        // constant original.
        fnd::URLRequest ours = requests[i];
        signer.signRequest(ours, pinpointFixedTime());
        std::string authorization;
        for (const auto& header : theirs[i]["headers"]) {
            std::string name = header[0];
            // Header names are case-insensitive, so they are lowered before the comparison.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (name == "authorization") authorization = header[1];
        }
        // Without this check, a missing header on both sides would compare as two empty strings
        // and pass.
        EXPECT_FALSE(authorization.empty());
        EXPECT_EQ(authorization, ours.valueForHTTPHeaderField("Authorization").value_or(""));
    }
}

}  // namespace
}  // namespace aws
