#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ProfilePassTesting.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace sync_merge_test {

namespace fs = std::filesystem;
using Flags = CloudKitSyncManager::MergeFlags;

// What the storage layer showed: alerts by message, wait views shown and hidden.
class MergeRecordingInterface : public DatabaseUserInterface {
public:
    void presentInfoAlert(const std::string& title,
                          const std::optional<std::string>& message) override {
        {
            std::lock_guard lock(mutex);
            alerts.push_back(message.value_or(title));
        }
        if (onAlert) {
            onAlert();
        }
    }
    void showWaitViewWithType(int64_t) override { ++shown; }
    void hideWaitView() override { ++hidden; }
    void disableHideWaitView() override {}
    void enableHideWaitView() override {}

    std::function<void()> onAlert;
    std::mutex mutex;
    std::vector<std::string> alerts;
    std::atomic<int> shown{0};
    std::atomic<int> hidden{0};
};

// The journal's sending, which runs a hook the first time an entry passes (the merge applying
// a saved entry hands the journal's own entry on here).
class MergeHookedSending : public JournalCloudSending {
public:
    void sendSync(const SyncPtr&, const std::string&, std::function<void()> done) override {
        ++sent;
        if (auto hook = std::exchange(onFirst, nullptr)) {
            hook();
        }
        if (done) {
            done();
        }
    }
    void sendDefaultCurrency() override {}
    std::function<void()> onFirst;
    std::atomic<int> sent{0};
};

class MergeTest : public testing::SyncManagerTest {
protected:
    static void SetUpTestSuite() {
        SyncManagerTest::SetUpTestSuite();
        // The program registers them at start-up: saved category entries are read through it.
        registerBudgetLogics();
    }

