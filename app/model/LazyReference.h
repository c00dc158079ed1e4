#pragma once

#include <memory>
#include <string>

#include "app/model/ModelEnvironment.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// A reference from one record to another: the key, and the record it names, resolved on first
// read through the open profile's logic of the referenced class (ModelEnvironment::lookUpRecord)
// and then held. A key that names no record reads as none and is looked up again on the next
// read; an empty key is never looked up. A reference therefore follows the open profile.
//
// The owning record keeps the key field and the object field under the reference's names
// (`payeePrimaryKey`, `payee`) and forwards its accessors here.
template <typename T>
class LazyReference {
public:
    const std::string& key() const { return key_; }
    // A new key drops the held record, so the next read resolves it.
    void setKey(std::string key) {
        key_ = std::move(key);
        object_.reset();
    }

    // The held record, else the record the key names in the open profile, or null.
    std::shared_ptr<T> get() const {
        if (object_ || key_.empty()) {
            return object_;
        }
        const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classOf<T>();
        if (info == nullptr) {
            return nullptr;
        }
        object_ = std::dynamic_pointer_cast<T>(ModelEnvironment::lookUpRecord(info->name(), key_));
        return object_;
    }

    // Holds the record and takes its key; null sets `emptyKey` (the owner's choice of "" or a
    // marker it treats as none).
    void set(std::shared_ptr<T> object, std::string emptyKey = {}) {
        key_ = object ? object->primaryKey() : std::move(emptyKey);
        object_ = std::move(object);
    }

    // The held record without looking anything up.
    const std::shared_ptr<T>& cached() const { return object_; }

private:
    std::string key_;
    mutable std::shared_ptr<T> object_;
};

}  // namespace orv
