#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/InterfaceOrientation.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/BackgroundTasks.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Responder.h"

namespace fnd {
class ManualClock;
}  // namespace fnd

namespace ui {

class Window;

enum class ApplicationState : int64_t { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle : int64_t { Default = 0, LightContent = 1, DarkContent = 3 };

// The application's life-cycle notifications, posted on the default
// notification centre with the application as object.
inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationWillChangeStatusBarFrameNotification =
    "UIApplicationWillChangeStatusBarFrameNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
// The local day changed (the clock crossed a midnight) or the time zone changed.
inline constexpr const char* kApplicationSignificantTimeChangeNotification =
    "UIApplicationSignificantTimeChangeNotification";

// A home-screen quick action of the application.
struct ApplicationShortcutItem {
    std::string type;
    std::string localizedTitle;
    std::optional<std::string> localizedSubtitle;
    // The platform's icon number (3 add, 6 share, ...).
    int64_t iconType = 0;
    // A template picture of the application's resources shown in place of the
    // system icon, when set.
    std::optional<std::string> iconTemplateImageName;
    fnd::Value userInfo;
};

// The platform's background fetch intervals in seconds: as often as the
// system allows, and never.
inline constexpr double kApplicationBackgroundFetchIntervalMinimum = 0;
inline constexpr double kApplicationBackgroundFetchIntervalNever =
    std::numeric_limits<double>::max();

// The running application: its windows and key window, life-cycle state,
// badge, idle timer, status bar and the URLs it was asked to open (which are
// recorded, not opened). One per process; main thread only.
class Application : public Responder {
public:
    using OpenURLCompletion = std::function<void(bool success)>;

    struct OpenedURL {
        std::string url;
        fnd::Value options;
    };

    static std::shared_ptr<Application> sharedApplication();

    // The windows shown and not closed since (Application::addWindow), in the order first shown.
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
    // The window shown last (the last of windows()), or null.
    std::shared_ptr<Window> lastWindow() const {
        return windows_.empty() ? nullptr : windows_.back();
    }
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    // Forgets a window (it is no longer the key window either).
    void removeWindow(const std::shared_ptr<Window>& window);

    // The key window's bounds (the main screen's without one) and the safe
    // area inset at its bottom.
    fnd::Rect keyWindowBounds() const;
    double keyWindowBottomSafeAreaInset() const;

    // The delegate told of the life cycle (held for the process, as the platform does).
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Whether the device is unlocked so that protected files can be read. Changing it tells the
    // delegate (protected data will become unavailable / did become available).
    bool isProtectedDataAvailable() const { return protectedDataAvailable_; }
    void setProtectedDataAvailable(bool available);

    const std::vector<ApplicationShortcutItem>& shortcutItems() const { return shortcutItems_; }
    void setShortcutItems(std::vector<ApplicationShortcutItem> items) {
        shortcutItems_ = std::move(items);
    }
    // The shortest time the system waits between two background fetches
    // (recorded: nothing fetches by itself).
    double minimumBackgroundFetchInterval() const { return backgroundFetchInterval_; }
    void setMinimumBackgroundFetchInterval(double interval) { backgroundFetchInterval_ = interval; }

    ApplicationState applicationState() const { return state_; }
    // Moves the life-cycle state as the system does, telling the delegate and
    // then posting the notification of each step in order: from active to
    // background "will resign active" then "did enter background"; back,
    // "will enter foreground" then "did become active".
    void setApplicationState(ApplicationState state);
    // Tells the delegate that launching finished, posts "did finish launching"
    // (with `options` as user info) and makes the application active.
    void finishLaunching(fnd::Value options = {});
    // Tells the delegate and posts "will terminate".
    void terminate();

    int64_t applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int64_t number) { badgeNumber_ = number; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    // The status bar's spinning network indicator.
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) {
        networkActivityIndicatorVisible_ = visible;
    }

    cg::InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    // Changes the orientation (as a rotation would): tells the delegate
    // before and after, then posts the orientation notification.
    void setStatusBarOrientation(cg::InterfaceOrientation orientation, double duration = 0);
    // The orientations the delegate allows `window` (all but upside down
    // when it does not say).
    uint64_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);
    // The system's background fetch: asks the delegate, which calls
    // `completion` when done (or never). False when the delegate does not
    // fetch.
    bool performBackgroundFetch(BackgroundFetchCompletion completion);
    // The user chose `item` on the home screen: tells the delegate, which calls `completion`
    // with whether it handled the action. False when the delegate takes no quick actions.
    bool performActionForShortcutItem(const ApplicationShortcutItem& item,
                                      ShortcutItemCompletion completion);
    // The system hands `activity` over: the delegate's answer, false when it takes none.
    bool continueUserActivity(const UserActivity& activity);
    // The status bar across the top of the screen (zero height when hidden).
    fnd::Rect statusBarFrame() const;
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    // Reads the status bar's style and visibility from the key window's
    // controllers: the root, or the topmost presented controller that
    // covers the screen or captures the status bar, then down through the
    // children those name (childViewControllerForStatusBarStyle).
    void updateStatusBarAppearance();

