/*
 * Builds the title bar in code, has it load its layout, and checks the loaded parts, the theme
 * colours and the way taps reach the handlers. Everything starts from makeBar, since the subviews
 * that the tests reach for exist only after awakeFromNib has run. The tap test keeps three
 * counters through its whole run, so each expected triple includes the taps counted before it.
 */
#include "extensions/today/views/AmountTitleView.h"

#include <gtest/gtest.h>

#include "extensions/today/views/WidgetFonts.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv::today {
namespace {

class AmountTitleViewTest : public testing::TodayViewsTest {
protected:
    static std::shared_ptr<AmountTitleView> makeBar() {
        auto bar = ui::create<AmountTitleView>(fnd::Rect(0, 0, 359, 44));
        bar->awakeFromNib();
        return bar;
    }
};

TEST_F(AmountTitleViewTest, LoadsItsLayoutWithFontsAndATemplateBackPicture) {
    auto bar = makeBar();
    // The loaded layout goes in as one subview that fills the bar, so the bar itself has exactly
    // one child.
    ASSERT_EQ(bar->subviews().size(), 1u);
    EXPECT_EQ(bar->subviews().front()->frame(), fnd::Rect(0, 0, 359, 44));
    EXPECT_EQ(bar->subviews().front()->autoresizingMask(), ui::AutoresizingMask(63));
    for (bool present :
         {bool(bar->lineView()), bool(bar->backButton()), bool(bar->titleLabel()),
          bool(bar->amountLabel()), bool(bar->hiddenBalanceButton()),
          bool(bar->categoryImageView()), bool(bar->balanceImageView()),
          bool(bar->balanceImageSizeConstraint()), bool(bar->titleRightConstraint())}) {
        EXPECT_TRUE(present);
    }
    EXPECT_EQ(bar->titleLabel()->font(), WidgetFonts::balanceCellFont());
    EXPECT_EQ(bar->amountLabel()->font(), WidgetFonts::amountFont());
    // The default size is read from the constraint's constant while loading, so the two agree as
    // long as nobody has resized the picture.
    EXPECT_EQ(bar->defaultImageSize(), bar->categoryImageSizeConstraint()->constant());
    EXPECT_EQ(bar->backButton()->imageForState(ui::ControlStates::Normal)->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
}

TEST_F(AmountTitleViewTest, ThemeColoursLineBackAmountAndTitle) {
    auto bar = makeBar();
    bar->setTheme(2);
    EXPECT_EQ(bar->theme(), 2);
    const cg::Color tint = testing::rgb255(90, 89, 81);
    // The separator takes the same colour as the tint, at half its opacity.
    EXPECT_EQ(bar->lineView()->backgroundColor(), testing::rgb255(90, 89, 81, 0.5));
    EXPECT_EQ(bar->backButton()->tintColor(), tint);
    EXPECT_EQ(bar->amountLabel()->textColor(), tint);
    EXPECT_EQ(bar->titleLabel()->textColor(), tint);
}

// Each tap is reported only while the view it belongs to is shown, and only to a handler set.
TEST_F(AmountTitleViewTest, TapsReachTheirHandlersOnlyWhileTheirViewsShow) {
    auto bar = makeBar();
    int backs = 0;
    int balances = 0;
    int amounts = 0;
    // Two of the taps go through the buttons' control events, so they also check that the layout
    // wired the buttons up. The amount is a label, so its click method is called directly.
    const auto tapAll = [&bar] {
        bar->backButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        bar->hiddenBalanceButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        bar->amountButtonClick();
    };
    // An empty std::function throws when called, so this round passes only if each click method
    // tests its handler first.
    tapAll();  // no handlers yet
    bar->setBackHandler([&backs] { ++backs; });
    bar->setBalanceHandler([&balances] { ++balances; });
    bar->setAmountHandler([&amounts] { ++amounts; });
    tapAll();
    EXPECT_EQ((std::vector<int>{backs, balances, amounts}), (std::vector<int>{1, 1, 1}));

    // The balance tap depends on the account picture being shown, not on the button that receives
    // it. The button stays visible here, yet only the other two counts rise, from 1 to 2.
    bar->balanceImageView()->setHidden(true);
    tapAll();
    EXPECT_EQ((std::vector<int>{backs, balances, amounts}), (std::vector<int>{2, 1, 2}));
    // Now all three views are hidden, so a full round of taps leaves the counts at 2, 1, 2.
    bar->amountLabel()->setHidden(true);
    bar->backButton()->setHidden(true);
    tapAll();
    EXPECT_EQ((std::vector<int>{backs, balances, amounts}), (std::vector<int>{2, 1, 2}));
    // With only the picture back, the balance count alone moves, from 1 to 2.
    bar->balanceImageView()->setHidden(false);
    tapAll();
    EXPECT_EQ((std::vector<int>{backs, balances, amounts}), (std::vector<int>{2, 2, 2}));
}

}  // namespace
}  // namespace orv::today
