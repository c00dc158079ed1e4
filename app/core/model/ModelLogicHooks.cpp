/*
 * Finds a logic object by class name through the open profile's provider, and gives null when
 * there is no such provider.
 */
#include "app/core/model/ModelLogicHooks.h"

#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

fnd::ObjectPtr openProfileLogic(const std::string& className) {
    std::shared_ptr<BaseProvider> provider = ModelEnvironment::shared()->openProfileProvider();
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType(className);
}

}  // namespace orv
