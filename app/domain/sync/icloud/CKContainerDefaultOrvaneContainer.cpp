/*
 * Chooses the iCloud container from an identifier in the app's information list, with a missing
 * entry treated like an empty one.
 */
#include "app/domain/sync/icloud/CKContainerDefaultOrvaneContainer.h"

#include "platform/cloudkit/Container.h"
#include "platform/foundation/Bundle.h"

namespace orv {

std::shared_ptr<ck::Container> CKContainerDefaultOrvaneContainer::defaultOrvaneContainer() {
    // The static is initialised on the first call, even when threads race, so the list is read
    // once and each caller shares that result.
    static const std::shared_ptr<ck::Container> container = containerForIdentifier(
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kContainerIdentifierKey).stringOr(""));
    return container;
}

std::shared_ptr<ck::Container> CKContainerDefaultOrvaneContainer::containerForIdentifier(
    const std::string& identifier) {
    if (identifier.empty()) {
        return ck::Container::defaultContainer();
    }
    return ck::Container::containerWithIdentifier(identifier);
}

}  // namespace orv
