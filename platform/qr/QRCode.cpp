#include "platform/qr/QRCode.h"

#include <qrencode.h>

#include <cstring>
#include <utility>

#include "platform/graphics/Image.h"

namespace qr {

namespace {

constexpr int kLargestImageSide = 16384;

QRecLevel qrencodeLevel(ErrorCorrection level) {
    switch (level) {
        case ErrorCorrection::Low:
            return QR_ECLEVEL_L;
        case ErrorCorrection::Medium:
            return QR_ECLEVEL_M;
        case ErrorCorrection::Quartile:
            return QR_ECLEVEL_Q;
        case ErrorCorrection::High:
            return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

struct QRcodeFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

Code::Code(int version, int width, std::vector<bool> modules)
    : version_(version), width_(width), modules_(std::move(modules)) {}

bool Code::isDark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= width_) {
        return false;
    }
    return modules_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

std::optional<Code> encode(std::string_view bytes, ErrorCorrection level) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Version 0 lets the library pick the smallest version that holds the data.
    std::unique_ptr<QRcode, QRcodeFree> symbol(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0,
                          qrencodeLevel(level)));
    if (!symbol) {
        return std::nullopt;
    }
    const int width = symbol->width;
    std::vector<bool> modules(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (size_t i = 0; i < modules.size(); ++i) {
        // The lowest bit of each byte is the module's colour; the others say what it is part of.
        modules[i] = (symbol->data[i] & 1) != 0;
    }
    return Code(symbol->version, width, std::move(modules));
}

std::shared_ptr<cg::Image> image(const Code& code, int scale) {
    if (scale < 1) {
        return nullptr;
    }
    const int modules = code.width() + 2 * kQuietZoneModules;
    if (modules > kLargestImageSide / scale) {
        return nullptr;
    }
    const int side = modules * scale;
    const cg::Pixel white{255, 255, 255, 255};
    const cg::Pixel black{0, 0, 0, 255};
    std::vector<cg::Pixel> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), white);
    // One row of pixels for each row of modules, copied down `scale` times.
    std::vector<cg::Pixel> row(static_cast<size_t>(side));
    for (int y = 0; y < code.width(); ++y) {
        std::fill(row.begin(), row.end(), white);
        for (int x = 0; x < code.width(); ++x) {
            if (code.isDark(x, y)) {
                const auto first = row.begin() + (x + kQuietZoneModules) * scale;
                std::fill(first, first + scale, black);
            }
        }
        for (int repeat = 0; repeat < scale; ++repeat) {
            const size_t top = static_cast<size_t>((y + kQuietZoneModules) * scale + repeat);
            std::copy(row.begin(), row.end(), pixels.begin() + static_cast<std::ptrdiff_t>(top * side));
        }
    }
    return cg::Image::imageWithPixels(side, side, pixels);
}

}  // namespace qr
