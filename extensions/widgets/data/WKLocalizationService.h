#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class Bundle;
}

namespace orv::widgets {

// The widgets' texts in the language chosen in the application, not the device's: the bundle
// of the extension's localisation folder of that language ("<language>.lproj" holding
// "Localizable.strings"). Without such a folder the extension's main bundle and its usual
// choice serve; a found folder that cannot be opened leaves no bundle, and every text shows
// its key.
class WKLocalizationService {
public:
    // Opens a folder as a bundle; none when it cannot be opened.
    using BundleOpener =
        std::function<std::shared_ptr<const fnd::Bundle>(const std::filesystem::path& folder)>;

    static constexpr const char* kLocalizationResourceName = "Localizable";
    static constexpr const char* kLocalizationResourceExtension = "strings";

    // Resolves the bundle in the extension's main bundle.
    explicit WKLocalizationService(std::optional<std::string> language);
    // Resolves the bundle in `mainBundle`, opening folders with `open` (by default a readable
    // folder opens).
    WKLocalizationService(std::optional<std::string> language,
                          std::shared_ptr<const fnd::Bundle> mainBundle,
                          const BundleOpener& open = openFolder);

    static std::shared_ptr<const fnd::Bundle> openFolder(const std::filesystem::path& folder);

    const std::optional<std::string>& language() const { return language_; }
    const std::shared_ptr<const fnd::Bundle>& bundle() const { return bundle_; }
    std::string localizationResourceName() const { return kLocalizationResourceName; }
    std::string localizationResourceExtension() const { return kLocalizationResourceExtension; }

    // The text of `key` in the bundle's default table, with no default value: a key the table
    // lacks, or any key without a bundle, comes back as itself.
    std::string localizedString(const std::string& key) const;

private:
    std::optional<std::string> language_;
    std::shared_ptr<const fnd::Bundle> bundle_;
};

}  // namespace orv::widgets
