/*
 * Runs layout passes on small view trees and compares the resulting frames and fitting sizes with
 * numbers worked out by hand. The fixture holds one container placed by its frame; tests add views
 * with autoresizing translation turned off, activate constraints, and read frames after the
 * immediate layout. Activated constraints stay in force, so views added later in a test are
 * resolved alongside earlier ones, and the direction test builds a fresh container for each case.
 * Fitting sizes are asked of separate cells that are not in the container, and the window test
 * lets the run loop do the layout instead.
 */
#include "platform/ui/ConstraintLayout.h"

#include <gtest/gtest.h>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/SizedView.h"

namespace ui {
namespace {

using testing::Sized;

class ConstraintLayoutTest : public ::testing::Test {
protected:
    // The container keeps its autoresizing translation, so it counts at this frame: expected
    // rectangles are in its coordinates, with the right edge at 300 and the bottom at 200.
    void SetUp() override { container_ = create<View>(fnd::Rect(0, 0, 300, 200)); }

    // Makes a view that the container's pass will place. With the translation flag left on, the
    // view would be held at its frame and its constraints could not move it. The view goes into
    // whatever container_ holds at the time of the call.
    template <typename T = View, typename... Args>
    std::shared_ptr<T> addConstrained(Args&&... args) {
        auto view = create<T>(std::forward<Args>(args)...);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        container_->addSubview(view);
        return view;
    }

    // Activates the whole set before the one layout pass, so no pass sees half of the relations.
    // Frames can be read as soon as this returns.
    void activate(const std::vector<LayoutConstraintPtr>& constraints) {
        LayoutConstraint::activateConstraints(constraints);
        container_->layoutIfNeeded();
    }

    // Declared before the container because members are destroyed in reverse order: the views go
    // first, while the environment scope still exists.
    testing::EnvironmentScope scope_;
    ViewPtr container_;
};

TEST_F(ConstraintLayoutTest, PinningToTheEdgesWithInsets) {
    auto view = addConstrained();
    // The bottom and trailing relations name the container first, so their constants are positive
    // insets: container bottom = view bottom + 30 puts the view's bottom at 170. The width is 300
    // - 20 - 40 = 240 and the height 200 - 10 - 30 = 160.
    activate({view->topAnchor().constraintEqualToAnchor(container_->topAnchor(), 10),
              view->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor(), 20),
              container_->bottomAnchor().constraintEqualToAnchor(view->bottomAnchor(), 30),
              container_->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor(), 40)});
    EXPECT_EQ(view->frame(), fnd::Rect(20, 10, 240, 160));

    // A change of constant lays out again.
    container_->constraints()[0]->setConstant(0);
    // Index 0 is the top constraint, the first one activated. The bottom stays at 170, so moving
    // the top from 10 to 0 makes the view 10 taller instead of shifting it.
    container_->layoutIfNeeded();
    EXPECT_EQ(view->frame(), fnd::Rect(20, 0, 240, 170));
}

TEST_F(ConstraintLayoutTest, LeadingAndTrailingFollowTheLayoutDirection) {
    container_->setSemanticContentAttribute(SemanticContentAttribute::ForceRightToLeft);
    auto view = addConstrained();
    // Right to left, the leading edge is the right one and a positive constant points inwards: the
    // view's right edge lies at 300 - 10 = 290, so x is 290 - 50 = 240.
    activate({view->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor(), 10),
              view->widthAnchor().constraintEqualToConstant(50),
              view->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
              view->heightAnchor().constraintEqualToConstant(20)});
    EXPECT_EQ(view->frame(), fnd::Rect(240, 0, 50, 20));
}

