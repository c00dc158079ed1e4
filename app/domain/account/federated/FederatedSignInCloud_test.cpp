// The federated sign-in end to end on the built orvane-cloud: its hosted pages with scripted,
// auto-approved identities, through both forms of the web-authentication session.

#include "app/domain/account/federated/FederatedSignIn.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/account/federated/FederatedSignInError.h"
#include "app/domain/account/federated/FederatedSignInSetup.h"
#include "app/domain/account/federated/WebAuthenticationSessionPresenter.h"
#include "app/domain/account/federated/testing/HostedSignInClient.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/WebAuthenticationSession.h"

namespace orv {
namespace {

using nlohmann::json;

// libcurl takes any count other than the one it offered as a write error and aborts the transfer,
// so the full size is returned although the body is dropped.
size_t keepNoBody(char*, size_t size, size_t count, void*) { return size * count; }

// The desktop's browser, as far as the hosted pages need one: libcurl following every redirect
// with its cookies kept, trusting the server's authority.
void browse(const std::string& url, const std::string& caFile) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Half the 60 s that run() waits, and the limit on how long TearDown can be held up joining
    // one browser thread.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keepNoBody);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
}

// Written before `completed` is set (a sign-out may complete on the client's thread).
struct CloudOutcome {
    // Set last and read first: a reader that sees true is also guaranteed to see the user and
    // error written before it.
    std::atomic<bool> completed{false};
    std::shared_ptr<OVCUser> user;
    std::optional<fnd::Error> error;
};

// Hands on the pages and records the callback URLs (the codes in them), optionally with the
// state changed on the way back.
class RecordingPresenter : public aws::WebAuthenticationPresenter {
public:
    // Puts its own completion between the page and the client. The inner completion holds a bare
    // `this`, so the presenter must outlive the page; the fixture's presenter_ keeps it for the
    // whole test.
    void present(aws::WebAuthenticationRequest request, Completion completion) override {
        inner_.present(std::move(request), [this, completion](const std::optional<std::string>& url,
                                                               const std::optional<fnd::Error>& error) {
            std::optional<std::string> answered = url;
            if (answered) {
                std::lock_guard lock(mutex);
                callbacks.push_back(*answered);
                // Runs after the recording, so `callbacks` keeps the genuine URL. Everything from
                // "state=" on is replaced: "?code=c1&state=s1" reaches the client as
                // "?code=c1&state=forged". A URL without a state passes unchanged.
                if (forgeState && answered->find("state=") != std::string::npos) {
                    *answered = answered->substr(0, answered->find("state=")) + "state=forged";
                }
            }
            completion(answered, error);
        });
    }
    // Guards `callbacks`; tests take it before they read the list.
    std::mutex mutex;
    std::vector<std::string> callbacks;
    bool forgeState = false;

private:
    WebAuthenticationSessionPresenter inner_;
};

// Gives each test its own server process, client, keychain folder and visible window. Tests script
// the identity first, then call run(), which returns once the completion has come or the wait is
// over.
class FederatedSignInCloudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The address is empty when the server did not start; stopping here shows its start error
        // instead of a failure in each later step.
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        hosted_ = std::make_unique<testing::HostedSignInClient>(server_, folder_.path());
        client_ = hosted_->client;
        ASSERT_TRUE(client_->isConfigured());
        client_->setPresenter(presenter_);
        // startSignIn takes the front window of the application, and without one the client
        // answers a configuration error.
        window_ = ui::create<ui::Window>();
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        hosted_.reset();
        // Cleared before the joins so that no new browser thread is added while the list is
        // walked.
        ui::Application::sharedApplication()->setOpenURLHandler(nullptr);
        // A std::thread destroyed while still joinable ends the process, so each one is joined
        // before the fixture goes.
        for (auto& thread : browsers_) thread.join();
        aws::CloudServices::setSettingsLookup(nullptr);
    }

    // `userId` returns in the user's Cognito id after the provider's name and an underscore.
    // `answer` is what the page does: "approve" signs in, "cancel" acts as the user closing it.
    void script(const std::string& provider, const std::string& userId, const std::string& email,
                const std::string& answer = "approve") {
        ASSERT_TRUE(hosted_->approve(provider, userId, email, answer));
    }
    void useDesktopBrowser() {
        web::WebAuthenticationSession::setHost({web::WebAuthenticationForm::desktop, server_.caFile()});
        const std::string ca = server_.caFile();
        ui::Application::sharedApplication()->setOpenURLHandler([this, ca](const std::string& url) {
            // Loading a page blocks, so it gets a thread of its own and the main run loop can go
            // on turning for the sign-in.
            browsers_.emplace_back([url, ca] { browse(url, ca); });
        });
    }
    // Starts the operation, steps past its start delay and then turns the main run loop for up to
    // 60 s. The outcome is shared with the completion, so one that comes after the wait still
    // writes to live memory. A timeout fails the test but returns the outcome as it stands, so
    // callers assert on its fields.
    std::shared_ptr<CloudOutcome> run(void (*operation)(FederatedSignIn::Completion)) {
        auto outcome = std::make_shared<CloudOutcome>();
        operation([outcome](const std::shared_ptr<OVCUser>& user, const std::optional<fnd::Error>& error) {
            outcome->user = user;
            outcome->error = error;
            outcome->completed = true;
        });
        ui::testing::advance(FederatedSignIn::kStartDelaySeconds);
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome->completed.load(); }, 60));
        return outcome;
    }
    std::string identityId() {
        std::optional<std::string> id;
        std::atomic<bool> done{false};
        client_->fetchAuthSession([&](const fnd::Result<aws::FederatedAuthSession>& session) {
            if (session.ok() && session->identityId.ok()) id = session->identityId.value();
            done = true;
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done.load(); }, 30));
        // A failed fetch gives an empty text, which cannot equal the user id that the caller has
        // already found not to be empty.
        return id.value_or("");
    }
    // Judged by the client's state rather than by the completion's error.
    void signOut() {
        (void)run(FederatedSignIn::signOutWithCompletionHandler);
        EXPECT_FALSE(client_->isSignedIn());
    }

    ui::testing::EnvironmentScope scope_;
    testing::LogCapture log_;
    fnd::testing::TemporaryFolder folder_;
    fnd::testing::CloudServerProcess server_;
    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    std::unique_ptr<testing::HostedSignInClient> hosted_;
    std::shared_ptr<aws::FederatedAuth> client_;
    std::shared_ptr<ui::Window> window_;
    std::vector<std::thread> browsers_;
};

