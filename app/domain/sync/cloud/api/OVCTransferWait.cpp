/*
 * Blocks a caller until a transfer ends, stops moving or runs too long. Progress observers and
 * finish() write lastActivity_ and done_ under mutex_, and wait() rereads both, working out a
 * fresh deadline from them on each pass. When the deadline passes first, wait() cancels the
 * transfer, allows it a short grace and answers the time-out error.
 */
#include "app/domain/sync/cloud/api/OVCTransferWait.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"

namespace orv {

namespace transfer_wait_detail {

// How long a cancelled transfer may take to report that it ended.
constexpr double kCancelGraceSeconds = 2;

}  // namespace transfer_wait_detail

OVCTransferWait::OVCTransferWait(double stallSeconds, double capSeconds)
    : stall_(stallSeconds), cap_(capSeconds), started_(Clock::now()), lastActivity_(started_) {}

OVCTransferWait::~OVCTransferWait() {
    for (const auto& [weak, token] : watched_) {
        if (auto progress = weak.lock()) {
            progress->removeObserver(token);
        }
    }
}

fnd::Error OVCTransferWait::timedOutError() {
    return fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorTimedOut,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value("The request timed out.")}});
}

void OVCTransferWait::watch(const std::shared_ptr<fnd::Progress>& progress) {
    if (!progress) {
        return;
    }
    // The observer holds a weak reference, so a progress that outlives this object neither keeps
    // it alive nor touches it once gone. The object must already be owned by a shared_ptr:
    // otherwise the reference is empty and no change counts as activity.
    std::weak_ptr<OVCTransferWait> weak = weak_from_this();
    const auto token = progress->addObserver([weak](const fnd::Progress&) {
        if (auto wait = weak.lock()) {
            wait->noteActivity();
        }
    });
    std::lock_guard lock(mutex_);
    watched_.emplace_back(progress, token);
}

void OVCTransferWait::noteActivity() {
    std::lock_guard lock(mutex_);
    lastActivity_ = Clock::now();
}

void OVCTransferWait::finish() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    finished_.notify_all();
}

bool OVCTransferWait::isFinished() const {
    std::lock_guard lock(mutex_);
    return done_;
}

// The caller holds mutex_, as lastActivity_ moves. With a stall of 60 and a cap of 600, activity
// at second 590 gives min(650, 600), so the cap wins.
OVCTransferWait::Clock::time_point OVCTransferWait::deadline() const {
    const auto byStall = lastActivity_ + std::chrono::duration_cast<Clock::duration>(stall_);
    const auto byCap = started_ + std::chrono::duration_cast<Clock::duration>(cap_);
    return std::min(byStall, byCap);
}

std::optional<fnd::Error> OVCTransferWait::wait(const std::function<void()>& cancel) {
    const auto overLocked = [this] { return done_ || Clock::now() >= deadline(); };
    // The run loop tests its condition without the lock, so this form takes it; the condition
    // variable tests with the lock held and must use overLocked, because mutex_ is not recursive.
    const auto over = [this, &overLocked] {
        std::lock_guard lock(mutex_);
        return overLocked();
    };
    const bool onMain = fnd::isMainThread();
    // Activity moves the deadline on: look again whenever it passes.
    for (;;) {
        if (onMain) {
            // Main-queue work goes on while the transfer runs: its progress and completion
            // lines are posted there.
            fnd::RunLoop::main().runUntil(over, 0.25);
        } else {
            std::unique_lock lock(mutex_);
            // The wake-up time is fixed on entry. With a stall of 10 and activity at second 8, the
            // thread wakes at 10, finds the deadline now at 18 and goes round again.
            finished_.wait_until(lock, deadline(), overLocked);
        }
        std::lock_guard lock(mutex_);
        // Tested before the deadline, so a transfer that finished just as time ran out counts as
        // finished.
        if (done_) {
            return std::nullopt;
        }
        if (Clock::now() >= deadline()) {
            break;
        }
    }
    // Called with mutex_ free, since cancelling may lead to finish(), which locks it.
    if (cancel) {
        cancel();
    }
    const double grace = transfer_wait_detail::kCancelGraceSeconds;
    if (onMain) {
        fnd::RunLoop::main().runUntil([this] { return isFinished(); }, grace);
    } else {
        std::unique_lock lock(mutex_);
        finished_.wait_for(lock, std::chrono::duration<double>(grace), [this] { return done_; });
    }
    // Answered even if the transfer finished during the grace; the caller has to check its own
    // outcome to tell.
    return timedOutError();
}

}  // namespace orv
