/*
 * Forwards the steps of an iteration to the engine's members of the same names. The class keeps no
 * data of its own, so whatever one step learns for the next must travel in the iteration state or
 * in the engine that is passed in.
 */
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"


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

void OVCSyncEngineSteps::pushChanges(OVCSyncManager& manager,
                                     const std::shared_ptr<OVCSyncIterationState>& state) {
    manager.pushChanges(state);
}

}  // namespace orv
