/*
 * Checks the account row's rectangles, status icon, colours, taps and late statuses on a 375 by 50
 * row made from its registered layout. The fixture supplies accounts, bank links and a list of
 * pending status answers, so a test decides when a status arrives. Rectangles and colours are
 * computed when asked for, but the positions of the button, badge and indicator are set during
 * layout, so tests that look at those call layoutIfNeeded() first. Loading and hidden-status flags
 * are set before setBalance(), because that call decides the indicator.
 */
#include "app/features/accounts/views/BalanceCell.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/features/accounts/views/BalanceView.h"
#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/kit/uikit/cells/OVBalanceCellViewModel.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// The expected numbers below follow from this size: another width shifts the status side, another
// height the centred y values.
constexpr double kWidth = 375;
constexpr double kHeight = 50;

class BalanceCellTest : public testing::AccountsViewsTest {
protected:
    BalanceCellTest() { useAccountsDrawingColors(); }

    std::shared_ptr<BalanceCell> makeRow() {
        auto row = ui::Layouts::firstOfClass<BalanceCell>(BalanceCell::kClassName);
        EXPECT_TRUE(row);
        // The three frames are set by hand because the row's width comes from the drawing view and
        // its height from the content view.
        row->setFrame({0, 0, kWidth, kHeight});
        row->contentView()->setFrame(row->bounds());
        row->balanceView()->setFrame(row->contentView()->bounds());
        return row;
    }
};

