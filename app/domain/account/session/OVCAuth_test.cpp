/*
 * Runs the account session through sign-up, sign-in, re-login, sign-out, resume and the account
 * operations, and checks what it tells its caller, posts, stores and sends. One fixture starts a
 * cloud server as its own program and drives the session against it, per server store; the other
 * gives the session a pool endpoint that answers nothing and sets the controller's state by hand.
 * Completions come back through the main queue, so the tests call the session, run the main loop
 * until a box has its result, and then read the session, the engine's store and the server's
 * request log. The login source, settings lookup and protected-data flag are shared by the whole
 * process, so set-up and tear-down put them in order.
 */
#include "app/domain/account/session/OVCAuth.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/account/federated/testing/HostedSignInClient.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Window.h"
#include "server/store/testing/StoreFixture.h"

namespace orv {
namespace {

using nlohmann::json;

// A result handed back by a completion, with the thread it came on.
struct Outcome {
    // Tells a result that came from the default values: a wait that times out returns an Outcome
    // with this false, and success false with it.
    bool arrived = false;
    bool success = false;
    // Read inside the completion, since the thread can no longer be told once the outcome has been
    // copied out.
    bool onMain = false;
    std::optional<fnd::Error> error;
};

// Holds one completion's result under a lock, because which thread the completion comes on is
// itself under test. The completion keeps a pointer to the box, so the box has to outlive the
// operation it was handed to.
class OutcomeBox {
public:
    OVCAuth::Completion completion() {
        return [this](bool success, const std::optional<fnd::Error>& error) {
            std::lock_guard lock(mutex_);
            ++calls_;
            // A second call overwrites the first result and the arrived mark stays set, so a later
            // wait on the same box returns at once. That is why each operation in the tests gets a
            // box of its own.
            outcome_ = {true, success, fnd::isMainThread(), error};
        };
    }
    // Runs the main queue while waiting, which the session's completions need in order to arrive;
    // blocking here instead would hold them back. A timeout is a non-fatal failure, and the
    // default Outcome returned then reads as a failure without an error.
    Outcome wait(double seconds = 60) {
        // The predicate takes the lock for each look and lets it go again. Holding it across the
        // loop would deadlock, as the completion run by that loop locks the same non-recursive
        // mutex.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return arrived(); }, seconds)) << "no completion";
        std::lock_guard lock(mutex_);
        return outcome_;
    }
    bool arrived() const {
        std::lock_guard lock(mutex_);
        return outcome_.arrived;
    }
    int calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    Outcome outcome_;
    int calls_ = 0;
};

// Adds the error's domain, code and text to a failed check; an outcome without an error gives "no
// error", so it can be called on a success too.
std::string describe(const Outcome& outcome) {
    return outcome.error ? outcome.error->domain + " " + std::to_string(outcome.error->code) + " " +
                               outcome.error->localizedDescription()
                         : std::string("no error");
}

// The sync-service switch as the engine sees it, remembering what it was told.
class RecordingSwitch : public CloudSyncServiceSwitching {
public:
    explicit RecordingSwitch(int64_t type) : type_(type) {}
    int64_t serviceType() const override {
        std::lock_guard lock(mutex_);
        return type_;
    }
    void setServiceType(int64_t type, std::function<void()> completion) override {
        {
            std::lock_guard lock(mutex_);
            type_ = type;
            // Counts every call, also one that sets the value already there, so a test can tell
            // "switched off once" from "switched off again".
            ++changes_;
        }
        // Called after the lock is released: a completion that reads serviceType() would otherwise
        // block on the mutex its own caller holds.
        if (completion) completion();
    }
    int changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    mutable std::mutex mutex_;
    int64_t type_;
    int changes_ = 0;
};

// Counts the session's notifications by name.
class NotificationCounter {
public:
    // Counts deliveries from construction on, so a test makes it right before the step it watches.
    // The session posts asynchronously, and a test that expects no notification has to drain the
    // queues before it reads a count.
    NotificationCounter() {
        for (const char* name : {OVCAuth::kAuthChangedNotification, OVCAuth::kIsLoggedInChangedNotification,
                                 OVCAuth::kNeedsReloginNotification}) {
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, [this](const fnd::Notification& n) {
                    std::lock_guard lock(mutex_);
                    ++counts_[n.name];
                }));
        }
    }
    // The observers hold a pointer to this object, so they have to be removed before it goes.
    ~NotificationCounter() {
        for (const auto& token : tokens_) fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
    int count(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto found = counts_.find(name);
        // A name that was not delivered has no entry in the map and counts as 0.
        return found == counts_.end() ? 0 : found->second;
    }
    // Forgets the counts but keeps the observers, so that one counter can serve several steps of a
    // test.
    void reset() {
        std::lock_guard lock(mutex_);
        counts_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<fnd::NotificationObserverToken> tokens_;
};

// The code oathtool gives for a base32 secret at `when` (seconds since 1970).
std::string totpCode(const std::string& secret, long long when) {
    const std::string command = "oathtool --totp -b " + secret + " -N @" + std::to_string(when) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64] = {};
    // Reads at most 63 of the 64 bytes, and 0 bytes without a pipe, so the string below is built
    // from what was really read.
    const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe) ::pclose(pipe);
    return std::string(buffer, n).substr(0, 6);
}

