#include "platform/qr/QRReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/qr/QRCode.h"

namespace {

std::vector<cg::Pixel> pixelsOf(const cg::Image& image) {
    std::vector<cg::Pixel> pixels;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) pixels.push_back(image.pixelAt(x, y));
    }
    return pixels;
}

// The symbol of `text` at `scale`, with `recolour` applied to every pixel.
std::shared_ptr<cg::Image> symbol(const std::string& text, int scale,
                                  cg::Pixel (*recolour)(cg::Pixel) = nullptr) {
    const auto code = qr::encode(text, qr::ErrorCorrection::Medium);
    if (!code) return nullptr;
    auto picture = qr::image(*code, scale);
    if (!recolour) return picture;
    auto pixels = pixelsOf(*picture);
    for (cg::Pixel& pixel : pixels) pixel = recolour(pixel);
    return cg::Image::imageWithPixels(picture->pixelWidth(), picture->pixelHeight(), pixels);
}

}  // namespace

// What the camera sees of an invitation code and of other symbols: the bytes come out as they
// went in, whatever the colours or the clear background.
TEST(QRReadingTest, SymbolsReadBackAsTheirBytes) {
    struct Case {
        const char* name;
        std::string text;
        int scale;
        cg::Pixel (*recolour)(cg::Pixel);
    };
    const std::vector<Case> cases = {
        {"an invitation code", "12345678", 10, nullptr},
        {"leading zeros", "00001234", 3, nullptr},
        {"Latin-1 bytes stay bytes", "caf\xE9 \xA3" "5", 4, nullptr},
        {"a long address", "otpauth://totp/Orvane:pat%40example.com?secret=JBSWY3DPEHPK3PXP", 2, nullptr},
        {"dark blue on pale yellow", "87654321", 5,
         [](cg::Pixel p) {
             return p.red == 0 ? cg::Pixel{20, 30, 90, 255} : cg::Pixel{250, 240, 190, 255};
         }},
        // Only the dark modules drawn: the light ones are clear, which reads as white.
        {"clear background", "24681357", 6,
         [](cg::Pixel p) { return p.red == 0 ? cg::Pixel{0, 0, 0, 255} : cg::Pixel{0, 0, 0, 0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = symbol(c.text, c.scale, c.recolour);
        ASSERT_TRUE(picture);
        EXPECT_EQ(qr::decode(*picture), std::vector<std::string>{c.text});
    }
}

TEST(QRReadingTest, PicturesWithoutASymbolAndWithTwo) {
    // Blank, tiny and noisy pictures hold none.
    EXPECT_TRUE(qr::decode(*cg::Image::imageWithPixels(40, 40, std::vector<cg::Pixel>(1600, {255, 255, 255, 255}))).empty());
    EXPECT_TRUE(qr::decode(*cg::Image::imageWithPixels(1, 1, {{0, 0, 0, 255}})).empty());
    std::vector<cg::Pixel> noise(200 * 200);
    unsigned seed = 7;
    for (cg::Pixel& p : noise) {
        seed = seed * 1103515245u + 12345u;
        const auto v = static_cast<uint8_t>((seed >> 16) & 0xFF);
        p = {v, v, v, 255};
    }
    EXPECT_TRUE(qr::decode(*cg::Image::imageWithPixels(200, 200, noise)).empty());
    // A symbol cut in half reads as nothing, not as part of its text.
    const auto whole = symbol("12345678", 4);
    ASSERT_TRUE(whole);
    const auto half = whole->imageByCroppingToPixelRect(
        fnd::Rect(0, 0, double(whole->pixelWidth()) / 2, double(whole->pixelHeight())));
    ASSERT_TRUE(half);
    EXPECT_TRUE(qr::decode(*half).empty());

    // Two symbols side by side: both are read.
    const auto left = symbol("11112222", 4);
    const auto right = symbol("33334444", 4);
    ASSERT_TRUE(left && right);
    const int width = left->pixelWidth() + right->pixelWidth();
    const int height = std::max(left->pixelHeight(), right->pixelHeight());
    std::vector<cg::Pixel> both(static_cast<size_t>(width) * height, {255, 255, 255, 255});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool onLeft = x < left->pixelWidth();
            const cg::Image& from = onLeft ? *left : *right;
            const int fx = onLeft ? x : x - left->pixelWidth();
            if (y < from.pixelHeight()) both[static_cast<size_t>(y) * width + x] = from.pixelAt(fx, y);
        }
    }
    std::vector<std::string> read = qr::decode(*cg::Image::imageWithPixels(width, height, both));
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"11112222", "33334444"}));
}
