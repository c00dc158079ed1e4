#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

// Writes a zip archive (over minizip) entry by entry at the strongest compression, with a
// current directory inside the archive that entries are named under. Files are read and
// written in chunks of 1 MiB, so an archive of large files needs little memory.
class OVZipArchiver {
public:
    static constexpr int kCompressionLevel = 9;
    static constexpr size_t kChunkBytes = 1 << 20;

    // Creates the archive anew at `url` (a file there is replaced).
    explicit OVZipArchiver(std::filesystem::path url);
    ~OVZipArchiver();
    OVZipArchiver(const OVZipArchiver&) = delete;
    OVZipArchiver& operator=(const OVZipArchiver&) = delete;

    const std::filesystem::path& url() const { return url_; }
    bool isOpen() const { return zipFile_ != nullptr; }
    const std::string& currentDirectoryInZip() const { return currentDirectoryInZip_; }
    void setCurrentDirectoryInZip(std::string directory) {
        currentDirectoryInZip_ = std::move(directory);
    }

    void saveCurrentDirectoryInZip();
    // Back to the directory saved last (none when nothing is saved).
    void restoreCurrentDirectoryInZip();
    // currentDirectory/name, or the name alone without a current directory.
    std::string filePathInZipWithName(const std::string& name) const;

    // The file as the entry of its last path component.
    fnd::Status addFileAtURL(const std::filesystem::path& url);
    fnd::Status addData(const fnd::Data& data, const std::string& path);
    // Finishes the archive; an archive that failed is removed.
    fnd::Status close();

private:
    fnd::Status openEntry(const std::string& path);
    fnd::Status writeChunk(const void* bytes, size_t length, const std::string& path);
    fnd::Status closeEntry(const std::string& path);
    fnd::Error failure(const std::string& what);

    const std::filesystem::path url_;
    void* zipFile_ = nullptr;
    std::string currentDirectoryInZip_;
    // Saved directories; none stands for "no current directory".
    std::vector<std::optional<std::string>> currentDirectoryStack_;
};

}  // namespace orv
