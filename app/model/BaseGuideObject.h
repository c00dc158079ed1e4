#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/model/BaseSyncObject.h"
#include "app/storage/OVSoftDeletable.h"
#include "platform/foundation/Data.h"

namespace orv {

// A reference-list item (payee, class, category, account...): an icon name and the soft
// deletion mark. Deleting such an item only sets isDeleted and saves it as an edit, so records
// that still point to it keep resolving.
//
// The icon and its circular form are PNG pictures computed elsewhere and cached here; setting
// imageName (even to the same name) drops them.
class BaseGuideObject : public BaseSyncObject, public OVSoftDeletable {
    ORV_MODEL(BaseGuideObject, BaseSyncObject);

public:
    ORV_FIELD_CUSTOM(std::string, imageName, setImageName, asText().json());
    ORV_FIELD_CUSTOM(bool, isDeleted, setIsDeleted, asBool().jsonIntBool());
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

    // The cached icon pictures (PNG); none until computed or decoded.
    const std::optional<fnd::Data>& cachedImage() const { return image_; }
    void setCachedImage(std::optional<fnd::Data> image) { image_ = std::move(image); }
    const std::optional<fnd::Data>& cachedArcImage() const { return arcImage_; }
    void setCachedArcImage(std::optional<fnd::Data> image) { arcImage_ = std::move(image); }

private:
    std::optional<fnd::Data> image_;
    std::optional<fnd::Data> arcImage_;
};

}  // namespace orv
