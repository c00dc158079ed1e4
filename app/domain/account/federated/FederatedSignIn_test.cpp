#include "app/domain/account/federated/FederatedSignIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/account/federated/FederatedSignInError.h"
#include "app/domain/account/federated/FederatedSignInSetup.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/aws/testing/HostedSignInStandIn.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

using aws::testing::Page;
using aws::testing::PoolsStandIn;
using aws::testing::ScriptedPresenter;
using nlohmann::json;

fnd::Value clientTree(const std::string& webDomain) {
    using fnd::Value;
    auto entry = [](std::initializer_list<std::pair<const std::string, Value>> items) {
        return Value::dictionary(items);
    };
    return entry(
        {{"auth",
          entry({{"CognitoUserPool", entry({{"Default", entry({{"PoolId", "local-1_pool"},
                                                               {"Region", "local-1"}})}})},
                 {"CredentialsProvider",
                  entry({{"CognitoIdentity", entry({{"Default", entry({{"PoolId", "local-1:ip"}})}})}})},
                 {"Auth", entry({{"Default",
                                  entry({{"OAuth", entry({{"AppClientId", "client-1"},
                                                          {"WebDomain", webDomain},
                                                          {"SignInRedirectURI", "ova://callback"},
                                                          {"SignOutRedirectURI", "ova://out"}})}})}})}})}});
}

// A completion's values; a sign-out's may come on the client's thread, so the values are
// written before `completed` is set and read once it is.
struct Outcome {
    std::atomic<bool> completed{false};
    // A count besides the flag, so that a completion called twice shows up as 2.
    std::atomic<int> completions{0};
    std::shared_ptr<OVCUser> user;
    std::optional<fnd::Error> error;
    bool onMainThread = false;
};

class FederatedSignInTest : public ::testing::Test {
protected:
    // The authentication part goes in before configure(), and the window is made key and visible
    // because a sign-in without one ends with a configuration error, as a test below shows.
    void SetUp() override {
        client_ = std::make_shared<aws::FederatedAuth>(aws::ServiceEndpoint{pools_.url(), ""},
                                                       fnd::Keychain(folder_.path() / "k.plist"));
        ASSERT_TRUE(client_->addAuthPlugin().ok());
        ASSERT_TRUE(client_->configure(clientTree(pools_.url())).ok());
        client_->setPresenter(presenter_);
        FederatedSignIn::setClient(client_);
        window_ = ui::create<ui::Window>();
        window_->makeKeyAndVisible();
    }
    void TearDown() override { FederatedSignIn::setClient(nullptr); }

    // Starts `operation`; the returned outcome fills in as its completion comes.
    std::shared_ptr<Outcome> start(void (*operation)(FederatedSignIn::Completion)) {
        // Shared between the test and the completion, so a completion that comes after the test
        // has given up waiting still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        operation([outcome](const std::shared_ptr<OVCUser>& user, const std::optional<fnd::Error>& error) {
            outcome->user = user;
            outcome->error = error;
            outcome->onMainThread = fnd::isMainThread();
            ++outcome->completions;
            // Must stay the last store: a reader that sees this atomic flag set also sees the
            // plain fields written before it, even from another thread.
            outcome->completed = true;
        });
        return outcome;
    }
    // Lets the 2-second start pass and waits for the completion.
    std::shared_ptr<Outcome> run(void (*operation)(FederatedSignIn::Completion)) {
        // The clock moves by exactly one start delay here. An operation that has to wait for a
        // second delay, such as a sign-in over an open session, needs start() and its own advances
        // instead.
        auto outcome = start(operation);
        ui::testing::advance(FederatedSignIn::kStartDelaySeconds);
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 20));
        // Nothing further comes.
        fnd::RunLoop::main().runUntil([] { return false; }, 0.05);
        return outcome;
    }
    // Opens a session on the client itself, past FederatedSignIn, so neither the start delay nor
    // the sign-out of an earlier session applies. The wait on the future blocks the calling thread
    // without turning the run loop, so it relies on the client completing without help from the
    // main queue.
    void signInDirectly() {
        std::promise<bool> done;
        auto future = done.get_future();
        client_->signInWithWebUI(aws::FederatedAuthProvider::google, window_, {{"openid"}, true},
                                 [&done](const fnd::Result<bool>& r) { done.set_value(r.ok()); });
        ASSERT_TRUE(future.get());
    }
    size_t pagesShown(const std::string& path) const {
        size_t count = 0;
        // The comparison adds 1 for a URL that contains the path and 0 otherwise, so a page shown
        // twice counts twice.
        for (const auto& url : presenter_->shown()) count += url.find(path) != std::string::npos;
        return count;
    }
    size_t linesWith(const std::string& text) const {
        size_t count = 0;
        for (const auto& line : log_.messages()) count += line.find(text) != std::string::npos;
        return count;
    }
    // The identities travel as one string attribute holding JSON text, not as nested JSON, which
    // lets a test pass text that doesn't parse. The other attributes stay fixed, so differences
    // between cases come from the identities alone.
    void setIdentities(const std::string& identities) {
        pools_.setAttributes(json::array({{{"Name", "sub"}, {"Value", "0f6a-sub"}},
                                          {{"Name", "identities"}, {"Value", identities}},
                                          {{"Name", "email_verified"}, {"Value", "true"}},
                                          {{"Name", "name"}, {"Value", "Ann"}},
                                          {{"Name", "email"}, {"Value", "ann@example.com"}}}));
    }

    ui::testing::EnvironmentScope scope_;
    testing::LogCapture log_;
    fnd::testing::TemporaryFolder folder_;
    PoolsStandIn pools_;
    // Built from pools_, so it has to be declared after it. Members are destroyed in reverse
    // order, which also ends the client and the presenter before the server they talk to.
    std::shared_ptr<ScriptedPresenter> presenter_ = std::make_shared<ScriptedPresenter>(pools_);
    std::shared_ptr<aws::FederatedAuth> client_;
    std::shared_ptr<ui::Window> window_;
};

