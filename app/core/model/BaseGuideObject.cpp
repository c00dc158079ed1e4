/*
 * Finds the picture behind a reference item's icon name and makes the circular forms drawn from
 * it. image() fills one cache from the open profile or the application's pictures; arcImageForSize
 * builds the second cache from it, and the tinted, default-size and reminder-file forms build on
 * that. In a device-to-device archive the picture travels with the item, and decoding puts it
 * straight into the first cache.
 */
#include "app/core/model/BaseGuideObject.h"

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace guide_icons {

constexpr std::string_view kImageKey = "image";
constexpr std::string_view kTmpFolder = "TmpCustomGuideImages";
constexpr double kReminderIconSide = 20;

// Null when there is no provider or it is not a database, so callers have to check.
std::shared_ptr<DatabaseProvider> openProfileDatabase() {
    return std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
}

cg::ImagePtr imageFromData(const std::optional<fnd::Data>& data) {
    return data && !data->empty() ? cg::Image::imageWithData(*data) : nullptr;
}

}  // namespace guide_icons

namespace gi = guide_icons;

void BaseGuideObject::setImageName(std::string imageName) {
    ORV_SET(imageName, std::move(imageName));
    image_.reset();
    arcImage_.reset();
}

cg::ImagePtr BaseGuideObject::image() {
    if (image_ || imageName_.empty()) {
        return image_;
    }
    auto provider = gi::openProfileDatabase();
    // Without an open database only the application's pictures are searched. A name that finds
    // nothing leaves the cache null, so the next call searches again.
    image_ = gi::imageFromData(provider ? provider->getImageByName(imageName_)
                                        : DatabaseProvider::applicationImageNamed(imageName_));
    return image_;
}

bool BaseGuideObject::isStandartImage() const {
    if (imageName_.empty()) {
        return false;
    }
    // The length is tested first, which spares short names such as "1426" the lookup; a longer
    // name counts only if the application has a picture of it.
    return imageName_.size() <= kStandardImageNameLength ||
           DatabaseProvider::applicationImageNamed(imageName_).has_value();
}

cg::ImagePtr BaseGuideObject::arcImageForSize(fnd::Size size, bool drawBackground) {
    if (arcImage_ && arcImage_->size() == size) {
        return arcImage_;
    }
    cg::ImagePtr icon = image();
    if (!icon) {
        return nullptr;
    }
    arcImage_ = isStandartImage() ? icon
                                  : UIImageExtensions::circularImageWithRect(
                                        icon, fnd::Rect(0, 0, size.width, size.height), drawBackground);
    return arcImage_;
}

cg::ImagePtr BaseGuideObject::tintableArcImageForSize(fnd::Size size, bool drawBackground) {
    cg::ImagePtr icon = arcImageForSize(size, drawBackground);
    if (icon && isStandartImage()) {
        // The template picture is returned without being cached, so arcImage_ keeps the plain one.
        return icon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    return icon;
}

cg::ImagePtr BaseGuideObject::arcImage() {
    if (arcImage_) {
        return arcImage_;
    }
    cg::ImagePtr icon = image();
    if (!icon) {
        return nullptr;
    }
    // An icon of 30 × 20, for example, gives a circle of 20 × 20.
    const double side = std::min(icon->size().width, icon->size().height);
    return arcImageForSize({side, side});
}

std::optional<std::filesystem::path> BaseGuideObject::customImagePath() {
    cg::ImagePtr circle = arcImageForSize({gi::kReminderIconSide, gi::kReminderIconSide});
    auto provider = gi::openProfileDatabase();
    if (!circle || !provider) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> icons = provider->getGuideImagesPath();
    if (!icons) {
        return std::nullopt;
    }
    auto& files = fnd::FileManager::defaultManager();
    const std::filesystem::path folder = *icons / gi::kTmpFolder;
    const std::filesystem::path path = folder / (fnd::makeUUIDString() + ".png");
    const fnd::Data png = circle->pngData();
    // The order matters: an empty PNG creates no folder, and the folder must exist before the file
    // is written.
    if (png.empty() || !files.createDirectory(folder, true).ok() ||
        !files.writeAtomically(path, png).ok()) {
        OV_LOG_DEBUG("BaseGuideObject: no reminder icon written");
        return std::nullopt;
    }
    return path;
}

void BaseGuideObject::encodeImage(AnyCoder& coder) const {
    // Outside such an archive, or for a shorter name, the key is left out, so decodeImage has to
    // cope without it.
    if (!ModelEnvironment::shared()->archiveForBluetoothSync() ||
        imageName_.size() < kCustomImageNameLength) {
        return;
    }
    // Archiving reads the custom icon's file when it is not cached yet.
    cg::ImagePtr icon = const_cast<BaseGuideObject*>(this)->image();
    fnd::Data png = icon ? icon->pngData() : fnd::Data();
    if (!png.empty()) {
        coder.encodeObject(fnd::Value(std::move(png)), gi::kImageKey);
    }
}

void BaseGuideObject::decodeImage(AnyCoder& coder) {
    fnd::ArchiveValue image = coder.decodeObjectForKey(gi::kImageKey);
    if (image.isValue() && image.value().isData()) {
        // image() returns this picture without a lookup; setting imageName afterwards would drop
        // it.
        image_ = gi::imageFromData(*image.value().data());
    }
}

}  // namespace orv
