// The application delegate's life cycle: the platform's call-backs, the privacy cover, the return
// rule and the presentation of the password screen (on a phone over the top-most controller, on
// a tablet in a box on a transparent container), rotations and background fetches.

#include <cstdio>
#include <string>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/shell/app/lock/ClosingLockScreen.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/core/services/LocalNotificationRecalculating.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {
// Helpers of this file only, named apart: unity builds join it with its neighbours.
namespace lifecycle {
namespace {

bool isPad() {
    return ui::Environment::current().isPad();
}

std::string flag(bool value) {
    return std::to_string(static_cast<int>(value));
}

// "Portrait" for both portrait orientations, "Landscape" otherwise.
const char* orientationName(cg::InterfaceOrientation orientation) {
    return orientation == cg::InterfaceOrientation::Portrait ||
                   orientation == cg::InterfaceOrientation::PortraitUpsideDown
               ? "Portrait"
               : "Landscape";
}

// The open profile's database, or null.
std::shared_ptr<BaseProvider> openProfile() {
    // Null covers two cases: there is no shared account provider, or it has no profile open.
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? accounts->dataProvider() : nullptr;
}

// The reminder logic of the open profile, when one is open and it has one.
std::shared_ptr<LocalNotificationRecalculating> openProfileReminders() {
    auto provider = openProfile();
    // The cast also turns a missing logic, or one of another type, into null, so callers have a
    // single pointer to test.
    return provider ? std::dynamic_pointer_cast<LocalNotificationRecalculating>(
                          provider->getLogicForType("LocalNotification"))
                    : nullptr;
}

// The "(null)" result is meant for log text; it is not a key to look an account up by.
std::string lastAccountKey() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto last = accounts ? accounts->lastAccount() : nullptr;
    return last ? last->primaryKey() : "(null)";
}

}  // namespace
}  // namespace lifecycle

// ---- The platform's call-backs.

void AppDelegate::applicationWillResignActive(ui::Application& /*application*/) {
    OV_LOG_INFO("AppDelegate willResignActive");
    // A password screen that is already closing counts as not shown here, so the app still gets
    // its time stamp and its cover.
    const bool shown = isShownAuthView();
    // -1.0 means that there is no absence to measure. applicationDidBecomeActive tests for exactly
    // this value and then leaves the return rule alone.
    backTimeInterval_ = shown ? -1.0 : fnd::Date::now().timeIntervalSince1970();
    if (lastAccountHasPassword() && !shown && !blockShowAuth_ && !blockShowAuthAuto_) {
        showBackImage(true);
    }
    // Only the cover and the time are synchronous: the rest runs later on queues.
    fnd::DispatchQueue::main().async([] {
        // The profile is looked up when the block runs, not when it is queued, so a profile closed
        // in between is simply not found.
        if (auto reminders = lifecycle::openProfileReminders()) {
            reminders->saveTodayWidgetData();
        }
    });
    if (auto widgets = ShellHooks::shared().goalWidgets) {
        // The block holds its own shared pointer, so the object outlives the wait on the queue
        // even if the hook is replaced meanwhile.
        fnd::DispatchQueue::global().async([widgets] { widgets->updateWidgetsAnalytics(); });
    }
}

