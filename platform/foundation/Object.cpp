#include "platform/foundation/Object.h"

#include <cstdio>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>

#include "platform/foundation/ClassRegistry.h"

namespace fnd {

std::string Object::className() const {
    // The demangled dynamic type without namespaces; classes that archive
    // or map themselves by name override this with their stored name.
    int status = 0;
    const char* mangled = typeid(*this).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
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
    return ClassRegistry::shared().classForType(typeid(*this));
}

}  // namespace fnd
