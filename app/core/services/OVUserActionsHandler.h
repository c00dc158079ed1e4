#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/services/OVUserActionsObserver.h"
#include "platform/foundation/Object.h"

namespace orv {

// The registry of the user's tracked tasks: screens report that a task started, completed or
// was cancelled; objects register blocks for the task types they care about, and the blocks run
// on the main thread when a task of such a type completes.
//
// Task types: 1 editing a transaction, 2 editing an account, 3 editing a budget item, 4 editing
// a category, 5 visiting the More tab, 6 importing an OFX statement, 7 reserved; 0 is none.
//
// Registrations may be added and removed from any thread. Blocks run on the main thread, in
// registration order, with the registry's recursive lock held: a block may register or remove,
// and a record it adds is first called at the next report. Reporting a completion off the main
// thread runs the blocks on a later turn of the main queue.
class OVUserActionsHandler : public fnd::Object {
public:
    OVUserActionsHandler() = default;

    // Nothing is added without a block or without types. `observer` is held weakly; its
    // records run whether or not it still exists, until it removes them.
    void addObserver(const std::shared_ptr<const void>& observer,
                     const std::vector<int32_t>& actionTypes, OVUserActionsObserver::Block block);
    // Removes every record of `observer`.
    void removeObserver(const std::shared_ptr<const void>& observer);

    void handleStartAction(int32_t actionType);
    // Completion: clears the started type, then runs the blocks registered for `actionType`.
    void handleAction(int32_t actionType);
    // Cancellation: clears the started type; no block runs.
    void handleCancelAction(int32_t actionType);
    void performObserversWithAction(int32_t actionType);

    // The type of the task last reported started; 0 once any task completed or was cancelled.
    int32_t actionType() const { return actionType_.load(); }
    std::vector<std::shared_ptr<OVUserActionsObserver>> observers() const;

    std::string className() const override { return "OVUserActionsHandler"; }

private:
    mutable std::recursive_mutex lock_;
    std::vector<std::shared_ptr<OVUserActionsObserver>> observers_;
    std::atomic<int32_t> actionType_{0};
};

}  // namespace orv
