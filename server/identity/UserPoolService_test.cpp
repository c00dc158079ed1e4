/*
 * Exercises the user pool over HTTP as an outside client would, with each case run once per
 * database back end. The fixture puts a store, an identity service and a pool on one test server,
 * and its helpers send operations, do the client's half of SRP and read mailed codes back from the
 * outbox files. Expiry is tested by shifting the server's clock, so no case waits for real time.
 * Most cases sign a user up, sign in for tokens, then check what a later step still accepts or
 * refuses.
 */
#include "server/identity/UserPoolService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <thread>

#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolSrp.h"
#include "server/identity/UserPoolTotp.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::shellQuote;

// The part after the underscore must equal kPoolName. The SRP hashes take the short name while
// routes and settings take the full id, so changing one without the other makes each sign-in fail.
constexpr const char* kUserPool = "local-1_a1b2c3d4e5";
constexpr const char* kPoolName = "a1b2c3d4e5";
constexpr const char* kClient = "publicclient0000000000000a";
constexpr const char* kIdentityPool = "local-1:00000000-0000-4000-8000-000000000002";

// A python3 that has python3-jwt and python3-cryptography, or "".
std::string pythonWithJwt() {
    // Exit status 0 means both modules could be imported. The bare name is looked up on PATH,
    // where another interpreter may come first, so the system path is tried second.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (testing::runCommand(std::string(python) + " -c 'import jwt, cryptography' 2>/dev/null")
                .status == 0) {
            return python;
        }
    }
    return "";
}

// A status of 0 with a null body stands for a request that got no HTTP reply at all.
struct Reply {
    int status = 0;
    json body;
};

