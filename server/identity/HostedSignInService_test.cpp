/*
 * Drives the hosted sign-in over HTTP as a browser and an app would, against a real test server
 * with the identity pool, the user pool and the hosted service registered on one store. A typical
 * test scripts the provider's identities through the control endpoint, sends an authorize request,
 * follows the Location headers by hand to the provider's page and back to the callback, then
 * trades the code for tokens. The fixture's helpers carry out those steps, so a test body mostly
 * states what it changes from a valid request and what must come back. Cookies are passed
 * explicitly and the server's clock is moved by an offset, which keeps sessions and expiry under
 * the test's control. The parameterized tests run once for each store back end; the redirect URI
 * table needs neither server nor store.
 */
#include "server/identity/HostedSignInService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <regex>
#include <thread>

#include "server/common/RequestLog.h"
#include "server/common/testing/TestServer.h"
#include "server/identity/IdentityService.h"
#include "server/identity/UserPoolService.h"
#include "server/identity/UserPoolTokens.h"
#include "server/store/Digest.h"
#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using nlohmann::json;

constexpr const char* kHostedPool = "local-1_h0s7edp001";
// The pool's own client, which has no secret: requests name it by client_id alone, and its
// authorize requests must carry a challenge. The client with a secret is added to the policy in
// SetUp.
constexpr const char* kHostedClient = "hostedclient00000000000001";
constexpr const char* kHostedIdentityPool = "local-1:00000000-0000-4000-8000-000000000141";
constexpr const char* kCallback = "ova://callback";

// A verifier and its S256 challenge, computed apart from the server's code:
// printf %s VERIFIER | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '='
constexpr const char* kPkceVerifier = "dBjftJeZ4CVP-mJ92K1V7vXa4Xcn2mJPKANvxQyY7T0";
// 43 characters, the length of a 32-byte SHA-256 digest in base64url without padding. It belongs
// to the verifier above, so changing one means recomputing the other; otherwise the exchanges that
// should succeed are refused.
constexpr const char* kPkceChallenge = "qzxCxzhEEBbl2yowBt5VAQBw_dTnK_VyqJG7WgsPepA";

// The query pairs of a URL, decoded.
std::map<std::string, std::string> queryOf(const std::string& url) {
    // A URL without a query gives an empty map, and a name that occurs twice keeps its last value.
    // Callers read with at(), so a missing code or error throws and fails the test instead of
    // passing as an empty string.
    std::map<std::string, std::string> pairs;
    const size_t mark = url.find('?');
    if (mark == std::string::npos) return pairs;
    for (const auto& [name, value] : parseQuery(url.substr(mark + 1))) pairs[name] = value;
    return pairs;
}

// Serves both as the query of a GET and as the body of a form POST. {"a","1"} and {"b","2"} give
// "a=1&b=2"; an empty value still gives "name=", so leaving a parameter out is up to the caller.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Testing `out` for emptiness is enough to place the separators, since even a pair of
        // empty strings appends an "=".
        if (!out.empty()) out += '&';
        out += percentEncode(name, false) + "=" + percentEncode(value, false);
    }
    return out;
}

// The parts of a response the tests look at, copied out so that they outlive the HTTP client. A
// status of 0 means that no reply arrived, or that throughPage found no request token.
struct HostedReply {
    int status = 0;
    std::string location;
    std::string setCookie;
    std::string body;
};

// One scripted identity as the control endpoint takes it. The answer is text rather than
// ScriptedAnswer because it travels as JSON; it comes last with a default so that brace lists may
// leave it out.
struct IdentityFixture {
    std::string provider;
    std::string userId;
    std::string email;
    std::string name;
    std::string answer = "approve";
};

json scriptJson(const std::vector<IdentityFixture>& identities, bool autoApprove) {
    // Starts as an array so that an empty list of identities is sent as [] and not as null.
    json list = json::array();
    for (const auto& identity : identities) {
        list.push_back({{"provider", identity.provider},
                        {"userId", identity.userId},
                        {"email", identity.email},
                        {"name", identity.name},
                        {"answer", identity.answer}});
    }
    // nlohmann::json turns a brace list of pairs that each start with a string into an object, so
    // this is {"autoApprove": ..., "identities": [...]} and not nested arrays.
    return {{"autoApprove", autoApprove}, {"identities", list}};
}