// Covers the screen where resigning did not, then runs two jobs under a background task so that
// the system grants time for them. The task ends when both jobs are done or when the time expires,
// whichever comes first.
void AppDelegate::applicationDidEnterBackground(ui::Application& application) {
    OV_LOG_INFO("AppDelegate didEnterBackground");
    BackgroundTaskManager::shared()->resume();
    // Lets applicationDidBecomeActive tell a real stay in the background from a mere loss of
    // focus, for which the password is not asked.
    calledDidEnterBackground_ = true;
    blockShowAuthAuto_ = false;
    // Resigning left the cover off for a blocking flow; the background always gets it.
    if (blockShowAuth_ && lastAccountHasPassword() && !isShownAuthView()) {
        showBackImage(true);
    }
    clearLocalNotification();

    // Each entry ends its own task once, by expiry or when its work is done: a quick second
    // entry must neither end the first one's task nor leave it running.
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    auto app = application.self<ui::Application>();
    // The identifier lives on the heap because endTask is built before beginBackgroundTask returns
    // it. The closures share this one value, so each sees the identifier assigned below and its
    // later reset.
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::kBackgroundTaskInvalid);
    auto endTask = [weakSelf, app, task] {
        // Whichever of expiry and group completion comes second finds the identifier invalid and
        // stops here.
        if (*task == ui::kBackgroundTaskInvalid) {
            return;
        }
        app->endBackgroundTask(*task);
        // bgTask_ holds the newest entry's task. If a first entry got 5 and a second 6, ending 5
        // must leave bgTask_ at 6; only the owner of the current value clears it.
        if (auto self = weakSelf.lock(); self && self->bgTask_ == *task) {
            self->bgTask_ = ui::kBackgroundTaskInvalid;
        }
        *task = ui::kBackgroundTaskInvalid;
    };
    *task = application.beginBackgroundTask("AppDelegate didEnterBackground", [endTask] {
        OV_LOG_INFO("BackgroundTask: Time expired");
        endTask();
    });
    bgTask_ = *task;

    // The group joins a job on the main queue with one on a global queue. They may finish in
    // either order, and the notify block runs after both.
    auto group = fnd::DispatchGroup::make();
    group->async(fnd::DispatchQueue::main(), [] {
        OV_LOG_INFO("BackgroundTask: Schedule notifications start");
        if (auto reminders = lifecycle::openProfileReminders()) {
            reminders->sceduledNotificationsIfNeed();
        }
        OV_LOG_INFO("BackgroundTask: Schedule notifications end");
    });
    auto analytics = ShellHooks::shared().analytics;
    group->async(fnd::DispatchQueue::global(), [analytics] {
        OV_LOG_INFO("BackgroundTask: Submit events start");
        // The test sits inside the job, so the group has the same two members with or without an
        // analytics hook.
        if (analytics) {
            analytics->submitEvents();
        }
        OV_LOG_INFO("BackgroundTask: Submit events end");
    });
    group->notify(fnd::DispatchQueue::main(), [endTask] {
        OV_LOG_INFO("BackgroundTask: Dispatch group notify");
        endTask();
    });
    fnd::NotificationCenter::defaultCenter().post(kDidEnterBackgroundNotification);
}

// Applies the return rule on the way back from the background, then brings dates, profile data and
// the log-in screen up to date.
void AppDelegate::applicationWillEnterForeground(ui::Application& /*application*/) {
    OV_LOG_INFO("AppDelegate willEnterForeground");
    BackgroundTaskManager::shared()->resume();
    // With a password set, the check leaves backTimeInterval_ at -1.0, which tells the following
    // applicationDidBecomeActive that the decision has been made.
    checkNeedShowAuthView();
    // Screens check the current date again.
    fnd::NotificationCenter::defaultCenter().post(kCheckDateNotification,
                                                  fnd::Number::numberWithBool(true));
    // A closed profile stays null through the cast, so this one test covers both no profile and a
    // provider of another type.
    if (auto provider = std::dynamic_pointer_cast<DatabaseProvider>(lifecycle::openProfile())) {
        provider->updateDataAfterBackground();
    }
    // The log-in screen may offer the biometric unlock again.
    if (authNavigationController_) {
        // The check above may have just put this screen up, so a new screen gets the call as well
        // as one that was already there. Another controller on top of the stack is left alone.
        if (auto screen = std::dynamic_pointer_cast<AuthViewController>(
                authNavigationController_->topViewController())) {
            screen->didBecomeActive();
        }
    }
}

