#include "app/core/journal/MergeSettle.h"

#include <memory>

#include "platform/foundation/Clock.h"

namespace orv {

void MergeSettle::begin() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++running_;
}

void MergeSettle::end() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (running_ > 0) {
            --running_;
        }
        settledAt_ = fnd::Clock::current()->monotonicSeconds() + kSettleSeconds;
    }
    idle_.notify_all();
}

int64_t MergeSettle::running() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return running_;
}

void MergeSettle::wait() {
    // Held for the whole wait: the clock may be replaced while this thread sleeps on it.
    const std::shared_ptr<fnd::Clock> clock = fnd::Clock::current();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        idle_.wait(lock, [this] { return running_ == 0; });
        const double remaining = settledAt_ - clock->monotonicSeconds();
        if (remaining <= 0) {
            return;
        }
        // A merge that begins while this thread sleeps is seen on the next round.
        lock.unlock();
        clock->sleepFor(remaining + kSleepMarginSeconds);
        lock.lock();
    }
}

}  // namespace orv