    void SetUp() override {
        SyncManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // On, but never available: what is handed to the send queue stays in its file. The
        // account answers that it has no iCloud account (record calls still work), else the
        // manager's own chain makes it available on a slow machine, its dispatcher sends the
        // queue and marks the profile sent, and the next merge is no longer a first one.
        ASSERT_TRUE(server->setAccountStatus("dana", 3));
        setSwitch(true);
        makeManager();
        // The manager's own profile passes start nothing (the server answers once a record is
        // made there): each test runs the merge itself.
        ProfilePassTestAccess::setObserver(
            *manager, [](CloudKitSyncManager::ProfileOperation, const std::string&,
                         const CloudKitSyncManager::CompletionOperation&,
                         const CloudKitSyncManager::OperationContext&) { return true; });
        ui = std::make_shared<MergeRecordingInterface>();
        DatabaseUserInterface::setShared(ui);
        savedStoreHooks_ = ProfileStoreHooks::current();
        ProfileStoreHooks storeHooks = savedStoreHooks_;
        storeHooks.reloadAccount = [this] { ++reloads; };
        ProfileStoreHooks::setCurrent(storeHooks);
        restored_ = fnd::NotificationCenter::defaultCenter().addObserver(
            DatabaseProvider::kRestoreBackupNotification, [this](const fnd::Notification&) {
                ++reopens;
            });
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);
    }
    void TearDown() override {
        FaultPoints::setHandler(nullptr);
        fnd::NotificationCenter::defaultCenter().removeObserver(restored_);
        ProfileStoreHooks::setCurrent(savedStoreHooks_);
        DatabaseUserInterface::setShared(nullptr);
        SyncManagerTest::TearDown();
    }

    std::string addPayee(const std::string& name, const std::string& key = {}) {
        auto payees = provider->getLogic<PayeeLogic>();
        auto payee = Payee::create();
        if (!key.empty()) {
            payee->setPrimaryKey(key);
        }
        payee->setName(name);
        EXPECT_TRUE(payees->saveObject(nullptr, payee, {.perform = false}).ok());
        return payee->primaryKey();
    }
    std::string payeeName(const std::string& key) {
        return text("SELECT name FROM payee WHERE primaryKey = '" + key + "'");
    }
    // A journal row written as it stands.
    void addJournalRow(const std::string& table, const std::string& itemId, uint64_t action) {
        auto entry = Sync::create();
        entry->setTableName(table);
        entry->setItemId(itemId);
        entry->setAction(action);
        entry->setSystemDate(fnd::Date::now());
        ASSERT_TRUE(journal->addObject(entry).ok());
    }

    fs::path databaseFile() { return *provider->databasePath(); }
    fs::path notSynced() { return manager->localNotSyncedItemsDirectoryPath(profile); }
    // The entries of a saved file: its list, or its one entry.
    static std::vector<SyncPtr> savedEntriesIn(const fs::path& file) {
        auto data = fnd::FileManager::defaultManager().contentsOfFile(file);
        if (!data.ok()) {
            return {};
        }
        auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
        if (!unarchiver.ok()) {
            return {};
        }
        const fnd::ArchiveValue root = unarchiver->decodeObject("Data");
        if (auto entry = root.objectAs<Sync>()) {
            return {entry};
        }
        return root.objectsOf<Sync>();
    }
    std::vector<fs::path> savedFiles() {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(notSynced(), ec), end; !ec && it != end; it.increment(ec)) {
            files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    std::set<std::string> savedItemIds() {
        std::set<std::string> ids;
        for (const auto& file : savedFiles()) {
            for (const auto& entry : savedEntriesIn(file)) {
                ids.insert(entry->itemId());
            }
        }
        return ids;
    }

    // A copy of the profile's database as it is now (the profile closed for the copy).
    fs::path snapshotDatabase(const std::string& name) {
        provider->closeDatabase();
        const fs::path copy = root() / name;
        fs::copy_file(databaseFile(), copy, fs::copy_options::overwrite_existing);
        EXPECT_TRUE(provider->reopenDatabase());
        return copy;
    }
    static void execOn(const fs::path& file, const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // A file record on the server holding `file` under the profile-relative `path`.
    ck::Reference uploadFile(const std::string& path, const fs::path& file) {
        auto record = std::make_shared<ck::Record>(
            "OrvaneFile", ck::RecordID("OrvaneFile." + fnd::makeUUIDString()));
        record->setObject("path", fnd::base64EncodedString(fnd::Data::fromString(path)));
        record->setObject("data", ck::Asset(file));
        auto save = ModifyRecordsOperation::make({record});
        database->addOperation(save);
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return save->isFinished(); }, 20));
        EXPECT_FALSE(save->modifyCompletionError());
        return ck::Reference(record->recordID(), ck::Reference::Action::None);
    }

    // The profile record describing `cloudProfile`, referencing `files`.
    std::shared_ptr<ck::Record> profileRecord(const std::shared_ptr<UserAccount>& cloudProfile,
                                              std::optional<fnd::Date> changeDate,
                                              std::vector<ck::Reference> files = {}) {
        auto record = std::make_shared<ck::Record>(
            "OrvaneUserAccount",
            ck::RecordID("OrvaneUserAccount." + cloudProfile->primaryKey() + ".dana"));
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(fnd::ArchiveValue(cloudProfile), "profile");
        auto data = archiver.finishEncoding();
        EXPECT_TRUE(data.ok());
        record->setObject("object", *data);
        record->setObject("profilePK", cloudProfile->primaryKey());
        if (changeDate) {
            record->setObject("changeDate", *changeDate);
        }
        if (!files.empty()) {
            record->setObject("baseData", files);
        }
        return record;
    }

    // Runs a merge of the open profile with the record to its end; the pass's context.
    CloudKitSyncManager::OperationContext merge(const std::shared_ptr<ck::Record>& record) {
        auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
        auto completion = fnd::BlockOperation::make([] {});
        manager->mergeLocalProfile(profile, record, completion, context);
        manager->profilesOperationQueue()->addOperation(completion);
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 30));
        fnd::testing::settleQueues();
        return context;
    }
    void load() {
        auto completion = fnd::BlockOperation::make([] {});
        manager->loadLocalNotSyncedItemsForProfile(profile, completion);
        manager->profilesOperationQueue()->addOperation(completion);
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completion->isFinished(); }, 30));
        fnd::testing::settleQueues();
    }

    // The item ids of the journal entries in the profile's send queue file.
    std::set<std::string> queuedItemIds() {
        fnd::testing::settleQueues();
        std::set<std::string> ids;
        auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
        if (!path) {
            return ids;
        }
        for (const auto& item : ArrayFile::initWithPath(path->string())->allObjects()) {
            if (auto entry = item.objectAs<Sync>()) {
                ids.insert(entry->itemId());
            }
        }
        return ids;
    }
    bool dispatcherSuspended() {
        auto dispatcher = manager->syncDispatcherForAccountPK(profileKey);
        return dispatcher && dispatcher->isSuspended();
    }
    std::shared_ptr<UserAccount> storedProfile() { return store->getAccount(profileKey); }

    // The file items in the profile's send queue file, by path.
    std::set<std::string> queuedFilePaths() {
        fnd::testing::settleQueues();
        std::set<std::string> paths;
        auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
        if (!path) {
            return paths;
        }
        for (const auto& item : ArrayFile::initWithPath(path->string())->allObjects()) {
            const auto entries = item.entries();
            if (entries.count("path")) {
                paths.insert(entries.at("path").value().stringOr(""));
            }
        }
        return paths;
    }

    std::shared_ptr<MergeRecordingInterface> ui;
    std::shared_ptr<SyncLogic> journal;
    // Reopenings of the open profile after its files were replaced, and reloads asked for.
    std::atomic<int> reopens{0};
    std::atomic<int> reloads{0};

