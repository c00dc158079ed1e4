#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace orv {

// Failure codes of theme packages (domain kThemePackageErrorDomain).
enum ThemePackageErrorCode : int64_t {
    kThemePackageWriteError = 1,        // a package could not be written
    kThemePackageOpenError = 2,         // not a readable zip archive
    kThemePackageDamagedError = 3,      // an entry could not be read whole
    kThemePackageTooLargeError = 4,     // an entry or the package exceeds its limit
    kThemePackageUnpackWriteError = 5,  // unpacked files could not be written
    kThemePackageNoThemeError = 6,      // nothing was unpacked under the theme's name
};

// Unpacks a theme package (a zip archive whose entries lie under the theme's
// identifier) into a themes folder, all or nothing:
// - entries go into a fresh temporary folder inside the themes folder, and
//   the theme's folder is renamed into place only after every entry was
//   written, so a damaged package never leaves half a theme behind;
// - an entry whose name could leave the theme's folder (absolute, "." or
//   "..", a backslash, another first component) or that is a link or another
//   special file is skipped and logged; nothing is ever written through a link;
// - entries are streamed with limits on each entry, on the whole package and
//   on the number of entries; the sizes an archive declares are never trusted
//   for allocation, and an entry that inflates to anything but its declared
//   size or fails its checksum fails the whole unpack.
// As the package format has it, an entry whose compressed size is 0 is a
// folder, even when it was meant as an empty file.
class ThemePackageUnpacker {
public:
    static constexpr uint64_t kMaximumEntrySize = uint64_t{32} << 20;
    static constexpr uint64_t kMaximumPackageSize = uint64_t{256} << 20;
    static constexpr uint64_t kMaximumEntryCount = 1024;
    // Temporary folders begin with this; a later load removes leftovers.
    static constexpr const char* kTemporaryFolderPrefix = ".unpack-";

    ThemePackageUnpacker() = delete;

    // Unpacks `package` into `root`/`identifier`. When another unpack put
    // that folder in place meanwhile, it is kept and this one succeeds.
    static fnd::Status unpack(const std::filesystem::path& package,
                              const std::filesystem::path& root, const std::string& identifier);

    // The path relative to the themes folder that an entry named `name`
    // unpacks to, or none when it is not to be unpacked: the name must be
    // relative, begin with `identifier` and hold no empty, "." or ".."
    // component, backslash or NUL; a folder's name may end in "/", a file's
    // may not and must lie inside the theme's folder.
    static std::optional<std::filesystem::path> entryPath(std::string_view name,
                                                          std::string_view identifier,
                                                          bool isFolder);

    // A single plain path component: not empty, ".", "..", and without "/",
    // "\" or NUL. Theme identifiers must be one.
    static bool isPlainComponent(std::string_view name);
};

}  // namespace orv
