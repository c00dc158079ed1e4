#include "platform/ui/ConstraintResolver.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using Relation = ConstraintResolver::Relation;

TEST(ConstraintResolverTest, RequiredEqualitiesSettleChainsAndPairs) {
    ConstraintResolver resolver;
    const size_t x = resolver.addVariable(0);
    const size_t w = resolver.addVariable(0);
    const size_t y = resolver.addVariable(0);
    // x = 10; x + w = 90 (two unknowns until x is known); y = w / 2.
    resolver.addRelation({{x, 1}, {w, 1}}, -90, Relation::Equal, 1000);
    resolver.addRelation({{x, 1}}, -10, Relation::Equal, 1000);
    resolver.addRelation({{y, 1}, {w, -0.5}}, 0, Relation::Equal, 1000);
    resolver.solve();
    EXPECT_DOUBLE_EQ(resolver.value(x), 10);
    EXPECT_DOUBLE_EQ(resolver.value(w), 80);
    EXPECT_DOUBLE_EQ(resolver.value(y), 40);

    // Two equations over the same two unknowns: centre 50, right edge 80.
    ConstraintResolver pair;
    const size_t a = pair.addVariable(0);
    const size_t b = pair.addVariable(0);
    pair.addRelation({{a, 1}, {b, 0.5}}, -50, Relation::Equal, 1000);
    pair.addRelation({{a, 1}, {b, 1}}, -80, Relation::Equal, 1000);
    pair.solve();
    EXPECT_DOUBLE_EQ(pair.value(a), 20);
    EXPECT_DOUBLE_EQ(pair.value(b), 60);
}

TEST(ConstraintResolverTest, StrongerRelationsWinAndWeakerOnesFillGaps) {
    ConstraintResolver resolver;
    const size_t w = resolver.addVariable(7);
    const size_t free = resolver.addVariable(7);
    resolver.addRelation({{w, 1}}, -30, Relation::Equal, 250);
    resolver.addRelation({{w, 1}}, -50, Relation::Equal, 750);
    resolver.solve();
    EXPECT_DOUBLE_EQ(resolver.value(w), 50);
    // Nothing says anything about it: it keeps its fallback.
    EXPECT_DOUBLE_EQ(resolver.value(free), 7);
}

TEST(ConstraintResolverTest, BrokenInequalitiesClampInPriorityOrder) {
    // A 100-wide item centred at 10 (weakly) inside [0, 300]: the required
    // left edge pushes it right, keeping its width.
    ConstraintResolver resolver;
    const size_t x = resolver.addVariable(0);
    const size_t w = resolver.addVariable(0);
    resolver.addRelation({{x, 1}}, 0, Relation::GreaterThanOrEqual, 1000);
    resolver.addRelation({{x, 1}, {w, 1}}, -300, Relation::LessThanOrEqual, 1000);
    resolver.addRelation({{x, 1}, {w, 0.5}}, -10, Relation::Equal, 250);
    resolver.addRelation({{w, 1}}, -100, Relation::Equal, 750);
    resolver.solve();
    EXPECT_DOUBLE_EQ(resolver.value(x), 0);
    EXPECT_DOUBLE_EQ(resolver.value(w), 100);

    // The same item 400 wide: both edges hold it and it shrinks to fit.
    ConstraintResolver wide;
    const size_t x2 = wide.addVariable(0);
    const size_t w2 = wide.addVariable(0);
    wide.addRelation({{x2, 1}}, 0, Relation::GreaterThanOrEqual, 1000);
    wide.addRelation({{x2, 1}, {w2, 1}}, -300, Relation::LessThanOrEqual, 1000);
    wide.addRelation({{x2, 1}, {w2, 0.5}}, -150, Relation::Equal, 250);
    wide.addRelation({{w2, 1}}, -400, Relation::Equal, 750);
    wide.solve();
    EXPECT_DOUBLE_EQ(wide.value(x2), 0);
    EXPECT_DOUBLE_EQ(wide.value(w2), 300);
}

TEST(ConstraintResolverTest, ConflictingRequiredEqualityIsSkipped) {
    ConstraintResolver resolver;
    const size_t x = resolver.addVariable(0);
    resolver.addRelation({{x, 1}}, -10, Relation::Equal, 1000);
    resolver.addRelation({{x, 1}}, -20, Relation::Equal, 1000);
    resolver.solve();
    EXPECT_DOUBLE_EQ(resolver.value(x), 10);
}

TEST(ConstraintResolverTest, RowsOfThreeUnknownsSettleOnceTheOthersAreKnown) {
    // x + w + gap = 100 waits, admitted first, for rows that follow it
    // (x = 10, then a pair over w and gap) and, where nothing follows, for
    // the fallbacks given one at a time.
    ConstraintResolver later;
    const size_t x = later.addVariable(0);
    const size_t w = later.addVariable(0);
    const size_t gap = later.addVariable(0);
    later.addRelation({{x, 1}, {w, 1}, {gap, 1}}, -100, Relation::Equal, 1000);
    later.addRelation({{w, 1}, {gap, -3}, {x, 0}}, 0, Relation::Equal, 1000);
    later.addRelation({{x, 1}}, -10, Relation::Equal, 1000);
    later.solve();
    EXPECT_DOUBLE_EQ(later.value(x), 10);
    EXPECT_DOUBLE_EQ(later.value(w), 67.5);
    EXPECT_DOUBLE_EQ(later.value(gap), 22.5);

    // A pair settles as soon as its second row comes, before a later row
    // that would contradict it.
    ConstraintResolver pair;
    const size_t left = pair.addVariable(0);
    const size_t width = pair.addVariable(0);
    pair.addRelation({{left, 1}, {width, 1}}, -80, Relation::Equal, 1000);
    pair.addRelation({{left, 1}, {width, 0.5}}, -50, Relation::Equal, 1000);
    pair.addRelation({{left, 1}}, 0, Relation::Equal, 1000);
    pair.solve();
    EXPECT_DOUBLE_EQ(pair.value(left), 20);
    EXPECT_DOUBLE_EQ(pair.value(width), 60);

    ConstraintResolver fallbacks;
    const size_t a = fallbacks.addVariable(1);
    const size_t b = fallbacks.addVariable(2);
    const size_t c = fallbacks.addVariable(3);
    const size_t d = fallbacks.addVariable(4);
    fallbacks.addRelation({{b, 1}, {c, 1}, {d, 1}}, -30, Relation::Equal, 1000);
    fallbacks.solve();
    // a, named by nothing, and b keep theirs; then d follows from b and c's.
    EXPECT_DOUBLE_EQ(fallbacks.value(a), 1);
    EXPECT_DOUBLE_EQ(fallbacks.value(b), 2);
    EXPECT_DOUBLE_EQ(fallbacks.value(c), 3);
    EXPECT_DOUBLE_EQ(fallbacks.value(d), 25);
}

}  // namespace
}  // namespace ui
