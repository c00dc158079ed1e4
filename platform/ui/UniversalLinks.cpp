/*
 * Decides how a link from outside reaches the application and delivers it. openIncomingURL asks
 * route(), which tests the link itself with isAssociated, then looks for a wrapped address and
 * tests that one the same way; the outcome is a web-browsing activity, a refusal or a plain opened
 * URL. The prefix list is the only shared state and is read and written under its mutex.
 */
#include "platform/ui/UniversalLinks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/foundation/URLComponents.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

namespace ui {

namespace universal_links_detail {

// Function-local statics are built on first use, so the mutex and the list are ready even for
// callers that run during static initialisation.
std::mutex& prefixesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& prefixes() {
    static std::vector<std::string> list;
    return list;
}

std::string lowered(std::string text) {
    // std::tolower is undefined for negative char values, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The "url" item of a wrapper link, none when `url` is no wrapper.
std::optional<std::string> wrapped(const std::string& url) {
    const auto parts = fnd::URLComponents::componentsWithString(url);
    if (!parts || !parts->scheme()) return std::nullopt;
    const std::string scheme = lowered(*parts->scheme());
    if (scheme == "http" || scheme == "https" || scheme == "file") return std::nullopt;
    if (parts->host().value_or("") != UniversalLinks::kWrapperHost) return std::nullopt;
    std::optional<std::string> found;
    // The loop does not stop at a match, so of several items with this name the last one counts.
    for (const auto& item : parts->queryItems().value_or(std::vector<fnd::URLQueryItem>{})) {
        if (item.name == UniversalLinks::kWrappedItem) found = item.value.value_or("");
    }
    // A wrapper without the item yields an empty address rather than none, so route() refuses it
    // instead of passing it on as an ordinary link.
    return found.value_or("");
}

}  // namespace universal_links_detail

namespace uld = universal_links_detail;

void UniversalLinks::setAssociatedURLPrefixes(std::vector<std::string> prefixes) {
    // Dropping empty entries here is what lets isAssociated call back() on each prefix.
    prefixes.erase(std::remove(prefixes.begin(), prefixes.end(), std::string()), prefixes.end());
    std::lock_guard lock(uld::prefixesMutex());
    uld::prefixes() = std::move(prefixes);
}

std::vector<std::string> UniversalLinks::associatedURLPrefixes() {
    std::lock_guard lock(uld::prefixesMutex());
    return uld::prefixes();
}

bool UniversalLinks::isAssociated(const std::string& url) {
    // Whole and well formed, so that what follows the prefix cannot change its host.
    const auto parts = fnd::URLComponents::componentsWithString(url);
    if (!parts || uld::lowered(parts->scheme().value_or("")) != "https") return false;
    // Walks a copy of the list, so the lock is not held while comparing.
    for (const std::string& prefix : associatedURLPrefixes()) {
        // "https://h/p/" also covers "https://h/p" (with or without query).
        const std::string base = prefix.back() == '/' ? prefix.substr(0, prefix.size() - 1) : prefix;
        if (url.compare(0, base.size(), base) != 0) continue;
        if (url.size() == base.size()) return true;
        const char next = url[base.size()];
        if (next == '/' || next == '?' || next == '#') return true;
    }
    return false;
}

UniversalLinks::Incoming UniversalLinks::route(const std::string& url) {
    if (isAssociated(url)) return {Route::userActivity, url};
    if (const auto inner = uld::wrapped(url)) {
        // The inner address is not unwrapped a second time, so a wrapper inside a wrapper is
        // refused.
        if (isAssociated(*inner)) return {Route::userActivity, *inner};
        return {Route::refused, *inner};
    }
    return {Route::openURL, url};
}

bool UniversalLinks::openIncomingURL(Application& application, const std::string& url) {
    const Incoming incoming = route(url);
    auto delegate = application.delegate();
    switch (incoming.route) {
        case Route::userActivity: {
            UserActivity activity;
            activity.activityType = kUserActivityTypeBrowsingWeb;
            activity.webpageURL = incoming.url;
            return application.continueUserActivity(activity);
        }
        case Route::refused:
            std::fprintf(stderr, "orvane: a wrapped link to %s was refused\n", loggable(incoming.url).c_str());
            return false;
        case Route::openURL:
            break;
    }
    // A missing delegate, or one that does not respond to this callback, counts as not having
    // taken the link.
    return delegate && delegate->respondsToCallback(ApplicationDelegateCallback::OpenURLOptions) &&
           delegate->applicationOpenURLOptions(application, url, fnd::Value::Dictionary{});
}

std::string UniversalLinks::loggable(const std::string& url) {
    const auto parts = fnd::URLComponents::componentsWithString(url);
    if (!parts || !parts->scheme()) return "(no URL)";
    return uld::lowered(*parts->scheme()) + "://" + parts->host().value_or("");
}

}  // namespace ui
