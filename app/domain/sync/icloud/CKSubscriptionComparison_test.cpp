/*
 * Pins down which differences between two subscriptions count and which are ignored. Small helpers
 * build query subscriptions from lists of text conditions, and a minimal second kind of
 * subscription stands for everything that is not a query. The comparison is tested as a whole
 * first, and the normalised text is then checked literally, so a failure can be traced to one of
 * the two steps.
 */
#include "app/domain/sync/icloud/CKSubscriptionComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Subscription.h"

namespace orv {
namespace {

using Operator = ck::Predicate::Operator;
constexpr int64_t kAllChanges = ck::QuerySubscription::kFiresOnRecordCreation |
                                ck::QuerySubscription::kFiresOnRecordUpdate |
                                ck::QuerySubscription::kFiresOnRecordDeletion;

// Starts from the default predicate, which is the always-true one, and joins each condition to it
// in list order. The always-true start leaves no trace in the normalised text once a condition is
// added.
ck::Predicate textEquals(const std::vector<std::pair<std::string, std::string>>& conditions) {
    ck::Predicate predicate;
    for (const auto& [key, value] : conditions) {
        predicate = predicate.andPredicate(
            ck::Predicate::comparison(key, Operator::Equal, ck::RecordValue(value)));
    }
    return predicate;
}

// The helper takes the options before the id, while the QuerySubscription constructor takes the id
// before the options.
ck::QuerySubscription subscription(const std::string& type, const ck::Predicate& predicate,
                                   int64_t options = kAllChanges, const std::string& id = "") {
    return ck::QuerySubscription(type, predicate, id, options);
}

// A subscription kind that is not a query subscription.
class ZoneWideSubscription : public ck::Subscription {
public:
    // Just enough of a subscription to make the cast to QuerySubscription fail.
    ZoneWideSubscription() : ck::Subscription("zone-wide") {}
    SubscriptionType subscriptionType() const override { return SubscriptionType::RecordZone; }
};

TEST(CKSubscriptionComparisonTest, QuerySubscriptionsCompareByTypeOptionsAndNormalisedPredicate) {
    struct Case {
        const char* name;
        ck::QuerySubscription first;
        ck::QuerySubscription second;
        bool equal;
    };
    const auto inviteCode = textEquals({{"code", "K7QX"}, {"userId", "u-1"}});
    // The two "and" rows record a known looseness of the comparison. "brandName" is cut into br
    // and name=="x", which join to the same text as "brName". The values "and" and "andand" both
    // leave the pieces word==" and a lone quote, as the extra cut adds only an empty piece.
    const Case cases[] = {
        {"the same conditions in another order",
         subscription("UserInfo", textEquals({{"code", "K7QX"}, {"userId", "u-1"}})),
         subscription("UserInfo", textEquals({{"userId", "u-1"}, {"code", "K7QX"}})), true},
        {"names and values differing in letter case",
         subscription("UserInfo", textEquals({{"userID", "U-1"}})),
         subscription("UserInfo", textEquals({{"userid", "u-1"}})), true},
        {"another value", subscription("UserInfo", textEquals({{"userId", "u-1"}})),
         subscription("UserInfo", textEquals({{"userId", "u-2"}})), false},
        {"an \"and\" inside a name is cut out like a join",
         subscription("UserInfo", textEquals({{"brandName", "x"}})),
         subscription("UserInfo", textEquals({{"brName", "x"}})), true},
        {"an \"and\" inside a value is cut out like a join",
         subscription("UserInfo", textEquals({{"word", "and"}})),
         subscription("UserInfo", textEquals({{"word", "andand"}})), true},
        {"other options", subscription("UserInfo", inviteCode),
         subscription("UserInfo", inviteCode, ck::QuerySubscription::kFiresOnRecordCreation),
         false},
        {"another record type", subscription("UserInfo", inviteCode),
         subscription("PublicInviteResponse", inviteCode), false},
        {"another id", subscription("UserInfo", inviteCode, kAllChanges, "first"),
         subscription("UserInfo", inviteCode, kAllChanges, "second"), true},
        {"always true against a condition", subscription("UserInfo", ck::Predicate()),
         subscription("UserInfo", textEquals({{"userId", "u-1"}})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEqualToSubscription(c.first, c.second), c.equal);
        // The same pair is compared the other way round, since the result must not depend on which
        // subscription comes first.
        EXPECT_EQ(isEqualToSubscription(c.second, c.first), c.equal);
    }
}

TEST(CKSubscriptionComparisonTest, ZoneAndNotificationSettingsDoNotCount) {
    auto first = subscription("UserInfo", textEquals({{"userId", "u-1"}}));
    auto second = subscription("UserInfo", textEquals({{"userId", "u-1"}}));
    // Only the second subscription gets a zone and notification settings, so the two differ in
    // both and must still be equal.
    second.setZoneID(ck::RecordZoneID("Family"));
    ck::NotificationInfo info;
    info.setShouldSendContentAvailable(true);
    second.setNotificationInfo(info);
    EXPECT_TRUE(isEqualToSubscription(first, second));
}

TEST(CKSubscriptionComparisonTest, OnlyQuerySubscriptionsAreEverEqual) {
    ZoneWideSubscription zoneWide;
    const auto query = subscription("UserInfo", ck::Predicate());
    // Even the very same object is unequal to itself when it is not a query subscription.
    EXPECT_FALSE(isEqualToSubscription(zoneWide, zoneWide));
    EXPECT_FALSE(isEqualToSubscription(zoneWide, query));
    EXPECT_FALSE(isEqualToSubscription(query, zoneWide));
}

// The normalised text: lower case, no brackets, spaces or backslashes, the pieces between
// "and"s sorted and joined.
TEST(CKSubscriptionComparisonTest, NormalisedTextOfAPredicate) {
    struct Case {
        const char* name;
        ck::Predicate predicate;
        std::string normalised;
    };
    // In the first row "Zeta" would sort before "alpha" by code unit if the case were kept, so the
    // expected order shows that lower-casing comes before sorting. The quotes survive normalising,
    // including those inside a value, and in the date row the comma stays while brackets and the
    // space go.
    const Case cases[] = {
        {"two conditions", textEquals({{"Zeta", "B"}, {"alpha", "a"}}), R"(alpha=="a"zeta=="b")"},
        {"a quote inside a value", textEquals({{"note", R"(say "hi")"}}), R"(note=="say"hi"")"},
        {"a date comparison",
         ck::Predicate::comparison("modificationDate", Operator::GreaterThanOrEqual,
                                   ck::RecordValue(fnd::Date(1700000000.0))),
         R"(modificationdate>=cast1700000000.000000,"nsdate")"},
        {"always true", ck::Predicate(), "truepredicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedPredicateFormat(subscription("UserInfo", c.predicate)), c.normalised);
    }
}

}  // namespace
}  // namespace orv
