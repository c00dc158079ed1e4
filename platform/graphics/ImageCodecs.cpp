/*
 * Turns PNG and JPEG bytes into premultiplied bitmaps and back. Decoding picks the format by
 * signature: PNG goes through a Cairo stream that pulls from a cursor, JPEG through libjpeg into
 * packed samples that are then rewritten as ARGB words. The libjpeg work sits in two inner
 * functions holding the error jump, while their callers own the vectors and bitmaps, so no
 * destructor is skipped by a jump. Failures reach the caller as a null bitmap or empty data.
 */
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace cg::codecs {

namespace {

// ---------------------------------------------------------------- PNG

struct ReadCursor {
    // The cursor only borrows the bytes, so the data it points into must stay alive until decoding
    // ends.
    const uint8_t* bytes;
    size_t length;
    size_t offset = 0;
};

// Cairo asks for an exact number of bytes, so a short remainder counts as an error and a cut PNG
// fails as a whole. The offset never passes the length, which keeps the subtraction from wrapping.
cairo_status_t readFromCursor(void* closure, unsigned char* out, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->length - cursor->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, cursor->bytes + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<fnd::Data*>(closure)->append(bytes, length);
    return CAIRO_STATUS_SUCCESS;
}

// Cairo returns a surface object even on failure, so the status decides the outcome and the
// surface is destroyed on both paths.
std::shared_ptr<Image::Bitmap> decodePNG(const fnd::Data& data) {
    ReadCursor cursor{data.bytes(), data.length()};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFromCursor, &cursor);
    std::shared_ptr<Image::Bitmap> out;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        out = Image::Bitmap::fromSurface(surface);
        // An opaque picture cannot also be clear, so the second scan is spent only on bitmaps with
        // some transparency.
        if (out && !out->opaque) {
            out->clear = out->scanClear();
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
    // Must stay the first member: libjpeg passes back a pointer to the manager, and the error
    // handler casts it to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own handler ends the process, and a replacement must not return to the library. The
// jump lands in the setjmp branch of whichever function is running.
void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Drops warnings and trace messages that libjpeg would otherwise handle itself. Damage it reports
// only as a warning therefore does not stop decoding.
void jpegQuiet(j_common_ptr, int) {}

uint16_t read16(const uint8_t* p, bool little) {
    return little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

// The byte that lands in the top position is widened to unsigned first, because shifting a value
// of 128 or more by 24 would not fit in an int.
uint32_t read32(const uint8_t* p, bool little) {
    return little ? uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24))
                  : uint32_t((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// libjpeg reports failures by jumping out; nothing with a destructor may
// live in the frame that calls setjmp.
bool decodeJPEGInto(const fnd::Data& data, std::vector<uint8_t>& rgb, int& width, int& height,
                    int& components, ImageOrientation& orientation) {
    jpeg_decompress_struct info;
    JpegError error;
    // The error manager has to be in place before the decompressor is created, since creation
    // already reports through it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.bytes(), static_cast<unsigned long>(data.length()));
    // libjpeg discards application segments unless told to keep them, so this must come before the
    // header is read. 0xFFFF is the largest length a segment can state, so none is shortened.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            orientation = exifOrientation(m->data, m->data_length);
        }
    }
    // libjpeg can turn YCCK into CMYK but neither of them into RGB, so these pictures come out
    // with four samples a pixel and the caller finishes the conversion.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    // The output sizes are settled only once decompression has started, so the buffer cannot be
    // sized earlier.
    width = int(info.output_width);
    height = int(info.output_height);
    components = info.output_components;
    rgb.resize(size_t(width) * height * components);
    while (info.output_scanline < info.output_height) {
        // Each read advances output_scanline, which both moves the row pointer and ends the loop.
        // Rows are packed without padding, and the size_t cast keeps the offset out of int
        // arithmetic.
        JSAMPROW row = rgb.data() + size_t(info.output_scanline) * width * components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::shared_ptr<Image::Bitmap> decodeJPEG(const fnd::Data& data, ImageOrientation* orientation) {
    std::vector<uint8_t> samples;
    int width = 0, height = 0, components = 0;
    ImageOrientation found = ImageOrientation::Up;
    if (!decodeJPEGInto(data, samples, width, height, components, found)) {
        return nullptr;
    }
    // Refuses sizes that are not positive, which the null check below catches together with
    // unexpected sample counts.
    auto b = Image::Bitmap::allocate(width, height);
    if (!b || (components != 3 && components != 4)) {
        return nullptr;
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->data.data() + size_t(y) * b->stride);
        const uint8_t* s = samples.data() + size_t(y) * width * components;
        for (int x = 0; x < width; ++x, s += components) {
            uint32_t r, g, bl;
            if (components == 4) {
                // Adobe writes CMYK inverted: each sample is already 255 − ink.
                r = s[0] * s[3] / 255;
                // Each colour is dimmed by the black sample: 200 with a black sample of 128 gives
                // 200 × 128 / 255 = 100.
                g = s[1] * s[3] / 255;
                bl = s[2] * s[3] / 255;
            } else {
                r = s[0], g = s[1], bl = s[2];
            }
            // With alpha 255 the premultiplied and straight values are equal, so the samples go in
            // unscaled.
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
    b->opaque = true;
    if (orientation) {
        *orientation = found;
    }
    return b;
}

bool encodeJPEGInto(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                    unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are chosen from the input colour space, so that is set first; the quality comes
    // after, or the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the row, but its interface takes a mutable pointer.
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + size_t(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

ImageOrientation exifOrientation(const uint8_t* bytes, size_t length) {
    // Fourteen bytes are the 6-byte prefix plus the 8-byte TIFF header, so the fixed reads below
    // stay inside the block.
    if (length < 14 || std::memcmp(bytes, "Exif\0\0", 6) != 0) {
        return ImageOrientation::Up;
    }
    const uint8_t* tiff = bytes + 6;
    size_t size = length - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        little = false;
    } else {
        return ImageOrientation::Up;
    }
    uint32_t ifd = read32(tiff + 4, little);
    // The offset is compared first so that the subtraction cannot wrap; two bytes must remain for
    // the entry count.
    if (ifd > size || size - ifd < 2) {
        return ImageOrientation::Up;
    }
    uint16_t entries = read16(tiff + ifd, little);
    for (uint32_t i = 0; i < entries; ++i) {
        size_t at = size_t(ifd) + 2 + size_t(i) * 12;
        // The stated count may exceed what the block holds, so the walk stops at the last whole
        // 12-byte entry.
        if (at + 12 > size) {
            break;
        }
        // The value field starts 8 bytes into the entry, and a 16-bit value fills its first two
        // bytes in either byte order.
        if (read16(tiff + at, little) == 0x0112) {
            // EXIF numbers the eight orientations from 1, in its own order.
            switch (read16(tiff + at + 8, little)) {
                case 2:
                    return ImageOrientation::UpMirrored;
                case 3:
                    return ImageOrientation::Down;
                case 4:
                    return ImageOrientation::DownMirrored;
                case 5:
                    return ImageOrientation::LeftMirrored;
                case 6:
                    return ImageOrientation::Right;
                case 7:
                    return ImageOrientation::RightMirrored;
                case 8:
                    return ImageOrientation::Left;
                default:
                    return ImageOrientation::Up;
            }
        }
    }
    return ImageOrientation::Up;
}

std::shared_ptr<Image::Bitmap> decode(const fnd::Data& data, ImageOrientation* orientation) {
    // Set before the format is known, so PNG and failed decodes also leave a defined orientation.
    if (orientation) {
        *orientation = ImageOrientation::Up;
    }
    static const uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.length() >= 8 && std::memcmp(data.bytes(), kPNG, 8) == 0) {
        return decodePNG(data);
    }
    if (data.length() >= 3 && data.bytes()[0] == 0xFF && data.bytes()[1] == 0xD8 &&
        data.bytes()[2] == 0xFF) {
        return decodeJPEG(data, orientation);
    }
    return nullptr;
}

fnd::Data encodePNG(const Image::Bitmap& bitmap) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<uint8_t*>(bitmap.data.data()), CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height,
        bitmap.stride);
    fnd::Data out;
    // Bytes already appended before a failure are dropped, so callers never receive part of a PNG.
    if (cairo_surface_write_to_png_stream(surface, appendToData, &out) != CAIRO_STATUS_SUCCESS) {
        out = fnd::Data();
    }
    cairo_surface_destroy(surface);
    return out;
}

fnd::Data encodeJPEG(const Image::Bitmap& bitmap, double quality) {
    std::vector<uint8_t> rgb(size_t(bitmap.width) * bitmap.height * 3);
    for (int y = 0; y < bitmap.height; ++y) {
        auto* row =
            reinterpret_cast<const uint32_t*>(bitmap.data.data() + size_t(y) * bitmap.stride);
        uint8_t* out = rgb.data() + size_t(y) * bitmap.width * 3;
        for (int x = 0; x < bitmap.width; ++x) {
            // Premultiplied components are the picture over black.
            *out++ = uint8_t(row[x] >> 16);
            *out++ = uint8_t(row[x] >> 8);
            *out++ = uint8_t(row[x]);
        }
    }
    // Scales 0 to 1 up to whole percent, 0.9 becoming 90; the call below raises 0 to 1, so the
    // lowest setting passed on is 1.
    int q = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    fnd::Data out;
    if (encodeJPEGInto(rgb, bitmap.width, bitmap.height, std::max(q, 1), &buffer, &size)) {
        out = fnd::Data(buffer, size);
    }
    // jpeg_mem_dest allocates the output with malloc and leaves freeing it to the caller.
    free(buffer);
    return out;
}

}  // namespace cg::codecs
