#include "app/core/foundation/prefs/OVUserDefaultsFile.h"

#include <cstdio>
#include <exception>
#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

std::string userInfoText(const fnd::Error& error) {
    return fnd::Value(error.fullUserInfo()).description();
}

std::string isolationLabel(const void* store) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", store);
    return std::string("OVUserDefaultsFile.isolation.") + address;
}

// Keeps an unparsable settings file beside the original under a new name, so
// that the next write cannot destroy what may still be recovered by hand.
void moveAsideUnreadableFile(const std::filesystem::path& path) {
    auto moved = fnd::FileManager::defaultManager().moveItemAside(path, "unreadable");
    if (moved.ok()) {
        OV_LOG_WARN("UserDefaultsFile: Unreadable settings file kept as: " + moved->string());
    } else {
        OV_LOG_ERROR("UserDefaultsFile: Can't move unreadable settings file aside: " +
                     userInfoText(moved.error()));
    }
}

}  // namespace

OVUserDefaultsFile::OVUserDefaultsFile(std::filesystem::path path)
    : path_(std::move(path)),
      isolationQueue_(fnd::DispatchQueue::makeConcurrent(isolationLabel(this))) {}

OVUserDefaultsFile::~OVUserDefaultsFile() = default;

std::shared_ptr<OVUserDefaultsFile> OVUserDefaultsFile::initWithFile(
    const std::filesystem::path& path) {
    std::shared_ptr<OVUserDefaultsFile> store(new OVUserDefaultsFile(path));

    const bool isProtected = OVFilesUtils::isProtectedItemAtPath(path);
    if (isProtected && !fnd::ProtectedData::isAvailable()) {
        OV_LOG_WARN(
            "UserDefaultsFile: Settings file protected. Try when protected data did become "
            "available!");
        return store;
    }
    if (isProtected && !OVFilesUtils::fixProtectionAndPermissionAtPath(path)) {
        OV_LOG_ERROR("UserDefaultsFile: Can't fix file protections!");
    }
    store->isolationQueue_->syncBarrier([&] { store->readSettingsIntoCachedDefaults(); });
    return store;
}

bool OVUserDefaultsFile::isSettingsWasRead() const {
    bool read = false;
    isolationQueue_->sync([&] { read = isSettingsWasRead_; });
    return read;
}

bool OVUserDefaultsFile::isSynchronizing() const {
    std::lock_guard lock(lockSynchronize_);
    return isSynchronizing_;
}

fnd::Value::Dictionary OVUserDefaultsFile::readSettingFromFile(const std::filesystem::path& path) {
    OV_LOG_INFO("UserDefaultsFile: Read setting from file: " + path.string());
    auto& files = fnd::FileManager::defaultManager();
    if (!files.fileExists(path)) {
        OV_LOG_WARN("UserDefaultsFile: File with settings does not exist!");
        return {};
    }
    auto data = files.contentsOfFile(path);
    if (!data.ok()) {
        OV_LOG_ERROR("UserDefaultsFile: Read file error: " + userInfoText(data.error()));
        return {};
    }
    OV_LOG_INFO("UserDefaultsFile: Read settings data length: " + std::to_string(data->length()));
    auto parsed = fnd::PropertyList::read(*data);
    if (!parsed.ok() || !parsed->isDictionary()) {
        const std::string reason = parsed.ok()
                                       ? std::string("{NSDebugDescription = \"not a dictionary\"}")
                                       : userInfoText(parsed.error());
        OV_LOG_ERROR("UserDefaultsFile: Error reading plist: " + reason);
        moveAsideUnreadableFile(path);
        return {};
    }
    OV_LOG_INFO("UserDefaultsFile: Was readed " + std::to_string(parsed->count()) + " keys");
    return *parsed->dictionary();
}

// Runs on the isolation queue as a barrier.
void OVUserDefaultsFile::readSettingsIntoCachedDefaults() {
    cachedDefaults_ = readSettingFromFile(path_);
    isSettingsWasRead_ = true;
}

