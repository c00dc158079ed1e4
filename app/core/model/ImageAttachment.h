#pragma once

#include <memory>
#include <optional>

#include "app/core/model/Attachment.h"
#include "platform/foundation/Data.h"

namespace orv {

// The attachment of a picture. The picture itself is read on first use: from the file at
// `path`, else from `imageData` (the bytes an archive brought). Archives carry the file's whole
// content under "image" and the thumbnail's PNG under "picture".
class ImageAttachment : public Attachment {
    ORV_MODEL(ImageAttachment, Attachment);

public:
    ORV_ENCODE_STEP(encodePictures);
    ORV_DECODE_STEP(decodePictures);

    static std::shared_ptr<ImageAttachment> create() { return createInstance<ImageAttachment>(); }

    const cg::ImagePtr& image();
    void setImage(cg::ImagePtr image) { image_ = std::move(image); }
    const std::optional<fnd::Data>& imageData() const { return imageData_; }
    void setImageData(std::optional<fnd::Data> data) { imageData_ = std::move(data); }

private:
    cg::ImagePtr image_;
    std::optional<fnd::Data> imageData_;
};

}  // namespace orv
