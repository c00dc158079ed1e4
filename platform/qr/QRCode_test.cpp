#include "platform/qr/QRCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/qr/testing/ZbarReading.h"

class QRCodeTest : public ::testing::Test {};

// Every picture is read back by another decoder: the texts come out as they went in, at each
// level and scale, and the picture is the symbol plus its quiet zone, module for module.
TEST_F(QRCodeTest, PicturesReadBackAsTheirText) {
    ASSERT_TRUE(std::string(ORVANE_ZBARIMG).find("NOTFOUND") == std::string::npos)
        << "zbarimg is needed (scripts/setup)";
    struct Case {
        std::string text;
        qr::ErrorCorrection level;
        int scale;
    };
    const std::vector<Case> cases = {
        {"A", qr::ErrorCorrection::Low, 2},
        {"one pixel a module", qr::ErrorCorrection::Low, 1},
        {"otpauth://totp/Orvane:pat%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Orvane",
         qr::ErrorCorrection::Medium, 10},
        {"12345678901234567890", qr::ErrorCorrection::Quartile, 3},
        {std::string(600, 'x') + "end", qr::ErrorCorrection::High, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto code = qr::encode(c.text, c.level);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->width(), 17 + 4 * code->version());
        const auto picture = qr::image(*code, c.scale);
        ASSERT_TRUE(picture);
        const int side = (code->width() + 2 * qr::kQuietZoneModules) * c.scale;
        EXPECT_EQ(picture->pixelWidth(), side);
        EXPECT_EQ(picture->pixelHeight(), side);
        EXPECT_EQ(picture->scale(), 1);
        EXPECT_TRUE(picture->isOpaque());
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int mx = x / c.scale - qr::kQuietZoneModules;
                const int my = y / c.scale - qr::kQuietZoneModules;
                const cg::Pixel expected = code->isDark(mx, my) ? cg::Pixel{0, 0, 0, 255}
                                                                : cg::Pixel{255, 255, 255, 255};
                if (picture->pixelAt(x, y) != expected) {
                    FAIL() << "pixel " << x << "," << y;
                }
            }
        }
        // A pixel a module is too small for the decoder; its pixels are checked above.
        if (c.scale > 1) {
            EXPECT_EQ(qr::testing::zbarimgReading(*picture, ORVANE_ZBARIMG), c.text);
        }
    }
}

// The finder patterns sit in three corners: dark outer ring, light ring, dark centre.
TEST_F(QRCodeTest, TheSymbolHasItsThreeFinderPatterns) {
    const auto code = qr::encode("finder", qr::ErrorCorrection::Medium);
    ASSERT_TRUE(code);
    const int w = code->width();
    for (const auto& [left, top] : std::vector<std::pair<int, int>>{{0, 0}, {w - 7, 0}, {0, w - 7}}) {
        SCOPED_TRACE(std::to_string(left) + "," + std::to_string(top));
        EXPECT_TRUE(code->isDark(left, top));
        EXPECT_TRUE(code->isDark(left + 6, top + 6));
        EXPECT_FALSE(code->isDark(left + 1, top + 1));
        EXPECT_TRUE(code->isDark(left + 3, top + 3));
    }
    EXPECT_FALSE(code->isDark(-1, 0));
    EXPECT_FALSE(code->isDark(0, w));
}

// A higher level needs more room for the same text; what does not fit the largest version, and
// nothing at all, give no symbol; a picture needs a whole scale of at least one and a sane size.
TEST_F(QRCodeTest, LimitsOfLevelLengthAndScale) {
    const std::string text(100, 'q');
    const auto low = qr::encode(text, qr::ErrorCorrection::Low);
    const auto high = qr::encode(text, qr::ErrorCorrection::High);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->version(), high->version());

    // 2953 bytes is version 40's room at the lowest level.
    const auto largest = qr::encode(std::string(2953, 'b'), qr::ErrorCorrection::Low);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->version(), 40);
    EXPECT_FALSE(qr::encode(std::string(2954, 'b'), qr::ErrorCorrection::Low));
    EXPECT_FALSE(qr::encode(std::string(2953, 'b'), qr::ErrorCorrection::Medium));
    EXPECT_FALSE(qr::encode("", qr::ErrorCorrection::Medium));

    // Bytes are 8-bit data, NUL included: the symbol differs from the text cut at the NUL.
    const auto withNul = qr::encode(std::string("a\0b", 3), qr::ErrorCorrection::Medium);
    const auto cut = qr::encode("a", qr::ErrorCorrection::Medium);
    ASSERT_TRUE(withNul && cut);
    bool differs = false;
    for (int y = 0; y < cut->width() && !differs; ++y) {
        for (int x = 0; x < cut->width(); ++x) {
            differs = differs || withNul->isDark(x, y) != cut->isDark(x, y);
        }
    }
    EXPECT_TRUE(differs);

    EXPECT_FALSE(qr::image(*cut, 0));
    EXPECT_FALSE(qr::image(*cut, -3));
    EXPECT_FALSE(qr::image(*largest, 100));
    EXPECT_TRUE(qr::image(*largest, 8));
}
