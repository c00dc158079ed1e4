/*
 * Maps the active sync service to a short text and recomputes it when the service-type
 * notification arrives. The handler reaches the source through a weak pointer, so the subscription
 * does not extend its life, and the destructor removes it.
 */
#include "app/domain/privacy/analytics/OVAnalyticSystemSyncDataSource.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

std::shared_ptr<OVAnalyticSystemSyncDataSource> OVAnalyticSystemSyncDataSource::make(
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager) {
    auto source = std::make_shared<OVAnalyticSystemSyncDataSource>(std::move(cloudSyncManager));
    std::weak_ptr<OVAnalyticSystemSyncDataSource> weak = source;
    fnd::NotificationCenter::defaultCenter().addObserver(
        source, std::string(notifications::kOVCloudSyncManagerServiceTypeChangedNotification),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->dataDidChange();
        });
    // The cache is not filled here, unlike in the online-banking source; a caller that needs
    // cached values at once calls updateCache first.
    return source;
}

OVAnalyticSystemSyncDataSource::~OVAnalyticSystemSyncDataSource() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<std::string> OVAnalyticSystemSyncDataSource::stringForKey(const std::string& key) {
    if (!supportsKey(key)) {
        return std::nullopt;
    }
    // Without a switch the service counts as 0, which ends in "Disabled", as does a service number
    // that matches neither constant.
    const int64_t service = cloudSyncManager_ ? cloudSyncManager_->serviceType() : 0;
    if (service == CloudSyncServiceSwitching::kServiceCloud) return "Orvane";
    if (service == CloudSyncServiceSwitching::kServiceICloud) return "iCloud";
    return "Disabled";
}

}  // namespace orv
