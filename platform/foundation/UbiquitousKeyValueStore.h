#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {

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
// Every store naming the same account and storage folder is backed by one
// property-list file, so data folders on one machine (also in different
// processes) see each other's changes. Without an account the values stay in
// a file of the data folder and nothing comes from outside.
//
// Values are kept in memory; synchronize() writes the local changes to the
// backing file (under a file lock, atomically) and takes in the changes of
// other stores, announcing them with the external-change notification. A
// local change made since the last synchronize() wins over another device's
// value for the same key. Thread-safe.
class UbiquitousKeyValueStore : public Object {
public:
    struct Configuration {
        std::string accountIdentifier;
        std::filesystem::path storageFolder;
    };

    static constexpr const char* kConfigurationFileName = "iCloudAccount.plist";
    static constexpr const char* kAccountIdentifierKey = "AccountIdentifier";
    static constexpr const char* kStorageFolderKey = "StorageFolder";

    // The store of the current data folder, made on first use.
    static std::shared_ptr<UbiquitousKeyValueStore> defaultStore();
    // Forgets the default store; the next defaultStore() reads the
    // configuration of the current data folder again (tests, and after the
    // data folder is chosen).
    static void resetDefaultStore();

    // The account configuration of a data folder; none when it names no
    // account (or its file cannot be read).
    static std::optional<Configuration> configurationOfDataFolder(
        const std::filesystem::path& root);
    // A store for the data folder `root`, as defaultStore() makes it.
    static std::shared_ptr<UbiquitousKeyValueStore> storeForDataFolder(
        const std::filesystem::path& root);
    // A store over the given backing file.
    static std::shared_ptr<UbiquitousKeyValueStore> storeWithFile(std::filesystem::path file);

    ~UbiquitousKeyValueStore() override;

    const std::filesystem::path& backingFile() const { return file_; }

    Value objectForKey(const std::string& key) const;
    // A null value removes the key.
    void setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    Value::Dictionary dictionaryRepresentation() const;
    // False when the backing file could not be written; the local changes
    // are then kept for the next call.
    bool synchronize();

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
    // stopPolling() or when the store is released.
    void startPolling(double seconds);
    void stopPolling();

    std::string className() const override { return "NSUbiquitousKeyValueStore"; }

private:
    explicit UbiquitousKeyValueStore(std::filesystem::path file);
    void loadIfNeeded();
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
};

}  // namespace fnd
