/*
 * Checks the navigator's registration, building, argument passing and pushing through small local
 * builders and appliers. Because the registrations are shared by the whole process, the fixture
 * clears them after each test; the builders count their calls or copy route fields so the tests
 * can see what ran.
 */
#include "app/kit/navigation/Navigator.h"

#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// A screen that remembers the route it was built from.
class RoutedScreen : public ui::ViewController {
public:
    bool fromMore = false;
};

class NavigatorTest : public ::testing::Test {
protected:
    // Besides isolating the tests, this drops builders that captured a test's local variables by
    // reference and would otherwise outlive them.
    void TearDown() override { Navigator::reset(); }

    ui::testing::EnvironmentScope environment_;
};

TEST_F(NavigatorTest, BuildsOnlyWhatIsRegisteredWithTheRoutesArguments) {
    // Relies on an empty table, before anything is registered in this test.
    EXPECT_EQ(Navigator::make(routes::CurrencyList{}), nullptr);
    EXPECT_FALSE(Navigator::contains<routes::CurrencyList>());

    int builds = 0;
    Navigator::add<routes::CurrencyList>([&](const routes::CurrencyList& route) {
        ++builds;
        auto screen = ui::create<RoutedScreen>();
        screen->fromMore = route.fromMore;
        return screen;
    });
    EXPECT_TRUE(Navigator::contains<routes::CurrencyList>());
    // Each route type has its own builder: the others stay empty.
    EXPECT_FALSE(Navigator::contains<routes::ProfileList>());
    EXPECT_EQ(Navigator::make(routes::ProfileList{}), nullptr);

    auto screen = std::dynamic_pointer_cast<RoutedScreen>(
        Navigator::make(routes::CurrencyList{.fromMore = true}));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->fromMore);
    EXPECT_EQ(builds, 1);

    // A later registration replaces the first; a null one removes it.
    Navigator::add<routes::CurrencyList>(
        [](const routes::CurrencyList&) { return ui::create<ui::ViewController>(); });
    // The replacement makes a plain view controller, so the cast to RoutedScreen gives null; the
    // count staying at 1 below shows that the first builder was not called again.
    EXPECT_EQ(std::dynamic_pointer_cast<RoutedScreen>(Navigator::make(routes::CurrencyList{})),
              nullptr);
    EXPECT_EQ(builds, 1);
    // A null builder must leave the slot itself empty. Were it wrapped in a lambda regardless,
    // contains would report true and make would call an empty function.
    Navigator::add<routes::CurrencyList>(nullptr);
    EXPECT_FALSE(Navigator::contains<routes::CurrencyList>());
    EXPECT_EQ(Navigator::make(routes::CurrencyList{}), nullptr);
}

TEST_F(NavigatorTest, HandlersInTheRouteReachTheBuiltScreen) {
    bool closed = false;
    std::function<void()> closeOfScreen;
    Navigator::add<routes::ProfileList>([&](const routes::ProfileList& route) {
        // Copied out because the route is a temporary that is gone once the make statement ends;
        // the copy still refers to the local flag, which lives until the end of the test.
        closeOfScreen = route.onClose;
        return ui::create<ui::ViewController>();
    });
    ASSERT_NE(Navigator::make(routes::ProfileList{.onClose = [&] { closed = true; }}), nullptr);
    ASSERT_TRUE(closeOfScreen);
    closeOfScreen();
    EXPECT_TRUE(closed);
}

// Covers the three ways apply can answer false: no applier for the route, an applier that rejects
// the screen's class, and a registration removed by reset.
TEST_F(NavigatorTest, ApplyHandsTheArgumentsOnlyToTheRoutesOwnScreen) {
    auto routed = ui::create<RoutedScreen>();
    auto other = ui::create<ui::ViewController>();
    // Nothing registered: nothing applied.
    EXPECT_FALSE(Navigator::apply(routes::CurrencyList{.fromMore = true}, *routed));

    Navigator::add<routes::CurrencyList>(
        nullptr, [](const routes::CurrencyList& route, ui::ViewController& screen) {
            // The applier decides by the screen's real class and touches nothing when it doesn't
            // match, which is the contract apply's result relies on.
            auto* target = dynamic_cast<RoutedScreen*>(&screen);
            if (target) {
                target->fromMore = route.fromMore;
            }
            return target != nullptr;
        });
    // An applier alone builds nothing.
    EXPECT_FALSE(Navigator::contains<routes::CurrencyList>());
    EXPECT_EQ(Navigator::make(routes::CurrencyList{}), nullptr);

    // The same route is tried on both screens, so only the screen's class can explain the
    // different answers.
    EXPECT_FALSE(Navigator::apply(routes::CurrencyList{.fromMore = true}, *other));
    EXPECT_TRUE(Navigator::apply(routes::CurrencyList{.fromMore = true}, *routed));
    EXPECT_TRUE(routed->fromMore);
    // Another route's arguments never reach it.
    EXPECT_FALSE(Navigator::apply(routes::ProfileList{}, *routed));

    Navigator::reset();
    EXPECT_FALSE(Navigator::apply(routes::CurrencyList{}, *routed));
}

TEST_F(NavigatorTest, OpenPushesOnTheNavigationHoldingTheSourceOrDoesNothing) {
    int builds = 0;
    Navigator::add<routes::ProfileList>([&](const routes::ProfileList&) {
        ++builds;
        return ui::create<ui::ViewController>();
    });
    // Making it the root of a navigation controller is what lets open find a stack starting from
    // this screen.
    auto root = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(root);

    auto pushed = Navigator::open(routes::ProfileList{}, *root, false);
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(navigation->topViewController(), pushed);
    // The root plus the one pushed screen.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // A source outside any navigation controller: nothing is built or shown.
    auto alone = ui::create<ui::ViewController>();
    EXPECT_EQ(Navigator::open(routes::ProfileList{}, *alone, false), nullptr);
    // Still 1 from the first open: the missing navigation controller is noticed before the builder
    // is called.
    EXPECT_EQ(builds, 1);

    // An unregistered route leaves the stack as it was.
    EXPECT_EQ(Navigator::open(routes::CurrencyList{}, *root, false), nullptr);
    // Here a navigation controller is found, but make returns null, so nothing is pushed.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

}  // namespace
}  // namespace orv
