/*
 * Tests the links from their parts up to whole views: first the URL of each link type, then the
 * query item added to it, and last the links that the views use. Expected links are written out in
 * full, so a change to the scheme, a host, an item's name or the encoding makes a test fail.
 */
#include "extensions/widgets/data/WidgetLinks.h"

#include <gtest/gtest.h>

#include "platform/foundation/URLComponents.h"

namespace orv::widgets {
namespace {

// The widgets' bundle names the scheme "orvane-widget".
TEST(WidgetLinksTest, EachLinkTypeHasItsHost) {
    // 1 falls in the gap between the known numbers, and 4 and -1 lie just outside them.
    const std::pair<int64_t, std::optional<std::string>> cases[] = {
        {0, "orvane-widget://addGoal"},
        {1, std::nullopt},
        {2, "orvane-widget://grantAccessToData"},
        {3, "orvane-widget://showReport"},
        {4, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [type, url] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(WidgetLinks::urlForType(type), url);
    }
}

TEST(WidgetLinksTest, TheQueryIsReplacedByTheOneItem) {
    struct Case {
        const char* url;
        std::optional<std::string> value;
        // The same URL and value go through both methods, so the two links may differ only in the
        // item's name.
        std::optional<std::string> profileLink;
        std::optional<std::string> goalLink;
    };
    // The rows cover a missing value, characters that need encoding, an old query that must
    // vanish, a fragment that must stay, and a text that is no URL, which gives none only when
    // there is a value to add.
    const Case cases[] = {
        {"orvane-widget://showReport", std::nullopt, "orvane-widget://showReport",
         "orvane-widget://showReport"},
        {"orvane-widget://showReport", "G1", "orvane-widget://showReport?profileId=G1",
         "orvane-widget://showReport?goalId=G1"},
        {"orvane-widget://addGoal", "a b&c", "orvane-widget://addGoal?profileId=a%20b%26c",
         "orvane-widget://addGoal?goalId=a%20b%26c"},
        {"orvane-widget://addGoal?profileId=old&x=1", "P=2#",
         "orvane-widget://addGoal?profileId=P%3D2%23", "orvane-widget://addGoal?goalId=P%3D2%23"},
        {"orvane-widget://addGoal?x=1#frag", "", "orvane-widget://addGoal?profileId=#frag",
         "orvane-widget://addGoal?goalId=#frag"},
        {"not a link", "P", std::nullopt, std::nullopt},
        {"not a link", std::nullopt, "not a link", "not a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.value.value_or("(none)"));
        EXPECT_EQ(WidgetLinks::withProfileId(c.url, c.value), c.profileLink);
        EXPECT_EQ(WidgetLinks::withGoalId(c.url, c.value), c.goalLink);
    }
    // The value reads back exactly.
    auto link = WidgetLinks::withGoalId("orvane-widget://showReport", "a b&c=d+e");
    // Stops here when there is no link, because the next line dereferences it.
    ASSERT_TRUE(link);
    auto items = fnd::URLComponents::componentsWithString(*link)->queryItems();
    // Tests that there is a list before asking its size; exactly one item means that the "&" and
    // "=" in the value did not split it.
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ((*items)[0].value, "a b&c=d+e");
}

TEST(WidgetLinksTest, ViewsLinkTheirActions) {
    EXPECT_EQ(WidgetLinks::linkForGoal("G 1"), "orvane-widget://showReport?goalId=G%201");
    EXPECT_EQ(WidgetLinks::linkForInfoType(InfoType::noGoals, "P1"),
              "orvane-widget://addGoal?profileId=P1");
    EXPECT_EQ(WidgetLinks::linkForInfoType(InfoType::grantAccess, "P1"),
              "orvane-widget://grantAccessToData?profileId=P1");
    // A missing profile leaves out the query but does not suppress the link.
    EXPECT_EQ(WidgetLinks::linkForInfoType(InfoType::grantAccess, std::nullopt),
              "orvane-widget://grantAccessToData");
    // Choosing a goal has no link, even with a profile at hand.
    EXPECT_EQ(WidgetLinks::linkForInfoType(InfoType::selectGoal, "P1"), std::nullopt);
}

}  // namespace
}  // namespace orv::widgets
