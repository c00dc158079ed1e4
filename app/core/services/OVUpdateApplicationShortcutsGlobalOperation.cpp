/*
 * Runs the shortcut update through the injected controller and reports the outcome to an optional
 * handler, between two log lines.
 */
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"

#include <utility>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

OVUpdateApplicationShortcutsGlobalOperation::OVUpdateApplicationShortcutsGlobalOperation(
    std::shared_ptr<ApplicationShortcutUpdating> applicationShortcutController)
    : applicationShortcutController_(std::move(applicationShortcutController)) {}

void OVUpdateApplicationShortcutsGlobalOperation::main() {
    OV_LOG_INFO("UpdateApplicationShortcutsGlobalOperation: Start (" + description() + ")");
    // A null controller short-circuits to false, so the handler is still called and hears "not
    // changed".
    const bool updated =
        applicationShortcutController_ &&
        applicationShortcutController_->updateApplicationShortcutItemsInOperation(*this);
    // Called synchronously, so a slow handler delays the end of the operation.
    if (completionHandler_) {
        completionHandler_(updated);
    }
    OV_LOG_INFO("UpdateApplicationShortcutsGlobalOperation: End (" + description() + ")");
}

}  // namespace orv
