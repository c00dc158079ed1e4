/*
 * Runs web authentication sessions end to end against a server process that the fixture owns, in a
 * headless form that loads the pages itself and in a desktop form that hands a URL to a browser
 * and takes the redirect on a loopback port. A test scripts the identities on the server's sign-in
 * page, makes a session whose completion fills a SessionOutcome, starts it and runs the main queue
 * until the outcome is in. The callback URL is then taken apart, and some tests exchange its code
 * for tokens with bare libcurl. The host form and the application's URL handlers are shared by the
 * whole process, so they are set before a session is made and put back afterwards.
 */
#include "platform/web/WebAuthenticationSession.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/HeadlessWebAuthenticationSession.h"
#include "platform/web/LoopbackRedirectListener.h"

namespace web {
namespace {

using nlohmann::json;

// A PKCE pair computed apart from any code of ours:
// printf %s VERIFIER | openssl dgst -sha256 -binary | base64 | tr '+/' '-_' | tr -d '='
constexpr const char* kSessionVerifier = "dBjftJeZ4CVP-mJ92K1V7vXa4Xcn2mJPKANvxQyY7T0";
// Sent in the authorize URL, while the verifier goes out only with the token exchange. The server
// compares the two, so neither constant can change alone.
constexpr const char* kSessionChallenge = "qzxCxzhEEBbl2yowBt5VAQBw_dTnK_VyqJG7WgsPepA";

std::string queryEncoded(const std::string& text) {
    std::string out;
    static const char* kHex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            // High four bits first, then the low four: ':' is 0x3A, so c >> 4 is 3 and c & 15 is
            // 10, which gives "%3A".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Decodes the values but leaves the names as they came. A name that occurs twice keeps its last
// value, and a URL without '?' gives an empty map, on which at() throws and so fails the test.
std::map<std::string, std::string> callbackQuery(const std::string& url) {
    std::map<std::string, std::string> pairs;
    const size_t mark = url.find('?');
    if (mark == std::string::npos) return pairs;
    const std::string query = url.substr(mark + 1);
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        // The last pair has no '&' behind it, so it ends with the query; start then lands one past
        // the size and the loop stops.
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        const size_t equals = part.find('=');
        int length = 0;
        // A length of 0 makes libcurl measure the input itself. The decoded length comes back
        // separately, so a value holding "%00" is not cut short. The buffer belongs to libcurl's
        // allocator and has to go back through curl_free.
        char* decoded = curl_easy_unescape(nullptr, part.substr(equals + 1).c_str(), 0, &length);
        pairs[part.substr(0, equals)] = std::string(decoded, static_cast<size_t>(length));
        curl_free(decoded);
        start = end + 1;
    }
    return pairs;
}

// libcurl may deliver one body in several calls, hence the append. Returning anything but the full
// byte count would make it abort the transfer.
size_t collectCurlBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// A status of 0 means that the transfer itself failed, which is how the tests recognise a port
// where nothing listens any more.
struct CurlReply {
    long status = 0;
    std::string body;
    std::string finalUrl;
    std::string location;
};

// libcurl as a browser uses it: the server's authority trusted, cookies kept in memory for
// the handle, redirects followed when asked.
CurlReply curlFetch(const std::string& url, const std::string& caFile, bool follow,
                    const std::string& postBody = {}) {
    CurlReply reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    // Bounds the whole transfer, so a server that never answers gives status 0 after 30 seconds
    // instead of hanging the test, or the join of the browser thread in TearDown.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectCurlBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    // Setting the fields turns the request into a POST. libcurl keeps only the pointer, so
    // postBody has to live until the transfer is over.
    if (!postBody.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.c_str());
    // An HTTP error such as 404 still counts as CURLE_OK here, because CURLOPT_FAILONERROR is not
    // set. That keeps "answered with 404" apart from "no answer", which leaves the status at 0.
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        // This URL and the redirect URL below point into the handle and vanish with
        // curl_easy_cleanup, so both are copied into the reply first.
        char* effective = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective != nullptr) reply.finalUrl = effective;
        char* redirect = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
        if (redirect != nullptr) reply.location = redirect;
    }
    curl_easy_cleanup(curl);
    return reply;
}

// What a session's completion reported. The count is kept beside the values so that a second
// completion is noticed even if it brings the same result.
struct SessionOutcome {
    int calls = 0;
    std::optional<std::string> url;
    std::optional<fnd::Error> error;
};

