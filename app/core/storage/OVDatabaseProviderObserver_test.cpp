/*
 * Drives the observer through a notification center of its own and a manual clock, so the
 * one-second delay is stepped through instead of waited for. Counting targets record how often
 * they were called and whether a call came off the main thread. Main-queue work runs only when a
 * test drains or pumps the queue, which makes the moment of delivery observable.
 */
#include "app/core/storage/OVDatabaseProviderObserver.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class CountingTarget : public OVDatabaseProviderObserverProtocol {
public:
    void notify() override {
        ++count;
        if (!fnd::isMainThread()) {
            ++offMain;
        }
    }
    std::atomic<int> count{0};
    std::atomic<int> offMain{0};
};

class OVDatabaseProviderObserverTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Clock::install(clock_); }
    void TearDown() override {
        fnd::Clock::install(nullptr);
        fnd::testing::drainMainQueue();
    }
    std::shared_ptr<fnd::ManualClock> clock_ = std::make_shared<fnd::ManualClock>();
    fnd::NotificationCenter center_;
};

TEST_F(OVDatabaseProviderObserverTest, EachEventReachesEveryTargetOnceAfterOneSecond) {
    auto observer = OVDatabaseProviderObserver::create(center_);
    auto first = std::make_shared<CountingTarget>();
    auto second = std::make_shared<CountingTarget>();
    observer->addNotifyTarget(first);
    observer->addNotifyTarget(second);
    // Neither the repeated target nor the null one may add an entry, so the size stays 2.
    observer->addNotifyTarget(first);  // already registered
    observer->addNotifyTarget(nullptr);
    EXPECT_EQ(observer->notifyTargets().size(), 2u);

    int expected = 0;
    for (const char* name : {"RestoreBackupNotification", "DidLoadDataProviderNotification",
                             "LastUserAccountLoadedNotification"}) {
        SCOPED_TRACE(name);
        ++expected;
        center_.post(name);
        // At 0.9 s the drain must deliver nothing; the further 0.1 s completes the delay of 1.0 s
        // and releases the calls.
        clock_->advance(0.9);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(first->count, expected - 1);
        clock_->advance(0.1);
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return first->count == expected && second->count == expected; }, 2));
    }
    EXPECT_EQ(first->offMain + second->offMain, 0);

    // An unrelated name must not count. After the loop both targets stand at 3; the next restore
    // event takes the first to 4 and leaves the removed second at 3.
    center_.post("SomethingElseNotification");
    observer->removeNotifyTarget(second);
    center_.post("RestoreBackupNotification");
    clock_->advance(1.0);
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return first->count == expected + 1; }, 2));
    EXPECT_EQ(second->count, expected);

    // Once released the observer hears nothing.
    observer.reset();
    center_.post("RestoreBackupNotification");
    clock_->advance(1.0);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(first->count, expected + 1);
}

}  // namespace
}  // namespace orv
