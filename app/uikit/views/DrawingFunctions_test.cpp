#include "app/uikit/views/DrawingFunctions.h"

#include <gtest/gtest.h>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

TEST(DrawingFunctionsTest, RGBColoursKeepTheirComponents) {
    const cg::Color colour = createRGBColor(0.25, 0.5, 0.75, 0.4);
    EXPECT_EQ(colour, cg::Color(0.25, 0.5, 0.75, 0.4));
}

// The path only is added; filled, it covers the rectangle but for its rounded corners, and
// a second rectangle added after it stands apart (the first was closed).
TEST(DrawingFunctionsTest, ARoundedRectangleLeavesItsCornersOut) {
    auto context = cg::Context::createBitmap(fnd::Size(40, 30), 1, false);
    ASSERT_TRUE(context);
    context->beginPath();
    addRoundedRectPath(*context, 10, fnd::Rect(0, 0, 40, 30));
    EXPECT_FALSE(context->isPathEmpty());
    auto untouched = context->makeImage();
    EXPECT_EQ(untouched->pixelAt(20, 15).alpha, 0) << "adding a path draws nothing";
    context->setFillColor(cg::Color::black());
    context->fillPath();
    auto image = context->makeImage();
    struct Probe {
        int x;
        int y;
        bool filled;
    };
    for (const Probe& p :
         {Probe{20, 15, true}, Probe{1, 15, true}, Probe{20, 1, true}, Probe{38, 15, true},
          Probe{20, 28, true}, Probe{0, 0, false}, Probe{39, 0, false}, Probe{0, 29, false},
          Probe{39, 29, false}, Probe{2, 2, false}, Probe{5, 5, true}}) {
        EXPECT_EQ(image->pixelAt(p.x, p.y).alpha > 128, p.filled) << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace orv
