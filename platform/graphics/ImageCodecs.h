#pragma once

// Private to the graphics library: PNG (through Cairo) and JPEG (libjpeg)
// reading and writing of bitmaps.

#include <memory>

#include "platform/foundation/Data.h"
#include "platform/graphics/ImageBitmap.h"

namespace cg::codecs {

// A bitmap from PNG or JPEG bytes; a JPEG's EXIF orientation is reported
// through `orientation`. None for other or damaged data.
std::shared_ptr<Image::Bitmap> decode(const fnd::Data& data, ImageOrientation* orientation);
fnd::Data encodePNG(const Image::Bitmap& bitmap);
// Transparent parts come out black, as JPEG has no alpha.
fnd::Data encodeJPEG(const Image::Bitmap& bitmap, double quality);

// The orientation an EXIF block ("Exif\0\0" and a TIFF header) records; up
// when it records none.
ImageOrientation exifOrientation(const uint8_t* bytes, size_t length);

}  // namespace cg::codecs
