/*
 * Passes the UI kit's user-action reports, unchanged, to the handler this object holds.
 * registerShared makes both objects and installs the environment as the kit's shared one.
 */
#include "app/shell/launch/ShellUIKitEnvironment.h"

#include "app/shell/services/OVUserActionsHandler.h"

namespace orv {

// The handler must not be null, because the three methods below call it without a check.
ShellUIKitEnvironment::ShellUIKitEnvironment(
    std::shared_ptr<OVUserActionsHandler> userActionHandler)
    : userActionHandler_(std::move(userActionHandler)) {}

void ShellUIKitEnvironment::handleStartAction(int32_t actionType) {
    userActionHandler_->handleStartAction(actionType);
}

void ShellUIKitEnvironment::handleAction(int32_t actionType) {
    userActionHandler_->handleAction(actionType);
}

void ShellUIKitEnvironment::handleCancelAction(int32_t actionType) {
    userActionHandler_->handleCancelAction(actionType);
}

// Every call makes a new handler and environment, so a second call would give the kit a different
// pair.
std::shared_ptr<ShellUIKitEnvironment> ShellUIKitEnvironment::registerShared() {
    auto environment =
        std::make_shared<ShellUIKitEnvironment>(std::make_shared<OVUserActionsHandler>());
    UIKitEnvironment::setShared(environment);
    return environment;
}

}  // namespace orv
