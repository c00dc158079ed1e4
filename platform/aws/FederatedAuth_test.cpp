#include "platform/aws/FederatedAuth.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <sstream>

#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/URLComponents.h"
#include "platform/aws/testing/HostedSignInStandIn.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace aws {
namespace federated_auth_test {

using namespace aws::testing;
using nlohmann::json;
using Kind = FederatedAuthErrorKind;

fnd::Value treeFor(const std::string& webDomain) {
    using fnd::Value;
    return Value::dictionary(
        {{"api", Value::dictionary({{"OVAPublic", Value::dictionary({{"endpoint", "https://api.example"}})}})},
         {"auth",
          Value::dictionary(
              {{"IdentityManager", Value::dictionary({{"Default", Value::dictionary({})}})},
               {"CognitoUserPool",
                Value::dictionary({{"Default", Value::dictionary({{"PoolId", "local-1_pool"},
                                                                  {"AppClientId", "client-1"},
                                                                  {"Region", "local-1"},
                                                                  {"WebDomain", webDomain}})}})},
               {"CredentialsProvider",
                Value::dictionary({{"CognitoIdentity",
                                    Value::dictionary({{"Default", Value::dictionary({{"PoolId", "local-1:ipool"},
                                                                                      {"Region", "local-1"}})}})}})},
               {"Auth", Value::dictionary(
                            {{"Default",
                              Value::dictionary({{"OAuth", Value::dictionary({{"PoolId", "local-1:ipool"},
                                                                              {"AppClientId", "client-1"},
                                                                              {"WebDomain", webDomain},
                                                                              {"SignInRedirectURI", "ova://callback"},
                                                                              {"SignOutRedirectURI", "ova://out"}})}})}})}})}});
}

template <typename T>
T waitFor(std::future<T>& future) {
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
}

class FederatedAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = std::make_shared<FederatedAuth>(ServiceEndpoint{pools_.url(), ""},
                                                  fnd::Keychain(folder_.path() / "keychain.plist"));
        client_->setLogLevel(FederatedAuth::LogLevel::verbose);
        client_->setLogSink([this](FederatedAuth::LogLevel, const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
        ASSERT_TRUE(client_->addAuthPlugin().ok());
        ASSERT_TRUE(client_->addRestPlugin().ok());
        ASSERT_TRUE(client_->configure(treeFor(pools_.url())).ok());
        client_->setPresenter(presenter_);
    }

    fnd::Result<bool> signIn(FederatedAuthProvider provider = FederatedAuthProvider::google,
                             std::shared_ptr<void> window = std::make_shared<int>(1)) {
        std::promise<fnd::Result<bool>> done;
        auto future = done.get_future();
        FederatedSignInOptions options;
        options.scopes = {"openid", "email", "profile", "aws.cognito.signin.user.admin"};
        options.preferPrivateSession = true;
        client_->signInWithWebUI(provider, std::move(window), options,
                                 [&done](const fnd::Result<bool>& r) { done.set_value(r); });
        return waitFor(future);
    }
    fnd::Result<FederatedAuthSession> session() {
        std::promise<fnd::Result<FederatedAuthSession>> done;
        auto future = done.get_future();
        client_->fetchAuthSession([&done](const auto& r) { done.set_value(r); });
        return waitFor(future);
    }
    fnd::Result<FederatedUserAttributes> attributes() {
        std::promise<fnd::Result<FederatedUserAttributes>> done;
        auto future = done.get_future();
        client_->fetchUserAttributes([&done](const auto& r) { done.set_value(r); });
        return waitFor(future);
    }
    std::optional<fnd::Error> signOut(bool global, bool invalidate) {
        std::promise<std::optional<fnd::Error>> done;
        auto future = done.get_future();
        client_->signOut(global, invalidate, [&done](const auto& e) { done.set_value(e); });
        return waitFor(future);
    }
    std::vector<std::string> log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    fnd::testing::TemporaryFolder folder_;
    PoolsStandIn pools_;
    std::shared_ptr<ScriptedPresenter> presenter_ = std::make_shared<ScriptedPresenter>(pools_);
    std::shared_ptr<FederatedAuth> client_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(FederatedAuthTest, SignInSendsTheChallengeAndExchangesTheCodeWithItsVerifier) {
    const auto result = signIn(FederatedAuthProvider::apple);
    ASSERT_TRUE(result.ok()) << result.error().localizedDescription();
    EXPECT_TRUE(client_->isSignedIn());

    ASSERT_EQ(presenter_->shown().size(), 1u);
    const std::string page = presenter_->shown()[0];
    EXPECT_EQ(page.rfind(pools_.url() + "/oauth2/authorize?", 0), 0u) << page;
    auto query = queryItems(page);
    EXPECT_EQ(query["response_type"], "code");
    EXPECT_EQ(query["client_id"], "client-1");
    EXPECT_EQ(query["redirect_uri"], "ova://callback");
    EXPECT_EQ(query["scope"], "openid email profile aws.cognito.signin.user.admin");
    EXPECT_EQ(query["identity_provider"], "SignInWithApple");
    EXPECT_EQ(query["code_challenge_method"], "S256");
    EXPECT_GE(query["state"].size(), 16u);
    EXPECT_TRUE(presenter_->ephemeral()[0]);

    const auto exchanges = pools_.targetsOf("/oauth2/token");
    ASSERT_EQ(exchanges.size(), 1u);
    auto form = queryItems(exchanges[0]);
    EXPECT_EQ(form["grant_type"], "authorization_code");
    EXPECT_EQ(form["redirect_uri"], "ova://callback");
    // RFC 7636: 43 to 128 characters, and the challenge is its S256.
    EXPECT_GE(form["code_verifier"].size(), 43u);
    EXPECT_LE(form["code_verifier"].size(), 128u);
    EXPECT_EQ(s256(form["code_verifier"]), query["code_challenge"]);

    // A second sign-in uses a fresh verifier and state.
    ASSERT_TRUE(signIn().ok());
    auto second = queryItems(presenter_->shown()[1]);
    EXPECT_NE(second["state"], query["state"]);
    EXPECT_NE(second["code_challenge"], query["code_challenge"]);
    EXPECT_EQ(second["identity_provider"], "Google");
}

TEST_F(FederatedAuthTest, SessionGivesTheIdentityThroughGetIdAndTheTokensSubject) {
    ASSERT_TRUE(signIn().ok());
    const auto s = session();
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->isSignedIn);
    ASSERT_TRUE(s->identityId.ok());
    EXPECT_EQ(s->identityId.value(), "local-1:identity-7");
    ASSERT_TRUE(s->userSub.ok());
    EXPECT_EQ(s->userSub.value(), "0f6a-sub");
    const auto getId = pools_.targetsOf("AWSCognitoIdentityService.GetId");
    ASSERT_FALSE(getId.empty());
    const auto body = json::parse(getId[0]);
    EXPECT_EQ(body["IdentityPoolId"], "local-1:ipool");
    EXPECT_EQ(body["Logins"]["cognito-idp.local-1.amazonaws.com/local-1_pool"], pools_.idToken());

    const auto a = attributes();
    ASSERT_TRUE(a.ok());
    const FederatedUserAttributes expected{{"sub", "0f6a-sub"}, {"email", "ann@example.com"}, {"name", "Ann"}};
    EXPECT_EQ(a.value(), expected);
}

TEST_F(FederatedAuthTest, DesktopRedirectIsTheLoopbackOneInThePageAndTheExchange) {
    presenter_->loopbackPort = 49152;
    ASSERT_TRUE(signIn().ok());
    EXPECT_EQ(queryItems(presenter_->shown()[0])["redirect_uri"], "http://127.0.0.1:49152/callback");
    EXPECT_EQ(queryItems(pools_.targetsOf("/oauth2/token")[0])["redirect_uri"],
              "http://127.0.0.1:49152/callback");
}

TEST_F(FederatedAuthTest, PagesThatDoNotApproveEndInTheirKindAndKeepNothing) {
    const std::string refusal =
        "Already found an entry for username ann@example.com. {\"message\":\"Already found\","
        "\"email\":\"ann@example.com\",\"provider\":\"Google\"}.";
    struct Case {
        Page page;
        Kind kind;
        std::optional<std::pair<std::string, int64_t>> underlying;
    };
    const Case cases[] = {
        {Page::cancelButton, Kind::service, {{FederatedAuthErrors::kHostedErrorDomain, FederatedAuthErrors::kHostedErrorUserCancelled}}},
        {Page::closeWindow, Kind::service, {{FederatedAuthErrors::kHostedErrorDomain, FederatedAuthErrors::kHostedErrorUserCancelled}}},
        {Page::fail, Kind::service, {{WebAuthenticationErrors::kErrorDomain, WebAuthenticationErrors::kErrorFailed}}},
        {Page::otherState, Kind::invalidState, std::nullopt},
        {Page::noState, Kind::invalidState, std::nullopt},
        {Page::refuse, Kind::unknown, {{FederatedAuthErrors::kHostedErrorDomain, FederatedAuthErrors::kHostedErrorRefused}}},
        {Page::noCode, Kind::service, std::nullopt},
        {Page::elsewhere, Kind::validation, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        presenter_->page = c.page;
        presenter_->refusal = refusal;
        const auto result = signIn();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(FederatedAuthErrors::kindOf(result.error()), c.kind);
        if (c.underlying) {
            ASSERT_NE(result.error().underlyingError(), nullptr);
            EXPECT_EQ(result.error().underlyingError()->domain, c.underlying->first);
            EXPECT_EQ(result.error().underlyingError()->code, c.underlying->second);
        }
        if (c.page == Page::refuse) {
            EXPECT_EQ(result.error().underlyingError()->userInfo.at("error").stringOr(""), refusal);
        }
        EXPECT_FALSE(client_->isSignedIn());
    }
    // No code was ever exchanged: a forged or missing state stops before the token endpoint.
    EXPECT_TRUE(pools_.targetsOf("/oauth2/token").empty());
}

TEST_F(FederatedAuthTest, RefusedExchangeIsNotAuthorizedAndKeepsNothing) {
    // The code is spent by a first exchange the client never made (replayed from elsewhere).
    class Replaying : public WebAuthenticationPresenter {
    public:
        explicit Replaying(PoolsStandIn& pools) : pools_(pools) {}
        void present(WebAuthenticationRequest request, Completion completion) override {
            const auto url = request.startURL(request.configuredRedirectURI);
            const auto query = queryItems(url);
            pools_.issueCode(query);
            // A code that is not the one issued.
            completion(request.configuredRedirectURI + "?code=stale&state=" + query.at("state"), std::nullopt);
        }
        PoolsStandIn& pools_;
    };
    client_->setPresenter(std::make_shared<Replaying>(pools_));
    const auto result = signIn();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(result.error()), Kind::notAuthorized);
    EXPECT_FALSE(client_->isSignedIn());
}

TEST_F(FederatedAuthTest, SignInWithoutWindowPresenterOrScopesFailsAtOnceWithoutAPage) {
    auto noWindow = signIn(FederatedAuthProvider::google, nullptr);
    ASSERT_FALSE(noWindow.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(noWindow.error()), Kind::configuration);

    std::promise<fnd::Result<bool>> done;
    auto future = done.get_future();
    client_->signInWithWebUI(FederatedAuthProvider::google, std::make_shared<int>(1), {},
                             [&done](const auto& r) { done.set_value(r); });
    const auto noScopes = waitFor(future);
    ASSERT_FALSE(noScopes.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(noScopes.error()), Kind::validation);

    client_->setPresenter(nullptr);
    const auto noPresenter = signIn();
    ASSERT_FALSE(noPresenter.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(noPresenter.error()), Kind::configuration);
    EXPECT_TRUE(presenter_->shown().empty());
}

TEST_F(FederatedAuthTest, SignedOutClientAnswersSignedOut) {
    const auto s = session();
    ASSERT_TRUE(s.ok());
    EXPECT_FALSE(s->isSignedIn);
    ASSERT_FALSE(s->identityId.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(s->identityId.error()), Kind::signedOut);
    const auto a = attributes();
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(a.error()), Kind::signedOut);
}

