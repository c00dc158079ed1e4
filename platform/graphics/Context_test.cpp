#include "platform/graphics/Context.h"

#include <gtest/gtest.h>

#include "platform/graphics/ImageContext.h"

namespace cg {
namespace {

TEST(ContextTest, FillsRectangleInPixels) {
    auto context = Context::createBitmap({10, 10}, 2);
    ASSERT_TRUE(context);
    context->setFillColor(Color(1, 0, 0, 1));
    context->fillRect(fnd::Rect(2, 2, 3, 3));
    auto image = context->makeImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_EQ(image->size(), (fnd::Size{10, 10}));
    EXPECT_EQ(image->pixelAt(3, 3), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(image->pixelAt(4, 4), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(9, 9), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixelAt(10, 10), (Pixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace cg
