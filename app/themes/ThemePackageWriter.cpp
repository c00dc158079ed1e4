/*
 * Builds a zip archive with minizip in a ".partial" file beside the target and renames it into
 * place once close() succeeds, so an unfinished package does not appear under the final name.
 * Entries go in through addFolder() and addFile(), which share addEntry(). The first failure sets
 * failed_; later additions are then refused and close() throws the partial file away.
 */
#include "app/themes/ThemePackageWriter.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orv {
namespace {

// Archives made on Unix keep the mode in the high half of the external
// attributes; the "version made by" byte names the system.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// Octal: 040000 marks a directory and 0755 holds its permissions.
constexpr uint32_t kFolderMode = 040755;
// The MS-DOS attribute of a folder, which readers on other systems look at.
constexpr uLong kDosFolderAttribute = 0x10;

fnd::Error packageWriteError(const std::filesystem::path& path, const std::string& what) {
    return fnd::Error(kThemePackageErrorDomain, 1,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what + ": " + path.string())},
                       {"NSFilePath", fnd::Value(path.string())}});
}

zip_fileinfo fixedEntryInfo(uint32_t unixMode, bool folder) {
    zip_fileinfo info;
    // The zeroed dosDate makes minizip take the time from tmz_date. With that date fixed, entries
    // do not vary with the time of writing.
    std::memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2020;
    info.tmz_date.tm_mon = 0;  // months count from 0
    info.tmz_date.tm_mday = 1;
    // The mode fills the upper 16 bits. For a folder, 040755 is 0x41ED, which gives 0x41ED0010
    // with the folder attribute.
    info.external_fa = (static_cast<uLong>(unixMode) << 16) | (folder ? kDosFolderAttribute : 0);
    return info;
}

}  // namespace

ThemePackageWriter::ThemePackageWriter(std::filesystem::path path)
    : path_(std::move(path)), partialPath_(path_.string() + ".partial") {
    std::error_code ec;
    std::filesystem::remove(partialPath_, ec);
    zip_ = zipOpen64(partialPath_.c_str(), APPEND_STATUS_CREATE);
    // A constructor cannot return a status, so a failed open is remembered and reported by the
    // next addition or close().
    failed_ = zip_ == nullptr;
}

ThemePackageWriter::~ThemePackageWriter() {
    // Without a successful close() this removes the partial file; after one, the handle is null
    // and there is no partial file left to remove.
    discard();
}

void ThemePackageWriter::discard() {
    if (zip_ != nullptr) {
        zipClose(static_cast<zipFile>(zip_), nullptr);
        zip_ = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove(partialPath_, ec);
}

fnd::Status ThemePackageWriter::addFolder(const std::string& name) {
    std::string folder = name;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return addEntry(folder, nullptr, kFolderMode);
}

fnd::Status ThemePackageWriter::addFile(const std::string& name, const fnd::Data& contents,
                                        uint32_t unixMode) {
    return addEntry(name, &contents, unixMode);
}

fnd::Status ThemePackageWriter::addEntry(const std::string& name, const fnd::Data* contents,
                                         uint32_t unixMode) {
    if (failed_ || zip_ == nullptr) {
        return packageWriteError(path_, "The package cannot be written");
    }
    auto* zip = static_cast<zipFile>(zip_);
    // A null pointer means a folder. An empty file has a non-null `contents` and becomes an entry
    // without data.
    const bool folder = contents == nullptr;
    const zip_fileinfo info = fixedEntryInfo(unixMode, folder);
    // Folders are stored: their compressed size stays 0, which is how readers
    // of theme packages tell them from files.
    const int method = folder ? 0 : Z_DEFLATED;
    // Negative window bits ask for a raw deflate stream without the zlib header, as the zip format
    // requires.
    int rc = zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     method, Z_BEST_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                     Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, 0);
    if (rc == ZIP_OK && contents != nullptr && !contents->empty()) {
        rc = zipWriteInFileInZip(zip, contents->bytes(), static_cast<unsigned>(contents->length()));
    }
    if (rc == ZIP_OK) {
        rc = zipCloseFileInZip(zip);
    }
    if (rc != ZIP_OK) {
        failed_ = true;
        return packageWriteError(path_, "Can't add the entry " + name + " to the package");
    }
    return {};
}

fnd::Status ThemePackageWriter::close() {
    if (failed_ || zip_ == nullptr) {
        discard();
        return packageWriteError(path_, "The package cannot be written");
    }
    const int rc = zipClose(static_cast<zipFile>(zip_), nullptr);
    // zipClose frees the handle even when it reports an error, so it is cleared before discard()
    // could close it again.
    zip_ = nullptr;
    if (rc != ZIP_OK) {
        discard();
        return packageWriteError(path_, "Can't finish the package");
    }
    std::error_code ec;
    // The partial file sits in the same folder, so this is a plain rename that replaces an
    // existing package.
    std::filesystem::rename(partialPath_, path_, ec);
    if (ec) {
        discard();
        return packageWriteError(path_, "Can't move the package into place (" + ec.message() + ")");
    }
    return {};
}

}  // namespace orv
