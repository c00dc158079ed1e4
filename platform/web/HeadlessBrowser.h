#pragma once

// The desktop's browser and scheme handler as the headless program has them: a page the
// application opens (ui::Application::openURL) at a loopback https address is loaded by a
// headless web view of its own, which follows the page's redirects and meta refreshes; the
// first URL of a scheme the bundle declares is handed to the application's open-URL path, as
// a scheme handler would. Anything else opened stays recorded only, and a page leading to
// another host or scheme is not followed.

#include <memory>
#include <string>
#include <vector>

#include "platform/web/WebViewConfiguration.h"

namespace web {

class WebView;

class HeadlessBrowser : public std::enable_shared_from_this<HeadlessBrowser> {
public:
    // `schemes`: those handed to the application (bundleURLSchemes); the pages are fetched
    // as `configuration` says (its authority trusted), always headless.
    static std::shared_ptr<HeadlessBrowser> make(std::vector<std::string> schemes,
                                                 WebViewConfiguration configuration);
    // Makes one and sets it as the application's open-URL handler.
    static std::shared_ptr<HeadlessBrowser> install(std::vector<std::string> schemes,
                                                    WebViewConfiguration configuration);

    // "https://127.0.0.1…", "https://localhost…" or "https://[::1]…".
    static bool isLoopbackHTTPS(const std::string& url);

    // Opens `url` when it is a loopback https address; false (nothing done) otherwise. Main
    // thread.
    bool open(const std::string& url);
    // Pages still being followed.
    size_t openPages() const { return pages_.size(); }

private:
    class Follower;
    HeadlessBrowser(std::vector<std::string> schemes, WebViewConfiguration configuration);
    bool declares(const std::string& url) const;
    void close(const WebView* view);

    std::vector<std::string> schemes_;
    WebViewConfiguration configuration_;
    std::vector<std::pair<std::shared_ptr<WebView>, std::shared_ptr<Follower>>> pages_;
};

}  // namespace web
