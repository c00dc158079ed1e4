/*
 * Checks URLComponents from text to parts and back. The tests cover rebuilding a parsed URL
 * unchanged, refusing malformed text, telling the kinds of query item apart, and encoding items so
 * that a second parse returns them. Bytes outside ASCII are written as \x escapes, where C3 A9 is
 * one two-byte UTF-8 character.
 */
#include "platform/foundation/URLComponents.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(URLComponentsTest, SplitsAndRebuildsUnchanged) {
    // Together these cover user info with a port, a scheme with no authority, a relative path with
    // no scheme, and an IPv6 host whose own colons must not be read as the start of a port.
    const std::vector<std::string> urls = {
        "https://user@example.com:8443/a/b%20c?x=1&y#frag",
        "orvane-plaid://callback?oauth_state_id=abc",
        "mailto:someone@example.com",
        "/relative/path?q",
        "https://[::1]:80/",
    };
    for (const std::string& url : urls) {
        auto components = URLComponents::componentsWithString(url);
        ASSERT_TRUE(components.has_value()) << url;
        EXPECT_EQ(components->string(), url);
    }
    auto c = URLComponents::componentsWithString(urls[0]);
    EXPECT_EQ(c->scheme(), "https");
    EXPECT_EQ(c->host(), "example.com");
    EXPECT_EQ(c->port(), 8443);
    EXPECT_EQ(c->path(), "/a/b c");
    EXPECT_EQ(c->percentEncodedQuery(), "x=1&y");
    EXPECT_EQ(c->percentEncodedFragment(), "frag");
}

// In order: a space, an escape that isn't hex, an escape cut short, a scheme starting with a
// digit, a port that isn't a number, and raw bytes outside ASCII.
TEST(URLComponentsTest, RefusesTextThatIsNotAURL) {
    for (const char* text : {"http://a b", "http://x/%zz", "http://x/%4", "1http://x",
                             "http://x:port/", "http://x/\xC3\xA9"}) {
        EXPECT_FALSE(URLComponents::componentsWithString(text).has_value()) << text;
    }
}

TEST(URLComponentsTest, QueryItemsDistinguishMissingEmptyAndValueless) {
    auto none = URLComponents::componentsWithString("https://x/p");
    EXPECT_FALSE(none->queryItems().has_value());
    auto empty = URLComponents::componentsWithString("https://x/p?");
    ASSERT_TRUE(empty->queryItems().has_value());
    EXPECT_TRUE(empty->queryItems()->empty());
    // "b" has no value while "c=" has an empty one. The value of "d" keeps its "+" and its second
    // "=", since an item is split at the first "=" only.
    auto items = URLComponents::componentsWithString("https://x/p?a=1&b&c=&d=%C3%A9+x=y");
    std::vector<URLQueryItem> expected = {
        {"a", "1"}, {"b", std::nullopt}, {"c", ""}, {"d", "\xC3\xA9+x=y"}};
    EXPECT_EQ(items->queryItems(), expected);
}

TEST(URLComponentsTest, SetQueryItemsEncodesSoEachItemReadsBack) {
    auto c = URLComponents::componentsWithString("https://x/p?old=1");
    std::vector<URLQueryItem> items = {
        {"redirect", "https://r/?a=1&b=2#f"}, {"flag", std::nullopt}, {"sp ace", "1+1 \xC3\xA9"}};
    // In the first value "=", "&" and "#" are escaped, while ":", "/" and "?" may stand in a query
    // as they are.
    c->setQueryItems(items);
    EXPECT_EQ(c->string(),
              "https://x/p?redirect=https://r/?a%3D1%26b%3D2%23f&flag&sp%20ace=1%2B1%20%C3%A9");
    auto reparsed = URLComponents::componentsWithString(c->string());
    EXPECT_EQ(reparsed->queryItems(), items);
    // None removes the "?" too, not just the items.
    c->setQueryItems(std::nullopt);
    EXPECT_EQ(c->string(), "https://x/p");
}

TEST(URLComponentsTest, PercentEncodingRoundTrips) {
    CharacterSet allowed = CharacterSet::characterSetWithCharactersInString("abc");
    EXPECT_EQ(URLComponents::percentEncode("abz\xC3\xA9", allowed), "ab%7A%C3%A9");
    // A token or name put into a path segment or query value keeps only what no URL reserves.
    EXPECT_EQ(URLComponents::percentEncodeUnreserved("iCloud.a-b_c~1/2+3=4&5 \xC3\xA9"),
              "iCloud.a-b_c~1%2F2%2B3%3D4%265%20%C3%A9");
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    // "%2520" must be decoded once only, and "%C3" is a well-formed escape whose byte alone is not
    // valid UTF-8.
    for (const Case& c : std::vector<Case>{{"a%20b", "a b"},
                                           {"%2520", "%20"},
                                           {"100%", std::nullopt},
                                           {"%G1", std::nullopt},
                                           {"%C3", std::nullopt},
                                           {"plain", "plain"}}) {
        EXPECT_EQ(URLComponents::removingPercentEncoding(c.text), c.decoded) << c.text;
    }
}

}  // namespace
}  // namespace fnd
