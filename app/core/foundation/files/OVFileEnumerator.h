#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

// Walk options of a directory enumeration (the platform's bit values), to be
// combined with |.
using DirectoryEnumerationOptions = uint64_t;
inline constexpr DirectoryEnumerationOptions DirectoryEnumerationNone = 0;
inline constexpr DirectoryEnumerationOptions DirectoryEnumerationSkipsSubdirectoryDescendants = 1;
// There are no packages on this platform: accepted and ignored.
inline constexpr DirectoryEnumerationOptions DirectoryEnumerationSkipsPackageDescendants = 2;
inline constexpr DirectoryEnumerationOptions DirectoryEnumerationSkipsHiddenFiles = 4;

// The property key every enumerator asks for, so that it can tell folders.
inline constexpr const char* kURLIsDirectoryKey = "NSURLIsDirectoryKey";

// A single walk over a folder tree that yields every item that is not a
// folder. Symbolic links are yielded as items and never walked into.
class OVFileEnumerator {
public:
    // Called with an item (or a folder that cannot be read) and the error;
    // true goes on past it, false ends the walk.
    using ErrorHandler =
        std::function<bool(const std::filesystem::path& item, const fnd::Error& error)>;

    OVFileEnumerator(const std::filesystem::path& directory,
                     std::optional<std::vector<std::string>> keys,
                     DirectoryEnumerationOptions options, ErrorHandler errorHandler);
    ~OVFileEnumerator();
    OVFileEnumerator(const OVFileEnumerator&) = delete;
    OVFileEnumerator& operator=(const OVFileEnumerator&) = delete;

    // The next item that is not a folder, or none at the end.
    std::optional<std::filesystem::path> nextObject();
    // Depth of the last item taken from the walk (1 for the folder's own items).
    uint64_t level() const;

    // The property keys asked for, always holding kURLIsDirectoryKey.
    const std::vector<std::string>& keys() const { return keys_; }

private:
    struct Walk;
    std::optional<std::filesystem::path> nextItem();
    bool reportError(const std::filesystem::path& item, const fnd::Error& error);

    std::vector<std::string> keys_;
    DirectoryEnumerationOptions options_;
    ErrorHandler errorHandler_;
    std::unique_ptr<Walk> walk_;
};

}  // namespace orv
