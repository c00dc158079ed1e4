#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/domain/privacy/analytics/OVAnalyticSystemDataSourceProtocol.h"

namespace orv {

class AnalyticsAccountSession;
class OBAnalyticsDataProtocol;

// Builds the data sources by type: 1 online banking (over the online-banking analytics data),
// 2 sync (over the sync-service switch), 3 other (over the shared manager), 5 the connect-bank
// funnel (over the online-banking data and the account session), 8 goals; any other none. The
// widgets source (9) is made by the shell.
class OVAnalyticsSystemsDataSourceFactory {
public:
    OVAnalyticsSystemsDataSourceFactory() = delete;

    static std::shared_ptr<OVAnalyticSystemDataSourceProtocol> analyticsDataSourcesWithType(
        int64_t type);

    // Online banking's analytics data; until it is set every count is 0 ("OnlineBanking" reads
    // "None").
    static void setOnlineBankingAnalyticsData(
        std::function<std::shared_ptr<OBAnalyticsDataProtocol>()> make);
    // The account session the funnel reads (none: signed out).
    static void setAccountSession(std::shared_ptr<AnalyticsAccountSession> session);
    static std::shared_ptr<AnalyticsAccountSession> accountSession();
};

}  // namespace orv
