/*
 * Turns bytes into a QR symbol with libqrencode and draws a symbol as a black-on-white picture.
 * `encode` copies the library's module bytes into a Code, one bit a module, and the library's own
 * symbol is freed on return. `image` reads the Code through `isDark` and needs nothing more from
 * the library, so one Code can be drawn at several scales. Input that cannot be encoded or drawn
 * gives an empty optional or a null pointer.
 */
#include "platform/qr/QRCode.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/graphics/Image.h"
#include "platform/graphics/OpaquePixelImage.h"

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
    // Reached by a value outside the enumerators, such as a cast integer, which is then treated as
    // Medium.
    return QR_ECLEVEL_M;
}

// The library allocates the symbol together with its data, so it has to go back through
// QRcode_free, not `delete`.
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
    // Modules are stored row by row: column 2 of row 1 in a symbol 21 wide is at index 23.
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
    // Null when the bytes do not fit the largest version at this level, and also when the library
    // runs out of memory.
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
    // Dividing the limit avoids the int overflow that multiplying by a huge scale could cause. A
    // version-40 symbol has 177 + 8 = 185 modules: scale 88 passes, as 16384 / 88 is 186, and
    // scale 89 gives 184 and is refused.
    if (modules > kLargestImageSide / scale) {
        return nullptr;
    }
    const int side = modules * scale;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    constexpr uint32_t kBlack = 0xFF000000u;
    // Drawn straight into the picture's bitmap: each row of modules once, in runs of dark
    // modules, then copied down `scale - 1` times; the quiet zone's rows are white.
    return cg::imageWithOpaquePixelWords(side, side, [&](uint32_t* pixels, size_t rowLength) {
        const size_t width = static_cast<size_t>(side);
        const size_t quiet = static_cast<size_t>(kQuietZoneModules * scale);
        // Rows are `rowLength` words apart, which is kept separate from the `width` words drawn in
        // each.
        const auto rowAt = [&](size_t y) { return pixels + y * rowLength; };
        for (size_t y = 0; y < quiet; ++y) {
            std::fill_n(rowAt(y), width, kWhite);
            std::fill_n(rowAt(width - 1 - y), width, kWhite);
        }
        for (int y = 0; y < code.width(); ++y) {
            const size_t top = quiet + static_cast<size_t>(y) * static_cast<size_t>(scale);
            uint32_t* row = rowAt(top);
            std::fill_n(row, width, kWhite);
            for (int x = 0; x < code.width();) {
                if (!code.isDark(x, y)) {
                    ++x;
                    continue;
                }
                // Finds the end of the dark run. At scale 10, dark modules 0 to 6 become one fill
                // from pixel 40 up to, not including, pixel 110.
                int end = x + 1;
                while (end < code.width() && code.isDark(end, y)) ++end;
                std::fill(row + quiet + static_cast<size_t>(x * scale), row + quiet + static_cast<size_t>(end * scale),
                          kBlack);
                x = end;
            }
            // Copies the finished row, margins included, so this has to come after the fills
            // above.
            for (int repeat = 1; repeat < scale; ++repeat) {
                std::memcpy(rowAt(top + static_cast<size_t>(repeat)), row, width * sizeof(uint32_t));
            }
        }
    });
}

}  // namespace qr
