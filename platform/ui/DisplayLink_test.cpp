/*
 * Counts frames while the test clock jumps ahead, then ends the link in each of three ways: its
 * target goes, its action invalidates it, or its last owner drops it.
 */
#include "platform/ui/DisplayLink.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(DisplayLinkTest, FiresSixtyTimesASecondOfTheClockUntilItsTargetGoes) {
    testing::EnvironmentScope scope;
    auto target = std::make_shared<int>(0);
    int frames = 0;
    auto link = DisplayLink::displayLinkWithTarget(target, [&frames](DisplayLink&) { ++frames; });
    testing::advance(0.5);
    EXPECT_EQ(frames, 0);  // not started yet
    link->addToRunLoop();
    // One jump of the clock fires every frame that fell due.
    testing::advance(1);
    EXPECT_EQ(frames, 60);
    testing::advance(0.25);
    // A quarter of a second adds 15 frames to the 60.
    EXPECT_EQ(frames, 75);
    target.reset();
    testing::advance(1);
    // The first frame due after the target went fires nothing and invalidates the link.
    EXPECT_EQ(frames, 75);
    EXPECT_FALSE(link->isValid());
}

TEST(DisplayLinkTest, InvalidatingOrDroppingTheLinkStopsTheFrames) {
    testing::EnvironmentScope scope;
    auto target = std::make_shared<int>(0);
    int frames = 0;
    auto link = DisplayLink::displayLinkWithTarget(target, [&frames](DisplayLink& l) {
        // The jump of one second makes 60 frames due; invalidating at the third must also stop
        // those still to be caught up.
        if (++frames == 3) {
            l.invalidate();
        }
    });
    link->addToRunLoop();
    testing::advance(1);
    EXPECT_EQ(frames, 3);
    int others = 0;
    auto dropped =
        DisplayLink::displayLinkWithTarget(target, [&others](DisplayLink&) { ++others; });
    dropped->addToRunLoop();
    // The target is still alive here, so it is the loss of the link alone that stops the frames.
    dropped.reset();
    testing::advance(1);
    EXPECT_EQ(others, 0);
}

}  // namespace
}  // namespace ui
