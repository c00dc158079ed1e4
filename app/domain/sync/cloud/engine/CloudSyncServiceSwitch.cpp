/*
 * Keeps at most one sync service active through two separate settings, the iCloud user default and
 * the cloud-service switch, and works out the current type from them on each read instead of
 * storing it. A change writes the settings first, then updates the push registration and posts the
 * change notification through the main queue, and runs the completion last.
 */
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/RemoteNotifications.h"

namespace orv {

CloudSyncServiceSwitch::CloudSyncServiceSwitch(std::function<void(bool)> setCloudEnabled)
    : setCloudEnabled_(std::move(setCloudEnabled)) {}

int64_t CloudSyncServiceSwitch::serviceType() const {
    if (AppWideSettings::useiCloudFromUserDefaults()) {
        return kServiceICloud;
    }
    return CloudServiceSettings::cloudSyncEnabled() ? kServiceCloud : kServiceNone;
}

void CloudSyncServiceSwitch::setServiceType(int64_t type, std::function<void()> completion) {
    // An unknown type counts as none: 7 becomes 0, so both settings end up off.
    if (type != kServiceICloud && type != kServiceCloud) {
        type = kServiceNone;
    }
    OV_LOG_INFO("CloudSyncServiceSwitch: Set service type " + std::to_string(type));
    // Never both on: the one going off goes first.
    if (type != kServiceICloud && AppWideSettings::useiCloudFromUserDefaults()) {
        AppWideSettings::setUseiCloudFromUserDefaults(false);
    }
    const bool cloudOn = type == kServiceCloud;
    // A given callback takes the place of the settings write, so it has to store the flag itself
    // for serviceType() to report the cloud service.
    if (setCloudEnabled_) {
        setCloudEnabled_(cloudOn);
    } else {
        CloudServiceSettings::setCloudSyncEnabled(cloudOn);
    }
    if (type == kServiceICloud && !AppWideSettings::useiCloudFromUserDefaults()) {
        AppWideSettings::setUseiCloudFromUserDefaults(true);
    }
    // Both settings are written by now, so an observer that reads serviceType() on the
    // notification gets the new type.
    dispatchSyncOnMainQueue([type] {
        if (type == kServiceNone) {
            un::RemoteNotifications::unregisterForRemoteNotifications();
        } else {
            un::RemoteNotifications::registerForRemoteNotifications();
        }
        fnd::NotificationCenter::defaultCenter().post(
            std::string(notifications::kOVCloudSyncManagerServiceTypeChangedNotification));
    });
    if (completion) {
        completion();
    }
}

}  // namespace orv
