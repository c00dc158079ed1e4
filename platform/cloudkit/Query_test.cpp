/*
 * Tests predicates, subscriptions, field values, change tokens and pushes without a network. The
 * subscription, field value and token tests build an object, turn it into its wire or archive
 * form, read it back and compare, so a writer changed without its reader fails here. The
 * predicate, field and push tests also feed input that has to be refused, which shows as an empty
 * optional or a null pointer.
 */
#include "platform/cloudkit/Query.h"

#include <gtest/gtest.h>

#include "platform/cloudkit/QueryNotification.h"
#include "platform/cloudkit/ServerChangeToken.h"
#include "platform/cloudkit/Wire.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace ck {
namespace {

// Each row gives a format, its arguments and the expected predicateFormat(). %K takes the next
// argument as a key and %@ takes the next as a value, so "%K == %@" needs exactly two arguments,
// the first of them a string.
TEST(PredicateTest, FormatsReadAsComparisonsJoinedByAnd) {
    const Reference me(RecordID("_abc"), Reference::Action::None);
    struct Case {
        const char* format;
        std::vector<RecordValue> arguments;
        std::optional<std::string> text;  // none: refused
    };
    // The accepted rows also pin the text form: strings are quoted with inner quotes escaped,
    // dates become a CAST with six decimals, and references show record name and zone.
    const Case cases[] = {
        {"TRUEPREDICATE", {}, "TRUEPREDICATE"},
        {"%K == %@", {std::string("profileID"), std::string("7._u")}, "profileID == \"7._u\""},
        {"%K == %@ AND %K >= %@",
         {std::string("profileID"), std::string("a\"b"), std::string("modificationDate"),
          fnd::Date(1700000000)},
         "profileID == \"a\\\"b\" AND modificationDate >= CAST(1700000000.000000, \"NSDate\")"},
        {"%K == %@", {std::string("creatorUserRecordID"), me},
         "creatorUserRecordID == <CKReference: _abc:(_defaultZone)>"},
        {"%K == %@", {std::string("action"), int64_t{3}}, "action == 3"},
        // Forms outside the subset, and arguments that do not fit the format.
        {"%K == %@", {std::string("profileID")}, std::nullopt},
        {"%K == %@", {std::string("a"), int64_t{1}, std::string("extra")}, std::nullopt},
        {"%K == %@", {int64_t{1}, int64_t{1}}, std::nullopt},
        {"%K == %@ OR %K == %@",
         {std::string("a"), int64_t{1}, std::string("b"), int64_t{2}}, std::nullopt},
        {"%K LIKE %@", {std::string("a"), std::string("x*")}, std::nullopt},
        {"profileID == %@", {std::string("x")}, std::nullopt},
        {"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto predicate = Predicate::predicateWithFormat(c.format, c.arguments);
        // This has to be an ASSERT: if a format that should be refused were read, c.text would be
        // empty and could not be dereferenced below.
        ASSERT_EQ(predicate.has_value(), c.text.has_value());
        if (predicate) {
            EXPECT_EQ(predicate->predicateFormat(), *c.text);
        }
    }
    // The always-true predicate equals the one read from its format; joining keeps both sides.
    EXPECT_EQ(*Predicate::predicateWithFormat("TRUEPREDICATE", {}), Predicate::predicateWithValue(true));
    // The always-true predicate in the middle adds no term, so three operands give a text of two
    // comparisons.
    const auto joined = Predicate::comparison("a", Predicate::Operator::Equal, int64_t{1})
                            .andPredicate(Predicate())
                            .andPredicate(Predicate::comparison(
                                "b", Predicate::Operator::GreaterThanOrEqual, 2.5));
    EXPECT_EQ(joined.predicateFormat(), "a == 1 AND b >= 2.5");
    EXPECT_NE(joined, Predicate());
}

TEST(PredicateTest, SubscriptionsReadTheirFiltersBack) {
    // Dates travel as whole milliseconds, and .25 seconds is 250 of them, so this one comes back
    // exactly: 1700000000.25 is sent as 1700000000250.
    const auto predicate = *Predicate::predicateWithFormat(
        "%K == %@ AND %K >= %@",
        {std::string("senderID"), std::string("_u"), std::string("modificationDate"),
         fnd::Date(1700000000.25)});
    QuerySubscription subscription("OrvaneSync", predicate, "sub-1",
                                   QuerySubscription::kFiresOnRecordCreation |
                                       QuerySubscription::kFiresOnRecordDeletion);
    const auto read = wire::subscriptionFromJSON(wire::subscriptionToJSON(subscription));
    // The reader returns the base type; the cast gives null both for a failed read and for a
    // subscription of another kind.
    auto query = std::dynamic_pointer_cast<QuerySubscription>(read);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->subscriptionID(), "sub-1");
    EXPECT_EQ(query->recordType(), "OrvaneSync");
    // Creation is 1 and deletion is 4. They travel as the names "create" and "delete" and are
    // joined again to 5.
    EXPECT_EQ(query->querySubscriptionOptions(), 5);
    EXPECT_EQ(query->predicate(), predicate);
    // No info was set, so no "notificationInfo" key is written, and the reader must not make up a
    // default one.
    EXPECT_FALSE(query->notificationInfo());
}

TEST(RecordValueWireTest, EveryValueTypeSurvivesTheServiceForm) {
    // The negative integer is one beyond 2^53 in size, which a double cannot hold, so it would
    // change if integers passed through one. The bytes are given with their length, 4, because the
    // leading zero byte would otherwise end the string.
    const RecordValue values[] = {
        std::string("text ü"),
        int64_t{-9007199254740993},
        2.5,
        fnd::Date(1700000000.123),
        fnd::Data::fromString(std::string("\0\1\2\xff", 4)),
        Reference(RecordID("owner", RecordZoneID("z")), Reference::Action::DeleteSelf),
        std::vector<std::string>{"a", "b"},
        std::vector<int64_t>{1, 2},
        std::vector<double>{0.5},
        std::vector<fnd::Date>{fnd::Date(1), fnd::Date(2.5)},
        std::vector<Reference>{Reference(RecordID("f1"), Reference::Action::None)},
    };
    for (const auto& value : values) {
        const auto json = wire::fieldToJSON(value);
        SCOPED_TRACE(json.dump());
        const auto read = wire::valueFromField(json);
        ASSERT_TRUE(read);
        // Variants are equal only when they hold the same alternative, so an integer read back as
        // a double fails even if the numbers match.
        EXPECT_EQ(*read, value);
    }
    // A field of one type holding another, or bytes that are no Base64, read as nothing.
    EXPECT_FALSE(wire::valueFromField({{"type", "INT64"}, {"value", "12"}}));
    EXPECT_FALSE(wire::valueFromField({{"type", "BYTES"}, {"value", "no*base64"}}));
    // One integer among the strings refuses the whole list, not just that element.
    EXPECT_FALSE(wire::valueFromField({{"type", "STRING_LIST"}, {"value", {"a", 1}}}));
}

TEST(ServerChangeTokenTest, SurvivesAKeyedArchive) {
    const auto token = ServerChangeToken::make("opaque/token+1");
    // The token is archived as the root object, so the read depends on its registered class name
    // as well as on its own encoding.
    auto bytes = fnd::KeyedArchiver::archivedDataWithRootObject(fnd::ArchiveValue(token));
    ASSERT_TRUE(bytes.ok());
    auto read = fnd::KeyedUnarchiver::unarchiveObjectWithData(*bytes);
    ASSERT_TRUE(read.ok());
    auto back = read->objectAs<ServerChangeToken>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tokenText(), "opaque/token+1");
    EXPECT_TRUE(back->isEqual(*token));
    EXPECT_FALSE(back->isEqual(*ServerChangeToken::make("other")));
}