// The hosted sign-in over the user pool and the identity pool, on each back end.
class HostedSignInServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // Builds from the store upwards: the identity service comes first because the user pool
    // registers with a pointer to it, and the hosted service last because it holds a reference to
    // the pool. All three register their routes before the server starts.
    void SetUp() override {
        backend_ = std::make_unique<testing::BackendStore>(GetParam());
        if (!backend_->available()) {
            // A skip leaves SetUp here and the test body does not run, but GoogleTest still calls
            // TearDown. The service pointers are then null and the server has not been started.
            GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip "
                            "(scripts/test starts a cluster)";
        }
        IdentityPoolSettings identity;
        identity.poolId = kHostedIdentityPool;
        identity_ = std::make_unique<IdentityService>(backend_->store(), test_.server().clock(),
                                                      identity, test_.dataDir());
        identity_->registerWith(test_.server());
        UserPoolPolicy policy;
        // A second client, this one with a secret. It lets the tests show that codes and refresh
        // tokens issued to the public client are refused to another client that authenticates
        // correctly.
        policy.clients.push_back({"confidentialclient0000001", "the-client-secret"});
        pool_ = std::make_unique<UserPoolService>(
            backend_->store(), test_.server().clock(),
            UserPoolSettings{kHostedPool, "local-1", kHostedClient}, policy, test_.dataDir());
        pool_->registerWith(test_.server(), identity_.get());
        // Begins with an empty script; a test that needs identities puts its own in place with
        // script().
        hosted_ = std::make_unique<HostedSignInService>(backend_->store(), test_.server().clock(),
                                                        *pool_, HostedSignInScript{});
        hosted_->registerWith(test_.server());
        test_.start();
    }
    void TearDown() override {
        // The server is stopped and waited for before anything is freed, because its handlers use
        // the services. The resets then run against the order of construction: the hosted service
        // refers to the pool and the store, so those have to outlive it.
        test_.server().stop();
        test_.server().wait();
        hosted_.reset();
        pool_.reset();
        identity_.reset();
        backend_.reset();
    }

    // Replaces the script through the control endpoint rather than setScript, so the JSON form is
    // exercised too. The ASSERTs leave only this helper: after a failure the calling test goes on,
    // with whatever script was there before.
    void script(const std::vector<IdentityFixture>& identities, bool autoApprove = false) {
        auto client = test_.client();
        auto reply = client->Put("/control/v1/identity/hosted", test_.controlHeaders(),
                                 scriptJson(identities, autoApprove).dump(), "application/json");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200) << reply->body;
    }

    // Redirects are handed back, not followed, so a test can check each Location. Each call uses a
    // new client and sends just the cookie it is given; without one it acts as a browser that has
    // no hosted session.
    HostedReply get(const std::string& target, const std::string& cookie = {}) {
        auto client = test_.client();
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        auto reply = client->Get(target.c_str(), headers);
        EXPECT_TRUE(reply) << target;
        // ASSERT macros can't be used in a function that returns a value, so the failure is
        // recorded above and an empty reply with status 0 is returned, which avoids reading
        // through a null result.
        if (!reply) return {};
        return {reply->status, reply->get_header_value("Location"),
                reply->get_header_value("Set-Cookie"), reply->body};
    }
    // Sends `body` as a form, the type that both the provider's page and the token endpoint are
    // given here. The headers are for clients that authenticate with Basic.
    HostedReply post(const std::string& target, const std::string& body,
                     const httplib::Headers& headers = {}) {
        auto client = test_.client();
        auto reply = client->Post(target.c_str(), headers, body, "application/x-www-form-urlencoded");
        EXPECT_TRUE(reply) << target;
        if (!reply) return {};
        return {reply->status, reply->get_header_value("Location"),
                reply->get_header_value("Set-Cookie"), reply->body};
    }

    // The defaults make a complete, valid request of the public client for Google. A test
    // overrides the field it is about, so a refusal can be put down to that field.
    struct AuthorizeQuery {
        std::string provider = HostedSignInService::kProviderGoogle;
        std::string redirectUri = kCallback;
        std::string state = "st-1";
        std::string challenge = kPkceChallenge;
        std::string method = "S256";
        std::string clientId = kHostedClient;
        std::string responseType = "code";
        std::string scope = "openid email profile aws.cognito.signin.user.admin";
    };
    std::string authorizeTarget(const AuthorizeQuery& q) {
        std::vector<std::pair<std::string, std::string>> pairs = {
            {"response_type", q.responseType}, {"client_id", q.clientId},
            {"redirect_uri", q.redirectUri},   {"state", q.state},
            {"scope", q.scope},                {"identity_provider", q.provider}};
        // An empty challenge or method leaves its parameter out altogether, which is how a request
        // without PKCE is made. The other fields are sent even when empty.
        if (!q.challenge.empty()) pairs.emplace_back("code_challenge", q.challenge);
        if (!q.method.empty()) pairs.emplace_back("code_challenge_method", q.method);
        return "/oauth2/authorize?" + formEncode(pairs);
    }

    // Authorize, then the provider's page submitted as a browser would: the chosen identity
    // approved or the page cancelled. Answers the redirect back to the client.
    HostedReply throughPage(const AuthorizeQuery& q, const std::string& action = "approve",
                            const std::string& identity = "0") {
        // No cookie goes along, so a hosted session can't skip the page this helper is meant to
        // submit.
        const HostedReply first = get(authorizeTarget(q));
        EXPECT_EQ(first.status, 302) << first.body;
        // rfind with position 0 matches only at the start of the string, so comparing with 0 is a
        // "starts with" test. It is used in this way throughout the tests.
        EXPECT_EQ(first.location.rfind("/fake/" + q.provider + "?", 0), 0u) << first.location;
        const HostedReply page = get(first.location);
        EXPECT_EQ(page.status, 200) << page.body;
        // The match holds iterators into page.body, not a copy, so `page` has to live until
        // token[1] has been read below. The pattern expects the name attribute directly before the
        // value, one space apart; a change in the page's markup has to be matched here.
        std::smatch token;
        EXPECT_TRUE(std::regex_search(page.body, token,
                                      std::regex("name=\"request_token\" value=\"([^\"]+)\"")))
            << page.body;
        // A failed search leaves the match empty. Returning here avoids posting an empty token,
        // whose refusal would hide the real cause.
        if (token.empty()) return {};
        return post("/fake/" + q.provider,
                    formEncode({{"request_token", token[1]}, {"identity", identity}, {"action", action}}));
    }

    // The code exchange of a public client: client_id in the form and no Authorization header.
    // With the defaults it matches what a default AuthorizeQuery asked for; passing a different
    // verifier, URI or client breaks one binding at a time.
    HostedReply exchange(const std::string& code, const std::string& verifier = kPkceVerifier,
                         const std::string& redirectUri = kCallback,
                         const std::string& clientId = kHostedClient) {
        return post("/oauth2/token", formEncode({{"grant_type", "authorization_code"},
                                                 {"client_id", clientId},
                                                 {"code", code},
                                                 {"redirect_uri", redirectUri},
                                                 {"code_verifier", verifier}}));
    }

    // Calls either pool's JSON API; both answer at "/" and the X-Amz-Target header picks the
    // operation. The HTTP status is not checked: callers recognise an error by its "__type".
    // Parsing runs without exceptions, so a body that isn't JSON gives a discarded value.
    json poolCall(const std::string& target, const json& body) {
        auto client = test_.client();
        auto reply = client->Post("/", {{"X-Amz-Target", target}}, body.dump(),
                                  "application/x-amz-json-1.1");
        EXPECT_TRUE(reply);
        if (!reply) return {};
        return json::parse(reply->body, nullptr, false);
    }

    // Verifies the token with the pool's own verifier, in process, instead of merely decoding it,
    // so reading a claim also shows that the pool accepts the token.
    json claimsOf(const std::string& token) {
        const auto claims = pool_->tokens().verify(token);
        EXPECT_TRUE(claims.has_value());
        return claims.value_or(json());
    }

    // setOffsetSeconds takes the whole offset, not a step, so the moves are summed here: 301 and
    // then 601 seconds put the clock 902 ahead. Time only jumps for the server, and nothing has to
    // sleep.
    void moveClock(std::int64_t seconds) {
        offset_ += seconds;
        test_.server().clock().setOffsetSeconds(offset_);
    }

    // Declared first and so destroyed last: the services below are built on its server's clock and
    // data directory.
    testing::TestServer test_;
    std::unique_ptr<testing::BackendStore> backend_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<UserPoolService> pool_;
    std::unique_ptr<HostedSignInService> hosted_;
    std::int64_t offset_ = 0;
};

