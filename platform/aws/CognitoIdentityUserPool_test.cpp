/*
 * Tests the user pool client at three levels: the process-wide registry of pools by key, the wire
 * format against an in-process HTTP server with canned replies, and a full sign-up and sign-in
 * against a running cloud server process. Both fixtures plug in ScriptedPrompts, which acts as the
 * pool's delegate and as both of its prompt handlers, and a keychain in a temporary folder. A test
 * calls the pool or a user, waits for the task with finished(), then compares the recorded
 * requests or prompt events with the expected ones. Order matters in the long tests: request and
 * event counts serve as marks, and a sign-in uses up scripted passwords that later steps must
 * refill.
 */
#include "platform/aws/CognitoIdentityUserPool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace aws {
namespace {

TEST(CognitoIdentityUserPool, RegisteringAKeyAgainReplacesItsPoolOnly) {
    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::Local1, {"client-1", "", "local-1_pool"}, "PoolTest");
    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::EUWest1, {"other", "s", "eu-west-1_other"}, "PoolTestOther");
    const auto first = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->configuration().clientId, "client-1");
    EXPECT_FALSE(first->isSignedIn());

    CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        RegionType::Local1, {"client-2", "", "local-1_pool"}, "PoolTest");
    const auto second = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest");
    ASSERT_TRUE(second);
    // `first` still owns the earlier pool, so its address can't have been reused and unequal
    // pointers prove a new object.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->configuration().clientId, "client-2");
    // The earlier holder keeps its pool; the other key is untouched.
    EXPECT_EQ(first->configuration().clientId, "client-1");
    EXPECT_EQ(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTestOther")
                  ->regionType(),
              RegionType::EUWest1);

    // Removal only drops the key: `first` and `second` keep their pools alive, and the lookup
    // answers null just as for a key that was never registered.
    CognitoIdentityUserPool::removeCognitoIdentityUserPoolForKey("PoolTest");
    EXPECT_FALSE(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolTest"));
    EXPECT_FALSE(CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("never"));
}

// Eight threads replace the pool under one key 200 times each and look it up straight after, so a
// lookup may well return another thread's pool. The test accepts any thread's pool but not a null
// one or a mix of two registrations.
TEST(CognitoIdentityUserPool, ConcurrentRegistrationsLeaveOneWholePool) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i] {
            for (int j = 0; j < 200; ++j) {
                const std::string id = std::to_string(i);
                // Both ids end in the thread's number, so the check can compare the tails:
                // "client-3" without its first 7 characters and "pool-3" without its first 5 both
                // leave "3".
                CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
                    RegionType::Local1, {"client-" + id, "", "pool-" + id}, "PoolRace");
                const auto pool = CognitoIdentityUserPool::CognitoIdentityUserPoolForKey("PoolRace");
                // Nothing removes this key, so null would mean that a replacement is visible half
                // done. A failed ASSERT here leaves only this thread's lambda; the other threads
                // run on.
                ASSERT_TRUE(pool);
                // Client id and pool id always come from one registration.
                EXPECT_EQ(pool->configuration().clientId.substr(7),
                          pool->configuration().poolId.substr(5));
            }
        });
    }
    // Must come before the vector is destroyed, since destroying a joinable std::thread terminates
    // the process.
    for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace aws

