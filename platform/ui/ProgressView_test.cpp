#include "platform/ui/ProgressView.h"

#include <gtest/gtest.h>

#include "platform/graphics/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

// The bar drawn 100 x 2 points at scale 1: the done part in the tint, the rest the track (the
// default style) or nothing (the bar style).
TEST(ProgressViewTest, DrawsTheDonePartInTheTintOverItsTrack) {
    ui::testing::EnvironmentScope scope;
    struct Row {
        ui::ProgressViewStyle style;
        double progress;
        double kept;      // the progress read back (clamped)
        bool trackDrawn;  // whether the part not done is drawn
    };
    const std::vector<Row> rows = {
        {ui::ProgressViewStyle::Default, 0.25, 0.25, true},
        {ui::ProgressViewStyle::Bar, 0.25, 0.25, false},
        {ui::ProgressViewStyle::Bar, 1.7, 1.0, false},
        {ui::ProgressViewStyle::Default, -1, 0.0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.progress);
        auto bar = ui::create<ui::ProgressView>(row.style);
        bar->setFrame(fnd::Rect(0, 0, 100, 2));
        bar->setTintColor(cg::Color(0, 0, 1));
        bar->setProgress(row.progress);
        EXPECT_DOUBLE_EQ(bar->progress(), row.kept);
        const auto image = ui::Renderer::imageOfView(*bar, 1);
        ASSERT_TRUE(image);
        const cg::Pixel done = image->pixelAt(0, 1);
        const cg::Pixel rest = image->pixelAt(99, 1);
        if (row.kept > 0) {
            EXPECT_EQ(done.blue, 255);
            EXPECT_EQ(done.red, 0);
        }
        if (row.kept < 1) {
            EXPECT_EQ(rest.alpha > 0, row.trackDrawn);
            EXPECT_NE(rest.blue == 255 && rest.red == 0 && rest.alpha == 255, true);
        }
        EXPECT_EQ(bar->intrinsicContentSize().height, 2);
    }
}

}  // namespace
