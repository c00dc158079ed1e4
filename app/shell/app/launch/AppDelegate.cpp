/*
 * Builds the main window and launches the application in two halves. The first makes the window,
 * the bridges and the logs; the second needs protected data, so it follows at once on an unlocked
 * device and otherwise waits for the callback that reports the data available. The second half
 * relies on the window and kit environment made by the first, and a counter lets it run only once.
 * The remaining methods keep the tint in step with the theme and find a controller for alerts
 * raised by code without a screen.
 */
#include "app/shell/app/launch/AppDelegate.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/kit/services/DiagnosticsHook.h"

#include <exception>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "app/domain/banking/core/OVOnlineBankingLoggerConfigurator.h"
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/shell/app/launch/AppDelegateAuthBridge.h"
#include "app/shell/app/launch/InitialViewController.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/launch/ShellUIKitEnvironment.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr const char* kRemoteNotificationLaunchOptionKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";

// The controller the walk along presented controllers ends at: the top-most, but never one
// above an alert.
std::shared_ptr<ui::ViewController> topPresenterBelowAlerts(
    std::shared_ptr<ui::ViewController> start) {
    auto current = std::move(start);
    // The alert test looks at the current controller, so an alert is itself returned and whatever
    // it presents is not reached: root, settings, alert, picker ends at the alert.
    while (current && current->presentedViewController() &&
           !std::dynamic_pointer_cast<ui::AlertController>(current)) {
        current = current->presentedViewController();
    }
    return current;
}

void appDelegateTerminateHandler() {
    std::string info = "unknown exception";
    // Null when terminate was called with no exception in flight, which the last branch reports in
    // its own words.
    if (auto current = std::current_exception()) {
        try {
            // Rethrowing is the way to get at the type of the exception; one not derived from
            // std::exception keeps the "unknown exception" text.
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            info = error.what();
        } catch (...) {
        }
    } else {
        info = "terminate without an exception";
    }
    CommonAppDelegate::uncaughtExceptionHandler(info);
    // A terminate handler must not return to its caller.
    std::abort();
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create() {
    // The constructor is protected, so std::make_shared could not call it.
    return std::shared_ptr<AppDelegate>(new AppDelegate());
}

void AppDelegate::configureLoggers() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The general log, then the online-banking one.
        OVLogService::sharedInstance().configureLoggers(
            {std::make_shared<OVDefaultLoggerConfigurator>(),
             std::make_shared<OVOnlineBankingLoggerConfigurator>()});
    });
}

void AppDelegate::installUncaughtExceptionHandler() {
    // The handler is process-wide and replaces the one set before.
    std::set_terminate(appDelegateTerminateHandler);
}

bool AppDelegate::respondsToCallback(ui::ApplicationDelegateCallback callback) const {
    using Callback = ui::ApplicationDelegateCallback;
    // Link callbacks are decided separately. Any other callback has to be listed below, or it is
    // reported as unhandled even when this class overrides it.
    if (respondsToLinkCallback(callback)) {
        return true;
    }
    switch (callback) {
        case Callback::DidFinishLaunchingWithOptions:
        case Callback::WillResignActive:
        case Callback::DidEnterBackground:
        case Callback::WillEnterForeground:
        case Callback::DidBecomeActive:
        case Callback::WillTerminate:
        case Callback::ProtectedDataWillBecomeUnavailable:
        case Callback::ProtectedDataDidBecomeAvailable:
        case Callback::Window:
        case Callback::PerformFetchWithCompletionHandler:
        case Callback::WillChangeStatusBarOrientation:
        case Callback::DidChangeStatusBarOrientation:
        case Callback::SupportedInterfaceOrientationsForWindow:
        // Remote notifications (AppDelegateNotifications.cpp).
        case Callback::DidReceiveRemoteNotificationFetchCompletionHandler:
        case Callback::DidRegisterForRemoteNotificationsWithDeviceToken:
        case Callback::DidFailToRegisterForRemoteNotificationsWithError:
            return true;
        default:
            return false;
    }
}

