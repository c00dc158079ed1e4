#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/domain/exchange/peer/DeviceToDeviceSync.h"
#include "app/domain/exchange/peer/PeerManager.h"

namespace orv {

class BackupFileInfo;

// What an exchange needs of the open profile, read from the profile list and the open profile's
// database: its device records and journal, its count, a silent backup of it, and the restore of
// a received backup. None when no profile is open or its journal has no transfer-file logic.
std::optional<PeerProfile> openProfilePeerProfile();

// Restores a backup the peer sent. The key inside the checked file picks the local profile: one
// of that key that exists here and is not the open one gets a silent backup first; one that does
// not exist is added from the backup's record. The file is checked again (it must be a backup of
// a profile key of the UUID form) and restored through the verified swap. False, with nothing
// restored, when any of that fails.
bool restoreReceivedBackup(const std::shared_ptr<BackupFileInfo>& received);

// Where the sync settings find device-to-device sync. Until the program registers `makeSync`,
// the settings show no device-to-device button ("syncSettings.bluetooth").
class PeerSyncHooks {
public:
    static PeerSyncHooks& shared();

    // Device-to-device sync of the open profile reporting to `screens`; none when no profile
    // is open.
    std::function<std::shared_ptr<DeviceToDeviceSync>(std::shared_ptr<DeviceToDeviceScreens> screens)>
        makeSync;

    bool deviceToDeviceAvailable() const { return static_cast<bool>(makeSync); }
    // Makes one through `makeSync` and remembers it (weakly) as the current one.
    std::shared_ptr<DeviceToDeviceSync> startSync(std::shared_ptr<DeviceToDeviceScreens> screens);
    // The one made last, while its owner keeps it.
    std::shared_ptr<DeviceToDeviceSync> currentSync() const;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<DeviceToDeviceSync> current_;
};

// The program's device-to-device sync: `makeSync` over the open profile, under the device's
// name.
void registerOpenProfilePeerSync();

}  // namespace orv
