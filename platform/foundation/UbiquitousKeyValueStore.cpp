#include "platform/foundation/UbiquitousKeyValueStore.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStoreFileName = "KeyValueStore.plist";
constexpr const char* kLockFileName = "KeyValueStore.lock";
constexpr const char* kLocalStoreFileName = "UbiquitousKeyValueStore.plist";

std::mutex gDefaultMutex;
std::shared_ptr<UbiquitousKeyValueStore> gDefault;

fs::path defaultStorageFolder() {
    if (const char* env = std::getenv("ORVANE_ICLOUD_HOME"); env != nullptr && env[0] != '\0') {
        return fs::path(env);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".orvane-icloud";
    }
    return fs::temp_directory_path() / "orvane-icloud";
}

// A folder name for the account: the identifier itself when it is a plain
// name, else its bytes in hexadecimal, so no identifier can reach outside the
// storage folder.
std::string accountFolderName(const std::string& account) {
    bool plain = account != "." && account != "..";
    for (unsigned char c : account) {
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '@' || c == '+')) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return account;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "x-";
    for (unsigned char c : account) {
        hex += kHex[c >> 4];
        hex += kHex[c & 0x0F];
    }
    return hex;
}

std::array<int64_t, 3> stampOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {-1, -1, -1};
    }
    return {static_cast<int64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The backing file's dictionary; an unreadable file is moved aside (and
// reported on the console, this layer having no log) and reads as empty.
Value::Dictionary readStoreFile(const fs::path& path) {
    auto& files = FileManager::defaultManager();
    if (!files.fileExists(path)) {
        return {};
    }
    auto read = PropertyList::readFile(path);
    if (read.ok() && read->isDictionary()) {
        return *read->dictionary();
    }
    if (auto aside = files.moveItemAside(path, "unreadable"); aside.ok()) {
        std::fprintf(stderr, "UbiquitousKeyValueStore: unreadable store kept as %s\n",
                     aside->c_str());
    } else {
        std::fprintf(stderr, "UbiquitousKeyValueStore: unreadable store %s\n", path.c_str());
    }
    return {};
}

}  // namespace

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::defaultStore() {
    std::lock_guard lock(gDefaultMutex);
    if (!gDefault) {
        gDefault = storeForDataFolder(Sandbox::root());
    }
    return gDefault;
}

void UbiquitousKeyValueStore::resetDefaultStore() {
    std::shared_ptr<UbiquitousKeyValueStore> old;
    {
        std::lock_guard lock(gDefaultMutex);
        old = std::move(gDefault);
    }
    if (old) {
        old->stopPolling();
    }
}

std::optional<UbiquitousKeyValueStore::Configuration>
UbiquitousKeyValueStore::configurationOfDataFolder(const fs::path& root) {
    const fs::path file = root / "Library" / "Preferences" / kConfigurationFileName;
    if (!FileManager::defaultManager().fileExists(file)) {
        return std::nullopt;
    }
    auto read = PropertyList::readFile(file);
    if (!read.ok() || !read->isDictionary()) {
        return std::nullopt;
    }
    const std::string* account = (*read)[kAccountIdentifierKey].string();
    if (account == nullptr || account->empty()) {
        return std::nullopt;
    }
    Configuration configuration{*account, defaultStorageFolder()};
    if (const std::string* folder = (*read)[kStorageFolderKey].string();
        folder != nullptr && !folder->empty()) {
        configuration.storageFolder = fs::path(*folder);
    }
    return configuration;
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::storeForDataFolder(
    const fs::path& root) {
    if (auto configuration = configurationOfDataFolder(root)) {
        return storeWithFile(configuration->storageFolder /
                             accountFolderName(configuration->accountIdentifier) / kStoreFileName);
    }
    return storeWithFile(root / "Library" / "Preferences" / kLocalStoreFileName);
}

std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::storeWithFile(fs::path file) {
    return std::shared_ptr<UbiquitousKeyValueStore>(new UbiquitousKeyValueStore(std::move(file)));
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(fs::path file) : file_(std::move(file)) {}

UbiquitousKeyValueStore::~UbiquitousKeyValueStore() = default;

void UbiquitousKeyValueStore::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    FileLock lock(file_.parent_path() / kLockFileName);
    seen_ = readStoreFile(file_);
    seenStamp_ = stampOf(file_);
    values_ = seen_;
}

Value UbiquitousKeyValueStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const_cast<UbiquitousKeyValueStore*>(this)->loadIfNeeded();
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

std::optional<std::string> UbiquitousKeyValueStore::stringForKey(const std::string& key) const {
    Value value = objectForKey(key);
    if (const std::string* s = value.string()) {
        return *s;
    }
    return std::nullopt;
}

void UbiquitousKeyValueStore::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    values_[key] = value;
    pending_[key] = value;
}

