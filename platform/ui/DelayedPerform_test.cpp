/*
 * Drives the delays through the test clock and records which calls ran. The targets are the
 * addresses of local integers, which is enough because a target serves only as a key. One test
 * covers cancelling by target and re-arming from within a call, the other cancelling by argument.
 */
#include "platform/ui/DelayedPerform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

TEST(DelayedPerformTest, CallsWaitForTheClockAndCancelPerTarget) {
    testing::EnvironmentScope scope;
    std::vector<std::string> calls;
    int first = 0;
    int second = 0;
    DelayedPerform::perform(&first, 0.4, [&] { calls.push_back("first a"); });
    DelayedPerform::perform(&first, 0.6, [&] { calls.push_back("first b"); });
    DelayedPerform::perform(&second, 0.4, [&] { calls.push_back("second"); });
    EXPECT_EQ(DelayedPerform::pendingCount(&first), 2u);
    testing::advance(0.39);
    // At 0.39 even the shortest delay of 0.4 has not run out.
    EXPECT_TRUE(calls.empty());
    // Cancelling one target leaves the other's calls.
    DelayedPerform::cancelPreviousPerformRequests(&first);
    EXPECT_EQ(DelayedPerform::pendingCount(&first), 0u);
    // The clock now stands at 0.89, past all three delays, so the first target's calls are missing
    // because of the cancel and not for lack of time.
    testing::advance(0.5);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_EQ(DelayedPerform::pendingCount(&second), 0u);

    // A call may cancel and schedule again for its own target (re-arming a timer).
    calls.clear();
    // The function captures itself by reference in order to schedule itself again, so it has to
    // outlive every call that is waiting.
    std::function<void()> rearm = [&] {
        calls.push_back("fired");
        // The running call has already left the list, so this finds nothing to cancel and must not
        // disturb the call in progress.
        DelayedPerform::cancelPreviousPerformRequests(&first);
        if (calls.size() < 3) {
            DelayedPerform::perform(&first, 0.1, rearm);
        }
    };
    DelayedPerform::perform(&first, 0.1, rearm);
    // Five steps for three expected calls: the third call doesn't re-arm, and the two spare steps
    // would reveal a fourth.
    for (int i = 0; i < 5; ++i) {
        testing::advance(0.1);
    }
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(DelayedPerform::pendingCount(&first), 0u);
}

// A call cancelled by target and argument leaves the target's other calls waiting.
TEST(DelayedPerformTest, CancelByArgumentDropsOnlyThatArgumentsCalls) {
    testing::EnvironmentScope scope;
    std::vector<std::string> calls;
    int target = 0;
    // One argument is the beginning of the other, so matching by prefix would wrongly drop both.
    DelayedPerform::perform(&target, "ab", 0.5, [&] { calls.push_back("ab"); });
    DelayedPerform::perform(&target, "abc", 0.5, [&] { calls.push_back("abc"); });
    DelayedPerform::perform(&target, 0.5, [&] { calls.push_back("plain"); });
    DelayedPerform::cancelPreviousPerformRequests(&target, "ab");
    // An argument that nobody used must leave the list as it is.
    DelayedPerform::cancelPreviousPerformRequests(&target, "none");
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 2u);
    testing::advance(0.5);
    // The two remaining calls fall due at the same moment and are expected in the order they were
    // scheduled.
    EXPECT_EQ(calls, (std::vector<std::string>{"abc", "plain"}));
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 0u);
}

}  // namespace
}  // namespace ui
