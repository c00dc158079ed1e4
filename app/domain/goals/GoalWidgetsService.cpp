/*
 * Keeps one widget event handler behind a mutex and serves the shell through it: set-up attaches
 * it to the database observer, and the analytics refresh goes through its data manager. Links take
 * a separate path, with a data manager and coordinator of their own, and work before set-up too by
 * falling back on the shared profile list.
 */
#include "app/domain/goals/GoalWidgetsService.h"

#include "app/domain/goals/GoalsWidgetActionViewCoordinator.h"
#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/domain/goals/GoalsWidgetEventHandler.h"
#include "app/domain/goals/GoalsWidgetOpenUrlHandler.h"
#include "app/domain/goals/WidgetsAnalyticDataSource.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/kit/themes/ThemeManager.h"

namespace orv {

void GoalWidgetsService::initWidgetEventHandler(
    const std::shared_ptr<AccountDataProvider>& accounts,
    const std::shared_ptr<OVDatabaseProviderObserver>& observer) {
    std::shared_ptr<GoalsWidgetEventHandler> handler;
    {
        std::lock_guard lock(mutex_);
        if (!eventHandler_) {
            eventHandler_ =
                GoalsWidgetEventHandler::create(accounts, ThemeManager::defaultManager());
            accounts_ = accounts;
        }
        // Copied out so that the observer is called with the mutex free; a call back into
        // eventHandler() from there would otherwise deadlock.
        handler = eventHandler_;
    }
    if (observer) {
        observer->addNotifyTarget(handler);
    }
}

void GoalWidgetsService::updateWidgetsAnalytics() {
    auto handler = eventHandler();
    auto manager = handler ? handler->goalsWidgetDataManager() : nullptr;
    if (!manager) {
        return;
    }
    // A source that is already set stays; the shared one only fills the gap.
    if (!manager->widgetsAnalyticDataSource()) {
        manager->setWidgetsAnalyticDataSource(WidgetsAnalyticDataSource::shared());
    }
    manager->updateAnalytics();
}

std::shared_ptr<GoalsWidgetActionViewCoordinator> GoalWidgetsService::handleWidgetURL(
    const std::string& url, std::weak_ptr<GoalsWidgetNavigating> appDelegate) {
    GoalsWidgetOpenUrlHandler handler;
    if (!handler.canHandleUrl(url)) {
        return nullptr;
    }
    std::shared_ptr<AccountDataProvider> accounts;
    {
        std::lock_guard lock(mutex_);
        accounts = accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
    }
    auto coordinator = std::make_shared<GoalsWidgetActionViewCoordinator>(
        std::move(appDelegate), GoalsWidgetDataManager::initWithDefaultDataProvider(),
        std::move(accounts));
    // The delegate must be in place before handleUrl() runs, since the local handler is gone once
    // this method returns.
    handler.setDelegate(coordinator);
    handler.handleUrl(url);
    return coordinator;
}

std::shared_ptr<GoalsWidgetEventHandler> GoalWidgetsService::eventHandler() const {
    std::lock_guard lock(mutex_);
    return eventHandler_;
}

}  // namespace orv
