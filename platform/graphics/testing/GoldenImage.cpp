/*
 * Compares a rendered image with a stored golden PNG and explains a mismatch in the test's failure
 * message. matchesGolden either writes the golden or loads it, passes the rendering through PNG
 * encoding and decoding, and hands both pictures to compareImages. The counts that come back are
 * held against a whole-picture limit and a per-tile limit. When a limit is exceeded or the sizes
 * differ, the rendering is written to an output directory, with a difference picture beside it if
 * the sizes match.
 */
#include "platform/graphics/testing/GoldenImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace cg::testing {

ImageDifference compareImages(const Image& actual, const Image& expected, int channelTolerance) {
    ImageDifference d;
    d.width = actual.pixelWidth();
    d.height = actual.pixelHeight();
    d.sameSize = actual.pixelWidth() == expected.pixelWidth() &&
                 actual.pixelHeight() == expected.pixelHeight();
    // The counts are all still 0 here, so a caller must test sameSize before taking them as a
    // match.
    if (!d.sameSize) {
        return d;
    }
    // Rounded up so that a partial tile at the edge gets a counter too: a width of 40 gives (40 +
    // 15) / 16 = 3 tiles.
    const int tilesAcross = (d.width + kGoldenTileSide - 1) / kGoldenTileSide;
    const int tilesDown = (d.height + kGoldenTileSide - 1) / kGoldenTileSide;
    std::vector<int> tileCounts(size_t(tilesAcross) * size_t(tilesDown), 0);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            Pixel a = actual.pixelAt(x, y);
            Pixel e = expected.pixelAt(x, y);
            // Colour under (nearly) no alpha means nothing: compare what shows.
            auto shown = [](uint8_t c, uint8_t alpha) { return int(c) * alpha / 255; };
            // The largest channel difference decides, not the sum. Red 255 at alpha 2 shows as 2,
            // so against a clear pixel it differs by 2, within a tolerance of 8.
            int diff = std::max({std::abs(shown(a.red, a.alpha) - shown(e.red, e.alpha)),
                                 std::abs(shown(a.green, a.alpha) - shown(e.green, e.alpha)),
                                 std::abs(shown(a.blue, a.alpha) - shown(e.blue, e.alpha)),
                                 std::abs(int(a.alpha) - int(e.alpha))});
            // Taken before the tolerance test, so it can be above 0 when no pixel counts as
            // differing.
            d.maxChannelDifference = std::max(d.maxChannelDifference, diff);
            if (diff > channelTolerance) {
                ++d.differingPixels;
                ++tileCounts[size_t(y / kGoldenTileSide) * size_t(tilesAcross) +
                             size_t(x / kGoldenTileSide)];
            }
        }
    }
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross; ++tx) {
            const int count = tileCounts[size_t(ty) * size_t(tilesAcross) + size_t(tx)];
            if (count == 0) {
                continue;
            }
            // Only the part of the tile inside the picture counts: at width 40 the third tile has
            // min(40, 48) - 32 = 8 columns. A tile with 40 of 128 pixels differing then beats one
            // with 64 of 256, as 40 * 256 > 64 * 128. On a tie the earlier tile stays.
            const int pixels = (std::min(d.width, (tx + 1) * kGoldenTileSide) - tx * kGoldenTileSide) *
                               (std::min(d.height, (ty + 1) * kGoldenTileSide) - ty * kGoldenTileSide);
            // count / pixels > worst / worstPixels, without division.
            if (int64_t(count) * std::max(1, d.worstTilePixels) >
                int64_t(d.worstTileDifferingPixels) * pixels) {
                d.worstTileX = tx * kGoldenTileSide;
                d.worstTileY = ty * kGoldenTileSide;
                d.worstTilePixels = pixels;
                d.worstTileDifferingPixels = count;
            }
        }
    }
    return d;
}

// An absolute argument replaces the source root instead of being joined to it.
std::filesystem::path sourcePath(const std::filesystem::path& relative) {
    return std::filesystem::path(ORVANE_SOURCE_ROOT) / relative;
}