namespace aws {
namespace {

using fnd::testing::LoopbackHTTPServer;
using nlohmann::json;

// A temporary keychain file, removed at the end.
struct TemporaryKeychain {
    // The process id separates test processes running side by side, and the object's address
    // separates keychains alive at once in one process.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("aws-pool-test-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Must stay below `folder`: members are initialized in declaration order and this one reads
    // it.
    fnd::Keychain keychain{folder / "keychain.plist"};
    // The error_code overload reports a failed removal, such as a folder that was never created,
    // without a filesystem exception, which would end the process if it left a destructor.
    ~TemporaryKeychain() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Blocks the calling thread until the task ends or the wait runs out. A timeout is recorded as a
// failure but the task is still returned, so callers must check its result before using it.
// Returning the task lets a call, its wait and its check fit in one expression.
template <typename T>
Task<T> finished(const Task<T>& task) {
    EXPECT_TRUE(task.waitUntilFinished(30)) << "the task did not finish";
    return task;
}

// Answers prompts from a script: passwords and codes in order; a prompt past the script is
// cancelled. Records what it was asked and told.
class ScriptedPrompts : public CognitoIdentityInteractiveAuthenticationDelegate,
                        public CognitoIdentityPasswordAuthentication,
                        public CognitoIdentityMultiFactorAuthentication,
                        public std::enable_shared_from_this<ScriptedPrompts> {
public:
    std::string username;
    // Handed out from the front, each once. Tests assign it without the lock, so do that only
    // while no sign-in is running.
    std::vector<std::string> passwords;
    // Called when the prompt arrives, not when the script is written; while it is unset, a code
    // prompt is cancelled.
    std::function<std::string()> code;
    // How many code prompts may still be answered. At the default of 0 the first one is cancelled.
    int codesLeft = 0;

    // Returns a copy taken under the lock, because prompts can add events from another thread
    // while the test reads them.
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // shared_from_this() needs the object to be owned by a shared_ptr already, so create it with
    // make_shared as the fixtures do; otherwise it throws std::bad_weak_ptr.
    std::shared_ptr<CognitoIdentityPasswordAuthentication> startPasswordAuthentication() override {
        note("start password");
        return shared_from_this();
    }
    std::shared_ptr<CognitoIdentityMultiFactorAuthentication> startMultiFactorAuthentication() override {
        note("start code");
        return shared_from_this();
    }
    void getPasswordAuthenticationDetails(
        const CognitoIdentityPasswordAuthenticationInput&,
        TaskCompletionSource<CognitoIdentityPasswordAuthenticationDetails> source) override {
        // Noted before the lock below is taken: note() locks the same mutex, which is not
        // recursive.
        note("password?");
        std::string next;
        {
            std::lock_guard lock(mutex_);
            if (passwords.empty()) {
                source.setCancelled();
                return;
            }
            // With {"password-x", "password-1"} the first prompt gets the wrong password and the
            // repeated prompt gets the right one.
            next = passwords.front();
            passwords.erase(passwords.begin());
        }
        source.setResult({username, next});
    }
    // The error's code becomes part of the event, so a refused password (kErrorNotAuthorized)
    // reads "password step 20".
    void didCompletePasswordAuthenticationStepWithError(const std::optional<fnd::Error>& error) override {
        note(error ? "password step " + std::to_string(error->code) : "password step ok");
    }
    void getMultiFactorAuthenticationCode(TaskCompletionSource<CognitoIdentityMfaCodeDetails> source) override {
        note("code?");
        // The count is compared before it drops: with 1 left, this prompt is answered and the next
        // finds 0 and is cancelled. The check of `code` matters as well, since calling an empty
        // std::function throws.
        if (codesLeft-- <= 0 || !code) {
            source.setCancelled();
            return;
        }
        source.setResult({code()});
    }
    void didCompleteMultifactorAuthenticationStepWithError(const std::optional<fnd::Error>& error) override {
        note(error ? "code step " + std::to_string(error->code) : "code step ok");
    }

private:
    void note(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Every operation's request against golden JSON, from a stand-in that answers each target
// with a canned reply; the SRP values, which change each time, are checked for their form.
class UserPoolWireTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the server can give its address to the
    // pool. The handler picks its reply by operation name alone, except for InitiateAuth, where
    // the flow counts too.
    UserPoolWireTest() {
        server.setRequestHandler([this](const LoopbackHTTPServer::Request& request) {
            const std::string target = request.header("X-Amz-Target");
            // Turns "AWSCognitoIdentityProviderService.GetUser" into "GetUser". Without a dot,
            // npos + 1 wraps to 0 and the whole header is kept.
            const std::string op = target.substr(target.find('.') + 1);
            // Only the start of an SRP sign-in gets a challenge; InitiateAuth with any other flow
            // falls through to the empty object at the end.
            if (op == "InitiateAuth" && json::parse(request.body)["AuthFlow"] == "USER_SRP_AUTH") {
                return reply(srpChallenge());
            }
            // Tokens are given whatever the signature says, so this fixture can check the form of
            // the SRP answer but not whether the password was right; the server test below covers
            // that.
            if (op == "RespondToAuthChallenge") return reply(tokens());
            if (op == "GetUser") {
                // The extra braces make UserAttributes an array holding one object. With one pair
                // fewer, the JSON library would read the list as the object itself.
                return reply({{"Username", "pat@example.com"},
                              {"UserAttributes", {{{"Name", "sub"}, {"Value", "s-1"}}}},
                              {"UserMFASettingList", {"SOFTWARE_TOKEN_MFA"}}});
            }
            if (op == "SignUp") return reply({{"UserConfirmed", true}, {"UserSub", "s-1"}});
            if (op == "AssociateSoftwareToken") return reply({{"SecretCode", "ABCDEFGH"}});
            if (op == "VerifySoftwareToken") return reply({{"Status", "SUCCESS"}});
            if (op == "NoSuch") {
                return LoopbackHTTPServer::Reply{400, R"({"__type":"SomethingNewException","message":"m"})",
                                                 "application/x-amz-json-1.1"};
            }
            // An empty object has to count as success, even for calls such as forgotPassword()
            // whose result describes a code delivery.
            return reply(json::object());
        });
        pool = std::make_shared<CognitoIdentityUserPool>(
            RegionType::Local1, CognitoIdentityUserPoolConfiguration{"client-1", "ignored-secret", "local-1_abc"},
            ServiceEndpoint{server.baseURL(), ""}, keychain.keychain);
        // Enough for one sign-in. A test that signs in again must refill `passwords`, or the
        // prompt is cancelled.
        prompts->username = "pat@example.com";
        prompts->passwords = {"password-1"};
        // The pool takes the delegate as a weak pointer; the fixture's `prompts` member is what
        // keeps it alive.
        pool->setDelegate(prompts);
    }
    static LoopbackHTTPServer::Reply reply(const json& body) {
        return {200, body.dump(), "application/x-amz-json-1.1"};
    }
    // A fixed challenge. SECRET_BLOCK is opaque to the client and must come back unchanged as
    // PASSWORD_CLAIM_SECRET_BLOCK.
    static json srpChallenge() {
        return {{"ChallengeName", "PASSWORD_VERIFIER"},
                {"ChallengeParameters",
                 {{"SALT", "1a2b"}, {"SRP_B", "abcdef0123456789"}, {"SECRET_BLOCK", "AAECAw=="},
                  {"USER_ID_FOR_SRP", "pat@example.com"}, {"USERNAME", "pat@example.com"}}}};
    }
    // The lifetime of 3600 seconds is well above the renewal margin of 300, so the tokens stay
    // good for about 55 minutes and no renewal request slips in between the expected ones.
    static json tokens() {
        return {{"AuthenticationResult",
                 {{"AccessToken", "access-1"}, {"IdToken", "id-1"}, {"RefreshToken", "refresh-1"},
                  {"ExpiresIn", 3600}, {"TokenType", "Bearer"}}}};
    }
    // The requests after `since`, as (target, body).
    std::vector<std::pair<std::string, json>> requestsSince(size_t since) {
        std::vector<std::pair<std::string, json>> out;
        // Requests are read in the order they are listed, so a requestCount() taken earlier works
        // as the index of the first new one. The checks in the loop hold for every operation,
        // which is why they sit here and not in the tests.
        const auto all = server.receivedRequests();
        for (size_t i = since; i < all.size(); ++i) {
            EXPECT_EQ(all[i].method, "POST");
            EXPECT_EQ(all[i].target, "/");
            EXPECT_EQ(all[i].header("Content-Type"), "application/x-amz-json-1.1");
            out.emplace_back(all[i].header("X-Amz-Target"), json::parse(all[i].body));
        }
        return out;
    }

    // The handler given here is a placeholder until the constructor sets the real one. Being
    // declared first, the server is destroyed last, after the fixture has let go of the pool that
    // calls it.
    LoopbackHTTPServer server{[](const std::string&) { return LoopbackHTTPServer::Reply{}; }};
    TemporaryKeychain keychain;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<CognitoIdentityUserPool> pool;
};

TEST_F(UserPoolWireTest, EveryOperationSendsThePublishedFields) {
    const std::string prefix = "AWSCognitoIdentityProviderService.";
    ASSERT_TRUE(finished(pool->signUp("pat@example.com", "password-1",
                                      {{"email", "pat@example.com"}, {"name", "Pat"}}))
                    .result());
    auto user = pool->getUser("pat@example.com");
    // No tokens are kept yet, so this runs the whole sign-in: InitiateAuth, then
    // RespondToAuthChallenge. The sign-up was request 0, hence requestsSince(1) below.
    const auto session = finished(user->getSession());
    ASSERT_TRUE(session.result()) << (session.error() ? session.error()->localizedDescription() : "");
    EXPECT_EQ(session.result()->refreshToken, "refresh-1");
    const auto signIn = requestsSince(1);
    ASSERT_EQ(signIn.size(), 2u);
    EXPECT_EQ(signIn[0].first, prefix + "InitiateAuth");
    const json& initiate = signIn[0].second;
    EXPECT_EQ(initiate["AuthFlow"], "USER_SRP_AUTH");
    EXPECT_EQ(initiate["ClientId"], "client-1");
    EXPECT_EQ(initiate["AuthParameters"]["USERNAME"], "pat@example.com");
    // The value is random for each sign-in, so only its form is checked: lowercase hex of at most
    // 768 digits, which is 3072 bits. The lower bound leaves room for a number written without its
    // leading zeros.
    EXPECT_TRUE(std::regex_match(initiate["AuthParameters"]["SRP_A"].get<std::string>(),
                                 std::regex("[0-9a-f]{700,768}")));
    EXPECT_EQ(initiate["AuthParameters"].size(), 2u) << "no SECRET_HASH from a public client";
    const json& respond = signIn[1].second;
    EXPECT_EQ(respond["ChallengeName"], "PASSWORD_VERIFIER");
    EXPECT_EQ(respond["ChallengeResponses"]["USERNAME"], "pat@example.com");
    EXPECT_EQ(respond["ChallengeResponses"]["PASSWORD_CLAIM_SECRET_BLOCK"], "AAECAw==");
    // The day carries no padding: 4 matches, while 04 or a space before the 4 does not.
    EXPECT_TRUE(std::regex_match(respond["ChallengeResponses"]["TIMESTAMP"].get<std::string>(),
                                 std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [1-9][0-9]? "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} UTC [0-9]{4}")));
    // An HMAC-SHA-256 is 32 bytes, and base64 turns those into 11 groups of 4 characters, 44 in
    // all.
    EXPECT_EQ(respond["ChallengeResponses"]["PASSWORD_CLAIM_SIGNATURE"].get<std::string>().size(), 44u);

    const size_t before = server.requestCount();
    std::vector<Task<bool>> plain;
    // The calls from here to globalSignOut() must keep the order of the golden list, which is
    // compared by index. They reuse the kept access token, so no sign-in requests appear among
    // them.
    ASSERT_TRUE(finished(user->getDetails()).result());
    ASSERT_TRUE(finished(user->updateAttributes({{"name", "Pat B"}})).result());
    ASSERT_TRUE(finished(user->getAttributeVerificationCode("email")).result());
    ASSERT_TRUE(finished(user->verifyAttribute("email", "123456")).result());
    ASSERT_EQ(finished(user->associateSoftwareToken()).result(), "ABCDEFGH");
    // Comparing with true checks the value itself; ASSERT_TRUE on a result() only asks whether
    // there is one.
    ASSERT_EQ(finished(user->verifySoftwareToken("654321", "Pat's phone")).result(), true);
    ASSERT_TRUE(finished(user->setUserMfaPreference(true, true)).result());
    ASSERT_TRUE(finished(user->changePassword("password-1", "password-2")).result());
    // This call and the next three are for a user who may be unable to sign in, so they send the
    // client id and username where the others send an access token.
    ASSERT_TRUE(finished(user->confirmSignUp("111111")).result());
    ASSERT_TRUE(finished(user->resendConfirmationCode()).result());
    ASSERT_TRUE(finished(user->forgotPassword()).result());
    ASSERT_TRUE(finished(user->confirmForgotPassword("222222", "password-3")).result());
    // Has to be last: it drops the tokens, and a token operation after it would begin a new
    // sign-in and shift the recorded requests.
    ASSERT_TRUE(finished(user->globalSignOut()).result());
    EXPECT_FALSE(user->isSignedIn()) << "a global sign-out forgets the tokens here too";

    // Whole bodies are compared, so an additional field fails as surely as a missing one; the
    // order of keys inside an object does not matter.
    const json golden = json::parse(R"([
      ["GetUser", {"AccessToken": "access-1"}],
      ["UpdateUserAttributes", {"AccessToken": "access-1", "UserAttributes": [{"Name": "name", "Value": "Pat B"}]}],
      ["GetUserAttributeVerificationCode", {"AccessToken": "access-1", "AttributeName": "email"}],
      ["VerifyUserAttribute", {"AccessToken": "access-1", "AttributeName": "email", "Code": "123456"}],
      ["AssociateSoftwareToken", {"AccessToken": "access-1"}],
      ["VerifySoftwareToken", {"AccessToken": "access-1", "UserCode": "654321", "FriendlyDeviceName": "Pat's phone"}],
      ["SetUserMFAPreference", {"AccessToken": "access-1", "SoftwareTokenMfaSettings": {"Enabled": true, "PreferredMfa": true}}],
      ["ChangePassword", {"AccessToken": "access-1", "PreviousPassword": "password-1", "ProposedPassword": "password-2"}],
      ["ConfirmSignUp", {"ClientId": "client-1", "Username": "pat@example.com", "ConfirmationCode": "111111"}],
      ["ResendConfirmationCode", {"ClientId": "client-1", "Username": "pat@example.com"}],
      ["ForgotPassword", {"ClientId": "client-1", "Username": "pat@example.com"}],
      ["ConfirmForgotPassword", {"ClientId": "client-1", "Username": "pat@example.com", "ConfirmationCode": "222222", "Password": "password-3"}],
      ["GlobalSignOut", {"AccessToken": "access-1"}]
    ])");
    const auto sent = requestsSince(before);
    // Fatal on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(sent.size(), golden.size());
    for (size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(sent[i].first, prefix + golden[i][0].get<std::string>());
        EXPECT_EQ(sent[i].second, golden[i][1]) << golden[i][0];
    }
    // Deleting the user signs in again (the global sign-out forgot the tokens), then deletes.
    prompts->passwords = {"password-1"};
    ASSERT_EQ(finished(user->deleteUser()).result(), true);
    const auto deleted = requestsSince(before + golden.size());
    // The three are InitiateAuth, RespondToAuthChallenge and DeleteUser, so the deletion is at
    // index 2.
    ASSERT_EQ(deleted.size(), 3u);
    EXPECT_EQ(deleted[2].first, prefix + "DeleteUser");
    EXPECT_EQ(deleted[2].second, json::parse(R"({"AccessToken": "access-1"})"));
    EXPECT_FALSE(user->isSignedIn());

