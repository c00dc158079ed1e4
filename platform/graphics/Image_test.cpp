/*
 * Checks pictures from making through encoding, decoding, turning, cropping and lookup by name.
 * Most tests start from a small bitmap whose pixels are all known and compare results pixel by
 * pixel, often after a trip through PNG so that the encoder and decoder are exercised too. The
 * EXIF test builds its own segment and splices it into an encoded JPEG. The lookup test changes
 * process-wide settings and puts them back at its end.
 */
#include "platform/graphics/Image.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/ImageBitmap.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/OpaquePixelImage.h"
#include "platform/graphics/testing/Pixels.h"

namespace cg {
namespace {

using testing::kBlue;
using testing::kClear;
using testing::kGreen;
using testing::kRed;
using testing::kWhite;

// A 3 × 2 bitmap: red, green, blue on top; white, clear, red below.
std::shared_ptr<Image> marker(double scale = 1, ImageOrientation o = ImageOrientation::Up) {
    // No two orientations show this layout alike, so a wrong turn or mirror cannot pass by
    // symmetry. The clear pixel also makes the picture not opaque.
    return Image::imageWithPixels(3, 2, {kRed, kGreen, kBlue, kWhite, kClear, kRed}, scale, o);
}

// The picture as shown, row by row, read back from its PNG.
std::vector<std::vector<Pixel>> shown(const Image& image) {
    // Encoding applies the orientation to the pixels, so the decoded bitmap is already upright and
    // can be read in plain row order.
    auto decoded = Image::imageWithData(image.pngData());
    std::vector<std::vector<Pixel>> rows(size_t(decoded->pixelHeight()));
    for (int y = 0; y < decoded->pixelHeight(); ++y) {
        for (int x = 0; x < decoded->pixelWidth(); ++x) {
            rows[size_t(y)].push_back(decoded->pixelAt(x, y));
        }
    }
    return rows;
}

// Pixels handed over as straight colours read back as given, and the picture is opaque exactly
// when every one of them is.
TEST(ImageTest, PixelsReadBackAsGivenAndOpacityFollowsEveryPixel) {
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        bool opaque;
    };
    // The see-through pixel sits once at the very end and once at the very start, to catch a scan
    // that misses either edge.
    const Case cases[] = {
        {"all opaque", {{255, 255, 255, 255}, {0, 0, 0, 255}, {12, 200, 99, 255}, {1, 2, 3, 255}}, true},
        {"one see-through last", {{255, 255, 255, 255}, {0, 0, 0, 255}, {12, 200, 99, 255}, {255, 0, 0, 128}},
         false},
        {"one see-through first", {{255, 0, 0, 0}, {0, 0, 0, 255}, {12, 200, 99, 255}, {1, 2, 3, 255}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image::imageWithPixels(2, 2, c.pixels);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->isOpaque(), c.opaque);
        for (int i = 0; i < 4; ++i) {
            // Turns the list index into a position in rows of two: index 3 is (1, 1).
            const Pixel read = image->pixelAt(i % 2, i / 2);
            const Pixel& given = c.pixels[size_t(i)];
            EXPECT_EQ(read.alpha, given.alpha) << i;
            // Colours are compared exactly only at full alpha. At alpha 0 premultiplying wipes the
            // colour, so {255, 0, 0, 0} cannot give its red back and only its alpha is checked.
            if (given.alpha == 255) {
                EXPECT_EQ(read.red, given.red) << i;
                EXPECT_EQ(read.green, given.green) << i;
                EXPECT_EQ(read.blue, given.blue) << i;
            } else if (given.alpha > 0) {
                // Premultiplied storage rounds a see-through colour to the alpha's steps.
                EXPECT_NEAR(read.red, given.red, 2) << i;
            }
        }
    }
}

// A decoded picture knows when none of its pixels shows (the context then leaves it out), also
// when shown at another scale or orientation or in another rendering mode; one visible pixel
// anywhere, or an opaque picture, is not clear.
TEST(ImageTest, DecodedPicturesKnowWhenNoPixelShows) {
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        bool clear;
    };
    // The faint case differs from clear by an alpha of 1 on black in the last pixel, so the scan
    // must look at alpha and reach the end.
    const Case cases[] = {
        {"one clear pixel", {kClear}, true},
        {"all clear", {kClear, kClear, kClear, kClear, kClear, kClear}, true},
        {"faint last pixel", {kClear, kClear, kClear, kClear, kClear, {0, 0, 0, 1}}, false},
        {"visible first pixel", {kRed, kClear, kClear, kClear, kClear, kClear}, false},
        {"opaque", {kRed, kGreen, kBlue, kWhite, kRed, kGreen}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The single pixel makes a 1 × 1 picture; the lists of six make 3 × 2.
        const int width = c.pixels.size() == 1 ? 1 : 3;
        auto made = Image::imageWithPixels(width, int(c.pixels.size()) / width, c.pixels);
        ASSERT_TRUE(made);
        // The flag is learnt while decoding, so the made picture has to pass through PNG before it
        // can be tested.
        auto decoded = Image::imageWithData(made->pngData());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->bitmap()->clear, c.clear);
        // Variants share the bitmap, and the flag lives there, so it must survive a new scale,
        // orientation or rendering mode.
        EXPECT_EQ(Image::imageWithImage(*decoded, 2, ImageOrientation::Left)->bitmap()->clear,
                  c.clear);
        EXPECT_EQ(decoded->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate)
                      ->bitmap()
                      ->clear,
                  c.clear);
    }
}

