#include "platform/graphics/Path.h"

#include <cmath>

#include <gtest/gtest.h>

namespace cg {
namespace {

using fnd::Point;
using fnd::Rect;

void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST(PathTest, FillRulesDecideTheInsideOfNestedShapes) {
    // Two squares drawn the same way round: the inner one has winding 2.
    Path same = Path::rect(Rect(0, 0, 100, 100));
    same.addRect(Rect(25, 25, 50, 50));
    EXPECT_TRUE(same.contains({50, 50}, FillRule::Winding));
    EXPECT_FALSE(same.contains({50, 50}, FillRule::EvenOdd));
    EXPECT_TRUE(same.contains({10, 10}, FillRule::EvenOdd));
    EXPECT_FALSE(same.contains({150, 50}, FillRule::Winding));

    // The path's own rule applies when none is given.
    same.setUsesEvenOddFillRule(true);
    EXPECT_FALSE(same.contains({50, 50}));

    // The inner one drawn the other way round cancels: a hole either way.
    Path opposite = Path::rect(Rect(0, 0, 100, 100));
    opposite.moveTo({25, 25});
    opposite.lineTo({25, 75});
    opposite.lineTo({75, 75});
    opposite.lineTo({75, 25});
    opposite.close();
    EXPECT_FALSE(opposite.contains({50, 50}, FillRule::Winding));

    // An open sub-path counts as closed.
    Path triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({10, 0});
    triangle.lineTo({0, 10});
    EXPECT_TRUE(triangle.contains({2, 2}));
    EXPECT_FALSE(triangle.contains({8, 8}));
}

TEST(PathTest, RoundedCornersAndOvalsCutTheCorners) {
    Path rounded = Path::roundedRect(Rect(0, 0, 100, 50), 10);
    EXPECT_FALSE(rounded.contains({1, 1}));
    EXPECT_TRUE(rounded.contains({5, 5}));  // inside the corner's quarter circle
    EXPECT_TRUE(rounded.contains({50, 1}));
    expectRectNear(rounded.bounds(), Rect(0, 0, 100, 50));

    // Only the top-left corner rounded.
    Path one = Path::roundedRect(Rect(0, 0, 100, 50), kRectCornerTopLeft, {20, 20});
    EXPECT_FALSE(one.contains({1, 1}));
    EXPECT_TRUE(one.contains({99, 1}));
    EXPECT_TRUE(one.contains({1, 49}));

    // Radii larger than half a side are limited to it: a stadium.
    Path stadium = Path::roundedRect(Rect(0, 0, 100, 20), 50);
    EXPECT_FALSE(stadium.contains({1, 1}));
    EXPECT_TRUE(stadium.contains({10, 10}));
    expectRectNear(stadium.bounds(), Rect(0, 0, 100, 20));

    Path oval = Path::oval(Rect(10, 10, 40, 20));
    EXPECT_TRUE(oval.contains({30, 20}));
    EXPECT_FALSE(oval.contains({12, 12}));
    expectRectNear(oval.bounds(), Rect(10, 10, 40, 20));
}

TEST(PathTest, ArcsFollowTheScreensClockwise) {
    // Clockwise on screen from 0 (right) to π (left) passes through the
    // bottom (y down), so the bounds reach below the centre.
    Path lower = Path::arc({50, 50}, 10, 0, M_PI, true);
    expectRectNear(lower.bounds(), Rect(40, 50, 20, 10), 1e-6);
    Path upper = Path::arc({50, 50}, 10, 0, M_PI, false);
    expectRectNear(upper.bounds(), Rect(40, 40, 20, 10), 1e-6);
    // A whole turn or more draws one full circle.
    Path full = Path::arc({0, 0}, 5, 0, 7 * M_PI, true);
    expectRectNear(full.bounds(), Rect(-5, -5, 10, 10), 1e-6);
    // Points on the arc stay on the circle.
    Path quarter = Path::arc({0, 0}, 100, 0, M_PI / 2, true);
    ASSERT_TRUE(quarter.currentPoint());
    EXPECT_NEAR(quarter.currentPoint()->x, 0, 1e-9);
    EXPECT_NEAR(quarter.currentPoint()->y, 100, 1e-9);

    // An arc added to a path with a current point is joined by a line.
    Path joined;
    joined.moveTo({0, 0});
    joined.addArc({50, 0}, 10, M_PI, 0, true);
    EXPECT_EQ(joined.elements()[1].type, Path::Element::Type::LineTo);
    EXPECT_EQ(joined.elements()[1].points[0].x, 40);
}

TEST(PathTest, ArcToPointRoundsTheCornerBetweenTwoLines) {
    // Along the top edge to the right, then down: a corner of radius 10.
    Path p;
    p.moveTo({0, 0});
    p.addArcToPoint({100, 0}, {100, 100}, 10);
    ASSERT_TRUE(p.currentPoint());
    EXPECT_NEAR(p.currentPoint()->x, 100, 1e-9);
    EXPECT_NEAR(p.currentPoint()->y, 10, 1e-9);
    EXPECT_EQ(p.elements()[1].type, Path::Element::Type::LineTo);
    EXPECT_NEAR(p.elements()[1].points[0].x, 90, 1e-9);
    // The arc bulges towards the corner but stays inside it.
    expectRectNear(p.bounds(), Rect(0, 0, 100, 10), 1e-6);
    p.lineTo({100, 100});
    p.lineTo({0, 100});
    p.close();
    EXPECT_FALSE(p.contains({99.5, 0.5}));
    EXPECT_TRUE(p.contains({95, 5}));

    // Lines in a row leave nothing to round: a line to the corner point.
    Path straight;
    straight.moveTo({0, 0});
    straight.addArcToPoint({10, 0}, {20, 0}, 5);
    EXPECT_EQ(straight.currentPoint()->x, 10);
}

TEST(PathTest, TransformsBoundsAndAttributes) {
    Path p = Path::rect(Rect(0, 0, 10, 10));
    p.applyTransform(AffineTransform::makeTranslation(5, 5).scaledBy(2, 2));
    expectRectNear(p.bounds(), Rect(5, 5, 20, 20));
    EXPECT_TRUE(p.contains({20, 20}));

    EXPECT_EQ(Path().bounds(), Rect());
    EXPECT_TRUE(Path().isEmpty());
    EXPECT_FALSE(Path().contains({0, 0}));

    Path dashed = Path::rect(Rect(0, 0, 1, 1));
    EXPECT_EQ(dashed.lineWidth(), 1);
    dashed.setLineDash({6, 3}, 0);
    dashed.setLineWidth(2);
    EXPECT_EQ(dashed.lineDashPattern(), (std::vector<double>{6, 3}));
    Path copy = dashed;
    EXPECT_EQ(copy, dashed);
    copy.lineTo({5, 5});
    EXPECT_NE(copy, dashed);

    // A quadratic curve keeps its shape as a cubic: its top is half way to
    // the control point.
    Path q;
    q.moveTo({0, 0});
    q.quadCurveTo({10, 0}, {5, 10});
    expectRectNear(q.bounds(), Rect(0, 0, 10, 5), 1e-9);
}

}  // namespace
}  // namespace cg
