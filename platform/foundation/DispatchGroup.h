#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

namespace fnd {

// Work tracked as a whole, in the manner of the platform's dispatch groups: members join with
// enter() (or async(), which enters and leaves around its task) and the blocks given to notify()
// are queued on their queues once every member has left. A group that is empty when notify() is
// called queues the block at once. Blocks wait for the next time the group empties; a group can
// be used again after it emptied. Any thread. Its members' tasks hold the group until they have
// run.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    static std::shared_ptr<DispatchGroup> make() {
        return std::shared_ptr<DispatchGroup>(new DispatchGroup());
    }

    void enter();
    // Leaving more often than entering is a programming error: the process stops, as the
    // platform's does.
    void leave();
    // Runs `task` on `queue` as a member of the group.
    void async(DispatchQueue& queue, Task task);
    // Queues `task` on `queue` when the group is (or next becomes) empty. The group keeps the
    // queue alive until then.
    void notify(DispatchQueue& queue, Task task);

    // How many members have not left yet.
    int pending() const;

private:
    DispatchGroup() = default;

    struct Waiter {
        std::shared_ptr<DispatchQueue> queue;
        Task task;
    };

    mutable std::mutex mutex_;
    int pending_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace fnd
