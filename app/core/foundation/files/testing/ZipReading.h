#pragma once

// Test support: an archive read back with minizip's reader, entry by entry.

#include <unzip.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::testing {

struct ZipEntry {
    std::string name;
    std::string bytes;
    // 0 stored, 8 deflated.
    int method = -1;
    // The deflate level minizip reads back from the entry's flags (9 best, 1 fastest, 6 normal).
    int level = -1;
};

// Every entry in the archive's order; `ok` false when the archive or an entry cannot be read.
inline std::vector<ZipEntry> readZipEntries(const std::filesystem::path& path, bool* ok = nullptr) {
    std::vector<ZipEntry> entries;
    bool good = true;
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) {
        if (ok != nullptr) {
            *ok = false;
        }
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            good = false;
            break;
        }
        ZipEntry entry;
        entry.name = name;
        entry.method = static_cast<int>(info.compression_method);
        // Bits 1 and 2 of the flags tell the level class of a deflated entry.
        const unsigned levelBits = (info.flag >> 1) & 3u;
        entry.level = levelBits == 1 ? 9 : levelBits == 2 || levelBits == 3 ? 1 : 6;
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            good = false;
            break;
        }
        char buffer[16384];
        int read = 0;
        while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            entry.bytes.append(buffer, static_cast<size_t>(read));
        }
        if (read < 0 || unzCloseCurrentFile(zip) != UNZ_OK) {
            good = false;
        }
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    if (ok != nullptr) {
        *ok = good;
    }
    return entries;
}

}  // namespace orv::testing
