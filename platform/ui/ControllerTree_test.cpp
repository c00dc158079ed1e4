// Whole scenes of controllers driven headless: a stack inside a tab, a form
// sheet and a popover over it, checked through the tree dump and a picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

// A screen with a title and an identified view, so the dump names it.
std::shared_ptr<ViewController> titledScreen(const std::string& title) {
    auto screen = create<ViewController>();
    screen->setTitle(title);
    // The title doubles as the identifier, so the same word appears as id=Editor in the dump lines
    // below and as the name passed to tapOutsidePopover.
    screen->view()->setAccessibilityIdentifier(title);
    screen->view()->setBackgroundColor(cg::Color::white());
    return screen;
}

// Builds the scene one layer at a time, letting each change settle, then takes it down in reverse
// order. The first dump checks where everything sits; the second checks that nothing of the upper
// layers is left behind.
TEST(ControllerTreeTest, PushPresentAndDismissShowInTheTreeDump) {
    // The pad environment fixes the 768 by 1024 screen that the expected frames below are worked
    // out from.
    testing::EnvironmentScope scope(Environment::pad());
    auto window = create<Window>();
    auto accounts = titledScreen("Accounts");
    auto navigation = create<NavigationController>(accounts);
    auto tabs = create<TabBarController>();
    tabs->setViewControllers({navigation, titledScreen("Reports")});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();

    navigation->pushViewController(titledScreen("Checking"), true);
    // Lets the animated push finish before the next step asks for the top controller and presents
    // from it.
    testing::runUntilIdle();
    auto editor = titledScreen("Editor");
    editor->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // The pushed screen asks for the presentation, but the tabs end up as the presenter: the dump
    // expects presents= on the tab bar's view and none on the Checking line.
    navigation->topViewController()->presentViewController(editor, true, nullptr);
    testing::runUntilIdle();
    auto menu = titledScreen("Menu");
    menu->setModalPresentationStyle(ModalPresentationStyle::Popover);
    // This size comes back as the 200 by 120 of both the PopoverView and the Menu view inside it.
    menu->setPreferredContentSize({200, 120});
    // The anchor is placed in the editor's coordinates. The sheet starts at x (768 - 540) / 2 =
    // 114 and y (1024 - 620) / 2 = 202, so the anchor lands at {134, 222}, with its middle at x
    // 154 and its bottom at y 262. The popover is centred on it, 154 - 200 / 2 = 54, and starts 13
    // below it, at 275.
    auto anchor = create<View>(fnd::Rect(20, 20, 40, 40));
    editor->view()->addSubview(anchor);
    // Set before presenting, so that the popover has its anchor when it is placed.
    menu->popoverPresentationController()->setSourceView(anchor);
    editor->presentViewController(menu, true, nullptr);
    testing::runUntilIdle();

    // The sheet is centred at its size, the popover hangs below its anchor
    // (at {134, 222} in the window) with its arrow up, over a dimming view.
    const std::string dump = testing::dumpTree(*window);
    // Each entry is searched for by itself, so the order of the entries is not checked. An entry
    // of several lines does fix which lines follow each other and how deep they are indented. The
    // closing line break matters too: it proves that no further attribute follows, for instance
    // that Checking itself presents nothing.
    for (const char* line : {
             "TabBarLayoutView frame={{0, 0}, {768, 1024}} vc=UITabBarController "
             "presents=UIViewController selectedIndex=0\n",
             "NavigationLayoutView frame={{0, 0}, {768, 1024}} vc=NavigationController "
             "stack=[UIViewController, UIViewController]\n",
             "View frame={{0, 0}, {768, 1024}} id=Checking vc=UIViewController\n",
             "NavigationBar frame={{0, 20}, {768, 50}} title=\"Checking\"\n",
             "Button frame={{8, 0}, {60, 50}} id=BackButton title=\"Accounts\"\n",
             "TabBar frame={{0, 974}, {768, 50}} selected=0\n",
             "  TransitionView frame={{0, 0}, {768, 1024}} presentation=formSheet\n"
             "    View frame={{114, 202}, {540, 620}} id=Editor vc=UIViewController "
             "presents=UIViewController\n",
             "  TransitionView frame={{0, 0}, {768, 1024}} presentation=popover\n"
             "    PopoverDimmingView frame={{0, 0}, {768, 1024}}\n"
             "    PopoverView frame={{54, 275}, {200, 120}} arrow=up\n"
             "      View frame={{0, 0}, {200, 120}} id=Menu vc=UIViewController\n",
         }) {
        // Prints the missing text with the whole dump, since a failed find alone would not show
        // what differs.
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin:\n" << dump;
    }
    // The chain: the tabs' context presents the editor, which presents the menu.
    EXPECT_EQ(tabs->presentedViewController(), editor);
    EXPECT_EQ(editor->presentedViewController(), menu);
    // The last controller of the chain counts as the top one, not the sheet beneath it.
    EXPECT_EQ(testing::topPresentedViewController(), menu);

    // Stops the test here if the tap fails, as the steps after it rely on the menu being gone.
    // Only the popover may close; the editor is still presented and is dismissed by its own call
    // below.
    ASSERT_TRUE(testing::tapOutsidePopover("Menu"));
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    // The editor presents nothing any more, so this call takes down the editor itself and clears
    // the tabs' link to it.
    editor->dismissViewControllerAnimated(true, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    navigation->popViewControllerAnimated(true);
    testing::runUntilIdle();

    const std::string after = testing::dumpTree(*window);
    // The pattern starts with a line break and two spaces, the depth at which the sheet and the
    // popover stood in the first dump.
    EXPECT_EQ(after.find("\n  TransitionView"), std::string::npos) << after;
    EXPECT_EQ(after.find("presents="), std::string::npos) << after;
    // Only the root is left on the stack; the line break after the bracket ends the match right
    // there.
    EXPECT_NE(after.find("stack=[UIViewController]\n"), std::string::npos) << after;
    EXPECT_NE(after.find("View frame={{0, 0}, {768, 1024}} id=Accounts vc=UIViewController\n"),
              std::string::npos)
        << after;
    // With a single screen on the stack there is nothing to go back to, so the bar must have
    // dropped its button.
    EXPECT_EQ(after.find("BackButton"), std::string::npos) << after;
}

// Compares a whole window with a stored picture, covering what the dump can't show: how bars,
// label and alert look on top of each other.
TEST(ControllerTreeTest, BarsAndAnAlertDrawOverTheScreens) {
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    auto window = create<Window>();
    auto accounts = titledScreen("Accounts");
    auto navigation = create<NavigationController>(accounts);
    auto reports = titledScreen("Reports");
    // The tab stands for the navigation controller, not for the accounts screen inside it, so its
    // title is set on the navigation controller's own item.
    navigation->tabBarItem()->setTitle("Accounts");
    auto tabs = create<TabBarController>();
    tabs->setViewControllers({navigation, reports});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    auto checking = titledScreen("Checking");
    auto balance = create<Label>(fnd::Rect(16, 120, 200, 30));
    balance->setText("Balance 1,250.00");
    checking->view()->addSubview(balance);
    // Neither the push nor the alert is animated, and both are followed by runUntilIdle, so the
    // picture shows a settled scene and not a moment in between.
    navigation->pushViewController(checking, false);
    testing::runUntilIdle();

    auto alert = AlertController::alertControllerWithTitle(
        "Delete the account?", "Its transactions go too.", AlertControllerStyle::Alert);
    // The actions carry no handlers because no button is pressed here; they are present only to be
    // drawn in their two styles.
    alert->addAction(
        AlertAction::actionWithTitle("Delete", AlertActionStyle::Destructive, nullptr));
    alert->addAction(AlertAction::actionWithTitle("Cancel", AlertActionStyle::Cancel, nullptr));
    checking->presentViewController(alert, false, nullptr);
    testing::runUntilIdle();

    auto image = Renderer::imageOfView(*window, 1);
    // Must stop the test on null, since the comparison below dereferences the image.
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/ui/testing/goldens/ControllersWithAlert.png")));
}

}  // namespace
}  // namespace ui
