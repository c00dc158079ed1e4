/*
 * Checks the controller's sign-in, update and state rules in two settings: a loopback server with
 * canned replies, and a running server process with registration and authenticator codes. In both,
 * the test thread is bound as the main run loop before a controller exists, because prompts and
 * reports hop there and the first evaluation runs there. A test starts a flow with a scripted
 * delegate, turns the run loop until the delegate records an end, then compares its events with
 * the controller's state. The pool and the credentials provider of a test share one endpoint and
 * one keychain file in a fresh folder.
 */
#include "app/domain/account/session/OVCognitoAuthenticationController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <thread>

#include "app/domain/account/session/OVCognitoRegistrationController.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using fnd::testing::LoopbackHTTPServer;
using nlohmann::json;

// A sign-in delegate that answers from a script: each password prompt (and, a moment after,
// each failed password step) takes the next password; a code prompt the next code. Records
// every call.
class ScriptedSession : public OVCognitoSignInDelegate, public OVCognitoUpdateSessionDelegate {
public:
    // Used from front to back. An empty list leaves the prompt open, which is how the cancel tests
    // get a flow that is still waiting.
    std::vector<std::string> passwords;
    std::vector<std::string> codes;
    std::string email = "pat@example.com";
    std::vector<std::string> events;
    // Filled only by a completed sign-in. Errors and updates set `finished` too, so tests look
    // here to tell a success from another end.
    std::optional<fnd::Value::Dictionary> attributes;
    std::optional<fnd::Error> error;
    // Stays false after a cancel, since none of the three end calls comes then; tests that cancel
    // wait on `events` instead.
    bool finished = false;

    void authenticationControllerStartPasswordAuthentication(OVCognitoAuthenticationController& c) override {
        events.push_back("start password");
        answerPassword(c);
    }
    void authenticationControllerStartMultiFactorAuthentication(OVCognitoAuthenticationController& c) override {
        events.push_back("start code");
        answerCode(c);
    }
    void authenticationControllerDidCompleteWithError(OVCognitoAuthenticationController&,
                                                      const std::optional<fnd::Error>& e) override {
        events.push_back("error");
        error = e;
        finished = true;
    }
    void authenticationControllerDidCompleteSignInWithUserAttributes(
        OVCognitoAuthenticationController&, const fnd::Value::Dictionary& a) override {
        events.push_back("signed in");
        attributes = a;
        finished = true;
    }
    void authenticationControllerDidCompleteUpdateSession(OVCognitoAuthenticationController&) override {
        events.push_back("updated");
        finished = true;
    }

private:
    // The handler and its delayed retry hold this object and the controller by plain pointer and
    // reference, so a test must keep both alive until the flow has ended.
    void answerPassword(OVCognitoAuthenticationController& c) {
        if (passwords.empty()) return;  // left waiting: the test cancels it
        const std::string password = passwords.front();
        // Taken off the list before it is sent, so a retry moves on: with {"password-x",
        // "password-1"} the prompt sends the first and the retry after 0.3 s the second.
        passwords.erase(passwords.begin());
        c.setEmail(email, password, [this, &c](bool success, const std::optional<fnd::Error>&) {
            events.push_back(success ? "password ok" : "password wrong");
            // The pool asks again after a wrong password and the delegate is not told twice:
            // the answer comes later, as a user types again.
            if (!success) fnd::DispatchQueue::main().asyncAfter(0.3, [this, &c] { answerPassword(c); });
        });
    }
    // Works like the password side with its own list; a refused code is followed by the next one,
    // and an empty list leaves the code prompt unanswered.
    void answerCode(OVCognitoAuthenticationController& c) {
        if (codes.empty()) return;
        const std::string code = codes.front();
        codes.erase(codes.begin());
        c.setMFACode(code, [this, &c](bool success, const std::optional<fnd::Error>&) {
            events.push_back(success ? "code ok" : "code wrong");
            if (!success) fnd::DispatchQueue::main().asyncAfter(0.3, [this, &c] { answerCode(c); });
        });
    }
};

