#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/CharacterSet.h"

namespace fnd {

// One item of a URL query: "name=value", or "name" alone (no value).
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const URLQueryItem&, const URLQueryItem&) = default;
};

// A URL split into its parts (RFC 3986). Parts are kept percent-encoded as
// they were given, so that rebuilding a URL changes only what was set.
class URLComponents {
public:
    URLComponents() = default;
    // None when the text is not a URL: characters a URL cannot hold (spaces,
    // controls, non-ASCII), a bad percent escape, a bad scheme or port.
    static std::optional<URLComponents> componentsWithString(std::string_view text);

    const std::optional<std::string>& scheme() const { return scheme_; }
    // Host with its percent escapes, none without an authority.
    const std::optional<std::string>& percentEncodedHost() const { return host_; }
    std::optional<std::string> host() const;
    const std::optional<int64_t>& port() const { return port_; }
    const std::string& percentEncodedPath() const { return path_; }
    std::string path() const;
    // None when the URL has no "?"; the empty text for a bare "?".
    const std::optional<std::string>& percentEncodedQuery() const { return query_; }
    const std::optional<std::string>& percentEncodedFragment() const { return fragment_; }

    // The query split at "&" into items, each split at its first "=" and
    // percent-decoded; none when the URL has no query, empty for "?".
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    // Replaces the query; none removes it. Names and values are
    // percent-encoded, including "&", "=", "+" and "#", so each item reads back
    // exactly.
    void setQueryItems(const std::optional<std::vector<URLQueryItem>>& items);
    void setPercentEncodedQuery(std::optional<std::string> query) { query_ = std::move(query); }

    // The URL text rebuilt from the parts.
    std::string string() const;

    // `text` with every byte of a character outside `allowed` written as %XX.
    static std::string percentEncode(std::string_view text, const CharacterSet& allowed);
    // `text` with everything but letters, digits and "-._~" (the characters a URL never
    // reserves) written as %XX: a safe path segment or query value.
    static std::string percentEncodeUnreserved(std::string_view text);
    // `text` with every %XX decoded; none when an escape is malformed or the
    // decoded bytes are not valid UTF-8.
    static std::optional<std::string> removingPercentEncoding(std::string_view text);

private:
    std::optional<std::string> scheme_;
    std::optional<std::string> userInfo_;
    std::optional<std::string> host_;
    std::optional<int64_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace fnd
