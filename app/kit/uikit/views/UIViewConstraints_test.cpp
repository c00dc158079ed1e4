/*
 * Tests the constraint factories and the lookup of a view's constraints. The factories are checked
 * in two ways: each constraint is turned into a line of text and compared with the expected list,
 * and some sets are activated and laid out to compare the resulting frame. The lookup tests then
 * add constraints to the view and its superview by hand to see which are found, listed and
 * removed. All share a fixture with a view inside a superview of 200 × 100 points.
 */
#include "app/kit/uikit/views/UIViewConstraints.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIViewConstraintsCenterInSuperview.h"
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

using Factory = std::function<std::vector<ui::LayoutConstraintPtr>(ui::View&)>;

// Names just the attributes the factories use; another one reads as "?" and makes the comparison
// fail visibly.
std::string attributeName(ui::LayoutAttribute attribute) {
    static const std::map<ui::LayoutAttribute, std::string> names = {
        {ui::LayoutAttribute::Top, "top"},
        {ui::LayoutAttribute::Bottom, "bottom"},
        {ui::LayoutAttribute::Leading, "leading"},
        {ui::LayoutAttribute::Trailing, "trailing"},
        {ui::LayoutAttribute::CenterX, "centerX"},
        {ui::LayoutAttribute::CenterY, "centerY"},
        {ui::LayoutAttribute::CenterXWithinMargins, "centerXWithinMargins"},
        {ui::LayoutAttribute::CenterYWithinMargins, "centerYWithinMargins"},
    };
    auto found = names.find(attribute);
    return found != names.end() ? found->second : "?";
}

// Holds the superview and view and turns constraints into text. The lookup tests below build on it
// too.
class ConstraintFactoriesTest : public testing::UIKitTest {
protected:
    ConstraintFactoriesTest() {
        superview = ui::create<ui::View>(fnd::Rect(0, 0, 200, 100));
        view = ui::create<ui::View>();
        // Otherwise the view's autoresizing mask would add constraints of its own, which could
        // conflict with those under test.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        superview->addSubview(view);
    }

    // Tells items apart by identity. An item that is none of the three known ones reads as "?".
    std::string itemName(const std::shared_ptr<ui::Object>& item) const {
        if (item == view) {
            return "view";
        }
        if (item == superview) {
            return "superview";
        }
        // Lets the descriptions tell a constraint to the margins guide from one to the superview
        // itself.
        if (item == superview->layoutMarginsGuide()) {
            return "margins";
        }
        return "?";
    }

    // "first.attribute = second.attribute ×multiplier +constant @priority"
    std::string describe(const ui::LayoutConstraint& c) const {
        // Two signs are enough, since the factories create equalities and greater-or-equal
        // relations.
        const char* relation = c.relation() == ui::LayoutRelation::Equal ? " = " : " >= ";
        return itemName(c.firstItem()) + "." + attributeName(c.firstAttribute()) + relation +
               itemName(c.secondItem()) + "." + attributeName(c.secondAttribute()) + " x" +
               cg::formatNumber(c.multiplier()) + " +" + cg::formatNumber(c.constant()) + " @" +
               cg::formatNumber(c.priority());
    }

    std::shared_ptr<ui::View> superview;
    std::shared_ptr<ui::View> view;
};

