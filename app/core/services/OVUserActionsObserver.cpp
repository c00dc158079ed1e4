#include "app/core/services/OVUserActionsObserver.h"

#include <algorithm>
#include <utility>

namespace orv {

std::shared_ptr<OVUserActionsObserver> OVUserActionsObserver::observerWithObject(
    const std::shared_ptr<const void>& observer, std::vector<int32_t> actionTypes, Block block) {
    return std::make_shared<OVUserActionsObserver>(observer, std::move(actionTypes),
                                                   std::move(block));
}

OVUserActionsObserver::OVUserActionsObserver(const std::shared_ptr<const void>& observer,
                                             std::vector<int32_t> actionTypes, Block block)
    : observer_(observer), actionTypes_(std::move(actionTypes)), block_(std::move(block)) {}

bool OVUserActionsObserver::isRegisteredBy(const std::shared_ptr<const void>& object) const {
    // Ownership, not the address: a record of an object that is gone never matches a new object
    // that happens to live at the same place.
    return !observer_.owner_before(object) && !object.owner_before(observer_);
}

bool OVUserActionsObserver::wantsActionType(int32_t actionType) const {
    return std::find(actionTypes_.begin(), actionTypes_.end(), actionType) != actionTypes_.end();
}

}  // namespace orv
