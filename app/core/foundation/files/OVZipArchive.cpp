#include "app/core/foundation/files/OVZipArchive.h"

#include <zip.h>

#include <cstring>
#include <system_error>

namespace orv {
namespace {

// Archives made on Unix keep the mode in the high half of the external attributes; the
// "version made by" byte names the system.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// The MS-DOS attribute of a folder, which readers on other systems look at.
constexpr uLong kDosFolderAttribute = 0x10;

fnd::Error archiveError(const std::filesystem::path& path, const std::string& what) {
    return fnd::Error(kZipArchiveErrorDomain, 1,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what + ": " + path.string())},
                       {"NSFilePath", fnd::Value(path.string())}});
}

zip_fileinfo fixedEntryInfo(uint32_t unixMode, bool folder) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mon = 0;  // months count from 0
    info.tmz_date.tm_mday = 1;
    info.external_fa = (static_cast<uLong>(unixMode) << 16) | (folder ? kDosFolderAttribute : 0);
    return info;
}

}  // namespace

OVZipArchive::OVZipArchive(std::filesystem::path path)
    : path_(std::move(path)), partialPath_(path_.string() + ".partial") {
    std::error_code ec;
    std::filesystem::remove(partialPath_, ec);
    zip_ = zipOpen64(partialPath_.c_str(), APPEND_STATUS_CREATE);
    failed_ = zip_ == nullptr;
}

OVZipArchive::~OVZipArchive() {
    discard();
}

void OVZipArchive::discard() {
    if (zip_ != nullptr) {
        zipClose(static_cast<zipFile>(zip_), nullptr);
        zip_ = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove(partialPath_, ec);
}

fnd::Status OVZipArchive::addFolder(const std::string& name) {
    std::string folder = name;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return addEntry(folder, nullptr, 0, kFolderMode);
}

fnd::Status OVZipArchive::addFile(const std::string& name, const fnd::Data& contents, int level,
                                  uint32_t unixMode) {
    return addEntry(name, &contents, level, unixMode);
}

fnd::Status OVZipArchive::addEntry(const std::string& name, const fnd::Data* contents, int level,
                                   uint32_t unixMode) {
    if (!isWritable()) {
        return archiveError(path_, "The archive cannot be written");
    }
    auto* zip = static_cast<zipFile>(zip_);
    const bool folder = contents == nullptr;
    const zip_fileinfo info = fixedEntryInfo(unixMode, folder);
    // Folders and level 0 are stored: a folder's compressed size stays 0, which is how readers
    // of theme packages tell them from files.
    const bool stored = folder || level <= 0;
    const int method = stored ? 0 : Z_DEFLATED;
    const int clampedLevel = stored ? 0 : (level > 9 ? 9 : level);
    // Zip64 records only where an entry needs them, so small archives read everywhere.
    const bool zip64 = contents != nullptr && contents->length() >= 0xffffffffu;
    int rc = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     method, clampedLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                     Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0,
                                     zip64 ? 1 : 0);
    if (rc == ZIP_OK && contents != nullptr && !contents->empty()) {
        // zipWriteInFileInZip takes at most 4 GiB at a time.
        const uint8_t* bytes = contents->bytes();
        size_t left = contents->length();
        while (rc == ZIP_OK && left > 0) {
            const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
            rc = zipWriteInFileInZip(zip, bytes, chunk);
            bytes += chunk;
            left -= chunk;
        }
    }
    if (rc == ZIP_OK) {
        rc = zipCloseFileInZip(zip);
    }
    if (rc != ZIP_OK) {
        failed_ = true;
        return archiveError(path_, "Can't add the entry " + name + " to the archive");
    }
    return {};
}

fnd::Status OVZipArchive::close() {
    if (!isWritable()) {
        discard();
        return archiveError(path_, "The archive cannot be written");
    }
    const int rc = zipClose(static_cast<zipFile>(zip_), nullptr);
    zip_ = nullptr;
    if (rc != ZIP_OK) {
        discard();
        return archiveError(path_, "Can't finish the archive");
    }
    std::error_code ec;
    std::filesystem::rename(partialPath_, path_, ec);
    if (ec) {
        discard();
        return archiveError(path_, "Can't move the archive into place (" + ec.message() + ")");
    }
    return {};
}

std::string OVZipArchive::uniqueEntryName(const std::string& name, std::set<std::string>& used) {
    if (used.insert(name).second) {
        return name;
    }
    // "name.ext" → "name (n).ext"; a leading dot is part of the stem, not an extension.
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (size_t n = 1;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (used.insert(candidate).second) {
            return candidate;
        }
    }
}

}  // namespace orv
