#pragma once

namespace orv {

// Asking the user for permission to post reminders and badges. The test set-up can stop the
// application from asking (disableRequestPermissions); the request itself comes with the
// reminders.
class NotificationPermissionHandler {
public:
    // While set, the application never asks for the permission.
    static void disableRequestPermissions(bool disable);
    static bool isRequestPermissionsDisabled();
};

}  // namespace orv
