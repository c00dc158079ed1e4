#include "platform/notifications/RemoteNotifications.h"

#include <mutex>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace un {

namespace {

struct State {
    std::mutex mutex;
    bool registered = false;
    std::optional<fnd::Error> registrationError;
};

State& state() {
    static State shared;
    return shared;
}

}  // namespace

void RemoteNotifications::registerForRemoteNotifications() {
    fnd::DispatchQueue::main().async([] {
        std::optional<fnd::Error> error;
        {
            std::lock_guard lock(state().mutex);
            error = state().registrationError;
            state().registered = !error;
        }
        auto application = ui::Application::sharedApplication();
        auto delegate = application ? application->delegate() : nullptr;
        if (!delegate) {
            return;
        }
        if (error) {
            if (delegate->respondsToCallback(
                    ui::ApplicationDelegateCallback::
                        DidFailToRegisterForRemoteNotificationsWithError)) {
                delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(*application,
                                                                                      *error);
            }
            return;
        }
        if (delegate->respondsToCallback(ui::ApplicationDelegateCallback::
                                             DidRegisterForRemoteNotificationsWithDeviceToken)) {
            delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*application,
                                                                                  deviceToken());
        }
    });
}

bool RemoteNotifications::isRegisteredForRemoteNotifications() {
    std::lock_guard lock(state().mutex);
    return state().registered;
}

void RemoteNotifications::unregisterForRemoteNotifications() {
    std::lock_guard lock(state().mutex);
    state().registered = false;
}

fnd::Data RemoteNotifications::deviceToken() {
    // A fixed pattern, so that what a test or the host sees repeats.
    std::vector<uint8_t> bytes(32);
    for (size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<uint8_t>(0xA0 + index * 7);
    }
    return fnd::Data(std::move(bytes));
}

void RemoteNotifications::setRegistrationError(std::optional<fnd::Error> error) {
    std::lock_guard lock(state().mutex);
    state().registrationError = std::move(error);
}

void RemoteNotifications::deliverRemoteNotification(const fnd::Value& payload,
                                                    ui::BackgroundFetchCompletion completion) {
    fnd::DispatchQueue::main().async([payload, completion = std::move(completion)] {
        auto application = ui::Application::sharedApplication();
        auto delegate = application ? application->delegate() : nullptr;
        if (!delegate ||
            !delegate->respondsToCallback(ui::ApplicationDelegateCallback::
                                              DidReceiveRemoteNotificationFetchCompletionHandler)) {
            if (completion) {
                completion(ui::BackgroundFetchResult::Failed);
            }
            return;
        }
        delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            *application, payload, [completion](ui::BackgroundFetchResult result) {
                if (completion) {
                    completion(result);
                }
            });
    });
}

void RemoteNotifications::reset() {
    std::lock_guard lock(state().mutex);
    state().registered = false;
    state().registrationError.reset();
}

}  // namespace un
