/*
 * Passes archiving, creation defaults and field comparison to ModelLevel, and table names to
 * ModelClassTable.
 */
#include "app/core/model/Object.h"

#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelLevel.h"

namespace orv {

void Object::encodeWithAnyCoder(AnyCoder& coder) const {
    ModelLevel::encode(*this, coder);
}

void Object::initWithAnyCoder(AnyCoder& coder) {
    ModelLevel::decode(*this, coder);
}

void Object::applyCreationDefaults() {
    // Set first, so code that runs while the defaults are applied already sees the object as
    // created.
    creationDefaultsApplied_ = true;
    ModelLevel::applyCreationDefaults(*this);
}

bool Object::isEqual(const fnd::Object& other) const {
    if (!ModelLevel::hasComparedFields(*this)) {
        return fnd::Object::isEqual(other);
    }
    return ModelLevel::fieldsEqual(*this, other);
}

size_t Object::hash() const {
    // The same test as in isEqual, so objects that compare equal by fields also hash by fields.
    if (!ModelLevel::hasComparedFields(*this)) {
        return fnd::Object::hash();
    }
    return ModelLevel::fieldsHash(*this);
}

std::string Object::tableName(const std::string& className) {
    return ModelClassTable::tableName(className);
}

}  // namespace orv
