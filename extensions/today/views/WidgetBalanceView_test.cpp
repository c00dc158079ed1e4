/*
 * Runs the quick-add panel inside a window and checks its sizes, its account grid, and the path
 * from a chosen category through account and amount to the save handler. A test writes the
 * accounts file when it needs accounts, builds the panel, then calls setCategory or loadData. The
 * file has to be written before that call, because a panel reads the accounts once and keeps them.
 * Tests that tap lay out the window and run the loop until idle first, and after an animated step
 * they advance time past the animation's end.
 */
#include "extensions/today/views/WidgetBalanceView.h"

#include <gtest/gtest.h>

#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/views/AmountTitleView.h"
#include "extensions/today/views/Keyboard.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::today {
namespace {

// Fixture that supplies accounts with predictable keys, a loaded panel in a key window, and a
// category with a limit of 100. Table-driven tests build a new panel for each case, so neither
// loaded accounts nor a chosen account carries over.
class WidgetBalanceViewTest : public testing::TodayViewsTest {
protected:
    // Accounts "a0", "a1", … with one card at `cardAt` (none when negative).
    void writeAccounts(size_t count, int64_t cardAt = -1) {
        std::vector<TodayAccountEntry> accounts;
        for (size_t i = 0; i < count; ++i) {
            TodayAccountEntry account;
            account.name = "Account " + std::to_string(i);
            account.image = "201";
            account.primaryKey = "a" + std::to_string(i);
            account.currencySymbol = "$";
            account.currencyDecimalPlaces = 2;
            // Sets type 1 on the account at cardAt and 0 on the others. The default of -1 matches
            // no index, so the file then holds no card.
            account.balanceType = int64_t(i) == cardAt ? 1 : 0;
            accounts.push_back(account);
        }
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // here because the helper returns void.
        ASSERT_TRUE(TodayFiles::writeArray(
            encodeTodayEntries(accounts),
            TodayWidgetAddLogic::applicationGroupContainerURL() / TodayContract::kBalanceFile));
    }
    // awakeFromNib has to come before setCompactMode, since it loads the layout with the
    // constraints and grid that the mode then adjusts. The height passed to setCompactMode is the
    // panel's own, so the bar and keyboard are sized for the frame in use.
    std::shared_ptr<WidgetBalanceView> makePanel(double width, double height, bool compact) {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, width, 720));
        window->makeKeyAndVisible();
        auto panel = ui::create<WidgetBalanceView>(fnd::Rect(0, 0, width, height));
        panel->awakeFromNib();
        window->addSubview(panel);
        panel->layoutIfNeeded();
        panel->setCompactMode(compact, height);
        return panel;
    }
    static std::shared_ptr<TodayCategory> category(std::optional<std::string> account,
                                                   double fact = 0) {
        return TodayCategory::categoryWithPrimaryKey("c1", "Food", "101", std::move(account),
                                                     100, fact);
    }
    static std::vector<std::string> keys(
        const std::vector<std::shared_ptr<TodayBalance>>& accounts) {
        std::vector<std::string> names;
        for (const auto& account : accounts) {
            names.push_back(account->primaryKey);
        }
        return names;
    }
    // Held by the fixture because makePanel returns only the panel, while taps need the window to
    // stay alive. Each further makePanel call replaces it.
    std::shared_ptr<ui::Window> window;
};

// 340 × 220: expanded min(235, 220 − 44) = 176 is raised to 177; compact, with a bar of
// 220 / 3 rounded = 73, min(235, 147) + 1 = 148. Below 320 points the limit is 0.75 of the width.
TEST_F(WidgetBalanceViewTest, KeyboardHeightFollowsWidthBarAndMode) {
    struct Case {
        double width;
        double height;
        bool compact;
        double maxHeight;
        double title;
        double keyboard;
    };
    // Traced for the last two rows: 300 × 0.75 = 225, which is less than 616 − 44 = 572, so the
    // width decides. In compact mode 110 / 3 rounds to 37, and min(225, 73) + 1 = 74, so the
    // height decides.
    const Case cases[] = {
        {340, 220, false, 235, 44, 177},
        {340, 220, true, 235, 73, 148},
        {300, 616, false, 225, 44, 225},
        {300, 110, true, 225, 37, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.compact ? " compact" : " expanded"));
        auto panel = makePanel(c.width, c.height, c.compact);
        EXPECT_EQ(panel->keyboardMaxHeight(), c.maxHeight);
        EXPECT_EQ(panel->titleHeightConstraint()->constant(), c.title);
        EXPECT_EQ(panel->keyboardHeight(c.height), c.keyboard);
        EXPECT_EQ(panel->keyboardHeightConstraint()->constant(), c.keyboard);
        auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(
            panel->collectionView()->collectionViewLayout());
        // Two columns share the width left after 20 points are taken off: 340 gives items 160 wide
        // and 300 gives 140, in both modes.
        EXPECT_EQ(layout->itemSize(), fnd::Size((c.width - 10 - 10) / 2, c.compact ? 25 : 32));
        EXPECT_EQ(layout->minimumInteritemSpacing(), c.compact ? 0 : 10);
    }
}

