/*
 * Turns a version-check notification into a notice presented over the current screens.
 * startObserving registers a callback and keeps its token in a static slot behind a mutex; the
 * callback hands each notification to showMacVersion. That method first checks the date of the
 * last showing, then looks for a root controller and a notice screen, and writes to the user
 * defaults only once it has both.
 */
#include "app/features/more/support/MacVersionPresenter.h"

#include <mutex>
#include <optional>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/MacVersionScreen.h"
#include "app/features/more/support/VersionChecker.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr double kSecondsPerDay = 86400;

std::mutex& observerMutex() {
    static std::mutex mutex;
    return mutex;
}

// A filled slot means the observer is registered. Both callers lock observerMutex first, so two
// concurrent starts cannot register twice.
std::optional<fnd::NotificationObserverToken>& observerSlot() {
    static std::optional<fnd::NotificationObserverToken> token;
    return token;
}

}  // namespace

void MacVersionPresenter::startObserving() {
    std::lock_guard lock(observerMutex());
    if (observerSlot()) {
        return;
    }
    observerSlot() = fnd::NotificationCenter::defaultCenter().addObserver(
        VersionChecker::kNotification,
        [](const fnd::Notification& notification) { showMacVersion(notification); });
}

void MacVersionPresenter::stopObserving() {
    std::lock_guard lock(observerMutex());
    if (observerSlot()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(*observerSlot());
        observerSlot().reset();
    }
}

void MacVersionPresenter::showMacVersion(const fnd::Notification& notification) {
    auto& store = OVUserDefaults::standardUserDefaults();
    const fnd::Value last = store.objectForKey(kLastShowedDateKey);
    const fnd::Date now = fnd::Date::now();
    // A missing or non-date value counts as never shown. The comparison is strict: after 86399
    // seconds the notice is held back, after 86400 it may show.
    if (last.isDate() && now.timeIntervalSinceDate(*last.date()) < kSecondsPerDay) {
        return;
    }
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    auto controller = ControllerRegistry::instantiate(MacVersionScreen::kControllerID);
    auto screen = std::dynamic_pointer_cast<MacVersionScreen>(controller);
    // This test comes before any write, so an attempt with nowhere to show does not use up the day
    // or mark the sale as shown.
    if (!root || !screen) {
        OV_LOG_WARN("MacVersionPresenter: No screen to show the desktop edition on");
        return;
    }
    store.setObject(fnd::Value(now), kLastShowedDateKey);
    screen->setKey(notification.userInfo[VersionChecker::kInfoKey].stringOr({}));
    // The presence of the sale entry decides, not its date. The flag stored here is what stops
    // VersionChecker from announcing the same sale again.
    if (notification.userInfo.find(VersionChecker::kInfoSale) != nullptr) {
        screen->setShowForSale(true);
        store.setBool(true, VersionChecker::kSaleShownKey);
    }
    store.synchronize();
    // Presented over whatever the root shows already.
    std::shared_ptr<ui::ViewController> presenter = root;
    while (presenter->presentedViewController()) {
        presenter = presenter->presentedViewController();
    }
    // MacVersionScreen is not a view controller type, so the pointer from the registry is
    // presented; screen refers to the same object.
    presenter->presentViewController(controller, true, nullptr);
}

}  // namespace orv