// Words written in place read back as the straight pixels they spell, on rows as long as the
// bitmap's stride says (a width whose rows are padded included), and the picture shows and
// encodes as drawn; nothing is made of an empty size or without a drawing.
TEST(ImageTest, OpaquePixelWordsAreDrawnInPlaceRowByRow) {
    // The widest case gives a largest red of 16 × 10 = 160, which still fits in one byte.
    for (const int width : {1, 3, 17}) {
        SCOPED_TRACE(width);
        size_t handedRowLength = 0;
        const auto image = imageWithOpaquePixelWords(
            width, 2,
            [&](uint32_t* pixels, size_t rowLength) {
                handedRowLength = rowLength;
                for (int x = 0; x < width; ++x) {
                    pixels[x] = 0xFF000000u | (uint32_t(x * 10) << 16) | 0x00FF00u;
                    // The row length counts 32-bit words, not bytes, so adding it to the pointer
                    // lands on the second row. Using the width instead would go wrong wherever
                    // rows are padded.
                    pixels[rowLength + size_t(x)] = 0xFF0000FFu;
                }
            },
            2);
        ASSERT_TRUE(image);
        // Rows may be longer than the picture is wide but never shorter, so no exact length is
        // expected.
        EXPECT_GE(handedRowLength, size_t(width));
        EXPECT_EQ(image->pixelWidth(), width);
        EXPECT_EQ(image->pixelHeight(), 2);
        EXPECT_EQ(image->scale(), 2);
        EXPECT_TRUE(image->isOpaque());
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(image->pixelAt(x, 0), (Pixel{uint8_t(x * 10), 255, 0, 255})) << x;
            EXPECT_EQ(image->pixelAt(x, 1), (Pixel{0, 0, 255, 255})) << x;
        }
        EXPECT_EQ(shown(*image)[1][size_t(width - 1)], (Pixel{0, 0, 255, 255}));
    }
    // Fails the test if it is ever called: sizes that are not positive must be refused before any
    // drawing is asked for.
    const auto draw = [](uint32_t*, size_t) { ADD_FAILURE() << "nothing to draw into"; };
    EXPECT_FALSE(imageWithOpaquePixelWords(0, 2, draw));
    EXPECT_FALSE(imageWithOpaquePixelWords(2, -1, draw));
    EXPECT_FALSE(imageWithOpaquePixelWords(2, 2, nullptr));
}

// At scale 2 the 3 × 2 bitmap measures 1.5 × 1 points. Turned left at scale 1 it measures 2 × 3,
// while the pixel width stays 3 because it describes the bitmap before turning.
TEST(ImageTest, SizeFollowsScaleAndOrientation) {
    auto up = marker(2);
    EXPECT_EQ(up->size(), (fnd::Size{1.5, 1}));
    EXPECT_EQ(up->pixelWidth(), 3);
    auto left = Image::imageWithImage(*up, 1, ImageOrientation::Left);
    EXPECT_EQ(left->size(), (fnd::Size{2, 3}));
    EXPECT_EQ(left->bitmap(), up->bitmap());  // variants share the pixels
    EXPECT_EQ(left->pixelWidth(), 3);
    EXPECT_FALSE(up->isOpaque());
    EXPECT_TRUE(Image::imageWithPixels(1, 1, {kRed})->isOpaque());
    EXPECT_EQ(Image::imageWithPixels(2, 2, {kRed}), nullptr);  // wrong pixel count
}

