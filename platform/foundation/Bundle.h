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
    static Bundle& mainBundle();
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
