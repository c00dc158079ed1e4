/*
 * Checks how the sync manager deletes, edits and replaces a profile's records in the private
 * CloudKit database, run against an in-process server. Records are seeded as a second device of
 * the same account, one manager operation runs to its end through runOperation, and the test then
 * compares the server's records, the recorded request bodies, the log and the error kept in the
 * pass context. The manager talks through a recording transport, while seeding and the fixture's
 * own reads go around it, so counts of recorded calls speak for the manager alone. Faults are
 * armed after the seeding, because a fault is used up by the first call it matches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace cloud_profiles_test {

namespace keys = icloud_record;

// The manager's calls pass through here: the body of each "records/…" call is kept, and a hook
// may look at the world before the call is served.
class CloudProfilesRecordingTransport : public ck::Transport {
public:
    // The inner transport is held by reference and not owned, so it must outlive this object and
    // the manager that sends through it.
    explicit CloudProfilesRecordingTransport(ck::Transport& inner) : inner_(inner) {}

    void setBeforeCall(std::function<void(const std::string&)> hook) {
        std::lock_guard lock(mutex_);
        beforeCall_ = std::move(hook);
    }
    // The JSON bodies of the calls of that name ("records/modify"), in the order sent.
    std::vector<fnd::Value> bodiesOf(const std::string& call) {
        // A copy is returned, so a test can walk the bodies after the lock is released, even while
        // further calls are being recorded.
        std::lock_guard lock(mutex_);
        std::vector<fnd::Value> found;
        for (const auto& [name, body] : calls_) {
            if (name == call) {
                found.push_back(body);
            }
        }
        return found;
    }
    void send(ck::TransportRequest request, Completion completion) override {
        // The call's name is what follows "/private/", which is 9 characters long, up to the query
        // string: ".../private/records/query?a=b" is kept as "records/query". A URL without that
        // part is recorded under an empty name, and one without a question mark keeps its whole
        // tail, since find then gives npos.
        const auto at = request.url.find("/private/");
        std::string call = at == std::string::npos ? "" : request.url.substr(at + 9);
        call = call.substr(0, call.find('?'));
        std::function<void(const std::string&)> hook;
        {
            // The body has to be read here, because the request is moved away when it is
            // forwarded. A body that doesn't parse as JSON is still recorded, as an empty value,
            // so the number of calls stays right.
            std::lock_guard lock(mutex_);
            calls_.emplace_back(
                call, fnd::valueFromJSONText(request.body.toString()).value_or(fnd::Value()));
            hook = beforeCall_;
        }
        // The hook is a copy and runs after the lock is released, so it may itself call bodiesOf
        // or setBeforeCall without a deadlock. It also runs before the forwarding, so it sees the
        // state in which the call leaves.
        if (hook) {
            hook(call);
        }
        inner_.send(std::move(request), std::move(completion));
    }

private:
    ck::Transport& inner_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, fnd::Value>> calls_;
    std::function<void(const std::string&)> beforeCall_;
};

// An active manager over the in-process private database, its calls recorded; the open profile
// of the fixture is the current one, and a second profile of the list is not.
class CloudProfilesTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        // A fatal assertion in the base class returns from that function alone, so the failure is
        // checked here before the store and the server it sets up are used.
        if (HasFatalFailure()) {
            return;
        }
        other = UserAccount::create();
        other->setPrimaryKey(fnd::makeUUIDString());
        other->setName("Holiday");
        ASSERT_TRUE(store->addAccount(other, false, false));

        recording = std::make_shared<CloudProfilesRecordingTransport>(*server->transport());
        // The clock stands still: no dispatcher sends on its own while an operation runs.
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000)));
        // Switched on before the manager is made, so that no turning on resets its chain.
        setSwitch(true);
        CloudKitSyncManager::Configuration configuration;
        // The container takes over the configuration of the fixture's database but gets the
        // recording transport. The fixture's own database keeps its earlier one, which is why
        // fetchRecord leaves no trace in the recording.
        configuration.container =
            ck::Container::make(database->container()->configuration(), recording);
        configuration.documentsFolder = BaseProvider::documentsPath();
        configuration.deviceID = "device-A";
        configuration.profileList = profiles;
        manager = CloudKitSyncManager::make(configuration);
        manager->updateAccountStatus();
        // The user's record name is read once the manager's chain has run after the account check.
        // An empty owner would spoil the profile ids and record names built below, so set-up stops
        // there.
        ASSERT_TRUE(testing::runUntilChainIsQuiet(*manager));
        owner = manager->userRecordName();
        ASSERT_FALSE(owner.empty());
    }
    void TearDown() override {
        // The recorder is null when SetUp stopped early. The hook is dropped first because it may
        // hold references to a test's local variables, which are gone by now if an assertion left
        // the test before its own reset.
        if (recording) {
            recording->setBeforeCall(nullptr);
        }
        SyncManagerTest::TearDown();
    }

    // Key "K" and owner "U" give the profile id "K.U", and the profile record's name puts the
    // record type and a dot in front. These names must agree with those CKRecordOrvane gives the
    // seeded records, or the lookups by name find nothing.
    std::string profileIDOf(const std::string& key) const { return key + "." + owner; }
    std::string profileRecordName(const std::string& key) const {
        return std::string(keys::kUserAccountRecordType) + "." + profileIDOf(key);
    }

    // Runs one operation of the pass with its own completion step, added last as the pass
    // adds it, and waits for that step.
    CloudKitSyncManager::OperationContext runOperation(
        const std::function<void(const CloudKitSyncManager::CompletionOperation&,
                                 const CloudKitSyncManager::OperationContext&)>& operation) {
        // The operation under test writes its failure into this shared context, and the caller
        // examines it after the run. Each run gets a fresh one, so an error can't carry over from
        // an earlier run.
        auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
        // The step does nothing itself; it exists to be waited for. It is handed to the operation
        // before being queued, so that work can still be made to precede it, whereas an empty step
        // queued first could finish at once.
        auto completion = fnd::BlockOperation::make([] {});
        operation(completion, context);
        manager->profilesOperationQueue()->addOperation(completion);
        // The main queue is kept running while waiting, for at most 30 seconds, as a plain block
        // of this thread would hold up work meant for it. The check is an EXPECT because
        // googletest's ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 30));
        fnd::testing::settleQueues();
        return context;
    }

    // Writes records as another device of the account would.
    void seed(const std::vector<std::shared_ptr<ck::Record>>& records) {
        // The second device is made on first use and kept for the rest of the test. It signs in as
        // "dana", the user whose records serverRecords reads.
        if (!laptop) {
            laptop = server->database("dana", "laptop");
        }
        // Batches of 300 stay below the 400 items CloudKit accepts in one request: 650 records
        // would go as 300, 300 and 50. An empty list sends nothing.
        for (size_t first = 0; first < records.size(); first += 300) {
            const auto last = std::min(records.size(), first + 300);
            auto write = ck::ModifyRecordsOperation::make(
                {records.begin() + static_cast<std::ptrdiff_t>(first),
                 records.begin() + static_cast<std::ptrdiff_t>(last)});
            // The completion block writes this local by reference, so it is read after the wait.
            // The assertion that follows leaves seed alone; the calling test goes on, with the
            // failure recorded.
            std::optional<fnd::Error> failure;
            write->setModifyRecordsCompletionBlock(
                [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                    failure = error;
                });
            laptop->addOperation(write);
            write->waitUntilFinished();
            ASSERT_FALSE(failure) << failure->localizedDescription();
        }
    }
    // A profile record as an upload leaves it, pointing at `files` file records (made too).
    std::vector<std::shared_ptr<ck::Record>> cloudProfile(const std::string& key, int files,
                                                          double changeSeconds) {
        // The profile and its files refer to each other. Each file names the profile as owner with
        // DeleteSelf, so the server removes the files with the profile, while the profile lists
        // its files with no action, so deleting a file leaves the profile in place.
        auto record =
            CKRecordOrvane::recordWithRecordType(keys::kUserAccountRecordType, profileIDOf(key));
        record->setObject(keys::kProfilePKKey, key);
        record->setObject(keys::kActionKey, int64_t{1});
        record->setObject(keys::kChangeDateKey, fnd::Date(changeSeconds));
        record->setObject(keys::kRestoreDateKey, fnd::Date(1'600'000'000));
        // Plain text is not a keyed archive, so a test that later unarchives this field and finds
        // an account in it knows that the manager rewrote it.
        record->setObject(keys::kObjectKey, fnd::Data::fromString("an older archive"));
        std::vector<std::shared_ptr<ck::Record>> made;
        std::vector<ck::Reference> references;
        for (int number = 0; number < files; ++number) {
            auto file = CKRecordOrvane::recordWithRecordType(keys::kFileRecordType);
            file->setObject(keys::kProfileIDKey, profileIDOf(key));
            file->setObject(keys::kPathKey, "ZmlsZQ==");
            file->setObject(keys::kOwnerSyncKey,
                            ck::Reference(record->recordID(), ck::Reference::Action::DeleteSelf));
            references.emplace_back(file->recordID(), ck::Reference::Action::None);
            made.push_back(file);
        }
        // With no files the field is left out instead of being set to an empty list.
        if (!references.empty()) {
            record->setObject(keys::kBaseDataKey, references);
        }
        // The profile record comes first and its files after it. Tests depend on this order when
        // they take front() for the profile and begin() + 1 onwards for the files.
        made.insert(made.begin(), record);
        return made;
    }
    // `count` journal records of the profile, named so that they sort by `number`.
    std::vector<std::shared_ptr<ck::Record>> journalRecords(const std::string& key, int count) {
        std::vector<std::shared_ptr<ck::Record>> made;
        for (int number = 0; number < count; ++number) {
            char itemID[16];
            // The zeros make the order of the text equal the order of the numbers: "ITEM-0009"
            // sorts before "ITEM-0010", while "ITEM-10" would sort before "ITEM-9". This holds for
            // numbers up to 9999, and such a name fits the 16 bytes with its terminator.
            std::snprintf(itemID, sizeof itemID, "ITEM-%04d", number);
            auto record = CKRecordOrvane::recordWithRecordType(keys::kSyncRecordType,
                                                               profileIDOf(key), owner, itemID);
            record->setObject(keys::kProfileIDKey, profileIDOf(key));
            record->setObject(keys::kActionKey, int64_t{2});
            made.push_back(record);
        }
        return made;
    }
    // The server's records of a type, by name, each as its "fields".
    std::map<std::string, fnd::Value> serverRecords(const std::string& type) {
        return server->recordFields("dana", type);
    }
    // The record as the client reads it, none when the server has none.
    std::shared_ptr<ck::Record> fetchRecord(const std::string& name) {
        // The error is ignored, so a failed fetch and a missing record both come back as null;
        // callers that need the record assert on it. A single id is asked for, so the first entry
        // of the result is the one wanted.
        auto fetch = ck::FetchRecordsOperation::make({ck::RecordID(name)});
        std::shared_ptr<ck::Record> found;
        fetch->setFetchRecordsCompletionBlock(
            [&](const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& records,
                const std::optional<fnd::Error>&) {
                if (!records.empty()) {
                    found = records.begin()->second;
                }
            });
        database->addOperation(fetch);
        fetch->waitUntilFinished();
        return found;
    }
    // The server's fields carry dates as whole milliseconds, so 1'650'000'000 seconds become
    // 1'650'000'000'000. The cast cuts off whatever is left below a millisecond.
    static int64_t millisecondsOf(double seconds) { return static_cast<int64_t>(seconds * 1000); }
    // The result is a reference, so the fields it was taken from must stay alive while it is used.
    // Tests therefore keep the map from serverRecords in a local variable.
    static const fnd::Value& fieldOf(const fnd::Value& fields, const std::string& key) {
        return fields[key]["value"];
    }
    // Both ways of deleting count, the plain one and the forced one. A body without an operations
    // list gives an empty set, and a name that occurs twice is counted once.
    static std::set<std::string> namesDeletedBy(const fnd::Value& modifyBody) {
        std::set<std::string> names;
        if (const auto* operations = modifyBody["operations"].array()) {
            for (const auto& operation : *operations) {
                const std::string type = operation["operationType"].stringOr("");
                if (type == "delete" || type == "forceDelete") {
                    names.insert(operation["record"]["recordName"].stringOr(""));
                }
            }
        }
        return names;
    }
    // The complement of namesDeletedBy: an operation of any type other than the two deletions
    // counts as a save, whether it creates, updates or replaces.
    static std::set<std::string> namesSavedBy(const fnd::Value& modifyBody) {
        std::set<std::string> names;
        if (const auto* operations = modifyBody["operations"].array()) {
            for (const auto& operation : *operations) {
                const std::string type = operation["operationType"].stringOr("");
                if (type != "delete" && type != "forceDelete") {
                    names.insert(operation["record"]["recordName"].stringOr(""));
                }
            }
        }
        return names;
    }
    static std::set<std::string> namesOf(const std::vector<std::shared_ptr<ck::Record>>& records) {
        std::set<std::string> names;
        for (const auto& record : records) {
            names.insert(record->recordID().recordName());
        }
        return names;
    }

    // Listed in the store but not opened, so it stands for a profile that is not the current one.
    std::shared_ptr<UserAccount> other;
    std::shared_ptr<CloudProfilesRecordingTransport> recording;
    std::shared_ptr<ck::Database> laptop;
    std::string owner;
};

TEST_F(CloudProfilesTest, JournalRecordsGoPageByPageAndTheProfileRecordWithTheLastPage) {
    // Two pages of 200 and 50 records; the other profile's records stay.
    const auto mine = journalRecords(profileKey, 250);
    const auto theirs = journalRecords(other->primaryKey(), 3);
    const auto profileRecords = cloudProfile(profileKey, 2, 1'700'000'000);
    seed(mine);
    seed(theirs);
    seed(profileRecords);

    // The profile's own record is passed along with its id, so the operation has 250 journal
    // records and one profile record to delete.
    runOperation([&](const auto& completion, const auto&) {
        manager->deleteSyncRecordsForProfileID(profileIDOf(profileKey), profileRecords.front(),
                                               std::nullopt, completion);
    });

    // Comparing whole sets proves both halves at once: none of this profile's 250 records is left,
    // and the other profile's three are untouched.
    EXPECT_EQ(namesOf(theirs), [&] {
        std::set<std::string> left;
        for (const auto& [name, fields] : serverRecords(keys::kSyncRecordType)) {
            left.insert(name);
        }
        return left;
    }());
    // Deleting the profile record deleted its file records too.
    EXPECT_TRUE(serverRecords(keys::kUserAccountRecordType).empty());
    EXPECT_TRUE(serverRecords(keys::kFileRecordType).empty());

    // Record ids only: every page asked for no field.
    const auto queries = recording->bodiesOf("records/query");
    // 250 records at 200 a page take two queries, the second bringing the remaining 50.
    ASSERT_EQ(queries.size(), 2u);
    for (const auto& query : queries) {
        // An absent list would ask CloudKit for all fields, so the key has to be present and
        // empty.
        ASSERT_TRUE(query.find("desiredKeys"));
        ASSERT_TRUE(query["desiredKeys"].array());
        EXPECT_TRUE(query["desiredKeys"].array()->empty());
    }
    // One modify per page; the profile record only in the last page's, which holds the
    // records that sort last.
    const auto modifies = recording->bodiesOf("records/modify");
    ASSERT_EQ(modifies.size(), 2u);
    std::vector<std::set<std::string>> pages = {namesDeletedBy(modifies[0]),
                                                namesDeletedBy(modifies[1])};
    // The two modifies may reach the transport in either order, so they are told apart by size:
    // 200 journal records in one, and 50 journal records plus the profile record, 51 in all, in
    // the other.
    std::sort(pages.begin(), pages.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    const std::string profileName = profileRecordName(profileKey);
    EXPECT_EQ(pages[0].size(), 200u);
    EXPECT_FALSE(pages[0].contains(profileName));
    EXPECT_EQ(pages[1].size(), 51u);
    EXPECT_TRUE(pages[1].contains(profileName));
    EXPECT_TRUE(pages[1].contains(mine.back()->recordID().recordName()));
    EXPECT_TRUE(pages[0].contains(mine.front()->recordID().recordName()));
}

TEST_F(CloudProfilesTest, AFailedJournalQueryDeletesNothingButTheProfileRecord) {
    const auto mine = journalRecords(profileKey, 4);
    const auto profileRecords = cloudProfile(profileKey, 1, 1'700'000'000);
    seed(mine);
    seed(profileRecords);
    // Armed after the seeding and for one call, so it strikes the manager's first query. The
    // second operation below then queries a working server.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","status":500,"call":"records/query","count":1})"));
    testing::LogCapture log;

    const auto context = runOperation([&](const auto& completion, const auto&) {
        manager->deleteSyncRecordsForProfileID(profileIDOf(profileKey), profileRecords.front(),
                                               std::nullopt, completion);
    });

    // All four journal records survive, since the failed query gave no ids to delete, but the
    // profile record was known beforehand and still goes.
    EXPECT_EQ(serverRecords(keys::kSyncRecordType).size(), mine.size());
    EXPECT_TRUE(serverRecords(keys::kUserAccountRecordType).empty());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Query sync records operation error: "),
              kLogFlagError);
    EXPECT_FALSE(context->error()) << "the query's failure is logged only";

    // Without a profile record and without journal records nothing is sent at all.
    const auto modifiesBefore = recording->bodiesOf("records/modify").size();
    runOperation([&](const auto& completion, const auto&) {
        manager->deleteSyncRecordsForProfileID(profileIDOf(other->primaryKey()), nullptr,
                                               std::nullopt, completion);
    });
    EXPECT_EQ(recording->bodiesOf("records/modify").size(), modifiesBefore);
}

TEST_F(CloudProfilesTest, ADeletionRecordKeepsItsIDAndGoesWithItsFileRecordsInOneModify) {
    const auto profileRecords = cloudProfile(other->primaryKey(), 3, 1'700'000'000);
    const auto mine = journalRecords(other->primaryKey(), 5);
    const auto theirs = journalRecords(profileKey, 2);
    seed(profileRecords);
    seed(mine);
    seed(theirs);
    // The marker is a copy, so the dates set on it don't change the account in the store.
    auto marker = std::make_shared<UserAccount>(*other);
    // The fraction of a second shows that the date reaches the server in milliseconds and is not
    // rounded to seconds.
    marker->setDateLastChangeAccount(fnd::Date(1'700'000'005.4));
    marker->setDateDownloadFile(fnd::Date(1'650'000'000));
    manager->addDeletedProfile(marker);
    // Read back from the server instead of taken from the seeded list, so the operation gets the
    // record as a client that fetched it would hold it.
    const auto record = fetchRecord(profileRecordName(other->primaryKey()));
    ASSERT_TRUE(record);

    const auto context = runOperation([&](const auto& completion, const auto& passContext) {
        manager->deleteCloudProfile(marker, record, completion, passContext);
    });
    EXPECT_FALSE(context->error());

    const auto accounts = serverRecords(keys::kUserAccountRecordType);
    ASSERT_EQ(accounts.size(), 1u);
    const auto& [name, fields] = *accounts.begin();
    EXPECT_EQ(name, profileRecordName(other->primaryKey()));
    // The seeded record had action 1, so a 3 under the same name shows that the record was
    // rewritten in place and not merely left alone.
    EXPECT_EQ(fieldOf(fields, keys::kActionKey).integerValue(), 3);
    EXPECT_EQ(fieldOf(fields, keys::kProfilePKKey).stringOr(""), other->primaryKey());
    EXPECT_EQ(fieldOf(fields, keys::kChangeDateKey).integerValue(),
              millisecondsOf(1'700'000'005.4));
    EXPECT_EQ(fieldOf(fields, keys::kRestoreDateKey).integerValue(), millisecondsOf(1'650'000'000));
    // The list of files must go from the record too, because the file records it pointed at are
    // deleted in the same request.
    EXPECT_FALSE(fields.find(keys::kBaseDataKey));
    EXPECT_TRUE(serverRecords(keys::kFileRecordType).empty());
    EXPECT_EQ(serverRecords(keys::kSyncRecordType).size(), theirs.size());
    EXPECT_FALSE(manager->deletedProfile(other->primaryKey()));

    // The deletion record's "object" holds the marker alone.
    const auto saved = fetchRecord(name);
    ASSERT_TRUE(saved);
    const auto* object = saved->objectForKey(keys::kObjectKey);
    ASSERT_TRUE(object && std::holds_alternative<fnd::Data>(*object));
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(std::get<fnd::Data>(*object));
    ASSERT_TRUE(unarchiver.ok());
    const auto archived = unarchiver->decodeObject("profile").objectAs<UserAccount>();
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->primaryKey(), other->primaryKey());
    EXPECT_TRUE(unarchiver->decodeObject("settings").isNone());

    // One modify saved the deletion record and deleted the three file records; the journal
    // records went in a modify of their own before it.
    const auto modifies = recording->bodiesOf("records/modify");
    ASSERT_EQ(modifies.size(), 2u);
    EXPECT_EQ(namesDeletedBy(modifies[0]), namesOf(mine));
    EXPECT_EQ(namesSavedBy(modifies[1]), std::set<std::string>{name});
    // The first seeded record is skipped: it is the profile record, which this request saves
    // instead of deleting.
    EXPECT_EQ(namesDeletedBy(modifies[1]),
              namesOf({profileRecords.begin() + 1, profileRecords.end()}));
}

TEST_F(CloudProfilesTest, TheMarkerGoesAlsoWhenTheDeletionRecordIsRefused) {
    const auto profileRecords = cloudProfile(other->primaryKey(), 1, 1'700'000'000);
    seed(profileRecords);
    auto marker = std::make_shared<UserAccount>(*other);
    marker->setDateLastChangeAccount(fnd::Date(1'700'000'009));
    manager->addDeletedProfile(marker);
    const auto record = fetchRecord(profileRecordName(other->primaryKey()));
    ASSERT_TRUE(record);
    // Armed after the seeding and the fetch, because the seeding itself saves a record of this
    // name and would have used the fault up. No journal records are seeded, so the manager has
    // none to delete beforehand.
    ASSERT_TRUE(server->armFault(R"({"kind":"ck-partial","serverErrorCode":"QUOTA_EXCEEDED",)"
                                 R"("recordName":"OrvaneUserAccount.*","count":1})"));
    testing::LogCapture log;

    const auto context = runOperation([&](const auto& completion, const auto& passContext) {
        manager->deleteCloudProfile(marker, record, completion, passContext);
    });

    ASSERT_TRUE(context->error());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Saving profile record operation error: "),
              kLogFlagError);
    // The marker is dropped although the save failed and the error stands in the context, so the
    // list of deleted profiles can't be used to tell whether the deletion record arrived.
    EXPECT_FALSE(manager->deletedProfile(other->primaryKey()));
    const auto accounts = serverRecords(keys::kUserAccountRecordType);
    ASSERT_EQ(accounts.size(), 1u);
    // The action is still the seeded 1, so the refused save changed nothing on the server.
    EXPECT_EQ(fieldOf(accounts.begin()->second, keys::kActionKey).integerValue(), 1);
}

TEST_F(CloudProfilesTest, EditingRewritesTheRecordWithSettingsOnlyForTheCurrentProfile) {
    struct Case {
        const char* what;
        bool current;
        bool recordFromThePass;
    };
    // The cases vary two things together: whether the profile is the open one, which decides about
    // the settings, and whether a record is handed over or null, in which case the manager has to
    // look it up itself.
    const Case cases[] = {
        {"the current profile, its record from the pass", true, true},
        {"another profile, its record fetched again", false, false},
    };
    // The open database's default currency, a key no template currency has.
    struct NamedCurrency : CurrencyRecord {
        std::string key() const override { return "XTS"; }
        double rate() const override { return 1; }
    };
    // Set once before the loop, so the value is there in both cases. Its absence from the second
    // archive is then due to the profile not being current and not to a missing currency.
    provider->setDefaultCurrency(std::make_shared<NamedCurrency>());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string key = test.current ? profileKey : other->primaryKey();
        const auto seeded = cloudProfile(key, 1, 1'700'000'000);
        seed(seeded);
        auto local = store->getAccount(key);
        ASSERT_TRUE(local);
        local->setAction(2);
        local->setDateLastChangeAccount(fnd::Date(1'700'000'100.7));
        local->setDateDownloadFile(fnd::Date(1'600'000'000));
        const auto record = test.recordFromThePass ? fetchRecord(profileRecordName(key)) : nullptr;

        const auto context = runOperation([&](const auto& completion, const auto& passContext) {
            manager->editCloudProfile(local, record, completion, passContext);
        });
        EXPECT_FALSE(context->error());

        const auto accounts = serverRecords(keys::kUserAccountRecordType);
        // Looked up by name and not by count, because the first case's record is still on the
        // server when the second case runs.
        const auto found = accounts.find(profileRecordName(key));
        ASSERT_NE(found, accounts.end());
        const fnd::Value& fields = found->second;
        EXPECT_EQ(fieldOf(fields, keys::kActionKey).integerValue(), 2);
        EXPECT_EQ(fieldOf(fields, keys::kChangeDateKey).integerValue(),
                  millisecondsOf(1'700'000'100.7));
        EXPECT_EQ(fieldOf(fields, keys::kRestoreDateKey).integerValue(),
                  millisecondsOf(1'600'000'000));
        // The files stay as they were.
        ASSERT_TRUE(fieldOf(fields, keys::kBaseDataKey).array());
        // One reference and the same file record by name: an edit must neither drop the seeded
        // file nor replace it with a newly uploaded one.
        EXPECT_EQ(fieldOf(fields, keys::kBaseDataKey).array()->size(), 1u);
        EXPECT_TRUE(
            serverRecords(keys::kFileRecordType).contains(seeded[1]->recordID().recordName()));

        const auto saved = fetchRecord(profileRecordName(key));
        ASSERT_TRUE(saved);
        const auto* object = saved->objectForKey(keys::kObjectKey);
        ASSERT_TRUE(object && std::holds_alternative<fnd::Data>(*object));
        auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(std::get<fnd::Data>(*object));
        ASSERT_TRUE(unarchiver.ok());
        const auto archived = unarchiver->decodeObject("profile").objectAs<UserAccount>();
        ASSERT_TRUE(archived);
        EXPECT_EQ(archived->primaryKey(), key);
        const auto settings = unarchiver->decodeObject("settings");
        if (test.current) {
            ASSERT_TRUE(settings.isDictionary());
            const auto entries = settings.entries();
            // Asserted before the lookup below, since at() throws when the key is missing.
            ASSERT_TRUE(entries.contains("defaultCurrencyKey"));
            EXPECT_EQ(entries.at("defaultCurrencyKey").value().stringOr(""), "XTS");
        } else {
            EXPECT_TRUE(settings.isNone());
        }
    }
}

TEST_F(CloudProfilesTest, EditingFailuresGoIntoTheContext) {
    struct Case {
        const char* what;
        const char* fault;
        const char* logged;
        // Whether the profile went up anew after the failure.
        bool uploaded;
    };
    // The two fetch failures differ in what follows. After throttling the profile is not sent,
    // while after an internal error it is uploaded anew. Both leave an error in the context, so an
    // error there doesn't mean that nothing was uploaded.
    const Case cases[] = {
        {"the fetch is throttled",
         R"({"kind":"ck-error","serverErrorCode":"THROTTLED","status":429,"retryAfter":3,)"
         R"("call":"records/lookup","count":1})",
         "CloudKitSyncManager: Synchronize profiles. edit cloud profile error: ", false},
        {"the fetch fails",
         R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","status":500,)"
         R"("call":"records/lookup","count":1})",
         "CloudKitSyncManager: Fetching profile record operation error: ", true},
        {"the save is refused",
         R"({"kind":"ck-partial","serverErrorCode":"QUOTA_EXCEEDED",)"
         R"("recordName":"OrvaneUserAccount.*","count":1})",
         "CloudKitSyncManager: Saving profile record operation error: ", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string key = other->primaryKey();
        // Read from the fault's own text: a fault on "records/lookup" needs the manager to fetch,
        // so such a case passes no record. A new fetch case has to name that call, or it would
        // take the path of a refused save.
        const bool throughFetch = std::string(test.fault).find("lookup") != std::string::npos;
        // For the fetch cases the server is left without a profile record, so one found afterwards
        // can have come from the manager's upload alone.
        if (!throughFetch) {
            seed(cloudProfile(key, 0, 1'700'000'000));
        }
        auto local = store->getAccount(key);
        local->setDateLastChangeAccount(fnd::Date(1'700'000'200));
        const auto record = throughFetch ? nullptr : fetchRecord(profileRecordName(key));
        ASSERT_TRUE(server->armFault(test.fault));
        testing::LogCapture log;

        const auto context = runOperation([&](const auto& completion, const auto& passContext) {
            manager->editCloudProfile(local, record, completion, passContext);
        });

        EXPECT_TRUE(context->error());
        EXPECT_EQ(log.flagOf(test.logged), kLogFlagError);
        const auto accounts = serverRecords(keys::kUserAccountRecordType);
        if (throughFetch) {
            EXPECT_EQ(accounts.contains(profileRecordName(key)), test.uploaded);
        } else {
            ASSERT_TRUE(accounts.contains(profileRecordName(key)));
            // The local change date is 200 seconds later than the seeded one, so finding the
            // seeded date shows that the refused save left the record as it was.
            EXPECT_EQ(
                fieldOf(accounts.at(profileRecordName(key)), keys::kChangeDateKey).integerValue(),
                millisecondsOf(1'700'000'000));
        }
        // The cases share one server and one profile, so each clears the profile records away.
        // Otherwise the record uploaded in the second case would still be there when the third
        // seeds its own under the same name.
        for (const auto& [name, fields] : accounts) {
            (void)fields;
            auto remove = ck::ModifyRecordsOperation::make({}, {ck::RecordID(name)});
            database->addOperation(remove);
            remove->waitUntilFinished();
        }
    }
}

TEST_F(CloudProfilesTest, EditingWithoutARecordAnywhereUploadsTheProfileAndSavesNothingElse) {
    auto local = store->getAccount(other->primaryKey());
    ASSERT_TRUE(local);

    // No record is passed and none was seeded, so the lookup finds nothing and the edit has to
    // turn into an upload.
    const auto context = runOperation([&](const auto& completion, const auto& passContext) {
        manager->editCloudProfile(local, nullptr, completion, passContext);
    });
    EXPECT_FALSE(context->error());

    const std::string name = profileRecordName(other->primaryKey());
    EXPECT_TRUE(serverRecords(keys::kUserAccountRecordType).contains(name));
    // Counts the requests that save this record. A second one would mean that the edit was also
    // written on top of the upload.
    int saves = 0;
    for (const auto& body : recording->bodiesOf("records/modify")) {
        saves += namesSavedBy(body).contains(name) ? 1 : 0;
    }
    EXPECT_EQ(saves, 1) << "the upload's save alone";
    EXPECT_EQ(store->getAccount(other->primaryKey())->typeDownloadDatabase(), 2);
}

TEST_F(CloudProfilesTest, ReplacingThrowsTheCloudSideAwayAndUploadsWithTheDispatcherHeld) {
    const auto oldRecords = cloudProfile(profileKey, 2, 1'700'000'000);
    const auto mine = journalRecords(profileKey, 30);
    const auto theirs = journalRecords(other->primaryKey(), 2);
    seed(oldRecords);
    seed(mine);
    seed(theirs);
    // Taken before the operation, so that the end of the test can tell a new dispatcher from the
    // old one merely resumed.
    const auto before = manager->syncDispatcherForAccountPK(profileKey);
    ASSERT_TRUE(before);
    // The hook runs on whichever thread sends a call, so the list it fills is guarded here and
    // again where the test reads it.
    std::mutex seenMutex;
    std::vector<bool> suspendedAtCalls;
    recording->setBeforeCall([&](const std::string& call) {
        // Queries and modifies are the calls that read or change the journal, profile and file
        // records, so other calls are not judged.
        if (call != "records/query" && call != "records/modify") {
            return;
        }
        // The manager is asked before the lock is taken, so the lock isn't held across a call into
        // the manager.
        const auto dispatchers = manager->accountSyncDispatchers();
        const auto found = dispatchers.find(profileKey);
        std::lock_guard lock(seenMutex);
        // A stopped dispatcher is gone from the map: nothing can send either.
        suspendedAtCalls.push_back(found == dispatchers.end() || found->second->isSuspended());
    });
    auto local = store->getAccount(profileKey);
    local->setDateDownloadFile(fnd::Date(1'700'000'300));
    const auto record = fetchRecord(profileRecordName(profileKey));
    ASSERT_TRUE(record);

    const auto context = runOperation([&](const auto& completion, const auto& passContext) {
        manager->replaceCloudProfile(local, record, completion, passContext);
    });
    // Removed as soon as the operation is over: the new dispatcher is no longer held, and a call
    // of its own would add a false to the list.
    recording->setBeforeCall(nullptr);
    EXPECT_FALSE(context->error());

    // The journal records are gone, the other profile's stay.
    std::set<std::string> journal;
    for (const auto& [name, fields] : serverRecords(keys::kSyncRecordType)) {
        journal.insert(name);
    }
    EXPECT_EQ(journal, namesOf(theirs));
    // A new profile record under the same id, pointing at new file records only.
    const auto accounts = serverRecords(keys::kUserAccountRecordType);
    ASSERT_TRUE(accounts.contains(profileRecordName(profileKey)));
    const fnd::Value& fields = accounts.at(profileRecordName(profileKey));
    // The seeded restore date was 1'600'000'000, so finding the local account's date here shows
    // that the record was written anew.
    EXPECT_EQ(fieldOf(fields, keys::kRestoreDateKey).integerValue(), millisecondsOf(1'700'000'300));
    const auto files = serverRecords(keys::kFileRecordType);
    EXPECT_FALSE(files.empty());
    // The old names must be absent one by one, since a check for a non-empty list of files would
    // also pass if the old ones had stayed.
    for (const auto& old : std::vector(oldRecords.begin() + 1, oldRecords.end())) {
        EXPECT_FALSE(files.contains(old->recordID().recordName()));
    }
    ASSERT_TRUE(fieldOf(fields, keys::kBaseDataKey).array());
    // The profile lists as many files as the server holds, so no file record was left behind
    // unlisted.
    EXPECT_EQ(fieldOf(fields, keys::kBaseDataKey).array()->size(), files.size());

    // Held through every call, then a new dispatcher, sending again.
    {
        std::lock_guard lock(seenMutex);
        // Without this check the count below would also be zero if the hook had never recorded a
        // call.
        ASSERT_FALSE(suspendedAtCalls.empty());
        EXPECT_EQ(std::count(suspendedAtCalls.begin(), suspendedAtCalls.end(), false), 0);
    }
    const auto after = manager->accountSyncDispatchers();
    ASSERT_TRUE(after.contains(profileKey));
    EXPECT_NE(after.at(profileKey), before);
    EXPECT_FALSE(after.at(profileKey)->isSuspended());
}

}  // namespace cloud_profiles_test
}  // namespace orv
