#include "app/core/foundation/images/CIImageQRCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/qr/QRCode.h"
#include "platform/qr/testing/ZbarReading.h"

// The authenticator link at scale 10 reads back as itself; a text with Latin-1 letters is
// encoded as its Latin-1 bytes (one byte a letter, as the symbol of those bytes shows).
TEST(CIImageQRCodeTest, TheLinkAndLatin1TextReadBack) {
    const std::string link =
        "otpauth://totp/Orvane:pat%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Orvane";
    const auto image = orv::qrCodeImageWithString(link, 10);
    ASSERT_TRUE(image);
    const auto code = qr::encode(link, qr::ErrorCorrection::Medium);
    ASSERT_TRUE(code);
    EXPECT_EQ(image->pixelWidth(), (code->width() + 8) * 10);
    EXPECT_EQ(qr::testing::zbarimgReading(*image, ORVANE_ZBARIMG), link);

    const auto latin = orv::qrCodeImageWithString("Zürich", 2);
    ASSERT_TRUE(latin);
    const auto latinBytes = qr::encode("Z\xFCrich", qr::ErrorCorrection::Medium);
    ASSERT_TRUE(latinBytes);
    const auto expected = qr::image(*latinBytes, 2);
    ASSERT_EQ(latin->pixelWidth(), expected->pixelWidth());
    EXPECT_TRUE(latin->pngData() == expected->pngData());
    EXPECT_EQ(qr::testing::zbarimgReading(*latin, ORVANE_ZBARIMG), "Zürich");
}

// Nothing to show gives no picture rather than an empty or wrong one.
TEST(CIImageQRCodeTest, NoPictureForWhatCannotBeShown) {
    struct Case {
        std::string text;
        int64_t scale;
    };
    const std::vector<Case> cases = {
        {"", 10},
        {"price 5 €", 10},  // the euro sign is not in ISO Latin-1
        {"abc", 0},
        {"abc", -1},
        {std::string(2400, 'a'), 1},  // beyond the largest symbol at level M
        {"\xff\xfe", 4},              // not UTF-8 text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " @" + std::to_string(c.scale));
        EXPECT_FALSE(orv::qrCodeImageWithString(c.text, c.scale));
    }
}