// Runs the eight factory methods through one table. The expected lines fix the order as well as
// the content, so reordering a factory's list fails here.
TEST_F(ConstraintFactoriesTest, EachFactoryAnswersItsConstraintsInOrderAndLeavesThemInactive) {
    // Four different values, so that swapped sides show up in the constants.
    const cg::EdgeInsets padding{10, 20, 30, 40};
    // Different on the two axes, and neither is 1, so a swapped or ignored multiplier is noticed.
    const ui::Offset multipliers{0.5, 2};
    struct Case {
        // Shown by the trace when a check fails, to tell which factory it was.
        const char* name;
        Factory factory;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"fill with padding",
         [&](ui::View& v) {
             // Top and leading start from the view, bottom and trailing from the superview, which
             // is why all the expected constants are positive.
             return UIViewConstraintsFillSuperview::constraintsFillSuperviewWithPadding(v, padding);
         },
         {"view.top = superview.top x1 +10 @1000", "view.leading = superview.leading x1 +20 @1000",
          "superview.bottom = view.bottom x1 +30 @1000",
          "superview.trailing = view.trailing x1 +40 @1000"}},
        {"fill",
         [](ui::View& v) { return UIViewConstraintsFillSuperview::constraintsFillSuperview(v); },
         {"view.top = superview.top x1 +0 @1000", "view.leading = superview.leading x1 +0 @1000",
          "superview.bottom = view.bottom x1 +0 @1000",
          "superview.trailing = view.trailing x1 +0 @1000"}},
        {"fill margins with padding",
         [&](ui::View& v) {
             // Same constants as the plain variant; the outer item alone changes to the margins
             // guide.
             return UIViewConstraintsFillSuperview::constraintsFillSuperviewMarginsWithPadding(
                 v, padding);
         },
         {"view.top = margins.top x1 +10 @1000", "view.leading = margins.leading x1 +20 @1000",
          "margins.bottom = view.bottom x1 +30 @1000",
          "margins.trailing = view.trailing x1 +40 @1000"}},
        {"fill margins",
         [](ui::View& v) {
             return UIViewConstraintsFillSuperview::constraintsFillSuperviewMargins(v);
         },
         {"view.top = margins.top x1 +0 @1000", "view.leading = margins.leading x1 +0 @1000",
          "margins.bottom = view.bottom x1 +0 @1000",
          "margins.trailing = view.trailing x1 +0 @1000"}},
        {"centre with multipliers",
         [&](ui::View& v) {
             // The edges carry no multiplier or constant; the multipliers appear in the two centre
             // lines at priority 250.
             return UIViewConstraintsCenterInSuperview::
                 constraintsCenterInSuperviewWithConstraintMultipliers(v, multipliers);
         },
         {"view.top >= superview.top x1 +0 @1000", "view.leading >= superview.leading x1 +0 @1000",
          "superview.bottom >= view.bottom x1 +0 @1000",
          "superview.trailing >= view.trailing x1 +0 @1000",
          "view.centerX = superview.centerX x0.5 +0 @250",
          "view.centerY = superview.centerY x2 +0 @250"}},
        {"centre",
         [](ui::View& v) {
             return UIViewConstraintsCenterInSuperview::constraintsCenterInSuperview(v);
         },
         {"view.top >= superview.top x1 +0 @1000", "view.leading >= superview.leading x1 +0 @1000",
          "superview.bottom >= view.bottom x1 +0 @1000",
          "superview.trailing >= view.trailing x1 +0 @1000",
          "view.centerX = superview.centerX x1 +0 @250",
          "view.centerY = superview.centerY x1 +0 @250"}},
        {"centre in margins with multipliers",
         [&](ui::View& v) {
             // The edges name the guide but the centres name the superview, with the
             // within-margins attributes.
             return UIViewConstraintsCenterInSuperview::
                 constraintsCenterInSuperviewMarginsWithConstraintMultipliers(v, multipliers);
         },
         {"view.top >= margins.top x1 +0 @1000", "view.leading >= margins.leading x1 +0 @1000",
          "margins.bottom >= view.bottom x1 +0 @1000",
          "margins.trailing >= view.trailing x1 +0 @1000",
          "view.centerX = superview.centerXWithinMargins x0.5 +0 @250",
          "view.centerY = superview.centerYWithinMargins x2 +0 @250"}},
        {"centre in margins",
         [](ui::View& v) {
             return UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMargins(v);
         },
         {"view.top >= margins.top x1 +0 @1000", "view.leading >= margins.leading x1 +0 @1000",
          "margins.bottom >= view.bottom x1 +0 @1000",
          "margins.trailing >= view.trailing x1 +0 @1000",
          "view.centerX = superview.centerXWithinMargins x1 +0 @250",
          "view.centerY = superview.centerYWithinMargins x1 +0 @250"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto constraints = c.factory(*view);
        std::vector<std::string> described;
        for (const auto& constraint : constraints) {
            // All lines are gathered before comparing, so a failure prints the whole list and not
            // just the first difference.
            described.push_back(describe(*constraint));
            // Activation is the caller's step; a factory that activated its constraints would
            // change the layout at once.
            EXPECT_FALSE(constraint->isActive());
        }
        EXPECT_EQ(described, c.expected);

        // Without a superview: nothing, and a warning naming the operation.
        auto orphan = ui::create<ui::View>();
        // Made anew for each case and after the successful call, so it holds the orphan's messages
        // alone.
        testing::LogCapture log;
        EXPECT_TRUE(c.factory(*orphan).empty());
        // Exactly one: the short forms delegate to the long ones, and the warning must not be
        // logged at both levels. Being fatal, the check also guards the index below.
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_NE(log.messages()[0].find(" `superview` is nil."), std::string::npos);
    }
}

// Checks the complete text, where the table test looks for its ending alone.
TEST_F(ConstraintFactoriesTest, TheWarningCarriesTheOperationsFullName) {
    auto orphan = ui::create<ui::View>();
    testing::LogCapture log;
    // The short forms are called, yet the expected messages name the long forms they pass through.
    UIViewConstraintsFillSuperview::constraintsFillSuperview(*orphan);
    UIViewConstraintsCenterInSuperview::constraintsCenterInSuperviewMargins(*orphan);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "-[UIView(constraintsFillSuperview) constraintsFillSuperviewWithPadding:] "
                  "`superview` is nil.",
                  "-[UIView(ConstraintsCenterInSuperview) "
                  "constraintsCenterInSuperviewMarginsWithConstraintMultipliers:] `superview` is "
                  "nil."}));
}

