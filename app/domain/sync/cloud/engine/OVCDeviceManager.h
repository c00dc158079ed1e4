#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

class OVAPIResponse;
class OVCDevice;
class OVCDeviceManagerConfiguration;
class OVDeviceInfoManager;

// The account's devices, this device first and the others by name without regard to case.
// Loaded from the sync store at creation, refreshed from the interface's "/sync/devices", which
// also removes a device from the account. This device is always in the list, marked current,
// even when the store or the service does not know it; it is never stored for that.
//
// The list is replaced whole under a lock: a refresh writes it on the interface client's
// thread while screens read it on the main thread, and each reader gets its own copy.
class OVCDeviceManager : public std::enable_shared_from_this<OVCDeviceManager> {
public:
    using CompletionHandler =
        std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    OVCDeviceManager(std::shared_ptr<OVCDeviceManagerConfiguration> configuration,
                     OVDeviceInfoManager& deviceInfoManager);

    const std::shared_ptr<OVCDeviceManagerConfiguration>& configuration() const {
        return configuration_;
    }
    OVDeviceInfoManager& deviceInfoManager() const { return deviceInfoManager_; }

    // A copy of the list as it stands.
    std::vector<std::shared_ptr<OVCDevice>> devices() const;
    // Marks this device among copies of the given ones (adding it when missing), sorts and
    // stores them.
    void setDevices(std::vector<std::shared_ptr<OVCDevice>> devices);
    // Current devices first, the others by name ignoring case.
    static std::vector<std::shared_ptr<OVCDevice>> sortDevices(
        std::vector<std::shared_ptr<OVCDevice>> devices);

    // Asks the interface for the account's devices; the handler runs on the client's thread.
    void updateDevicesFromServer(CompletionHandler completionHandler);
    // Removes the device from the account; the reply lists the devices left.
    void deleteDevice(const std::shared_ptr<OVCDevice>& device,
                      CompletionHandler completionHandler);
    // A failed reply or one with a status changes nothing; a devices reply replaces the list
    // and the store's rows.
    void handleResponse(const std::shared_ptr<OVAPIResponse>& response,
                        const CompletionHandler& completionHandler);

private:
    std::shared_ptr<OVCDeviceManagerConfiguration> configuration_;
    OVDeviceInfoManager& deviceInfoManager_;
    mutable std::mutex devicesMutex_;
    std::vector<std::shared_ptr<OVCDevice>> devices_;
};

}  // namespace orv
