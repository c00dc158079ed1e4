/*
 * Checks that performing a segue by identifier prepares the source first and then shows the
 * destination as its kind says. The test registers two factories, performs both from a screen that
 * records each preparation, and then tries an unknown identifier. The segue table outlives the
 * test, so both identifiers are removed at the end.
 */
#include "platform/ui/StoryboardSegue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// Hands the destination its account before it shows.
class AccountsScreen : public ViewController {
public:
    // The title set here is read later from the controller on show, which proves that the prepared
    // destination is the one that appears.
    void prepareForSegue(StoryboardSegue& segue, const std::shared_ptr<Object>& sender) override {
        prepared.push_back(segue.identifier());
        EXPECT_EQ(segue.sourceViewController().get(), this);
        EXPECT_EQ(sender, expectedSender);
        segue.destinationViewController()->setTitle("Checking");
    }
    std::vector<std::string> prepared;
    std::shared_ptr<Object> expectedSender;
};

TEST(StoryboardSegueTest, PerformingPreparesThenShowsTheDestinationAsItsKindSays) {
    testing::EnvironmentScope scope;
    Segues::add("showAccount", [](const std::shared_ptr<ViewController>& source) {
        return create<StoryboardSegue>("showAccount", source, create<ViewController>());
    });
    Segues::add("presentAccount", [](const std::shared_ptr<ViewController>& source) {
        return create<StoryboardSegue>("presentAccount", source, create<ViewController>(),
                                       StoryboardSegue::Kind::Present);
    });
    auto accounts = create<AccountsScreen>();
    accounts->expectedSender = create<Object>();
    auto navigation = create<NavigationController>(accounts);
    auto window = create<Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();

    EXPECT_TRUE(accounts->performSegueWithIdentifier("showAccount", accounts->expectedSender));
    testing::runUntilIdle();
    // The source sits in a navigation controller, so Show pushes: the root and the destination
    // make two.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->topViewController()->title(), "Checking");

    // Goes back to one controller, so that the count after the next segue can show that Present
    // pushed nothing.
    navigation->popViewControllerAnimated(false);
    testing::runUntilIdle();
    EXPECT_TRUE(accounts->performSegueWithIdentifier("presentAccount", accounts->expectedSender));
    testing::runUntilIdle();
    // The segue presents from accounts, but the presented controller is found on the navigation
    // controller that contains it.
    ASSERT_NE(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(navigation->presentedViewController()->title(), "Checking");
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // An unregistered identifier gives false and never reaches prepareForSegue, so prepared holds
    // just the two earlier names.
    EXPECT_FALSE(accounts->performSegueWithIdentifier("missing", nullptr));
    EXPECT_EQ(accounts->prepared, (std::vector<std::string>{"showAccount", "presentAccount"}));
    EXPECT_TRUE(accounts->shouldPerformSegueWithIdentifier("showAccount", nullptr));
    Segues::remove("showAccount");
    Segues::remove("presentAccount");
    EXPECT_FALSE(Segues::contains("showAccount"));
}

}  // namespace
}  // namespace ui