// Follows both a launch and a return, so it first works out which case it is in, and then does the
// work common to all of them.
void AppDelegate::applicationDidBecomeActive(ui::Application& application) {
    OV_LOG_INFO("AppDelegate didBecomeActive");
    BackgroundTaskManager::shared()->resume();
    AppWideSettings::updateOuterSettings();
    // The first activation skips the return rule altogether and goes straight to the pending local
    // notification.
    if (isFirstLoad_) {
        isFirstLoad_ = false;
        checkLocalNotification();
    } else if (backTimeInterval_ == -1.0) {
        // The foreground call-back decided already, or the password screen was up.
        calledDidEnterBackground_ = false;
    } else {
        // Only resigned (a system alert, the notification centre): never the password screen,
        // however long; the cover goes.
        if (!calledDidEnterBackground_) {
            // This flag makes checkNeedShowAuthView take its hiding branch whatever the elapsed
            // time. It is raised only around that call and lowered right after, since left on it
            // would also stop later password screens.
            blockShowAuthAuto_ = true;
        }
        calledDidEnterBackground_ = false;
        checkNeedShowAuthView();
        blockShowAuthAuto_ = false;
    }
    fnd::DispatchQueue::main().async([] {
        auto widgets = ProfileDatabaseHooks::current().widgets;
        // Profile and widget hook are both read on the later main-queue turn, and both are needed;
        // otherwise the changes are not applied now.
        if (lifecycle::openProfile() && widgets) {
            widgets->performChangesFromTodayWidget();
        }
    });
    if (lifecycle::isPad()) {
        ActivityManager::sharedInstance().setWaitViewFrameForInterfaceOrientation(
            static_cast<int64_t>(application.statusBarOrientation()));
    }
    fnd::NotificationCenter::defaultCenter().post(kDidBecomeActiveNotification);
    // The loop walks a separate list that holds its screens by shared pointer, so a screen may
    // replace the delegate's controllers during its call without disturbing the loop.
    for (const auto& screen : activeScreens()) {
        if (screen) {
            screen->applicationDidBecomeActive();
        }
    }
}

std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> AppDelegate::activeScreens()
    const {
    std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> screens;
    // Controllers that are null or do not implement the interface fail the cast and are left out,
    // so the list has between zero and two entries, the "more" screen first.
    for (const auto& controller : {moreViewController_, mainBalanceController_}) {
        if (auto screen =
                std::dynamic_pointer_cast<ApplicationDidBecomeActiveObserving>(controller)) {
            screens.push_back(std::move(screen));
        }
    }
    return screens;
}

void AppDelegate::applicationWillTerminate(ui::Application& /*application*/) {
    OV_LOG_INFO("AppDelegate willTerminate");
    // An import still running on its worker would go on using what the exit destroys: it is
    // stopped (after the line it is writing, with its account brought up to date) and waited for.
    if (!RunningImports::cancelAllAndWait(kImportsStopSeconds)) {
        OV_LOG_ERROR("AppDelegate: An import did not stop within " +
                     std::to_string(static_cast<int>(kImportsStopSeconds)) + " seconds");
    }
}

void AppDelegate::applicationWillChangeStatusBarOrientation(ui::Application& /*application*/,
                                                            cg::InterfaceOrientation orientation,
                                                            double /*duration*/) {
    OV_LOG_INFO(std::string("AppDelegate willChangeStatusBarOrientation to ") +
                lifecycle::orientationName(orientation));
}

// Adjusts what does not follow the rotation by itself: the cover's frame, the wait view and the
// colour behind the password box.
void AppDelegate::applicationDidChangeStatusBarOrientation(
    ui::Application& application, cg::InterfaceOrientation oldOrientation) {
    OV_LOG_INFO(std::string("AppDelegate didChangeStatusBarOrientation from ") +
                lifecycle::orientationName(oldOrientation));
    if (backImageView_ && window_) {
        backImageView_->setFrame(window_->bounds());
    }
    const auto current = application.statusBarOrientation();
    ActivityManager::sharedInstance().setWaitViewFrameForInterfaceOrientation(
        static_cast<int64_t>(current));
    // Only the tablet form sets this container, so on a phone the step is skipped. The colour is
    // chosen by orientation, and clear is used when there is none.
    if (backAuthViewController_) {
        backAuthViewController_->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColorForInterfaceOrientation(current).value_or(
                cg::Color::clear()));
    }
}