// GoogleTest builds a new fixture for each test, so each one has its own server process. Members
// are destroyed from the last to the first, so the environment scope, declared first, outlasts the
// server and the window.
class WebAuthenticationSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test runs against a server that did
        // not start; TearDown still runs.
        ASSERT_FALSE(server.url().empty()) << server.startError();
        WebAuthenticationSession::setHost({WebAuthenticationForm::headless, ""});
    }
    void TearDown() override {
        WebAuthenticationSession::setHost({});
        // The handler of the desktop test captures locals of that test by reference, so it must
        // not stay installed after the test has ended.
        ui::Application::sharedApplication()->setOpenURLHandler(nullptr);
        // Destroying a std::thread that is still joinable terminates the process, so the thread is
        // joined here whether the test passed or not.
        if (browser.joinable()) browser.join();
    }

    // Sets what the sign-in page offers from now on. Without autoApprove the page has to be
    // submitted; with it, even a client that only follows redirects reaches the callback. A failed
    // ASSERT_ leaves only this helper, so the calling test goes on.
    void script(const json& identities, bool autoApprove) {
        const auto reply = server.control(
            "PUT", "/identity/hosted",
            json{{"autoApprove", autoApprove}, {"identities", identities}}.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    std::string webOrigin() const { return "https://" + server.clientConfig("AWS_WEB_DOMAIN"); }
    std::string clientId() const { return server.clientConfig("AWS_USER_POOL_APP_CLIENT_ID"); }

    // The redirect URI and the state are encoded here, while the provider goes in as given and
    // must already be fit for a URL. The redirect URI has to equal the one later given to
    // exchange().
    std::string authorizeURL(const std::string& redirectUri, const std::string& provider = "Google",
                             const std::string& state = "state-141") const {
        return webOrigin() + "/oauth2/authorize?response_type=code&client_id=" + clientId() +
               "&redirect_uri=" + queryEncoded(redirectUri) + "&state=" + queryEncoded(state) +
               "&scope=openid%20email%20profile%20aws.cognito.signin.user.admin" +
               "&identity_provider=" + provider + "&code_challenge=" + kSessionChallenge +
               "&code_challenge_method=S256";
    }

    // The completion writes through a reference, so the outcome must outlive the session. The
    // tests declare it first, since locals are destroyed in reverse order.
    std::shared_ptr<WebAuthenticationSession> makeSession(const std::string& callback,
                                                          SessionOutcome& outcome) {
        return WebAuthenticationSession::sessionWithCallbackURI(
            callback,
            [&outcome](const std::optional<std::string>& url, const std::optional<fnd::Error>& error) {
                EXPECT_TRUE(fnd::isMainThread());
                ++outcome.calls;
                outcome.url = url;
                outcome.error = error;
            },
            server.caFile());
    }

    // Starts the session and runs the main queue until it completed (and a little longer, so
    // that a second completion would show).
    SessionOutcome& await(SessionOutcome& outcome) {
        // ASSERT_ macros need a function that returns void, so only EXPECT_ can be used here.
        // After a timeout the test therefore goes on with an empty outcome, and callers check url
        // or error before they read it.
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return outcome.calls > 0; }, 30));
        ui::testing::runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    // The code of a callback URL exchanged as the client would, with bare libcurl.
    CurlReply exchange(const std::string& code, const std::string& redirectUri) const {
        // The token endpoint takes a code only with the redirect URI and the verifier that belong
        // to its authorize request, so a 200 also shows that the session passed the authorize URL
        // on unchanged.
        return curlFetch(webOrigin() + "/oauth2/token", server.caFile(), false,
                         "grant_type=authorization_code&client_id=" + clientId() +
                             "&code=" + queryEncoded(code) + "&redirect_uri=" +
                             queryEncoded(redirectUri) + "&code_verifier=" + kSessionVerifier);
    }

    ui::testing::EnvironmentScope scope;
    fnd::testing::CloudServerProcess server;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    // Started by the URL handler of the desktop test; in the other tests it stays empty and is not
    // joinable.
    std::thread browser;
};

