/*
 * Drives the tabbed picker inside a real window and navigation stack, with one page that can push
 * screens of its own and one page that picks a value. The fixture leaves the container page at its
 * first screen, so both tests start from the shallow state. The first test then moves the
 * container's stack and the editing flag and compares a snapshot of bar and swiping after each
 * move. The second follows a picked value from the page to the caller's action.
 */
#include "app/features/editor/tabs/CategoryAndTransactionTypePickerViewController.h"

#include <gtest/gtest.h>

#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/navigation/TabView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Number.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// A tab that picks.
class PickingTab : public ViewController, public PickerProtocol {
public:
    const PickerAction& pickerAction() const override { return action; }
    void setPickerAction(PickerAction made) override { action = std::move(made); }
    fnd::ObjectPtr pickedValue() const override { return nullptr; }
    // Public so a test can fire it directly, as a pick in the tab would.
    PickerAction action;
};

class PickerTabsTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        container = ui::create<ContainerViewController>();
        picking = ui::create<PickingTab>();
        tabs = ui::create<CategoryAndTransactionTypePickerViewController>();
        tabs->setPages({container, picking});
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        // A plain controller sits at the root, so the tabs pushed above it have a screen to go
        // back to.
        navigation = ui::create<ui::NavigationController>(ui::create<ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(tabs, false);
        ui::testing::runUntilIdle();
        // One screen is the container's resting depth. With none it would already count as deep,
        // as the last check of the first test shows.
        container->internalNavigationController()->pushViewController(ui::create<ViewController>(),
                                                                      false);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // Detaching the root and then running until idle lets work still queued by the controllers
        // finish while the fixture's members exist.
        window->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
    }

    // What the bar and the tabs show: the inner bar or the titles, and whether tabs swipe.
    struct State {
        bool innerBar;
        bool swipes;
        bool supplementsBack;
        friend bool operator==(const State&, const State&) = default;
    };
    State state() const {
        auto item = tabs->navigationItem();
        // The inner bar counts as shown when the left item is the very object the tabs hand out,
        // not one that looks alike.
        return {item->leftBarButtonItem() == tabs->navigationBarButtonItem(),
                tabs->tabView()->isScrollEnabled(), item->leftItemsSupplementBackButton()};
    }

    std::shared_ptr<ContainerViewController> container;
    std::shared_ptr<PickingTab> picking;
    std::shared_ptr<CategoryAndTransactionTypePickerViewController> tabs;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(PickerTabsTest, BarsAndSwipingFollowEditingAndTheTabsDepth) {
    EXPECT_EQ(tabs->viewControllers().size(), 2U);
    EXPECT_EQ(tabs->tabView()->titleCollectionView()->frame().size, fnd::Size(276, 44));
    EXPECT_EQ(tabs->navigationBar()->frame().size.height, 44);
    // In field order: titles instead of the inner bar, tabs swipe, left items stand beside the
    // back button.
    EXPECT_EQ(state(), (State{false, true, true}));

    // The container tab goes deeper: the inner bar, no swiping, no back button beside it.
    container->internalNavigationController()->pushViewController(ui::create<ViewController>(),
                                                                  false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(state(), (State{true, false, false}));
    EXPECT_EQ(tabs->navigationBarButtonItem()->width(), 320);
    // Back at its first screen: the titles again.
    container->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(state(), (State{false, true, true}));

    // Editing, not deep: the inner bar beside the back button, no swiping.
    tabs->setEditing(true, false);
    EXPECT_EQ(state(), (State{true, false, true}));
    tabs->setEditing(false, false);
    EXPECT_EQ(state(), (State{false, true, true}));

    // A container that shows no screen at all counts as deep too.
    auto empty = ui::create<ContainerViewController>();
    auto lone = ui::create<CategoryAndTransactionTypePickerViewController>();
    lone->setPages({empty});
    // This picker sits in no window, so its view is loaded by hand before it is asked about its
    // current child.
    lone->loadViewIfNeeded();
    EXPECT_TRUE(lone->isCurrentChildDeep());
}

TEST_F(PickerTabsTest, ATabsPickIsReturned) {
    std::vector<fnd::ObjectPtr> returned;
    tabs->setPickerAction([&](const fnd::ObjectPtr& value) { returned.push_back(value); });
    // The test gave its action to the tabs alone, so an action found on the page was put there by
    // the tabs.
    ASSERT_TRUE(picking->action);
    auto value = std::make_shared<fnd::Number>(fnd::Value(int64_t{4}));
    picking->action(value);
    ASSERT_EQ(returned.size(), 1U);
    // Pointers are compared here, so the picked object itself must arrive and not merely an equal
    // number.
    EXPECT_EQ(returned.front(), value);
    EXPECT_EQ(tabs->pickedValue(), value);
    EXPECT_EQ(tabs->transitionObject(), value);
}

}  // namespace
}  // namespace orv