// The user pool and the identity pool on each back end.
class UserPoolServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // The order matters: the pool takes a pointer to the identity service, so that one is made
    // first, and both register their routes before the server starts.
    void SetUp() override {
        backend_ = std::make_unique<testing::BackendStore>(GetParam());
        if (!backend_->available()) {
            // Skipping leaves SetUp here, so the test body does not run but TearDown still does,
            // with identity_ and pool_ null and the server not started.
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip "
                            "(scripts/test starts a cluster)";
        }
        IdentityPoolSettings identity;
        identity.poolId = kIdentityPool;
        identity.allowTestLogins = true;
        identity_ = std::make_unique<IdentityService>(backend_->store(), test_.server().clock(),
                                                      identity, test_.dataDir());
        identity_->registerWith(test_.server());
        pool_ = std::make_unique<UserPoolService>(backend_->store(), test_.server().clock(),
                                                  UserPoolSettings{kUserPool, "local-1", kClient},
                                                  UserPoolPolicy{}, test_.dataDir());
        pool_->registerWith(test_.server(), identity_.get());
        // The hook runs while the server handles a delete. A case reads the list only after the
        // delete's reply has arrived.
        pool_->onUserDeleted([this](const std::string& id) { deletedIdentities_.push_back(id); });
        test_.start();
    }
    void TearDown() override {
        // The server has to be stopped and waited for before anything is destroyed, since its
        // routes lead into the services. The rest then goes in reverse order of construction: the
        // pool refers to the identity service and the store.
        test_.server().stop();
        test_.server().wait();
        pool_.reset();
        identity_.reset();
        backend_.reset();
    }

    // Makes a client of its own for each request and touches no fixture state that changes, so the
    // racing case can call it from several threads.
    Reply call(const std::string& operation, const json& body) {
        auto client = test_.client();
        auto reply = client->Post("/",
                                  {{"X-Amz-Target", std::string(UserPoolService::kTargetPrefix) + operation}},
                                  body.dump(), "application/x-amz-json-1.1");
        EXPECT_TRUE(reply) << operation;
        if (!reply) return {};
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, so the
        // status can still be compared and reported.
        return {reply->status, json::parse(reply->body, nullptr, false)};
    }
    // The check does not stop the test, so the body comes back even after a failure. A case that
    // depends on a field of it should assert on that field before going on.
    json ok(const std::string& operation, const json& body) {
        const Reply reply = call(operation, body);
        EXPECT_EQ(reply.status, 200) << operation << " " << reply.body.dump();
        return reply.body;
    }
    // The error's name, after checking the shape of the reply.
    std::string fails(const std::string& operation, const json& body) {
        const Reply reply = call(operation, body);
        EXPECT_EQ(reply.status, 400) << operation << " " << reply.body.dump();
        EXPECT_TRUE(reply.body.contains("message")) << reply.body.dump();
        // The empty default makes an error object without a type show up as a failed comparison in
        // the caller instead of an exception.
        return reply.body.value("__type", "");
    }
    // The shifts add up, because the server's clock is given the whole offset each time:
    // moveClock(301) followed by moveClock(30) leaves it 331 seconds ahead. Time can't be wound
    // back by calling this with a smaller number.
    void moveClock(std::int64_t seconds) {
        offset_ += seconds;
        test_.server().clock().setOffsetSeconds(offset_);
    }

    // The attributes are taken by value, so adding the address does not change the caller's array.
    // The address is sent as typed, both as the name and as the email attribute.
    json signUp(const std::string& email, const std::string& password, json attributes = json::array()) {
        attributes.push_back({{"Name", "email"}, {"Value", email}});
        return ok("SignUp", {{"ClientId", kClient},
                             {"Username", email},
                             {"Password", password},
                             {"UserAttributes", attributes}});
    }

    // USER_SRP_AUTH then PASSWORD_VERIFIER as a client does it; answers the second reply.
    Reply srpSignIn(const std::string& user, const std::string& password,
                    std::int64_t timestampShift = 0, const std::string& clientId = kClient,
                    const std::string& secretHash = {}) {
        // A fresh 256-bit private value for each sign-in. Only the public value computed from it
        // is sent; the private one stays here for the shared secret below.
        const std::string a = hexLower(randomBytes(32));
        const std::string aPublic = srp::clientPublicHex(a);
        json parameters = {{"USERNAME", user}, {"SRP_A", aPublic}};
        if (!secretHash.empty()) parameters["SECRET_HASH"] = secretHash;
        const Reply first = call("InitiateAuth", {{"AuthFlow", "USER_SRP_AUTH"},
                                                  {"ClientId", clientId},
                                                  {"AuthParameters", parameters}});
        // A refusal in the first step is handed back as it is, so callers can check an unknown
        // user or an unconfirmed one through the same helper as a wrong password.
        if (first.status != 200) return first;
        EXPECT_EQ(first.body["ChallengeName"], "PASSWORD_VERIFIER");
        const json& c = first.body["ChallengeParameters"];
        const std::string userId = c["USER_ID_FOR_SRP"];
        // The steps build on each other: salt, pool name, user id and password give the private
        // key x; x with both public values gives the shared secret; that secret with the scramble
        // of the two public values gives the key that signs the claim. A wrong password changes x
        // and shows only when the server checks the signature.
        const std::string x = srp::privateKeyHex(c["SALT"], kPoolName, userId, password);
        const auto secret = srp::clientSecretHex(c["SRP_B"], a, aPublic, x);
        EXPECT_TRUE(secret);
        const std::string key = srp::sessionKey(*secret, srp::scrambleHex(aPublic, c["SRP_B"]));
        // Stamped from the server's clock and not the machine's, so that sign-ins still work after
        // moveClock. The shift moves only the stamp: -301 makes a claim that looks 301 seconds
        // old.
        const std::string timestamp =
            srp::claimTimestamp(test_.server().clock().nowSeconds() + timestampShift);
        // The signature covers the decoded bytes of the block, while the reply to the server
        // carries the base64 text unchanged.
        const std::string block = *base64Decode(c["SECRET_BLOCK"].get<std::string>());
        json responses = {{"USERNAME", c["USERNAME"]},
                          {"PASSWORD_CLAIM_SECRET_BLOCK", c["SECRET_BLOCK"]},
                          {"PASSWORD_CLAIM_SIGNATURE",
                           srp::claimSignature(key, kPoolName, userId, block, timestamp)},
                          {"TIMESTAMP", timestamp}};
        if (!secretHash.empty()) responses["SECRET_HASH"] = secretHash;
        lastSecretBlock_ = c["SECRET_BLOCK"];
        // Kept so that a case can send the very same answer again. Each further sign-in that gets
        // past its first step overwrites it.
        lastResponses_ = responses;
        return call("RespondToAuthChallenge", {{"ChallengeName", "PASSWORD_VERIFIER"},
                                               {"ClientId", clientId},
                                               {"ChallengeResponses", responses}});
    }
    // Only for users without an authenticator. With one on, the second reply is a
    // SOFTWARE_TOKEN_MFA challenge and holds no tokens yet.
    json tokens(const std::string& user, const std::string& password) {
        const Reply reply = srpSignIn(user, password);
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        return reply.body["AuthenticationResult"];
    }
    // The outbox entries of an address.
    std::vector<json> outbox(const std::string& address) {
        std::vector<json> entries;
        // A file that does not exist reads as no entries, since the first getline fails at once.
        // Each line is one JSON object, and the newest is last, which lastCode relies on.
        std::ifstream in(test_.dataDir() / "outbox" / (address + ".jsonl"));
        for (std::string line; std::getline(in, line);) entries.push_back(json::parse(line));
        return entries;
    }
    std::string lastCode(const std::string& address) {
        const auto entries = outbox(address);
        return entries.empty() ? "" : entries.back()["code"].get<std::string>();
    }
    std::string jwks() {
        return test_.client()->Get((std::string("/") + kUserPool + "/.well-known/jwks.json").c_str())->body;
    }

    // Declared first so that it is built before the services and destroyed after them: they hold a
    // reference to its clock and use its data directory.
    testing::TestServer test_;
    std::unique_ptr<testing::BackendStore> backend_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<UserPoolService> pool_;
    std::vector<std::string> deletedIdentities_;
    // The sum of all moveClock calls in this case, in seconds.
    std::int64_t offset_ = 0;
    std::string lastSecretBlock_;
    json lastResponses_;
};

