/*
 * Starts a server process for each test and wires a cloud service, an account session and the
 * authentication service to it in SetUp, to be taken apart again in TearDown. The calls under test
 * answer through handlers; the helpers turn these into return values by running the main loop
 * until the answer arrives or a time limit passes. Control requests to the server create users,
 * read its time and move its clock. The sign-in helpers cover the password step, the code step
 * made from a shared secret, and the recovery key that can be asked for after both.
 */
#pragma once

// Test support: the newer sign-in screens and their authentication service over a real
// account session against orvane-cloud (run as its own program), on the store the test's
// parameter names ("sqlite" or "postgresql"), with a cloud service made for that server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/store/testing/StoreFixture.h"

namespace orv::testing {

using nlohmann::json;

// The results a sign-in handler was given, in order.
class ResultBox {
public:
    // The handler keeps a bare pointer to this box, so the box must outlive the calls made to it.
    // The lock allows a result to arrive on another thread than the waiting one.
    OVAAuthenticationService::SignInHandler handler() {
        return [this](const std::shared_ptr<OVASignInResult>& result) {
            std::lock_guard lock(mutex_);
            results_.push_back(result);
        };
    }
    // The next result not yet taken.
    std::shared_ptr<OVASignInResult> next(double seconds = 60) {
        // Waits until more results have come than were taken, so repeated calls step through them
        // in order. A timeout marks the test as failed but does not stop it, and the caller gets
        // null.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return count() > taken_; }, seconds)) << "no result";
        // Locked only after the wait, because count() takes the same mutex and it is not
        // recursive.
        std::lock_guard lock(mutex_);
        return taken_ < results_.size() ? results_[taken_++] : nullptr;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return results_.size();
    }

private:
    // Mutable so that count(), which is const, can lock it.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OVASignInResult>> results_;
    // The index of the next result to hand out. Only next() moves it; results already taken stay
    // in the vector.
    size_t taken_ = 0;
};

// One completion's answer. `arrived` tells a reported failure from no answer at all, as `success`
// is false in both.
struct Done {
    bool arrived = false;
    bool success = false;
    std::optional<fnd::Error> error;
};

// Calls `start` with a completion and waits up to 60 seconds for its answer. The answer and its
// mutex are shared with the completion, so one that comes after the timeout still writes to live
// memory. On a timeout the test is marked as failed and `arrived` is normally false.
inline Done waitFor(const std::function<void(OVAAuthenticationService::Completion)>& start) {
    auto done = std::make_shared<Done>();
    auto mutex = std::make_shared<std::mutex>();
    start([done, mutex](bool success, const std::optional<fnd::Error>& error) {
        std::lock_guard lock(*mutex);
        *done = {true, success, error};
    });
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [&] {
            std::lock_guard lock(*mutex);
            return done->arrived;
        },
        60));
    std::lock_guard lock(*mutex);
    return *done;
}

// Asks oathtool for the code of a base32 secret at `when`, in seconds since the Unix epoch. Only
// the first six characters are kept, which drops the line end: "123456\n" gives "123456". The
// tool's error text comes through the same pipe, so a failed run returns the start of its message,
// and a pipe that does not open returns an empty string.
inline std::string totpCodeAt(const std::string& secret, long long when) {
    const std::string command = "oathtool --totp -b " + secret + " -N @" + std::to_string(when) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64] = {};
    const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe) ::pclose(pipe);
    return std::string(buffer, n).substr(0, 6);
}

// GET "/sync/mfa/recoverycode" of the signed-in user: the screen that asks for it is not
// built yet, so the test sends it itself.
class RecoveryCodeRequest : public OVAPIRequest {
public:
    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/sync/mfa/recoverycode"; }
    fnd::Value::Dictionary parameters() const override { return {}; }
};

// Reports the cloud as the service at all times and ignores a request to change it, but still
// calls the completion so that a caller waiting for the switch can go on.
class NoSwitch : public CloudSyncServiceSwitching {
public:
    int64_t serviceType() const override { return kServiceCloud; }
    void setServiceType(int64_t, std::function<void()> completion) override {
        if (completion) completion();
    }
};

// The secret recoveryKeyOf() makes its codes from, so the user it signs in must have been created
// with this same one.
inline constexpr const char* kSecret = "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI";

