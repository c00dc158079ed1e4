/*
 * Makes primary keys, compares records by them and copies a record by building a new object from
 * its class information and then filling it.
 */
#include "app/core/model/BaseObject.h"

#include "app/core/model/ModelLevel.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UUID.h"

namespace orv {

std::string BaseObject::generateNewPrimaryKey() {
    return fnd::makeUUIDString();
}

bool BaseObject::isEqual(const std::shared_ptr<const BaseObject>& a,
                         const std::shared_ptr<const BaseObject>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->primaryKey_ == b->primaryKey_;
}

std::shared_ptr<BaseObject> BaseObject::copyObject() const {
    const fnd::ClassInfo* info = classInfo();
    fnd::ObjectPtr made = info != nullptr ? info->makeObject() : nullptr;
    auto copy = std::dynamic_pointer_cast<BaseObject>(made);
    if (!copy) {
        return nullptr;
    }
    // Defaults go first so that copied fields, the key among them, replace them; fields that are
    // not copied keep their default.
    copy->applyCreationDefaults();
    copy->copyPropertyFromObject(*this);
    return copy;
}

void BaseObject::copyPropertyFromObject(const BaseObject& other) {
    ModelLevel::copyFields(*this, other);
}

}  // namespace orv
