#include "app/kit/uikit/views/DrawingFunctions.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Renderer.h"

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

class BadgeDrawingTest : public testing::UIKitTest {};

// The badge is a pill: its ends are half circles of half its height, its long edges straight,
// its corners left clear.
TEST_F(BadgeDrawingTest, DrawsAPillWithHalfCircleEnds) {
    for (const char* text : {"7", "1284"}) {
        auto badge = ui::create<BadgeViewing>(text);
        badge->setFrame(fnd::Rect(0, 0, 1, 1));
        const int width = static_cast<int>(badge->frame().width());
        ASSERT_GE(width, 18) << text;
        auto image = ui::Renderer::imageOfView(*badge, 1);
        struct Probe {
            int x;
            int y;
            bool filled;
        };
        for (const Probe& p :
             {Probe{0, 0, false}, Probe{width - 1, 0, false}, Probe{0, 17, false},
              Probe{width - 1, 17, false}, Probe{1, 1, false}, Probe{width - 2, 16, false},
              Probe{1, 9, true}, Probe{width - 2, 9, true}, Probe{9, 1, true},
              Probe{width - 10, 16, true}}) {
            EXPECT_EQ(image->pixelAt(p.x, p.y).alpha > 128, p.filled)
                << text << " at " << p.x << "," << p.y;
        }
        const cg::Pixel edge = image->pixelAt(9, 1);
        EXPECT_EQ(edge.red, 220) << text;
        EXPECT_NEAR(edge.green, 38, 2) << text;
    }
}

}  // namespace
}  // namespace orv