TEST_P(HostedSignInServiceTest, EachProviderSignsInItsFederatedUserWithTheStateEchoed) {
    // One identity for each provider. The federated user name is made from the first two fields,
    // as in "Google_108562374".
    struct Case {
        const char* provider;
        const char* userId;
        const char* email;
    };
    for (const Case& c : {Case{"Google", "108562374", "ida@example.com"},
                          Case{"SignInWithApple", "001234.abcdef.1200", "relay@privaterelay.example"}}) {
        SCOPED_TRACE(c.provider);
        script({{c.provider, c.userId, c.email, "Ida Park"}});
        AuthorizeQuery q;
        q.provider = c.provider;
        // Contains spaces, so it comes back equal only if it is encoded and decoded correctly on
        // the whole way through authorize, page and redirect.
        q.state = std::string("state of ") + c.provider;
        const HostedReply back = throughPage(q);
        ASSERT_EQ(back.status, 302) << back.body;
        ASSERT_EQ(back.location.rfind("ova://callback?", 0), 0u) << back.location;
        const auto query = queryOf(back.location);
        EXPECT_EQ(query.at("state"), q.state);
        ASSERT_TRUE(query.count("code"));

        const HostedReply tokens = exchange(query.at("code"));
        ASSERT_EQ(tokens.status, 200) << tokens.body;
        const json answer = json::parse(tokens.body);
        EXPECT_EQ(answer["token_type"], "Bearer");
        EXPECT_EQ(answer["expires_in"], 3600);
        const std::string userName = std::string(c.provider) + "_" + c.userId;
        const json id = claimsOf(answer["id_token"]);
        EXPECT_EQ(id["cognito:username"], userName);
        EXPECT_EQ(id["token_use"], "id");
        EXPECT_EQ(id["aud"], kHostedClient);
        EXPECT_EQ(id["email"], c.email);
        // A JSON boolean in the id token, whereas GetUser and the user info endpoint give the text
        // "true" for the same attribute. Clients depend on each form, so the checks differ on
        // purpose.
        EXPECT_EQ(id["email_verified"], true);
        EXPECT_EQ(claimsOf(answer["access_token"])["scope"],
                  "openid email profile aws.cognito.signin.user.admin");

        // The user pool's own calls see the federated user's attributes.
        const json user = poolCall("AWSCognitoIdentityProviderService.GetUser",
                                   {{"AccessToken", answer["access_token"]}});
        ASSERT_EQ(user.value("Username", ""), userName) << user.dump();
        std::map<std::string, std::string> attributes;
        // Flattens the list of Name and Value objects into a map. Reading an attribute that is
        // absent then gives an empty string, which fails the comparisons below.
        for (const auto& a : user["UserAttributes"]) attributes[a["Name"]] = a["Value"];
        EXPECT_EQ(attributes["email_verified"], "true");
        EXPECT_EQ(attributes["email"], c.email);
        EXPECT_EQ(attributes["name"], "Ida Park");
        // The attribute is itself JSON text inside a JSON string, so it needs a second parse.
        // Within it "primary" is text as well, not a boolean.
        const json identities = json::parse(attributes["identities"]);
        ASSERT_TRUE(identities.is_array());
        ASSERT_EQ(identities.size(), 1u);
        EXPECT_EQ(identities[0]["userId"], c.userId);
        EXPECT_EQ(identities[0]["providerName"], c.provider);
        EXPECT_EQ(identities[0]["providerType"], c.provider);
        EXPECT_TRUE(identities[0].contains("issuer"));
        EXPECT_EQ(identities[0]["primary"], "true");
        EXPECT_TRUE(identities[0]["dateCreated"].is_string());

        // The id token proves the user to the identity pool.
        const json identity = poolCall(
            "AWSCognitoIdentityService.GetId",
            {{"IdentityPoolId", kHostedIdentityPool},
             {"Logins", {{pool_->providerName(), answer["id_token"]}}}});
        // On an error the reply has no IdentityId and value() gives "", which doesn't start with
        // the prefix, so the check fails and prints the reply.
        EXPECT_EQ(std::string(identity.value("IdentityId", "")).rfind("local-1:", 0), 0u)
            << identity.dump();
        // Routes that sign the user in under its address (the sync sign-in) get its e-mail.
        EXPECT_EQ(identity_->userNameOf(pool_->providerName(), id["sub"]), c.email);

        // And the user info endpoint answers for the access token.
        auto client = test_.client();
        auto info = client->Get("/oauth2/userInfo",
                                {{"Authorization", "Bearer " + answer["access_token"].get<std::string>()}});
        ASSERT_TRUE(info);
        ASSERT_EQ(info->status, 200) << info->body;
        const json infoBody = json::parse(info->body);
        EXPECT_EQ(infoBody["username"], userName);
        EXPECT_EQ(infoBody["email_verified"], "true");
        EXPECT_EQ(infoBody["sub"], id["sub"]);
    }
}

