/*
 * Loads an attachment's picture on demand and moves its bytes in and out of archives. Encoding
 * prefers the file at the path over the bytes in memory; decoding puts archived bytes back in
 * memory, where image() finds them if the path yields no picture.
 */
#include "app/core/model/ImageAttachment.h"

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace {
constexpr std::string_view kImageBytesKey = "image";
constexpr std::string_view kPictureKey = "picture";
}  // namespace

const cg::ImagePtr& ImageAttachment::image() {
    if (image_) {
        return image_;
    }
    if (path() && fnd::FileManager::defaultManager().fileExists(*path())) {
        image_ = cg::Image::imageWithContentsOfFile(*path());
    }
    // Also reached when the file exists but gave no image. If both sources fail, image_ stays null
    // and the next call tries them again.
    if (!image_ && imageData_ && !imageData_->empty()) {
        image_ = cg::Image::imageWithData(*imageData_);
    }
    return image_;
}

void ImageAttachment::encodePictures(AnyCoder& coder) const {
    std::optional<fnd::Data> bytes = imageData_;
    if (path()) {
        auto file = fnd::FileManager::defaultManager().contentsOfFile(*path());
        // A failed read keeps the bytes in memory, so a decoded attachment without its file can be
        // archived again.
        if (file.ok()) {
            bytes = file.value();
        }
    }
    if (bytes) {
        coder.encodeObject(fnd::Value(*bytes), kImageBytesKey);
    }
    fnd::Data png = picture() ? picture()->pngData() : fnd::Data();
    if (png.empty()) {
        OV_LOG_DEBUG("not picture");
        return;
    }
    coder.encodeObject(fnd::Value(std::move(png)), kPictureKey);
}

void ImageAttachment::decodePictures(AnyCoder& coder) {
    fnd::ArchiveValue bytes = coder.decodeObjectForKey(kImageBytesKey);
    // A missing entry, or one that is not data, leaves the current bytes as they are.
    if (bytes.isValue() && bytes.value().isData()) {
        imageData_ = *bytes.value().data();
    }
    fnd::ArchiveValue picture = coder.decodeObjectForKey(kPictureKey);
    if (picture.isValue() && picture.value().isData()) {
        setPicture(cg::Image::imageWithData(*picture.value().data()));
    }
}

}  // namespace orv
