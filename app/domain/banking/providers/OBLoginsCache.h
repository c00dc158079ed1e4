#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

class CloudAccountSession;
class OBLoginsDataManagerV2;

// The connection ids of one provider for the profile that was open when the cache was made
// (the configuration makes a new one on every change of the open profile). Changes and the
// store's fills run on one serial queue, without waiting; a lookup waits for that queue, except
// a hit while no change is queued, which the map answers under its lock: every change queued
// before the lookup has then been applied, so the answer is the queue's.
class OBLoginsCache {
public:
    static constexpr const char* kQueueLabel = "com.Orvane.SaltedgePartnersConectionsCacheQueue";

    // `ovcAuth`: the account session whose signed-in user a miss is read for (none: the shared
    // session at the time of the lookup).
    OBLoginsCache(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                  std::shared_ptr<CloudAccountSession> ovcAuth, std::string profilePrimaryKey);

    // The map's id, else the store's for the signed-in user (the empty text when nobody is),
    // which is then remembered; a miss the store cannot fill is not. None without a bank code.
    std::optional<std::string> connectionId(const std::optional<std::string>& bankCode);
    // Sets (none: removes) the map's entry, without waiting; the store is not touched.
    void updateConnectionId(const std::optional<std::string>& bankCode,
                            const std::optional<std::string>& connectionId);

    const std::string& profilePrimaryKey() const { return profilePrimaryKey_; }
    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const { return loginsDataManager_; }

private:
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<CloudAccountSession> ovcAuth_;
    std::string profilePrimaryKey_;
    // The map, shared with the changes queued on the queue; written there only.
    struct Entries {
        std::mutex mutex;
        std::unordered_map<std::string, std::string> ids;
        // Changes queued and not applied yet: while one waits, a lookup takes the queue.
        std::atomic<int> queuedChanges{0};
    };
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    std::shared_ptr<fnd::DispatchQueue> synchronizeDispatchQueue_;
};

}  // namespace orv