// Checks by layout that the padding's signs are right, which the text descriptions cannot show.
TEST_F(ConstraintFactoriesTest, ActivatedFillConstraintsInsetTheViewOnAllFourSides) {
    ui::LayoutConstraint::activateConstraints(
        UIViewConstraintsFillSuperview::constraintsFillSuperviewWithPadding(*view,
                                                                            {10, 20, 30, 40}));
    // Activation does not move the view by itself; the frame is read after this layout pass.
    superview->layoutIfNeeded();
    // Left 20 and top 10 give the origin; 200 - 20 - 40 = 140 and 100 - 10 - 30 = 60 give the
    // size.
    EXPECT_EQ(view->frame(), fnd::Rect(20, 10, 140, 60));
}

TEST_F(ConstraintFactoriesTest, CentringGivesWayToTheEdges) {
    // The centring constraints fix no size, so width and height are set here and stay active
    // through all cases.
    view->widthAnchor().constraintEqualToConstant(50)->setActive(true);
    view->heightAnchor().constraintEqualToConstant(20)->setActive(true);
    struct Case {
        ui::Offset multipliers;
        fnd::Rect expected;
    };
    // The superview's centre is (100, 50). Multipliers of 1 give x = 100 - 25 = 75 and y = 50 - 10
    // = 40; a horizontal 0.5 moves the centre to 50 and x to 25. In the last case the vertical
    // centre would be 95 and the bottom 105, past the edge at 100, so y stops at 80.
    const Case cases[] = {
        {{1, 1}, fnd::Rect(75, 40, 50, 20)},
        {{0.5, 1}, fnd::Rect(25, 40, 50, 20)},
        // A centre 10 points from the left would put the view across the
        // edge: the required edge wins.
        {{0.1, 1.9}, fnd::Rect(0, 80, 50, 20)},
    };
    for (const auto& c : cases) {
        // The expected frame names the case in a failure.
        SCOPED_TRACE(cg::stringFromRect(c.expected));
        auto constraints = UIViewConstraintsCenterInSuperview::
            constraintsCenterInSuperviewWithConstraintMultipliers(*view, c.multipliers);
        ui::LayoutConstraint::activateConstraints(constraints);
        superview->layoutIfNeeded();
        EXPECT_EQ(view->frame(), c.expected);
        // Removes this case's constraints before the next one adds its own, so two centrings never
        // compete.
        ui::LayoutConstraint::deactivateConstraints(constraints);
    }
}