    // The very first request of the test. The body has no entry for the validation data, which was
    // left empty in the call.
    const auto signUp = requestsSince(0).front();
    EXPECT_EQ(signUp.second, json::parse(R"({"ClientId": "client-1", "Username": "pat@example.com",
        "Password": "password-1", "UserAttributes": [{"Name": "email", "Value": "pat@example.com"},
        {"Name": "name", "Value": "Pat"}]})"));
}

TEST_F(UserPoolWireTest, ServiceErrorsKeepTheirNamesCodes) {
    // The codes are spelled out instead of taken from the constants, so that changing a constant
    // fails here. The entry with "com.amazon#" shows that a namespace before the name is ignored;
    // an unknown or empty name gives 9.
    const struct {
        const char* type;
        int64_t code;
    } cases[] = {{"AliasExistsException", 1},  {"CodeMismatchException", 3},
                 {"ExpiredCodeException", 7},  {"NotAuthorizedException", 20},
                 {"UserNotConfirmedException", 33}, {"UserNotFoundException", 34},
                 {"UsernameExistsException", 37}, {"LimitExceededException", 18},
                 {"com.amazon#InvalidPasswordException", 14}, {"SomethingNewException", 9},
                 {"", 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(CognitoIdentityUserPool::errorCodeForType(c.type), c.code) << c.type;
    }
    // Takes the same mapping through a real reply: a 400 whose "__type" is unknown must fault the
    // task with the pool's domain and the internal code.
    const auto failed = finished(pool->call("NoSuch", "{}"));
    ASSERT_TRUE(failed.isFaulted());
    EXPECT_EQ(failed.error()->domain, CognitoIdentityUserPool::kErrorDomain);
    EXPECT_EQ(failed.error()->code, CognitoIdentityUserPool::kErrorInternal);
}

TEST_F(UserPoolWireTest, AKeptSessionIsReusedAndACancelledPromptCancelsTheSession) {
    auto user = pool->getUser("pat@example.com");
    // Uses up the only scripted password, so the second getSession() can succeed only from the
    // kept tokens.
    ASSERT_TRUE(finished(user->getSession()).result());
    const size_t afterSignIn = server.requestCount();
    ASSERT_TRUE(finished(user->getSession()).result());
    EXPECT_EQ(server.requestCount(), afterSignIn) << "good tokens are not asked for again";
    EXPECT_TRUE(pool->isSignedIn());
    EXPECT_EQ(pool->currentUsername(), "pat@example.com");
    const auto logins = finished(pool->logins());
    // The value is the id token, not the access token, and the key joins the regional host with
    // the pool id.
    EXPECT_EQ(logins.result(), (std::map<std::string, std::string>{
                                   {"cognito-idp.local-1.amazonaws.com/local-1_abc", "id-1"}}));

    user->signOut();
    EXPECT_FALSE(pool->isSignedIn());
    // Being signed out is not an error for logins(): the task finishes with an empty map.
    EXPECT_TRUE(finished(pool->logins()).result()->empty()) << "no logins while signed out";
    const auto cancelled = finished(user->getSession());  // the script has no password left
    EXPECT_TRUE(cancelled.isCancelled());
}

}  // namespace
}  // namespace aws

namespace aws {
namespace {

// The whole road against the built orvane-cloud: sign-up, a wrong password then the right one,
// an authenticator paired and asked for at the next sign-in (codes from oathtool), the
// details, the id token as the identity pool's login, and ended tokens asking again.
class UserPoolServerTest : public ::testing::Test {
protected:
    // The setup is here and not in a constructor because ASSERT macros return from the function,
    // which a constructor does not allow. If the server did not start, the failure also keeps the
    // test body from running.
    void SetUp() override {
        ASSERT_FALSE(server.url().empty()) << server.startError();
        pool = std::make_shared<CognitoIdentityUserPool>(
            RegionType::Local1,
            CognitoIdentityUserPoolConfiguration{server.clientConfig("AWS_USER_POOL_APP_CLIENT_ID"), "",
                                                 server.clientConfig("AWS_USER_POOL_ID")},
            testing::endpointOf(server), keychain.keychain);
        prompts->username = "Pat@Example.com";
        pool->setDelegate(prompts);
    }
    // The code oathtool gives for `secret` at `when` (seconds since 1970).
    static std::string oathtool(const std::string& secret, long long when) {
        const std::string command =
            "oathtool --totp -b " + secret + " -N @" + std::to_string(when) + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[64] = {};
        const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
        if (pipe) ::pclose(pipe);
        return std::string(buffer, n).substr(0, 6);
    }

