#include "app/kit/uikit/views/assets/AssetArtwork.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/testing/GoldenImage.h"

namespace orv {
namespace {

// The pictures kept in resources/Assets are the ones drawn here: a change
// to the drawing needs scripts/draw-assets run (and the result looked at).
TEST(AssetArtworkTest, TheKeptPicturesAreTheDrawnOnesAtEveryScale) {
    const auto folder = cg::testing::sourcePath("resources/Assets");
    for (const auto& picture : AssetArtwork::pictures()) {
        for (int scale : AssetArtwork::scales()) {
            const std::string file = AssetArtwork::fileName(picture.name, scale);
            SCOPED_TRACE(file);
            auto kept = cg::Image::imageWithContentsOfFile(folder / file);
            ASSERT_NE(kept, nullptr) << "missing; run scripts/draw-assets";
            EXPECT_EQ(kept->scale(), scale);
            EXPECT_EQ(kept->size(), picture.size);
            auto drawn = AssetArtwork::draw(picture.name, scale);
            ASSERT_NE(drawn, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(*drawn, folder / file));
        }
    }
}

TEST(AssetArtworkTest, NamesTheirFilesByScale) {
    EXPECT_EQ(AssetArtwork::fileName("CloseIcon", 1), "CloseIcon.png");
    EXPECT_EQ(AssetArtwork::fileName("CloseIcon", 3), "CloseIcon@3x.png");
    EXPECT_EQ(AssetArtwork::draw("unknown", 1), nullptr);
}

}  // namespace
}  // namespace orv
