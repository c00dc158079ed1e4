#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/InterfaceOrientation.h"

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
    WillChangeStatusBarOrientation,
    DidChangeStatusBarOrientation,
    SupportedInterfaceOrientationsForWindow,
    ContinueUserActivity,
    PerformActionForShortcutItem,
};

// The interface orientations a window may take, as a mask with the platform's values.
enum InterfaceOrientationMask : uint64_t {
    kInterfaceOrientationMaskPortrait = 1u << 1,
    kInterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    kInterfaceOrientationMaskLandscapeRight = 1u << 3,
    kInterfaceOrientationMaskLandscapeLeft = 1u << 4,
    kInterfaceOrientationMaskLandscape = (1u << 3) | (1u << 4),
    kInterfaceOrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    kInterfaceOrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

struct ApplicationShortcutItem;

// The options of an open-URL call-back: the application that handed the URL over and its
// annotation.
inline constexpr const char* kApplicationOpenURLOptionsSourceApplicationKey =
    "UIApplicationOpenURLOptionsSourceApplicationKey";
inline constexpr const char* kApplicationOpenURLOptionsAnnotationKey =
    "UIApplicationOpenURLOptionsAnnotationKey";

// An activity the system hands over to the application: a search result of the system's
// search (its item identifier under kSearchableItemActivityIdentifier of the user info) or a
// web page the application is linked to.
struct UserActivity {
    std::string activityType;
    std::optional<std::string> title;
    fnd::Value userInfo;
    std::optional<std::string> webpageURL;
};
inline constexpr const char* kSearchableItemActionType = "ui.searchableItem";
inline constexpr const char* kSearchableItemActivityIdentifier = "searchableItemIdentifier";
inline constexpr const char* kUserActivityTypeBrowsingWeb = "ui.browsingWeb";
// Restores the screens that show a continued activity (this platform passes none).
using UserActivityRestorationHandler = std::function<void()>;
// Whether a chosen quick action was handled.
using ShortcutItemCompletion = std::function<void(bool succeeded)>;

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
    // The system continues `activity` in the application; whether it was taken.
    virtual bool applicationContinueUserActivity(Application& /*application*/,
                                                 const UserActivity& /*activity*/,
                                                 UserActivityRestorationHandler /*restoration*/) {
        return false;
    }
    // The user chose a home-screen quick action.
    virtual void applicationPerformActionForShortcutItem(Application& /*application*/,
                                                         const ApplicationShortcutItem& /*item*/,
                                                         ShortcutItemCompletion /*completion*/) {}
    // The application's main window.
    virtual std::shared_ptr<Window> window() { return nullptr; }
    // The status bar is about to turn to `orientation` in an animation of `duration` seconds.
    virtual void applicationWillChangeStatusBarOrientation(Application& /*application*/,
                                                           cg::InterfaceOrientation /*orientation*/,
                                                           double /*duration*/) {}
    // The status bar has turned; `oldOrientation` is where it was.
    virtual void applicationDidChangeStatusBarOrientation(
        Application& /*application*/, cg::InterfaceOrientation /*oldOrientation*/) {}
    // The orientations `window` may take.
    virtual uint64_t applicationSupportedInterfaceOrientationsForWindow(
        Application& /*application*/, const std::shared_ptr<Window>& /*window*/) {
        return kInterfaceOrientationMaskAllButUpsideDown;
    }
};

}  // namespace ui
