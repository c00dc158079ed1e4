/*
 * Checks the requirement set as plain bit arithmetic on its raw value. Tables of numbers drive the
 * set algebra and the three calls that change a set and give an answer; the remaining tests cover
 * the named members, equality and hashing. Bits outside the named members appear in the tables
 * too, since they must survive like the others.
 */
#include "app/domain/banking/core/OnlineBankingRequirements.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace orv {
namespace {

using Req = OnlineBankingRequirements;

TEST(OnlineBankingRequirements, MembersHaveTheirRawValues) {
    EXPECT_EQ(Req::orvaneAccount().rawValue(), 1u);
    EXPECT_EQ(Req::trustedProvider().rawValue(), 4u);
    EXPECT_EQ(Req::bankAuth().rawValue(), 8u);
    // The list constructor joins its members: 1 | 8 is 9.
    EXPECT_EQ((Req{Req::orvaneAccount(), Req::bankAuth()}).rawValue(), 9u);
    EXPECT_TRUE(Req().isEmpty());
    // Bits without a meaning are kept as given.
    EXPECT_EQ(Req(0x32).rawValue(), 0x32u);
    // A set holding only unnamed bits still counts as not empty.
    EXPECT_FALSE(Req(0x32).isEmpty());
}

TEST(OnlineBankingRequirements, SetAlgebraOnRawValues) {
    struct Row {
        uint64_t a, b;
        uint64_t unionValue, intersection, symmetric, subtracting;
        bool contains, subset, superset, disjoint;
    };
    // The row 5 with 12 is 0101 against 1100: the union is 1101 (13), the common bit 0100 (4), the
    // differing bits 1001 (9), and 0001 (1) is left after subtracting. Neither contains the other,
    // yet they are not disjoint. In the first row the empty set contains itself and is also
    // disjoint from itself.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, true, true, true, true},
        {0, 13, 13, 0, 13, 0, false, true, false, true},
        {13, 0, 13, 0, 13, 13, true, false, true, true},
        {5, 5, 5, 5, 0, 0, true, true, true, false},
        {5, 12, 13, 4, 9, 1, false, false, false, false},
        {13, 4, 13, 4, 9, 9, true, false, true, false},
        {0x30, 13, 0x3d, 0, 0x3d, 0x30, false, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.a << " with " << row.b);
        const Req a(row.a), b(row.b);
        EXPECT_EQ(a.unionWith(b).rawValue(), row.unionValue);
        EXPECT_EQ(a.intersection(b).rawValue(), row.intersection);
        EXPECT_EQ(a.symmetricDifference(b).rawValue(), row.symmetric);
        EXPECT_EQ(a.subtracting(b).rawValue(), row.subtracting);
        EXPECT_EQ(a.contains(b), row.contains);
        EXPECT_EQ(a.isSubset(b), row.subset);
        EXPECT_EQ(a.isSuperset(b), row.superset);
        EXPECT_EQ(a.isDisjoint(b), row.disjoint);

        // Each changing form starts again from a copy of a and must agree with the form that
        // returns a new set.
        Req inPlace = a;
        inPlace.formUnion(b);
        EXPECT_EQ(inPlace, a.unionWith(b));
        inPlace = a;
        inPlace.formIntersection(b);
        EXPECT_EQ(inPlace, a.intersection(b));
        inPlace = a;
        inPlace.formSymmetricDifference(b);
        EXPECT_EQ(inPlace, a.symmetricDifference(b));
        inPlace = a;
        inPlace.subtract(b);
        EXPECT_EQ(inPlace, a.subtracting(b));
    }
}

TEST(OnlineBankingRequirements, InsertRemoveAndUpdateAnswer) {
    struct Row {
        uint64_t start, member;
        bool inserted;
        uint64_t afterInsert;
        std::optional<uint64_t> removed;
        uint64_t afterRemove;
        std::optional<uint64_t> updated;
        uint64_t afterUpdate;
    };
    // The row 1 with 9 shows a partly present member. Insert reports true because bit 8 was
    // missing and leaves 9; remove answers 1, the bit found, and leaves 0; update also answers 1
    // but leaves 9.
    const Row rows[] = {
        // absent member
        {0, 1, true, 1, std::nullopt, 0, std::nullopt, 1},
        // present member
        {5, 4, false, 5, 4, 1, 4, 5},
        // a member made of two bits, one of them present
        {1, 9, true, 9, 1, 0, 1, 9},
        // meaningless bits stay untouched
        {0x30, 8, true, 0x38, std::nullopt, 0x30, std::nullopt, 0x38},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.start << " and " << row.member);
        Req value(row.start);
        const auto [inserted, member] = value.insert(Req(row.member));
        EXPECT_EQ(inserted, row.inserted);
        // Insert hands back the member as it was passed, also when some of its bits were set
        // already.
        EXPECT_EQ(member.rawValue(), row.member);
        EXPECT_EQ(value.rawValue(), row.afterInsert);

        // The value is reset so that remove does not see the effect of insert.
        value = Req(row.start);
        const auto removed = value.remove(Req(row.member));
        // Both sides must agree on having an answer before either is dereferenced.
        ASSERT_EQ(removed.has_value(), row.removed.has_value());
        if (removed) {
            EXPECT_EQ(removed->rawValue(), *row.removed);
        }
        EXPECT_EQ(value.rawValue(), row.afterRemove);

        value = Req(row.start);
        const auto updated = value.update(Req(row.member));
        ASSERT_EQ(updated.has_value(), row.updated.has_value());
        if (updated) {
            EXPECT_EQ(updated->rawValue(), *row.updated);
        }
        EXPECT_EQ(value.rawValue(), row.afterUpdate);
    }
}

TEST(OnlineBankingRequirements, EqualityAndHashFollowTheRawValue) {
    // 1 | 4 is 5, so both elements are equal and the set keeps one. The unordered set finds its
    // hash through the std::hash specialisation.
    std::unordered_set<Req> set{Req(5), Req{Req::orvaneAccount(), Req::trustedProvider()}};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_NE(Req(5), Req(4));
    EXPECT_EQ(Req(13).symmetricDifference(Req(13)), Req());
}

}  // namespace
}  // namespace orv
