#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

// One registration of OVUserActionsHandler: the registering object (held weakly; the key for
// removal), the task types it wants and the block to run.
class OVUserActionsObserver : public fnd::Object {
public:
    using Block = std::function<void(int32_t actionType)>;

    static std::shared_ptr<OVUserActionsObserver> observerWithObject(
        const std::shared_ptr<const void>& observer, std::vector<int32_t> actionTypes, Block block);
    OVUserActionsObserver(const std::shared_ptr<const void>& observer,
                          std::vector<int32_t> actionTypes, Block block);

    // Whether this record was registered by `object` (also after the object is gone, while the
    // caller still holds it).
    bool isRegisteredBy(const std::shared_ptr<const void>& object) const;
    // The registering object, or null once it is gone.
    std::shared_ptr<const void> observer() const { return observer_.lock(); }
    const std::vector<int32_t>& actionTypes() const { return actionTypes_; }
    bool wantsActionType(int32_t actionType) const;
    const Block& block() const { return block_; }

    std::string className() const override { return "OVUserActionsObserver"; }

private:
    const std::weak_ptr<const void> observer_;
    const std::vector<int32_t> actionTypes_;
    const Block block_;
};

}  // namespace orv
