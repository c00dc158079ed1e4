/*
 * Builds the address of Link, loads it into the web view lent by the screen and answers each
 * navigation with allow or cancel. A message address goes from desidePolicy() to actOnMessage(),
 * which turns it into a call on the delegate, while a return from a bank's sign-in goes through
 * handleOAuthRedirectUrl() and loads Link again. Two flags carry state between navigations:
 * isLoaded_ holds back a second first load, and needOpenURL_ sends the next https address outside.
 * Loading and opening both need the UI delegate to be set and do nothing without it.
 */
#include "app/features/banking/plaid-link/OBPlaidLoginViewModel.h"

#include <map>
#include <utility>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/text/OVURLQuery.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/URLSession.h"
#include "platform/ui/Application.h"
#include "platform/web/OpenURLChannel.h"
#include "platform/web/WebCookieJar.h"
#include "platform/web/WebView.h"

namespace orv::banking {

namespace plaid_login_detail {

constexpr const char* kMethod = "desidePolicy(navigationAction:)";

void logInfo(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::obLogInfoWithMethodName(method, line, text);
}

// Keeps a missing item apart from an empty one: "a=" gives an empty string, while no "a" at all
// gives nullopt.
std::optional<std::string> item(const std::map<std::string, std::string>& items, const char* name) {
    const auto it = items.find(name);
    if (it == items.end()) return std::nullopt;
    return it->second;
}

// The path without one trailing "/".
std::string trimmedPath(std::string path) {
    // Makes "/connect/plaid/" and "/connect/plaid" equal. Only one slash is taken, and "/" alone
    // becomes empty.
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> lowercaseScheme(const std::string& url) {
    const auto parts = fnd::URLComponents::componentsWithString(url);
    if (!parts || !parts->scheme()) return std::nullopt;
    std::string scheme = *parts->scheme();
    // Schemes ignore case, so "PlaidLink" has to match "plaidlink". The cast to unsigned char is
    // needed because tolower is undefined for negative values.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}  // namespace plaid_login_detail

namespace pld = plaid_login_detail;

OBPlaidLinkAddresses OBPlaidLinkAddresses::configured() {
    return {aws::CloudServices::value(kLinkHostKey), aws::CloudServices::value(kRedirectURIKey)};
}

OBPlaidLoginViewModel::OBPlaidLoginViewModel(std::string linkToken, OBPlaidLinkAddresses addresses)
    : linkToken_(std::move(linkToken)), addresses_(std::move(addresses)) {}

// The token is escaped so that a "&" or "=" inside it cannot start another item. The address
// already has a query, so further items are added with "&".
std::string OBPlaidLoginViewModel::linkPageUrl() const {
    return "https://" + addresses_.linkHost + kLinkPath +
           "?token=" + fnd::URLComponents::percentEncodeUnreserved(linkToken_) + "&isMobile=true&isWebview=true";
}

void OBPlaidLoginViewModel::load(const std::string& url) {
    auto screen = loginViewModelUIDelegate();
    if (!screen) return;
    auto view = screen->webView();
    if (!view) return;
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(url);
    request.timeoutInterval = kLoadTimeout;
    view->loadRequest(request, web::URLRequestCachePolicy::useProtocolCachePolicy);
    // The screen creates the view hidden, and the first load reveals it without waiting for the
    // page to arrive.
    view->setHidden(false);
}

void OBPlaidLoginViewModel::loadPageIfNeeded() {
    if (isLoaded_) return;
    load(linkPageUrl());
    // Says that the first load has been asked for, not that the page has come. A reload after a
    // bank's sign-in does not pass through this flag.
    isLoaded_ = true;
}

void OBPlaidLoginViewModel::openOutside(const std::string& url) const {
    if (!loginViewModelUIDelegate()) return;
    ui::Application::sharedApplication()->openURL(url, fnd::Value::Dictionary{}, nullptr);
}

// The order of the checks decides: tapped web links first, then messages, then an address awaited
// after OPEN_OAUTH, and last the redirect address. What none of them claims is loaded in the page.
web::NavigationActionPolicy OBPlaidLoginViewModel::desidePolicy(const web::NavigationAction& action) {
    using Policy = web::NavigationActionPolicy;
    const std::string& url = action.request.url;
    if (url.empty()) return Policy::allow;
    const auto scheme = pld::lowercaseScheme(url);
    const bool web = scheme && (*scheme == "http" || *scheme == "https");
    if (action.navigationType == web::NavigationType::linkActivated && web) {
        openOutside(url);
        return Policy::cancel;
    }
    if (scheme && *scheme == kMessageScheme) {
        // Only the Link page itself speaks for Link: a message from another frame, or from a
        // page that is not on the Link host, is dropped.
        const std::string& shown = action.sourceFrame.request.url;
        const auto shownParts = web::webURLParts(shown);
        const bool fromLink = action.isMainFrame() && action.sourceFrame.mainFrame && shownParts &&
                              shownParts->scheme == "https" && !addresses_.linkHost.empty() &&
                              shownParts->authority == addresses_.linkHost;
        if (fromLink) {
            actOnMessage(url);
        } else {
            pld::logInfo(pld::kMethod, __LINE__,
                         "PlaidLoginViewModel: Ignored Link message " + web::loggableURL(url) + " from " +
                             web::loggableURL(shown) + (action.isMainFrame() ? "" : " (not the main frame)"));
        }
        // Cancelled whether or not it was acted on, since a message is no page to show.
        return Policy::cancel;
    }
    if (scheme && *scheme == "https" && needOpenURL_) {
        // Spent on one address: after OPEN_OAUTH the next https navigation goes outside, and the
        // one after it is judged as usual.
        needOpenURL_ = false;
        openOutside(url);
        return Policy::cancel;
    }
    // A recognised redirect has already started the reload of Link, so the navigation itself is
    // cancelled to leave the page to that load.
    return handleOAuthRedirectUrl(url) ? Policy::cancel : Policy::allow;
}

void OBPlaidLoginViewModel::actOnMessage(const std::string& url) {
    const auto components = fnd::URLComponents::componentsWithString(url);
    const std::string host = components ? components->host().value_or("") : "";
    const auto items = OVURLQuery::queryParameters(url).value_or(std::map<std::string, std::string>{});
    if (host == "connected") {
        // The accounts are optional: without them, or when they cannot be read, the connection is
        // still reported with an empty list.
        const auto accountIds = getAccountsIds(pld::item(items, "accounts"));
        const auto publicToken = pld::item(items, "public_token");
        const auto institutionId = pld::item(items, "institution_id");
        // Both items must be present, but an empty value counts as present.
        if (publicToken && institutionId) {
            // A connection without a name passes the empty name: the institution id names it.
            if (delegate_) {
                delegate_->didConnect(*this, *publicToken, *institutionId,
                                      pld::item(items, "institution_name").value_or(""), accountIds);
            }
        } else {
            pld::logInfo(pld::kMethod, __LINE__,
                         "PlaidLoginViewModel: Connection error token or bank identifier is nil");
            if (delegate_) delegate_->didFail(*this, std::nullopt);
        }
        return;
    }
    if (host == "exit") {
        pld::logInfo(pld::kMethod, __LINE__, "PlaidLoginViewModel: Connection exit");
        if (delegate_) delegate_->didExit(*this);
        return;
    }
    if (host != "event") return;
    const auto eventName = pld::item(items, "event_name");
    if (!eventName) return;
    // Both events report the bank, so the delegate can hear of the same one twice in a single
    // connection.
    if (*eventName == "SELECT_INSTITUTION" || *eventName == "SUBMIT_CREDENTIALS") {
        pld::logInfo(pld::kMethod, __LINE__, "OnlineBankingCoordinator: LinkToken event " + *eventName);
        std::shared_ptr<OBBank> bank;
        // Without an institution id the delegate is still called, with a null bank.
        if (const auto institutionId = pld::item(items, "institution_id")) {
            bank = OBBank::bankWithBankCode(*institutionId, pld::item(items, "institution_name"), OBBankHelper::kPlaid);
        }
        if (delegate_) delegate_->didSelectInstitution(*this, bank);
        return;
    }
    // This event only sets the flag; the address to open comes with a later navigation.
    if (*eventName == "OPEN_OAUTH") needOpenURL_ = true;
}

bool OBPlaidLoginViewModel::handleOAuthRedirectUrl(const std::string& url) {
    const auto given = fnd::URLComponents::componentsWithString(url);
    const auto redirect = fnd::URLComponents::componentsWithString(addresses_.redirectURI);
    if (!given || !redirect) return false;
    if (given->host() != redirect->host()) return false;
    if (pld::trimmedPath(given->path()) != pld::trimmedPath(redirect->path())) return false;
    if (given->scheme() != redirect->scheme()) return false;
    // The page address never holds "receivedRedirectUri", so the item goes after the others;
    // the whole address is escaped as one value (its own "?", ":" and "/" too), which every
    // server reads back whole.
    const std::string reload =
        linkPageUrl() + "&receivedRedirectUri=" + fnd::URLComponents::percentEncodeUnreserved(url);
    // The bank's own sign-in is over: the reload of Link stays in the page.
    needOpenURL_ = false;
    load(reload);
    return true;
}

std::vector<std::string> OBPlaidLoginViewModel::getAccountsIds(const std::optional<std::string>& accounts) const {
    if (!accounts) return {};
    // The bare value becomes a member of an object: [{"_id":"a"}] turns into {
    // "accounts":[{"_id":"a"}]}. An empty value makes this invalid JSON, which is logged and gives
    // an empty list.
    const std::string wrapped = "{ \"accounts\":" + *accounts + "}";
    const auto parsed = OVJSONSerialization::JSONObjectWithData(fnd::Data::fromString(wrapped),
                                                                OVJSONSerialization::kReadingAllowFragments);
    if (!parsed.ok()) {
        pld::logInfo("getAccountsIds(accounts:)", __LINE__,
                     "PlaidLoginViewModel: Error parse accounts " + parsed.error().localizedDescription());
        return {};
    }
    std::vector<std::string> ids;
    const fnd::Value& list = (*parsed)["accounts"];
    const auto* array = list.array();
    if (array == nullptr) return {};
    for (const fnd::Value& element : *array) {
        // One element that is no dictionary discards the whole list, including ids already read,
        // while a dictionary without a text "_id" is only skipped: [{"_id":"a"},{}] gives "a", but
        // [{"_id":"a"},5] gives nothing.
        if (!element.isDictionary()) return {};
        if (const std::string* id = element["_id"].string()) ids.push_back(*id);
    }
    return ids;
}

}  // namespace orv::banking
