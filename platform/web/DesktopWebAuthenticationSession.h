#pragma once

// The desktop form of the web sign-in: the system browser opens the start URL through the
// application's open-URL handler, and a LoopbackRedirectListener on 127.0.0.1 takes the
// redirect to "/callback" or "/out" (redirectURI() names it). No redirect within
// kDesktopTimeoutSeconds, on the host's clock, ends the session as cancelled (the user closed
// the browser's page: the browser does not tell).

#include <memory>
#include <mutex>
#include <string>

#include "platform/web/WebAuthenticationSession.h"

namespace web {

class LoopbackRedirectListener;

class DesktopWebAuthenticationSession final : public WebAuthenticationSession {
public:
    DesktopWebAuthenticationSession(std::string callbackURI, CompletionHandler completion);
    ~DesktopWebAuthenticationSession() override;

    std::string redirectURI() override;

private:
    void begin(const std::string& url) override;
    void end() override;
    // The listener, opened on first use; null when it cannot be.
    std::shared_ptr<LoopbackRedirectListener> listener();

    std::mutex listenerMutex_;
    std::shared_ptr<LoopbackRedirectListener> listener_;
    bool ended_ = false;
    // A started session lives until it finishes, whoever else holds it.
    std::shared_ptr<WebAuthenticationSession> keepAlive_;
};

// The loopback path standing in for a callback URI: "ova://callback" gives "/callback".
std::string loopbackPathOf(const std::string& callbackURI);

}  // namespace web
