#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace fnd {
namespace detail {

// Named (not anonymous) because KeyValueObservable::Registry holds it.
struct KeyValueObservation {
    uint64_t id = 0;
    std::string keyPath;
    unsigned options = 0;
    void* context = nullptr;
    KeyValueObservable::Callback callback;
    // Set on removal: a change already being delivered skips the observer.
    std::atomic<bool> removed{false};

    bool wants(unsigned option) const { return (options & option) != 0; }
};

}  // namespace detail

using ObservationPtr = std::shared_ptr<detail::KeyValueObservation>;

// Shared by the object and every delivery in flight, so that an observer
// which releases the object during a callback leaves the delivery intact.
struct KeyValueObservable::Registry {
    mutable std::mutex mutex;
    uint64_t nextId = 1;
    std::vector<ObservationPtr> observations;  // in registration order

    std::vector<ObservationPtr> matching(const std::string& keyPath) const {
        std::lock_guard lock(mutex);
        std::vector<ObservationPtr> found;
        for (const auto& observation : observations) {
            if (observation->keyPath == keyPath) {
                found.push_back(observation);
            }
        }
        return found;
    }

    ObservationPtr take(std::vector<ObservationPtr>::iterator it) {
        ObservationPtr taken = std::move(*it);
        observations.erase(it);
        taken->removed.store(true);
        return taken;
    }
};

namespace {

// What one delivery carries besides the "kind".
struct KeyValueChange {
    bool prior = false;
    bool hasOld = false;
    bool hasNew = false;
    Value oldValue;
    Value newValue;
};

// Calls every observer of `targets` still registered. A missing value is
// reported as a null entry, so "old" and "new" are present whenever the
// observer asked for them.
void deliver(const std::vector<ObservationPtr>& targets, const std::string& keyPath,
             const KeyValueChange& change) {
    for (const auto& observation : targets) {
        if (observation->removed.load()) {
            continue;
        }
        if (change.prior && !observation->wants(kKeyValueObservingOptionPrior)) {
            continue;
        }
        Value::Dictionary dictionary{{kKeyValueChangeKindKey, Value(kKeyValueChangeSetting)}};
        if (change.prior) {
            dictionary[kKeyValueChangeNotificationIsPriorKey] = Value(true);
        }
        if (change.hasOld && observation->wants(kKeyValueObservingOptionOld)) {
            dictionary[kKeyValueChangeOldKey] = change.oldValue;
        }
        if (change.hasNew && observation->wants(kKeyValueObservingOptionNew)) {
            dictionary[kKeyValueChangeNewKey] = change.newValue;
        }
        observation->callback(keyPath, dictionary, observation->context);
    }
}

}  // namespace

KeyValueObservable::KeyValueObservable() : registry_(std::make_shared<Registry>()) {}

KeyValueObservable::~KeyValueObservable() {
    std::lock_guard lock(registry_->mutex);
    for (const auto& observation : registry_->observations) {
        observation->removed.store(true);
    }
}

KeyValueObservable::KeyValueObservable(const KeyValueObservable&)
    : registry_(std::make_shared<Registry>()) {}

KeyValueObservable& KeyValueObservable::operator=(const KeyValueObservable&) {
    return *this;
}

uint64_t KeyValueObservable::addObserver(const std::string& keyPath, unsigned options,
                                         void* context, Callback callback) {
    auto observation = std::make_shared<detail::KeyValueObservation>();
    observation->keyPath = keyPath;
    observation->options = options;
    observation->context = context;
    observation->callback = std::move(callback);
    {
        std::lock_guard lock(registry_->mutex);
        observation->id = registry_->nextId++;
        registry_->observations.push_back(observation);
    }
    const uint64_t id = observation->id;
    if (observation->wants(kKeyValueObservingOptionInitial) && observation->callback) {
        KeyValueChange change;
        change.hasNew = observation->wants(kKeyValueObservingOptionNew);
        if (change.hasNew) {
            change.newValue = valueForKeyForObservation(keyPath);
        }
        deliver({observation}, keyPath, change);
    }
    return id;
}

void KeyValueObservable::removeObserver(uint64_t id) {
    ObservationPtr removed;
    std::lock_guard lock(registry_->mutex);
    auto& list = registry_->observations;
    auto it = std::find_if(list.begin(), list.end(), [id](const ObservationPtr& observation) {
        return observation->id == id;
    });
    if (it != list.end()) {
        removed = registry_->take(it);
    }
}

void KeyValueObservable::removeObserver(const std::string& keyPath, void* context) {
    ObservationPtr removed;
    std::lock_guard lock(registry_->mutex);
    auto& list = registry_->observations;
    auto it = std::find_if(list.rbegin(), list.rend(), [&](const ObservationPtr& observation) {
        return observation->keyPath == keyPath && observation->context == context;
    });
    if (it != list.rend()) {
        removed = registry_->take(std::next(it).base());
    }
}

bool KeyValueObservable::hasObservers(const std::string& keyPath) const {
    std::lock_guard lock(registry_->mutex);
    if (keyPath.empty()) {
        return !registry_->observations.empty();
    }
    return std::any_of(
        registry_->observations.begin(), registry_->observations.end(),
        [&](const ObservationPtr& observation) { return observation->keyPath == keyPath; });
}

void KeyValueObservable::willChangeValueForKey(const std::string& key, const Value& oldValue) {
    // Keep the registry (not the object) alive: a callback may release us.
    auto registry = registry_;
    auto targets = registry->matching(key);
    if (targets.empty()) {
        return;
    }
    KeyValueChange change;
    change.prior = true;
    change.hasOld = true;
    change.oldValue = oldValue;
    deliver(targets, key, change);
}

void KeyValueObservable::willChangeValueForKey(const std::string& key) {
    if (!hasObservers(key)) {
        return;
    }
    willChangeValueForKey(key, valueForKeyForObservation(key));
}

void KeyValueObservable::didChangeValueForKey(const std::string& key, const Value& oldValue,
                                              const Value& newValue) {
    auto registry = registry_;
    auto targets = registry->matching(key);
    if (targets.empty()) {
        return;
    }
    KeyValueChange change;
    change.hasOld = true;
    change.hasNew = true;
    change.oldValue = oldValue;
    change.newValue = newValue;
    deliver(targets, key, change);
}

Value KeyValueObservable::valueForKeyForObservation(const std::string&) const {
    return Value();
}

}  // namespace fnd