// The two literals join into a single JSON array with one identity, whose userId is a string of
// digits.
constexpr const char* kGoogleIdentities =
    R"([{"userId":"108234","providerName":"Google","providerType":"Google","issuer":null,)"
    R"("primary":"true","dateCreated":"1700000000000"}])";

TEST_F(FederatedSignInTest, GoogleSignInGivesTheProvidersUserWithTheIdentityAsUserId) {
    setIdentities(kGoogleIdentities);
    auto outcome = start(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    // Two steps pin the delay: at 1.9 s no page may have opened, and the further 0.1 s reaches the
    // 2 s at which the sign-in starts.
    ui::testing::advance(1.9);
    EXPECT_TRUE(presenter_->shown().empty()) << "the page opened before 2 s";
    ui::testing::advance(0.1);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 20));
    ASSERT_FALSE(outcome->error.has_value()) << outcome->error->localizedDescription();
    ASSERT_TRUE(outcome->user);
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_EQ(outcome->user->authenticationType(), OVCUser::kAuthenticationTypeGoogle);
    // Made of the identity's providerType, an underscore and its userId: "Google" and "108234"
    // give "Google_108234". The userId() checked next is a different value, the identity from the
    // identity pool.
    EXPECT_EQ(outcome->user->cognitoUserId(), "Google_108234");
    EXPECT_EQ(outcome->user->userId(), "local-1:identity-7");
    EXPECT_EQ(outcome->user->email(), "ann@example.com");
    EXPECT_EQ(outcome->user->name(), "Ann");
    EXPECT_TRUE(outcome->user->isEmailVerified());
    const auto query = aws::testing::queryItems(presenter_->shown().at(0));
    EXPECT_EQ(query.at("scope"), "openid email profile aws.cognito.signin.user.admin");
    EXPECT_EQ(query.at("identity_provider"), "Google");
    EXPECT_TRUE(presenter_->ephemeral().at(0));
    EXPECT_TRUE(log_.contains("FederatedSignIn: Sign in succeeded with provider: google"));
    EXPECT_TRUE(log_.contains("FederatedSignIn: Start load user data"));
    EXPECT_TRUE(log_.contains("FederatedSignIn: End load user data"));
}

TEST_F(FederatedSignInTest, AppleSignInGivesAnAppleAccount) {
    // This identity has no providerName, so the account type and the prefix of the user id have to
    // come from providerType. The dot in the userId must come through unchanged.
    setIdentities(R"([{"userId":"001234.abcd","providerType":"SignInWithApple"}])");
    const auto outcome = run(FederatedSignIn::signInWithAppleWithCompletionHandler);
    ASSERT_TRUE(outcome->user);
    EXPECT_EQ(outcome->user->authenticationType(), OVCUser::kAuthenticationTypeApple);
    EXPECT_EQ(outcome->user->cognitoUserId(), "SignInWithApple_001234.abcd");
    EXPECT_EQ(aws::testing::queryItems(presenter_->shown().at(0)).at("identity_provider"),
              "SignInWithApple");
    EXPECT_TRUE(log_.contains("Sign in succeeded with provider: apple"));
}

