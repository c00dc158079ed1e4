/*
 * Builds and queries a string-keyed map mixing plain values and objects; both typed lookups go
 * through find() and turn a missing key into an empty result.
 */
#include "platform/foundation/UserInfo.h"

namespace fnd {

UserInfo::UserInfo(const Value& dictionary) {
    if (const Value::Dictionary* values = dictionary.dictionary()) {
        for (const auto& [key, value] : *values) {
            entries_.emplace(key, PropertyValue(value));
        }
    }
}

const PropertyValue* UserInfo::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

const Value& UserInfo::operator[](std::string_view key) const {
    // Returned by reference, so a miss needs an object that outlives the call.
    static const Value kNone;
    const PropertyValue* entry = find(key);
    return entry != nullptr ? entry->value() : kNone;
}

ObjectPtr UserInfo::objectForKey(std::string_view key) const {
    const PropertyValue* entry = find(key);
    return entry != nullptr && entry->isObject() ? entry->object() : nullptr;
}

void UserInfo::setObject(PropertyValue value, const std::string& key) {
    // Unlike emplace, this overwrites the entry when the key is already present.
    entries_.insert_or_assign(key, std::move(value));
}

}  // namespace fnd
