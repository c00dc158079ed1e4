#include "platform/web/HeadlessBrowser.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/web/OpenURLChannel.h"
#include "platform/web/WebCookieJar.h"
#include "platform/web/WebView.h"

namespace web {

// Drives one page: lets it go where a loopback browser would, hands a declared scheme's URL
// to the application, and closes the page when it leads nowhere further.
class HeadlessBrowser::Follower : public NavigationDelegate {
public:
    explicit Follower(std::weak_ptr<HeadlessBrowser> browser) : browser_(std::move(browser)) {}

    void decidePolicyForNavigationAction(WebView& view, const NavigationAction& action,
                                         NavigationActionDecisionHandler handler) override {
        auto browser = browser_.lock();
        // A copy: the answer may end the load that holds the action.
        const std::string url = action.request.url;
        if (browser && browser->declares(url)) {
            handler(NavigationActionPolicy::cancel);
            openURLInApplication(url);
            browser->close(&view);
            return;
        }
        const bool follows = browser && isLoopbackHTTPS(url);
        handler(follows ? NavigationActionPolicy::allow : NavigationActionPolicy::cancel);
        if (!follows && browser) browser->close(&view);
    }
    void didFinishNavigation(WebView& view, const Navigation&) override {
        // A page that refreshes goes on by itself, up to the hops of one load (a page
        // refreshing to itself would never end); any other is where the browser stays.
        // The view has already set the page's refresh going: a page left here must not fetch
        // once more before the browser drops it.
        const bool goesOn = view.page().refresh && ++refreshes_ <= view.configuration().maximumHops;
        if (!goesOn) {
            view.stopLoading();
            if (auto browser = browser_.lock()) browser->close(&view);
        }
    }
    void didFailProvisionalNavigation(WebView& view, const Navigation&, const fnd::Error&) override {
        if (auto browser = browser_.lock()) browser->close(&view);
    }

private:
    std::weak_ptr<HeadlessBrowser> browser_;
    int refreshes_ = 0;
};

HeadlessBrowser::HeadlessBrowser(std::vector<std::string> schemes, WebViewConfiguration configuration)
    : schemes_(std::move(schemes)), configuration_(std::move(configuration)) {
    configuration_.form = WebViewForm::headless;
}

std::shared_ptr<HeadlessBrowser> HeadlessBrowser::make(std::vector<std::string> schemes,
                                                       WebViewConfiguration configuration) {
    return std::shared_ptr<HeadlessBrowser>(new HeadlessBrowser(std::move(schemes), std::move(configuration)));
}

std::shared_ptr<HeadlessBrowser> HeadlessBrowser::install(std::vector<std::string> schemes,
                                                          WebViewConfiguration configuration) {
    auto browser = make(std::move(schemes), std::move(configuration));
    std::weak_ptr<HeadlessBrowser> weak = browser;
    ui::Application::sharedApplication()->setOpenURLHandler([weak](const std::string& url) {
        if (auto held = weak.lock()) held->open(url);
    });
    return browser;
}

bool HeadlessBrowser::isLoopbackHTTPS(const std::string& url) {
    const auto parts = webURLParts(url);
    if (!parts || parts->scheme != "https") return false;
    std::string host = parts->authority;
    if (host.find('@') != std::string::npos) return false;  // no credentials in a loopback page
    if (!host.empty() && host[0] == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool HeadlessBrowser::declares(const std::string& url) const {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

bool HeadlessBrowser::open(const std::string& url) {
    if (!isLoopbackHTTPS(url)) return false;
    auto view = ui::create<WebView>(fnd::Rect(0, 0, 320, 480), configuration_);
    auto follower = std::make_shared<Follower>(weak_from_this());
    view->setNavigationDelegate(follower);
    pages_.emplace_back(view, follower);
    view->loadRequest(fnd::URLRequest::requestWithURL(url));
    return true;
}

void HeadlessBrowser::close(const WebView* view) {
    // Dropped on the next turn: the view is still inside its own delegate call.
    std::weak_ptr<HeadlessBrowser> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak, view] {
        auto browser = weak.lock();
        if (!browser) return;
        auto& pages = browser->pages_;
        pages.erase(std::remove_if(pages.begin(), pages.end(),
                                   [view](const auto& page) { return page.first.get() == view; }),
                    pages.end());
    });
}

}  // namespace web
