#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/settings/themes/ThemeManagerUIDelegate.h"
#include "app/shell/launch/CommonAppDelegate.h"

namespace cg {
class Image;
}
namespace ui {
class AuthenticationContext;
class ImageView;
}  // namespace ui

namespace orv {

class AppDelegateAuthBridge;
class ShellUIKitEnvironment;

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

    // ---- The password screen and the cover (phone form).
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

protected:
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
};

}  // namespace orv
