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
public:
    BaseGuideObject() = default;

    static std::shared_ptr<BaseGuideObject> create() { return createInstance<BaseGuideObject>(); }

    // Icon names of at least this many characters name custom icons.
    static constexpr size_t kCustomImageNameLength = 7;

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string imageName);
    bool isDeleted() const override { return isDeleted_; }
    void setIsDeleted(bool isDeleted) { isDeleted_ = isDeleted; }

    // The cached icon pictures (PNG); none until computed or decoded.
    const std::optional<fnd::Data>& cachedImage() const { return image_; }
    void setCachedImage(std::optional<fnd::Data> image) { image_ = std::move(image); }
    const std::optional<fnd::Data>& cachedArcImage() const { return arcImage_; }
    void setCachedArcImage(std::optional<fnd::Data> image) { arcImage_ = std::move(image); }

    void applyCreationDefaults() override;
    void copyPropertyFromObject(const BaseObject& other) override;
    // Adds "image" only while a device-to-device archive is built, for a custom icon whose
    // picture is at hand.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(BaseGuideObject);

private:
    std::string imageName_;
    bool isDeleted_ = false;
    std::optional<fnd::Data> image_;
    std::optional<fnd::Data> arcImage_;
};

}  // namespace orv
