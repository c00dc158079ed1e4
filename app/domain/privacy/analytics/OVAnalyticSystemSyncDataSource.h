#pragma once

#include <memory>

#include "app/domain/privacy/analytics/OVAnalyticSystemDataSource.h"

namespace orv {

class CloudSyncServiceSwitching;

// Type 2: "SyncType" is "Orvane" while the cloud service is the active sync service, "iCloud"
// while iCloud is, else "Disabled"; recomputed when
// "OVCloudSyncManagerServiceTypeChangedNotification" is posted.
class OVAnalyticSystemSyncDataSource : public OVAnalyticSystemDataSource {
public:
    static constexpr const char* kSyncTypeKey = "SyncType";

    // Observes the notification until released.
    static std::shared_ptr<OVAnalyticSystemSyncDataSource> make(
        std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager);

    explicit OVAnalyticSystemSyncDataSource(std::shared_ptr<CloudSyncServiceSwitching> manager)
        : cloudSyncManager_(std::move(manager)) {}
    ~OVAnalyticSystemSyncDataSource() override;

    int64_t type() const override { return 2; }
    std::vector<std::string> supportedKeys() const override { return {kSyncTypeKey}; }
    std::optional<std::string> stringForKey(const std::string& key) override;

private:
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
};

}  // namespace orv
