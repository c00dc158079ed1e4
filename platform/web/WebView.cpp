/*
 * Runs the navigations of a web view and shows each page as a title with rows of buttons for its
 * links and submit controls. A load passes from begin to decide, where the navigation delegate
 * answers, then to decided and on to fetch or, in window form, to the browser. A fetched reply
 * reaches received, which asks again for a redirect or ends in finish; every failure ends in
 * failProvisional. The single running load lives in load_, and its id lets late answers and
 * replies be recognised and dropped. This state is used on the main thread.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <mutex>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/web/WebCookieJar.h"

namespace web {

namespace web_view_detail {

// A function-local static, created on first use, so it is ready even when other static
// initialisers ask for the defaults.
std::mutex& hostDefaultMutex() {
    static std::mutex mutex;
    return mutex;
}

WebViewConfiguration& hostDefaultConfiguration() {
    static WebViewConfiguration configuration;
    return configuration;
}

fnd::Error urlError(int64_t code, const std::string& description) {
    fnd::Error error(fnd::URLSession::kErrorDomain, code);
    error.userInfo["NSLocalizedDescription"] = fnd::Value(description);
    return error;
}

bool fetchable(const std::optional<WebURLParts>& parts) {
    return parts && (parts->scheme == "http" || parts->scheme == "https");
}

// The host of an absolute URL, without user or port.
std::string hostOf(const std::string& url) {
    const auto parts = webURLParts(url);
    if (!parts) return {};
    std::string authority = parts->authority.substr(parts->authority.rfind('@') + 1);
    // A bracketed IPv6 host contains colons itself, so it is cut after the "]" and not at the
    // first colon: "[::1]:80" gives "[::1]".
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

bool isHTML(const fnd::HTTPURLResponse& response) {
    const auto type = response.valueForHTTPHeaderField("Content-Type");
    // A reply that names no type is read as HTML.
    if (!type) return true;
    std::string lowered;
    for (char c : *type) lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Only the beginning is compared, since parameters may follow, as in "text/html;
    // charset=utf-8".
    return lowered.rfind("text/html", 0) == 0 || lowered.rfind("application/xhtml+xml", 0) == 0;
}

// The window-form views that handed a page to the browser, the latest last (main thread).
std::vector<std::weak_ptr<WebView>>& browserViews() {
    static std::vector<std::weak_ptr<WebView>> views;
    return views;
}

std::string loweredScheme(const std::string& url) {
    const auto parts = webURLParts(url);
    std::string scheme = parts ? parts->scheme : std::string();
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace web_view_detail

namespace wvd = web_view_detail;

WebViewConfiguration WebViewConfiguration::hostDefault() {
    // The result is copied while the lock is held, so a caller owns its configuration and later
    // changes to the default do not reach it.
    std::lock_guard lock(wvd::hostDefaultMutex());
    return wvd::hostDefaultConfiguration();
}

void WebViewConfiguration::setHostDefault(WebViewConfiguration configuration) {
    std::lock_guard lock(wvd::hostDefaultMutex());
    wvd::hostDefaultConfiguration() = std::move(configuration);
}

// The running load: its action, where it is (waiting for a decision, fetching) and how many
// fetches it made.
struct WebView::Load {
    Navigation navigation;
    NavigationAction action;
    // The back-forward item a back-forward action goes to; -1 otherwise.
    int backForwardIndex = -1;
    // Set once the delegate has heard of the start. It keeps a redirect from announcing the load
    // again, and decides whether a cancelled load is reported or just dropped.
    bool started = false;
    bool awaitingDecision = false;
    // The first fetch counts too, so a load without redirects ends with 1.
    int hops = 0;
    std::shared_ptr<fnd::URLSessionTask> task;
};

WebView::WebView(const fnd::Rect& frame, WebViewConfiguration configuration)
    : ui::View(frame), configuration_(std::move(configuration)) {}

WebView::~WebView() {
    // Only the transfer is stopped here. Blocks still queued hold weak pointers and find the view
    // gone.
    if (load_ && load_->task) load_->task->cancel();
}

void WebView::buildParts() {
    ui::View::buildParts();
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setAccessibilityIdentifier("web.title");
    addSubview(titleLabel_);
}

std::string WebView::linkIdentifier(const WebPageLink& link, size_t index) {
    // Links without an id are numbered from 1 by their place among all links: the third gets
    // "web.link.3", whether or not the first two have ids.
    return "web.link." + (link.id.empty() ? std::to_string(index + 1) : link.id);
}

std::string WebView::buttonIdentifier(const WebPageFormButton& button, size_t index) {
    return "web.button." + (button.id.empty() ? std::to_string(index + 1) : button.id);
}

fnd::PropertyValue WebView::valueForKeyForObservation(const std::string& key) const {
    if (key == kEstimatedProgressKey) return fnd::PropertyTraits<double>::get(estimatedProgress_);
    return fnd::KeyValueObservable::valueForKeyForObservation(key);
}

NavigationAction WebView::actionFor(const fnd::URLRequest& request, NavigationType type) const {
    NavigationAction action;
    action.request = request;
    action.navigationType = type;
    // request_ belongs to the page shown, not to the one asked for, so the delegate can see where
    // a navigation comes from.
    action.sourceFrame = FrameInfo{true, request_};
    action.targetFrame = FrameInfo{true, request_};
    return action;
}

Navigation WebView::loadRequest(const fnd::URLRequest& request, URLRequestCachePolicy cachePolicy) {
    (void)cachePolicy;  // nothing is cached: every policy loads from the network
    return begin(actionFor(request, NavigationType::other), -1);
}

std::optional<Navigation> WebView::reload() {
    // Before the first page has finished there is nothing to reload.
    if (url_.empty()) return std::nullopt;
    return begin(actionFor(request_, NavigationType::reload), -1);
}

bool WebView::canGoBack() const { return currentItem_ > 0; }

bool WebView::canGoForward() const {
    return currentItem_ >= 0 && currentItem_ + 1 < static_cast<int>(backForwardList_.size());
}

std::optional<Navigation> WebView::goBack() {
    if (!canGoBack()) return std::nullopt;
    const int index = currentItem_ - 1;
    // currentItem_ does not move yet; finish moves it once the page has arrived, so a cancelled or
    // failed step leaves the list as it was.
    return begin(actionFor(backForwardList_[index].request, NavigationType::backForward), index);
}

std::optional<Navigation> WebView::goForward() {
    if (!canGoForward()) return std::nullopt;
    const int index = currentItem_ + 1;
    return begin(actionFor(backForwardList_[index].request, NavigationType::backForward), index);
}

void WebView::stopLoading() {
    // Done even when no load is running, because a refresh waits precisely while the view is idle.
    ++pageGeneration_;  // a pending meta refresh of the page shown no longer fires
    if (!load_) return;
    failProvisional(wvd::urlError(fnd::URLSession::kErrorCancelled, "cancelled"));
}

Navigation WebView::begin(NavigationAction action, int backForwardIndex, bool decided) {
    ui::assertMainThread();
    // There is one load at a time: a running one ends with the cancelled error before the new one
    // takes its place.
    if (load_) failProvisional(wvd::urlError(fnd::URLSession::kErrorCancelled, "cancelled"));
    load_ = std::make_unique<Load>();
    load_->navigation.identifier = nextLoadId_++;
    load_->action = std::move(action);
    load_->backForwardIndex = backForwardIndex;
    ++pageGeneration_;  // a pending meta refresh of the page shown no longer fires
    // Copied out now, because the decision may come at once and end the load before this method
    // gets to its return.
    const Navigation navigation = load_->navigation;
    if (decided) {
        // decided ignores an answer nobody waits for, so the flag has to be set even though the
        // answer is already known.
        load_->awaitingDecision = true;
        this->decided(navigation.identifier, NavigationActionPolicy::allow);
    } else {
        decide(load_->action);
    }
    return navigation;
}

bool WebView::watchesURL(const std::string& url) const {
    const std::string scheme = wvd::loweredScheme(url);
    if (scheme.empty()) return false;
    const auto& watched = configuration_.watchedURLSchemes;
    return std::any_of(watched.begin(), watched.end(), [&scheme](const std::string& each) {
        // The lengths are compared first because this form of std::equal takes no end for the
        // second range and would read past a shorter scheme. The scheme is lowercase already, so
        // only the watched entry is lowered.
        return each.size() == scheme.size() &&
               std::equal(each.begin(), each.end(), scheme.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    });
}

bool WebView::offerWatchedURL(const std::string& url) {
    ui::assertMainThread();
    auto& views = wvd::browserViews();
    std::erase_if(views, [](const std::weak_ptr<WebView>& each) { return each.expired(); });
    // The latest view comes first. A view qualifies only while the browser has its page, it sits
    // in a window and it watches the scheme.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const auto view = it->lock();
        if (!view || !view->browserPage_ || !view->window() || !view->watchesURL(url)) continue;
        view->offer(url);
        // True means a view was found, whatever its delegate decides. The loop ends here, as the
        // delegate may start loads that change the list and leave the iterator invalid.
        return true;
    }
    return false;
}

// Asks the delegate about a URL that came back from the browser, without touching load_ until it
// is allowed. Needs browserPage_ to be set, which offerWatchedURL has checked. With no delegate
// the answer is allow.
void WebView::offer(const std::string& url) {
    NavigationAction action;
    action.request = fnd::URLRequest::requestWithURL(url);
    action.navigationType = NavigationType::other;
    action.sourceFrame = FrameInfo{true, *browserPage_};
    action.targetFrame = action.sourceFrame;
    // Shared by all copies of the handler and atomic, because the answer may be given on another
    // thread. The first answer counts; a later one trips the assert, or is ignored where asserts
    // are off.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<WebView> weak = self<WebView>();
    NavigationActionDecisionHandler handler = [weak, action, answered](NavigationActionPolicy policy) {
        if (answered->exchange(true)) {
            assert(!"a navigation decision was answered twice");
            return;
        }
        // Cancelled, the link was the page's word to the application: the page goes on.
        if (policy != NavigationActionPolicy::allow) return;
        auto deliver = [weak, action] {
            // Passing true skips a second question to the delegate about the same action. begin
            // first ends the load that was handed to the browser.
            if (auto view = weak.lock()) view->begin(action, -1, true);
        };
        if (fnd::isMainThread()) {
            deliver();
        } else {
            fnd::DispatchQueue::main().async(deliver);
        }
    };
    if (auto delegate = navigationDelegate()) {
        delegate->decidePolicyForNavigationAction(*this, action, std::move(handler));
    } else {
        handler(NavigationActionPolicy::allow);
    }
}

void WebView::decide(const NavigationAction& action) {
    // Set before the delegate is called, since the handler may be answered inside that call.
    load_->awaitingDecision = true;
    const uint64_t loadId = load_->navigation.identifier;
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<WebView> weak = self<WebView>();
    // The handler keeps the load's id and not the load itself, so an answer arriving after another
    // load has begun finds a different id and does nothing.
    NavigationActionDecisionHandler handler = [weak, loadId, answered](NavigationActionPolicy policy) {
        if (answered->exchange(true)) {
            assert(!"a navigation decision was answered twice");
            return;
        }
        auto deliver = [weak, loadId, policy] {
            if (auto view = weak.lock()) view->decided(loadId, policy);
        };
        if (fnd::isMainThread()) {
            // On the main thread the answer takes effect immediately, still inside the delegate's
            // call; from another thread it is queued to the main one.
            deliver();
        } else {
            fnd::DispatchQueue::main().async(deliver);
        }
    };
    if (auto delegate = navigationDelegate()) {
        delegate->decidePolicyForNavigationAction(*this, action, std::move(handler));
    } else {
        handler(NavigationActionPolicy::allow);
    }
}

void WebView::decided(uint64_t loadId, NavigationActionPolicy policy) {
    // Drops an answer for a load that is gone or replaced, and one that comes while no decision is
    // open.
    if (!load_ || load_->navigation.identifier != loadId || !load_->awaitingDecision) return;
    load_->awaitingDecision = false;
    if (policy == NavigationActionPolicy::cancel) {
        if (!load_->started) {
            load_.reset();  // cancelled before it began: nothing to tell
            return;
        }
        // Here the load was already announced, as when a redirect is refused, so the delegate has
        // to hear how it ended.
        fnd::Error error(kErrorDomain, kErrorFrameLoadInterruptedByPolicyChange);
        error.userInfo["NSLocalizedDescription"] = fnd::Value("Frame load interrupted");
        failProvisional(error);
        return;
    }
    // Runs for the first decision only; after a redirect the load goes straight on to the next
    // request.
    if (!load_->started) {
        load_->started = true;
        setProgress(0.1);
        const Navigation navigation = load_->navigation;
        if (auto delegate = navigationDelegate()) delegate->didStartProvisionalNavigation(*this, navigation);
        // The delegate may have stopped this load or begun another during the call, in which case
        // load_ is empty or belongs to someone else.
        if (!load_ || load_->navigation.identifier != loadId) return;  // the delegate moved on
    }
    // A copy, because failProvisional destroys the load and the action inside it.
    const fnd::URLRequest request = load_->action.request;
    if (!wvd::fetchable(webURLParts(request.url))) {
        // Never fetched, and never handed to the desktop either.
        failProvisional(wvd::urlError(kErrorUnsupportedURL, "unsupported URL"));
        return;
    }
    if (configuration_.form == WebViewForm::window) {
        handToBrowser(request);
        return;
    }
    fetch(request);
}

void WebView::fetch(const fnd::URLRequest& request) {
    // Counts this fetch before comparing: with maximumHops at 3, three fetches go out, the first
    // and two redirects, and the fourth fails.
    if (++load_->hops > configuration_.maximumHops) {
        failProvisional(wvd::urlError(kErrorHTTPTooManyRedirects, "too many redirects"));
        return;
    }
    if (!session_) {
        fnd::URLSessionConfiguration session;
        // Redirects have to come back as plain replies, so that received can put each one to the
        // delegate before it is followed.
        session.followsRedirects = false;
        session.trustedCertificatesFile = configuration_.trustedCertificatesFile;
        session.timeoutIntervalForRequest = configuration_.timeoutInterval;
        session.maximumBodySize = configuration_.maximumPageSize;
        // The session is built at the first fetch and kept, so later fetches use the settings read
        // here.
        session_ = fnd::URLSession::sessionWithConfiguration(session);
    }
    fnd::URLRequest sent = request;
    // A request's own timeout wins; zero or less means it has none.
    if (sent.timeoutInterval <= 0) sent.timeoutInterval = configuration_.timeoutInterval;
    if (!configuration_.customUserAgent.empty()) sent.setValue(configuration_.customUserAgent, "User-Agent");
    const uint64_t loadId = load_->navigation.identifier;
    std::weak_ptr<WebView> weak = self<WebView>();
    load_->task = session_->dataTaskWithRequest(
        std::move(sent), [weak, loadId](const std::optional<fnd::Data>& body,
                                        const std::optional<fnd::HTTPURLResponse>& response,
                                        const std::optional<fnd::Error>& error) {
            // The reply is copied into a block for the main queue, because load_ and the views are
            // used there. The weak pointer lets the view go away in the meantime.
            fnd::DispatchQueue::main().async([weak, loadId, body, response, error] {
                if (auto view = weak.lock()) view->received(loadId, body, response, error);
            });
        });
    load_->task->resume();
}

void WebView::received(uint64_t loadId, const std::optional<fnd::Data>& body,
                       const std::optional<fnd::HTTPURLResponse>& response,
                       const std::optional<fnd::Error>& error) {
    if (!load_ || load_->navigation.identifier != loadId) return;
    // The transfer is over, so failProvisional must find no task to cancel.
    load_->task.reset();
    if (error || !response) {
        failProvisional(error ? *error : wvd::urlError(fnd::URLSession::kErrorUnknown, "no reply"));
        return;
    }
    setProgress(0.5);
    // Refers into the running load. The redirect branch resolves against it before replacing the
    // action, and finish keeps the load alive until it returns.
    const std::string& url = load_->action.request.url;
    const auto location = response->valueForHTTPHeaderField("Location");
    // A 3xx reply without a Location is shown as a page like any other reply.
    if (response->statusCode >= 300 && response->statusCode < 400 && location) {
        NavigationAction next;
        next.request = fnd::URLRequest::requestWithURL(resolveWebLocation(url, *location));
        next.navigationType = NavigationType::other;
        next.sourceFrame = load_->action.sourceFrame;
        next.targetFrame = load_->action.targetFrame;
        // The load itself goes on with its id, its hop count and its back-forward index; only the
        // action changes. A redirected step back therefore still lands on its own item.
        load_->action = next;
        decide(next);
        return;
    }
    // Any other reply is the page, an error status's too (its body says what went wrong).
    WebPage page;
    // A body that is not HTML gives an empty page, and the navigation still finishes.
    if (body && wvd::isHTML(*response)) page = readWebPage(body->toString());
    finish(url, std::move(page));
}

// Gives the page to the browser and leaves load_ open at half progress. The load then lasts until
// the panel's Cancel, a new load or an allowed watched URL ends it.
void WebView::handToBrowser(const fnd::URLRequest& request) {
    browserPage_ = request;
    auto& views = wvd::browserViews();
    const WebView* me = this;
    // The view's old entry goes first, along with dead ones, so that it is listed once and as the
    // latest.
    std::erase_if(views, [me](const std::weak_ptr<WebView>& each) {
        const auto view = each.lock();
        return !view || view.get() == me;
    });
    views.push_back(self<WebView>());
    showPanel(wvd::hostOf(request.url));
    ui::Application::sharedApplication()->openURL(request.url, fnd::Value::Dictionary{}, nullptr);
    // The browser has the page: its answer comes back to the application, not to this view.
    setProgress(0.5);
}

void WebView::finish(const std::string& url, WebPage page) {
    // Taken out first, so that the view is idle when observers and the delegate run; a load they
    // start then does not cancel this finished one.
    std::unique_ptr<Load> load = std::move(load_);
    url_ = url;
    request_ = load->action.request;
    page_ = std::move(page);
    BackForwardItem item{request_, url_};
    if (load->backForwardIndex >= 0 && load->backForwardIndex < static_cast<int>(backForwardList_.size())) {
        // A step back or forward moves to its item and rewrites it with the address that was
        // finally reached.
        currentItem_ = load->backForwardIndex;
        backForwardList_[currentItem_] = std::move(item);
    } else if (load->action.navigationType == NavigationType::reload && currentItem_ >= 0) {
        backForwardList_[currentItem_] = std::move(item);
    } else {
        // A new page drops the items ahead of the current one: with A, B, C and A current, loading
        // D leaves A, D and makes D current. At -1 the list is emptied before the first item goes
        // in.
        backForwardList_.resize(static_cast<size_t>(currentItem_ + 1));
        backForwardList_.push_back(std::move(item));
        currentItem_ = static_cast<int>(backForwardList_.size()) - 1;
    }
    showPage();
    setProgress(1.0);
    // Before the delegate hears of the page: a load it starts from there ends this page's
    // refresh.
    scheduleRefresh();
    if (auto delegate = navigationDelegate()) delegate->didFinishNavigation(*this, load->navigation);
}

// Ends the running load without touching the page shown, its address or the back-forward list. The
// load is taken out before anything else, so the delegate may begin another one from its callback.
void WebView::failProvisional(const fnd::Error& error) {
    std::unique_ptr<Load> load = std::move(load_);
    if (!load) return;
    if (load->task) load->task->cancel();
    // From here on offerWatchedURL passes this view over, even while it is still listed.
    browserPage_.reset();
    if (panel_) panel_->setHidden(true);
    // A load that was never announced has not moved the progress, so it is left alone.
    if (load->started) setProgress(1.0);
    if (auto delegate = navigationDelegate()) {
        delegate->didFailProvisionalNavigation(*this, load->navigation, error);
    }
}

void WebView::setProgress(double progress) {
    // Observers are told of changes only; setting the same value again stays silent.
    if (progress == estimatedProgress_) return;
    changeObservedValue(kEstimatedProgressKey, estimatedProgress_, progress);
}

void WebView::scheduleRefresh() {
    if (!page_.refresh) return;
    // The timer is not cancelled but outdated: begin and stopLoading raise the counter, and a
    // block holding an older number does nothing when it fires.
    const uint64_t generation = pageGeneration_;
    std::weak_ptr<WebView> weak = self<WebView>();
    // Resolved now, while url_ is surely the address of the page that asked for the refresh.
    const std::string target =
        page_.refresh->url.empty() ? url_ : resolveWebLocation(url_, page_.refresh->url);
    fnd::DispatchQueue::main().asyncAfter(page_.refresh->delaySeconds, [weak, generation, target] {
        auto view = weak.lock();
        if (!view || view->pageGeneration_ != generation || view->load_) return;
        view->begin(view->actionFor(fnd::URLRequest::requestWithURL(target), NavigationType::other), -1);
    });
}

void WebView::showPage() {
    // The rows of the last page go first, since their actions hold indexes into its links.
    for (auto& row : linkRows_) row->removeFromSuperview();
    linkRows_.clear();
    titleLabel_->setText(page_.title);
    for (size_t i = 0; i < page_.links.size(); ++i) {
        const WebPageLink& link = page_.links[i];
        auto row = ui::Button::buttonWithType(ui::ButtonType::System);
        // A link without text, such as one around an image, shows its address so that the row is
        // not blank.
        row->setTitle(link.text.empty() ? link.href : link.text, ui::ControlStates::Normal);
        row->setAccessibilityIdentifier(linkIdentifier(link, i));
        std::weak_ptr<WebView> weak = self<WebView>();
        // The row holds an index and a weak pointer: an owning one would let the view and its row
        // keep each other alive.
        row->addAction(ui::ControlEvent::TouchUpInside, [weak, i] {
            if (auto view = weak.lock()) view->activateLink(i);
        });
        addSubview(row);
        linkRows_.push_back(std::move(row));
    }
    for (auto& row : buttonRows_) row->removeFromSuperview();
    buttonRows_.clear();
    // Counts across all forms, buttons with ids included. If the first form has two buttons, the
    // first button of the second form is "web.button.3" when it has no id.
    size_t counted = 0;
    for (size_t f = 0; f < page_.forms.size(); ++f) {
        for (size_t b = 0; b < page_.forms[f].buttons.size(); ++b) {
            const WebPageFormButton& button = page_.forms[f].buttons[b];
            auto row = ui::Button::buttonWithType(ui::ButtonType::System);
            row->setTitle(button.text.empty() ? "Submit" : button.text, ui::ControlStates::Normal);
            row->setAccessibilityIdentifier(buttonIdentifier(button, counted++));
            std::weak_ptr<WebView> weak = self<WebView>();
            row->addAction(ui::ControlEvent::TouchUpInside, [weak, f, b] {
                if (auto view = weak.lock()) view->submitForm(f, b);
            });
            addSubview(row);
            buttonRows_.push_back(std::move(row));
        }
    }
    setNeedsLayout();
}

void WebView::showPanel(const std::string& host) {
    // The panel is built at the first use and kept; later calls only change the host and show it
    // again.
    if (!panel_) {
        panel_ = ui::create<ui::View>();
        panel_->setAccessibilityIdentifier("web.panel");
        panelLabel_ = ui::create<ui::Label>();
        panelLabel_->setAccessibilityIdentifier("web.panel.host");
        panel_->addSubview(panelLabel_);
        panelCancel_ = ui::Button::buttonWithType(ui::ButtonType::System);
        panelCancel_->setTitle("Cancel", ui::ControlStates::Normal);
        panelCancel_->setAccessibilityIdentifier("web.panel.cancel");
        std::weak_ptr<WebView> weak = self<WebView>();
        panelCancel_->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            // Cancel takes the way of any stopped load: the delegate gets the cancelled error and
            // failProvisional hides the panel.
            if (auto view = weak.lock()) view->stopLoading();
        });
        panel_->addSubview(panelCancel_);
        addSubview(panel_);
    }
    panelLabel_->setText(host);
    panel_->setHidden(false);
    setNeedsLayout();
}

void WebView::activateLink(size_t index) {
    // The index was stored when the row was made, so it is checked against the page shown now.
    if (index >= page_.links.size()) return;
    const WebPageLink link = page_.links[index];
    const fnd::URLRequest request = fnd::URLRequest::requestWithURL(resolveWebLocation(url_, link.href));
    NavigationAction action = actionFor(request, NavigationType::linkActivated);
    if (link.target != "_blank") {
        begin(std::move(action), -1);
        return;
    }
    // An empty target frame tells the delegate that the link asks for a new window.
    action.targetFrame.reset();
    auto delegate = uiDelegate();
    if (!delegate) return;
    // The delegate only has to supply the view, as the request is loaded into it here. If it gives
    // none, or there is no delegate, the link does nothing.
    if (auto opened = delegate->createWebViewWithConfiguration(*this, configuration_, action, {})) {
        opened->loadRequest(request);
    }
}

void WebView::submitForm(size_t form, size_t button) {
    if (form >= page_.forms.size() || button >= page_.forms[form].buttons.size()) return;
    // Fields and button go into the address itself, so the request is a plain one and passes the
    // same decision as a link.
    const std::string url = formSubmissionURL(url_, page_.forms[form], page_.forms[form].buttons[button]);
    begin(actionFor(fnd::URLRequest::requestWithURL(url), NavigationType::formSubmitted), -1);
}

// Stacks the title, the links and the submit buttons downwards, one kRowHeight each. Rows are
// inset by 16 on both sides, hence width minus 32, and the width is held at 0 in a narrower view:
// a width of 20 would otherwise give -12.
void WebView::layoutSubviews() {
    ui::View::layoutSubviews();
    const fnd::Rect area = bounds();
    double y = area.origin.y;
    titleLabel_->setFrame(fnd::Rect(area.origin.x + 16, y, std::max(0.0, area.size.width - 32), kRowHeight));
    y += kRowHeight;
    for (auto& row : linkRows_) {
        row->setFrame(fnd::Rect(area.origin.x + 16, y, std::max(0.0, area.size.width - 32), kRowHeight));
        y += kRowHeight;
    }
    for (auto& row : buttonRows_) {
        row->setFrame(fnd::Rect(area.origin.x + 16, y, std::max(0.0, area.size.width - 32), kRowHeight));
        y += kRowHeight;
    }
    if (panel_) {
        // The panel lies over the top two rows and is placed even while hidden. Its label and
        // button use the panel's own coordinates, so they start at 0 and not at the area's origin.
        panel_->setFrame(fnd::Rect(area.origin.x, area.origin.y, area.size.width, 2 * kRowHeight));
        panelLabel_->setFrame(fnd::Rect(16, 0, std::max(0.0, area.size.width - 32), kRowHeight));
        panelCancel_->setFrame(fnd::Rect(16, kRowHeight, std::max(0.0, area.size.width - 32), kRowHeight));
    }
}

}  // namespace web
