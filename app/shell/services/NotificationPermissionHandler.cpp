/*
 * Tracks whether the user lets the application post notifications and runs the request for that
 * permission. The last known status sits in an atomic that settings replies and a granted request
 * write, so the yes-or-no questions are answered from it without waiting for the notification
 * centre. A check that finds the status undetermined raises the alert flag through a registered
 * handler, asks the user, and lowers the flag once the answer is in. A grant also registers the
 * actions offered on a reminder.
 */
#include "app/shell/services/NotificationPermissionHandler.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "app/services/LocalizationServiceFacade.h"
#include "app/shell/services/LocalNotification.h"
#include "platform/notifications/UserNotificationCenter.h"

namespace orv {
namespace {

std::atomic<bool> gRequestPermissionsDisabled{false};
// Stays NotDetermined until a settings reply or a grant arrives, so before that badges and
// notifications count as not allowed.
std::atomic<int64_t> gAuthorizationStatus{
    static_cast<int64_t>(ui::NotificationAuthorizationStatus::NotDetermined)};

std::mutex gHandlerMutex;
std::function<void(bool)> gShowPermissionAlertHandler;

// The handler is copied under the lock and called after its release. A handler that calls
// setShowPermissionAlertHandler would otherwise lock the same non-recursive mutex twice. With no
// handler set the call does nothing.
void setShowPermissionAlert(bool show) {
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gShowPermissionAlertHandler;
    }
    if (handler) {
        handler(show);
    }
}

void cacheStatus(ui::NotificationAuthorizationStatus status) {
    gAuthorizationStatus.store(static_cast<int64_t>(status));
}

}  // namespace

void NotificationPermissionHandler::disableRequestPermissions(bool disable) {
    gRequestPermissionsDisabled = disable;
}

bool NotificationPermissionHandler::isRequestPermissionsDisabled() {
    return gRequestPermissionsDisabled.load();
}

// Every settings reply refreshes the cache, but only an undetermined status goes on to ask. The
// handler then gets true before the request and false from its completion; with Denied or
// Authorized it is not called at all.
void NotificationPermissionHandler::checkPermissions() {
    if (isRequestPermissionsDisabled()) {
        return;
    }
    un::UserNotificationCenter::currentNotificationCenter()
        ->getNotificationSettingsWithCompletionHandler(
            [](const ui::NotificationSettings& settings) {
                cacheStatus(settings.authorizationStatus);
                if (settings.authorizationStatus ==
                    ui::NotificationAuthorizationStatus::NotDetermined) {
                    setShowPermissionAlert(true);
                    registerNotificationSettings();
                }
            });
}

void NotificationPermissionHandler::registerNotificationSettings() {
    un::UserNotificationCenter::currentNotificationCenter()->requestAuthorizationWithOptions(
        un::AuthorizationOptionBadge | un::AuthorizationOptionAlert,
        [](bool granted, std::optional<fnd::Error>) {
            // Cached before the flag falls: whoever follows the flag reads the answer.
            if (granted) {
                cacheStatus(ui::NotificationAuthorizationStatus::Authorized);
            }
            setShowPermissionAlert(false);
            // The actions are registered only after a grant; a refusal just lowers the flag.
            if (granted) {
                addCategoryAndActions();
            }
        });
}

// Titles are looked up when this runs, so the registered actions keep the language of that moment
// until it runs again.
void NotificationPermissionHandler::addCategoryAndActions() {
    auto title = [](const char* key) {
        return LocalizationServiceFacade::localizedStringForKey(key);
    };
    un::NotificationCategory category;
    category.identifier = LocalNotification::kCategoryIdentifier;
    category.actions = {
        {LocalNotification::kPaidAction, title("MarkAsPaidButton"),
         un::NotificationActionOptionNone},
        {LocalNotification::kTomorrowAction, title("ResheduleTomorrow"),
         un::NotificationActionOptionNone},
        {LocalNotification::kDeleteAction, title("DeleteShortButtonTitle"),
         un::NotificationActionOptionDestructive},
    };
    un::UserNotificationCenter::currentNotificationCenter()->setNotificationCategories({category});
}

bool NotificationPermissionHandler::canChangeApplicationBadge() {
    return cachedAuthorizationStatus() == ui::NotificationAuthorizationStatus::Authorized;
}

bool NotificationPermissionHandler::isNotificationsAllow() {
    return cachedAuthorizationStatus() == ui::NotificationAuthorizationStatus::Authorized;
}

bool NotificationPermissionHandler::needShowPermissionAlert() {
    un::UserNotificationCenter::currentNotificationCenter()
        ->getNotificationSettingsWithCompletionHandler(
            [](const ui::NotificationSettings& settings) {
                cacheStatus(settings.authorizationStatus);
            });
    // Reads the cache, so a settings reply that comes after this return counts only from the next
    // call.
    return cachedAuthorizationStatus() == ui::NotificationAuthorizationStatus::NotDetermined;
}

ui::NotificationAuthorizationStatus NotificationPermissionHandler::cachedAuthorizationStatus() {
    return static_cast<ui::NotificationAuthorizationStatus>(gAuthorizationStatus.load());
}

void NotificationPermissionHandler::setShowPermissionAlertHandler(
    std::function<void(bool)> handler) {
    std::lock_guard lock(gHandlerMutex);
    gShowPermissionAlertHandler = std::move(handler);
}

// Returns the flag, the status and the handler to their initial values, since they are globals
// that outlive any one user of the class.
void NotificationPermissionHandler::reset() {
    gRequestPermissionsDisabled = false;
    cacheStatus(ui::NotificationAuthorizationStatus::NotDetermined);
    setShowPermissionAlertHandler(nullptr);
}

}  // namespace orv
