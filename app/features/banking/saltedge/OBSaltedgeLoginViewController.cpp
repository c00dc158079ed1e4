/*
 * Hosts the Connect page in a web view and carries messages between that view, the view model and
 * the screen's own life cycle. viewDidLoad builds the web view and the progress bar, and each
 * appearance then starts the view model, which answers through the UI delegate methods with an
 * address to open, an alert, the account list or a close. Navigations flow the other way, from the
 * web view through decidePolicyForNavigationAction to the view model. The lock screen block is one
 * handler shared by all instances: it is switched on when the user is sent to another application
 * and off again on each way out of the screen.
 */
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/VisualFormat.h"
#include "platform/web/WebView.h"

namespace orv {

namespace {

// A function-local static is built on first use, so a handler can be set during start-up whatever
// the order in which other statics are initialised.
std::function<void(bool)>& blockShowAuthHandler() {
    static std::function<void(bool)> handler;
    return handler;
}

void setIdleTimerDisabled(bool disabled) {
    if (const auto application = ui::Application::sharedApplication()) {
        application->setIdleTimerDisabled(disabled);
    }
}

}  // namespace

void OBSaltedgeLoginViewController::registerScene() {
    ControllerRegistry::add(kStoryboardIdentifier,
                            [] { return ui::create<OBSaltedgeLoginViewController>(); });
}

// Replaces the handler for every screen, including those already open; an empty function turns the
// notice off.
void OBSaltedgeLoginViewController::setBlockShowAuthHandler(std::function<void(bool)> handler) {
    blockShowAuthHandler() = std::move(handler);
}

void OBSaltedgeLoginViewController::setBlockShowAuth(bool block) {
    // Calling an empty std::function throws, so an unset handler is skipped here.
    if (const auto& handler = blockShowAuthHandler()) {
        handler(block);
    }
}

std::shared_ptr<banking::OBBank> OBSaltedgeLoginViewController::loginBank() const {
    return viewModel_ ? viewModel_->bank() : nullptr;
}

void OBSaltedgeLoginViewController::viewDidLoad() {
    OBLoginViewController::viewDidLoad();
    auto root = view();
    const auto me = std::static_pointer_cast<OBSaltedgeLoginViewController>(
        self<OBSaltedgeLoginViewController>());

    webView_ = ui::create<web::WebView>(fnd::Rect{}, web::WebViewConfiguration::hostDefault());
    webView_->setNavigationDelegate(me);
    webView_->setUIDelegate(me);
    webView_->setHidden(true);
    webView_->setTintColor(cg::Color(0, 0, 0));
    webView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    webView_->setAllowsBackForwardNavigationGestures(true);
    webView_->setAccessibilityIdentifier("saltedge.connect.page");
    root->addSubview(webView_);
    // The key must match the name in square brackets in both format strings, which is how the
    // constraints find the view.
    const std::map<std::string, std::shared_ptr<ui::View>> views{{"webView", webView_}};
    root->addConstraints(ui::VisualFormat::constraintsWithVisualFormat(
        "H:|-0-[webView]-0-|", ui::VisualFormat::Direction::LeadingToTrailing, {}, views));
    root->addConstraints(ui::VisualFormat::constraintsWithVisualFormat(
        "V:|-0-[webView]-0-|", ui::VisualFormat::Direction::LeadingToTrailing, {}, views));

    // The bar is added after the web view so that it lies on top of the page, along its upper
    // edge. It stays hidden until the first navigation starts.
    progressView_ = ui::create<ui::ProgressView>(ui::ProgressViewStyle::Bar);
    progressView_->setTintColor(cg::Color(0, 0.478, 1));
    progressView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    progressView_->setHidden(true);
    progressView_->setAccessibilityIdentifier("saltedge.connect.progress");
    root->addSubview(progressView_);
    ui::LayoutConstraint::activateConstraints({
        progressView_->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        progressView_->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
        progressView_->topAnchor().constraintEqualToAnchor(root->topAnchor()),
        progressView_->heightAnchor().constraintEqualToConstant(kProgressHeight),
    });

    // The web view keeps this callback and the screen owns the web view, so a strong reference
    // here would form a cycle and neither would be freed. The bar is tested as well, because it is
    // dropped before the screen is.
    std::weak_ptr<OBSaltedgeLoginViewController> weak = me;
    estimatedProgressObserver_ = webView_->addObserver(
        web::WebView::kEstimatedProgressKey, fnd::kKeyValueObservingOptionNew, nullptr,
        [weak](const std::string&, const fnd::KeyValueChange&, void*) {
            const auto screen = weak.lock();
            if (screen && screen->progressView_ && screen->webView_) {
                screen->progressView_->setProgress(screen->webView_->estimatedProgress());
            }
        });
}

// This also runs when the screen comes back after being covered, so startConnect may be called
// several times on one view model and must allow for it.
void OBSaltedgeLoginViewController::viewDidAppear(bool animated) {
    OBLoginViewController::viewDidAppear(animated);
    setIdleTimerDisabled(true);
    if (viewModel_) {
        viewModel_->startConnect();
    }
}

void OBSaltedgeLoginViewController::viewDidDisappear(bool animated) {
    OBLoginViewController::viewDidDisappear(animated);
    setIdleTimerDisabled(false);
    setBlockShowAuth(false);
    // Moving on to the account list makes this screen disappear too, and the isSuccessFinished
    // test keeps an accepted connection from being cancelled then. The delegate is taken away
    // before the cancel, so the provider no longer has this view model to report to while it ends
    // the connect.
    if (viewModel_ && !viewModel_->isSuccessFinished() && viewModel_->provider()) {
        viewModel_->provider()->setConnectionDelegate(nullptr);
        viewModel_->provider()->cancelConnectBankWithBank(viewModel_->bank());
    }
}

// Only asks the view model to cancel; the screen itself is closed later, in
// loginViewControllerDidCancel.
void OBSaltedgeLoginViewController::cancelButtonClick() {
    setBlockShowAuth(false);
    if (viewModel_) {
        viewModel_->cancelConnect();
    }
}

void OBSaltedgeLoginViewController::loginViewControllerDidCancel() {
    setBlockShowAuth(false);
    // The base version is named explicitly: this class's own cancelButtonClick would ask the view
    // model to cancel once more instead of closing the screen.
    OBLoginViewController::cancelButtonClick();
}

void OBSaltedgeLoginViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                    const std::shared_ptr<ui::Object>& sender) {
    OBLoginViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kAccountListSegue || !viewModel_) {
        return;
    }
    const auto list =
        std::dynamic_pointer_cast<OBAccountListViewController>(segue.destinationViewController());
    if (!list) {
        return;
    }
    // The list gets its data here, before it is shown. A segue with another identifier or another
    // kind of destination is left as the base class prepared it.
    list->setBank(viewModel_->bank());
    list->setObConfigurationManager(viewModel_->obConfigurationManager());
    list->setBalance(viewModel_->balance());
    // One ledger account is bound when the page was opened for it; else accounts are added.
    list->setMode(viewModel_->balance() ? OBAccountListViewController::kModeBindAccount
                                        : OBAccountListViewController::kModeAddAccounts);
}

