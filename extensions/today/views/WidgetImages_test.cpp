/*
 * Checks which background tile is chosen for a screen, how it is scaled, and how the colour code
 * uses it. The fixture writes five small single-colour PNG files and makes them available by name,
 * and `tileOf` reads a picture's colour back into the tile's name. Each test then sets a device
 * and asks for the background directly or through a colour. The scaling test at the end needs no
 * files and looks at single pixels of pictures made in memory.
 */
#include "extensions/today/views/WidgetImages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/testing/Pixels.h"
#include "platform/ui/Environment.h"

namespace orv::today {
namespace {

using cg::testing::kBlue;
using cg::testing::kRed;

// A picture of `width` × `height` pixels, `top` over `bottom` and `left` beside `right`
// by halves.
cg::ImagePtr quarters(int width, int height, cg::Pixel topLeft, cg::Pixel topRight,
                      cg::Pixel bottomLeft, cg::Pixel bottomRight) {
    std::vector<cg::Pixel> pixels;
    // Pixels are listed row by row from the top, so `y` has to be the outer loop.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            pixels.push_back(y < height / 2 ? (left ? topLeft : topRight)
                                            : (left ? bottomLeft : bottomRight));
        }
    }
    return cg::Image::imageWithPixels(width, height, pixels);
}

// The five tiles as single-colour pictures of their own sizes, so a test tells which one it got.
class BackgroundTilesTest : public testing::TodayViewsTest {
protected:
    // The base set-up comes first, because the tile folder is placed under `root()`.
    void SetUp() override {
        TodayViewsTest::SetUp();
        folder = root() / "tiles";
        std::filesystem::create_directories(folder);
        for (const Tile& tile : kTiles) {
            // The tile's width doubles as its red value, 40 to 44, which is how `tileOf`
            // recognises it. A new tile therefore needs a width of its own that fits in a byte.
            const cg::Pixel colour{uint8_t(tile.width), 0, 0, 255};
            std::vector<cg::Pixel> pixels(size_t(tile.width * tile.height), colour);
            const auto image = cg::Image::imageWithPixels(tile.width, tile.height, pixels);
            // A failed write ends the set-up before `pictures` is made; the test body is then
            // skipped, and `TearDown` still works, since resetting an empty pointer does nothing.
            ASSERT_TRUE(fnd::FileManager::defaultManager().writeAtomically(
                folder / (tile.name + ".png"), image->pngData()));
        }
        pictures =
            std::make_unique<testing::NamedPictures>(std::vector<std::filesystem::path>{folder});
    }
    void TearDown() override {
        // Released before the base class tears down, the reverse of the order in `SetUp`.
        pictures.reset();
        TodayViewsTest::TearDown();
    }
    struct Tile {
        std::string name;
        int width;
        int height;
    };
    static inline const std::vector<Tile> kTiles{{"iPadPro12", 40, 30},
                                                 {"iPad", 41, 30},
                                                 {"iPhonePlus", 42, 30},
                                                 {"iPhone6", 43, 30},
                                                 {"iPhone5", 44, 30}};
    // The tile a picture was made from, by its colour.
    static std::string tileOf(const cg::ImagePtr& image) {
        if (!image) {
            return "none";
        }
        // One pixel is enough, even for the scaled tile: 43 × 30 scaled to 667 high is about 956
        // wide, so at a width of 300 it covers the top left corner too.
        const int red = image->pixelAt(0, 0).red;
        for (const Tile& tile : kTiles) {
            if (tile.width == red) {
                return tile.name;
            }
        }
        return "unknown";
    }
    static ui::Environment device(bool pad, double width, double height) {
        ui::Environment environment = pad ? ui::Environment::pad() : ui::Environment::phone();
        environment.screenSize = {width, height};
        return environment;
    }

    std::filesystem::path folder;
    std::unique_ptr<testing::NamedPictures> pictures;
};

TEST_F(BackgroundTilesTest, TheLongerScreenSideAndTheIdiomPickTheTile) {
    struct Case {
        bool pad;
        double width, height;
        std::string tile;
    };
    // The sizes sit on both sides of each limit: 1366 and 1365, 736 and 735, 667 and 666. The two
    // landscape screens show that the longer side counts, not the height.
    const std::vector<Case> cases{
        {true, 1024, 1366, "iPadPro12"}, {true, 1366, 1024, "iPadPro12"},
        {true, 1024, 1365, "iPad"},      {true, 768, 1024, "iPad"},
        {false, 414, 736, "iPhonePlus"}, {false, 375, 812, "iPhonePlus"},
        {false, 375, 735, "iPhone6"},    {false, 667, 375, "iPhone6"},
        {false, 375, 666, "iPhone5"},    {false, 320, 568, "iPhone5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        environment->setEnvironment(device(c.pad, c.width, c.height));
        EXPECT_EQ(tileOf(WidgetImages::backgroundImage(0, 300)), c.tile);
    }
    // The other themes have no picture.
    EXPECT_EQ(WidgetImages::backgroundImage(1, 300), nullptr);
    // Unlike the colour tables, pictures have no fallback row: an unknown index gets nothing, not
    // theme 0's tile.
    EXPECT_EQ(WidgetImages::backgroundImage(-1, 300), nullptr);
    EXPECT_EQ(WidgetImages::backgroundImage(12, 300), nullptr);
}

// Only the 667-point phone's tile is redrawn to the widget's width and the screen's height; the
// others come as stored.
TEST_F(BackgroundTilesTest, OnlyTheSixHundredSixtySevenPointTileIsScaled) {
    environment->setEnvironment(device(false, 375, 667));
    // 359 differs from the screen's 375, so the expected size of 359 × 667 shows that the width
    // comes from the argument and the height from the screen.
    const auto scaled = WidgetImages::backgroundImage(0, 359);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), fnd::Size(359, 667));
    EXPECT_EQ(scaled->scale(), cg::ImageContext::mainScreenScale());

    environment->setEnvironment(device(false, 320, 568));
    // The same width is passed, but this tile ignores it and keeps its stored 44 × 30.
    const auto stored = WidgetImages::backgroundImage(0, 359);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), fnd::Size(44, 30));
}

