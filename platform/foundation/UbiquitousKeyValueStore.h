#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace fnd {

class URLSession;

// Posted (object: the store, on the main queue) when synchronize() took in
// values that another device changed. The user info holds the reason under
// kUbiquitousKeyValueStoreChangeReasonKey and the changed keys (an array of
// texts) under kUbiquitousKeyValueStoreChangedKeysKey.
inline constexpr const char* kUbiquitousKeyValueStoreDidChangeExternallyNotification =
    "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
inline constexpr const char* kUbiquitousKeyValueStoreChangeReasonKey =
    "NSUbiquitousKeyValueStoreChangeReasonKey";
inline constexpr const char* kUbiquitousKeyValueStoreChangedKeysKey =
    "NSUbiquitousKeyValueStoreChangedKeysKey";
// Reasons: values changed on another device, or the account's store was
// first read on this one.
inline constexpr int64_t kUbiquitousKeyValueStoreServerChange = 0;
inline constexpr int64_t kUbiquitousKeyValueStoreInitialSyncChange = 1;

// The iCloud key-value store: small values shared by the devices of one
// iCloud account.
//
// Here a "device" is a data folder, and the account is named in the data
// folder's configuration file Library/Preferences/iCloudAccount.plist:
//   "AccountIdentifier"  the account (required for sharing)
//   "StorageFolder"      where the accounts' stores live (optional; else
//                        ORVANE_ICLOUD_HOME, else ~/.orvane-icloud)
// The device's token for the account at the cloud services ("WebAuthToken")
// is kept sealed in the data folder's keychain (service kKeychainService,
// the account identifier as the item's account); a "WebAuthToken" written
// into the file itself is read too.
//
// Two forms:
// - With an account, its token and cloud services configured (setServerLookup),
//   the values live on the services' key-value route: synchronize() sends the
//   local changes (POST {"set","remove"}) and takes the values other devices
//   changed since the last counter it saw (GET ?since=N). Values, pending
//   changes and the counter are kept in a file of the data folder
//   (kServerCacheFileName), so they outlast a restart and a failed exchange.
// - Otherwise every store naming the same account and storage folder is
//   backed by one property-list file, so data folders on one machine (also in
//   different processes) see each other's changes. Without an account the
//   values stay in a file of the data folder and nothing comes from outside.
//
// Values are kept in memory; synchronize() hands the local changes on and
// takes in the changes of other devices, announcing them with the
// external-change notification. A local change made since the last
// successful synchronize() wins over another device's value for the same key.
// Thread-safe; synchronize() calls run one at a time.
class UbiquitousKeyValueStore : public Object {
public:
    struct Configuration {
        std::string accountIdentifier;
        std::filesystem::path storageFolder;
        // "" when the data folder holds no token for the account.
        std::string webAuthToken;
    };

    // The cloud services' side of the store.
    struct Server {
        // The services' https base URL, and the authority file trusted for it
        // ("" for the system's).
        std::string url;
        std::string trustedCertificatesFile;
        // The container's API token, and the container and environment the
        // route is under.
        std::string apiToken;
        std::string container;
        std::string environment = "development";
        // Seconds an exchange may wait for the services.
        double timeout = 15;
    };
    // Answers the configured cloud services, or none. The foundation cannot
    // read the application's settings; the application hands this in at start.
    using ServerLookup = std::function<std::optional<Server>()>;
    // Answers the device's token at the services' push service ("" while it
    // has none). The foundation cannot reach the push client; the application
    // hands this in at start.
    using PushTokenSource = std::function<std::string()>;

    static constexpr const char* kConfigurationFileName = "iCloudAccount.plist";
    static constexpr const char* kAccountIdentifierKey = "AccountIdentifier";
    static constexpr const char* kStorageFolderKey = "StorageFolder";
    static constexpr const char* kWebAuthTokenKey = "WebAuthToken";
    static constexpr const char* kKeychainService = "org.orvane.icloud";
    static constexpr const char* kServerCacheFileName = "UbiquitousKeyValueStore-Server.plist";

    // The store of the current data folder, made on first use.
    static std::shared_ptr<UbiquitousKeyValueStore> defaultStore();
    // Forgets the default store; the next defaultStore() reads the
    // configuration of the current data folder again (tests, and after the
    // data folder is chosen).
    static void resetDefaultStore();

