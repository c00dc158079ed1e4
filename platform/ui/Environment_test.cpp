/*
 * Checks the environment through the effects of setting it: the version floor, the values shared
 * with fnd::Device, the picture scale and the width classes. Tests that change it hold an
 * EnvironmentScope, which puts the earlier one back, so they do not depend on their order. The
 * death test stands apart, as it needs a process where nothing has set an environment.
 */
#include "platform/ui/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graphics/ImageContext.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(EnvironmentTest, SystemVersionNeverDropsBelowTheMinimum) {
    testing::EnvironmentScope scope;
    Environment old = Environment::phone();
    old.systemVersion = 12.4;
    Environment::setCurrent(old);
    EXPECT_EQ(Environment::current().systemVersion, Environment::kMinimumSystemVersion);
    // 13 lies between the 12.4 asked for and the floor of 14, so this holds only if the version
    // was raised.
    EXPECT_TRUE(Environment::current().isSystemVersionAtLeast(13));

    Environment newer = Environment::phone();
    newer.systemVersion = 16.2;
    Environment::setCurrent(newer);
    EXPECT_EQ(Environment::current().systemVersion, 16.2);
}

// A program that never sets an environment (the phone's is the default) still draws its
// pictures at the screen's scale. Run in a fresh process, where nothing has set one yet.
TEST(EnvironmentDeathTest, TheDefaultEnvironmentSetsTheScaleOfPicturesDrawnAtTheScreens) {
    // The threadsafe style runs the test binary anew instead of only forking, so the child
    // inherits no environment from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child answers through its exit code. current() has to run before the scale is read,
    // since its first call sets that scale, and asking for more than 1 keeps two equal scales of 1
    // from passing.
    EXPECT_EXIT(
        {
            const double scale = Environment::current().screenScale;
            std::exit(scale > 1 && cg::ImageContext::mainScreenScale() == scale ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// No scope is needed, because the presets are only built and not put in force.
TEST(EnvironmentTest, PresetsDescribeTheirDevices) {
    const Environment pad = Environment::pad();
    EXPECT_TRUE(pad.isPad());
    EXPECT_EQ(pad.horizontalSizeClass, UserInterfaceSizeClass::Regular);
    EXPECT_EQ(pad.screenBounds(), fnd::Rect(0, 0, 768, 1024));
    EXPECT_FALSE(Environment::phone().isPad());
    EXPECT_EQ(Environment::phone().safeAreaInsets.bottom, 34);
    EXPECT_EQ(Environment::classicPhone().safeAreaInsets.bottom, 0);
}

TEST(EnvironmentTest, ScopeSetsAndRestoresTheWorld) {
    // This must be a copy: a reference would follow the shared value, and the last checks would
    // compare it with itself.
    const Environment before = Environment::current();
    {
        Environment rtl = Environment::pad();
        rtl.layoutDirection = UserInterfaceLayoutDirection::RightToLeft;
        testing::EnvironmentScope scope(rtl);
        EXPECT_TRUE(Environment::current().isRightToLeft());
        EXPECT_TRUE(Environment::current().isPad());
        // The pad's 2 differs from the default phone's 3, so a scale left over from the default
        // would fail here.
        EXPECT_EQ(cg::ImageContext::mainScreenScale(), 2);
        EXPECT_NE(scope.clock(), nullptr);
    }
    EXPECT_EQ(Environment::current().idiom, before.idiom);
    EXPECT_EQ(Environment::current().layoutDirection, before.layoutDirection);
}

TEST(EnvironmentTest, IdiomIsTheFoundationDevicesIdiom) {
    testing::EnvironmentScope scope(Environment::pad());
    EXPECT_TRUE(fnd::Device::isPad());
    // The idiom is changed on the device alone and the next current() picks it up; setCurrent then
    // carries it the other way.
    fnd::Device::setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    EXPECT_FALSE(Environment::current().isPad());
    Environment::setCurrent(Environment::pad());
    EXPECT_EQ(fnd::Device::userInterfaceIdiom(), UserInterfaceIdiom::Pad);
}

TEST(EnvironmentTest, ScreenLongerSideReachesTheFoundationDevice) {
    Environment landscape = Environment::phone();
    // Wider than tall, while the pad is taller than wide, so taking a fixed dimension as the
    // longer side would fail one of the two checks.
    landscape.screenSize = {568, 320};
    testing::EnvironmentScope scope(landscape);
    EXPECT_EQ(fnd::Device::screenLongerSide(), 568);
    Environment::setCurrent(Environment::pad());
    EXPECT_EQ(fnd::Device::screenLongerSide(), 1024);
}

// A window's size decides its width class: a tablet is regular from 700 points on and compact
// below (the split screen's sizes); a phone stays compact however wide. Everything else of the
// environment is kept.
TEST(EnvironmentTest, AResizedEnvironmentTakesTheWidthClassOfItsSize) {
    struct Case {
        Environment base;
        fnd::Size size;
        UserInterfaceSizeClass expected;
    };
    // 699 and 700 sit on either side of the limit. The pad of 1400 by 600 shows that height plays
    // no part, and the phone at 1000 that width alone does not make a device regular.
    const Case cases[] = {
        {Environment::pad(), {699, 900}, UserInterfaceSizeClass::Compact},
        {Environment::pad(), {700, 900}, UserInterfaceSizeClass::Regular},
        {Environment::pad(), {360, 600}, UserInterfaceSizeClass::Compact},
        {Environment::pad(), {1400, 600}, UserInterfaceSizeClass::Regular},
        {Environment::phone(), {1000, 812}, UserInterfaceSizeClass::Compact},
    };
    for (const auto& c : cases) {
        const Environment resized = c.base.resized(c.size);
        // The width is printed on failure to tell which case it was.
        EXPECT_EQ(resized.horizontalSizeClass, c.expected) << c.size.width;
        EXPECT_EQ(resized.screenSize, c.size);
        EXPECT_EQ(resized.idiom, c.base.idiom);
        EXPECT_EQ(resized.verticalSizeClass, c.base.verticalSizeClass);
        EXPECT_EQ(resized.screenScale, c.base.screenScale);
    }
}

}  // namespace
}  // namespace ui