TEST_P(UserPoolServiceTest, SignUpAndSrpSignInGiveTokensThatPythonJwtVerifies) {
    const json made = signUp("Alice@Example.com", "password-1",
                             json::array({{{"Name", "name"}, {"Value", "Alice"}},
                                          {{"Name", "phone_number"}, {"Value", "+15550100"}}}));
    EXPECT_EQ(made["UserConfirmed"], true);
    const std::string sub = made["UserSub"];
    // Sent in lower case against the mixed-case sign-up above: both spellings come down to the
    // same user name, so the second one is refused even with a different password.
    EXPECT_EQ(fails("SignUp", {{"ClientId", kClient}, {"Username", "alice@example.com"},
                               {"Password", "password-2"}}),
              "UsernameExistsException");

    const json result = tokens("ALICE@example.com", "password-1");
    EXPECT_EQ(result["TokenType"], "Bearer");
    EXPECT_EQ(result["ExpiresIn"], 3600);
    // 32 random bytes are 256 bits, and at 6 bits a character that takes 43 characters when there
    // is no padding.
    EXPECT_EQ(result["RefreshToken"].get<std::string>().size(), 43u) << "256 bits, base64url";

    // python3-jwt checks both tokens against the served JWKS.
    const std::string script = R"PY(
import json, sys, jwt
keys = json.loads(sys.argv[1])["keys"]
key = jwt.algorithms.RSAAlgorithm.from_jwk(json.dumps(keys[0]))
idt = jwt.decode(sys.argv[2], key, algorithms=["RS256"], audience=sys.argv[4], issuer=sys.argv[5])
acc = jwt.decode(sys.argv[3], key, algorithms=["RS256"], issuer=sys.argv[5], options={"verify_aud": False})
print(json.dumps({"id": idt, "access": acc}))
)PY";
    // An independent library does the checking, so a mistake shared by the server's own signing
    // and verifying code could not hide here. Without it the case fails and does not skip.
    const std::string python = pythonWithJwt();
    ASSERT_FALSE(python.empty()) << "python3 with python3-jwt is needed (scripts/setup)";
    // Error output is folded in so that a Python traceback appears in the failure message. On
    // success the script must print nothing but its one JSON line, because the whole output is
    // parsed.
    const auto run = testing::runCommand(
        python + " -c " + shellQuote(script) + " " + shellQuote(jwks()) + " " +
        shellQuote(result["IdToken"]) + " " + shellQuote(result["AccessToken"]) + " " +
        kClient + " " + shellQuote(pool_->issuer()) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    const json claims = json::parse(run.out);
    const json& id = claims["id"];
    EXPECT_EQ(id["sub"], sub);
    // The email claim keeps the spelling typed at sign-up, while cognito:username below is the
    // lower-cased name.
    EXPECT_EQ(id["email"], "Alice@Example.com");
    EXPECT_EQ(id["email_verified"], false);
    EXPECT_EQ(id["name"], "Alice");
    EXPECT_EQ(id["phone_number"], "+15550100");
    EXPECT_EQ(id["phone_number_verified"], false);
    EXPECT_EQ(id["cognito:username"], "alice@example.com");
    EXPECT_EQ(id["token_use"], "id");
    // An hour from issue; the sign-in a moment before it (its second may have turned).
    EXPECT_EQ(id["exp"].get<std::int64_t>() - id["iat"].get<std::int64_t>(), 3600);
    EXPECT_GE(id["iat"].get<std::int64_t>() - id["auth_time"].get<std::int64_t>(), 0);
    EXPECT_LE(id["iat"].get<std::int64_t>() - id["auth_time"].get<std::int64_t>(), 1);
    // The access token names its client in client_id. That is why the script turns the audience
    // check off for it and checks the audience of the id token only.
    const json& access = claims["access"];
    EXPECT_EQ(access["sub"], sub);
    EXPECT_EQ(access["client_id"], kClient);
    EXPECT_EQ(access["token_use"], "access");
    EXPECT_EQ(access["scope"], "aws.cognito.signin.user.admin");
    EXPECT_TRUE(access.contains("jti") && access.contains("auth_time"));

    const json user = ok("GetUser", {{"AccessToken", result["AccessToken"]}});
    EXPECT_EQ(user["Username"], "alice@example.com");
    json attributes;
    // Turns the list of Name and Value pairs into an object for lookup. The null value becomes an
    // object at the first key.
    for (const auto& a : user["UserAttributes"]) attributes[a["Name"].get<std::string>()] = a["Value"];
    EXPECT_EQ(attributes["sub"], sub);
    // GetUser gives attribute values as strings, so this is the text "false", where the id token
    // above carries a JSON boolean.
    EXPECT_EQ(attributes["email_verified"], "false");
    EXPECT_FALSE(user.contains("UserMFASettingList"));

    // The store keeps the salt and verifier, never the password.
    backend_->store().transaction([&](SqlTransaction& tx) {
        const auto rows = tx.query("SELECT attributes, salt, verifier FROM user_pool_users");
        // The store is new for each case, so Alice's is the only row. A failed assertion here
        // leaves the lambda and not the whole test.
        ASSERT_EQ(rows.size(), 1u);
        for (const auto& value : rows[0]) EXPECT_EQ(sqlText(value).find("password-1"), std::string::npos);
    });
    struct stat info {};
    ASSERT_EQ(::stat((test_.dataDir() / "keys" / "user-pool-signing.pem").c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the signing key may be read and
    // written by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_P(UserPoolServiceTest, RefusesWrongPasswordsStaleClaimsAndReplayedSecretBlocks) {
    signUp("bob@example.com", "password-1");
    EXPECT_EQ(fails("SignUp", {{"ClientId", kClient}, {"Username", "carol@example.com"},
                               {"Password", "short"}}),
              "InvalidPasswordException");
    EXPECT_EQ(srpSignIn("nobody@example.com", "password-1").body["__type"], "UserNotFoundException");
    // Claims more than five minutes off either way. The late one is a second past the line and
    // only grows later while the request travels; the early one keeps a margin for the same
    // reason (a claim stamped ahead comes nearer the server's clock on the way).
    EXPECT_EQ(srpSignIn("bob@example.com", "password-1", -301).body["__type"],
              "NotAuthorizedException")
        << "a claim more than five minutes late";
    EXPECT_EQ(srpSignIn("bob@example.com", "password-1", 360).body["__type"],
              "NotAuthorizedException")
        << "a claim more than five minutes early";
    // This sign-in also replaces lastResponses_, so what is replayed next is an answer that was
    // accepted once, not one of the stale claims.
    ASSERT_EQ(srpSignIn("bob@example.com", "password-1").status, 200);
    // The same answer again: its secret block was used.
    EXPECT_EQ(fails("RespondToAuthChallenge", {{"ChallengeName", "PASSWORD_VERIFIER"},
                                               {"ClientId", kClient},
                                               {"ChallengeResponses", lastResponses_}}),
              "NotAuthorizedException");
    // A public value equal to the prime is 0 modulo the prime. The server's shared secret would
    // then come out as 0 whatever the password, so a client could sign in without knowing it; SRP
    // requires such a value to be refused.
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "USER_SRP_AUTH"},
                                     {"ClientId", kClient},
                                     {"AuthParameters", {{"USERNAME", "bob@example.com"},
                                                         {"SRP_A", srp::primeHex()}}}}),
              "InvalidParameterException")
        << "A = N";
    // The client is wrong here as well as the public value being tiny, and the answer is about the
    // client.
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "USER_SRP_AUTH"},
                                     {"ClientId", "someone-else"},
                                     {"AuthParameters", {{"USERNAME", "bob@example.com"},
                                                         {"SRP_A", "02"}}}}),
              "ResourceNotFoundException");
}