TEST_F(FederatedSignInCloudTest, GoogleAndAppleSignInsGiveTheirUsersInBothForms) {
    struct Case {
        bool desktop;
        const char* provider;
        void (*operation)(FederatedSignIn::Completion);
        const char* authenticationType;
    };
    // The headless cases come first because useDesktopBrowser() changes the host form and nothing
    // in the loop changes it back.
    const Case cases[] = {
        {false, "Google", FederatedSignIn::signInWithGoogleWithCompletionHandler, "google_account"},
        {false, "SignInWithApple", FederatedSignIn::signInWithAppleWithCompletionHandler, "apple_account"},
        {true, "Google", FederatedSignIn::signInWithGoogleWithCompletionHandler, "google_account"},
        {true, "SignInWithApple", FederatedSignIn::signInWithAppleWithCompletionHandler, "apple_account"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + (c.desktop ? " desktop" : " headless"));
        if (c.desktop) useDesktopBrowser();
        // Gives each case its own identity: the first has the id "10821" and the name robin1 in
        // its e-mail, the fourth "10824" and robin4.
        const std::string userId = "1082" + std::to_string(++n);
        script(c.provider, userId, "robin" + std::to_string(n) + "@example.com");
        const auto outcome = run(c.operation);
        ASSERT_FALSE(outcome->error) << outcome->error->localizedDescription();
        ASSERT_TRUE(outcome->user);
        EXPECT_EQ(outcome->user->authenticationType(), c.authenticationType);
        EXPECT_EQ(outcome->user->cognitoUserId(), std::string(c.provider) + "_" + userId);
        EXPECT_EQ(outcome->user->email(), "robin" + std::to_string(n) + "@example.com");
        EXPECT_EQ(outcome->user->name(), "Robin");
        EXPECT_TRUE(outcome->user->isEmailVerified());
        ASSERT_TRUE(outcome->user->userId());
        EXPECT_FALSE(outcome->user->userId()->empty());
        // Asks the client again after the sign-in: the identity id must be the one the user was
        // given.
        EXPECT_EQ(outcome->user->userId(), identityId());
        if (c.desktop) {
            std::lock_guard lock(presenter_->mutex);
            // The desktop form gets its answer on a local port. Searching backwards from position
            // 0 makes this a starts-with test.
            EXPECT_EQ(presenter_->callbacks.back().rfind("http://127.0.0.1:", 0), 0u);
        }
        // Leaves no session for the next case, which would otherwise go through startSignIn's
        // sign-out of an open session first.
        signOut();
    }
}

