/*
 * Finds the image picker on top of the presented controllers and plays the user's choice or cancel
 * on it. Both actions go through one check that turns away a picker in transition, and run the
 * main queue before they answer true.
 */
#include "platform/ui/testing/ImagePicking.h"

#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace ui::testing {
namespace {

// The picker on top when the user can act on it.
std::shared_ptr<ImagePickerController> settledImagePicker() {
    auto picker = presentedImagePicker();
    if (!picker || picker->isBeingPresented() || picker->isBeingDismissed()) {
        return nullptr;
    }
    return picker;
}

}  // namespace

std::shared_ptr<ImagePickerController> presentedImagePicker() {
    // A top controller of another type casts to null, so a picker covered by one is not found.
    return std::dynamic_pointer_cast<ImagePickerController>(topPresentedViewController());
}

bool pickImage(const ImagePickerMediaInfo& info) {
    auto picker = settledImagePicker();
    if (!picker) {
        return false;
    }
    picker->userDidPick(info);
    runUntilIdle();
    return true;
}

bool cancelImagePicker() {
    auto picker = settledImagePicker();
    if (!picker) {
        return false;
    }
    picker->userDidCancel();
    runUntilIdle();
    return true;
}

}  // namespace ui::testing
