/*
 * Declares a queued operation that delegates its work to an injected recalculator and asks for low
 * queue priority.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "app/core/services/LocalNotificationRecalculating.h"
#include "app/core/storage/OVGlobalOperation.h"

namespace orv {

// Rebuilds the reminders of the open profile on the global operation queue.
class OVReloadNotificationsGlobalOperation : public OVGlobalOperation {
public:
    explicit OVReloadNotificationsGlobalOperation(
        std::shared_ptr<LocalNotificationRecalculating> notificationLogic = nullptr);

    const std::shared_ptr<LocalNotificationRecalculating>& notificationLogic() const {
        return notificationLogic_;
    }

    int64_t queuePriority() const override { return fnd::kOperationQueuePriorityLow; }

protected:
    void main() override;

private:
    // Shared ownership keeps the recalculator alive while the operation waits in the queue, even
    // if its creator has let go of it.
    std::shared_ptr<LocalNotificationRecalculating> notificationLogic_;
};

}  // namespace orv
