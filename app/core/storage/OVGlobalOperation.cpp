/*
 * Derives class names from run-time type information: typeid of the dereferenced object yields its
 * most derived type, which classNameOf() demangles.
 */
#include "app/core/storage/OVGlobalOperation.h"

#include <typeindex>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

std::string OVGlobalOperation::className() const {
    return classNameOf(typeid(*this));
}

std::string OVGlobalOperation::classNameOf(const std::type_info& type) {
    return fnd::demangledTypeName(std::type_index(type));
}

}  // namespace orv
