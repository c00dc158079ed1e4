#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/core/foundation/files/OVZipArchive.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

inline constexpr const char* kThemePackageErrorDomain = "com.kestrix.Orvane.ThemePackage";

// Writes a theme package: a zip archive (the foundation's OVZipArchive) of
// folder entries (names ending in "/", stored without data) and file entries
// (deflated at the best level), in the order they are added. Every entry
// carries the same fixed date, so equal input gives equal bytes. The archive
// is written beside its path and renamed into place by `close`, so a reader
// never sees half an archive; a writer destroyed without `close` leaves
// nothing behind. Failures carry the theme packages' error domain.
class ThemePackageWriter {
public:
    // Unix mode bits of an ordinary file entry.
    static constexpr uint32_t kRegularFileMode = 0100644;

    explicit ThemePackageWriter(std::filesystem::path path);
    ~ThemePackageWriter();
    ThemePackageWriter(const ThemePackageWriter&) = delete;
    ThemePackageWriter& operator=(const ThemePackageWriter&) = delete;

    // A folder entry; a "/" is appended to `name` when it lacks one.
    fnd::Status addFolder(const std::string& name);
    // A file entry named exactly `name`. `unixMode` goes into the entry's
    // external attributes as an archive made on Unix records them.
    fnd::Status addFile(const std::string& name, const fnd::Data& contents,
                        uint32_t unixMode = kRegularFileMode);
    // Finishes the archive and moves it into place, replacing a file there.
    fnd::Status close();

private:
    fnd::Status packageStatus(const fnd::Status& status, const std::string& what) const;

    OVZipArchive archive_;
};

}  // namespace orv
