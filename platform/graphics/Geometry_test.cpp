/*
 * Checks the geometry operations, the edge insets and the affine transforms against small cases
 * worked out by hand. Results made of whole numbers or simple fractions are compared exactly,
 * while those that pass through a rotation or an inverse are mostly given a tolerance of 1e-12.
 * The text tests run both ways, so a change to the writer or the reader shows up as a failed
 * match.
 */
#include "platform/graphics/Geometry.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/EdgeInsets.h"

namespace cg {
namespace {

TEST(GeometryTest, TextFormsWriteShortestNumbersAndReadBack) {
    EXPECT_EQ(stringFromSize({375, 812}), "{375, 812}");
    EXPECT_EQ(stringFromPoint({-0.5, 0}), "{-0.5, 0}");
    EXPECT_EQ(stringFromRect(Rect(1, 2.25, 30, 40)), "{{1, 2.25}, {30, 40}}");
    // Negative zero equals zero, so the formatter's first test catches it and drops the sign.
    EXPECT_EQ(stringFromPoint({-0.0, 1e-3}), "{0, 0.001}");
    EXPECT_EQ(rectFromString("{{1, 2.25}, {30, 40}}"), Rect(1, 2.25, 30, 40));
    EXPECT_EQ(rectFromString(" { {1,2},{3,4} } "), Rect(1, 2, 3, 4));
    EXPECT_EQ(sizeFromString("{375, 812}"), (Size{375, 812}));
    EXPECT_EQ(pointFromString("{-3, 4.5}"), (Point{-3, 4.5}));
    // Malformed text reads as zero, as the platform's readers do.
    EXPECT_EQ(rectFromString("{1, 2}"), Rect());
    // No character here can begin a number, so the scanner finds none.
    EXPECT_EQ(sizeFromString("nonsense"), (Size{}));
    // The shortest form still reads back to the same double.
    double third = 1.0 / 3;
    EXPECT_EQ(pointFromString(stringFromPoint({third, 0})).x, third);
}

TEST(GeometryTest, RectangleOperations) {
    Rect a(0, 0, 10, 10);
    Rect b(5, 5, 10, 10);
    EXPECT_EQ(intersection(a, b), Rect(5, 5, 5, 5));
    EXPECT_EQ(unionOf(a, b), Rect(0, 0, 15, 15));
    // Touching edges meet in an empty rectangle; apart ones not at all.
    EXPECT_EQ(intersection(a, Rect(10, 0, 5, 5)), Rect(10, 0, 0, 5));
    EXPECT_FALSE(intersects(a, Rect(10, 0, 5, 5)));
    EXPECT_FALSE(intersection(a, Rect(11, 0, 5, 5)).has_value());
    // The far edges are 1.5 and 1.25, and both round up to 2.
    EXPECT_EQ(integral(Rect(0.5, 0.25, 1, 1)), Rect(0, 0, 2, 2));
    EXPECT_EQ(standardized(Rect(10, 10, -4, -6)), Rect(6, 4, 4, 6));
    EXPECT_EQ(insetBy(a, 2, 3), Rect(2, 3, 6, 4));
    // The width would be 10 - 12 = -2, so the result collapses to nothing.
    EXPECT_TRUE(isEmpty(insetBy(a, 6, 0)));
    EXPECT_TRUE(contains(a, Point{0, 0}));
    EXPECT_FALSE(contains(a, Point{10, 5}));  // the far edges are outside
    EXPECT_TRUE(contains(a, Rect(2, 2, 8, 8)));
    EXPECT_EQ(center(Rect(10, 20, 30, 40)), (Point{25, 40}));
}

TEST(GeometryTest, EdgeInsetsInsetAndTextForm) {
    EdgeInsets insets{1, 2, 3, 4};
    // The origin moves by left 2 and top 1; the width is 20 - 2 - 4 = 14 and the height 20 - 1 - 3
    // = 16.
    EXPECT_EQ(insets.inset(Rect(0, 0, 20, 20)), Rect(2, 1, 14, 16));
    EXPECT_EQ(insets.toString(), "{1, 2, 3, 4}");
    EXPECT_EQ(EdgeInsets::fromString("{1, 2, 3, 4}"), insets);
    EXPECT_TRUE(EdgeInsets::zero().isZero());
}

TEST(AffineTransformTest, StepsComposeInThePlatformsOrder) {
    // Translating then scaling the transform: the scale acts on points first.
    AffineTransform t = AffineTransform::makeTranslation(10, 20).scaledBy(2, 3);
    // Scaling gives (2, 3), and the translation then adds (10, 20).
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 23}));
    // Concatenation applies the receiver first.
    AffineTransform c =
        AffineTransform::makeScale(2, 3).concatenating(AffineTransform::makeTranslation(10, 20));
    EXPECT_EQ(c.apply(Point{1, 1}), (Point{12, 23}));
    EXPECT_EQ(t, c);

    AffineTransform r = AffineTransform::makeRotation(M_PI / 2);
    Point p = r.apply(Point{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);  // y down: a positive angle turns clockwise on screen

    AffineTransform back = t.inverted();
    Point round = back.apply(t.apply(Point{5, 7}));
    EXPECT_NEAR(round.x, 5, 1e-12);
    EXPECT_NEAR(round.y, 7, 1e-12);
    EXPECT_TRUE(AffineTransform::makeTranslation(3, 4)
                    .scaledBy(2, 4)
                    .inverted()
                    .concatenating(AffineTransform::makeTranslation(3, 4).scaledBy(2, 4))
                    .isIdentity());
    AffineTransform singular = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    // A transform with no inverse comes back unchanged, so callers must ask isInvertible() to tell
    // the cases apart.
    EXPECT_EQ(singular.inverted(), singular);

    // A size has no position, so the translation leaves it alone.
    EXPECT_EQ(AffineTransform::makeTranslation(5, 5).apply(Size{3, 4}), (Size{3, 4}));
    // The quarter turn sends (x, y) to (-y, x), so the box spans x from -20 to 0 and y from 0 to
    // 10.
    Rect turned = r.apply(Rect(0, 0, 10, 20));
    EXPECT_NEAR(turned.origin.x, -20, 1e-12);
    EXPECT_NEAR(turned.size.width, 20, 1e-12);
    EXPECT_NEAR(turned.size.height, 10, 1e-12);
    EXPECT_EQ(t.toString(), "[2, 0, 0, 3, 10, 20]");
}

}  // namespace
}  // namespace cg