TEST_P(HostedSignInServiceTest, SigningInAgainKeepsTheUserAndTakesTheProvidersNewDetails) {
    script({{"Google", "77", "old@example.com", "Old Name"}}, true);
    // With auto-approve the GET of the provider's page is already the answer, so there is no form
    // to post. No cookie is sent either, so the second call passes the provider again and meets
    // the new script instead of being served from a hosted session.
    const auto signIn = [&] {
        const HostedReply first = get(authorizeTarget({}));
        const HostedReply back = get(first.location);
        EXPECT_EQ(back.status, 302);
        const json answer = json::parse(exchange(queryOf(back.location).at("code")).body);
        return claimsOf(answer["id_token"]);
    };
    const json before = signIn();
    // The user id "77" stays and everything else changes. The same sub afterwards shows that the
    // user is recognised by provider and user id, not by e-mail.
    script({{"Google", "77", "new@example.com", "New Name"}}, true);
    const json after = signIn();
    EXPECT_EQ(after["sub"], before["sub"]);
    EXPECT_EQ(after["email"], "new@example.com");
    EXPECT_EQ(after["name"], "New Name");
}

TEST_P(HostedSignInServiceTest, AFederatedUserTakesNoAddressAndHasNoPassword) {
    // The two addresses differ in case only, so they would collide if federated users claimed
    // their address.
    script({{"Google", "88", "Gus@Example.com", "Gus"}, {"SignInWithApple", "a.88", "gus@example.com", "Gus"}},
           true);
    // Both providers sign in with one address: two users, neither holding it.
    for (const char* provider : {"Google", "SignInWithApple"}) {
        AuthorizeQuery q;
        q.provider = provider;
        const HostedReply back = get(get(authorizeTarget(q)).location);
        ASSERT_EQ(exchange(queryOf(back.location).at("code")).status, 200) << provider;
    }
    // Neither is found by a password sign-in, by its name or its address.
    for (const char* name : {"Google_88", "google_88", "gus@example.com", "federated:Google_88"}) {
        // SRP_A is 768 hex digits, which is 3072 bits, so the request has the shape of a real SRP
        // start and the refusal is about the user name. The error has to be the one for an unknown
        // user in every spelling tried.
        const json reply = poolCall("AWSCognitoIdentityProviderService.InitiateAuth",
                                    {{"AuthFlow", "USER_SRP_AUTH"},
                                     {"ClientId", kHostedClient},
                                     {"AuthParameters", {{"USERNAME", name}, {"SRP_A", std::string(768, 'a')}}}});
        EXPECT_EQ(reply.value("__type", ""), "UserNotFoundException") << name << " " << reply.dump();
    }
    // The address is still free for a native sign-up; from then on the identities are refused.
    const json signedUp = poolCall("AWSCognitoIdentityProviderService.SignUp",
                                   {{"ClientId", kHostedClient},
                                    {"Username", "gus@example.com"},
                                    {"Password", "password-1"},
                                    {"UserAttributes", {{{"Name", "email"}, {"Value", "gus@example.com"}}}}});
    // UserSub is in the reply only when the sign-up was accepted, which shows that the earlier
    // federated sign-ins did not reserve the address.
    ASSERT_TRUE(signedUp.contains("UserSub")) << signedUp.dump();
    // Google's identity signed in successfully above, so its user already exists, yet it is
    // refused now: the check for a native user applies at each sign-in, not just when the
    // federated user is made.
    const HostedReply refused = get(get(authorizeTarget({})).location);
    EXPECT_EQ(queryOf(refused.location).at("error"), "invalid_request");
}

TEST_P(HostedSignInServiceTest, ScriptedAnswersAndTheCancelButtonReachTheClient) {
    struct Case {
        const char* name;
        bool autoApprove;
        const char* answer;
        const char* action;
        const char* error;  // empty: a code
    };
    // An auto case is settled by the scripted answer on the GET, so its action stays empty. In the
    // page cases the button and the script work together: cancel wins over an identity scripted to
    // approve, while approving one scripted to fail gives server_error.
    for (const Case& c : {Case{"auto approve", true, "approve", "", ""},
                          Case{"auto cancel", true, "cancel", "", "access_denied"},
                          Case{"auto fail", true, "fail", "", "server_error"},
                          Case{"cancel button", false, "approve", "cancel", "access_denied"},
                          Case{"approve on a failing identity", false, "fail", "approve", "server_error"}}) {
        SCOPED_TRACE(c.name);
        script({{"Google", "5", "eve@example.com", "Eve", c.answer}}, c.autoApprove);
        AuthorizeQuery q;
        q.state = std::string("s-") + c.answer;
        HostedReply back;
        if (c.autoApprove) {
            const HostedReply first = get(authorizeTarget(q));
            back = get(first.location);
        } else {
            back = throughPage(q, c.action);
        }
        ASSERT_EQ(back.status, 302) << back.body;
        const auto query = queryOf(back.location);
        EXPECT_EQ(back.location.rfind("ova://callback?", 0), 0u);
        EXPECT_EQ(query.at("state"), q.state);
        // A redirect carries either a code or an error, so each branch also checks that the other
        // one is absent.
        if (*c.error == '\0') {
            EXPECT_TRUE(query.count("code"));
            EXPECT_FALSE(query.count("error"));
        } else {
            EXPECT_EQ(query.at("error"), c.error);
            EXPECT_FALSE(query.count("code"));
        }
    }
}

