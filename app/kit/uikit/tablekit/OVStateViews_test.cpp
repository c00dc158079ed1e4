/*
 * Checks the state views and their view models together, from the type number to the title,
 * margins and accessory that result. The view tests create a view with a fixed frame, configure it
 * or set its properties, and read the public parts back. Text comparisons rely on the localised
 * strings available under the fixture, so changing those strings changes the expected values here.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/tablekit/OVBarTitleView.h"
#include "app/kit/uikit/tablekit/OVNoDataView.h"
#include "app/kit/uikit/tablekit/OVProgressView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

class OVStateViewsTest : public testing::UIKitTest {};

TEST_F(OVStateViewsTest, TitlesByTypeFollowTheirCaseRules) {
    struct Case {
        int64_t type;
        std::optional<std::string> noData;
        std::optional<std::string> progress;
    };
    // The same number is fed to both classes to show that their tables differ: 0 has text only for
    // no data, 3 only for progress. The -1 row covers a value outside both.
    const Case cases[] = {
        {0, "NO ENTRIES YET", std::nullopt},      {1, "Nothing Found", "Please wait…"},
        {2, "No Transactions Yet", "Importing…"}, {3, std::nullopt, "Searching…"},
        {-1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(OVNoDataViewModel::viewModelWithType(c.type)->title(), c.noData);
        EXPECT_EQ(OVProgressViewModel::viewModelWithType(c.type)->title(), c.progress);
    }
    auto bar = OVBarTitleViewModel::viewModelWithTitle("Accounts");
    EXPECT_EQ(bar->accessoryType(), BarTitleViewAccessoryType::none);
    // Tests the std::function's own truth value: an empty function converts to false.
    EXPECT_FALSE(bar->accessoryAction());
}

TEST_F(OVStateViewsTest, NoDataViewFillsItsMarginsWithTheTitle) {
    auto view = ui::create<OVNoDataView>(fnd::Rect(0, 0, 300, 200));
    auto label = view->titleLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->numberOfLines(), 0);
    view->configureWithViewModel(*OVNoDataViewModel::viewModelWithType(0));
    EXPECT_EQ(view->title(), "NO ENTRIES YET");
    view->layoutIfNeeded();
    // The frame is the view's size less a margin of 8 on each side: 300 - 16 = 284 wide and 200 -
    // 16 = 184 high.
    EXPECT_EQ(label->frame(), fnd::Rect(8, 8, 284, 184));
    // Type 3 has no no-data title, so this also shows that configuring again clears the earlier
    // text instead of keeping it.
    view->configureWithViewModel(*OVNoDataViewModel::viewModelWithType(3));
    EXPECT_EQ(view->title(), "");
}

// The box's side margins follow the title: 30 points with one, 20 without;
// top and bottom stay 20.
TEST_F(OVStateViewsTest, ProgressViewNarrowsItsMarginsWithoutATitle) {
    auto view = ui::create<OVProgressView>(fnd::Rect(0, 0, 320, 480));
    // Nothing has been configured yet; this is the default text that the view gives itself during
    // initialisation.
    EXPECT_EQ(view->title(), "Please wait…");
    EXPECT_FALSE(view->titleLabel()->isHidden());
    EXPECT_EQ(view->contentView()->layoutMargins(), cg::EdgeInsets(20, 30, 20, 30));
    EXPECT_FALSE(view->spinnerView()->hidesWhenStopped());
    EXPECT_FALSE(view->isAnimating());

    // Progress type 0 carries no title, which reaches the label as an empty string and hides it.
    view->configureWithViewModel(*OVProgressViewModel::viewModelWithType(0));
    EXPECT_TRUE(view->titleLabel()->isHidden());
    EXPECT_EQ(view->contentView()->layoutMargins(), cg::EdgeInsets(20, 20, 20, 20));
    // An explicit empty string must take the same path as an absent title, and the next call shows
    // that the wide margins come back.
    view->setTitle("");
    EXPECT_EQ(view->contentView()->layoutMargins(), cg::EdgeInsets(20, 20, 20, 20));
    view->setTitle("Loading");
    EXPECT_FALSE(view->titleLabel()->isHidden());
    EXPECT_EQ(view->contentView()->layoutMargins(), cg::EdgeInsets(20, 30, 20, 30));

    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    view->stopAnimating();
    EXPECT_FALSE(view->isAnimating());
    // Goes with hidesWhenStopped being false: the spinner stops turning but remains on screen.
    EXPECT_FALSE(view->spinnerView()->isHidden());
}

TEST_F(OVStateViewsTest, ProgressBackgroundIsATiledRoundedTemplate) {
    auto image = OVProgressView::backgroundImage();
    ASSERT_NE(image, nullptr);
    // The size has to exceed the two caps of 5 points together, which leaves one point in the
    // middle to tile.
    EXPECT_EQ(image->size(), fnd::Size(11, 11));
    EXPECT_EQ(image->capInsets(), cg::EdgeInsets(5, 5, 5, 5));
    EXPECT_EQ(image->resizingMode(), cg::ImageResizingMode::Tile);
    EXPECT_EQ(image->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
}

// Walks one view through none, activity, none, activity and reload, checking the container after
// each change. The order matters, because the later steps depend on the spinner made in the
// earlier ones.
TEST_F(OVStateViewsTest, BarTitleKeepsOneAccessoryAtATime) {
    auto view = ui::create<OVBarTitleView>(fnd::Rect(0, 0, 200, 44));
    auto container = view->accessoryContainerView();
    EXPECT_TRUE(container->isHidden());
    EXPECT_TRUE(container->subviews().empty());

    view->setAccessoryType(BarTitleViewAccessoryType::activity);
    // Setting the same type twice must not add a second spinner; the container is compared with a
    // list holding exactly one.
    view->setAccessoryType(BarTitleViewAccessoryType::activity);
    auto spinner = view->spinner();
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(container->isHidden());
    EXPECT_EQ(container->subviews(), std::vector<std::shared_ptr<ui::View>>{spinner});
    EXPECT_TRUE(spinner->isAnimating());
    // A title change keeps the one spinner too.
    view->setTitle("Accounts");
    EXPECT_EQ(container->subviews().size(), 1u);

    view->setAccessoryType(BarTitleViewAccessoryType::none);
    EXPECT_TRUE(container->isHidden());
    EXPECT_TRUE(container->subviews().empty());
    // Stopped by hand so that the later isAnimating check proves that choosing activity starts the
    // spinner again, rather than finding it still running.
    spinner->stopAnimating();
    view->setAccessoryType(BarTitleViewAccessoryType::activity);
    // Compares pointers: the spinner is kept and reused after being taken out of the container,
    // not created anew.
    EXPECT_EQ(view->spinner(), spinner);
    EXPECT_TRUE(spinner->isAnimating());

    view->setAccessoryType(BarTitleViewAccessoryType::reload);
    auto button = view->accessoryButton();
    ASSERT_NE(button, nullptr);
    // The button must replace the spinner, not join it.
    EXPECT_EQ(container->subviews(), std::vector<std::shared_ptr<ui::View>>{button});
    auto picture = button->imageForState(ui::ControlStates::Normal);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), fnd::Size(20, 20));
    EXPECT_EQ(picture->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
}

TEST_F(OVStateViewsTest, BarTitleRefreshRunsTheViewModelsAction) {
    auto view = ui::create<OVBarTitleView>(fnd::Rect(0, 0, 200, 44));
    int refreshes = 0;
    // The action captures the counter by reference, so the counter has to outlive the view's use
    // of the action; both are locals of this test.
    view->configureWithViewModel(*OVBarTitleViewModel::initWithTitle(
        "Banks", BarTitleViewAccessoryType::reload, [&] { ++refreshes; }));
    EXPECT_EQ(view->title(), "Banks");
    view->accessoryButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(refreshes, 1);
    // A view model without an action takes the action away.
    view->configureWithViewModel(*OVBarTitleViewModel::viewModelWithTitle(std::nullopt));
    EXPECT_EQ(view->title(), "");
    EXPECT_TRUE(view->accessoryContainerView()->isHidden());
    // Calls the handler directly, because the accessory is hidden by now and this still has to be
    // harmless with no action set. The count staying at 1 shows that the old action is not kept.
    view->handleAccessoryButtonTouchUpInside(*view->accessoryButton());
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace orv