private:
    ProfileStoreHooks savedStoreHooks_;
    fnd::NotificationObserverToken restored_;
};

fnd::Date mergeAt(double seconds) { return fnd::Date(1'700'000'000 + seconds); }

// How the saved entries lie in their folder: a file each (as folders written before lists
// hold them), or one list.
enum class SavedForm { FileEach, OneList };

class SavedEntriesTest : public MergeTest, public ::testing::WithParamInterface<SavedForm> {
protected:
    // The journal entry adding a new payee `name` (under `key` when one is given), dated now.
    static SyncPtr addEntry(const std::string& name, const std::string& key = {}) {
        auto payee = Payee::create();
        if (!key.empty()) {
            payee->setPrimaryKey(key);
        }
        payee->setName(name);
        auto entry = Sync::syncForItem(payee);
        entry->setAction(Sync::kActionAdd);
        entry->setSystemDate(fnd::Date::now());
        return entry;
    }
    void save(const std::vector<SyncPtr>& entries) {
        fs::create_directories(notSynced());
        if (GetParam() == SavedForm::FileEach) {
            for (const auto& entry : entries) {
                ASSERT_TRUE(SyncLogic::writeObject(entry, notSynced() / entry->itemId()).ok());
            }
            return;
        }
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(fnd::ArchiveValue(entries), "Data");
        auto data = archiver.finishEncoding();
        ASSERT_TRUE(data.ok());
        std::ofstream(notSynced() / "entries-000000", std::ios::binary)
            .write(reinterpret_cast<const char*>(data->bytes()),
                   static_cast<std::streamsize>(data->length()));
    }
};

INSTANTIATE_TEST_SUITE_P(Forms, SavedEntriesTest,
                         ::testing::Values(SavedForm::FileEach, SavedForm::OneList),
                         [](const ::testing::TestParamInfo<SavedForm>& info) {
                             return info.param == SavedForm::FileEach ? "FileEach" : "OneList";
                         });

TEST(MergeFlagsTest, FlagsComeFromWholeSecondsOfTheDates) {
    const fnd::Date base = mergeAt(0);
    struct Case {
        const char* name;
        std::optional<fnd::Date> download, sent, localChange, cloudChange;
        bool firstMerge, saveRecord, takeCloudSettings;
    };
    const Case cases[] = {
        {"never synchronised, same second", {}, {}, mergeAt(0.2), mergeAt(0.9), true, false, false},
        {"never synchronised, cloud newer", {}, {}, base, mergeAt(1), true, false, true},
        {"never sent, local newer takes the cloud's", {}, {}, mergeAt(1), base, true, false, true},
        {"downloaded before", base, {}, base, base, false, false, false},
        {"sent, local newer saves the record", {}, base, mergeAt(2), mergeAt(1.5), false, true, false},
        {"sent, cloud newer", {}, base, base, mergeAt(1), false, false, true},
        {"missing cloud date counts as 0", base, base, base, {}, false, true, false},
        {"both change dates missing", {}, {}, {}, {}, true, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        UserAccount profile;
        profile.setDateDownloadFile(each.download);
        profile.setDateLastSendiCloud(each.sent);
        profile.setDateLastChangeAccount(each.localChange);
        const Flags flags = CloudKitSyncManager::mergeFlags(profile, each.cloudChange);
        EXPECT_EQ(flags.firstMerge, each.firstMerge);
        EXPECT_EQ(flags.saveRecord, each.saveRecord);
        EXPECT_EQ(flags.takeCloudSettings, each.takeCloudSettings);
    }
}

// A never synchronised profile meets its cloud copy: the database becomes the cloud's, the local
// edits the journal accepts are applied on it, the refused one is sent as it was, and the
// profile is synchronised.
TEST_F(MergeTest, FirstMergePutsTheCloudFilesInPlaceAndAppliesTheLocalEdits) {
    const std::string before = addPayee("Before the copy");
    const fs::path cloudCopy = snapshotDatabase("cloud.sql");
    // The cloud's copy differs from the local one by this name.
    execOn(cloudCopy, "UPDATE payee SET name = 'Named in the cloud' WHERE primaryKey = '" +
                          before + "'");
    const std::string first = addPayee("After the copy 1");
    const std::string second = addPayee("After the copy 2");
    const fs::path kept = profile->accountPath() / "ObjectsData" / "kept.txt";
    fs::create_directories(kept.parent_path());
    std::ofstream(kept) << "attachment";

    const std::string relative = databaseFile().lexically_relative(profile->accountPath());
    auto record = profileRecord(profile, profile->dateLastChangeAccount(),
                                {uploadFile(relative, cloudCopy)});
    // The alert comes while the files are replaced.
    std::atomic<bool> suspendedWhilePlacing{false};
    ui->onAlert = [&] { suspendedWhilePlacing = dispatcherSuspended(); };
    auto context = merge(record);

    EXPECT_FALSE(context->error());
    EXPECT_TRUE(suspendedWhilePlacing.load());
    ASSERT_TRUE(provider->connection());
    EXPECT_EQ(payeeName(before), "Named in the cloud");
    EXPECT_EQ(payeeName(first), "After the copy 1");
    EXPECT_EQ(payeeName(second), "After the copy 2");
    // The cloud row is as new as the local edit: refused, and sent unchanged.
    EXPECT_EQ(queuedItemIds().count(before), 1u);
    EXPECT_EQ(queuedItemIds().count(first), 0u);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(queuedFilePaths().count(kept.string()), 1u);
    EXPECT_FALSE(fs::exists(notSynced()));
    auto stored = storedProfile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->typeDownloadDatabase(), 2);
    EXPECT_TRUE(stored->allFilesDownload());
    EXPECT_FALSE(stored->loading());
    EXPECT_EQ(reopens.load(), 1);
    EXPECT_EQ(reloads.load(), 0);
    EXPECT_EQ(ui->alerts.size(), 1u);
    EXPECT_EQ(ui->shown.load(), 1);
    EXPECT_EQ(ui->hidden.load(), 1);
    EXPECT_FALSE(dispatcherSuspended());
    // Nothing of the swap is left beside the profile folder.
    for (const auto& entry : fs::directory_iterator(profile->accountPath().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".restore-"), std::string::npos)
            << entry.path();
    }
}

// The cloud's files cannot be fetched: the local profile stays as it was, its saved changes wait
// in their folder for a later pass, and the pass fails.
TEST_F(MergeTest, FailedFetchKeepsTheLocalFilesAndTheSavedChanges) {
    const std::string payee = addPayee("Local");
    const std::string top = fnd::makeUUIDString();
    const std::string sub = fnd::makeUUIDString();
    const std::string deletedSub = fnd::makeUUIDString();
    for (const auto& [key, parent] : {std::pair{top, std::string()}, std::pair{sub, top},
                                      std::pair{deletedSub, top}}) {
        ASSERT_EQ(exec("INSERT INTO category (primaryKey, name, flowType, parentPrimaryKey) "
                       "VALUES ('" + key + "', 'Category " + key + "', 1, '" + parent + "')"),
                  SQLITE_DONE);
    }
    // Opened again, the profile reads the new categories.
    provider->closeDatabase();
    ASSERT_TRUE(provider->reopenDatabase());
    addJournalRow("category", sub, Sync::kActionEdit);
    addJournalRow("category", deletedSub, Sync::kActionDelete);
    addJournalRow("category", top, Sync::kActionEdit);
    // An entry whose item is gone and that is no deletion is not kept.
    addJournalRow("payee", "no-such-payee", Sync::kActionEdit);
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/lookup"})"));

    auto record = profileRecord(profile, profile->dateLastChangeAccount(),
                                {ck::Reference(ck::RecordID("OrvaneFile.some"),
                                               ck::Reference::Action::None)});
    auto context = merge(record);

    EXPECT_TRUE(context->error());
    EXPECT_EQ(savedItemIds(), (std::set<std::string>{payee, deletedSub, top}));
    EXPECT_EQ(payeeName(payee), "Local");
    EXPECT_EQ(storedProfile()->typeDownloadDatabase(), 0);
    EXPECT_EQ(reopens.load(), 0);
    EXPECT_EQ(reloads.load(), 0);
    EXPECT_TRUE(ui->alerts.empty());
    EXPECT_FALSE(dispatcherSuspended());
    EXPECT_TRUE(queuedItemIds().empty());

    // The next pass, with the profile synchronised, applies and sends what waited.
    load();
    EXPECT_FALSE(fs::exists(notSynced()));
    EXPECT_EQ(payeeName(payee), "Local");
}