    // The device changes (a rotation, a split screen, another size class):
    // the windows' controllers hear of the new size and traits with a
    // transition coordinator (their alongside animations run in one
    // animation of `duration`, none when 0), the environment changes, the
    // windows that covered the screen resize, presentations adapt, and
    // traitCollectionDidChange follows where the traits changed.
    void changeEnvironment(const Environment& environment, double duration = 0);
    // The system is short of memory: posts the notification and calls
    // didReceiveMemoryWarning on every controller of every window.
    void simulateMemoryWarning();
    UserInterfaceLayoutDirection userInterfaceLayoutDirection() const {
        return Environment::current().layoutDirection;
    }

    // Records the request; the completion (when set) runs on the next turn of
    // the main run loop with canOpenURL's answer.
    void openURL(const std::string& url, fnd::Value options, OpenURLCompletion completion);
    bool canOpenURL(const std::string& url) const;
    // Decides canOpenURL (every URL can be opened until one is set).
    void setCanOpenURLHandler(std::function<bool(const std::string&)> handler) {
        canOpen_ = std::move(handler);
    }
    const std::vector<OpenedURL>& openedURLs() const { return openedURLs_; }
    // Also hands every URL that can be opened to `handler` (a desktop opens it with the user's
    // default program); null leaves the requests recorded only.
    void setOpenURLHandler(std::function<void(const std::string&)> handler) {
        openHandler_ = std::move(handler);
    }

    // Extra running time asked for by name (see BackgroundTasks); unlike the rest of the
    // application object these two may be called from any thread.
    BackgroundTaskIdentifier beginBackgroundTask(const std::string& name,
                                                 std::function<void()> expirationHandler) {
        return backgroundTasks_.begin(name, std::move(expirationHandler));
    }
    void endBackgroundTask(BackgroundTaskIdentifier identifier) {
        backgroundTasks_.end(identifier);
    }
    // The tasks with the test controls of the system's side.
    BackgroundTasks& backgroundTasks() { return backgroundTasks_; }

    // While ignoring (begun more often than ended), touches reach no view.
    void beginIgnoringInteractionEvents() { ++ignoringInteraction_; }
    void endIgnoringInteractionEvents() {
        if (ignoringInteraction_ > 0) {
            --ignoringInteraction_;
        }
    }
    bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }

    // Significant time changes. Following a manual clock, every move of it is looked at on
    // the main queue: when the local day (in the default time zone) is another than at the
    // last look, or the default time zone was replaced since, the significant-time-change
    // notification is posted once. Following starts with a look that only remembers; null
    // stops following.
    void followClockForSignificantTimeChanges(const std::shared_ptr<fnd::ManualClock>& clock);
    // One look now (main thread); true when it posted.
    bool checkSignificantTimeChange();

    // Back to a fresh application: no windows, active, defaults everywhere.
    void reset();

private:
    friend class Window;

    void addWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void post(const char* name, fnd::Value userInfo = {});

    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    ApplicationState state_ = ApplicationState::Active;
    int64_t badgeNumber_ = 0;
    bool idleTimerDisabled_ = false;
    bool networkActivityIndicatorVisible_ = false;
    int64_t ignoringInteraction_ = 0;
    cg::InterfaceOrientation statusBarOrientation_ = cg::InterfaceOrientation::Portrait;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    std::function<bool(const std::string&)> canOpen_;
    std::vector<OpenedURL> openedURLs_;
    std::function<void(const std::string&)> openHandler_;
    BackgroundTasks backgroundTasks_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    bool protectedDataAvailable_ = true;
    std::vector<ApplicationShortcutItem> shortcutItems_;
    double backgroundFetchInterval_ = kApplicationBackgroundFetchIntervalNever;
    std::weak_ptr<fnd::ManualClock> followedClock_;
    int clockListener_ = -1;
    std::optional<fnd::Date> lastDayStart_;
    uint64_t lastTimeZoneGeneration_ = 0;
};

}  // namespace ui