TEST_F(BackgroundTilesTest, ThemeZeroBackgroundIsThePatternOfItsTileElsePlain) {
    environment->setEnvironment(device(false, 320, 568));
    const cg::Color background = WidgetColors::backgroundColor(0, 320);
    ASSERT_TRUE(background.isPattern());
    // The cast only fits the colour's pointer to the parameter of `tileOf`, which reads the
    // picture and does not change it.
    EXPECT_EQ(tileOf(std::const_pointer_cast<cg::Image>(background.patternImage())), "iPhone5");
    // Outside 0 to 9 the colour stays plain even with a tile at hand.
    EXPECT_FALSE(WidgetColors::backgroundColor(12, 320).isPattern());

    std::filesystem::remove(folder / "iPhone5.png");
    // The pictures are set up again once the file is gone, so theme 0 finds no tile and takes its
    // plain colour.
    testing::NamedPictures reloaded({folder});
    EXPECT_EQ(WidgetColors::backgroundColor(0, 320), testing::rgb255(35, 81, 91));
}

TEST_F(BackgroundTilesTest, ListBackgroundWaitsTwoLayoutsForItsTile) {
    environment->setEnvironment(device(false, 375, 667));
    // Starts the count of requests afresh; the first two get no tile and the third does. The
    // colour lookup and the direct call below add to the same count.
    resetBackgroundPatternImageCalls();
    EXPECT_EQ(todayColor(TodayColorRole::widgetBackground, 0), testing::rgb255(0x23, 0x51, 0x5B));
    EXPECT_EQ(backgroundPatternImage(), nullptr);
    const cg::Color third = todayColor(TodayColorRole::widgetBackground, 0);
    ASSERT_TRUE(third.isPattern());
    // The list takes the tile as stored, unscaled.
    EXPECT_EQ(tileOf(std::const_pointer_cast<cg::Image>(third.patternImage())), "iPhone6");
    EXPECT_EQ(third.patternImage()->size(), fnd::Size(43, 30));
    // The wait is over by now, so the changed device shows at once in the tile returned.
    environment->setEnvironment(device(true, 1024, 1366));
    EXPECT_EQ(tileOf(backgroundPatternImage()), "iPadPro12");
    // Another theme never asks for the tile, so it does not count as a layout.
    resetBackgroundPatternImageCalls();
    // If this lookup counted, the second of the direct calls below would already return the tile
    // instead of the third.
    todayColor(TodayColorRole::widgetBackground, 3);
    EXPECT_EQ(backgroundPatternImage(), nullptr);
    EXPECT_EQ(backgroundPatternImage(), nullptr);
    EXPECT_NE(backgroundPatternImage(), nullptr);
}

TEST(WidgetImageScaling, FillsTheHeightAndCentresAcrossOrFillsTheWidthFromTheTop) {
    // This test has no fixture, so it sets up the environment that the screen scale is read from.
    ui::testing::EnvironmentScope scope;
    const double scale = cg::ImageContext::mainScreenScale();
    // Wide: 20 × 10 into 30 × 40 is drawn 80 × 40, its middle 30 points kept.
    const auto wide = WidgetImages::imageScaledToSizeWithAspectHeight(
        quarters(20, 10, kRed, kBlue, kRed, kBlue), fnd::Size(30, 40));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), fnd::Size(30, 40));
    // The picture starts at x = (30 - 80) / 2 = -25 and its halves meet at x = 15, so 5 is red and
    // 25 is blue. Positions are in points and have to be multiplied by the scale to reach pixels.
    EXPECT_EQ(wide->pixelAt(int(5 * scale), int(20 * scale)), kRed);
    EXPECT_EQ(wide->pixelAt(int(25 * scale), int(20 * scale)), kBlue);
    // Tall: 10 × 20 into 30 × 40 is drawn 30 × 60 from the top; its lower third is cut off.
    const auto tall = WidgetImages::imageScaledToSizeWithAspectHeight(
        quarters(10, 20, kRed, kRed, kBlue, kBlue), fnd::Size(30, 40));
    ASSERT_TRUE(tall);
    // Drawn 60 high from the top, the halves meet at y = 30, between the two samples. Centred
    // vertically they would meet at 20, and this pixel would be blue.
    EXPECT_EQ(tall->pixelAt(int(15 * scale), int(25 * scale)), kRed);
    EXPECT_EQ(tall->pixelAt(int(15 * scale), int(35 * scale)), kBlue);
    EXPECT_EQ(WidgetImages::imageScaledToSizeWithAspectHeight(nullptr, fnd::Size(30, 40)), nullptr);
}

}  // namespace
}  // namespace orv::today
