#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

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

// Key-value observation for objects that announce their own changes: a class
// mixes this in next to fnd::Object and calls willChangeValueForKey /
// didChangeValueForKey around each change of an observable property.
//
// Observers are matched by the exact key path and called, in registration
// order, on the thread that made the change, without any lock held. They may
// add or remove observers from inside a callback (a removed observer is not
// called again, even within the change being delivered). Destroying the
// object with observers attached is safe; removing an observer afterwards
// (through a weak reference) finds nothing to do.
class KeyValueObservable {
public:
    using Callback = std::function<void(const std::string& keyPath, const Value::Dictionary& change,
                                        void* context)>;

    KeyValueObservable();
    virtual ~KeyValueObservable();
    // A copy is a new object: observers stay with the original.
    KeyValueObservable(const KeyValueObservable&);
    KeyValueObservable& operator=(const KeyValueObservable&);

    // Registers `callback` for changes of `keyPath`; returns the id to remove
    // it with (never 0).
    uint64_t addObserver(const std::string& keyPath, unsigned options, void* context,
                         Callback callback);
    void removeObserver(uint64_t id);
    // Removes the most recent registration for `keyPath` with `context`.
    void removeObserver(const std::string& keyPath, void* context);
    bool hasObservers(const std::string& keyPath = {}) const;

    // Announces a change about to happen (observers with the Prior option).
    // The one-argument form reads the old value with valueForKeyForObservation.
    void willChangeValueForKey(const std::string& key, const Value& oldValue);
    void willChangeValueForKey(const std::string& key);
    // Announces a change that happened.
    void didChangeValueForKey(const std::string& key, const Value& oldValue, const Value& newValue);

    // The current value of `key`, for the Initial option; null by default.
    virtual Value valueForKeyForObservation(const std::string& key) const;

private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

}  // namespace fnd
