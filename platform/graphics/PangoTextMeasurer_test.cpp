#include "platform/graphics/PangoTextMeasurer.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace cg {
namespace {

// Which faces are installed differs between machines, so these tests hold
// only for any font: widths grow with the text and the size.
TEST(PangoTextMeasurerTest, WidthsGrowWithTextAndSize) {
    PangoTextMeasurer measurer;
    fnd::Font font = fnd::Font::systemFontOfSize(12);
    double one = measurer.widthOfString("M", font);
    double many = measurer.widthOfString("MMMMMMMMMM", font);
    EXPECT_GT(one, 0);
    EXPECT_GT(many, one);
    EXPECT_GT(measurer.widthOfString("MMMMMMMMMM", font.fontWithSize(24)), many);
    EXPECT_EQ(measurer.widthOfString("", font), 0);
    EXPECT_GT(measurer.sizeOfString("M", font).height, 0);
}

TEST(PangoTextMeasurerTest, MetricsAreOrderedAndScale) {
    PangoTextMeasurer measurer;
    fnd::FontMetrics small = measurer.metricsForFont(fnd::Font::systemFontOfSize(10));
    fnd::FontMetrics large = measurer.metricsForFont(fnd::Font::systemFontOfSize(20));
    EXPECT_GT(small.capHeight, 0);
    EXPECT_LE(small.capHeight, small.ascender);
    EXPECT_GT(large.capHeight, small.capHeight);
    EXPECT_GT(large.lineHeight, small.lineHeight);
}

TEST(PangoTextMeasurerTest, ServesSeveralThreads) {
    PangoTextMeasurer measurer;
    fnd::Font font = fnd::Font::boldSystemFontOfSize(14);
    double expected = measurer.widthOfString("Balance", font);
    std::vector<std::thread> threads;
    std::vector<double> widths(4);
    for (size_t i = 0; i < widths.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                widths[i] = measurer.widthOfString("Balance", font);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (double w : widths) {
        EXPECT_DOUBLE_EQ(w, expected);
    }
}

}  // namespace
}  // namespace cg
