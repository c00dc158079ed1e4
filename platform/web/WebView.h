#pragma once

// A view showing web pages. Each load asks the navigation delegate first, then, in the
// headless form, fetches the page with the URL session (http and https only, redirects
// followed one by one, each asked for again), reads its title, links, GET forms and meta
// refresh, and lays out the title, one row per link and one per submit control; in the window form it hands the page to the
// desktop's browser through the application's open-URL path and shows a panel naming the
// page's host with a Cancel button. No page ever runs code.
//
// Main thread only. "estimatedProgress" is observable (fnd::KeyValueObservable): 0.1 as a load
// starts, 0.5 at its reply, 1.0 when it ends, never lower within one load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/URLSession.h"
#include "platform/ui/View.h"
#include "platform/web/NavigationAction.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebPageReader.h"
#include "platform/web/WebViewConfiguration.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

namespace web {

// Pages are never kept, so each policy loads from the network.
enum class URLRequestCachePolicy : uint64_t {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
    returnCacheDataElseLoad = 2,
    returnCacheDataDontLoad = 3,
};

class WebView : public ui::View, public fnd::KeyValueObservable {
public:
    // Errors of the URL domain (fnd::URLSession::kErrorDomain) the view adds to the session's.
    static constexpr int64_t kErrorUnsupportedURL = -1002;
    static constexpr int64_t kErrorHTTPTooManyRedirects = -1007;
    // A later decision cancelled a load already started.
    static constexpr const char* kErrorDomain = "WebViewErrorDomain";
    static constexpr int64_t kErrorFrameLoadInterruptedByPolicyChange = 102;

    static constexpr const char* kEstimatedProgressKey = "estimatedProgress";
    static constexpr double kRowHeight = 44;

    explicit WebView(const fnd::Rect& frame = {},
                     WebViewConfiguration configuration = WebViewConfiguration::hostDefault());
    ~WebView() override;

    const WebViewConfiguration& configuration() const { return configuration_; }

    // A link from outside whose scheme a window-form view watches (its configuration's
    // watchedURLSchemes): put to the policy of the view in a window whose page went to the
    // browser last and is still there, as a main-frame navigation from that page. A cancelled
    // decision leaves the view as it was (the page goes on in the browser); an allowed one is a
    // load of its own, which ends the browser's and fails as an unsupported URL. Answers whether
    // a view took the link. Main thread.
    static bool offerWatchedURL(const std::string& url);
    // Whether the configuration watches `url`'s scheme.
    bool watchesURL(const std::string& url) const;

    // Starts a load of `request` (its timeoutInterval, when set, bounds each fetch); a load
    // still running ends first with a cancelled error. Answers the load.
    Navigation loadRequest(const fnd::URLRequest& request,
                           URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::useProtocolCachePolicy);
    // Loads the current page again (a reload action); none without a page.
    std::optional<Navigation> reload();
    // Ends the running load, if any, with a cancelled error (also while a decision is awaited),
    // and the shown page's pending refresh, which then never fires.
    void stopLoading();
    bool canGoBack() const;
    bool canGoForward() const;
    // A back-forward action for the previous (next) page's request; none when there is none.
    std::optional<Navigation> goBack();
    std::optional<Navigation> goForward();

    // The shown page's URL (empty before the first page).
    const std::string& URL() const { return url_; }
    const std::string& title() const { return page_.title; }
    const WebPage& page() const { return page_; }
    bool isLoading() const { return load_ != nullptr; }
    double estimatedProgress() const { return estimatedProgress_; }

    bool allowsBackForwardNavigationGestures() const { return allowsBackForwardGestures_; }
    void setAllowsBackForwardNavigationGestures(bool allows) { allowsBackForwardGestures_ = allows; }

    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(const std::shared_ptr<NavigationDelegate>& delegate) {
        navigationDelegate_ = delegate;
    }
    // "UIDelegate" names the class: the property reads uiDelegate().
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(const std::shared_ptr<UIDelegate>& delegate) { uiDelegate_ = delegate; }

    // The link rows as laid out, in the page's order (headless form).
    const std::vector<std::shared_ptr<ui::Button>>& linkRows() const { return linkRows_; }
    // The accessibility id of the page's link at `index` (from 0): "web.link.<id>", or
    // "web.link.<n>" counting from 1 for a link without an id.
    static std::string linkIdentifier(const WebPageLink& link, size_t index);
    // The rows of the GET forms' submit controls, after the links, in the page's order; a tap
    // sends the control's form (a form-submitted action of the main frame).
    const std::vector<std::shared_ptr<ui::Button>>& buttonRows() const { return buttonRows_; }
    // "web.button.<id>", or "web.button.<n>" counting the page's submit controls from 1 for
    // one without an id (`index` from 0).
    static std::string buttonIdentifier(const WebPageFormButton& button, size_t index);

    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;
    void layoutSubviews() override;

protected:
    void buildParts() override;

private:
    struct Load;
    struct BackForwardItem {
        fnd::URLRequest request;
        std::string url;
    };

    // `decided`: the action's policy was already asked (an offered link) and allowed it.
    Navigation begin(NavigationAction action, int backForwardIndex, bool decided = false);
    void offer(const std::string& url);
    void decide(const NavigationAction& action);
    void decided(uint64_t loadId, NavigationActionPolicy policy);
    void fetch(const fnd::URLRequest& request);
    void received(uint64_t loadId, const std::optional<fnd::Data>& body,
                  const std::optional<fnd::HTTPURLResponse>& response,
                  const std::optional<fnd::Error>& error);
    void handToBrowser(const fnd::URLRequest& request);
    void finish(const std::string& url, WebPage page);
    void failProvisional(const fnd::Error& error);
    void setProgress(double progress);
    void showPage();
    void showPanel(const std::string& host);
    void activateLink(size_t index);
    void submitForm(size_t form, size_t button);
    void scheduleRefresh();
    NavigationAction actionFor(const fnd::URLRequest& request, NavigationType type) const;

    WebViewConfiguration configuration_;
    std::shared_ptr<fnd::URLSession> session_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    bool allowsBackForwardGestures_ = false;

    std::unique_ptr<Load> load_;
    // The request whose page the desktop's browser shows for this view (window form), until
    // its load ends.
    std::optional<fnd::URLRequest> browserPage_;
    uint64_t nextLoadId_ = 1;
    double estimatedProgress_ = 0;

    std::string url_;
    fnd::URLRequest request_;
    WebPage page_;
    uint64_t pageGeneration_ = 0;
    std::vector<BackForwardItem> backForwardList_;
    int currentItem_ = -1;

    std::shared_ptr<ui::Label> titleLabel_;
    std::vector<std::shared_ptr<ui::Button>> linkRows_;
    std::vector<std::shared_ptr<ui::Button>> buttonRows_;
    std::shared_ptr<ui::View> panel_;
    std::shared_ptr<ui::Label> panelLabel_;
    std::shared_ptr<ui::Button> panelCancel_;
};

}  // namespace web
