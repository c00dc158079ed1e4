/*
 * Plays the system's side of push notifications for the application's delegate. A registration
 * gets its token from the configured source on a worker thread, or from the fixed pattern, and the
 * answer then goes to the main queue, where the registered flag is set and the delegate told. A
 * delivered push goes to the main queue too, first to the observer and then to the delegate. The
 * settings and the flag sit in one shared state behind a mutex, and call-backs are copied out of
 * it so that they run unlocked.
 */
#include "platform/notifications/RemoteNotifications.h"

#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace un {

namespace {

// Hold `mutex` for each access to the fields: they are set from the caller's thread and read on
// the main queue as well.
struct State {
    std::mutex mutex;
    bool registered = false;
    std::optional<fnd::Error> registrationError;
    RemoteNotifications::TokenSource tokenSource;
    RemoteNotifications::DeliveryObserver deliveryObserver;
};

// Made on first use; C++ guarantees that concurrent first calls build it once.
State& state() {
    static State shared;
    return shared;
}

// Tells the delegate how a registration ended (main thread): with `token`, or with the
// scripted error before the token, or with the source's error.
void answerRegistration(const std::variant<fnd::Data, fnd::Error>& answer) {
    std::optional<fnd::Error> error;
    {
        // The lock ends with this block, before the delegate is called. The mutex is not
        // recursive, so a delegate that asks isRegisteredForRemoteNotifications() from its
        // call-back would otherwise lock it twice.
        std::lock_guard lock(state().mutex);
        error = state().registrationError;
        if (!error && std::holds_alternative<fnd::Error>(answer)) {
            error = std::get<fnd::Error>(answer);
        }
        // Set before the delegate hears of it, and also when there is no delegate to tell.
        state().registered = !error;
    }
    auto application = ui::Application::sharedApplication();
    auto delegate = application ? application->delegate() : nullptr;
    if (!delegate) {
        return;
    }
    if (error) {
        if (delegate->respondsToCallback(ui::ApplicationDelegateCallback::
                                             DidFailToRegisterForRemoteNotificationsWithError)) {
            delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(*application,
                                                                                  *error);
        }
        return;
    }
    if (delegate->respondsToCallback(
            ui::ApplicationDelegateCallback::DidRegisterForRemoteNotificationsWithDeviceToken)) {
        // With no error left, `answer` cannot hold an Error, so std::get finds the token.
        delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(
            *application, std::get<fnd::Data>(answer));
    }
}

}  // namespace

void RemoteNotifications::registerForRemoteNotifications() {
    TokenSource source;
    {
        std::lock_guard lock(state().mutex);
        source = state().tokenSource;
    }
    // Even the fixed token is answered through the queue, so the delegate is not called from
    // inside this function.
    if (!source) {
        fnd::DispatchQueue::main().async([] { answerRegistration(deviceToken()); });
        return;
    }
    // The source may block, so it gets a thread of its own. The thread is detached and owns its
    // copy of the source; a later setTokenSource does not affect a registration under way.
    std::thread([source = std::move(source)] {
        auto token = source();
        fnd::DispatchQueue::main().async([token = std::move(token)] {
            if (token.ok()) {
                answerRegistration(token.value());
            } else {
                answerRegistration(token.error());
            }
        });
    }).detach();
}

void RemoteNotifications::setTokenSource(TokenSource source) {
    std::lock_guard lock(state().mutex);
    state().tokenSource = std::move(source);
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
        // The cast keeps the low eight bits: index 0 gives 0xA0, index 13 gives 0xFB, and index 14
        // wraps from 258 to 0x02.
        bytes[index] = static_cast<uint8_t>(0xA0 + index * 7);
    }
    return fnd::Data(std::move(bytes));
}

void RemoteNotifications::setRegistrationError(std::optional<fnd::Error> error) {
    std::lock_guard lock(state().mutex);
    // The error stays until it is replaced or cleared, and it is read when a registration is
    // answered, not when it is requested.
    state().registrationError = std::move(error);
}

void RemoteNotifications::deliverRemoteNotification(const fnd::Value& payload,
                                                    ui::BackgroundFetchCompletion completion) {
    // The payload is captured by value, since the block runs after the caller's reference may have
    // ended.
    fnd::DispatchQueue::main().async([payload, completion = std::move(completion)] {
        DeliveryObserver observer;
        {
            std::lock_guard lock(state().mutex);
            observer = state().deliveryObserver;
        }
        if (observer) {
            observer(payload);
        }
        auto application = ui::Application::sharedApplication();
        auto delegate = application ? application->delegate() : nullptr;
        if (!delegate ||
            !delegate->respondsToCallback(ui::ApplicationDelegateCallback::
                                              DidReceiveRemoteNotificationFetchCompletionHandler)) {
            // Without a delegate that takes pushes, the completion is answered here, so the caller
            // is not left waiting.
            if (completion) {
                completion(ui::BackgroundFetchResult::Failed);
            }
            return;
        }
        // The delegate gets a wrapper that can be called even when the caller passed no
        // completion.
        delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
            *application, payload, [completion](ui::BackgroundFetchResult result) {
                if (completion) {
                    completion(result);
                }
            });
    });
}

void RemoteNotifications::setDeliveryObserver(DeliveryObserver observer) {
    std::lock_guard lock(state().mutex);
    state().deliveryObserver = std::move(observer);
}

// The delivery observer stays set; only what concerns registration is cleared.
void RemoteNotifications::reset() {
    std::lock_guard lock(state().mutex);
    state().registered = false;
    state().registrationError.reset();
    state().tokenSource = nullptr;
}

}  // namespace un
