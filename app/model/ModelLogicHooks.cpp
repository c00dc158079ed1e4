/*
 * Finds the logic object for a class name through the open profile's provider, or returns null
 * when no profile is open.
 */
#include "app/model/ModelLogicHooks.h"

#include "app/model/ModelEnvironment.h"
#include "app/storage/BaseLogic.h"
#include "app/storage/BaseProvider.h"

namespace orv {

fnd::ObjectPtr openProfileLogic(const std::string& className) {
    std::shared_ptr<BaseProvider> provider = ModelEnvironment::shared()->openProfileProvider();
    if (!provider) {
        return nullptr;
    }
    return provider->getLogicForType(className);
}

}  // namespace orv
