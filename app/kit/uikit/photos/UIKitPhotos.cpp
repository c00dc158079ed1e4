/*
 * Registers the camera overlay's view class under its name, looking the name up first so that
 * repeated calls register nothing twice.
 */
#include "app/kit/uikit/photos/UIKitPhotos.h"

#include "app/kit/uikit/photos/CameraOverlayView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void UIKitPhotos::registerServices() {
    if (!fnd::ClassRegistry::shared().classNamed("CameraOverlayView")) {
        ui::registerClass<CameraOverlayView, ui::View>("CameraOverlayView");
    }
}

}  // namespace orv
