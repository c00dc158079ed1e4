#pragma once

#include <memory>

#include "platform/ui/ImagePickerController.h"

namespace ui::testing {

// The image picker on top of the key window's presented chain, or null.
std::shared_ptr<ImagePickerController> presentedImagePicker();

// The user picks `info` in the picker on top, then the main queue runs until
// idle, so that the delegate has heard it and any dismissal has ended. False
// when no picker shows or it is still coming or going.
bool pickImage(const ImagePickerMediaInfo& info);
// The user cancels the picker on top, the same way.
bool cancelImagePicker();

}  // namespace ui::testing
