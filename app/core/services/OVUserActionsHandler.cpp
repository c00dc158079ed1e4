/*
 * Keeps a locked list of registrations and an atomic started type. A completion clears that type
 * at once, then runs the matching blocks, hopping to the main queue first when reported from
 * another thread.
 */
#include "app/core/services/OVUserActionsHandler.h"

#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

void OVUserActionsHandler::addObserver(const std::shared_ptr<const void>& observer,
                                       const std::vector<int32_t>& actionTypes,
                                       OVUserActionsObserver::Block block) {
    if (!block || actionTypes.empty()) {
        return;
    }
    // Registering the same object twice makes two records, and a completion that matches both runs
    // both blocks.
    auto record =
        OVUserActionsObserver::observerWithObject(observer, actionTypes, std::move(block));
    std::lock_guard lock(lock_);
    observers_.push_back(std::move(record));
}

void OVUserActionsHandler::removeObserver(const std::shared_ptr<const void>& observer) {
    std::lock_guard lock(lock_);
    std::erase_if(observers_, [&](const auto& record) { return record->isRegisteredBy(observer); });
}

void OVUserActionsHandler::handleStartAction(int32_t actionType) {
    actionType_ = actionType;
}

void OVUserActionsHandler::handleAction(int32_t actionType) {
    // Cleared whatever type was started: after a start of 5, completing 2 also leaves 0.
    actionType_ = 0;
    performObserversWithAction(actionType);
}

void OVUserActionsHandler::handleCancelAction(int32_t /*actionType*/) {
    actionType_ = 0;
}

void OVUserActionsHandler::performObserversWithAction(int32_t actionType) {
    if (!fnd::isMainThread()) {
        // Held weakly so that a waiting report does not keep the registry alive; if it is gone by
        // then, the report is dropped. The handler must be owned by a shared_ptr for
        // shared_from_this to work.
        std::weak_ptr<OVUserActionsHandler> weak =
            std::static_pointer_cast<OVUserActionsHandler>(shared_from_this());
        fnd::DispatchQueue::main().async([weak, actionType] {
            if (auto handler = weak.lock()) {
                handler->performObserversWithAction(actionType);
            }
        });
        return;
    }
    std::lock_guard lock(lock_);
    // A copy: blocks may add or remove records while the list is walked.
    const auto records = observers_;
    // The copied pointers also keep a record alive while its block removes it, and a record
    // removed by an earlier block still runs in this pass.
    for (const auto& record : records) {
        if (record->wantsActionType(actionType)) {
            record->block()(actionType);
        }
    }
}

std::vector<std::shared_ptr<OVUserActionsObserver>> OVUserActionsHandler::observers() const {
    std::lock_guard lock(lock_);
    return observers_;
}

}  // namespace orv
