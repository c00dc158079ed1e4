#pragma once

// How a web view shows its pages and what it allows them.

#include <cstddef>
#include <string>
#include <vector>

namespace web {

enum class WebViewForm {
    // The view fetches and reads the pages itself and shows their title and links (tests,
    // scripts, CI).
    headless,
    // The view hands each page to the desktop's browser and shows a panel naming its host.
    window,
};

struct WebViewConfiguration {
    WebViewForm form = WebViewForm::headless;
    // The only authority trusted for https (the system's when empty). Certificates are
    // verified either way.
    std::string trustedCertificatesFile;
    // A page larger than this fails its load.
    size_t maximumPageSize = 2 * 1024 * 1024;
    // Fetches one load may make, its redirects included; one more fails it.
    int maximumHops = 20;
    // Seconds a request waits for its reply when the request names none.
    double timeoutInterval = 60;
    // Sent as "User-Agent" with every fetch of the view's pages; empty leaves the session's.
    std::string customUserAgent;
    // Schemes (lower case) of the links the page talks to the application by. In the window
    // form the page lives in the desktop's browser, so such a link comes back to the program
    // from outside (`--open-url`, the scheme being one the bundle declares); the view whose
    // page the browser shows puts it to its policy as a navigation of the main frame
    // (WebView::offerWatchedURL). The headless form meets them as any other navigation.
    std::vector<std::string> watchedURLSchemes;

    // What web views made without a configuration of their own take (the program sets the
    // form and the authority from its host; headless with the system's authorities until then).
    static WebViewConfiguration hostDefault();
    static void setHostDefault(WebViewConfiguration configuration);
};

}  // namespace web
