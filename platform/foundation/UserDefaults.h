#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/Value.h"

namespace fnd {

// Posted (object null, on the thread that made the change) after a stored
// value changed, or after synchronize() took in changes made to the file
// outside this process.
inline constexpr const char* kUserDefaultsDidChangeNotification =
    "NSUserDefaultsDidChangeNotification";

// The platform's standard defaults store: a property-list file of the
// sandbox (Library/Preferences/<bundle id>.plist) that the user or a test may
// edit, also while the application runs (the platform's Settings application
// does this on a phone). Registered defaults are kept in memory only.
// Thread-safe.
//
// synchronize() writes the values changed here and takes in what was changed
// in the file meanwhile: a key changed here wins over the file's value for
// the same key. Reading, merging and writing happen under a lock file beside
// the file ("<name>.lock"), so stores in several processes lose no keys. A file that exists but
// cannot be read as a dictionary is moved aside (kept as "<name>.unreadable-<seconds>") before
// anything is written over it.
class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();
    // Drops the shared store's memory so the next use reads the file of the
    // current sandbox again (tests, and after the data folder is chosen).
    static void resetStandardUserDefaults();

    explicit UserDefaults(std::filesystem::path path);

    // The defaults of a suite shared with other processes: the property list
    // "Library/Preferences/<name>.plist" of the app-group container named
    // `suiteName`. One object per file in this process, so every user here
    // sees the others' changes at once; other processes see them after
    // synchronize(). None when the name cannot be a container's.
    static std::shared_ptr<UserDefaults> suiteNamed(const std::string& suiteName);

    std::filesystem::path path() const;

    Value objectForKey(const std::string& key);
    // A null value removes the key.
    void setObject(const Value& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void registerDefaults(const Value::Dictionary& defaults);
    // Registered defaults overlaid with the stored values.
    Value::Dictionary dictionaryRepresentation();
    // Takes in outside changes of the file and writes the local ones; false
    // when writing failed (the local changes are then kept for the next try).
    bool synchronize();
    // Takes in what was written to the file from outside since this store last read it, and
    // nothing else: it never writes, so a reader of a file another process writes (an
    // extension reading its application's suite) may call it before each read. The file is
    // read again only when its stamp changed; each write replaces the file under a new inode,
    // so a version differs from the one it replaced. A key changed here and not yet written
    // still wins. A file that cannot be read leaves the values as they were (the next write
    // moves it aside). True when values changed.
    bool reloadIfChanged();

    bool boolForKey(const std::string& key) { return objectForKey(key).boolValue(); }
    int64_t integerForKey(const std::string& key) { return objectForKey(key).integerValue(); }
    double doubleForKey(const std::string& key) { return objectForKey(key).doubleValue(); }
    std::optional<std::string> stringForKey(const std::string& key);
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setInteger(int64_t value, const std::string& key) {
        setObject(Value::integer(value), key);
    }
    void setDouble(double value, const std::string& key) { setObject(Value(value), key); }

private:
    // What identifies one version of the file: a rename over it or a write
    // changes at least one of these.
    struct FileStamp {
        bool exists = false;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedNanoseconds = 0;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    static FileStamp stampOf(const std::filesystem::path& path);
    // Reads the file into `out`; false when it exists but is unreadable (it
    // is then moved aside).
    static bool readFile(const std::filesystem::path& path, Value::Dictionary& out);
    void loadIfNeeded();
    void resetLocked(std::filesystem::path path);
    static void postDidChange();

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    bool loaded_ = false;
    FileStamp fileStamp_;
    Value::Dictionary values_;
    Value::Dictionary registered_;
    // Keys set or removed here since the last successful write.
    std::set<std::string, std::less<>> changedKeys_;
};

}  // namespace fnd