TEST_F(FederatedAuthTest, GlobalSignOutEndsTheHostedSessionAndForgetsTheTokens) {
    ASSERT_TRUE(signIn().ok());
    EXPECT_FALSE(signOut(true, false).has_value());
    EXPECT_FALSE(client_->isSignedIn());
    ASSERT_EQ(presenter_->shown().size(), 2u);
    auto logout = queryItems(presenter_->shown()[1]);
    EXPECT_EQ(presenter_->shown()[1].rfind(pools_.url() + "/logout?", 0), 0u);
    EXPECT_EQ(logout["client_id"], "client-1");
    EXPECT_EQ(logout["logout_uri"], "ova://out");
    // Without invalidating, the pool is not asked to revoke anything.
    EXPECT_TRUE(pools_.targetsOf("GlobalSignOut").empty());

    ASSERT_TRUE(signIn().ok());
    EXPECT_FALSE(signOut(false, true).has_value());
    ASSERT_EQ(pools_.targetsOf("GlobalSignOut").size(), 1u);
    EXPECT_EQ(json::parse(pools_.targetsOf("GlobalSignOut")[0])["AccessToken"].get<std::string>().rfind(
                  PoolsStandIn::kAccessToken, 0),
              0u);
    EXPECT_EQ(presenter_->shown().size(), 3u);  // no logout page this time
    EXPECT_FALSE(client_->isSignedIn());
}