// Expanded: d rows of two, the last place left to the more cell when 2d is below the number
// of accounts; a grid lower than one row shows no account, only the more cell. Compact: 2 or 4.
TEST_F(WidgetBalanceViewTest, ShownAccountsFollowTheGridsHeight) {
    struct Case {
        double height;
        bool compact;
        size_t accounts;
        size_t shown;
        bool more;
    };
    // Four rows make 8 places. Nine accounts therefore show 7 and leave the eighth place to the
    // more cell, while 8 accounts fill the grid exactly and need none. The compact rows expect no
    // more cell even though 9 accounts don't fit.
    const Case cases[] = {
        {220, false, 3, 3, false},  // 171 high: 4 rows
        {220, false, 9, 7, true},
        {220, false, 8, 8, false},
        {80, false, 3, 0, true},  // 31 high: no row
        {80, false, 0, 0, false},
        {110, true, 9, 4, false},
        {70, true, 9, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + std::to_string(c.accounts));
        writeAccounts(c.accounts);
        auto panel = makePanel(340, c.height, c.compact);
        panel->loadData();
        EXPECT_EQ(panel->shownArray().size(), c.shown);
        EXPECT_EQ(panel->needShowMore(), c.more);
        // The more cell counts as an item of its own: 7 accounts give 8 items, and a grid with no
        // room for a row still gives 1.
        EXPECT_EQ(panel->collectionView()->numberOfItemsInSection(0),
                  int64_t(c.shown) + (c.more ? 1 : 0));
    }
}

TEST_F(WidgetBalanceViewTest, ASingleAccountGoesStraightToAmountEntryWithoutAnimation) {
    writeAccounts(1);
    auto panel = makePanel(340, 220, false);
    // Cleared after the panel is built, so that only animations started by setCategory are
    // counted.
    ui::AnimationLog::shared().clear();
    panel->setCategory(category(std::nullopt));
    ASSERT_TRUE(panel->balance());
    EXPECT_EQ(panel->balance()->primaryKey, "a0");
    EXPECT_EQ(ui::AnimationLog::shared().size(), 0u);
    EXPECT_FALSE(panel->keyboard()->isHidden());
    EXPECT_TRUE(panel->collectionView()->isHidden());
    auto bar = panel->categoryView();
    EXPECT_EQ(bar->amountLabel()->text(), "0");
    EXPECT_FALSE(bar->amountLabel()->isHidden());
    EXPECT_TRUE(bar->titleLabel()->isHidden());
    EXPECT_FALSE(bar->hiddenBalanceButton()->isHidden());
    // Zero is the slid-in position; before that, the keyboard waits just below the panel.
    EXPECT_EQ(panel->keyboardBottomConstraint()->constant(), 0);
}

TEST_F(WidgetBalanceViewTest, AccountChoiceShowsTheGridUnderTheCategorysTitle) {
    writeAccounts(3);
    auto panel = makePanel(340, 220, false);
    // A fact of 120 against the limit of 100 set by the fixture puts the category over budget,
    // which the last check relies on.
    panel->setCategory(category(std::nullopt, 120));
    EXPECT_FALSE(panel->balance());
    auto bar = panel->categoryView();
    EXPECT_EQ(bar->titleLabel()->text(), "Food");
    EXPECT_FALSE(bar->titleLabel()->isHidden());
    EXPECT_TRUE(bar->amountLabel()->isHidden());
    EXPECT_TRUE(bar->balanceImageView()->isHidden());
    EXPECT_TRUE(bar->hiddenBalanceButton()->isHidden());
    EXPECT_TRUE(panel->keyboard()->isHidden());
    EXPECT_FALSE(panel->collectionView()->isHidden());
    // Over budget: the bar's category picture takes the negative value colour.
    EXPECT_EQ(bar->categoryImageView()->tintColor(), WidgetColors::negativeValueColor());
}

