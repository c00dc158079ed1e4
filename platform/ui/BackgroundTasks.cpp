/*
 * Keeps the running background tasks in a map by identifier, next to a list of every identifier
 * that was ended. One mutex guards all of it, so calls may come from any thread. Expiring picks
 * the handlers under the lock but calls them after releasing it, on the main thread. A task whose
 * handler was called stays in the map until end() removes it.
 */
#include "platform/ui/BackgroundTasks.h"

#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace ui {

BackgroundTaskIdentifier BackgroundTasks::begin(const std::string& name,
                                                std::function<void()> expirationHandler) {
    std::lock_guard lock(mutex_);
    if (refuses_) {
        return kBackgroundTaskInvalid;
    }
    // Counting starts at 1, which keeps 0 free for kBackgroundTaskInvalid.
    const BackgroundTaskIdentifier identifier = nextIdentifier_++;
    running_.emplace(identifier, Entry{name, std::move(expirationHandler), false});
    return identifier;
}

void BackgroundTasks::end(BackgroundTaskIdentifier identifier) {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so an unknown identifier or a second end of the same task shows
    // up in the list too; erasing a missing key does nothing.
    ended_.push_back(identifier);
    running_.erase(identifier);
}

void BackgroundTasks::setRefusesNewTasks(bool refuses) {
    std::lock_guard lock(mutex_);
    refuses_ = refuses;
}

void BackgroundTasks::expireRunningTasks() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [identifier, entry] : running_) {
            if (!entry.expired && entry.expirationHandler) {
                // Marked while still under the lock, so another call made before the main queue
                // has run the handlers does not collect this one again.
                entry.expired = true;
                // A copy, because the handler may call end(), which destroys the entry and the
                // function stored in it.
                handlers.push_back(entry.expirationHandler);
            }
        }
    }
    // The handlers end their tasks, so they run without the lock.
    auto callAll = [handlers = std::move(handlers)] {
        for (const auto& handler : handlers) {
            handler();
        }
    };
    // On the main thread the handlers have finished when this returns; from any other thread they
    // may not have started yet.
    if (fnd::isMainThread()) {
        callAll();
    } else {
        fnd::DispatchQueue::main().async(std::move(callAll));
    }
}

std::vector<BackgroundTasks::Task> BackgroundTasks::runningTasks() const {
    std::lock_guard lock(mutex_);
    std::vector<Task> tasks;
    for (const auto& [identifier, entry] : running_) {
        tasks.push_back({identifier, entry.name});
    }
    return tasks;
}

std::vector<BackgroundTaskIdentifier> BackgroundTasks::endedIdentifiers() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void BackgroundTasks::reset() {
    std::lock_guard lock(mutex_);
    // The identifier counter is left alone, so an identifier from before the reset cannot end a
    // task begun after it.
    running_.clear();
    ended_.clear();
    refuses_ = false;
}

}  // namespace ui
