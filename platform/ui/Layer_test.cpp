#include "platform/ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class LayerTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(LayerTest, FrameIsDerivedFromBoundsPositionAnchorAndTransform) {
    auto layer = create<Layer>();
    layer->setFrame(fnd::Rect(10, 20, 100, 50));
    EXPECT_EQ(layer->bounds(), fnd::Rect(0, 0, 100, 50));
    EXPECT_EQ(layer->position(), (fnd::Point{60, 45}));

    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), fnd::Rect(60, 45, 100, 50));

    layer->setAnchorPoint({0.5, 0.5});
    layer->setAffineTransform(cg::AffineTransform::makeScale(2, 2));
    // Scaled about the centre.
    EXPECT_EQ(layer->frame(), fnd::Rect(-40, -5, 200, 100));
    // Setting a frame under a scale sets the unscaled bounds.
    layer->setFrame(fnd::Rect(0, 0, 40, 40));
    EXPECT_EQ(layer->bounds().size, (fnd::Size{20, 20}));
    EXPECT_EQ(layer->frame(), fnd::Rect(0, 0, 40, 40));
}

TEST_F(LayerTest, ConvertsPointsThroughTransformsAndBoundsOrigins) {
    auto root = create<Layer>();
    root->setFrame(fnd::Rect(0, 0, 300, 300));
    auto child = create<Layer>();
    child->setFrame(fnd::Rect(100, 100, 50, 50));
    root->addSublayer(child);
    auto grandchild = create<Layer>();
    grandchild->setFrame(fnd::Rect(10, 10, 20, 20));
    child->addSublayer(grandchild);

    EXPECT_EQ(grandchild->convertPoint({0, 0}, root.get()), (fnd::Point{110, 110}));
    EXPECT_EQ(root->convertPoint({110, 110}, grandchild.get()).x, 0);

    // A scrolled parent: its bounds origin moves its content.
    child->setBounds(fnd::Rect(5, 0, 50, 50));
    EXPECT_EQ(grandchild->convertPoint({0, 0}, root.get()), (fnd::Point{105, 110}));

    // A rotated parent (a quarter turn about its centre).
    child->setBounds(fnd::Rect(0, 0, 50, 50));
    child->setAffineTransform(cg::AffineTransform::makeRotation(M_PI / 2));
    const fnd::Point p = child->convertPoint({0, 0}, root.get());
    EXPECT_NEAR(p.x, 150, 1e-9);
    EXPECT_NEAR(p.y, 100, 1e-9);
    const fnd::Point back = child->convertPointFrom(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST_F(LayerTest, SublayerOperationsKeepOrderAndBackLinks) {
    auto root = create<Layer>();
    auto a = create<Layer>();
    auto b = create<Layer>();
    auto c = create<Layer>();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerBelow(c, a.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{c, a, b}));
    root->insertSublayerAbove(c, b.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{a, b, c}));
    root->insertSublayer(c, 1);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{a, c, b}));
    EXPECT_EQ(c->superlayer(), root);

    // Moving to another parent leaves the first.
    auto other = create<Layer>();
    other->addSublayer(a);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{c, b}));
    EXPECT_EQ(a->superlayer(), other);

    b->removeFromSuperlayer();
    EXPECT_EQ(b->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{c}));

    // A layer cannot hold itself.
    c->addSublayer(c);
    EXPECT_TRUE(c->sublayers().empty());
}

// A layer that sets its own frame while it is being made.
class FramedInConstructor : public Layer {
public:
    explicit FramedInConstructor(const fnd::Rect& frame) { setFrame(frame); }
};

// Changing a value while the layer is still being made runs no implicit action (in timed
// mode one would need the layer's owner, which it has not yet): the value is simply set.
TEST_F(LayerTest, ALayerBeingMadeTakesItsValuesWithoutAnimating) {
    Animation::setMode(AnimationMode::Timed);
    auto layer = create<FramedInConstructor>(fnd::Rect(10, 20, 30, 40));
    EXPECT_EQ(layer->frame(), fnd::Rect(10, 20, 30, 40));
    EXPECT_TRUE(layer->animationKeys().empty());
    layer->setPosition({100, 100});
    EXPECT_FALSE(layer->animationKeys().empty());
}

TEST_F(LayerTest, DefaultsAreThePlatformOnes) {
    auto layer = create<Layer>();
    EXPECT_EQ(layer->borderColor(), cg::Color::black());
    EXPECT_EQ(layer->borderWidth(), 0);
    EXPECT_EQ(layer->shadowOffset(), (fnd::Size{0, -3}));
    EXPECT_EQ(layer->shadowOpacity(), 0);
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_FALSE(layer->backgroundColor().has_value());
    EXPECT_EQ(layer->anchorPoint(), (fnd::Point{0.5, 0.5}));
}

}  // namespace
}  // namespace ui
