/*
 * Pins down the rules of TodayWidgetManager in two groups. The TodayWidgetRules tests call its
 * static functions directly with tables of inputs and need no setup. The TodayWidgetLinks tests
 * run in a sandbox, where a pending link is written to the manager's suite and a recording link
 * matcher stands in for the application's own. A link passes from the suite or the argument to the
 * matcher, whose answer decides the result. The matcher is state held by the manager, so each of
 * these tests installs it first and clears it afterwards.
 */
#include "app/features/today/TodayWidgetManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

TEST(TodayWidgetRules, DaysAheadFollowTheRemindersLeadSetting) {
    struct Case {
        bool on;
        int64_t lead;
        int64_t days;
    };
    // With reminders on, leads 0 to 3 give 7 - 2 * lead days, so lead 2 gives 3. A lead outside
    // that range gives 0, as does any lead once reminders are off.
    const Case cases[] = {{true, 0, 7}, {true, 1, 5}, {true, 2, 3}, {true, 3, 1},
                          {true, 4, 0}, {true, -1, 0}, {true, 9, 0}, {false, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TodayWidgetManager::notificationDaysCount(c.on, c.lead), c.days)
            << c.on << " " << c.lead;
    }
}

TEST(TodayWidgetRules, ThemeIndexIsTheNameWithoutEveryThemePrefixReadAsAnInteger) {
    // The prefix is removed wherever it stands, not just at the start: "3theme_1" becomes "31" and
    // reads as 31. Reading stops at the first character that is no digit, so "4x" gives 4, while
    // text without leading digits and a number too large for 64 bits both give 0.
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
    // The element type is spelled out because a braced list gives the template nothing to deduce
    // it from. With one list empty, the other keeps its own order.
    EXPECT_EQ(TodayWidgetManager::widgetAccountOrder<std::string>({"c1"}, {}),
              (std::vector<std::string>{"c1"}));
    EXPECT_EQ(TodayWidgetManager::widgetAccountOrder<std::string>({}, {"k1", "k2", "k3"}),
              (std::vector<std::string>{"k1", "k2", "k3"}));
}

TEST(TodayWidgetRules, OnlyPictureFileNamesOfTwentyTwoCharactersOrMoreAreCopied) {
    // The length includes the extension: 17 + 4 = 21 characters is one too few, and 18 + 4 = 22 is
    // just enough.
    EXPECT_FALSE(TodayWidgetManager::isCustomPictureFileName(std::string(17, 'a') + ".png"));
    EXPECT_TRUE(TodayWidgetManager::isCustomPictureFileName(std::string(18, 'a') + ".png"));
    EXPECT_FALSE(TodayWidgetManager::isCustomPictureFileName(".png"));
}

TEST(TodayWidgetRules, AmountsBeyondTheCalculatorOrNotFiniteAreRefused) {
    // The limit itself is allowed on both sides of zero. A double still represents 1e12 + 1
    // exactly, so this case really lies beyond the limit.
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

namespace orv {
namespace {

class TodayWidgetLinks : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        suite = TodayWidgetManager::suite();
        ASSERT_TRUE(suite);
        // The matcher captures the fixture, so TearDown must replace it before the fixture is
        // destroyed. It records each resource before judging it, which lets the tests see refused
        // links too.
        TodayWidgetManager::setLinkMatcher([this](const std::string& resource) {
            matched.push_back(resource);
            return resource == "//tw_all_transactions" || resource.starts_with("//tw_new_transaction");
        });
    }
    void TearDown() override {
        TodayWidgetManager::setLinkMatcher({});
        SandboxTest::TearDown();
    }
    // The suite's pending link as another process reads it from the file.
    std::optional<std::string> storedLink() const {
        fnd::UserDefaults other(suite->path());
        return other.stringForKey(TodayContract::kUrlStringKey);
    }
    // Synchronizing writes the link out, so that storedLink(), which opens the same path
    // separately, can see it.
    void storeLink(const std::string& host) {
        suite->setObject(fnd::Value(host), TodayContract::kUrlStringKey);
        ASSERT_TRUE(suite->synchronize());
    }

    std::shared_ptr<fnd::UserDefaults> suite;
    std::vector<std::string> matched;
};

// Without a link the suite's pending one is matched once, with "//" before it, and removed.
TEST_F(TodayWidgetLinks, ThePendingLinkOfTheSuiteIsOpenedOnce) {
    storeLink("tw_all_transactions");
    EXPECT_TRUE(TodayWidgetManager::openURLString(std::nullopt));
    EXPECT_EQ(matched, std::vector<std::string>{"//tw_all_transactions"});
    EXPECT_EQ(storedLink(), std::nullopt);
    // The first call used up the link, so this one returns false without reaching the matcher, and
    // the count stays at 1.
    EXPECT_FALSE(TodayWidgetManager::openURLString(std::nullopt));
    EXPECT_EQ(matched.size(), 1u);
}

// A link's resource specifier is matched and the pending link is dropped either way; a text
// without a scheme's colon, or a host the shell does not know, opens nothing.
TEST_F(TodayWidgetLinks, ALinkClearsThePendingOneAndIsMatchedByItsResource) {
    struct Case {
        const char* url;
        bool opened;
        std::vector<std::string> matched;
    };
    // The resource is all that follows the colon, slashes included. "any:tw_all_transactions"
    // therefore reaches the matcher without "//" and is refused, while an empty resource never
    // reaches it.
    const Case cases[] = {
        {"orvane-today://tw_new_transaction_CAT-1", true, {"//tw_new_transaction_CAT-1"}},
        {"any:tw_all_transactions", false, {"tw_all_transactions"}},
        {"orvane-today://elsewhere", false, {"//elsewhere"}},
        {"no scheme here", false, {}},
        {"orvane-today:", false, {}},
    };
    for (const auto& c : cases) {
        // This pending link differs from every case's link, so opening it by mistake would show up
        // in the matched list.
        storeLink("tw_edit_transaction");
        matched.clear();
        EXPECT_EQ(TodayWidgetManager::openURL(c.url), c.opened) << c.url;
        EXPECT_EQ(matched, c.matched) << c.url;
        if (!c.matched.empty()) {
            EXPECT_EQ(storedLink(), std::nullopt) << c.url;
        }
    }
    // With no matcher installed, even a link that the fixture's matcher would accept is not
    // opened.
    TodayWidgetManager::setLinkMatcher({});
    EXPECT_FALSE(TodayWidgetManager::openURL("orvane-today://tw_all_transactions"));
}

}  // namespace
}  // namespace orv
