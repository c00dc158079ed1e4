/*
 * Creates a new data source for a type number on each call and hands it the collaborators it
 * reads. The online-banking data and the account session come from process-wide state that the
 * setters fill, so these must run before the sources that need them are built; existing sources
 * keep what they were given.
 */
#include "app/domain/privacy/analytics/OVAnalyticsSystemsDataSourceFactory.h"

#include <mutex>

#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/GoalAnalyticSystemDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOnlineBankingDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemSyncDataSource.h"

namespace orv {

namespace source_factory_detail {

// `mutex` guards both other fields; reach them only while holding it.
struct FactorySeams {
    std::mutex mutex;
    std::function<std::shared_ptr<OBAnalyticsDataProtocol>()> onlineBanking;
    std::shared_ptr<AnalyticsAccountSession> session;
};

FactorySeams& factorySeams() {
    static FactorySeams seams;
    return seams;
}

std::shared_ptr<OBAnalyticsDataProtocol> onlineBankingData() {
    auto& seams = factorySeams();
    std::lock_guard lock(seams.mutex);
    // The maker runs while the mutex is held, and std::mutex is not recursive, so it must not call
    // the setters or accountSession. A missing maker, or one that returns null, falls back to data
    // that counts 0.
    auto made = seams.onlineBanking ? seams.onlineBanking() : nullptr;
    return made ? made : noOnlineBankingAnalyticsData();
}

}  // namespace source_factory_detail

namespace sfd = source_factory_detail;

void OVAnalyticsSystemsDataSourceFactory::setOnlineBankingAnalyticsData(
    std::function<std::shared_ptr<OBAnalyticsDataProtocol>()> make) {
    auto& seams = sfd::factorySeams();
    std::lock_guard lock(seams.mutex);
    seams.onlineBanking = std::move(make);
}

void OVAnalyticsSystemsDataSourceFactory::setAccountSession(
    std::shared_ptr<AnalyticsAccountSession> session) {
    auto& seams = sfd::factorySeams();
    std::lock_guard lock(seams.mutex);
    seams.session = std::move(session);
}

std::shared_ptr<AnalyticsAccountSession> OVAnalyticsSystemsDataSourceFactory::accountSession() {
    auto& seams = sfd::factorySeams();
    std::lock_guard lock(seams.mutex);
    // Returns a copy of the pointer made under the lock, so a later setAccountSession cannot pull
    // the session away from the caller.
    return seams.session;
}

std::shared_ptr<OVAnalyticSystemDataSourceProtocol>
OVAnalyticsSystemsDataSourceFactory::analyticsDataSourcesWithType(int64_t type) {
    switch (type) {
        case 1:
            return OVAnalyticSystemOnlineBankingDataSource::initWithOBAnalyticsData(
                sfd::onlineBankingData());
        case 2:
            return OVAnalyticSystemSyncDataSource::make(OVCloudSyncManager::sharedInstance());
        case 3:
            return OVAnalyticSystemOtherDataSource::make(AnalyticsManager::sharedManager());
        case 5:
            // Both arguments lock the same mutex, but each call releases it before returning, so
            // the locks never nest. This source comes straight from its constructor, without a
            // cache fill here.
            return std::make_shared<OVAnalyticSystemConnectOnlineBankingDataSource>(
                sfd::onlineBankingData(), accountSession());
        case 8:
            return std::make_shared<GoalAnalyticSystemDataSource>();
        default:
            return nullptr;
    }
}

}  // namespace orv