    static void setServerLookup(ServerLookup lookup);
    static void setPushTokenSource(PushTokenSource source);

    // The account configuration of a data folder; none when it names no
    // account (or its file cannot be read).
    static std::optional<Configuration> configurationOfDataFolder(
        const std::filesystem::path& root);
    // Names the account in the data folder's configuration file (keeping its
    // other keys) and seals the token in the data folder's keychain; the file
    // is written atomically, and only after the token is stored.
    static Status setAccountOfDataFolder(const std::filesystem::path& root,
                                         const std::string& accountIdentifier,
                                         const std::string& webAuthToken);
    // A store for the data folder `root`, as defaultStore() makes it.
    static std::shared_ptr<UbiquitousKeyValueStore> storeForDataFolder(
        const std::filesystem::path& root);
    // A store over the given backing file.
    static std::shared_ptr<UbiquitousKeyValueStore> storeWithFile(std::filesystem::path file);
    // A store of `account` on `server`, keeping its values in `cacheFile`.
    static std::shared_ptr<UbiquitousKeyValueStore> storeWithServer(
        Server server, std::string accountIdentifier, std::string webAuthToken,
        std::filesystem::path cacheFile);

    ~UbiquitousKeyValueStore() override;

    // The shared file, or in the server form the data folder's file of values.
    const std::filesystem::path& backingFile() const { return file_; }
    bool isServerBacked() const { return server_.has_value(); }

    Value objectForKey(const std::string& key) const;
    // A null value removes the key.
    void setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    Value::Dictionary dictionaryRepresentation() const;
    // False when the local changes could not be handed on (the backing file
    // not written; the services not reached or refusing them); they are then
    // kept for the next call. In the server form it waits for the services
    // (at most their time-out).
    bool synchronize();
    // In the server form: registers the device's push token for the account
    // with the services ("tokens/register"), so that the other devices' changes
    // reach this one as pushes ("kvs"), unless this store registered the same
    // token already. synchronize() does it first whenever needed. False without
    // the server form or a token, or when the services did not take it (tried
    // again at the next call).
    bool registerPushToken();

    std::optional<std::string> stringForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
    int64_t longLongForKey(const std::string& key) const {
        return objectForKey(key).integerValue();
    }
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setLongLong(int64_t value, const std::string& key) {
        setObject(Value::integer(value), key);
    }

    // Looks at the backing file every `seconds` of Clock time (on the main
    // queue) and synchronizes when another store changed it, the way the
    // platform delivers remote changes without being asked. Stops with
    // stopPolling() or when the store is released. The server form learns of
    // changes from pushes instead, and does not poll.
    void startPolling(double seconds);
    void stopPolling();

    std::string className() const override { return "NSUbiquitousKeyValueStore"; }

private:
    struct ServerAccount {
        Server server;
        std::string accountIdentifier;
        std::string webAuthToken;
        std::shared_ptr<URLSession> session;
    };

    explicit UbiquitousKeyValueStore(std::filesystem::path file);
    void loadIfNeeded();
    void loadServerCacheLocked();
    bool writeServerCacheLocked() const;
    bool synchronizeWithFile();
    bool synchronizeWithServer();
    bool registerPushTokenLocked();
    std::string serverRoute(const std::string& call) const;
    void announce(std::vector<Value> changedKeys, int64_t reason);
    void schedulePoll(uint64_t generation, double seconds);
    bool backingFileChanged() const;

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    Value::Dictionary values_;
    // The backing file's content as this store last read or wrote it.
    Value::Dictionary seen_;
    // Local changes not yet written: a value, or none for a removal.
    std::map<std::string, std::optional<Value>, std::less<>> pending_;
    // Identity, size and modification time of the file when last read or
    // written (all -1 while it did not exist).
    std::array<int64_t, 3> seenStamp_{-1, -1, -1};
    uint64_t pollGeneration_ = 0;

    // The server form: where, and the services' change counter last taken in (none before
    // the first read).
    std::optional<ServerAccount> server_;
    std::optional<int64_t> counter_;
    // One exchange with the services at a time.
    std::mutex exchangeMutex_;
    // The push token the services last took for this store's account (under exchangeMutex_).
    std::string registeredPushToken_;
};

}  // namespace fnd
