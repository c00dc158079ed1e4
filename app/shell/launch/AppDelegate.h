#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/themes/ThemeManagerUIDelegate.h"
#include "app/shell/launch/CommonAppDelegate.h"
#include "platform/ui/BackgroundTasks.h"

namespace cg {
class Image;
}
namespace ui {
class AuthenticationContext;
class ImageView;
class View;
}  // namespace ui

namespace orv {

class AppDelegateAuthBridge;
class ShellUIKitEnvironment;

// A registered screen that refreshes itself on every activation of the application (the More
// tab, the accounts screen).
class ApplicationDidBecomeActiveObserving {
public:
    virtual ~ApplicationDidBecomeActiveObserving() = default;
    virtual void applicationDidBecomeActive() = 0;
};

// The application's delegate: the launch, the wait for protected data, the
// privacy cover and the presentation of the password screen, the alerts of
// code without a screen. Made once by the program entry; main thread only.
class AppDelegate : public CommonAppDelegate, public ThemeManagerUIDelegate {
public:
    // Quick-action types set at every launch.
    static constexpr const char* kAddTransactionShortcutType = "com.kestrix.orvane.addTransaction";
    static constexpr const char* kCreateAndShareBackupShortcutType =
        "com.kestrix.orvane.createAndShareBackup";
    static constexpr const char* kShowAuthViewNotification = "ShowAuthViewNotification";

    static std::shared_ptr<AppDelegate> create();

    // ---- ui::ApplicationDelegate
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override;
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const fnd::Value& launchOptions) override;
    void applicationProtectedDataDidBecomeAvailable(ui::Application& application) override;
    void applicationProtectedDataWillBecomeUnavailable(ui::Application& application) override;
    void applicationWillResignActive(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;

    // The second half of launching; runs once per process.
    void finishLaunchingApplicationWhenProtectedDataAvailable();
    bool needsFinishLaunching() const { return needsFinishLaunching_; }
    // How many times the second half of launching ran (0 or 1).
    int finishLaunchingCount() const { return finishLaunchingCount_; }

    void initialApplication() override;
    bool loadPinOrInterface() override;

    // ---- The password screen and the cover (AppDelegateLifeCycle.cpp).
    void showAuthView() override;
    bool isShownAuthView() const override;
    bool authIsClosing() const;
    void showBackImage(bool reload) override;
    void showBackImageWithoutScreen(std::shared_ptr<const cg::Image> image);
    void loadBackImage();
    void hideBackImage(bool animated) override;
    using CommonAppDelegate::hideBackImage;
    const std::shared_ptr<ui::ImageView>& backImageView() const { return backImageView_; }

    // The window's tint and the shared look follow the theme.
    void themeManagerDidChangeTheme(ThemeManager& manager) override;

    // The general and online-banking logs; configured once per process (the program entry may
    // have done it already to log its own start-up).
    static void configureLoggers();
    // Routes exceptions nothing caught to uncaughtExceptionHandler before the process ends.
    static void installUncaughtExceptionHandler();

    // ---- Services for code without a screen.
    // Any thread: moves itself to the main queue.
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override;
    // A new authentication context on every read.
    std::shared_ptr<ui::AuthenticationContext> laContext() const;
    std::shared_ptr<ui::ViewController> rootViewController() const;

    // The tab bar controller of the main interface (null before launching finished).
    std::shared_ptr<ui::ViewController> mainTabBarController() const;

    // ---- Life cycle, the return rule and the tablet's password container
    // (AppDelegateLifeCycle.cpp).
    static constexpr const char* kDidEnterBackgroundNotification = "DidEnterBackgroundNotification";
    static constexpr const char* kDidBecomeActiveNotification = "DidBecomeActiveNotification";
    // Object: a Boolean number YES.
    static constexpr const char* kCheckDateNotification = "CheckDateNotification";
    // Away for this long or longer, a protected profile is locked again on return.
    static constexpr double kLockDelay = 10.0;
    // The tablet's box around the password screen.
    static constexpr double kAuthBoxWidth = 540;
    static constexpr double kAuthBoxHeight = 620;

    void applicationWillChangeStatusBarOrientation(ui::Application& application,
                                                   cg::InterfaceOrientation orientation,
                                                   double duration) override;
    void applicationDidChangeStatusBarOrientation(ui::Application& application,
                                                  cg::InterfaceOrientation oldOrientation) override;
    uint64_t applicationSupportedInterfaceOrientationsForWindow(
        ui::Application& application, const std::shared_ptr<ui::Window>& window) override;
    void applicationPerformFetchWithCompletionHandler(
        ui::Application& application, ui::BackgroundFetchCompletion completion) override;

    // The return rule: the password screen again after kLockDelay seconds away, unless blocked.
    void checkNeedShowAuthView();
    // The lock screen has gone: forgets it and, on a tablet, its container and the cover's
    // carrier.
    void authNavigationControllerDidClose();

    bool calledDidEnterBackground() const { return calledDidEnterBackground_; }
    ui::BackgroundTaskIdentifier bgTask() const { return bgTask_; }
    const std::shared_ptr<ui::ViewController>& backAuthViewController() const {
        return backAuthViewController_;
    }
    const std::shared_ptr<ui::View>& shadowView() const { return shadowView_; }
    const std::shared_ptr<ui::ViewController>& backBackgroundViewController() const {
        return backBackgroundViewController_;
    }
    const std::shared_ptr<const cg::Image>& backImage() const { return backImage_; }

protected:
    // The registered screens told of every activation, in order; none until the navigation
    // services keep them.
    virtual std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> activeScreens()
        const {
        return {};
    }
    // Forgets a reminder the user opened that still waits for a planner screen (the reminder
    // routing keeps it).
    virtual void clearLocalNotification() {}

    AppDelegate() = default;

private:
    void makeWindow();
    void setShortcutItems(ui::Application& application);

    bool needsFinishLaunching_ = false;
    int finishLaunchingCount_ = 0;
    std::optional<fnd::Value> remoteNotification_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<const cg::Image> backImage_;
    std::shared_ptr<ShellUIKitEnvironment> kitEnvironment_;
    std::shared_ptr<AppDelegateAuthBridge> authBridge_;

    // Life cycle and the tablet's password container.
    void showAuthViewInContainer(const std::shared_ptr<ui::NavigationController>& navigation);
    void showAuthViewOverTopController(const std::shared_ptr<ui::NavigationController>& navigation);
    void removeBackBackgroundView();
    bool calledDidEnterBackground_ = false;
    ui::BackgroundTaskIdentifier bgTask_ = ui::kBackgroundTaskInvalid;
    std::shared_ptr<ui::ViewController> backAuthViewController_;
    std::shared_ptr<ui::View> shadowView_;
};

}  // namespace orv
