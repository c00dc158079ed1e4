/*
 * Checks the process-wide device values through a scope object that sets them and puts them back
 * when it ends, and the reading of idiom names. Each scope test compares with the values found at
 * its start, not with fixed defaults.
 */
#include "platform/foundation/Device.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/DeviceScope.h"

namespace fnd {
namespace {

TEST(DeviceTest, ScopeSetsAndRestoresIdiomAndName) {
    const UserInterfaceIdiom before = Device::userInterfaceIdiom();
    const std::string name = Device::name();
    {
        testing::DeviceScope scope(UserInterfaceIdiom::Pad, "Test tablet");
        EXPECT_TRUE(Device::isPad());
        EXPECT_EQ(Device::name(), "Test tablet");
        {
            // Given no name, the inner scope leaves the outer one's in place. When it ends, the
            // idiom returns to Pad, the value it found.
            testing::DeviceScope inner(UserInterfaceIdiom::Phone);
            EXPECT_FALSE(Device::isPad());
            EXPECT_EQ(Device::name(), "Test tablet");
        }
        EXPECT_TRUE(Device::isPad());
    }
    EXPECT_EQ(Device::userInterfaceIdiom(), before);
    EXPECT_EQ(Device::name(), name);
}

TEST(DeviceTest, ScopeSetsAndRestoresTheScreensLongerSide) {
    const double before = Device::screenLongerSide();
    {
        testing::DeviceScope scope(UserInterfaceIdiom::Phone, 568);
        // 568 differs from the initial 812, so a setter without effect would fail here.
        EXPECT_EQ(Device::screenLongerSide(), 568);
    }
    EXPECT_EQ(Device::screenLongerSide(), before);
}

TEST(DeviceTest, IdiomNamesOfTheConfiguration) {
    EXPECT_EQ(Device::idiomFromString("pad"), UserInterfaceIdiom::Pad);
    EXPECT_EQ(Device::idiomFromString("Phone"), UserInterfaceIdiom::Phone);
    EXPECT_EQ(Device::idiomFromString("watch"), UserInterfaceIdiom::Unspecified);
    EXPECT_EQ(Device::idiomFromString(""), UserInterfaceIdiom::Unspecified);
}

}  // namespace
}  // namespace fnd
