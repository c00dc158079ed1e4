/*
 * Finds the QR symbols in a picture with the zbar library and returns the bytes they hold. The
 * picture is flattened to an 8-bit grey buffer, which is lent to a zbar image and scanned.
 * Scanner, image and buffer belong to a single call, so calls share no state here. An empty
 * picture, a failed allocation and a failed scan give the same empty result as a picture without
 * symbols.
 */
#include "platform/qr/QRReading.h"

#include <zbar.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/graphics/Image.h"

namespace qr {

namespace {

// One grey byte a pixel, composed over white.
std::vector<unsigned char> greyPixels(const cg::Image& image, int width, int height) {
    std::vector<unsigned char> grey(static_cast<size_t>(width) * static_cast<size_t>(height));
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cg::Pixel pixel = image.pixelAt(x, y);
            const unsigned alpha = pixel.alpha;
            // Treats the colour as not premultiplied by alpha. A clear black pixel becomes 255,
            // and a black one of alpha 128 becomes 127.
            const auto over = [alpha](unsigned value) {
                return (value * alpha + 255u * (255u - alpha)) / 255u;
            };
            // The weights add up to 1000, so white stays 255 and the result fits a byte. Red 20,
            // green 30, blue 90 gives 33850 / 1000 = 33.
            grey[at++] = static_cast<unsigned char>(
                (299u * over(pixel.red) + 587u * over(pixel.green) + 114u * over(pixel.blue)) /
                1000u);
        }
    }
    return grey;
}

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

}  // namespace

std::vector<std::string> decode(const cg::Image& image) {
    const int width = image.pixelWidth();
    const int height = image.pixelHeight();
    if (width <= 0 || height <= 0) return {};
    // Declared before the zbar image, and so destroyed after it: the image keeps a pointer into
    // this buffer.
    std::vector<unsigned char> grey = greyPixels(image, width, height);

    // A scanner of QR symbols alone, each call its own.
    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    if (!scanner) return {};
    // ZBAR_NONE addresses all symbologies at once, so this has to come first; after the next line
    // it would switch QR off again.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // Without binary mode zbar may convert the data to another character set, and a byte such as
    // 0xE9 would not come out unchanged.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> frame(zbar::zbar_image_create());
    if (!frame) return {};
    // Y800 is one grey byte a pixel with no row padding, the layout greyPixels produces.
    zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The bytes stay ours: no clean-up handler.
    zbar::zbar_image_set_data(frame.get(), grey.data(), grey.size(), nullptr);

    std::vector<std::string> found;
    if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0) return found;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE) continue;
        // Built from the length, so a NUL byte inside the data does not cut the text.
        found.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
    }
    return found;
}

}  // namespace qr
