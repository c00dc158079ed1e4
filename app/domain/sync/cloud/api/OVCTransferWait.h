#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Progress.h"

namespace orv {

// The wait of a caller blocked on one transfer. It ends when the transfer completes, or, so
// that a silent server cannot hold the caller for ever, when the transfer has moved no byte for
// the stall interval or has run past its cap: the transfer is then cancelled and the wait
// answers a time-out. On the main thread the main run loop keeps turning while it waits.
// Shared between the caller and the transfer's callbacks, which may outlive the wait.
class OVCTransferWait : public std::enable_shared_from_this<OVCTransferWait> {
public:
    OVCTransferWait(double stallSeconds, double capSeconds);
    ~OVCTransferWait();

    // The URL error a transfer ends with when it stalls or runs past its cap (-1001).
    static fnd::Error timedOutError();

    // Counts every change of `progress` as the transfer moving.
    void watch(const std::shared_ptr<fnd::Progress>& progress);
    void noteActivity();
    // The transfer completed (its completion ran); wakes the wait.
    void finish();
    bool isFinished() const;

    // Blocks until finish() or a time-out. On a time-out calls `cancel`, gives the transfer a
    // moment to complete, and answers the time-out error; else none.
    std::optional<fnd::Error> wait(const std::function<void()>& cancel);

private:
    using Clock = std::chrono::steady_clock;
    // When the wait gives up unless the transfer moves again.
    Clock::time_point deadline() const;

    const std::chrono::duration<double> stall_;
    const std::chrono::duration<double> cap_;
    const Clock::time_point started_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    Clock::time_point lastActivity_;
    bool done_ = false;
    std::vector<std::pair<std::weak_ptr<fnd::Progress>, fnd::Progress::ObserverToken>> watched_;
};

}  // namespace orv
