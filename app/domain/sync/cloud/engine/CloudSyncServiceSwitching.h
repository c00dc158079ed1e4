#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

// The sync-service switch as the cloud sync engine sees it: which service is active, and the
// change of it. The sync settings of the account screens will own the switch; until they are
// built, CloudSyncServiceSwitch is its least form.
class CloudSyncServiceSwitching {
public:
    static constexpr int64_t kServiceNone = 0;
    static constexpr int64_t kServiceICloud = 1;
    static constexpr int64_t kServiceCloud = 2;

    virtual ~CloudSyncServiceSwitching() = default;
    // 1 while iCloud sync is on, else 2 while the cloud-service switch is on, else 0.
    virtual int64_t serviceType() const = 0;
    // Makes `type` the one active service, then calls the completion (when given).
    virtual void setServiceType(int64_t type, std::function<void()> completion) = 0;
};

// The switch over the two app-wide switches ("useiCloud" and "OVCSync_enabled"), never both
// on: iCloud goes off before the cloud service goes on, the engine hears `setEnabled`, the
// application registers for remote notifications while a service is on (unregisters
// otherwise), and "OVCloudSyncManagerServiceTypeChangedNotification" is posted.
class CloudSyncServiceSwitch : public CloudSyncServiceSwitching {
public:
    // The cloud engine's `setEnabled`; none makes the switch write the setting alone.
    explicit CloudSyncServiceSwitch(std::function<void(bool enabled)> setCloudEnabled);

    int64_t serviceType() const override;
    void setServiceType(int64_t type, std::function<void()> completion) override;

private:
    std::function<void(bool)> setCloudEnabled_;
};

}  // namespace orv