// The session over the cloud service orvane-cloud serves (run as its own program), on the store
// the parameter names, with the sync engine of a profile list in the sandbox holding its
// records; the test's switch stands for the sync-service switch.
class OVCAuthOnServerTest : public testing::SyncEngineTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The order matters: the server has to run before its addresses can be read, the settings
    // lookup has to be in place before the service is made from the default configuration, and the
    // session comes last because it is built from the service and the engine.
    void SetUp() override {
        std::vector<std::string> arguments;
        if (GetParam() == "postgresql") {
            if (orvc::testing::testPostgresUri().empty()) {
                // Returns from SetUp before the engine, the server and the session exist.
                // GoogleTest still calls TearDown after a skip, so TearDown has to cope with empty
                // members.
                GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
            }
            serverStore_ = std::make_unique<orvc::testing::BackendStore>("postgresql");
            ASSERT_TRUE(serverStore_->available());
            // With the "sqlite" parameter the list stays empty and the server starts on the store
            // it uses by default.
            arguments = {"--store", serverStore_->uri()};
        }
        SyncEngineTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before anything builds on the engine.
        if (HasFatalFailure()) return;
        fnd::ProtectedData::setAvailable(true);
        server_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        // Shared with the lookup below, which holds a copy of the pointer: the lookup is called
        // long after this function has returned.
        auto values = std::make_shared<std::map<std::string, std::string>>();
        for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID", "AWS_USER_POOL_APP_CLIENT_ID",
                                "AWS_ENDPOINT_URL", "AWS_S3_BUCKET", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
            (*values)[key] = server_->clientConfig(key);
        }
        aws::CloudServices::setSettingsLookup([values](const std::string& key) {
            const auto found = values->find(key);
            // A setting the server did not give reads as an empty string.
            return found == values->end() ? std::string() : found->second;
        });
        service_ = std::make_unique<OVOrvaneCloudService>(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
        // Starts on the cloud service, so that a change to none in the deleted-user test can be
        // seen.
        switch_ = std::make_shared<RecordingSwitch>(CloudSyncServiceSwitching::kServiceCloud);
        engine->setCloudSyncManager(switch_);
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = "device-1";
        parameters->deviceName = "Pat's laptop";
        parameters->deviceType = "Linux";
        engine->updateDeviceParameters(parameters);
        makeSession();
    }
    void TearDown() override {
        // Empty when SetUp skipped or failed before makeSession, in which case there is nothing to
        // detach.
        if (session_) {
            CloudAccountSession::setShared(nullptr);
            if (engine) engine->setOvcAuth(nullptr);
        }
        // Lets work already queued run while the session, the delegate and the service still
        // exist; they are released only afterwards, and the server last, since they may talk to it
        // until then.
        fnd::testing::settleQueues();
        session_.reset();
        delegate_.reset();
        service_.reset();
        aws::CloudServices::setSettingsLookup(nullptr);
        fnd::ProtectedData::setAvailable(true);
        SyncEngineTest::TearDown();
        server_.reset();
        serverStore_.reset();
    }
    // A session as the program makes it at launch: over the service's pool and credentials,
    // the interface client's delegate handing it deleted users.
    void makeSession() {
        // Replaces the session of the fixture, so a test can call makeSession again to act out a
        // new launch on the same data.
        session_ = OVCAuth::initWithCognitoIdentityUserPool(service_->userPool(), service_->credentialsProvider(),
                                                            service_.get());
        // The session reaches its user records through the sync manager and holds it weakly, so
        // the engine has to be set here and kept alive by the fixture.
        session_->setSyncManager(engine);
        engine->setOvcAuth(session_);
        // Made anew with each session, because it is constructed with the session it hands deleted
        // users to.
        delegate_ = std::make_shared<OVAPIClientDelegateImpl>(OVAppSessionSettings::create(), session_,
                                                              service_->credentialsProvider());
        service_->apiClient()->setDelegate(delegate_);
    }
    // A confirmed user of the pool made through the control endpoint; its "sub".
    std::string createUser(const std::string& email, const std::string& name, const std::string& password,
                           const std::string& authenticatorSecret = {}) {
        json body = {{"attributes", {{"email", email}, {"name", name}}}, {"password", password}};
        // Left out when empty, so that a user made without a secret signs in with the password
        // alone.
        if (!authenticatorSecret.empty()) body["authenticatorSecret"] = authenticatorSecret;
        const auto reply = server_->control("POST", "/identity/users", body.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body, nullptr, false).value("sub", "");
    }
    // Passes no start handler, so it suits only users without an authenticator. The box lives in
    // this frame, which the wait keeps open until the completion has come.
    Outcome signIn(const std::string& email, const std::string& password) {
        OutcomeBox box;
        session_->signInWithEmail(email, password, nullptr, box.completion());
        return box.wait();
    }
    // Ends the user's tokens on the server; the next renewal finds no flow running: state 2.
    void expireTokens(const std::string& email) {
        // Ending the tokens on the server changes nothing on the device by itself. Asking the pool
        // for the user's details makes it renew them, the renewal is refused, and the controller
        // goes to 2; the last wait lets that reach the session.
        ASSERT_EQ(server_->control("POST", "/identity/users/" + email + "/expire-tokens").status, 200);
        const auto details = service_->userPool()->currentUser()->getDetails();
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return details.isCompleted(); }, 30));
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->needsReLogIn(); }, 10));
    }
    // Asks the engine's store rather than the session, so that a check sees what was written and
    // also works after a sign-out, when session_->user() gives none. Null when no record has the
    // id.
    std::shared_ptr<OVCUser> storedUser(const std::optional<std::string>& id) {
        return engine->store()->fetchUserWithUserID(id, false);
    }

    // Declared before the server, so that the database outlives the program using it even where
    // the members go by plain destruction.
    std::unique_ptr<orvc::testing::BackendStore> serverStore_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::unique_ptr<OVOrvaneCloudService> service_;
    std::shared_ptr<RecordingSwitch> switch_;
    std::shared_ptr<OVCAuth> session_;
    std::shared_ptr<OVAPIClientDelegateImpl> delegate_;
};

