/*
 * Checks that each kind's link leads back to the same kind and that near misses in the host name
 * none. The first test needs a main bundle with a non-empty widget scheme; the second uses literal
 * links and does not depend on it.
 */
#include "app/shared/goals/WKGoalsUrlTypeConverter.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(WKGoalsUrlTypeConverterTest, KindsAndLinksGoBothWays) {
    const auto scheme = WKGoalsUrlTypeConverter::urlScheme();
    ASSERT_TRUE(scheme);
    ASSERT_FALSE(scheme->empty());
    const char* hosts[] = {"addGoal", "grantAccessToData", "showReport"};
    for (size_t i = 0; i < kAllWKGoalsUrlTypes.size(); ++i) {
        const WKGoalsUrlType type = kAllWKGoalsUrlTypes[i];
        SCOPED_TRACE(hosts[i]);
        // Pins the numeric values 0, 1 and 2 and keeps the array in step with the hosts listed
        // above.
        EXPECT_EQ(static_cast<size_t>(type), i);
        const auto url = WKGoalsUrlTypeConverter::urlForType(type);
        ASSERT_TRUE(url);
        EXPECT_EQ(*url, *scheme + "://" + hosts[i]);
        EXPECT_EQ(WKGoalsUrlTypeConverter::typeForUrl(*url), type);
        // The query is not looked at.
        EXPECT_EQ(WKGoalsUrlTypeConverter::typeForUrl(*url + "?goalId=1&profileId=2"), type);
    }
    // 3 is the first value past showReport, so it has no host and no link.
    EXPECT_FALSE(WKGoalsUrlTypeConverter::urlForType(static_cast<WKGoalsUrlType>(3)));
}

TEST(WKGoalsUrlTypeConverterTest, OnlyTheExactHostNamesAKind) {
    struct Case {
        const char* url;
        std::optional<WKGoalsUrlType> type;
    };
    const Case cases[] = {
        {"orvane-widget://showReport?goalId=7", WKGoalsUrlType::showReport},
        // The scheme is the link handler's business, not the converter's.
        {"other://addGoal", WKGoalsUrlType::addGoal},
        {"orvane-widget://addgoal", std::nullopt},
        {"orvane-widget://ADDGOAL", std::nullopt},
        {"orvane-widget:addGoal", std::nullopt},
        {"orvane-widget:///addGoal", std::nullopt},
        {"orvane-widget://addGoalX", std::nullopt},
        {"not a link", std::nullopt},
        {"", std::nullopt},
    };
    // Without "//" the word addGoal is a path, and after ":///" the host is empty, so neither link
    // names a kind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WKGoalsUrlTypeConverter::typeForUrl(c.url), c.type);
    }
}

}  // namespace
}  // namespace orv