uint64_t AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    ui::Application& /*application*/, const std::shared_ptr<ui::Window>& /*window*/) {
    // The test reads as (ar && active) ? all : portrait. Without an AR host, or while its Unity
    // window is not active, the app stays in portrait.
    auto ar = ShellHooks::shared().arHost;
    return ar && ar->isUnityWindowActive() ? ui::kInterfaceOrientationMaskAll
                                           : ui::kInterfaceOrientationMaskPortrait;
}

void AppDelegate::applicationPerformFetchWithCompletionHandler(
    ui::Application& application, ui::BackgroundFetchCompletion completion) {
    OV_LOG_INFO("AppDelegate performFetchWithCompletionHandler");
    // Protected files cannot be read while the device is locked. The completion is still called
    // before leaving, because the system waits for an answer to each fetch.
    if (!application.isProtectedDataAvailable()) {
        completion(ui::BackgroundFetchResult::NoData);
        return;
    }
    auto operation = std::make_shared<OVUpdateApplicationShortcutsGlobalOperation>(
        ShellHooks::shared().applicationShortcutController);
    // The operation stores its handler, so a shared pointer captured in it would form a cycle and
    // the operation would never be freed.
    std::weak_ptr<OVUpdateApplicationShortcutsGlobalOperation> weakOperation = operation;
    operation->setCompletionHandler([weakOperation, completion](bool updated) {
        // A rebuild cancelled while it ran was replaced: the fetch stays with the replacement.
        auto running = weakOperation.lock();
        // If the operation has already been destroyed, the lock gives null and the result is still
        // reported; only a living, cancelled operation keeps silent.
        if (running && running->isCancelled()) {
            return;
        }
        completion(updated ? ui::BackgroundFetchResult::NewData
                           : ui::BackgroundFetchResult::NoData);
    });
    OVGlobalExecutionManager::sharedInstance()->addOperation(std::move(operation));
}

// ---- The return rule.

void AppDelegate::checkNeedShowAuthView() {
    // Decides what a returning user sees. Without a password there is nothing to unlock, so the
    // pending notification and the promotions are handled at once.
    if (!lastAccountHasPassword()) {
        OV_LOG_INFO("AppDelegate not show auth because last account = " +
                    lifecycle::lastAccountKey() + " not has password");
        checkLocalNotification();
        if (auto prompts = ShellHooks::shared().prompts) {
            prompts->showPromotionsIfNeeded();
        }
        return;
    }
    // The test for a positive start matters because -1.0 would otherwise enter the sum as a time.
    // Leaving at 1000 and returning at 1010 gives 10, which is recent if kLockDelay is above 10;
    // with -1.0 recent is false whatever the clock says.
    const double elapsed = fnd::Date::now().timeIntervalSince1970() - backTimeInterval_;
    const bool recent = backTimeInterval_ > 0 && elapsed < kLockDelay;
    if (recent || blockShowAuth_ || blockShowAuthAuto_) {
        // A present-day time in seconds with six decimals takes 17 characters, so 32 leave room;
        // snprintf cuts off anything longer.
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%f", elapsed);
        OV_LOG_INFO(std::string("AppDelegate not show auth because backgroundTime = ") + seconds +
                    ", block show auth view = " + lifecycle::flag(blockShowAuth_) +
                    ", block show auth auto view = " + lifecycle::flag(blockShowAuthAuto_));
        // The cover can be the image view or, on a tablet, the carrier on the window, so both are
        // taken away.
        hideBackImage(true);
        removeBackBackgroundView();
    } else {
        // The cover is left up here; it goes only once the password screen has been presented.
        showAuthView();
    }
    // The time stamp is used up, so one absence is judged once.
    backTimeInterval_ = -1.0;
}

// ---- The password screen.

