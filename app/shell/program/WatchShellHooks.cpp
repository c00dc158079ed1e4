/*
 * Connects the watch exchange to the running program by filling two shared tables: the callbacks
 * in WatchControllerHooks and the start object in ShellHooks. Registration itself looks up no
 * delegate, application or profile. Each callback that needs one fetches it when called and checks
 * it for null, so a call that comes too early does nothing or answers false.
 */
#include "app/shell/program/WatchShellHooks.h"

#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"

namespace orv {
namespace watch_shell_detail {

class WatchStart : public WatchHook {
public:
    // Asking for the shared controller is the whole start; the returned pointer is dropped.
    void start() override { WatchExtensiontDataController::sharedInstance(); }
};

// Null when there is no account provider or its data provider is not a DatabaseProvider, so
// callers must test the result.
std::shared_ptr<LocalNotificationLogic> openProfileReminders() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider = accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    return provider ? provider->getLogic<LocalNotificationLogic>() : nullptr;
}

}  // namespace watch_shell_detail

namespace wsh = watch_shell_detail;

void updateWatchApplicationContextIfNeeded() {
    if (auto controller = WatchExtensiontDataController::sharedInstance()) {
        controller->updateApplicationContextIfNeeded();
    }
}

void registerWatchShellHooks() {
    auto& hooks = WatchControllerHooks::shared();
    hooks.executeWhenDataProviderIsLoaded = [](std::function<void()> block) {
        // Without a delegate the block is dropped, not kept for later.
        if (auto delegate = CommonAppDelegate::shared()) {
            delegate->executeBlockInBackgroundTaskWhenDataProviderIsLoaded(std::move(block));
        }
    };
    hooks.handleLocalNotificationAction = [](const std::string& identifier, const std::optional<fnd::Value>& userInfo) {
        if (auto reminders = wsh::openProfileReminders()) {
            // An action without user info is passed on with a default Value; with no reminders
            // logic the action is dropped.
            reminders->handleActionWithIdentifier(identifier, userInfo.value_or(fnd::Value()));
        }
    };
    hooks.handleRemoteNotificationAction = [](const std::string& identifier,
                                              const std::optional<fnd::Value>& notification) {
        if (auto reminders = wsh::openProfileReminders()) {
            reminders->handleActionWithIdentifierForRemoteNotification(identifier, notification.value_or(fnd::Value()));
        }
    };
    hooks.isApplicationActiveOrInBackground = [] {
        auto application = ui::Application::sharedApplication();
        // Tests for "not Inactive", so Active and Background both give true.
        return application && application->applicationState() != ui::ApplicationState::Inactive;
    };
    hooks.isApplicationInBackground = [] {
        auto application = ui::Application::sharedApplication();
        return application && application->applicationState() == ui::ApplicationState::Background;
    };
    hooks.isPhone = [] { return fnd::Device::userInterfaceIdiom() == fnd::UserInterfaceIdiom::Phone; };
    ShellHooks::shared().watch = std::make_shared<wsh::WatchStart>();
}

}  // namespace orv
