/*
 * Checks the constraints made from visual formats, both by their items and attributes and by where
 * a real layout pass puts a button. The fixture fixes the button's size and top, so a horizontal
 * format decides the one thing left, its x. The edge cases add their constraints, lay out and
 * remove them again, while the chain test reads the constraints without activating them. The last
 * test feeds in formats that must throw.
 */
#include "platform/ui/VisualFormat.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class VisualFormatTest : public ::testing::Test {
protected:
    VisualFormatTest() {
        superview_ = create<View>(fnd::Rect(0, 0, 300, 50));
        button_ = create<View>();
        // Leaves the button's place to constraints, so the ones under test decide its x.
        button_->setTranslatesAutoresizingMaskIntoConstraints(false);
        superview_->addSubview(button_);
        button_->widthAnchor().constraintEqualToConstant(100)->setActive(true);
        button_->heightAnchor().constraintEqualToConstant(30)->setActive(true);
        button_->topAnchor().constraintEqualToAnchor(superview_->topAnchor())->setActive(true);
    }
    std::vector<LayoutConstraintPtr> make(const std::string& format,
                                          VisualFormat::Direction direction) {
        return VisualFormat::constraintsWithVisualFormat(format, direction, {},
                                                         {{"_button", button_}});
    }

    // Declared before the views, so it is destroyed after them.
    testing::EnvironmentScope scope_;
    std::shared_ptr<View> superview_;
    std::shared_ptr<View> button_;
};

TEST_F(VisualFormatTest, EdgeSpacingsPinAViewToItsSuperview) {
    struct Case {
        const char* format;
        VisualFormat::Direction direction;
        LayoutAttribute attribute;
        // True when the button is the first item and the superview the second, as for a near edge;
        // a far edge swaps them.
        bool viewFirst;
        double x;
    };
    // The button is 100 wide in a superview of 300, so a far spacing of 15 gives x = 300 - 15 -
    // 100 = 185, and a bare "-" gives 300 - 8 - 100 = 192.
    const std::vector<Case> cases = {
        {"H:|-15-[_button]", VisualFormat::Direction::LeftToRight, LayoutAttribute::Left, true, 15},
        {"H:[_button]-15-|", VisualFormat::Direction::LeftToRight, LayoutAttribute::Right, false,
         185},
        {"H:|-15-[_button]", VisualFormat::Direction::LeadingToTrailing, LayoutAttribute::Leading,
         true, 15},
        {"[_button]-|", VisualFormat::Direction::LeadingToTrailing, LayoutAttribute::Trailing,
         false, 192},
        {"H:|-(15)-[_button]", VisualFormat::Direction::LeadingToTrailing, LayoutAttribute::Leading,
         true, 15},
        {"H:[_button]-(15)-|", VisualFormat::Direction::LeftToRight, LayoutAttribute::Right, false,
         185},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto constraints = make(c.format, c.direction);
        ASSERT_EQ(constraints.size(), 1u);
        const auto& made = constraints[0];
        EXPECT_FALSE(made->isActive());
        EXPECT_EQ(made->firstAttribute(), c.attribute);
        EXPECT_EQ(made->secondAttribute(), c.attribute);
        EXPECT_EQ(made->firstItem() == button_, c.viewFirst);
        EXPECT_EQ(made->secondItem() == superview_, c.viewFirst);
        superview_->addConstraints(constraints);
        superview_->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(button_->frame().origin.x, c.x);
        // The cases share one superview and button, so a constraint left behind would compete with
        // the next case's.
        superview_->removeConstraints(constraints);
    }
}

TEST_F(VisualFormatTest, ChainsViewsAndReadsMetrics) {
    auto other = create<View>();
    // The closing edge takes its superview from `other`, its neighbour, so the format would throw
    // without this.
    superview_->addSubview(other);
    auto constraints = VisualFormat::constraintsWithVisualFormat(
        "V:|[_button]-gap-[other]|", VisualFormat::Direction::LeadingToTrailing, {{"gap", 4}},
        {{"_button", button_}, {"other", other}});
    // Four items make three pairs: the touching top edge gives 0, the metric gives 4, and the
    // closing edge puts the superview first.
    ASSERT_EQ(constraints.size(), 3u);
    EXPECT_EQ(constraints[0]->firstAttribute(), LayoutAttribute::Top);
    EXPECT_DOUBLE_EQ(constraints[0]->constant(), 0);
    EXPECT_EQ(constraints[1]->firstItem(), other);
    EXPECT_EQ(constraints[1]->secondItem(), button_);
    EXPECT_EQ(constraints[1]->firstAttribute(), LayoutAttribute::Top);
    EXPECT_EQ(constraints[1]->secondAttribute(), LayoutAttribute::Bottom);
    EXPECT_DOUBLE_EQ(constraints[1]->constant(), 4);
    EXPECT_EQ(constraints[2]->firstItem(), superview_);
}

TEST_F(VisualFormatTest, RefusesWhatItCannotRead) {
    auto loose = create<View>();
    // In order: an unknown view, a spacing that is neither metric nor number, an unclosed view,
    // two edges, an edge beside a view with no superview, a bad spacing inside parentheses, and an
    // unclosed parenthesis, which stays in the token "(15" and keeps it from reading as a number.
    for (const char* format : {"H:|-15-[missing]", "H:|-x-[_button]", "H:|-15-[_button", "H:|-15-|",
                               "H:[loose]-15-|", "H:|-(x)-[_button]", "H:|-(15-[_button]"}) {
        SCOPED_TRACE(format);
        EXPECT_THROW(
            VisualFormat::constraintsWithVisualFormat(format, VisualFormat::Direction::LeftToRight,
                                                      {}, {{"_button", button_}, {"loose", loose}}),
            std::invalid_argument);
    }
}

}  // namespace
}  // namespace ui