TEST_P(HostedSignInServiceTest, AnIdentityWithANativeUsersEmailIsRefusedInTheParsedForm) {
    std::optional<HttpResponse> error;
    ControlUser native;
    native.email = "Dana@Example.com";
    native.password = "password-1";
    ASSERT_FALSE(pool_->createUser(native, error).empty());
    for (const char* provider : {"Google", "SignInWithApple"}) {
        SCOPED_TRACE(provider);
        // The address compares without regard to case, as the pool's own sign-in names do.
        script({{provider, "991", "dana@EXAMPLE.com", "Dana"}});
        AuthorizeQuery q;
        q.provider = provider;
        const HostedReply back = throughPage(q);
        ASSERT_EQ(back.status, 302);
        const auto query = queryOf(back.location);
        EXPECT_EQ(query.at("error"), "invalid_request");
        EXPECT_EQ(query.at("state"), "st-1");
        // The description is compared in full because clients parse the JSON inside it. The
        // address appears as the provider spelled it, not as the native user did, and a full stop
        // follows the closing brace.
        EXPECT_EQ(query.at("error_description"),
                  std::string("Already found an entry for username dana@EXAMPLE.com. "
                              "{\"message\":\"An account with the given email already exists.\","
                              "\"email\":\"dana@EXAMPLE.com\",\"provider\":\"") +
                      provider + "\"}.");
        EXPECT_FALSE(query.count("code"));
    }
    // No federated user was made.
    std::int64_t users = 0;
    // Counts in the store itself, since a user left behind by a refused sign-in would not show in
    // the redirect. The one row is the native user.
    backend_->store().transaction([&](SqlTransaction& tx) {
        users = sqlInt(tx.query("SELECT COUNT(*) FROM user_pool_users")[0][0]);
    });
    EXPECT_EQ(users, 1);
}

TEST_P(HostedSignInServiceTest, ACodeIsSingleUseAndBoundToItsClientRedirectAndChallenge) {
    script({{"Google", "12", "ann@example.com", "Ann"}}, true);
    // Runs a new authorize request each time and sends no cookie, so every call yields a code of
    // its own. The refusals below use codes up, so each case needs a fresh one.
    const auto freshCode = [&](AuthorizeQuery q = {}) {
        const HostedReply first = get(authorizeTarget(q));
        const HostedReply back = get(first.location);
        return queryOf(back.location).at("code");
    };
    // Checks the status and hands back the error name, or "" when the body has none, so the caller
    // can compare it in one line.
    const auto refusedWith = [](const HostedReply& reply) {
        EXPECT_EQ(reply.status, 400) << reply.body;
        return json::parse(reply.body, nullptr, false).value("error", "");
    };

    struct Case {
        const char* name;
        std::string verifier;
        std::string redirectUri;
        std::string clientId;
    };
    // 43 valid characters, the shortest verifier PKCE allows, so only the hash comparison can
    // refuse it. The 12 characters of "dBjftJeZ4CVP" cover the length rule instead.
    const std::string wrongVerifier(43, 'A');
    for (const Case& c : {Case{"wrong verifier", wrongVerifier, kCallback, kHostedClient},
                          Case{"no verifier", "", kCallback, kHostedClient},
                          Case{"a verifier too short", "dBjftJeZ4CVP", kCallback, kHostedClient},
                          Case{"other redirect URI", kPkceVerifier, "ova://out", kHostedClient},
                          Case{"other client", kPkceVerifier, kCallback, "confidentialclient0000001"}}) {
        SCOPED_TRACE(c.name);
        const std::string code = freshCode();
        if (c.clientId == kHostedClient) {
            EXPECT_EQ(refusedWith(exchange(code, c.verifier, c.redirectUri, c.clientId)), "invalid_grant");
        } else {
            // A client with a secret authenticates; even so the code is not its own.
            const std::string basic = base64Encode(c.clientId + ":the-client-secret");
            // The client id comes from the Basic header alone. Authentication succeeds, so the
            // answer is 400 invalid_grant for the code and not 401 for the client.
            EXPECT_EQ(refusedWith(post("/oauth2/token",
                                       formEncode({{"grant_type", "authorization_code"},
                                                   {"code", code},
                                                   {"redirect_uri", c.redirectUri},
                                                   {"code_verifier", c.verifier}}),
                                       {{"Authorization", "Basic " + basic}})),
                      "invalid_grant");
        }
        // A code that was refused once is used up: the right exchange fails too.
        EXPECT_EQ(refusedWith(exchange(code)), "invalid_grant");
    }

    // An expired code.
    const std::string late = freshCode();
    // 301 seconds, one past the lifetime of 300. The clock stays moved for the rest of the test,
    // which does no harm: the next code is issued by the moved clock too.
    moveClock(HostedSignInService::kCodeSeconds + 1);
    EXPECT_EQ(refusedWith(exchange(late)), "invalid_grant");

    // A reused code: refused, and the sign-in made with it ends.
    const std::string code = freshCode();
    const HostedReply good = exchange(code);
    ASSERT_EQ(good.status, 200) << good.body;
    const json tokens = json::parse(good.body);
    // Repeats the exchange with exactly the values that just worked, so reuse is the only ground
    // for refusal. It has to come before the token checks below, because it is this second attempt
    // that ends the sign-in.
    EXPECT_EQ(refusedWith(exchange(code)), "invalid_grant");
    const json user = poolCall("AWSCognitoIdentityProviderService.GetUser",
                               {{"AccessToken", tokens["access_token"]}});
    // The access token has not run out, so the refusal shows that it was revoked. The refresh
    // token is tried next, because otherwise it could bring the sign-in back.
    EXPECT_EQ(user.value("__type", ""), "NotAuthorizedException") << user.dump();
    EXPECT_EQ(refusedWith(post("/oauth2/token",
                               formEncode({{"grant_type", "refresh_token"},
                                           {"client_id", kHostedClient},
                                           {"refresh_token", tokens["refresh_token"]}}))),
              "invalid_grant");
    // An unknown code gets the same error as a used or expired one, so the reply doesn't tell them
    // apart.
    EXPECT_EQ(refusedWith(exchange("not-a-code")), "invalid_grant");
}