// Sign-up, then sign-in through SRP and "/sync/signin": the record signed in under the
// server's user id, the pool's attributes in it, the notifications, every completion on the
// main thread; signing in again while signed in touches nothing.
TEST_P(OVCAuthOnServerTest, SignsUpThenSignsInAndStoresTheServersUser) {
    auto fresh = std::make_shared<OVCUser>();
    fresh->setName("Pat");
    // Mixed case on purpose: the sign-in below uses the lower-case form, and both have to name one
    // account.
    fresh->setEmail("Pat.Doe@Example.com");
    OutcomeBox signedUp;
    session_->signUpWithUser(fresh, "password-1", signedUp.completion());
    const Outcome up = signedUp.wait();
    ASSERT_TRUE(up.success) << describe(up);
    EXPECT_TRUE(up.onMain);
    // The sign-up writes the pool's id into the record the caller passed in; the same id is
    // compared again after the sign-in.
    ASSERT_TRUE(fresh->cognitoUserId());
    EXPECT_FALSE(session_->isCognitoLoggedIn()) << "a sign-up does not sign in";

    // Made after the sign-up, so the counts belong to the sign-in.
    NotificationCounter notes;
    const Outcome in = signIn("pat.doe@example.com", "password-1");
    ASSERT_TRUE(in.success) << describe(in);
    EXPECT_TRUE(in.onMain);
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_FALSE(session_->needsReLogIn());
    const auto user = session_->user();
    ASSERT_TRUE(user && user->userId());
    // The record's id is the identity id of the credentials, not the pool's id of the user, which
    // is kept apart in cognitoUserId.
    EXPECT_EQ(*user->userId(), service_->credentialsProvider()->identityId());
    EXPECT_EQ(user->cognitoUserId(), fresh->cognitoUserId());
    EXPECT_EQ(user->email(), "pat.doe@example.com") << "the address was sent lower-cased";
    EXPECT_EQ(user->name(), "Pat");
    EXPECT_TRUE(user->isLoggedIn());
    EXPECT_GT(user->loggedInDate(), 0);
    EXPECT_GE(user->localModificationDate(), 1);
    // Looks the record up anew, so that the signed-in flag is shown to be in the store and not
    // just on the object the session returned.
    const auto stored = storedUser(user->userId());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isLoggedIn());
    // The notification is posted later than the completion, so it gets up to five seconds; the
    // return value is not needed, as the count is checked below.
    fnd::testing::runMainUntil([&] { return notes.count(OVCAuth::kAuthChangedNotification) > 0; }, 5);
    // A completed sign-in posts this one exactly once, whatever its name suggests.
    EXPECT_EQ(notes.count(OVCAuth::kNeedsReloginNotification), 1);
    EXPECT_GE(notes.count(OVCAuth::kAuthChangedNotification), 1);
    // This one goes with state 2, which a plain sign-in does not pass through.
    EXPECT_EQ(notes.count(OVCAuth::kIsLoggedInChangedNotification), 0);

    // Marks the end of the server's request log; counts taken with this mark cover only what is
    // sent after it.
    const long long since = server_->requestLogEnd();
    notes.reset();
    // No such account exists. The call still succeeds because a signed-in session answers at once,
    // without looking at the address or the password.
    const Outcome again = signIn("someone@example.com", "whatever-1");
    EXPECT_TRUE(again.success);
    // The sum is 0 only if neither the root path, where the identity calls go, nor the cloud
    // service's sign-in was asked.
    EXPECT_EQ(server_->requestsTo("/", since) + server_->requestsTo("/api/sync/signin", since), 0);
    // Needed before checking that nothing was posted: a notification still in the queue would
    // otherwise go unseen.
    fnd::testing::settleQueues();
    EXPECT_EQ(notes.count(OVCAuth::kNeedsReloginNotification), 0);
    EXPECT_EQ(session_->userId(), user->userId());

    // A wrong password fails with the mapped error and leaves the pool signed out.
    OutcomeBox out;
    // The session has to be signed out first; while it is signed in, the wrong password would be
    // answered with success like the unknown account above.
    session_->signOut(out.completion());
    ASSERT_TRUE(out.wait().success);
    const Outcome wrong = signIn("pat.doe@example.com", "password-x");
    EXPECT_FALSE(wrong.success);
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->code, aws::CognitoIdentityUserPool::kErrorNotAuthorized) << describe(wrong);
    EXPECT_FALSE(session_->isLoggedIn());
    // The pool's flow waits for another password after a wrong one: the next sign-in answers it.
    const Outcome right = signIn("pat.doe@example.com", "password-1");
    EXPECT_TRUE(right.success) << describe(right);
    EXPECT_TRUE(session_->isLoggedIn());
}

// With an authenticator on, the start handler hears medium 0 and "Authenticator"; the code goes
// to signInWithMFACode, whose completion alone gets the result.
TEST_P(OVCAuthOnServerTest, TheAuthenticatorCodeCompletesTheSignInThroughItsOwnCall) {
    const std::string secret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";
    createUser("mia@example.com", "Mia", "password-1", secret);
    // Two boxes, as the password step and the code step each bring a completion of their own and
    // only the second is to be called.
    OutcomeBox first;
    OutcomeBox second;
    std::optional<OVCCodeDeliveryDetails> asked;
    session_->signInWithEmail("mia@example.com", "password-1",
                              [&](const OVCCodeDeliveryDetails& details) { asked = details; }, first.completion());
    // The code can't be sent before the start handler has run, because until then the pool has not
    // asked for one.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return asked.has_value(); }, 60));
    EXPECT_EQ(asked->deliveryMedium, 0);
    EXPECT_EQ(asked->destination, "Authenticator");
    // The code depends on the time, and the server is the one that checks it, so the server's
    // clock is used and not the device's.
    const long long now = json::parse(server_->control("GET", "/health").body)["time"].get<long long>();
    session_->signInWithMFACode(totpCode(secret, now), second.completion());
    const Outcome done = second.wait();
    ASSERT_TRUE(done.success) << describe(done);
    // A completion that is wrongly called may still be queued; draining the queues makes the check
    // that it did not arrive mean something.
    fnd::testing::settleQueues();
    EXPECT_FALSE(first.arrived()) << "the first call's completion is never called";
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_TRUE(session_->user()->isMFAEnabled());
}

// Ended tokens turn the state to 2 (re-login needed, still signed in); the same user's password
// brings back 1 and sends nothing to the cloud service; another account's password is refused
// with code 20 after a local sign-out.
TEST_P(OVCAuthOnServerTest, AnUpdatedSessionMustBeTheStoredUsers) {
    createUser("pat@example.com", "Pat", "password-1");
    createUser("bob@example.com", "Bob", "password-2");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    // Keeps the record from before the tokens end, to compare its ids after each update.
    const auto record = session_->user();
    ASSERT_TRUE(record);
    NotificationCounter notes;
    expireTokens("pat@example.com");
    // State 2 still counts as signed in, so an app can go on showing the account while it asks for
    // the password.
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_TRUE(session_->needsReLogIn());
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return notes.count(OVCAuth::kIsLoggedInChangedNotification) == 1; }, 5));
    EXPECT_EQ(notes.count(OVCAuth::kAuthChangedNotification), 0);

    // Taken after the tokens have ended, so the count below covers the update alone.
    const long long since = server_->requestLogEnd();
    OutcomeBox same;
    session_->updateSessionWithEmail("pat@example.com", "password-1", nullptr, same.completion());
    const Outcome updated = same.wait();
    ASSERT_TRUE(updated.success) << describe(updated);
    EXPECT_EQ(session_->authenticationState(), 1u);
    EXPECT_FALSE(session_->needsReLogIn());
    // The cloud service already knows this user and device; an update renews the pool's tokens and
    // leaves its sign-in call out.
    EXPECT_EQ(server_->requestsTo("/api/sync/signin", since), 0);
    EXPECT_EQ(session_->user()->userId(), record->userId());

    // The update above went back to state 1, so the tokens are ended once more to reach 2 for the
    // other account.
    expireTokens("pat@example.com");
    OutcomeBox other;
    // Bob's password is right. What is refused is that his account is not the one in the stored
    // record.
    session_->updateSessionWithEmail("bob@example.com", "password-2", nullptr, other.completion());
    const Outcome refused = other.wait();
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, aws::CognitoIdentityUserPool::kErrorNotAuthorized) << describe(refused);
    // State 3 is signed out: the refused update does not leave the session waiting in 2, since it
    // would be holding another user's tokens.
    EXPECT_EQ(session_->authenticationState(), 3u);
    EXPECT_FALSE(session_->isLoggedIn());
    // Looked up by the id saved earlier, because the session is signed out now.
    const auto after = storedUser(record->userId());
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->isLoggedIn()) << "pat's record is signed out, not paired with bob's tokens";
    EXPECT_EQ(after->cognitoUserId(), record->cognitoUserId());
}