// MARK: OBSaltedgeLoginViewModelUIDelegate

void OBSaltedgeLoginViewController::openUrlWithRedirectUrl(const std::string& url) {
    if (!webView_) {
        return;
    }
    // Shown again on each call, because stopLoading may have hidden the page since the last
    // address.
    webView_->setHidden(false);
    auto request = fnd::URLRequest::requestWithURL(url);
    request.timeoutInterval = kLoadTimeout;
    webView_->loadRequest(request);
}

void OBSaltedgeLoginViewController::openUrlInExternalAppWithRedirectUrl(const std::string& url) {
    // The block is set before the application is left, so it is already in force when the user
    // switches away. It stays on until the connect is cancelled, the account list opens or this
    // screen disappears.
    setBlockShowAuth(true);
    if (const auto application = ui::Application::sharedApplication()) {
        application->openURL(url, fnd::Value::dictionary({}), nullptr);
    }
}

bool OBSaltedgeLoginViewController::canGoBack() {
    return webView_ && webView_->canGoBack();
}

void OBSaltedgeLoginViewController::goBack() {
    if (webView_) {
        webView_->goBack();
    }
}

// Only hides the page: a load in progress is not ended here, and its navigations still reach the
// view model.
void OBSaltedgeLoginViewController::stopLoading() {
    if (webView_) {
        webView_->setHidden(true);
    }
}

void OBSaltedgeLoginViewController::performAccountList() {
    // The segue started here comes back through prepareForSegue, which needs the view model to be
    // still in place to fill the list.
    setBlockShowAuth(false);
    performSegueWithIdentifier(kAccountListSegue, self<ui::Object>());
}

void OBSaltedgeLoginViewController::baseViewModelUIDelegateStartActivity() {
    // The indicator has to be put up first, since the next step looks it up in the view to colour
    // it.
    UIViewActivity::showActivityIndicatorOnTop(*view());
    UIViewActivity::activityIndicator(*view())->setColor(cg::Color(0.5, 0.5, 0.5));
}

