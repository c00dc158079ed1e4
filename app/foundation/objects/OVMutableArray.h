#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/foundation/objects/OVPrimaryKeyed.h"
#include "platform/foundation/Object.h"

namespace orv {

// A list of objects shared between the main thread and loading queues, guarded by its own
// recursive lock. Other code takes the same lock (lock(), withLock()) to read or change the list
// in several steps; the locked operations below take it too, so they may be called while it is
// held.
//
// Equality is the objects' own (fnd::Object::isEqual: identity unless the class says more).
// Records that implement OVPrimaryKeyed are also matched by primary key where an operation says
// so. Every operation ignores a null argument. An operation that fails part-way (an exception
// from an element's own code, or memory) leaves the list as it was: each builds the new contents
// aside and swaps them in.
template <typename T = fnd::Object>
class OVMutableArray {
    static_assert(std::is_base_of_v<fnd::Object, T>, "OVMutableArray holds fnd::Object types");

public:
    using Element = std::shared_ptr<T>;

    OVMutableArray() = default;
    explicit OVMutableArray(std::vector<Element> elements) : elements_(std::move(elements)) {}
    OVMutableArray(const OVMutableArray&) = delete;
    OVMutableArray& operator=(const OVMutableArray&) = delete;

    // The list's lock, for callers that need several steps to be atomic.
    std::unique_lock<std::recursive_mutex> lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    std::recursive_mutex& mutex() const { return mutex_; }

    // Runs `fn` with the list under its lock and returns what `fn` returns.
    template <typename F>
    decltype(auto) withLock(F&& fn) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return std::forward<F>(fn)(elements_);
    }
    template <typename F>
    decltype(auto) withLock(F&& fn) const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return std::forward<F>(fn)(std::as_const(elements_));
    }

    // A copy of the list, which callers may iterate while others change it.
    std::vector<Element> snapshot() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return elements_;
    }
    size_t size() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return elements_.size();
    }
    bool empty() const { return size() == 0; }
    void setElements(std::vector<Element> elements) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        elements_.swap(elements);
    }

    // Appends the object.
    void addMutableArrayObject(const Element& object) {
        if (!object) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        try {
            elements_.push_back(object);
        } catch (...) {
            // push_back leaves the list unchanged when it fails.
        }
    }

    // Removes every element equal to the object.
    void removeObjectIfNeed(const Element& object) {
        if (!object) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        try {
            std::vector<Element> kept;
            kept.reserve(elements_.size());
            for (const Element& element : elements_) {
                if (!isEqual(object, element)) {
                    kept.push_back(element);
                }
            }
            elements_.swap(kept);
        } catch (...) {
        }
    }

    // Removes every record whose primary key is `key`; true when at least one was removed
    // (false for no key, for no match, and when the operation failed).
    bool removeObjectByPrimaryKey(const std::optional<std::string>& key) {
        if (!key) {
            return false;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        try {
            std::vector<Element> kept;
            kept.reserve(elements_.size());
            for (const Element& element : elements_) {
                if (!hasPrimaryKey(element, *key)) {
                    kept.push_back(element);
                }
            }
            if (kept.size() == elements_.size()) {
                return false;
            }
            elements_.swap(kept);
            return true;
        } catch (...) {
            return false;
        }
    }

    // When the list holds an element equal to the object, nothing happens. Otherwise a record
    // first displaces every element with its primary key, and the object goes to the end.
    void addObjectIfNeed(const Element& object) {
        if (!object) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        try {
            for (const Element& element : elements_) {
                if (isEqual(object, element)) {
                    return;
                }
            }
            std::vector<Element> result;
            result.reserve(elements_.size() + 1);
            const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(object.get());
            const std::string key = keyed ? keyed->primaryKey() : std::string();
            for (const Element& element : elements_) {
                if (!keyed || !hasPrimaryKey(element, key)) {
                    result.push_back(element);
                }
            }
            result.push_back(object);
            elements_.swap(result);
        } catch (...) {
        }
    }

private:
    static bool isEqual(const Element& object, const Element& element) {
        return element && object->isEqual(*element);
    }
    static bool hasPrimaryKey(const Element& element, const std::string& key) {
        const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get());
        return keyed && keyed->primaryKey() == key;
    }

    mutable std::recursive_mutex mutex_;
    std::vector<Element> elements_;
};

}  // namespace orv
