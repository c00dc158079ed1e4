/*
 * Checks the title bar through a real load of its layout: the parts found in it, the colours a
 * theme gives them and the route from a press to the handler. Each test builds its own bar with
 * makeTitle, so no state passes from one to the next.
 */
#include "extensions/today/views/TitleView.h"

#include <gtest/gtest.h>

#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/WidgetFonts.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv::today {
namespace {

class TitleViewTest : public testing::TodayViewsTest {
protected:
    // Calls awakeFromNib by hand, because that call loads the layout; until then the part
    // accessors have nothing to return.
    static std::shared_ptr<TitleView> makeTitle() {
        auto title = ui::create<TitleView>(fnd::Rect(0, 0, 359, 44));
        title->awakeFromNib();
        return title;
    }
};

TEST_F(TitleViewTest, LoadsItsLayoutFillingAndFollowingItsBounds) {
    auto title = makeTitle();
    // Asserted rather than expected, since front() on an empty list would be undefined.
    ASSERT_EQ(title->subviews().size(), 1u);
    const auto& content = title->subviews().front();
    EXPECT_EQ(content->frame(), fnd::Rect(0, 0, 359, 44));
    EXPECT_EQ(content->autoresizingMask(), ui::AutoresizingMask(63));
    ASSERT_TRUE(title->titleLabel());
    ASSERT_TRUE(title->arcView());
    ASSERT_TRUE(title->imageView());
    ASSERT_TRUE(title->lineView());
    ASSERT_TRUE(title->backButton());
    ASSERT_TRUE(title->titleLeftConstraint());
    EXPECT_EQ(title->titleLabel()->font(), WidgetFonts::balanceCellFont());
    EXPECT_EQ(title->defaultImageSize(), title->imageSizeConstraint()->constant());
    // The back picture follows the tint.
    const auto back = title->backButton()->imageForState(ui::ControlStates::Normal);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);

    // Both sides change, 359 to 500 and 44 to 50, so content that followed only one of them would
    // fail.
    title->setFrame(fnd::Rect(0, 0, 500, 50));
    title->layoutIfNeeded();
    EXPECT_EQ(content->frame(), fnd::Rect(0, 0, 500, 50));
}

TEST_F(TitleViewTest, ThemeColoursTheTitleBackButtonAndLine) {
    auto title = makeTitle();
    title->setTheme(6);
    EXPECT_EQ(title->theme(), 6);
    EXPECT_EQ(title->titleLabel()->textColor(), testing::rgb255(245, 105, 145));
    EXPECT_EQ(title->backButton()->tintColor(), testing::rgb255(245, 105, 145));
    EXPECT_EQ(title->lineView()->backgroundColor(), testing::rgb255(245, 105, 145, 0.5));
    // A second theme on the same bar shows that setTheme replaces earlier colours.
    title->setTheme(3);
    EXPECT_EQ(title->lineView()->backgroundColor(), testing::rgb255(100, 100, 100));
}

// Calling an empty std::function throws, so the first press passes only if the handler is tested
// before the call.
TEST_F(TitleViewTest, TheBackButtonCallsTheHandlerWhenSet) {
    auto title = makeTitle();
    // No handler: nothing happens.
    title->backButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    int backs = 0;
    title->setBackHandler([&backs] { ++backs; });
    title->backButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace orv::today