// The server refusing the sign-out keeps the device signed in; the next one signs out.
TEST_P(OVCAuthOnServerTest, AFailedServerSignOutKeepsTheDeviceSignedIn) {
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    // Armed for one request, so the first sign-out meets the error and the second gets through to
    // the server.
    ASSERT_TRUE(server_->armFault(R"({"action":"api-error","match":{"path":"/api/sync/signout"},
        "errorType":"Base/InternalError","times":1})"));
    OutcomeBox failing;
    session_->signOut(failing.completion());
    const Outcome kept = failing.wait();
    EXPECT_FALSE(kept.success);
    EXPECT_TRUE(kept.error);
    // The server is told first and the device follows only on success; otherwise the server would
    // keep a device that has already forgotten its user.
    EXPECT_TRUE(session_->isLoggedIn());

    OutcomeBox passing;
    session_->signOut(passing.completion());
    ASSERT_TRUE(passing.wait().success);
    EXPECT_FALSE(session_->isLoggedIn());
    EXPECT_EQ(session_->authenticationState(), 3u);
    // The last signed-in record is what user() falls back to when the id is empty, so a record
    // left marked would bring the user back.
    ASSERT_TRUE(engine->store()->fetchLastUser() == nullptr) << "no record stays signed in";

    OutcomeBox twice;
    session_->signOut(twice.completion());
    const Outcome already = twice.wait();
    // A caller can't take a missing error for success here: both values have to be looked at.
    EXPECT_FALSE(already.success);
    EXPECT_FALSE(already.error) << "signed out already: a failure without an error";
}

// A user deleted through the control endpoint: the resume's credentials meet the identity
// pool's ResourceNotFound, the device signs out and the cloud service is switched off.
TEST_P(OVCAuthOnServerTest, ADeletedUserIsSignedOutAndTheServiceSwitchedOff) {
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    // Saved now, since the resume is expected to sign the session out and the record has to be
    // found afterwards.
    const auto id = session_->userId();
    // Deletes the user behind the session's back; the session still holds its tokens and counts as
    // signed in until it next asks for credentials.
    ASSERT_EQ(server_->control("DELETE", "/identity/users/pat@example.com").status, 200);

    OutcomeBox resumed;
    session_->resumeSessionWithCompletionHandler(resumed.completion());
    const Outcome outcome = resumed.wait();
    // Success or failure of the resume is left open here; what counts is that the completion comes
    // on the main thread and the state after it.
    EXPECT_TRUE(outcome.onMain);
    EXPECT_FALSE(session_->isLoggedIn());
    EXPECT_EQ(session_->authenticationState(), 3u);
    EXPECT_EQ(switch_->serviceType(), CloudSyncServiceSwitching::kServiceNone);
    // Exactly one change: the deletion can be noticed by more than one call, and the service must
    // not be switched off again for each.
    EXPECT_EQ(switch_->changes(), 1);
    const auto record = storedUser(id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->isLoggedIn());
}

// The user's own deletion of its cloud account ("/sync/dsr" "Delete"): the pool's user goes with
// it, so signing in again with the same password answers the pool's UserNotFound (34).
TEST_P(OVCAuthOnServerTest, AUsersOwnAccountDeletionEndsItsSignIns) {
    // A request with just what the call needs: method, path, the action parameter, and the plain
    // response class, as only the status is read.
    class AccountDeletionRequest : public OVAPIRequest {
    public:
        std::string method() const override { return "POST"; }
        std::string resourcePath() const override { return "/sync/dsr"; }
        fnd::Value::Dictionary parameters() const override { return {{"Action", fnd::Value("Delete")}}; }
        OVAPIResponseClass responseClass() const override { return responseClassOf<OVAPIResponse>(); }
    };
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    // Shared because the handler is stored in a copyable function object, and a promise can't be
    // copied.
    auto replied = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
    auto reply = replied->get_future();
    service_->apiClient()->sendRequest(std::make_shared<AccountDeletionRequest>(),
                                       [replied](const auto& response) { replied->set_value(response); });
    // Blocks the main thread without running its queue, so the reply has to be handled on another
    // thread, unlike the session's own completions.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto deleted = reply.get();
    // The reply has to be there, not marked failed, and carry status 0 before the deletion counts
    // as done.
    ASSERT_TRUE(deleted && !deleted->isFailed() && deleted->status() == 0);

    OutcomeBox signedOut;
    // Signs out on the device alone: the account is gone on the server, and the next sign-in needs
    // a session that is not signed in.
    session_->localSignOut(signedOut.completion());
    (void)signedOut.wait();
    const Outcome again = signIn("pat@example.com", "password-1");
    EXPECT_FALSE(again.success);
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code, aws::CognitoIdentityUserPool::kErrorUserNotFound);
}

// The device limit at "/sync/signin": new credentials are fetched before the error (-2 with the
// limit) reaches the caller.
TEST_P(OVCAuthOnServerTest, TheDeviceLimitRenewsTheCredentialsBeforeTheError) {
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    // Armed after the first sign-in, so it meets the second call to the path, made by
    // completeSigninWithUser below; one use is enough.
    ASSERT_TRUE(server_->armFault(R"({"action":"api-error","match":{"path":"/api/sync/signin"},
        "errorType":"Auth/LimitDevicesPerUser","fields":{"DevicesLimit":2},"times":1})"));
    const long long since = server_->requestLogEnd();
    // Stays at -1 if the completion is not called, which the last check would report as well.
    int identityCallsAtCompletion = -1;
    OutcomeBox box;
    auto completion = box.completion();
    session_->completeSigninWithUser(session_->user(), [&, completion](bool ok, const std::optional<fnd::Error>& e) {
        // Counted inside the completion. Counting after the wait would also take in requests sent
        // later and could not show that the credentials came before the error.
        identityCallsAtCompletion = server_->requestsTo("/", since);
        completion(ok, e);
    });
    const Outcome limited = box.wait();
    EXPECT_FALSE(limited.success);
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->code, -2) << describe(limited);
    // The limit travels in the error's userInfo, so that the caller can tell the user how many
    // devices are allowed.
    EXPECT_EQ(limited.error->userInfo.count("DevicesLimit"), 1u);
    EXPECT_GE(identityCallsAtCompletion, 1) << "the credentials were asked for again first";
}

