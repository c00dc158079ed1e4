#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ui {

class Application;
class Window;

// The optional call-backs of an application delegate, one per method below.
enum class ApplicationDelegateCallback {
    DidFinishLaunchingWithOptions,
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    DidBecomeActive,
    WillTerminate,
    ProtectedDataWillBecomeUnavailable,
    ProtectedDataDidBecomeAvailable,
    OpenURLOptions,
    PerformFetchWithCompletionHandler,
    DidReceiveRemoteNotificationFetchCompletionHandler,
    DidRegisterForRemoteNotificationsWithDeviceToken,
    DidFailToRegisterForRemoteNotificationsWithError,
    Window,
};

// What a background fetch or a remote notification brought.
enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };
using BackgroundFetchCompletion = std::function<void(BackgroundFetchResult)>;

// The application's delegate: told of the life cycle and of what the system hands the
// application. Every call-back is optional; the application sends only those the delegate says
// it implements (respondsToCallback), so a delegate overrides both the methods it implements
// and respondsToCallback. The default bodies do nothing.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool respondsToCallback(ApplicationDelegateCallback /*callback*/) const {
        return false;
    }

    virtual bool applicationDidFinishLaunchingWithOptions(Application& /*application*/,
                                                          const fnd::Value& /*launchOptions*/) {
        return false;
    }
    virtual void applicationWillResignActive(Application& /*application*/) {}
    virtual void applicationDidEnterBackground(Application& /*application*/) {}
    virtual void applicationWillEnterForeground(Application& /*application*/) {}
    virtual void applicationDidBecomeActive(Application& /*application*/) {}
    virtual void applicationWillTerminate(Application& /*application*/) {}
    virtual void applicationProtectedDataWillBecomeUnavailable(Application& /*application*/) {}
    virtual void applicationProtectedDataDidBecomeAvailable(Application& /*application*/) {}
    // Whether the application could open the URL.
    virtual bool applicationOpenURLOptions(Application& /*application*/, const std::string& /*url*/,
                                           const fnd::Value& /*options*/) {
        return false;
    }
    virtual void applicationPerformFetchWithCompletionHandler(
        Application& /*application*/, BackgroundFetchCompletion /*completion*/) {}
    virtual void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        Application& /*application*/, const fnd::Value& /*userInfo*/,
        BackgroundFetchCompletion /*completion*/) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        Application& /*application*/, const fnd::Data& /*deviceToken*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(
        Application& /*application*/, const fnd::Error& /*error*/) {}
    // The application's main window.
    virtual std::shared_ptr<Window> window() { return nullptr; }
};

}  // namespace ui
