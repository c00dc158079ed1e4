/*
 * Renders small view and layer trees into bitmaps and compares chosen pixels with the colours
 * worked out from the geometry. Tests built on the fixture go through its render(), or call
 * Renderer, a layer or a view directly where they need an opaque bitmap, a PDF or a context of
 * their own. Some views override draw() to record the calls, which shows what was skipped as well
 * as what appeared. The last two tests draw text and controls at scale 2 and compare the whole
 * picture with a stored one.
 */
#include "platform/ui/Renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ImageEffects.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Colors.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

using testing::kBlue;
using testing::kGreen;
using testing::kRed;

// Pixels at scale 1, so that points and pixels agree.
class RendererTest : public ::testing::Test {
protected:
    // The scale is given as 1 because the default of 0 takes the environment's screen scale; at 2,
    // every coordinate checked below would land on half the intended point.
    std::shared_ptr<cg::Image> render(View& view) { return Renderer::imageOfView(view, 1); }
    // The image must not be null. Renderer::imageOfView returns null when no bitmap can be made,
    // so several tests assert the image before reading it.
    static cg::Pixel at(const std::shared_ptr<cg::Image>& image, int x, int y) {
        return image->pixelAt(x, y);
    }
    // As a fixture member it is built before the test body and outlives the views that the body
    // creates.
    testing::EnvironmentScope scope_;
};

// Allows each channel to be off by 2, which absorbs rounding: an alpha of 0.5 is 127.5 of 255 and
// may be stored as 127 or 128.
MATCHER_P4(IsPixel, r, g, b, a, "") {
    return std::abs(arg.red - r) <= 2 && std::abs(arg.green - g) <= 2 &&
           std::abs(arg.blue - b) <= 2 && std::abs(arg.alpha - a) <= 2;
}

TEST_F(RendererTest, BackgroundCornersAndBorder) {
    auto view = create<View>(fnd::Rect(0, 0, 40, 40));
    view->setBackgroundColor(kRed);
    // Half the side, so the shape is a circle. The centre of pixel (0, 0) lies about 27.6 points
    // from the middle, beyond the radius of 20.
    view->layer()->setCornerRadius(20);
    // The renderer strokes along a path inset by half the width, here 2, so the border covers the
    // outer 4 points inside the bounds: x 0 to 4 on the left and y 36 to 40 at the bottom.
    view->layer()->setBorderWidth(4);
    view->layer()->setBorderColor(kBlue);
    auto image = render(*view);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 40);
    EXPECT_THAT(at(image, 20, 20), IsPixel(255, 0, 0, 255));  // inside
    EXPECT_THAT(at(image, 0, 0), IsPixel(0, 0, 0, 0));        // cut corner
    EXPECT_THAT(at(image, 1, 20), IsPixel(0, 0, 255, 255));   // border on the left edge
    EXPECT_THAT(at(image, 20, 38), IsPixel(0, 0, 255, 255));  // and the bottom
}

// An opaque picture has no alpha: where nothing draws it stays black, as the screens' golden
// pictures rely on (each gives its window a ground); a clear one stays clear there.
TEST_F(RendererTest, AnOpaquePictureIsBlackWhereNothingDraws) {
    // The right half, x 10 to 20, is covered by nothing, so the pixel at (15, 5) shows the
    // bitmap's own ground.
    auto view = create<View>(fnd::Rect(0, 0, 20, 10));
    auto half = create<View>(fnd::Rect(0, 0, 10, 10));
    half->setBackgroundColor(kRed);
    view->addSubview(half);
    auto opaque = Renderer::imageOfView(*view, 1, true);
    ASSERT_NE(opaque, nullptr);
    EXPECT_THAT(at(opaque, 5, 5), IsPixel(255, 0, 0, 255));
    EXPECT_THAT(at(opaque, 15, 5), IsPixel(0, 0, 0, 255));
    auto clear = Renderer::imageOfView(*view, 1);
    ASSERT_NE(clear, nullptr);
    EXPECT_THAT(at(clear, 15, 5), IsPixel(0, 0, 0, 0));
}

