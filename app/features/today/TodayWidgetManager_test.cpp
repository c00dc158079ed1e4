#include "app/features/today/TodayWidgetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv {
namespace {

TEST(TodayWidgetRules, DaysAheadFollowTheRemindersLeadSetting) {
    struct Case {
        bool on;
        int64_t lead;
        int64_t days;
    };
    const Case cases[] = {{true, 0, 7}, {true, 1, 5}, {true, 2, 3}, {true, 3, 1},
                          {true, 4, 0}, {true, -1, 0}, {true, 9, 0}, {false, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TodayWidgetManager::notificationDaysCount(c.on, c.lead), c.days)
            << c.on << " " << c.lead;
    }
}

TEST(TodayWidgetRules, ThemeIndexIsTheNameWithoutEveryThemePrefixReadAsAnInteger) {
    const std::pair<const char*, int64_t> cases[] = {
        {"theme_0", 0},  {"theme_7", 7},   {"theme_12", 12}, {"theme_theme_3", 3},
        {"theme_", 0},   {"dark", 0},      {"", 0},          {"theme_4x", 4},
        {"theme_-2", -2}, {"3theme_1", 31}, {"theme_99999999999999999999", 0}};
    for (const auto& [name, index] : cases) {
        EXPECT_EQ(TodayWidgetManager::themeIndex(name), index) << name;
    }
}

// Six cash accounts and three cards: the first five cash, the first two cards, then the rest.
TEST(TodayWidgetRules, AccountsComeFiveCashTwoCardsThenTheRest) {
    const std::vector<std::string> cash = {"c1", "c2", "c3", "c4", "c5", "c6"};
    const std::vector<std::string> cards = {"k1", "k2", "k3"};
    EXPECT_EQ(TodayWidgetManager::widgetAccountOrder(cash, cards),
              (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "k1", "k2", "c6", "k3"}));
    EXPECT_EQ(TodayWidgetManager::widgetAccountOrder<std::string>({"c1"}, {}),
              (std::vector<std::string>{"c1"}));
    EXPECT_EQ(TodayWidgetManager::widgetAccountOrder<std::string>({}, {"k1", "k2", "k3"}),
              (std::vector<std::string>{"k1", "k2", "k3"}));
}

TEST(TodayWidgetRules, OnlyPictureFileNamesOfTwentyTwoCharactersOrMoreAreCopied) {
    EXPECT_FALSE(TodayWidgetManager::isCustomPictureFileName(std::string(17, 'a') + ".png"));
    EXPECT_TRUE(TodayWidgetManager::isCustomPictureFileName(std::string(18, 'a') + ".png"));
    EXPECT_FALSE(TodayWidgetManager::isCustomPictureFileName(".png"));
}

TEST(TodayWidgetRules, AmountsBeyondTheCalculatorOrNotFiniteAreRefused) {
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e12 + 1, -1e13};
    for (double amount : refused) {
        EXPECT_TRUE(TodayWidgetManager::amountRefusal(amount)) << amount;
    }
    for (double amount : {-12.5, 25.0, 0.0, 1e12, -1e12}) {
        EXPECT_FALSE(TodayWidgetManager::amountRefusal(amount)) << amount;
    }
}

}  // namespace
}  // namespace orv
