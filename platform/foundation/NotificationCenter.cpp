#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace fnd {
namespace detail {

// Named (not anonymous) because NotificationCenter::State holds it.
struct ObserverEntry {
    uint64_t id = 0;
    std::string name;                // empty: every name
    const Object* sender = nullptr;  // null: every sender
    bool hasQueue = false;
    // Held weakly: a released queue drops its deliveries.
    std::weak_ptr<OperationQueue> queue;
    NotificationCenter::Callback callback;
    bool hasTarget = false;
    std::weak_ptr<const void> target;
    const void* targetKey = nullptr;
    // Set on removal so that a post already holding a snapshot skips it.
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const {
        return (name.empty() || name == notification.name) &&
               (sender == nullptr || sender == notification.object.get());
    }
};

}  // namespace detail

using detail::ObserverEntry;

struct NotificationCenter::State {
    std::mutex mutex;
    uint64_t nextId = 1;
    // In registration order.
    std::vector<std::shared_ptr<ObserverEntry>> entries;

    void add(std::shared_ptr<ObserverEntry> entry) {
        std::lock_guard lock(mutex);
        entry->id = nextId++;
        entries.push_back(std::move(entry));
    }

    template <typename Predicate>
    void removeIf(Predicate predicate) {
        std::vector<std::shared_ptr<ObserverEntry>> removed;
        {
            std::lock_guard lock(mutex);
            auto split =
                std::stable_partition(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return !predicate(*entry); });
            for (auto it = split; it != entries.end(); ++it) {
                (*it)->removed.store(true);
                removed.push_back(std::move(*it));
            }
            entries.erase(split, entries.end());
        }
        // Callbacks (and what they captured) are destroyed outside the lock.
    }
};

namespace {

class BlockObserverToken final : public NotificationObserver {
public:
    BlockObserverToken(std::weak_ptr<void> center, uint64_t id)
        : center(std::move(center)), id(id) {}
    // The registering center's state, to ignore tokens of another center.
    const std::weak_ptr<void> center;
    const uint64_t id;
};

}  // namespace

NotificationCenter& NotificationCenter::defaultCenter() {
    // Leaked: observers may still be removed by objects destroyed during exit.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationObserverToken NotificationCenter::addObserver(std::string name, const Object* sender,
                                                          OperationQueue* queue,
                                                          Callback callback) {
    auto entry = std::make_shared<ObserverEntry>();
    entry->name = std::move(name);
    entry->sender = sender;
    if (queue != nullptr) {
        entry->hasQueue = true;
        entry->queue = queue->weak_from_this();
    }
    entry->callback = std::move(callback);
    state_->add(entry);
    return std::make_shared<BlockObserverToken>(std::weak_ptr<void>(state_), entry->id);
}

void NotificationCenter::addObserver(std::weak_ptr<const void> target, std::string name,
                                     Callback callback, const Object* sender) {
    auto entry = std::make_shared<ObserverEntry>();
    auto locked = target.lock();
    if (!locked) {
        return;  // a target that is already gone would never be called
    }
    entry->name = std::move(name);
    entry->sender = sender;
    entry->callback = std::move(callback);
    entry->hasTarget = true;
    entry->targetKey = locked.get();
    entry->target = std::move(target);
    state_->add(std::move(entry));
}

void NotificationCenter::removeObserver(const NotificationObserverToken& token) {
    auto* blockToken = dynamic_cast<const BlockObserverToken*>(token.get());
    if (!blockToken || blockToken->center.lock().get() != state_.get()) {
        return;
    }
    const uint64_t id = blockToken->id;
    state_->removeIf([id](const ObserverEntry& entry) { return entry.id == id; });
}

void NotificationCenter::removeObserver(const void* target, const std::string& name) {
    if (!target) {
        return;
    }
    state_->removeIf([&](const ObserverEntry& entry) {
        return entry.hasTarget && entry.targetKey == target && (name.empty() || entry.name == name);
    });
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver to a snapshot: callbacks may add or remove observers.
    std::vector<std::shared_ptr<ObserverEntry>> snapshot;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries) {
            if (entry->matches(notification)) {
                snapshot.push_back(entry);
            }
        }
    }
    bool sawExpiredTarget = false;
    for (const auto& entry : snapshot) {
        if (entry->removed.load()) {
            continue;
        }
        std::shared_ptr<const void> target;
        if (entry->hasTarget) {
            target = entry->target.lock();
            if (!target) {
                sawExpiredTarget = true;
                continue;
            }
        }
        auto queue = entry->hasQueue ? entry->queue.lock() : nullptr;
        if (entry->hasQueue && !queue) {
            continue;  // the queue was released: nothing runs the block
        }
        if (!queue || queue->isCurrent()) {
            entry->callback(notification);
            continue;
        }
        // The poster waits for the observer's queue (see the header for the
        // rule that keeps this from deadlocking), so the notification it
        // refers to outlives the operation's run.
        auto delivery = BlockOperation::make([&entry, &notification] {
            if (!entry->removed.load()) {
                entry->callback(notification);
            }
        });
        queue->addOperation(delivery);
        delivery->waitUntilFinished();
    }
    if (sawExpiredTarget) {
        state_->removeIf(
            [](const ObserverEntry& entry) { return entry.hasTarget && entry.target.expired(); });
    }
}

void NotificationCenter::post(std::string name, std::shared_ptr<Object> object, UserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace fnd
