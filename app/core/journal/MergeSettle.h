#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orv {

// Counts the merges of received entries that run on any thread, so that other work can wait
// until merging has settled: no merge runs and `settleSeconds` have passed since the last one
// ended. Every waiting thread is served; the time is read from fnd::Clock, so tests move it.
class MergeSettle {
public:
    static constexpr double kSettleSeconds = 0.7;
    static constexpr double kSleepMarginSeconds = 0.02;

    void begin();
    // Counts one merge as finished (never below zero) and restarts the settle time.
    void end();
    // Returns once no merge runs and the settle time after the last one has passed.
    void wait();

    int64_t running() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int64_t running_ = 0;
    // Monotonic seconds at which merging counts as settled; 0 before any merge ended.
    double settledAt_ = 0;
};

// Holds one merge count for a scope: every exit of a merge is counted as its end.
class MergeSettleScope {
public:
    explicit MergeSettleScope(MergeSettle& settle) : settle_(settle) { settle_.begin(); }
    ~MergeSettleScope() { settle_.end(); }
    MergeSettleScope(const MergeSettleScope&) = delete;
    MergeSettleScope& operator=(const MergeSettleScope&) = delete;

private:
    MergeSettle& settle_;
};

}  // namespace orv
