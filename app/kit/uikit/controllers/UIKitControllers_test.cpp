/*
 * Checks that registering the kit's services connects the navigation slide's two screen queries to
 * the flags in each controller's extras, using one screen per flag and one with neither.
 */
#include "app/kit/uikit/controllers/UIKitControllers.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The navigation slide reads what each screen keeps about its bar once the
// kit registered its services.
TEST(UIKitControllersTest, TheSlideAsksTheScreensWhatTheyKeepAboutTheirBar) {
    ui::testing::EnvironmentScope environment;
    UIKitControllers::registerServices();
    const auto& queries = DefaultNavigationControllerTransitionAnimator::screenQueries();
    // Fatal checks, because the expectations below call both queries.
    ASSERT_TRUE(queries.isNavigationBarHidden);
    ASSERT_TRUE(queries.needFixNavigationBarWhenTransitionAnimation);

    auto plain = ui::create<ui::ViewController>();
    auto hiding = ui::create<ui::ViewController>();
    UIViewControllerOrvane::extras(*hiding).isNavigationBarHidden = true;
    auto covering = ui::create<ui::ViewController>();
    UIViewControllerOrvane::extras(*covering).needFixNavigationBarWhenTransitionAnimation = true;
    // Nothing was attached to this screen, so both of its answers have to come from a default. The
    // other two screens set one flag each, which would expose queries wired to the wrong flag.
    EXPECT_FALSE(queries.isNavigationBarHidden(*plain));
    EXPECT_TRUE(queries.isNavigationBarHidden(*hiding));
    EXPECT_FALSE(queries.isNavigationBarHidden(*covering));
    EXPECT_FALSE(queries.needFixNavigationBarWhenTransitionAnimation(*plain));
    EXPECT_FALSE(queries.needFixNavigationBarWhenTransitionAnimation(*hiding));
    EXPECT_TRUE(queries.needFixNavigationBarWhenTransitionAnimation(*covering));
    // The queries are static, so they are emptied here to keep this wiring from reaching later
    // tests.
    DefaultNavigationControllerTransitionAnimator::setScreenQueries({});
}

}  // namespace
}  // namespace orv
