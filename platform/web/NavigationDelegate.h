#pragma once

// The two delegates of a web view. Every call comes on the main thread. One load calls, in
// order: decidePolicyForNavigationAction, didStartProvisionalNavigation, for each redirect
// decidePolicyForNavigationAction again (for its "Location"), then didFinishNavigation or one
// of the two failures. A load cancelled by the first decision calls nothing more.

#include <cstdint>
#include <memory>

#include "platform/foundation/Error.h"
#include "platform/web/NavigationAction.h"

namespace web {

class WebView;
struct WebViewConfiguration;

// One load, from its first decision to its end.
struct Navigation {
    uint64_t identifier = 0;
};

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // Allows every request unless overridden.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 NavigationActionDecisionHandler decisionHandler) {
        (void)webView;
        (void)action;
        decisionHandler(NavigationActionPolicy::allow);
    }
    virtual void didStartProvisionalNavigation(WebView& /*webView*/,
                                               const Navigation& /*navigation*/) {}
    virtual void didFinishNavigation(WebView& /*webView*/, const Navigation& /*navigation*/) {}
    // The load failed before a page came: a transfer error, a refused scheme, too many
    // redirects, a page over the size limit, a later decision that cancelled it, stopLoading.
    virtual void didFailProvisionalNavigation(WebView& /*webView*/,
                                              const Navigation& /*navigation*/,
                                              const fnd::Error& /*error*/) {}
    // The load failed once its page had come (the page could not be shown).
    virtual void didFailNavigation(WebView& /*webView*/, const Navigation& /*navigation*/,
                                   const fnd::Error& /*error*/) {}
};

class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // A link of `webView` asks for a new window (its action has no target frame). The web view
    // returned (made with `configuration`) loads the action's request; none opens nothing.
    virtual std::shared_ptr<WebView> createWebViewWithConfiguration(
        WebView& /*webView*/, const WebViewConfiguration& /*configuration*/,
        const NavigationAction& /*action*/, const WindowFeatures& /*windowFeatures*/) {
        return nullptr;
    }
};

}  // namespace web