TEST_F(FederatedAuthTest, ExpiredTokensAreRenewedOnceAndARefusedRenewalExpiresTheSession) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    ASSERT_TRUE(signIn().ok());
    clock->advance(3600);
    ASSERT_TRUE(attributes().ok());
    EXPECT_EQ(queryItems(pools_.targetsOf("/oauth2/token").back())["grant_type"], "refresh_token");

    clock->advance(3600);
    pools_.refuseRefresh();
    const auto a = attributes();
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(a.error()), Kind::sessionExpired);
    EXPECT_FALSE(client_->isSignedIn());
    fnd::Clock::install(nullptr);
}

TEST_F(FederatedAuthTest, NoCodeTokenOrVerifierReachesTheLogOrTheKeychainFileInTheClear) {
    presenter_->page = Page::fail;
    (void)signIn();
    presenter_->page = Page::otherState;
    (void)signIn();
    presenter_->page = Page::approve;
    ASSERT_TRUE(signIn().ok());
    pools_.refuseRefresh();
    ASSERT_TRUE(session().ok());
    ASSERT_FALSE(log().empty());

    std::vector<std::string> secrets = {PoolsStandIn::kAccessToken, PoolsStandIn::kRefreshToken,
                                        pools_.idToken(), "authcode-"};
    for (const auto& exchange : pools_.targetsOf("/oauth2/token")) {
        secrets.push_back(queryItems(exchange)["code_verifier"]);
    }
    std::stringstream keychainFile;
    keychainFile << std::ifstream(folder_.path() / "keychain.plist").rdbuf();
    for (const auto& secret : secrets) {
        for (const auto& line : log()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(keychainFile.str().find(secret), std::string::npos) << secret;
    }
}

TEST(FederatedAuthMaskTest, SecretsAreBlankedWhereverTheyStand) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ova://callback?code=abc123&state=xyz", "ova://callback?code=***&state=xyz"},
        {"grant_type=authorization_code&code=c1&code_verifier=v1&redirect_uri=ova",
         "grant_type=authorization_code&code=***&code_verifier=***&redirect_uri=ova"},
        {R"({"id_token":"e.y.J","access_token":"a\"b","expires_in":3600})",
         R"({"id_token":"***","access_token":"***","expires_in":3600})"},
        {"refresh_token=r-1 next", "refresh_token=*** next"},
        {"Cookie: session=abc; other=1", "Cookie: ***"},
        {"set-cookie: hosted=s3cret; Path=/", "set-cookie: ***"},
        {"Authorization: Bearer eyJ.x.y", "Authorization: ***"},
        {"sent Bearer eyJ.x.y to the pool", "sent Bearer *** to the pool"},
        {R"({"Logins":{"cognito-idp.local-1.amazonaws.com/p":"tok"}})", R"({"Logins":"***"})"},
        // Words that merely contain a field's name stay as they are.
        {"errorcode=7 barcode=9", "errorcode=7 barcode=9"},
        {"no secret here", "no secret here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FederatedAuth::maskSecrets(c.in), c.out) << c.in;
    }
}