bool AppDelegate::authIsClosing() const {
    if (!authNavigationController_) {
        return false;
    }
    // Only the top controller is asked. One that does not implement ClosingLockScreen counts as
    // not closing.
    auto screen = std::dynamic_pointer_cast<ClosingLockScreen>(
        authNavigationController_->topViewController());
    return screen && screen->closing();
}

// The navigation controller is kept until authNavigationControllerDidClose, so its presence alone
// does not mean a lock is up: one on its way out counts as not shown, and a new one may replace
// it.
bool AppDelegate::isShownAuthView() const {
    return authNavigationController_ && !authIsClosing();
}

void AppDelegate::showAuthView() {
    OV_LOG_INFO(
        "AppDelegate: Show auth view (self.blockShowAuth = " + lifecycle::flag(blockShowAuth_) +
        ", self.blockShowAuthAuto = " + lifecycle::flag(blockShowAuthAuto_) + ")");
    // The block flags are tested here as well as in checkNeedShowAuthView, because the retry after
    // an alert calls this method directly.
    if (isShownAuthView() || blockShowAuth_ || blockShowAuthAuto_ || !window_) {
        return;
    }
    // A new controller is made for each attempt. It becomes authNavigationController_ only when it
    // is about to be presented, so an attempt given up earlier leaves no trace in the state.
    auto navigation = MainInterface::instantiateAuthNavigationController();
    if (!navigation) {
        OV_LOG_WARN("AppDelegate: No password screen is registered as \"" +
                    std::string(MainInterface::kAuthControllerID) + "\"");
        return;
    }
    // The session is handed over before the screen is presented, and is null when there is no
    // cloud sync.
    if (auto screen =
            std::dynamic_pointer_cast<AuthViewController>(navigation->topViewController())) {
        auto cloud = ShellHooks::shared().cloudSync;
        screen->setOvcAuth(cloud ? cloud->authSession() : nullptr);
    }
    // Keeps the user from swiping the password screen away.
    navigation->setModalInPresentation(true);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    if (lifecycle::isPad()) {
        showAuthViewInContainer(navigation);
    } else {
        showAuthViewOverTopController(navigation);
    }
}

// The tablet form: a transparent full-screen container with a shadow and a box in which the
// password screen sits. The box's controller is the container's child, so that the screen gets
// its appearance call-backs and its own dismissal takes the container away.
void AppDelegate::showAuthViewInContainer(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    auto presenter = window_->rootViewController();
    if (!presenter) {
        return;
    }
    // A controller can present only one other at a time. When the root is already presenting and
    // the cover's carrier is up, the carrier's controller presents instead.
    if (presenter->presentedViewController() && backBackgroundViewController_) {
        presenter = backBackgroundViewController_;
    }
    auto container = ui::create<ui::ViewController>();
    auto containerView = container->view();
    containerView->setBackgroundColor(cg::Color::clear());
    container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    shadowView_ = ui::create<ui::View>(containerView->bounds());
    // Flexible size and margins together let the shadow follow the container when it rotates.
    shadowView_->setAutoresizingMask(
        ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight |
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    shadowView_->setBackgroundColor(cg::Color(0, 0, 0, 0.2));
    shadowView_->setAlpha(0);
    shadowView_->setAccessibilityIdentifier("app.authShadow");
    containerView->addSubview(shadowView_);

    // Set before presenting, so that isShownAuthView already answers true during the animation and
    // a second request stops there.
    authNavigationController_ = navigation;
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    std::weak_ptr<ui::ViewController> weakContainer = container;
    presenter->presentViewController(container, true, [weakSelf, weakContainer] {
        auto self = weakSelf.lock();
        auto shown = weakContainer.lock();
        if (!self || !shown) {
            return;
        }
        // The container is clear only while it comes up; from here on it takes the normal screen
        // background, or stays clear if there is no such colour.
        shown->view()->setBackgroundColor(
            UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::clear()));
        // The animation blocks hold these copies, so the views live until it ends even if the
        // members are reset meanwhile.
        auto shadow = self->shadowView_;
        auto cover = self->backImageView_;
        ui::View::animateWithDuration(
            0.25, [shadow] { shadow->setAlpha(1); },
            [cover](bool /*finished*/) {
                // The cover goes only after the shadow has faded in.
                if (cover) {
                    cover->setAlpha(0);
                }
            });
    });

    // Half of the space left over goes on each side: a container 1000 wide with a box 400 wide
    // would put the box at x = 300.
    const fnd::Rect bounds = containerView->bounds();
    auto box = ui::create<AppearanceView>(fnd::Rect((bounds.width() - kAuthBoxWidth) / 2,
                                                    (bounds.height() - kAuthBoxHeight) / 2,
                                                    kAuthBoxWidth, kAuthBoxHeight));
    box->setBackgroundColor(UIColorOrvane::popoverColor());
    box->layer()->setCornerRadius(4);
    // With only the margins flexible, the box keeps its size and stays centred on rotation.
    box->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    // Without clipping, the navigation view would draw over the rounded corners.
    box->setClipsToBounds(true);
    box->setAccessibilityIdentifier("app.authBox");
    // Containment has a fixed order: add the child, place its view, then report the move with
    // didMoveToParentViewController.
    container->addChildViewController(navigation);
    navigation->view()->setFrame(box->bounds());
    box->addSubview(navigation->view());
    containerView->addSubview(box);
    navigation->didMoveToParentViewController(container.get());
    // The container's view has a superview only if the presentation has already inserted it, hence
    // the test.
    if (auto superview = containerView->superview()) {
        superview->setBackgroundColor(cg::Color::clear());
    }
    // Kept so that a rotation can recolour the container; authNavigationControllerDidClose lets it
    // go.
    backAuthViewController_ = container;
}

