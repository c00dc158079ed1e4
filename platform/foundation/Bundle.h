#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace fnd {

// The application's resources: the folder `resources/` of the source tree
// (or ORVANE_RESOURCES), holding Info.plist, <lang>.lproj folders with
// ".strings" tables, and data files.
class Bundle {
public:
    // The bundle of the running program: an installed program's (see
    // installedBundleFolder), else the folder ORVANE_RESOURCES names, else the
    // first "resources" folder above the program, then above the working
    // folder.
    static Bundle& mainBundle();
    // The bundle an installed program keeps beside itself: for PREFIX/bin/NAME,
    // PREFIX/share/NAME when it holds an Info.plist; none otherwise. The second
    // form asks about the running program.
    static std::optional<std::filesystem::path> installedBundleFolder(
        const std::filesystem::path& executable);
    static std::optional<std::filesystem::path> installedBundleFolder();
    explicit Bundle(std::filesystem::path root);

    const std::filesystem::path& bundlePath() const { return root_; }
    // CFBundleIdentifier of Info.plist ("com.kestrix.orvane" when absent).
    std::string bundleIdentifier() const;
    const Value& infoDictionary() const;
    // A configuration value of Info.plist, or null.
    const Value& objectForInfoDictionaryKey(const std::string& key) const;

    // Path of a resource file, or none when it does not exist. `subdirectory`
    // and `localization` (a language code, looked up as "<lang>.lproj") are
    // optional.
    std::optional<std::filesystem::path> pathForResource(
        const std::string& name, const std::string& extension, const std::string& subdirectory = {},
        const std::string& localization = {}) const;

    // The localised text of `key` in table `table` (default "Localizable") of
    // `language` (default: the development language "en"); falls back to
    // `value` when given, else to the key itself.
    std::string localizedString(const std::string& key, const std::string& value = {},
                                const std::string& table = "Localizable",
                                const std::string& language = {}) const;

    // Parses a ".strings" table ("key" = "value"; with comments and escapes).
    static std::optional<Value::Dictionary> parseStringsFile(const std::string& text);

private:
    struct Cache;
    std::filesystem::path root_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace fnd