// Launch: without protected data the resume waits for the platform's notice, then runs once;
// a second launch call does nothing.
TEST_P(OVCAuthOnServerTest, TheResumeWaitsForProtectedDataAndRunsOnce) {
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    const auto id = session_->userId();
    auto record = storedUser(id);
    // A date of 0 stands for a missing one; it is written to the store so that the next session
    // finds a signed-in record without a date.
    record->setLoggedInDate(0);
    engine->store()->insertOrUpdateUser(record);

    // The program starts again on the same data folder, before protected data is there.
    session_.reset();
    fnd::testing::settleQueues();
    fnd::ProtectedData::setAvailable(false);
    // A new service brings a new user pool and credentials provider, so the resumed session has to
    // come from what was kept on disk and not from objects of the earlier run.
    service_ = std::make_unique<OVOrvaneCloudService>(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
    makeSession();
    // Returns false and leaves the session uninitialized; the resume is put off until protected
    // data can be read.
    EXPECT_FALSE(session_->interceptApplicationDidFinishLaunching());
    EXPECT_FALSE(session_->isInitialized());
    EXPECT_FALSE(session_->isLoggedIn());

    const double before = fnd::Date::now().timeIntervalSince1970();
    // Turning the flag on sends the notice the session waits for; no launch call is made in
    // between.
    fnd::ProtectedData::setAvailable(true);
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->isInitialized(); }, 10));
    // This flag starts out true in a new session, so it tells something only after isInitialized
    // has turned true; waiting for it first would pass at once.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->isResumeSessionCompletionHandlerCalled(); }, 30));
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_EQ(session_->userId(), id);
    ASSERT_TRUE(storedUser(id));
    // One second of slack covers rounding between the two clock readings.
    EXPECT_GE(storedUser(id)->loggedInDate(), before - 1) << "a missing sign-in date is set at resume";

    const long long since = server_->requestLogEnd();
    // True now, as the session is initialized; the request count below shows that the call started
    // no second resume.
    EXPECT_TRUE(session_->interceptApplicationDidFinishLaunching());
    fnd::testing::settleQueues();
    EXPECT_EQ(server_->requestsTo("/", since), 0) << "the resume runs once";
}

// Account operations against the pool: the changed name alone is sent, the e-mail verified
// mark is stored before the completion, two-factor off clears the settings, and the server
// tells a taken address with the registration message.
TEST_P(OVCAuthOnServerTest, AccountOperationsSendWhatChangedAndStoreWhatTheyLearn) {
    createUser("pat@example.com", "Pat", "password-1");
    ASSERT_TRUE(signIn("pat@example.com", "password-1").success);
    auto changed = storedUser(session_->userId());
    ASSERT_TRUE(changed);
    // Changes one field of a record read from the store, so the rest matches what the pool already
    // has.
    changed->setName("Patricia");
    std::optional<std::vector<OVCCodeDeliveryDetails>> list;
    bool updated = false;
    session_->updateUser(changed, [&](const std::optional<std::vector<OVCCodeDeliveryDetails>>& l,
                                      const std::optional<fnd::Error>&) {
        list = l;
        updated = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return updated; }, 30));
    // A present but empty list means success with no code sent, as a name needs no verifying; no
    // list at all would be a failure.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
    ASSERT_TRUE(storedUser(session_->userId()));
    EXPECT_EQ(storedUser(session_->userId())->name(), "Patricia");
    auto& pool = *service_->userPool();
    // Asks the pool itself, because a matching name in the store could come from the local write
    // alone.
    const auto details = pool.currentUser()->getDetails();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return details.isCompleted(); }, 30));
    ASSERT_TRUE(details.result()) << (details.error() ? details.error()->localizedDescription() : "cancelled");
    // Stays empty if the pool returns no such attribute, and then the comparison fails with a
    // readable value.
    std::string poolName;
    const auto got = *details.result();
    for (const auto& attribute : got.userAttributes) {
        if (attribute.name == "name") poolName = attribute.value;
    }
    EXPECT_EQ(poolName, "Patricia");

    OutcomeBox mfaOff;
    session_->setMFAEnabled(false, mfaOff.completion());
    const Outcome off = mfaOff.wait();
    ASSERT_TRUE(off.success) << describe(off);
    ASSERT_TRUE(storedUser(session_->userId()));
    EXPECT_FALSE(storedUser(session_->userId())->isMFAEnabled());

    OutcomeBox free;
    // Success means the address is free to register, not that an account with it exists.
    session_->validateEmailOnServer("nobody@example.com", free.completion());
    EXPECT_TRUE(free.wait().success);
    OutcomeBox taken;
    session_->validateEmailOnServer("pat@example.com", taken.completion());
    const Outcome refused = taken.wait();
    EXPECT_FALSE(refused.success);
    ASSERT_TRUE(refused.error);
    // Checks that the message names the address, not its full wording, which may change with the
    // text or language.
    EXPECT_NE(refused.error->localizedDescription().find("pat@example.com"), std::string::npos)
        << describe(refused);
}

// Waits for a delivery completion on the main queue.
struct DeliveryBox {
    // No lock here, unlike OutcomeBox: the delivery completions come on the main queue, which is
    // the thread that runs the loop and reads the fields.
    std::optional<OVCCodeDeliveryDetails> details;
    std::optional<fnd::Error> error;
    bool arrived = false;
    OVCAuth::DeliveryCompletion completion() {
        return [this](const std::optional<OVCCodeDeliveryDetails>& d, const std::optional<fnd::Error>& e) {
            details = d;
            error = e;
            arrived = true;
        };
    }
    // Gives false after 30 seconds without a completion, so that the test can stop before reading
    // details that did not come.
    bool wait() { return fnd::testing::runMainUntil([&] { return arrived; }, 30); }
};

