#pragma once

#include <memory>

#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"

namespace orv {

class AnalyticsManager;

// Type 3: "AnalitycsDisabled" ("False" while analytics is on, "True" when off; spelt so),
// "StartDate" (the start of today in the local calendar as ISO 8601 in UTC, only while the
// first-run guide is due) and "EndpointLocalization" (the interface language); recomputed when
// "AnalyticsSystemChangeStateNotification" is posted. Before analytics goes silent the
// manager uploads "AnalitycsDisabled" from it.
class OVAnalyticSystemOtherDataSource : public OVAnalyticSystemDataSource {
public:
    static constexpr const char* kAnalyticsDisabledKey = "AnalitycsDisabled";
    static constexpr const char* kStartDateKey = "StartDate";
    static constexpr const char* kEndpointLocalizationKey = "EndpointLocalization";

    // Observes the notification until released; fills the cache at once.
    static std::shared_ptr<OVAnalyticSystemOtherDataSource> make(
        const std::shared_ptr<AnalyticsManager>& analyticsManager);

    explicit OVAnalyticSystemOtherDataSource(std::weak_ptr<AnalyticsManager> manager)
        : analyticsManager_(std::move(manager)) {}
    ~OVAnalyticSystemOtherDataSource() override;

    int64_t type() const override { return 3; }
    std::vector<std::string> supportedKeys() const override {
        return {kAnalyticsDisabledKey, kStartDateKey, kEndpointLocalizationKey};
    }
    std::optional<std::string> stringForKey(const std::string& key) override;
    std::vector<std::string> keysForSendBeforeAnalyticsDisabled() const override {
        return {kAnalyticsDisabledKey};
    }

    // The start of today (local calendar) as ISO 8601 in UTC: "2024-05-01T22:00:00Z".
    static std::string startOfTodayText();

private:
    std::weak_ptr<AnalyticsManager> analyticsManager_;
};

}  // namespace orv
