/*
 * Connects the Today widget's bridge to the rest of the program by storing callbacks that run
 * later, when a profile screen or the shell calls them. Profile screens get an account check and a
 * factory for the switch screen; links enter through the shell's hook, go to the manager, and can
 * come back through its link matcher to the application delegate.
 */
#include "app/shell/program/TodayShellHooks.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/features/today/TodayWidgetManager.h"
#include "app/features/today/TodayWidgetViewController.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/ShellHooks.h"

namespace orv {
namespace {

// The switch screen as the profile screen's segue hands it the profile.
class ProfileTodayWidgetScreen final : public TodayWidgetViewController,
                                       public ProfileEditingScreen {
public:
    using TodayWidgetViewController::TodayWidgetViewController;
    void setProfile(std::shared_ptr<UserAccount> profile) override {
        // The qualified name matters: a plain setProfile call here would call this override again
        // without end.
        TodayWidgetViewController::setProfile(std::move(profile));
    }
};

bool isBridgeFaultPoint(const std::string& point) {
    return point == TodayWidgetManager::kActionAppliedPoint ||
           point == TodayWidgetManager::kQuickAddAppliedPoint ||
           point == TodayWidgetManager::kWidgetListsWrittenPoint;
}

}  // namespace

void registerTodayShellHooks() {
    TodayWidgetManager::registerServices();
    // This is a local copy, so hooks already set in it are kept and the two assignments below take
    // effect only through setShared.
    auto screens = ProfileScreensHooks::shared();
    screens.allowTodayWidgetTransactionsForAccount = [](const UserAccount& profile) {
        return TodayWidgetManager::allowTodayWidgetTransactionsForAccount(profile);
    };
    screens.makeTodayWidgetScreen = []() -> std::shared_ptr<ui::ViewController> {
        return ui::create<ProfileTodayWidgetScreen>();
    };
    ProfileScreensHooks::setShared(screens);
    TodayWidgetManager::setLinkMatcher([](const std::string& resource) {
        // Looked up on each call rather than captured; with no delegate, or one of another type,
        // the link counts as not opened.
        auto delegate = std::dynamic_pointer_cast<AppDelegate>(CommonAppDelegate::shared());
        return delegate && delegate->openTodayWidgetResource(resource);
    });
    ShellHooks::shared().todayWidgetLink = [](const std::string& url) {
        TodayWidgetManager::openURL(url);
    };
    if (const char* point = std::getenv("ORVANE_KILL_AT_FAULT_POINT");
        point && isBridgeFaultPoint(point)) {
        // The handler outlives this function, so it captures its own string rather than getenv's
        // pointer, which later environment changes may invalidate.
        const std::string stopAt = point;
        FaultPoints::setHandler([stopAt](const std::string& reached) {
            if (reached == stopAt) {
                // SIGKILL cannot be caught, so no destructors or exit handlers run.
                std::raise(SIGKILL);
            }
            return true;
        });
    }
}

}  // namespace orv
