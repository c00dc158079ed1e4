#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace fnd {

// The bundle of an extension program (a second program of the application, with resources of
// its own): the folder `extensions/<name>` of the application's installed bundle beside the
// program (PREFIX/share/orvane/extensions/<name> for PREFIX/bin/...), else the folder
// ORVANE_EXTENSION_RESOURCES names, else `extensions/<name>/resources` of the source tree
// above the program (then above the working folder). A folder counts when it holds an
// Info.plist.
class ExtensionBundle {
public:
    ExtensionBundle() = delete;

    static std::optional<std::filesystem::path> locate(const std::string& name,
                                                       const std::filesystem::path& executable);
    // Makes the extension's bundle the main bundle (`Bundle::mainBundle()`); to be called
    // before anything reads the main bundle. False, changing nothing, when none is found.
    static bool useAsMainBundle(const std::string& name);
};

namespace detail {
// The folder `Bundle::mainBundle()` takes in place of the application's; set before its
// first use.
void setMainBundleFolder(const std::filesystem::path& folder);
}  // namespace detail

}  // namespace fnd