TEST_F(FederatedSignInTest, IdentitiesThatNameNoKnownProviderLeaveTheFieldsAndTheSubjectStandsIn) {
    struct Case {
        const char* identities;
        const char* authenticationType;
        const char* cognitoUserId;
        bool logsJSONError;
    };
    // The two fields are settled separately. An identity of type Google with a missing or numeric
    // userId still sets the account type, while the user id falls back to the "sub" attribute. An
    // unknown provider, an object in place of the array, or an array of plain strings leaves both
    // at their fallbacks. The JSON error is expected just for text that doesn't parse, not for
    // valid JSON of the wrong shape.
    const Case cases[] = {
        {"[]", OVCUser::kAuthenticationTypeUserInput, "0f6a-sub", false},
        {"not json", OVCUser::kAuthenticationTypeUserInput, "0f6a-sub", true},
        {R"([{"userId":"9","providerType":"Facebook"}])", OVCUser::kAuthenticationTypeUserInput, "0f6a-sub", false},
        {R"([{"providerType":"Google"}])", OVCUser::kAuthenticationTypeGoogle, "0f6a-sub", false},
        {R"([{"userId":42,"providerType":"Google"}])", OVCUser::kAuthenticationTypeGoogle, "0f6a-sub", false},
        {R"({"userId":"9","providerType":"Google"})", OVCUser::kAuthenticationTypeUserInput, "0f6a-sub", false},
        {R"(["Google"])", OVCUser::kAuthenticationTypeUserInput, "0f6a-sub", false},
        // Only the first identity counts.
        {R"([{"userId":"1","providerType":"Google"},{"userId":"2","providerType":"SignInWithApple"}])",
         OVCUser::kAuthenticationTypeGoogle, "Google_1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identities);
        setIdentities(c.identities);
        // The log keeps growing over the cases, so each case is judged by the difference from this
        // count.
        const size_t jsonErrorsBefore = linesWith("FetchUserAttribures (providerType) failed with error ");
        const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
        ASSERT_TRUE(outcome->user);
        EXPECT_EQ(outcome->user->authenticationType(), c.authenticationType);
        EXPECT_EQ(outcome->user->cognitoUserId(), c.cognitoUserId);
        EXPECT_EQ(outcome->user->userId(), "local-1:identity-7");
        EXPECT_EQ(linesWith("FetchUserAttribures (providerType) failed with error ") - jsonErrorsBefore,
                  c.logsJSONError ? 1u : 0u);
        // The session must be closed before the next case. Otherwise the next sign-in would first
        // sign out and wait a second delay, which run() doesn't advance past.
        FederatedSignIn::signOutWithCompletionHandler([](const auto&, const auto&) {});
        ui::testing::advance(FederatedSignIn::kStartDelaySeconds);
        // Waits on the client's state because the completion passed above records nothing.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !client_->isSignedIn(); }, 20));
    }
}

TEST_F(FederatedSignInTest, AttributesApplyInTheOrderReceivedAndWithoutIdentitiesTheSubjectStandsIn) {
    // The email comes twice, before and after other attributes, and the later value must win.
    // "custom:plan" is there as an attribute that must not disturb the rest, and "sub" gives the
    // user id since no identities are sent.
    pools_.setAttributes(json::array({{{"Name", "email"}, {"Value", "first@example.com"}},
                                      {{"Name", "email_verified"}, {"Value", "True"}},
                                      {{"Name", "custom:plan"}, {"Value", "gold"}},
                                      {{"Name", "sub"}, {"Value", "0f6a-sub"}},
                                      {{"Name", "email"}, {"Value", "second@example.com"}}}));
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    ASSERT_TRUE(outcome->user);
    EXPECT_EQ(outcome->user->email(), "second@example.com");
    EXPECT_FALSE(outcome->user->isEmailVerified());  // only "true" is true
    EXPECT_EQ(outcome->user->cognitoUserId(), "0f6a-sub");
    EXPECT_EQ(outcome->user->authenticationType(), OVCUser::kAuthenticationTypeUserInput);
}

TEST_F(FederatedSignInTest, CancelledPagesGiveNeitherValueAndLogOnlyTheFailure) {
    // Both ways of leaving the page must look alike to the caller: one completion on the main
    // thread with neither a user nor an error. A caller therefore recognises a cancel by both
    // values being absent.
    for (const Page page : {Page::cancelButton, Page::closeWindow}) {
        presenter_->page = page;
        const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
        EXPECT_EQ(outcome->completions.load(), 1);
        EXPECT_FALSE(outcome->user);
        EXPECT_FALSE(outcome->error.has_value());
        EXPECT_TRUE(outcome->onMainThread);
    }
    EXPECT_TRUE(log_.contains("FederatedSignIn: Sign in with provider 'google' failed: "));
    // The user's data is loaded after a successful sign-in, so its first log line must be missing
    // here.
    EXPECT_FALSE(log_.contains("Start load user data"));
}

TEST_F(FederatedSignInTest, AnEmailOfANativeAccountGivesTheValueErrorWithEmailAndProvider) {
    presenter_->page = Page::refuse;
    // The JSON object sits inside a sentence, with text before it and a period after it, so the
    // whole message is not valid JSON. The email and provider expected in the error below are the
    // ones from that object.
    presenter_->refusal =
        "Already found an entry for username ann@example.com. {\"message\":\"Already found an entry "
        "for username ann@example.com\",\"email\":\"ann@example.com\",\"provider\":\"Google\"}.";
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_FALSE(outcome->user);
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(outcome->error->domain, FederatedSignInError::kErrorDomain);
    EXPECT_EQ(outcome->error->code, static_cast<int64_t>(FederatedSignInError::Case::valueError));
    EXPECT_EQ(outcome->error->userInfo.at("email").stringOr(""), "ann@example.com");
    EXPECT_EQ(outcome->error->userInfo.at("provider").stringOr(""), "Google");
    EXPECT_EQ(outcome->error->localizedDescription(),
              FederatedSignInError::valueError("ann@example.com", "Google").localizedDescription());

    // A refusal without that object is passed on as the client's error.
    presenter_->refusal = "Something else went wrong.";
    const auto other = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    ASSERT_TRUE(other->error.has_value());
    // The text has no email or provider to extract, so the error keeps the client's own kind
    // instead of becoming a value error.
    EXPECT_EQ(aws::FederatedAuthErrors::kindOf(*other->error), aws::FederatedAuthErrorKind::unknown);
}

TEST_F(FederatedSignInTest, InvalidStateSignsOutAndRestartsThePageOnceThenEndsWithIt) {
    // The page setting stays for the restart too, so the second attempt fails in the same way and
    // its error is what the caller gets.
    presenter_->page = Page::otherState;
    auto outcome = start(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    ui::testing::advance(FederatedSignIn::kStartDelaySeconds);
    // The restart waits for no clock.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 20));
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(aws::FederatedAuthErrors::kindOf(*outcome->error), aws::FederatedAuthErrorKind::invalidState);
    // The sequence is sign-in page, sign-out page, sign-in page: two authorize URLs and one logout
    // URL. A third authorize page would mean that the restart isn't limited to one.
    EXPECT_EQ(pagesShown("/oauth2/authorize"), 2u);
    EXPECT_EQ(pagesShown("/logout"), 1u);
    EXPECT_EQ(outcome->completions.load(), 1);

    // A page that comes back right the second time signs in.
    class SecondTimeRight : public ScriptedPresenter {
    public:
        using ScriptedPresenter::ScriptedPresenter;
        void present(aws::WebAuthenticationRequest request, Completion completion) override {
            if (request.configuredRedirectURI == "ova://callback") {
                // The first sign-in page raises the count to 1 and comes back with another state;
                // the second raises it to 2 and is approved. The choice is made before the base
                // class presents the page, which acts on it.
                page = ++pages == 1 ? Page::otherState : Page::approve;
            }
            ScriptedPresenter::present(std::move(request), std::move(completion));
        }
        int pages = 0;
    };
    auto presenter = std::make_shared<SecondTimeRight>(pools_);
    client_->setPresenter(presenter);
    // One start delay is enough although two pages are shown, because the restart after an invalid
    // state doesn't wait for the clock.
    const auto retried = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_TRUE(retried->user);
    EXPECT_EQ(presenter->pages, 2);
}

TEST_F(FederatedSignInTest, AnOpenSessionIsSignedOutFirstAndThePageComesNoEarlierThanFourSeconds) {
    signInDirectly();
    // Forgets the page of the direct sign-in, so the counts below cover the tested call alone.
    presenter_->clearShown();
    auto outcome = start(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    // At 2 s the call starts, finds the open session and signs it out instead of opening the
    // sign-in page.
    ui::testing::advance(2.0);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !client_->isSignedIn(); }, 20));
    // The sign-out's report follows its forgetting the tokens at once; its hop to the main
    // queue schedules the second start.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(pagesShown("/logout"), 1u);
    // The clock now stands at 2.0 + 1.9 = 3.9 s, just short of the second start; the 0.1 s further
    // down completes the 4 s.
    ui::testing::advance(1.9);
    fnd::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(pagesShown("/oauth2/authorize"), 0u);
    ui::testing::advance(0.1);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 20));
    EXPECT_TRUE(outcome->user);
    EXPECT_EQ(pagesShown("/oauth2/authorize"), 1u);
}

