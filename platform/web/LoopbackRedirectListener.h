#pragma once

// A one-shot HTTP listener on 127.0.0.1 at a port the system picks, for a redirect a browser
// makes to this machine: the first GET of one of the accepted paths is answered with a short
// page ("You can close this window"), handed on as its target (path and query), and the
// listener closes. Any other request gets 404 and the listener keeps waiting.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace web {

class LoopbackRedirectListener {
public:
    static constexpr const char* kClosePageText = "You can close this window";

    using Handler = std::function<void(const std::string& target)>;

    // Opens the listener; port() is 0 when it could not.
    LoopbackRedirectListener(std::vector<std::string> paths, Handler handler);
    // Stops and waits for the listener's thread (unless called on it).
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    int port() const { return port_; }
    // Closes the listener; no handler call after it returns (but one already running).
    void stop();

private:
    void run();
    bool serve(int connection);

    std::vector<std::string> paths_;
    Handler handler_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace web
