#include "app/domain/sync/icloud/FSManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/Gate.h"

namespace orv {
namespace {

// The manual clock for the length of a test.
class InstalledManualClock {
public:
    InstalledManualClock() : clock_(std::make_shared<fnd::ManualClock>()) {
        fnd::Clock::install(clock_);
    }
    ~InstalledManualClock() { fnd::Clock::install(nullptr); }
    fnd::ManualClock& operator*() { return *clock_; }

private:
    std::shared_ptr<fnd::ManualClock> clock_;
};

// A wait is taken over in whole seconds: the handler runs on the high-priority global queue
// once that many seconds have passed, not a moment before; a wait under one second is none.
TEST(FSManagerTest, WaitsTheWholeSecondsOfTheRetryAfter) {
    struct Case {
        const char* name;
        int64_t code;
        std::optional<double> retryAfter;
        // Whole seconds waited; 0: not taken over.
        int seconds;
    };
    const Case cases[] = {
        {"service unavailable, 2.9 seconds", ck::kErrorServiceUnavailable, 2.9, 2},
        {"throttled, 12 seconds", ck::kErrorRequestRateLimited, 12.0, 12},
        {"throttled, half a second", ck::kErrorRequestRateLimited, 0.5, 0},
        {"throttled without a wait", ck::kErrorRequestRateLimited, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledManualClock clock;
        testing::LogCapture log;
        auto manager = std::make_shared<FSManager>();
        fnd::testing::Gate ran;
        std::atomic<int> runs{0};
        std::atomic<bool> onHighPriorityQueue{false};
        const bool taken =
            manager->handleRateLimitedError(ck::makeError(c.code, "wait", "", c.retryAfter), [&] {
                onHighPriorityQueue =
                    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::High).isCurrent();
                ++runs;
                ran.open();
            });
        EXPECT_EQ(taken, c.seconds > 0);
        EXPECT_TRUE(log.contains("FSManager rate limit error ("));
        if (c.seconds == 0) {
            (*clock).advance(60);
            EXPECT_FALSE(ran.wait(0.1));
            continue;
        }
        (*clock).advance(c.seconds - 0.01);
        EXPECT_FALSE(ran.wait(0.1)) << "ran before its time";
        (*clock).advance(0.01);
        ASSERT_TRUE(ran.wait());
        EXPECT_TRUE(onHighPriorityQueue.load());
        EXPECT_EQ(runs.load(), 1);
    }
}

// Errors that are no rate limit are not taken over and not logged as one.
TEST(FSManagerTest, LeavesOtherErrorsAlone) {
    const std::optional<fnd::Error> errors[] = {
        std::nullopt,
        ck::makeError(ck::kErrorUnknownItem, "gone", "", 12.0),
        fnd::Error("NSURLErrorDomain", ck::kErrorRequestRateLimited,
                   {{ck::kErrorRetryAfterKey, fnd::Value(12.0)}}),
    };
    for (const auto& error : errors) {
        testing::LogCapture log;
        FSManager manager;
        bool called = false;
        EXPECT_FALSE(manager.handleRateLimitedError(error, [&] { called = true; }));
        EXPECT_FALSE(called);
        EXPECT_FALSE(log.contains("rate limit"));
    }
}

}  // namespace
}  // namespace orv