TEST(FederatedAuthConfigureTest, TreesWithoutAnyNeededValueAreRefusedAndLeaveTheClientUnconfigured) {
    fnd::testing::TemporaryFolder folder;
    const std::vector<std::vector<const char*>> blanked = {
        {"CognitoUserPool", "Default", "PoolId"},
        {"CognitoUserPool", "Default", "Region"},
        {"CredentialsProvider", "CognitoIdentity", "Default", "PoolId"},
        {"Auth", "Default", "OAuth", "AppClientId"},
        {"Auth", "Default", "OAuth", "WebDomain"},
        {"Auth", "Default", "OAuth", "SignInRedirectURI"},
        {"Auth", "Default", "OAuth", "SignOutRedirectURI"},
    };
    for (const auto& path : blanked) {
        SCOPED_TRACE(path.back());
        auto tree = treeFor("https://127.0.0.1:1");
        fnd::Value* node = &(*tree.dictionary())["auth"];
        for (size_t i = 0; i + 1 < path.size(); ++i) node = &(*node->dictionary())[path[i]];
        (*node->dictionary())[path.back()] = fnd::Value("");
        FederatedAuth client(ServiceEndpoint{}, fnd::Keychain(folder.path() / "k.plist"));
        ASSERT_TRUE(client.addAuthPlugin().ok());
        const auto status = client.configure(tree);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(FederatedAuthErrors::kindOf(status.error()), Kind::configuration);
        EXPECT_EQ(status.error().localizedDescription(), "The cloud account is not configured.");
        EXPECT_FALSE(client.isConfigured());
    }

    // Unconfigured, every operation ends with that error.
    auto client = std::make_shared<FederatedAuth>(ServiceEndpoint{}, fnd::Keychain(folder.path() / "k.plist"));
    std::promise<fnd::Result<bool>> done;
    auto future = done.get_future();
    client->signInWithWebUI(FederatedAuthProvider::apple, std::make_shared<int>(1), {{"openid"}, true},
                            [&done](const auto& r) { done.set_value(r); });
    const auto result = waitFor(future);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(FederatedAuthErrors::kindOf(result.error()), Kind::configuration);
    EXPECT_EQ(result.error().localizedDescription(), "The cloud account is not configured.");
}

