/*
 * Checks Tab and Escape against real windows, views and controllers. The fixture builds a small
 * tree with three fields that can take the focus and two that cannot, and names the focused one so
 * that each step compares as a string. The Escape test builds tabs with two navigation stacks and
 * drains the main loop after each change, so that pops and presentations have settled before the
 * next check.
 */
#include "platform/ui/host/gtk/KeyCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui::gtk {
namespace {

// scope_ is declared first, so it is destroyed last, after the window and the fields made within
// it.
class KeyCommandsFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        auto group = create<View>(fnd::Rect(0, 0, 320, 200));
        // In reading order: a, then b inside a group, then c; a hidden and a disabled one
        // between them never take the focus.
        fields_["a"] = field(group, 10);
        auto hidden = field(group, 40);
        hidden->setHidden(true);
        auto inner = create<View>(fnd::Rect(0, 60, 320, 60));
        group->addSubview(inner);
        fields_["b"] = field(inner, 0);
        auto disabled = field(group, 130);
        disabled->setEnabled(false);
        window_->addSubview(group);
        fields_["c"] = field(window_, 300);
        window_->makeKeyAndVisible();
    }

    // Takes the parent, so that a field can sit at any depth; y is in the parent's own
    // coordinates.
    std::shared_ptr<TextField> field(const std::shared_ptr<View>& parent, double y) {
        auto made = create<TextField>(fnd::Rect(10, y, 200, 30));
        parent->addSubview(made);
        return made;
    }

    // Gives "other" when something outside the map has the focus, such as the hidden or the
    // disabled field, so a wrong stop shows by name.
    std::string focused() const {
        for (const auto& [name, field] : fields_) {
            if (window_->firstResponder().get() == field.get()) {
                return name;
            }
        }
        return window_->firstResponder() ? "other" : "none";
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::map<std::string, std::shared_ptr<TextField>> fields_;
};

// The fourth step wraps from c to a, the fifth wraps back from a to c; the last one wraps once
// more.
TEST_F(KeyCommandsFieldsTest, TabWalksTheShownFieldsInReadingOrderRoundTheEnds) {
    EXPECT_EQ(KeyCommands::keyInputViews(*window_).size(), 3u);
    struct Step {
        bool backwards;
        const char* expected;
    };
    const Step steps[] = {
        {false, "a"}, {false, "b"}, {false, "c"}, {false, "a"},
        {true, "c"},  {true, "b"},  {true, "a"},  {true, "c"},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(KeyCommands::focusNextField(*window_, step.backwards));
        EXPECT_EQ(focused(), step.expected);
    }
}

TEST_F(KeyCommandsFieldsTest, BackwardsWithNothingFocusedStartsAtTheLastField) {
    EXPECT_TRUE(KeyCommands::focusNextField(*window_, true));
    EXPECT_EQ(focused(), "c");
}

// An empty list gives false and leaves the first responder unset.
TEST(KeyCommandsTest, WithoutFieldsTabDoesNothing) {
    testing::EnvironmentScope scope;
    auto window = create<Window>(fnd::Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    EXPECT_FALSE(KeyCommands::focusNextField(*window));
    EXPECT_EQ(window->firstResponder(), nullptr);
}

std::shared_ptr<ViewController> screen() {
    return create<ViewController>();
}

// Escape pops the stack the user sees, in the tab shown, before it closes a presented screen,
// whose own stack it pops first; with nothing to close it does nothing.
TEST(KeyCommandsTest, EscapePopsTheVisibleStackThenDismissesThePresentedScreen) {
    testing::EnvironmentScope scope;
    auto window = create<Window>();
    auto first = create<NavigationController>(screen());
    auto second = create<NavigationController>(screen());
    auto tabs = create<TabBarController>();
    tabs->setViewControllers({first, second});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    tabs->setSelectedIndex(1);
    // Both stacks get a second screen, so that popping the wrong tab's stack would show in the
    // sizes checked below.
    second->pushViewController(screen(), false);
    first->pushViewController(screen(), false);
    testing::runUntilIdle();

    EXPECT_TRUE(KeyCommands::closeFrontScreen(*window));
    testing::runUntilIdle();
    EXPECT_EQ(second->viewControllers().size(), 1u);
    EXPECT_EQ(first->viewControllers().size(), 2u);  // not the tab shown

    auto sheet = create<NavigationController>(screen());
    sheet->pushViewController(screen(), false);
    // Presented from a screen deep inside the tabs, while closeFrontScreen() starts its search at
    // the root.
    second->topViewController()->presentViewController(sheet, false, nullptr);
    testing::runUntilIdle();
    EXPECT_TRUE(KeyCommands::closeFrontScreen(*window));
    testing::runUntilIdle();
    EXPECT_EQ(sheet->viewControllers().size(), 1u);
    EXPECT_NE(sheet->presentingViewController(), nullptr);
    // The sheet's stack is down to its first screen, so this Escape dismisses the sheet.
    EXPECT_TRUE(KeyCommands::closeFrontScreen(*window));
    testing::runUntilIdle();
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    // The shown tab has one screen left and nothing is presented over it.
    EXPECT_FALSE(KeyCommands::closeFrontScreen(*window));
}

}  // namespace
}  // namespace ui::gtk
