#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "app/core/model/ModelEnvironment.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

namespace detail {
// The lock guarding a reference's held record: one of a fixed pool, chosen by the reference's
// address, so that a record read from several threads resolves its references safely without a
// mutex in every field.
std::mutex& referenceLock(const void* reference);
}  // namespace detail

// How a reference holds the record it names.
enum class ReferenceHold {
    // For as long as the reference: a transaction's account, payee or class.
    Strong,
    // Weakly, for a back link to a record that holds the referring one (a category's parent,
    // which holds its subcategories), so that the two never keep each other alive and a decoded
    // parent and child are freed with their last holder. Once the record is freed, the next
    // read looks its key up again.
    Weak,
};

// A reference from one record to another: the key, and the record it names, resolved on first
// read through the open profile's logic of the referenced class (ModelEnvironment::lookUpRecord)
// and then held (strongly, or weakly for a back link). A key that names no record reads as none
// and is looked up again on the next read; an empty key is never looked up. A reference
// therefore follows the open profile.
//
// The owning record keeps the key field and the object field under the reference's names
// (`payeePrimaryKey`, `payee`) and forwards its accessors here.
//
// Reading is safe from several threads at once (records in the shared caches are read by the
// queues and the main thread, and the first read of a reference stores what it resolved); the
// setters, like every other change of a record, belong to one thread at a time.
template <typename T, ReferenceHold Hold = ReferenceHold::Strong>
class LazyReference {
public:
    LazyReference() = default;
    LazyReference(const LazyReference& other) : key_(other.key_), object_(other.holder()) {}
    LazyReference& operator=(const LazyReference& other) {
        if (this != &other) {
            Holder held = other.holder();
            key_ = other.key_;
            std::lock_guard<std::mutex> guard(detail::referenceLock(this));
            object_ = std::move(held);
        }
        return *this;
    }

    const std::string& key() const { return key_; }
    // A new key drops the held record, so the next read resolves it.
    void setKey(std::string key) {
        key_ = std::move(key);
        std::lock_guard<std::mutex> guard(detail::referenceLock(this));
        object_.reset();
    }

    // The held record, else the record the key names in the open profile, or null.
    std::shared_ptr<T> get() const {
        if (std::shared_ptr<T> held = cached(); held || key_.empty()) {
            return held;
        }
        const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classOf<T>();
        if (info == nullptr) {
            return nullptr;
        }
        std::shared_ptr<T> found =
            std::dynamic_pointer_cast<T>(ModelEnvironment::lookUpRecord(info->name(), key_));
        std::lock_guard<std::mutex> guard(detail::referenceLock(this));
        object_ = found;
        return found;
    }

    // Holds the record and takes its key; null sets `emptyKey` (the owner's choice of "" or a
    // marker it treats as none).
    void set(std::shared_ptr<T> object, std::string emptyKey = {}) {
        key_ = object ? object->primaryKey() : std::move(emptyKey);
        std::lock_guard<std::mutex> guard(detail::referenceLock(this));
        object_ = std::move(object);
    }

    // The held record without looking anything up.
    std::shared_ptr<T> cached() const {
        if constexpr (Hold == ReferenceHold::Weak) {
            return holder().lock();
        } else {
            return holder();
        }
    }

private:
    using Holder =
        std::conditional_t<Hold == ReferenceHold::Weak, std::weak_ptr<T>, std::shared_ptr<T>>;

    Holder holder() const {
        std::lock_guard<std::mutex> guard(detail::referenceLock(this));
        return object_;
    }

    std::string key_;
    mutable Holder object_;
};

// A back link: a reference to a record that holds the referring one.
template <typename T>
using BackReference = LazyReference<T, ReferenceHold::Weak>;

}  // namespace orv