void OVUserDefaultsFile::protectedDataDidBecomeAvailable() {
    OV_LOG_INFO("UserDefaultsFile: protectedDataDidBecomeAvailable");
    isolationQueue_->syncBarrier([this] {
        if (isSettingsWasRead_) {
            return;
        }
        OV_LOG_INFO("UserDefaultsFile: Need to read settings file");
        if (!OVFilesUtils::fixProtectionAndPermissionAtPath(path_)) {
            OV_LOG_ERROR("UserDefaultsFile: Can't fix file protections!");
        }
        readSettingsIntoCachedDefaults();
    });
}

fnd::Value OVUserDefaultsFile::objectForKey(const std::string& key) {
    fnd::Value result;
    isolationQueue_->sync([&] {
        if (auto it = cachedDefaults_.find(key); it != cachedDefaults_.end()) {
            result = it->second;
        } else if (auto reg = registeredDefaults_.find(key); reg != registeredDefaults_.end()) {
            result = reg->second;
        }
    });
    return result;
}

void OVUserDefaultsFile::setObject(const fnd::Value& value, const std::string& key) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    // The whole cache is written as one property list: a value the writer
    // refuses would make every later write fail, so it never enters the cache.
    if (auto writable = fnd::PropertyList::write(fnd::Value::dictionary({{key, value}}));
        !writable.ok()) {
        OV_LOG_ERROR("UserDefaultsFile: Refused a value that cannot be written for key: " + key +
                     ". Error: " + userInfoText(writable.error()));
        return;
    }
    auto self = shared_from_this();
    isolationQueue_->asyncBarrier([self, value, key] {
        auto [it, added] = self->cachedDefaults_.try_emplace(key, value);
        if (added || !(it->second == value)) {
            it->second = value;
            self->changedSinceWrite_ = true;
        }
    });
}

void OVUserDefaultsFile::removeObjectForKey(const std::string& key) {
    auto self = shared_from_this();
    isolationQueue_->asyncBarrier([self, key] {
        if (self->cachedDefaults_.erase(key) > 0) {
            self->changedSinceWrite_ = true;
        }
    });
}

void OVUserDefaultsFile::registerDefaults(const fnd::Value::Dictionary& defaults) {
    auto self = shared_from_this();
    isolationQueue_->asyncBarrier([self, defaults] {
        for (const auto& [key, value] : defaults) {
            self->registeredDefaults_[key] = value;
        }
    });
}

fnd::Value::Dictionary OVUserDefaultsFile::dictionaryRepresentation() {
    fnd::Value::Dictionary result;
    isolationQueue_->sync([&] {
        result = registeredDefaults_;
        for (const auto& [key, value] : cachedDefaults_) {
            result[key] = value;
        }
    });
    return result;
}

bool OVUserDefaultsFile::synchronize() {
    {
        std::lock_guard lock(lockSynchronize_);
        if (isSynchronizing_) {
            // A write is already scheduled, but it may not see the changes
            // made since: one more write follows it, however many calls come
            // in meanwhile.
            isWriteRequestedAgain_ = true;
            return true;
        }
        isSynchronizing_ = true;
    }
    scheduleWrite();
    return true;
}

// Requires isSynchronizing_ set by the caller.
void OVUserDefaultsFile::scheduleWrite() {
    auto self = shared_from_this();
    isolationQueue_->asyncBarrier([self] {
        // Runs however the write ends, so a failed write never blocks every
        // later synchronize.
        struct FinishWrite {
            OVUserDefaultsFile& store;
            ~FinishWrite() { store.finishWrite(); }
        } finishWrite{*self};
        self->writeCachedDefaults();
    });
}

// Runs at the end of a scheduled write. A synchronize that came in while the
// write was pending gets its own write, queued behind every change issued
// before that call.
void OVUserDefaultsFile::finishWrite() {
    {
        std::lock_guard lock(lockSynchronize_);
        if (!isWriteRequestedAgain_) {
            isSynchronizing_ = false;
            return;
        }
        isWriteRequestedAgain_ = false;
    }
    scheduleWrite();
}