// The operations that go by a code the user is sent: a forgotten password reset by the e-mailed
// code (a wrong code refused, the old password refused after), a changed password (the next
// sign-in takes only the new one), the e-mail
// and phone-number verifications marking the stored record, and an authenticator paired by its
// secret's code turning two-factor sign-in on.
TEST_P(OVCAuthOnServerTest, CodesTheUserIsSentResetVerifyAndPair) {
    createUser("noa@example.com", "Noa", "password-1");

    DeliveryBox forgot;
    session_->requestForgotPasswordForUserEmail("noa@example.com", forgot.completion());
    ASSERT_TRUE(forgot.wait());
    ASSERT_TRUE(forgot.details) << (forgot.error ? forgot.error->localizedDescription() : "no details");
    EXPECT_EQ(forgot.details->deliveryMedium, 2);
    // Read after the completion, when the server has sent the code; the test server keeps the last
    // code per destination.
    const std::string resetCode = server_->lastCodeSentTo("noa@example.com");
    ASSERT_FALSE(resetCode.empty());
    OutcomeBox wrongReset;
    // Picks a code that is sure to be wrong: "000000", or "111111" in the one case where the real
    // code is "000000".
    session_->confirmForgotPasswordForUserEmail("noa@example.com", resetCode == "000000" ? "111111" : "000000",
                                                "password-2", wrongReset.completion());
    EXPECT_FALSE(wrongReset.wait().success);
    OutcomeBox reset;
    // Uses the code from before the refused attempt: one wrong try does not use it up.
    session_->confirmForgotPasswordForUserEmail("noa@example.com", resetCode, "password-2", reset.completion());
    const Outcome resetDone = reset.wait();
    ASSERT_TRUE(resetDone.success) << describe(resetDone);
    // Both halves are needed: the old password has to be refused and the new one accepted, or the
    // reset could have changed nothing.
    EXPECT_FALSE(signIn("noa@example.com", "password-1").success);
    ASSERT_TRUE(signIn("noa@example.com", "password-2").success);

    OutcomeBox changed;
    session_->changePassword("password-2", "password-3", changed.completion());
    const Outcome changeDone = changed.wait();
    ASSERT_TRUE(changeDone.success) << describe(changeDone);
    // The change ends the user's sessions on the server: the device signs in again with it.
    OutcomeBox local;
    session_->localSignOut(local.completion());
    ASSERT_TRUE(local.wait().success);
    EXPECT_FALSE(signIn("noa@example.com", "password-2").success);
    ASSERT_TRUE(signIn("noa@example.com", "password-3").success);

    DeliveryBox emailCode;
    session_->requestEmailVerificationCode(emailCode.completion());
    ASSERT_TRUE(emailCode.wait());
    ASSERT_TRUE(emailCode.details) << (emailCode.error ? emailCode.error->localizedDescription() : "no details");
    OutcomeBox emailVerified;
    // The same address was sent the reset code earlier. Reading the last code after the new
    // delivery makes sure it is the verification code.
    session_->verifyEmailCode(server_->lastCodeSentTo("noa@example.com"), emailVerified.completion());
    const Outcome emailDone = emailVerified.wait();
    ASSERT_TRUE(emailDone.success) << describe(emailDone);
    ASSERT_TRUE(storedUser(session_->userId()));
    EXPECT_TRUE(storedUser(session_->userId())->isEmailVerified());

    std::optional<std::vector<OVCCodeDeliveryDetails>> phoneList;
    bool phoneSet = false;
    session_->updateUserAttributes({{"phone_number", "+15550100"}},
                                   [&](const std::optional<std::vector<OVCCodeDeliveryDetails>>& list,
                                       const std::optional<fnd::Error>&) {
                                       phoneList = list;
                                       phoneSet = true;
                                   });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return phoneSet; }, 30));
    // A new number is sent its code at once, and the list says where it went.
    ASSERT_TRUE(phoneList);
    // One changed attribute that needs verifying gives one entry; compare the changed name, which
    // gives an empty list.
    ASSERT_EQ(phoneList->size(), 1u);
    EXPECT_EQ(phoneList->front().deliveryMedium, 1);
    EXPECT_EQ(phoneList->front().attributeName, "phone_number");
    DeliveryBox phoneCode;
    session_->requestPhoneNumberVerificationCode(phoneCode.completion());
    ASSERT_TRUE(phoneCode.wait());
    ASSERT_TRUE(phoneCode.details) << (phoneCode.error ? phoneCode.error->localizedDescription() : "no details");
    EXPECT_EQ(phoneCode.details->deliveryMedium, 1);
    // Setting the number already sent a code and the request above sent another, so the code is
    // read only now.
    const std::string smsCode = server_->lastCodeSentTo("+15550100");
    ASSERT_FALSE(smsCode.empty());
    OutcomeBox wrongPhone;
    session_->verifyPhoneNumberCode(smsCode == "000000" ? "111111" : "000000", wrongPhone.completion());
    EXPECT_FALSE(wrongPhone.wait().success);
    // A refused code must leave the stored mark alone; it is turned on only by the accepted code
    // below.
    EXPECT_FALSE(storedUser(session_->userId())->isPhoneNumberVerified());
    OutcomeBox phoneVerified;
    session_->verifyPhoneNumberCode(smsCode, phoneVerified.completion());
    const Outcome phoneDone = phoneVerified.wait();
    ASSERT_TRUE(phoneDone.success) << describe(phoneDone);
    EXPECT_TRUE(storedUser(session_->userId())->isPhoneNumberVerified());

    bool associated = false;
    std::optional<std::string> secret;
    std::optional<std::string> link;
    session_->mfaAssociateSoftwareToken([&](bool ok, const std::optional<fnd::Error>&, const std::optional<std::string>& s,
                                            const std::optional<std::string>& l) {
        if (ok) {
            // Copied only on success, so a failure leaves both empty and the assertions below stop
            // the test.
            secret = s;
            link = l;
        }
        associated = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return associated; }, 30));
    ASSERT_TRUE(secret && !secret->empty());
    ASSERT_TRUE(link);
    // The "@" of the address becomes "%40", while the secret goes in unchanged because its base32
    // letters and digits need no encoding.
    EXPECT_EQ(*link, "otpauth://totp/Orvane:noa%40example.com?secret=" + *secret + "&issuer=Orvane");
    const long long now = json::parse(server_->control("GET", "/health").body)["time"].get<long long>();
    OutcomeBox paired;
    session_->mfaVerifySoftwareToken(totpCode(*secret, now), paired.completion());
    const Outcome pairDone = paired.wait();
    ASSERT_TRUE(pairDone.success) << describe(pairDone);
    OutcomeBox on;
    // Comes after the pairing: turning two-factor sign-in on is of use only once the pool has
    // accepted a code from the authenticator.
    session_->setMFAEnabled(true, on.completion());
    ASSERT_TRUE(on.wait().success);
    EXPECT_TRUE(storedUser(session_->userId())->isMFAEnabled());

    // The next sign-in asks for the authenticator's code, with the changed password.
    OutcomeBox signedOut;
    // A full sign-out is needed here, since a signed-in session would answer the next sign-in at
    // once and no code would be asked for.
    session_->signOut(signedOut.completion());
    ASSERT_TRUE(signedOut.wait().success);
    std::optional<OVCCodeDeliveryDetails> asked;
    OutcomeBox again;
    session_->signInWithEmail("noa@example.com", "password-3",
                              [&](const OVCCodeDeliveryDetails& details) { asked = details; }, again.completion());
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return asked.has_value(); }, 60));
    // Ends at the request for the code; answering it is covered by the authenticator test above.
    EXPECT_EQ(asked->destination, "Authenticator");
}

