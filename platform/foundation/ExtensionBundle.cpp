/*
 * Resolves an extension's resource folder by trying places in a fixed order and makes the result
 * the main bundle. The running program's own path leads to the installed layout first; the
 * environment comes next, and last a climb through the source tree. Results are not cached, so a
 * later call sees changes on disk or in the environment.
 */
#include "platform/foundation/ExtensionBundle.h"

#include <cstdlib>
#include <system_error>

namespace fnd {
namespace extension_bundle {

namespace fs = std::filesystem;

// The error_code overload turns a missing or unreadable folder into false instead of an exception.
bool holdsInfoPlist(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "Info.plist", ec);
}

std::optional<fs::path> sourceFolderAbove(fs::path start, const std::string& name) {
    std::error_code ec;
    start = fs::weakly_canonical(start, ec);
    for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
        const fs::path candidate = dir / "extensions" / name / "resources";
        if (holdsInfoPlist(candidate)) {
            return candidate;
        }
        // The root is its own parent, so an absolute path would loop for ever without this stop.
        if (dir == dir.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

bool plainName(const std::string& name) {
    // The explicit length 2 keeps the NUL in the refused set; a plain literal would end before it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace extension_bundle

std::optional<std::filesystem::path> ExtensionBundle::locate(
    const std::string& name, const std::filesystem::path& executable) {
    namespace fs = std::filesystem;
    using extension_bundle::holdsInfoPlist;
    if (!extension_bundle::plainName(name)) {
        return std::nullopt;
    }
    if (executable.has_parent_path()) {
        const fs::path installed = executable.parent_path().parent_path() / "share" / "orvane" /
                                   "extensions" / name;
        if (holdsInfoPlist(installed)) {
            return installed;
        }
    }
    // A variable set to the empty string counts as unset.
    if (const char* named = std::getenv("ORVANE_EXTENSION_RESOURCES");
        named != nullptr && named[0] != '\0') {
        return fs::path(named);
    }
    if (executable.has_parent_path()) {
        if (auto found = extension_bundle::sourceFolderAbove(executable.parent_path(), name)) {
            return found;
        }
    }
    std::error_code ec;
    return extension_bundle::sourceFolderAbove(fs::current_path(ec), name);
}

bool ExtensionBundle::useAsMainBundle(const std::string& name) {
    std::error_code ec;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the empty path skips the steps that start from the program.
    const auto folder = locate(name, ec ? std::filesystem::path() : executable);
    if (!folder) {
        return false;
    }
    detail::setMainBundleFolder(*folder);
    return true;
}

}  // namespace fnd