// Uses the default policy: 5 failures within 900 seconds.
TEST_P(UserPoolServiceTest, FiveWrongPasswordsInFifteenMinutesStopEvenTheRightOne) {
    signUp("dora@example.com", "password-1");
    for (int i = 0; i < 5; ++i) {
        const Reply wrong = srpSignIn("dora@example.com", "password-x");
        // All five get the ordinary message, the fifth included. The block is first seen on the
        // sixth attempt, which has the right password and gets a message of its own.
        EXPECT_EQ(wrong.body["message"], "Incorrect username or password.") << i;
    }
    const Reply blocked = srpSignIn("dora@example.com", "password-1");
    EXPECT_EQ(blocked.body["__type"], "NotAuthorizedException");
    EXPECT_EQ(blocked.body["message"], "Password attempts exceeded");
    // 901 seconds, one more than the window, so that even the latest of the five failures has
    // dropped out of it.
    moveClock(15 * 60 + 1);
    EXPECT_EQ(srpSignIn("dora@example.com", "password-1").status, 200);
}

TEST_P(UserPoolServiceTest, RefreshTokensRenewUntilRevoked) {
    signUp("erin@example.com", "password-1");
    const json first = tokens("erin@example.com", "password-1");
    // One request body used twice: it must work while the session lives and fail after the
    // sign-out, with nothing else changed.
    const json refresh = {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                          {"ClientId", kClient},
                          {"AuthParameters", {{"REFRESH_TOKEN", first["RefreshToken"]}}}};
    moveClock(3601);
    EXPECT_EQ(fails("GetUser", {{"AccessToken", first["AccessToken"]}}), "NotAuthorizedException")
        << "an access token past its hour";
    const json renewed = ok("InitiateAuth", refresh)["AuthenticationResult"];
    // A renewal hands out no new refresh token; the client goes on using the one from the sign-in.
    EXPECT_FALSE(renewed.contains("RefreshToken"));
    ok("GetUser", {{"AccessToken", renewed["AccessToken"]}});
    // The sign-out ends the session behind the token that asked for it, so both the refresh token
    // and this unexpired access token stop working.
    ok("GlobalSignOut", {{"AccessToken", renewed["AccessToken"]}});
    EXPECT_EQ(fails("InitiateAuth", refresh), "NotAuthorizedException");
    EXPECT_EQ(fails("GetUser", {{"AccessToken", renewed["AccessToken"]}}), "NotAuthorizedException");

    // Thirty days end a refresh token too.
    const json second = tokens("erin@example.com", "password-1");
    // 30 * 24 * 3600 + 1 is 2592001 seconds, one past the lifetime of a refresh token. This
    // session was never revoked, so age alone ends it.
    moveClock(30 * 24 * 3600 + 1);
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                     {"ClientId", kClient},
                                     {"AuthParameters", {{"REFRESH_TOKEN", second["RefreshToken"]}}}}),
              "NotAuthorizedException");
}

