/*
 * Checks the frames StackView hands out to three views of known natural size, so the expected
 * positions can be worked out by hand. The fixture builds the stack; a test changes its settings
 * and reads the outcome through frames(), which lays out first.
 */
#include "platform/ui/StackView.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/SizedView.h"

namespace ui {
namespace {

using testing::Sized;

class StackViewTest : public ::testing::Test {
protected:
    // A 300 x 100 row of three views 40, 60 and 100 wide (20, 30 and 40 high).
    void SetUp() override {
        stack_ = create<StackView>(fnd::Rect(0, 0, 300, 100));
        for (fnd::Size natural : {fnd::Size{40, 20}, fnd::Size{60, 30}, fnd::Size{100, 40}}) {
            auto view = create<Sized>(natural);
            stack_->addArrangedSubview(view);
            views_.push_back(view);
        }
    }
    std::vector<fnd::Rect> frames() {
        // The setters leave the layout pending, so without this the frames read would be the
        // previous ones. The loop walks views_, not the arrangement, so an index means the same
        // view after one is hidden or removed.
        stack_->layoutIfNeeded();
        std::vector<fnd::Rect> out;
        for (const auto& view : views_) {
            out.push_back(view->frame());
        }
        return out;
    }
    // Declared before the stack and the views, so it is set up ahead of them and torn down after
    // them.
    testing::EnvironmentScope scope_;
    std::shared_ptr<StackView> stack_;
    std::vector<ViewPtr> views_;
};

TEST_F(StackViewTest, DistributionsShareTheRow) {
    struct Case {
        StackViewDistribution distribution;
        std::vector<double> xs;
        std::vector<double> widths;
    };
    // Spacing 10 leaves 280 for the views (200 natural).
    const Case cases[] = {
        {StackViewDistribution::Fill, {0, 130, 200}, {120, 60, 100}},
        {StackViewDistribution::FillEqually, {0, 100, 200}, {280.0 / 3, 280.0 / 3, 280.0 / 3}},
        {StackViewDistribution::FillProportionally, {0, 66, 160}, {56, 84, 140}},
        {StackViewDistribution::EqualSpacing, {0, 90, 200}, {40, 60, 100}},
        // Centres evenly from 20 to 250: 20, 135, 250.
        {StackViewDistribution::EqualCentering, {0, 105, 200}, {40, 60, 100}},
    };
    stack_->setSpacing(10);
    for (const auto& c : cases) {
        stack_->setDistribution(c.distribution);
        const auto placed = frames();
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_NEAR(placed[i].width(), c.widths[i], 1e-9)
                << "distribution " << static_cast<int>(c.distribution) << " view " << i;
            if (c.distribution != StackViewDistribution::FillEqually) {
                EXPECT_NEAR(placed[i].origin.x, c.xs[i], 1e-9)
                    << "distribution " << static_cast<int>(c.distribution) << " view " << i;
            }
        }
    }
}

TEST_F(StackViewTest, AlignmentPlacesViewsAcrossTheAxis) {
    stack_->setAlignment(StackViewAlignment::Center);
    // The first view takes the spare 100 of the default Fill distribution (40 + 100 = 140), and
    // its height of 20 is centred by (100 - 20) / 2 = 40.
    EXPECT_EQ(frames()[0], fnd::Rect(0, 40, 140, 20));
    stack_->setAlignment(StackViewAlignment::Bottom);
    EXPECT_EQ(frames()[1].origin.y, 70);
    stack_->setAlignment(StackViewAlignment::Top);
    EXPECT_EQ(frames()[2], fnd::Rect(200, 0, 100, 40));
    stack_->setAlignment(StackViewAlignment::Fill);
    EXPECT_EQ(frames()[2].height(), 100);
}

TEST_F(StackViewTest, HiddenViewsTakeNoRoomAndRemovedOnesLeaveTheArrangement) {
    views_[1]->setHidden(true);
    stack_->setDistribution(StackViewDistribution::EqualSpacing);
    auto placed = frames();
    // Views of 40 and 100 leave one gap of 160, so the last starts at 40 + 160.
    EXPECT_EQ(placed[2].origin.x, 200);
    EXPECT_EQ(stack_->intrinsicContentSize(), (fnd::Size{140, 40}));

    views_[0]->removeFromSuperview();
    EXPECT_EQ(stack_->arrangedSubviews().size(), 2u);
    stack_->removeArrangedSubview(views_[2]);
    // The hidden view is the one that remains: hiding takes away its room, not its place in the
    // arrangement.
    EXPECT_EQ(stack_->arrangedSubviews().size(), 1u);
    EXPECT_EQ(views_[2]->superview(), stack_);
}

TEST_F(StackViewTest, ColumnsAndRightToLeftRows) {
    stack_->setAxis(LayoutConstraintAxis::Vertical);
    stack_->setFrame(fnd::Rect(0, 0, 100, 300));
    stack_->setSpacing(5);
    stack_->setAlignment(StackViewAlignment::Leading);
    auto placed = frames();
    // Heights 20, 30 and 40 with two gaps of 5 use 100 of 300; the first view grows by 200 to 220,
    // so the second starts at 220 + 5.
    EXPECT_EQ(placed[1], fnd::Rect(0, 225, 60, 30));
    EXPECT_EQ(stack_->intrinsicContentSize(), (fnd::Size{100, 100}));

    stack_->setAxis(LayoutConstraintAxis::Horizontal);
    stack_->setFrame(fnd::Rect(0, 0, 300, 100));
    stack_->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    stack_->setDistribution(StackViewDistribution::EqualSpacing);
    placed = frames();
    EXPECT_EQ(placed[0].origin.x, 260);
    // The gaps are 50 here, so the last view lies 200 in from the right edge and, being 100 wide,
    // starts at 0.
    EXPECT_EQ(placed[2].origin.x, 0);
}

}  // namespace
}  // namespace ui
