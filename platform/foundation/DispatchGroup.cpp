#include "platform/foundation/DispatchGroup.h"

#include <cstdio>
#include <cstdlib>

namespace fnd {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++pending_;
}

void DispatchGroup::leave() {
    std::vector<Waiter> ready;
    {
        std::lock_guard lock(mutex_);
        if (pending_ == 0) {
            std::fprintf(stderr, "fnd: DispatchGroup::leave() without a matching enter()\n");
            std::abort();
        }
        if (--pending_ > 0) {
            return;
        }
        ready.swap(waiters_);
    }
    // Queued outside the lock: a queue may run the block at once on another thread, and the
    // block may use the group again.
    for (auto& waiter : ready) {
        waiter.queue->async(std::move(waiter.task));
    }
}

void DispatchGroup::async(DispatchQueue& queue, Task task) {
    enter();
    // A throwing task still leaves.
    queue.async([group = shared_from_this(), task = std::move(task)] {
        struct Leave {
            DispatchGroup& group;
            ~Leave() { group.leave(); }
        } leaveOnExit{*group};
        task();
    });
}

void DispatchGroup::notify(DispatchQueue& queue, Task task) {
    auto held = queue.shared_from_this();
    {
        std::lock_guard lock(mutex_);
        if (pending_ > 0) {
            waiters_.push_back({std::move(held), std::move(task)});
            return;
        }
    }
    held->async(std::move(task));
}

int DispatchGroup::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

}  // namespace fnd
