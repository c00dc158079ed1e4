/*
 * Checks the ring at two levels: tables of inputs against the computed width, layout and colours,
 * and bitmaps whose single pixels show what was painted. Most cases start from one set of inputs
 * and change just the fields under test. The image colours, red for the normal one and blue for
 * the redacted one, let a pixel tell which was used.
 */
#include "extensions/widgets/views/WKCircularProgressView.h"

#include <gtest/gtest.h>

#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/data/WKColorFactory.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {
namespace {

// The sixteen pixels fill the 4 by 4 image, so scaling or cropping it leaves the colour the same.
std::shared_ptr<const cg::Image> solidImage(cg::Pixel pixel) {
    return cg::Image::imageWithPixels(4, 4, std::vector<cg::Pixel>(16, pixel));
}

// A square ring at three quarters with a tinted icon. Fields not set here keep their defaults:
// clockwise, no disc and no custom width.
WKCircularProgressView::Inputs ringInputs(double side) {
    WKCircularProgressView::Inputs inputs;
    inputs.frame = {side, side};
    inputs.progress = 0.75f;
    inputs.uiImage = solidImage({255, 0, 0, 255});
    inputs.redactedUIImage = solidImage({0, 0, 255, 255});
    inputs.isStandardImage = true;
    inputs.colorModel = WKCircularProgressColorModel::forGoal(makeSampleGoal(), 0);
    return inputs;
}

// Compares with a tolerance because insets such as 15.35 have no exact binary form.
void expectRect(const fnd::Rect& actual, const fnd::Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

// Covers rounding down, the choice of the shorter side, a width that rounds to nothing, and custom
// widths that ignore the frame's size.
TEST(WKCircularProgressViewTest, TheRingIsAnEighthOfItsSideRoundedDownUnlessGivenAWidth) {
    struct Case {
        fnd::Size frame;
        std::optional<double> custom;
        double width;
    };
    const Case cases[] = {
        {{69, 69}, std::nullopt, 5},   // 5.52
        {{100, 60}, std::nullopt, 4},  // the smaller side: 4.8
        {{12, 12}, std::nullopt, 0},   // 0.96
        {{69, 69}, 4.0, 4},
        {{300, 300}, 4.0, 4},
        {{69, 69}, 0.1, static_cast<double>(0.1f)},  // single precision, as the ring keeps it
    };
    for (const Case& c : cases) {
        // The side of 0 is a filler, replaced by the case's frame on the next line.
        auto inputs = ringInputs(0);
        inputs.frame = c.frame;
        inputs.customBorderWidth = c.custom;
        // Exact equality works here: the default widths are whole numbers, and the 0.1 case
        // expects the same float widened to double.
        EXPECT_EQ(WKCircularProgressView(inputs).borderWidth(), c.width)
            << c.frame.width << "x" << c.frame.height;
    }
}

// Clockwise, the arc runs from 0 to the progress and the track takes the rest; the other way
// round, the track comes first. The cases include both ends and values past 1, where the two
// directions treat the excess differently.
TEST(WKCircularProgressViewTest, TrackAndArcAreTrimmedByProgressAndDirection) {
    struct Case {
        bool clockwise;
        float progress;
        double trackFrom, trackTo, arcFrom, arcTo;
    };
    const Case cases[] = {
        {true, 0, 0, 1, 0, 0},
        {true, 0.25f, 0.25, 1, 0, 0.25},
        {true, 1, 1, 1, 0, 1},
        {true, 1.5f, 1.5, 1, 0, 1.5},  // the trim clamps: a whole arc, no track
        {false, 0.3f, 0, 0.3f, 0.3f, 1},
        {false, 0, 0, 0, 0, 1},
        {false, 1, 0, 0, 0, 1},
        {false, 2, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clockwise) + " " + std::to_string(c.progress));
        auto inputs = ringInputs(69);
        inputs.clockwiseFill = c.clockwise;
        inputs.progress = c.progress;
        // Empty reasons mean no placeholder; the fractions would be the same with it, since only
        // opacity, disc and image depend on it.
        const auto layout = WKCircularProgressView(inputs).layout({});
        EXPECT_NEAR(layout.trackFrom, c.trackFrom, 1e-6);
        EXPECT_NEAR(layout.trackTo, c.trackTo, 1e-6);
        EXPECT_NEAR(layout.arcFrom, c.arcFrom, 1e-6);
        EXPECT_NEAR(layout.arcTo, c.arcTo, 1e-6);
    }
}

// Runs through the four combinations of the two flags. The last one shows that they act
// separately: disabled decides the arc's role while negative still decides the disc's.
TEST(WKCircularProgressViewTest, AGoalsRingColoursFollowItsFlagsInTheTheme) {
    const WKColorFactory palette{0};
    struct Case {
        bool negative;
        bool disabled;
        int64_t progressRole;
        int64_t discRole;
    };
    const Case cases[] = {
        {false, false, 2, 5}, {true, false, 3, 6}, {false, true, 0, 5}, {true, true, 0, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.negative) + std::to_string(c.disabled));
        GoalWidgetModel goal = makeSampleGoal();
        goal.arcViewModel = BudgetArcViewModel(c.negative, c.disabled, 0.5f, true, true, true);
        // The tint is set to a fixed type so that the picture's colour can be checked apart from
        // the flags. The expectation below pins that type to role 3 in the palette.
        goal.goalImageTintColorType = ColorType::negative;
        const auto colors = WKCircularProgressColorModel::forGoal(goal, 0);
        EXPECT_EQ(colors.progressColor, palette.colorForType(c.progressRole));
        EXPECT_EQ(colors.fillBackgroundColor, palette.colorForType(c.discRole));
        EXPECT_EQ(colors.overlayProgressColor, palette.mutedColor());
        EXPECT_EQ(colors.imageColor, palette.colorForType(3));
    }
    // In theme 0 a plain goal's arc is the accent over white at a third.
    const auto plain = WKCircularProgressColorModel::forGoal(makeSampleGoal(), 0);
    EXPECT_NEAR(plain.progressColor.red * 255, 39, 1e-6);
    EXPECT_NEAR(plain.progressColor.green * 255, 213, 1e-6);
    EXPECT_NEAR(plain.progressColor.blue * 255, 235, 1e-6);
    EXPECT_EQ(plain.overlayProgressColor, (fnd::Color{1, 1, 1, 0.33}));
}

