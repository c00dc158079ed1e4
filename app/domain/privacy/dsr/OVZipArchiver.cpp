/*
 * Drives minizip to build an archive one entry at a time: an entry is opened, filled in chunks and
 * closed before the add method returns. The open handle is the shared state; when it is null,
 * adding and closing report a failure instead of reaching minizip. Errors come back as a Status,
 * and the first one met while filling an entry wins over a later one from closing it. Call close()
 * after the last entry to learn whether the archive was finished, since the destructor also
 * finishes it but drops the result.
 */
#include "app/domain/privacy/dsr/OVZipArchiver.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "app/core/foundation/files/OVZipArchive.h"

namespace orv {

namespace zip_archiver_detail {

// Every entry gets the same date, 1 January 2020: minizip counts months from 0, and the memset
// leaves the month at 0. The source file's own time is not stored.
zip_fileinfo entryInfo() {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mday = 1;
    // The upper 16 bits of the external attributes hold the Unix mode; a mode of 0100644 (0x81A4),
    // for example, would be stored as 0x81A40000.
    info.external_fa = static_cast<uLong>(OVZipArchive::kRegularFileMode) << 16;
    return info;
}

// Archives made on Unix name their system in the "version made by" field.
constexpr uLong kZipMadeByUnix = (3u << 8) | 20u;

}  // namespace zip_archiver_detail

namespace zad = zip_archiver_detail;

// A failed removal is ignored. If the archive can't be created the handle stays null, which
// isOpen() shows and the first add reports.
OVZipArchiver::OVZipArchiver(std::filesystem::path url) : url_(std::move(url)) {
    std::error_code ec;
    std::filesystem::remove(url_, ec);
    zipFile_ = zipOpen64(url_.c_str(), APPEND_STATUS_CREATE);
}

// Reached with an open handle only if close() was not called; the file then stays on disk whatever
// zipClose returns.
OVZipArchiver::~OVZipArchiver() {
    if (zipFile_ != nullptr) {
        zipClose(static_cast<zipFile>(zipFile_), nullptr);
    }
}

fnd::Error OVZipArchiver::failure(const std::string& what) {
    return fnd::Error(kZipArchiveErrorDomain, 1,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what)},
                       {"NSFilePath", fnd::Value(url_.string())}});
}

// Saving leaves the current directory as it is. With "a" current, save, set "a/b", then restore,
// and "a" is current again.
void OVZipArchiver::saveCurrentDirectoryInZip() {
    currentDirectoryStack_.push_back(currentDirectoryInZip_.empty()
                                         ? std::nullopt
                                         : std::optional<std::string>(currentDirectoryInZip_));
}

void OVZipArchiver::restoreCurrentDirectoryInZip() {
    if (currentDirectoryStack_.empty()) {
        currentDirectoryInZip_.clear();
        return;
    }
    currentDirectoryInZip_ = currentDirectoryStack_.back().value_or(std::string());
    currentDirectoryStack_.pop_back();
}

std::string OVZipArchiver::filePathInZipWithName(const std::string& name) const {
    return currentDirectoryInZip_.empty() ? name : currentDirectoryInZip_ + "/" + name;
}

// minizip has one entry open at a time, so each successful call must be paired with closeEntry.
// The negative window bits ask zlib for raw deflate data, the form zip entries hold.
fnd::Status OVZipArchiver::openEntry(const std::string& path) {
    if (zipFile_ == nullptr) {
        return failure("The archive cannot be written");
    }
    const zip_fileinfo info = zad::entryInfo();
    // Zip64 headers on every entry: a file's size is known only once it has been read.
    const int rc = zipOpenNewFileInZip4_64(
        static_cast<zipFile>(zipFile_), path.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
        Z_DEFLATED, kCompressionLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
        0, zad::kZipMadeByUnix, 0, 1);
    if (rc != ZIP_OK) {
        return failure("Can't add the entry " + path + " to the archive");
    }
    return {};
}

fnd::Status OVZipArchiver::writeChunk(const void* bytes, size_t length, const std::string& path) {
    // A file whose size is an exact multiple of the chunk ends with a read of 0 bytes, which is no
    // error. The cast below loses nothing, since callers pass at most kChunkBytes.
    if (length == 0) {
        return {};
    }
    if (zipWriteInFileInZip(static_cast<zipFile>(zipFile_), bytes, static_cast<unsigned>(length)) !=
        ZIP_OK) {
        return failure("Can't write the entry " + path + " into the archive");
    }
    return {};
}

fnd::Status OVZipArchiver::closeEntry(const std::string& path) {
    if (zipCloseFileInZip(static_cast<zipFile>(zipFile_)) != ZIP_OK) {
        return failure("Can't finish the entry " + path + " of the archive");
    }
    return {};
}

fnd::Status OVZipArchiver::addFileAtURL(const std::filesystem::path& url) {
    // The file is opened before the entry, so one that can't be read leaves no empty entry behind.
    std::ifstream in(url, std::ios::binary);
    if (!in) {
        return failure("Can't read " + url.string());
    }
    const std::string path = filePathInZipWithName(url.filename().string());
    if (auto opened = openEntry(path); !opened) {
        return opened;
    }
    const auto chunk = std::make_unique<char[]>(kChunkBytes);
    fnd::Status written;
    // A file of 2.5 MiB takes three reads, of 1, 1 and 0.5 MiB; the short one sets the stream's
    // end and fail flags and ends the loop.
    while (written && in) {
        in.read(chunk.get(), static_cast<std::streamsize>(kChunkBytes));
        written = writeChunk(chunk.get(), static_cast<size_t>(in.gcount()), path);
    }
    // Reaching the end does not set the bad flag, so only a real read error counts here.
    if (written && in.bad()) {
        written = failure("Can't read " + url.string());
    }
    // The entry is closed even after a failed write, so that minizip is not left with it open.
    const fnd::Status closed = closeEntry(path);
    return written ? closed : written;
}

// The path is used as given, without the current directory; a caller that wants it applied builds
// the path with filePathInZipWithName. Empty data makes an empty entry.
fnd::Status OVZipArchiver::addData(const fnd::Data& data, const std::string& path) {
    if (auto opened = openEntry(path); !opened) {
        return opened;
    }
    fnd::Status written;
    for (size_t at = 0; written && at < data.length(); at += kChunkBytes) {
        written = writeChunk(data.bytes() + at, std::min(kChunkBytes, data.length() - at), path);
    }
    const fnd::Status closed = closeEntry(path);
    return written ? closed : written;
}

fnd::Status OVZipArchiver::close() {
    if (zipFile_ == nullptr) {
        return failure("The archive cannot be written");
    }
    const int rc = zipClose(static_cast<zipFile>(zipFile_), nullptr);
    // zipClose releases the handle even when it fails, so it is cleared before the result is
    // checked; otherwise the destructor would close it a second time.
    zipFile_ = nullptr;
    if (rc != ZIP_OK) {
        std::error_code ec;
        std::filesystem::remove(url_, ec);
        return failure("Can't finish the archive");
    }
    return {};
}

}  // namespace orv
