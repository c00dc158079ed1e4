/*
 * Checks the items without shared files: the budget share, the length limit for built-in picture
 * names, the factories' defaults, the circle cut and the arc picture's cache. Pictures are made
 * from pixels in memory, so colours and sizes are known exactly.
 */
#include "extensions/today/logic/TodayItems.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/ImageContext.h"

namespace orv {
namespace {

TEST(TodayItems, BudgetProgressIsTheRoundedFactOverTheRoundedPlan) {
    struct Case {
        double plan;
        double fact;
        double progress;
    };
    // Besides plain shares, the table holds a zero and a negative plan, a negative fact without a
    // plan, and equal sums of 3.005, which must give exactly 1.0 because both sides are rounded
    // the same way.
    const Case cases[] = {
        {0, 10, 2.0},       {0, 0, 0.0},       {200, 50, 0.25},    {-5, 3, 2.0},
        {0, -4, 0.0},       {100, 125, 1.25},  {3.005, 3.005, 1.0},
        // A plan that rounds to nothing is no plan: no division by zero.
        {0.001, 1, 2.0},
    };
    for (const auto& c : cases) {
        const auto category = TodayCategory::categoryWithPrimaryKey("C", "Food", "food",
                                                                    std::nullopt, c.plan, c.fact);
        EXPECT_DOUBLE_EQ(category->currentBudgetProgressValue(), c.progress)
            << c.plan << " " << c.fact;
    }
}

TEST(TodayItems, PictureNamesShorterThanTwentyTwoCharactersAreBuiltIn) {
    TodayObject item;
    // 21 and 22 characters sit on either side of the limit; the empty name is short enough but
    // still not a built-in picture.
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {"food", true}, {std::string(21, 'a'), true}, {std::string(22, 'a'), false}};
    for (const auto& [name, standard] : cases) {
        item.imageName = name;
        EXPECT_EQ(item.isStandartImage(), standard) << name.size();
    }
}

TEST(TodayItems, FactoriesStartAtIndexZeroAndCashFlowKind) {
    const auto balance = TodayBalance::balanceWithPrimaryKey("B", "Wallet", "wallet", "$", 2);
    EXPECT_EQ(balance->index, 0);
    EXPECT_EQ(balance->balanceType, 0);
    EXPECT_EQ(balance->currencyDecimalPlaces, 2);
    const auto category =
        TodayCategory::categoryWithPrimaryKey("C", "Food", "food", "B", 100, 20);
    EXPECT_EQ(category->index, 0);
    EXPECT_EQ(category->defaultBalancePK, "B");
}

// A 2:1 landscape picture, red on its left half and blue on its right, cut to a square: it is
// scaled to the square's height, so its middle shows (red left of centre, blue right), cropped
// left and right, and the corners outside the circle stay clear.
TEST(TodayItems, ACircleCutFillsTheTargetAndCropsTheLongerSide) {
    // Scaled to 20×10 and centred, the picture keeps its source columns 10 to 29, with the change
    // of colour in the middle of the square.
    const int w = 40, h = 20;
    std::vector<cg::Pixel> pixels(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels[y * w + x] = x < w / 2 ? cg::Pixel{255, 0, 0, 255} : cg::Pixel{0, 0, 255, 255};
        }
    }
    const double scale = cg::ImageContext::mainScreenScale();
    const auto cut = todayCircularImage(cg::Image::imageWithPixels(w, h, pixels), {10, 10});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), (fnd::Size{10, 10}));
    const int side = cut->pixelWidth();
    // The size is in points and the pixel width follows the screen's scale, so the samples below
    // are taken as fractions of the side.
    EXPECT_EQ(side, static_cast<int>(10 * scale));
    EXPECT_EQ(cut->pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(cut->pixelAt(side - 1, side - 1).alpha, 0);
    // A quarter across is point 2.5 of 10, which falls on source column 15 (red); three quarters
    // is point 7.5 and column 25 (blue). Both lie well inside the circle, hence full alpha.
    const auto left = cut->pixelAt(side / 4, side / 2);
    const auto right = cut->pixelAt(side * 3 / 4, side / 2);
    EXPECT_EQ(left.alpha, 255);
    // Bounds rather than exact values leave room for the blending that scaling may bring.
    EXPECT_GT(left.red, 200);
    EXPECT_LT(left.blue, 50);
    EXPECT_GT(right.blue, 200);
    EXPECT_LT(right.red, 50);

    // The two refusals: no picture at all, and a target with zero width.
    EXPECT_FALSE(todayCircularImage(nullptr, {10, 10}));
    EXPECT_FALSE(todayCircularImage(cg::Image::imageWithPixels(w, h, pixels), {0, 10}));
}

TEST(TodayItems, TheArcImageIsCachedForItsSizeOnly) {
    TodayObject item;
    item.image = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {1, 2, 3, 255}));
    EXPECT_EQ(item.arcImageForSize({2, 2}), item.image);
    const auto cached = item.arcImage;
    // The item's picture changes while the cached one stays, which lets the next two checks tell a
    // cache hit from a miss.
    item.image = cg::Image::imageWithPixels(4, 4, std::vector<cg::Pixel>(16, {1, 2, 3, 255}));
    EXPECT_EQ(item.arcImageForSize({2, 2}), cached);
    // The cached picture is 2×2, so asking for 4×4 misses and the new picture takes its place.
    EXPECT_EQ(item.arcImageForSize({4, 4}), item.image);
}

}  // namespace
}  // namespace orv
