#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/graphics/Image.h"

namespace orv {

// The journal record of one custom icon of the profile: its key (the icon name items refer
// to), the icon file's path ("" when there is no file) and the picture, read from the file on
// first use when not given.
class OVCustomGuideImage : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(OVCustomGuideImage, BaseSyncObject);

public:
    ORV_FIELD(std::string, filePath, setFilePath, notArchived());

    static std::shared_ptr<OVCustomGuideImage> create() {
        return createInstance<OVCustomGuideImage>();
    }
    static std::string tableName() { return "custom_guide_images"; }

    static std::shared_ptr<OVCustomGuideImage> customGuideImageWithPrimaryKey(
        const std::string& primaryKey, cg::ImagePtr image);
    static std::shared_ptr<OVCustomGuideImage> customGuideImageWithPrimaryKey(
        const std::string& primaryKey, const std::string& filePath);

    const cg::ImagePtr& image();
    void setImage(cg::ImagePtr image) { image_ = std::move(image); }

private:
    cg::ImagePtr image_;
};

}  // namespace orv
