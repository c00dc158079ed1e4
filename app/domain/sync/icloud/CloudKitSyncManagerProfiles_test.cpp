/*
 * Checks how a sync pass reconciles the local profile list with the profile records of the private
 * database. A table calls the decision function directly with a record, a local profile and a
 * deletion marker; the other tests run a manager against the test server. There the fixture's
 * `started` notes which operation a pass begins for which profile. Tests that use runPass() share
 * an order: activate() brings the manager up with no profile loaded, records or faults go to the
 * server, and runPass() then loads the profile and waits for the completion line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ProfilePassTesting.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace profile_pass_test {

using Op = CloudKitSyncManager::ProfileOperation;
using State = DataStateObject;
using testing::StartedProfileOperation;

// Gives the text that failure messages and the expected sets use. The switch has no default label,
// so a compiler's enum warning can point at an operation added without a name; a value outside the
// enum ends at "?".
const char* operationName(Op operation) {
    switch (operation) {
        case Op::None:
            return "None";
        case Op::AddLocal:
            return "AddLocal";
        case Op::EditLocal:
            return "EditLocal";
        case Op::ReplaceLocal:
            return "ReplaceLocal";
        case Op::DeleteLocal:
            return "DeleteLocal";
        case Op::EditCloud:
            return "EditCloud";
        case Op::ReplaceCloud:
            return "ReplaceCloud";
        case Op::DeleteCloud:
            return "DeleteCloud";
        case Op::RemoveDeletedProfile:
            return "RemoveDeletedProfile";
        case Op::Merge:
            return "Merge";
        case Op::AddCloud:
            return "AddCloud";
        case Op::LoadNotSyncedItems:
            return "LoadNotSyncedItems";
    }
    return "?";
}

// 2025-12-18 10:00:00 UTC; the dates of the cases are seconds after it.
constexpr double kTenOClock = 1'766'052'000;
// A date left out.
constexpr double kNoDate = -1;

// The sentinel is compared exactly, so -1 cannot stand for a real date one second before ten.
// Fractions are kept: 5.9 becomes 10:00:05.9, which lets the cases test the rounding to whole
// seconds.
std::optional<fnd::Date> dateAt(double offset) {
    if (offset == kNoDate) {
        return std::nullopt;
    }
    return fnd::Date(kTenOClock + offset);
}

// The fields of a profile record as the tests write them; a field without a value is left out.
struct ProfileRecordFields {
    // An empty key leaves "profilePK" out of the record, which makes a record that no profile can
    // be matched with.
    std::string primaryKey;
    std::optional<ck::RecordValue> action = ck::RecordValue(int64_t{1});
    // Held as a record value and not as a date, so that a case can store text where a date is
    // expected.
    std::optional<ck::RecordValue> changeDate;
    std::optional<ck::RecordValue> restoreDate;
};

// Follows the same sentinel as dateAt(): kNoDate gives no value, and the record then carries no
// such field.
std::optional<ck::RecordValue> dateValue(double offset) {
    auto date = dateAt(offset);
    return date ? std::optional<ck::RecordValue>(*date) : std::nullopt;
}

// Takes the record name apart from the key, because the two must be able to differ: the fixture
// passes the name the manager computes, while the decision table uses a fixed one.
std::shared_ptr<ck::Record> profileRecordOf(const ProfileRecordFields& fields,
                                            const std::string& recordName) {
    auto record = std::make_shared<ck::Record>(icloud_record::kUserAccountRecordType,
                                               ck::RecordID(recordName));
    if (!fields.primaryKey.empty()) {
        record->setObject(icloud_record::kProfilePKKey, fields.primaryKey);
    }
    record->setObject(icloud_record::kActionKey, fields.action);
    record->setObject(icloud_record::kChangeDateKey, fields.changeDate);
    record->setObject(icloud_record::kRestoreDateKey, fields.restoreDate);
    return record;
}

// Builds both the local profiles and the deletion markers. kNoDate leaves a date unset; a marker
// is simply a profile whose key and change date matter. The type defaults to 0, which the table
// treats as a profile not yet synchronised here.
std::shared_ptr<UserAccount> profileWithDates(const std::string& key, double change, double restore,
                                              int32_t type = 0) {
    auto profile = UserAccount::create();
    profile->setPrimaryKey(key);
    profile->setName("Profile " + key);
    profile->setDateLastChangeAccount(dateAt(change));
    profile->setDateDownloadFile(dateAt(restore));
    profile->setTypeDownloadDatabase(type);
    return profile;
}

// MARK: The decision table

TEST(ProfilePassDecisionTest, EachRecordIsDecidedByTheTableInWholeSeconds) {
    // The profile as this device has it. `current` is no property of the profile: it is handed to
    // the decision as an argument of its own.
    struct LocalSide {
        double change;
        double restore;
        int32_t type;
        bool current;
    };
    struct DecisionCase {
        const char* name;
        // Without a value the decision gets a null profile and `current` false, which is the case
        // of a record that has no counterpart here.
        std::optional<LocalSide> local;
        std::optional<double> marker;  // the marker's change date
        std::optional<ck::RecordValue> action;
        double change;
        double restore;
        Op expected;
        // Stays false unless a row says otherwise, so a row that expects an ordinary operation
        // also checks that the not-synced items are left alone.
        bool loadsNotSyncedItems = false;
    };
    // With nothing here, actions 1 and 2 and a missing action lead to AddLocal alike; 3 is the one
    // decided as a deletion, also when it is stored as the real number 3.0.
    const ck::RecordValue kept(int64_t{1});
    const ck::RecordValue edited(int64_t{2});
    const ck::RecordValue deleted(int64_t{3});
    // The order of the comparisons shows in the rows. A deleted record is weighed by change dates,
    // and a tie deletes: 5.8 here against 5.2 there are both second 5. For other records the
    // restore dates come first: local change 9 and restore 3 against change 1 and restore 4 give
    // ReplaceLocal, although the local settings are newer. Settings dates decide only when the
    // restore dates fall in one second, as 4.1 and 4.9 do.
    const DecisionCase cases[] = {
        // Nothing here.
        {"new profile", {}, {}, kept, 0, 0, Op::AddLocal},
        {"new profile, action 2", {}, {}, edited, 0, 0, Op::AddLocal},
        {"new profile, no action", {}, {}, std::nullopt, 0, 0, Op::AddLocal},
        {"deleted elsewhere, never here", {}, {}, deleted, 0, 0, Op::None},
        {"deleted as a real number", {}, {}, ck::RecordValue(3.0), 0, 0, Op::None},
        {"action as text is no number",
         {},
         {},
         ck::RecordValue(std::string("3")),
         0,
         0,
         Op::AddLocal},
        // Deleted here at 10:00:05.
        {"marker newer than the record", {}, 5, kept, 4, 0, Op::DeleteCloud},
        {"marker as old as the record", {}, 5, kept, 5, 0, Op::RemoveDeletedProfile},
        {"record changed after the marker", {}, 5, kept, 6, 0, Op::AddLocal},
        {"marker and record in one second", {}, 5.9, kept, 5.1, 0, Op::RemoveDeletedProfile},
        {"marker newer, record deleted", {}, 5, deleted, 4, 0, Op::DeleteCloud},
        {"marker as old, record deleted", {}, 5, deleted, 5, 0, Op::RemoveDeletedProfile},
        {"marker older, record deleted", {}, 5, deleted, 6, 0, Op::RemoveDeletedProfile},
        {"marker without date, record without date",
         {},
         kNoDate,
         kept,
         kNoDate,
         0,
         Op::RemoveDeletedProfile},
        {"marker without date, dated record", {}, kNoDate, kept, 1, 0, Op::AddLocal},
        {"marker dated, record without date", {}, 1, kept, kNoDate, 0, Op::DeleteCloud},
        // Present here: a marker of the same key is not read.
        {"present with a newer marker", LocalSide{5, 0, 1, false}, 9, kept, 5, 0, Op::None},
        {"present, deleted later in the cloud",
         LocalSide{5, 0, 1, false},
         {},
         deleted,
         6,
         0,
         Op::DeleteLocal},
        {"present, deleted in the same second",
         LocalSide{5.8, 0, 1, false},
         {},
         deleted,
         5.2,
         0,
         Op::DeleteLocal},
        {"present, changed after the cloud deletion",
         LocalSide{6, 0, 1, false},
         {},
         deleted,
         5,
         0,
         Op::ReplaceCloud},
        {"present, deleted record without date",
         LocalSide{1, 0, 1, false},
         {},
         deleted,
         kNoDate,
         0,
         Op::ReplaceCloud},
        // Restore dates.
        {"cloud database newer", LocalSide{9, 3, 2, true}, {}, kept, 1, 4, Op::ReplaceLocal},
        {"local database newer", LocalSide{1, 4, 2, true}, {}, kept, 9, 3, Op::ReplaceCloud},
        {"record without restore date",
         LocalSide{0, 4, 2, false},
         {},
         kept,
         0,
         kNoDate,
         Op::ReplaceCloud},
        {"local without download date",
         LocalSide{0, kNoDate, 2, false},
         {},
         kept,
         0,
         4,
         Op::ReplaceLocal},
        {"restore dates in one second", LocalSide{5, 4.1, 1, false}, {}, kept, 5, 4.9, Op::None},
        // Equal restore dates: the current profile never synchronised here is merged.
        {"current, type 0, older settings", LocalSide{1, 4, 0, true}, {}, kept, 9, 4, Op::Merge},
        {"current, type 0, newer settings", LocalSide{9, 4, 0, true}, {}, kept, 1, 4, Op::Merge},
        {"not current, type 0, older settings",
         LocalSide{1, 4, 0, false},
         {},
         kept,
         9,
         4,
         Op::EditLocal},
        {"not current, type 0, newer settings",
         LocalSide{9, 4, 0, false},
         {},
         kept,
         1,
         4,
         Op::EditCloud},
        {"not current, settings in one second",
         LocalSide{9.7, 4, 0, false},
         {},
         kept,
         9.2,
         4,
         Op::None},
        {"current, type 1, older settings",
         LocalSide{1, 4, 1, true},
         {},
         kept,
         9,
         4,
         Op::EditLocal},
        {"settings date of another type",
         LocalSide{1, 4, 1, false},
         {},
         kept,
         kNoDate,
         4,
         Op::EditCloud},
        // The current profile synchronised: its not-synced items are applied as well.
        {"current, type 2, equal", LocalSide{5, 4, 2, true}, {}, kept, 5, 4, Op::None, true},
        {"current, type 2, older settings",
         LocalSide{1, 4, 2, true},
         {},
         kept,
         9,
         4,
         Op::EditLocal,
         true},
        {"current, type 2, newer settings",
         LocalSide{9, 4, 2, true},
         {},
         kept,
         1,
         4,
         Op::EditCloud,
         true},
        {"not current, type 2", LocalSide{5, 4, 2, false}, {}, kept, 5, 4, Op::None, false},
        {"current, type 2, replaced",
         LocalSide{5, 3, 2, true},
         {},
         kept,
         5,
         4,
         Op::ReplaceLocal,
         false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ProfileRecordFields fields{"P1", each.action, dateValue(each.change),
                                   dateValue(each.restore)};
        // The text reads nine seconds past ten, later than the local change at second 1. Were it
        // parsed, the result would be EditLocal; the expected EditCloud shows that a field of
        // another type counts as no date.
        if (std::string(each.name) == "settings date of another type") {
            fields.changeDate = ck::RecordValue(std::string("2025-12-18 10:00:09"));
        }
        const auto record = profileRecordOf(fields, "OrvaneUserAccount.P1._u");
        std::shared_ptr<UserAccount> local;
        bool current = false;
        if (each.local) {
            local =
                profileWithDates("P1", each.local->change, each.local->restore, each.local->type);
            current = each.local->current;
        }
        std::shared_ptr<UserAccount> marker;
        // A marker without a date is still a marker: -1 is a value here, so the profile is made
        // with its change date unset. That differs from passing no marker, where the record would
        // simply be added.
        if (each.marker) {
            marker = profileWithDates("P1", *each.marker, kNoDate);
        }
        const auto decision =
            CloudKitSyncManager::decideProfileOperation(*record, local, current, marker);
        // The names are compared so that a failure prints them. One side is a std::string, which
        // makes this a comparison of texts and not of pointers.
        EXPECT_EQ(operationName(decision.operation), std::string(operationName(each.expected)));
        EXPECT_EQ(decision.loadNotSyncedItems, each.loadsNotSyncedItems);
    }
}

// MARK: Passes against the private database

class ProfilePassTest : public testing::SyncManagerTest {
protected:
    // Detaches while the manager still exists. A test may have dropped it already, as the test of
    // the service wait does at the end of its rounds, hence the check for null.
    void TearDown() override {
        if (manager) {
            testing::StartedProfileOperations::detach(*manager);
        }
        testing::SyncManagerTest::TearDown();
    }

    // An active manager whose chain has settled, with no profile loaded yet (so no pass ran),
    // its passes watched by `started`.
    void activate(testing::StartedProfileOperations::Reaction reaction = {},
                  testing::StartedProfileOperations::TakeOver takeOver = {}) {
        setSwitch(true);
        makeManager();
        // Attached before the account becomes available, so that a pass started by the activation
        // itself would be noted; the last assertion below relies on this.
        started.attach(*manager, std::move(reaction), std::move(takeOver));
        ASSERT_TRUE(becomeAvailable());
        // Both states must be ready first, otherwise work of the activation could still be running
        // when the test writes its records or arms a fault.
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] {
                return manager->fetchNotificationChangesState()->isReady() &&
                       manager->privateSubscriptionsState()->isReady();
            },
            10));
        fnd::testing::settleQueues();
        // The two conditions the tests build on: no profile is loaded, and no pass has begun an
        // operation. Whatever `started` holds afterwards therefore comes from the pass under test.
        ASSERT_FALSE(manager->isDataProviderLoaded());
        ASSERT_TRUE(started.started().empty());
    }

    // Loads the profile, which starts the waiting pass, and runs it to its completion step.
    void runPass(testing::LogCapture& log) {
        manager->dataProviderNotificationHandler();
        // The load may already have set the pass going. A second request is made only when the
        // state is not updating, so the helper does not ask for another pass on top of a running
        // one.
        if (!manager->profilesSynchronizationState()->isUpdating()) {
            manager->synchronizeProfiles();
        }
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] {
                // The text matches the line of a successful end and that of a failed one, so the
                // helper returns for both and the test checks the outcome. The capture has to be
                // new for the pass: the line of an earlier pass would end the wait at once.
                return log.contains("CloudKitSyncManager: Synchronize profiles. CompleteProcess");
            },
            20));
        // The line is logged from inside the completion step, so the queues are given time to
        // finish what follows it.
        fnd::testing::settleQueues();
    }

    // Needs the manager, so it can be called only after activate(). An empty key is allowed and
    // names the record that has no "profilePK".
    std::string recordNameFor(const std::string& key) {
        return CKRecordIDExtensions::recordIDWithRecordType(
                   icloud_record::kUserAccountRecordType,
                   manager->profileIDForProfilePrimaryKey(key))
            ->recordName();
    }

    // Saves the records on the server, each named as the pass names the record of its key.
    void saveRecords(const std::vector<ProfileRecordFields>& records) {
        std::vector<std::shared_ptr<ck::Record>> saved;
        for (const auto& fields : records) {
            saved.push_back(profileRecordOf(fields, recordNameFor(fields.primaryKey)));
        }
        auto modify = ck::ModifyRecordsOperation::make(saved);
        // Writes the records as they are, without comparing change tags, so a record the server
        // already holds under that name does not make the save fail.
        modify->setSavePolicy(ck::RecordSavePolicy::AllKeys);
        std::atomic<bool> done{false};
        std::optional<fnd::Error> failure;
        // The block may run on another thread. It stores the error before it sets the atomic flag,
        // so once the wait has seen the flag the error can be read without a lock.
        modify->setModifyRecordsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failure = error;
                done = true;
            });
        database->addOperation(modify);
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 20));
        ASSERT_FALSE(failure) << failure->code;
    }

    // The keys of the profiles the list held before the test added any, but the open one.
    std::set<std::string> listedBefore() {
        std::set<std::string> keys;
        for (const auto& each : store->arrayObject()->snapshot()) {
            if (auto listed = std::dynamic_pointer_cast<UserAccount>(each);
                listed && listed->primaryKey() != profileKey) {
                keys.insert(listed->primaryKey());
            }
        }
        return keys;
    }

    void addLocalProfile(const std::shared_ptr<UserAccount>& local) {
        ASSERT_TRUE(store->addAccount(local, false, false));
    }

    // Collects over several passes, in the order the operations began. A test that looks at a
    // second pass clears it in between.
    testing::StartedProfileOperations started;
};

// Runs one pass over a record of each kind and checks two things: which operation a record gets,
// and that the profiles without a record follow after them.
TEST_F(ProfilePassTest, EachRecordGetsItsOperationAndProfilesWithoutRecordGoUpAfterThem) {
    // The open profile, synchronised, equal to its record: only its not-synced items.
    profile->setTypeDownloadDatabase(2);
    // Seconds 5 and 4 are the dates written into this profile's record below. With equal dates,
    // type 2 and the profile open, the not-synced items are what is left to do.
    profile->setDateLastChangeAccount(dateAt(5));
    profile->setDateDownloadFile(dateAt(4));
    ASSERT_TRUE(store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));
    const auto others = listedBefore();
    addLocalProfile(profileWithDates("edited-there", 0, kNoDate, 2));
    addLocalProfile(profileWithDates("only-here", 0, kNoDate, 2));
    addLocalProfile(profileWithDates("also-only-here", 0, kNoDate, 0));
    activate();
    // Deleted here: "marked" when its record was written; "edited-there" too, but it is
    // present again, so its marker is not read.
    manager->addDeletedProfile(profileWithDates("marked", 5, kNoDate));
    // Second 20 is later than the record's 10, so a marker that was read would ask for a deletion
    // in the cloud. The expected EditLocal, from local 0 against 10, shows that it is not.
    manager->addDeletedProfile(profileWithDates("edited-there", 20, kNoDate));
    saveRecords({
        {profileKey, ck::RecordValue(int64_t{1}), dateValue(5), dateValue(4)},
        {"edited-there", ck::RecordValue(int64_t{2}), dateValue(10), std::nullopt},
        {"new-there", ck::RecordValue(int64_t{1}), dateValue(1), dateValue(1)},
        {"gone-there", ck::RecordValue(int64_t{3}), dateValue(1), std::nullopt},
        {"marked", ck::RecordValue(int64_t{1}), dateValue(5), std::nullopt},
        // Without "profilePK": nothing to match it with or to make from it.
        {"", ck::RecordValue(int64_t{1}), dateValue(5), std::nullopt},
    });

    testing::LogCapture log;
    runPass(log);

    const auto seen = started.started();
    // Six records lead to four operations: "gone-there" is deleted and was never here, so nothing
    // is begun for it, and the record without a key is skipped with a warning.
    const std::set<std::pair<std::string, std::string>> expectedForRecords = {
        {"LoadNotSyncedItems", profileKey},
        {"EditLocal", "edited-there"},
        {"AddLocal", "new-there"},
        {"RemoveDeletedProfile", "marked"},
    };
    std::set<std::pair<std::string, std::string>> expectedUploads = {
        {"AddCloud", "only-here"}, {"AddCloud", "also-only-here"}};
    for (const auto& key : others) {
        expectedUploads.insert({"AddCloud", key});
    }
    // The sets below would swallow an operation started twice, so the number is checked first. It
    // also makes the split by index in the loop meaningful.
    ASSERT_EQ(seen.size(), expectedForRecords.size() + expectedUploads.size());
    std::set<std::pair<std::string, std::string>> forRecords, uploads;
    for (size_t i = 0; i < seen.size(); ++i) {
        auto named =
            std::make_pair(std::string(operationName(seen[i].operation)), seen[i].primaryKey);
        // The uploads come last, after every record was decided.
        (i < expectedForRecords.size() ? forRecords : uploads).insert(named);
    }
    EXPECT_EQ(forRecords, expectedForRecords);
    EXPECT_EQ(uploads, expectedUploads);
    // The marker the record caught up with is dropped; the other stays.
    EXPECT_EQ(manager->deletedProfile("marked"), nullptr);
    EXPECT_NE(manager->deletedProfile("edited-there"), nullptr);

    // Every record came with the query; only the profiles without one were asked by id.
    EXPECT_EQ(server->transport()->queriesOf("OrvaneUserAccount"), 1);
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    // The state is a set of flags; the mask checks this one and leaves the others open.
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState() & State::kSuccessfullyUpdated,
              State::kSuccessfullyUpdated);
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. Profile record without "
                         "profilePK: " +
                         recordNameFor("")),
              kLogFlagWarning);
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. Start."), kLogFlagInfo);
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. CompleteProcess operation "
                         "successfully."),
              kLogFlagInfo);
}

// Writes five records more than one page holds and expects two queries, with no record lost
// between the pages.
TEST_F(ProfilePassTest, TheQueryReadsEveryPage) {
    activate();
    std::vector<ProfileRecordFields> records;
    const int count = static_cast<int>(ck::kQueryOperationMaximumResults) + 5;
    for (int i = 0; i < count; ++i) {
        // Counting from 1000 gives known names to both ends, the first record and the one numbered
        // 1000 + count - 1. They are checked below, one from each end of the series.
        records.push_back({"cloud-" + std::to_string(1000 + i), ck::RecordValue(int64_t{1}),
                           dateValue(1), dateValue(1)});
    }
    saveRecords(records);

    testing::LogCapture log;
    runPass(log);

    std::set<std::string> added;
    for (const auto& each : started.started()) {
        if (each.operation == Op::AddLocal) {
            added.insert(each.primaryKey);
        }
    }
    // A set counts a key once, so this number is reached only if every record was added.
    EXPECT_EQ(added.size(), static_cast<size_t>(count));
    EXPECT_TRUE(added.contains("cloud-1000"));
    EXPECT_TRUE(added.contains("cloud-" + std::to_string(1000 + count - 1)));
    EXPECT_EQ(server->transport()->queriesOf("OrvaneUserAccount"), 2);
    // The open profile had no record: it was asked for by id and then uploaded.
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    const auto seen = started.started();
    const auto firstUpload = std::find_if(
        seen.begin(), seen.end(), [](const auto& each) { return each.operation == Op::AddCloud; });
    // The index of the first upload equals the number of records: positions 0 to count - 1 belong
    // to the added profiles, so no upload began before the second page had been decided.
    EXPECT_EQ(firstUpload - seen.begin(), count);
    // Searched for and not compared as a whole list, because the store's other profiles without a
    // record may be uploaded as well.
    EXPECT_NE(std::find(firstUpload, seen.end(), StartedProfileOperation{Op::AddCloud, profileKey}),
              seen.end());
}

// When the query fails without asking for a wait, the pass falls back to asking for the records of
// the local profiles by id, in a single lookup.
TEST_F(ProfilePassTest, AFailedQueryFetchesEveryLocalProfileByID) {
    const auto others = listedBefore();
    addLocalProfile(profileWithDates("edited-there", 0, kNoDate, 2));
    activate();
    saveRecords({
        {profileKey, ck::RecordValue(int64_t{1}), dateValue(5), std::nullopt},
        {"edited-there", ck::RecordValue(int64_t{1}), dateValue(10), std::nullopt},
        {"new-there", ck::RecordValue(int64_t{1}), dateValue(1), dateValue(1)},
    });
    // Armed once the records are saved and limited to one call, so the pass's first query fails
    // and the lookup after it is answered.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/query","count":1})"));

    testing::LogCapture log;
    runPass(log);

    // The open profile never synchronised here, equal restore dates: merged. The record no
    // local profile names is not reached this time.
    // Local profiles whose record neither brought are uploaded anew.
    std::vector<StartedProfileOperation> expected = {{Op::Merge, profileKey},
                                                     {Op::EditLocal, "edited-there"}};
    for (const auto& key : others) {
        expected.push_back({Op::AddCloud, key});
    }
    auto seen = started.started();
    // The order in which fetched records are decided is not part of what is tested. Each key
    // occurs once, so sorting by key makes both lists comparable.
    std::sort(seen.begin(), seen.end(),
              [](const auto& a, const auto& b) { return a.primaryKey < b.primaryKey; });
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(),
              [](const auto& a, const auto& b) { return a.primaryKey < b.primaryKey; });
    EXPECT_EQ(seen, sortedExpected);
    EXPECT_EQ(server->callsTo("records/lookup"), 1);
    // A failure without a wait does not fail the pass.
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState() & State::kSuccessfullyUpdated,
              State::kSuccessfullyUpdated);
}

// Covers three failures: a query that names its own wait, an upload error that gets the default
// wait, and an error without a wait. A pass ends as failed only after that wait and the failure
// delay.
TEST_F(ProfilePassTest, AFailedPassCountsAsFailedAfterTheServiceWait) {
    struct FailureCase {
        const char* name;
        // A fault of the query, or else the error an upload puts into the context.
        const char* queryFault;
        std::optional<fnd::Error> operationError;
        // Seconds of service wait before the failure delay begins; 0 means that the delay begins
        // at once.
        double wait;
        const char* waitLine;
    };
    const FailureCase cases[] = {
        {"unavailable with retry-after 30",
         R"({"kind":"ck-error","serverErrorCode":"TRY_AGAIN_LATER","status":503,"retryAfter":30,"call":"records/query","count":1})",
         std::nullopt, 30,
         "CloudKitSyncManager: Synchronize profiles. Retry after handled 30.000000 seconds."},
        {"unavailable without retry-after", nullptr,
         ck::makeError(ck::kErrorServiceUnavailable, "down", "TRY_AGAIN_LATER"), 60,
         "CloudKitSyncManager: Synchronize profiles. Retry after default 60 seconds."},
        {"any other failure", nullptr, ck::makeError(ck::kErrorNetworkFailure, "cut"), 0, nullptr},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Time moves only through advance(), so waits of 30 and 60 seconds are tested without
        // waiting. It is installed before the manager is made, so that the manager's delays run on
        // it.
        auto clock = std::make_shared<fnd::ManualClock>();
        fnd::Clock::install(clock);
        // Emptied by the first operation that reports it, so the next pass meets no error and can
        // succeed.
        std::optional<fnd::Error> failOnce = each.operationError;
        activate([&](const StartedProfileOperation&, const auto&, const auto& context) {
            if (failOnce) {
                context->setError(*failOnce);
                failOnce.reset();
            }
        });
        if (each.queryFault) {
            ASSERT_TRUE(server->armFault(each.queryFault));
        }
        // The server serves all three cases and its count keeps growing, so the check below
        // compares with the count from before the pass.
        const int lookupsBefore = server->callsTo("records/lookup");
        testing::LogCapture log;
        runPass(log);
        EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. CompleteProcess "
                             "operation with error: "),
                  kLogFlagError);
        auto state = manager->profilesSynchronizationState();
        if (each.waitLine) {
            EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. 503 error."),
                      kLogFlagError);
            EXPECT_EQ(log.flagOf(each.waitLine), kLogFlagError);
        } else {
            EXPECT_FALSE(log.contains("503 error."));
        }
        if (each.queryFault) {
            // The query's wait cancelled the preparing and deciding steps: nothing fetched,
            // nothing decided.
            EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. "
                                 "PrepareFetchNotQueriedProfileRecordsOperation error: "),
                      kLogFlagError);
            EXPECT_EQ(log.flagOf("CloudKitSyncManager: Synchronize profiles. "
                                 "ProcessQueriedAndFetchedProfileRecords operation cancelled."),
                      kLogFlagInfo);
            EXPECT_EQ(server->callsTo("records/lookup"), lookupsBefore);
            EXPECT_TRUE(started.started().empty());
        }
        // No new pass through the wait and the 5 seconds after it: the state stays updating.
        const auto passes = [&] {
            fnd::testing::drainMainQueue();
            fnd::testing::settleQueues();
            size_t starts = 0;
            for (const auto& message : log.messages()) {
                starts += message.find("Synchronize profiles. Start.") != std::string::npos;
            }
            return starts;
        };
        // For the wait of 30 the clock stops at 29.5 and at 30. Neither starts a pass, since the
        // failure delay begins only when the wait is over.
        if (each.wait > 0) {
            clock->advance(each.wait - 0.5);
            EXPECT_EQ(passes(), 1u);
            clock->advance(0.5);
            EXPECT_EQ(passes(), 1u);
        }
        clock->advance(State::kUpdateFailedDelay - 0.5);
        EXPECT_EQ(passes(), 1u);
        EXPECT_TRUE(state->isUpdating());
        // Then it fails, which asks for the next pass, and that one (with the fault spent)
        // succeeds.
        clock->advance(0.5);
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] { return state->isReady() && !state->isUpdating(); }, 20));
        EXPECT_EQ(passes(), 2u);
        fnd::testing::settleQueues();
        // The reaction refers to `failOnce`, a local of this round, so it is detached before the
        // round ends. The manager goes next, and the clock it ran on after it.
        testing::StartedProfileOperations::detach(*manager);
        manager.reset();
        fnd::Clock::install(nullptr);
        started.clear();
    }
}

// A cancelled pass reaches no completion step, so its state stays updating and holds back further
// passes.
TEST_F(ProfilePassTest, ACancelledPassLeavesTheStateUpdatingAndStartsNoOther) {
    activate([&](const StartedProfileOperation&, const auto&, const auto&) {
        // Switching sync off cancels the profile queue while the deciding step runs.
        manager->profilesOperationQueue()->cancelAllOperations();
    });
    testing::LogCapture log;
    // Not done through runPass(), which waits for a completion line that a cancelled pass is not
    // expected to write.
    manager->dataProviderNotificationHandler();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !started.started().empty(); }, 20));
    fnd::testing::settleQueues();
    EXPECT_FALSE(log.contains("CompleteProcess operation successfully"));
    EXPECT_TRUE(manager->profilesSynchronizationState()->isUpdating());
    // A pass asked for meanwhile does not start while this one counts as updating.
    manager->synchronizeProfiles();
    fnd::testing::settleQueues();
    // Still the one query of the cancelled pass: the second request did not reach the server.
    EXPECT_EQ(server->callsTo("records/query"), 1);
}

// Runs the operations themselves for two profiles: uploaded in the first pass, then one is deleted
// here and rebuilt from its record in the second.
TEST_F(ProfilePassTest, AProfileWithoutRecordGoesUpAndARecordWithoutProfileComesDown) {
    // A second profile with a database of its own; the list's other profiles (without a folder)
    // stay out of it.
    const auto others = listedBefore();
    auto travel = profileWithDates("travel", 0, kNoDate, 0);
    addLocalProfile(travel);
    const std::filesystem::path folder = travel->accountPath();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(
        DatabaseTemplate::createDatabaseFromResource("database", folder / "database.sql").ok());
    activate({},
             [&](const StartedProfileOperation& each) { return others.contains(each.primaryKey); });

    testing::LogCapture up;
    runPass(up);
    EXPECT_TRUE(up.contains("CompleteProcess operation successfully"));
    const std::string listed = server->recordList("dana");
    for (const auto& key : {profileKey, std::string("travel")}) {
        SCOPED_TRACE(key);
        EXPECT_NE(listed.find(recordNameFor(key)), std::string::npos);
        auto uploaded = store->getAccount(key);
        ASSERT_TRUE(uploaded);
        // "travel" began with type 0, so the 2 was set by its upload and marks the profile as
        // synchronised here.
        EXPECT_EQ(uploaded->typeDownloadDatabase(), 2);
    }

    // Gone here without a marker (as after a lost device): the next pass brings it back from
    // its record.
    ASSERT_TRUE(store->deleteAccount(store->getAccount("travel"), false, false));
    // The folder goes as well, so that the database file found at the end can only come from the
    // download.
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(store->getAccount("travel"));
    // Both the recorder and the log begin anew. With the old log the wait below would end on the
    // first pass's completion line.
    started.clear();
    testing::LogCapture down;
    manager->profilesSynchronizationState()->setNeedsUpdate();
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return down.contains("Synchronize profiles. CompleteProcess"); }, 20));
    fnd::testing::settleQueues();
    EXPECT_TRUE(down.contains("CompleteProcess operation successfully"));
    const auto seen = started.started();
    EXPECT_NE(std::find(seen.begin(), seen.end(), StartedProfileOperation{Op::AddLocal, "travel"}),
              seen.end());
    auto downloaded = store->getAccount("travel");
    ASSERT_TRUE(downloaded);
    EXPECT_EQ(downloaded->typeDownloadDatabase(), 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "database.sql"));
}

// With the switch off a request is dropped before it touches the state: no flag is set and no
// query is sent.
TEST_F(ProfilePassTest, NoPassStartsWhileTheChannelIsInactive) {
    setSwitch(false);
    makeManager();
    manager->synchronizeProfiles();
    fnd::testing::settleQueues();
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), 0u);
    EXPECT_EQ(server->callsTo("records/query"), 0);
}

}  // namespace profile_pass_test
}  // namespace orv
