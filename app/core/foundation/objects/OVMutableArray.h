#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/foundation/objects/OVPrimaryKeyed.h"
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
// from an element's own code, or memory) leaves the list as it was.
//
// Records are found through an index of their positions by key, so that adding, replacing and
// removing a record costs the same in a list of a hundred thousand as in a list of ten; the
// order of the list is the order of the adds, as ever. The index is made on the first operation
// that needs it and read again from the elements whenever it cannot be trusted: after withLock
// (the caller may have changed anything), setElements, and a key change of a listed record
// (OVPrimaryKeyed). Removed elements leave holes that are closed in one pass once they are
// many, or before the elements are handed out. While no index can be made (a record whose key
// cannot be read) the operations compare with every element instead.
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

    // Runs `fn` with the list under its lock and returns what `fn` returns. While `fn` runs the
    // operations below keep the handed-out vector exact (they compare with every element and
    // close their holes at once), and the index is read again afterwards.
    template <typename F>
    decltype(auto) withLock(F&& fn) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        closeHoles();
        Exposure exposure(*this);
        return std::forward<F>(fn)(elements_);
    }
    template <typename F>
    decltype(auto) withLock(F&& fn) const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        closeHoles();
        Exposure exposure(*this);
        return std::forward<F>(fn)(std::as_const(elements_));
    }

    // A copy of the list, which callers may iterate while others change it.
    std::vector<Element> snapshot() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        closeHoles();
        return elements_;
    }
    size_t size() const {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        return elements_.size() - holes_.size();
    }
    bool empty() const { return size() == 0; }
    void setElements(std::vector<Element> elements) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        elements_.swap(elements);
        holes_.clear();
        indexValid_ = false;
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
            return;
        }
        indexAppended();
    }

    // Removes every element equal to the object.
    void removeObjectIfNeed(const Element& object) {
        if (!object) {
            return;
        }
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        try {
            std::vector<size_t> equal;
            const std::optional<std::string> key = keyOf(object);
            if (key && indexUsable()) {
                for (size_t position : positionsOfKey(*key)) {
                    if (isEqual(object, elements_[position])) {
                        equal.push_back(position);
                    }
                }
            } else {
                for (size_t position = 0; position < elements_.size(); ++position) {
                    if (isEqual(object, elements_[position])) {
                        equal.push_back(position);
                    }
                }
            }
            removeAt(equal);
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
            std::vector<size_t> matching;
            if (indexUsable()) {
                matching = positionsOfKey(*key);
            } else {
                for (size_t position = 0; position < elements_.size(); ++position) {
                    if (hasPrimaryKey(elements_[position], *key)) {
                        matching.push_back(position);
                    }
                }
            }
            if (matching.empty()) {
                return false;
            }
            removeAt(matching);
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
            std::vector<size_t> displaced;
            const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(object.get());
            const std::optional<std::string> key = keyOf(object);
            if (key && indexUsable()) {
                // Only the object itself and records of its key can be equal to it.
                displaced = positionsOfKey(*key);
                for (size_t position : displaced) {
                    if (isEqual(object, elements_[position])) {
                        return;
                    }
                }
            } else {
                for (const Element& element : elements_) {
                    if (isEqual(object, element)) {
                        return;
                    }
                }
                if (keyed) {
                    // Read here, after the comparisons, so that a record whose key cannot be
                    // read is still found when it is in the list already.
                    const std::string recordKey = keyed->primaryKey();
                    for (size_t position = 0; position < elements_.size(); ++position) {
                        if (hasPrimaryKey(elements_[position], recordKey)) {
                            displaced.push_back(position);
                        }
                    }
                }
            }
            std::vector<Element> removed = prepareRemoval(displaced);
            elements_.push_back(object);
            removeAt(displaced, removed);
            indexAppended();
        } catch (...) {
        }
    }