void expectRect(const fnd::Rect& actual, const fnd::Rect& expected) {
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

TEST_F(BalanceCellTest, GeometryAndStatusIconFollowTheRowState) {
    // None leaves the account without a bank link; Idle links one that can neither update nor
    // offer the button, which differs from None because a link suppresses the status bits.
    enum class Link { None, CanUpdate, ShowsButton, Idle };
    struct Case {
        const char* name;
        bool rightToLeft;
        bool hideStatus;
        uint32_t status;
        bool error;
        bool loading;
        bool editing;
        Link link;
        std::optional<std::string> icon;
        fnd::Rect statusRect;
        fnd::Rect titleRect;
        // Listed apart from the icon, because the two can disagree: an error during loading shows
        // the button without an icon, and a picker can have an icon name but a hidden button.
        bool buttonHidden;
    };
    // x is 375 - 20 - 16 = 339; the account icon starts at (50 - 28) / 2 = 11, so y is 11 + (28 -
    // 20) / 2 = 15.
    const fnd::Rect status{339, 15, 20, 20};
    // A zero side keeps the margin: x is 375 - 0 - 16 = 359 and y is 11 + 28 / 2 = 25.
    const fnd::Rect hidden{359, 25, 0, 0};
    // Titles start at 54 and are 280 wide with a status icon, 305 without. A picker that has an
    // icon name gets 359 - 54 - 5 = 300, and loading takes an indicator 20 wide off 305, leaving
    // 285. Right to left, x becomes 375 - 54 - 280 = 41 or 375 - 54 - 305 = 16.
    const Case cases[] = {
        {"statement updates",
         false,
         false,
         1,
         false,
         false,
         false,
         Link::None,
         "ofxInfoTemplate",
         status,
         {54, 5, 280, 21},
         false},
        {"balance differs",
         false,
         false,
         2,
         false,
         false,
         false,
         Link::None,
         "ofxWarningTemplate",
         status,
         {54, 5, 280, 21},
         false},
        {"bit 8 warns too",
         false,
         false,
         8 | 1,
         false,
         false,
         false,
         Link::None,
         "ofxWarningTemplate",
         status,
         {54, 5, 280, 21},
         false},
        {"nothing to say",
         false,
         false,
         0,
         false,
         false,
         false,
         Link::None,
         std::nullopt,
         status,
         {54, 5, 305, 21},
         true},
        {"an error warns whatever the status",
         false,
         false,
         0,
         true,
         false,
         false,
         Link::None,
         "ofxWarningTemplate",
         status,
         {54, 5, 280, 21},
         false},
        {"loading hides the icon, an error keeps the button",
         false,
         false,
         2,
         true,
         true,
         false,
         Link::Idle,
         std::nullopt,
         status,
         {54, 5, 285, 21},
         false},
        {"editing shows no statement status",
         false,
         false,
         2,
         false,
         false,
         true,
         Link::None,
         std::nullopt,
         status,
         {54, 5, 305, 21},
         true},
        {"a link that can update",
         false,
         false,
         0,
         false,
         false,
         false,
         Link::CanUpdate,
         "update",
         status,
         {54, 5, 280, 21},
         false},
        {"a link offering the button",
         false,
         false,
         0,
         false,
         false,
         false,
         Link::ShowsButton,
         "update",
         status,
         {54, 5, 280, 21},
         false},
        {"a linked account shows no statement status",
         false,
         false,
         2,
         false,
         false,
         false,
         Link::Idle,
         std::nullopt,
         status,
         {54, 5, 305, 21},
         true},
        {"picker with a status",
         false,
         true,
         1,
         false,
         false,
         false,
         Link::None,
         "ofxInfoTemplate",
         hidden,
         {54, 5, 300, 21},
         true},
        {"picker without a status",
         false,
         true,
         0,
         false,
         false,
         false,
         Link::None,
         std::nullopt,
         hidden,
         {54, 5, 305, 21},
         true},
        {"right to left",
         true,
         false,
         1,
         false,
         false,
         false,
         Link::None,
         "ofxInfoTemplate",
         {16, 15, 20, 20},
         {41, 5, 280, 21},
         false},
        {"right to left, picker",
         true,
         true,
         0,
         false,
         false,
         false,
         Link::None,
         std::nullopt,
         {16, 25, 0, 0},
         {16, 5, 305, 21},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = ui::Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        auto cash = account("Wallet", Balance::kCashFlow, 12.5, c.status);
        if (c.link != Link::None) {
            auto bank = bind(cash);
            bank->canUpdate = c.link == Link::CanUpdate;
            bank->showUpdateButton = c.link == Link::ShowsButton;
        }
        cash->setOnlineBankingIsLoading(c.loading);
        auto row = makeRow();
        row->setHideStatus(c.hideStatus);
        row->setEditing(c.editing, false);
        if (c.error) {
            row->setOnlineBankingError(fnd::Error("OB", 3));
        }
        row->setBalance(cash);
        row->layoutIfNeeded();

        EXPECT_EQ(row->statusImageName(), c.icon);
        EXPECT_EQ(row->canOpenStatus(), c.icon.has_value());
        expectRect(row->statusImageRect(), c.statusRect);
        expectRect(row->balanceTitleRect(), c.titleRect);
        auto amount = c.titleRect;
        // 11 + 28 - 21 + 6 = 24, the same with or without a status icon and in both directions.
        amount.origin.y = 24;
        expectRect(row->balanceAmountRect(), amount);
        expectRect(row->balanceImageRect(), {c.rightToLeft ? kWidth - 18 - 28 : 18.0, 11, 28, 28});
        auto button = row->statusImageButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isHidden(), c.buttonHidden);
        // 15 more on each side: (339, 15, 20, 20) gives (324, 0, 50, 50), and the empty (359, 25)
        // gives a frame 30 by 30 at (344, 10).
        expectRect(button->frame(), {c.statusRect.origin.x - 15, c.statusRect.origin.y - 15,
                                     c.statusRect.size.width + 30, c.statusRect.size.height + 30});
    }
}

TEST_F(BalanceCellTest, StatusIconColourAndPopoverAnchor) {
    // Status 2 is a warning bit on an account without a link, the one case where the anchor keeps
    // its y of 15.
    auto cash = account("Wallet", Balance::kCashFlow, 0, 2);
    auto row = makeRow();
    row->setBalance(cash);
    auto tint = *UIColorOrvane::tintColor();
    EXPECT_EQ(row->statusImageColor(), tint);
    // An unlinked warning points one point left only.
    expectRect(row->statusImageRectForPopover(), {338, 15, 20, 20});

    auto info = account("Savings", Balance::kCashFlow, 0, 1);
    row->setBalance(info);
    expectRect(row->statusImageRectForPopover(), {338, 14, 20, 20});

    // The same bit 2 as the first account, but with a link: it no longer counts as an unlinked
    // warning, and the anchor moves up to 14.
    auto linked = account("Checking", Balance::kCashFlow, 0, 2);
    auto bank = bind(linked);
    bank->showUpdateButton = true;
    row->setBalance(linked);
    expectRect(row->statusImageRectForPopover(), {338, 14, 20, 20});
    // Offered but not able to update yet: the button is dimmed.
    EXPECT_EQ(row->statusImageColor(), tint.colorWithAlphaComponent(0.5));
    // The row is not told of the change; the colour is worked out from the link at each call.
    bank->canUpdate = true;
    EXPECT_EQ(row->statusImageColor(), tint);
}

// Liabilities are always in the negative colour; assets in the positive one unless overdrawn
// (a balance below zero, "($10)").
TEST_F(BalanceCellTest, LiabilitiesAndOverdrawnAssetsAreNegativeColoured) {
    struct Case {
        int32_t kind;
        double sum;
        bool negativeColour;
    };
    // Both signs are tried for a credit card to show that its sign is ignored; a cash sum of
    // exactly 0 still counts as positive.
    const Case cases[] = {
        {Balance::kCashFlow, 10, false},   {Balance::kCashFlow, 0, false},
        {Balance::kCashFlow, -10, true},   {Balance::kOtherAsset, -5, true},
        {Balance::kOtherAsset, 5, false},  {Balance::kCreditCard, 10, true},
        {Balance::kCreditCard, -10, true}, {Balance::kOtherLiability, 250, true},
    };
    auto row = makeRow();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.sum));
        row->setBalance(account("A", c.kind, c.sum));
        EXPECT_EQ(row->balanceAmountAttributes().foregroundColor,
                  (c.negativeColour ? UIColorOrvane::negativeValueColor()
                                    : UIColorOrvane::positiveValueColor())
                      .rgba());
    }
}

