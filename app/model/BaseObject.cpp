/*
 * Gives each record a string primary key that serves as its identity in comparison, copying and
 * archiving. Copies are built from the runtime class information and filled through virtual calls,
 * so a subclass takes part by overriding copyPropertyFromObject and calling the base version
 * first. Table and logic class names are looked up in ModelClassTable by class name.
 */
#include "app/model/BaseObject.h"

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/model/ModelClassTable.h"
#include "platform/foundation/UUID.h"

namespace orv {

ORV_CLASS(BaseObject, Object) {
    p.add("primaryKey", &BaseObject::primaryKey_);
}

namespace {
constexpr std::string_view kPrimaryKeyKey = "primaryKey";
}  // namespace

std::string BaseObject::generateNewPrimaryKey() {
    return fnd::makeUUIDString();
}

bool BaseObject::isEqual(const std::shared_ptr<const BaseObject>& a,
                         const std::shared_ptr<const BaseObject>& b) {
    // Two null pointers count as equal, one null does not; beyond that only the keys are compared.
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
    // Defaults must come first: they assign a fresh key, which copyPropertyFromObject then
    // overwrites with the source's. In the reverse order the copied values would be lost.
    copy->applyCreationDefaults();
    copy->copyPropertyFromObject(*this);
    return copy;
}

void BaseObject::copyPropertyFromObject(const BaseObject& other) {
    primaryKey_ = other.primaryKey_;
}

std::string BaseObject::tableName(const std::string& className) {
    return ModelClassTable::tableName(className);
}

std::string BaseObject::getClassLogic(const std::string& className) {
    const ModelClassInfo* info = ModelClassTable::infoForClass(className);
    return info != nullptr ? info->logicClassName : std::string();
}

void BaseObject::applyCreationDefaults() {
    Object::applyCreationDefaults();
    primaryKey_ = generateNewPrimaryKey();
}

void BaseObject::encodeWithAnyCoder(AnyCoder& coder) const {
    Object::encodeWithAnyCoder(coder);
    coder.encodeString(primaryKey_, kPrimaryKeyKey);
}

void BaseObject::initWithAnyCoder(AnyCoder& coder) {
    Object::initWithAnyCoder(coder);
    primaryKey_ = coder.decodeStringForKey(kPrimaryKeyKey);
}

}  // namespace orv