TEST_F(FederatedSignInTest, ASessionStillOpenAfterItsSignOutEndsTheCall) {
    // The session that the call finds at its first start and signs out.
    signInDirectly();
    auto outcome = start(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    ui::testing::advance(2.0);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !client_->isSignedIn(); }, 20));
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    // Another sign-in lands while the call waits to start again.
    signInDirectly();
    // The second start finds a session open again. The call must end there rather than sign out
    // once more, or it could go round without end.
    ui::testing::advance(2.0);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 20));
    ASSERT_TRUE(outcome->error.has_value());
    // The error is in FederatedSignIn's own domain, not one passed on from the client, and the
    // single logout page confirms that no second sign-out was tried.
    EXPECT_EQ(outcome->error->domain, FederatedSignIn::kErrorDomain);
    EXPECT_EQ(pagesShown("/logout"), 1u);
}

TEST_F(FederatedSignInTest, WithoutAWindowOrAConfigurationTheCallEndsWithAConfigurationError) {
    // The client is fully configured at this point, so the missing window is the one reason for
    // the configuration error.
    ui::Application::sharedApplication()->removeWindow(window_);
    const auto noWindow = run(FederatedSignIn::signInWithAppleWithCompletionHandler);
    ASSERT_TRUE(noWindow->error.has_value());
    EXPECT_EQ(aws::FederatedAuthErrors::kindOf(*noWindow->error), aws::FederatedAuthErrorKind::configuration);
    EXPECT_TRUE(presenter_->shown().empty());

    // Brings the window back so that the failures below come from the client's missing
    // configuration and not from the window.
    window_->makeKeyAndVisible();
    // Set up from the bundled information list, whose cloud keys are all empty.
    auto unconfigured = std::make_shared<aws::FederatedAuth>(
        aws::ServiceEndpoint{}, fnd::Keychain(folder_.path() / "other.plist"));
    FederatedSignInSetup(unconfigured).initialize();
    ASSERT_FALSE(unconfigured->isConfigured());
    FederatedSignIn::setClient(unconfigured);
    // Both providers are tried, as each call must report the set-up's failure through its
    // completion instead of staying silent.
    for (auto operation : {FederatedSignIn::signInWithAppleWithCompletionHandler,
                           FederatedSignIn::signInWithGoogleWithCompletionHandler}) {
        const auto outcome = run(operation);
        ASSERT_TRUE(outcome->error.has_value());
        EXPECT_EQ(outcome->error->localizedDescription(), "The cloud account is not configured.");
        EXPECT_FALSE(outcome->user);
    }
}