TEST_P(UserPoolServiceTest, ConfirmationCodesGoToTheOutboxAndAreSingleUseWithThreeTries) {
    // Confirmation is off by default, so it has to be switched on before the sign-up below. The
    // policy is looked at when a user signs up.
    ASSERT_EQ(test_.curl("-X PUT -H " + shellQuote("Authorization: Bearer " + test_.controlToken()) +
                         " --data '{\"requireConfirmation\": true}' " +
                         shellQuote(test_.url() + "/control/v1/identity/policy"))
                  .out.substr(0, 1),
              "{");
    const json made = signUp("fred@example.com", "password-1");
    EXPECT_EQ(made["UserConfirmed"], false);
    EXPECT_EQ(made["CodeDeliveryDetails"]["DeliveryMedium"], "EMAIL");
    // The password is right; the refusal comes from the user not being confirmed, and its type
    // says so.
    EXPECT_EQ(srpSignIn("fred@example.com", "password-1").body["__type"], "UserNotConfirmedException");

    const auto sent = outbox("fred@example.com");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["kind"], "signup");
    EXPECT_EQ(sent[0]["attribute"], "email");
    EXPECT_EQ(sent[0]["destination"], "fred@example.com");
    const std::string code = sent[0]["code"];
    EXPECT_EQ(code.size(), 6u);
    struct stat info {};
    ASSERT_EQ(::stat((test_.dataDir() / "outbox" / "fred@example.com.jsonl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const json confirm = {{"ClientId", kClient}, {"Username", "fred@example.com"}};
    // Each request starts from a fresh copy of the common fields, so the tries differ in their
    // code only.
    auto withCode = [&](const std::string& c) {
        json body = confirm;
        body["ConfirmationCode"] = c;
        return body;
    };
    // The code is random and could be "000000" itself, in which case the wrong guess becomes
    // "000001".
    const std::string wrong = code == "000000" ? "000001" : "000000";
    // The third wrong try still answers a mismatch. Only the try after it learns that the code is
    // void, and it does so although it carries the right code.
    EXPECT_EQ(fails("ConfirmSignUp", withCode(wrong)), "CodeMismatchException");
    EXPECT_EQ(fails("ConfirmSignUp", withCode(wrong)), "CodeMismatchException");
    EXPECT_EQ(fails("ConfirmSignUp", withCode(wrong)), "CodeMismatchException");
    EXPECT_EQ(fails("ConfirmSignUp", withCode(code)), "ExpiredCodeException")
        << "three wrong tries void the code";

    // The new code starts with its own count of tries, so the user is not locked out by the three
    // spent on the first.
    ok("ResendConfirmationCode", confirm);
    const std::string second = lastCode("fred@example.com");
    ok("ConfirmSignUp", withCode(second));
    EXPECT_EQ(fails("ConfirmSignUp", withCode(second)), "NotAuthorizedException");
    EXPECT_EQ(srpSignIn("fred@example.com", "password-1").status, 200);

    // The request log holds neither code.
    const std::string log = test_.control("GET", "/requests?since=0")->body;
    EXPECT_EQ(log.find(code), std::string::npos);
    EXPECT_EQ(log.find(second), std::string::npos);
}

TEST_P(UserPoolServiceTest, FiveSendsAnHourPerAddress) {
    signUp("gina@example.com", "password-1");
    const json forgot = {{"ClientId", kClient}, {"Username", "gina@example.com"}};
    // Signing up sent no code under the default policy, so all five sends of the hour are still
    // free. The outbox count below then shows that the refused sixth wrote nothing.
    for (int i = 0; i < 5; ++i) ok("ForgotPassword", forgot);
    EXPECT_EQ(fails("ForgotPassword", forgot), "LimitExceededException");
    EXPECT_EQ(outbox("gina@example.com").size(), 5u);
    // Just over an hour, which takes all five earlier sends out of the count.
    moveClock(3601);
    ok("ForgotPassword", forgot);
}

TEST_P(UserPoolServiceTest, PasswordResetCodesLastAnHourAndEndEverySession) {
    signUp("hugo@example.com", "password-1");
    const json before = tokens("hugo@example.com", "password-1");
    const json forgot = {{"ClientId", kClient}, {"Username", "hugo@example.com"}};
    ok("ForgotPassword", forgot);
    json confirm = forgot;
    confirm["ConfirmationCode"] = lastCode("hugo@example.com");
    confirm["Password"] = "password-2";
    // One second past the hour a reset code lasts. The code is the right one, so its age is the
    // only reason for the refusal.
    moveClock(3601);
    EXPECT_EQ(fails("ConfirmForgotPassword", confirm), "ExpiredCodeException");
    ok("ForgotPassword", forgot);
    confirm["ConfirmationCode"] = lastCode("hugo@example.com");
    ok("ConfirmForgotPassword", confirm);
    EXPECT_EQ(srpSignIn("hugo@example.com", "password-1").body["__type"], "NotAuthorizedException");
    const json after = tokens("hugo@example.com", "password-2");
    // This refresh token is little more than an hour old, far from its thirty days, so it is the
    // password reset that ended it.
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                     {"ClientId", kClient},
                                     {"AuthParameters", {{"REFRESH_TOKEN", before["RefreshToken"]}}}}),
              "NotAuthorizedException");

    // A valid access token is not enough to change the password; the previous one has to be right
    // too.
    EXPECT_EQ(fails("ChangePassword", {{"AccessToken", after["AccessToken"]},
                                       {"PreviousPassword", "password-x"},
                                       {"ProposedPassword", "password-3"}}),
              "NotAuthorizedException");
    ok("ChangePassword", {{"AccessToken", after["AccessToken"]},
                          {"PreviousPassword", "password-2"},
                          {"ProposedPassword", "password-3"}});
    // Changing the password ends every session, including the one that made the change, so the
    // client has to sign in again.
    EXPECT_EQ(fails("GetUser", {{"AccessToken", after["AccessToken"]}}), "NotAuthorizedException");
    EXPECT_EQ(srpSignIn("hugo@example.com", "password-3").status, 200);
}

