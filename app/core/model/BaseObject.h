#pragma once

#include <memory>
#include <string>

#include "app/core/foundation/objects/OVPrimaryKeyed.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/Object.h"

namespace orv {

// A record known by its primary key: in its table, in the journal and in every sync channel.
// The open profile's object cache is keyed by primary key alone, so a key names one record
// across all model classes of a profile.
//
// Records compare by identity (fnd::Object::isEqual); isEqual(a, b) compares two records by key.
// copyObject makes a real copy of the same record; sharing a pointer is the platform's copy.
class BaseObject : public Object, public OVPrimaryKeyed {
    ORV_MODEL(BaseObject, Object);

public:
    ORV_FIELD_CUSTOM(std::string, primaryKey, setPrimaryKey,
                     asText().json().keyColumn().byDefault(&BaseObject::generateNewPrimaryKey));

    BaseObject() = default;

    // `init`: a new record with a new primary key.
    static std::shared_ptr<BaseObject> create() { return createInstance<BaseObject>(); }

    std::string primaryKey() const override { return primaryKey_; }
    // Lists index their records by key: a new key is announced to them (OVPrimaryKeyed).
    // The same key again writes nothing: a row read back into a shared record must not touch
    // the key that other threads look the record up by.
    void setPrimaryKey(std::string primaryKey) {
        if (primaryKey == primaryKey_) {
            return;
        }
        ORV_SET(primaryKey, std::move(primaryKey));
        primaryKeyDidChange();
    }

    // A new key: an upper-case UUID text of 36 characters.
    static std::string generateNewPrimaryKey();

    // True when both are null, false when one is, else whether the keys are equal.
    static bool isEqual(const std::shared_ptr<const BaseObject>& a,
                        const std::shared_ptr<const BaseObject>& b);
    using Object::isEqual;

    // A new object of the receiver's exact class with its creation defaults, filled by
    // copyPropertyFromObject: the same record (same key), detached from any cache.
    std::shared_ptr<BaseObject> copyObject() const;
    // Copies the other record's copied fields (those of every class both share); a class that
    // copies more overrides this and calls it first.
    virtual void copyPropertyFromObject(const BaseObject& other);
};

using BaseObjectPtr = std::shared_ptr<BaseObject>;

}  // namespace orv
