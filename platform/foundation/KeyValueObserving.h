#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyTable.h"
#include "platform/foundation/PropertyValue.h"

namespace fnd {

// Options of KeyValueObservable::addObserver (combine with |).
inline constexpr unsigned kKeyValueObservingOptionNew = 1;
inline constexpr unsigned kKeyValueObservingOptionOld = 2;
// Calls the observer once at registration, with "new" when New is set.
inline constexpr unsigned kKeyValueObservingOptionInitial = 4;
// Calls the observer before each change too, with "notificationIsPrior".
inline constexpr unsigned kKeyValueObservingOptionPrior = 8;

// Keys of the change dictionary.
inline constexpr const char* kKeyValueChangeKindKey = "kind";
inline constexpr const char* kKeyValueChangeNewKey = "new";
inline constexpr const char* kKeyValueChangeOldKey = "old";
inline constexpr const char* kKeyValueChangeNotificationIsPriorKey = "notificationIsPrior";
// The "kind" of a change that set a value.
inline constexpr int64_t kKeyValueChangeSetting = 1;

// One change as an observer receives it: "kind", and as asked "old", "new" and
// "notificationIsPrior". Old and new values are property values, so an object-valued
// property reports the objects themselves (none as a null entry).
using KeyValueChange = std::map<std::string, PropertyValue, std::less<>>;

// Key-value observation for objects that announce their own changes: a class
// mixes this in next to fnd::Object and calls willChangeValueForKey /
// didChangeValueForKey around each change of an observable property
// (changeObservedValue does both for a member).
//
// A key path ("account.name") is followed: the observer hears a change of
// "name" on the object that "account" holds, and a change of "account" itself
// (old and new are then the names of the old and new account). When "account"
// changes, the observation moves to the new object by itself. Each step must
// be an observable object for changes below it to be heard.
//
// Observers are called, in registration order, on the thread that made the
// change, without any lock held. They may add or remove observers from inside a
// callback (a removed observer is not called again, even within the change being
// delivered). Destroying the object with observers attached is safe; removing an
// observer afterwards (through a weak reference) finds nothing to do. An object
// nobody observes keeps no observation state.
class KeyValueObservable {
public:
    using Callback = std::function<void(const std::string& keyPath, const KeyValueChange& change,
                                        void* context)>;

    KeyValueObservable() = default;
    virtual ~KeyValueObservable();
    // A copy is a new object: observers stay with the original.
    KeyValueObservable(const KeyValueObservable&) {}
    KeyValueObservable& operator=(const KeyValueObservable&) { return *this; }

    // Registers `callback` for changes of `keyPath`; returns the id to remove
    // it with (never 0).
    uint64_t addObserver(const std::string& keyPath, unsigned options, void* context,
                         Callback callback);
    void removeObserver(uint64_t id);
    // Removes the most recent registration for `keyPath` with `context`.
    void removeObserver(const std::string& keyPath, void* context);
    // Whether someone observes `key` (a key path through it counts); any key when empty.
    bool hasObservers(std::string_view key = {}) const;

    // Announces a change about to happen (observers with the Prior option, and key
    // paths through the key). The one-argument form reads the old value with
    // valueForKeyForObservation.
    void willChangeValueForKey(const std::string& key, const PropertyValue& oldValue);
    void willChangeValueForKey(const std::string& key);
    // Announces a change that happened.
    void didChangeValueForKey(const std::string& key, const PropertyValue& oldValue,
                              const PropertyValue& newValue);

    // The current value of `key`, for the Initial option and for key paths through it:
    // by default the object's declared property (key-value coding), none otherwise.
    virtual PropertyValue valueForKeyForObservation(const std::string& key) const;

protected:
    // Sets a member that backs the observable property `key`, announcing the change
    // with the old and new values when someone observes the object.
    template <typename M>
    void changeObservedValue(const char* key, M& member, M value) {
        if (!isObserved()) {
            member = std::move(value);
            return;
        }
        PropertyValue old = PropertyTraits<M>::get(member);
        willChangeValueForKey(key, old);
        member = std::move(value);
        didChangeValueForKey(key, old, PropertyTraits<M>::get(member));
    }

    // Whether an observer was ever added (a cheap check before any work).
    bool isObserved() const { return registryMade_.load(std::memory_order_acquire); }

private:
    struct Registry;
    // The registry once made, or null.
    Registry* registry() const;
    Registry& makeRegistry();

    // Made by the first addObserver and kept for the object's life; a delivery in
    // flight holds it too, so that an observer which releases the object leaves the
    // delivery intact.
    std::shared_ptr<Registry> registry_;
    std::once_flag registryOnce_;
    std::atomic<bool> registryMade_{false};
};

}  // namespace fnd
