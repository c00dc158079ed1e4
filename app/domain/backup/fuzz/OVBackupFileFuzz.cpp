// libFuzzer target for the container reader: any bytes are either refused or listed, and every
// listed entry lies inside the file and reads back whole.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/domain/backup/OVBackupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orv-backup-fuzz-" + std::to_string(getpid()));
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    auto file = orv::OVBackupFile::backupFileForReadingFromURL(path);
    if (!file) {
        return 0;
    }
    uint64_t end = 0;
    for (const orv::OVBackupFileEntry& entry : file->entries()) {
        if (entry.offset() < end || entry.offset() + entry.length() > size) {
            std::abort();
        }
        end = entry.offset() + entry.length();
        const auto bytes = file->readDataOfEntry(entry);
        if (!bytes || bytes->length() != entry.length()) {
            std::abort();
        }
    }
    if (end != size) {
        std::abort();
    }
    return 0;
}