// A record path that leaves the profile folder fails the placing: nothing is written, the local
// files stay, and the pass fails; the saved changes are still applied to the local database.
TEST_F(MergeTest, RefusedRecordPathFailsThePlacing) {
    const std::string payee = addPayee("Local");
    const fs::path other = snapshotDatabase("other.sql");
    execOn(other, "UPDATE payee SET name = 'Named in the cloud' WHERE primaryKey = '" + payee +
                      "'");
    const std::string relative = databaseFile().lexically_relative(profile->accountPath());
    struct Case {
        std::string path;
        // The swap's rename that the system refuses ("" none).
        const char* refusedPoint;
    };
    const Case cases[] = {
        {"../escaped.sql", ""}, {"/tmp/absolute.sql", ""}, {relative, "profileSwap.in"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.path);
        reopens = 0;
        FaultPoints::setHandler([point = std::string(each.refusedPoint)](const std::string& at) {
            return at != point;
        });
        auto record = profileRecord(profile, profile->dateLastChangeAccount(),
                                    {uploadFile(each.path, other)});
        auto context = merge(record);
        EXPECT_TRUE(context->error());
        EXPECT_FALSE(fs::exists(profile->accountPath().parent_path() / "escaped.sql"));
        EXPECT_EQ(storedProfile()->typeDownloadDatabase(), 0);
        EXPECT_EQ(reopens.load(), 1);
        EXPECT_EQ(payeeName(payee), "Local");
        EXPECT_FALSE(dispatcherSuspended());
        for (const auto& entry : fs::directory_iterator(profile->accountPath().parent_path())) {
            EXPECT_EQ(entry.path().filename().string().find(".restore-"), std::string::npos)
                << entry.path();
        }
    }
}