TEST_F(RendererTest, AlphaHiddenAndTransformedSubviews) {
    auto root = create<View>(fnd::Rect(0, 0, 40, 20));
    auto faded = create<View>(fnd::Rect(0, 0, 10, 10));
    faded->setBackgroundColor(kRed);
    faded->setAlpha(0.5);
    auto hidden = create<View>(fnd::Rect(10, 0, 10, 10));
    hidden->setBackgroundColor(kGreen);
    hidden->setHidden(true);
    auto moved = create<View>(fnd::Rect(0, 10, 10, 10));
    moved->setBackgroundColor(kBlue);
    // The transform moves only what is presented: the view's area of x 0 to 10 appears at 25 to
    // 35, so (30, 15) is blue and the place it left, (5, 15), stays clear.
    moved->setTransform(cg::AffineTransform::makeTranslation(25, 0));
    root->addSubview(faded);
    root->addSubview(hidden);
    root->addSubview(moved);
    auto image = render(*root);
    // The red reads 255 rather than 128, so pixelAt gives colours that are not multiplied by
    // alpha.
    EXPECT_THAT(at(image, 5, 5), IsPixel(255, 0, 0, 128));
    EXPECT_THAT(at(image, 15, 5), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(at(image, 5, 15), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(at(image, 30, 15), IsPixel(0, 0, 255, 255));
}

TEST_F(RendererTest, ClippingAndMaskLayers) {
    auto root = create<View>(fnd::Rect(0, 0, 60, 20));
    auto clipping = create<View>(fnd::Rect(0, 0, 20, 20));
    // Spans x 10 to 30 in the root while its parent ends at 20, so x 25 tells whether the parent
    // clips and x 15 shows that the part inside remains.
    auto overflow = create<View>(fnd::Rect(10, 0, 20, 20));
    overflow->setBackgroundColor(kRed);
    clipping->addSubview(overflow);
    root->addSubview(clipping);
    // Without clipping the child shows beyond its parent.
    EXPECT_THAT(at(render(*root), 25, 10), IsPixel(255, 0, 0, 255));
    clipping->setClipsToBounds(true);
    EXPECT_THAT(at(render(*root), 25, 10), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(at(render(*root), 15, 10), IsPixel(255, 0, 0, 255));

    // An oval mask keeps the middle and drops the corners.
    auto masked = create<View>(fnd::Rect(40, 0, 20, 20));
    masked->setBackgroundColor(kGreen);
    auto oval = create<ShapeLayer>();
    // The path is in the mask layer's coordinates, which here match those of the masked view. Only
    // the alpha of what the mask draws counts, so its fill colour does not appear in the result.
    oval->setPath(cg::Path::oval(fnd::Rect(0, 0, 20, 20)));
    masked->layer()->setMask(oval);
    root->addSubview(masked);
    auto image = render(*root);
    EXPECT_THAT(at(image, 50, 10), IsPixel(0, 255, 0, 255));
    EXPECT_THAT(at(image, 40, 0), IsPixel(0, 0, 0, 0));

    // A mask whose path reaches outside the bounds lets a child show there.
    auto frame = create<View>(fnd::Rect(10, 5, 10, 10));
    auto child = create<View>(fnd::Rect(-5, 0, 20, 10));
    child->setBackgroundColor(kBlue);
    frame->addSubview(child);
    auto wide = create<ShapeLayer>();
    // The path spans x -3 to 13 in a view that is 10 wide and starts at x 10, so the mask lets
    // through x 7 to 23 of the outer view. The renderer widens the mask bitmap to the path's
    // bounds; limited to the view's bounds, it would lose the blue at x 8 and 22. The child spans
    // 5 to 25, so the mask alone cuts it off at x 6.
    wide->setPath(cg::Path::rect(fnd::Rect(-3, 0, 16, 10)));
    frame->layer()->setMask(wide);
    auto outer = create<View>(fnd::Rect(0, 0, 30, 20));
    outer->addSubview(frame);
    image = render(*outer);
    EXPECT_THAT(at(image, 8, 10), IsPixel(0, 0, 255, 255));   // 2 points left of the bounds
    EXPECT_THAT(at(image, 6, 10), IsPixel(0, 0, 0, 0));       // beyond the mask
    EXPECT_THAT(at(image, 22, 10), IsPixel(0, 0, 255, 255));  // right of the bounds, in the mask
}

// A view that counts its drawings and fills its bounds.
class CountedView : public View {
public:
    using View::View;
    // Adds up over renders; a test that renders again sets it back to 0 or allows for the earlier
    // count.
    int draws = 0;
    void draw(cg::Context& context, const fnd::Rect& rect) override {
        ++draws;
        context.setFillColor(kBlue);
        // The rectangle passed in is the view's bounds, so a view that was drawn also shows as
        // solid blue.
        context.fillRect(rect);
    }
};

// What cannot show is not drawn: a view wholly outside a clipping ancestor's bounds or the
// canvas, hidden or clear, and everything under a clipping view that lies outside. What can
// show still is, also a view inside the clip under a parent that lies outside it.
TEST_F(RendererTest, OnlyWhatCanShowIsDrawn) {
    struct Case {
        const char* name;
        bool parentClips;
        fnd::Rect parentFrame;
        fnd::Rect childFrame;  // in the parent
        bool childHidden;
        double childAlpha;
        bool drawn;
    };
    // The rows beyond or above a clipping parent keep at least part of the child on the 60 by 20
    // canvas, so the parent's clip, not the canvas edge, must rule it out. For the one above, y
    // -15 in a parent at y 10 gives -5 to 5 in the root. The distances also exceed the 2 points of
    // reach that the renderer adds around a view's bounds: a child at 30 is tested from 28, still
    // past the clip's end at 20.
    const Case cases[] = {
        {"inside a clipping parent", true, {0, 0, 20, 20}, {5, 5, 10, 10}, false, 1, true},
        {"partly inside a clipping parent", true, {0, 0, 20, 20}, {15, 0, 10, 10}, false, 1, true},
        {"beyond a clipping parent", true, {0, 0, 20, 20}, {30, 0, 10, 10}, false, 1, false},
        {"above a clipping parent", true, {0, 10, 20, 10}, {0, -15, 10, 10}, false, 1, false},
        {"beyond a parent that does not clip", false, {0, 0, 20, 20}, {30, 0, 10, 10}, false, 1,
         true},
        {"beyond the canvas", false, {0, 0, 20, 20}, {70, 0, 10, 10}, false, 1, false},
        {"hidden", false, {0, 0, 20, 20}, {5, 5, 10, 10}, true, 1, false},
        {"clear", false, {0, 0, 20, 20}, {5, 5, 10, 10}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = create<View>(fnd::Rect(0, 0, 60, 20));
        auto parent = create<View>(c.parentFrame);
        parent->setClipsToBounds(c.parentClips);
        auto child = create<CountedView>(c.childFrame);
        child->setHidden(c.childHidden);
        child->setAlpha(c.childAlpha);
        parent->addSubview(child);
        root->addSubview(parent);
        render(*root);
        // Only whether the child was drawn matters here, not how many times.
        EXPECT_EQ(child->draws > 0, c.drawn);
    }

    // A parent beyond the clip that does not clip itself: its child inside is drawn.
    auto root = create<View>(fnd::Rect(0, 0, 60, 20));
    auto clipping = create<View>(fnd::Rect(0, 0, 20, 20));
    clipping->setClipsToBounds(true);
    auto away = create<CountedView>(fnd::Rect(30, 0, 10, 10));
    // Relative to its parent at x 30, this lands at x 5 to 15, inside the clip that ends at 20.
    // The renderer must therefore skip the parent's own drawing and still go on to its sublayers.
    auto back = create<CountedView>(fnd::Rect(-25, 0, 10, 10));
    away->addSubview(back);
    clipping->addSubview(away);
    root->addSubview(clipping);
    auto image = render(*root);
    EXPECT_EQ(away->draws, 0);
    EXPECT_EQ(back->draws, 1);
    EXPECT_THAT(at(image, 8, 5), IsPixel(0, 0, 255, 255));
    // Once it clips, nothing under it is drawn.
    away->setClipsToBounds(true);
    // Reset so that the count speaks for the next render alone. A layer that masks to its bounds
    // and lies outside the clip returns before its sublayers are visited.
    back->draws = 0;
    image = render(*root);
    EXPECT_EQ(back->draws, 0);
    EXPECT_THAT(at(image, 8, 5), IsPixel(0, 0, 0, 0));

    // A PDF records everything, shown or not.
    auto pdf = cg::Context::createPDF({60, 20});
    // Clipping goes off again, and both counts stand at 0 here: the parent has not been drawn in
    // any render so far, and the child's count was reset. Each count of 1 below therefore comes
    // from this one PDF pass.
    away->setClipsToBounds(false);
    Renderer::renderLayer(*root->layer(), *pdf);
    EXPECT_EQ(away->draws, 1);
    EXPECT_EQ(back->draws, 1);
}

// The edges of what is not drawn: drawing a little beyond a view's bounds (a line centred on its
// bottom edge) still shows from a view just outside the clip, and a shape layer draws its path
// wherever its bounds lie.
TEST_F(RendererTest, DrawingThatReachesIntoTheClipFromOutsideShows) {
    class EdgeLine : public View {
    public:
        using View::View;
        void draw(cg::Context& context, const fnd::Rect& rect) override {
            context.setStrokeColor(kGreen);
            context.setLineWidth(2);
            // The line is 2 wide and centred on the bottom edge, so one point of it falls below
            // the view's bounds.
            context.moveToPoint(0, rect.size.height);
            context.addLineToPoint(rect.size.width, rect.size.height);
            context.strokePath();
        }
    };
    auto root = create<View>(fnd::Rect(0, 0, 40, 30));
    auto clipping = create<View>(fnd::Rect(0, 10, 40, 20));
    clipping->setClipsToBounds(true);
    root->addSubview(clipping);
    // Its bottom edge on the clip's top edge: half the line falls inside.
    clipping->addSubview(create<EdgeLine>(fnd::Rect(0, -10, 20, 10)));
    auto shape = create<ShapeLayer>();
    // The layer starts at x 50, past the clip's end at 40, while its path at x -25 comes back to
    // 25 to 35, and in the root to y 15 to 25. The bounds test applies only to plain Layer
    // objects, so a shape layer out here is still asked to draw.
    shape->setFrame(fnd::Rect(50, 0, 10, 10));
    shape->setPath(cg::Path::rect(fnd::Rect(-25, 5, 10, 10)));
    shape->setFillColor(kRed);
    clipping->layer()->addSublayer(shape);
    auto image = render(*root);
    // The line covers y 9 to 11 in the root and the clip starts at 10, so row 10 is green and row
    // 9 is clear. The view's bounds merely touch the clip; the renderer's 2 points of reach make
    // them overlap, and without it the view would be skipped.
    EXPECT_THAT(at(image, 10, 10), IsPixel(0, 255, 0, 255));
    EXPECT_THAT(at(image, 10, 9), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(at(image, 30, 20), IsPixel(255, 0, 0, 255));
}

TEST_F(RendererTest, ShapeLayersAndOwnDrawing) {
    class Drawn : public View {
    public:
        using View::View;
        // Keeps the rectangle handed to draw(), to check that it is the view's whole bounds.
        fnd::Rect drawnRect;
        void draw(cg::Context& context, const fnd::Rect& rect) override {
            drawnRect = rect;
            context.setFillColor(kBlue);
            context.fillRect(fnd::Rect(0, 0, 5, 5));
        }
    };
    auto view = create<Drawn>(fnd::Rect(0, 0, 30, 30));
    auto shape = create<ShapeLayer>();
    shape->setFrame(fnd::Rect(10, 10, 20, 20));
    cg::Path square = cg::Path::rect(fnd::Rect(0, 0, 20, 20));
    shape->setPath(square);
    shape->setFillColor(kRed);
    shape->setStrokeColor(kGreen);
    // The stroke is centred on the path, so the left side covers x 8 to 12 in the view. Pixel (10,
    // 20) lies in both the fill and the stroke, and its green shows that the stroke is painted
    // over the fill.
    shape->setLineWidth(4);
    view->layer()->addSublayer(shape);
    auto image = render(*view);
    EXPECT_EQ(view->drawnRect, fnd::Rect(0, 0, 30, 30));
    EXPECT_THAT(at(image, 2, 2), IsPixel(0, 0, 255, 255));
    EXPECT_THAT(at(image, 20, 20), IsPixel(255, 0, 0, 255));
    EXPECT_THAT(at(image, 10, 20), IsPixel(0, 255, 0, 255));

    // Even-odd: a square in a square leaves a hole.
    cg::Path frameShape = cg::Path::rect(fnd::Rect(0, 0, 20, 20));
    // In the view the inner square spans 15 to 25. A point there lies inside two rectangles, an
    // even number, and is left empty; (12, 12) lies inside the outer one alone and is filled.
    frameShape.addRect(fnd::Rect(5, 5, 10, 10));
    shape->setPath(frameShape);
    shape->setStrokeColor(std::nullopt);
    shape->setFillRule(cg::FillRule::EvenOdd);
    image = render(*view);
    EXPECT_THAT(at(image, 20, 20), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(at(image, 12, 12), IsPixel(255, 0, 0, 255));
}

TEST_F(RendererTest, ShadowsFallOutsideTheLayerByTheirOffset) {
    auto root = create<View>(fnd::Rect(0, 0, 60, 60));
    auto card = create<View>(fnd::Rect(10, 10, 20, 20));
    card->setBackgroundColor(kRed);
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(0);
    // The card covers 10 to 30, so its shadow covers 20 to 40 both ways. Pixel (35, 35) is shadow
    // alone, and (20, 20) lies in both and shows the card on top.
    card->layer()->setShadowOffset({10, 10});
    root->addSubview(card);
    auto image = render(*root);
    EXPECT_THAT(at(image, 20, 20), IsPixel(255, 0, 0, 255));
    // No shadow colour is set, so this also relies on the layer's default being black. A radius of
    // 0 keeps the shadow unblurred, which gives full alpha here.
    EXPECT_THAT(at(image, 35, 35), IsPixel(0, 0, 0, 255));
    EXPECT_THAT(at(image, 5, 5), IsPixel(0, 0, 0, 0));
}

TEST_F(RendererTest, ScrolledContentMovesByTheBoundsOrigin) {
    auto scroller = create<View>(fnd::Rect(0, 0, 20, 20));
    auto content = create<View>(fnd::Rect(0, 20, 20, 20));
    content->setBackgroundColor(kBlue);
    scroller->addSubview(content);
    EXPECT_THAT(at(render(*scroller), 10, 10), IsPixel(0, 0, 0, 0));
    // Moving the bounds origin to y 20 shifts what is drawn up by 20: row 10 of the picture now
    // shows the scroller's y 30, inside the content at 20 to 40. Before, the content began just
    // below the 20-point canvas.
    scroller->setBounds(fnd::Rect(0, 20, 20, 20));
    EXPECT_THAT(at(render(*scroller), 10, 10), IsPixel(0, 0, 255, 255));
}

TEST_F(RendererTest, TemplatePicturesTakeTheTint) {
    // Sixteen opaque black pixels, 4 by 4. As a template the picture supplies only its coverage,
    // and the colour comes from the tint.
    std::vector<cg::Pixel> black(16, cg::Pixel{0, 0, 0, 255});
    auto picture = cg::Image::imageWithPixels(4, 4, black);
    auto view =
        create<ImageView>(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    view->setTintColor(kGreen);
    EXPECT_THAT(at(render(*view), 2, 2), IsPixel(0, 255, 0, 255));
    // The tint is still green, but the picture without the template mode keeps its own black.
    view->setImage(picture);
    EXPECT_THAT(at(render(*view), 2, 2), IsPixel(0, 0, 0, 255));
}

TEST_F(RendererTest, FlippablePicturesAreMirroredOnlyInRightToLeftViews) {
    // Left half red, right half blue, in a 20-point view with the picture
    // at x 4 (centred): the mirror turns about the picture's own middle.
    std::vector<cg::Pixel> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x) {
            pixels.push_back(x < 6 ? cg::Pixel{255, 0, 0, 255} : cg::Pixel{0, 0, 255, 255});
        }
    }
    auto picture = cg::Image::imageWithPixels(12, 4, pixels);
    auto flippable = picture->imageFlippedForRightToLeftLayoutDirection();
    EXPECT_TRUE(flippable->flipsForRightToLeftLayoutDirection());
    EXPECT_FALSE(picture->flipsForRightToLeftLayoutDirection());
    // The mirrored variant is marked, not redrawn: its bitmap equals the original's, and the
    // turning happens when a view draws it.
    EXPECT_EQ(flippable->bitmap(), picture->bitmap());

    struct Case {
        std::shared_ptr<cg::Image> image;
        SemanticContentAttribute attribute;
        bool mirrored;
    };
    // Mirroring needs both the mark on the picture and a right-to-left view; the second and third
    // rows each take one of them away.
    const Case cases[] = {
        {flippable, SemanticContentAttribute::ForceRightToLeft, true},
        {flippable, SemanticContentAttribute::ForceLeftToRight, false},
        {picture, SemanticContentAttribute::ForceRightToLeft, false},
    };
    for (const auto& c : cases) {
        auto view = create<ImageView>(fnd::Rect(0, 0, 20, 4));
        // Centring leaves (20 - 12) / 2 = 4 points free on each side, so the picture spans x 4 to
        // 16 with its colours meeting at 10. Pixels 5 and 14 fall in opposite halves, and pixel 2
        // in the free margin.
        view->setContentMode(ContentMode::Center);
        view->setSemanticContentAttribute(c.attribute);
        view->setImage(c.image);
        auto image = render(*view);
        EXPECT_THAT(at(image, 5, 2),
                    c.mirrored ? IsPixel(0, 0, 255, 255) : IsPixel(255, 0, 0, 255));
        EXPECT_THAT(at(image, 14, 2),
                    c.mirrored ? IsPixel(255, 0, 0, 255) : IsPixel(0, 0, 255, 255));
        EXPECT_THAT(at(image, 2, 2), IsPixel(0, 0, 0, 0));
    }
}

TEST_F(RendererTest, RenderingALayerIgnoresItsOwnPosition) {
    auto layer = create<Layer>();
    // Far outside the 10 by 10 context made below: if the layer's position were applied, nothing
    // would land on the canvas and (5, 5) would stay clear.
    layer->setFrame(fnd::Rect(100, 100, 10, 10));
    layer->setBackgroundColor(kRed);
    auto context = cg::Context::createBitmap({10, 10}, 1);
    layer->renderInContext(*context);
    EXPECT_THAT(context->makeImage()->pixelAt(5, 5), IsPixel(255, 0, 0, 255));
}

TEST_F(RendererTest, DrawViewHierarchyScalesIntoTheCurrentImageContext) {
    auto view = create<View>(fnd::Rect(0, 0, 10, 10));
    view->setBackgroundColor(kRed);
    // With no image context open there is nowhere to draw, and the call reports false. The scope
    // opened next provides one for as long as it lives, so the picture is taken before the test
    // ends.
    EXPECT_FALSE(view->drawViewHierarchyInRect(fnd::Rect(0, 0, 10, 10), true));
    cg::ImageContextScope scope({40, 20}, false, 1);
    // A view of 10 by 10 fills a square of 20, so it is doubled. Drawn at its own size it would
    // end at y 10, and pixel (30, 18) would be clear.
    ASSERT_TRUE(view->drawViewHierarchyInRect(fnd::Rect(20, 0, 20, 20), true));
    auto image = scope.image();
    EXPECT_THAT(image->pixelAt(10, 10), IsPixel(0, 0, 0, 0));
    EXPECT_THAT(image->pixelAt(30, 18), IsPixel(255, 0, 0, 255));
}

// Refreshes of one size reuse the memory of pictures already dropped: a later refresh shows
// none of an earlier one's pixels, whether the earlier picture is dropped or still shown, and
// whether the later view is clear, partly covered or smaller.
TEST_F(RendererTest, ARefreshShowsNothingOfAnEarlierOne) {
    const fnd::Rect frame(0, 0, 160, 120);  // large enough for its memory to be reused
    auto earlier = create<View>(frame);
    earlier->setBackgroundColor(kRed);
    auto inner = create<View>(fnd::Rect(10, 10, 20, 20));
    inner->setBackgroundColor(kGreen);
    earlier->addSubview(inner);
    struct Case {
        const char* name;
        fnd::Rect frame;
        bool keepEarlier;
    };
    const Case cases[] = {
        {"same size, earlier dropped", frame, false},
        {"same size, earlier still shown", frame, true},
        {"smaller", fnd::Rect(0, 0, 150, 100), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Rendered afresh for each row, so that a full red picture always comes just before the
        // later one.
        auto first = render(*earlier);
        ASSERT_THAT(at(first, 100, 100), IsPixel(255, 0, 0, 255));
        if (!each.keepEarlier) {
            // Lets go of the only reference held here, so the picture's memory is free for the
            // next render to take.
            first.reset();
        }
        auto later = create<View>(each.frame);
        auto mark = create<View>(fnd::Rect(0, 0, 4, 4));
        mark->setBackgroundColor(kBlue);
        later->addSubview(mark);
        auto second = render(*later);
        ASSERT_NE(second, nullptr);
        EXPECT_THAT(at(second, 1, 1), IsPixel(0, 0, 255, 255));
        int stale = 0;
        for (int y = 0; y < second->pixelHeight(); ++y) {
            for (int x = 0; x < second->pixelWidth(); ++x) {
                // Adds 1 for each pixel outside the 4 by 4 mark that is not fully clear. Counting
                // gives one failure with a total instead of thousands of separate ones.
                stale += (x >= 4 || y >= 4) && second->pixelAt(x, y).alpha != 0;
            }
        }
        EXPECT_EQ(stale, 0);
        // Still set only in the row that keeps the earlier picture. Had the two shared memory, the
        // later view's mark would have turned (1, 1) blue and its clear ground would have wiped
        // the rest.
        if (first) {
            EXPECT_THAT(at(first, 100, 100), IsPixel(255, 0, 0, 255));
            EXPECT_THAT(at(first, 20, 20), IsPixel(0, 255, 0, 255));
            EXPECT_THAT(at(first, 1, 1), IsPixel(255, 0, 0, 255));
        }
    }
}

TEST_F(RendererTest, DarkEffectDarkensAndSoftensEdges) {
    auto view = create<View>(fnd::Rect(0, 0, 80, 40));
    view->setBackgroundColor(cg::Color::white());
    auto half = create<View>(fnd::Rect(40, 0, 40, 40));
    half->setBackgroundColor(cg::Color::black());
    view->addSubview(half);
    auto blurred = ImageEffects::applyDarkEffect(*render(*view));
    ASSERT_NE(blurred, nullptr);
    // The blur keeps the size of its source; it does not grow the picture by its radius.
    EXPECT_EQ(blurred->size(), (fnd::Size{80, 40}));
    // Far from the edge, white under the tint: 0.27 + 0.11 × 0.73 ≈ 0.35.
    EXPECT_THAT(blurred->pixelAt(2, 20), IsPixel(89, 89, 89, 255));
    // The edge between white and black is spread out.
    const int left = blurred->pixelAt(36, 20).red;
    const int right = blurred->pixelAt(44, 20).red;
    // The samples lie about 4 pixels either side of the edge at x 40. An unblurred edge would
    // leave them at the flat values of 89 and 20; the bounds below ask for some darkening on the
    // left and some lightening on the right.
    EXPECT_GT(left, right);
    EXPECT_GT(right, 21);  // black alone under the tint: 0.11 × 0.73 ≈ 20
    EXPECT_LT(left, 89);
}

// A small tree with the kinds of content the screens use, rendered with
// real fonts and compared with the checked-in picture.
TEST(RendererGoldenTest, ViewTreeWithLabelImageRoundedViewAndShape) {
    // Unlike the fixture's default scope, this one asks for the drawing measurer, since the
    // comparison covers the text itself and not just a few pixels.
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    auto root = create<View>(fnd::Rect(0, 0, 240, 160));
    root->setBackgroundColor(cg::Color::white());

    auto title = create<Label>(fnd::Rect(12, 10, 216, 24));
    title->setText("Monthly budget");
    title->setFont(fnd::Font::boldSystemFontOfSize(18));
    title->setTextColor(cg::Color(0.1, 0.1, 0.2));
    root->addSubview(title);

    // A 24 x 24 point picture in two colours, drawn at 2x.
    std::vector<cg::Pixel> pixels;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // Cells of 12 pixels make a board of 4 by 4: cell (0, 0) has an even sum and is
            // orange, and its neighbour (1, 0) an odd one and is blue.
            const bool check = ((x / 12) + (y / 12)) % 2 == 0;
            pixels.push_back(check ? cg::Pixel{255, 170, 0, 255} : cg::Pixel{40, 90, 200, 255});
        }
    }
    auto picture = cg::Image::imageWithPixels(48, 48, pixels, 2);
    auto imageView = create<ImageView>(picture);
    // Twice the picture's 24 points each way, so aspect fit has to enlarge it. In the bitmap of
    // scale 2 it takes 96 pixels, two for each source pixel.
    imageView->setFrame(fnd::Rect(12, 48, 48, 48));
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    root->addSubview(imageView);

    auto card = create<View>(fnd::Rect(76, 48, 150, 64));
    card->setBackgroundColor(cg::Color(0.93, 0.96, 1.0));
    card->layer()->setCornerRadius(12);
    // The 2-point border runs along a path inset by 1, with its corner radius reduced from 12 to
    // 11 so that it follows the rounded background.
    card->layer()->setBorderWidth(2);
    card->layer()->setBorderColor(cg::Color(0.2, 0.45, 0.9));
    auto amount = create<Label>(fnd::Rect(10, 20, 130, 24));
    amount->setText("1,250.00");
    amount->setTextAlignment(fnd::TextAlignment::Right);
    amount->setFont(fnd::Font::systemFontOfSize(17));
    card->addSubview(amount);
    root->addSubview(card);

    auto triangle = create<ShapeLayer>();
    triangle->setFrame(fnd::Rect(12, 108, 40, 40));
    cg::Path path;
    path.moveTo({20, 2});
    path.lineTo({38, 38});
    path.lineTo({2, 38});
    // Closing the path adds the left side, so the stroke runs round all three sides.
    path.close();
    triangle->setPath(path);
    triangle->setFillColor(cg::Color(0.95, 0.3, 0.3));
    triangle->setStrokeColor(cg::Color(0.5, 0.1, 0.1));
    triangle->setLineWidth(2);
    // Added straight to the root's layer, without a view. Layers of equal z position are painted
    // in the order they were added, so this one comes after the subviews.
    root->layer()->addSublayer(triangle);

    // Scale 2 makes a bitmap of 480 by 320 pixels. The white root covers all of it, so no clear
    // pixels enter the comparison.
    auto image = Renderer::imageOfView(*root, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/ui/testing/goldens/ViewTree.png")));
}

// The standard controls as they draw themselves, laid out by a stack view
// in a window.
TEST(RendererGoldenTest, StandardControls) {
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    auto window = create<Window>(fnd::Rect(0, 0, 320, 330));
    window->setBackgroundColor(cg::Color(0.96, 0.96, 0.97));
    window->makeKeyAndVisible();

    // Leaves a margin of 16 on every side: 16 + 288 + 16 = 320 across and 16 + 298 + 16 = 330
    // down.
    auto stack = create<StackView>(fnd::Rect(16, 16, 288, 298));
    stack->setAxis(LayoutConstraintAxis::Vertical);
    stack->setSpacing(10);
    window->addSubview(stack);

    // Most of the controls are created without a frame. The stack gives them their places during
    // the layout that imageOfView runs before it draws.
    auto search = create<SearchBar>();
    search->setPlaceholder("Search payees");
    stack->addArrangedSubview(search);

    auto field = create<TextField>();
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("Amount");
    stack->addArrangedSubview(field);

    // The same style as the field above but with text, so the picture holds both the placeholder
    // and the filled look.
    auto filled = create<TextField>();
    filled->setBorderStyle(TextBorderStyle::RoundedRect);
    filled->setText("Groceries");
    stack->addArrangedSubview(filled);

    auto row = create<StackView>();
    // Shares the row's width equally: in 288 points with a gap of 8, each button gets (288 - 8) /
    // 2 = 140.
    row->setDistribution(StackViewDistribution::FillEqually);
    row->setSpacing(8);
    auto save = Button::buttonWithType(ButtonType::System);
    save->setTitle("Save", ControlStates::Normal);
    auto cancel = Button::buttonWithType(ButtonType::System);
    cancel->setTitle("Cancel", ControlStates::Normal);
    // Disabled so that the picture shows this state beside the enabled button.
    cancel->setEnabled(false);
    row->addArrangedSubview(save);
    row->addArrangedSubview(cancel);
    stack->addArrangedSubview(row);

    auto note = create<TextView>(fnd::Rect(0, 0, 288, 70));
    note->setFont(fnd::Font::systemFontOfSize(14));
    note->setText("Paid at the market on Saturday; split with Anna.");
    note->setBackgroundColor(cg::Color::white());
    stack->addArrangedSubview(note);

    auto caption = create<Label>();
    caption->setText("Centred caption");
    caption->setTextAlignment(fnd::TextAlignment::Center);
    caption->setTextColor(cg::Color(0.4, 0.4, 0.45));
    caption->setFont(fnd::Font::systemFontOfSize(13));
    stack->addArrangedSubview(caption);

    auto image = Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/ui/testing/goldens/StandardControls.png")));
}

}  // namespace
}  // namespace ui
