/*
 * Tracks progress as a tree guarded by one mutex per node: changes travel up through changed() and
 * childChanged(), while cancellation travels down through cancel(). State is copied or altered
 * under a node's lock, and handlers, observers and calls up the tree run after it is released, so
 * callbacks can re-enter the node. A parent owns its unfinished children, and a child refers back
 * only weakly.
 */
#include "platform/foundation/Progress.h"

#include <algorithm>

namespace fnd {

std::shared_ptr<Progress> Progress::progressWithTotalUnitCount(int64_t totalUnitCount) {
    // The constructor is private, so std::make_shared could not reach it. Shared ownership must
    // exist from the start because addChild() relies on weak_from_this().
    auto progress = std::shared_ptr<Progress>(new Progress());
    progress->total_ = totalUnitCount;
    return progress;
}

int64_t Progress::totalUnitCount() const {
    std::lock_guard lock(mutex_);
    return total_;
}

void Progress::setTotalUnitCount(int64_t count) { setCount(&Progress::total_, count); }

int64_t Progress::completedUnitCount() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

void Progress::setCompletedUnitCount(int64_t count) { setCount(&Progress::completed_, count); }

void Progress::setCount(int64_t Progress::*field, int64_t count) {
    {
        std::lock_guard lock(mutex_);
        // An unchanged value returns without notifying anyone.
        if (this->*field == count) {
            return;
        }
        this->*field = count;
    }
    changed();
}

double Progress::fractionCompleted() const {
    int64_t total;
    double done;
    std::vector<Child> children;
    {
        std::lock_guard lock(mutex_);
        total = total_;
        done = static_cast<double>(completed_);
        children = children_;
    }
    if (total <= 0) {
        return 0;
    }
    // Children are read outside this lock: a child never holds its own lock while it calls up.
    for (const Child& child : children) {
        // With a total of 10, 2 units completed and a half-done child worth 4, done is 2 + 0.5 * 4
        // = 4, giving 0.4.
        done += child.progress->fractionCompleted() * static_cast<double>(child.pending);
    }
    return std::clamp(done / static_cast<double>(total), 0.0, 1.0);
}

bool Progress::isIndeterminate() const {
    std::lock_guard lock(mutex_);
    return total_ < 0 || completed_ < 0 || (total_ == 0 && completed_ == 0);
}

bool Progress::isFinished() const {
    std::lock_guard lock(mutex_);
    // Only completed_ counts here; a running child's share is left out until childChanged() folds
    // it in.
    return total_ > 0 && completed_ >= total_;
}

void Progress::addChild(const std::shared_ptr<Progress>& child, int64_t pendingUnitCount) {
    if (!child || child.get() == this) {
        return;
    }
    bool cancelled;
    {
        std::lock_guard lock(mutex_);
        cancelled = cancelled_;
    }
    {
        std::lock_guard lock(child->mutex_);
        child->parent_ = weak_from_this();
    }
    const bool finished = child->isFinished();
    {
        std::lock_guard lock(mutex_);
        if (finished) {
            // A child that is already finished is credited directly and never enters children_.
            completed_ += pendingUnitCount;
        } else {
            children_.push_back({child, pendingUnitCount});
        }
    }
    if (cancelled) {
        child->cancel();
    }
    changed();
}

void Progress::childChanged(const Progress& child) {
    if (child.isFinished()) {
        // A finished child's units become this progress's own, once.
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(children_.begin(), children_.end(), [&](const Child& each) {
            return each.progress.get() == &child;
        });
        // Erasing the entry as its units are added keeps later changes of the same child from
        // counting them twice.
        if (found != children_.end()) {
            completed_ += found->pending;
            children_.erase(found);
        }
    }
    changed();
}

Progress::ObserverToken Progress::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const ObserverToken token = nextToken_++;
    observers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void Progress::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& each) { return each.first == token; });
}

void Progress::changed() {
    // The shared pointers keep each callback alive even if it is removed during this pass, so a
    // removed observer may still get this one call.
    std::vector<std::shared_ptr<Observer>> observers;
    std::shared_ptr<Progress> parent;
    {
        std::lock_guard lock(mutex_);
        for (const auto& each : observers_) {
            observers.push_back(each.second);
        }
        parent = parent_.lock();
    }
    // Observers run outside the lock, so they may read this progress or change it again.
    for (const auto& observer : observers) {
        (*observer)(*this);
    }
    if (parent) {
        parent->childChanged(*this);
    }
}

void Progress::cancel() {
    std::function<void()> handler;
    std::vector<Child> children;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        // Taking the handler out under the lock makes it run at most once; it is called after the
        // lock is released.
        handler = std::move(cancellationHandler_);
        cancellationHandler_ = nullptr;
        children = children_;
    }
    if (handler) {
        handler();
    }
    for (const Child& child : children) {
        // Each child newly cancelled here reports back through childChanged(), so this node's
        // observers can hear several changes from one cancel().
        child.progress->cancel();
    }
    changed();
}

bool Progress::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void Progress::setCancellationHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        // The handler is moved only when stored; after cancellation it is still intact and runs
        // below on the caller's thread.
        if (!cancelled_) {
            cancellationHandler_ = std::move(handler);
            return;
        }
    }
    if (handler) {
        handler();
    }
}

}  // namespace fnd