// Adds nothing to the fixture; it groups the lookup tests under a name of their own.
class ConstraintLookupTest : public ConstraintFactoriesTest {};

TEST_F(ConstraintLookupTest, FindsTheViewsOwnConstraintBeforeTheSuperviews) {
    // Gives the lookup realistic constraints: top and leading start from the view, bottom and
    // trailing from the superview.
    auto fill = UIViewConstraintsFillSuperview::constraintsFillSuperview(*view);
    // Activation hands constraints between a view and its superview to the superview, which is
    // where the lookup's second pass searches.
    ui::LayoutConstraint::activateConstraints(fill);
    // A width constraint that ties view and superview, so it would be a valid answer if the view
    // had none of its own.
    auto superWidth = ui::LayoutConstraint::constraintWithItem(view, ui::LayoutAttribute::Width,
                                                               ui::LayoutRelation::Equal, superview,
                                                               ui::LayoutAttribute::Width, 0.5, 0);
    superview->addConstraint(superWidth);
    // A constant width has no second item. It matches all the same, because own constraints are
    // judged by their first attribute.
    auto ownWidth = view->widthAnchor().constraintEqualToConstant(40);
    view->addConstraint(ownWidth);

    // Both widths qualify at this point; the view's own must win.
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::Width), ownWidth);
    // Top: view first, superview second; bottom: superview first.
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::Top), fill[0]);
    // Index 2 is the bottom constraint in the factory's fixed order.
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::Bottom), fill[2]);
    // None of the constraints added starts with a horizontal centre, so both passes end empty.
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::CenterX), nullptr);

    // With the own width gone, the same query must fall through to the superview's.
    view->removeConstraint(ownWidth);
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::Width), superWidth);
}

// Contrasts the narrow single lookup with the wider list, using the same constraints for both.
TEST_F(ConstraintLookupTest, SuperviewConstraintsCountOnlyWhenTheyTieTheViewToTheSuperview) {
    auto sibling = ui::create<ui::View>();
    superview->addSubview(sibling);
    // Both about the top, held by the superview, but neither ties the view
    // to the superview itself.
    auto toSibling = view->topAnchor().constraintEqualToAnchor(sibling->bottomAnchor());
    auto toMargins =
        view->topAnchor().constraintEqualToAnchor(superview->layoutMarginsGuide()->topAnchor());
    // Added directly to the superview, so that it is certain who holds them.
    superview->addConstraints({toSibling, toMargins});
    // The first attribute and the first item fit in both, so the second item alone rules them out.
    EXPECT_EQ(UIViewConstraints::constraintForView(*view, ui::LayoutAttribute::Top), nullptr);

    // Still listed among all of the view's constraints, after its own.
    auto own = view->heightAnchor().constraintEqualToConstant(10);
    view->addConstraint(own);
    // Held by the superview but about the sibling alone, so it must be missing from the list
    // below.
    auto unrelated = sibling->heightAnchor().constraintEqualToConstant(5);
    superview->addConstraint(unrelated);
    // The order counts: the view's own first, then the superview's in the order they were added.
    EXPECT_EQ(UIViewConstraints::allConstrantsForView(*view),
              (std::vector<ui::LayoutConstraintPtr>{own, toSibling, toMargins}));

    // The height goes, while constraints held by the superview stay even where they involve the
    // view.
    UIViewConstraints::removeAllConstraints(*view);
    EXPECT_TRUE(view->constraints().empty());
    // The three left are those to the sibling and the margins, and the sibling's own height.
    EXPECT_EQ(superview->constraints().size(), 3u);
}

}  // namespace
}  // namespace orv