TEST(ImageTest, OrientationsTurnThePictureAsShown) {
    // The bitmap:  R G B
    //              W . R
    struct Case {
        ImageOrientation orientation;
        std::vector<std::vector<Pixel>> expected;
    } cases[] = {
        {ImageOrientation::Up, {{kRed, kGreen, kBlue}, {kWhite, kClear, kRed}}},
        {ImageOrientation::Down, {{kRed, kClear, kWhite}, {kBlue, kGreen, kRed}}},
        {ImageOrientation::UpMirrored, {{kBlue, kGreen, kRed}, {kRed, kClear, kWhite}}},
        {ImageOrientation::DownMirrored, {{kWhite, kClear, kRed}, {kRed, kGreen, kBlue}}},
        // A quarter turn anticlockwise: the right column becomes the top row.
        {ImageOrientation::Left, {{kBlue, kRed}, {kGreen, kClear}, {kRed, kWhite}}},
        {ImageOrientation::Right, {{kWhite, kRed}, {kClear, kGreen}, {kRed, kBlue}}},
        {ImageOrientation::LeftMirrored, {{kRed, kWhite}, {kGreen, kClear}, {kBlue, kRed}}},
        {ImageOrientation::RightMirrored, {{kRed, kBlue}, {kClear, kGreen}, {kWhite, kRed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        // Covers the path where encoding applies the orientation to the pixels.
        EXPECT_EQ(shown(*marker(1, c.orientation)), c.expected);
        // Drawing the picture upright gives the same pixels.
        ImageContextScope canvas(marker(1, c.orientation)->size(), false, 1);
        // Covers the separate drawing path. One point is one pixel here, so nothing is resampled,
        // and the canvas begins clear, so the bitmap's clear pixel must still read as clear.
        marker(1, c.orientation)->drawAtPoint({0, 0});
        EXPECT_EQ(shown(*canvas.image()), c.expected);
    }
}

TEST(ImageTest, PngAndJpegRoundTrip) {
    auto image = marker();
    auto back = Image::imageWithData(image->pngData(), 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scale(), 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Exact equality holds because each pixel is fully opaque or fully clear, and
            // premultiplying changes neither.
            EXPECT_EQ(back->pixelAt(x, y), image->pixelAt(x, y));
        }
    }
    // Half-transparent pixels survive within the rounding of premultiplying.
    auto half = Image::imageWithPixels(1, 1, {{200, 100, 50, 128}});
    // Red 200 at alpha 128 is stored as about 200 × 128 / 255 = 100, which reads back as about
    // 199; hence the tolerance of 2.
    Pixel p = Image::imageWithData(half->pngData())->pixelAt(0, 0);
    EXPECT_EQ(p.alpha, 128);
    EXPECT_NEAR(p.red, 200, 2);

    // JPEG is lossy and opaque: a flat colour comes back close.
    std::vector<Pixel> flat(16 * 16, Pixel{40, 120, 200, 255});
    // A flat field has no edges to smear, so only colour conversion and quantising can move the
    // values, and a tolerance of 4 is enough.
    auto jpeg = Image::imageWithData(Image::imageWithPixels(16, 16, flat)->jpegData(0.9));
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->isOpaque());
    Pixel j = jpeg->pixelAt(8, 8);
    EXPECT_NEAR(j.red, 40, 4);
    EXPECT_NEAR(j.green, 120, 4);
    EXPECT_NEAR(j.blue, 200, 4);

    EXPECT_EQ(Image::imageWithData(fnd::Data::fromString("not a picture")), nullptr);
    // Half of the file still carries the PNG signature, so this reaches the PNG reader and fails
    // when the bytes run out.
    fnd::Data truncated = image->pngData();
    truncated.vector().resize(truncated.length() / 2);
    EXPECT_EQ(Image::imageWithData(truncated), nullptr);
    fnd::Data brokenJpeg = jpeg->jpegData(0.5);
    // Twenty bytes keep the JPEG signature but hold no image, so the failure has to come from
    // inside libjpeg and return through the error jump.
    brokenJpeg.vector().resize(20);
    EXPECT_EQ(Image::imageWithData(brokenJpeg), nullptr);
}

// An APP1 segment with an EXIF block holding one orientation entry.
std::vector<uint8_t> exifSegment(uint16_t orientation, bool littleEndian) {
    std::vector<uint8_t> tiff;
    // Everything inside the TIFF part follows the chosen byte order, so both branches of the
    // decoder's readers can be tested.
    auto put16 = [&](uint16_t v) {
        if (littleEndian) {
            tiff.push_back(uint8_t(v)), tiff.push_back(uint8_t(v >> 8));
        } else {
            tiff.push_back(uint8_t(v >> 8)), tiff.push_back(uint8_t(v));
        }
    };
    // The halves swap as well as the bytes: 8 is written 08 00 00 00 in little-endian and 00 00 00
    // 08 in big-endian.
    auto put32 = [&](uint32_t v) {
        if (littleEndian) {
            put16(uint16_t(v)), put16(uint16_t(v >> 16));
        } else {
            put16(uint16_t(v >> 16)), put16(uint16_t(v));
        }
    };
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    // The fixed number of a TIFF header; exifOrientation does not check it.
    put16(42);
    put32(8);       // first directory right after the header
    put16(1);       // one entry
    put16(0x0112);  // orientation
    put16(3);       // SHORT
    // The entry holds one value.
    put32(1);
    // The value field is four bytes wide. The 16-bit value takes the first two, where the decoder
    // looks, and the zero after it fills the rest.
    put16(orientation);
    put16(0);
    put32(0);  // no next directory
    std::vector<uint8_t> segment = {0xFF, 0xE1};
    // The length counts its own two bytes, the 6-byte prefix and the TIFF part: 2 + 6 + 26 = 34.
    // It is written high byte first whatever the TIFF order, as JPEG requires.
    uint16_t length = uint16_t(2 + 6 + tiff.size());
    segment.push_back(uint8_t(length >> 8));
    segment.push_back(uint8_t(length));
    // The explicit length keeps the two zero bytes, which a string made from the bare literal
    // would lose.
    for (char c : std::string("Exif\0\0", 6)) {
        segment.push_back(uint8_t(c));
    }
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

TEST(ImageTest, JpegTakesItsExifOrientation) {
    std::vector<Pixel> pixels(8 * 4, kWhite);
    fnd::Data plain = Image::imageWithPixels(8, 4, pixels)->jpegData(0.8);
    // Values 1 and 42 both expect upright: the first because it says so, the second because it is
    // outside the eight defined values. Both byte orders appear among the turned cases.
    struct Case {
        uint16_t exif;
        bool little;
        ImageOrientation expected;
    } cases[] = {
        {6, true, ImageOrientation::Right}, {8, false, ImageOrientation::Left},
        {3, true, ImageOrientation::Down},  {5, false, ImageOrientation::LeftMirrored},
        {1, true, ImageOrientation::Up},    {42, true, ImageOrientation::Up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exif);
        // Each case starts from a fresh copy, so the file never carries more than one inserted
        // segment.
        std::vector<uint8_t> bytes = plain.vector();
        std::vector<uint8_t> segment = exifSegment(c.exif, c.little);
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());  // after SOI
        auto image = Image::imageWithData(fnd::Data(bytes));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOrientation(), c.expected);
    }
    // A block cut short is read as no orientation, not past its end.
    std::vector<uint8_t> cut = exifSegment(6, true);
    // Skipping the marker and length leaves the EXIF block, cut to 16 bytes: 6 of prefix and 10 of
    // TIFF. The header and the count of one entry fit, but the entry would end at byte 22 of those
    // 10, so the loop stops before reading it.
    EXPECT_EQ(codecs::exifOrientation(cut.data() + 4, 16), ImageOrientation::Up);
}

