/*
 * Keeps an icon's cached pictures in step with its name, and carries the picture of a custom icon
 * through device-to-device archives.
 */
#include "app/model/BaseGuideObject.h"

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/model/ModelEnvironment.h"

namespace orv {

namespace {
constexpr std::string_view kImageKey = "image";
}  // namespace

void BaseGuideObject::setImageName(std::string imageName) {
    ORV_SET(imageName, std::move(imageName));
    image_.reset();
    arcImage_.reset();
}

void BaseGuideObject::encodeImage(AnyCoder& coder) const {
    if (ModelEnvironment::shared()->archiveForBluetoothSync() &&
        imageName_.size() >= kCustomImageNameLength && image_ && !image_->empty()) {
        coder.encodeObject(fnd::Value(*image_), kImageKey);
    }
}

void BaseGuideObject::decodeImage(AnyCoder& coder) {
    fnd::ArchiveValue image = coder.decodeObjectForKey(kImageKey);
    // A missing entry, or one that is not data, leaves the picture already cached as it was.
    if (image.isValue() && image.value().isData()) {
        image_ = *image.value().data();
    }
}

}  // namespace orv
