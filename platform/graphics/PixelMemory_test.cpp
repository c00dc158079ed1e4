// How bitmap contexts and pictures share pixel memory: a picture is made
// without a copy and keeps its pixels when the context draws again, freed
// buffers are reused without showing what they held, and no buffer ever
// belongs to two live pictures.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageBitmap.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/graphics/testing/Pixels.h"

namespace cg {
namespace {

using fnd::Rect;
using testing::kBlue;
using testing::kClear;
using testing::kGreen;
using testing::kRed;

const uint8_t* memoryOf(const Image& image) {
    return image.bitmap()->data.data();
}

// True when every pixel of `image` is `pixel`.
bool allPixels(const Image& image, Pixel pixel) {
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            if (image.pixelAt(x, y) != pixel) {
                return false;
            }
        }
    }
    return true;
}

// Sizes large enough for the pool to keep (at scale 1, 4 bytes a pixel).
constexpr fnd::Size kPooled{160, 120};
static_assert(size_t(kPooled.width * kPooled.height * 4) >= PixelPool::kSmallest);

class PixelMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { PixelPool::drain(); }
    void TearDown() override { PixelPool::drain(); }
};

TEST_F(PixelMemoryTest, APictureSharesTheContextsPixelsUntilItDrawsAgain) {
    auto c = Context::createBitmap(kPooled, 1);
    ASSERT_TRUE(c);
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(0, 0, kPooled.width, kPooled.height));
    auto first = c->makeImage();
    EXPECT_EQ(memoryOf(*first), c->pixelRows().data);
    // A second picture with nothing drawn between is the same memory again.
    auto again = c->makeImage();
    EXPECT_EQ(memoryOf(*again), memoryOf(*first));

    c->setFillColor(Color(0, 0, 1));
    c->fillRect(Rect(0, 0, 10, 10));
    EXPECT_NE(c->pixelRows().data, memoryOf(*first));
    EXPECT_TRUE(allPixels(*first, kRed));
    EXPECT_TRUE(allPixels(*again, kRed));
    auto second = c->makeImage();
    EXPECT_EQ(second->pixelAt(5, 5), kBlue);
    EXPECT_EQ(second->pixelAt(50, 50), kRed);
    EXPECT_TRUE(first->isOpaque());
}

TEST_F(PixelMemoryTest, DrawingOnAfterAPictureKeepsTheTransformClipsLinesAndPath) {
    // Each state is set before the picture, and used only after it, when
    // drawing has moved to a copy of the memory.
    auto c = Context::createBitmap({40, 20}, 2);
    ASSERT_TRUE(c);
    c->clipToRect(Rect(0, 0, 20, 20));        // the left half
    c->addClip(Path::oval(Rect(0, 0, 20, 20)));  // and a circle in it
    c->translateCTM(10, 0);
    c->setLineWidth(4);
    c->moveToPoint(-10, 2);
    auto before = c->makeImage();
    c->addLineToPoint(30, 2);
    c->setStrokeColor(Color(0, 1, 0));
    c->strokePath();
    c->setFillColor(Color(1, 0, 0));
    c->fillRect(Rect(-10, 8, 10, 4));  // 0 to 10 across once translated
    auto after = c->makeImage();

    EXPECT_TRUE(allPixels(*before, kClear));
    // Pixels are at scale 2: (x, y) in points is pixel (2x, 2y).
    const Pixel green{0, 255, 0, 255};
    EXPECT_EQ(after->pixelAt(5, 20), kRed);      // (2.5, 10): translated and inside
    EXPECT_EQ(after->pixelAt(30, 20), kClear);   // (15, 10): past the translated fill
    EXPECT_EQ(after->pixelAt(20, 4), green);     // (10, 2): the stroke in the circle
    EXPECT_EQ(after->pixelAt(20, 7), green);     // (10, 3.5): still, at width 4
    EXPECT_EQ(after->pixelAt(4, 4), kClear);     // (2, 2): outside the circle
    EXPECT_EQ(after->pixelAt(60, 4), kClear);    // (30, 2): outside the left half
}