TEST_F(FederatedAuthTest, AWebDomainWithoutSchemeIsReachedByHttps) {
    FederatedAuth client(ServiceEndpoint{}, fnd::Keychain(folder_.path() / "other.plist"));
    ASSERT_TRUE(client.addAuthPlugin().ok());
    ASSERT_TRUE(client.configure(treeFor("auth.local.test:8443/")).ok());
    auto presenter = std::make_shared<ScriptedPresenter>(pools_);
    presenter->page = Page::fail;
    client.setPresenter(presenter);
    std::promise<fnd::Result<bool>> done;
    auto future = done.get_future();
    client.signInWithWebUI(FederatedAuthProvider::google, std::make_shared<int>(1), {{"openid"}, true},
                           [&done](const auto& r) { done.set_value(r); });
    (void)waitFor(future);
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].rfind("https://auth.local.test:8443/oauth2/authorize?", 0), 0u)
        << presenter->shown()[0];
}

TEST(FederatedAuthConfigureTest, PartsGoInOnceAndBeforeTheConfiguration) {
    fnd::testing::TemporaryFolder folder;
    FederatedAuth client(ServiceEndpoint{}, fnd::Keychain(folder.path() / "k.plist"));
    EXPECT_FALSE(client.configure(treeFor("https://127.0.0.1:1")).ok());  // no authentication part
    ASSERT_TRUE(client.addAuthPlugin().ok());
    EXPECT_FALSE(client.addAuthPlugin().ok());
    ASSERT_TRUE(client.addRestPlugin().ok());
    EXPECT_FALSE(client.addRestPlugin().ok());
    ASSERT_TRUE(client.configure(treeFor("https://127.0.0.1:1")).ok());
    EXPECT_FALSE(client.configure(treeFor("https://127.0.0.1:1")).ok());
    ASSERT_TRUE(client.restEndpoint("OVAPublic").has_value());
    EXPECT_EQ((*client.restEndpoint("OVAPublic"))["endpoint"].stringOr(""), "https://api.example");

    FederatedAuth late(ServiceEndpoint{}, fnd::Keychain(folder.path() / "k.plist"));
    ASSERT_TRUE(late.addAuthPlugin().ok());
    ASSERT_TRUE(late.configure(treeFor("https://127.0.0.1:1")).ok());
    EXPECT_FALSE(late.addRestPlugin().ok());
    EXPECT_FALSE(late.hasRestPlugin());
}

}  // namespace federated_auth_test
}  // namespace aws
