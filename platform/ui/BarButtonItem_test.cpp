#include "platform/ui/BarButtonItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

struct Screen {
    std::vector<std::string> calls;
    void dismiss() { calls.push_back("dismiss"); }
    void close(BarButtonItem& item) { calls.push_back("close " + item.title().value_or("")); }
};

TEST(BarButtonItemTest, TheActionReachesAWeakTargetThroughTheItemsView) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    window->makeKeyAndVisible();
    auto item = BarButtonItem::itemWithTitle("Close", BarButtonItemStyle::Plain);
    auto screen = std::make_shared<Screen>();
    item->setTarget(screen, &Screen::close);
    EXPECT_EQ(item->target().get(), screen.get());

    // Not shown anywhere: tapping sends the action directly.
    testing::tap(item);
    // Shown in a bar: the bar places the item's view, which taps through.
    auto bar = create<View>(fnd::Rect(0, 44, 375, 44));
    window->addSubview(bar);
    auto view = item->view();
    bar->addSubview(view);
    view->setFrame(fnd::Rect(8, 0, 60, 44));
    EXPECT_EQ(item->customSuperview(), bar);
    EXPECT_EQ(item->customFrame(), fnd::Rect(8, 0, 60, 44));
    testing::tap(item);
    item->setEnabled(false);
    testing::tap(item);
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"close Close", "close Close"}));

    // Setting another action replaces the first; the target is held weakly.
    item->setEnabled(true);
    item->setTarget(screen, &Screen::dismiss);
    item->sendAction();
    EXPECT_EQ(screen->calls.back(), "dismiss");
    EXPECT_EQ(screen->calls.size(), 3u);
    std::weak_ptr<Screen> watched = screen;
    screen.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(item->target(), nullptr);
    item->sendAction();
}

TEST(BarButtonItemTest, TheItemsViewShowsItsLookAndACustomViewTakesItsPlace) {
    testing::EnvironmentScope scope;
    auto image = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {0, 0, 0, 255}));
    auto item = BarButtonItem::itemWithImage(image, BarButtonItemStyle::Plain);
    item->setWidth(47);
    item->setImageInsets({0, -16, 0, 0});
    item->setTintColor(cg::Color(1, 0, 0));
    auto view = std::dynamic_pointer_cast<BarButtonItemView>(item->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->item(), item);
    // A picture of automatic rendering shows in the tint; one that asks for its own colours
    // shows as it is.
    auto shown = view->imageForState(ControlStates::Normal);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(shown->size(), image->size());
    auto original = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysOriginal);
    item->setImage(original);
    EXPECT_EQ(view->imageForState(ControlStates::Normal), original);
    EXPECT_EQ(view->imageEdgeInsets(), (cg::EdgeInsets{0, -16, 0, 0}));
    EXPECT_EQ(view->tintColor(), cg::Color(1, 0, 0));
    EXPECT_EQ(view->intrinsicContentSize().width, 47);
    item->setEnabled(false);
    EXPECT_FALSE(view->isEnabled());

    auto custom = create<View>(fnd::Rect(0, 0, 30, 30));
    auto customItem = BarButtonItem::itemWithCustomView(custom);
    customItem->setAccessibilityIdentifier("more");
    EXPECT_EQ(customItem->view(), custom);
    EXPECT_EQ(custom->accessibilityIdentifier(), "more");

    auto done = BarButtonItem::itemWithSystemItem(BarButtonSystemItem::Done);
    EXPECT_EQ(done->title(), "Done");
    EXPECT_EQ(done->style(), BarButtonItemStyle::Done);
}

TEST(BarButtonItemTest, ANavigationBarShowsTheItemAndATapOnItRunsTheAction) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    auto screen = create<ViewController>();
    auto navigation = create<NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    int taps = 0;
    auto item = BarButtonItem::itemWithTitle("Add", BarButtonItemStyle::Plain);
    item->setAccessibilityIdentifier("add");
    item->setAction([&](BarButtonItem&) { ++taps; });
    screen->navigationItem()->setRightBarButtonItem(item);
    testing::runUntilIdle();

    EXPECT_EQ(item->customSuperview(), navigation->navigationBar());
    testing::tap("add");
    EXPECT_EQ(taps, 1);
}

// A fixed or flexible space between a bar's items shows as a view but takes no touch: a tap on
// it reaches what lies under the bar's items, never a button without a meaning.
TEST(BarButtonItemTest, ASpaceBetweenItemsTakesNoTouch) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    auto screen = create<ViewController>();
    auto navigation = create<NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto fixed = BarButtonItem::itemWithSystemItem(BarButtonSystemItem::FixedSpace);
    fixed->setWidth(40);
    auto add = BarButtonItem::itemWithTitle("Add", BarButtonItemStyle::Plain);
    screen->navigationItem()->setRightBarButtonItems({fixed, add});
    testing::runUntilIdle();

    auto space = fixed->viewIfLoaded();
    ASSERT_TRUE(space);
    EXPECT_FALSE(space->isUserInteractionEnabled());
    EXPECT_TRUE(add->viewIfLoaded()->isUserInteractionEnabled());
}

// A shown item whose title and style change is placed again at its new size, so a longer bold
// title is not cut to the width of the one it replaced.
TEST(BarButtonItemTest, AShownItemsNewTitleAndStyleArePlacedAtTheirNewSize) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    auto screen = create<ViewController>();
    auto navigation = create<NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto item = BarButtonItem::itemWithTitle("Edit", BarButtonItemStyle::Plain);
    screen->navigationItem()->setRightBarButtonItem(item);
    testing::runUntilIdle();
    const double before = item->view()->frame().size.width;

    item->setTitle("Done and more");
    item->setStyle(BarButtonItemStyle::Done);
    testing::runUntilIdle();
    auto view = item->view();
    EXPECT_GT(view->frame().size.width, before);
    EXPECT_GE(view->frame().size.width, view->intrinsicContentSize().width);
}

}  // namespace
}  // namespace ui
