#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/graphics/Image.h"

namespace cg::testing {

// Side in pixels of the square tiles a comparison also counts differences in.
inline constexpr int kGoldenTileSide = 16;

// How far a rendering may stray from its golden picture: a pixel differs
// when one of its channels differs by more than `channelTolerance`; the
// comparison passes while at most `maxDifferingPixelFraction` of the
// pixels differ and no tile of kGoldenTileSide pixels has more than
// `maxDifferingTileFraction` of its pixels differing. Fonts and Cairo
// versions move anti-aliased edges a little, which scatters differences
// thinly; a glyph, an icon or a line that changed puts them together in a
// few tiles, which the whole-picture share alone would let pass.
struct GoldenTolerance {
    int channelTolerance = 8;
    double maxDifferingPixelFraction = 0.005;
    double maxDifferingTileFraction = 0.15;
};

struct ImageDifference {
    bool sameSize = false;
    int width = 0;
    int height = 0;
    int differingPixels = 0;
    int maxChannelDifference = 0;
    // The tile with the largest share of differing pixels: its top-left
    // pixel, its pixel count (smaller at the right and bottom edges) and how
    // many of them differ.
    int worstTileX = 0;
    int worstTileY = 0;
    int worstTilePixels = 0;
    int worstTileDifferingPixels = 0;

    double worstTileFraction() const {
        return worstTilePixels > 0 ? double(worstTileDifferingPixels) / worstTilePixels : 0;
    }
};

// Compares two bitmaps pixel by pixel (straight RGBA, before orientation).
ImageDifference compareImages(const Image& actual, const Image& expected, int channelTolerance);

// A path inside the source tree, for golden pictures checked in beside the
// tests ("platform/graphics/testing/goldens/Drawing.png").
std::filesystem::path sourcePath(const std::filesystem::path& relative);

// Compares `image` with the golden PNG at `golden`. With the environment
// variable ORVANE_UPDATE_GOLDENS set the golden is written instead (look at
// it before checking it in). On a mismatch the rendering and a difference
// picture (differing pixels red) are written to "golden-output/" in the
// working directory, and the message names them.
::testing::AssertionResult matchesGolden(const Image& image, const std::filesystem::path& golden,
                                         GoldenTolerance tolerance = {});

}  // namespace cg::testing
