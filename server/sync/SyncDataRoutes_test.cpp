/*
 * Runs a sync server with its identity, object store and push services on one store, and checks
 * over HTTP what callers with different logins, devices and memberships can read, change, share
 * and delete. A case logs users in, signs in their devices, pushes records under a profile's chain
 * token and pulls them back, often on a second device because a pull leaves out items that the
 * asking device changed last. Fixture helpers build the request bodies and take replies apart,
 * while direct SQL on the same store checks what the interface does not show. Clock offset,
 * limits, chain tokens and pending pushes carry over from one call to the next, so the order of
 * calls inside a case matters. A second, smaller fixture has no server and checks how an older
 * store is migrated.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/Migrator.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"
#include "server/sync/SyncService.h"
#include "server/sync/SyncSharingRoutes.h"
#include "server/sync/testing/SyncTestClient.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::SyncTestReply;
using testing::SyncTestUser;

// The identity settings and the test client are both given this value, so the client logs in to
// the pool that the server under test holds; the two have to stay equal.
constexpr const char* kSyncDataPool = "local-1:00000000-0000-4000-8000-0000000000d1";
// One name for three users: the object service's bucket list, the sync service's peers and the
// test client. A file put by a case is found by the sync service because all of them name the same
// bucket.
constexpr const char* kSyncDataBucket = "orvane-sync-data";

// A provider whose accounts know whether their address is verified: a subject beginning with
// "unverified" has not verified it.
class AddressLoginProvider final : public LoginProvider {
public:
    // Cases pass this constant to the client's login to choose this provider instead of the
    // default test login, so it has to be the same text that name() answers.
    static constexpr const char* kName = "address.orvane-cloud";
    std::string name() const override { return kName; }
    // Takes the token as the subject unchanged and answers a subject for whatever it is given, so
    // a case picks its subject freely through the token.
    std::optional<std::string> subjectFor(const std::string& token) const override { return token; }
    // Builds the account from the subject alone and keeps no state, so the same subject gets the
    // same account at each login.
    std::optional<LoginAccount> accountFor(const std::string& subject) const override {
        LoginAccount account;
        account.userName = subject;
        account.email = subject + "@example.com";
        // rfind with position 0 can match at the very start and nowhere else, which makes it a
        // prefix test: "unverified-uma" gives "false", "victor" gives "true". The field holds
        // text, not a bool.
        account.emailVerified = subject.rfind("unverified", 0) == 0 ? "false" : "true";
        return account;
    }
};

// The identity pool with test logins, the object store, push delivery and the interface with
// its data routes, on one back end; three users to a profile at most.
class SyncDataTest : public ::testing::TestWithParam<std::string> {
protected:
    // The limit of 3 stands here in the server's configuration and again in SetUp in the sync
    // service's settings. The sharing cases count on the owner and two members filling a profile,
    // so the two numbers belong together.
    SyncDataTest() : test_(R"({"sync": {"usersPerProfileLimit": 3}})") {}
    // Builds the services from the store upwards, registers them all with the server and starts it
    // last, so no request arrives before its route exists. The client comes after the start. On a
    // back end that is not available the pointers set later in this method stay null.
    void SetUp() override {
        backend_ = std::make_unique<testing::BackendStore>(GetParam());
        if (!backend_->available()) {
            // GTEST_SKIP returns from SetUp and the test body is not run, but GoogleTest still
            // calls TearDown. TearDown therefore also runs with a server that was not started and
            // with empty service pointers, on which reset() does nothing.
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
        }
        // The services are all handed this same store and clock. That is why a case can look into
        // the tables through backend_ and see what a request wrote, and why moving the server's
        // clock moves the expiry of codes and URLs too.
        SqlStore& store = backend_->store();
        ServerClock& clock = test_.server().clock();
        IdentityPoolSettings identity;
        identity.poolId = kSyncDataPool;
        identity.allowTestLogins = true;
        identity_ = std::make_unique<IdentityService>(store, clock, identity, test_.dataDir());
        // The provider is handed over before the routes are registered and the server runs, so it
        // is known when the first login comes.
        identity_->addLoginProvider(std::make_unique<AddressLoginProvider>());
        identity_->registerWith(test_.server());
        objects_ = std::make_unique<ObjectService>(store, clock, test_.dataDir(),
                                                   std::vector<std::string>{kSyncDataBucket});
        objects_->registerWith(test_.server());
        push_ = std::make_unique<PushService>(store, clock);
        push_->registerWith(test_.server());
        SyncSettings settings;
        settings.usersPerProfileLimit = 3;
        // The peers are raw pointers into objects that the fixture owns. The sync service must be
        // gone before they are, which TearDown sees to.
        SyncPeers peers;
        peers.objects = objects_.get();
        peers.bucket = kSyncDataBucket;
        peers.push = push_.get();
        peers.dataDir = test_.dataDir();
        peers.identity = identity_.get();
        sync_ = std::make_unique<SyncService>(store, clock, settings, peers);
        sync_->registerWith(test_.server());
        test_.start();
        client_ = std::make_unique<testing::SyncTestClient>(test_, kSyncDataPool, kSyncDataBucket);
    }
    // Stops the server and waits for it before anything is destroyed, so no request is still
    // running inside a service. Then the services go in reverse order of their making: the sync
    // service first, because it was given pointers to the other three, and the store last, because
    // all of them were given a reference to it.
    void TearDown() override {
        test_.server().stop();
        test_.server().wait();
        sync_.reset();
        push_.reset();
        objects_.reset();
        identity_.reset();
        backend_.reset();
    }

    // Static, so lambdas that do not capture the fixture can call it too. An empty token leaves
    // the PushToken key out altogether instead of sending an empty text; the server keeps the
    // token it has when the key is missing, so the difference matters.
    static json device(const std::string& id, const std::string& pushToken = {}) {
        json d = {{"Id", id}, {"Name", "Device " + id}, {"Type", "Linux x86_64"}};
        if (!pushToken.empty()) d["PushToken"] = pushToken;
        return d;
    }
    // Sends the login's own subject as CognitoUserId. The server refuses a sign-in that names
    // another subject, so a case that wants that refusal has to build its body by hand.
    SyncTestReply signin(const SyncTestUser& user, const std::string& deviceId,
                         const std::string& pushToken = {}) {
        return client_->call(user, "POST", "/api/sync/signin",
                             {{"CognitoUserId", user.subject},
                              {"KestrixUserId", "kx-" + user.subject},
                              {"Device", device(deviceId, pushToken)}});
    }
    // A pull with `profileId` as current profile (none: a pull of users alone).
    SyncTestReply pull(const SyncTestUser& user, const std::string& deviceId,
                       const std::string& profileId = {}, std::int64_t lastReceived = 0,
                       const json& profiles = json::object(), const json& users = json::object()) {
        // `profiles` tells the server what the device already holds: an entry with the current
        // ServerModificationDate leaves that profile out of the reply, and the empty default
        // leaves nothing out on that ground. `lastReceived` does the same for items, by date: 0
        // starts at the oldest, and the last date seen asks for what follows it.
        json body = {{"Users", users}, {"Device", device(deviceId)}};
        if (!profileId.empty()) {
            body["Profile"] = {{"ProfileId", profileId},
                               {"LastReceivedObjectServerModificationDate", lastReceived}};
            body["Profiles"] = profiles;
        }
        return client_->call(user, "POST", "/api/sync/pull", body);
    }
    // Takes the body by value and fills in what the caller left out, so a case writes just the
    // part it is about. An argument of {} arrives as JSON null, which the assignment of "Device"
    // turns into an object.
    SyncTestReply push(const SyncTestUser& user, const std::string& deviceId, json body) {
        body["Device"] = device(deviceId);
        if (!body.contains("Profiles")) body["Profiles"] = json::array();
        // Without a current profile the request says "EMPTY" with token 0 and no items. A push of
        // profile records alone thus carries no chain token that could be stale.
        if (!body.contains("ProfileId")) {
            body["ProfileId"] = "EMPTY";
            body["ProfileChainToken"] = 0;
            body["Items"] = json::array();
        }
        return client_->call(user, "POST", "/api/sync/push", body);
    }
    // Builds a record as a device sends it. "Profile" is JSON text inside the JSON body, so
    // readers have to parse it a second time. SyncAction 1 keeps the record; cases that delete a
    // profile overwrite it with 3. An empty `backupUid` gives an empty object, and `keyId` is then
    // ignored.
    static json profileRecord(const std::string& id, const std::string& name,
                              const std::string& backupUid = {}, const std::string& keyId = {}) {
        return {{"ProfileId", id},
                {"Profile", json{{"name", name}}.dump()},
                {"EncryptedBackupUID",
                 backupUid.empty() ? json::object() : json{{"UID", backupUid}, {"KeyId", keyId}}},
                {"LocalModificationDate", 1700000000000},
                {"LocalRestoreDate", 1600000000000},
                {"SyncAction", 1},
                {"Version", 1}};
    }
    // The object's uid starts with the sender's own id of the profile: item("P-A", "x", "rent")
    // gives "P-A.payees.x". A member who knows the profile as "L" sends "L.payees.x" for the same
    // object, and the server translates. The text ends up as "name" inside the JSON text of
    // "Object", where itemNamesOf finds it.
    static json item(const std::string& profileId, const std::string& objectId,
                     const std::string& text, const std::string& fileUid = {},
                     const std::string& keyId = {}) {
        return {{"ObjectUID", profileId + ".payees." + objectId},
                {"ProfileId", profileId},
                {"DataType", "payees"},
                {"ObjectId", objectId},
                {"Object", json{{"name", text}}.dump()},
                {"EncryptedDataUID",
                 fileUid.empty() ? json::object() : json{{"UID", fileUid}, {"KeyId", keyId}}},
                {"LocalModificationDate", 1700000000000},
                {"LocalRestoreDate", 1600000000000},
                {"SyncAction", 1},
                {"Version", 1}};
    }
    // The token has to be the profile's chain token as of the push: 0 for a profile without item
    // pushes, one more after each push of items that was taken. Any other value is answered with
    // Sync/ChainGuard. "Profiles" is left to push() to fill in.
    static json itemsBody(const std::string& profileId, std::int64_t token, json items) {
        return {{"ProfileId", profileId}, {"ProfileChainToken", token}, {"Items", std::move(items)}};
    }
    // Needs a reply that names the profile in SyncStates, under the id by which the caller knows
    // it. For a profile the caller may not see there is no such entry, and cases check that with
    // contains() instead.
    static std::int64_t chainTokenOf(const SyncTestReply& reply, const std::string& profileId) {
        return reply.response()["SyncStates"][profileId]["ChainToken"].get<std::int64_t>();
    }
    static std::set<std::string> profileIdsOf(const SyncTestReply& reply) {
        std::set<std::string> ids;
        for (const json& profile : reply.response()["Profiles"]) ids.insert(profile["ProfileId"]);
        return ids;
    }
    // Keeps the order and any duplicates of the reply, so comparing with a vector also checks that
    // items come oldest first. "Object" is JSON text and needs its own parse.
    static std::vector<std::string> itemNamesOf(const SyncTestReply& reply) {
        std::vector<std::string> names;
        for (const json& item : reply.response()["Items"]) {
            names.push_back(json::parse(item["Object"].get<std::string>())["name"]);
        }
        return names;
    }
    // Alice's profile "P-A" on the server with one item, pushed from her device "A1".
    void aliceHasAProfile(const SyncTestUser& alice) {
        // ASSERT_* returns from the function it stands in. Here that is this helper, so after a
        // failure the calling case goes on, although it is already marked as failed.
        ASSERT_EQ(signin(alice, "A1").errorType(), "");
        ASSERT_EQ(push(alice, "A1", {{"Profiles", {profileRecord("P-A", "Home")}}}).errorType(), "");
        // The first push of items to a new profile goes on token 0 and moves the chain to 1. Cases
        // that push to "P-A" after this helper start from 1, or read the token from a pull.
        ASSERT_EQ(push(alice, "A1", itemsBody("P-A", 0, {item("P-A", "x", "rent")})).errorType(), "");
    }
    // A device of the push service: its token.
    std::string pushDevice() {
        // Registers with the push service only; the sync service learns of the token when a
        // sign-in, pull or push carries it in its Device record.
        auto reply = test_.client()->Post("/push/v1/devices", "", "application/json");
        return json::parse(reply->body)["token"];
    }
    // Counts the pushes waiting for one device token whose payload is exactly this text. No case
    // collects them, so the number is a running total: an unchanged count after a later push means
    // that the device was not told of it.
    std::int64_t pendingPushes(const std::string& token) {
        std::int64_t count = 0;
        backend_->store().transaction([&](SqlTransaction& tx) {
            count = sqlInt(tx.query("SELECT COUNT(*) FROM push_pending WHERE token = $1 AND payload = $2",
                                    {token, std::string(R"({"aps":{"content-available":1}})")})[0][0]);
        });
        return count;
    }
    // Moves the server's clock; the callers sign at that time from now on.
    void moveClock(std::int64_t seconds) {
        // The offset replaces the earlier one instead of adding to it: moveClock(0) after
        // moveClock(86401) is the starting time again. Server and client have to move together,
        // because requests are signed with the client's time.
        ASSERT_TRUE(test_.control("POST", "/clock", json{{"offsetSeconds", seconds}}.dump()));
        client_->setClockOffset(seconds);
    }

    // Members are destroyed in reverse order of declaration, which agrees with TearDown: client
    // first, then sync, push, objects and identity, then the back end, and the server object last.
    // Keep a new service between the store and whatever uses it.
    testing::TestServer test_;
    std::unique_ptr<testing::BackendStore> backend_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<ObjectService> objects_;
    std::unique_ptr<PushService> push_;
    std::unique_ptr<SyncService> sync_;
    std::unique_ptr<testing::SyncTestClient> client_;
};

// Signs alice in and compares the user record with her login, then tries sign-ins whose subject
// does not match the login and checks that none of them left a device or a user behind.
TEST_P(SyncDataTest, SigninTakesTheUserFromTheVerifiedLogin) {
    const SyncTestUser alice = client_->login("alice");
    const SyncTestReply signed_ = signin(alice, "A1");
    ASSERT_EQ(signed_.body["Status"], 0) << signed_.body;
    const json& user = signed_.response()["User"];
    // The user's id is the caller's identity: its files lie under that prefix.
    EXPECT_EQ(user["UserId"], alice.identityId);
    EXPECT_EQ(user["CognitoUserId"], "alice");
    EXPECT_EQ(user["name"], "alice");
    EXPECT_EQ(user["email"], "alice@test.invalid");
    EXPECT_EQ(user["email_verified"], "true");
    // The notification choices of a new account, before any subscribe call: tips on, sales off.
    EXPECT_EQ(user["notifications"], json::parse(R"({"tipsAndRecommendations":true,"salesAndPromotions":false})"));

    // `name` appears just in the failure message; `type` is the error type that the reply must
    // carry.
    struct Case {
        const char* name;
        SyncTestUser who;
        json body;
        const char* type;
    };
    // An empty name makes an identity without a login. It can sign requests but has no subject, so
    // even an empty CognitoUserId, which would equal "no subject", must not get it in.
    const SyncTestUser anonymous = client_->login("");
    const Case refused[] = {
        {"another login's subject", alice,
         {{"CognitoUserId", "bob"}, {"KestrixUserId", "k"}, {"Device", device("A2")}},
         "Auth/NotAuthorized"},
        {"no subject", alice, {{"KestrixUserId", "k"}, {"Device", device("A2")}}, "Auth/NotAuthorized"},
        {"an identity without a login", anonymous,
         {{"CognitoUserId", ""}, {"KestrixUserId", "k"}, {"Device", device("X1")}},
         "Auth/NotAuthorized"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(client_->call(c.who, "POST", "/api/sync/signin", c.body).errorType(), c.type) << c.name;
    }
    // A sign-in without a device is malformed, not refused: it is checked by its HTTP status, not
    // by an error type.
    EXPECT_EQ(client_->call(alice, "POST", "/api/sync/signin", {{"CognitoUserId", "alice"}}).status, 400);
    // Nothing of the refused calls stays: alice has her one device, the anonymous caller no user.
    const SyncTestReply devices = client_->call(alice, "GET", "/api/sync/devices");
    EXPECT_EQ(devices.response()["Devices"],
              json::parse(R"([{"Id":"A1","Name":"Device A1","Type":"Linux x86_64"}])"));
    EXPECT_EQ(client_->call(anonymous, "GET", "/api/sync/devices").errorType(), "Sync/UserNotFound");
}

// Fills alice's account to the limit and checks what still gets in: a sixth device does not, a
// known one does, and after a removal one new device does.
TEST_P(SyncDataTest, DevicesStopAtTheLimitAndARemovedDeviceIsRefused) {
    const SyncTestUser alice = client_->login("alice");
    // SetUp leaves the device limit at the service's own default, which is 5, so A1 to A5 fill the
    // account exactly.
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(signin(alice, "A" + std::to_string(i)).errorType(), "") << i;
    }
    const SyncTestReply sixth = signin(alice, "A6");
    EXPECT_EQ(sixth.errorType(), "Auth/LimitDevicesPerUser");
    // The refusal carries the limit beside its type, so a device can show the number.
    EXPECT_EQ(sixth.body["Error"]["DevicesLimit"], 5);
    // A device already signed in signs in again at the limit.
    EXPECT_EQ(signin(alice, "A3").errorType(), "");

    const SyncTestReply left = client_->call(alice, "DELETE", "/api/sync/devices?Id=A2");
    ASSERT_EQ(left.body["Status"], 0);
    std::vector<std::string> ids;
    for (const json& d : left.response()["Devices"]) ids.push_back(d["Id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"A1", "A3", "A4", "A5"}));
    // The removed device's calls are refused; the others go on.
    EXPECT_EQ(pull(alice, "A2").errorType(), "Auth/DeviceNotAuthorized");
    EXPECT_EQ(push(alice, "A2", {}).errorType(), "Auth/DeviceNotAuthorized");
    EXPECT_EQ(pull(alice, "A1").body["Status"], 0);
    // A device never signed in is no device of the user either.
    EXPECT_EQ(pull(alice, "ZZ").errorType(), "Auth/DeviceNotAuthorized");
    // Another user's devices are not the caller's to remove.
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    // The reply is not looked at here; what counts is the next line, in which A1 still pulls. The
    // refusal itself is checked in the next case.
    client_->call(bob, "DELETE", "/api/sync/devices?Id=A1");
    EXPECT_EQ(pull(alice, "A1").body["Status"], 0);
    // The room a removed device left takes a new one; signing in again brings a device back.
    EXPECT_EQ(signin(alice, "A6").errorType(), "");
    // The removal of A2 left four devices and A6 made it five again. A2 no longer counts as signed
    // in, so its return is a new device and finds no room.
    EXPECT_EQ(signin(alice, "A2").errorType(), "Auth/LimitDevicesPerUser");
}

// A removal names one of the caller's listed devices, or it is refused and changes nothing;
// the limit counts the listed devices only, so a removed one leaves room at once and takes it
// again when it signs in again.
TEST_P(SyncDataTest, ARemovalOfNoneOfTheCallersDevicesIsRefusedAndTheLimitFollowsRemovals) {
    // Three devices under a limit of 3, then A3 is removed, which leaves A1 and A2 listed. The
    // removals that follow all have to fail and leave both users' lists as they are.
    const SyncTestUser alice = client_->login("alice");
    const SyncTestUser bob = client_->login("bob");
    // The limit changes in the running server. Each case has a server of its own, so the lower
    // limit does not reach other cases.
    ASSERT_EQ(test_.control("POST", "/sync/settings", R"({"devicesLimit": 3})")->status, 200);
    for (const char* id : {"A1", "A2", "A3"}) ASSERT_EQ(signin(alice, id).errorType(), "") << id;
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(client_->call(alice, "DELETE", "/api/sync/devices?Id=A3").body["Status"], 0);
    // Reads the list afresh at each call, since it is compared before and after the sign-ins at
    // the end of the case.
    const auto ids = [&](const SyncTestUser& who) {
        std::vector<std::string> out;
        const SyncTestReply listed = client_->call(who, "GET", "/api/sync/devices");
        for (const json& d : listed.response()["Devices"]) out.push_back(d["Id"]);
        return out;
    };
    // `who` is a reference, so alice and bob above have to outlive the table.
    struct Case {
        const char* name;
        const SyncTestUser& who;
        const char* id;
    };
    // A removed device, an unknown one and somebody else's get the same answer. The last row shows
    // that ids are compared exactly: "a1" is not "A1".
    const Case refused[] = {
        {"another user's device", bob, "A1"},
        {"an id no one signed in", alice, "ZZ"},
        {"a device already removed", alice, "A3"},
        {"the id in another case", alice, "a1"},
    };
    for (const Case& c : refused) {
        const SyncTestReply reply = client_->call(c.who, "DELETE", std::string("/api/sync/devices?Id=") + c.id);
        EXPECT_EQ(reply.errorType(), "Sync/DeviceNotFound") << c.name;
        EXPECT_TRUE(reply.response().is_null()) << c.name << ": no list with a refusal";
    }
    EXPECT_EQ(ids(alice), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(ids(bob), (std::vector<std::string>{"B1"}));
    EXPECT_EQ(pull(alice, "A1").body["Status"], 0) << "a refused removal leaves the device signed in";

    // Two listed devices under a limit of 3: the removed one signs in again and counts, a
    // fourth then meets the limit until another removal.
    EXPECT_EQ(signin(alice, "A3").errorType(), "");
    EXPECT_EQ(signin(alice, "A4").errorType(), "Auth/LimitDevicesPerUser");
    ASSERT_EQ(client_->call(alice, "DELETE", "/api/sync/devices?Id=A1").body["Status"], 0);
    EXPECT_EQ(signin(alice, "A4").errorType(), "");
    // A1 was removed to make room, A3 came back and A4 is new: three listed devices, the limit
    // again.
    EXPECT_EQ(ids(alice), (std::vector<std::string>{"A2", "A3", "A4"}));
}

// The control endpoint lowers the limit for the sign-ins after it, lists a user's devices and
// removes one as the user's own removal does.
TEST_P(SyncDataTest, ControlSetsTheDeviceLimitListsAndRemovesAUsersDevices) {
    // A2 signs in before A1 on purpose. The list checked further down has A1 first, so it is
    // ordered by id and not by time of sign-in.
    const SyncTestUser alice = client_->login("alice");
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    // The last body holds a good devicesLimit of 1 beside a limit given as text. If the good half
    // were stored before the bad one was looked at, the check below would read 1 instead of 5.
    for (const char* bad : {R"({})", R"({"devicesLimit": 0})", R"({"devicesLimit": "2"})", "[]",
                            R"({"usersPerProfileLimit": 0})", R"({"devicesLimit": 1, "usersPerProfileLimit": "4"})"}) {
        EXPECT_EQ(test_.control("POST", "/sync/settings", bad)->status, 400) << bad;
    }
    // A refused body sets neither limit.
    const auto unchanged = test_.control("POST", "/sync/settings", R"({"usersPerProfileLimit": 3})");
    // Setting usersPerProfileLimit to the 3 it already has changes nothing; the call serves to
    // read both limits from the reply.
    ASSERT_EQ(unchanged->status, 200);
    EXPECT_EQ(json::parse(unchanged->body)["devicesLimit"], 5) << unchanged->body;
    const auto limited = test_.control("POST", "/sync/settings", R"({"devicesLimit": 2})");
    ASSERT_EQ(limited->status, 200);
    EXPECT_EQ(json::parse(limited->body)["devicesLimit"], 2);
    // A1 and A2 are already signed in, so with a limit of 2 the third one is refused, and the
    // error names the new number.
    const SyncTestReply third = signin(alice, "A3");
    EXPECT_EQ(third.errorType(), "Auth/LimitDevicesPerUser");
    EXPECT_EQ(third.body["Error"]["DevicesLimit"], 2);

    const auto listed = test_.control("GET", "/sync/users/" + alice.identityId + "/devices");
    ASSERT_EQ(listed->status, 200);
    const json devices = json::parse(listed->body)["Devices"];
    ASSERT_EQ(devices.size(), 2u) << listed->body;
    EXPECT_EQ(devices[0]["Id"], "A1");
    EXPECT_EQ(devices[1]["Id"], "A2");
    // Unlike the user's own list, which drops removed devices, the control list keeps them and
    // marks them with "Removed". A1 is therefore still at index 0 after its removal further down.
    EXPECT_EQ(devices[0]["Removed"], false);
    ASSERT_EQ(test_.control("POST", "/sync/users/" + alice.identityId + "/devices/A1/remove")->status,
              200);
    EXPECT_EQ(pull(alice, "A1").errorType(), "Auth/DeviceNotAuthorized");
    EXPECT_EQ(pull(alice, "A2").body["Status"], 0);
    EXPECT_EQ(json::parse(test_.control("GET", "/sync/users/" + alice.identityId + "/devices")->body)
                  ["Devices"][0]["Removed"],
              true);
    // The room the removed device left takes the third.
    EXPECT_EQ(signin(alice, "A3").errorType(), "");
    // A device the user does not have, an unknown user, an empty device id and an unknown last
    // segment: all of them are answered with 404.
    for (const std::string& path :
         {"/sync/users/" + alice.identityId + "/devices/ZZ/remove", std::string("/sync/users/nobody/devices/A2/remove"),
          "/sync/users/" + alice.identityId + "/devices//remove", "/sync/users/" + alice.identityId + "/elsewhere"}) {
        EXPECT_EQ(test_.control("POST", path)->status, 404) << path;
    }
    ASSERT_EQ(test_.control("POST", "/sync/settings", R"({"devicesLimit": 5})")->status, 200);
}

TEST_P(SyncDataTest, StrangersNeitherPullPushNorShareAnotherUsersProfile) {
    // Alice and bob both use the id "P-A" here. The case first shows that bob sees nothing of
    // hers, then that what he makes under the same id is a second profile with its own items,
    // chain, key and code.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");

    // Asking for a profile one may not see is no error: the pull succeeds and leaves the profile,
    // its state and its items out, so the answer looks the same as for an id that does not exist.
    const SyncTestReply bobsPull = pull(bob, "B1", "P-A");
    ASSERT_EQ(bobsPull.body["Status"], 0) << bobsPull.body;
    EXPECT_TRUE(bobsPull.response()["Profiles"].empty());
    EXPECT_FALSE(bobsPull.response()["SyncStates"].contains("P-A"));
    EXPECT_TRUE(bobsPull.response()["Items"].empty());
    std::set<std::string> userIds;
    for (const json& user : bobsPull.response()["Users"]) userIds.insert(user["UserId"]);
    // A pull carries the records of the users one shares a profile with. Bob shares none, so his
    // own record is the only one.
    EXPECT_EQ(userIds, std::set<std::string>{bob.identityId});

    // Profile ids are each user's own (every device's first profile has the same one): bob's
    // "P-A" is a profile of his, and nothing he sends under it reaches alice's.
    const SyncTestReply bobs = push(bob, "B1", {{"Profiles", {profileRecord("P-A", "Mine")}}});
    EXPECT_TRUE(bobs.response()["PushedProfiles"].contains("P-A")) << bobs.body;
    // Bob's chain starts at 0 although alice's "P-A" already stands at 1. His second push, on
    // token 1, uses the object id "x" of alice's item "rent", which would be overwritten if the
    // two profiles were mixed up.
    EXPECT_EQ(push(bob, "B1", itemsBody("P-A", 0, {item("P-A", "y", "groceries")})).errorType(), "");
    EXPECT_EQ(push(bob, "B1", itemsBody("P-A", 1, {item("P-A", "x", "stolen")})).errorType(), "");
    // (His other device: a device's own pushes never come back to it.)
    ASSERT_EQ(signin(bob, "B2").errorType(), "");
    const SyncTestReply bobsOwn = pull(bob, "B2", "P-A");
    ASSERT_EQ(bobsOwn.response()["Profiles"].size(), 1u);
    EXPECT_EQ(bobsOwn.response()["Profiles"][0]["ProfileId"], "P-A");
    EXPECT_EQ(json::parse(bobsOwn.response()["Profiles"][0]["Profile"].get<std::string>())["name"], "Mine");
    // SharedRoot names the owner of a joined profile. Its absence shows that bob owns this one.
    EXPECT_FALSE(bobsOwn.response()["Profiles"][0].contains("SharedRoot"));
    EXPECT_EQ(itemNamesOf(bobsOwn), (std::vector<std::string>{"groceries", "stolen"}));
    // His key, his code and his share list are his profile's, not alice's.
    const json alicesKey =
        client_->call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-A"}}}).response();
    const json bobsKey =
        client_->call(bob, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-A"}}}).response();
    // Both keys must exist before their ids are compared, because two missing values would say
    // nothing about who holds which key.
    ASSERT_TRUE(alicesKey.contains("P-A") && bobsKey.contains("P-A")) << alicesKey << bobsKey;
    EXPECT_NE(alicesKey["P-A"]["KeyId"], bobsKey["P-A"]["KeyId"]);
    const std::string bobsCode =
        client_->call(bob, "GET", "/api/sync/share?ProfileId=P-A").response().value("Code", "");
    // value() with a default gives an empty text when no code came, so a refusal shows up here as
    // a wrong length and not as an exception.
    ASSERT_EQ(bobsCode.size(), 8u);
    const SyncTestReply unshared = client_->call(
        bob, "DELETE", "/api/sync/share?UniqueId=" + percentEncode(alice.identityId + ".P-A." + bob.identityId, false));
    // The share's id is made of owner, owner's profile id and member. Bob is neither owner nor
    // member of alice's profile, so for him there is no such share.
    EXPECT_EQ(unshared.errorType(), "Sync/ShareNotFound") << unshared.body;

    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    const SyncTestReply fresh = pull(alice, "A2", "P-A");
    ASSERT_EQ(fresh.response()["Profiles"].size(), 1u);
    EXPECT_EQ(json::parse(fresh.response()["Profiles"][0]["Profile"].get<std::string>())["name"], "Home");
    EXPECT_FALSE(fresh.response()["Profiles"][0].contains("SharedRoot"));
    EXPECT_EQ(fresh.response()["Profiles"][0]["SharedUsers"], json::array());
    EXPECT_EQ(itemNamesOf(fresh), std::vector<std::string>{"rent"});
    // The chain still stands at 1, the value after the push of "rent": neither of bob's two pushes
    // moved alice's chain.
    EXPECT_EQ(chainTokenOf(fresh, "P-A"), 1);
}

TEST_P(SyncDataTest, AnInvitationCodeLetsOneUserInOnceAndForADay) {
    // Follows codes from making to acceptance: used once, expired, refused because the profile is
    // full, and accepted after the limit was raised. Bob, carol and dave join one after the other,
    // so the counts below build on each other.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    const SyncTestUser carol = client_->login("carol");
    const SyncTestUser dave = client_->login("dave");
    for (const auto& [user, deviceId] : {std::pair{bob, "B1"}, std::pair{carol, "C1"}, std::pair{dave, "D1"}}) {
        ASSERT_EQ(signin(user, deviceId).errorType(), "");
    }
    const SyncTestReply made = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A");
    const std::string code = made.response()["Code"];
    EXPECT_EQ(code.size(), 8u);
    // The code is text of eight decimal digits and is compared as text, so a leading zero counts.
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    // The store keeps no code a reader could use.
    backend_->store().transaction([&](SqlTransaction& tx) {
        // The column must not hold the code itself. Another case looks a code up in it by its
        // SHA-256 in lower-case hex.
        for (const SqlRow& row : tx.query("SELECT code_digest FROM sync_share_codes")) {
            EXPECT_NE(sqlText(row[0]), code);
        }
    });

    // "LOCAL-1" is bob's choice, the name by which the server will speak to his devices about
    // alice's profile. The code is spent by this call, so carol's try right after it finds
    // nothing.
    EXPECT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "LOCAL-1"}})
                  .body["Status"],
              0);
    EXPECT_EQ(client_->call(carol, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "LOCAL-2"}})
                  .errorType(),
              "Sync/ShareCodeNotFound");
    // Bob's devices know the profile by the id he accepted it under.
    const SyncTestReply bobsPull = pull(bob, "B1", "LOCAL-1");
    ASSERT_EQ(bobsPull.response()["Profiles"].size(), 1u);
    const json& shared = bobsPull.response()["Profiles"][0];
    EXPECT_EQ(shared["ProfileId"], "LOCAL-1");
    EXPECT_TRUE(bobsPull.response()["SyncStates"].contains("LOCAL-1"));
    EXPECT_FALSE(bobsPull.response()["SyncStates"].contains("P-A"));
    // SharedRoot is JSON text like "Profile", so it has to be parsed before it can be compared.
    EXPECT_EQ(json::parse(shared["SharedRoot"].get<std::string>()), (json{{"UserId", alice.identityId}}));
    EXPECT_EQ(shared["SharedUsers"], json::array({bob.identityId}));
    EXPECT_EQ(itemNamesOf(bobsPull), std::vector<std::string>{"rent"});
    std::set<std::string> userIds;
    for (const json& user : bobsPull.response()["Users"]) userIds.insert(user["UserId"]);
    EXPECT_EQ(userIds, (std::set<std::string>{alice.identityId, bob.identityId}));
    // The owner's devices see the new member: the profile changed on the server.
    const SyncTestReply alicesPull =
        pull(alice, "A1", "P-A", 0, {{"P-A", {{"ServerModificationDate", shared["ServerModificationDate"].get<std::int64_t>() - 1}}}});
    // The pull named a date one less than the profile's current one, so the profile counts as
    // changed and comes again, now with bob in its SharedUsers.
    ASSERT_EQ(alicesPull.response()["Profiles"].size(), 1u);
    EXPECT_EQ(alicesPull.response()["Profiles"][0]["SharedUsers"], json::array({bob.identityId}));
    // Each side's pull carries the other's user record, in the order of the users' ids.
    const auto userIdsOf = [](const SyncTestReply& reply) {
        std::vector<std::string> ids;
        for (const json& user : reply.response()["Users"]) ids.push_back(user["UserId"]);
        return ids;
    };
    // Identity ids are made by the server, so which user sorts first is not known when the test is
    // written. The expected lists have to be sorted before comparing.
    const auto ordered = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(userIdsOf(alicesPull), ordered({alice.identityId, bob.identityId}));
    const SyncTestReply unchanged =
        pull(alice, "A1", "P-A", 0, {{"P-A", {{"ServerModificationDate", shared["ServerModificationDate"]}}}});
    // This time the pull named exactly the date the server has, so the profile is left out.
    // Together with the pull before, it fixes the comparison: equal means unchanged, one less
    // means changed.
    EXPECT_TRUE(unchanged.response()["Profiles"].empty());

    // A code lasts a day on the server's clock.
    const std::string late = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    // One second more than the 86400 of a day.
    moveClock(24 * 60 * 60 + 1);
    // Carol's credentials of yesterday have ended: she asks again.
    const SyncTestReply expired = client_->call(client_->login("carol"), "POST", "/api/sync/share",
                                                {{"Code", late}, {"ProfileId", "L"}});
    EXPECT_EQ(expired.errorType(), "Sync/ShareCodeNotFound") << expired.body;
    // Back to the starting time, so the identities logged in at the top can sign requests again.
    // The expired code is not tried any more; the next one is drawn afresh.
    moveClock(0);
    // Three users to a profile: the owner, bob and carol; dave is one too many, and the code
    // he was refused stays good for another.
    const std::string third = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    EXPECT_EQ(client_->call(carol, "POST", "/api/sync/share", {{"Code", third}, {"ProfileId", "L"}}).body["Status"], 0);
    // A member's pull carries the owner and every other member.
    EXPECT_EQ(userIdsOf(pull(bob, "B1")), ordered({alice.identityId, bob.identityId, carol.identityId}));
    const std::string fourth = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    const SyncTestReply full = client_->call(dave, "POST", "/api/sync/share", {{"Code", fourth}, {"ProfileId", "L"}});
    EXPECT_EQ(full.errorType(), "Sync/ShareLimitUsersPerProfile");
    // The error carries the limit in force, 3 now and 4 further down, so the reader is not told a
    // stale number.
    EXPECT_EQ(full.body["Error"]["UsersLimit"], 3);
    // The control endpoint raises the limit for the acceptances after it: the code dave was
    // refused lets him in, and the next user meets the new limit.
    const auto raised = test_.control("POST", "/sync/settings", R"({"usersPerProfileLimit": 4})");
    ASSERT_EQ(raised->status, 200);
    EXPECT_EQ(json::parse(raised->body)["usersPerProfileLimit"], 4);
    // The same code as in the refusal above. Alice, bob, carol and dave now make four, so erin,
    // the fifth, meets the raised limit.
    EXPECT_EQ(client_->call(dave, "POST", "/api/sync/share", {{"Code", fourth}, {"ProfileId", "L"}}).body["Status"], 0);
    const std::string fifth = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    const SyncTestUser erin = client_->login("erin");
    ASSERT_EQ(signin(erin, "E1").errorType(), "");
    const SyncTestReply fuller = client_->call(erin, "POST", "/api/sync/share", {{"Code", fifth}, {"ProfileId", "L"}});
    EXPECT_EQ(fuller.errorType(), "Sync/ShareLimitUsersPerProfile");
    EXPECT_EQ(fuller.body["Error"]["UsersLimit"], 4);
    ASSERT_EQ(test_.control("POST", "/sync/settings", R"({"usersPerProfileLimit": 3})")->status, 200);
    // A member cannot hand out codes to the owner's profile.
    EXPECT_EQ(client_->call(bob, "GET", "/api/sync/share?ProfileId=LOCAL-1").errorType(), "Sync/ProfileNotFound");
}

// Every device's first profile has one fixed id: two users' first profiles are two profiles,
// and a shared one reaches a member under the id it chose, beside its own of the same id.
TEST_P(SyncDataTest, TwoUsersFirstProfilesOfOneIdStayApartWhenOneIsShared) {
    // Alice and bob both make a profile under this id, and alice's is then shared with bob. From
    // there on each assertion depends on whose id is meant: for bob this id is his own profile and
    // "B-SHARED" is alice's.
    const std::string first = "00000000-0000-0000-0000-000000000001";
    const SyncTestUser alice = client_->login("alice");
    const SyncTestUser bob = client_->login("bob");
    // Each has a second device: a device's own pushes never come back to it.
    for (const auto& [user, device] : {std::pair{alice, "A1"}, std::pair{alice, "A2"},
                                       std::pair{bob, "B1"}, std::pair{bob, "B2"}}) {
        ASSERT_EQ(signin(user, device).errorType(), "");
    }
    for (const auto& [user, device, name, item] : {std::tuple{alice, "A1", "Alice's", "rent"},
                                                   std::tuple{bob, "B1", "Bob's", "bus"}}) {
        const SyncTestReply made = push(user, device, {{"Profiles", {profileRecord(first, name)}}});
        ASSERT_TRUE(made.response()["PushedProfiles"].contains(first)) << made.body;
        // The loop's binding `item` hides the fixture's method of that name, so the method has to
        // be called by its qualified name.
        ASSERT_EQ(push(user, device, itemsBody(first, 0, {SyncDataTest::item(first, "i", item)})).errorType(), "");
    }
    // Takes the profile's display name out of the JSON text in "Profile"; the ids are no help in
    // telling the two profiles apart.
    const auto profileName = [](const json& profile) {
        return json::parse(profile["Profile"].get<std::string>())["name"].get<std::string>();
    };
    const SyncTestReply alicesOwn = pull(alice, "A2", first);
    ASSERT_EQ(alicesOwn.response()["Profiles"].size(), 1u);
    EXPECT_EQ(profileName(alicesOwn.response()["Profiles"][0]), "Alice's");
    EXPECT_EQ(itemNamesOf(alicesOwn), std::vector<std::string>{"rent"});

    // Bob joins alice's first profile under a new id; his own first profile stays his.
    const std::string code =
        client_->call(alice, "GET", "/api/sync/share?ProfileId=" + first).response()["Code"];
    // An id that already names one of his profiles is refused, and the code stays good.
    const SyncTestReply taken =
        client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", first}});
    // Bob's own profile already has this id, so accepting under it would leave him with one name
    // for two profiles. The call without a ProfileId is refused in the same way, and the
    // acceptance after both shows that the code was not spent.
    EXPECT_EQ(taken.status, 400) << taken.body;
    EXPECT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}}).status, 400);
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "B-SHARED"}})
                  .body["Status"],
              0);
    const SyncTestReply bobsOwn = pull(bob, "B2", first);
    std::map<std::string, std::string> bobsNames;
    for (const json& profile : bobsOwn.response()["Profiles"]) bobsNames[profile["ProfileId"]] = profileName(profile);
    EXPECT_EQ(bobsNames, (std::map<std::string, std::string>{{first, "Bob's"}, {"B-SHARED", "Alice's"}}));
    // The pull named bob's own profile as current one, so its items come and those of the shared
    // profile do not, although both profiles are listed.
    EXPECT_EQ(itemNamesOf(bobsOwn), std::vector<std::string>{"bus"});
    // Bob's copy of his data holds his first profile under his id, and not the one he joined.
    const json bobsCopy = client_->call(bob, "POST", "/api/sync/dsr", {{"Action", "Copy"}}).response()["Data"];
    ASSERT_TRUE(bobsCopy.contains(first)) << bobsCopy;
    EXPECT_EQ(bobsCopy[first]["Name"], "Bob's");
    EXPECT_FALSE(bobsCopy.contains("B-SHARED"));
    EXPECT_EQ(bobsCopy.size(), 2u);  // his profile and "Common"
    const SyncTestReply bobsShared = pull(bob, "B1", "B-SHARED");
    EXPECT_EQ(itemNamesOf(bobsShared), std::vector<std::string>{"rent"});
    // The items were pushed by alice under her id; each reader gets them under the name it gave
    // the profile.
    for (const json& item : bobsShared.response()["Items"]) EXPECT_EQ(item["ProfileId"], "B-SHARED");

    // What bob sends under the shared id reaches alice under hers; under his own id, nobody.
    ASSERT_EQ(push(bob, "B1", itemsBody("B-SHARED", chainTokenOf(bobsShared, "B-SHARED"),
                                        {SyncDataTest::item("B-SHARED", "j", "coffee")}))
                  .errorType(),
              "");
    // Each profile has its own chain, so the two pushes take their tokens from different pulls:
    // the shared profile's from the pull of "B-SHARED", bob's own from the pull of his first
    // profile.
    ASSERT_EQ(push(bob, "B1", itemsBody(first, chainTokenOf(bobsOwn, first), {SyncDataTest::item(first, "k", "gym")}))
                  .errorType(),
              "");
    const SyncTestReply alicesLater = pull(alice, "A2", first);
    // "coffee" came in under "B-SHARED" and reaches alice as the second item of her profile, while
    // "gym" does not show up. A2 is asked because A1, which pushed "rent", would not get that item
    // back.
    EXPECT_EQ(itemNamesOf(alicesLater), (std::vector<std::string>{"rent", "coffee"}));
    ASSERT_EQ(alicesLater.response()["Profiles"].size(), 1u);
    EXPECT_EQ(alicesLater.response()["Profiles"][0]["SharedUsers"], json::array({bob.identityId}));
    // Revoking names bob's membership by alice's id of the profile.
    ASSERT_EQ(client_->call(alice, "DELETE",
                            "/api/sync/share?UniqueId=" + percentEncode(alice.identityId + "." + first + "." + bob.identityId, false))
                  .errorType(),
              "");
    // After the revocation one profile is left under bob's name, his own. The joined one is gone
    // from his pull without any step on his device.
    const SyncTestReply bobsAfter = pull(bob, "B1", first);
    ASSERT_EQ(bobsAfter.response()["Profiles"].size(), 1u);
    EXPECT_EQ(profileName(bobsAfter.response()["Profiles"][0]), "Bob's");
    // His later pushes under the shared id are dropped: they neither reach alice nor make a
    // profile of his own.
    const SyncTestReply dropped = push(bob, "B1", {{"Profiles", {profileRecord("B-SHARED", "Kept")}}});
    // The call itself is not refused. That the record was dropped shows only in PushedProfiles,
    // which does not name it.
    EXPECT_EQ(dropped.response()["PushedProfiles"], json::object()) << dropped.body;
    EXPECT_EQ(pull(bob, "B1", first).response()["Profiles"].size(), 1u);
    // Joining again with a new code names the profile anew.
    const std::string again =
        client_->call(alice, "GET", "/api/sync/share?ProfileId=" + first).response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", again}, {"ProfileId", "B-AGAIN"}})
                  .body["Status"],
              0);
    // B2 is asked because "coffee" was pushed from B1 and would be missing there. The items
    // outlived the revocation, since they belong to the profile and not to the membership.
    EXPECT_EQ(itemNamesOf(pull(bob, "B2", "B-AGAIN")), (std::vector<std::string>{"rent", "coffee"}));
}

TEST_P(SyncDataTest, AProfileHasOneLiveCodeAndNoTwoLiveCodesMeet) {
    // Replaces the server's random codes with a fixed sequence, so that collisions can be produced
    // at will. Alice owns "P-A", bob owns "P-B", and carol accepts codes of both.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(push(bob, "B1", {{"Profiles", {profileRecord("P-B", "Bob's")}}}).errorType(), "");
    const SyncTestUser carol = client_->login("carol");
    ASSERT_EQ(signin(carol, "C1").errorType(), "");
    // The codes the server draws, in turn.
    std::vector<std::string> draws;
    size_t next = 0;
    // The source refers to the locals `draws` and `next`, so no code may be drawn after this body
    // ends. Each request is waited for before the list is changed, so no lock is needed. at()
    // throws when the server draws more often than the case foresees.
    sync_->setShareCodeSource([&] { return draws.at(next++); });
    const auto makeCode = [&](const SyncTestUser& owner, const std::string& profileId) {
        const SyncTestReply made = client_->call(owner, "GET", "/api/sync/share?ProfileId=" + profileId);
        EXPECT_EQ(made.errorType(), "") << made.body;
        return made.response().value("Code", "");
    };
    // Answers the error type of the acceptance, with an empty text for success, so calls below can
    // be compared in one line.
    const auto accept = [&](const SyncTestUser& user, const std::string& code, const std::string& name) {
        return client_->call(user, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", name}}).errorType();
    };

    // The sequence in use: alice takes the first, then the second. Bob draws "22222222", which is
    // live, and draws again: "11111111", free since alice's second code. That makes four draws;
    // the fifth entry stays unused.
    draws = {"11111111", "22222222", "22222222", "11111111", "33333333"};
    EXPECT_EQ(makeCode(alice, "P-A"), "11111111");
    // A new code replaces the profile's earlier one.
    EXPECT_EQ(makeCode(alice, "P-A"), "22222222");
    // Bob's draw meets alice's live code and is drawn again; the replaced code of alice's is
    // free again.
    EXPECT_EQ(makeCode(bob, "P-B"), "11111111");
    // Without the repeated draw the count would be 3, and bob would hold the same code as alice.
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(accept(carol, "11111111", "L-B"), "");
    // The code carol used is no live one: it may come again, and then it is alice's.
    draws = {"11111111"};
    next = 0;
    EXPECT_EQ(makeCode(alice, "P-A"), "11111111");
    // Alice's new code replaced this one, so it is dead although nobody used it. The refusal
    // leaves the name "L-A" free for the next line.
    EXPECT_EQ(accept(carol, "22222222", "L-A"), "Sync/ShareCodeNotFound");
    EXPECT_EQ(accept(carol, "11111111", "L-A"), "");
    const SyncTestReply carols = pull(carol, "C1", "L-A");
    std::set<std::string> names;
    for (const json& profile : carols.response()["Profiles"]) names.insert(profile["ProfileId"].get<std::string>());
    EXPECT_EQ(names, (std::set<std::string>{"L-A", "L-B"}));
    EXPECT_EQ(itemNamesOf(carols), std::vector<std::string>{"rent"});

    // A source that only meets live codes ends in a refusal, not in a second holder.
    draws = std::vector<std::string>(SyncSharingRoutes::kMostDraws, "11111111");
    // Carol has just used "11111111", so it is not live and bob gets it on his first draw,
    // whatever the length of the list.
    next = 0;
    const std::string bobs = makeCode(bob, "P-B");
    // Now each draw for alice meets bob's live code. The list holds exactly kMostDraws entries, so
    // a server that drew once more would run past its end in at().
    draws = std::vector<std::string>(SyncSharingRoutes::kMostDraws, bobs);
    next = 0;
    // Only the failure matters here, so any status but 200 will do.
    EXPECT_NE(client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").status, 200);
    backend_->store().transaction([&](SqlTransaction& tx) {
        // The query does not filter on used_at, so it would also count a spent row of the same
        // digest. One row therefore means that the code's earlier, used row gave way to bob's.
        EXPECT_EQ(sqlInt(tx.query("SELECT COUNT(*) FROM sync_share_codes WHERE code_digest = $1",
                                  {hexLower(sha256(bobs))})[0][0]),
                  1);
    });
    EXPECT_EQ(accept(carol, bobs, "L-B2"), "");  // carol is already in: the code is bob's
}

TEST_P(SyncDataTest, CodesDrawnAtOnceForOneProfileLeaveOneLive) {
    // Four requests ask for a code of one profile at the same moment. Whatever their order, each
    // must get a code of full length and one row may stay live in the end.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    // Sized before the threads start, so each writes its own element and the vector does not move.
    // The codes are read after the joins.
    std::vector<std::string> codes(4);
    std::vector<std::thread> makers;
    for (size_t i = 0; i < codes.size(); ++i) {
        makers.emplace_back([&, i] {
            // value() turns a refused request into an empty text, which the length check below
            // then reports. An exception inside a thread would end the whole test program.
            codes[i] = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response().value("Code", "");
        });
    }
    for (std::thread& maker : makers) maker.join();
    backend_->store().transaction([&](SqlTransaction& tx) {
        // used_at is 0 for a code that nobody has used. The codes replaced by a later draw must
        // not be left in that state.
        EXPECT_EQ(sqlInt(tx.query("SELECT COUNT(*) FROM sync_share_codes WHERE used_at = 0")[0][0]), 1);
    });
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    int joined = 0;
    for (const std::string& code : codes) {
        ASSERT_EQ(code.size(), 8u);
        // Adds 1 for each accepted code. Which of the four is live is not known, so all are tried;
        // the others fail as unknown codes, well below the ten failures that would stop bob.
        joined += client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}})
                      .errorType()
                      .empty();
    }
    EXPECT_GE(joined, 1);
    // However many acceptances succeeded, bob holds the profile once.
    EXPECT_EQ(pull(bob, "B1", "L").response()["Profiles"].size(), 1u);
}

TEST_P(SyncDataTest, OnlyAVerifiedAddressJoinsAndNeverTheOwnerWithItsOwnCode) {
    // One code is used throughout. The owner and a user without a verified address both fail with
    // it, and the user who takes it at the end proves that no failed try spent it.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    // The owner's own code lets nobody in and is not spent: not counted as a wrong code either.
    for (int i = 0; i < 12; ++i) {
        // Twelve tries are more than the ten wrong codes that stop a caller. If the owner's own
        // code counted as wrong, a later round would bring another answer.
        ASSERT_EQ(client_->call(alice, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "MINE"}})
                      .errorType(),
                  "Sync/ShareCodeNotFound")
            << i;
    }
    const SyncTestReply own = pull(alice, "A1", "P-A");
    ASSERT_EQ(own.response()["Profiles"].size(), 1u);
    // Alice must not have become a member of her own profile.
    EXPECT_EQ(own.response()["Profiles"][0]["SharedUsers"], json::array());

    // The prefix of the name makes AddressLoginProvider report the address as not verified.
    const SyncTestUser unverified = client_->login("unverified-uma", AddressLoginProvider::kName);
    ASSERT_EQ(signin(unverified, "U1").errorType(), "");
    const SyncTestReply refused =
        client_->call(unverified, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}});
    // This error differs from the one for an unknown code, so the user learns that the code is
    // good and the address is what is missing. An unknown code, tried next, gives the ordinary
    // answer.
    EXPECT_EQ(refused.errorType(), "Auth/EmailNotVerified") << refused.body;
    // A wrong code is a wrong code whoever asks.
    EXPECT_EQ(client_->call(unverified, "POST", "/api/sync/share", {{"Code", "00000000"}, {"ProfileId", "L"}})
                  .errorType(),
              "Sync/ShareCodeNotFound");
    EXPECT_TRUE(pull(unverified, "U1", "L").response()["Profiles"].empty());
    // The code is still good for one whose address is verified.
    const SyncTestUser victor = client_->login("victor", AddressLoginProvider::kName);
    ASSERT_EQ(signin(victor, "V1").errorType(), "");
    // Victor's address counts as verified, because his name lacks the prefix. It is the same code
    // that the owner and the unverified user tried before.
    EXPECT_EQ(client_->call(victor, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).errorType(), "");
    EXPECT_EQ(pull(victor, "V1", "L").response()["Profiles"].size(), 1u);
}

// A member given another code of a profile it is in answers success and keeps its name of the
// profile; the code is spent all the same, so whoever else reads it gets nothing.
TEST_P(SyncDataTest, AMemberTakingAnotherCodeOfItsProfileSpendsItAndKeepsItsName) {
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    const SyncTestUser carol = client_->login("carol");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(signin(carol, "C1").errorType(), "");
    // Bob joins with the first code under "LOCAL-1". The second code is then presented twice: by
    // bob, who is already in, and by carol, who is not.
    const std::string first = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", first}, {"ProfileId", "LOCAL-1"}}).errorType(), "");

    const std::string again = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    const SyncTestReply repeated =
        client_->call(bob, "POST", "/api/sync/share", {{"Code", again}, {"ProfileId", "LOCAL-2"}});
    // Success although nothing changes for bob. His second name, "LOCAL-2", is dropped, as his
    // pull at the end shows.
    EXPECT_EQ(repeated.body["Status"], 0) << repeated.body;
    const SyncTestReply other =
        client_->call(carol, "POST", "/api/sync/share", {{"Code", again}, {"ProfileId", "LOCAL-3"}});
    EXPECT_EQ(other.errorType(), "Sync/ShareCodeNotFound") << "the member spent the code";
    EXPECT_TRUE(pull(carol, "C1", "LOCAL-3").response()["Profiles"].empty());

    const SyncTestReply bobsPull = pull(bob, "B1", "LOCAL-1");
    ASSERT_EQ(bobsPull.response()["Profiles"].size(), 1u);
    EXPECT_EQ(bobsPull.response()["Profiles"][0]["ProfileId"], "LOCAL-1");
    // Bob is listed once, not once per accepted code.
    EXPECT_EQ(bobsPull.response()["Profiles"][0]["SharedUsers"], json::array({bob.identityId}));
    EXPECT_EQ(pull(alice, "A1", "P-A").response()["Profiles"][0]["SharedUsers"], json::array({bob.identityId}));
}

TEST_P(SyncDataTest, AMembersDeletionOfTheProfileEndsOnlyItsMembership) {
    // Alice's profile gets two members, bob as "B" and carol as "C". Bob leaves by deleting the
    // profile on his device, and then the others' view is checked.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    const SyncTestUser carol = client_->login("carol");
    // One letter serves twice: "B" is the id bob gives the profile, and "B1" is his device.
    for (const auto& [user, name] : {std::pair{bob, "B"}, std::pair{carol, "C"}}) {
        ASSERT_EQ(signin(user, std::string(name) + "1").errorType(), "");
        // A code lets one user in, so each member needs a new one.
        const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
        ASSERT_EQ(client_->call(user, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", name}}).errorType(), "");
    }
    const std::int64_t token = chainTokenOf(pull(bob, "B1", "B"), "B");
    // This item has to outlive bob's membership: it was added by him but belongs to alice's
    // profile.
    ASSERT_EQ(push(bob, "B1", itemsBody("B", token, {item("B", "b", "bob's")})).errorType(), "");
    // Bob deletes the profile on his device.
    json deleted = profileRecord("B", "Home");
    // SyncAction 3 marks the record as deleted. From an owner it would concern the profile itself;
    // from a member it ends the membership.
    deleted["SyncAction"] = 3;
    EXPECT_EQ(push(bob, "B1", {{"Profiles", {deleted}}}).errorType(), "");
    EXPECT_TRUE(pull(bob, "B1", "B").response()["Profiles"].empty());
    // The owner (on a device that pushed none of the items) and the other member keep the
    // profile, its items and each other.
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    for (const auto& [user, name] : {std::pair{alice, "P-A"}, std::pair{carol, "C"}}) {
        // `name` is a const char*, so it is turned into a std::string first; comparing the
        // pointers would not compare the texts.
        const SyncTestReply kept = pull(user, std::string(name) == "P-A" ? "A2" : "C1", name);
        ASSERT_EQ(kept.response()["Profiles"].size(), 1u) << name;
        EXPECT_EQ(kept.response()["Profiles"][0]["SyncAction"], 1) << name;
        // SharedUsers lists members without the owner. With bob gone, carol is the only one left,
        // in her own view and in alice's.
        EXPECT_EQ(kept.response()["Profiles"][0]["SharedUsers"], json::array({carol.identityId})) << name;
        EXPECT_EQ(itemNamesOf(kept), (std::vector<std::string>{"rent", "bob's"})) << name;
    }
}

TEST_P(SyncDataTest, TenFailedCodesAnHourStopTheCallersTries) {
    // No code was made in this case, so each of mallory's tries is wrong.
    const SyncTestUser mallory = client_->login("mallory");
    ASSERT_EQ(signin(mallory, "M1").errorType(), "");
    for (int i = 0; i < 10; ++i) {
        // The codes run from "12345670" to "12345679". All ten are still answered as wrong codes;
        // the stop begins with the eleventh try.
        EXPECT_EQ(client_->call(mallory, "POST", "/api/sync/share",
                                {{"Code", "1234567" + std::to_string(i)}, {"ProfileId", "L"}})
                      .errorType(),
                  "Sync/ShareCodeNotFound")
            << i;
    }
    const SyncTestReply stopped =
        client_->call(mallory, "POST", "/api/sync/share", {{"Code", "00000000"}, {"ProfileId", "L"}});
    // Checked by HTTP status and the "message" field, since this answer does not come as one of
    // the error types used elsewhere.
    EXPECT_EQ(stopped.status, 429);
    EXPECT_EQ(stopped.body["message"], "Too Many Requests");
    // Another caller still tries; mallory again once the hour has passed.
    const SyncTestUser eve = client_->login("eve");
    ASSERT_EQ(signin(eve, "E1").errorType(), "");
    EXPECT_EQ(client_->call(eve, "POST", "/api/sync/share", {{"Code", "00000000"}, {"ProfileId", "L"}}).errorType(),
              "Sync/ShareCodeNotFound");
    // An hour and one second. Mallory logs in again for the next call, so that the credentials are
    // good at the moved time.
    moveClock(3601);
    const SyncTestReply later = client_->call(client_->login("mallory"), "POST", "/api/sync/share",
                                              {{"Code", "00000000"}, {"ProfileId", "L"}});
    EXPECT_EQ(later.errorType(), "Sync/ShareCodeNotFound") << later.body;
}

TEST_P(SyncDataTest, AStaleChainTokenStoresNothingOfThePush) {
    // A1 and A2 read the same chain token. A1 pushes first, so A2's push, which also carries a
    // profile record and user data, is out of date and must leave none of its three parts behind.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    const std::int64_t token = chainTokenOf(pull(alice, "A2", "P-A"), "P-A");
    // This push takes the token that A2 has just pulled, so the chain is one further when A2's
    // push arrives.
    ASSERT_EQ(push(alice, "A1", itemsBody("P-A", token, {item("P-A", "y", "food")})).body["Status"], 0);

    // Built once and sent twice, first with the old token and later with the new one. The second
    // sending proves that it was the token and nothing else in the body that was refused.
    json stale = itemsBody("P-A", token, {item("P-A", "z", "late")});
    stale["Profiles"] = {profileRecord("P-A", "Renamed late")};
    stale["User"] = {{"UserId", alice.identityId}, {"LocalModificationDate", 42}, {"HasAvatar", true},
                     {"AvatarData", "iVBORw=="}};
    const SyncTestReply refused = push(alice, "A2", stale);
    EXPECT_EQ(refused.errorType(), "Sync/ChainGuard");
    const SyncTestReply after = pull(alice, "A2", "P-A");
    EXPECT_EQ(itemNamesOf(after), (std::vector<std::string>{"rent", "food"}));
    EXPECT_EQ(json::parse(after.response()["Profiles"][0]["Profile"].get<std::string>())["name"], "Home");
    for (const json& user : after.response()["Users"]) {
        // The push would have set 42 and an avatar. 0 and false are the values of a user record
        // that no push has changed.
        EXPECT_EQ(user["LocalModificationDate"], 0);
        EXPECT_EQ(user["HasAvatar"], false);
    }
    // With the token it pulled again, the same push goes through whole.
    const std::int64_t now = chainTokenOf(after, "P-A");
    // One accepted push, one step: the refused push did not move the chain.
    EXPECT_EQ(now, token + 1);
    stale["ProfileChainToken"] = now;
    const SyncTestReply accepted = push(alice, "A2", stale);
    ASSERT_EQ(accepted.body["Status"], 0);
    EXPECT_TRUE(accepted.response()["PushedProfiles"].contains("P-A"));
    // A1 and A2 have both pushed items and would miss their own, so a third device is needed to
    // see all three.
    ASSERT_EQ(signin(alice, "A3").errorType(), "");
    const SyncTestReply last = pull(alice, "A3", "P-A");
    EXPECT_EQ(itemNamesOf(last), (std::vector<std::string>{"rent", "food", "late"}));
    // Nobody shares the profile, so the only user record in the reply is alice's.
    EXPECT_EQ(last.response()["Users"][0]["LocalModificationDate"], 42);
    EXPECT_EQ(last.response()["Users"][0]["AvatarData"], "iVBORw==");
}

TEST_P(SyncDataTest, TheBackupsDownloadURLReadsItsFileForAnHour) {
    // Follows a backup from key to download: the key is fetched before the profile exists, the
    // file is put with it, the profile names the file, and the second device gets a URL that reads
    // it.
    const SyncTestUser alice = client_->login("alice");
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    const json keys = client_->call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-A"}}}).response();
    ASSERT_TRUE(keys.contains("P-A")) << keys;
    const std::string key = *base64Decode(keys["P-A"]["KeyData"].get<std::string>());
    EXPECT_EQ(key.size(), 32u);
    // KeyMD5 is the base64 form of the MD5 over the 32 raw key bytes, not over their base64 text.
    EXPECT_EQ(keys["P-A"]["KeyMD5"], base64Encode(md5(key)));
    const std::string backup = randomBytes(3000);
    // The object lies under the identity's id as prefix, but the profile record names just "B-1";
    // the server adds the prefix of the user who pushes.
    ASSERT_EQ(client_->putObject(alice, alice.identityId + "/B-1", backup, key), 200);
    ASSERT_EQ(push(alice, "A1", {{"Profiles", {profileRecord("P-A", "Home", "B-1", keys["P-A"]["KeyId"])}}})
                  .body["Status"],
              0);
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    const json profile = pull(alice, "A2", "P-A").response()["Profiles"][0];
    EXPECT_EQ(profile["EncryptedBackupUID"], (json{{"UID", "B-1"}, {"KeyId", keys["P-A"]["KeyId"]}}));
    const json& url = profile["EncryptedBackupDownloadURL"];
    // The download comes with the profile's key and its MD5, the same values that the key call
    // answered, so the pulling device needs no second request.
    EXPECT_EQ(url["KeyData"], keys["P-A"]["KeyData"]);
    EXPECT_EQ(url["KeyMD5"], keys["P-A"]["KeyMD5"]);
    // The lifetime is part of the signed URL: 3600 seconds, the hour that the end of the case
    // steps over.
    EXPECT_NE(url["URL"].get<std::string>().find("X-Amz-Expires=3600"), std::string::npos);
    // getURL sends the key and its MD5 along; the caller's login plays no part in the arguments.
    const auto [status, body] = client_->getURL(url["URL"], url["KeyData"], url["KeyMD5"]);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, backup);
    // The URL reads nothing without the key, nor after an hour.
    EXPECT_EQ(client_->getURL(url["URL"], base64Encode(randomBytes(32)), keys["P-A"]["KeyMD5"]).first, 400);
    // One second past the hour. The same URL with the right key now gets 403, while the wrong key
    // before got 400.
    moveClock(3601);
    EXPECT_EQ(client_->getURL(url["URL"], url["KeyData"], url["KeyMD5"]).first, 403);
}

TEST_P(SyncDataTest, AFileMustBeAnObjectUnderThePushersPrefix) {
    // A push names a file by its bare uid. The case shows that it is looked up under the pusher's
    // own prefix, for items as well as for a profile's backup.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    // Any key will do here, as the files are not read back.
    const std::string key = randomBytes(32);
    ASSERT_EQ(client_->putObject(bob, bob.identityId + "/F-BOB", "bob's file", key), 200);
    ASSERT_EQ(client_->putObject(alice, alice.identityId + "/F-ALICE", "alice's file", key), 200);
    const std::int64_t token = chainTokenOf(pull(alice, "A1", "P-A"), "P-A");
    // An empty `type` stands for an accepted push.
    struct Case {
        const char* name;
        std::string uid;
        const char* type;
    };
    const Case cases[] = {{"another user's file", "F-BOB", "Sync/FileNotFound"},
                          {"no file at all", "F-NONE", "Sync/FileNotFound"},
                          {"the pusher's own file", "F-ALICE", ""}};
    for (const Case& c : cases) {
        // All three pushes use the same token. The last one can succeed only because the two
        // refused before it did not move the chain.
        const SyncTestReply reply =
            push(alice, "A1", itemsBody("P-A", token, {item("P-A", "att", c.name, c.uid, "K")}));
        EXPECT_EQ(reply.errorType(), c.type) << c.name;
    }
    // Refused pushes left nothing: one item more than before, the accepted one.
    const SyncTestReply after = pull(alice, "A1", "P-A");
    ASSERT_EQ(after.body["Status"], 0);
    // One step for the accepted push. With a step for a refused push as well, the value would be
    // higher.
    EXPECT_EQ(chainTokenOf(after, "P-A"), token + 1);
    const SyncTestReply backup =
        push(alice, "A1", {{"Profiles", {profileRecord("P-A", "Home", "F-BOB", "K")}}});
    // The file exists, but under bob's prefix; under alice's there is none, so the answer is the
    // same as for a missing file.
    EXPECT_EQ(backup.errorType(), "Sync/FileNotFound");
}

TEST_P(SyncDataTest, ItemsComePagedOldestFirstWithoutTheDevicesOwnLastChanges) {
    // Makes more items than fit on one page and lets A2 take over one of them, then reads the
    // profile page by page from A2 and checks order, page size and which items are left out.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    // 520 items from A1 in two pushes, then A2 changes the first one.
    std::int64_t token = chainTokenOf(pull(alice, "A1", "P-A"), "P-A");
    // Two pushes of 260 give "n0" to "n519". With "rent" from the helper the profile holds 521
    // items.
    for (int batch = 0; batch < 2; ++batch) {
        json items = json::array();
        for (int i = 0; i < 260; ++i) {
            const std::string id = std::to_string(batch * 260 + i);
            items.push_back(item("P-A", "n" + id, "item " + id));
        }
        // token++ passes the current token and then steps as the server's chain does after an
        // accepted push. A refused push would put the two out of step, so the assertion ends the
        // case at once.
        ASSERT_EQ(push(alice, "A1", itemsBody("P-A", token++, items)).body["Status"], 0) << batch;
    }
    // Makes A2 the last device to change "n0". The item then no longer counts as A1's.
    ASSERT_EQ(push(alice, "A2", itemsBody("P-A", token++, {item("P-A", "n0", "changed on A2")})).body["Status"], 0);

    // A2 sees A1's items in pages, not its own last change.
    std::vector<std::string> names;
    std::int64_t since = 0;
    std::int64_t previous = 0;
    int pages = 0;
    for (;; ++pages) {
        // `since` is the date of the last item received, so each request starts right after the
        // page before.
        const SyncTestReply page = pull(alice, "A2", "P-A", since);
        ASSERT_EQ(page.body["Status"], 0);
        for (const json& each : page.response()["Items"]) {
            const std::int64_t date = each["ServerModificationDate"];
            // Dates rise strictly, even between items of one push. If two items shared a date and
            // the page ended between them, the next request would skip the second one.
            EXPECT_GT(date, previous);
            previous = date;
            since = date;
            EXPECT_EQ(each["LastModifiedUserId"], alice.identityId);
            EXPECT_EQ(each["LastModifiedUserName"], "alice");
            EXPECT_EQ(each["LastModifiedDeviceId"], "A1");
        }
        const auto pageNames = itemNamesOf(page);
        EXPECT_LE(pageNames.size(), 500u);
        names.insert(names.end(), pageNames.begin(), pageNames.end());
        // ItemsQueued says that more is waiting. The break leaves out the loop's ++pages, so
        // `pages` counts the pages before the last one.
        if (!page.response()["ItemsQueued"].get<bool>()) break;
    }
    EXPECT_EQ(pages, 1);  // two pages: 500 and 20
    ASSERT_EQ(names.size(), 520u);  // "rent" and 519 of A1's; n0 is A2's now
    EXPECT_EQ(names.front(), "rent");
    // "n0" is missing altogether: its new form is A2's own change, and its old form no longer
    // exists.
    EXPECT_EQ(std::count(names.begin(), names.end(), "changed on A2"), 0);
    // A1 gets A2's change and nothing of its own.
    EXPECT_EQ(itemNamesOf(pull(alice, "A1", "P-A", since)), std::vector<std::string>{"changed on A2"});
}

TEST_P(SyncDataTest, OtherDevicesAreToldOfChangesAndSignedOutDevicesAreNot) {
    // Follows the pending pushes of three devices while alice pushes from A1. The counts add up
    // over the case, so an unchanged number means silence.
    const SyncTestUser alice = client_->login("alice");
    const std::string a1 = pushDevice();
    const std::string a2 = pushDevice();
    // The tokens go to the sync service with the sign-in; without one there would be no place to
    // send a push for the device.
    ASSERT_EQ(signin(alice, "A1", a1).errorType(), "");
    ASSERT_EQ(signin(alice, "A2", a2).errorType(), "");
    ASSERT_EQ(push(alice, "A1", {{"Profiles", {profileRecord("P-A", "Home")}}}).body["Status"], 0);
    EXPECT_EQ(pendingPushes(a2), 1);
    EXPECT_EQ(pendingPushes(a1), 0);  // never the pushing device itself
    // A push that changes no profile tells nobody.
    ASSERT_EQ(push(alice, "A1", {}).body["Status"], 0);
    EXPECT_EQ(pendingPushes(a2), 1);

    // Signed out, not removed: the count for A2 stays at 1 although the profile changes twice more
    // below.
    ASSERT_EQ(client_->call(alice, "POST", "/api/sync/signout", {{"Device", device("A2")}}).body["Status"], 0);
    ASSERT_EQ(push(alice, "A1", itemsBody("P-A", 0, {item("P-A", "x", "rent")})).body["Status"], 0);
    EXPECT_EQ(pendingPushes(a2), 1);
    // A member's devices hear of the owner's changes.
    const SyncTestUser bob = client_->login("bob");
    const std::string b1 = pushDevice();
    ASSERT_EQ(signin(bob, "B1", b1).errorType(), "");
    const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);
    // On token 1, after the single push of items before. Bob's joining did not move the chain.
    ASSERT_EQ(push(alice, "A1", itemsBody("P-A", 1, {item("P-A", "y", "food")})).body["Status"], 0);
    // Just alice's push is counted: joining the profile told bob's own device nothing.
    EXPECT_EQ(pendingPushes(b1), 1);
}

// A device learns its push token after signing in and sends it with its pulls and pushes: the
// server records it for the caller's own device (the one its signature's user has), moves it
// off any other device that held it, and keeps the one it has when a call carries none.
TEST_P(SyncDataTest, APushTokenSentWithAPullOrPushBelongsToTheCallersDevice) {
    const SyncTestUser alice = client_->login("alice");
    const SyncTestUser bob = client_->login("bob");
    const std::string a1 = pushDevice();
    const std::string a1Later = pushDevice();
    const std::string a2 = pushDevice();
    const auto tokenOf = [&](const SyncTestUser& user, const std::string& deviceId) {
        const SqlRows rows = backend_->store().read(
            "SELECT push_token FROM sync_devices WHERE user_id = $1 AND device_id = $2",
            {user.identityId, deviceId});
        return rows.empty() ? std::string("<none>") : sqlText(rows[0][0]);
    };
    // pull() and push() build the Device record without a token, so calls that carry one put it in
    // here and go through the client directly. The body then has to be complete, since push() does
    // not fill it in.
    const auto withToken = [](json body, const std::string& deviceId, const std::string& token) {
        body["Device"] = device(deviceId, token);
        return body;
    };
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    ASSERT_EQ(signin(alice, "A2", a2).errorType(), "");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(push(alice, "A2", {{"Profiles", {profileRecord("P-A", "Home")}}}).body["Status"], 0);
    // Signed in without a token, the device has a row with an empty one.
    EXPECT_EQ(tokenOf(alice, "A1"), "");

    // A pull carrying the token records it: A1 hears of A2's next change.
    ASSERT_EQ(client_->call(alice, "POST", "/api/sync/pull",
                            withToken({{"Users", json::object()}}, "A1", a1))
                  .body["Status"], 0);
    EXPECT_EQ(tokenOf(alice, "A1"), a1);
    // The first push of items, so token 0. The pushes below go on 1, 2 and 3, whichever device
    // sends them, because the chain belongs to the profile.
    ASSERT_EQ(push(alice, "A2", itemsBody("P-A", 0, {item("P-A", "x", "rent")})).body["Status"], 0);
    EXPECT_EQ(pendingPushes(a1), 1);
    // Calls without the key keep it.
    ASSERT_EQ(pull(alice, "A1").body["Status"], 0);
    // An empty push and a pull, both with a Device record that lacks PushToken.
    ASSERT_EQ(push(alice, "A1", {}).body["Status"], 0);
    EXPECT_EQ(tokenOf(alice, "A1"), a1);

    // A push carrying a new token records it in the same transaction; the old one hears nothing.
    json changed = itemsBody("P-A", 1, {item("P-A", "y", "food")});
    // This call bypasses push(), which would have added the empty list.
    changed["Profiles"] = json::array();
    ASSERT_EQ(client_->call(alice, "POST", "/api/sync/push", withToken(changed, "A1", a1Later))
                  .body["Status"], 0);
    EXPECT_EQ(tokenOf(alice, "A1"), a1Later);
    EXPECT_EQ(pendingPushes(a2), 1);  // A2 heard of A1's change
    ASSERT_EQ(push(alice, "A2", itemsBody("P-A", 2, {item("P-A", "z", "fuel")})).body["Status"], 0);
    // The old token keeps its single push from before; the new push went to the new token alone.
    EXPECT_EQ(pendingPushes(a1), 1);
    EXPECT_EQ(pendingPushes(a1Later), 1);

    // A refused push records nothing.
    json stale = itemsBody("P-A", 0, {item("P-A", "w", "late")});
    stale["Profiles"] = json::array();
    EXPECT_EQ(client_->call(alice, "POST", "/api/sync/push", withToken(stale, "A2", a1)).errorType(),
              "Sync/ChainGuard");
    // The stale push from A2 carried A1's old token. Recorded in spite of the refusal, it would
    // have replaced A2's own.
    EXPECT_EQ(tokenOf(alice, "A2"), a2);

    // The device is the signed caller's: bob naming alice's device is refused and changes
    // nothing of hers; bob's own device taking a token alice's device had takes it off hers.
    for (const char* path : {"/api/sync/pull", "/api/sync/push"}) {
        // One body with the keys of both a pull and a push, so the same request can be sent to
        // either path.
        json body = {{"Users", json::object()}, {"Profiles", json::array()}, {"ProfileId", "EMPTY"},
                     {"ProfileChainToken", 0}, {"Items", json::array()}};
        EXPECT_EQ(client_->call(bob, "POST", path, withToken(body, "A1", "stolen")).errorType(),
                  "Auth/DeviceNotAuthorized")
            << path;
    }
    EXPECT_EQ(tokenOf(alice, "A1"), a1Later);
    // The refused call made no row for bob either, so naming somebody's device does not sign it
    // in.
    EXPECT_EQ(tokenOf(bob, "A1"), "<none>");
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/pull",
                            withToken({{"Users", json::object()}}, "B1", a2))
                  .body["Status"], 0);
    // A token belongs to one device at a time. It moved to bob's B1, and alice's A2 is left with
    // an empty one, so her changes cannot reach a device that is now bob's.
    EXPECT_EQ(tokenOf(bob, "B1"), a2);
    EXPECT_EQ(tokenOf(alice, "A2"), "");
    ASSERT_EQ(push(alice, "A1", itemsBody("P-A", 3, {item("P-A", "v", "gift")})).body["Status"], 0);
    EXPECT_EQ(pendingPushes(a2), 1);  // bob does not see alice's profile: nothing more

    // A removed device gets no token.
    ASSERT_EQ(client_->call(alice, "DELETE", "/api/sync/devices?Id=A2").body["Status"], 0);
    EXPECT_EQ(client_->call(alice, "POST", "/api/sync/pull",
                            withToken({{"Users", json::object()}}, "A2", "again"))
                  .errorType(),
              "Auth/DeviceNotAuthorized");
    // The row of the removed device still exists, with the empty token it had; the refused pull
    // did not write to it.
    EXPECT_EQ(tokenOf(alice, "A2"), "");
}

// A member's edit of an item whose file another member put keeps the file's owner; an item
// without a file has none, and a file that is neither the member's nor the item's before is
// refused.
TEST_P(SyncDataTest, AMembersEditOfAnItemWithAnotherMembersFileKeepsItsOwner) {
    // Alice puts two files under her prefix and names one of them in an item. Bob, as a member,
    // then edits that item, adds one without a file, and tries to swap in alice's other file.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    const std::string key = randomBytes(32);
    ASSERT_EQ(client_->putObject(alice, alice.identityId + "/F-ALICE", "alice's file", key), 200);
    ASSERT_EQ(client_->putObject(alice, alice.identityId + "/F-OTHER", "another file", key), 200);
    std::int64_t token = chainTokenOf(pull(alice, "A1", "P-A"), "P-A");
    // The server records alice as owner of the file with this push, and bob's edit must not change
    // that.
    ASSERT_EQ(push(alice, "A1", itemsBody("P-A", token, {item("P-A", "att", "with file", "F-ALICE", "K")}))
                  .errorType(),
              "");
    const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);
    // The same chain as alice's, read under bob's name for the profile.
    token = chainTokenOf(pull(bob, "B1", "L"), "L");
    const SyncTestReply edited = push(
        bob, "B1",
        itemsBody("L", token, {item("L", "att", "renamed by bob", "F-ALICE", "K"), item("L", "plain", "no file")}));
    ASSERT_EQ(edited.errorType(), "") << edited.body;
    // token + 1 is the current token after the accepted edit, so the refusal can come from the
    // file alone. "F-OTHER" exists, but under alice's prefix, and the item did not name it before.
    const SyncTestReply foreign =
        push(bob, "B1", itemsBody("L", token + 1, {item("L", "att", "other file", "F-OTHER", "K")}));
    EXPECT_EQ(foreign.errorType(), "Sync/FileNotFound");
    backend_->store().transaction([&](SqlTransaction& tx) {
        // Answers file uid, file owner and the item's name, or an empty list when there is no such
        // row. An empty list fails the comparison just as wrong values do.
        const auto ownerOf = [&](const std::string& uid) {
            const SqlRows rows = tx.query(
                "SELECT data_uid, data_owner_id, object_json FROM sync_items WHERE object_uid = $1", {uid});
            return rows.empty() ? std::vector<std::string>{}
                                : std::vector<std::string>{sqlText(rows[0][0]), sqlText(rows[0][1]),
                                                           json::parse(sqlText(rows[0][2]))["name"]};
        };
        // Bob sent this object as "L.payees.att". It is stored under the owner's id of the
        // profile, so both users edit one row.
        EXPECT_EQ(ownerOf("P-A.payees.att"),
                  (std::vector<std::string>{"F-ALICE", alice.identityId, "renamed by bob"}));
        EXPECT_EQ(ownerOf("P-A.payees.plain"), (std::vector<std::string>{"", "", "no file"}));
    });
}

TEST_P(SyncDataTest, ARemovedMemberGetsAndChangesNothingMore) {
    // Bob joins, adds an item, is removed by alice, and then tries to go on. In the second half he
    // joins again and leaves by deleting the profile on his side.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    // Bob's devices know the profile as "L", alice's as "P-A".
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);
    const std::int64_t token = chainTokenOf(pull(bob, "B1", "L"), "L");
    // A member pushes items and records of the shared profile.
    ASSERT_EQ(push(bob, "B1", itemsBody("L", token, {item("L", "b", "bob's")})).body["Status"], 0);
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    // A2 is a new device that pushed nothing, so both items reach it.
    const SyncTestReply withBobs = pull(alice, "A2", "P-A");
    EXPECT_EQ(itemNamesOf(withBobs), (std::vector<std::string>{"rent", "bob's"}));
    // An object's uid names its profile by the reader's id: one object, one uid on the server.
    ASSERT_EQ(withBobs.response()["Items"].size(), 2u);
    EXPECT_EQ(withBobs.response()["Items"][1]["ObjectUID"], "P-A.payees.b");
    EXPECT_EQ(withBobs.response()["Items"][1]["ProfileId"], "P-A");

    ASSERT_EQ(client_->call(alice, "DELETE",
                            "/api/sync/share?UniqueId=" + percentEncode(alice.identityId + ".P-A." + bob.identityId, false))
                  .body["Status"],
              0);
    // The pull still succeeds: bob's account and device are good, and just the profile is missing
    // from the answer.
    const SyncTestReply removed = pull(bob, "B1", "L");
    EXPECT_TRUE(removed.response()["Profiles"].empty());
    EXPECT_TRUE(removed.response()["Items"].empty());
    EXPECT_FALSE(removed.response()["SyncStates"].contains("L"));
    // token + 1 is the chain's current value, so this push would pass the chain guard. What stops
    // it is the ended membership.
    json late = itemsBody("L", token + 1, {item("L", "c", "after removal")});
    late["Profiles"] = {profileRecord("L", "Bob's now")};
    const SyncTestReply dropped = push(bob, "B1", late);
    // Success, though nothing was stored. A removed member's device is not stopped by an error
    // over a profile it has lost.
    EXPECT_EQ(dropped.body["Status"], 0);
    EXPECT_EQ(dropped.response()["PushedProfiles"], json::object());
    const SyncTestReply alices = pull(alice, "A2", "P-A");
    EXPECT_EQ(itemNamesOf(alices), (std::vector<std::string>{"rent", "bob's"}));
    EXPECT_EQ(json::parse(alices.response()["Profiles"][0]["Profile"].get<std::string>())["name"], "Home");
    EXPECT_EQ(alices.response()["Profiles"][0]["SharedUsers"], json::array());

    // A member leaves by itself, and deleting the shared profile on its device is leaving too.
    const std::string again = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", again}, {"ProfileId", "L"}}).body["Status"], 0);
    json deleted = profileRecord("L", "Home");
    deleted["SyncAction"] = 3;
    // PushedProfiles names "L" here, unlike after the removal: bob is a member at this moment, and
    // his deletion was carried out as leaving.
    EXPECT_TRUE(push(bob, "B1", {{"Profiles", {deleted}}}).response()["PushedProfiles"].contains("L"));
    EXPECT_TRUE(pull(bob, "B1", "L").response()["Profiles"].empty());
    const SyncTestReply kept = pull(alice, "A1", "P-A");
    ASSERT_EQ(kept.response()["Profiles"].size(), 1u);
    // Still 1 for the owner. Bob's deletion was not written into the profile's own record.
    EXPECT_EQ(kept.response()["Profiles"][0]["SyncAction"], 1);
}

TEST_P(SyncDataTest, ControlFaultsAndTheDeletionOfAUser) {
    // First injects errors through the control endpoint, then deletes alice's account through it
    // and checks what she, her member bob and a new sign-in of hers get to see.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    for (const char* type : {"Sync/ChainGuard", "Auth/UserDeleted", "Auth/DeviceNotAuthorized"}) {
        // The fault applies to the push path and to one call: the first push gets the error type
        // asked for, and the second goes through again.
        ASSERT_TRUE(test_.control("POST", "/faults",
                                  json{{"action", "api-error"}, {"match", {{"path", "/api/sync/push"}}},
                                       {"errorType", type}}
                                      .dump()));
        EXPECT_EQ(push(alice, "A1", {}).errorType(), type);
        EXPECT_EQ(push(alice, "A1", {}).errorType(), "");
    }
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    const std::string code = client_->call(alice, "GET", "/api/sync/share?ProfileId=P-A").response()["Code"];
    ASSERT_EQ(client_->call(bob, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);

    const auto deleted = test_.control("POST", "/sync/users/" + alice.identityId + "/delete");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->status, 200);
    EXPECT_EQ(test_.control("POST", "/sync/users/nobody/delete")->status, 404);
    // The three calls are all made before the loop body runs: pull, push and device list each have
    // to name the deletion as the reason.
    for (const SyncTestReply& reply :
         {pull(alice, "A1", "P-A"), push(alice, "A1", {}), client_->call(alice, "GET", "/api/sync/devices")}) {
        EXPECT_EQ(reply.errorType(), "Auth/UserDeleted");
    }
    // What alice owned is gone for her member too.
    const SyncTestReply bobs = pull(bob, "B1", "P-A");
    EXPECT_TRUE(bobs.response()["Profiles"].empty());
    EXPECT_FALSE(bobs.response()["SyncStates"].contains("P-A"));
    // Signing in again starts a new account.
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    // No trace of the former "P-A": the new account does not take up what the deleted one had.
    EXPECT_TRUE(pull(alice, "A1", "P-A").response()["SyncStates"].empty());
}

TEST_P(SyncDataTest, KeysAreMadeOncePerProfileForThoseWhoMayUseIt) {
    // Asks for keys of existing and future profiles and checks that they stay the same on
    // repetition, differ between users of one profile id, and are not stored in the clear.
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    // The list holds an existing profile, one that nobody has made yet, and a number. The number
    // is skipped without failing the call, so two keys come back.
    const json first = client_->call(alice, "POST", "/api/sync/encryption-keys",
                                     {{"ProfileIds", {"P-A", "P-NEW", 7}}})
                           .response();
    ASSERT_TRUE(first.contains("P-A") && first.contains("P-NEW"));
    EXPECT_EQ(first.size(), 2u);
    // The whole entry is compared, key id, data and MD5, so a key made anew would show.
    EXPECT_EQ(client_->call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-A"}}})
                  .response()["P-A"],
              first["P-A"]);
    // A key waiting for a profile to come is its asker's alone: bob's "P-NEW" is a profile of
    // his own, with a key of its own.
    const json bobs = client_->call(bob, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-NEW"}}}).response();
    ASSERT_TRUE(bobs.contains("P-NEW")) << bobs;
    EXPECT_NE(bobs["P-NEW"]["KeyId"], first["P-NEW"]["KeyId"]);
    EXPECT_NE(bobs["P-NEW"]["KeyData"], first["P-NEW"]["KeyData"]);
    // Both users now make the profile for which a key was waiting. The same id is free for each of
    // them, because it is looked up per user.
    for (const auto& [user, device, name] : {std::tuple{bob, "B1", "Bob's"}, std::tuple{alice, "A1", "Alice's"}}) {
        EXPECT_TRUE(push(user, device, {{"Profiles", {profileRecord("P-NEW", name)}}})
                        .response()["PushedProfiles"]
                        .contains("P-NEW"))
            << name;
    }
    for (const auto& [user, device, name] : {std::tuple{bob, "B1", "Bob's"}, std::tuple{alice, "A1", "Alice's"}}) {
        // Alice has two profiles and the pull lists both, so the one in question is picked out by
        // its id. `found` catches the case in which it is missing and the loop compares nothing.
        bool found = false;
        const SyncTestReply pulled = pull(user, device, "P-NEW");
        for (const json& profile : pulled.response()["Profiles"]) {
            if (profile["ProfileId"] != "P-NEW") continue;
            found = true;
            EXPECT_EQ(json::parse(profile["Profile"].get<std::string>())["name"], name);
        }
        EXPECT_TRUE(found) << name << pulled.body;
    }
    // Making the profile did not change its key: the answer equals the one given before the push.
    EXPECT_EQ(client_->call(bob, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-NEW"}}}).response(), bobs);
    // The keys are kept sealed.
    const std::string data = *base64Decode(first["P-A"]["KeyData"].get<std::string>());
    backend_->store().transaction([&](SqlTransaction& tx) {
        for (const SqlRow& row : tx.query("SELECT sealed_key FROM sync_keys")) {
            EXPECT_EQ(sqlBytes(row[0]).find(data), std::string::npos);
        }
    });
    // A text in place of the list makes the whole request malformed, whereas a wrong element
    // inside a list is just passed over.
    EXPECT_EQ(client_->call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", "P-A"}}).status, 400);
}

// Two devices of one user making the same new profile at once: one profile of that user's id,
// both pushes taken, and another user's first claim of the id beside them stays apart.
TEST_P(SyncDataTest, FirstClaimsOfOneProfileIdAtOnceMakeOneProfile) {
    const SyncTestUser alice = client_->login("alice");
    const SyncTestUser bob = client_->login("bob");
    // Sign-ins are done one after the other, so the threads below race on nothing but the making
    // of the profile.
    for (const auto& [user, device] : {std::pair{alice, "A1"}, std::pair{alice, "A2"}, std::pair{bob, "B1"}}) {
        ASSERT_EQ(signin(user, device).errorType(), "");
    }
    std::vector<std::string> types(3);
    std::vector<std::thread> threads;
    // Two pushes claim the id for alice and one for bob. The tuple's last text becomes the
    // profile's name.
    const std::vector<std::tuple<SyncTestUser, const char*, const char*>> pushes = {
        {alice, "A1", "Alice's"}, {alice, "A2", "Alice's too"}, {bob, "B1", "Bob's"}};
    for (size_t i = 0; i < pushes.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto& [user, device, name] = pushes[i];
            // Each thread writes to its own slot, and the slots are read after the joins.
            types[i] = push(user, device, {{"Profiles", {profileRecord("P-SAME", name)}}}).errorType();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(types, (std::vector<std::string>{"", "", ""}));
    backend_->store().transaction([&](SqlTransaction& tx) {
        EXPECT_EQ(sqlInt(tx.query("SELECT COUNT(*) FROM sync_profile_names WHERE local_id = 'P-SAME' AND "
                                  "user_id = $1", {alice.identityId})[0][0]), 1);
        // Two rows in all, one for alice and one for bob. The store is the case's own, so no other
        // profiles can be in it.
        EXPECT_EQ(sqlInt(tx.query("SELECT COUNT(*) FROM sync_profiles")[0][0]), 2);
    });
}

// Two devices pushing on one chain token at once: one is taken, the other meets the chain guard,
// and only the first one's item is stored.
TEST_P(SyncDataTest, ConcurrentPushesOnOneChainTokenStoreOne) {
    const SyncTestUser alice = client_->login("alice");
    aliceHasAProfile(alice);
    ASSERT_EQ(signin(alice, "A2").errorType(), "");
    // The race may fall out either way, and a single round might not bring the pushes together, so
    // it is run three times. Each round reads the token anew because the one before moved it.
    for (int round = 0; round < 3; ++round) {
        const std::int64_t token = chainTokenOf(pull(alice, "A1", "P-A"), "P-A");
        std::vector<std::string> types(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                const std::string deviceId = i == 0 ? "A1" : "A2";
                // The item's id holds round and device, for example "r0A1", so a wrongly stored
                // second push would add an item instead of overwriting one.
                types[i] = push(alice, deviceId,
                                itemsBody("P-A", token, {item("P-A", "r" + std::to_string(round) + deviceId, deviceId)}))
                               .errorType();
            });
        }
        for (auto& thread : threads) thread.join();
        // Which device wins is open; that exactly one wins and the other gets Sync/ChainGuard is
        // not.
        EXPECT_EQ(std::count(types.begin(), types.end(), ""), 1) << round;
        EXPECT_EQ(std::count(types.begin(), types.end(), "Sync/ChainGuard"), 1) << round;
        EXPECT_EQ(chainTokenOf(pull(alice, "A1", "P-A"), "P-A"), token + 1) << round;
    }
    // "rent" and one item a round.
    ASSERT_EQ(signin(alice, "A3").errorType(), "");
    // 1 + 3 = 4. A3 has pushed nothing, so no item is left out of its pull.
    EXPECT_EQ(itemNamesOf(pull(alice, "A3", "P-A")).size(), 4u);
}

// Sign-ins at once: different users never stand in each other's way, and one user's devices
// signing in together stop at the device limit all the same.
TEST_P(SyncDataTest, SimultaneousSigninsOfManyUsersAndOfOneUsersDevices) {
    std::vector<SyncTestUser> users;
    // The logins happen before the threads start, so the sign-ins are what runs at the same time.
    for (int i = 0; i < 12; ++i) users.push_back(client_->login("user-" + std::to_string(i)));
    std::vector<std::string> types(users.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < users.size(); ++i) {
        threads.emplace_back([&, i] { types[i] = signin(users[i], "D1").errorType(); });
    }
    for (auto& thread : threads) thread.join();
    // Twelve different users with one device each: none of them may fail because of another.
    EXPECT_EQ(std::count(types.begin(), types.end(), ""), 12);

    const SyncTestUser alice = client_->login("alice");
    std::vector<std::string> deviceTypes(8);
    // The joined threads are dropped from the vector before it is used again for the second race.
    threads.clear();
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] { deviceTypes[i] = signin(alice, "A" + std::to_string(i)).errorType(); });
    }
    for (auto& thread : threads) thread.join();
    // Eight devices for five places. Which five get in is open, but 5 + 3 has to account for all
    // of them, and no third answer may occur.
    EXPECT_EQ(std::count(deviceTypes.begin(), deviceTypes.end(), ""), 5);
    EXPECT_EQ(std::count(deviceTypes.begin(), deviceTypes.end(), "Auth/LimitDevicesPerUser"), 3);
    EXPECT_EQ(client_->call(alice, "GET", "/api/sync/devices").response()["Devices"].size(), 5u);
}

// Alice's profile "P-A" ("Home") with its backup "B-1" and an item's file "F-1", each put under
// her prefix with the profile's key; answers the key.
std::string aliceHasAProfileWithFiles(testing::SyncTestClient& client,
                                      const SyncTestUser& alice, const std::function<SyncTestReply(json)>& pushing,
                                      const std::string& backup, const std::string& file) {
    // The key comes first: it is made before the profile exists, and the files have to be
    // encrypted under it for later downloads to open them. The function reaches the fixture's push
    // through `pushing`, since it stands outside the class, and uses EXPECT_* because ASSERT_*
    // cannot be used in a function that returns a value.
    const json keys = client.call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"P-A"}}}).response();
    const std::string key = *base64Decode(keys["P-A"]["KeyData"].get<std::string>());
    const std::string keyId = keys["P-A"]["KeyId"];
    EXPECT_EQ(client.putObject(alice, alice.identityId + "/B-1", backup, key), 200);
    EXPECT_EQ(client.putObject(alice, alice.identityId + "/F-1", file, key), 200);
    // Written out instead of using profileRecord, because the profile text also needs a password
    // field. The copy case relies on it: without the field, its check that no password comes out
    // would prove nothing.
    json profile = {{"ProfileId", "P-A"},
                    {"Profile", json{{"name", "Home"}, {"passwordHash", "81aaec388138a8a2b5d0e79943c660c6"}}.dump()},
                    {"EncryptedBackupUID", {{"UID", "B-1"}, {"KeyId", keyId}}},
                    {"LocalModificationDate", 1700000000000},
                    {"LocalRestoreDate", 1600000000000},
                    {"SyncAction", 1},
                    {"Version", 1}};
    EXPECT_EQ(pushing({{"Profiles", {profile}}}).errorType(), "");
    json item = {{"ObjectUID", "P-A.attachments.x"}, {"ProfileId", "P-A"}, {"DataType", "attachments"},
                 {"ObjectId", "x"}, {"Object", json{{"name", "receipt"}}.dump()},
                 {"EncryptedDataUID", {{"UID", "F-1"}, {"KeyId", keyId}}},
                 {"LocalModificationDate", 1700000000000}, {"LocalRestoreDate", 1600000000000},
                 {"SyncAction", 1}, {"Version", 1}};
    // Token 0, as the profile is new. The callers' `pushing` goes through push(), which adds the
    // Device record and the empty profile list.
    EXPECT_EQ(pushing({{"ProfileId", "P-A"}, {"ProfileChainToken", 0}, {"Items", {item}}}).errorType(), "");
    return key;
}

TEST_P(SyncDataTest, TheCopyHoldsTheCallersOwnProfilesWithTheirFilesAndNoPassword) {
    // Alice owns "P-A" with two files and is a member of bob's "P-B". Her copy has to hold the
    // first with working downloads and leave the second out, and the prepared form must agree with
    // the direct one.
    const SyncTestUser alice = client_->login("alice");
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    const std::string backup = randomBytes(2000);
    // The client is handed over separately, as the helper needs it for keys and files; the lambda
    // fixes user and device for its pushes.
    aliceHasAProfileWithFiles(*client_, alice, [&](json body) { return push(alice, "A1", body); },
                              backup, "date;amount\n2026-01-02;12.50\n");
    // Bob's profile, shared with alice, is not hers to copy.
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(push(bob, "B1", {{"Profiles", {profileRecord("P-B", "Bob's")}}}).errorType(), "");
    const std::string code = client_->call(bob, "GET", "/api/sync/share?ProfileId=P-B").response()["Code"];
    ASSERT_EQ(client_->call(alice, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);

    const SyncTestReply copy = client_->call(alice, "POST", "/api/sync/dsr", {{"Action", "Copy"}});
    ASSERT_EQ(copy.body["Status"], 0) << copy.body;
    const json& data = copy.response()["Data"];
    EXPECT_EQ(data["Common"], (json{{"EncryptedFiles", json::array()}}));
    // "Common" and "P-A". A third entry would be bob's profile, which alice knows as "L".
    ASSERT_EQ(data.size(), 2u) << data;
    const json& home = data["P-A"];
    EXPECT_EQ(home["Name"], "Home");
    // Leaving out the first letter finds "password" and "Password" alike, and "passwordHash" too.
    // The whole reply is searched, so a field nested in a text is found as well.
    EXPECT_EQ(copy.body.dump().find("assword"), std::string::npos) << "no password of any kind";
    ASSERT_EQ(home["EncryptedFiles"].size(), 2u);
    std::vector<std::string> uids;
    for (const json& file : home["EncryptedFiles"]) {
        uids.push_back(file["FileUID"]);
        EXPECT_NE(file["URL"].get<std::string>().find("X-Amz-Expires=3600"), std::string::npos);
    }
    // The backup is listed first and with ".back" added to its name, although the object was put
    // as "B-1". The download below shows that its URL still reads that object.
    EXPECT_EQ(uids, (std::vector<std::string>{alice.identityId + "/B-1.back", alice.identityId + "/F-1"}));
    const json& first = home["EncryptedFiles"][0];
    EXPECT_EQ(client_->getURL(first["URL"], first["KeyData"], first["KeyMD5"]),
              (std::pair<int, std::string>{200, backup}));
    const json& second = home["EncryptedFiles"][1];
    EXPECT_EQ(client_->getURL(second["URL"], second["KeyData"], second["KeyMD5"]).second,
              "date;amount\n2026-01-02;12.50\n");

    // The prepared form answers the same profiles and files.
    const SyncTestReply prepared = client_->call(alice, "POST", "/api/sync/dsr", {{"Action", "Copy_Prepare"}});
    const std::string requestId = prepared.response()["RequestId"];
    EXPECT_FALSE(requestId.empty());
    // The prepared copy is fetched in a second step with the request id of the first.
    const SyncTestReply got =
        client_->call(alice, "POST", "/api/sync/dsr", {{"Action", "Copy_Get"}, {"RequestId", requestId}});
    ASSERT_EQ(got.body["Status"], 0);
    EXPECT_EQ(got.response()["RequestId"], requestId);
    EXPECT_EQ(got.response()["Data"]["P-A"]["EncryptedFiles"][1]["FileUID"], second["FileUID"]);
    EXPECT_EQ(got.response()["Data"].size(), 2u);
    // A fetch without a request id, an unknown action and no action at all: each is a malformed
    // request.
    struct Refused {
        json body;
        int status;
    } refused[] = {{{{"Action", "Copy_Get"}}, 400}, {{{"Action", "Restrict"}}, 400}, {json::object(), 400}};
    for (const Refused& r : refused) {
        EXPECT_EQ(client_->call(alice, "POST", "/api/sync/dsr", r.body).status, r.status) << r.body;
    }
    // Bob's copy is his own profile alone.
    const json bobs = client_->call(bob, "POST", "/api/sync/dsr", {{"Action", "Copy"}}).response()["Data"];
    // "Common" and "P-B". That alice is a member there does not bring her "P-A" into bob's copy.
    EXPECT_EQ(bobs.size(), 2u);
    EXPECT_TRUE(bobs.contains("P-B"));
}

TEST_P(SyncDataTest, DeletionRemovesTheCallersDataAndIdentityAndLeavesOtherOwnersProfiles) {
    // Gives alice data of every kind that deletion has to deal with: a profile with files, a
    // membership, a file inside bob's profile, and notification choices. Then she deletes her
    // account, and the tables are counted.
    const SyncTestUser alice = client_->login("alice");
    ASSERT_EQ(signin(alice, "A1").errorType(), "");
    aliceHasAProfileWithFiles(*client_, alice, [&](json body) { return push(alice, "A1", body); },
                              "backup", "file");
    // Alice is a member of bob's profile and has put a file into it, which bob's profile keeps.
    const SyncTestUser bob = client_->login("bob");
    ASSERT_EQ(signin(bob, "B1").errorType(), "");
    ASSERT_EQ(push(bob, "B1", {{"Profiles", {profileRecord("P-B", "Bob's")}}}).errorType(), "");
    const std::string code = client_->call(bob, "GET", "/api/sync/share?ProfileId=P-B").response()["Code"];
    ASSERT_EQ(client_->call(alice, "POST", "/api/sync/share", {{"Code", code}, {"ProfileId", "L"}}).body["Status"], 0);
    // (Alice knows bob's profile as "L", the id she accepted it under.)
    const json keys = client_->call(alice, "POST", "/api/sync/encryption-keys", {{"ProfileIds", {"L"}}}).response();
    const std::string bobsKey = *base64Decode(keys["L"]["KeyData"].get<std::string>());
    // The object lies under alice's prefix but belongs to an item of bob's profile, so deleting by
    // prefix alone would take it away from him.
    ASSERT_EQ(client_->putObject(alice, alice.identityId + "/F-SHARED", "kept", bobsKey), 200);
    const std::int64_t token = chainTokenOf(pull(alice, "A1", "L"), "L");
    ASSERT_EQ(push(alice, "A1", itemsBody("L", token, {item("L", "y", "shared", "F-SHARED", keys["L"]["KeyId"])}))
                  .errorType(),
              "");
    // Sets both choices, so that the check for cleared columns has something to find if they are
    // left as they were.
    ASSERT_EQ(client_->call(alice, "POST", "/api/notifications/subscribe", {{"TipsAndRecommendations", true}, {"SalesAndPromotions", true}}).body["Status"], 0);
    std::int64_t blobsBefore = 0;
    backend_->store().transaction([&](SqlTransaction& tx) {
        // Taken just before the deletion: "B-1", "F-1" and "F-SHARED" are among the objects
        // counted.
        blobsBefore = sqlInt(tx.query("SELECT COUNT(*) FROM objects")[0][0]);
    });

    const SyncTestReply deleted = client_->call(alice, "POST", "/api/sync/dsr", {{"Action", "Delete"}});
    ASSERT_EQ(deleted.body["Status"], 0) << deleted.body;

    backend_->store().transaction([&](SqlTransaction& tx) {
        // Runs inside the open transaction, so all counts see one state of the store.
        const auto count = [&](const std::string& sql, const SqlParams& params) {
            return sqlInt(tx.query(sql, params)[0][0]);
        };
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_profiles WHERE owner_id = $1", {alice.identityId}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_items WHERE profile_id = 'P-A'", {}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_keys WHERE profile_id = 'P-A'", {}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_members WHERE user_id = $1", {alice.identityId}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_devices WHERE user_id = $1", {alice.identityId}), 0);
        // Looks for a row that still holds something: name, address, a notification choice, or no
        // mark of deletion. A row that is emptied and marked as deleted passes.
        EXPECT_EQ(count("SELECT COUNT(*) FROM sync_users WHERE user_id = $1 AND (email <> '' OR name <> '' "
                        "OR tips_and_recommendations <> 0 OR sales_and_promotions <> 0 OR deleted = 0)",
                        {alice.identityId}),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM identity_logins WHERE subject = 'alice'", {}), 0);
        // Her two files of P-A went; the one bob's profile names stays.
        EXPECT_EQ(count("SELECT COUNT(*) FROM objects", {}), blobsBefore - 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM objects WHERE object_key = $1", {alice.identityId + "/F-SHARED"}), 1);
    });
    // Bob's profile stays with its items; alice is no member of it any more.
    const SyncTestReply bobs = pull(bob, "B1", "P-B");
    ASSERT_EQ(bobs.body["Status"], 0);
    // The item alice put in is still there for bob, because it is part of his profile.
    EXPECT_EQ(itemNamesOf(bobs), (std::vector<std::string>{"shared"}));
    EXPECT_EQ(bobs.response()["Profiles"][0]["SharedUsers"].size(), 0u) << bobs.response()["Profiles"][0];
    // The old credentials sign nothing; a new login of alice is a new identity and a new account.
    EXPECT_NE(client_->call(alice, "POST", "/api/sync/dsr", {{"Action", "Copy"}}).body.value("Status", -1), 0);
    const SyncTestUser again = client_->login("alice");
    EXPECT_NE(again.identityId, alice.identityId);
    ASSERT_EQ(signin(again, "A1").errorType(), "");
    // "Common" alone: the new identity owns no profile, and nothing of the old account came along.
    EXPECT_EQ(client_->call(again, "POST", "/api/sync/dsr", {{"Action", "Copy"}}).response()["Data"].size(), 1u);
}

// Runs the cases once per back end and names them after it. GoogleTest accepts letters, digits and
// underscores in such names, so a new parameter value has to keep to these.
INSTANTIATE_TEST_SUITE_P(Backends, SyncDataTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A store written before profile ids were each user's own: every profile keeps its id as its
// owner's name for it, a key waiting for a profile stays its asker's, and a member names a
// joined profile by the owner's id, as its devices knew it.
class SyncEarlierProfileIds : public testing::StoreBackendTest {};

// The same two back ends for the migration fixture, since the migrations have to work on both.
INSTANTIATE_TEST_SUITE_P(Backends, SyncEarlierProfileIds, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(SyncEarlierProfileIds, EveryProfileKeyAndMembershipGetsItsUsersName) {
    // The first three migrations are the older state, and the fourth is the one under test. The
    // iterators come from two calls, so syncMigrations() has to answer a reference to one and the
    // same list.
    const std::vector<Migration> earlier(syncMigrations().begin(), syncMigrations().begin() + 3);
    // migrate() answers how many migrations it applied: 3 on the empty store, then 1 with the full
    // list, as the first three are already recorded. Adding a migration to the list raises the
    // second number.
    ASSERT_EQ(Migrator(store()).migrate("sync", earlier, 1700000000), 3);
    store().transaction([&](SqlTransaction& tx) {
        for (const auto& [profile, owner] : {std::pair{"P-A", "alice"}, std::pair{"P-B", "bob"}}) {
            tx.exec("INSERT INTO sync_profiles (profile_id, owner_id, server_modification_date) "
                    "VALUES ($1, $2, 1)",
                    {std::string(profile), std::string(owner)});
        }
        // Gives bob both kinds of entry: owner of "P-B" and member of "P-A".
        tx.exec("INSERT INTO sync_members (profile_id, user_id, joined_at) VALUES ('P-A', 'bob', 2)");
        // A key for "P-C", for which no profile row exists. Its asker, carol, is named just in
        // made_by, so that column is where the migration can learn whose key it is.
        tx.exec("INSERT INTO sync_keys (profile_id, key_id, sealed_key, key_md5, made_by, created_at) "
                "VALUES ('P-C', 'k', $1, 'm', 'carol', 3)",
                {SqlBlob{"sealed"}});
    });
    ASSERT_EQ(Migrator(store()).migrate("sync", syncMigrations(), 1700000001), 1);
    // A set, because the query asks for no order. Each entry is user, the user's own id, the
    // server's id and the owned flag, the number turned into text so that all four fit one vector.
    std::set<std::vector<std::string>> names;
    store().transaction([&](SqlTransaction& tx) {
        for (const SqlRow& row : tx.query("SELECT user_id, local_id, profile_id, owned FROM sync_profile_names")) {
            names.insert({sqlText(row[0]), sqlText(row[1]), sqlText(row[2]), std::to_string(sqlInt(row[3]))});
        }
    });
    // The server's id of an owned profile is one owner's alone.
    EXPECT_THROW(store().transaction([](SqlTransaction& tx) {
                     // Alice already owns "P-A", so a second row with owned = 1 for it must be
                     // refused by the table itself, even under another user and another local id.
                     tx.exec("INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned) "
                             "VALUES ('dave', 'X', 'P-A', 1)");
                 }),
                 SqlError);
    // Owners and the asker of the waiting key get 1, and bob's membership in "P-A" gets 0. Local
    // and server ids are equal throughout, since the devices already used these ids.
    EXPECT_EQ(names, (std::set<std::vector<std::string>>{{"alice", "P-A", "P-A", "1"},
                                                         {"bob", "P-B", "P-B", "1"},
                                                         {"bob", "P-A", "P-A", "0"},
                                                         {"carol", "P-C", "P-C", "1"}}));
}

}  // namespace
}  // namespace orvc
