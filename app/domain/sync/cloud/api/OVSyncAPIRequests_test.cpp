/*
 * Sends the sync requests through the client to a loopback HTTP server and checks both directions:
 * the method, target and JSON body that go out, and what the typed responses make of scripted
 * replies. A test scripts a path with answer() and then calls send(), which blocks until the
 * completion comes and returns the last request the server recorded together with the response.
 * Paths without a script get an empty success envelope, so tests of the outgoing side need no
 * setup. Scripted replies stay in place between the sends of one test, and the server's handler
 * and the test body share them under a mutex.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <map>
#include <mutex>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesDeleteRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesGetRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareAcceptRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRemoveRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISignoutRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using nlohmann::json;

// The device for tests that expect "Device" in a body. Its JSON form is written out by hand in
// kWireTestDeviceJSON, so the two must be changed together.
std::shared_ptr<OVAPIDevice> wireTestDevice() {
    auto parameters = std::make_shared<OVCDeviceParameters>();
    parameters->deviceIdentifier = "DEV-A";
    parameters->deviceName = "Desk";
    parameters->deviceType = "Linux x86_64";
    parameters->pushToken = "ab12";
    // Of the region's three arguments just the time zone shows up in the expected JSON, where 3600
    // seconds become "+01:00".
    auto region = std::make_shared<OVAPIRegion>("de_DE", "de",
                                                fnd::TimeZone::timeZoneForSecondsFromGMT(3600));
    return std::make_shared<OVAPIDevice>(parameters, region);
}

// Compared as a whole, so a key added to or dropped from a device's JSON fails the tests that use
// it.
const json kWireTestDeviceJSON = json::parse(R"({"Id":"DEV-A","Name":"Desk","Type":"Linux x86_64",
    "PushToken":"ab12","Timezone":"+01:00"})");

// Takes the body by value, so the caller can pass a freshly parsed expectation and get it back
// completed.
json withWireTestDevice(json body) {
    body["Device"] = kWireTestDeviceJSON;
    return body;
}

// The server date is a parameter because the pull test tells the profiles apart by it. The other
// dates are fixed and differ from one another, so a date that ends up under the wrong key is
// noticed.
std::shared_ptr<OVSyncAPIProfile> wireTestProfile(const std::string& id, int64_t serverDate) {
    auto profile = std::make_shared<OVSyncAPIProfile>();
    profile->setProfileID(id);
    profile->setServerModificationDate(serverDate);
    profile->setLocalModificationDate(1700000000100);
    profile->setLocalRestoreDate(1600000000000);
    profile->setLastReceivedObjectServerModificationDate(1700000000200);
    profile->setSyncAction(2);
    return profile;
}

// The pull sends such a user as its id with the date beneath it; the push sends it under "User".
std::shared_ptr<OVSyncAPIUser> wireTestUser(const std::string& id, int64_t date) {
    auto user = std::make_shared<OVSyncAPIUser>();
    user->setUserId(id);
    user->setLocalModificationDate(date);
    return user;
}

// The sync requests sent by the interface client to a loopback server that keeps what it
// received and answers what each test scripts.
class SyncRequestWireTest : public ::testing::Test {
protected:
    // The client is built in the body because its endpoint needs the base URL of the server, which
    // the initialiser list has already set up.
    SyncRequestWireTest()
        : server_([this](const std::string& target) {
              // Handler and answer() both touch replies_, so both take the mutex.
              std::lock_guard lock(mutex_);
              // The query is cut off before the lookup, so "/api/sync/share?ProfileId=P-1" finds
              // the reply set for "/api/sync/share". Without a '?' find() gives npos and substr()
              // keeps the whole target. The method plays no part, so a GET and a POST to one path
              // get the same reply.
              const std::string path = target.substr(0, target.find('?'));
              const auto found = replies_.find(path);
              return found != replies_.end()
                         ? found->second
                         : fnd::testing::LoopbackHTTPServer::Reply{200, R"({"Status":0,"Response":{},"Error":null})",
                                                                    "application/json"};
          }) {
        // The "/api" added here is why the expected targets begin with "/api/sync" while the
        // requests' own paths begin with "/sync".
        auto configuration = std::make_shared<aws::ServiceConfiguration>(
            aws::RegionType::Local1, aws::ServiceEndpoint{server_.baseURL() + "/api", ""},
            std::make_shared<testing::FixedCloudCredentials>());
        client_ = std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                                nullptr, nullptr,
                                                std::make_shared<OVAPILoggingFilter>());
    }

    // The path includes "/api" but no query. A second call for the same path replaces the first
    // reply. The HTTP status is 200 even for a refusal, which is expressed by "Status" inside the
    // envelope.
    void answer(const std::string& path, const std::string& body) {
        std::lock_guard lock(mutex_);
        replies_[path] = {200, body, "application/json"};
    }

    // What one send() gives back. The fields keep their defaults when send() gives up early, so
    // the response can be null.
    struct Received {
        std::string method;
        std::string target;
        json body;
        std::shared_ptr<OVAPIResponse> response;
    };
    // Turns the client's callback into a blocking call. It reports trouble with ADD_FAILURE
    // because the ASSERT macros return without a value and so cannot be used in a function that
    // returns one.
    Received send(const std::shared_ptr<OVAPIRequestProtocol>& request) {
        // Shared with the callback, so the promise still exists if the completion arrives after
        // send() has stopped waiting and returned.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        client_->sendRequest(request, [done](const auto& response) { done->set_value(response); });
        Received received;
        // The wait is bounded so that a lost completion fails the test instead of hanging it.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return received;
        }
        received.response = future.get();
        // The sends of a test run one after another, so the last recorded request is taken as the
        // one just sent.
        const auto requests = server_.receivedRequests();
        if (requests.empty()) {
            ADD_FAILURE() << "nothing reached the server";
            return received;
        }
        received.method = requests.back().method;
        received.target = requests.back().target;
        // An empty body becomes a null json, the same value the table below uses for a request
        // without a body; json::parse would throw on an empty string.
        received.body = requests.back().body.empty() ? json() : json::parse(requests.back().body);
        return received;
    }

    fnd::testing::LoopbackHTTPServer server_;
    std::shared_ptr<OVAPIClient> client_;
    std::mutex mutex_;
    std::map<std::string, fnd::testing::LoopbackHTTPServer::Reply> replies_;
};

// A table of requests with simple parameters. The POST rows expect them in the JSON body, the GET
// and DELETE rows in the query of the target with no body at all.
TEST_F(SyncRequestWireTest, EachRequestSendsItsMethodPathAndParameters) {
    struct Case {
        const char* name;
        std::shared_ptr<OVAPIRequestProtocol> request;
        const char* method;
        const char* target;
        json body;  // null for a request without a body
    };
    json signinBody = {{"CognitoUserId", "cog-1"}, {"KestrixUserId", "kx-1"},
                       {"Device", kWireTestDeviceJSON}};
    const Case cases[] = {
        {"sign-in", std::make_shared<OVSyncAPISigninRequest>("cog-1", "kx-1", wireTestDevice()),
         "POST", "/api/sync/signin", signinBody},
        {"sign-out", std::make_shared<OVSyncAPISignoutRequest>(wireTestDevice()), "POST",
         "/api/sync/signout", json{{"Device", kWireTestDeviceJSON}}},
        {"keys", std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::vector<std::string>{"P-1", "P-2"}),
         "POST", "/api/sync/encryption-keys", json::parse(R"({"ProfileIds":["P-1","P-2"]})")},
        {"share", std::make_shared<OVSyncAPIShareRequest>("P-1"), "GET",
         "/api/sync/share?ProfileId=P-1", json()},
        {"accept", std::make_shared<OVSyncAPIShareAcceptRequest>("AB12CD34", "P-9"), "POST",
         "/api/sync/share", json::parse(R"({"Code":"AB12CD34","ProfileId":"P-9"})")},
        {"remove", std::make_shared<OVSyncAPIShareRemoveRequest>("u-A", "P-B", "u-C"), "DELETE",
         "/api/sync/share?UniqueId=u-A.P-B.u-C", json()},
        {"devices", std::make_shared<OVSyncAPIDevicesGetRequest>(), "GET", "/api/sync/devices",
         json()},
        {"remove device", std::make_shared<OVSyncAPIDevicesDeleteRequest>("DEV-B"), "DELETE",
         "/api/sync/devices?Id=DEV-B", json()},
    };
    for (const Case& c : cases) {
        const Received received = send(c.request);
        // EXPECT rather than ASSERT, so a wrong row does not hide the rows after it; the name
        // tells which one failed.
        EXPECT_EQ(received.method, c.method) << c.name;
        EXPECT_EQ(received.target, c.target) << c.name;
        EXPECT_EQ(received.body, c.body) << c.name;
    }
}

// One pull object is changed and sent again, so each body has to reflect what is set at the time
// of that send.
TEST_F(SyncRequestWireTest, ThePullSendsTheCurrentProfileOnlyWithItsProfilesAndAlwaysTheUsers) {
    auto pull = std::make_shared<OVSyncAPIPullRequest>();
    // Nothing is set yet, so the description has no profile to tell about.
    EXPECT_EQ(pull->description(), "");
    // Set up before the send that logs the warning checked below.
    testing::LogCapture log;
    Received bare = send(pull);
    EXPECT_EQ(bare.method, "POST");
    EXPECT_EQ(bare.target, "/api/sync/pull");
    // The whole body is compared: "Users" is there though no user is set, while "Profile",
    // "Profiles" and "Device" are absent.
    EXPECT_EQ(bare.body, json::parse(R"({"Users":{}})"));
    EXPECT_TRUE(log.contains("OVSyncAPIPullRequest:Don't has device"));
    EXPECT_EQ(log.flagOf("OVSyncAPIPullRequest:Don't has device"), kLogFlagWarning);

    // Without a current profile the profiles stay at home, whatever is set.
    pull->setProfiles({wireTestProfile("P-2", 5)});
    // The list turns into an object keyed by user id, and of each user just the local modification
    // date goes out.
    pull->setUsers({wireTestUser("u-1", 1700000000000), wireTestUser("u-2", 1700000000009)});
    pull->setDevice(wireTestDevice());
    EXPECT_EQ(send(pull).body,
              withWireTestDevice(json::parse(R"({"Users":{"u-1":{"LocalModificationDate":1700000000000},
                  "u-2":{"LocalModificationDate":1700000000009}}})")));

    // From here on there is a current profile, so the other profiles are expected in the body too.
    // It is also put in the list, as its server date travels there.
    pull->setCurrentProfile(wireTestProfile("P-1", 7));
    pull->setProfiles({wireTestProfile("P-1", 7), wireTestProfile("P-2", 1700000000300)});
    pull->setUsers({});
    const json body = send(pull).body;
    // Like the users, the profiles are keyed by id and reduced to one date: P-1 sends 7 and P-2
    // sends 1700000000300.
    EXPECT_EQ(body["Profiles"], json::parse(R"({"P-1":{"ServerModificationDate":7},
        "P-2":{"ServerModificationDate":1700000000300}})"));
    // Clearing the users empties the object but keeps the key.
    EXPECT_EQ(body["Users"], json::object());
    EXPECT_EQ(body["Profile"]["ProfileId"], "P-1");
    EXPECT_EQ(body["Profile"]["LastReceivedObjectServerModificationDate"], 1700000000200);
    // The current profile's server date of 7 is found under "Profiles" and must not be repeated
    // here.
    EXPECT_FALSE(body["Profile"].contains("ServerModificationDate"));
    EXPECT_EQ(body["Device"], kWireTestDeviceJSON);
    // The dates are the fixed ones from wireTestProfile; neither the server date nor the sync
    // action belongs to the text.
    EXPECT_EQ(pull->description(),
              "profileID = P-1, lastReceivedObjectServerModificationDate = 1700000000200, "
              "localModificationDate = 1700000000100, localRestoreDate = 1600000000000");
}

// Walks one push through three states: nothing set, a current profile without items, then both.
// The last two requests check the optional "Client" and "Device".
TEST_F(SyncRequestWireTest, ThePushSendsItemsOnlyWithACurrentProfileAndItsChainToken) {
    auto push = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", "2.4", wireTestDevice());
    const json empty = send(push).body;
    // The placeholders "EMPTY", 0 and [] stand in for the missing item push, and "User" is absent.
    // "UploadedFiles" is {} because the field starts as an empty map, not as none.
    EXPECT_EQ(empty, withWireTestDevice(json::parse(R"({"Profiles":[],"ProfileId":"EMPTY",
        "ProfileChainToken":0,"Items":[],"UploadedFiles":{},
        "Client":{"Identifier":"com.kestrix.orvane","Version":"2.4"}})")));

    // A current profile without items is no item push: its id and token stay behind.
    push->setCurrentProfile(wireTestProfile("P-1", 7));
    push->setCurrentProfileChainToken(41);
    push->setUser(wireTestUser("u-1", 1700000000000));
    push->setProfiles({wireTestProfile("P-1", 7)});
    // None is sent as an array, [], whereas the empty map above was sent as an object, {}.
    push->setUploadedFiles(std::nullopt);
    const json withoutItems = send(push).body;
    EXPECT_EQ(withoutItems["ProfileId"], "EMPTY");
    EXPECT_EQ(withoutItems["ProfileChainToken"], 0);
    EXPECT_EQ(withoutItems["Items"], json::array());
    EXPECT_EQ(withoutItems["UploadedFiles"], json::array());
    // The user and the profiles do not depend on the items and go out even though the item push is
    // held back.
    EXPECT_EQ(withoutItems["User"]["UserId"], "u-1");
    ASSERT_EQ(withoutItems["Profiles"].size(), 1u);
    // A profile without an encrypted backup still has the key, with an empty object as its value.
    EXPECT_EQ(withoutItems["Profiles"][0]["EncryptedBackupUID"], json::object());

    // The current profile and token 41 are still set from above, so adding one item is enough to
    // release all three.
    auto item = std::make_shared<OVSyncAPIObject>();
    item->setObjectUID("P-1.payees.X");
    item->setProfileID("P-1");
    item->setEncryptedDataUID(std::make_shared<OVSyncAPIEncryptedUID>("F-1", "K-1"));
    push->setItems({item});
    push->setUploadedFiles(OVSyncAPIPushRequest::UploadedFiles{{"P-1", {"F-1", "F-2"}}});
    const json withItems = send(push).body;
    EXPECT_EQ(withItems["ProfileId"], "P-1");
    EXPECT_EQ(withItems["ProfileChainToken"], 41);
    ASSERT_EQ(withItems["Items"].size(), 1u);
    EXPECT_EQ(withItems["Items"][0]["EncryptedDataUID"], json::parse(R"({"UID":"F-1","KeyId":"K-1"})"));
    EXPECT_EQ(withItems["UploadedFiles"], json::parse(R"({"P-1":["F-1","F-2"]})"));

    // One half of the client is no client.
    const auto noClient = std::make_shared<OVSyncAPIPushRequest>(std::nullopt, "2.4", wireTestDevice());
    EXPECT_FALSE(send(noClient).body.contains("Client"));
    const auto noVersion = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", std::nullopt, nullptr);
    // The device is null here as well, which drops the key instead of sending a null.
    const json bare = send(noVersion).body;
    EXPECT_FALSE(bare.contains("Client"));
    EXPECT_FALSE(bare.contains("Device"));
}

// Each block scripts a reply, sends the matching request and casts the result to the response type
// expected for it. Junk is mixed into the lists to show that a wrong element is skipped without
// losing its neighbours.
TEST_F(SyncRequestWireTest, RepliesReadTheirPayloadsAndSkipWrongTypes) {
    // "email_verified" is the text "true" on purpose: the user reads this flag from a text and
    // does not take a JSON boolean.
    answer("/api/sync/signin", R"({"Status":0,"Error":null,"Response":{"User":
        {"UserId":"u-1","CognitoUserId":"alice","name":"alice","email":"alice@test.invalid",
         "email_verified":"true"}}})");
    const auto signin = std::dynamic_pointer_cast<OVSyncAPISigninResponse>(
        send(std::make_shared<OVSyncAPISigninRequest>("alice", "kx", wireTestDevice())).response);
    // The cast gives null if the client created another response type, so it is checked before
    // use.
    ASSERT_TRUE(signin && signin->user());
    EXPECT_EQ(signin->user()->userId(), "u-1");
    EXPECT_EQ(signin->user()->emailVerified(), true);

    // Wrong elements are planted in three places: the text "junk" among the users, the number 7 as
    // a sync state and the number 3 among the items.
    answer("/api/sync/pull", R"({"Status":0,"Error":null,"Response":{
        "Users":[{"UserId":"u-1"},"junk",{"UserId":"u-2"}],
        "Profiles":[{"ProfileId":"P-1","SharedRoot":"{\"UserId\":\"u-2\"}"}],
        "SyncStates":{"P-1":{"ChainToken":4},"P-2":7,"P-3":{}},
        "Items":[{"ObjectUID":"P-1.payees.X","LastModifiedDeviceId":"DEV-B"},3],
        "ItemsQueued":true}})");
    const auto pull = std::dynamic_pointer_cast<OVSyncAPIPullResponse>(
        send(std::make_shared<OVSyncAPIPullRequest>()).response);
    ASSERT_TRUE(pull);
    EXPECT_EQ(pull->users().size(), 2u);
    ASSERT_EQ(pull->profiles().size(), 1u);
    // The owner is read from "SharedRoot", which is JSON held inside a string and has to be parsed
    // a second time.
    EXPECT_EQ(pull->profiles()[0]->ownerUserID(), "u-2");
    ASSERT_EQ(pull->profileSyncInfoByProfileId().size(), 2u);  // "P-2" is not an object
    EXPECT_EQ(pull->profileSyncInfoByProfileId().at("P-1")->chainToken(), 4);
    // The id comes from the member name, since the object itself holds just the chain token.
    EXPECT_EQ(pull->profileSyncInfoByProfileId().at("P-1")->profileId(), "P-1");
    // An empty object still makes an entry, one without a chain token.
    EXPECT_FALSE(pull->profileSyncInfoByProfileId().at("P-3")->chainToken());
    ASSERT_EQ(pull->items().size(), 1u);
    EXPECT_EQ(pull->items()[0]->lastModifiedDeviceID(), "DEV-B");
    EXPECT_TRUE(pull->itemsQueued());
    const std::string description = pull->description();
    // The counts are those after skipping: two of three users and one of two items.
    EXPECT_NE(description.find("users = 2, profiles = 1, items = 1, itemsQueued = YES"),
              std::string::npos)
        << description;
    EXPECT_NE(description.find("chainToken = 4"), std::string::npos) << description;

    answer("/api/sync/push", R"({"Status":0,"Error":null,"Response":{"PushedProfiles":{"P-1":{}}}})");
    const auto pushed = std::dynamic_pointer_cast<OVSyncAPIPushResponse>(
        send(std::make_shared<OVSyncAPIPushRequest>("c", "v", nullptr)).response);
    ASSERT_TRUE(pushed && pushed->pushedProfiles());
    // The member names carry the information; the value of "P-1" is an empty object.
    EXPECT_EQ(pushed->pushedProfiles()->count("P-1"), 1u);
    // Replaces the reply for the same path. An array is not an object, so the result is none even
    // though it names a profile.
    answer("/api/sync/push", R"({"Status":0,"Error":null,"Response":{"PushedProfiles":["P-1"]}})");
    EXPECT_FALSE(std::dynamic_pointer_cast<OVSyncAPIPushResponse>(
                     send(std::make_shared<OVSyncAPIPushRequest>("c", "v", nullptr)).response)
                     ->pushedProfiles());

    answer("/api/sync/share", R"({"Status":0,"Error":null,"Response":{"Code":"AB12CD34"}})");
    EXPECT_EQ(std::dynamic_pointer_cast<OVSyncAPIShareResponse>(
                  send(std::make_shared<OVSyncAPIShareRequest>("P-1")).response)
                  ->code(),
              "AB12CD34");

    answer("/api/sync/devices", R"({"Status":0,"Error":null,"Response":{"Devices":
        [{"Id":"DEV-A","Name":"Desk","Type":"Linux"},"x",{"Id":"DEV-B"}]}})");
    // The list and the delete request share one response type and, as the query is ignored, one
    // scripted reply. The casts give the initialiser list a single element type.
    for (const auto& request : {std::shared_ptr<OVAPIRequestProtocol>(std::make_shared<OVSyncAPIDevicesGetRequest>()),
                                std::shared_ptr<OVAPIRequestProtocol>(std::make_shared<OVSyncAPIDevicesDeleteRequest>("DEV-C"))}) {
        const auto devices = std::dynamic_pointer_cast<OVSyncAPIDevicesResponse>(send(request).response);
        ASSERT_TRUE(devices);
        ASSERT_EQ(devices->devices().size(), 2u);
        // The skipped "x" leaves no gap, so DEV-B moves up to index 1. It has no name or type and
        // is accepted all the same.
        EXPECT_EQ(devices->devices()[1]->identifier(), "DEV-B");
    }

    // There is no wrapping key here: the members of "Response" are themselves the profile ids.
    answer("/api/sync/encryption-keys", R"({"Status":0,"Error":null,"Response":{
        "P-1":{"KeyId":"K-1","KeyData":"a2V5","KeyMD5":"bWQ1"},"P-2":"not a key"}})");
    const auto keys = std::dynamic_pointer_cast<OVSyncAPIEncryptionKeysResponse>(
        send(std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::vector<std::string>{"P-1", "P-2"}))
            .response);
    ASSERT_TRUE(keys);
    // P-2 was asked for, but its value is a text and so it gets no entry.
    ASSERT_EQ(keys->encryptionKeysByProfileId().size(), 1u);
    EXPECT_EQ(keys->encryptionKeysByProfileId().at("P-1")->keyId(), "K-1");
}

// The refused reply carries valid payloads for the six paths. The fields can therefore stay empty
// because of the status, not for want of data.
TEST_F(SyncRequestWireTest, AnErrorReplyLeavesTheReplysOwnFieldsEmpty) {
    const std::string refused = R"({"Status":1,"Response":{"User":{"UserId":"u-1"},"Code":"X",
        "Users":[{"UserId":"u-1"}],"ItemsQueued":true,"PushedProfiles":{"P-1":{}},
        "Devices":[{"Id":"D"}],"P-1":{"KeyId":"K"}},"Error":{"ErrorType":"Auth/DeviceNotAuthorized"}})";
    for (const char* path : {"/api/sync/signin", "/api/sync/pull", "/api/sync/push", "/api/sync/share",
                             "/api/sync/devices", "/api/sync/encryption-keys"}) {
        answer(path, refused);
    }
    const auto signin = std::dynamic_pointer_cast<OVSyncAPISigninResponse>(
        send(std::make_shared<OVSyncAPISigninRequest>("a", "b", nullptr)).response);
    EXPECT_FALSE(signin->user());
    // The payload is dropped, but the error must still come through.
    EXPECT_EQ(signin->apiError()->type(), "Auth/DeviceNotAuthorized");
    const auto pull = std::dynamic_pointer_cast<OVSyncAPIPullResponse>(
        send(std::make_shared<OVSyncAPIPullRequest>()).response);
    EXPECT_TRUE(pull->users().empty());
    EXPECT_FALSE(pull->itemsQueued());
    EXPECT_FALSE(std::dynamic_pointer_cast<OVSyncAPIPushResponse>(
                     send(std::make_shared<OVSyncAPIPushRequest>("c", "v", nullptr)).response)
                     ->pushedProfiles());
    EXPECT_FALSE(std::dynamic_pointer_cast<OVSyncAPIShareResponse>(
                     send(std::make_shared<OVSyncAPIShareRequest>("P-1")).response)
                     ->code());
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSyncAPIDevicesResponse>(
                    send(std::make_shared<OVSyncAPIDevicesGetRequest>()).response)
                    ->devices()
                    .empty());
    // "P-1" is a member of the refused payload too, so reading it despite the status would give
    // one key here.
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSyncAPIEncryptionKeysResponse>(
                    send(std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::vector<std::string>{"P-1"}))
                        .response)
                    ->encryptionKeysByProfileId()
                    .empty());
}

}  // namespace
}  // namespace orv
