#pragma once

#include <atomic>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/Gate.h"

namespace fnd::testing {

// A clock that holds callers of now() and sleepFor() inside it until released (its monotonic
// time then jumps far ahead, so a sleeper's deadline has passed), and notes whether it was
// destroyed while a caller was still inside. Its destructor lets such a caller out and waits
// for it to leave, so that a fault shows as a flag instead of a use of freed memory.
class HoldingClock final : public Clock {
public:
    ~HoldingClock() override {
        if (inside_.load() > 0) {
            destroyedInUse_->store(true);
            release();
            while (inside_.load() > 0) {
                std::this_thread::yield();
            }
        }
    }

    Date now() const override {
        hold();
        return Date(1'700'000'000.0);
    }
    double monotonicSeconds() const override { return released_.load() ? 1e9 : 0; }
    void sleepFor(double) override { hold(); }

    // True once a caller is inside (bounded wait).
    bool waitForCaller() { return entered_.wait(); }
    void release() {
        released_.store(true);
        release_.open();
    }
    // Shared with the test, so that it can be read after the clock ended.
    std::shared_ptr<std::atomic<bool>> destroyedInUse() const { return destroyedInUse_; }

private:
    void hold() const {
        ++inside_;
        entered_.open();
        release_.wait();
        --inside_;
    }

    mutable std::atomic<int> inside_{0};
    std::atomic<bool> released_{false};
    mutable Gate entered_;
    mutable Gate release_;
    std::shared_ptr<std::atomic<bool>> destroyedInUse_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace fnd::testing
