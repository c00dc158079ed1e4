#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

// The sync-service switch as the cloud sync engine sees it: which service is active, and the
// change of it. `OVCloudSyncManager` (app/domain/account/syncswitch) is the switch; the
// program hands it to the engine at start-up.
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

}  // namespace orv