// With autoApprove off, a code can only come from the session submitting the page. Neither
// identity carries an "answer", so this also covers what is posted by default.
TEST_F(WebAuthenticationSessionTest, TheHeadlessFormSubmitsThePageAndEndsAtTheCallback) {
    for (const char* provider : {"Google", "SignInWithApple"}) {
        SCOPED_TRACE(provider);
        script(json::array({{{"provider", provider}, {"userId", "41"}, {"email", "a@example.com"}, {"name", "A"}},
                            {{"provider", provider}, {"userId", "42"}, {"email", "b@example.com"}, {"name", "B"}}}),
               false);
        SessionOutcome outcome;
        auto session = makeSession("ova://callback", outcome);
        EXPECT_EQ(session->redirectURI(), "ova://callback");
        session->setPresentationWindow(window);
        ASSERT_TRUE(session->start(authorizeURL(session->redirectURI(), provider)));
        // A second start is refused while the first is under way, and it must not lead to a
        // completion of its own: await() expects exactly one call.
        EXPECT_FALSE(session->start(authorizeURL(session->redirectURI(), provider)));
        await(outcome);
        ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
        ASSERT_TRUE(outcome.url);
        // rfind with position 0 matches only at the very start, so this is a "starts with" test.
        EXPECT_EQ(outcome.url->rfind("ova://callback?", 0), 0u) << *outcome.url;
        const auto query = callbackQuery(*outcome.url);
        EXPECT_EQ(query.at("state"), "state-141");
        // The code is the first identity's, and good for tokens.
        const CurlReply tokens = exchange(query.at("code"), "ova://callback");
        ASSERT_EQ(tokens.status, 200) << tokens.body;
        EXPECT_TRUE(json::parse(tokens.body).contains("id_token"));
        // The unchecked cast holds only because SetUp selected the headless form before the
        // session was made.
        EXPECT_FALSE(static_cast<HeadlessWebAuthenticationSession&>(*session).cookies().empty());
    }
}

// Runs two sessions one after the other against the same server. The first stays in scope during
// the second, so its cookies still exist when the second must do without them.
TEST_F(WebAuthenticationSessionTest, EachHeadlessSessionHasCookiesOfItsOwn) {
    script(json::array({{{"provider", "Google"}, {"userId", "51"}, {"email", "c@example.com"}, {"name", "C"}}}),
           false);
    SessionOutcome first;
    auto signedIn = makeSession("ova://callback", first);
    signedIn->setPresentationWindow(window);
    signedIn->start(authorizeURL("ova://callback"));
    ASSERT_TRUE(await(first).url);
    EXPECT_TRUE(callbackQuery(*first.url).count("code"));

    // Were the hosted session's cookie shared, this one would go straight back with a code;
    // with a jar of its own it meets the page, which now scripts a cancel.
    script(json::array({{{"provider", "Google"}, {"userId", "51"}, {"email", "c@example.com"},
                         {"name", "C"}, {"answer", "cancel"}}}),
           false);
    SessionOutcome second;
    auto fresh = makeSession("ova://callback", second);
    fresh->setPresentationWindow(window);
    fresh->start(authorizeURL("ova://callback"));
    // A cancel on the page is no error for the session: the provider's answer arrives as a normal
    // callback URL with error=access_denied. Only cancel() or a timeout gives kErrorCanceledLogin.
    ASSERT_TRUE(await(second).url);
    EXPECT_EQ(callbackQuery(*second.url).at("error"), "access_denied");
    EXPECT_EQ(callbackQuery(*second.url).at("state"), "state-141");
}

TEST_F(WebAuthenticationSessionTest, HeadlessFailuresEndWithOneErrorAndNoOtherSchemeIsFetched) {
    script(json::array({{{"provider", "Google"}, {"userId", "61"}, {"email", "d@example.com"}, {"name", "D"}}}),
           true);
    // `callback` is what the session is made with and `url` is what it is started with. They are
    // separate so that a row can let the server redirect somewhere the session does not wait for.
    struct Case {
        const char* name;
        std::string callback;
        std::string url;
        bool window;
        int64_t code;
    };
    // Marks the end of the server's log, so that the count at the end covers only the requests
    // made by the cases below.
    const long long before = server.requestLogEnd();
    for (const Case& c : {
             Case{"no window", "ova://callback", authorizeURL("ova://callback"), false,
                  WebAuthenticationSession::kErrorPresentationContextNotProvided},
             // The server's error page for a redirect URI it does not know.
             Case{"unregistered redirect", "ova://elsewhere", authorizeURL("ova://elsewhere"), true,
                  WebAuthenticationSession::kErrorFailed},
             // The code goes to ova://callback, which is not this session's callback: it is
             // never fetched.
             Case{"a redirect to another app URL", "ova://out", authorizeURL("ova://callback"), true,
                  WebAuthenticationSession::kErrorFailed},
             Case{"an app URL to start with", "ova://callback", "ova://callback-not", true,
                  WebAuthenticationSession::kErrorFailed},
             Case{"nothing listening", "ova://callback", "https://127.0.0.1:1/oauth2/authorize", true,
                  WebAuthenticationSession::kErrorFailed},
         }) {
        SCOPED_TRACE(c.name);
        SessionOutcome outcome;
        auto session = makeSession(c.callback, outcome);
        if (c.window) session->setPresentationWindow(window);
        // The result of start() is not looked at, because each of these failures must arrive
        // through the completion, even the one without a window.
        session->start(c.url);
        await(outcome);
        EXPECT_FALSE(outcome.url);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, WebAuthenticationSession::kErrorDomain);
        EXPECT_EQ(outcome.error->code, c.code);
    }
    // Only the two sessions that had a window and an https start reached the authorize route;
    // no app URL was fetched.
    EXPECT_EQ(server.requestsTo("/oauth2/authorize", before), 2);
}