// The phone form: over the top-most presented controller, unless an alert is up; then once
// that alert has closed.
void AppDelegate::showAuthViewOverTopController(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    auto top = window_->rootViewController();
    // Follows the chain of presented controllers to its end: if the root presents A and A presents
    // B, top ends as B. An alert met on the way stops the search.
    for (auto presented = top ? top->presentedViewController() : nullptr; presented;
         presented = presented->presentedViewController()) {
        if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(presented)) {
            OV_LOG_INFO("AppDelegate: Not show auth view because display alert");
            // The alert keeps this handler, so it holds the delegate weakly and does nothing once
            // the delegate is gone.
            std::weak_ptr<AppDelegate> weakSelf =
                std::static_pointer_cast<AppDelegate>(shared_from_this());
            UIAlertControllerHandlerCloseAction::setCloseHandler(*alert, [weakSelf] {
                auto self = weakSelf.lock();
                if (!self) {
                    return;
                }
                OV_LOG_INFO("AppDelegate show auth view after alert close");
                // Cleared because showAuthView returns early while a password screen counts as
                // shown.
                self->authNavigationController_.reset();
                // The alert still counts as presented while it disappears: ask on the next turn.
                fnd::DispatchQueue::main().async([weakSelf] {
                    // The retry starts from the beginning: flags and window are tested again, a
                    // new navigation controller is made, and another alert in the chain would
                    // postpone it once more.
                    if (auto again = weakSelf.lock()) {
                        again->showAuthView();
                    }
                });
            });
            // Nothing has been presented, so the cover, if it is up, stays over the content until
            // the retry.
            return;
        }
        top = presented;
    }
    if (!top) {
        return;
    }
    authNavigationController_ = navigation;
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    top->presentViewController(navigation, true, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Hidden in the completion, when the password screen is already in place, so the content
        // does not show through during the animation.
        if (self->backImageView_) {
            self->backImageView_->setAlpha(0);
        }
        fnd::NotificationCenter::defaultCenter().post(kShowAuthViewNotification);
    });
}

// Drops all references to the closed screen together, so that isShownAuthView turns false and the
// next request builds everything anew.
void AppDelegate::authNavigationControllerDidClose() {
    authNavigationController_.reset();
    backAuthViewController_.reset();
    shadowView_.reset();
    removeBackBackgroundView();
}

