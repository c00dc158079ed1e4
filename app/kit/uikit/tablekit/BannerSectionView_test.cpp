/*
 * Loads the header from its layout and checks its fonts and colours, the part each configuration
 * shows, and how long the action handler lives. The fixture puts the header in a visible window so
 * that taps can be driven through the button, and some steps call the button's handler method
 * directly to separate the stored handler from the button's visibility.
 */
#include "app/kit/uikit/tablekit/BannerSectionView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/tablekit/TableKitProtocols.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class BannerSectionViewTest : public testing::UIKitTest {
protected:
    BannerSectionViewTest() {
        // Must come before the layout is loaded: the header reads the tint while it wakes, and the
        // first test expects exactly this colour on the title and the button.
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        header_ = ui::Layouts::firstOfClass<BannerSectionView>(classNib<BannerSectionView>());
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 100));
        window_->addSubview(header_);
        window_->makeKeyAndVisible();
    }

    std::shared_ptr<BannerSectionView> header_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(BannerSectionViewTest, LoadsThemedWithTheShellsBadge) {
    // An assertion rather than an expectation, since the lines below dereference the header and
    // its parts.
    ASSERT_NE(header_, nullptr);
    ASSERT_TRUE(header_->titleLabel() && header_->badgeLabel() && header_->actionButton());
    EXPECT_EQ(header_->titleLabel()->font(), UIFontOrvane::sectionHeaderFont());
    EXPECT_EQ(header_->badgeLabel()->font(), UIFontOrvane::budgetCurrencyFont());
    EXPECT_EQ(header_->actionButton()->titleLabel()->font(), UIFontOrvane::sectionHeaderFont());
    EXPECT_EQ(header_->titleLabel()->textColor(), cg::Color(0.12, 0.2, 0.35, 1));
    EXPECT_EQ(header_->actionButton()->tintColor(), cg::Color(0.12, 0.2, 0.35, 1));
}

// Each configuration shows its own part and hides the other, whatever
// showed before.
TEST_F(BannerSectionViewTest, EachConfigurationShowsItsPartOnly) {
    struct Case {
        const char* name;
        std::function<void(BannerSectionView&)> configure;
        bool badgeShown;
        bool buttonShown;
    };
    // The order matters, because all cases run on the same header. The action case must hide the
    // badge shown before it, the title case must hide the button, and the last case must bring the
    // badge back.
    const Case cases[] = {
        {"badge", [](BannerSectionView& h) { h.configureWithTitle("Overdue", "3"); }, true, false},
        {"action", [](BannerSectionView& h) { h.configureWithTitle("Overdue", "Show all", [] {}); },
         false, true},
        {"title", [](BannerSectionView& h) { h.configureWithTitle("Overdue"); }, false, false},
        {"badge again", [](BannerSectionView& h) { h.configureWithTitle("Overdue", "4"); }, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure(*header_);
        EXPECT_EQ(header_->titleLabel()->text(), "Overdue");
        EXPECT_EQ(!header_->badgeLabel()->isHidden(), c.badgeShown);
        EXPECT_EQ(!header_->actionButton()->isHidden(), c.buttonShown);
    }
    // The badge's text went from "3" to "4" in the last case; the two cases between them do not
    // write it.
    EXPECT_EQ(header_->badgeLabel()->text(), "4");
}

TEST_F(BannerSectionViewTest, TheHandlerOutlivesATitleOnlyConfigurationUntilReuse) {
    int taps = 0;
    header_->configureWithTitle("Bills", "Pay", [&] { ++taps; });
    EXPECT_EQ(header_->actionButton()->titleForState(ui::ControlStates::Normal), "Pay");
    // Lays the button out before the tap is aimed at it.
    window_->layoutIfNeeded();
    ui::testing::tap(header_->actionButton());
    EXPECT_EQ(taps, 1);

    // Hidden, the button takes no tap, yet the handler stays.
    header_->configureWithTitle("Bills");
    ui::testing::tap(header_->actionButton());
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(header_->actionHandler());
    // The direct call goes past the hidden button, so the count rising from 1 to 2 shows that the
    // title-only configuration kept the handler.
    header_->handleActionButtonTouchUpInside(*header_->actionButton());
    EXPECT_EQ(taps, 2);

    header_->prepareForReuse();
    EXPECT_FALSE(header_->actionHandler());
    // The same call after reuse finds no handler, and the count stays at 2.
    header_->handleActionButtonTouchUpInside(*header_->actionButton());
    EXPECT_EQ(taps, 2);
}

}  // namespace
}  // namespace orv