// A profile sent before: no files are replaced; the record is saved with the local settings
// when they are newer, and the cloud's settings are taken when those are newer.
TEST_F(MergeTest, LaterMergeSavesTheRecordOrTakesTheCloudSettings) {
    const fnd::Date sentAt = mergeAt(0);
    struct Case {
        const char* name;
        double cloudOffset;
        bool recordSaved;
        const char* nameAfter;
    };
    const Case cases[] = {
        {"local settings newer", -10, true, "Household"},
        {"cloud settings newer", +10, false, "Cloud name"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        profile->setName("Household");
        profile->setDateLastSendiCloud(sentAt);
        profile->setDateLastChangeAccount(mergeAt(100));
        profile->setTypeDownloadDatabase(0);
        ASSERT_TRUE(store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));
        auto cloud = std::dynamic_pointer_cast<UserAccount>(profile->copyObject());
        ASSERT_TRUE(cloud);
        cloud->setName("Cloud name");
        const fnd::Date cloudChange = mergeAt(100 + each.cloudOffset);
        cloud->setDateLastChangeAccount(cloudChange);
        auto record = profileRecord(cloud, cloudChange);
        const int saves = server->callsTo("records/modify");

        auto context = merge(record);

        EXPECT_FALSE(context->error());
        EXPECT_EQ(server->callsTo("records/modify") - saves, each.recordSaved ? 1 : 0);
        auto stored = storedProfile();
        EXPECT_EQ(stored->name(), each.nameAfter);
        EXPECT_EQ(stored->typeDownloadDatabase(), 2);
        if (each.recordSaved) {
            auto fetch = FetchRecordsOperation::make({record->recordID()});
            database->addOperation(fetch);
            ASSERT_TRUE(fnd::testing::runMainUntil([&] { return fetch->isFinished(); }, 20));
            auto saved = fetch->fetchedRecordsByRecordID();
            ASSERT_EQ(saved.count(record->recordID()), 1u);
            EXPECT_EQ(CloudKitSyncManager::wholeSeconds(CloudKitSyncManager::recordDate(
                          *saved[record->recordID()], "changeDate")),
                      CloudKitSyncManager::wholeSeconds(mergeAt(100)));
        }
        EXPECT_EQ(reopens.load(), 0);
        EXPECT_TRUE(ui->alerts.empty());
    }
}

