/*
 * Compares the kept picture files with what the drawing code produces now, and checks that the
 * names the views use can be drawn.
 */
#include "extensions/today/views/TodayArtwork.h"

#include <gtest/gtest.h>

#include "platform/graphics/testing/GoldenImage.h"

namespace orv::today {
namespace {

// The pictures kept in the bundle are the ones drawn here: a change to the drawing needs
// scripts/draw-assets run (and the result looked at).
TEST(TodayArtworkTest, TheKeptPicturesAreTheDrawnOnesAtTheirScales) {
    const auto folder = cg::testing::sourcePath("extensions/today/resources/Assets");
    for (const auto& picture : TodayArtwork::pictures()) {
        for (int scale : picture.scales) {
            const std::string file = TodayArtwork::fileName(picture.name, scale);
            SCOPED_TRACE(file);
            auto kept = cg::Image::imageWithContentsOfFile(folder / file);
            // This stops the test at a missing file, since the size checks below read through the
            // pointer.
            ASSERT_NE(kept, nullptr) << "missing; run scripts/draw-assets";
            // Points times scale: a 24-point picture at scale 3 must be 72 pixels wide.
            EXPECT_EQ(kept->pixelWidth(), int(picture.size.width * scale));
            EXPECT_EQ(kept->pixelHeight(), int(picture.size.height * scale));
            auto drawn = TodayArtwork::draw(picture.name, scale);
            ASSERT_NE(drawn, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(*drawn, folder / file));
        }
    }
}

TEST(TodayArtworkTest, TheBundleHasEveryPictureItsViewsName) {
    // The names are written out by hand because the test above walks the table itself and would
    // not notice an entry that was removed or renamed.
    for (const char* name :
         {"calcComma", "calcDot", "plusIcon", "checkBox", "paid", "later", "info", "delete",
          "transactionOverdue", "transactionPlanned", "empty.png", "iPadPro12", "iPad",
          "iPhonePlus", "iPhone6", "iPhone5"}) {
        EXPECT_NE(TodayArtwork::draw(name, 1), nullptr) << name;
    }
    EXPECT_EQ(TodayArtwork::fileName("empty.png", 1), "empty.png");
    EXPECT_EQ(TodayArtwork::fileName("paid", 3), "paid@3x.png");
    EXPECT_EQ(TodayArtwork::draw("unknown", 1), nullptr);
}

}  // namespace
}  // namespace orv::today
