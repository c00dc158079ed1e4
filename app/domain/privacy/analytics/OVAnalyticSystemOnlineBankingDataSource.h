#pragma once

#include <memory>

#include "app/domain/privacy/analytics/OBAnalyticsDataProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"

namespace orv {

// Type 1: "OnlineBanking" is "Active" when an online account was loaded within the last 14
// days, else "None"; recomputed when "OVOBLoginsDataDidChangeNotification" is posted.
class OVAnalyticSystemOnlineBankingDataSource : public OVAnalyticSystemDataSource {
public:
    static constexpr const char* kOnlineBankingKey = "OnlineBanking";

    // Observes the notification until released; fills the cache at once.
    static std::shared_ptr<OVAnalyticSystemOnlineBankingDataSource> initWithOBAnalyticsData(
        std::shared_ptr<OBAnalyticsDataProtocol> data);

    explicit OVAnalyticSystemOnlineBankingDataSource(std::shared_ptr<OBAnalyticsDataProtocol> data)
        : obAnalyticsData_(std::move(data)) {}
    ~OVAnalyticSystemOnlineBankingDataSource() override;

    int64_t type() const override { return 1; }
    std::vector<std::string> supportedKeys() const override { return {kOnlineBankingKey}; }
    std::optional<std::string> stringForKey(const std::string& key) override;
    const std::shared_ptr<OBAnalyticsDataProtocol>& obAnalyticsData() const {
        return obAnalyticsData_;
    }

private:
    std::shared_ptr<OBAnalyticsDataProtocol> obAnalyticsData_;
};

}  // namespace orv