TEST_F(BalanceCellTest, ALateStatusAppliesOnlyWhileTheRowShowsThatAccount) {
    // Both accounts stay alive through the test, so the late status is turned away by the
    // comparison with the row's account, not by an expired pointer.
    auto first = account("First", Balance::kCashFlow, 0, 1);
    auto second = account("Second", Balance::kCashFlow, 0, 0);
    auto row = makeRow();
    row->setBalance(first);
    ASSERT_TRUE(logic);
    ASSERT_EQ(logic->pending.size(), 1u);
    // The row is reused for another account before the first one's status arrives.
    row->setBalance(second);
    logic->answer(2);
    // The 0 is what the second account reported when it was set; the first one's 2 was dropped.
    EXPECT_EQ(row->status(), 0u);
    EXPECT_EQ(row->statusImageName(), std::nullopt);
    // The account's own status arrives.
    logic->answer(16 | 2);
    // 16 | 2 = 18 is stored whole; masked with 2 | 8 it leaves 2, hence the warning icon.
    EXPECT_EQ(row->status(), 18u);
    EXPECT_EQ(row->statusImageName(), "ofxWarningTemplate");
}

TEST_F(BalanceCellTest, StatusTapsReachTheHandlerWithTheAccount) {
    auto cash = account("Wallet", Balance::kCashFlow, 0, 1);
    auto row = makeRow();
    row->setBalance(cash);
    std::vector<std::string> taps;
    row->setStatusHanler([&taps](const std::shared_ptr<Balance>& tapped) {
        taps.push_back(tapped ? tapped->name() : "none");
    });
    row->layoutIfNeeded();
    // One tap goes through the button's action, the other straight to statusImageClick(); both
    // must hand over the row's account.
    row->statusImageButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    row->statusImageClick();
    EXPECT_EQ(taps, (std::vector<std::string>{"Wallet", "Wallet"}));
}

TEST_F(BalanceCellTest, BadgeAndActivityIndicatorArePlacedByTheRow) {
    auto cash = account("Wallet", Balance::kCashFlow, 0, 0);
    auto bank = bind(cash);
    bank->loading = true;
    auto row = makeRow();
    row->setBalance(cash);
    auto indicator = row->activityIndicator();
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    row->showBadge(true, "New");
    row->layoutIfNeeded();
    auto badge = row->badgeView();
    ASSERT_TRUE(badge);
    EXPECT_DOUBLE_EQ(badge->frame().origin.x, kWidth - badge->width() - 5);
    // Half the height, 25, plus 1.5, the offset on screens with a scale above 1.
    EXPECT_DOUBLE_EQ(badge->frame().origin.y, 26.5);
    // The centre of the status rectangle, 339 + 10, though no icon is shown there.
    EXPECT_DOUBLE_EQ(indicator->center().x, 349);
    EXPECT_DOUBLE_EQ(indicator->center().y, 25);
    // The title gives way to the indicator and the badge.
    EXPECT_DOUBLE_EQ(row->balanceTitleRect().size.width,
                     305 - indicator->frame().size.width - badge->width());

    // A direct switch: it stops the indicator although the bank link still reports loading.
    row->onlineBankingIsLoading(false);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
    // The picker never shows activity.
    row->setHideStatus(true);
    // Setting the account again makes the row decide the indicator with the new flag; the link is
    // still loading, so it is the flag that keeps the indicator hidden.
    row->setBalance(cash);
    EXPECT_TRUE(indicator->isHidden());
}

TEST_F(BalanceCellTest, TheReorderControlTakesTheThemeTintWhenEditingStarts) {
    auto row = makeRow();
    const cg::Color first = UIColorOrvane::tintColor().value();
    EXPECT_TRUE(row->showsReorderControl());
    ASSERT_TRUE(row->reorderControlTintColor());
    EXPECT_EQ(*row->reorderControlTintColor(), first);

    const cg::Color second(0.7, 0.1, 0.5, 1);
    // Changed in the theme directly, without applyTheme() on the row, so only the start of editing
    // can pick it up.
    theme().current().namedColors["tintColor"] = second;
    row->setEditing(true, false);
    ASSERT_TRUE(row->reorderControlTintColor());
    EXPECT_EQ(*row->reorderControlTintColor(), second) << "editing starts with the current tint";
    EXPECT_EQ(row->reorderControlImage(), cg::Image::imageNamed("reorder"));
}

TEST_F(BalanceCellTest, ANilAccountLeavesTheRowBlank) {
    auto row = makeRow();
    row->configureForViewModel(OVBalanceCellViewModel(account("Wallet", Balance::kCashFlow, 5, 1)));
    ASSERT_TRUE(row->balance());
    EXPECT_EQ(row->balance()->name(), "Wallet");
    row->setBalance(nullptr);
    EXPECT_EQ(row->balance(), nullptr);
    // The drawing view must be handed the null account too, which setBalance() does before its
    // early return.
    EXPECT_EQ(row->balanceView()->balance(), nullptr);
    EXPECT_EQ(row->balanceTitle(), std::nullopt);
    EXPECT_EQ(row->statusImage(), nullptr);
}

}  // namespace
}  // namespace orv
