#pragma once

// The cookies of one web-authentication session: taken from "Set-Cookie" replies and sent back
// to the same host and port, kept in memory only and shared with no other session. Paths are
// not told apart; a "Secure" cookie goes over https only; "Max-Age=0" (or less) removes one.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace web {

class WebCookieJar {
public:
    // Takes the "Set-Cookie" value of a reply to `url`.
    void store(const std::string& url, const std::string& setCookie);
    // The "Cookie" value for a request to `url`; none when no cookie goes there.
    std::optional<std::string> cookieHeader(const std::string& url) const;
    bool empty() const;

private:
    struct Cookie {
        std::string value;
        bool secure = false;
    };
    mutable std::mutex mutex_;
    // By origin key ("host:port"), then by name.
    std::map<std::string, std::map<std::string, Cookie>> cookies_;
};

// The parts of an absolute http(s) URL the session needs; none for anything else.
struct WebURLParts {
    std::string scheme;     // "http", "https", or another for a custom scheme
    std::string authority;  // host[:port]
    std::string pathAndQuery;
};
std::optional<WebURLParts> webURLParts(const std::string& url);
// `location` (absolute, or a path from the root) read against `base`.
std::string resolveWebLocation(const std::string& base, const std::string& location);

}  // namespace web