// The picture is shown upside down at scale 2 to prove that neither affects the crop: the
// rectangle addresses bitmap pixels, so columns 1 and 2 of the top row give green and blue.
TEST(ImageTest, CroppingTakesWholePixelsInsideTheBitmap) {
    auto image = marker(2, ImageOrientation::Down);
    auto cropped = image->imageByCroppingToPixelRect(fnd::Rect(1, 0, 2, 1));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->scale(), 1);
    EXPECT_EQ(cropped->imageOrientation(), ImageOrientation::Up);
    EXPECT_EQ(cropped->pixelWidth(), 2);
    EXPECT_EQ(cropped->pixelAt(0, 0), kGreen);
    EXPECT_EQ(cropped->pixelAt(1, 0), kBlue);
    // Rounded outwards and cut to the bitmap.
    auto cut = image->imageByCroppingToPixelRect(fnd::Rect(2.5, -5, 10, 5.5));
    ASSERT_TRUE(cut);
    // The rectangle spans x 2.5 to 12.5 and y −5 to 0.5. Rounded out that is 2 to 13 and −5 to 1,
    // and cut to the bitmap only pixel (2, 0) is left, the blue one.
    EXPECT_EQ(cut->pixelWidth(), 1);
    EXPECT_EQ(cut->pixelHeight(), 1);
    EXPECT_EQ(cut->pixelAt(0, 0), kBlue);
    // The last column is 2, so a rectangle starting at 3 touches nothing; the next one has no
    // width.
    EXPECT_EQ(image->imageByCroppingToPixelRect(fnd::Rect(3, 0, 5, 5)), nullptr);
    EXPECT_EQ(image->imageByCroppingToPixelRect(fnd::Rect(0, 0, 0, 2)), nullptr);
    EXPECT_EQ(image->pixelAt(3, 0), kClear);
    EXPECT_EQ(image->pixelAt(-1, 0), kClear);
}

