#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace fnd {
class DispatchQueue;
}

namespace orv {

class AccountDataProvider;
class BaseProvider;
class DiagramReportItemLogic;
class GoalWidgetReportLogic;
class GoalsWidgetDataManager;
class ThemeManager;

// Keeps the goal widgets' store in step with the application: on each profile opening it
// writes every key for that profile; on changes of goals, transactions, accounts or currencies
// and of the decimal or locale settings it rebuilds the goal list; on a language or theme
// change it rewrites that key alone. Every write ends with a reload of the widgets.
//
// Goal lists are built on a concurrent queue of their own, one at a time: a work item that
// finds an update running leaves a pending mark and ends, and the running update, once done,
// asks for exactly one more. The mark is set before the lock is tried and read after the lock
// is released, so no request made while an update runs is lost. One handler lives for the
// whole process; the shell makes it at start-up.
class GoalsWidgetEventHandler : public fnd::Object, public OVDatabaseProviderObserverProtocol {
public:
    static constexpr const char* kQueueLabel = "queue.GoalsWidgetEventHandler";
    static constexpr NotificationName kDecimalSettingsDidChangeNotification =
        notifications::kOVDecimalSettingsDidChangedNotification;

    using ReportLogicFactory = std::function<std::shared_ptr<GoalWidgetReportLogic>(
        const std::shared_ptr<DiagramReportItemLogic>&)>;

    // A handler observing the decimal, language, locale and theme notifications of `center`.
    static std::shared_ptr<GoalsWidgetEventHandler> create(
        std::shared_ptr<AccountDataProvider> accountDataProvider, ThemeManager& themeManager,
        fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter());
    ~GoalsWidgetEventHandler() override;

    // A profile database was loaded: set up for it and write everything.
    void notify() override;
    // Goals, transactions, accounts or currencies changed: rebuild the goal list.
    void dataDidChange();
    void decimalSettingsDidChange();
    void localeDidChange();
    void languageDidChange();
    void themeDidChange();
    void updateAllData();
    void reloadTimelines();
    void setUpDataManager();

    std::shared_ptr<BaseProvider> databaseProvider() const;
    void setDatabaseProvider(std::shared_ptr<BaseProvider> provider);
    std::shared_ptr<GoalsWidgetDataManager> goalsWidgetDataManager() const;
    void setGoalsWidgetDataManager(std::shared_ptr<GoalsWidgetDataManager> manager);

    // How the report logic of a new set-up is made (tests put a gate in it).
    void setReportLogicFactory(ReportLogicFactory factory);
    const std::shared_ptr<fnd::DispatchQueue>& updateQueue() const { return updateQueue_; }

    std::string className() const override { return "GoalsWidgetEventHandler"; }

    GoalsWidgetEventHandler(std::shared_ptr<AccountDataProvider> accountDataProvider,
                            ThemeManager& themeManager, fnd::NotificationCenter& center);

private:
    void observe();

    std::shared_ptr<AccountDataProvider> accountDataProvider_;
    ThemeManager& themeManager_;
    fnd::NotificationCenter& center_;
    std::vector<fnd::NotificationObserverToken> tokens_;

    mutable std::mutex mutex_;
    std::shared_ptr<BaseProvider> databaseProvider_;
    std::shared_ptr<GoalsWidgetDataManager> goalsWidgetDataManager_;
    ReportLogicFactory reportLogicFactory_;

    std::shared_ptr<fnd::DispatchQueue> updateQueue_;
    std::mutex updateLock_;
    std::atomic<bool> needsUpdateData_{false};
};

}  // namespace orv