TEST_P(HostedSignInServiceTest, OneOfTwoExchangesOfACodeAtOnceWins) {
    script({{"Google", "13", "bo@example.com", "Bo"}}, true);
    // Two threads may happen to run one after the other, so several rounds with new codes raise
    // the chance of a real overlap.
    for (int round = 0; round < 3; ++round) {
        const HostedReply first = get(authorizeTarget({}));
        const std::string code = queryOf(get(first.location).location).at("code");
        std::atomic<int> won{0};
        std::atomic<int> lost{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            // Each call to exchange makes its own HTTP client, so the two requests go out on
            // separate connections. The lambda captures the code and the counters by reference,
            // which is why the threads are joined before the round ends.
            threads.emplace_back([&] {
                const HostedReply reply = exchange(code);
                (reply.status == 200 ? won : lost)++;
            });
        }
        for (auto& thread : threads) thread.join();
        // Two winners would mean that the code was spent twice, none that the requests spoiled it
        // for each other. Any status but 200 counts as lost.
        EXPECT_EQ(won.load(), 1);
        EXPECT_EQ(lost.load(), 1);
    }
}

TEST_P(HostedSignInServiceTest, AuthorizeRefusesWhatItMustAndNeverRedirectsToAnUnregisteredUri) {
    script({{"Google", "1", "a@example.com", "A"}});
    // Neither an unknown client nor an unregistered redirect URI is redirected to.
    for (const auto& [clientId, redirect] :
         std::vector<std::pair<std::string, std::string>>{{kHostedClient, "ova://elsewhere"},
                                                          {kHostedClient, "https://evil.example/callback"},
                                                          {kHostedClient, "http://127.0.0.1:8080/callback/x"},
                                                          {kHostedClient, "ova://out"},
                                                          {"nosuchclient", kCallback}}) {
        // With a bad client or URI there is no address that may receive the error, so the reply
        // has to be a plain 400 without a Location. The cases include a path that merely begins
        // with /callback and a URI registered for signing out only.
        SCOPED_TRACE(clientId + " " + redirect);
        AuthorizeQuery q;
        q.clientId = clientId;
        q.redirectUri = redirect;
        const HostedReply reply = get(authorizeTarget(q));
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.location, "");
    }
    // The rest go back to the client with the error and the state.
    struct Case {
        const char* name;
        AuthorizeQuery query;
        const char* error;
    };
    // Both fields are emptied, so neither PKCE parameter is sent. The variants that follow change
    // one field each and keep the registered client and URI, which is what allows their errors to
    // be redirected.
    AuthorizeQuery noChallenge;
    noChallenge.challenge = "";
    noChallenge.method = "";
    AuthorizeQuery plain;
    plain.method = "plain";
    // Names S256 but has 3 characters, where such a challenge has 43. It is refused at once rather
    // than later, when no verifier could match it.
    AuthorizeQuery shortChallenge;
    shortChallenge.challenge = "abc";
    AuthorizeQuery token;
    token.responseType = "token";
    AuthorizeQuery provider;
    provider.provider = "Facebook";
    // One accepted scope next to an unknown one: the whole request is refused, and the unknown
    // scope is not silently dropped.
    AuthorizeQuery scope;
    scope.scope = "openid admin";
    for (const Case& c : {Case{"no challenge from a public client", noChallenge, "invalid_request"},
                          Case{"plain challenge", plain, "invalid_request"},
                          Case{"not an S256 challenge", shortChallenge, "invalid_request"},
                          Case{"implicit grant", token, "unsupported_response_type"},
                          Case{"unknown provider", provider, "invalid_request"},
                          Case{"unknown scope", scope, "invalid_scope"}}) {
        SCOPED_TRACE(c.name);
        const HostedReply reply = get(authorizeTarget(c.query));
        ASSERT_EQ(reply.status, 302);
        const auto query = queryOf(reply.location);
        EXPECT_EQ(reply.location.rfind("ova://callback?", 0), 0u);
        EXPECT_EQ(query.at("error"), c.error);
        EXPECT_EQ(query.at("state"), "st-1");
    }
    // A loopback redirect with the port the client listens on is taken.
    AuthorizeQuery loopback;
    // The registered URI has no port; an app listens on whichever port it gets and names it here.
    // Reaching the provider's page shows that the URI was accepted.
    loopback.redirectUri = "http://127.0.0.1:53117/callback";
    const HostedReply reply = get(authorizeTarget(loopback));
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.location.rfind("/fake/Google?", 0), 0u) << reply.location;
}

// A plain TEST, as the function is static and needs no fixture, so it runs once and does not
// depend on a back end.
TEST(HostedSignInRedirectUris, LoopbackUrisTakeAnyPortAndNothingElseVaries) {
    struct Case {
        const char* uri;
        bool signIn;
        bool signOut;
    };
    for (const Case& c : {Case{"ova://callback", true, false},
                          Case{"ova://out", false, true},
                          Case{"http://127.0.0.1/callback", true, false},
                          Case{"http://127.0.0.1:1/callback", true, false},
                          Case{"http://127.0.0.1:65535/callback", true, false},
                          Case{"http://127.0.0.1:49152/out", false, true},
                          Case{"http://127.0.0.1:65536/callback", false, false},
                          Case{"http://127.0.0.1:0/callback", false, false},
                          Case{"http://127.0.0.1:/callback", false, false},
                          Case{"http://127.0.0.1:80a/callback", false, false},
                          Case{"http://localhost:8080/callback", false, false},
                          Case{"https://127.0.0.1:8080/callback", false, false},
                          Case{"http://127.0.0.10:8080/callback", false, false},
                          Case{"http://127.0.0.1:8080/callback?x=1", false, false},
                          Case{"http://127.0.0.1:8080/Callback", false, false},
                          Case{"http://127.0.0.1.evil.example/callback", false, false},
                          Case{"ova://callback/", false, false},
                          Case{"", false, false}}) {
        // Each URI is asked about in both roles, because the two lists are separate: a sign-in URI
        // must not serve for signing out, nor the other way round.
        EXPECT_EQ(HostedSignInService::registeredRedirectUri(c.uri, false), c.signIn) << c.uri;
        EXPECT_EQ(HostedSignInService::registeredRedirectUri(c.uri, true), c.signOut) << c.uri;
    }
}