TEST_P(UserPoolServiceTest, AttributesChangeAndVerifyWithCodes) {
    signUp("ivy@example.com", "password-1");
    // Exists only to own an address that Ivy then tries to take.
    signUp("jack@example.com", "password-1");
    const json t = tokens("ivy@example.com", "password-1");
    const json access = {{"AccessToken", t["AccessToken"]}};
    json body = access;
    body["AttributeName"] = "email";
    ok("GetUserAttributeVerificationCode", body);
    body["Code"] = lastCode("ivy@example.com");
    // The address is verified first so that the "false" seen after the change below means the
    // change cleared it, and not that it had never been set.
    ok("VerifyUserAttribute", body);
    json update = access;
    // Written in capitals to show that an address already in use is recognised whatever its case.
    update["UserAttributes"] = json::array({{{"Name", "email"}, {"Value", "JACK@example.com"}}});
    EXPECT_EQ(fails("UpdateUserAttributes", update), "AliasExistsException");
    update["UserAttributes"] = json::array({{{"Name", "email"}, {"Value", "ivy2@example.com"}},
                                            {{"Name", "name"}, {"Value", "Ivy"}}});
    const json changed = ok("UpdateUserAttributes", update);
    // Two attributes change but only the address needs a code, so there is one delivery.
    EXPECT_EQ(changed["CodeDeliveryDetailsList"].size(), 1u);
    json attributes;
    const json user = ok("GetUser", access);
    for (const auto& a : user["UserAttributes"]) {
        attributes[a["Name"].get<std::string>()] = a["Value"];
    }
    EXPECT_EQ(attributes["email"], "ivy2@example.com");
    EXPECT_EQ(attributes["email_verified"], "false") << "a new address is not verified";
    EXPECT_EQ(attributes["name"], "Ivy");
    // The new address signs in too.
    EXPECT_EQ(srpSignIn("ivy2@example.com", "password-1").status, 200);
    update["UserAttributes"] = json::array({{{"Name", "custom:x"}, {"Value", "1"}}});
    EXPECT_EQ(fails("UpdateUserAttributes", update), "InvalidParameterException");
}

TEST_P(UserPoolServiceTest, AnAuthenticatorPairsAndEachCodeCountsOnce) {
    signUp("kim@example.com", "password-1");
    const json t = tokens("kim@example.com", "password-1");
    const json access = {{"AccessToken", t["AccessToken"]}};
    const std::string secretCode = ok("AssociateSoftwareToken", access)["SecretCode"];
    // 20 bytes are 160 bits, and base32 carries 5 bits a character: 32 characters, with no
    // padding.
    ASSERT_EQ(secretCode.size(), 32u) << "20 bytes in base32";
    // Held fixed for the whole case, so that the code used for pairing and the one tried at the
    // first challenge come from the same time step.
    const std::int64_t now = test_.server().clock().nowSeconds();
    // The code comes from oathtool, not from the server's own reckoning.
    auto oath = [&](std::int64_t when) {
        const auto run = testing::runCommand("oathtool --totp -b " + secretCode + " -N @" +
                                             std::to_string(when) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.out;
        return run.out.substr(0, 6);
    };
    json verify = access;
    // An hour is 120 steps of 30 seconds, far more than clock drift could explain, so this code
    // must not pair the authenticator.
    verify["UserCode"] = oath(now - 3600);
    verify["FriendlyDeviceName"] = "Kim's phone";
    EXPECT_EQ(fails("VerifySoftwareToken", verify), "EnableSoftwareTokenMFAException");
    verify["UserCode"] = oath(now);
    EXPECT_EQ(ok("VerifySoftwareToken", verify)["Status"], "SUCCESS");
    ok("SetUserMFAPreference", {{"AccessToken", t["AccessToken"]},
                                {"SoftwareTokenMfaSettings", {{"Enabled", true}, {"PreferredMfa", true}}}});
    EXPECT_EQ(ok("GetUser", access)["UserMFASettingList"], json::array({"SOFTWARE_TOKEN_MFA"}));
    backend_->store().transaction([&](SqlTransaction& tx) {
        EXPECT_EQ(sqlText(tx.query("SELECT mfa_device FROM user_pool_users")[0][0]), "Kim's phone");
    });

    const Reply challenge = srpSignIn("kim@example.com", "password-1");
    ASSERT_EQ(challenge.body["ChallengeName"], "SOFTWARE_TOKEN_MFA") << challenge.body.dump();
    const json respond = {{"ChallengeName", "SOFTWARE_TOKEN_MFA"},
                          {"ClientId", kClient},
                          {"Session", challenge.body["Session"]},
                          {"ChallengeResponses",
                           {{"USERNAME", "kim@example.com"}, {"SOFTWARE_TOKEN_MFA_CODE", oath(now)}}}};
    EXPECT_EQ(fails("RespondToAuthChallenge", respond), "CodeMismatchException")
        << "the step the pairing took is used";
    moveClock(30);
    // The same Session is used again: a refused code leaves the challenge open, and the user can
    // try once more. Moving 30 seconds reaches exactly the next step wherever in its step `now`
    // lies; 1000 is in step 33 and 1030 in step 34.
    json next = respond;
    next["ChallengeResponses"]["SOFTWARE_TOKEN_MFA_CODE"] = oath(now + 30);
    const json signedIn = ok("RespondToAuthChallenge", next);
    EXPECT_TRUE(signedIn.value("AuthenticationResult", json::object()).contains("IdToken"));
    EXPECT_EQ(fails("RespondToAuthChallenge", next), "NotAuthorizedException")
        << "a session answers once";
}


// Turning the authenticator off takes an access token from a password sign-in of the last five
// minutes: an older one (renewed or not) is refused and the authenticator stays; a fresh sign-in
// with the password and a code turns it off. Turning it on, or off while it is off, is not held.
TEST_P(UserPoolServiceTest, TurningTheAuthenticatorOffNeedsARecentPasswordSignIn) {
    signUp("lee@example.com", "password-1");
    const json t = tokens("lee@example.com", "password-1");
    const json access = {{"AccessToken", t["AccessToken"]}};
    const json off = {{"AccessToken", t["AccessToken"]}, {"SoftwareTokenMfaSettings", {{"Enabled", false}}}};
    ok("SetUserMFAPreference", off);  // nothing on yet: nothing to hold
    const std::string secretCode = ok("AssociateSoftwareToken", access)["SecretCode"];
    const auto secret = *totp::base32Decode(secretCode);
    json verify = access;
    verify["UserCode"] = totp::codeAt(secret, test_.server().clock().nowSeconds());
    ASSERT_EQ(ok("VerifySoftwareToken", verify)["Status"], "SUCCESS");

    // One second past the five minutes. The access token itself lasts an hour, so it still works
    // for everything but turning the authenticator off.
    moveClock(301);
    ok("SetUserMFAPreference", {{"AccessToken", t["AccessToken"]},
                                {"SoftwareTokenMfaSettings", {{"Enabled", true}}}});
    EXPECT_EQ(fails("SetUserMFAPreference", off), "NotAuthorizedException");
    // Renewing gives a new access token but keeps the time of the original sign-in, so a refresh
    // token can't stand in for the password.
    const json renewed = ok("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                             {"ClientId", kClient},
                                             {"AuthParameters", {{"REFRESH_TOKEN", t["RefreshToken"]}}}})["AuthenticationResult"];
    EXPECT_EQ(fails("SetUserMFAPreference", {{"AccessToken", renewed["AccessToken"]},
                                             {"SoftwareTokenMfaSettings", {{"Enabled", false}}}}),
              "NotAuthorizedException")
        << "a renewed token keeps the old sign-in's time";
    EXPECT_EQ(ok("GetUser", access)["UserMFASettingList"], json::array({"SOFTWARE_TOKEN_MFA"}));

    // 331 seconds have now gone by since the pairing, so the current code belongs to a later step
    // than the one the pairing used up.
    moveClock(30);
    const Reply challenge = srpSignIn("lee@example.com", "password-1");
    ASSERT_EQ(challenge.body["ChallengeName"], "SOFTWARE_TOKEN_MFA") << challenge.body.dump();
    const json fresh = ok("RespondToAuthChallenge",
                          {{"ChallengeName", "SOFTWARE_TOKEN_MFA"},
                           {"ClientId", kClient},
                           {"Session", challenge.body["Session"]},
                           {"ChallengeResponses",
                            {{"USERNAME", "lee@example.com"},
                             {"SOFTWARE_TOKEN_MFA_CODE", totp::codeAt(secret, test_.server().clock().nowSeconds())}}}})
                           ["AuthenticationResult"];
    // One second inside the limit, which leaves a little room for the time the request takes.
    moveClock(299);
    ok("SetUserMFAPreference", {{"AccessToken", fresh["AccessToken"]},
                                {"SoftwareTokenMfaSettings", {{"Enabled", false}}}});
    const json user = ok("GetUser", {{"AccessToken", fresh["AccessToken"]}});
    // Accepts the list being absent as well as empty.
    EXPECT_TRUE(user.value("UserMFASettingList", json::array()).empty()) << user.dump();
}

