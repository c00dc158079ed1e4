#include "app/shell/services/NotificationPermissionHandler.h"

#include <atomic>

namespace orv {
namespace {

std::atomic<bool> gRequestPermissionsDisabled{false};

}  // namespace

void NotificationPermissionHandler::disableRequestPermissions(bool disable) {
    gRequestPermissionsDisabled = disable;
}

bool NotificationPermissionHandler::isRequestPermissionsDisabled() {
    return gRequestPermissionsDisabled.load();
}

}  // namespace orv
