#pragma once

#include <mutex>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace orv {

// A 12-byte BSON object identifier, carried as read; never made anew.
// Inside a fnd::Value it travels as the one-entry dictionary
// {"$oid": <12 bytes of data>}, which the BSON writer writes back as an
// object identifier.
class ObjectID {
public:
    static constexpr const char* kValueKey = "$oid";
    static constexpr size_t kLength = 12;

    static ObjectID withID(fnd::Data bytes) { return ObjectID(std::move(bytes)); }
    explicit ObjectID(fnd::Data bytes) : id_(std::move(bytes)) {}
    ObjectID(const ObjectID& other) : id_(other.id()) {}
    ObjectID& operator=(const ObjectID& other);

    fnd::Data id() const;
    void setId(fnd::Data bytes);
    bool equals(const ObjectID& other) const { return id() == other.id(); }

    fnd::Value toValue() const;
    // The identifier a value carries, or none for any other value.
    static std::optional<ObjectID> fromValue(const fnd::Value& value);

private:
    mutable std::mutex mutex_;
    fnd::Data id_;
};

}  // namespace orv
