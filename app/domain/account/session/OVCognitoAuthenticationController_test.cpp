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
    std::vector<std::string> passwords;
    std::vector<std::string> codes;
    std::string email = "pat@example.com";
    std::vector<std::string> events;
    std::optional<fnd::Value::Dictionary> attributes;
    std::optional<fnd::Error> error;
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
    void answerPassword(OVCognitoAuthenticationController& c) {
        if (passwords.empty()) return;  // left waiting: the test cancels it
        const std::string password = passwords.front();
        passwords.erase(passwords.begin());
        c.setEmail(email, password, [this, &c](bool success, const std::optional<fnd::Error>&) {
            events.push_back(success ? "password ok" : "password wrong");
            // The pool asks again after a wrong password and the delegate is not told twice:
            // the answer comes later, as a user types again.
            if (!success) fnd::DispatchQueue::main().asyncAfter(0.3, [this, &c] { answerPassword(c); });
        });
    }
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
        fnd::ProtectedData::setAvailable(true);
        server.setRequestHandler([this](const LoopbackHTTPServer::Request& request) {
            std::lock_guard lock(mutex);
            const std::string target = request.header("X-Amz-Target");
            const json body = json::parse(request.body);
            const auto ok = [](const json& reply) {
                return LoopbackHTTPServer::Reply{200, reply.dump(), "application/x-amz-json-1.1"};
            };
            const auto fail = [](int status, const char* type) {
                return LoopbackHTTPServer::Reply{status, json{{"__type", type}, {"message", "scripted"}}.dump(),
                                                 "application/x-amz-json-1.1"};
            };
            if (target == "AWSCognitoIdentityProviderService.InitiateAuth") {
                return ok({{"ChallengeName", "PASSWORD_VERIFIER"},
                           {"ChallengeParameters",
                            {{"SALT", "1a2b"}, {"SRP_B", "abcdef0123"}, {"SECRET_BLOCK", "AAECAw=="},
                             {"USER_ID_FOR_SRP", "pat@example.com"}, {"USERNAME", "pat@example.com"}}}});
            }
            if (target == "AWSCognitoIdentityProviderService.RespondToAuthChallenge") {
                if (wrongPasswords > 0) {
                    --wrongPasswords;
                    return fail(400, "NotAuthorizedException");
                }
                return ok({{"AuthenticationResult",
                            {{"AccessToken", "access"}, {"IdToken", "id"}, {"RefreshToken", "refresh"},
                             {"ExpiresIn", 3600}}}});
            }
            if (target == "AWSCognitoIdentityProviderService.GetUser") {
                if (detailsFail) return fail(500, "InternalErrorException");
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
                return ok({{"IdentityId", "local-1:identity-1"},
                           {"Credentials",
                            {{"AccessKeyId", "ASIAX"}, {"SecretKey", "s"}, {"SessionToken", "t"},
                             {"Expiration", 4102444800}}}});
            }
            return fail(400, "UnknownOperationException");
        });
        pool = std::make_shared<aws::CognitoIdentityUserPool>(
            aws::RegionType::Local1, aws::CognitoIdentityUserPoolConfiguration{"client-1", "", "local-1_abc"},
            aws::ServiceEndpoint{server.baseURL(), ""}, fnd::Keychain(folder / "keychain.plist"));
        provider = std::make_shared<aws::CognitoCredentialsProvider>(
            aws::RegionType::Local1, "local-1:pool", std::make_shared<OVIdentityProviderManager>(pool),
            aws::ServiceEndpoint{server.baseURL(), ""}, fnd::Keychain(folder / "keychain.plist"));
    }
    void TearDown() override {
        fnd::ProtectedData::setAvailable(true);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    bool runUntilFinished(const std::shared_ptr<ScriptedSession>& delegate) {
        return fnd::RunLoop::main().runUntil([&] { return delegate->finished; }, 20);
    }

    std::filesystem::path folder = freshFolder("scripted");
    std::mutex mutex;
    int wrongPasswords = 0;
    bool detailsFail = false;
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
    controller->addAuthenticationStateObserver([&](unsigned a, unsigned b) { changes.emplace_back(a, b); });

    auto delegate = std::make_shared<ScriptedSession>();
    delegate->passwords = {"password-x", "password-1"};
    controller->startSignInWithDelegate(delegate);
    ASSERT_TRUE(runUntilFinished(delegate));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start password", "password wrong",
                                                          "password ok", "signed in"}));
    ASSERT_TRUE(delegate->attributes);
    const fnd::Value::Dictionary want = {{"userId", fnd::Value(std::string("local-1:identity-1"))},
                                         {"mfaEnabled", fnd::Value(1)},
                                         {"sub", fnd::Value(std::string("sub-1"))},
                                         {"email", fnd::Value(std::string("pat@example.com"))},
                                         {"email_verified", fnd::Value(1)},
                                         {"name", fnd::Value(std::string("Pat"))}};
    EXPECT_EQ(*delegate->attributes, want);
    EXPECT_EQ(controller->userId(), "local-1:identity-1");
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateSignedIn);
    EXPECT_EQ(changes, (std::vector<std::pair<unsigned, unsigned>>{{3, 1}}));
    controller->setAuthenticationState(OVCognitoAuthenticationStateSignedIn);
    EXPECT_EQ(changes.size(), 1u) << "an equal value is not announced";
    EXPECT_FALSE(controller->delegate()) << "the delegate is let go when the flow ends";
}

TEST_F(AuthenticationControllerTest, ACancelledSignInTellsNobody) {
    auto controller = OVCognitoAuthenticationController::initWithUserPool(pool, provider);
    auto delegate = std::make_shared<ScriptedSession>();  // no password: the prompt waits
    controller->startSignInWithDelegate(delegate);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 20));
    controller->cancelSignIn();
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
    controller->authorizeUser("server-user");
    aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails> source;
    std::thread background([&] { controller->getPasswordAuthenticationDetails({}, source); });
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return source.task().isCompleted(); }, 20));
    background.join();
    EXPECT_TRUE(source.task().isCancelled());
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateNeedsReLogIn);
    EXPECT_TRUE(controller->isLoggedIn());

    // An update whose prompt is cancelled (the script has no password) leaves state 2.
    auto delegate = std::make_shared<ScriptedSession>();
    controller->startUpdateSessionWithDelegate(delegate);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !delegate->events.empty(); }, 20));
    controller->cancelUpdateSession();
    fnd::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(controller->authenticationState(), OVCognitoAuthenticationStateNeedsReLogIn);
    // A sign-in signs out first.
    controller->startSignInWithDelegate(std::make_shared<ScriptedSession>());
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

}  // namespace
}  // namespace orv
