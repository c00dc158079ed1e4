/*
 * Ties the analytics manager to the shell, which calls it through a hook object, and to the two
 * report hooks, which call it through one shared function. Registration only stores these; the
 * manager is first asked for when a hook runs. Starting the systems gives the data source factory
 * its account session, and opening a profile later draws the sync, banking, other and goal sources
 * from that factory, so the start has to come first. The state lives in process-wide singletons
 * and shared slots.
 */
#include "app/shell/program/AnalyticsShellHooks.h"


#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/goals/WidgetsAnalyticDataSource.h"
#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/GoalAnalyticSystemDataSource.h"
#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"
#include "app/domain/privacy/analytics/OVAnalyticsSystemsDataSourceFactory.h"
#include "app/domain/privacy/analytics/OVAnalyticsSystemsFactory.h"
#include "app/domain/privacy/analytics/WidgetsAnalyticSystemDataSource.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/kit/services/ReportHooks.h"
#include "app/shell/app/launch/ShellHooks.h"

namespace orv {

namespace analytics_hooks_detail {

// Has no fields: each call looks up the shared manager again, so the object can be held by the
// shell's hook slot alone.
class AnalyticsStart : public AnalyticsHook {
public:
    void startAnalyticSystems() override {
        auto manager = AnalyticsManager::sharedManager();
        // The account session the shell has (the registered cloud session, read when asked).
        const auto session = AnalyticsAccountSession::overCloudAccountSession(nullptr);
        // Set before the system is made and before addProfileDataSources asks for sources, so the
        // factory already holds the session by then.
        OVAnalyticsSystemsDataSourceFactory::setAccountSession(session);
        auto system = OVAnalyticsSystemsFactory::analyticsSystemWithType(0);
        // The cast is needed to reach setOvcAuth. A system of another type skips the session and
        // is still started below.
        if (auto pinpoint = std::dynamic_pointer_cast<OVAWSAnalyticsSystem>(system)) {
            pinpoint->setOvcAuth(session);
        }
        manager->startAnalyticSystems({system});
        // The widgets' source: the goal widgets' data manager takes it on the first
        // resign-active and refreshes it then.
        auto widgets = std::make_shared<WidgetsAnalyticSystemDataSource>();
        // The same object goes to the shared slot and to the manager, so a refresh made through
        // the slot changes the source the manager holds.
        WidgetsAnalyticDataSource::setShared(widgets);
        manager->addDataSource(widgets);
    }

    void addProfileDataSources(
        const std::shared_ptr<OVDatabaseProviderObserver>& observer) override {
        auto manager = AnalyticsManager::sharedManager();
        using Factory = OVAnalyticsSystemsDataSourceFactory;
        auto sync = Factory::analyticsDataSourcesWithType(2);
        auto banking = Factory::analyticsDataSourcesWithType(1);
        auto other = Factory::analyticsDataSourcesWithType(3);
        auto goal = std::dynamic_pointer_cast<GoalAnalyticSystemDataSource>(
            Factory::analyticsDataSourcesWithType(8));
        if (goal) {
            goal->setAccountDataProvider(AccountDataProvider::sharedProvider());
            // Without an observer the goal source still gets its account data and is still shared;
            // it is just not registered for the observer's notifications.
            if (observer) {
                observer->addNotifyTarget(goal);
            }
            OVGoalAnalyticsDataSource::setShared(goal);
        }
        // The cast brings the goal source to the type of the other three, since a braced list in a
        // loop needs one element type.
        for (const auto& source : {sync, banking, other,
                                   std::static_pointer_cast<OVAnalyticSystemDataSourceProtocol>(goal)}) {
            manager->addDataSource(source);
        }
    }

    void setDeviceId(const std::string& deviceId) override {
        // The consent manager reports this device; what it kept unsent goes now.
        auto& consents = GDPRManager::sharedManager();
        // The identifier goes in first, so the sending on the next line starts with it already
        // set.
        consents.setDeviceId(deviceId);
        consents.sendUnsentRecords();
    }

    void submitEvents() override { AnalyticsManager::sharedManager()->submitEvents(); }
};

}  // namespace analytics_hooks_detail

void registerAnalyticsShellHooks() {
    ShellHooks::shared().analytics = std::make_shared<analytics_hooks_detail::AnalyticsStart>();
    // The report screens, the accounts tab's chart and the tablet planner's report tab report
    // the reports they open.
    const auto openReport = [](ReportType reportType, const std::string& source) {
        // Looked up when a report opens and not captured, so registering at start-up does not
        // touch the manager.
        AnalyticsManager::sharedManager()->openReport(reportType, source);
    };
    ReportScreensHooks::setOpenReport(openReport);
    ReportAnalytics::setOpenReport(openReport);
}

}  // namespace orv