void AppDelegate::makeWindow() {
    // The main interface: the window with the root controller and its tab bar controller.
    auto window = ui::create<ui::Window>();
    auto root = MainInterface::instantiateInitialViewController();
    window->setRootViewController(root);
    // Pickers that close on a tap elsewhere take it on the root's view.
    root->view()->setAccessibilityIdentifier("app.root");
    window->makeKeyAndVisible();
    setWindow(window);

    // An environment that is already registered is reused when it is of the shell's type; with
    // none, or one of another type, a new one is registered.
    kitEnvironment_ = std::dynamic_pointer_cast<ShellUIKitEnvironment>(UIKitEnvironment::shared());
    if (!kitEnvironment_) {
        kitEnvironment_ = ShellUIKitEnvironment::registerShared();
    }
    kitEnvironment_->setWindow(window);
    kitEnvironment_->setTabBarController(MainInterface::tabBarControllerOf(root));
}

std::shared_ptr<ui::ViewController> AppDelegate::mainTabBarController() const {
    return window_ ? MainInterface::tabBarControllerOf(window_->rootViewController()) : nullptr;
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                           const fnd::Value& launchOptions) {
    auto& hooks = ShellHooks::shared();
    // The window comes first: the key window's colour below and the whole second half of launching
    // depend on it.
    makeWindow();
    // The profile lock reaches the delegate through its own interface.
    authBridge_ = std::make_shared<AppDelegateAuthBridge>(
        std::static_pointer_cast<AppDelegate>(shared_from_this()));
    AuthApplicationDelegate::setShared(authBridge_);
    // The process services (the badges) reach the session settings the delegate holds.
    AppSessionSettingsSource::setShared(
        std::static_pointer_cast<AppSessionSettingsSource>(shared_from_this()));
    if (hooks.arHost) {
        hooks.arHost->setLaunchOptions(launchOptions);
    }
    // Comes before the first log lines below; if the logs were set up earlier, the once flag turns
    // this call into nothing.
    configureLoggers();
    // Options that are no dictionary are never searched and count as a launch without a
    // notification.
    const fnd::Value* remote = launchOptions.isDictionary()
                                   ? launchOptions.find(kRemoteNotificationLaunchOptionKey)
                                   : nullptr;
    const bool byRemoteNotification = remote != nullptr;
    OV_LOG_INFO("\n\n\n############# START APPLICATION ###############\n");
    OV_LOG_INFO(byRemoteNotification
                    ? "AppDelegate didFinishLaunchingWithOptions by remote notification"
                    : "AppDelegate didFinishLaunchingWithOptions");
    installUncaughtExceptionHandler();
    if (auto key = application.keyWindow()) {
        key->setBackgroundColor(cg::Color::white());
    }
    // A launch straight into the background does not resume the manager here.
    if (application.applicationState() == ui::ApplicationState::Active) {
        BackgroundTaskManager::shared()->resume();
    }
    backTimeInterval_ = -1.0;
    isFirstLoad_ = true;
    // The notification centre's delegate, the permission prompt flag and the permission check
    // of opened profiles.
    registerNotificationServices();
    if (remote) {
        // Copied, because the pointer leads into the caller's options while the second half may
        // run long after this method returned. It must also be stored before the check below,
        // since the second half may run there and consume it.
        remoteNotification_ = *remote;
    }
    if (application.isProtectedDataAvailable()) {
        finishLaunchingApplicationWhenProtectedDataAvailable();
    } else {
        OV_LOG_INFO(
            "Can't finish application launching. Waiting when protected data will available.");
        // Leaves the second half to applicationProtectedDataDidBecomeAvailable.
        needsFinishLaunching_ = true;
    }
    // These two run whether or not the device is locked, after the check above.
    if (hooks.signIn) {
        hooks.signIn->initialize();
    }
    setShortcutItems(application);
    return true;
}

void AppDelegate::setShortcutItems(ui::Application& application) {
    // The quick-action controller replaces these with its dynamic list where it may; the
    // add-transaction item is the same in both.
    ui::ApplicationShortcutItem add = ApplicationShortcutController::addTransactionItem();
    ui::ApplicationShortcutItem backup;
    backup.type = ApplicationShortcutController::kCreateAndShareBackupType;
    backup.localizedTitle = InterfaceLanguage::localizedString("LongPressDeletingApp");
    backup.localizedSubtitle = InterfaceLanguage::localizedString("LongPressSaveData");
    backup.iconType = 6;
    application.setShortcutItems({add, backup});
}

