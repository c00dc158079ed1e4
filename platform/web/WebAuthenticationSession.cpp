#include "platform/web/WebAuthenticationSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Window.h"
#include "platform/web/DesktopWebAuthenticationSession.h"
#include "platform/web/HeadlessWebAuthenticationSession.h"

namespace web {

namespace web_session_detail {

std::mutex& hostMutex() {
    static std::mutex mutex;
    return mutex;
}

WebAuthenticationHost& currentHost() {
    static WebAuthenticationHost host;
    return host;
}

}  // namespace web_session_detail

namespace wsd = web_session_detail;

void WebAuthenticationSession::setHost(WebAuthenticationHost host) {
    std::lock_guard lock(wsd::hostMutex());
    wsd::currentHost() = std::move(host);
}

WebAuthenticationHost WebAuthenticationSession::host() {
    std::lock_guard lock(wsd::hostMutex());
    return wsd::currentHost();
}

std::shared_ptr<WebAuthenticationSession> WebAuthenticationSession::sessionWithCallbackURI(
    std::string callbackURI, CompletionHandler completion,
    const std::string& trustedCertificatesFile) {
    WebAuthenticationHost chosen = host();
    if (!trustedCertificatesFile.empty()) chosen.trustedCertificatesFile = trustedCertificatesFile;
    if (chosen.form == WebAuthenticationForm::desktop) {
        return std::make_shared<DesktopWebAuthenticationSession>(std::move(callbackURI),
                                                                 std::move(completion));
    }
    return std::make_shared<HeadlessWebAuthenticationSession>(
        std::move(callbackURI), std::move(completion), chosen.trustedCertificatesFile);
}

WebAuthenticationSession::WebAuthenticationSession(std::string callbackURI,
                                                   CompletionHandler completion)
    : callbackURI_(std::move(callbackURI)), completion_(std::move(completion)) {}

WebAuthenticationSession::~WebAuthenticationSession() = default;

void WebAuthenticationSession::setPresentationWindow(const std::shared_ptr<ui::Window>& window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

bool WebAuthenticationSession::start(const std::string& url) {
    bool hasWindow = false;
    {
        std::lock_guard lock(mutex_);
        if (started_) return false;
        started_ = true;
        hasWindow = !window_.expired();
    }
    if (!hasWindow) {
        finish(std::nullopt, sessionError(kErrorPresentationContextNotProvided,
                                          "The web sign-in has no window to be shown over."));
        return true;
    }
    begin(url);
    return true;
}

void WebAuthenticationSession::cancel() {
    finish(std::nullopt, sessionError(kErrorCanceledLogin, "The web sign-in was cancelled."));
}

bool WebAuthenticationSession::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void WebAuthenticationSession::finish(const std::optional<std::string>& callbackURL,
                                      const std::optional<fnd::Error>& error) {
    // Held across end(), which may let go of the last other reference.
    auto self = shared_from_this();
    CompletionHandler completion;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        completion = std::move(completion_);
        completion_ = nullptr;
    }
    end();
    // The session lives until its completion ran, whoever still holds it.
    fnd::DispatchQueue::main().async(
        [self, completion = std::move(completion), callbackURL, error] {
            if (completion) completion(callbackURL, error);
        });
}

bool WebAuthenticationSession::isCallback(const std::string& url, const std::string& callback) {
    if (callback.empty() || url.compare(0, callback.size(), callback) != 0) return false;
    return url.size() == callback.size() || url[callback.size()] == '?' ||
           url[callback.size()] == '#';
}

fnd::Error WebAuthenticationSession::sessionError(int64_t code, const std::string& description,
                                                  const fnd::Error* underlying) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(description)}};
    if (underlying != nullptr) return fnd::Error(kErrorDomain, code, info, *underlying);
    return fnd::Error(kErrorDomain, code, info);
}

}  // namespace web
