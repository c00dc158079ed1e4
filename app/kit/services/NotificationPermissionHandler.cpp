/*
 * Reads and requests the permission for notifications and keeps the last known status in an
 * atomic, so the synchronous queries answer without waiting for the platform. checkPermissions
 * reads the settings and, for an undetermined status, goes on to registerNotificationSettings,
 * whose granted answer also installs the category with its actions. The platform's answers and the
 * callers may be on different threads, hence the atomics and the mutex round the handler. A
 * generation number ties each answer to the reset period its question was asked in, and the cache
 * takes an answer just from the current one.
 */
#include "app/kit/services/NotificationPermissionHandler.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/services/LocalNotification.h"
#include "platform/notifications/UserNotificationCenter.h"

namespace orv {
namespace {

std::atomic<bool> gRequestPermissionsDisabled{false};
std::atomic<int64_t> gAuthorizationStatus{
    static_cast<int64_t>(ui::NotificationAuthorizationStatus::NotDetermined)};

std::mutex gHandlerMutex;
std::function<void(bool)> gShowPermissionAlertHandler;

// The handler is copied under the lock and called after the lock is released. A handler that calls
// setShowPermissionAlertHandler would otherwise lock the same non-recursive mutex twice, and a
// slow one would block other callers. With no handler registered the change of the flag is
// dropped.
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

// Raised by a reset: answers to questions asked before it are stale and are dropped.
std::atomic<int64_t> gGeneration{0};

void cacheStatus(ui::NotificationAuthorizationStatus status) {
    gAuthorizationStatus.store(static_cast<int64_t>(status));
}

// Caches an answer only when no reset came between the question and the answer.
void cacheStatusAskedIn(int64_t generation, ui::NotificationAuthorizationStatus status) {
    if (generation == gGeneration.load()) {
        cacheStatus(status);
    }
}

}  // namespace

void NotificationPermissionHandler::disableRequestPermissions(bool disable) {
    gRequestPermissionsDisabled = disable;
}

bool NotificationPermissionHandler::isRequestPermissionsDisabled() {
    return gRequestPermissionsDisabled.load();
}

void NotificationPermissionHandler::checkPermissions() {
    // Returns before the settings are read, so with requests disabled this path leaves the cached
    // status as it was.
    if (isRequestPermissionsDisabled()) {
        return;
    }
    // Taken before the question and captured by value: a question asked in generation 0 and
    // answered after a reset carries 0 against a current 1, and its status is not cached.
    const int64_t generation = gGeneration.load();
    un::UserNotificationCenter::currentNotificationCenter()
        ->getNotificationSettingsWithCompletionHandler(
            [generation](const ui::NotificationSettings& settings) {
                cacheStatusAskedIn(generation, settings.authorizationStatus);
                if (settings.authorizationStatus ==
                    ui::NotificationAuthorizationStatus::NotDetermined) {
                    // The flag goes up before the request is made, because the request's answer
                    // lowers it; in the reverse order a quick answer could leave it raised.
                    setShowPermissionAlert(true);
                    registerNotificationSettings();
                }
            });
}

void NotificationPermissionHandler::registerNotificationSettings() {
    const int64_t generation = gGeneration.load();
    un::UserNotificationCenter::currentNotificationCenter()->requestAuthorizationWithOptions(
        un::AuthorizationOptionBadge | un::AuthorizationOptionAlert,
        [generation](bool granted, std::optional<fnd::Error>) {
            // Cached before the flag falls: whoever follows the flag reads the answer.
            if (granted) {
                cacheStatusAskedIn(generation, ui::NotificationAuthorizationStatus::Authorized);
            }
            // Lowered for a refusal or an error as well, since the prompt is over either way. A
            // refusal itself writes nothing to the cache; the next read of the settings brings the
            // new status in.
            setShowPermissionAlert(false);
            if (granted) {
                addCategoryAndActions();
            }
        });
}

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
    const int64_t generation = gGeneration.load();
    un::UserNotificationCenter::currentNotificationCenter()
        ->getNotificationSettingsWithCompletionHandler(
            [generation](const ui::NotificationSettings& settings) {
                cacheStatusAskedIn(generation, settings.authorizationStatus);
            });
    // Does not wait for the read started above. If its answer comes later, this call still reports
    // the earlier status: the first call of a process can return true for a user who decided long
    // ago, and a later call returns the refreshed value.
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

void NotificationPermissionHandler::reset() {
    // Raised before the cache is cleared: the other way round, an old answer arriving between the
    // two steps would still match and overwrite NotDetermined.
    ++gGeneration;
    gRequestPermissionsDisabled = false;
    cacheStatus(ui::NotificationAuthorizationStatus::NotDetermined);
    setShowPermissionAlertHandler(nullptr);
}

}  // namespace orv