// The process id keeps parallel test runs apart and the counter keeps calls within one run apart,
// so no test finds a sign-in kept by another. Only the path is built here; the folder is not
// created.
std::filesystem::path freshFolder(const std::string& name) {
    static int counter = 0;
    return std::filesystem::temp_directory_path() /
           ("orv-auth-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

// The controller over a scripted stand-in of the user pool and the identity pool.
class AuthenticationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main().bindCurrentThread();
        // This setting belongs to the whole process and one test turns it off. It has to be on
        // before a controller is made, or the state stays unknown.
        fnd::ProtectedData::setAvailable(true);
        server.setRequestHandler([this](const LoopbackHTTPServer::Request& request) {
            // Held for the whole reply because the handler itself counts `wrongPasswords` down.
            // The tests set both knobs before they start a flow.
            std::lock_guard lock(mutex);
            const std::string target = request.header("X-Amz-Target");
            // Throws on a body that is not JSON, so each request to this server has to carry one.
            const json body = json::parse(request.body);
            const auto ok = [](const json& reply) {
                return LoopbackHTTPServer::Reply{200, reply.dump(), "application/x-amz-json-1.1"};
            };
            const auto fail = [](int status, const char* type) {
                return LoopbackHTTPServer::Reply{status, json{{"__type", type}, {"message", "scripted"}}.dump(),
                                                 "application/x-amz-json-1.1"};
            };
            if (target == "AWSCognitoIdentityProviderService.InitiateAuth") {
                // The same challenge values for each sign-in. They only need to let the client
                // compute an answer, as the answer is not verified in the next step.
                return ok({{"ChallengeName", "PASSWORD_VERIFIER"},
                           {"ChallengeParameters",
                            {{"SALT", "1a2b"}, {"SRP_B", "abcdef0123"}, {"SECRET_BLOCK", "AAECAw=="},
                             {"USER_ID_FOR_SRP", "pat@example.com"}, {"USERNAME", "pat@example.com"}}}});
            }
            if (target == "AWSCognitoIdentityProviderService.RespondToAuthChallenge") {
                // The counter alone decides, not the password sent. With `wrongPasswords` at 1 the
                // first answer is refused and the counter drops to 0, so the second is accepted
                // whatever it holds.
                if (wrongPasswords > 0) {
                    --wrongPasswords;
                    return fail(400, "NotAuthorizedException");
                }
                // Tokens follow the password directly, with no code challenge, so the scripted
                // tests see no code prompt although the user details list an authenticator. The
                // one-hour lifetime keeps renewals out of a test.
                return ok({{"AuthenticationResult",
                            {{"AccessToken", "access"}, {"IdToken", "id"}, {"RefreshToken", "refresh"},
                             {"ExpiresIn", 3600}}}});
            }
            if (target == "AWSCognitoIdentityProviderService.GetUser") {
                if (detailsFail) return fail(500, "InternalErrorException");
                // Chosen to show the conversion: "true" has to become the number 1, `custom:other`
                // has to be dropped, and the non-empty setting list has to turn into `mfaEnabled`
                // 1.
                return ok({{"Username", "pat@example.com"},
                           {"UserAttributes",
                            {{{"Name", "sub"}, {"Value", "sub-1"}},
                             {{"Name", "email"}, {"Value", "pat@example.com"}},
                             {{"Name", "email_verified"}, {"Value", "true"}},
                             {{"Name", "name"}, {"Value", "Pat"}},
                             {{"Name", "custom:other"}, {"Value", "x"}}}},
                           {"UserMFASettingList", json::array({"SOFTWARE_TOKEN_MFA"})}});
            }
            if (target == "AWSCognitoIdentityService.GetId") return ok({{"IdentityId", "local-1:identity-1"}});
            if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
                // The expiration lies far in the future, so these credentials are not requested
                // again because of age while a test runs.
                return ok({{"IdentityId", "local-1:identity-1"},
                           {"Credentials",
                            {{"AccessKeyId", "ASIAX"}, {"SecretKey", "s"}, {"SessionToken", "t"},
                             {"Expiration", 4102444800}}}});
            }
            // An unexpected operation gets an error, so a call the script does not know shows up
            // as a failed flow.
            return fail(400, "UnknownOperationException");
        });
        pool = std::make_shared<aws::CognitoIdentityUserPool>(
            aws::RegionType::Local1, aws::CognitoIdentityUserPoolConfiguration{"client-1", "", "local-1_abc"},
            aws::ServiceEndpoint{server.baseURL(), ""}, fnd::Keychain(folder / "keychain.plist"));
        // The provider takes its logins from a manager built over the same pool, which ties the
        // identity it fetches to that pool's sign-in.
        provider = std::make_shared<aws::CognitoCredentialsProvider>(
            aws::RegionType::Local1, "local-1:pool", std::make_shared<OVIdentityProviderManager>(pool),
            aws::ServiceEndpoint{server.baseURL(), ""}, fnd::Keychain(folder / "keychain.plist"));
    }
    void TearDown() override {
        // Restored here too, so a test that stops early with protected data off does not change
        // the starting state of the next one.
        fnd::ProtectedData::setAvailable(true);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Returns false after 20 seconds, so a flow that never ends fails the caller's assertion and
    // does not hang the run.
    bool runUntilFinished(const std::shared_ptr<ScriptedSession>& delegate) {
        return fnd::RunLoop::main().runUntil([&] { return delegate->finished; }, 20);
    }

    std::filesystem::path folder = freshFolder("scripted");
    std::mutex mutex;
    int wrongPasswords = 0;
    bool detailsFail = false;
    // Declared after the mutex and the knobs its handler uses, and therefore destroyed before
    // them. The default handler is replaced in `SetUp`.
    LoopbackHTTPServer server{[](const std::string&) { return LoopbackHTTPServer::Reply{}; }};
    std::shared_ptr<aws::CognitoIdentityUserPool> pool;
    std::shared_ptr<aws::CognitoCredentialsProvider> provider;
};

