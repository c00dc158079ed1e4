/*
 * Checks size, fallback colour and visibility for each style, then what happens to an explicit
 * frame and colour when the style changes.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(ActivityIndicatorViewTest, StylesColoursAndHidingWhenStopped) {
    testing::EnvironmentScope scope;
    struct Case {
        ActivityIndicatorViewStyle style;
        double side;
        cg::Color color;
    };
    const Case cases[] = {
        {ActivityIndicatorViewStyle::WhiteLarge, 37, cg::Color::white()},
        {ActivityIndicatorViewStyle::White, 20, cg::Color::white()},
        {ActivityIndicatorViewStyle::Gray, 20, cg::Color::white(0.5)},
        {ActivityIndicatorViewStyle::Medium, 20, cg::Color::white(0.5)},
        {ActivityIndicatorViewStyle::Large, 37, cg::Color::white(0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto spinner = create<ActivityIndicatorView>(c.style);
        // The size is in place as soon as create() returns, with no layout pass needed.
        EXPECT_EQ(spinner->bounds().size, (fnd::Size{c.side, c.side}));
        EXPECT_EQ(spinner->color(), c.color);
        EXPECT_TRUE(spinner->isHidden());  // stopped
        spinner->startAnimating();
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_FALSE(spinner->isHidden());
        spinner->stopAnimating();
        EXPECT_TRUE(spinner->isHidden());
    }

    // A frame of its own stays; a colour stays until the style changes.
    auto spinner = create<ActivityIndicatorView>(fnd::Rect(0, 0, 320, 100));
    // The large style's natural side is 37, yet the frame must stay 320 by 100, because a style
    // change only invalidates the intrinsic size.
    spinner->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(spinner->frame(), fnd::Rect(0, 0, 320, 100));
    spinner->setColor(cg::Color(0, 0.5, 1));
    EXPECT_EQ(spinner->color(), cg::Color(0, 0.5, 1));
    // This spinner was never started, so clearing the flag has to show it at once.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    // The explicit colour set above must give way to the grey of the new style.
    spinner->setActivityIndicatorViewStyle(ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(spinner->color(), cg::Color::white(0.5));
}

}  // namespace
}  // namespace ui
