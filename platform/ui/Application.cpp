/*
 * Holds the application's windows, life-cycle state, status bar, opened URLs and day watch, and
 * tells the delegate and the notification center about changes. In a life-cycle change the new
 * state is stored first, then the delegate is called if it takes that call-back, then the
 * notification goes out, so both find the new state. A window stays listed while something besides
 * the list holds it or while it is key. Loops that call into windows and controllers run over a
 * copy of the list, because those calls may change it.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/PresentationEngine.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// The program closes a window by letting go of it: a window that nothing but the application's
// list holds any longer, and that is not the key window (which the application keeps, as the
// platform does), is closed. Closed windows leave the list whenever a window is shown, becomes
// key or is removed, so the list holds the open windows and no closed one for long.
void forgetClosedWindows(std::vector<std::shared_ptr<Window>>& windows,
                         const std::shared_ptr<Window>& key) {
    std::vector<std::shared_ptr<Window>> closed;
    auto kept = windows.begin();
    for (auto& window : windows) {
        // A count of 1 is the list's own reference. A window that the program still holds in one
        // variable counts 2 and stays.
        if (window != key && window.use_count() == 1) {
            closed.push_back(std::move(window));
        } else {
            // Until the first closed window, the read and write positions are the same slot and
            // nothing moves. With A, B, C and B closed, C moves to the second slot.
            if (&*kept != &window) {
                *kept = std::move(window);
            }
            ++kept;
        }
    }
    // The slots cut off here were all moved from and are empty, so no window is destroyed by this
    // erase.
    windows.erase(kept, windows.end());
    // The closed windows go only now, with the list whole again: what their tear-down calls
    // finds the application's list as it stays.
}

}  // namespace

std::shared_ptr<Application> Application::sharedApplication() {
    static std::shared_ptr<Application> application = create<Application>();
    return application;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    forgetClosedWindows(windows_, keyWindow());
    // A window shown again keeps its place and is not listed twice.
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
        windows_.push_back(window);
    }
}

void Application::removeWindow(const std::shared_ptr<Window>& window) {
    assertMainThread();
    // Key status goes first, so the window is still listed while it is told that it resigned.
    if (keyWindow().get() == window.get()) {
        setKeyWindow(nullptr);
    }
    std::erase(windows_, window);
    forgetClosedWindows(windows_, keyWindow());
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    // This reference keeps the former key window alive until it has been told, even if nothing
    // else holds it.
    auto old = keyWindow();
    if (old == window) {
        return;
    }
    if (window) {
        addWindow(window);
    }
    // Stored before the two calls, so both windows already find the new key window. The old one
    // resigns before the new one takes over.
    keyWindow_ = window;
    if (old) {
        old->resignKeyWindow();
    }
    if (window) {
        window->becomeKeyWindow();
    }
    // The former key window, when the program has closed it, goes with its key status.
    old.reset();
    // While old held the former key window, its count was at least 2 and the sweep would have kept
    // it.
    forgetClosedWindows(windows_, keyWindow());
}

fnd::Rect Application::keyWindowBounds() const {
    if (auto window = keyWindow()) {
        return window->bounds();
    }
    // With no key window, the screen stands in for it.
    return Environment::current().screenBounds();
}

double Application::keyWindowBottomSafeAreaInset() const {
    auto window = keyWindow();
    return window ? window->safeAreaInsets().bottom : 0;
}

void Application::post(const char* name, fnd::Value userInfo) {
    fnd::NotificationCenter::defaultCenter().post(name, self<Application>(), std::move(userInfo));
}

namespace {

// The delegate when it implements `callback`; held for the call, so a delegate replaced
// during its own call-back lives until it returns.
std::shared_ptr<ApplicationDelegate> applicationDelegateFor(
    const std::shared_ptr<ApplicationDelegate>& delegate, ApplicationDelegateCallback callback) {
    // Null covers both a missing delegate and one that does not take the call-back, so callers
    // test only the pointer.
    return delegate && delegate->respondsToCallback(callback) ? delegate : nullptr;
}

}  // namespace

void Application::setApplicationState(ApplicationState state) {
    assertMainThread();
    if (state == state_) {
        return;
    }
    using Callback = ApplicationDelegateCallback;
    // Kept because state_ changes on the way, and the later steps depend on where the change
    // began.
    const ApplicationState from = state_;
    // Leaving Active passes through Inactive. Active to Background therefore gives
    // WillResignActive, then DidEnterBackground, each with its notification.
    if (from == ApplicationState::Active) {
        state_ = ApplicationState::Inactive;
        if (auto delegate = applicationDelegateFor(delegate_, Callback::WillResignActive)) {
            delegate->applicationWillResignActive(*this);
        }
        post(kApplicationWillResignActiveNotification);
    }
    if (state == ApplicationState::Background) {
        state_ = ApplicationState::Background;
        if (auto delegate = applicationDelegateFor(delegate_, Callback::DidEnterBackground)) {
            delegate->applicationDidEnterBackground(*this);
        }
        post(kApplicationDidEnterBackgroundNotification);
        return;
    }
    // The way back also passes through Inactive: Background to Active gives WillEnterForeground,
    // then DidBecomeActive. A change from Background to Inactive ends after this step.
    if (from == ApplicationState::Background) {
        state_ = ApplicationState::Inactive;
        if (auto delegate = applicationDelegateFor(delegate_, Callback::WillEnterForeground)) {
            delegate->applicationWillEnterForeground(*this);
        }
        post(kApplicationWillEnterForegroundNotification);
    }
    if (state == ApplicationState::Active) {
        state_ = ApplicationState::Active;
        if (auto delegate = applicationDelegateFor(delegate_, Callback::DidBecomeActive)) {
            delegate->applicationDidBecomeActive(*this);
        }
        post(kApplicationDidBecomeActiveNotification);
    }
}

void Application::finishLaunching(fnd::Value options) {
    // Set directly, so no call-back announces it. It is also needed for the last step: if the
    // state were already Active, setApplicationState would return without telling anyone.
    state_ = ApplicationState::Inactive;
    if (auto delegate = applicationDelegateFor(
            delegate_, ApplicationDelegateCallback::DidFinishLaunchingWithOptions)) {
        delegate->applicationDidFinishLaunchingWithOptions(*this, options);
    }
    // The options are moved only now, after the delegate has read them.
    post(kApplicationDidFinishLaunchingNotification, std::move(options));
    setApplicationState(ApplicationState::Active);
}

void Application::terminate() {
    if (auto delegate =
            applicationDelegateFor(delegate_, ApplicationDelegateCallback::WillTerminate)) {
        delegate->applicationWillTerminate(*this);
    }
    // This only announces the end; neither the state nor the process is changed here.
    post(kApplicationWillTerminateNotification);
}

void Application::setProtectedDataAvailable(bool available) {
    assertMainThread();
    if (available == protectedDataAvailable_) {
        return;
    }
    using Callback = ApplicationDelegateCallback;
    if (!available) {
        // Told while the files can still be read, as the platform does.
        if (auto delegate =
                applicationDelegateFor(delegate_, Callback::ProtectedDataWillBecomeUnavailable)) {
            delegate->applicationProtectedDataWillBecomeUnavailable(*this);
        }
        protectedDataAvailable_ = false;
        return;
    }
    // Here the flag changes before the call, so a delegate that asks during it finds the data
    // available. No notification is posted in either direction.
    protectedDataAvailable_ = true;
    if (auto delegate =
            applicationDelegateFor(delegate_, Callback::ProtectedDataDidBecomeAvailable)) {
        delegate->applicationProtectedDataDidBecomeAvailable(*this);
    }
}

void Application::setStatusBarOrientation(cg::InterfaceOrientation orientation, double duration) {
    assertMainThread();
    if (orientation == statusBarOrientation_) {
        return;
    }
    using Callback = ApplicationDelegateCallback;
    // The delegate is given the new orientation while the application still reports the old one.
    // In the second call it is the other way round: the new one is stored and the old one is
    // passed.
    if (auto delegate =
            applicationDelegateFor(delegate_, Callback::WillChangeStatusBarOrientation)) {
        delegate->applicationWillChangeStatusBarOrientation(*this, orientation, duration);
    }
    const cg::InterfaceOrientation old = statusBarOrientation_;
    statusBarOrientation_ = orientation;
    if (auto delegate =
            applicationDelegateFor(delegate_, Callback::DidChangeStatusBarOrientation)) {
        delegate->applicationDidChangeStatusBarOrientation(*this, old);
    }
    post(kApplicationDidChangeStatusBarOrientationNotification);
}

uint64_t Application::supportedInterfaceOrientationsForWindow(
    const std::shared_ptr<Window>& window) {
    if (auto delegate = applicationDelegateFor(
            delegate_, ApplicationDelegateCallback::SupportedInterfaceOrientationsForWindow)) {
        return delegate->applicationSupportedInterfaceOrientationsForWindow(*this, window);
    }
    // Without an answer from the delegate, a window may turn every way but upside down.
    return kInterfaceOrientationMaskAllButUpsideDown;
}

bool Application::performBackgroundFetch(BackgroundFetchCompletion completion) {
    assertMainThread();
    auto delegate = applicationDelegateFor(
        delegate_, ApplicationDelegateCallback::PerformFetchWithCompletionHandler);
    if (!delegate) {
        // False means that nobody took the completion, and it is not called. True means only that
        // the delegate has it; the outcome comes through the completion.
        return false;
    }
    delegate->applicationPerformFetchWithCompletionHandler(*this, std::move(completion));
    return true;
}

bool Application::performActionForShortcutItem(const ApplicationShortcutItem& item,
                                               ShortcutItemCompletion completion) {
    assertMainThread();
    auto delegate = applicationDelegateFor(
        delegate_, ApplicationDelegateCallback::PerformActionForShortcutItem);
    if (!delegate) {
        return false;
    }
    delegate->applicationPerformActionForShortcutItem(*this, item, std::move(completion));
    return true;
}

bool Application::continueUserActivity(const UserActivity& activity) {
    assertMainThread();
    auto delegate =
        applicationDelegateFor(delegate_, ApplicationDelegateCallback::ContinueUserActivity);
    // A missing delegate and one that declines both give false.
    return delegate && delegate->applicationContinueUserActivity(*this, activity, nullptr);
}

fnd::Rect Application::statusBarFrame() const {
    if (statusBarHidden_) {
        // A hidden bar has an empty frame, so layout that subtracts its height subtracts nothing.
        return {};
    }
    const Environment& environment = Environment::current();
    fnd::Size screen = environment.screenSize;
    const bool landscape = statusBarOrientation_ == cg::InterfaceOrientation::LandscapeLeft ||
                           statusBarOrientation_ == cg::InterfaceOrientation::LandscapeRight;
    // The longer side is the width in landscape, whichever way round the screen size is given. A
    // 375 by 667 screen gives 667 in landscape and 375 otherwise.
    const double width =
        landscape ? std::max(screen.width, screen.height) : std::min(screen.width, screen.height);
    return fnd::Rect(0, 0, width, environment.statusBarHeight);
}

void Application::updateStatusBarAppearance() {
    auto window = keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    if (!controller) {
        // With no key window or no root controller, the last style and visibility stay.
        return;
    }
    // The topmost presented controller that decides.
    for (auto presented = controller->presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        auto presentation = presented->presentationController();
        // A presented controller without a presentation controller counts as full screen.
        const auto style = presentation ? presentation->effectivePresentationStyle()
                                        : ModalPresentationStyle::FullScreen;
        if (style == ModalPresentationStyle::FullScreen ||
            style == ModalPresentationStyle::OverFullScreen ||
            presented->modalPresentationCapturesStatusBarAppearance()) {
            // The walk goes on to the top. A sheet that does not capture the status bar is passed
            // over, but a full-screen controller presented above it still takes over.
            controller = presented;
        }
    }
    auto styleController = controller;
    while (auto child = styleController->childViewControllerForStatusBarStyle()) {
        styleController = child;
    }
    // Followed apart from the style, since a container may name one child for the style and
    // another for visibility. Each walk ends at a controller that names no child.
    auto hiddenController = controller;
    while (auto child = hiddenController->childViewControllerForStatusBarHidden()) {
        hiddenController = child;
    }
    statusBarStyle_ = styleController->preferredStatusBarStyle();
    statusBarHidden_ = hiddenController->prefersStatusBarHidden();
}

// Works in a fixed order: announce to the controllers, switch the environment, resize, run the
// animations alongside, lay out, then end the transitions.
void Application::changeEnvironment(const Environment& environment, double duration) {
    assertMainThread();
    // A copy of the old environment, because full-screen windows are still recognised by the old
    // bounds after the switch.
    const Environment before = Environment::current();
    const TraitCollection newTraits = TraitCollection::fromEnvironment(environment);
    const bool sizeChanges = before.screenSize != environment.screenSize;
    const bool traitsChange = TraitCollection::fromEnvironment(before) != newTraits;

    std::vector<std::shared_ptr<TransitionCoordinator>> coordinators;
    for (const auto& window : std::vector<std::shared_ptr<Window>>(windows_)) {
        auto root = window->rootViewController();
        // A window over the whole screen follows the screen.
        const bool fullScreen = window->frame() == before.screenBounds();
        // Each window gets a coordinator, even without a root controller. A duration of 0 makes it
        // a change without animation.
        auto coordinator = create<TransitionCoordinator>(nullptr, duration > 0, duration, window);
        coordinators.push_back(coordinator);
        if (root && traitsChange) {
            root->willTransitionToTraitCollection(newTraits, coordinator);
        }
        // A window smaller than the screen keeps its size, so its root hears about new traits but
        // not about a new size.
        if (root && sizeChanges && fullScreen) {
            root->viewWillTransitionToSize(environment.screenSize, coordinator);
        }
    }

    // The controllers' announcements above ran with the old environment; from here on the new one
    // is current.
    Environment::setCurrent(environment);
    // Copied again, so a window added during the announcements is resized too, though it has no
    // coordinator.
    for (const auto& window : std::vector<std::shared_ptr<Window>>(windows_)) {
        if (window->frame() == before.screenBounds()) {
            window->setFrame(environment.screenBounds());
        }
        if (auto root = window->rootViewController()) {
            PresentationEngine::traitsDidChange(*root);
        }
    }
    // Run after the windows have their new frames, so the blocks can work with the final sizes.
    for (const auto& coordinator : coordinators) {
        coordinator->runAlongsideAnimations();
    }
    for (const auto& window : std::vector<std::shared_ptr<Window>>(windows_)) {
        // Each window is laid out before its controllers are told about traits, so they find the
        // new layout.
        window->layoutIfNeeded();
        if (auto root = window->rootViewController()) {
            root->notifyTraitsInTree();
        }
    }
    // Ended last, once layout and trait calls are done for all windows.
    for (const auto& coordinator : coordinators) {
        coordinator->transitionDidEnd();
    }
}

void Application::simulateMemoryWarning() {
    assertMainThread();
    // Observers hear first, then each window's controllers from the root down.
    post(kApplicationDidReceiveMemoryWarningNotification);
    for (const auto& window : std::vector<std::shared_ptr<Window>>(windows_)) {
        if (auto root = window->rootViewController()) {
            root->receiveMemoryWarningInTree();
        }
    }
}

void Application::openURL(const std::string& url, fnd::Value options,
                          OpenURLCompletion completion) {
    assertMainThread();
    // Recorded before the check, so a URL that cannot be opened is listed too.
    openedURLs_.push_back({url, std::move(options)});
    // The result is the answer of canOpenURL. Without an open handler the call still counts as a
    // success.
    const bool success = canOpenURL(url);
    if (success && openHandler_) {
        openHandler_(url);
    }
    if (!completion) {
        return;
    }
    // The completion never runs inside openURL, so the caller can finish its own work first.
    fnd::DispatchQueue::main().async(
        [completion = std::move(completion), success] { completion(success); });
}

bool Application::canOpenURL(const std::string& url) const {
    // With no check installed, each URL counts as one that can be opened.
    return canOpen_ ? canOpen_(url) : true;
}

void Application::followClockForSignificantTimeChanges(
    const std::shared_ptr<fnd::ManualClock>& clock) {
    assertMainThread();
    // The old clock may be gone already, and -1 means that no listener is registered; either way
    // there is nothing to remove.
    if (auto followed = followedClock_.lock(); followed && clockListener_ >= 0) {
        followed->removeListener(clockListener_);
    }
    followedClock_ = clock;
    clockListener_ = -1;
    // Forgets the old clock's day, so that switching clocks does not itself count as a change of
    // day.
    lastDayStart_.reset();
    if (!clock) {
        return;
    }
    // With no day stored, this call only notes today as the starting point and posts nothing.
    checkSignificantTimeChange();
    // The clock's listener holds the application weakly, and so does the queued work, so neither
    // keeps it alive.
    std::weak_ptr<Application> weakSelf = self<Application>();
    // The clock may move on any thread: the look happens on the main queue.
    clockListener_ = clock->addListener([weakSelf] {
        fnd::DispatchQueue::main().async([weakSelf] {
            if (auto application = weakSelf.lock()) {
                application->checkSignificantTimeChange();
            }
        });
    });
}

bool Application::checkSignificantTimeChange() {
    assertMainThread();
    const uint64_t generation = fnd::TimeZone::defaultTimeZoneGeneration();
    const fnd::Date dayStart = fnd::Calendar::currentCalendar()->startOfDayForDate(fnd::Date::now());
    const bool first = !lastDayStart_;
    // Moving from 10:00 to 15:00 keeps the start of day and is no change; passing midnight is one.
    // A new default time zone counts even when the start of day comes out the same.
    const bool changed = !first && (*lastDayStart_ != dayStart || generation != lastTimeZoneGeneration_);
    // Stored on each call, so one change is reported once and the next check compares with today.
    lastDayStart_ = dayStart;
    lastTimeZoneGeneration_ = generation;
    if (changed) {
        post(kApplicationSignificantTimeChangeNotification);
    }
    return changed;
}

void Application::reset() {
    assertMainThread();
    // Done first: it takes the listener off the clock and forgets the stored day.
    followClockForSignificantTimeChanges(nullptr);
    // Cleared directly, so the key window is not told that it resigned.
    keyWindow_.reset();
    windows_.clear();
    // Also set directly: a reset gives the delegate no call-backs and posts no life-cycle
    // notifications.
    state_ = ApplicationState::Active;
    badgeNumber_ = 0;
    idleTimerDisabled_ = false;
    ignoringInteraction_ = 0;
    statusBarOrientation_ = cg::InterfaceOrientation::Portrait;
    statusBarHidden_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    canOpen_ = nullptr;
    openedURLs_.clear();
    backgroundTasks_.reset();
    delegate_.reset();
    protectedDataAvailable_ = true;
    shortcutItems_.clear();
    backgroundFetchInterval_ = kApplicationBackgroundFetchIntervalNever;
}

}  // namespace ui