TEST_F(ConstraintLayoutTest, IntrinsicSizesFillWhatConstraintsLeaveOpen) {
    auto label = addConstrained<Sized>(fnd::Size{80, 21});
    auto next = addConstrained<Sized>(fnd::Size{30, 30});
    // No width or height is constrained here; both sizes have to come from the views' intrinsic
    // content sizes.
    activate({label->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor(), 8),
              label->topAnchor().constraintEqualToAnchor(container_->topAnchor(), 8),
              next->leadingAnchor().constraintEqualToAnchor(label->trailingAnchor(), 4),
              next->centerYAnchor().constraintEqualToAnchor(label->centerYAnchor())});
    EXPECT_EQ(label->frame(), fnd::Rect(8, 8, 80, 21));
    // x is 8 + 80 + 4 = 92. The label's centre is at 8 + 21 / 2 = 18.5, and half of the 30 height
    // above it gives y = 3.5.
    EXPECT_EQ(next->frame(), fnd::Rect(92, 3.5, 30, 30));

    // When the content grows, the views follow.
    label->setNatural({120, 21});
    container_->layoutIfNeeded();
    // Only the intrinsic width changed, yet the neighbour chained to the label's trailing edge
    // moves too: 8 + 120 + 4 = 132.
    EXPECT_EQ(next->frame().origin.x, 132);
}

TEST_F(ConstraintLayoutTest, HuggingAndCompressionDecideAgainstOptionalConstraints) {
    struct Case {
        double optionalWidth;
        LayoutPriority priority;
        double expected;
    };
    // Intrinsic width 60: hugging 250, compression 750.
    const Case cases[] = {
        {100, 500, 100},  // beats hugging
        {40, 500, 60},    // loses to compression
        {40, 900, 40},    // beats compression
        {100, 200, 60},   // loses to hugging
    };
    // The optional width is an equality, while the intrinsic size gives width ≤ 60 at 250 and
    // width ≥ 60 at 750, which act only when broken. With 40 at 500, the ≥ row is broken, becomes
    // an equality at 750 and settles 60 first. With 100 at 500, the ≤ row is broken too, but at
    // 250 it comes after the width is already known and is skipped.
    for (const auto& c : cases) {
        auto view = addConstrained<Sized>(fnd::Size{60, 20});
        auto width = view->widthAnchor().constraintEqualToConstant(c.optionalWidth);
        width->setPriority(c.priority);
        activate({width, view->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
                  view->topAnchor().constraintEqualToAnchor(container_->topAnchor())});
        EXPECT_EQ(view->frame().width(), c.expected)
            << "width " << c.optionalWidth << " at " << c.priority;
        // Otherwise the view would stay among the container's subviews and be laid out again in
        // the later cases.
        view->removeFromSuperview();
    }
}

TEST_F(ConstraintLayoutTest, CentringAtLowPriorityGivesWayToRequiredEdges) {
    // The centring factory's shape: edges ≥ at 1000, centre at 250.
    auto centre = [&](const ViewPtr& view, double multiplier) {
        // The multiplier scales the container's centre, not an offset from it: 1.8 asks for a
        // centre at 150 * 1.8 = 270.
        auto x = LayoutConstraint::make(view, LayoutAttribute::CenterX, LayoutRelation::Equal,
                                        container_, LayoutAttribute::CenterX, multiplier, 0);
        auto y = LayoutConstraint::make(view, LayoutAttribute::CenterY, LayoutRelation::Equal,
                                        container_, LayoutAttribute::CenterY, 1, 0);
        // Both centres must rank below the required edges. At required priority they would compete
        // with the edges on equal terms, and the view could no longer be stopped or squeezed by
        // them.
        x->setPriority(kLayoutPriorityDefaultLow);
        y->setPriority(kLayoutPriorityDefaultLow);
        return std::vector<LayoutConstraintPtr>{
            view->topAnchor().constraintGreaterThanOrEqualToAnchor(container_->topAnchor()),
            view->leadingAnchor().constraintGreaterThanOrEqualToAnchor(container_->leadingAnchor()),
            container_->bottomAnchor().constraintGreaterThanOrEqualToAnchor(view->bottomAnchor()),
            container_->trailingAnchor().constraintGreaterThanOrEqualToAnchor(
                view->trailingAnchor()),
            x,
            y};
    };
    auto small = addConstrained<Sized>(fnd::Size{100, 50});
    activate(centre(small, 1));
    // Nothing is broken here, so the centring holds as asked: 150 - 100 / 2 = 100 and 100 - 50 / 2
    // = 75.
    EXPECT_EQ(small->frame(), fnd::Rect(100, 75, 100, 50));

    // Pushed right by the multiplier, it stops at the trailing edge whole.
    auto shifted = addConstrained<Sized>(fnd::Size{100, 50});
    activate(centre(shifted, 1.8));
    // A centre at 270 would put the right edge at 320. The trailing edge holds it at 300, and the
    // width of 100, kept by compression resistance at 750, leaves x = 200.
    EXPECT_EQ(shifted->frame(), fnd::Rect(200, 75, 100, 50));

    // Wider than the container: the edges squeeze it.
    auto wide = addConstrained<Sized>(fnd::Size{500, 50});
    activate(centre(wide, 1));
    // The required edges at 0 and 300 outrank compression resistance, so the width drops from 500
    // to 300. The vertical axis has room and keeps the intrinsic height.
    EXPECT_EQ(wide->frame(), fnd::Rect(0, 75, 300, 50));
}