TEST_P(HostedSignInServiceTest, TheHostedSessionSkipsThePageUntilLogoutEndsIt) {
    script({{"Google", "21", "cy@example.com", "Cy"}});
    const HostedReply back = throughPage({});
    ASSERT_EQ(back.status, 302);
    ASSERT_NE(back.setCookie, "");
    // Keeps the "name=value" part before the first semicolon, since that is all a browser sends
    // back; HttpOnly, Secure and the rest are instructions to the browser.
    const std::string cookie = back.setCookie.substr(0, back.setCookie.find(';'));
    EXPECT_NE(back.setCookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(back.setCookie.find("Secure"), std::string::npos);

    // The same browser goes straight back with a code, for the same provider only.
    const HostedReply again = get(authorizeTarget({}), cookie);
    ASSERT_EQ(again.status, 302);
    EXPECT_EQ(again.location.rfind("ova://callback?", 0), 0u) << again.location;
    // A code issued from the session is a full one: it is bound to the new request's challenge and
    // can be exchanged like a code from the page.
    EXPECT_EQ(exchange(queryOf(again.location).at("code")).status, 200);
    AuthorizeQuery apple;
    apple.provider = "SignInWithApple";
    // The cookie came from a Google sign-in, so a request for the other provider still lands on a
    // page.
    EXPECT_EQ(get(authorizeTarget(apple), cookie).location.rfind("/fake/", 0), 0u);

    // Logout: its client and URI are checked, then the session ends.
    EXPECT_EQ(get("/logout?client_id=nosuch&logout_uri=ova%3A%2F%2Fout", cookie).status, 400);
    EXPECT_EQ(get("/logout?client_id=" + std::string(kHostedClient) +
                      "&logout_uri=ova%3A%2F%2Fcallback",
                  cookie)
                  .status,
              400);
    const HostedReply out = get("/logout?client_id=" + std::string(kHostedClient) +
                                    "&logout_uri=http%3A%2F%2F127.0.0.1%3A40000%2Fout",
                                cookie);
    EXPECT_EQ(out.status, 302);
    EXPECT_EQ(out.location, "http://127.0.0.1:40000/out");
    // Max-Age=0 makes the browser delete the cookie.
    EXPECT_NE(out.setCookie.find("Max-Age=0"), std::string::npos);
    // Sends the old cookie again although a browser would have dropped it. Getting the page shows
    // that the session ended on the server and not just in the browser.
    EXPECT_EQ(get(authorizeTarget({}), cookie).location.rfind("/fake/Google?", 0), 0u);
}

TEST_P(HostedSignInServiceTest, APageIsAnsweredOnceAndExpires) {
    script({{"Google", "31", "di@example.com", "Di"}});
    const HostedReply first = get(authorizeTarget({}));
    // The token is also in the redirect's query, so the form can be posted without loading the
    // page first.
    const std::string token = queryOf(first.location).at("request_token");
    const std::string body = formEncode({{"request_token", token}, {"identity", "0"}, {"action", "approve"}});
    EXPECT_EQ(post("/fake/Google", body).status, 302);
    // The same body again: the first answer closed the request, so a double click or a resubmitted
    // form can't produce a second code. The page itself is gone as well.
    EXPECT_EQ(post("/fake/Google", body).status, 400);
    EXPECT_EQ(get(first.location).status, 400);

    const HostedReply second = get(authorizeTarget({}));
    // Not the other provider's page.
    const std::string other = queryOf(second.location).at("request_token");
    // The token is still open, but it was issued for Google's page; the provider in the path has
    // to match the one in the request.
    EXPECT_EQ(post("/fake/SignInWithApple",
                   formEncode({{"request_token", other}, {"identity", "0"}, {"action", "approve"}}))
                  .status,
              400);
    // 601 seconds, one past the page's lifetime of 600. Both showing the page and answering it are
    // refused from then on.
    moveClock(HostedSignInService::kRequestSeconds + 1);
    EXPECT_EQ(get(second.location).status, 400);
    EXPECT_EQ(post("/fake/Google",
                   formEncode({{"request_token", other}, {"identity", "0"}, {"action", "approve"}}))
                  .status,
              400);
}

TEST_P(HostedSignInServiceTest, ThePageEscapesTheScriptedTexts) {
    // The name is markup, so it would run as a script if the page inserted it as it stands.
    script({{"Google", "41", "x@example.com", "<script>alert(1)</script>"}});
    const HostedReply first = get(authorizeTarget({}));
    const HostedReply page = get(first.location);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    // The escaped form has to be present too; without this check, a page that left the name out
    // would also pass. The check above requires that the page has no bare script tag of its own.
    EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
}

TEST_P(HostedSignInServiceTest, RefreshTokensRenewForTheirOwnClientOnly) {
    script({{"Google", "51", "fi@example.com", "Fi"}}, true);
    const HostedReply first = get(authorizeTarget({}));
    const json tokens =
        json::parse(exchange(queryOf(get(first.location).location).at("code")).body);
    const HostedReply renewed = post("/oauth2/token", formEncode({{"grant_type", "refresh_token"},
                                                                  {"client_id", kHostedClient},
                                                                  {"refresh_token", tokens["refresh_token"]}}));
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    const json answer = json::parse(renewed.body);
    // A renewal hands out no new refresh token, so the client goes on using the one from the code
    // exchange.
    EXPECT_FALSE(answer.contains("refresh_token"));
    EXPECT_EQ(claimsOf(answer["id_token"])["cognito:username"], "Google_51");
    const std::string basic = base64Encode(std::string("confidentialclient0000001:the-client-secret"));
    // This client authenticates correctly, so the 400 is about the token, which was issued to the
    // public client. The next request names the same client without its secret and fails earlier,
    // with 401.
    EXPECT_EQ(post("/oauth2/token",
                   formEncode({{"grant_type", "refresh_token"}, {"refresh_token", tokens["refresh_token"]}}),
                   {{"Authorization", "Basic " + basic}})
                  .status,
              400);
    // A client with a secret must give it.
    EXPECT_EQ(post("/oauth2/token", formEncode({{"grant_type", "refresh_token"},
                                                {"client_id", "confidentialclient0000001"},
                                                {"refresh_token", tokens["refresh_token"]}}))
                  .status,
              401);
    // A grant type the endpoint doesn't serve is refused with 400, even for a known client.
    EXPECT_EQ(post("/oauth2/token", formEncode({{"grant_type", "password"}, {"client_id", kHostedClient}}))
                  .status,
              400);
}

TEST_P(HostedSignInServiceTest, UserInfoWantsAValidAccessToken) {
    auto client = test_.client();
    for (const char* header : {"", "Bearer ", "Bearer not.a.token", "Basic abc"}) {
        httplib::Headers headers;
        // The empty string stands for a request with no Authorization header at all. The other
        // values are a Bearer header without a token, one with a malformed token, and another
        // scheme.
        if (*header != '\0') headers.emplace("Authorization", header);
        auto reply = client->Get("/oauth2/userInfo", headers);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401) << header;
    }
}

