/*
 * Chooses the bundle of the widgets' texts once, in the constructor, and answers every later
 * lookup from it. The main bundle is asked where the table for the language lies, and the folder
 * around that table is then opened as a bundle of its own.
 */
#include "extensions/widgets/data/WKLocalizationService.h"

#include "platform/foundation/Bundle.h"

namespace orv::widgets {

namespace localization_detail {

std::shared_ptr<const fnd::Bundle> sharedMainBundle() {
    // The main bundle lives for the process; the pointer only refers to it.
    return std::shared_ptr<const fnd::Bundle>(&fnd::Bundle::mainBundle(),
                                              [](const fnd::Bundle*) {});
}

}  // namespace localization_detail

using namespace localization_detail;

WKLocalizationService::WKLocalizationService(std::optional<std::string> language)
    : WKLocalizationService(std::move(language), sharedMainBundle()) {}

WKLocalizationService::WKLocalizationService(std::optional<std::string> language,
                                             std::shared_ptr<const fnd::Bundle> mainBundle,
                                             const BundleOpener& open)
    : language_(std::move(language)) {
    if (!mainBundle) {
        // The bundle stays null here, so each lookup returns its key.
        return;
    }
    auto table = mainBundle->pathForResource(kLocalizationResourceName,
                                             kLocalizationResourceExtension, {},
                                             language_.value_or(std::string()));
    if (!table) {
        bundle_ = std::move(mainBundle);
        return;
    }
    // The path "de.lproj/Localizable.strings" leads to the folder "de.lproj". A null from the
    // opener is kept as it is, with no return to the main bundle.
    bundle_ = open(table->parent_path());
}

std::shared_ptr<const fnd::Bundle> WKLocalizationService::openFolder(
    const std::filesystem::path& folder) {
    // The listing only tests whether the folder can be read. With an error code, a missing path or
    // a plain file sets `ec` instead of throwing.
    std::error_code ec;
    std::filesystem::directory_iterator listing(folder, ec);
    if (ec) {
        return nullptr;
    }
    return std::make_shared<const fnd::Bundle>(folder);
}

std::string WKLocalizationService::localizedString(const std::string& key) const {
    if (!bundle_) {
        return key;
    }
    return bundle_->localizedString(key, {}, kLocalizationResourceName);
}

}  // namespace orv::widgets
