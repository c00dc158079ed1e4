/*
 * Plugs the recompression of stored pictures into the app by filling registries and hook slots
 * with small lambdas, so callers reach the service and its screen without including either.
 */
#include "app/features/editor/images/EditorImages.h"

#include "app/kit/services/SettingsScreenHooks.h"
#include "app/features/editor/images/ImageProcessingService.h"
#include "app/features/editor/images/ImageProcessingViewController.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void EditorImages::registerServices() {
    // The class is registered only when its name is still unknown, so a repeated call does not
    // register it twice; the hooks below are simply assigned again.
    if (!fnd::ClassRegistry::shared().classNamed(ImageProcessingViewController::kClassName)) {
        ui::registerClass<ImageProcessingViewController, ui::ViewController>(
            ImageProcessingViewController::kClassName);
    }
    ControllerRegistry::add(kImageProcessingControllerID, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ImageProcessingViewController>());
    });
    // The service is fetched inside the lambda, so it is created on first use and not while
    // services are being registered.
    NavigationServices::shared().checkNeedForImageProcessing =
        [](std::function<void(bool)> completion) {
            ImageProcessingService::shared()->checkNeedForProcessingWithCompletionHandler(
                std::move(completion));
        };
    SettingsScreenHooks::shared().needForImageProcessing = [] {
        return ImageProcessingService::shared()->needForProcessing();
    };
}

}  // namespace orv
