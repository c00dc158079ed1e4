/*
 * Hosts the web view and hands its questions to the view model, which starts the loads and judges
 * the navigations. The two know each other: setViewModel() makes this screen the view model's UI
 * delegate, and the view model reaches the web view through webView(). The view model must be set
 * before the screen appears, or appearing loads nothing.
 */
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"

#include <utility>

#include "platform/graphics/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/VisualFormat.h"
#include "platform/web/WebView.h"

namespace orv::banking {

void OBPlaidLoginViewController::setViewModel(std::shared_ptr<OBPlaidLoginViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (viewModel_) viewModel_->setLoginViewModelUIDelegate(self<OBPlaidLoginViewController>());
}

std::shared_ptr<web::WebView> OBPlaidLoginViewController::webView() {
    if (webView_) return webView_;
    // Starting from the host's default keeps what the host has set, such as trusted certificates
    // or the window form. Later changes to that default do not reach a view already made.
    web::WebViewConfiguration configuration = web::WebViewConfiguration::hostDefault();
    configuration.customUserAgent = kUserAgent;
    // Shown in the desktop's browser (window form), Link's messages come back from outside.
    configuration.watchedURLSchemes = {OBPlaidLoginViewModel::kMessageScheme};
    webView_ = ui::create<web::WebView>(fnd::Rect(), configuration);
    webView_->setAccessibilityIdentifier(kWebViewIdentifier);
    const auto me = self<OBPlaidLoginViewController>();
    webView_->setNavigationDelegate(me);
    webView_->setUIDelegate(me);
    webView_->setAllowsBackForwardNavigationGestures(false);
    return webView_;
}

void OBPlaidLoginViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto page = webView();
    page->setHidden(true);
    page->setTintColor(cg::Color::black());
    // Autoresizing constraints would conflict with the four zero-margin edges added below.
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(page);
    const std::map<std::string, std::shared_ptr<ui::View>> views{{"webView", page}};
    for (const char* format : {"H:|-0-[webView]-0-|", "V:|-0-[webView]-0-|"}) {
        view()->addConstraints(ui::VisualFormat::constraintsWithVisualFormat(
            format, ui::VisualFormat::Direction::LeadingToTrailing, {}, views));
    }
}

void OBPlaidLoginViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Runs at every appearance; the view model's own flag keeps the page from loading twice.
    if (viewModel_) viewModel_->loadPageIfNeeded();
}

void OBPlaidLoginViewController::decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                                                 web::NavigationActionDecisionHandler decisionHandler) {
    if (!viewModel_) {
        // The handler has to be answered on this path too, or the navigation would stay undecided.
        decisionHandler(web::NavigationActionPolicy::cancel);
        return;
    }
    decisionHandler(viewModel_->desidePolicy(action));
}

std::shared_ptr<web::WebView> OBPlaidLoginViewController::createWebViewWithConfiguration(
    web::WebView&, const web::WebViewConfiguration&, const web::NavigationAction& action, const web::WindowFeatures&) {
    // No target frame means a new window was asked for. That request, or one aimed at a subframe,
    // is loaded here; one aimed at the main frame is left alone.
    if (!action.targetFrame || !action.targetFrame->mainFrame) webView()->loadRequest(action.request);
    return nullptr;
}

}  // namespace orv::banking