TEST_F(ConstraintLayoutTest, MarginsGuideAndMarginAttributes) {
    // The order is top, left, bottom, right. The guide therefore spans 15 to 275 across and 10 to
    // 180 down, which is the 260 by 170 expected of the view pinned to it.
    container_->setLayoutMargins({10, 15, 20, 25});
    auto view = addConstrained();
    auto guide = container_->layoutMarginsGuide();
    activate({view->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor()),
              view->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
              view->topAnchor().constraintEqualToAnchor(guide->topAnchor()),
              view->bottomAnchor().constraintEqualToAnchor(guide->bottomAnchor())});
    EXPECT_EQ(view->frame(), fnd::Rect(15, 10, 260, 170));

    auto centred = addConstrained<Sized>(fnd::Size{20, 20});
    // Reads the margins through the container's own attributes instead of the guide; the two
    // routes have to agree on the same edges.
    activate({LayoutConstraint::make(centred, LayoutAttribute::CenterX, LayoutRelation::Equal,
                                     container_, LayoutAttribute::CenterXWithinMargins, 1, 0),
              LayoutConstraint::make(centred, LayoutAttribute::Top, LayoutRelation::Equal,
                                     container_, LayoutAttribute::TopMargin, 1, 0)});
    // The margins' centre: 15 + 260 / 2 = 145.
    EXPECT_EQ(centred->frame(), fnd::Rect(135, 10, 20, 20));
}

