/*
 * Tests the profile upload from end to end against a test server, and its building parts on their
 * own. The fixture keeps one profile open on an active manager; a typical test fills the profile's
 * folder, calls upload() and then reads the server's records, the mark in the store and what is
 * left in the temporary folder. Failures come from faults armed on the server, from a broken
 * database file or from a blocked temporary folder. Tests that run a table of cases share one
 * fixture between them, so a case first puts back the state it depends on.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace sync_upload_test {

namespace fs = std::filesystem;
namespace fields = icloud_record;

// The server keeps its records by account; serverRecords reads those of this one.
constexpr const char* kUploadAccount = "dana";

// A currency with a key of the test's choosing. The archive takes only the key, so the rate is a
// constant.
class UploadTestCurrency : public CurrencyRecord {
public:
    explicit UploadTestCurrency(std::string key) : key_(std::move(key)) {}
    std::string key() const override { return key_; }
    double rate() const override { return 1; }

private:
    std::string key_;
};

// What a reader of a profile record's "object" finds in it.
struct ReadProfileArchive {
    std::shared_ptr<UserAccount> profile;
    // Kept apart from the currency key, so that a test can tell a missing "settings" from one that
    // is there with an empty currency.
    bool hasSettings = false;
    // None when "settings" holds no "defaultCurrencyKey".
    std::optional<std::string> defaultCurrencyKey;
};

// Unpacks the archive with key names written out here instead of the upload's constants, so that a
// changed constant shows up as a failing test.
ReadProfileArchive readProfileArchive(const fnd::Data& data) {
    ReadProfileArchive read;
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(data);
    EXPECT_TRUE(unarchiver.ok());
    // EXPECT_TRUE only records the failure and goes on, so the function has to leave by itself
    // before the unarchiver is used.
    if (!unarchiver.ok()) {
        return read;
    }
    read.profile = unarchiver->decodeObject("profile").objectAs<UserAccount>();
    read.hasSettings = unarchiver->containsValue("settings");
    // Without "settings" there are no entries to find, and the currency key stays unset.
    const auto settings = unarchiver->decodeObject("settings").entries();
    if (auto found = settings.find("defaultCurrencyKey"); found != settings.end()) {
        // A value of another type turns into a text no case expects, so it fails the comparison
        // instead of passing for an empty key.
        read.defaultCurrencyKey = found->second.value().stringOr("<not a text>");
    }
    return read;
}

// The decoded "path" of a file record as the server holds it ("" when it is not Base64).
std::string uploadDecodedPath(const fnd::Value& recordFields) {
    // A record without a path falls back to a text that isn't Base64 and so ends in the same empty
    // answer.
    const auto decoded =
        fnd::dataWithBase64EncodedString(recordFields["path"]["value"].stringOr("<none>"));
    return decoded ? std::string(decoded->vector().begin(), decoded->vector().end()) : "";
}

// Makes the missing folders on the way, so a test can name a nested file directly. The contents
// are written as bytes, unchanged.
void writeUploadFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// The test's profile, open and current, on an active manager whose profile pass never starts
// (no profile load is announced): each test runs the upload itself.
class UploadTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        // A fatal failure in the base class returns only from its own SetUp. Without this test the
        // set-up would go on with objects that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        setSwitch(true);
        makeManager();
        ASSERT_TRUE(becomeAvailable());
        // The manager becomes active through work on the main queue, so the test runs that queue
        // until it is, for at most 10 seconds.
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return manager->isActive(); }, 10));
        fnd::testing::settleQueues();
        profileID = manager->profileIDForProfilePrimaryKey(profileKey);
        // The record name as the server knows it: the record type, a dot and the profile's id. The
        // tests look their profile record up by it.
        profileRecordName = std::string(fields::kUserAccountRecordType) + "." + profileID;
        folder = profile->accountPath();
    }

    // Runs the upload of `uploaded` to its end, as a pass would: the completion is queued after
    // the call. Answers the pass's context.
    CloudKitSyncManager::OperationContext upload(const std::shared_ptr<UserAccount>& uploaded) {
        auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
        auto completion = fnd::BlockOperation::make([] {});
        manager->addCloudProfile(uploaded, completion, context);
        // By now the completion waits for the upload's last step. Where addCloudProfile left early
        // it has no dependency and ends at once, so the wait below works in both cases.
        manager->profilesOperationQueue()->addOperation(completion);
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 20));
        // Work that the upload has started on other queues is let finish before a test looks at
        // its effects.
        fnd::testing::settleQueues();
        return context;
    }

    // The server's records of a type, each by name with its "fields" (the control's list).
    std::map<std::string, fnd::Value> serverRecords(const std::string& type) {
        return server->recordFields(kUploadAccount, type);
    }

    // Writes straight to the database, past the manager, the way another device would. The ASSERT
    // ends only this helper; the calling test goes on.
    void saveOnServer(const std::vector<std::shared_ptr<ck::Record>>& records) {
        auto write = ModifyRecordsOperation::make(records);
        database->addOperation(write);
        write->waitUntilFinished();
        ASSERT_FALSE(write->modifyCompletionError());
    }

    // Removes every profile and file record of the account.
    // (Profile records first: deleting one takes the file records it owns.)
    void clearServer() {
        // The records are listed anew for each type. File records that went with their owner in
        // the first turn are therefore not asked for again in the second.
        for (const auto& type : {fields::kUserAccountRecordType, fields::kFileRecordType}) {
            std::vector<ck::RecordID> all;
            for (const auto& [name, recordFields] : serverRecords(type)) {
                (void)recordFields;
                all.emplace_back(name);
            }
            auto clear = ModifyRecordsOperation::make({}, all);
            database->addOperation(clear);
            clear->waitUntilFinished();
            EXPECT_FALSE(clear->modifyCompletionError());
        }
    }

    // A profile record as another device left it.
    std::shared_ptr<ck::Record> seededProfileRecord(int64_t action, fnd::Date changeDate,
                                                    fnd::Date restoreDate) {
        auto record =
            CKRecordOrvane::recordWithRecordType(fields::kUserAccountRecordType, profileID);
        record->setObject(fields::kActionKey, action);
        record->setObject(fields::kChangeDateKey, changeDate);
        record->setObject(fields::kRestoreDateKey, restoreDate);
        // The upload writes the real primary key into this field, so "seeded" shows that the
        // record has not been replaced.
        record->setObject(fields::kProfilePKKey, std::string("seeded"));
        return record;
    }

    // Asks the store, as the mark counts only once it has been written there.
    int32_t storedType() { return store->getAccount(profileKey)->typeDownloadDatabase(); }

    // The upload's folders left in the temporary folder.
    static size_t temporaryFolders() {
        std::error_code ec;
        size_t count = 0;
        // With an error code given, a missing temporary folder yields no entries instead of an
        // exception, and the count is 0.
        for (const auto& entry : fs::directory_iterator(BaseProvider::tmpPath(), ec)) {
            count += entry.is_directory() ? 1 : 0;
        }
        return count;
    }

    // Filled by SetUp for the test's own profile; a test that uploads another one works out its
    // own id.
    std::string profileID;
    std::string profileRecordName;
    fs::path folder;
};

// Calls profileArchiveData directly, without an upload, and reads the bytes back the way a
// receiver would.
TEST_F(UploadTest, TheProfileArchiveCarriesTheProfileAndOnlyOnRequestTheDefaultCurrency) {
    struct Case {
        const char* name;
        std::optional<std::string> openCurrency;
        bool withSettings;
        std::optional<std::string> expectedCurrencyKey;
    };
    // The second and third case must not look alike: a missing default currency gives an empty
    // key, an archive without settings gives no key at all.
    const Case cases[] = {
        {"current profile with a default currency", "CHF", true, "CHF"},
        {"current profile without a default currency", std::nullopt, true, ""},
        {"another profile", "CHF", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The currency belongs to the open profile. In the third case it is set too, so the key's
        // absence comes from the flag and not from a missing currency.
        provider->setDefaultCurrency(
            c.openCurrency ? std::make_shared<UploadTestCurrency>(*c.openCurrency) : nullptr);
        profile->setDateLastChangeAccount(fnd::Date(1'700'000'123));
        profile->setAction(2);
        const auto read = readProfileArchive(manager->profileArchiveData(profile, c.withSettings));
        ASSERT_TRUE(read.profile);
        EXPECT_EQ(read.profile->primaryKey(), profile->primaryKey());
        EXPECT_EQ(read.profile->name(), "Household");
        EXPECT_EQ(read.profile->action(), 2u);
        // The change date has to survive the archive to the second.
        EXPECT_EQ(CloudKitSyncManager::wholeSeconds(read.profile->dateLastChangeAccount()),
                  1'700'000'123);
        EXPECT_EQ(read.hasSettings, c.withSettings);
        EXPECT_EQ(read.defaultCurrencyKey, c.expectedCurrencyKey);
    }
}

// Checks the order of the steps through the dependencies alone; what the steps do is left to the
// tests below.
TEST_F(UploadTest, TheUploadIsAFetchThenPreparationThenBothWritesThenTheCheckThenTheSave) {
    // Held before it starts, the queue shows what the upload scheduled and how it is tied.
    manager->profilesOperationQueue()->setSuspended(true);
    auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
    auto completion = fnd::BlockOperation::make([] {});
    manager->addCloudProfile(profile, completion, context);
    const auto operations = manager->profilesOperationQueue()->operations();
    // Seven, and the completion is not among them: it is tied to the chain but queued by the
    // caller.
    ASSERT_EQ(operations.size(), 7u);
    // The operations come back in the order in which addCloudProfile queued them, which is how
    // each gets its name here.
    const auto& fetch = operations[0];
    const auto& prepare = operations[1];
    const auto& deleting = operations[2];
    const auto& savingFiles = operations[3];
    const auto& check = operations[4];
    const auto& savingProfile = operations[5];
    const auto& complete = operations[6];
    using Deps = std::vector<std::shared_ptr<fnd::Operation>>;
    const auto dependenciesOf = [](const std::shared_ptr<fnd::Operation>& operation) {
        auto list = operation->dependencies();
        // The order within a list of dependencies doesn't matter to the test, so both sides are
        // sorted by pointer before they are compared.
        std::sort(list.begin(), list.end());
        return list;
    };
    const auto sorted = [](Deps list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_TRUE(std::dynamic_pointer_cast<FetchRecordsOperation>(fetch));
    EXPECT_TRUE(dependenciesOf(fetch).empty());
    EXPECT_EQ(dependenciesOf(prepare), Deps{fetch});
    EXPECT_TRUE(std::dynamic_pointer_cast<ModifyRecordsOperation>(deleting));
    EXPECT_EQ(dependenciesOf(deleting), Deps{prepare});
    EXPECT_TRUE(std::dynamic_pointer_cast<ModifyRecordsOperation>(savingFiles));
    // The file records are written once the old profile record, which would take them along,
    // is gone.
    EXPECT_EQ(dependenciesOf(savingFiles), sorted({prepare, deleting}));
    // The check reads the results of both writes, so it has to wait for both.
    EXPECT_EQ(dependenciesOf(check), sorted({deleting, savingFiles}));
    auto save = std::dynamic_pointer_cast<ModifyRecordsOperation>(savingProfile);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->savePolicy(), ck::RecordSavePolicy::AllKeys);
    EXPECT_EQ(dependenciesOf(savingProfile), Deps{check});
    EXPECT_EQ(dependenciesOf(complete), Deps{savingProfile});
    EXPECT_EQ(dependenciesOf(completion), Deps{complete});
    // The held chain is now let run to its end, so that none of its operations is still waiting
    // when the fixture goes.
    manager->profilesOperationQueue()->addOperation(completion);
    manager->profilesOperationQueue()->setSuspended(false);
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 20));
}

TEST_F(UploadTest, TheFolderGoesUpAsFileRecordsThatTheProfileRecordOwnsAndAttachmentsFollow) {
    // Of these files only the note belongs in the upload, and its name with accents and a dash
    // also tests how the path is encoded. The icon and the photo are synced on their own, and the
    // other three are not sent at all.
    writeUploadFile(folder / "Notes" / "Zürich – été.txt", "notes");
    writeUploadFile(folder / "CloudData" / "state.plist", "state");
    writeUploadFile(folder / "CustomGuideImages" / "icon-1.png", "icon");
    writeUploadFile(folder / "ObjectsData" / "2026" / "photo-1.jpg", "photo");
    writeUploadFile(folder / "cover.icloud", "placeholder");
    writeUploadFile(folder / "preview.ppng", "preview");
    // Held, the dispatcher keeps the files handed to it in its queue.
    auto dispatcher = manager->syncDispatcherForAccountPK(profileKey);
    ASSERT_TRUE(dispatcher);
    // Has to happen before the upload, whose last step hands the attachments over; a running
    // dispatcher could take them off its queue before the test has looked.
    dispatcher->setSuspended(true);
    const auto context = upload(profile);
    EXPECT_FALSE(context->error());

    const auto profiles = serverRecords(fields::kUserAccountRecordType);
    ASSERT_EQ(profiles.count(profileRecordName), 1u);
    const auto& profileFields = profiles.at(profileRecordName);
    EXPECT_EQ(profileFields["profilePK"]["value"].stringOr(""), profileKey);
    EXPECT_EQ(profileFields.find("version"), nullptr);
    const auto* baseData = profileFields["baseData"]["value"].array();
    ASSERT_TRUE(baseData);
    std::set<std::string> referenced;
    // The profile record only lists its files: its references must not carry the action that
    // deletes.
    for (const auto& reference : *baseData) {
        EXPECT_EQ(reference["action"].stringOr(""), "NONE");
        referenced.insert(reference["recordName"].stringOr(""));
    }
    std::set<std::string> uploadedPaths;
    std::set<std::string> fileNames;
    for (const auto& [name, recordFields] : serverRecords(fields::kFileRecordType)) {
        fileNames.insert(name);
        uploadedPaths.insert(uploadDecodedPath(recordFields));
        // The reference in the other direction does carry it, so the server deletes a file record
        // together with its profile record.
        EXPECT_EQ(recordFields["ownerSync"]["value"]["recordName"].stringOr(""), profileRecordName);
        EXPECT_EQ(recordFields["ownerSync"]["value"]["action"].stringOr(""), "DELETE_SELF");
        EXPECT_EQ(recordFields["profileID"]["value"].stringOr(""), profileID);
        EXPECT_EQ(recordFields["senderID"]["value"].stringOr(""), manager->userRecordName());
    }
    // Equal sets mean that the profile record names each stored file record and names none that is
    // missing.
    EXPECT_EQ(referenced, fileNames);
    EXPECT_EQ(uploadedPaths.count("database.sql"), 1u);
    EXPECT_EQ(uploadedPaths.count("Notes/Zürich – été.txt"), 1u);
    for (const auto& path : uploadedPaths) {
        SCOPED_TRACE(path);
        for (const char* skipped : {"CloudData", "CustomGuideImages", "ObjectsData"}) {
            // rfind from position 0 finds the text only at the very start, so this says that no
            // path begins with a skipped folder's name.
            EXPECT_NE(path.rfind(skipped, 0), 0u);
        }
        EXPECT_EQ(path.find(".icloud"), std::string::npos);
        EXPECT_EQ(path.find(".ppng"), std::string::npos);
        EXPECT_EQ(path.find("-journal"), std::string::npos);
        EXPECT_EQ(path.find("-wal"), std::string::npos);
    }

    EXPECT_EQ(storedType(), 2);
    EXPECT_EQ(temporaryFolders(), 0u);
    // Pairs of path and action, so that a file queued with the wrong action fails the comparison
    // as well.
    std::set<std::pair<std::string, int64_t>> queuedFiles;
    for (const auto& item : dispatcher->queuedItems()->allObjects()) {
        const auto entries = item.entries();
        if (entries.count("path")) {
            queuedFiles.emplace(entries.at("path").value().stringOr(""),
                                entries.at("action").value().integerValue());
        }
    }
    // The paths are those of the live files in the profile's folder. The photo lies one level
    // down, which shows that ObjectsData is searched with its sub-folders.
    const std::set<std::pair<std::string, int64_t>> expectedFiles = {
        {(folder / "CustomGuideImages" / "icon-1.png").string(), 1},
        {(folder / "ObjectsData" / "2026" / "photo-1.jpg").string(), 1}};
    EXPECT_EQ(queuedFiles, expectedFiles);
    dispatcher->setSuspended(false);
}

TEST_F(UploadTest, OnlyTheCurrentProfilesRecordCarriesTheSettings) {
    provider->setDefaultCurrency(std::make_shared<UploadTestCurrency>("NOK"));
    // A second profile in the store, which is not the open one.
    auto other = UserAccount::create();
    other->setName("Other");
    ASSERT_TRUE(store->addAccount(other, false, true));
    struct Case {
        std::shared_ptr<UserAccount> uploaded;
        std::optional<std::string> currencyKey;
    };
    // The default currency stays set for both uploads. Only the open profile's record may carry
    // it, even though the other one is uploaded while it is available.
    for (const auto& c : {Case{profile, "NOK"}, Case{other, std::nullopt}}) {
        SCOPED_TRACE(c.uploaded->name());
        EXPECT_FALSE(upload(c.uploaded)->error());
        const auto name = std::string(fields::kUserAccountRecordType) + "." +
                          manager->profileIDForProfilePrimaryKey(c.uploaded->primaryKey());
        const auto profiles = serverRecords(fields::kUserAccountRecordType);
        ASSERT_EQ(profiles.count(name), 1u);
        // The server's list shows the bytes of the "object" field as Base64, so they are decoded
        // before the archive is read.
        const auto bytes =
            fnd::dataWithBase64EncodedString(profiles.at(name)["object"]["value"].stringOr(""));
        ASSERT_TRUE(bytes);
        const auto read = readProfileArchive(*bytes);
        ASSERT_TRUE(read.profile);
        EXPECT_EQ(read.profile->primaryKey(), c.uploaded->primaryKey());
        EXPECT_EQ(read.defaultCurrencyKey, c.currencyKey);
    }
}

// The cloud's record stays when neither local date is newer by a whole second, unless its action
// is 3. In both outcomes the profile ends up marked as synchronised.
TEST_F(UploadTest, AnExistingProfileRecordIsKeptWhenAsNewAndReplacedWhenDeletedOrOlder) {
    struct Case {
        const char* name;
        int64_t cloudAction;
        // The local profile's change date, against the cloud's 1,700,000,000.5.
        double localChange;
        bool replaced;
    };
    // With fractions cut off, 1,700,000,000.9 and the cloud's 1,700,000,000.5 are the same second,
    // so the first case is kept. The third is one second ahead and replaces the record. The last
    // would be kept by its dates and is replaced for its action alone.
    const Case cases[] = {
        {"equal to the second", 1, 1'700'000'000.9, false},
        {"cloud newer", 1, 1'699'999'000, false},
        {"local newer by a second", 1, 1'700'000'001, true},
        {"deleted elsewhere with equal dates", 3, 1'700'000'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seeded = seededProfileRecord(c.cloudAction, fnd::Date(1'700'000'000.5),
                                          fnd::Date(1'600'000'000));
        // An old file record the seeded profile owns: deleting the profile record takes it.
        auto oldFile = CKRecordOrvane::recordWithRecordType(fields::kFileRecordType);
        oldFile->setObject(fields::kOwnerSyncKey,
                           ck::Reference(seeded->recordID(), ck::Reference::Action::DeleteSelf));
        saveOnServer({seeded, oldFile});
        profile->setDateLastChangeAccount(fnd::Date(c.localChange));
        // The same second as the cloud's restore date, so that the change date alone decides.
        // Rounding instead of cutting would make .7 a second newer and fail the kept cases.
        profile->setDateDownloadFile(fnd::Date(1'600'000'000.7));
        // The case before left the mark at 2. Without this reset the check at the end would pass
        // even if the upload marked nothing.
        profile->setTypeDownloadDatabase(0);
        ASSERT_TRUE(store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));

        EXPECT_FALSE(upload(profile)->error());
        const auto profiles = serverRecords(fields::kUserAccountRecordType);
        ASSERT_EQ(profiles.count(profileRecordName), 1u);
        const auto files = serverRecords(fields::kFileRecordType);
        // The primary key tells which record stands there now: the seeded one or the uploaded one.
        EXPECT_EQ(profiles.at(profileRecordName)["profilePK"]["value"].stringOr(""),
                  c.replaced ? profileKey : "seeded");
        EXPECT_EQ(files.count(oldFile->recordID().recordName()), c.replaced ? 0u : 1u);
        // Every file record the new profile record names stands on the server.
        size_t standing = 0;
        // The seeded record has no "baseData", so `standing` stays 0 in the kept cases, and the
        // comparison after the loop relies on that.
        if (const auto* baseData = profiles.at(profileRecordName)["baseData"]["value"].array()) {
            for (const auto& reference : *baseData) {
                standing += files.count(reference["recordName"].stringOr(""));
            }
            EXPECT_EQ(standing, baseData->size());
        }
        EXPECT_EQ(standing > 0, c.replaced);
        if (c.replaced) {
            EXPECT_EQ(profiles.at(profileRecordName)["action"]["value"].integerValue(),
                      static_cast<int64_t>(profile->action()));
        }
        EXPECT_EQ(storedType(), 2);
        EXPECT_EQ(temporaryFolders(), 0u);
        clearServer();
    }
}

TEST_F(UploadTest, AFailedWriteLeavesNoProfileRecordOverAPartialSetAndTheProfileUnsynchronised) {
    struct Case {
        const char* name;
        std::string fault;
        // Armed when the first write reaches the server, so that the lookup before it is
        // spared.
        bool armedAtTheFirstWrite;
        // Whether some file records stand on the server afterwards.
        bool someFiles;
    };
    // The faults are matched by the start of a record name or by the call, and each strikes once.
    // In the first case the remaining files are still stored; in the second all files are, and
    // only the profile record is refused. The failing lookups stop the upload before anything is
    // written.
    const Case cases[] = {
        {"one file record refused",
         R"({"kind":"ck-partial","serverErrorCode":"INTERNAL_ERROR","recordName":"OrvaneFile.*","count":1})",
         false, true},
        {"the profile record refused",
         R"({"kind":"ck-partial","serverErrorCode":"INTERNAL_ERROR","recordName":"OrvaneUserAccount.*","count":1})",
         true, true},
        {"the lookup failing",
         R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/lookup","count":1})",
         false, false},
        {"the lookup rate limited",
         R"({"kind":"ck-error","serverErrorCode":"THROTTLED","retryAfter":30,"call":"records/lookup","count":1})",
         false, false},
    };
    // Together with the database that makes at least three file records, so refusing one still
    // leaves some on the server. The photo would be queued as an attachment if the upload wrongly
    // went through.
    writeUploadFile(folder / "Notes" / "a.txt", "a");
    writeUploadFile(folder / "Notes" / "b.txt", "b");
    writeUploadFile(folder / "ObjectsData" / "photo-1.jpg", "photo");
    auto dispatcher = manager->syncDispatcherForAccountPK(profileKey);
    ASSERT_TRUE(dispatcher);
    dispatcher->setSuspended(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearServer();
        // Starts as true when the fault is armed right away, which keeps the hook below from
        // arming it a second time.
        auto armed = std::make_shared<std::atomic<bool>>(!c.armedAtTheFirstWrite);
        if (!c.armedAtTheFirstWrite) {
            ASSERT_TRUE(server->armFault(c.fault));
        }
        // exchange answers the old value, so only the first write arms the fault. The server holds
        // no old record to delete, so that first write is the one of the files; the fault lets
        // them pass and meets the profile record in the next one.
        server->transport()->setBeforeCall([&, armed](const std::string& call, int) {
            if (call == "records/modify" && !armed->exchange(true)) {
                EXPECT_TRUE(server->armFault(c.fault));
            }
        });
        const auto context = upload(profile);
        // The hook refers to this turn's case and must not outlive it. The next turn's clearServer
        // writes to the server as well.
        server->transport()->setBeforeCall(nullptr);
        EXPECT_TRUE(armed->load());
        // Also true for the rate-limited lookup, which names a wait of 30 seconds: upload() waits
        // 20 at most, so the upload has to end with its error instead of sitting the time out.
        EXPECT_TRUE(context->error());
        EXPECT_EQ(serverRecords(fields::kUserAccountRecordType).count(profileRecordName), 0u);
        EXPECT_EQ(!serverRecords(fields::kFileRecordType).empty(), c.someFiles);
        // The mark starts at 0 and no case may change it, so it needs no reset between turns.
        EXPECT_EQ(storedType(), 0);
        EXPECT_EQ(temporaryFolders(), 0u);
        EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
    }
    dispatcher->setSuspended(false);
}

// The file passes for a database by its first 16 bytes and is still there after the failed copy,
// so it doesn't count as a file that has just vanished.
TEST_F(UploadTest, AFolderThatCannotBeCopiedIsNeitherSavedNorMarkedAndDoesNotFailThePass) {
    // The format text without a database behind it: SQLite's copy of it fails.
    writeUploadFile(folder / "broken.sql",
                    std::string("SQLite format 3") + '\0' + std::string(200, 'x'));
    testing::LogCapture log;
    const auto context = upload(profile);
    // A failed copy is told by the log alone, so the context stays without an error.
    EXPECT_FALSE(context->error());
    EXPECT_TRUE(serverRecords(fields::kUserAccountRecordType).empty());
    EXPECT_TRUE(serverRecords(fields::kFileRecordType).empty());
    EXPECT_EQ(storedType(), 0);
    EXPECT_EQ(temporaryFolders(), 0u);
    EXPECT_EQ(log.flagOf("PrepareRecordsOperation copy content to temp dir error"), kLogFlagError);
}

// The upload must leave before it builds any operation, and it must not tie the completion to a
// chain that doesn't exist.
TEST_F(UploadTest, WithoutATemporaryFolderNothingIsScheduled) {
    // A file where the temporary folder should be: no folder can be made inside it.
    const fs::path temporary = fnd::Sandbox::temporary();
    fs::remove_all(temporary);
    writeUploadFile(temporary, "in the way");
    testing::LogCapture log;
    auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
    auto completion = fnd::BlockOperation::make([] {});
    manager->addCloudProfile(profile, completion, context);
    EXPECT_EQ(manager->profilesOperationQueue()->operationCount(), 0u);
    // Without a dependency the caller's completion can run at once, so a pass isn't held up by the
    // missing upload.
    EXPECT_TRUE(completion->dependencies().empty());
    EXPECT_FALSE(context->error());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Create temp path error"), kLogFlagError);
    EXPECT_EQ(log.flagOf("Add cloud profile. Can't create temp path."), kLogFlagError);
    // The real folder is put back for whatever uses the temporary folder after this test.
    fs::remove(temporary);
    fs::create_directories(temporary);
}

TEST_F(UploadTest, TheCopyOfAnOpenDatabaseHoldsOnlyWhatWasCommitted) {
    // 500 committed rows; then a second writer's large transaction spills uncommitted pages
    // into the database file (its journal beside it) and is rolled back after a while. The
    // copy taken meanwhile holds the committed rows alone and is a sound database by itself.
    sqlite3* db = provider->connection()->pDb();
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE upload_probe(n INTEGER, pad BLOB);"
                           "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "WHERE n < 500) INSERT INTO upload_probe SELECT n, NULL FROM c;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Set once the large insert has run, so the copy can't start before the transaction is under
    // way.
    std::promise<void> spilled;
    std::thread writing([&] {
        sqlite3* writer = nullptr;
        sqlite3_open((folder / "database.sql").c_str(), &writer);
        // About 4 MB of random data against a cache of 10 pages forces SQLite to write uncommitted
        // pages to the file. These rows have negative numbers, the committed ones positive, which
        // lets the last query tell them apart.
        sqlite3_exec(writer,
                     "PRAGMA cache_size = 10; BEGIN;"
                     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                     "WHERE n < 20000) INSERT INTO upload_probe SELECT -n, randomblob(200) FROM c;",
                     nullptr, nullptr, nullptr);
        spilled.set_value();
        // Keeps the transaction open for a while so that the copy meets it.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        sqlite3_exec(writer, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    });
    spilled.get_future().wait();
    const fs::path destination = root() / "upload-copy";
    std::vector<std::pair<fs::path, fs::path>> copies;
    fnd::Error error;
    const bool copied = CloudKitSyncManager::copyAndAddContentPathsOfDirectoryAtPath(
        folder, destination, copies, &error);
    // Joined before the first ASSERT, because that may return from the test, and destroying a
    // thread that hasn't been joined ends the whole program.
    writing.join();
    ASSERT_TRUE(copied);
    std::set<std::string> copiedNames;
    for (const auto& [from, to] : copies) {
        EXPECT_EQ(to, destination / from.lexically_relative(folder));
        copiedNames.insert(to.filename().string());
    }
    EXPECT_EQ(copiedNames.count("database.sql"), 1u);
    // The journal lies beside the live database during the write; next to the copy, SQLite could
    // take it for the copy's own.
    EXPECT_FALSE(fs::exists(destination / "database.sql-journal"));
    sqlite3* copy = nullptr;
    // Opened for reading only, so that the check itself can't change the copy.
    ASSERT_EQ(sqlite3_open_v2((destination / "database.sql").c_str(), &copy, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    std::string check;
    std::string rows;
    // SQLite calls this for each row; it keeps the first column and answers 0 to go on. It
    // captures nothing, so it converts to the plain function pointer SQLite wants, and the target
    // text comes in through `out`.
    const auto firstValue = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
    };
    sqlite3_exec(copy, "PRAGMA integrity_check;", firstValue, &check, nullptr);
    sqlite3_exec(copy, "SELECT count(*) || '/' || sum(n < 0) FROM upload_probe;", firstValue, &rows,
                 nullptr);
    sqlite3_close(copy);
    EXPECT_EQ(check, "ok");
    // 500 rows in all, none of them negative.
    EXPECT_EQ(rows, "500/0");
}

TEST_F(UploadTest, TheWalkPassesOverNamesThatTravelOnTheirOwnOrAreNotFiles) {
    // The last three are near misses: a folder's name with an extension added, a name without a
    // dot, and one where .icloud is not the last extension.
    const std::pair<const char*, bool> cases[] = {
        {"CloudData", true},        {"CustomGuideImages", true}, {"ObjectsData", true},
        {"photo.icloud", true},     {"thumb.ppng", true},        {"database.sql", false},
        {"ObjectsData.txt", false}, {"icloud", false},           {"cloud.icloud.txt", false},
    };
    for (const auto& [name, skipped] : cases) {
        EXPECT_EQ(CloudKitSyncManager::needsSkipContent(name), skipped) << name;
    }
}

TEST_F(UploadTest, AFileRecordNeedsItsIdsAPathAndAReadableFile) {
    // The name isn't ASCII, so reading the file's attributes is tested with such a path as well.
    const fs::path file = root() / "Ärger ö.txt";
    writeUploadFile(file, "12345");
    struct Case {
        const char* name;
        std::string profileID, senderID, path;
        fs::path url;
        bool built;
    };
    // Each case after the first spoils a single argument, so a failure points to the check that is
    // missing.
    const Case cases[] = {
        {"complete", "P.U", "U", "Notes/Ärger ö.txt", file, true},
        {"no profile id", "", "U", "a", file, false},
        {"no sender id", "P.U", "", "a", file, false},
        {"no path", "P.U", "U", "", file, false},
        {"no file", "P.U", "U", "a", root() / "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Error error;
        auto record = CloudKitSyncManager::fileRecordWithProfileID(c.profileID, c.senderID, c.path,
                                                                   c.url, &error);
        ASSERT_EQ(record != nullptr, c.built);
        if (!record) {
            continue;
        }
        EXPECT_EQ(record->recordType(), fields::kFileRecordType);
        // The field holds the relative path that was passed in, not the name of the file the asset
        // reads from.
        EXPECT_EQ(std::get<std::string>(*record->objectForKey(fields::kPathKey)),
                  fnd::base64EncodedString(fnd::Data::fromString("Notes/Ärger ö.txt")));
        // The file holds "12345", which is 5 bytes.
        EXPECT_EQ(std::get<int64_t>(*record->objectForKey(fields::kDataLengthKey)), 5);
        EXPECT_EQ(std::get<ck::Asset>(*record->objectForKey(fields::kDataKey)).fileURL(), file);
    }
}

}  // namespace sync_upload_test
}  // namespace orv
