/*
 * Drives PageControl with simulated taps in a window and checks page changes, event counts,
 * deferral, clamping and sizes, then draws the mirrored row into a bitmap and reads its pixels
 * back.
 */
#include "platform/ui/PageControl.h"

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

TEST(PageControlTest, TapsOnEitherHalfTurnThePage) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto pages = create<PageControl>(fnd::Rect(0, 700, 375, 26));
    pages->setNumberOfPages(3);
    window->addSubview(pages);
    int changes = 0;
    pages->addAction(ControlEvent::ValueChanged, [&changes] { ++changes; });

    // The control spans x 0 to 375, so 300 falls right of its middle at 187.5 and 50 left of it.
    testing::tapAt(window, {300, 710});
    testing::advance(1);
    testing::tapAt(window, {300, 710});
    testing::advance(1);
    testing::tapAt(window, {300, 710});  // already on the last page
    testing::advance(1);
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    testing::tapAt(window, {50, 710});
    EXPECT_EQ(pages->currentPage(), 1);
    EXPECT_EQ(changes, 3);

    // Deferred display waits for updateCurrentPageDisplay.
    pages->setDefersCurrentPageDisplay(true);
    testing::advance(1);
    testing::tapAt(window, {50, 710});
    // The page has moved from 1 to 0 while the dots still show 1.
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(pages->displayedPage(), 1);
    pages->updateCurrentPageDisplay();
    EXPECT_EQ(pages->displayedPage(), 0);

    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 2);
    // Shrinking from 3 pages to 1 pulls the current page from 2 to 0, because the setter clamps it
    // again.
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    // The size depends on the argument, not on the single page now set: 3 * 7 + 2 * 9 + 18 = 57.
    EXPECT_EQ(pages->sizeForNumberOfPages(3), (fnd::Size{57, 26}));
}

// Right to left the dots run from the right, and the left half goes forward.
TEST(PageControlTest, RightToLeftTheRowIsMirrored) {
    Environment mirrored = Environment::phone();
    mirrored.layoutDirection = UserInterfaceLayoutDirection::RightToLeft;
    testing::EnvironmentScope scope(mirrored);
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto pages = create<PageControl>(fnd::Rect(0, 700, 375, 26));
    pages->setNumberOfPages(2);
    pages->setPageIndicatorTintColor(cg::Color::black());
    pages->setCurrentPageIndicatorTintColor(cg::Color(1, 0, 0, 1));
    window->addSubview(pages);

    // Mirrored, the tap at 50 goes forward from page 0 and the one at 300 goes back.
    testing::tapAt(window, {50, 710});
    EXPECT_EQ(pages->currentPage(), 1);
    testing::advance(1);
    testing::tapAt(window, {300, 710});
    EXPECT_EQ(pages->currentPage(), 0);

    // The first page's dot, current, is drawn right of the middle.
    auto context = cg::Context::createBitmap({375, 26}, 1, false);
    ASSERT_TRUE(context);
    pages->draw(*context, pages->bounds());
    auto picture = context->makeImage();
    ASSERT_TRUE(picture);
    const auto redAt = [&](int x) {
        // Row 13 crosses the dots, which span y 9.5 to 16.5.
        const auto pixel = picture->pixelAt(x, 13);
        // The green limit keeps white from passing as red.
        return pixel.red > 200 && pixel.green < 60;
    };
    // Dots 7 points wide, 9 apart, centred: the left one from 176 to 183, the right from 192.
    EXPECT_FALSE(redAt(180));
    EXPECT_TRUE(redAt(195));
}

}  // namespace
}  // namespace ui
