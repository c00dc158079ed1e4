#include "app/model/BaseGuideObject.h"

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/model/ModelEnvironment.h"

namespace orv {

ORV_CLASS(BaseGuideObject, BaseSyncObject) {
    p.add("imageName", &BaseGuideObject::imageName, &BaseGuideObject::setImageName);
    p.add("isDeleted", &BaseGuideObject::isDeleted, &BaseGuideObject::setIsDeleted);
}

namespace {
constexpr std::string_view kImageNameKey = "imageName";
constexpr std::string_view kIsDeletedKey = "isDeleted";
constexpr std::string_view kImageKey = "image";
}  // namespace

void BaseGuideObject::setImageName(std::string imageName) {
    imageName_ = std::move(imageName);
    image_.reset();
    arcImage_.reset();
}

void BaseGuideObject::applyCreationDefaults() {
    BaseSyncObject::applyCreationDefaults();
    imageName_.clear();
    isDeleted_ = false;
}

void BaseGuideObject::copyPropertyFromObject(const BaseObject& other) {
    BaseSyncObject::copyPropertyFromObject(other);
    if (const auto* item = dynamic_cast<const BaseGuideObject*>(&other)) {
        setImageName(item->imageName_);
        isDeleted_ = item->isDeleted_;
    }
}

void BaseGuideObject::encodeWithAnyCoder(AnyCoder& coder) const {
    try {
        BaseSyncObject::encodeWithAnyCoder(coder);
        coder.encodeString(imageName_, kImageNameKey);
        coder.encodeBool(isDeleted_, kIsDeletedKey);
        if (ModelEnvironment::shared()->archiveForBluetoothSync() &&
            imageName_.size() >= kCustomImageNameLength && image_ && !image_->empty()) {
            coder.encodeObject(fnd::Value(*image_), kImageKey);
        }
    } catch (...) {
        // The archive keeps what was written; the subclass writes its own keys.
    }
}

void BaseGuideObject::initWithAnyCoder(AnyCoder& coder) {
    BaseSyncObject::initWithAnyCoder(coder);
    setImageName(coder.decodeStringForKey(kImageNameKey));
    isDeleted_ = coder.decodeBoolForKey(kIsDeletedKey);
    fnd::ArchiveValue image = coder.decodeObjectForKey(kImageKey);
    if (image.isValue() && image.value().isData()) {
        image_ = *image.value().data();
    }
}

}  // namespace orv