// The default account beyond the shown ones moves into the last shown place and is chosen; with
// no place shown (a grid lower than one row) it is chosen where it is.
TEST_F(WidgetBalanceViewTest, TheDefaultAccountIsBroughtIntoTheShownPlaces) {
    struct Case {
        double height;
        std::vector<std::string> order;
    };
    // At 220 there are 7 shown places, so a8 lands at index 6 and pushes a6 and a7 back by one. At
    // 110 a single row fits, the more cell takes one of its two places, and a8 goes to index 0. At
    // 80 nothing is shown and the order stays.
    const Case cases[] = {
        {220, {"a0", "a1", "a2", "a3", "a4", "a5", "a8", "a6", "a7"}},
        {110, {"a8", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"}},
        {80, {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        writeAccounts(9);
        auto panel = makePanel(340, c.height, false);
        ui::AnimationLog::shared().clear();
        panel->setCategory(category(std::string("a8")));
        ASSERT_TRUE(panel->balance());
        EXPECT_EQ(panel->balance()->primaryKey, "a8");
        // Compares the whole account list, not just the shown part, so a lost or doubled account
        // would fail too.
        EXPECT_EQ(keys(panel->balanceArray()), c.order);
        EXPECT_FALSE(panel->keyboard()->isHidden());
        EXPECT_EQ(ui::AnimationLog::shared().size(), 0u);
    }
}

TEST_F(WidgetBalanceViewTest, ChoosingReChoosingAndSavingTheAmount) {
    writeAccounts(3);
    auto panel = makePanel(340, 220, false);
    std::vector<std::pair<std::string, double>> saved;
    panel->setSaveHandler([&saved](const std::shared_ptr<TodayBalance>& account, double amount) {
        // A missing account is recorded as an empty key, so it fails the comparison below instead
        // of crashing the handler.
        saved.emplace_back(account ? account->primaryKey : "", amount);
    });
    int backs = 0;
    panel->setBackHandler([&backs] { ++backs; });
    panel->setCategory(category(std::nullopt));
    window->layoutIfNeeded();
    // The grid's cells must exist before they can be tapped by identifier.
    ui::testing::runUntilIdle();

    ui::AnimationLog::shared().clear();
    ASSERT_TRUE(ui::testing::tap("today.account.1"));
    ASSERT_EQ(panel->balance()->primaryKey, "a1");
    ASSERT_GE(ui::AnimationLog::shared().size(), 1u);
    EXPECT_EQ(ui::AnimationLog::shared().last().duration, 0.25);
    // 0.3 seconds is past the 0.25 second animation, so the checks below see the state it ends in.
    ui::testing::advance(0.3);
    EXPECT_TRUE(panel->collectionView()->isHidden());
    // The grid is hidden but at full alpha, so it can be seen again once it is unhidden.
    EXPECT_EQ(panel->collectionView()->alpha(), 1);
    EXPECT_TRUE(panel->categoryView()->titleLabel()->isHidden());

    // The account picture brings the grid back; the amount shows as a currency amount.
    ASSERT_TRUE(ui::testing::tap("today.bar.account"));
    ui::testing::advance(0.3);
    EXPECT_FALSE(panel->collectionView()->isHidden());
    EXPECT_TRUE(panel->keyboard()->isHidden());
    EXPECT_EQ(panel->keyboard()->currencySymbol(), std::optional<std::string>("$"));
    ASSERT_TRUE(ui::testing::tap("today.account.2"));
    ui::testing::advance(0.3);
    EXPECT_EQ(panel->balance()->primaryKey, "a2");
    EXPECT_FALSE(panel->keyboard()->isHidden());

    // The keys spell 12.5, and the done key hands the amount to the save handler.
    for (const char* key : {"today.key.1", "today.key.2", "today.key.sep", "today.key.5",
                            "today.key.done"}) {
        ASSERT_TRUE(ui::testing::tap(key)) << key;
    }
    // Exactly one save shows that choosing a1 and then a2 saved nothing by itself. The saved
    // account is a2, the later choice.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first, "a2");
    EXPECT_DOUBLE_EQ(saved[0].second, 12.5);
    ASSERT_TRUE(ui::testing::tap("today.back"));
    EXPECT_EQ(backs, 1);
}

// Twelve accounts exceed the 8 places at this height, so the more cell appears. Tapping it calls
// the add handler once and leaves the panel without a chosen account.
TEST_F(WidgetBalanceViewTest, TheMoreCellCallsTheAddHandler) {
    writeAccounts(12);
    auto panel = makePanel(340, 220, false);
    int adds = 0;
    panel->setAddHandler([&adds] { ++adds; });
    panel->setCategory(category(std::nullopt));
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tap("today.account.more"));
    EXPECT_EQ(adds, 1);
    EXPECT_FALSE(panel->balance());
}

}  // namespace
}  // namespace orv::today
