/*
 * Drives a refresh control through code calls and released pulls, counting the ValueChanged events
 * that arrive.
 */
#include "platform/ui/RefreshControl.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(RefreshControlTest, APullStartsOnceAndCodeSendsNothing) {
    testing::EnvironmentScope scope(Environment::phone());
    auto control = create<RefreshControl>();
    int sent = 0;
    control->addAction(ControlEvent::ValueChanged, [&] { ++sent; });
    control->beginRefreshing();
    EXPECT_TRUE(control->isRefreshing());
    control->endRefreshing();
    EXPECT_EQ(sent, 0);
    control->pullReleased();
    control->pullReleased();  // already refreshing: no second request
    EXPECT_TRUE(control->isRefreshing());
    EXPECT_EQ(sent, 1);
    // Ended first, so that the disabled control starts from rest: the pull must neither start a
    // refresh nor add to the count of 1.
    control->endRefreshing();
    control->setEnabled(false);
    control->pullReleased();
    EXPECT_FALSE(control->isRefreshing());
    EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace ui