TEST_F(WebAuthenticationSessionTest, AHeadlessSessionTrustsOnlyTheAuthorityItIsGiven) {
    script(json::array({{{"provider", "Google"}, {"userId", "66"}, {"email", "h@example.com"}, {"name", "H"}}}),
           true);
    // Passes no CA file, unlike makeSession, so that the host's setting alone decides which
    // authority is used.
    const auto run = [&] {
        SessionOutcome outcome;
        auto session = WebAuthenticationSession::sessionWithCallbackURI(
            "ova://callback", [&outcome](const std::optional<std::string>& url,
                                         const std::optional<fnd::Error>& error) {
                ++outcome.calls;
                outcome.url = url;
                outcome.error = error;
            });
        session->setPresentationWindow(window);
        session->start(authorizeURL("ova://callback"));
        await(outcome);
        return outcome;
    };
    // The system's authorities do not know the server's: the page cannot be loaded.
    const SessionOutcome untrusted = run();
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->code, WebAuthenticationSession::kErrorFailed);
    // The underlying error comes from URLSession, which shows that loading the page failed and not
    // one of the session's own checks. It is asserted first because the next line reads through
    // it.
    ASSERT_NE(untrusted.error->underlyingError(), nullptr);
    EXPECT_EQ(untrusted.error->underlyingError()->domain, fnd::URLSession::kErrorDomain);
    // The host's authority serves every session made without one of its own.
    WebAuthenticationSession::setHost({WebAuthenticationForm::headless, server.caFile()});
    const SessionOutcome trusted = run();
    ASSERT_TRUE(trusted.url);
    EXPECT_TRUE(callbackQuery(*trusted.url).count("code"));
}

// The page would approve by itself, so a URL in the outcome would mean that the sign-in went on
// after the cancel. Both cancels come before the main queue runs again, and await() still expects
// a single completion.
TEST_F(WebAuthenticationSessionTest, CancelEndsAHeadlessSessionOnce) {
    script(json::array({{{"provider", "Google"}, {"userId", "71"}, {"email", "e@example.com"}, {"name", "E"}}}),
           true);
    SessionOutcome outcome;
    auto session = makeSession("ova://callback", outcome);
    session->setPresentationWindow(window);
    session->start(authorizeURL("ova://callback"));
    session->cancel();
    session->cancel();
    await(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, WebAuthenticationSession::kErrorCanceledLogin);
    EXPECT_FALSE(outcome.url);
    EXPECT_TRUE(session->isFinished());
}

TEST_F(WebAuthenticationSessionTest, TheHeadlessFormSignsOutThroughLogout) {
    SessionOutcome outcome;
    auto session = makeSession("ova://out", outcome);
    session->setPresentationWindow(window);
    session->start(webOrigin() + "/logout?client_id=" + clientId() + "&logout_uri=ova%3A%2F%2Fout");
    await(outcome);
    // GoogleTest builds the message only when the assertion fails, so the error is read only when
    // there is no URL.
    ASSERT_TRUE(outcome.url) << outcome.error->localizedDescription();
    EXPECT_EQ(*outcome.url, "ova://out");
}