TEST_F(AuthenticationControllerTest, ASecondPromptAfterAWrongPasswordThenTheAttributesOnce) {
    wrongPasswords = 1;
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    EXPECT_TRUE(controller->initialized());
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    std::vector<std::pair<unsigned, unsigned>> changes;
    // Added after the first evaluation, so the step from unknown to signed out is not in the list.
    controller->addAuthenticationStateObserver([&](unsigned a, unsigned b) { changes.emplace_back(a, b); });

    auto delegate = std::make_shared<ScriptedSession>();
    delegate->passwords = {"password-x", "password-1"};
    controller->startSignInWithDelegate(delegate);
    ASSERT_TRUE(runUntilFinished(delegate));
    // "start password" appears once although the pool asked twice: the second question is answered
    // by the later `setEmail`, without another call to the delegate.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start password", "password wrong",
                                                          "password ok", "signed in"}));
    ASSERT_TRUE(delegate->attributes);
    // The whole dictionary is compared, so an extra key fails as much as a missing one. `userId`
    // is the identity pool's id, while `sub` is the user pool's own.
    const fnd::Value::Dictionary want = {{"userId", fnd::Value(std::string("local-1:identity-1"))},
                                         {"mfaEnabled", fnd::Value(1)},
                                         {"sub", fnd::Value(std::string("sub-1"))},
                                         {"email", fnd::Value(std::string("pat@example.com"))},
                                         {"email_verified", fnd::Value(1)},
                                         {"name", fnd::Value(std::string("Pat"))}};
    EXPECT_EQ(*delegate->attributes, want);
    EXPECT_EQ(controller->userId(), "local-1:identity-1");
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedIn);
    // One change from signed out (3) to signed in (1). The sign-out at the start finds the state
    // already at 3 and the wrong password does not touch it.
    EXPECT_EQ(changes, (std::vector<std::pair<unsigned, unsigned>>{{3, 1}}));
    controller->setAuthenticationState(OVCognitoAuthenticationStateSignedIn);
    EXPECT_EQ(changes.size(), 1u) << "an equal value is not announced";
    EXPECT_FALSE(controller->delegate()) << "the delegate is let go when the flow ends";
}