// Follows the cancelled branch of handleSignInError: no user and no error is how a caller
// recognises it.
TEST_F(FederatedSignInCloudTest, ACancelledPageGivesNeitherValue) {
    script("Google", "77", "robin@example.com", "cancel");
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_FALSE(outcome->user);
    EXPECT_FALSE(outcome->error.has_value());
    EXPECT_FALSE(client_->isSignedIn());
}

TEST_F(FederatedSignInCloudTest, AGoogleIdentityWithANativeUsersEmailGivesTheValueError) {
    const auto created = server_.control(
        "POST", "/identity/users",
        json{{"attributes", {{"email", "pat@example.com"}, {"name", "Pat"}}}, {"password", "password-1"}}.dump());
    ASSERT_EQ(created.status / 100, 2) << created.body;
    // Spelled with capitals, unlike the native user's address, so the refusal also shows that the
    // pool compares addresses without regard to case.
    script("Google", "78", "Pat@Example.com");
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_FALSE(outcome->user);
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(outcome->error->domain, FederatedSignInError::kErrorDomain);
    EXPECT_EQ(outcome->error->code, static_cast<int64_t>(FederatedSignInError::Case::valueError));
    EXPECT_EQ(outcome->error->userInfo.at("provider").stringOr(""), "Google");
    // The expected text is built from the address in the error, so the test does not settle which
    // of the two spellings the pool sends back.
    EXPECT_EQ(outcome->error->localizedDescription(),
              FederatedSignInError::valueError(outcome->error->userInfo.at("email").stringOr(""), "Google")
                  .localizedDescription());
    // "ample.com" is in both spellings, as the capital E comes before it.
    EXPECT_NE(outcome->error->localizedDescription().find("ample.com"), std::string::npos);
}

// The first forged answer makes the call sign out and show the page again; the second ends it with
// the error.
TEST_F(FederatedSignInCloudTest, AForgedStateIsAnInvalidStateErrorAndNoCodeIsExchanged) {
    script("Google", "79", "robin@example.com");
    presenter_->forgeState = true;
    // Marks the end of the request log, so that only requests made by this sign-in are counted
    // below.
    const long long since = server_.requestLogEnd();
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    EXPECT_FALSE(outcome->user);
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(aws::FederatedAuthErrors::kindOf(*outcome->error), aws::FederatedAuthErrorKind::invalidState);
    // No token request may be seen: the state has to be checked before the code is sent on.
    EXPECT_EQ(server_.requestsTo("/oauth2/token", since), 0);
    std::lock_guard lock(presenter_->mutex);
    EXPECT_EQ(presenter_->callbacks.size(), 3u);  // the page, the sign-out, the page once more
}

TEST_F(FederatedSignInCloudTest, NoCodeOrTokenReachesTheClientsLog) {
    script("Google", "80", "robin@example.com");
    const auto outcome = run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    ASSERT_TRUE(outcome->user);
    std::vector<std::string> secrets;
    {
        // The inner block releases the lock before the sign-out and second sign-in below, whose
        // callbacks need the same mutex; holding it would leave them stuck.
        std::lock_guard lock(presenter_->mutex);
        for (const auto& url : presenter_->callbacks) {
            const auto at = url.find("code=");
            // Takes the text between "code=" (5 characters) and the next '&'. In
            // "?code=abc&state=s" `at` is 1 and the '&' is at 9, so 9 - 1 - 5 = 3 characters are
            // taken from position 6. With no '&' the length is far too large and substr stops at
            // the end.
            if (at != std::string::npos) secrets.push_back(url.substr(at + 5, url.find('&', at) - at - 5));
        }
    }
    // Reads the tokens from the keychain file in the test's folder, so the search uses the very
    // values the client stored.
    const auto kept = fnd::Keychain(folder_.path() / "keychain.plist")
                          .passwordForQuery({"orvane.aws.FederatedAuth", std::nullopt});
    ASSERT_TRUE(kept.has_value());
    const auto tokens = json::parse(*kept);
    for (const char* key : {"idToken", "accessToken", "refreshToken"}) secrets.push_back(tokens[key]);
    // Three tokens and at least one code; with fewer, the callbacks held no code and the search
    // would prove less than it seems.
    ASSERT_GE(secrets.size(), 4u);
    // A failing exchange and a failing page log their warnings too.
    presenter_->forgeState = true;
    signOut();
    (void)run(FederatedSignIn::signInWithGoogleWithCompletionHandler);
    std::ostringstream all;
    for (const auto& line : log_.messages()) all << line << '\n';
    for (const auto& secret : secrets) {
        // An empty text is found at position 0 of any string, so without this check the next line
        // would report a leak that is none.
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(all.str().find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace orv