TEST(ImageTest, VariantsKeepThePixels) {
    auto image = marker(2);
    auto templated = image->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(templated->renderingMode(), ImageRenderingMode::AlwaysTemplate);
    // Making a variant must leave the picture it came from unchanged.
    EXPECT_EQ(image->renderingMode(), ImageRenderingMode::Automatic);
    EXPECT_EQ(templated->scale(), 2);

    auto caps =
        image->resizableImageWithCapInsets({0.5, 0.5, 0.5, 0.5}, ImageResizingMode::Stretch);
    EXPECT_TRUE(caps->isResizable());
    EXPECT_FALSE(image->isResizable());
    EXPECT_EQ(caps->resizingMode(), ImageResizingMode::Stretch);
    EXPECT_EQ(caps->bitmap(), image->bitmap());

    auto search = Image::imageWithPixels(11, 36, std::vector<Pixel>(11 * 36, kWhite));
    auto stretchable = search->stretchableImageWithLeftCapWidth(5, 0);
    // A left cap of 5 in a width of 11 leaves 11 − 5 − 1 = 5 for the right cap. The zero top cap
    // gives a zero bottom cap, so the height stretches whole.
    EXPECT_EQ(stretchable->capInsets(), (EdgeInsets{0, 5, 0, 5}));
    EXPECT_EQ(stretchable->resizingMode(), ImageResizingMode::Stretch);
}

TEST(ImageTest, NamedImagesPreferTheScreensScaleAndTheLastFolder) {
    fnd::testing::TemporaryFolder folder;
    auto& files = fnd::FileManager::defaultManager();
    std::filesystem::path base = folder.path() / "Assets";
    std::filesystem::path theme = folder.path() / "Theme";
    ASSERT_TRUE(files.createDirectory(base, true));
    ASSERT_TRUE(files.createDirectory(theme, true));
    // The two pictures differ in size and colour, so the scale and size of a found picture tell
    // which file it came from.
    auto one = Image::imageWithPixels(1, 1, {kRed});
    auto two = Image::imageWithPixels(2, 2, std::vector<Pixel>(4, kGreen));
    ASSERT_TRUE(files.writeAtomically(base / "icon.png", one->pngData()));
    ASSERT_TRUE(files.writeAtomically(base / "icon@2x.png", two->pngData()));
    // The theme has this picture only at scale 1 and the base folder only at scale 2, which sets
    // folder order against the screen's scale.
    ASSERT_TRUE(files.writeAtomically(theme / "background.png", one->pngData()));
    ASSERT_TRUE(files.writeAtomically(base / "background@2x.png", two->pngData()));

    // The scale and the folders belong to the whole process, so they are saved here for restoring
    // at the end; other tests would otherwise inherit them.
    double previousScale = ImageContext::mainScreenScale();
    auto previousFolders = Image::namedImageFolders();
    ImageContext::setMainScreenScale(2);
    Image::setNamedImageFolders({base, theme});

    auto icon = Image::imageNamed("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->scale(), 2);
    // Two pixels at scale 2 make one point.
    EXPECT_EQ(icon->size(), (fnd::Size{1, 1}));
    // Compares pointers, so a second load of the same file would fail.
    EXPECT_EQ(Image::imageNamed("icon"), icon);  // cached
    // The later folder (the theme's) wins even over a better scale.
    auto background = Image::imageNamed("background");
    ASSERT_TRUE(background);
    EXPECT_EQ(background->scale(), 1);
    EXPECT_EQ(Image::imageNamed("missing"), nullptr);
    EXPECT_EQ(Image::imageNamed(""), nullptr);

    // New folders empty the cache.
    Image::setNamedImageFolders({base});
    // With the theme gone, the base folder's scale 2 file is the one found.
    EXPECT_EQ(Image::imageNamed("background")->scale(), 2);
    // The file is the same, so only a new object proves the cache was emptied. The old picture is
    // still held here, so its address cannot have been reused.
    EXPECT_NE(Image::imageNamed("icon"), icon);

    Image::setNamedImageFolders(previousFolders);
    ImageContext::setMainScreenScale(previousScale);
}

}  // namespace
}  // namespace cg