TEST_F(AuthenticationControllerTest, ACancelledSignInTellsNobody) {
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    auto delegate = std::make_shared<ScriptedSession>();  // no password: the prompt waits
    controller->startSignInWithDelegate(delegate);
    // The cancel must meet an open prompt, so the test first waits until the delegate has been
    // asked.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 20));
    controller->cancelSignIn();
    // The condition is never true, so the loop runs the full 0.3 s. A late report would land in
    // `events` during that time and break the comparison below.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start password"});
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    EXPECT_FALSE(controller->delegate());
}

TEST_F(AuthenticationControllerTest, AFailedDetailsRequestClearsEverything) {
    detailsFail = true;
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    auto delegate = std::make_shared<ScriptedSession>();
    delegate->passwords = {"password-1"};
    controller->startSignInWithDelegate(delegate);
    ASSERT_TRUE(runUntilFinished(delegate));
    // The password step itself succeeds and tokens arrive; only the user details fail afterwards.
    // That is why the pool and the provider are checked as well as the controller.
    EXPECT_EQ(delegate->events.back(), "error");
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code, aws::CognitoIdentityUserPool::kErrorInternal);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    EXPECT_EQ(controller->userId(), "");
    EXPECT_FALSE(pool->isSignedIn()) << "no half sign-in stays behind";
    EXPECT_EQ(pool->currentUsername(), "");
    EXPECT_EQ(provider->identityId(), "");
}

TEST_F(AuthenticationControllerTest, APromptOutsideAFlowNeedsReLoginAndAFailedUpdateKeepsIt) {
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    // Gives the controller a user without any sign-in at the pool, which is the situation where a
    // password prompt means a new login is needed.
    controller->authorizeUser("server-user");
    // Passed on by value below, yet the task seen here completes, because copies of a completion
    // source share one task.
    aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails> source;
    // Runs on a second thread because the call hops to the main thread and waits for it. The main
    // loop has to turn meanwhile for the call to return.
    std::thread background([&] { controller->getPasswordAuthenticationDetails({}, source); });
    const bool answered = fnd::RunLoop::main().runUntil([&] { return source.task().isCompleted(); }, 5);
    // Joined only after the loop has run, since joining first would leave both threads waiting for
    // each other. It comes before the assertion because leaving the test with a joinable thread
    // would end the process.
    background.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(source.task().isCancelled());
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateNeedsReLogIn);
    EXPECT_TRUE(controller->isLoggedIn());

    // An update whose prompt is cancelled (the script has no password) leaves state 2.
    auto delegate = std::make_shared<ScriptedSession>();
    // Unlike a sign-in, an update does not sign out first, so the state is still 2 while the
    // prompt is open and after the cancel.
    controller->startUpdateSessionWithDelegate(delegate);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 20));
    controller->cancelUpdateSession();
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateNeedsReLogIn);
    // A sign-in signs out first.
    controller->startSignInWithDelegate(std::make_shared<ScriptedSession>());
    // Checked without turning the loop, so the sign-out has to happen inside the start call. The
    // delegate is already gone by then, as the controller holds it only weakly.
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    controller->cancelSignIn();
}

TEST_F(AuthenticationControllerTest, WithoutProtectedDataTheStateWaitsThenChangesOnce) {
    fnd::ProtectedData::setAvailable(false);
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateUnknown);
    EXPECT_FALSE(controller->initialized());
    int changes = 0;
    controller->addAuthenticationStateObserver([&](unsigned, unsigned) { ++changes; });
    // Asking again while the data is still locked must not settle the state; only the availability
    // change below may do that.
    controller->initializeAuthenticationState();
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateUnknown);
    fnd::ProtectedData::setAvailable(true);
    fnd::RunLoop::main().runUntil([&] { return changes > 0; }, 5);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    EXPECT_TRUE(controller->initialized());
    fnd::ProtectedData::setAvailable(false);
    fnd::ProtectedData::setAvailable(true);
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(changes, 1) << "the registration is gone after the first evaluation";
}

// The code oathtool gives for a base32 secret at `when` (seconds since 1970).
std::string oathtool(const std::string& secret, long long when) {
    // Error output is merged in, so a failing tool yields the first six characters of its message,
    // which the server then refuses as a code. If the pipe cannot be opened the result is empty.
    const std::string command = "oathtool --totp -b " + secret + " -N @" + std::to_string(when) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64] = {};
    const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe) ::pclose(pipe);
    // Six digits are the code; the cut drops the newline after them.
    return std::string(buffer, n).substr(0, 6);
}

