#include "platform/ui/PageControl.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(pages->displayedPage(), 1);
    pages->updateCurrentPageDisplay();
    EXPECT_EQ(pages->displayedPage(), 0);

    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 2);
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(pages->sizeForNumberOfPages(3), (fnd::Size{57, 26}));
}

}  // namespace
}  // namespace ui
