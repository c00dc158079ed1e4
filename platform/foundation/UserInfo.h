#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace fnd {

// The user info of a notification: a dictionary whose entries are plain
// values or objects (a notification may carry the changed object itself).
// Made from a Value dictionary, so code that passes plain values keeps doing
// so; a null Value makes an empty user info.
class UserInfo {
public:
    using Entries = std::map<std::string, PropertyValue, std::less<>>;

    UserInfo() = default;
    // A dictionary's entries; any other value gives an empty user info.
    UserInfo(const Value& dictionary);
    UserInfo(std::initializer_list<std::pair<const std::string, PropertyValue>> entries)
        : entries_(entries) {}

    bool empty() const { return entries_.empty(); }
    size_t count() const { return entries_.size(); }
    const Entries& entries() const { return entries_; }

    // The entry under `key`, or null.
    const PropertyValue* find(std::string_view key) const;
    // The plain value under `key`; a null value when the key is missing or
    // holds an object.
    const Value& operator[](std::string_view key) const;
    // The object under `key`, or null when the key is missing or holds a
    // plain value.
    ObjectPtr objectForKey(std::string_view key) const;
    template <typename T>
    std::shared_ptr<T> objectForKey(std::string_view key) const {
        return std::dynamic_pointer_cast<T>(objectForKey(key));
    }

    // Stores a value or an object under `key`, replacing what it held.
    void setObject(PropertyValue value, const std::string& key);

    friend bool operator==(const UserInfo& a, const UserInfo& b) {
        return a.entries_ == b.entries_;
    }

private:
    Entries entries_;
};

}  // namespace fnd
