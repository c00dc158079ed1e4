#pragma once

#include <memory>

#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

namespace orv {

// The engine's own iteration steps, which the program registers: the pull, the received users,
// the received items of the open profile and the push are the engine's members.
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
};

}  // namespace orv
