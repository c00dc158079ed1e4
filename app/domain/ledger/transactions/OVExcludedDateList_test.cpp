/*
 * Checks that the lookup accepts both bounds, refuses what lies just past them, finds nothing in
 * an empty list and follows the accuracy given to the constructor.
 */
#include "app/domain/ledger/transactions/OVExcludedDateList.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(OVExcludedDateList, ContainsADateWithinTheAccuracyEitherSide) {
    const fnd::Date stored(1'700'000'000);
    OVExcludedDateList list;
    EXPECT_FALSE(list.containsObject(stored));  // empty
    list.addObject(stored);
    struct Case {
        double offset;
        bool contained;
    };
    // At the default accuracy 21601 seconds still match but 21601.5 do not: fractions count and
    // nothing is rounded.
    for (const Case& c : std::vector<Case>{{0, true},
                                           {21601, true},
                                           {-21601, true},
                                           {21601.5, false},
                                           {21602, false},
                                           {-21602, false}}) {
        EXPECT_EQ(list.containsObject(fnd::Date(stored.timeIntervalSince1970() + c.offset)),
                  c.contained)
            << c.offset;
    }
    // An offset of 90001 seconds is far outside the default, so a match there shows that the given
    // accuracy is used.
    OVExcludedDateList monthly(90001);
    monthly.addObject(stored);
    monthly.addObject(stored);
    EXPECT_EQ(monthly.storage().size(), 2u);  // duplicates are kept
    EXPECT_TRUE(monthly.containsObject(fnd::Date(stored.timeIntervalSince1970() - 90001)));
    EXPECT_FALSE(monthly.containsObject(fnd::Date(stored.timeIntervalSince1970() + 90002)));
}

}  // namespace
}  // namespace orv
