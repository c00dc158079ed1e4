#pragma once

// What the interface's data routes share: the store and clock, the settings, the services they
// reach (object store, push delivery), the sealer of the profiles' file keys, and the reading
// of the caller every data route starts with.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/SqlValue.h"

namespace orvc {

class CloudServer;
struct HttpRequest;
class ObjectService;
class PushService;
class SecretSealer;
class ServerClock;
class SqlStore;
class SqlTransaction;
struct SyncSettings;

// The services the data routes reach besides the store.
class IdentityService;
class UserPoolService;

struct SyncPeers {
    ObjectService* objects = nullptr;
    std::string bucket;
    PushService* push = nullptr;
    // Holds the key the profiles' file keys are sealed with (DIR/keys/master.key).
    std::filesystem::path dataDir;
    // The identity pool, which names the user of a login and forgets the identity of a user
    // who deleted its account (optional).
    IdentityService* identity = nullptr;
    // The user pool, whose authenticators the two-factor routes turn off (optional: without
    // it those routes are not served).
    UserPoolService* userPool = nullptr;

    bool complete() const { return objects != nullptr && !bucket.empty() && !dataDir.empty(); }
};

// The caller of a data route: its user id (its identity id, which its verified signature
// names) and the device the call names, when it names one.
struct SyncCaller {
    std::string userId;
    std::string deviceId;
    // The push token the server holds for that device ("" for none, or without a device).
    std::string pushToken;
    // The user's row in `SyncAccountRoutes::userColumns()` order, when the reading asked for it.
    SqlRow user;
};

// One profile's file key, open.
struct SyncFileKey {
    std::string keyId;
    std::string key;  // 32 bytes
    std::string md5Base64;
};

class SyncContext {
public:
    // The payload of the silent push that tells a device to pull.
    static constexpr const char* kSilentPush = R"({"aps":{"content-available":1}})";
    static constexpr std::int64_t kDownloadSeconds = 3600;

    SyncContext(SqlStore& store, const ServerClock& clock, const SyncSettings& settings,
                SyncPeers peers);
    ~SyncContext();

    // The routes' server, for the addresses of presigned URLs.
    void setServer(CloudServer* server) { server_ = server; }

    SqlStore& store() { return store_; }
    const ServerClock& clock() const { return clock_; }
    const SyncSettings& settings() const { return settings_; }
    // Devices a user may have signed in at once: the settings' limit until the control
    // endpoint sets another (POST /control/v1/sync/settings), read by every sign-in.
    std::int64_t devicesLimit() const { return devicesLimit_.load(); }
    void setDevicesLimit(std::int64_t limit) { devicesLimit_.store(limit); }
    // Users a shared profile may have, the owner counted: the settings' limit until the
    // control endpoint sets another, read by every acceptance of a code.
    std::int64_t usersPerProfileLimit() const { return usersPerProfileLimit_.load(); }
    void setUsersPerProfileLimit(std::int64_t limit) { usersPerProfileLimit_.store(limit); }
    const SyncPeers& peers() const { return peers_; }

    // The caller's user must exist and not be deleted ("Sync/UserNotFound",
    // "Auth/UserDeleted"); a device the body names ("Device" {"Id"}) must be the user's and not
    // removed ("Auth/DeviceNotAuthorized"). Throws SyncRefusal. With `withUser`, the same
    // reading also gives the user's row (`SyncCaller::user`).
    SyncCaller caller(SqlTransaction& tx, const HttpRequest& request, const nlohmann::json& body,
                      bool withUser = false) const;
    // The push token the body's device carries ("Device" {"PushToken"}), "" when it carries
    // none: a device whose token is not known yet leaves the key out.
    static std::string sentPushToken(const nlohmann::json& body);
    // Makes `token` the push token of the caller's own device, when the call named a device
    // and the token is a new one for it: a device learns its token after signing in and then
    // sends it with its pulls and pushes. A token is one installation's, so any other device
    // that held it loses it. A removed device gets none. Returns whether anything changed.
    static bool recordPushToken(SqlTransaction& tx, const SyncCaller& caller,
                                const std::string& token);
    // Whether the user owns the profile or is one of its members.
    static bool mayUse(SqlTransaction& tx, const std::string& userId, const std::string& profileId);

    // A user's profile ids are its own (every first profile of every device has one id): the
    // server's id of the profile that `localId` names for the user, its own or one it joined,
    // if it names one. Requests carry the user's ids; the server's ids never leave it.
    static std::optional<std::string> profileNamed(SqlTransaction& tx, const std::string& userId,
                                                   const std::string& localId);
    // The same, making `localId` name a new profile of the user's own when it names none yet:
    // the new profile keeps the id on the server where no other profile has it, else it is
    // given one of its own. Two first claims of one name at once end with one profile.
    static std::string claimProfile(SqlTransaction& tx, const std::string& userId,
                                    const std::string& localId);

    // Locks the profile's row (when there is one) until the transaction ends: the writers of
    // one profile take turns, those of different profiles never meet.
    static void lockProfile(SqlTransaction& tx, const std::string& profileId);

    // A server time in milliseconds later than `previous` (the times of one profile increase).
    std::int64_t nextTime(std::int64_t previous) const;

    // The profile's file key, made (once) when it has none.
    SyncFileKey fileKey(SqlTransaction& tx, const std::string& profileId,
                        const std::string& madeBy) const;
    // The profile's file key, or nothing.
    std::optional<SyncFileKey> existingFileKey(SqlTransaction& tx,
                                               const std::string& profileId) const;
    // {"URL", "KeyData", "KeyMD5"}: a GET of "<owner>/<uid>" presigned with the server's own
    // credentials for an hour, with the key that encrypts it.
    nlohmann::json downloadURL(const std::string& ownerId, const std::string& uid,
                               const SyncFileKey& key) const;

    // Sends the silent push to every device that can see one of `profileIds`, except the
    // caller's own device.
    void notifyDevices(const std::vector<std::string>& profileIds, const SyncCaller& except);

private:
    SqlStore& store_;
    const ServerClock& clock_;
    const SyncSettings& settings_;
    std::atomic<std::int64_t> devicesLimit_;
    std::atomic<std::int64_t> usersPerProfileLimit_;
    SyncPeers peers_;
    std::unique_ptr<SecretSealer> sealer_;
    CloudServer* server_ = nullptr;
};

// A file uid that names a file (neither empty nor the "EMPTY" marker).
bool isFileUid(const std::string& uid);

}  // namespace orvc
