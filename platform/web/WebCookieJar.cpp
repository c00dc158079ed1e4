/*
 * Splits URLs into parts, resolves redirect locations against the page they came from, and keeps
 * cookies by origin. Storing and reading cookies go through the same URL split and origin key, so
 * a reply and a later request meet in one map entry whatever the case of the host or the spelling
 * of a default port. One mutex guards the map; URLs and attributes are parsed before it is taken.
 */
#include "platform/web/WebCookieJar.h"

#include <algorithm>
#include <cctype>

namespace web {

namespace web_cookie_detail {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blank text ends here, so a last character is sure to exist below.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "host:port" with the scheme's default port written out, so that both spellings meet.
std::string originKey(const WebURLParts& parts) {
    // The scheme is not part of the key: "Example.test" over https becomes "example.test:443", but
    // http and https on the same written-out port share one entry. That is why cookieHeader checks
    // Secure against the scheme itself.
    std::string authority = lowered(parts.authority);
    if (authority.find(':') == std::string::npos) {
        authority += parts.scheme == "https" ? ":443" : ":80";
    }
    return authority;
}

}  // namespace web_cookie_detail

namespace wcd = web_cookie_detail;

std::optional<WebURLParts> webURLParts(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    WebURLParts parts;
    parts.scheme = wcd::lowered(url.substr(0, colon));
    const size_t start = colon + 3;
    const size_t slash = url.find_first_of("/?#", start);
    parts.authority = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    parts.pathAndQuery = slash == std::string::npos ? "/" : url.substr(slash);
    if (!parts.pathAndQuery.empty() && parts.pathAndQuery[0] != '/') {
        parts.pathAndQuery = "/" + parts.pathAndQuery;
    }
    return parts;
}

std::string resolveWebLocation(const std::string& base, const std::string& location) {
    // A scheme (a letter, then letters, digits, "+", "-" or ".", then ":") makes it absolute,
    // with or without "//" after it ("mailto:", "orvane-saltedge://").
    const size_t colon = location.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(location[0])) &&
        std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
            return std::isalnum(c) || c == '+' || c == '-' || c == '.';
        })) {
        return location;
    }
    const auto parts = webURLParts(base);
    if (!parts) return location;
    // Has to come before the single slash, which would match too and keep the base's host:
    // "//other.test/x" names another host and takes only the scheme.
    if (location.compare(0, 2, "//") == 0) return parts->scheme + ":" + location;
    if (!location.empty() && location[0] == '/') {
        return parts->scheme + "://" + parts->authority + location;
    }
    // Keeps the query but drops the fragment, so an empty location means the same page again and
    // "#x" replaces the old fragment.
    const std::string basePath = parts->pathAndQuery.substr(0, parts->pathAndQuery.find('#'));
    if (location.empty()) return parts->scheme + "://" + parts->authority + basePath;
    if (location[0] == '#') return parts->scheme + "://" + parts->authority + basePath + location;
    if (location[0] == '?') {
        return parts->scheme + "://" + parts->authority + basePath.substr(0, basePath.find('?')) + location;
    }
    // A relative path: beside the base's last segment.
    const std::string path = parts->pathAndQuery.substr(0, parts->pathAndQuery.find_first_of("?#"));
    // With base path "/a/b", rfind gives 2 and the first 3 characters are "/a/", so "c" becomes
    // "/a/c".
    return parts->scheme + "://" + parts->authority + path.substr(0, path.rfind('/') + 1) + location;
}

void WebCookieJar::store(const std::string& url, const std::string& setCookie) {
    const auto parts = webURLParts(url);
    if (!parts) return;
    const size_t semicolon = setCookie.find(';');
    const std::string pair = setCookie.substr(0, semicolon);
    const size_t equals = pair.find('=');
    // A pair without '=' or with a blank name is dropped without a sign to the caller.
    if (equals == std::string::npos) return;
    const std::string name = wcd::trimmed(pair.substr(0, equals));
    if (name.empty()) return;
    Cookie cookie;
    cookie.value = wcd::trimmed(pair.substr(equals + 1));
    bool removed = false;
    // `at` stands on a semicolon in each round, and the attribute runs from there to the next one.
    // With no semicolon at all the loop is skipped.
    size_t at = semicolon;
    while (at != std::string::npos) {
        const size_t next = setCookie.find(';', at + 1);
        const std::string attribute =
            wcd::trimmed(setCookie.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        const std::string lower = wcd::lowered(attribute);
        if (lower == "secure") cookie.secure = true;
        if (lower.compare(0, 8, "max-age=") == 0) {
            const std::string age = lower.substr(8);
            // "0", "00" and "-1" remove the cookie and "3600" keeps it. An empty age counts as no
            // removal, and if the attribute is repeated the last one decides.
            removed = !age.empty() && (age[0] == '-' || age.find_first_not_of('0') == std::string::npos);
        }
        at = next;
    }
    std::lock_guard lock(mutex_);
    auto& cookies = cookies_[wcd::originKey(*parts)];
    if (removed) {
        cookies.erase(name);
    } else {
        cookies[name] = cookie;
    }
}

std::optional<std::string> WebCookieJar::cookieHeader(const std::string& url) const {
    const auto parts = webURLParts(url);
    if (!parts) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto found = cookies_.find(wcd::originKey(*parts));
    if (found == cookies_.end()) return std::nullopt;
    std::string header;
    // The map is ordered by name, so the header lists cookies alphabetically and not in the order
    // they were stored.
    for (const auto& [name, cookie] : found->second) {
        if (cookie.secure && parts->scheme != "https") continue;
        if (!header.empty()) header += "; ";
        header += name + "=" + cookie.value;
    }
    if (header.empty()) return std::nullopt;
    return header;
}

bool WebCookieJar::empty() const {
    std::lock_guard lock(mutex_);
    for (const auto& [origin, cookies] : cookies_) {
        // Removing the last cookie leaves its origin behind with an empty inner map, so the outer
        // map alone cannot tell.
        if (!cookies.empty()) return false;
    }
    return true;
}

}  // namespace web