    fnd::testing::CloudServerProcess server;
    TemporaryKeychain keychain;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<CognitoIdentityUserPool> pool;
};

TEST_F(UserPoolServerTest, SignsUpSignsInWithAnAuthenticatorAndLogsInToTheIdentityPool) {
    const auto made = finished(pool->signUp("Pat@Example.com", "password-1",
                                            {{"email", "Pat@Example.com"}, {"name", "Pat"}}));
    ASSERT_TRUE(made.result()) << made.error()->localizedDescription();
    EXPECT_TRUE(made.result()->userConfirmed);
    // The same name in lower case must collide with the first sign-up, which shows that case does
    // not make a different user.
    const auto again = finished(pool->signUp("pat@example.com", "password-1", {}));
    ASSERT_TRUE(again.isFaulted());
    EXPECT_EQ(again.error()->code, CognitoIdentityUserPool::kErrorUsernameExists);

    prompts->passwords = {"password-x", "password-1"};
    auto user = pool->currentUser();
    const auto session = finished(user->getSession());
    ASSERT_TRUE(session.result()) << (session.error() ? session.error()->localizedDescription() : "");
    // The refused password is asked for again within the same step: "start password" appears once
    // and "password?" twice.
    EXPECT_EQ(prompts->events(),
              (std::vector<std::string>{"start password", "password?", "password step 20", "password?",
                                        "password step ok"}));
    EXPECT_EQ(pool->currentUsername(), "pat@example.com");
    user = pool->currentUser();
    const auto details = finished(user->getDetails());
    ASSERT_TRUE(details.result());
    std::map<std::string, std::string> attributes;
    const auto got = *details.result();
    for (const auto& a : got.userAttributes) attributes[a.name] = a.value;
    EXPECT_EQ(attributes["sub"], made.result()->userSub);
    EXPECT_EQ(attributes["name"], "Pat");
    EXPECT_TRUE(got.mfaSettingList.empty());

    const auto secret = finished(user->associateSoftwareToken());
    ASSERT_TRUE(secret.result());
    // Codes depend on the time, and it is the server that checks them, so they are computed from
    // its clock and not from this machine's.
    const long long serverNow =
        nlohmann::json::parse(server.control("GET", "/health").body)["time"].get<long long>();
    ASSERT_EQ(finished(user->verifySoftwareToken(oathtool(*secret.result(), serverNow), "Pat's phone"))
                  .result(),
              true);
    ASSERT_TRUE(finished(user->setUserMfaPreference(true, true)).result());

    // The next sign-in asks for a code; the step the pairing used is spent, so the server's
    // clock moves on one step.
    ASSERT_EQ(server.control("POST", "/clock", R"({"offsetSeconds": 30})").status, 200);
    user->signOut();
    prompts->passwords = {"password-1"};
    // Allows a single code, so a refused one would lead to a cancelled prompt and not to a
    // repeated try.
    prompts->codesLeft = 1;
    // The 30 matches the clock offset set above and is one step long. If serverNow were 1000, the
    // pairing code would belong to step 33 (990 to 1019) and this one, at 1030, to step 34.
    const std::string code = oathtool(*secret.result(), serverNow + 30);
    prompts->code = [code] { return code; };
    const auto second = finished(pool->getUser("pat@example.com")->getSession());
    ASSERT_TRUE(second.result()) << (second.error() ? second.error()->localizedDescription() : "");
    const auto events = prompts->events();
    // Events pile up over the whole test, so only the last five are compared. Going back five is
    // within bounds, as the first sign-in alone left that many.
    EXPECT_EQ(std::vector<std::string>(events.end() - 5, events.end()),
              (std::vector<std::string>{"password?", "password step ok", "start code", "code?",
                                        "code step ok"}));

    // The id token is a login of the identity pool.
    const auto logins = finished(pool->logins());
    ASSERT_TRUE(logins.result());
    ASSERT_EQ(logins.result()->count(pool->identityProviderName()), 1u);
    // Getting credentials for these logins proves that the server accepts the id token, which the
    // map's form alone would not show.
    auto provider = testing::providerFor(server, *logins.result());
    const auto credentials = testing::credentialsOf(*provider);
    ASSERT_TRUE(credentials.credentials) << credentials.error->localizedDescription();
    EXPECT_FALSE(provider->identityId().empty());

    // Tokens ended by the control endpoint: the next call renews, the refresh fails, and the
    // password is asked for again (the script has none: the call is cancelled).
    ASSERT_EQ(server.control("POST", "/identity/users/pat@example.com/expire-tokens").status, 200);
    // Marks the events so far, so the check below counts only those caused by the refused call.
    const size_t asked = prompts->events().size();
    const auto refused = finished(pool->currentUser()->getDetails());
    EXPECT_TRUE(refused.isCancelled());
    EXPECT_EQ(prompts->events().size(), asked + 2) << "start password, password?";
    // The refresh token that failed is not kept for another try, so the pool counts as signed out
    // even though the new sign-in was cancelled.
    EXPECT_FALSE(pool->isSignedIn());
}

}  // namespace
}  // namespace aws
