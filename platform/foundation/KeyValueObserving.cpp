/*
 * Keeps the observers of an object and calls them around each announced change of a key. A
 * registry, made with the first observer, holds the observations; will and did announcements copy
 * the matching ones under its lock and deliver after releasing it. An observation of a path such
 * as "bank.name" is filed under "bank" and owns a link that registers the remainder on the object
 * bank holds, so longer paths build a chain of such registrations. Each did announcement of the
 * first key moves the link to the new object, and removing the observation takes the chain down.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/Object.h"

namespace fnd {
namespace detail {

struct KeyValueObservation;

// The part of a key-path observation below its first key: the object the first key
// holds now, and the observation registered on it for the rest of the path.
class KeyValuePathLink {
public:
    KeyValuePathLink(std::string rest, unsigned options)
        : rest_(std::move(rest)), options_(options) {}
    ~KeyValuePathLink() { unhook(); }

    // Observes the rest of the path on `holder`'s object (none when it is not observable),
    // leaving the one observed before.
    void hook(const PropertyValue& holder, const std::weak_ptr<KeyValueObservation>& outer);
    // Leaves the observed object; a second call finds no registration and does nothing.
    void unhook();

    const std::string& rest() const { return rest_; }

private:
    const std::string rest_;
    const unsigned options_;
    std::mutex mutex_;
    // Weak, so observing a path does not keep the objects along it alive.
    std::weak_ptr<KeyValueObservable> target_;
    // The id that target_ gave out, or 0 when nothing is hooked; real ids start at 1.
    uint64_t registration_ = 0;
};

// Named (not anonymous) because KeyValueObservable::Registry holds it.
struct KeyValueObservation {
    uint64_t id = 0;
    std::string keyPath;
    // The key whose changes on this object concern the observer: the whole key, or
    // the first key of a path.
    std::string key;
    unsigned options = 0;
    void* context = nullptr;
    KeyValueObservable::Callback callback;
    // Set on removal: a change already being delivered skips the observer.
    std::atomic<bool> removed{false};
    // For a key path: the observation of the rest.
    std::unique_ptr<KeyValuePathLink> link;

    bool wants(unsigned option) const { return (options & option) != 0; }
};

}  // namespace detail

using ObservationPtr = std::shared_ptr<detail::KeyValueObservation>;

struct KeyValueObservable::Registry {
    mutable std::mutex mutex;
    uint64_t nextId = 1;
    std::vector<ObservationPtr> observations;  // in registration order

    // Answers a copy, so callbacks can add or remove observers without disturbing the loop of the
    // delivery under way. An observer added meanwhile is first met by the next announcement.
    std::vector<ObservationPtr> matching(std::string_view key) const {
        std::lock_guard lock(mutex);
        std::vector<ObservationPtr> found;
        for (const auto& observation : observations) {
            if (observation->key == key) {
                found.push_back(observation);
            }
        }
        return found;
    }

    // The caller must hold mutex. The entry is handed out rather than dropped, so that the caller
    // can unhook its link and release its callback after unlocking.
    ObservationPtr take(std::vector<ObservationPtr>::iterator it) {
        ObservationPtr taken = std::move(*it);
        observations.erase(it);
        taken->removed.store(true);
        return taken;
    }
};

namespace {

// What one delivery carries besides the "kind".
struct PendingChange {
    bool prior = false;
    bool hasOld = false;
    bool hasNew = false;
    PropertyValue oldValue;
    PropertyValue newValue;
};

// Calls the observer unless it was removed. A missing value is reported as a null
// entry, so "old" and "new" are present whenever the observer asked for them.
void deliverTo(const detail::KeyValueObservation& observation, const PendingChange& change) {
    // Checked here and not when the list is copied, since an earlier callback of the same delivery
    // may have removed this observer.
    if (observation.removed.load() || !observation.callback) {
        return;
    }
    if (change.prior && !observation.wants(kKeyValueObservingOptionPrior)) {
        return;
    }
    KeyValueChange dictionary{{kKeyValueChangeKindKey, Value(kKeyValueChangeSetting)}};
    if (change.prior) {
        dictionary[kKeyValueChangeNotificationIsPriorKey] = Value(true);
    }
    if (change.hasOld && observation.wants(kKeyValueObservingOptionOld)) {
        dictionary[kKeyValueChangeOldKey] = change.oldValue;
    }
    if (change.hasNew && observation.wants(kKeyValueObservingOptionNew)) {
        dictionary[kKeyValueChangeNewKey] = change.newValue;
    }
    observation.callback(observation.keyPath, dictionary, observation.context);
}

// The value at `path` below a value held by the first key of a key path.
PropertyValue valueBelow(const PropertyValue& holder, const std::string& path) {
    if (holder.isObject() && holder.object() != nullptr) {
        return valueForKeyPath(*holder.object(), path).value_or(PropertyValue());
    }
    if (holder.isValue() && holder.value().isDictionary()) {
        const Value* found = holder.value().find(path);
        return found != nullptr ? PropertyValue(*found) : PropertyValue();
    }
    return PropertyValue();
}

}  // namespace

namespace detail {

void KeyValuePathLink::hook(const PropertyValue& holder,
                            const std::weak_ptr<KeyValueObservation>& outer) {
    std::shared_ptr<KeyValueObservable> target;
    if (holder.isObject()) {
        target = std::dynamic_pointer_cast<KeyValueObservable>(holder.object());
    }
    std::lock_guard lock(mutex_);
    // The old registration goes first, even when the new holder cannot be observed, so the link
    // has at most one at a time.
    if (auto previous = target_.lock(); previous && registration_ != 0) {
        previous->removeObserver(registration_);
    }
    target_.reset();
    registration_ = 0;
    if (!target) {
        return;
    }
    // Initial is masked out below because addObserver already reports the starting value for the
    // whole path, and because hook runs again with each new holder. A call made from there would
    // also run the callback while mutex_ is held.
    target_ = target;
    // Changes below are handed on under the whole key path.
    registration_ = target->addObserver(
        rest_, options_ & ~kKeyValueObservingOptionInitial, nullptr,
        [outer](const std::string&, const KeyValueChange& change, void*) {
            // The inner registration holds the outer observation only weakly, so it neither keeps
            // it alive nor calls it after removal. For "account.bank.name" a rename passes from
            // the bank to the account's observation of "bank.name" and from there to the owner's,
            // each step putting in its own key path and context.
            auto observation = outer.lock();
            if (!observation || observation->removed.load() || !observation->callback) {
                return;
            }
            observation->callback(observation->keyPath, change, observation->context);
        });
}

void KeyValuePathLink::unhook() {
    std::lock_guard lock(mutex_);
    if (auto previous = target_.lock(); previous && registration_ != 0) {
        previous->removeObserver(registration_);
    }
    target_.reset();
    registration_ = 0;
}

}  // namespace detail

KeyValueObservable::~KeyValueObservable() {
    Registry* made = registry();
    if (made == nullptr) {
        return;
    }
    std::vector<ObservationPtr> observations;
    {
        std::lock_guard lock(made->mutex);
        observations.swap(made->observations);
    }
    // Outside the lock: unhooking a key path reaches the objects along it.
    for (const auto& observation : observations) {
        // A delivery under way may have copied these observations; the flag makes it skip those
        // not yet called.
        observation->removed.store(true);
        if (observation->link) {
            observation->link->unhook();
        }
    }
}

KeyValueObservable::Registry* KeyValueObservable::registry() const {
    // The acquire load pairs with the release store in makeRegistry: once the flag reads true,
    // registry_ is fully set and can be read without a lock.
    return registryMade_.load(std::memory_order_acquire) ? registry_.get() : nullptr;
}

KeyValueObservable::Registry& KeyValueObservable::makeRegistry() {
    std::call_once(registryOnce_, [this] {
        registry_ = std::make_shared<Registry>();
        registryMade_.store(true, std::memory_order_release);
    });
    return *registry_;
}

uint64_t KeyValueObservable::addObserver(const std::string& keyPath, unsigned options,
                                         void* context, Callback callback) {
    auto observation = std::make_shared<detail::KeyValueObservation>();
    observation->keyPath = keyPath;
    const size_t dot = keyPath.find('.');
    // Without a dot, dot is npos and the key is the whole path; "account.bank.name" gives the key
    // "account" and, below, the link's rest "bank.name".
    observation->key = keyPath.substr(0, dot);
    observation->options = options;
    observation->context = context;
    observation->callback = std::move(callback);
    if (dot != std::string::npos) {
        observation->link =
            std::make_unique<detail::KeyValuePathLink>(keyPath.substr(dot + 1), options);
    }
    Registry& made = makeRegistry();
    {
        std::lock_guard lock(made.mutex);
        observation->id = made.nextId++;
        made.observations.push_back(observation);
    }
    const uint64_t id = observation->id;
    PropertyValue holder;
    if (observation->link) {
        // Runs after the registry lock is released, because reading the holder and hooking reach a
        // virtual method and other objects' registries.
        holder = valueForKeyForObservation(observation->key);
        observation->link->hook(holder, observation);
    }
    if (observation->wants(kKeyValueObservingOptionInitial)) {
        PendingChange change;
        change.hasNew = observation->wants(kKeyValueObservingOptionNew);
        if (change.hasNew) {
            change.newValue = observation->link ? valueBelow(holder, observation->link->rest())
                                                : valueForKeyForObservation(keyPath);
        }
        deliverTo(*observation, change);
    }
    return id;
}

void KeyValueObservable::removeObserver(uint64_t id) {
    Registry* made = registry();
    if (made == nullptr) {
        return;
    }
    ObservationPtr removed;
    {
        std::lock_guard lock(made->mutex);
        auto& list = made->observations;
        auto it = std::find_if(list.begin(), list.end(), [id](const ObservationPtr& observation) {
            return observation->id == id;
        });
        if (it != list.end()) {
            removed = made->take(it);
        }
    }
    if (removed && removed->link) {
        removed->link->unhook();
    }
}

void KeyValueObservable::removeObserver(const std::string& keyPath, void* context) {
    Registry* made = registry();
    if (made == nullptr) {
        return;
    }
    ObservationPtr removed;
    {
        std::lock_guard lock(made->mutex);
        auto& list = made->observations;
        auto it = std::find_if(list.rbegin(), list.rend(), [&](const ObservationPtr& observation) {
            return observation->keyPath == keyPath && observation->context == context;
        });
        if (it != list.rend()) {
            // erase needs a forward iterator: it.base() points one past the match, so stepping on
            // once first gives the match itself. With three entries and a match at index 2,
            // it.base() is index 3 and next(it).base() is index 2.
            removed = made->take(std::next(it).base());
        }
    }
    if (removed && removed->link) {
        removed->link->unhook();
    }
}

bool KeyValueObservable::hasObservers(std::string_view key) const {
    Registry* made = registry();
    if (made == nullptr) {
        return false;
    }
    std::lock_guard lock(made->mutex);
    if (key.empty()) {
        return !made->observations.empty();
    }
    return std::any_of(made->observations.begin(), made->observations.end(),
                       [&](const ObservationPtr& observation) {
                           // An observer of "bank.name" answers for "bank" and for "bank.name".
                           return observation->key == key || observation->keyPath == key;
                       });
}

void KeyValueObservable::willChangeValueForKey(const std::string& key,
                                               const PropertyValue& oldValue) {
    // Keep the registry (not the object) alive: a callback may release us.
    std::shared_ptr<Registry> made = registry() != nullptr ? registry_ : nullptr;
    if (!made) {
        return;
    }
    for (const auto& observation : made->matching(key)) {
        PendingChange change;
        change.prior = true;
        change.hasOld = true;
        // For a path the change is seen from its far end: with "bank.name" and a bank called First
        // as the old value, the observer gets "First".
        change.oldValue =
            observation->link ? valueBelow(oldValue, observation->link->rest()) : oldValue;
        deliverTo(*observation, change);
    }
}

void KeyValueObservable::willChangeValueForKey(const std::string& key) {
    if (!hasObservers(key)) {
        return;
    }
    willChangeValueForKey(key, valueForKeyForObservation(key));
}

void KeyValueObservable::didChangeValueForKey(const std::string& key, const PropertyValue& oldValue,
                                              const PropertyValue& newValue) {
    std::shared_ptr<Registry> made = registry() != nullptr ? registry_ : nullptr;
    if (!made) {
        return;
    }
    for (const auto& observation : made->matching(key)) {
        PendingChange change;
        change.hasOld = true;
        change.hasNew = true;
        if (observation->link) {
            // The first key now holds another object: the rest is observed there.
            if (!observation->removed.load()) {
                // Done before delivery, so that a change the callback makes to the new holder is
                // heard as well. A removed observation is left alone, as its removal has already
                // unhooked it.
                observation->link->hook(newValue, observation);
            }
            // Read at this moment from the old holder, so if it was renamed earlier its present
            // name counts as old.
            change.oldValue = valueBelow(oldValue, observation->link->rest());
            change.newValue = valueBelow(newValue, observation->link->rest());
        } else {
            change.oldValue = oldValue;
            change.newValue = newValue;
        }
        deliverTo(*observation, change);
    }
}

PropertyValue KeyValueObservable::valueForKeyForObservation(const std::string& key) const {
    // A cross cast: Object and KeyValueObservable are separate bases of the observed class, and
    // one without Object has no property table to ask.
    const auto* object = dynamic_cast<const Object*>(this);
    if (object == nullptr) {
        return PropertyValue();
    }
    return valueForKey(*object, key).value_or(PropertyValue());
}

}  // namespace fnd