// The session asks the application to open the authorize URL, the handler fetches it on a thread,
// the server's redirects lead that client to the loopback listener, and the listener's request
// completes the session while await() runs the main queue.
TEST_F(WebAuthenticationSessionTest, TheDesktopFormOpensTheBrowserAndTakesTheLoopbackRedirect) {
    WebAuthenticationSession::setHost({WebAuthenticationForm::desktop, ""});
    script(json::array({{{"provider", "SignInWithApple"}, {"userId", "81"}, {"email", "f@example.com"}, {"name", "F"}}}),
           true);
    // The system browser: libcurl following every redirect, as a browser would.
    std::atomic<bool> browsed{false};
    CurlReply page;
    const std::string ca = server.caFile();
    ui::Application::sharedApplication()->setOpenURLHandler([&](const std::string& url) {
        // The URL is copied because the handler's reference may end with the call. Fetching in the
        // handler itself would block its caller until the whole chain of redirects was done.
        browser = std::thread([&, url] {
            page = curlFetch(url, ca, true);
            // Set only after page has been written. The main thread reads page once it has seen
            // this flag, so page needs no lock.
            browsed = true;
        });
    });
    SessionOutcome outcome;
    auto session = makeSession("ova://callback", outcome);
    session->setPresentationWindow(window);
    const std::string redirect = session->redirectURI();
    ASSERT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
    ASSERT_EQ(redirect.substr(redirect.size() - 9), "/callback");
    // Asking again must give the same address, since the authorize request and the token exchange
    // both have to name it.
    EXPECT_EQ(session->redirectURI(), redirect);
    session->start(authorizeURL(redirect, "SignInWithApple"));
    await(outcome);
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(outcome.url->rfind(redirect + "?", 0), 0u) << *outcome.url;
    const auto query = callbackQuery(*outcome.url);
    EXPECT_EQ(query.at("state"), "state-141");
    const CurlReply tokens = exchange(query.at("code"), redirect);
    EXPECT_EQ(tokens.status, 200) << tokens.body;

    // The session can complete before the browser has read the closing page, so the thread's fetch
    // is awaited separately.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return browsed.load(); }, 30));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(LoopbackRedirectListener::kClosePageText), std::string::npos);
    EXPECT_EQ(page.finalUrl.rfind(redirect, 0), 0u);
    // The listener closed behind it.
    EXPECT_EQ(curlFetch(redirect, ca, false).status, 0);
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 1u);
}

TEST_F(WebAuthenticationSessionTest, TheDesktopListenerWaitsOutOtherPathsAndTenMinutesEndAsCancelled) {
    WebAuthenticationSession::setHost({WebAuthenticationForm::desktop, ""});
    // Stands for a browser that is opened but never comes back.
    ui::Application::sharedApplication()->setOpenURLHandler([](const std::string&) {});
    SessionOutcome outcome;
    auto session = makeSession("ova://out", outcome);
    session->setPresentationWindow(window);
    const std::string redirect = session->redirectURI();
    ASSERT_EQ(redirect.substr(redirect.size() - 4), "/out");
    session->start(webOrigin() + "/logout?client_id=" + clientId() + "&logout_uri=" + queryEncoded(redirect));
    const std::string origin = redirect.substr(0, redirect.size() - 4);
    // This fetch blocks the main thread, so the listener has to answer from another one. The 404
    // must leave the session waiting. Loopback is plain http, so no CA file is needed.
    EXPECT_EQ(curlFetch(origin + "/favicon.ico", "", false).status, 404);
    // Stops one second short of the limit, where the session must still be open; the advance by 2
    // then passes it by one second.
    ui::testing::advance(WebAuthenticationSession::kDesktopTimeoutSeconds - 1);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(session->isFinished());
    ui::testing::advance(2);
    ui::testing::runUntilIdle();
    ASSERT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, WebAuthenticationSession::kErrorCanceledLogin);
    // Closed: the browser's late redirect reaches nothing.
    EXPECT_EQ(curlFetch(redirect, "", false).status, 0);
}

TEST_F(WebAuthenticationSessionTest, ADesktopSessionWhoseBrowserCannotOpenFails) {
    WebAuthenticationSession::setHost({WebAuthenticationForm::desktop, ""});
    ui::Application::sharedApplication()->setCanOpenURLHandler([](const std::string&) { return false; });
    SessionOutcome outcome;
    auto session = makeSession("ova://callback", outcome);
    session->setPresentationWindow(window);
    session->start(authorizeURL(session->redirectURI()));
    await(outcome);
    // TearDown does not reset this handler, so it is done here, ahead of the assertions, because a
    // failing ASSERT_ would return before it.
    ui::Application::sharedApplication()->setCanOpenURLHandler(nullptr);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, WebAuthenticationSession::kErrorFailed);
}

}  // namespace
}  // namespace web
