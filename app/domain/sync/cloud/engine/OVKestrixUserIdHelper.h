#pragma once

// The maker-side user id: the online-banking id the user's devices share through the iCloud
// key-value store, or else an id made once on this device; and which id was last sent for
// which cloud user, so that the sync engine sends it again only when it changed. One helper a
// process, used from the main thread and the sync engine's queue: its operations take a lock of
// its own, so that two first calls make one device id.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace fnd {
class UbiquitousKeyValueStore;
}

namespace orv {

class OVUserDefaultsProtocol;

class OVKestrixUserIdHelper {
public:
    static constexpr const char* kOnlineBankingIdKey = "OnlineBankingId";
    static constexpr const char* kKestrixDeviceIdKey = "KestrixDeviceId";
    static constexpr const char* kLastSyncedKeyPrefix = "lastKestrixUserIdSynced_";
    static constexpr const char* kOVCUserIdKey = "ovcUserId";

    // Over the app-wide settings (OVUserDefaults) unless `defaults` names other ones.
    explicit OVKestrixUserIdHelper(std::shared_ptr<fnd::UbiquitousKeyValueStore> ubiquitousKeyValueStore,
                                   OVUserDefaultsProtocol* defaults = nullptr);

    std::string KestrixUserId();
    std::optional<std::string> onlineBankingId();
    bool hasChangesForOVCUserId(const std::string& ovcUserId);
    void saveSyncedKestrixUserIdWithOVCUserId(const std::string& ovcUserId);
    void cleanLastValue();

private:
    std::string kestrixUserIdLocked();
    std::optional<std::string> onlineBankingIdLocked();

    std::shared_ptr<fnd::UbiquitousKeyValueStore> store_;
    OVUserDefaultsProtocol& defaults_;
    std::recursive_mutex mutex_;
    std::optional<std::string> cachedOnlineBankingId_;
};

}  // namespace orv