TEST(QueryNotificationTest, PushesOfTheServiceAreRead) {
    // Wraps a query dictionary in a complete user info, so that the cases can vary the "qry" part
    // alone.
    const auto push = [](fnd::Value query) {
        return fnd::Value::dictionary(
            {{"aps", fnd::Value::dictionary({{"content-available", 1}})},
             {"ck", fnd::Value::dictionary({{"nid", "n-1"}, {"cid", "iCloud.c"}, {"qry", query}})}});
    };
    const auto notification = Notification::notificationFromRemoteNotificationDictionary(
        push(fnd::Value::dictionary({{"sid", "s-1"},
                                     {"rid", "OrvaneSync.7._u._u.item"},
                                     {"zid", "_defaultZone"},
                                     {"fo", 2},
                                     {"dbs", 2}})));
    auto query = std::dynamic_pointer_cast<QueryNotification>(notification);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->notificationID(), "n-1");
    EXPECT_EQ(query->containerIdentifier(), "iCloud.c");
    EXPECT_EQ(query->subscriptionID(), "s-1");
    // The reason comes from "fo": 2 stands for an update.
    EXPECT_EQ(query->queryNotificationReason(), QueryNotification::Reason::RecordUpdated);
    EXPECT_EQ(query->recordID()->recordName(), "OrvaneSync.7._u._u.item");
    EXPECT_EQ(query->databaseScope(), Notification::DatabaseScope::Private);

    // Pushes that are not the service's query changes.
    const fnd::Value others[] = {
        fnd::Value::dictionary({{"aps", fnd::Value::dictionary({{"content-available", 1}})}}),
        fnd::Value::dictionary({{"kvs", fnd::Value::dictionary({{"counter", 3}})}}),
        fnd::Value::dictionary({{"ck", "text"}}),
        push(fnd::Value::dictionary({{"sid", "s"}, {"rid", "r"}, {"fo", 7}})),
        fnd::Value(),
    };
    // In turn: no "ck" entry, an entry of another name, a "ck" that is text, a reason of 7 where 1
    // to 3 are known, and a default Value.
    for (const auto& other : others) {
        EXPECT_FALSE(Notification::notificationFromRemoteNotificationDictionary(other))
            << other.description();
    }
}

}  // namespace
}  // namespace ck
