#pragma once

#include <memory>

#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

namespace orv {

// The engine's own iteration steps: the pull, the received users and the received items of the
// open profile are the engine's members. The push is not part of this build yet: its step sends
// nothing (pushNotAvailable), so an iteration pulls and applies but leaves local changes here.
class OVCSyncEngineSteps : public OVCSyncIterationSteps {
public:
    void pullChanges(OVCSyncManager& manager,
                     const std::shared_ptr<OVCSyncIterationState>& state) override;
    void handleUserChanges(OVCSyncManager& manager,
                           const std::shared_ptr<OVCSyncIterationState>& state) override;
    void handleItemsChanges(OVCSyncManager& manager,
                            const std::shared_ptr<OVCSyncIterationState>& state) override;
    void pushChanges(OVCSyncManager& manager,
                     const std::shared_ptr<OVCSyncIterationState>& state) override;

private:
    // Logs that nothing is pushed; the state is left as it is.
    static void pushNotAvailable(const OVCSyncIterationState& state);
};

}  // namespace orv