void UbiquitousKeyValueStore::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    values_.erase(key);
    pending_[key] = std::nullopt;
}

Value::Dictionary UbiquitousKeyValueStore::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    const_cast<UbiquitousKeyValueStore*>(this)->loadIfNeeded();
    return values_;
}

bool UbiquitousKeyValueStore::synchronize() {
    std::vector<Value> changedKeys;
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        auto& files = FileManager::defaultManager();
        if (!files.createDirectory(file_.parent_path(), true).ok()) {
            return false;
        }
        FileLock fileLock(file_.parent_path() / kLockFileName);
        Value::Dictionary disk = readStoreFile(file_);

        // Keys another store changed since this one last looked; a key with
        // a local change keeps the local value and is not reported.
        std::set<std::string, std::less<>> keys;
        for (const auto& entry : disk) {
            keys.insert(entry.first);
        }
        for (const auto& entry : seen_) {
            keys.insert(entry.first);
        }
        for (const std::string& key : keys) {
            if (pending_.count(key) != 0) {
                continue;
            }
            const Value* before = seen_.count(key) ? &seen_.find(key)->second : nullptr;
            const Value* now = disk.count(key) ? &disk.find(key)->second : nullptr;
            if ((before == nullptr) != (now == nullptr) ||
                (before != nullptr && !(*before == *now))) {
                changedKeys.emplace_back(key);
            }
        }

        for (const auto& [key, value] : pending_) {
            if (value) {
                disk[key] = *value;
            } else {
                disk.erase(key);
            }
        }
        if (!pending_.empty()) {
            written = PropertyList::writeFile(Value(disk), file_).ok();
        }
        if (written) {
            pending_.clear();
            seen_ = disk;
            seenStamp_ = stampOf(file_);
        }
        values_ = std::move(disk);
    }

    if (!changedKeys.empty()) {
        auto self = std::static_pointer_cast<UbiquitousKeyValueStore>(shared_from_this());
        Value userInfo = Value::dictionary(
            {{kUbiquitousKeyValueStoreChangeReasonKey,
              Value::integer(kUbiquitousKeyValueStoreServerChange)},
             {kUbiquitousKeyValueStoreChangedKeysKey, Value(std::move(changedKeys))}});
        DispatchQueue::main().async([self, userInfo] {
            NotificationCenter::defaultCenter().post(
                kUbiquitousKeyValueStoreDidChangeExternallyNotification, self, userInfo);
        });
    }
    return written;
}

bool UbiquitousKeyValueStore::backingFileChanged() const {
    std::lock_guard lock(mutex_);
    return !loaded_ || stampOf(file_) != seenStamp_;
}

void UbiquitousKeyValueStore::startPolling(double seconds) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++pollGeneration_;
    }
    schedulePoll(generation, seconds);
}

void UbiquitousKeyValueStore::stopPolling() {
    std::lock_guard lock(mutex_);
    ++pollGeneration_;
}

void UbiquitousKeyValueStore::schedulePoll(uint64_t generation, double seconds) {
    std::weak_ptr<UbiquitousKeyValueStore> weak =
        std::static_pointer_cast<UbiquitousKeyValueStore>(shared_from_this());
    DispatchQueue::main().asyncAfter(seconds, [weak, generation, seconds] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        {
            std::lock_guard lock(self->mutex_);
            if (self->pollGeneration_ != generation) {
                return;
            }
        }
        if (self->backingFileChanged()) {
            self->synchronize();
        }
        self->schedulePoll(generation, seconds);
    });
}

}  // namespace fnd
