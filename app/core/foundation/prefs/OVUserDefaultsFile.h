#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/core/foundation/prefs/OVUserDefaultsProtocol.h"

namespace fnd {
class DispatchQueue;
}

namespace orv {

// The settings store over one XML property-list file. Reads are served from
// memory; the file is read once (or late, when it was protected at start) and
// written only by synchronize(), off the caller's thread.
//
// All access to the two dictionaries goes through a concurrent isolation
// queue: reads as synchronous blocks, changes as barrier blocks, so a read
// issued after a change on the same thread sees it.
class OVUserDefaultsFile final : public OVUserDefaultsProtocol,
                                 public std::enable_shared_from_this<OVUserDefaultsFile> {
public:
    // Opens the store on `path` (reading the file unless it is protected while
    // protected data is unavailable).
    static std::shared_ptr<OVUserDefaultsFile> initWithFile(const std::filesystem::path& path);
    ~OVUserDefaultsFile() override;

    const std::filesystem::path& path() const { return path_; }
    bool isSettingsWasRead() const;
    bool isSynchronizing() const;

    void protectedDataDidBecomeAvailable() override;
    fnd::Value objectForKey(const std::string& key) override;
    // A null value removes the key. A value the property-list writer cannot
    // write (a null inside it, a date outside years 0 to 9999, ...) is
    // refused and logged; the key keeps what it held.
    void setObject(const fnd::Value& value, const std::string& key) override;
    void removeObjectForKey(const std::string& key) override;
    void registerDefaults(const fnd::Value::Dictionary& defaults) override;
    fnd::Value::Dictionary dictionaryRepresentation() override;
    // Schedules a write of the file and answers true. Calls made while a
    // write is pending add one more write after it (never more than one), so
    // every change issued before a call reaches the file. A write finds
    // nothing to do when no value changed since the file was last written or
    // read (setting a key to the value it holds is no change).
    bool synchronize() override;
    bool boolForKey(const std::string& key) override;
    int64_t integerForKey(const std::string& key) override;
    std::optional<std::string> stringForKey(const std::string& key) override;
    std::optional<fnd::Value::Array> arrayForKey(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;
    void setInteger(int64_t value, const std::string& key) override;
    void setDouble(double value, const std::string& key) override;

    // Merges `defaults` into the stored settings (the caller waits). Ignored
    // while the file has not been read.
    void importUserDefaults(const fnd::Value::Dictionary& defaults);

    // The queue that orders all access; tests hold it busy to observe
    // ordering.
    const std::shared_ptr<fnd::DispatchQueue>& isolationQueue() const { return isolationQueue_; }

    // Waits until every block queued on the isolation queue so far has run,
    // including a scheduled write and the one that may follow it (tests and
    // shutdown).
    void waitForPendingWork();
    // How many times the file was written (tests).
    uint64_t writeCount() const { return writeCount_.load(); }

    // The file's settings, or an empty dictionary when it is missing or
    // cannot be read. A file that exists but does not parse is moved aside
    // (kept beside it as ".userDefaults.plist.unreadable-<time>") so that a
    // later write never destroys what may still be recovered.
    static fnd::Value::Dictionary readSettingFromFile(const std::filesystem::path& path);

private:
    explicit OVUserDefaultsFile(std::filesystem::path path);
    void readSettingsIntoCachedDefaults();
    void scheduleWrite();
    void finishWrite();
    void writeCachedDefaults();

    std::filesystem::path path_;
    fnd::Value::Dictionary cachedDefaults_;
    fnd::Value::Dictionary registeredDefaults_;
    std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    bool isSettingsWasRead_ = false;  // guarded by the isolation queue
    mutable std::mutex lockSynchronize_;
    bool isSynchronizing_ = false;  // guarded by lockSynchronize_
    // A synchronize came in while a write was pending (lockSynchronize_).
    bool isWriteRequestedAgain_ = false;
    // A value changed since the file was last written or read (isolation queue).
    bool changedSinceWrite_ = false;
    std::atomic<uint64_t> writeCount_{0};
};

}  // namespace orv
