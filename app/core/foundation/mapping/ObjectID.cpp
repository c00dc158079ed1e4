/*
 * Guards the identifier's bytes with a mutex and converts them to and from the one-entry
 * dictionary form. Reads and writes go through id() and setId(), which hold the lock just long
 * enough to copy or move the bytes.
 */
#include "app/core/foundation/mapping/ObjectID.h"

namespace orv {

ObjectID& ObjectID::operator=(const ObjectID& other) {
    if (this != &other) {
        // other's lock is released before this one is taken, so two objects assigned to each other
        // on two threads cannot deadlock.
        setId(other.id());
    }
    return *this;
}

fnd::Data ObjectID::id() const {
    std::lock_guard lock(mutex_);
    return id_;
}

void ObjectID::setId(fnd::Data bytes) {
    std::lock_guard lock(mutex_);
    id_ = std::move(bytes);
}

fnd::Value ObjectID::toValue() const {
    return fnd::Value::Dictionary{{kValueKey, fnd::Value(id())}};
}

std::optional<ObjectID> ObjectID::fromValue(const fnd::Value& value) {
    const fnd::Value::Dictionary* dictionary = value.dictionary();
    // A second entry beside "$oid" makes the value an ordinary dictionary, not an identifier.
    if (dictionary == nullptr || dictionary->size() != 1) {
        return std::nullopt;
    }
    const fnd::Value* bytes = value.find(kValueKey);
    if (bytes == nullptr || !bytes->isData() || bytes->data()->length() != kLength) {
        return std::nullopt;
    }
    return ObjectID(*bytes->data());
}

}  // namespace orv
