/*
 * Runs both query functions over tables of links and then chains them, writing a value and reading
 * it back. The tables set apart three cases that look alike: no query, an empty query after a bare
 * "?", and an item without a value.
 */
#include "app/core/foundation/text/OVURLQuery.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

using Parameters = std::map<std::string, std::string>;

TEST(OVURLQueryTest, QueryParameters) {
    struct Case {
        const char* url;
        std::optional<Parameters> parameters;
    };
    // "e=" has an empty value and stays in the map, while a bare "a" has none and removes the
    // name. The fragment "#done" does not become part of the last value.
    for (const Case& c : std::vector<Case>{
             {"https://x.example/p?a=1&b=2&a=3", Parameters{{"a", "3"}, {"b", "2"}}},
             {"https://x.example/p?a=1&a", Parameters{}},
             {"https://x.example/p?a&a=2", Parameters{{"a", "2"}}},
             {"https://x.example/p", std::nullopt},
             {"https://x.example/p?", Parameters{}},
             {"https://x.example/p?q=a%20b&e=", Parameters{{"q", "a b"}, {"e", ""}}},
             {"orvane-saltedge://callback?connection_id=42#done",
              Parameters{{"connection_id", "42"}}},
             {"not a link?a=1", std::nullopt},
         }) {
        EXPECT_EQ(OVURLQuery::queryParameters(c.url), c.parameters) << c.url;
    }
}

TEST(OVURLQueryTest, SettingQueryItem) {
    struct Case {
        const char* url;
        std::optional<std::string> value;
        const char* name;
        std::optional<std::string> result;
    };
    // In the second row "x=1" goes and "x=3" stays ahead of the new item. A value of none writes
    // the bare name without "=", and the item lands before the fragment "#top".
    for (const Case& c : std::vector<Case>{
             {"https://x.example/p?x=1&y=2", "5", "x", "https://x.example/p?y=2&x=5"},
             {"https://x.example/p?x=1&y=2&x=3", "5", "x", "https://x.example/p?y=2&x=3&x=5"},
             {"https://x.example/p?y=2", "5", "x", "https://x.example/p?y=2&x=5"},
             {"https://x.example/p?y=2", std::nullopt, "flag", "https://x.example/p?y=2&flag"},
             {"https://x.example/p", "5", "x", "https://x.example/p"},
             {"https://x.example/p?", "5", "x", "https://x.example/p?x=5"},
             {"https://x.example/p?y=2#top", "5", "x", "https://x.example/p?y=2&x=5#top"},
             {"bad link", "5", "x", std::nullopt},
         }) {
        EXPECT_EQ(OVURLQuery::settingQueryItem(c.url, c.value, c.name), c.result) << c.url;
    }
}

TEST(OVURLQueryTest, ARedirectLinkAsValueReadsBackWhole) {
    const std::string redirect = "orvane-plaid://oauth?oauth_state_id=ab&x=1";
    auto link = OVURLQuery::settingQueryItem("https://cdn.example/link?token=t", redirect,
                                             "receivedRedirectUri");
    ASSERT_TRUE(link.has_value());
    auto parameters = OVURLQuery::queryParameters(*link);
    ASSERT_TRUE(parameters.has_value());
    // The redirect has its own "&x=1", which must be escaped when written; otherwise it would
    // split off as a third parameter, which the size check below would catch.
    EXPECT_EQ(parameters->at("receivedRedirectUri"), redirect);
    EXPECT_EQ(parameters->at("token"), "t");
    EXPECT_EQ(parameters->size(), 2u);
}

}  // namespace
}  // namespace orv