void AppDelegate::removeBackBackgroundView() {
    if (!backBackgroundViewController_) {
        return;
    }
    // Asking for view() would create a view that was never loaded, only to remove it.
    if (backBackgroundViewController_->isViewLoaded()) {
        backBackgroundViewController_->view()->removeFromSuperview();
    }
    backBackgroundViewController_.reset();
}

// ---- The cover.

void AppDelegate::showBackImage(bool reload) {
    if (!backImageView_) {
        return;
    }
    // Hidden first, so that a change of picture is not seen; showBackImageWithoutScreen makes the
    // cover visible again once it is placed.
    backImageView_->setAlpha(0);
    if (reload) {
        loadBackImage();
    }
    // With reload false the cover keeps its current picture, and a null picture is replaced by the
    // standard background in the call.
    showBackImageWithoutScreen(backImageView_->image());
}

void AppDelegate::loadBackImage() {
    if (!backImageView_) {
        return;
    }
    if (lifecycle::isPad()) {
        backImage_ = UIImageOrvane::viewControllerBackgroundImage();
        backImageView_->setImage(backImage_);
        return;
    }
    backImageView_->setImage(UIImageOrvane::viewControllerBackgroundImage());
}

// Places the cover where nothing shown hides it, which depends on the device and on what the root
// presents. Without a window or a root controller it stays as it was, apart from the picture.
void AppDelegate::showBackImageWithoutScreen(std::shared_ptr<const cg::Image> image) {
    if (!backImageView_ || !window_) {
        return;
    }
    backImageView_->setImage(image ? std::move(image)
                                   : UIImageOrvane::viewControllerBackgroundImage());
    auto root = window_->rootViewController();
    if (!root) {
        return;
    }
    auto presented = root->presentedViewController();
    if (lifecycle::isPad()) {
        if (presented) {
            // A presented controller covers the root's view: a carrier above everything takes
            // the cover's picture. One carrier at a time.
            removeBackBackgroundView();
            // The controller is kept as well as its view, because showAuthViewInContainer may
            // present from it.
            backBackgroundViewController_ = ui::create<ui::ViewController>();
            auto carrier = backBackgroundViewController_->view();
            carrier->setFrame(window_->bounds());
            // Uses the picture set on backImageView_ above, so that assignment has to come first.
            carrier->setBackgroundColor(cg::Color::patternImage(backImageView_->image()));
            carrier->setAccessibilityIdentifier("app.coverCarrier");
            window_->addSubview(carrier);
        } else if (auto host = backImageView_->superview()) {
            // With nothing presented, the cover stays in its current parent and is only raised
            // above its siblings.
            host->bringSubviewToFront(backImageView_.get());
        }
        backImageView_->setAlpha(1);
        return;
    }
    backImageView_->removeFromSuperview();
    // An alert's view is too small to carry the cover, and a closing password screen would take
    // the cover away with it; in both cases the root's view is used.
    const bool overRoot =
        !presented || std::dynamic_pointer_cast<ui::AlertController>(presented) || authIsClosing();
    auto host = overRoot ? root->view() : presented->view();
    host->addSubview(backImageView_);
    // The new parent has its own coordinates, so the frame is set again after each move.
    backImageView_->setFrame(host->bounds());
    host->bringSubviewToFront(backImageView_.get());
    backImageView_->setAlpha(1);
}

// Only the opacity changes: the view stays in its parent, ready for the next showBackImage. The
// tablet's carrier is not touched here; removeBackBackgroundView takes that away.
void AppDelegate::hideBackImage(bool animated) {
    if (!backImageView_) {
        return;
    }
    if (!animated) {
        backImageView_->setAlpha(0);
        return;
    }
    auto cover = backImageView_;
    ui::View::animateWithDuration(0.25, [cover] { cover->setAlpha(0); });
}

}  // namespace orv