namespace {

// Both images must have the same size, since `expected` is read at the coordinates of `actual`.
std::shared_ptr<Image> differencePicture(const Image& actual, const Image& expected,
                                         int channelTolerance) {
    int w = actual.pixelWidth(), h = actual.pixelHeight();
    std::vector<Pixel> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Pixel a = actual.pixelAt(x, y);
            Pixel e = expected.pixelAt(x, y);
            int diff = std::max({std::abs(a.red - e.red), std::abs(a.green - e.green),
                                 std::abs(a.blue - e.blue), std::abs(a.alpha - e.alpha)});
            // Differing pixels red; the rest a faint grey of the rendering.
            uint8_t grey = uint8_t(200 + (a.red + a.green + a.blue) / 3 * 55 / 255);
            pixels[size_t(y) * w + x] =
                diff > channelTolerance ? Pixel{255, 0, 0, 255} : Pixel{grey, grey, grey, 255};
        }
    }
    return Image::imageWithPixels(w, h, pixels);
}

}  // namespace

::testing::AssertionResult matchesGolden(const Image& image, const std::filesystem::path& golden,
                                         GoldenTolerance tolerance) {
    fnd::FileManager& files = fnd::FileManager::defaultManager();
    // Being set is enough, whatever the value; nothing is compared in this mode.
    if (std::getenv("ORVANE_UPDATE_GOLDENS")) {
        (void)files.createDirectory(golden.parent_path(), true);
        if (!files.writeAtomically(golden, image.pngData())) {
            return ::testing::AssertionFailure() << "could not write " << golden;
        }
        return ::testing::AssertionSuccess() << "wrote " << golden;
    }
    auto expected = Image::imageWithContentsOfFile(golden);
    if (!expected) {
        return ::testing::AssertionFailure()
               << "no golden picture at " << golden
               << " (run with ORVANE_UPDATE_GOLDENS=1 to write it, then look at it)";
    }
    // The golden is stored upright; compare with the picture as shown.
    auto shown = Image::imageWithData(image.pngData());
    ImageDifference d = compareImages(*shown, *expected, tolerance.channelTolerance);
    // At the default fraction of 0.005, a picture of 160 by 120 pixels may have 96 differing.
    const double allowed =
        tolerance.maxDifferingPixelFraction * double(std::max(1, d.width * d.height));
    // Both limits must hold. At the default 0.15, 39 differing pixels in a full tile of 256 fail
    // the test even where the whole picture allows 96.
    if (d.sameSize && d.differingPixels <= allowed &&
        d.worstTileFraction() <= tolerance.maxDifferingTileFraction) {
        return ::testing::AssertionSuccess();
    }
    std::filesystem::path outDir = std::filesystem::current_path() / "golden-output";
    (void)files.createDirectory(outDir, true);
    std::filesystem::path actualPath = outDir / (golden.stem().string() + ".actual.png");
    (void)files.writeAtomically(actualPath, shown->pngData());
    std::ostringstream message;
    // Without equal sizes there are no pixel counts to report and no difference picture can be
    // drawn.
    if (!d.sameSize) {
        message << "size " << shown->pixelWidth() << "x" << shown->pixelHeight()
                << " differs from the golden's " << expected->pixelWidth() << "x"
                << expected->pixelHeight();
    } else {
        std::filesystem::path diffPath = outDir / (golden.stem().string() + ".diff.png");
        (void)files.writeAtomically(
            diffPath, differencePicture(*shown, *expected, tolerance.channelTolerance)->pngData());
        message << d.differingPixels << " pixels differ (at most " << allowed
                << " allowed; largest channel difference " << d.maxChannelDifference << "); "
                << d.worstTileDifferingPixels << " of the " << d.worstTilePixels
                << " pixels of the tile at (" << d.worstTileX << ", " << d.worstTileY
                << ") differ (at most " << tolerance.maxDifferingTileFraction * 100
                << "% a tile allowed); difference in " << diffPath;
    }
    message << "; rendering in " << actualPath << "; golden " << golden;
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace cg::testing
