#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace orv {

// One entry found in a backup container: its path, where its data begins in the file and how
// many bytes it holds. Fixed once made.
class OVBackupFileEntry {
public:
    OVBackupFileEntry(std::string path, uint64_t offset, uint64_t length)
        : path_(std::move(path)), offset_(offset), length_(length) {}

    const std::string& path() const { return path_; }
    // Position of the first data byte, just behind the length's delimiter.
    uint64_t offset() const { return offset_; }
    uint64_t length() const { return length_; }

private:
    std::string path_;
    uint64_t offset_;
    uint64_t length_;
};

}  // namespace orv