// A value handed over from another thread.
template <typename T>
class Handover {
public:
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Returns a copy made under the lock, so the reader holds nothing that a later `set` could
    // change.
    std::optional<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    bool arrived() const { return get().has_value(); }

private:
    mutable std::mutex mutex_;
    std::optional<T> value_;
};

// Turns the main loop while waiting, since the task's work may need it. A timeout is recorded as a
// failure but the task is still returned, so callers check its result themselves.
template <typename T>
aws::Task<T> awaitTask(const aws::Task<T>& task) {
    EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return task.isCompleted(); }, 30));
    return task;
}

// The whole road on the built orvane-cloud: registration, an authenticator paired, a sign-in
// with the password and an oathtool code, the attributes and the identity id, a signed call
// that names that identity, and ended tokens turning the state to 2 at the next renewal.
TEST(AuthenticationControllerOnServer, RegistersPairsSignsInWithACodeAndNamesTheIdentity) {
    fnd::RunLoop::main().bindCurrentThread();
    fnd::ProtectedData::setAvailable(true);
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    const auto folder = freshFolder("server");
    const aws::ServiceEndpoint endpoint{server.url(), server.caFile()};
    const fnd::Keychain keychain(folder / "keychain.plist");
    auto pool = std::make_shared<aws::CognitoIdentityUserPool>(
        aws::RegionType::Local1,
        aws::CognitoIdentityUserPoolConfiguration{server.clientConfig("AWS_USER_POOL_APP_CLIENT_ID"), "",
                                                  server.clientConfig("AWS_USER_POOL_ID")},
        endpoint, keychain);
    auto provider = std::make_shared<aws::CognitoCredentialsProvider>(
        aws::RegionType::Local1, server.clientConfig("AWS_IDENTITY_POOL_ID"),
        std::make_shared<OVIdentityProviderManager>(pool), endpoint, keychain);

    // Two levels of optional: the outer one, added by `Handover`, says that the callback ran, the
    // inner one whether it brought a user id. A failed registration thus ends the wait and fails
    // the check on `sub`.
    Handover<std::optional<std::string>> registered;
    OVCognitoRegistrationController registration(pool);
    registration.registerUserWithAttributes({{"email", "Pat@Example.com"}, {"name", "Pat"}}, "password-1",
                                            [&](const auto& userId, const auto&) { registered.set(userId); });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return registered.arrived(); }, 30));
    const std::optional<std::string> sub = *registered.get();
    ASSERT_TRUE(sub);

    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedOut);
    auto first = std::make_shared<ScriptedSession>();
    first->passwords = {"password-1"};
    controller->startSignInWithDelegate(first);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return first->finished; }, 30));
    ASSERT_TRUE(first->attributes) << (first->error ? first->error->localizedDescription() : "");
    // No authenticator is paired yet, so this is 0; the same key is 1 after the pairing below.
    EXPECT_EQ(first->attributes->at("mfaEnabled"), fnd::Value(0));

    // Pairing an authenticator; the step it used is spent, so the server's clock moves on one.
    auto user = pool->currentUser();
    // Pairing works on the signed-in user, which is why a first sign-in with only the password
    // comes before it.
    const auto secret = awaitTask(user->associateSoftwareToken());
    ASSERT_TRUE(secret.result());
    // Read from the server, not from this machine, because the codes must match the server's
    // clock.
    const long long now = json::parse(server.control("GET", "/health").body)["time"].get<long long>();
    ASSERT_EQ(awaitTask(user->verifySoftwareToken(oathtool(*secret.result(), now), "Pat's phone")).result(), true);
    ASSERT_TRUE(awaitTask(user->setUserMfaPreference(true, true)).result());
    // A code covers a step of 30 seconds. With `now` at 1000 the pairing used step 33 (990 to
    // 1019); the next code is made for 1030, in step 34, and the server's clock is moved to match.
    ASSERT_EQ(server.control("POST", "/clock", R"({"offsetSeconds": 30})").status, 200);

    auto second = std::make_shared<ScriptedSession>();
    second->passwords = {"password-1"};
    second->codes = {oathtool(*secret.result(), now + 30)};
    // The controller is still signed in here. Starting again signs out first, so the password is
    // asked for and the kept tokens do not skip the code.
    controller->startSignInWithDelegate(second);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return second->finished; }, 30));
    EXPECT_EQ(second->events, (std::vector<std::string>{"start password", "password ok", "start code",
                                                        "code ok", "signed in"}));
    ASSERT_TRUE(second->attributes) << (second->error ? second->error->localizedDescription() : "");
    EXPECT_EQ(second->attributes->at("mfaEnabled"), fnd::Value(1));
    EXPECT_EQ(second->attributes->at("sub"), fnd::Value(*sub));
    EXPECT_EQ(second->attributes->at("email"), fnd::Value(std::string("Pat@Example.com")));
    const std::string identityId = controller->userId();
    EXPECT_FALSE(identityId.empty());
    EXPECT_EQ(second->attributes->at("userId"), fnd::Value(identityId));

    // A signed call names that identity and the user pool's login.
    auto configuration = std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1, endpoint, provider);
    aws::APIGatewayClient gateway(configuration);
    Handover<std::string> whoamiReply;
    gateway.invoke("GET", "/_test/whoami", {}, {}, fnd::Data(),
                   [&](const auto& response, const auto& error) {
                       // Error and body are folded into one string, so either one ends the wait
                       // and can be printed when a check fails.
                       whoamiReply.set(error ? "error " + error->localizedDescription() : response->body.toString());
                   });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return whoamiReply.arrived(); }, 30));
    const std::string whoami = *whoamiReply.get();
    // Parsing without exceptions gives a discarded value for text that is not JSON, such as the
    // "error ..." string, and the next assertion then prints that text.
    const json who = json::parse(whoami, nullptr, false);
    ASSERT_TRUE(who.is_object()) << whoami;
    EXPECT_EQ(who["identityId"], identityId);
    EXPECT_EQ(who["provider"], pool->identityProviderName());
    EXPECT_EQ(who["subject"], *sub);

    // The interface's sign-in knows the user by its user name (the e-mail).
    Handover<std::string> signinReply;
    // Sends the user pool's `sub`, not the identity id, which the server already takes from the
    // signature.
    const json signinBody = {{"CognitoUserId", *sub},
                             {"KestrixUserId", "kx-1"},
                             {"Device", {{"Id", "device-1"}, {"Name", "Pat's phone"}, {"Type", "Linux"}}}};
    gateway.invoke("POST", "/api/sync/signin", {}, {{"X-App-Platform", "iOS"}, {"X-App-Version", "9.9"}},
                   fnd::Data::fromString(signinBody.dump()),
                   [&](const auto& response, const auto& error) {
                       signinReply.set(error ? "error " + error->localizedDescription() : response->body.toString());
                   });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return signinReply.arrived(); }, 30));
    const std::string signin = *signinReply.get();
    const json signedUp = json::parse(signin, nullptr, false);
    ASSERT_TRUE(signedUp.is_object()) << signin;
    EXPECT_EQ(signedUp["Status"], 0) << signin;
    // The user pool's attributes, as the user typed them.
    EXPECT_EQ(signedUp["Response"]["User"]["email"], "Pat@Example.com") << signin;
    EXPECT_EQ(signedUp["Response"]["User"]["name"], "Pat") << signin;
    EXPECT_EQ(signedUp["Response"]["User"]["mfa"], json::array({"SOFTWARE_TOKEN_MFA"})) << signin;

    // Ended tokens: the next renewal asks for the password while no flow runs.
    ASSERT_EQ(server.control("POST", "/identity/users/pat@example.com/expire-tokens").status, 200);
    // The details need a valid access token, so the pool tries to renew and then asks for the
    // password. The second flow has ended and let its delegate go, so the prompt is cancelled and
    // the state becomes 2.
    const auto details = pool->currentUser()->getDetails();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return details.isCompleted(); }, 30));
    EXPECT_TRUE(details.isCancelled());
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateNeedsReLogIn);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace orv