// Applying the saved changes: an entry the journal takes is applied, a refused one is sent as
// it stands, and each file goes once its entry was; with no folder nothing happens.
TEST_P(SavedEntriesTest, LoadingAppliesOrSendsEachSavedEntry) {
    load();
    EXPECT_FALSE(fs::exists(notSynced()));
    EXPECT_TRUE(queuedItemIds().empty());

    fs::create_directories(notSynced());
    // Applied: a payee the profile does not have.
    auto fresh = Payee::create();
    fresh->setName("From the folder");
    auto applied = Sync::syncForItem(fresh);
    applied->setAction(Sync::kActionAdd);
    applied->setSystemDate(fnd::Date::now());
    applied->setSyncCount(999);
    // Refused: older than the profile's own row of that payee.
    const std::string local = addPayee("Kept local name");
    auto older = Payee::create();
    older->setPrimaryKey(local);
    older->setName("Older name");
    auto refused = Sync::syncForItem(older);
    refused->setAction(Sync::kActionEdit);
    refused->setSystemDate(fnd::Date(1'000'000'000));
    // Saved under another change counter: it leaves with the open database's.
    refused->setSyncCount(provider->systemInfo()->syncCount() + 50);
    save({applied, refused});

    load();

    EXPECT_EQ(payeeName(fresh->primaryKey()), "From the folder");
    EXPECT_EQ(payeeName(local), "Kept local name");
    EXPECT_EQ(queuedItemIds(), std::set<std::string>{local});
    auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
    ASSERT_TRUE(path);
    for (const auto& item : ArrayFile::initWithPath(path->string())->allObjects()) {
        if (auto entry = item.objectAs<Sync>()) {
            EXPECT_EQ(entry->syncCount(), provider->systemInfo()->syncCount());
        }
    }
    EXPECT_FALSE(fs::exists(notSynced()));
}

// Switching to another profile while the saved changes are applied stops at the next entry:
// what was not applied stays in the folder for a later pass.
TEST_P(SavedEntriesTest, ProfileSwitchStopsApplyingAndKeepsTheRest) {
    std::vector<std::string> keys;
    std::vector<SyncPtr> entries;
    for (const char* name : {"a-first", "b-second", "c-third"}) {
        entries.push_back(addEntry(name, std::string(name) + "-" + fnd::makeUUIDString()));
        keys.push_back(entries.back()->itemId());
    }
    save(entries);
    auto other = UserAccount::create();
    other->setName("Other");
    ASSERT_TRUE(store->addAccount(other, false, true));
    auto sending = std::make_shared<MergeHookedSending>();
    // The first applied entry's own journal entry passes here: the user switches then.
    sending->onFirst = [&] { profiles->setLastAccount(other); };
    JournalHooks hooks = JournalHooks::current();
    hooks.cloud = sending;
    JournalHooks::setCurrent(hooks);

    load();

    hooks.cloud = cloud;
    JournalHooks::setCurrent(hooks);
    EXPECT_EQ(payeeName(keys[0]), "a-first");
    EXPECT_EQ(payeeName(keys[1]), "");
    EXPECT_EQ(savedItemIds(), (std::set<std::string>{keys[1], keys[2]}));

    profiles->setLastAccount(profile);
    load();
    EXPECT_EQ(payeeName(keys[2]), "c-third");
    EXPECT_FALSE(fs::exists(notSynced()));
}

// A long run of saved entries is stored in groups that grow from one entry, doubling: each
// entry goes to the send queue only once its group is stored (another connection reads its
// row then), and a run of 40 takes six commits, not 40.
TEST_P(SavedEntriesTest, ALongRunOfSavedEntriesIsStoredInGrowingGroups) {
    constexpr int kEntries = 40;
    std::vector<SyncPtr> entries;
    for (int i = 0; i < kEntries; ++i) {
        entries.push_back(addEntry("Run " + std::to_string(i),
                                   "run-" + std::to_string(100 + i) + "-" + fnd::makeUUIDString()));
    }
    save(entries);
    const auto databasePath = provider->databasePath();
    ASSERT_TRUE(databasePath);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databasePath->c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const auto storedRunRows = [reader] {
        sqlite3_stmt* statement = nullptr;
        int64_t count = -1;
        if (sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM payee WHERE name LIKE 'Run %'", -1,
                               &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return count;
    };
    std::vector<int64_t> seenAtSends;
    class CountingSending : public JournalCloudSending {
    public:
        explicit CountingSending(std::function<void()> onSend) : onSend_(std::move(onSend)) {}
        void sendSync(const SyncPtr&, const std::string&, std::function<void()> done) override {
            onSend_();
            if (done) {
                done();
            }
        }
        void sendDefaultCurrency() override {}

    private:
        std::function<void()> onSend_;
    };
    JournalHooks hooks = JournalHooks::current();
    hooks.cloud = std::make_shared<CountingSending>(
        [&] { seenAtSends.push_back(storedRunRows()); });
    JournalHooks::setCurrent(hooks);

    load();

    hooks.cloud = cloud;
    JournalHooks::setCurrent(hooks);
    sqlite3_close(reader);
    ASSERT_EQ(seenAtSends.size(), static_cast<size_t>(kEntries));
    // Groups of 1, 2, 4, 8, 16 and the 9 left: every send sees its whole group stored.
    const std::vector<int64_t> groupEnds{1, 3, 7, 15, 31, 40};
    size_t group = 0;
    for (size_t i = 0; i < seenAtSends.size(); ++i) {
        while (group < groupEnds.size() && static_cast<int64_t>(i) >= groupEnds[group]) {
            ++group;
        }
        ASSERT_LT(group, groupEnds.size());
        EXPECT_EQ(seenAtSends[i], groupEnds[group]) << "the send of entry " << i;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Run %'"), kEntries);
    EXPECT_FALSE(fs::exists(notSynced()));
}

// A group whose commit the database refuses (another connection reads the database the whole
// time) stores nothing and sends nothing: every entry's file stays for the next loading, which
// applies them all once the database is free again.
TEST_P(SavedEntriesTest, ARefusedCommitKeepsEverySavedEntryForTheNextLoading) {
    std::set<std::string> keys;
    std::vector<SyncPtr> entries;
    for (const char* name : {"Kept one", "Kept two", "Kept three"}) {
        entries.push_back(addEntry(name));
        keys.insert(entries.back()->itemId());
    }
    save(entries);
    const auto databasePath = provider->databasePath();
    ASSERT_TRUE(databasePath);
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databasePath->c_str(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    // A read transaction holds its shared lock until it ends: no commit can take the file.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM payee;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);

    load();

    EXPECT_EQ(savedItemIds(), keys);
    EXPECT_TRUE(queuedItemIds().empty());
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    for (const auto& key : keys) {
        EXPECT_EQ(payeeName(key), "") << "a row of a refused commit stayed: " << key;
    }

    load();

    EXPECT_FALSE(fs::exists(notSynced()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Kept %'"), 3);
}

// A list found again after its entries were stored, as a kill between a group's commit and the
// removal of the list leaves it: the next loading applies none of them twice (the date rule
// refuses each, the payees keep one row each) and sends each as it stands once more.
TEST_P(SavedEntriesTest, AListFoundAgainAfterItsEntriesWereStoredAppliesNothingTwice) {
    std::vector<SyncPtr> entries;
    std::set<std::string> keys;
    for (const char* name : {"Again one", "Again two", "Again three"}) {
        entries.push_back(addEntry(name));
        keys.insert(entries.back()->itemId());
    }
    save(entries);
    const fs::path copy = root() / "saved-before";
    fs::copy(notSynced(), copy, fs::copy_options::recursive);

    load();

    ASSERT_FALSE(fs::exists(notSynced()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Again %'"), 3);
    EXPECT_TRUE(queuedItemIds().empty());
    fs::copy(copy, notSynced(), fs::copy_options::recursive);

    load();

    EXPECT_FALSE(fs::exists(notSynced()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Again %'"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync WHERE tableName = 'payee' AND itemId IN "
                    "(SELECT primaryKey FROM payee WHERE name LIKE 'Again %')"),
              3);
    EXPECT_EQ(queuedItemIds(), keys);
}

// A merge saves the profile's edits a list of 500 a file: 501 edits take two files, which hold
// each edit once, and the next loading applies or sends them all and leaves no file.
TEST_F(MergeTest, AMergeSavesTheEditsInListsOfFiveHundred) {
    std::set<std::string> keys;
    for (int i = 0; i < 501; ++i) {
        keys.insert(addPayee("Listed " + std::to_string(i)));
    }
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/lookup"})"));
    auto record = profileRecord(profile, profile->dateLastChangeAccount(),
                                {ck::Reference(ck::RecordID("OrvaneFile.some"),
                                               ck::Reference::Action::None)});

    auto context = merge(record);

    EXPECT_TRUE(context->error());
    const auto files = savedFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(savedEntriesIn(files[0]).size(), 500u);
    EXPECT_EQ(savedEntriesIn(files[1]).size(), 1u);
    std::set<std::string> saved = savedItemIds();
    for (const auto& key : keys) {
        EXPECT_TRUE(saved.contains(key)) << key;
    }

    load();

    EXPECT_FALSE(fs::exists(notSynced()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Listed %'"), 501);
}

}  // namespace sync_merge_test
}  // namespace orv