// The service over a real session against orvane-cloud (run as its own program), on the store
// the parameter names; the session, and with it the two-factor request, goes through a cloud
// service made for each test's server.
class SignInServerTest : public testing::SyncEngineTest,
                                          public ::testing::WithParamInterface<std::string> {
public:
    // Builds from the bottom up, as each part takes earlier ones: the store's address goes to the
    // server, the server's values to the settings, and the cloud service's parts to the session
    // and the authentication service.
    void SetUp() override {
        std::vector<std::string> arguments;
        if (GetParam() == "postgresql") {
            if (orvc::testing::testPostgresUri().empty()) {
                GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
            }
            serverStore_ = std::make_unique<orvc::testing::BackendStore>("postgresql");
            ASSERT_TRUE(serverStore_->available());
            arguments = {"--store", serverStore_->uri()};
        }
        SyncEngineTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so its failure has to be looked
        // for here before going on.
        if (HasFatalFailure()) return;
        fnd::ProtectedData::setAvailable(true);
        server_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        // The values are copied into a map the lookup shares, so a later lookup does not reach
        // into server_. A key that is not in the map gives an empty string.
        auto values = std::make_shared<std::map<std::string, std::string>>();
        for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID", "AWS_USER_POOL_APP_CLIENT_ID",
                                "AWS_ENDPOINT_URL", "AWS_S3_BUCKET", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
            (*values)[key] = server_->clientConfig(key);
        }
        // The lookup is shared state outside this fixture. It is set before the cloud service is
        // made from the default configuration, and TearDown clears it after that service is gone.
        aws::CloudServices::setSettingsLookup([values](const std::string& key) {
            const auto found = values->find(key);
            return found == values->end() ? std::string() : found->second;
        });
        cloud_ = std::make_unique<OVOrvaneCloudService>(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
        OVOrvaneCloudService& shared = *cloud_;
        engine->setCloudSyncManager(std::make_shared<NoSwitch>());
        useDevice("device-1");
        session_ = OVCAuth::initWithCognitoIdentityUserPool(shared.userPool(), shared.credentialsProvider(), &shared);
        // Session and engine are each given the other; TearDown takes the session out of the
        // engine before dropping its own pointer.
        session_->setSyncManager(engine);
        engine->setOvcAuth(session_);
        delegate_ = std::make_shared<OVAPIClientDelegateImpl>(OVAppSessionSettings::create(), session_,
                                                              shared.credentialsProvider());
        // The delegate is made from the session, and the session from the cloud service's pool and
        // credentials, so it can be attached to the client only now.
        shared.apiClient()->setDelegate(delegate_);
        service_ = OVAAuthenticationService::initWithAPIClient(shared.apiClient(), session_);
    }
    // Works from the top down. Queues are settled while the objects that queued work may use still
    // exist, and the server process stops before the store it was started on is released.
    void TearDown() override {
        // The session is null when SetUp skipped or stopped early, since GoogleTest calls TearDown
        // in those cases too.
        if (session_) {
            CloudAccountSession::setShared(nullptr);
            if (engine) engine->setOvcAuth(nullptr);
        }
        fnd::testing::settleQueues();
        service_.reset();
        session_.reset();
        delegate_.reset();
        cloud_.reset();
        aws::CloudServices::setSettingsLookup(nullptr);
        SyncEngineTest::TearDown();
        server_.reset();
        serverStore_.reset();
    }
    // Makes a new parameters object for each call. SetUp uses "device-1"; a test can pass another
    // id to have the engine act as a different device.
    void useDevice(const std::string& id) {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = id;
        parameters->deviceName = "Device " + id;
        parameters->deviceType = "Linux";
        engine->updateDeviceParameters(parameters);
    }
    // Adds the user directly through a control request. The secret is sent only when it is not
    // empty. A refused request ends this helper with a fatal failure, but the calling test runs on
    // unless it checks for that.
    void createUser(const std::string& email, const std::string& password, const std::string& secret = {}) {
        json body = {{"attributes", {{"email", email}, {"name", "Pat"}}}, {"password", password}};
        if (!secret.empty()) body["authenticatorSecret"] = secret;
        const auto reply = server_->control("POST", "/identity/users", body.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    // Codes are made for the server's time and not this machine's, as the two can differ once a
    // test moves the server's clock. A reply that is not JSON throws.
    long long serverNow() {
        return json::parse(server_->control("GET", "/health").body)["time"].get<long long>();
    }
    // Codes from totpCodeAt() change every 30 seconds, oathtool's default step, so a shift of 30
    // is enough to reach the next one.
    void moveServerClock(long long offsetSeconds) {
        ASSERT_EQ(server_->control("POST", "/clock", json{{"offsetSeconds", offsetSeconds}}.dump()).status, 200);
    }
    // Returns null, with the test already marked as failed, when no result comes within the 60
    // seconds next() waits.
    std::shared_ptr<OVASignInResult> signIn(const std::string& email, const std::string& password) {
        ResultBox box;
        service_->signInWithCredentials(OVASignInCredentials(email, password), box.handler());
        return box.next();
    }
    void signOutHere() {
        // Atomic because the completion may run on another thread than this loop. Only the end of
        // the sign-out is waited for; its success is not looked at.
        std::atomic<bool> done{false};
        session_->localSignOut(OVCAuth::Completion([&](bool, const std::optional<fnd::Error>&) { done = true; }));
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 30));
    }
    // Signs the user in through the authenticator and asks for a recovery key; ends signed out.
    std::string recoveryKeyOf(const std::string& email, const std::string& password) {
        ResultBox box;
        service_->signInWithCredentials(OVASignInCredentials(email, password), box.handler());
        const auto asked = box.next();
        // A missing result is compared as 99, so the check fails without reading through null.
        // ASSERT cannot be used here, as it needs a function that returns nothing.
        EXPECT_EQ(asked ? asked->type() : 99u, OVASignInResult::kMultiFactorAuthenticationRequired)
            << (asked && asked->error() ? asked->error()->domain + " " + std::to_string(asked->error()->code) + " " +
                                              asked->error()->localizedDescription()
                                        : std::string("no error"));
        ResultBox confirmed;
        service_->confirmSignInWithMFACode(totpCodeAt(kSecret, serverNow()), confirmed.handler());
        const auto signedIn = confirmed.next();
        EXPECT_EQ(signedIn ? signedIn->type() : 99u, OVASignInResult::kSignedIn);
        // Asked for before signing out, as the request is made for the signed-in user. A failed
        // request gives an empty key.
        const std::string key = requestRecoveryKey().value_or("");
        signOutHere();
        return key;
    }
    // GET "/sync/mfa/recoverycode" as the session stands: the key, or the error type.
    std::optional<std::string> requestRecoveryKey(std::string* errorType = nullptr) {
        std::optional<std::string> key;
        std::atomic<bool> done{false};
        cloud_->apiClient()->sendRequest(
            std::make_shared<RecoveryCodeRequest>(), [&](const std::shared_ptr<OVAPIResponse>& response) {
                // The key is taken only from a reply that did not fail, has status 0 and carries
                // JSON. Otherwise it stays unset, and `errorType` is written only when the reply
                // holds an API error, so the caller's string may be left as it was.
                if (response && !response->isFailed() && response->status() == 0 && response->responseJSON()) {
                    key = response->responseJSON()->stringForKey("RecoveryCode");
                } else if (errorType && response && response->apiError()) {
                    *errorType = response->apiError()->type();
                }
                // Set last, so that the key or error type is already written when the waiting loop
                // sees it.
                done = true;
            });
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 30));
        return key;
    }
    // A password sign-in that stops at the code: the session then holds its challenge.
    void signInUpToTheCode(const std::string& email, const std::string& password) {
        const auto result = signIn(email, password);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->type(), OVASignInResult::kMultiFactorAuthenticationRequired)
            << (result->error() ? result->error()->domain + " " + std::to_string(result->error()->code) + " " +
                                      result->error()->localizedDescription()
                                : std::string("no error"));
        ASSERT_FALSE(session_->pendingMFASession().empty());
    }
    // Check `arrived` before reading a false `success` as a refused key, because a timeout leaves
    // it false too.
    Done turnOff(const std::string& key) {
        return waitFor([&](OVAAuthenticationService::Completion c) { service_->turnOffMFAWithRecoveryCode(key, c); });
    }

    // Members are destroyed in reverse order of declaration, so the service would go first and the
    // store last even without the resets in TearDown.
    std::unique_ptr<orvc::testing::BackendStore> serverStore_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::unique_ptr<OVOrvaneCloudService> cloud_;
    std::shared_ptr<OVCAuth> session_;
    std::shared_ptr<OVAPIClientDelegateImpl> delegate_;
    std::shared_ptr<OVAAuthenticationService> service_;
};


}  // namespace orv::testing