// Every server test runs once for each store, so the session has to behave alike on both; the
// second run skips when no database is configured.
INSTANTIATE_TEST_SUITE_P(Stores, OVCAuthOnServerTest, ::testing::Values("sqlite", "postgresql"));

// The session without a server: the pool's endpoint refuses every connection, so only what the
// session derives is seen.
class OVCAuthStateTest : public testing::SyncEngineTest {
protected:
    void SetUp() override {
        SyncEngineTest::SetUp();
        if (HasFatalFailure()) return;
        fnd::ProtectedData::setAvailable(true);
        const aws::ServiceEndpoint nowhere{"https://127.0.0.1:9", ""};
        // Opens the default keychain's file, so that the pool works on the same storage the
        // program would use in this sandbox.
        const fnd::Keychain keychain(fnd::Keychain::defaultKeychain().filePath());
        pool_ = std::make_shared<aws::CognitoIdentityUserPool>(
            aws::RegionType::Local1, aws::CognitoIdentityUserPoolConfiguration{"client", "", "local-1_pool"}, nowhere,
            keychain);
        // No credentials provider and no service are given: these tests set the state by hand and
        // do not sign in through the network.
        session_ = OVCAuth::initWithCognitoIdentityUserPool(pool_, nullptr);
        session_->setSyncManager(engine);
    }
    void TearDown() override {
        // Goes before the base tear-down, which takes the engine the session works with.
        session_.reset();
        SyncEngineTest::TearDown();
    }
    // Writes straight to the store, so that a test can pair any record with any controller state,
    // also pairs a real sign-in would not produce.
    void storeUser(const std::string& id, bool loggedIn, const std::string& email = "pat@example.com") {
        auto user = std::make_shared<OVCUser>();
        user->setUserId(id);
        user->setEmail(email);
        user->setLoggedIn(loggedIn);
        engine->store()->insertOrUpdateUser(user);
    }
    // The controller's state as its own changes set it (the session hears every change).
    void setState(unsigned state, const std::string& id) {
        // Each case starts from signed out, so nothing of the case before is left. State 1 is then
        // reached by authorizing the id, and 2 is set on top of 1, so it keeps that id: for 2 the
        // controller passes through 3, 1 and 2.
        auto& controller = *session_->authenticationController();
        controller.signOut();
        if (state == 3) return;
        controller.authorizeUser(id);
        if (state == 2) controller.setAuthenticationState(state);
    }

    std::shared_ptr<aws::CognitoIdentityUserPool> pool_;
    std::shared_ptr<OVCAuth> session_;
};

// The controller's state and the record's flag give isLoggedIn and needsReLogIn.
TEST_F(OVCAuthStateTest, TheStateTableDerivesSignedInAndReLogin) {
    struct Case {
        unsigned state;
        std::optional<bool> recordLoggedIn;  // none: no record stored
        bool isLoggedIn;
        bool needsReLogIn;
    };
    // Signed in takes both a state of 1 or 2 and a record marked so; re-login depends on the state
    // alone. {2, false} therefore gives not signed in but re-login needed, and {3, true} gives
    // neither, whatever the record says.
    const std::vector<Case> cases = {
        {3, std::nullopt, false, false}, {3, false, false, false}, {3, true, false, false},
        {1, false, false, false},        {1, true, true, false},   {2, true, true, true},
        {2, false, false, true},         {1, std::nullopt, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case keeps records apart. The last case has no record under its own
        // id, and the signed-in ones stored by earlier cases must not stand in for it.
        const std::string id = "local-1:user-" + std::to_string(++n);
        if (c.recordLoggedIn) storeUser(id, *c.recordLoggedIn);
        setState(c.state, id);
        EXPECT_EQ(session_->isLoggedIn(), c.isLoggedIn) << "case " << n;
        EXPECT_EQ(session_->needsReLogIn(), c.needsReLogIn) << "case " << n;
        // The third case has a record marked as signed in, and still no user may be given while
        // the pool is signed out.
        if (c.state == 3) {
            EXPECT_FALSE(session_->user()) << "case " << n;
        }
    }
}

// State 2 posts "OVCIsLoggedInChangedNotification"; 1 and 3 post "OVCAuthChangedNotification".
TEST_F(OVCAuthStateTest, EachStateChangePostsItsNotificationOnTheMainQueue) {
    NotificationCounter notes;
    auto& controller = *session_->authenticationController();
    controller.authorizeUser("local-1:a");
    controller.setAuthenticationState(2);
    // Both changes have been made by now, yet nothing has been delivered, so an observer can't run
    // in the middle of a change.
    EXPECT_EQ(notes.count(OVCAuth::kAuthChangedNotification), 0) << "posted later, not within the change";
    fnd::testing::settleQueues();
    // The two changes gave one notification each: going to 1 posts this one, going to 2 the other.
    EXPECT_EQ(notes.count(OVCAuth::kAuthChangedNotification), 1);
    EXPECT_EQ(notes.count(OVCAuth::kIsLoggedInChangedNotification), 1);
    controller.signOut();
    fnd::testing::settleQueues();
    // Signing out adds one to this count and leaves the other at 1.
    EXPECT_EQ(notes.count(OVCAuth::kAuthChangedNotification), 2);
    EXPECT_EQ(notes.count(OVCAuth::kIsLoggedInChangedNotification), 1);
}

// `user` with an empty id falls back to the last signed-in record, else a new unsaved one.
TEST_F(OVCAuthStateTest, TheCurrentUserFallsBackToTheLastSignedInRecord) {
    // Authorized but without an id, which is the case in which user() can't look a record up
    // directly.
    setState(1, "");
    const auto fresh = session_->user();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->isLoggedIn());
    EXPECT_EQ(fresh->phoneNumber(), OVCUser::kEmptyPhoneNumber);
    EXPECT_TRUE(engine->store()->fetchAllUsers().empty()) << "the new record is not saved";
    storeUser("local-1:last", true, "last@example.com");
    // The same call now finds the stored record: the fallback is looked up again and the unsaved
    // user from before is not kept.
    const auto last = session_->user();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->userId(), "local-1:last");
}

