#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace fnd {
namespace {

std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

std::filesystem::path standardPath() {
    return Sandbox::library() / "Preferences" /
           (Bundle::mainBundle().bundleIdentifier() + ".plist");
}

// Beside the file, never removed (see FileLock).
std::filesystem::path lockPath(const std::filesystem::path& path) {
    std::filesystem::path lock = path;
    lock += ".lock";
    return lock;
}

void moveAside(const std::filesystem::path& path) {
    auto moved = FileManager::defaultManager().moveItemAside(path, "unreadable");
    // This layer has no log of its own; the message goes where the platform's
    // console would show it.
    if (moved.ok()) {
        std::fprintf(stderr, "UserDefaults: unreadable file kept as %s\n", moved->c_str());
    } else {
        std::fprintf(stderr, "UserDefaults: unreadable file %s could not be moved aside\n",
                     path.c_str());
    }
}

// Lays this store's unsaved changes (`changed`, their values in `values`; a key without a
// value was removed) over a version read from the file.
void overlayChanges(Value::Dictionary& disk, const Value::Dictionary& values,
                    const std::set<std::string, std::less<>>& changed) {
    for (const std::string& key : changed) {
        auto local = values.find(key);
        if (local == values.end()) {
            disk.erase(key);
        } else {
            disk[key] = local->second;
        }
    }
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard) {
        gStandard = std::make_unique<UserDefaults>(standardPath());
    }
    return *gStandard;
}

void UserDefaults::resetStandardUserDefaults() {
    std::lock_guard lock(gStandardMutex);
    if (!gStandard) {
        return;
    }
    // Keep the object (callers may hold references) and point it at the
    // current sandbox's file.
    std::lock_guard inner(gStandard->mutex_);
    gStandard->resetLocked(standardPath());
}

UserDefaults::UserDefaults(std::filesystem::path path) : path_(std::move(path)) {}

std::shared_ptr<UserDefaults> UserDefaults::suiteNamed(const std::string& suiteName) {
    const std::filesystem::path container = Sandbox::appGroupContainer(suiteName);
    if (container.empty()) {
        return nullptr;
    }
    const std::filesystem::path path = container / "Library" / "Preferences" / (suiteName + ".plist");
    // Kept for the process, like the standard defaults: a change not yet written is never lost
    // with the last user's reference.
    static std::mutex suitesMutex;
    static std::map<std::filesystem::path, std::shared_ptr<UserDefaults>>* suites =
        new std::map<std::filesystem::path, std::shared_ptr<UserDefaults>>();
    std::lock_guard lock(suitesMutex);
    auto& slot = (*suites)[path];
    if (!slot) {
        slot = std::make_shared<UserDefaults>(path);
    }
    return slot;
}

std::filesystem::path UserDefaults::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void UserDefaults::resetLocked(std::filesystem::path path) {
    path_ = std::move(path);
    loaded_ = false;
    fileStamp_ = {};
    values_.clear();
    registered_.clear();
    changedKeys_.clear();
}

UserDefaults::FileStamp UserDefaults::stampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true, static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool UserDefaults::readFile(const std::filesystem::path& path, Value::Dictionary& out) {
    out.clear();
    if (!FileManager::defaultManager().fileExists(path)) {
        return true;
    }
    auto read = PropertyList::readFile(path);
    if (read.ok() && read->isDictionary()) {
        out = *read->dictionary();
        return true;
    }
    moveAside(path);
    return false;
}

void UserDefaults::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    fileStamp_ = stampOf(path_);
    readFile(path_, values_);
    if (!FileManager::defaultManager().fileExists(path_)) {
        fileStamp_ = {};
    }
}

void UserDefaults::postDidChange() {
    NotificationCenter::defaultCenter().post(kUserDefaultsDidChangeNotification);
}

Value UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    if (auto it = values_.find(key); it != values_.end()) {
        return it->second;
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return it->second;
    }
    return {};
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    Value v = objectForKey(key);
    if (const std::string* s = v.string()) {
        return *s;
    }
    return std::nullopt;
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        changedKeys_.insert(key);
        auto it = values_.find(key);
        if (it != values_.end() && it->second == value && it->second.type() == value.type()) {
            return;
        }
        values_[key] = value;
    }
    postDidChange();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        changedKeys_.insert(key);
        if (values_.erase(key) == 0) {
            return;
        }
    }
    postDidChange();
}

void UserDefaults::registerDefaults(const Value::Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        registered_[key] = value;
    }
}

Value::Dictionary UserDefaults::dictionaryRepresentation() {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    Value::Dictionary result = registered_;
    for (const auto& [key, value] : values_) {
        result[key] = value;
    }
    return result;
}

bool UserDefaults::reloadIfChanged() {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (!loaded_) {
            // The first read takes the file as it is now.
            loadIfNeeded();
            return false;
        }
        const FileStamp stamp = stampOf(path_);
        if (stamp == fileStamp_) {
            return false;
        }
        Value::Dictionary disk;
        if (stamp.exists) {
            auto read = PropertyList::readFile(path_);
            if (!read.ok() || !read->isDictionary()) {
                // Not moved aside here: reading never changes the folder. The stamp is kept,
                // so the same broken version is not parsed again on every read.
                fileStamp_ = stamp;
                return false;
            }
            disk = *read->dictionary();
        }
        overlayChanges(disk, values_, changedKeys_);
        changed = disk != values_;
        values_ = std::move(disk);
        fileStamp_ = stamp;
    }
    if (changed) {
        postDidChange();
    }
    return changed;
}

bool UserDefaults::synchronize() {
    bool tookOutsideChanges = false;
    bool written = true;
    {
        std::lock_guard lock(mutex_);
        loadIfNeeded();
        auto& files = FileManager::defaultManager();
        const bool writing = !changedKeys_.empty();
        if (writing && !files.createDirectory(path_.parent_path(), true).ok()) {
            return false;
        }
        // Stores in other processes merge into the same file: reading,
        // merging and writing happen under the lock file, or one process's
        // keys would vanish under the other's write.
        std::optional<FileLock> fileLock;
        if (writing) {
            fileLock.emplace(lockPath(path_));
        }
        // When writing, the file is always read again: a file replaced
        // twice within the file system's timestamp granularity can look
        // unchanged.
        // Stamped before reading: a version written while this one is read then shows as a
        // change next time instead of passing for the version read.
        const FileStamp before = stampOf(path_);
        if (writing || !(before == fileStamp_)) {
            // Start from the file and lay the local changes over it.
            Value::Dictionary disk;
            readFile(path_, disk);
            overlayChanges(disk, values_, changedKeys_);
            tookOutsideChanges = disk != values_;
            values_ = std::move(disk);
            fileStamp_ = before;
        }
        if (writing) {
            written = PropertyList::writeFile(Value(values_), path_).ok();
            if (written) {
                changedKeys_.clear();
                fileStamp_ = stampOf(path_);
            }
        }
    }
    if (tookOutsideChanges) {
        postDidChange();
    }
    return written;
}

}  // namespace fnd