void AppDelegate::applicationProtectedDataDidBecomeAvailable(ui::Application& /*application*/) {
    OV_LOG_INFO("AppDelegate protectedDataDidBecomeAvailable");
    // Every later unlock brings this callback too; only the one that follows a launch on a locked
    // device goes on.
    if (!needsFinishLaunching_) {
        return;
    }
    needsFinishLaunching_ = false;
    // The defaults are told first, because the second half starts by reading the stored theme from
    // them.
    OVUserDefaults::standardUserDefaults().protectedDataDidBecomeAvailable();
    finishLaunchingApplicationWhenProtectedDataAvailable();
}

void AppDelegate::applicationProtectedDataWillBecomeUnavailable(ui::Application& /*application*/) {
    OV_LOG_INFO("AppDelegate protectedDataWillBecomeUnavailable");
}

void AppDelegate::finishLaunchingApplicationWhenProtectedDataAvailable() {
    // The method is public and has two callers here. The count goes up before any work, so a
    // nested call returns as well.
    if (finishLaunchingCount_ > 0) {
        return;
    }
    ++finishLaunchingCount_;
    auto& hooks = ShellHooks::shared();
    auto& defaults = OVUserDefaults::standardUserDefaults();
    if (hooks.deviceIdentity) {
        OV_LOG_INFO(hooks.deviceIdentity->deviceId());
    }
    if (auto diagnostics = DiagnosticsHook::shared()) {
        OV_LOG_INFO(diagnostics->diagnosticString());
    }
    OV_LOG_INFO("Finish launching after protected data did available");

    auto& themes = ThemeManager::defaultManager();
    // The stored theme is applied before the shared appearance and the tint are set, so that they
    // are not set for the old theme first. Nothing is switched when no theme is stored or it is
    // already the current one.
    if (auto stored = defaults.stringForKey(ThemeManager::kCurrentThemeKey);
        stored && *stored != themes.currentTheme()) {
        themes.switchToTheme(*stored);
    }
    AppearanceView::applyApperance();
    WhiteAppearanceView::applyApperance();
    if (auto tint = UIColorOrvane::tintColor()) {
        window_->setTintColor(*tint);
    }
    ActivityManager::sharedInstance().setWaitViewFrameForInterfaceOrientation(
        static_cast<int64_t>(ui::Application::sharedApplication()->statusBarOrientation()));

    // The cover starts fully transparent and without an image; it gets the image and is shown near
    // the end of this method.
    backImageView_ = ui::create<ui::ImageView>(window_->bounds());
    backImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    backImageView_->setAlpha(0);
    backImageView_->setAccessibilityIdentifier("app.cover");

    initialSubscriptionsAndSync();
    if (hooks.analytics) {
        hooks.analytics->startAnalyticSystems();
    }
    if (hooks.cloudSync) {
        hooks.cloudSync->interceptDidFinishLaunching();
        hooks.cloudSync->startCloudKitSync();
    }
    userActionHandler_ = std::make_shared<OVUserActionsHandler>();
    if (kitEnvironment_) {
        kitEnvironment_->setUserActionHandler(userActionHandler_);
    }
    makePromotionManager();
    // A view added last lies above its siblings, so the cover goes over what the root's view holds
    // by now.
    window_->rootViewController()->view()->addSubview(backImageView_);

    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // Queued so that the rest of this method runs first. initialApplication hides the cover when
    // the profile has no password; called directly, it would do so before showBackImage(true)
    // below, and the cover would be shown after it was meant to go. The weak pointer keeps the
    // block from extending the delegate's life.
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->initialApplication();
            self->initWidgetEventHandler();
        }
    });
    if (remoteNotification_) {
        auto notification = std::move(*remoteNotification_);
        // Moving the value out leaves the optional engaged, so it is reset explicitly to mark the
        // notification as handled.
        remoteNotification_.reset();
        if (hooks.cloudSync) {
            hooks.cloudSync->handleRemoteNotification(notification);
        }
    }
    makeApplicationShortcutController();
    changeLanguage();
    if (hooks.watch) {
        hooks.watch->start();
    }
    if (hooks.searchIndex) {
        hooks.searchIndex->start();
    }
    backImage_ = UIImageOrvane::viewControllerBackgroundImage();
    backImageView_->setImage(backImage_);
    showBackImage(true);
    // Theme changes reach themeManagerDidChangeTheme from here on; the initial tint and appearance
    // were set directly above.
    themes.setUiDelegate(std::static_pointer_cast<AppDelegate>(shared_from_this()));
    observeNavigationNotifications();
    OV_LOG_INFO("Finish launching end");
}

