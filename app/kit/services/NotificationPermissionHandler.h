#pragma once

#include <functional>

#include "platform/ui/Permissions.h"

namespace orv {

// Asking the user for permission to post reminders and badges, the process's cached answer and
// the reminders' category with its three actions. The test set-up can stop the application
// from asking (disableRequestPermissions).
//
// The platform's answers arrive on its own queue; they only set the cached status and the
// application delegate's "permission prompt on screen" flag (through the handler the launch
// registers).
class NotificationPermissionHandler {
public:
    // While set, the application never asks for the permission.
    static void disableRequestPermissions(bool disable);
    static bool isRequestPermissionsDisabled();

    // Unless disabled: reads the settings; when undetermined, raises the prompt flag and asks
    // (registerNotificationSettings).
    static void checkPermissions();
    // Asks for badges and alerts; the answer lowers the prompt flag and, when granted, caches
    // "authorised" and registers the category.
    static void registerNotificationSettings();
    // The notification centre's one category "planned" with "paid_action", "tomorrow_action"
    // and "delete_action" (destructive).
    static void addCategoryAndActions();
    // The cached status is "authorised"; provisional and every other status count as not.
    static bool canChangeApplicationBadge();
    static bool isNotificationsAllow();
    // Refreshes the cache in the background and answers at once whether the cached status is
    // undetermined.
    static bool needShowPermissionAlert();

    static ui::NotificationAuthorizationStatus cachedAuthorizationStatus();
    // Sets the application delegate's showPermissionAlert (called on the platform's queue).
    static void setShowPermissionAlertHandler(std::function<void(bool)> handler);
    // Back to the start of a process: undetermined, requests allowed, no handler.
    static void reset();
};

}  // namespace orv