// The same drawing, with a picture taken (and kept) before any one step or
// never, ends in the same pixels: whatever state drawing moves with, it is
// all there.
TEST_F(PixelMemoryTest, DrawingEndsAlikeWhereverAPictureIsTaken) {
    const std::vector<std::function<void(Context&)>> steps = {
        [](Context& c) { c.addClip(Path::oval(Rect(2, 2, 56, 36))); },
        [](Context& c) {
            // A hole, by the even-odd rule.
            c.addRect(Rect(0, 0, 60, 40));
            c.addRect(Rect(24, 14, 6, 6));  // under the layer's squares
            c.eoClip();
        },
        [](Context& c) {
            c.translateCTM(30, 20);
            c.rotateCTM(0.3);
        },
        [](Context& c) {
            c.setLineWidth(3);
            c.setLineCap(LineCap::Round);
            c.setLineDash(1, {4, 2});
        },
        [](Context& c) {
            c.moveToPoint(-25, -10);
            c.addLineToPoint(0, 12);
        },
        [](Context& c) {
            c.addCurveToPoint(5, 20, 15, -20, 25, 8);
            c.setStrokeColor(Color(0.1, 0.6, 0.2, 0.8));
            c.strokePath();
        },
        [](Context& c) {
            fnd::TextAttributes attributes;
            attributes.font = fnd::Font::systemFontOfSize(9);
            attributes.foregroundColor = fnd::Color(0.2, 0.2, 0.8, 1);
            c.drawText("Rent 40", fnd::Point(-20, -4), attributes);
        },
        [](Context& c) {
            c.setAlpha(0.5);
            c.beginTransparencyLayer();
            c.setFillColor(Color(1, 0, 0));
            c.fillRect(Rect(-10, -10, 15, 15));
            c.fillRect(Rect(0, 0, 15, 15));
            c.endTransparencyLayer();
        },
    };
    const auto draw = [&steps](std::optional<size_t> pictureBefore) {
        auto c = Context::createBitmap({60, 40}, 2);
        std::shared_ptr<Image> kept;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (pictureBefore == i) {
                kept = c->makeImage();
            }
            steps[i](*c);
        }
        return c->makeImage();
    };
    const auto plain = draw(std::nullopt);
    ASSERT_FALSE(allPixels(*plain, kClear));
    for (size_t at = 0; at < steps.size(); ++at) {
        const auto taken = draw(at);
        const auto difference = testing::compareImages(*taken, *plain, 0);
        EXPECT_EQ(difference.differingPixels, 0) << "picture before step " << at;
    }
}

TEST_F(PixelMemoryTest, PicturesMadeInsideASaveOrLayerAreCopies) {
    struct Case {
        const char* name;
        bool layer;
    };
    for (const Case& each : {Case{"save", false}, Case{"transparency layer", true}}) {
        SCOPED_TRACE(each.name);
        auto c = Context::createBitmap(kPooled, 1);
        ASSERT_TRUE(c);
        c->setFillColor(Color(0, 1, 0));
        c->fillRect(Rect(0, 0, kPooled.width, kPooled.height));
        each.layer ? c->beginTransparencyLayer() : c->saveGState();
        c->clipToRect(Rect(0, 0, 20, 20));
        auto inside = c->makeImage();
        c->setFillColor(Color(1, 0, 0));
        c->fillRect(Rect(0, 0, kPooled.width, kPooled.height));
        each.layer ? c->endTransparencyLayer() : c->restoreGState();
        c->setFillColor(Color(1, 0, 0));
        c->fillRect(Rect(100, 100, 10, 10));
        auto outside = c->makeImage();
        EXPECT_TRUE(allPixels(*inside, kGreen));
        EXPECT_EQ(outside->pixelAt(5, 5), kRed);
        EXPECT_EQ(outside->pixelAt(50, 50), kGreen);
        EXPECT_EQ(outside->pixelAt(105, 105), kRed);
    }
}