TEST_F(FederatedSignInTest, AnIdentityThatCannotBeHadEndsTheCallWithItsError) {
    // Only the identity is made to fail: the hosted page is still approved, so the error arises
    // while the user's data is loaded. The call must then give the error without a partly filled
    // user.
    pools_.failIdentity();
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_FALSE(outcome->user);
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_TRUE(outcome->onMainThread);
    EXPECT_TRUE(log_.contains("FederatedSignIn: Load user data: Get identity provider user info error: "));
    EXPECT_FALSE(log_.contains("End load user data"));
}

TEST_F(FederatedSignInTest, SignOutEndsAnOpenSessionOrCompletesAfterTwoSecondsWithNeitherValue) {
    auto outcome = start(FederatedSignIn::signOutWithCompletionHandler);
    ui::testing::advance(1.9);
    EXPECT_FALSE(outcome->completed);
    // The clock reaches 2 s here. The check that follows doesn't turn the run loop any further, so
    // the completion has to come within this advance.
    ui::testing::advance(0.1);
    EXPECT_TRUE(outcome->completed);
    EXPECT_FALSE(outcome->user);
    EXPECT_FALSE(outcome->error.has_value());
    // With no session open there is nothing to end, so no sign-out page may appear.
    EXPECT_TRUE(presenter_->shown().empty());

    // The second half repeats the call with an open session: the result has the same two absent
    // values, but one logout page is shown and the client is signed out.
    signInDirectly();
    const auto open = run(FederatedSignIn::signOutWithCompletionHandler);
    EXPECT_FALSE(open->user);
    EXPECT_FALSE(open->error.has_value());
    EXPECT_EQ(pagesShown("/logout"), 1u);
    EXPECT_FALSE(client_->isSignedIn());
}

}  // namespace
}  // namespace orv
