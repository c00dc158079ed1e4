#include "app/model/BaseSyncObject.h"

#include "app/Common/AnyCoder/AnyCoder.h"

namespace orv {

ORV_CLASS(BaseSyncObject, BaseObject) {
    p.add("name", &BaseSyncObject::name, &BaseSyncObject::setName);
}

namespace {
constexpr std::string_view kNameKey = "name";
}  // namespace

void BaseSyncObject::applyCreationDefaults() {
    BaseObject::applyCreationDefaults();
    name_.clear();
}

void BaseSyncObject::copyPropertyFromObject(const BaseObject& other) {
    BaseObject::copyPropertyFromObject(other);
    if (const auto* named = dynamic_cast<const BaseSyncObject*>(&other)) {
        name_ = named->name_;
    }
}

void BaseSyncObject::encodeWithAnyCoder(AnyCoder& coder) const {
    try {
        BaseObject::encodeWithAnyCoder(coder);
        coder.encodeString(name_, kNameKey);
    } catch (...) {
        // The archive keeps what was written; the subclass writes its own keys.
    }
}

void BaseSyncObject::initWithAnyCoder(AnyCoder& coder) {
    try {
        BaseObject::initWithAnyCoder(coder);
        name_ = coder.decodeStringForKey(kNameKey);
    } catch (...) {
        // The fields read so far stay.
    }
}

}  // namespace orv