// Runs on the isolation queue as a barrier.
void OVUserDefaultsFile::writeCachedDefaults() {
    if (!isSettingsWasRead_) {
        OVLogService::logToFramework(
            "UserDefaultsFile: Settings does not read! Synchronization is ignored.",
            kLogFlagWarning, 0);
        return;
    }
    if (cachedDefaults_.empty()) {
        OV_LOG_WARN("UserDefaultsFile: Cached defaults empty!");
        return;
    }
    // Nothing changed since the file was last written (or read): it already says all this.
    if (!changedSinceWrite_) {
        return;
    }
    auto data = fnd::PropertyList::write(fnd::Value(cachedDefaults_));
    if (!data.ok() || data->empty()) {
        OV_LOG_ERROR(
            "UserDefaultsFile: Failed serialize cachedDefaults to data for writing! Error: " +
            (data.ok() ? std::string("(null)") : userInfoText(data.error())));
        return;
    }
    if (!OVFilesUtils::createFileWithFixProtection(path_.parent_path())) {
        OV_LOG_ERROR("UserDefaultsFile: Failed create settings directory!");
        return;
    }
    // Written through a temporary file and renamed, so a crash mid-write
    // never leaves a truncated settings file. The new file takes the old one's mode: a file
    // that others could read (made by another program, or by an earlier edition) is made the
    // user's alone first.
    std::error_code missing;
    if (std::filesystem::exists(path_, missing)) {
        (void)OVFilesUtils::fixProtectionAndPermissionAtPath(path_);
    }
    auto written = fnd::FileManager::defaultManager().writeAtomically(path_, *data);
    if (!written.ok()) {
        OV_LOG_ERROR("UserDefaultsFile: Error write cachedDefaults data to the file: " +
                     userInfoText(written.error()));
        return;
    }
    changedSinceWrite_ = false;
    writeCount_.fetch_add(1);
    OV_LOG_VERBOSE("UserDefaultsFile: Success synchronized!");
}

void OVUserDefaultsFile::importUserDefaults(const fnd::Value::Dictionary& defaults) {
    OV_LOG_DEBUG("UserDefaultsFile: Import user defaults. Key count: " +
                 std::to_string(defaults.size()));
    isolationQueue_->syncBarrier([&] {
        if (!isSettingsWasRead_) {
            OVLogService::logToFramework(
                "UserDefaultsFile: Cached defaults does not exists! Import defaults ignore.",
                kLogFlagWarning, 0);
            return;
        }
        for (const auto& [key, value] : defaults) {
            cachedDefaults_[key] = value;
        }
        changedSinceWrite_ = changedSinceWrite_ || !defaults.empty();
    });
}

void OVUserDefaultsFile::waitForPendingWork() {
    // A write may queue one more write as it ends, behind this barrier.
    do {
        isolationQueue_->syncBarrier([] {});
    } while (isSynchronizing());
}

bool OVUserDefaultsFile::boolForKey(const std::string& key) {
    return objectForKey(key).boolValue();
}

int64_t OVUserDefaultsFile::integerForKey(const std::string& key) {
    return objectForKey(key).integerValue();
}

std::optional<std::string> OVUserDefaultsFile::stringForKey(const std::string& key) {
    fnd::Value value = objectForKey(key);
    if (const std::string* text = value.string()) {
        return *text;
    }
    return std::nullopt;
}

std::optional<fnd::Value::Array> OVUserDefaultsFile::arrayForKey(const std::string& key) {
    fnd::Value value = objectForKey(key);
    if (const fnd::Value::Array* array = value.array()) {
        return *array;
    }
    return std::nullopt;
}

void OVUserDefaultsFile::setBool(bool value, const std::string& key) {
    setObject(fnd::Value(value), key);
}

void OVUserDefaultsFile::setInteger(int64_t value, const std::string& key) {
    setObject(fnd::Value::integer(value), key);
}

void OVUserDefaultsFile::setDouble(double value, const std::string& key) {
    setObject(fnd::Value(value), key);
}

}  // namespace orv
