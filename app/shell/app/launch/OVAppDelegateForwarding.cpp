/*
 * Turns each application call-back into a message object and passes it to forwardMessage, which
 * the subclass defines. The subclass may deliver the message at once, to several delegates, later
 * or not at all, so a message must own whatever it needs after the call-back has returned.
 * Arguments are therefore captured by value and the application by shared pointer. Call-backs with
 * a result also share a heap cell with their message: delivery writes the cell, and the method
 * reads it as soon as forwardMessage returns.
 */
#include "app/shell/app/launch/OVAppDelegateForwarding.h"

#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

using Callback = ui::ApplicationDelegateCallback;

// The application travels with a held-back message, so it is kept alive with it.
std::shared_ptr<ui::Application> keep(ui::Application& application) {
    // The call-back only gets a reference, which cannot extend a lifetime; the shared pointer
    // obtained here can, and the messages capture it.
    return application.self<ui::Application>();
}

}  // namespace

// Serves the call-backs whose only argument is the application. The callback value is what
// receivers are tested against and the method pointer is what gets called, so the two must name
// the same call-back. The call through the pointer is virtual and reaches the override of the
// delegate it is delivered to.
void OVAppDelegateForwarding::forwardApplicationCall(
    Callback callback, ui::Application& application,
    void (ui::ApplicationDelegate::*method)(ui::Application&)) {
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        callback, [app = keep(application), method](ui::ApplicationDelegate& delegate) {
            (delegate.*method)(*app);
        }));
}

bool OVAppDelegateForwarding::applicationDidFinishLaunchingWithOptions(
    ui::Application& application, const fnd::Value& launchOptions) {
    // The cell is shared, not a local captured by reference, because a held message can run after
    // this method has returned; it then writes to memory it still owns, and nobody reads the late
    // answer.
    auto answer = std::make_shared<bool>(false);
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::DidFinishLaunchingWithOptions,
        [app = keep(application), launchOptions, answer](ui::ApplicationDelegate& delegate) {
            *answer = delegate.applicationDidFinishLaunchingWithOptions(*app, launchOptions);
        }));
    return *answer;
}

void OVAppDelegateForwarding::applicationWillResignActive(ui::Application& application) {
    forwardApplicationCall(Callback::WillResignActive, application,
                           &ui::ApplicationDelegate::applicationWillResignActive);
}

void OVAppDelegateForwarding::applicationDidEnterBackground(ui::Application& application) {
    forwardApplicationCall(Callback::DidEnterBackground, application,
                           &ui::ApplicationDelegate::applicationDidEnterBackground);
}

void OVAppDelegateForwarding::applicationWillEnterForeground(ui::Application& application) {
    forwardApplicationCall(Callback::WillEnterForeground, application,
                           &ui::ApplicationDelegate::applicationWillEnterForeground);
}

void OVAppDelegateForwarding::applicationDidBecomeActive(ui::Application& application) {
    forwardApplicationCall(Callback::DidBecomeActive, application,
                           &ui::ApplicationDelegate::applicationDidBecomeActive);
}

void OVAppDelegateForwarding::applicationWillTerminate(ui::Application& application) {
    forwardApplicationCall(Callback::WillTerminate, application,
                           &ui::ApplicationDelegate::applicationWillTerminate);
}

void OVAppDelegateForwarding::applicationProtectedDataWillBecomeUnavailable(
    ui::Application& application) {
    forwardApplicationCall(Callback::ProtectedDataWillBecomeUnavailable, application,
                           &ui::ApplicationDelegate::applicationProtectedDataWillBecomeUnavailable);
}

void OVAppDelegateForwarding::applicationProtectedDataDidBecomeAvailable(
    ui::Application& application) {
    forwardApplicationCall(Callback::ProtectedDataDidBecomeAvailable, application,
                           &ui::ApplicationDelegate::applicationProtectedDataDidBecomeAvailable);
}

bool OVAppDelegateForwarding::applicationOpenURLOptions(ui::Application& application,
                                                        const std::string& url,
                                                        const fnd::Value& options) {
    // False stands unless a delegate is reached during forwardMessage. Each delivery overwrites
    // the cell, so with two receivers answering true and then false the result is false.
    auto answer = std::make_shared<bool>(false);
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::OpenURLOptions,
        [app = keep(application), url, options, answer](ui::ApplicationDelegate& delegate) {
            *answer = delegate.applicationOpenURLOptions(*app, url, options);
        }));
    return *answer;
}

void OVAppDelegateForwarding::applicationPerformFetchWithCompletionHandler(
    ui::Application& application, ui::BackgroundFetchCompletion completion) {
    // The completion is copied into the message, and each delegate that receives the message is
    // handed it. This method does not call it itself.
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::PerformFetchWithCompletionHandler,
        [app = keep(application), completion](ui::ApplicationDelegate& delegate) {
            delegate.applicationPerformFetchWithCompletionHandler(*app, completion);
        }));
}

void OVAppDelegateForwarding::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    ui::Application& application, const fnd::Value& userInfo,
    ui::BackgroundFetchCompletion completion) {
    // The user info and the completion are kept in the message, so a late delivery sees the same
    // values as an immediate one.
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::DidReceiveRemoteNotificationFetchCompletionHandler,
        [app = keep(application), userInfo, completion](ui::ApplicationDelegate& delegate) {
            delegate.applicationDidReceiveRemoteNotificationFetchCompletionHandler(*app, userInfo,
                                                                                   completion);
        }));
}

void OVAppDelegateForwarding::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application& application, const fnd::Data& deviceToken) {
    // The token is captured by value, as the caller's reference need not outlive this call.
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::DidRegisterForRemoteNotificationsWithDeviceToken,
        [app = keep(application), deviceToken](ui::ApplicationDelegate& delegate) {
            delegate.applicationDidRegisterForRemoteNotificationsWithDeviceToken(*app, deviceToken);
        }));
}

void OVAppDelegateForwarding::applicationDidFailToRegisterForRemoteNotificationsWithError(
    ui::Application& application, const fnd::Error& error) {
    // As with the token, the message keeps its own error value for a later delivery.
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::DidFailToRegisterForRemoteNotificationsWithError,
        [app = keep(application), error](ui::ApplicationDelegate& delegate) {
            delegate.applicationDidFailToRegisterForRemoteNotificationsWithError(*app, error);
        }));
}

std::shared_ptr<ui::Window> OVAppDelegateForwarding::window() {
    // Starts as a null window, which is returned when no delegate is reached in time. The message
    // carries no application, since window() takes no argument.
    auto answer = std::make_shared<std::shared_ptr<ui::Window>>();
    forwardMessage(std::make_shared<OVAppDelegateMessage>(
        Callback::Window,
        [answer](ui::ApplicationDelegate& delegate) { *answer = delegate.window(); }));
    return *answer;
}

}  // namespace orv
