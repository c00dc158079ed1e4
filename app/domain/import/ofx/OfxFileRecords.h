#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace fnd {
class FileLock;
}

namespace orv {

// The statement file records file (".dictionaryOfHashOfxFiles.plist" of the documents folder):
// a dictionary from the MD5 of a statement file's bytes to its record. Reads and changes hold
// one lock (a mutex of the process and a lock file in the caches folder for other processes); a
// change rewrites the whole file through a temporary file and a rename. A records file that
// cannot be read as a dictionary is never changed or replaced.
class OfxFileRecords {
public:
    static std::filesystem::path path();
    static bool exists();
    // The record under the key; none without a records file or such a record.
    static std::optional<fnd::Value> recordForKey(const std::string& key);
    // Reads the records (none yet: empty), lets `edit` change them and writes them back;
    // false when the file could not be read or written.
    static bool change(const std::function<void(fnd::Value::Dictionary&)>& edit);
    // Writes the records `build` gives when there is no records file yet (checked under the
    // lock); false when it existed or could not be written.
    static bool createIfMissing(const std::function<fnd::Value::Dictionary()>& build);

private:
    class Guard {
    public:
        Guard();
        ~Guard();

    private:
        std::lock_guard<std::mutex> lock_;
        std::unique_ptr<fnd::FileLock> fileLock_;
    };
    static std::optional<fnd::Value::Dictionary> readLocked(const Guard& guard);
};

}  // namespace orv
