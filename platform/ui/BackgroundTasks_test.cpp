/*
 * Exercises background tasks twice: on a BackgroundTasks object of its own, and through the shared
 * application. The first test follows tasks from begin to end, with refusal and expiry in between,
 * and the second checks what a reset of the application clears. Handlers queued from another
 * thread run only once the test drives the main queue with runUntilIdle().
 */
#include "platform/ui/BackgroundTasks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/Driving.h"

namespace ui {
namespace {

TEST(BackgroundTasksTest, BeginEndRefuseAndExpire) {
    BackgroundTasks tasks;
    std::vector<std::string> expired;
    const auto first = tasks.begin("first", [&] {
        EXPECT_TRUE(fnd::isMainThread());
        expired.push_back("first");
    });
    const auto second = tasks.begin("second", [&] { expired.push_back("second"); });
    EXPECT_NE(first, kBackgroundTaskInvalid);
    EXPECT_NE(first, second);
    ASSERT_EQ(tasks.runningTasks().size(), 2u);
    EXPECT_EQ(tasks.runningTasks()[0].name, "first");

    tasks.setRefusesNewTasks(true);
    EXPECT_EQ(tasks.begin("refused", [&] { expired.push_back("refused"); }),
              kBackgroundTaskInvalid);
    tasks.setRefusesNewTasks(false);

    // Ended before anything expires, so its handler must stay silent and only "first" may appear
    // in the list.
    tasks.end(second);
    // From another thread the handlers wait for the main queue; each task expires once.
    std::thread([&] { tasks.expireRunningTasks(); }).join();
    // The join guarantees that the handlers were collected, not that they ran: the main queue has
    // had no turn yet.
    EXPECT_TRUE(expired.empty());
    // On the main thread this would call handlers at once, but "first" is already marked as
    // expired, so nothing is left to collect. Its one call comes from the queue on the next line.
    tasks.expireRunningTasks();
    testing::runUntilIdle();
    EXPECT_EQ(expired, std::vector<std::string>{"first"});

    tasks.end(first);
    tasks.end(kBackgroundTaskInvalid);
    EXPECT_TRUE(tasks.runningTasks().empty());
    EXPECT_EQ(tasks.endedIdentifiers(),
              (std::vector<BackgroundTaskIdentifier>{second, first, kBackgroundTaskInvalid}));
}

// The application is shared, so tasks left here would be seen by other users of it in the process;
// the closing reset removes the one begun last.
TEST(BackgroundTasksTest, TheApplicationKeepsItsTasksUntilReset) {
    auto application = Application::sharedApplication();
    const auto identifier = application->beginBackgroundTask("work", [] {});
    EXPECT_EQ(application->backgroundTasks().runningTasks().size(), 1u);
    application->endBackgroundTask(identifier);
    // Set just before the reset, so that the successful begin after it proves the refusal was
    // cleared as well.
    application->backgroundTasks().setRefusesNewTasks(true);
    application->reset();
    EXPECT_NE(application->beginBackgroundTask("after reset", [] {}), kBackgroundTaskInvalid);
    application->reset();
    EXPECT_TRUE(application->backgroundTasks().runningTasks().empty());
}

}  // namespace
}  // namespace ui
