/*
 * Holds the parts of ReuseQueues that need no template: lookups in the shared class registry and
 * the error for a failed dequeue.
 */
#include "platform/ui/ReuseQueues.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/BatchUpdate.h"

namespace ui::reuse_detail {

bool namesClassOf(const std::string& className, std::type_index base) {
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(className);
    const fnd::ClassInfo* baseClass = fnd::ClassRegistry::shared().classForType(base);
    // False as well when `base` itself was never registered. isSubclassOf has to count a class as
    // its own subclass, since the base's own name must pass.
    return info && baseClass && info->isSubclassOf(baseClass->name());
}

std::shared_ptr<fnd::Object> makeObjectNamed(const std::string& className) {
    return fnd::ClassRegistry::shared().makeObject(className);
}

void throwUnregistered(const std::string& what, const std::string& identifier,
                       const std::string& needs) {
    throw InternalInconsistencyError(what + " with identifier " + identifier + " - must register " +
                                     needs);
}

}  // namespace ui::reuse_detail