// Two sign-ins answer with the same code at once: exactly one takes it.
TEST_P(UserPoolServiceTest, TwoSignInsRacingWithOneCodeLetOneIn) {
    // A user made with an authenticator already on needs no pairing, so the current step is still
    // unused when the two sign-ins race for it.
    const std::string secret = totp::base32Encode(randomBytes(20));
    ASSERT_EQ(test_.control("POST", "/identity/users",
                            json{{"attributes", {{"email", "lena@example.com"}}},
                                 {"password", "password-1"},
                                 {"authenticatorSecret", secret}}
                                .dump())
                  ->status,
              200);
    const std::string code = totp::codeAt(*totp::base32Decode(secret), test_.server().clock().nowSeconds());
    std::vector<json> bodies;
    // Both sign-ins get as far as the code before either answers. They hold separate sessions, so
    // the shared code is all they compete for.
    for (int i = 0; i < 2; ++i) {
        const Reply challenge = srpSignIn("lena@example.com", "password-1");
        ASSERT_EQ(challenge.body["ChallengeName"], "SOFTWARE_TOKEN_MFA");
        bodies.push_back({{"ChallengeName", "SOFTWARE_TOKEN_MFA"},
                          {"ClientId", kClient},
                          {"Session", challenge.body["Session"]},
                          {"ChallengeResponses",
                           {{"USERNAME", "lena@example.com"}, {"SOFTWARE_TOKEN_MFA_CODE", code}}}});
    }
    std::atomic<int> signedIn{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const json& body : bodies) {
        // The body is copied because the loop's reference changes with each turn. The counter and
        // the flag are shared, and they outlive the threads, which are joined below.
        threads.emplace_back([&, body] {
            while (!go) std::this_thread::yield();
            if (call("RespondToAuthChallenge", body).status == 200) ++signedIn;
        });
    }
    // Releases both threads together once they exist, so that their requests overlap as far as
    // possible.
    go = true;
    for (auto& t : threads) t.join();
    // Two would mean that checking a code and marking it used can interleave; none would mean that
    // the racing requests shut each other out.
    EXPECT_EQ(signedIn.load(), 1);
}

