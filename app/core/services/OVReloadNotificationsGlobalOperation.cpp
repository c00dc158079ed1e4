/*
 * Wraps one reminder recalculation in start and end log lines, running it synchronously on the
 * thread that executes the operation.
 */
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"

#include <utility>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

OVReloadNotificationsGlobalOperation::OVReloadNotificationsGlobalOperation(
    std::shared_ptr<LocalNotificationRecalculating> notificationLogic)
    : notificationLogic_(std::move(notificationLogic)) {}

void OVReloadNotificationsGlobalOperation::main() {
    OV_LOG_INFO("ReloadNotificationsGlobalOperation: Start (" + description() + ")");
    // Without a logic object the operation still runs and logs both lines, but recalculates
    // nothing.
    if (notificationLogic_) {
        notificationLogic_->recalculateNotificationsInOperation(*this);
    }
    OV_LOG_INFO("ReloadNotificationsGlobalOperation: End (" + description() + ")");
}

}  // namespace orv
