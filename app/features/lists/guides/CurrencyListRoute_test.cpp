#include "app/features/lists/guides/CurrencyListViewController.h"

#include <gtest/gtest.h>

#include "app/kit/navigation/Navigator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The currency list as other features open it by route: made in its navigation controller
// with the route's arguments, and a list made by a segue takes them too; another screen is
// refused, so its opener shows nothing.
TEST(CurrencyListRouteTest, TheRouteMakesTheListAndHandsItItsArguments) {
    ui::testing::EnvironmentScope environment;
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        Navigator::make(routes::CurrencyList{.fromMore = true}));
    ASSERT_NE(navigation, nullptr);
    auto list = std::dynamic_pointer_cast<CurrencyListViewController>(
        navigation->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->showFromMore());

    auto segueList = ui::create<CurrencyListViewController>();
    EXPECT_TRUE(Navigator::apply(routes::CurrencyList{.fromMore = true}, *segueList));
    EXPECT_TRUE(segueList->showFromMore());
    EXPECT_TRUE(Navigator::apply(routes::CurrencyList{.fromMore = false}, *segueList));
    EXPECT_FALSE(segueList->showFromMore());

    auto other = ui::create<ui::ViewController>();
    EXPECT_FALSE(Navigator::apply(routes::CurrencyList{.fromMore = true}, *other));
}

}  // namespace
}  // namespace orv
