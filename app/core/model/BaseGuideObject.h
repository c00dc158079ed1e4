#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/storage/OVSoftDeletable.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace orv {

// A reference-list item (payee, class, category, account...): an icon name and the soft
// deletion mark. Deleting such an item only sets isDeleted and saves it as an edit, so records
// that still point to it keep resolving.
//
// The icon: empty for none, 1 to 5 characters for a built-in picture of the application, 6 or
// more for a custom icon of the open profile (CustomGuideImages/{name}.png, else the
// application's picture of that name). The icon and its circular form are cached here; setting
// imageName (even to the same name) drops both.
class BaseGuideObject : public BaseSyncObject, public OVSoftDeletable {
    ORV_MODEL(BaseGuideObject, BaseSyncObject);

public:
    ORV_FIELD_CUSTOM(std::string, imageName, setImageName, asText().json().column());
    ORV_FIELD_CUSTOM(bool, isDeleted, setIsDeleted, asBool().jsonIntBool().column());
    // "image": the custom icon's picture, only while a device-to-device archive is built.
    ORV_ENCODE_STEP(encodeImage);
    ORV_DECODE_STEP(decodeImage);

    BaseGuideObject() = default;

    static std::shared_ptr<BaseGuideObject> create() { return createInstance<BaseGuideObject>(); }

    // Icon names of at least this many characters name custom icons.
    static constexpr size_t kCustomImageNameLength = 7;

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string imageName);
    bool isDeleted() const override { return isDeleted_; }
    void setIsDeleted(bool isDeleted) { ORV_SET(isDeleted, isDeleted); }

    // Names of at most this many characters name built-in icons.
    static constexpr size_t kStandardImageNameLength = 5;

    // The icon, resolved through the open profile once and cached; none for an empty name or
    // a name nothing answers.
    virtual cg::ImagePtr image();
    // Whether the icon is one of the application's own pictures.
    virtual bool isStandartImage() const;
    // The circular icon at `size`: a built-in icon is already round and is the icon itself; a
    // custom one is drawn aspect-filled into the circle (over the placeholder colour with
    // `drawBackground`). The last size asked for is cached.
    cg::ImagePtr arcImageForSize(fnd::Size size, bool drawBackground = false);
    // The icon as a row or tile shows it: arcImageForSize, with a built-in icon as a template
    // picture, which takes the tint of the view that draws it; a custom one keeps its colours.
    cg::ImagePtr tintableArcImageForSize(fnd::Size size, bool drawBackground = false);
    // The cached circular icon, or one made at the icon's smaller side.
    cg::ImagePtr arcImage();
    // A new PNG file of the circular icon at 20 × 20 in CustomGuideImages/TmpCustomGuideImages
    // for a reminder to attach; none when no file was written.
    std::optional<std::filesystem::path> customImagePath();

    const cg::ImagePtr& cachedImage() const { return image_; }
    void setCachedImage(cg::ImagePtr image) { image_ = std::move(image); }
    const cg::ImagePtr& cachedArcImage() const { return arcImage_; }
    void setCachedArcImage(cg::ImagePtr image) { arcImage_ = std::move(image); }

private:
    cg::ImagePtr image_;
    cg::ImagePtr arcImage_;
};

}  // namespace orv