TEST_F(PixelMemoryTest, ReusedMemoryNeverShowsAnEarlierPicture) {
    // A picture of a filled context is dropped; the next context of the
    // same size takes its memory (the pool works) yet starts clear, or
    // black when opaque, and one of another size starts clear too.
    struct Case {
        const char* name;
        fnd::Size size;
        bool opaque;
        Pixel start;
        bool sameMemory;
    };
    const Case cases[] = {
        {"same size, clear", kPooled, false, kClear, true},
        {"same size, opaque", kPooled, true, Pixel{0, 0, 0, 255}, true},
        {"smaller", {kPooled.width, kPooled.height - 1}, false, kClear, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const uint8_t* used = nullptr;
        {
            ImageContextScope scope(kPooled, false, 1);
            scope.context().setFillColor(Color(1, 0, 0));
            scope.context().fillRect(Rect(0, 0, kPooled.width, kPooled.height));
            auto picture = scope.image();
            used = memoryOf(*picture);
            ASSERT_TRUE(allPixels(*picture, kRed));
        }
        ImageContextScope next(each.size, each.opaque, 1);
        next.context().setFillColor(Color(0, 0, 1));
        next.context().fillRect(Rect(0, 0, 1, 1));
        auto picture = next.image();
        EXPECT_EQ(memoryOf(*picture) == used, each.sameMemory);
        EXPECT_EQ(picture->pixelAt(0, 0), kBlue);
        for (int y = 0; y < picture->pixelHeight(); ++y) {
            for (int x = y == 0 ? 1 : 0; x < picture->pixelWidth(); ++x) {
                ASSERT_EQ(picture->pixelAt(x, y), each.start) << x << ", " << y;
            }
        }
    }
}

TEST_F(PixelMemoryTest, NoBufferBelongsToTwoLivePictures) {
    // Pictures of one size are made while earlier ones live and others are
    // dropped, in turns; every live picture keeps memory of its own and
    // the colour it was drawn in.
    std::vector<std::pair<std::shared_ptr<Image>, int>> live;
    for (int round = 0; round < 24; ++round) {
        auto c = Context::createBitmap(kPooled, 1);
        ASSERT_TRUE(c);
        c->setFillColor(Color(0, 0, (round + 1) / 255.0));
        c->fillRect(Rect(0, 0, kPooled.width, kPooled.height));
        live.emplace_back(c->makeImage(), round + 1);
        if (round % 3 == 2) {
            live.erase(live.begin());
            live.erase(live.begin());
        }
        std::set<const uint8_t*> memory;
        for (const auto& [picture, blue] : live) {
            EXPECT_TRUE(memory.insert(memoryOf(*picture)).second) << "round " << round;
            EXPECT_EQ(picture->pixelAt(80, 60), (Pixel{0, 0, uint8_t(blue), 255}));
        }
    }
}

TEST_F(PixelMemoryTest, ThreadsDrawingPicturesOfOneSizeKeepTheirOwn) {
    constexpr int kThreads = 4;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            std::vector<std::shared_ptr<Image>> kept;
            const Pixel mine{uint8_t(40 * (t + 1)), 0, 0, 255};
            for (int i = 0; i < 60; ++i) {
                ImageContextScope scope(kPooled, true, 1);
                scope.context().setFillColor(Color(mine.red / 255.0, 0, 0));
                scope.context().fillRect(Rect(0, 0, kPooled.width, kPooled.height));
                kept.push_back(scope.image());
                if (kept.size() > 3) {
                    kept.erase(kept.begin());
                }
                for (const auto& picture : kept) {
                    faults[size_t(t)] += picture->pixelAt(159, 119) != mine;
                    faults[size_t(t)] += picture->pixelAt(0, 0) != mine;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[size_t(t)], 0) << "thread " << t;
    }
}

TEST_F(PixelMemoryTest, ThePoolKeepsFewBuffersAndNoSmallOnes) {
    {
        std::vector<std::shared_ptr<Context>> contexts;
        for (size_t i = 0; i < PixelPool::kMostBuffers + 4; ++i) {
            contexts.push_back(Context::createBitmap(kPooled, 1));
        }
        // Small buffers go back to the allocator.
        Context::createBitmap({8, 8}, 1)->makeImage();
        EXPECT_EQ(PixelPool::heldBuffers(), 0u);
    }
    EXPECT_EQ(PixelPool::heldBuffers(), PixelPool::kMostBuffers);
    EXPECT_LE(PixelPool::heldBytes(), PixelPool::kMostBytes);
    // A buffer larger than the pool's bound is never kept, and it does
    // not push out the others.
    const size_t huge = PixelPool::kMostBytes + 4096;
    PixelPool::give(static_cast<uint8_t*>(std::malloc(huge)), huge);
    EXPECT_EQ(PixelPool::heldBuffers(), PixelPool::kMostBuffers);
    EXPECT_EQ(PixelPool::take(huge), nullptr);
    PixelPool::drain();
    EXPECT_EQ(PixelPool::heldBuffers(), 0u);
    EXPECT_EQ(PixelPool::heldBytes(), 0u);
}

}  // namespace
}  // namespace cg