// The authenticator link percent-encodes the account's e-mail (RFC 3986), so that no character
// of an address cuts the secret off; an empty secret gives none.
TEST_F(OVCAuthStateTest, TheAuthenticatorLinkEncodesTheAccountName) {
    struct Case {
        std::string email;
        std::string label;
    };
    // Each address would break the link in its own way if left as it is: "#" starts a fragment,
    // "?" and "&" divide the query, "/" divides the path. Letters outside ASCII are encoded byte
    // by byte in UTF-8, so "Ü" gives "%C3%9C", and a space gives "%20", not "+". In the last case
    // just the "@" changes, as ".", "-", "_" and "~" are unreserved.
    const std::vector<Case> cases = {
        {"pat@example.com", "pat%40example.com"},
        {"a#b@example.com", "a%23b%40example.com"},
        {"a?secret=x&y@example.com", "a%3Fsecret%3Dx%26y%40example.com"},
        {"a/b c@example.com", "a%2Fb%20c%40example.com"},
        {"Ünï@example.com", "%C3%9Cn%C3%AF%40example.com"},
        {"a.b-c_d~e@example.com", "a.b-c_d~e%40example.com"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "local-1:link-" + std::to_string(++n);
        storeUser(id, true, c.email);
        setState(1, id);
        EXPECT_EQ(session_->proсessAuthenticationAppCodeBeforeCreateQR("JBSWY3DP"),
                  "otpauth://totp/Orvane:" + c.label + "?secret=JBSWY3DP&issuer=Orvane")
            << c.email;
    }
    EXPECT_FALSE(session_->proсessAuthenticationAppCodeBeforeCreateQR(""));
}

// Errors that mean the user is gone sign out locally; the switch goes off only from the cloud
// service; any other error is answered mapped and changes nothing.
TEST_F(OVCAuthStateTest, OnlyTheTwoDeletedUserErrorsSignOut) {
    struct Case {
        std::string domain;
        int64_t code;
        int64_t service;
        bool signsOut;
        int64_t serviceAfter;
    };
    const std::string pool = aws::CognitoIdentityUserPool::kErrorDomain;
    const std::string identity = aws::CognitoCredentialsProvider::kErrorDomain;
    // The code counts only together with its domain: 34 means a deleted user from the pool and 10
    // from the identity service, and swapped they mean nothing of the kind. The third case signs
    // out but leaves service 1 as it is, because only the cloud service (2) is switched off (0).
    const std::vector<Case> cases = {
        {pool, 34, 2, true, 0},      {identity, 10, 2, true, 0}, {identity, 10, 1, true, 1},
        {pool, 10, 2, false, 2},     {identity, 34, 2, false, 2}, {pool, 20, 2, false, 2},
        {"NSURLErrorDomain", 34, 2, false, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "local-1:gone-" + std::to_string(++n);
        storeUser(id, true);
        setState(1, id);
        // A new switch for each case, as an earlier case may have turned the last one to 0.
        auto switching = std::make_shared<RecordingSwitch>(c.service);
        engine->setCloudSyncManager(switching);
        OutcomeBox box;
        session_->handleUserDeletedError(fnd::Error(c.domain, c.code), box.completion());
        const Outcome outcome = box.wait(10);
        EXPECT_TRUE(outcome.onMain) << "case " << n;
        // One flag decides both the controller's state and the stored record: they are signed out
        // together or both left alone.
        EXPECT_EQ(session_->isCognitoLoggedIn(), !c.signsOut) << "case " << n;
        EXPECT_EQ(engine->store()->fetchUserWithUserID(id, false)->isLoggedIn(), !c.signsOut) << "case " << n;
        EXPECT_EQ(switching->serviceType(), c.serviceAfter) << "case " << n;
        if (!c.signsOut) {
            EXPECT_FALSE(outcome.success) << "case " << n;
            ASSERT_TRUE(outcome.error) << "case " << n;
            // Mapping may change how the error reads, but the code the caller gets is the one that
            // went in.
            EXPECT_EQ(outcome.error->code, c.code) << "case " << n;
        }
    }
}

// An Apple session: the federated client holds its tokens, and the cloud service's credentials
// speak for it from the sign-in on, so "/sync/signin" takes the user; signing out puts the user
// pool back as the source of the logins.
TEST_P(OVCAuthOnServerTest, AnAppleSessionSignsInToTheCloudServiceAndOutAgain) {
    fnd::testing::TemporaryFolder folder;
    testing::HostedSignInClient hosted(*server_, folder.path());
    ASSERT_TRUE(hosted.client->isConfigured());
    // The approval is lined up before the sign-in starts, so the hosted page is answered without a
    // person at the window.
    ASSERT_TRUE(hosted.approve("SignInWithApple", "001234.apple", "robin@example.com"));
    auto window = ui::create<ui::Window>();
    window->makeKeyAndVisible();

    OutcomeBox signedIn;
    session_->signInWithApple(signedIn.completion());
    // Waits longer than the usual 60 seconds, as this sign-in goes through the hosted page as
    // well.
    const Outcome in = signedIn.wait(90);
    EXPECT_TRUE(in.success) << describe(in);
    EXPECT_TRUE(in.onMain);
    EXPECT_TRUE(session_->isLoggedIn());
    ASSERT_TRUE(session_->user());
    EXPECT_EQ(session_->user()->authenticationType(), "apple_account");
    EXPECT_EQ(session_->user()->email(), "robin@example.com");
    // The source is held for the whole process, not by the session. While it is set, the
    // credentials speak for the federated user instead of the user pool.
    EXPECT_TRUE(OVIdentityProviderManager::loginSource());
    const auto userId = session_->userId();
    ASSERT_TRUE(userId);

    // The next launch: a new session, no source yet; resuming takes the user up again, and
    // the cloud service still takes its calls.
    OVIdentityProviderManager::setLoginSource(nullptr);
    // Drops what the process still knows of the old session, so that the new one starts as after a
    // restart.
    CloudAccountSession::setShared(nullptr);
    engine->setOvcAuth(nullptr);
    makeSession();
    // The user pool has no session for an Apple user, so a new session starts signed out until the
    // resume asks the federated client.
    EXPECT_FALSE(session_->isLoggedIn());
    OutcomeBox resumed;
    session_->resumeSessionWithCompletionHandler(resumed.completion());
    EXPECT_TRUE(resumed.wait().success);
    EXPECT_TRUE(session_->isLoggedIn());
    // The same id as before the restart shows that the stored user was taken up, not a new one
    // made.
    EXPECT_EQ(session_->userId(), userId);
    EXPECT_TRUE(OVIdentityProviderManager::loginSource());

    OutcomeBox signedOut;
    session_->signOut(signedOut.completion());
    const Outcome out = signedOut.wait();
    EXPECT_TRUE(out.success) << describe(out);
    EXPECT_FALSE(session_->isLoggedIn());
    // A source left behind would let the next user's credentials be asked for in the name of the
    // Apple user who signed out.
    EXPECT_FALSE(OVIdentityProviderManager::loginSource());
}

}  // namespace
}  // namespace orv
