#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"

namespace orv {

void OVCSyncEngineSteps::pullChanges(OVCSyncManager& manager,
                                     const std::shared_ptr<OVCSyncIterationState>& state) {
    manager.pullChanges(state);
}

void OVCSyncEngineSteps::handleUserChanges(OVCSyncManager& manager,
                                           const std::shared_ptr<OVCSyncIterationState>& state) {
    manager.handleUserChanges(state);
}

void OVCSyncEngineSteps::handleItemsChanges(OVCSyncManager& manager,
                                            const std::shared_ptr<OVCSyncIterationState>& state) {
    manager.handleItemsChanges(state);
}

void OVCSyncEngineSteps::pushChanges(OVCSyncManager& /*manager*/,
                                     const std::shared_ptr<OVCSyncIterationState>& state) {
    pushNotAvailable(*state);
}

void OVCSyncEngineSteps::pushNotAvailable(const OVCSyncIterationState& state) {
    OV_LOG_INFO("OVCSyncManager: push is not available yet; " +
                std::to_string(state.localItemsChanges().size()) + " local changes kept");
}

}  // namespace orv