TEST_F(ConstraintLayoutTest, MarginAttributesOfASubviewUseItsOwnMarginsInEitherDirection) {
    // A placed subview's margins (top 4, left 6, bottom 8, right 10) and the
    // container's (top 10, left 15, bottom 20, right 25), read by views
    // placed against them, left to right and right to left.
    struct Case {
        // Set on the container, and decides which side leading and trailing mean for the views in
        // it.
        SemanticContentAttribute direction;
        fnd::Rect card;
        fnd::Rect leading;   // leading == card's leading margin, top == its bottom margin
        fnd::Rect trailing;  // trailing == card's trailing margin, top == its top margin
        fnd::Rect centred;   // centre x == card's centre within margins, bottom == container's
    };
    const Case cases[] = {
        {SemanticContentAttribute::ForceLeftToRight,
         {0, 0, 100, 50},
         {6, 42, 20, 10},
         {70, 4, 20, 10},
         {38, 170, 20, 10}},
        {SemanticContentAttribute::ForceRightToLeft,
         {200, 0, 100, 50},
         {270, 42, 20, 10},
         {206, 4, 20, 10},
         {238, 170, 20, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction == SemanticContentAttribute::ForceRightToLeft ? "right to left"
                                                                               : "left to right");
        // Each direction starts from an empty container, so views placed in the previous case take
        // no part. The helpers read container_ when called and so use the new one.
        container_ = create<View>(fnd::Rect(0, 0, 300, 200));
        container_->setSemanticContentAttribute(c.direction);
        container_->setLayoutMargins({10, 15, 20, 25});
        auto card = addConstrained();
        // Left and right margins are physical and do not swap with the direction. Left to right,
        // the leading margin is at 0 + 6 = 6; right to left, the card spans 200 to 300 and its
        // leading margin is at 300 - 10 = 290, which puts a 20 wide view at 270.
        card->setLayoutMargins({4, 6, 8, 10});
        auto leading = addConstrained<Sized>(fnd::Size{20, 10});
        auto trailing = addConstrained<Sized>(fnd::Size{20, 10});
        auto centred = addConstrained<Sized>(fnd::Size{20, 10});
        auto relate = [](const ViewPtr& view, LayoutAttribute attribute, const ViewPtr& other,
                         LayoutAttribute otherAttribute) {
            return LayoutConstraint::make(view, attribute, LayoutRelation::Equal, other,
                                          otherAttribute, 1, 0);
        };
        // The card is placed in the same pass as the views that refer to its margins, so those
        // margins have to follow its resolved edges, not its frame before the pass. Left to right,
        // its centre within margins is (6 + 90) / 2 = 48, giving x = 38; right to left it is (206
        // + 290) / 2 = 248, giving 238.
        activate(
            {card->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
             card->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
             card->widthAnchor().constraintEqualToConstant(100),
             card->heightAnchor().constraintEqualToConstant(50),
             relate(leading, LayoutAttribute::Leading, card, LayoutAttribute::LeadingMargin),
             relate(leading, LayoutAttribute::Top, card, LayoutAttribute::BottomMargin),
             relate(trailing, LayoutAttribute::Trailing, card, LayoutAttribute::TrailingMargin),
             relate(trailing, LayoutAttribute::Top, card, LayoutAttribute::TopMargin),
             relate(centred, LayoutAttribute::CenterX, card, LayoutAttribute::CenterXWithinMargins),
             relate(centred, LayoutAttribute::Bottom, container_, LayoutAttribute::BottomMargin)});
        EXPECT_EQ(card->frame(), c.card);
        EXPECT_EQ(leading->frame(), c.leading);
        EXPECT_EQ(trailing->frame(), c.trailing);
        EXPECT_EQ(centred->frame(), c.centred);
    }
}

TEST_F(ConstraintLayoutTest, NestedContainersLayOutTopDown) {
    auto outer = addConstrained();
    auto inner = create<View>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added to the outer view by hand, since the helper would make it a direct subview of the
    // container.
    outer->addSubview(inner);
    // On width and height anchors the second argument is a multiplier, while on edge anchors it is
    // a constant. The inner view is thus 300 * 0.5 = 150 wide and 150 * 0.2 = 30 high. Its numbers
    // come out only if the outer view has its final width before the outer view's own subviews are
    // placed.
    activate({outer->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
              outer->trailingAnchor().constraintEqualToAnchor(container_->trailingAnchor()),
              outer->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
              outer->heightAnchor().constraintEqualToConstant(100),
              inner->widthAnchor().constraintEqualToAnchor(outer->widthAnchor(), 0.5),
              inner->heightAnchor().constraintEqualToAnchor(inner->widthAnchor(), 0.2),
              inner->centerXAnchor().constraintEqualToAnchor(outer->centerXAnchor()),
              inner->topAnchor().constraintEqualToAnchor(outer->topAnchor())});
    EXPECT_EQ(outer->frame(), fnd::Rect(0, 0, 300, 100));
    EXPECT_EQ(inner->frame(), fnd::Rect(75, 0, 150, 30));
}

TEST_F(ConstraintLayoutTest, WindowsLayOutOnTheNextRunLoopTurn) {
    auto window = create<Window>();
    window->makeKeyAndVisible();
    window->addSubview(container_);
    auto view = addConstrained();
    // This activation lays out at once, so the view starts at y = 0 and the later change of
    // constant is the only work left for the run loop.
    activate({view->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
              view->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
              view->widthAnchor().constraintEqualToConstant(10),
              view->heightAnchor().constraintEqualToConstant(10)});
    container_->constraints().front()->setConstant(33);
    // Changing a constant does not move the view by itself; the old frame stays until a layout
    // pass runs.
    EXPECT_EQ(view->frame().origin.y, 0);
    // No layoutIfNeeded here: the pass must come from the window's own scheduling.
    testing::runUntilIdle();
    EXPECT_EQ(view->frame().origin.y, 33);
}

TEST_F(ConstraintLayoutTest, FittingSizeComesFromContentAndConstraints) {
    auto cell = create<View>(fnd::Rect(0, 0, 320, 10));
    auto label = create<Sized>(fnd::Size{100, 21});
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(label);
    // Activated directly because the fixture's helper would lay out container_, which this cell is
    // not in. No layout is needed before asking for a fitting size.
    LayoutConstraint::activateConstraints(
        {label->leadingAnchor().constraintEqualToAnchor(cell->leadingAnchor(), 16),
         cell->trailingAnchor().constraintGreaterThanOrEqualToAnchor(label->trailingAnchor(), 16),
         label->topAnchor().constraintEqualToAnchor(cell->topAnchor(), 11),
         cell->bottomAnchor().constraintEqualToAnchor(label->bottomAnchor(), 12)});
    // With a zero target the cell shrinks to 16 + 100 + 16 = 132 by 11 + 21 + 12 = 44, whatever
    // its 320 by 10 frame says. The trailing relation is an inequality, so the cell may also widen
    // to 320, while the vertical equalities keep the height at 44 even for a target of 0.
    EXPECT_EQ(cell->systemLayoutSizeFittingSize({}), (fnd::Size{132, 44}));
    // A wider target is met where the constraints allow it.
    EXPECT_EQ(cell->systemLayoutSizeFittingSize({320, 0}), (fnd::Size{320, 44}));
}

TEST_F(ConstraintLayoutTest, ConstraintsOnlyOnGuidesMoveTheGuidesViews) {
    // Constraints naming nothing but a margins or safe-area guide still size
    // the guide's view, whether it is a placed subview or the container being
    // fitted.
    auto card = addConstrained();
    card->setLayoutMargins({4, 6, 8, 10});
    activate({card->topAnchor().constraintEqualToAnchor(container_->topAnchor()),
              card->leadingAnchor().constraintEqualToAnchor(container_->leadingAnchor()),
              card->layoutMarginsGuide()->widthAnchor().constraintEqualToConstant(100),
              card->safeAreaLayoutGuide()->heightAnchor().constraintEqualToConstant(80)});
    // The margins add 6 + 10 across; outside a window the safe area is the whole card.
    EXPECT_EQ(card->frame(), fnd::Rect(0, 0, 116, 80));

    auto cell = create<View>(fnd::Rect(0, 0, 320, 10));
    cell->setLayoutMargins({5, 7, 9, 11});
    auto label = create<Sized>(fnd::Size{100, 21});
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    cell->addSubview(label);
    auto margins = cell->layoutMarginsGuide();
    // The cell itself is named nowhere; its size has to be derived from its guide by adding the
    // margins back.
    LayoutConstraint::activateConstraints(
        {label->leadingAnchor().constraintEqualToAnchor(margins->leadingAnchor()),
         label->topAnchor().constraintEqualToAnchor(margins->topAnchor()),
         margins->bottomAnchor().constraintEqualToAnchor(label->bottomAnchor()),
         margins->widthAnchor().constraintEqualToConstant(200)});
    // Across, 7 + 200 + 11 = 218; down, 5 + 21 + 9 = 35. The label is pinned only at its leading
    // edge, so its width of 100 does not conflict with the guide's 200.
    EXPECT_EQ(cell->systemLayoutSizeFittingSize({}), (fnd::Size{218, 35}));
}

}  // namespace
}  // namespace ui
