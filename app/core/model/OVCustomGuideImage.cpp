/*
 * Makes custom icon records from a ready picture or from a file path, loading the picture from the
 * path when it is first asked for.
 */
#include "app/core/model/OVCustomGuideImage.h"

namespace orv {

std::shared_ptr<OVCustomGuideImage> OVCustomGuideImage::customGuideImageWithPrimaryKey(
    const std::string& primaryKey, cg::ImagePtr image) {
    auto record = create();
    record->setPrimaryKey(primaryKey);
    record->setImage(std::move(image));
    return record;
}

std::shared_ptr<OVCustomGuideImage> OVCustomGuideImage::customGuideImageWithPrimaryKey(
    const std::string& primaryKey, const std::string& filePath) {
    auto record = create();
    record->setPrimaryKey(primaryKey);
    record->setFilePath(filePath);
    return record;
}

const cg::ImagePtr& OVCustomGuideImage::image() {
    // A picture already held wins over the file, and the path is not read again while one is held.
    if (!image_ && !filePath_.empty()) {
        image_ = cg::Image::imageWithContentsOfFile(filePath_);
    }
    return image_;
}

}  // namespace orv
