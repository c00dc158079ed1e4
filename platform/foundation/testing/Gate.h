#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fnd::testing {

// Blocks callers until opened; waits are bounded so that a fault fails the
// test instead of hanging it.
class Gate {
public:
    void open() {
        // Notified under the lock: a waiter may destroy the gate once it wakes.
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // True when the gate opened within `seconds`.
    bool wait(double seconds = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace fnd::testing
