/*
 * Connects the kit to the layers below it at start-up: the bundle's pictures, the placeholder
 * colour and the emptying of the picture cache. A repeated call does no harm, because each step
 * either replaces its earlier result or checks for it.
 */
#include "app/kit/uikit/views/UIKitViews.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"

namespace orv {

void UIKitViews::registerServices() {
    registerAssetPictures();
    registerPlaceholderColor();
    // The manager keeps its handlers for the life of the process: register once.
    static const uint64_t clearing =
        ThemeManager::defaultManager().addCacheClearingHandler([] { UIImageOrvane::clearCache(); });
    (void)clearing;
}

void UIKitViews::registerAssetPictures() {
    const std::filesystem::path assets = fnd::Bundle::mainBundle().bundlePath() / "Assets";
    std::vector<std::filesystem::path> folders = cg::Image::namedImageFolders();
    // The folder goes in once, behind those already listed, whose order stays as it was.
    if (std::find(folders.begin(), folders.end(), assets) == folders.end()) {
        folders.push_back(assets);
        cg::Image::setNamedImageFolders(std::move(folders));
    }
}

void UIKitViews::registerPlaceholderColor() {
    // A function is registered and not a colour, so a colour asked for after a theme switch comes
    // from the new theme.
    UIImageExtensions::setPlaceholderColorProvider(
        [] { return UIColorOrvane::placeholderColor(); });
}

}  // namespace orv