TEST_P(HostedSignInServiceTest, TheScriptComesFromTheSettingsAndTheControlEndpointRefusesABadOne) {
    const auto script = HostedSignInScript::fromSettingsJson(
        R"({"hostedSignIn": {"autoApprove": true, "identities": [
            {"provider": "SignInWithApple", "userId": "a.1", "email": "a@example.com",
             "name": "A", "answer": "cancel"}]}})");
    EXPECT_TRUE(script.autoApprove);
    ASSERT_EQ(script.identities.size(), 1u);
    EXPECT_EQ(script.identities[0].answer, ScriptedAnswer::cancel);
    // Settings without a "hostedSignIn" object are valid and give an empty script, so the section
    // is optional.
    EXPECT_TRUE(HostedSignInScript::fromSettingsJson("{}").identities.empty());
    // All of these are well-formed JSON, so it is the script's own rules that refuse them: an
    // unknown provider, a slash in the user id, an unknown answer, a missing user id, identities
    // that are no list, and a top level that is no object.
    for (const char* bad : {R"({"identities": [{"provider": "Facebook", "userId": "1"}]})",
                            R"({"identities": [{"provider": "Google", "userId": "a/b"}]})",
                            R"({"identities": [{"provider": "Google", "userId": "1", "answer": "maybe"}]})",
                            R"({"identities": [{"provider": "Google"}]})",
                            R"({"identities": 3})", R"([])"}) {
        SCOPED_TRACE(bad);
        // Each text is tried on the parser directly and then on the endpoint, which has to turn
        // the exception into a 400 instead of letting it surface as a server error.
        EXPECT_THROW(HostedSignInScript::fromJson(json::parse(bad)), std::invalid_argument);
        auto client = test_.client();
        auto reply = client->Put("/control/v1/identity/hosted", test_.controlHeaders(), bad,
                                 "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
    }
}

TEST_P(HostedSignInServiceTest, TheRequestLogHoldsNoCodeTokenVerifierOrCookie) {
    script({{"Google", "61", "gi@example.com", "Gi"}});
    const HostedReply first = get(authorizeTarget({}));
    const std::string requestToken = queryOf(first.location).at("request_token");
    const HostedReply page = get(first.location);
    const HostedReply back = post("/fake/Google", formEncode({{"request_token", requestToken},
                                                              {"identity", "0"},
                                                              {"action", "approve"}}));
    const std::string code = queryOf(back.location).at("code");
    const std::string cookie = back.setCookie.substr(0, back.setCookie.find(';'));
    // Takes what follows the first "=", because the cookie's name is no secret; only the value
    // must stay out of the log.
    const std::string cookieValue = cookie.substr(cookie.find('=') + 1);
    // The code also travels in a query (as a client that gets it wrong would send it).
    get("/oauth2/userInfo?code=" + code + "&code_verifier=" + kPkceVerifier, cookie);
    const json tokens = json::parse(exchange(code).body);
    get("/logout?client_id=" + std::string(kHostedClient) + "&logout_uri=ova%3A%2F%2Fout", cookie);

    // grep, apart from our own reading of the file.
    const std::string file = testing::shellQuote(test_.server().requestLog().file().string());
    // These counts show that the log was written and names the requests, so the zeros below can't
    // come from an empty file. The token endpoint is called once and Google's page twice, by a GET
    // and a POST; another such request in this test changes the numbers.
    ASSERT_EQ(testing::runCommand("grep -c /oauth2/token " + file).out, "1\n");
    ASSERT_EQ(testing::runCommand("grep -c /fake/Google " + file).out, "2\n");
    for (const std::string& secret :
         {code, std::string(kPkceVerifier), requestToken, cookieValue,
          tokens["access_token"].get<std::string>(), tokens["id_token"].get<std::string>(),
          tokens["refresh_token"].get<std::string>()}) {
        // An empty pattern would match every line, and a very short one could match by chance, so
        // the length is checked before the search.
        ASSERT_GT(secret.size(), 20u);
        // -F takes the text literally, as the dots in a token would otherwise match any character,
        // and -e allows it to begin with a dash. With no match grep prints 0 but exits with 1, so
        // the output is compared and not the exit status.
        EXPECT_EQ(testing::runCommand("grep -c -F -e " + testing::shellQuote(secret) + " " + file).out,
                  "0\n")
            << secret;
    }
}

// Runs every TEST_P above once per back end and puts the back end's name at the end of the test's
// name, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Backends, HostedSignInServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orvc
