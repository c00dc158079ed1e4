#pragma once

// A web sign-in shown to the user: a start URL opened in a browser of the session's own (its
// own cookies, shared with nothing), ended by the first redirect to the callback URI. Exactly
// one completion, on the main queue: the callback URL (its query holds the answer), or an
// error of kErrorDomain (canceled, no presentation window, failed with the underlying error).
//
// The host chooses the form (setHost): headless, where the session fetches the pages itself
// and submits the sign-in page's form as the page scripts it, or desktop, where the system
// browser opens the URL through the application's open-URL handler and a listener on
// 127.0.0.1 takes the redirect. A desktop cannot receive "ova://" redirects, so the URL must
// carry redirectURI() (the loopback stand-in of the callback URI) in their place.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {
class Window;
}

namespace web {

enum class WebAuthenticationForm { headless, desktop };

struct WebAuthenticationHost {
    WebAuthenticationForm form = WebAuthenticationForm::headless;
    // The only authority trusted for the headless form's https fetches (the system's when
    // empty). Certificates are verified either way.
    std::string trustedCertificatesFile;
};

class WebAuthenticationSession : public std::enable_shared_from_this<WebAuthenticationSession> {
public:
    static constexpr const char* kErrorDomain = "WebAuthenticationSessionErrorDomain";
    // The user closed the page (the desktop form: no redirect within kDesktopTimeoutSeconds),
    // or cancel() was called.
    static constexpr int64_t kErrorCanceledLogin = 1;
    // start() without a presentation window.
    static constexpr int64_t kErrorPresentationContextNotProvided = 2;
    // The page could not be shown or did not lead to the callback; the underlying error (a
    // transfer's), when there is one, says why.
    static constexpr int64_t kErrorFailed = 3;
    static constexpr double kDesktopTimeoutSeconds = 600;

    using CompletionHandler = std::function<void(const std::optional<std::string>& callbackURL,
                                                 const std::optional<fnd::Error>& error)>;

    // The form of the sessions made from now on (headless until set).
    static void setHost(WebAuthenticationHost host);
    static WebAuthenticationHost host();

    // A session of the host's form for a sign-in or sign-out that ends at `callbackURI`
    // ("ova://callback", "ova://out"). `trustedCertificatesFile`: the authority the headless
    // form trusts for this session; empty takes the host's.
    static std::shared_ptr<WebAuthenticationSession> sessionWithCallbackURI(
        std::string callbackURI, CompletionHandler completion,
        const std::string& trustedCertificatesFile = {});

    virtual ~WebAuthenticationSession();
    WebAuthenticationSession(const WebAuthenticationSession&) = delete;
    WebAuthenticationSession& operator=(const WebAuthenticationSession&) = delete;

    const std::string& callbackURI() const { return callbackURI_; }
    // The redirect URI the start URL must name: the callback URI itself (headless), or
    // "http://127.0.0.1:<port>" and the callback URI's path ("/callback", "/out") on the
    // desktop, whose listener is open from the first call on. Empty when no listener could be
    // opened (start() then fails).
    virtual std::string redirectURI() = 0;

    // The window the page is shown over; held weakly.
    void setPresentationWindow(const std::shared_ptr<ui::Window>& window);
    // Starts at `url`; false when the session was started before (nothing else happens).
    // Without a presentation window the completion gets kErrorPresentationContextNotProvided.
    bool start(const std::string& url);
    // Ends a running session with kErrorCanceledLogin; nothing once it finished.
    void cancel();
    bool isFinished() const;

protected:
    WebAuthenticationSession(std::string callbackURI, CompletionHandler completion);
    // Shows `url`; ends by finish(), from any thread.
    virtual void begin(const std::string& url) = 0;
    // Stops what still runs (a transfer, a listener); called once, when the session finishes.
    virtual void end() = 0;
    // The first call completes the session (on the main queue); later ones do nothing.
    void finish(const std::optional<std::string>& callbackURL,
                const std::optional<fnd::Error>& error);
    // Whether `url` is the callback (the URI itself, or it followed by a query or fragment).
    static bool isCallback(const std::string& url, const std::string& callback);
    static fnd::Error sessionError(int64_t code, const std::string& description,
                                   const fnd::Error* underlying = nullptr);

private:
    std::string callbackURI_;
    CompletionHandler completion_;
    std::weak_ptr<ui::Window> window_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace web
