#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace orv {

class AccountDataProvider;
class GoalsWidgetActionViewCoordinator;
class GoalsWidgetEventHandler;
class GoalsWidgetNavigating;
class OVDatabaseProviderObserver;

// The goal widgets' part of the application shell: the one event handler that keeps the
// widgets' store up to date, the widgets' analytics, and the widgets' links. The program
// registers it as the shell's goal-widgets hook at start-up. Main thread, except the analytics
// refresh, which the shell runs on a global queue.
class GoalWidgetsService {
public:
    // Makes the handler on the first call and adds it to `observer`; later calls only add the
    // same handler (the observer ignores a target it has). Links are served with `accounts`
    // from then on.
    void initWidgetEventHandler(const std::shared_ptr<AccountDataProvider>& accounts,
                                const std::shared_ptr<OVDatabaseProviderObserver>& observer);
    // Gives the current data manager the registered analytics source once, then refreshes it.
    void updateWidgetsAnalytics();
    // A goal widget's link: a new data manager and coordinator (the coordinator is the link
    // handler's delegate), the link handed over, and the coordinator answered for the delegate
    // to keep. Any other link: none.
    std::shared_ptr<GoalsWidgetActionViewCoordinator> handleWidgetURL(
        const std::string& url, std::weak_ptr<GoalsWidgetNavigating> appDelegate);

    std::shared_ptr<GoalsWidgetEventHandler> eventHandler() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<GoalsWidgetEventHandler> eventHandler_;
    // The profile list the handler was made with; the shared one until then.
    std::shared_ptr<AccountDataProvider> accounts_;
};

}  // namespace orv