// The picture's box is the frame less the ring on both sides, 69 − 2 × 5 = 59, and the icon's is
// 69 − 2 × 15.35 = 38.3. The third case asks for a picture with a disc, and the placeholder
// overrides both.
TEST(WKCircularProgressViewTest, TheImageIsAnIconOrAPictureAndThePlaceholderFadesTheRing) {
    struct Case {
        const char* name;
        bool standard;
        bool placeholder;
        bool fillBackground;
        WKCircularProgressLayout::ImageForm form;
        fnd::Rect imageRect;
        fnd::Rect imageClip;
        bool disc;
        double trackOpacity, arcOpacity;
    };
    // A 69-point ring is 5 wide; the icon's inset is 0.15 × 69 + 5 = 15.35.
    const Case cases[] = {
        {"icon", true, false, true, WKCircularProgressLayout::ImageForm::icon,
         {15.35, 15.35, 38.3, 38.3}, {0, 0, 69, 69}, true, 1, 1},
        {"picture", false, false, false, WKCircularProgressLayout::ImageForm::picture,
         {5, 5, 59, 59}, {5, 5, 59, 59}, false, 1, 1},
        {"picture in the placeholder", false, true, true, WKCircularProgressLayout::ImageForm::icon,
         {15.35, 15.35, 38.3, 38.3}, {0, 0, 69, 69}, false, 0.1, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = ringInputs(69);
        inputs.isStandardImage = c.standard;
        inputs.fillBackground = c.fillBackground;
        const auto reasons =
            c.placeholder ? wk::RedactionReasons::placeholder() : wk::RedactionReasons();
        const auto layout = WKCircularProgressView(inputs).layout(reasons);
        EXPECT_EQ(layout.imageForm, c.form);
        expectRect(layout.imageRect, c.imageRect);
        expectRect(layout.imageClip, c.imageClip);
        EXPECT_EQ(layout.discRect.has_value(), c.disc);
        // The circle is the same in all cases: 69 − 5 = 64 across, starting at half the ring's
        // width.
        expectRect(layout.circleRect, {2.5, 2.5, 64, 64});
        EXPECT_EQ(layout.trackOpacity, c.trackOpacity);
        EXPECT_EQ(layout.arcOpacity, c.arcOpacity);
        if (c.form == WKCircularProgressLayout::ImageForm::icon) {
            // An assertion, not an expectation, because the next line dereferences the tint.
            ASSERT_TRUE(layout.imageTint);
            EXPECT_NEAR(layout.imageTint->alpha, c.placeholder ? 0.2 : 1, 1e-9);
        } else {
            EXPECT_FALSE(layout.imageTint);
        }
    }
}

// The first half draws outside the placeholder, so the red image is expected although a blue
// redacted one is present; the second half removes both.
TEST(WKCircularProgressViewTest, ThePlaceholderShowsTheRedactedImageAndNoImageLeavesNoLayer) {
    // A picture shows its own colours inside the ring; with no image at all the centre stays
    // clear.
    auto inputs = ringInputs(69);
    // As an icon the image would take the tint colour, and the red check below would no longer
    // test the image's own pixels.
    inputs.isStandardImage = false;
    auto context = cg::Context::createBitmap({69, 69}, 1);
    WKCircularProgressView(inputs).draw(*context, {0, 0}, {});
    // The picture form draws the picture's own red inside the ring.
    EXPECT_EQ(context->makeImage()->pixelAt(34, 34).red, 255);

    // Both have to go: the placeholder falls back from the redacted image to the normal one.
    inputs.uiImage = nullptr;
    inputs.redactedUIImage = nullptr;
    const auto layout = WKCircularProgressView(inputs).layout(wk::RedactionReasons::placeholder());
    EXPECT_EQ(layout.imageForm, WKCircularProgressLayout::ImageForm::none);
    auto empty = cg::Context::createBitmap({69, 69}, 1);
    WKCircularProgressView(inputs).draw(*empty, {0, 0}, wk::RedactionReasons::placeholder());
    // Pixel (34, 34) is the middle of the 69-point box, well inside the ring, so with no disc and
    // no image nothing paints it.
    EXPECT_EQ(empty->makeImage()->pixelAt(34, 34).alpha, 0);
}

// Tests the drawn result, since layout's fractions alone do not show where fraction 0 lands or
// which way the arc turns.
TEST(WKCircularProgressViewTest, TheArcStartsAtTheTopAndRunsClockwise) {
    // A quarter arc from the top covers the upper right of the ring and not its upper left.
    auto inputs = ringInputs(100);
    inputs.progress = 0.25f;
    inputs.uiImage = nullptr;
    inputs.redactedUIImage = nullptr;
    // Opaque pure red and blue replace the palette's colours, so one channel identifies arc or
    // track without blending.
    inputs.colorModel.progressColor = {1, 0, 0, 1};
    inputs.colorModel.overlayProgressColor = {0, 0, 1, 1};
    auto context = cg::Context::createBitmap({100, 100}, 1);
    WKCircularProgressView(inputs).draw(*context, {0, 0}, {});
    const auto image = context->makeImage();
    // The ring is 8 wide: its middle runs 4 points inside the edge.
    const cg::Pixel upperRight = image->pixelAt(50 + 32, 50 - 32);
    const cg::Pixel upperLeft = image->pixelAt(50 - 32, 50 - 32);
    // Red here means that the arc runs clockwise through the upper right. Blue without red on the
    // other side shows the bare track; the arc's round cap reaches just 4 points past the top.
    EXPECT_EQ(upperRight.red, 255);
    EXPECT_EQ(upperLeft.blue, 255);
    EXPECT_EQ(upperLeft.red, 0);
}

}  // namespace
}  // namespace orv::widgets