void AppDelegate::initialApplication() {
    CommonAppDelegate::initialApplication();
    // The cover stays for a profile with a password; without one there is nothing to hide behind
    // it.
    if (!lastAccountHasPassword()) {
        hideBackImage(false);
    }
    if (auto banking = ShellHooks::shared().onlineBanking) {
        banking->makeConnectionsCoordinator(window_);
    }
}

bool AppDelegate::loadPinOrInterface() {
    // When the common step reports false, the analytics sources are not added and the caller gets
    // the same false.
    if (!CommonAppDelegate::loadPinOrInterface()) {
        return false;
    }
    if (auto analytics = ShellHooks::shared().analytics) {
        analytics->addProfileDataSources(databaseProviderObserver_);
    }
    return true;
}

void AppDelegate::themeManagerDidChangeTheme(ThemeManager& /*manager*/) {
    // A theme can change while there is no window; the shared appearance is then still refreshed
    // and the window's parts are skipped.
    if (window_) {
        if (auto tint = UIColorOrvane::tintColor()) {
            window_->setTintColor(*tint);
        }
    }
    AppearanceView::applyApperance();
    if (window_ && window_->rootViewController()) {
        window_->rootViewController()->setNeedsStatusBarAppearanceUpdate();
    }
}

// ---- Services for code without a screen.

void AppDelegate::presentAlertModel(const std::shared_ptr<OVAlertModel>& model) {
    // The whole call is repeated on the main queue, since everything below touches the interface.
    // The block holds the model strongly but the delegate weakly, so the alert is dropped if the
    // delegate is gone by then.
    if (!fnd::isMainThread()) {
        std::weak_ptr<AppDelegate> weakSelf =
            std::static_pointer_cast<AppDelegate>(shared_from_this());
        fnd::DispatchQueue::main().async([weakSelf, model] {
            if (auto self = weakSelf.lock()) {
                self->presentAlertModel(model);
            }
        });
        return;
    }
    if (!model) {
        return;
    }
    // The wait view is taken down before a presenter is looked for, so it goes away even when the
    // alert cannot be shown.
    ActivityManager::sharedInstance().hideWaitView();
    OV_LOG_INFO("AppDelegate: Present alert model");
    auto presenter = topPresenterBelowAlerts(window_ ? window_->rootViewController() : nullptr);
    // Without a window or a root controller the alert is only logged, with "(null)" standing for a
    // title or message the model lacks.
    if (!presenter) {
        OV_LOG_WARN(
            "AppDelegate: Does not show alert (title = " + model->title().value_or("(null)") +
            ", message = " + model->message().value_or("(null)") +
            ") because controller not found");
        return;
    }
    UIViewControllerOVAlertModel::presentAlert(*presenter, model);
}

std::shared_ptr<ui::AuthenticationContext> AppDelegate::laContext() const {
    return std::make_shared<ui::AuthenticationContext>();
}

std::shared_ptr<ui::ViewController> AppDelegate::rootViewController() const {
    if (ui::Environment::current().isPad()) {
        auto tabs = mainTabbarController();
        // On a tablet the password container's carrier is returned while the tabs present
        // something and that carrier exists; otherwise it is the tab bar controller, which may be
        // null.
        if (tabs && tabs->presentedViewController() && backBackgroundViewController_) {
            return backBackgroundViewController_;
        }
        return tabs;
    }
    auto root = window_ ? window_->rootViewController() : nullptr;
    // Goes up a single level, unlike topPresenterBelowAlerts: with root presenting A and A
    // presenting B, the result is A.
    if (root && root->presentedViewController()) {
        return root->presentedViewController();
    }
    return root;
}

}  // namespace orv
