#include "platform/foundation/Object.h"

#include <cstdio>
#include <functional>
#include <typeinfo>

#include "platform/foundation/ClassRegistry.h"

namespace fnd {

std::string Object::className() const {
    if (const ClassInfo* info = classInfo()) {
        return info->name();
    }
    return demangledTypeName(typeid(*this));
}

size_t Object::hash() const {
    return std::hash<const void*>{}(static_cast<const void*>(this));
}

std::string Object::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + ">";
}

bool Object::isKindOf(std::string_view name) const {
    if (className() == name) {
        return true;
    }
    const ClassInfo* info = classInfo();
    return info != nullptr && info->isSubclassOf(name);
}

const ClassInfo* Object::classInfo() const {
    // Checked against the dynamic type: an object asked while it is being made (or
    // destroyed) has a base's type for that moment.
    const std::type_info& type = typeid(*this);
    if (const ClassInfo* known = classInfo_.load(std::memory_order_acquire);
        known != nullptr && known->type() == type) {
        return known;
    }
    // Not kept while the class is unregistered: it may register later.
    const ClassInfo* found = ClassRegistry::shared().classForType(type);
    if (found != nullptr) {
        classInfo_.store(found, std::memory_order_release);
    }
    return found;
}

}  // namespace fnd