TEST_P(UserPoolServiceTest, IdTokensAreLoginsOfTheIdentityPool) {
    const std::string sub = signUp("mia@example.com", "password-1")["UserSub"];
    const json t = tokens("mia@example.com", "password-1");
    const std::string provider = pool_->providerName();
    EXPECT_EQ(provider, std::string("cognito-idp.local-1.amazonaws.com/") + kUserPool);
    // Posts directly because call() puts the user pool's target prefix in front, and GetId belongs
    // to the identity pool. The login is keyed by the provider name.
    auto getId = [&](const std::string& token) {
        auto client = test_.client();
        auto reply = client->Post("/", {{"X-Amz-Target", "AWSCognitoIdentityService.GetId"}},
                                  json{{"IdentityPoolId", kIdentityPool},
                                       {"Logins", {{provider, token}}}}
                                      .dump(),
                                  "application/x-amz-json-1.1");
        return Reply{reply->status, json::parse(reply->body)};
    };
    const Reply id = getId(t["IdToken"]);
    ASSERT_EQ(id.status, 200) << id.body.dump();
    // The same login must lead to the same identity every time and not to a new one.
    EXPECT_EQ(getId(t["IdToken"]).body["IdentityId"], id.body["IdentityId"]);
    EXPECT_EQ(identity_->userNameOf(provider, sub), "mia@example.com");
    EXPECT_EQ(getId(t["AccessToken"]).status, 400) << "an access token is not an id token";
    std::string altered = t["IdToken"];
    // Changes exactly one character, choosing 'B' when it is already 'A'. The middle is used
    // because the last base64 character can hold spare bits, where a change might alter nothing.
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(getId(altered).status, 400);

    // The control endpoint ends the user's tokens; then deletes the user and its identity.
    ASSERT_EQ(test_.control("POST", "/identity/users/MIA@example.com/expire-tokens")->status, 200);
    EXPECT_EQ(getId(t["IdToken"]).status, 400) << "a revoked sign-in's id token";
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                     {"ClientId", kClient},
                                     {"AuthParameters", {{"REFRESH_TOKEN", t["RefreshToken"]}}}}),
              "NotAuthorizedException");
    // Expiring tokens ends the sessions that existed then; the user can sign in again straight
    // away.
    const json fresh = tokens("mia@example.com", "password-1");
    moveClock(3601);
    EXPECT_EQ(getId(fresh["IdToken"]).status, 400) << "an id token past its hour";
    auto deleted = test_.client()->Delete("/control/v1/identity/users/mia@example.com",
                                          test_.controlHeaders());
    ASSERT_EQ(deleted->status, 200) << deleted->body;
    EXPECT_EQ(json::parse(deleted->body)["identityId"], id.body["IdentityId"]);
    // The hook is called once, with the same identity id the reply names.
    EXPECT_EQ(deletedIdentities_, std::vector<std::string>{id.body["IdentityId"].get<std::string>()});
    EXPECT_EQ(srpSignIn("mia@example.com", "password-1").body["__type"], "UserNotFoundException");
    EXPECT_EQ(test_.client()->Delete("/control/v1/identity/users/mia@example.com",
                                     test_.controlHeaders())->status,
              404);
}

TEST_P(UserPoolServiceTest, ClientsWithASecretNeedTheSecretHash) {
    const std::string policy =
        R"({"clients": [{"clientId": "secretclient", "clientSecret": "s3cr3t-value"}]})";
    // Adds a client with a secret beside the pool's own public one, which goes on working without
    // a hash: the sign-up below uses it.
    ASSERT_EQ(test_.curl("-X PUT -H " + shellQuote("Authorization: Bearer " + test_.controlToken()) +
                         " --data " + shellQuote(policy) + " " +
                         shellQuote(test_.url() + "/control/v1/identity/policy"))
                  .out.substr(0, 1),
              "{");
    signUp("noah@example.com", "password-1");
    // The hash is the base64 of an HMAC-SHA256 keyed with the client secret, over the user name
    // and the client id joined with nothing between them.
    const std::string hash = base64Encode(hmacSha256("s3cr3t-value", "noah@example.comsecretclient"));
    EXPECT_EQ(srpSignIn("noah@example.com", "password-1", 0, "secretclient").body["__type"],
              "NotAuthorizedException");
    // A hash that is present but does not match is refused in the same way as a missing one.
    EXPECT_EQ(srpSignIn("noah@example.com", "password-1", 0, "secretclient", "d3Jvbmc=").body["__type"],
              "NotAuthorizedException");
    const Reply good = srpSignIn("noah@example.com", "password-1", 0, "secretclient", hash);
    EXPECT_EQ(good.status, 200) << good.body.dump();
    const std::string refused =
        test_.curl("-X PUT -H " + shellQuote("Authorization: Bearer " + test_.controlToken()) +
                   " --data '{\"minimumPasswordLength\": \"x\"}' " +
                   shellQuote(test_.url() + "/control/v1/identity/policy"))
            .out;
    // The last line of the output is the HTTP status. With no newline in it, rfind gives npos,
    // adding 1 wraps to 0, and the whole output is compared.
    EXPECT_EQ(refused.substr(refused.rfind('\n') + 1), "400") << refused;
}

TEST_P(UserPoolServiceTest, DeleteUserEndsTheUserAndItsTokens) {
    signUp("olga@example.com", "password-1");
    const json t = tokens("olga@example.com", "password-1");
    ok("DeleteUser", {{"AccessToken", t["AccessToken"]}});
    // The token is neither expired nor altered, so it is refused only because its user is gone.
    EXPECT_EQ(fails("GetUser", {{"AccessToken", t["AccessToken"]}}), "NotAuthorizedException");
    EXPECT_EQ(fails("InitiateAuth", {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                     {"ClientId", kClient},
                                     {"AuthParameters", {{"REFRESH_TOKEN", t["RefreshToken"]}}}}),
              "NotAuthorizedException");
    // The address is free again, for a new user.
    EXPECT_NE(signUp("olga@example.com", "password-1")["UserSub"], "");
}

// Runs each case once for each name, which SetUp passes to the store fixture. The lambda uses the
// name as the test's suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, UserPoolServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orvc
