#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

inline constexpr const char* kZipArchiveErrorDomain = "com.kestrix.Orvane.ZipArchive";

// Writes a zip archive (over minizip) entry by entry, in the order the entries are added.
// Every entry carries the same fixed date, so equal input gives equal bytes. The archive is
// written beside its path and renamed into place by `close`, so a reader never sees half an
// archive; an archive destroyed without `close` leaves nothing behind. No passwords.
class OVZipArchive {
public:
    // Unix mode bits of an ordinary file entry and of a folder entry.
    static constexpr uint32_t kRegularFileMode = 0100644;
    static constexpr uint32_t kFolderMode = 040755;
    // zlib's levels: 0 stores, 9 compresses best.
    static constexpr int kBestCompression = 9;

    explicit OVZipArchive(std::filesystem::path path);
    ~OVZipArchive();
    OVZipArchive(const OVZipArchive&) = delete;
    OVZipArchive& operator=(const OVZipArchive&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // False once the archive could not be created or an entry failed to be written.
    bool isWritable() const { return zip_ != nullptr && !failed_; }

    // A folder entry, stored without data; a "/" is appended to `name` when it lacks one.
    fnd::Status addFolder(const std::string& name);
    // A file entry named exactly `name`, deflated at `level` (stored at level 0). `unixMode`
    // goes into the entry's external attributes as an archive made on Unix records them.
    fnd::Status addFile(const std::string& name, const fnd::Data& contents,
                        int level = kBestCompression, uint32_t unixMode = kRegularFileMode);
    // Finishes the archive and moves it into place, replacing a file there.
    fnd::Status close();
    // Drops what was written; nothing is left at the path's side.
    void discard();

    // `name`, or, when `used` holds it already, the first free "name (n).ext" (n from 1); the
    // answer is added to `used`.
    static std::string uniqueEntryName(const std::string& name, std::set<std::string>& used);

private:
    fnd::Status addEntry(const std::string& name, const fnd::Data* contents, int level,
                         uint32_t unixMode);

    std::filesystem::path path_;
    std::filesystem::path partialPath_;
    void* zip_ = nullptr;
    bool failed_ = false;
};

}  // namespace orv
