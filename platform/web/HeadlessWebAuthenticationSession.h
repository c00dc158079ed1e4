#pragma once

// The headless form of the web sign-in: the session's own URL session (no redirect followed
// by itself, the host's authority trusted) fetches the start URL and each redirect in turn,
// with a cookie jar of its own. A sign-in page's form ("<form id=\"sign-in\">") is submitted
// as the page scripts it: the checked identity, approved unless its data-answer is "cancel".
// The first redirect to the callback URI ends the session with that URL; a redirect to any
// other scheme than http or https is never fetched and fails the session, as does a page that
// is neither a redirect nor the sign-in form, or more than kMaximumSteps steps.

#include <memory>
#include <string>

#include "platform/web/WebAuthenticationSession.h"
#include "platform/web/WebCookieJar.h"

namespace fnd {
class URLSession;
class URLSessionTask;
struct URLRequest;
}  // namespace fnd

namespace web {

// The form of a sign-in page as the headless session submits it.
struct ScriptedSignInForm {
    std::string action;  // as written in the page (a path from the root, usually)
    std::string body;    // application/x-www-form-urlencoded
};
// The sign-in form of `html` submitted as it scripts itself; none when the page has none.
std::optional<ScriptedSignInForm> scriptedSignInForm(const std::string& html);

class HeadlessWebAuthenticationSession final : public WebAuthenticationSession {
public:
    static constexpr int kMaximumSteps = 20;

    HeadlessWebAuthenticationSession(std::string callbackURI, CompletionHandler completion,
                                     const std::string& trustedCertificatesFile);
    ~HeadlessWebAuthenticationSession() override;

    std::string redirectURI() override { return callbackURI(); }
    const WebCookieJar& cookies() const { return cookies_; }

private:
    void begin(const std::string& url) override;
    void end() override;
    void fetch(fnd::URLRequest request, int step);

    std::shared_ptr<fnd::URLSession> urlSession_;
    WebCookieJar cookies_;
    std::mutex taskMutex_;
    std::shared_ptr<fnd::URLSessionTask> task_;
};

}  // namespace web