private:
    // Marks the list as handed out while a withLock callback runs. The index is dropped, and
    // not made again until the callback returns (indexUsable), so the next look-up after it
    // reads the elements as the callback left them.
    class Exposure {
    public:
        explicit Exposure(const OVMutableArray& array) : array_(array) {
            ++array_.exposed_;
            array_.indexValid_ = false;
        }
        ~Exposure() { --array_.exposed_; }
        Exposure(const Exposure&) = delete;
        Exposure& operator=(const Exposure&) = delete;

    private:
        const OVMutableArray& array_;
    };

    // Holes are closed once there are this many and they make up half of the storage.
    static constexpr size_t kHolesBeforeClosing = 64;

    static bool isEqual(const Element& object, const Element& element) {
        return element && object->isEqual(*element);
    }
    static bool hasPrimaryKey(const Element& element, const std::string& key) {
        const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get());
        return keyed && keyed->primaryKey() == key;
    }
    static size_t keyHash(const std::string& key) { return std::hash<std::string>{}(key); }
    // The object's key; none for an object without one or one whose key cannot be read.
    static std::optional<std::string> keyOf(const Element& object) {
        const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(object.get());
        if (!keyed) {
            return std::nullopt;
        }
        try {
            return keyed->primaryKey();
        } catch (...) {
            return std::nullopt;
        }
    }

    // Whether the index may be used, making it again when needed; false while the list is
    // handed out and while a key cannot be read.
    bool indexUsable() const {
        if (exposed_ > 0) {
            return false;
        }
        if (indexValid_ && indexedKeyChanges_ == OVPrimaryKeyed::listedKeyChanges()) {
            return true;
        }
        return rebuildIndex();
    }

    bool rebuildIndex() const {
        indexValid_ = false;
        // Read before the keys: a key changed while they are read is read again next time.
        const uint64_t keyChanges = OVPrimaryKeyed::listedKeyChanges();
        try {
            byKey_.clear();
            byKey_.reserve(elements_.size());
            for (size_t position = 0; position < elements_.size(); ++position) {
                const Element& element = elements_[position];
                if (const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get())) {
                    keyed->noteListed();
                    byKey_.emplace(keyHash(keyed->primaryKey()), position);
                }
            }
        } catch (...) {
            byKey_.clear();
            return false;
        }
        indexedKeyChanges_ = keyChanges;
        indexValid_ = true;
        return true;
    }

    // The positions of the records whose key is `key`, in list order; the index is usable.
    std::vector<size_t> positionsOfKey(const std::string& key) const {
        std::vector<size_t> positions;
        auto [begin, end] = byKey_.equal_range(keyHash(key));
        for (auto entry = begin; entry != end; ++entry) {
            if (entry->second < elements_.size() && hasPrimaryKey(elements_[entry->second], key)) {
                positions.push_back(entry->second);
            }
        }
        std::sort(positions.begin(), positions.end());
        return positions;
    }

    // Enters the last element into the index when the index is kept.
    void indexAppended() {
        if (!indexValid_) {
            return;
        }
        try {
            const Element& element = elements_.back();
            if (const auto* keyed = dynamic_cast<const OVPrimaryKeyed*>(element.get())) {
                keyed->noteListed();
                byKey_.emplace(keyHash(keyed->primaryKey()), elements_.size() - 1);
            }
        } catch (...) {
            indexValid_ = false;
        }
    }

    // What may fail before a removal changes anything: room for the holes and for the removed
    // elements, which are released only after the list is consistent again.
    std::vector<Element> prepareRemoval(const std::vector<size_t>& positions) {
        // Grown by doubling: a list whose records are displaced one at a time gathers holes one
        // at a time, and an exact reservation would copy them all on every displacement.
        const size_t needed = holes_.size() + positions.size();
        if (needed > holes_.capacity()) {
            holes_.reserve(std::max(needed, holes_.capacity() * 2));
        }
        std::vector<Element> removed;
        removed.reserve(positions.size());
        return removed;
    }
    // Empties the positions into holes; cannot fail once prepared.
    void removeAt(const std::vector<size_t>& positions, std::vector<Element>& removed) {
        for (size_t position : positions) {
            removed.push_back(std::move(elements_[position]));
            elements_[position] = nullptr;
            holes_.push_back(position);
        }
        if (exposed_ > 0 ||
            (holes_.size() >= kHolesBeforeClosing && holes_.size() * 2 >= elements_.size())) {
            closeHoles();
        }
    }
    void removeAt(const std::vector<size_t>& positions) {
        if (positions.empty()) {
            return;
        }
        std::vector<Element> removed = prepareRemoval(positions);
        removeAt(positions, removed);
    }

    // Moves the elements over the holes, in order, and moves the index with them.
    void closeHoles() const {
        if (holes_.empty()) {
            return;
        }
        std::sort(holes_.begin(), holes_.end());
        size_t kept = 0;
        auto hole = holes_.begin();
        for (size_t position = 0; position < elements_.size(); ++position) {
            if (hole != holes_.end() && *hole == position) {
                ++hole;
                continue;
            }
            if (kept != position) {
                elements_[kept] = std::move(elements_[position]);
            }
            ++kept;
        }
        elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(kept), elements_.end());
        if (indexValid_) {
            for (auto entry = byKey_.begin(); entry != byKey_.end();) {
                auto before = std::lower_bound(holes_.begin(), holes_.end(), entry->second);
                if (before != holes_.end() && *before == entry->second) {
                    entry = byKey_.erase(entry);
                    continue;
                }
                entry->second -= static_cast<size_t>(before - holes_.begin());
                ++entry;
            }
        }
        holes_.clear();
    }

    mutable std::recursive_mutex mutex_;
    // Storage is rearranged (holes closed) by reading operations too; what the list holds, and
    // in which order, changes only through the operations that say so.
    mutable std::vector<Element> elements_;
    // Positions of removed elements not yet closed up; each holds null.
    mutable std::vector<size_t> holes_;
    // Positions of the records by the hash of their key. Entries of holes may linger until the
    // holes are closed; every look-up checks the element's key.
    mutable std::unordered_multimap<size_t, size_t> byKey_;
    mutable bool indexValid_ = false;
    mutable uint64_t indexedKeyChanges_ = 0;
    // How many withLock callbacks run (nested) on the list.
    mutable int exposed_ = 0;
};

}  // namespace orv
