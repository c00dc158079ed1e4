/*
 * Runs a web sign-in through the system browser and takes the redirect on a local port.
 * redirectURI() and begin() share one listener, opened by whichever comes first, so the address
 * given out matches the port that listens. A redirect, a failed start or the timeout finishes or
 * cancels the session, and end() stops the listener and drops the session's hold on itself.
 * listenerMutex_ guards listener_, ended_ and keepAlive_.
 */
#include "platform/web/DesktopWebAuthenticationSession.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/web/LoopbackRedirectListener.h"

namespace web {

std::string loopbackPathOf(const std::string& callbackURI) {
    const size_t scheme = callbackURI.find("://");
    std::string rest = scheme == std::string::npos ? callbackURI : callbackURI.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    return "/" + rest;
}

DesktopWebAuthenticationSession::DesktopWebAuthenticationSession(std::string callbackURI,
                                                                 CompletionHandler completion)
    : WebAuthenticationSession(std::move(callbackURI), std::move(completion)) {}

DesktopWebAuthenticationSession::~DesktopWebAuthenticationSession() = default;

std::shared_ptr<LoopbackRedirectListener> DesktopWebAuthenticationSession::listener() {
    std::lock_guard lock(listenerMutex_);
    // Once the session has ended no new listener is opened; the caller gets the old one, or null
    // if there was none.
    if (listener_ || ended_) return listener_;
    // The session owns the listener, so a strong reference in the callback would form a cycle that
    // keeps both alive.
    std::weak_ptr<WebAuthenticationSession> weak = weak_from_this();
    auto made = std::make_shared<LoopbackRedirectListener>(
        std::vector<std::string>{"/callback", "/out"}, [weak](const std::string& target) {
            auto self = weak.lock();
            if (!self) return;
            auto desktop = std::static_pointer_cast<DesktopWebAuthenticationSession>(self);
            int port = 0;
            {
                // Only the port is read under the lock. finish() is called after its release,
                // because end() locks the same mutex.
                std::lock_guard lock(desktop->listenerMutex_);
                if (desktop->listener_) port = desktop->listener_->port();
            }
            desktop->finish("http://127.0.0.1:" + std::to_string(port) + target, std::nullopt);
        });
    // Port 0 means it is not listening. listener_ stays empty, so a later call tries again.
    if (made->port() == 0) return nullptr;
    listener_ = made;
    return listener_;
}

std::string DesktopWebAuthenticationSession::redirectURI() {
    const auto open = listener();
    if (!open) return {};
    return "http://127.0.0.1:" + std::to_string(open->port()) + loopbackPathOf(callbackURI());
}

void DesktopWebAuthenticationSession::begin(const std::string& url) {
    if (!listener()) {
        finish(std::nullopt, sessionError(kErrorFailed, "The web sign-in could not listen for "
                                                        "the browser's redirect."));
        return;
    }
    {
        std::lock_guard lock(listenerMutex_);
        // The session refers to itself here until end() clears the reference. After end() nothing
        // would clear it, hence the check.
        if (!ended_) keepAlive_ = shared_from_this();
    }
    std::weak_ptr<WebAuthenticationSession> weak = weak_from_this();
    // The browser does not say when its page is closed: a sign-in left alone ends as cancelled.
    fnd::DispatchQueue::main().asyncAfter(kDesktopTimeoutSeconds, [weak] {
        if (auto self = weak.lock()) {
            self->cancel();
        }
    });
    auto open = [weak, url] {
        ui::Application::sharedApplication()->openURL(url, fnd::Value(), [weak](bool success) {
            auto self = weak.lock();
            if (!self || success) return;
            std::static_pointer_cast<DesktopWebAuthenticationSession>(self)->finish(
                std::nullopt,
                sessionError(kErrorFailed, "The system browser could not open the web sign-in."));
        });
    };
    if (fnd::isMainThread()) {
        open();
    } else {
        // openURL is called on the main thread, so a start from another thread is queued there.
        fnd::DispatchQueue::main().async(open);
    }
}

void DesktopWebAuthenticationSession::end() {
    std::shared_ptr<LoopbackRedirectListener> closing;
    std::shared_ptr<WebAuthenticationSession> kept;
    {
        std::lock_guard lock(listenerMutex_);
        ended_ = true;
        closing = listener_;
        // Moved out so that the reference, possibly the last one, is released after the lock:
        // destroying the session earlier would destroy a locked mutex. It also keeps the session
        // alive through stop().
        kept = std::move(keepAlive_);
    }
    if (closing) closing->stop();
}

}  // namespace web