void OBSaltedgeLoginViewController::baseViewModelUIDelegateStopActivity() {
    UIViewActivity::hideActivityIndicator(*view());
}

void OBSaltedgeLoginViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OBSaltedgeLoginViewController::baseViewModelUIDelegateShowAlertWithMessage(
    const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

// MARK: web::NavigationDelegate, web::UIDelegate

void OBSaltedgeLoginViewController::decidePolicyForNavigationAction(
    web::WebView& /*webView*/, const web::NavigationAction& asked,
    web::NavigationActionDecisionHandler decisionHandler) {
    // A copy: what the view model does (going back, hiding the page) may end the load that
    // holds the action.
    const web::NavigationAction action = asked;
    // An action without an address gives the view model nothing to examine. Every path through
    // this method calls the decision handler exactly once, and a new path has to do the same or
    // the navigation is left undecided.
    if (action.request.url.empty()) {
        decisionHandler(web::NavigationActionPolicy::allow);
        return;
    }
    // A page gone back or forward to is loaded again rather than shown from memory.
    // The new load starts in a later turn: the view is still deciding this one.
    if (action.navigationType == web::NavigationType::backForward) {
        // The view model is not told of the address in this pass. The weak reference lets the
        // queued reload lapse if the web view is gone by then.
        decisionHandler(web::NavigationActionPolicy::cancel);
        std::weak_ptr<web::WebView> weak = webView_;
        fnd::DispatchQueue::main().async([weak, request = action.request] {
            if (const auto view = weak.lock()) {
                view->loadRequest(request);
            }
        });
        return;
    }
    // The view model runs to its end before the decision is given. It cannot refuse the navigation
    // by a result, only act on the page through the UI delegate.
    if (viewModel_) {
        viewModel_->didHandleRequestUrl(action.request.url);
    }
    decisionHandler(web::NavigationActionPolicy::allow);
}

void OBSaltedgeLoginViewController::didStartProvisionalNavigation(web::WebView&,
                                                                  const web::Navigation&) {
    // Once the bar has been dropped, later navigations end here and show no progress.
    if (!progressView_) {
        return;
    }
    if (progressView_->isHidden()) {
        progressView_->setHidden(false);
    }
    // The animation holds the bar itself, not the screen, so it stays valid if progressView_ is
    // reset meanwhile.
    const auto bar = progressView_;
    ui::View::animateWithDuration(kProgressFade, [bar] { bar->setAlpha(1); });
}

void OBSaltedgeLoginViewController::didFinishNavigation(web::WebView&, const web::Navigation&) {
    if (!progressView_) {
        return;
    }
    const auto bar = progressView_;
    std::weak_ptr<OBSaltedgeLoginViewController> weak =
        std::static_pointer_cast<OBSaltedgeLoginViewController>(
            self<OBSaltedgeLoginViewController>());
    ui::View::animateWithDuration(
        kProgressFade, [bar] { bar->setAlpha(0); },
        [weak, bar](bool finished) {
            const auto screen = weak.lock();
            // A fade that was cut short leaves the bar in place for the navigation still to come.
            // If two pages finish close together, the first completion drops the bar, and the
            // second finds progressView_ empty, no longer equal to its own bar, and does nothing.
            if (!finished || !screen || screen->progressView_ != bar) {
                return;
            }
            bar->setHidden(true);
            screen->dropProgress();
        });
}

std::shared_ptr<web::WebView> OBSaltedgeLoginViewController::createWebViewWithConfiguration(
    web::WebView& webView, const web::WebViewConfiguration&, const web::NavigationAction& action,
    const web::WindowFeatures&) {
    // Every new window is shown in the one page.
    if (!action.targetFrame) {
        // The null result means that no second view is made, so the address has to be loaded here
        // or the link would lead nowhere.
        webView.loadRequest(action.request);
        return nullptr;
    }
    // An address meant for a subframe takes over the whole page; one already aimed at the main
    // frame is not loaded a second time here.
    if (!action.targetFrame->mainFrame) {
        webView.loadRequest(action.request);
    }
    return webView_;
}

// The observer is removed first, while its number is still known. Zero stands for no observer, so
// a repeated call finds nothing left to remove and changes nothing.
void OBSaltedgeLoginViewController::dropProgress() {
    if (webView_ && estimatedProgressObserver_) {
        webView_->removeObserver(estimatedProgressObserver_);
    }
    estimatedProgressObserver_ = 0;
    if (progressView_) {
        progressView_->removeFromSuperview();
    }
    progressView_.reset();
}

}  // namespace orv
