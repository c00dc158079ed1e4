/*
 * Checks the log text of CloudKit operations against a table of expected endings. One operation is
 * built for each row, covering filled, partly filled and empty ones as well as a kind the
 * describer has no branch for. The loop splits each text into the operation's own description and
 * the rest, so the expectations don't depend on how the platform words that description.
 */
#include "app/domain/sync/icloud/CKOperationLogDescription.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/cloudkit/Operations.h"

namespace orv {
namespace {

// What follows the operation's own description: each part only when it is not empty, in the
// order of the operation's kind.
TEST(CKOperationLogDescriptionTest, AppendsWhatTheOperationWorksOn) {
    auto fetch = ck::FetchRecordsOperation::make({ck::RecordID("a"), ck::RecordID("b")});
    fetch->setDesiredKeys(std::vector<std::string>{"profileID"});
    auto fetchWithoutKeys = ck::FetchRecordsOperation::make({ck::RecordID("a")});
    auto emptyFetch = ck::FetchRecordsOperation::make();
    // The saved record and the deleted id cover both lists of a modify. The id lies in a zone of
    // its own, so its text must carry "@Family", while the ids made without a zone show only their
    // names.
    auto modify = ck::ModifyRecordsOperation::make(
        {std::make_shared<ck::Record>("OrvaneSync", ck::RecordID("s-1"))},
        {ck::RecordID("gone", ck::RecordZoneID("Family"))});
    auto deleteOnly = ck::ModifyRecordsOperation::make({}, {ck::RecordID("gone")});
    auto query = std::make_shared<ck::QueryOperation>(std::make_shared<const ck::Query>(
        "OrvaneSync", ck::Predicate::comparison("profileID", ck::Predicate::Operator::Equal,
                                                ck::RecordValue(std::string("7.u")))));
    // Made without a query, so query() must be tested before use; the row expects nothing
    // appended.
    auto cursorOnly = std::make_shared<ck::QueryOperation>();
    auto subscriptionsByID =
        std::make_shared<ck::FetchSubscriptionsOperation>(std::vector<std::string>{"s1", "s2"});
    auto allSubscriptions = ck::FetchSubscriptionsOperation::fetchAllSubscriptionsOperation();
    // The default predicate is expected as TRUEPREDICATE and the update option as the number 2, so
    // this row also fixes the format of describeSubscription.
    auto modifySubscriptions = std::make_shared<ck::ModifySubscriptionsOperation>(
        std::vector<std::shared_ptr<ck::Subscription>>{std::make_shared<ck::QuerySubscription>(
            "UserInfo", ck::Predicate(), "user-info", ck::QuerySubscription::kFiresOnRecordUpdate)},
        std::vector<std::string>{"old"});
    // Fetching zones matches none of the casts in logDescription, which leaves the description
    // unchanged.
    auto zones = ck::FetchRecordZonesOperation::fetchAllRecordZonesOperation();

    // One row: a name for failure messages, the operation, and the exact text expected after its
    // description, including the leading space.
    struct Case {
        const char* name;
        std::shared_ptr<ck::DatabaseOperation> operation;
        std::string appended;
    };
    const Case cases[] = {
        {"fetch", fetch, " recordIds = (a, b) desiredKeys = (profileID)"},
        {"fetch without keys", fetchWithoutKeys, " recordIds = (a)"},
        {"empty fetch", emptyFetch, ""},
        {"modify", modify, " recordsToSave = (<OrvaneSync s-1>) recordIDsToDelete = (gone@Family)"},
        {"delete only", deleteOnly, " recordIDsToDelete = (gone)"},
        {"query", query, R"( query.recordType = OrvaneSync, query.predicate = profileID == "7.u")"},
        {"query without its own query", cursorOnly, ""},
        {"subscriptions by id", subscriptionsByID, " subscriptionIds = (s1, s2)"},
        {"all subscriptions", allSubscriptions, ""},
        {"modify subscriptions", modifySubscriptions,
         " subscriptionsToSave = (<CKQuerySubscription user-info UserInfo (TRUEPREDICATE) 2>)"
         " subscriptionIDsToDelete = (old)"},
        {"another kind of operation", zones, ""},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure inside this pass of the loop, since the assertions
        // are shared by all rows.
        SCOPED_TRACE(c.name);
        const std::string own = c.operation->description();
        const std::string text = logDescription(*c.operation);
        // This has to be an ASSERT: if the text were shorter than the description, the substr
        // below would throw for a start past the end. A failure here ends the test, so later rows
        // don't run.
        ASSERT_EQ(text.substr(0, own.size()), own);
        EXPECT_EQ(text.substr(own.size()), c.appended);
    }
}

}  // namespace
}  // namespace orv
