/*
 * Checks how cloud profile records are applied to local profiles, in three layers. The path check
 * and the settings copy are called directly. The folder swap runs in a child process that kills
 * itself at a chosen point, after which recovery must give either the whole old or the whole new
 * folder. The full operations run against an in-process cloud server: a second device saves the
 * records, one step of a pass runs while the main queue is pumped, and folder, store, dispatchers
 * and user interface events are compared. The fixtures put handlers and hooks shared by the whole
 * process back in TearDown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Sync.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/ChildTestProcess.h"

namespace orv {
namespace local_profiles_test {

namespace fs = std::filesystem;
namespace keys = icloud_record;
using Hashes = std::map<std::string, std::string>;

// File records carry their paths as base64 text, so the tests write them the same way.
std::string encodedPath(const std::string& text) {
    return fnd::base64EncodedString(fnd::Data::fromString(text));
}

// MARK: Record paths

TEST(LocalProfilesRecordPath, PlacesOnlyFilesStrictlyInsideTheProfileFolder) {
    // The folder need not exist: the check works on the text of the paths, so the expected results
    // hold on any machine.
    const fs::path folder = "/docs/.p1";
    // An empty destination means that the path must be refused.
    struct Case {
        std::string recordPath;
        std::optional<fs::path> destination;
    };
    // The first seven pass, with "./" and doubled slashes dropped: ObjectsData//x..y.jpg becomes
    // ObjectsData/x..y.jpg, where the dots are part of a name. The others are refused: the folder
    // itself, names ending as folders, absolute paths, backslashes, invalid UTF-8, and ".." even
    // where it would lead back inside, as in ObjectsData/../database.sql. The length 17 (12 + 1 +
    // 4) keeps the zero byte and what follows it in the string, so a check that stopped there
    // would be caught.
    const Case cases[] = {
        {"database.sql", folder / "database.sql"},
        {"ObjectsData/img 1.jpg", folder / "ObjectsData/img 1.jpg"},
        {"CustomGuideImages/a/b/c.png", folder / "CustomGuideImages/a/b/c.png"},
        {"./SettingsData.plist", folder / "SettingsData.plist"},
        {"ObjectsData//x..y.jpg", folder / "ObjectsData/x..y.jpg"},
        {"ObjectsData/./été.jpg", folder / "ObjectsData/été.jpg"},
        {".hidden", folder / ".hidden"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"ObjectsData/", std::nullopt},
        {"ObjectsData/.", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"//docs/.p1/database.sql", std::nullopt},
        {"..", std::nullopt},
        {"../.p2/database.sql", std::nullopt},
        {"ObjectsData/../../.p2/database.sql", std::nullopt},
        {"ObjectsData/../database.sql", std::nullopt},
        {"ObjectsData/..", std::nullopt},
        {"ObjectsData\\..\\..\\x", std::nullopt},
        {"ObjectsData\\x.jpg", std::nullopt},
        {std::string("database.sql\0.jpg", 17), std::nullopt},
        {"bad\xC3(.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordPath);
        EXPECT_EQ(CloudKitSyncManager::destinationForRecordPath(folder, encodedPath(c.recordPath)),
                  c.destination);
    }
}

TEST(LocalProfilesRecordPath, RefusesWhatIsNotBase64) {
    // The first text is the correct encoding of database.sql plus one stray character. A decoder
    // that skips unknown characters would accept it, so this shows that decoding is strict.
    for (const std::string text : {"ZGF0YWJhc2Uuc3Fs!", "database.sql", "@@"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CloudKitSyncManager::destinationForRecordPath("/docs/.p1", text), std::nullopt);
    }
}

// MARK: Settings copied by an edit

TEST(LocalProfilesCopy, CopiesTheSevenSettingsAndNothingElse) {
    // Each side gets a different value for every field that is compared, so a setting that is not
    // copied shows up, and so does a field copied by mistake.
    auto source = UserAccount::create();
    source->setName("Cloud name");
    source->setPasswordHash(std::string("digest-of-cloud"));
    source->setDateLastChangeAccount(fnd::Date(1'700'000'100));
    source->setDateDownloadFile(fnd::Date(1'700'000'200));
    source->setEnableResetPassword(false);
    source->setIsSimplePassword(false);
    source->setUseTouchID(true);
    // From here on come fields that must not be taken over.
    source->setEmail("cloud@example.com");
    source->setTypeDownloadDatabase(1);
    source->setIsLast(true);

    auto local = UserAccount::create();
    local->setName("Local name");
    local->setEnableResetPassword(true);
    local->setIsSimplePassword(true);
    local->setUseTouchID(false);
    local->setEmail("local@example.com");
    local->setTypeDownloadDatabase(2);
    local->setIsLast(false);
    const std::string localKey = local->primaryKey();

    // Only the destination is compared afterwards; the source is used again below for the missing
    // password.
    CloudKitSyncManager::copyPropertiesFromAccount(*source, *local);
    EXPECT_EQ(local->name(), "Cloud name");
    EXPECT_EQ(local->passwordHash(), std::optional<std::string>("digest-of-cloud"));
    EXPECT_EQ(local->dateLastChangeAccount(), fnd::Date(1'700'000'100));
    EXPECT_EQ(local->dateDownloadFile(), fnd::Date(1'700'000'200));
    EXPECT_FALSE(local->enableResetPassword());
    EXPECT_FALSE(local->isSimplePassword());
    EXPECT_TRUE(local->useTouchID());
    // The device's own fields stay.
    EXPECT_EQ(local->primaryKey(), localKey);
    EXPECT_EQ(local->email(), "local@example.com");
    EXPECT_EQ(local->typeDownloadDatabase(), 2);
    EXPECT_FALSE(local->isLast());

    // A missing password in the cloud clears the local one.
    source->setPasswordHash(std::nullopt);
    CloudKitSyncManager::copyPropertiesFromAccount(*source, *local);
    EXPECT_EQ(local->passwordHash(), std::nullopt);
}

// MARK: The folder swap, killed

constexpr const char* kSwapChildTest = "LocalProfilesSwapChild.DISABLED_SwapUntilKilled";

// Run only as a child: stages the new files beside the profile folder and swaps them in,
// killed at the point the environment names (or right after staging, "staged").
TEST(LocalProfilesSwapChild, DISABLED_SwapUntilKilled) {
    // The DISABLED_ prefix keeps this test out of a normal run; the parent test starts it by name
    // and passes the paths and the point in the environment.
    const fs::path root = fnd::testing::childEnvironment("ORV_SWAP_ROOT");
    const std::string point = fnd::testing::childEnvironment("ORV_SWAP_POINT");
    const fs::path folder = fnd::testing::childEnvironment("ORV_SWAP_FOLDER");
    const fs::path source = fnd::testing::childEnvironment("ORV_SWAP_SOURCE");
    // Without the parent's environment the test stops here, before it works on empty paths.
    ASSERT_FALSE(root.empty());
    // The marker file tells the parent that the point was really reached. SIGKILL cannot be
    // caught, so no destructor or clean-up runs afterwards, as in a real crash.
    auto killHere = [&](const std::string& name) {
        testing::writeBytes(root / "killed", name);
        std::raise(SIGKILL);
    };
    FaultPoints::setHandler([&](const std::string& name) {
        if (name == point) {
            killHere(name);
        }
        // True lets the step go on, so the swap runs normally up to the point that was asked for.
        return true;
    });
    fnd::Error error;
    auto staging = CloudKitSyncManager::makeProfileStagingFolder(folder, &error);
    ASSERT_TRUE(staging);
    // The iterator gives a folder before its content, so the parent of each file exists by the
    // time the file is copied.
    for (fs::recursive_directory_iterator it(source), end; it != end; ++it) {
        const fs::path target = *staging / it->path().lexically_relative(source);
        if (it->is_directory()) {
            fs::create_directories(target);
        } else {
            ASSERT_TRUE(BackupFileOperations::copyFileSynced(it->path(), target));
        }
        // Killed after the first entry, which leaves a staging folder that is only partly filled.
        if (point == "staging") {
            killHere(point);
        }
    }
    // Here the staging folder is complete but nothing has been renamed yet.
    if (point == "staged") {
        killHere(point);
    }
    ASSERT_TRUE(CloudKitSyncManager::swapProfileFolder(*staging, folder, &error));
    // The old folder is removed in the background; without this wait the child could exit before
    // the removal points are reached.
    BackupFileOperations::waitForBackgroundRemovals();
}

class LocalProfilesSwapTest : public fnd::testing::SandboxTest {
protected:
    // Builds an old profile folder and a new one that share only database.sql. The old one also
    // has a queue file that the new one lacks, so a mixture of the two matches neither set of
    // hashes.
    void SetUp() override {
        SandboxTest::SetUp();
        documents = fnd::Sandbox::documents();
        folder = documents / ".5E000000-0000-4000-8000-0000000000AA";
        source = root() / "cloud-copy";
        testing::writeBytes(folder / "database.sql", "old database");
        testing::writeBytes(folder / "ObjectsData" / "old.jpg", "old attachment");
        testing::writeBytes(folder / "CloudData" / "queuedItems.arch", "old queue");
        testing::writeBytes(source / "database.sql", "new database");
        testing::writeBytes(source / "ObjectsData" / "2024" / "new.jpg", "new attachment");
        testing::writeBytes(source / "SettingsData.plist", "new settings");
        // A neighbour that no swap may touch.
        testing::writeBytes(documents / ".5E000000-0000-4000-8000-0000000000BB" / "database.sql",
                            "neighbour");
        oldHashes = testing::folderHashes(folder);
        newHashes = testing::folderHashes(source);
        // A copy kept outside the documents folder, from which each round of the kill test starts
        // again.
        pristine = root() / "pristine";
        fs::copy(folder, pristine, fs::copy_options::recursive);
    }
    void TearDown() override {
        // The handler is shared by the process and captures local variables of the test by
        // reference, so it must not outlive the test.
        FaultPoints::setHandler({});
        SandboxTest::TearDown();
    }
    // Hashes of everything in the documents folder except the profile folder and whatever begins
    // with its name, such as a staging folder. What remains is the neighbour, which has to stay
    // the same.
    Hashes documentsBesideTheFolder() const {
        Hashes hashes = testing::folderHashes(documents);
        const std::string name = folder.filename().string();
        for (auto it = hashes.begin(); it != hashes.end();) {
            it = it->first.rfind(name, 0) == 0 ? hashes.erase(it) : std::next(it);
        }
        return hashes;
    }
    // The profile folder itself plus any leftover that begins with its name. Exactly one name
    // therefore means that nothing of the swap was left behind.
    std::vector<std::string> namesStartingWithTheFolder() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(documents)) {
            const std::string name = item.path().filename().string();
            if (name.rfind(folder.filename().string(), 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    // `folder` is the profile folder under test, `source` the cloud's copy and `pristine` the old
    // content to restore from.
    fs::path documents, folder, source, pristine;
    Hashes oldHashes, newHashes;
};

// The table marks the moment at which the swap counts as done: a kill up to and including
// profileSwap.in must bring the old folder back, and from profileSwap.synced on the new one stays.
// At no point may recovery leave a mixture or an empty place.
TEST_F(LocalProfilesSwapTest, AKilledSwapLeavesTheOldOrTheNewFolderAfterRecovery) {
    const Hashes beside = documentsBesideTheFolder();
    const struct {
        const char* point;
        bool newAfter;
    } points[] = {{"staging", false},          {"staged", false},
                  {"profileSwap.aside", false}, {"profileSwap.in", false},
                  {"profileSwap.synced", true}, {"profileSwap.old", true},
                  {"removal.start", true}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.point);
        // The round before may have ended with the new folder, so the old one is put back. The
        // marker file goes too, or it would vouch for a point that this round never reached.
        fs::remove_all(folder);
        fs::copy(pristine, folder, fs::copy_options::recursive);
        fs::remove(root() / "killed");
        fnd::testing::ChildTestProcess child(kSwapChildTest, {{"ORV_SWAP_ROOT", root().string()},
                                                              {"ORV_SWAP_POINT", p.point},
                                                              {"ORV_SWAP_FOLDER", folder.string()},
                                                              {"ORV_SWAP_SOURCE", source.string()}});
        ASSERT_TRUE(child.started());
        // The child is expected not to end normally; the marker file below tells a kill at the
        // right point from any other failure.
        EXPECT_FALSE(child.wait());
        ASSERT_TRUE(fs::exists(root() / "killed")) << "point not reached";
        // Does in this process what has to be done after a crash: it finds the leftovers beside
        // the folder and finishes or undoes the swap.
        BackupRecovery::recoverInterruptedWorkInFolder(documents, fnd::Sandbox::temporary());
        EXPECT_EQ(testing::folderHashes(folder), p.newAfter ? newHashes : oldHashes);
        EXPECT_EQ(documentsBesideTheFolder(), beside);
        EXPECT_EQ(namesStartingWithTheFolder(), std::vector<std::string>{folder.filename().string()});
    }
}

// Here the process lives on but one rename is refused, so the swap has to undo its own work
// without the help of recovery.
TEST_F(LocalProfilesSwapTest, ARefusedRenameLeavesTheOldFolderAndNoStaging) {
    for (const char* refused : {"profileSwap.aside", "profileSwap.in"}) {
        SCOPED_TRACE(refused);
        // Returning false makes the step at that point fail, while the other points pass.
        FaultPoints::setHandler([&](const std::string& name) { return name != refused; });
        fnd::Error error;
        auto staging = CloudKitSyncManager::makeProfileStagingFolder(folder, &error);
        ASSERT_TRUE(staging);
        fs::copy(source, *staging, fs::copy_options::recursive);
        EXPECT_FALSE(CloudKitSyncManager::swapProfileFolder(*staging, folder, &error));
        // The caller hands this error to the pass, so a failed swap must not leave it blank.
        EXPECT_FALSE(error.domain.empty());
        EXPECT_EQ(testing::folderHashes(folder), oldHashes);
        EXPECT_EQ(namesStartingWithTheFolder(),
                  std::vector<std::string>{folder.filename().string()});
    }
    // With the refusals lifted, the same folder can be swapped at once, which shows that the
    // failed attempts left nothing in the way.
    FaultPoints::setHandler({});
    fnd::Error error;
    auto staging = CloudKitSyncManager::makeProfileStagingFolder(folder, &error);
    ASSERT_TRUE(staging);
    fs::copy(source, *staging, fs::copy_options::recursive);
    EXPECT_TRUE(CloudKitSyncManager::swapProfileFolder(*staging, folder, &error));
    // The old folder goes away in the background; looking for leftovers before it is gone would
    // find it.
    BackupFileOperations::waitForBackgroundRemovals();
    EXPECT_EQ(testing::folderHashes(folder), newHashes);
    EXPECT_EQ(namesStartingWithTheFolder(), std::vector<std::string>{folder.filename().string()});
}

// MARK: The operations on the in-process private database

// What the application was asked, in order: "close" (the open database closed), "alert <text>",
// "show"/"hide" (the wait view), "reload".
class LocalProfilesUserInterface : public DatabaseUserInterface {
public:
    // The callback is the fixture's note(), so these events land in the same ordered list as the
    // reload hook.
    explicit LocalProfilesUserInterface(std::function<void(const std::string&)> record)
        : record_(std::move(record)) {}
    void presentInfoAlert(const std::string&, const std::optional<std::string>& message) override {
        record_("alert " + message.value_or(""));
    }
    void showWaitViewWithType(int64_t) override { record_("show"); }
    void hideWaitView() override { record_("hide"); }
    // Required by the interface but not recorded, so these calls do not disturb the order the
    // tests compare.
    void disableHideWaitView() override {}
    void enableHideWaitView() override {}

private:
    std::function<void(const std::string&)> record_;
};

class LocalProfilesTest : public testing::SyncManagerTest {
protected:
    // The base fixture supplies the server, the store and an open profile; this one adds the
    // manager, a second device and recorders for what the user would see.
    void SetUp() override {
        SyncManagerTest::SetUp();
        // A failed ASSERT in the base only returns from that method, so its result is checked
        // before the server is used.
        if (HasFatalFailure()) {
            return;
        }
        makeManager();
        // The same user as in the server databases and in the record names built below.
        manager->setUserRecordID(ck::RecordID("_dana"));
        laptop = server->database("dana", "laptop");
        DatabaseUserInterface::setShared(std::make_shared<LocalProfilesUserInterface>(
            [this](const std::string& event) { note(event); }));
        // The other hooks keep their behaviour; only the reload is replaced by a note, so no
        // profile is really loaded.
        savedStoreHooks = ProfileStoreHooks::current();
        ProfileStoreHooks hooks = savedStoreHooks;
        hooks.reloadAccount = [this] { note("reload"); };
        ProfileStoreHooks::setCurrent(hooks);
    }
    void TearDown() override {
        // The hooks and the user interface hold lambdas that point to this fixture, so they are
        // removed before the base is taken down.
        FaultPoints::setHandler({});
        ProfileStoreHooks::setCurrent(savedStoreHooks);
        DatabaseUserInterface::setShared(nullptr);
        laptop.reset();
        SyncManagerTest::TearDown();
    }

    void note(const std::string& event) {
        // Events can arrive from the main queue and from operation threads.
        std::lock_guard lock(eventsMutex);
        // Whether the open database was closed when the alert came.
        if (event.rfind("alert", 0) == 0 && provider && !provider->connection()) {
            events.push_back("closed");
        }
        events.push_back(event);
    }
    std::vector<std::string> takeEvents() {
        // Empties the list as it answers, so a later call reports only newer events.
        std::lock_guard lock(eventsMutex);
        return std::exchange(events, {});
    }

    // A file record of the profile whose file holds `bytes` (a file of the test's own).
    std::shared_ptr<ck::Record> fileRecord(const std::string& relative, const std::string& bytes,
                                           const std::string& key) {
        // A name of its own for each file lets a test use the same relative path in several
        // records.
        const fs::path file = root() / "cloud-files" / fnd::makeUUIDString();
        testing::writeBytes(file, bytes);
        return fileRecordOfFile(relative, file, key);
    }
    std::shared_ptr<ck::Record> fileRecordOfFile(const std::string& relative, const fs::path& file,
                                                 const std::string& key) {
        // The name is made of the record type, the profile's key and a UUID, so records of
        // different profiles cannot collide.
        auto record = std::make_shared<ck::Record>(
            keys::kFileRecordType,
            ck::RecordID(std::string(keys::kFileRecordType) + "." + key + "." +
                         fnd::makeUUIDString()));
        record->setObject(keys::kPathKey, encodedPath(relative));
        record->setObject(keys::kDataKey, ck::Asset(file));
        return record;
    }
    // A profile record of `cloud` with its settings and file records, saved by the laptop.
    std::shared_ptr<ck::Record> saveProfileRecord(
        const std::shared_ptr<UserAccount>& cloud,
        const std::vector<std::shared_ptr<ck::Record>>& files,
        const std::optional<std::string>& defaultCurrency = std::nullopt) {
        // The archive has the two entries that the manager reads back. Without a currency the
        // settings entry is left out entirely, which is different from settings with an empty
        // code.
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(fnd::ArchiveValue(cloud), "profile");
        if (defaultCurrency) {
            archiver.encodeObject(
                fnd::ArchiveValue(fnd::Value(fnd::Value::Dictionary{
                    {"defaultCurrencyKey", fnd::Value(*defaultCurrency)}})),
                "settings");
        }
        auto data = archiver.finishEncoding();
        EXPECT_TRUE(data.ok());
        auto record = std::make_shared<ck::Record>(
            keys::kUserAccountRecordType,
            ck::RecordID(std::string(keys::kUserAccountRecordType) + "." + cloud->primaryKey() +
                         "._dana"));
        record->setObject(keys::kProfilePKKey, cloud->primaryKey());
        record->setObject(keys::kObjectKey, data.ok() ? data.value() : fnd::Data());
        // The references keep the order of `files`, and the manager places the files in that
        // order. Tests that need a good file before a bad one rely on this.
        std::vector<ck::Reference> references;
        for (const auto& file : files) {
            references.emplace_back(file->recordID(), ck::Reference::Action::None);
        }
        record->setObject(keys::kBaseDataKey, references);
        std::vector<std::shared_ptr<ck::Record>> all = files;
        all.push_back(record);
        auto write = ck::ModifyRecordsOperation::make(all);
        // Overwrites whatever the server holds, so a test can save a record for the same profile
        // several times without a conflict.
        write->setSavePolicy(ck::RecordSavePolicy::AllKeys);
        std::optional<fnd::Error> failure;
        // Capturing `failure` by reference works because the operation is waited for before the
        // method returns.
        write->setModifyRecordsCompletionBlock(
            [&](const auto&, const auto&, const std::optional<fnd::Error>& error) {
                failure = error;
            });
        laptop->addOperation(write);
        write->waitUntilFinished();
        EXPECT_FALSE(failure) << failure->localizedDescription();
        return record;
    }

    // Runs one operation of a pass with a completion step, pumping the main queue until the
    // completion ran; answers the pass's context.
    CloudKitSyncManager::OperationContext runPassStep(
        const std::function<void(const CloudKitSyncManager::CompletionOperation&,
                                 const CloudKitSyncManager::OperationContext&)>& start) {
        // Plays the part of the pass: it supplies the context in which the step leaves its error.
        auto context = std::make_shared<CloudKitSyncManager::ProfilePassContext>();
        std::atomic<bool> completed{false};
        auto completion = fnd::BlockOperation::make([&completed] { completed = true; });
        // The step adds its dependencies to the completion operation first; only then is it
        // queued, so it cannot run before the step has finished.
        start(completion, context);
        manager->profilesOperationQueue()->addOperation(completion);
        // The operations wait for blocks on the main queue. Blocking here instead of pumping it
        // would make both sides wait for each other.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return completed.load(); }, 20));
        fnd::testing::settleQueues();
        return context;
    }

    // A real profile database (the application's template) holding one marker table.
    fs::path cloudDatabase(const std::string& marker) {
        // The marker names the folder and is written into the SQL text as it is, so it has to be a
        // plain word without quotes.
        const fs::path file = root() / "cloud-databases" / marker / "database.sql";
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", file).ok());
        testing::executeSQL(file, "CREATE TABLE cloudMarker (name TEXT); INSERT INTO cloudMarker "
                                  "VALUES ('" +
                                      marker + "');");
        return file;
    }

    // A second, closed profile of the list with a real database and one attachment.
    std::shared_ptr<UserAccount> addClosedProfile(const std::string& name) {
        // This profile is in the store and has a folder, but the list's open provider stays with
        // the base fixture's profile.
        auto other = UserAccount::create();
        other->setName(name);
        // Older than the date given by cloudCopyOf, so a test can tell which of the two was saved.
        other->setDateDownloadFile(fnd::Date(1'700'000'000));
        EXPECT_TRUE(store->addAccount(other, false, false));
        const fs::path folder = other->accountPath();
        fs::create_directories(folder);
        EXPECT_TRUE(DatabaseTemplate::createDatabaseFromResource("database",
                                                                 folder / "database.sql")
                        .ok());
        testing::writeBytes(folder / "ObjectsData" / "local.jpg", "local attachment");
        return other;
    }

    std::shared_ptr<UserAccount> cloudCopyOf(const std::shared_ptr<UserAccount>& local,
                                             const std::string& name) {
        // A new object with the key of the local profile, as another device would send it; a
        // replace refuses a record with a different key.
        auto cloud = UserAccount::create();
        cloud->setPrimaryKey(local->primaryKey());
        cloud->setName(name);
        cloud->setDateDownloadFile(fnd::Date(1'800'000'000));
        cloud->setDateLastChangeAccount(fnd::Date(1'800'000'000));
        return cloud;
    }

    int silentBackups(const testing::LogCapture& log, const std::string& key) const {
        // Counts the line the backuper logs for each silent backup it is asked for, so the log
        // capture has to start before the operation under test.
        int count = 0;
        for (const auto& line : log.messages()) {
            if (line.find("Backuper: Create backup silent mode for account: " + key) !=
                std::string::npos) {
                ++count;
            }
        }
        return count;
    }

    // Euro (the default) and US dollar in the open profile.
    std::shared_ptr<CurrencyLogic> seedCurrencies() {
        // The rows are written by SQL, past the currency logic, so the provider has to be given
        // its default currency by hand afterwards.
        auto currencies = provider->getLogic<CurrencyLogic>();
        EXPECT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`, `isGeneral`, `decimalPlaces`) VALUES "
                       "('EUR', 'Euro', '€', 1, 1, 1, 1, 2), "
                       "('USD', 'US Dollar', '$', 1.1, 0, 1, 1, 2)"),
                  SQLITE_DONE);
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        return currencies;
    }

    bool dispatcherRunning(const std::string& key) {
        // A replace suspends sending at its start, so this must hold again after a success as well
        // as after a failure.
        auto dispatcher = manager->accountSyncDispatchers()[key];
        return dispatcher && !dispatcher->isSuspended();
    }

    std::shared_ptr<ck::Database> laptop;
    ProfileStoreHooks savedStoreHooks;
    // Guards `events`, which is filled from several threads.
    std::mutex eventsMutex;
    std::vector<std::string> events;
};

// Runs two passes over the same record: the first fails at the fetch and must leave the profile
// visible as loading, the second must complete it without touching a file that was there before.
TEST_F(LocalProfilesTest, ADownloadShowsTheProfileLoadingAndARetryKeepsTheFilesAlreadyThere) {
    auto cloud = UserAccount::create();
    cloud->setName("Holiday");
    const std::string key = cloud->primaryKey();
    const fs::path folder = cloud->accountPath();
    const fs::path database = cloudDatabase("holiday");
    auto record = saveProfileRecord(
        cloud, {fileRecordOfFile("database.sql", database, key),
                fileRecord("ObjectsData/2024/receipt.jpg", "cloud receipt", key),
                fileRecord("CustomGuideImages/icon.png", "cloud icon", key)});
    // An earlier attempt left one file; it is kept as it is.
    testing::writeBytes(folder / "CustomGuideImages" / "icon.png", "written before");

    // The first attempt's fetch fails: the profile shows loading on the cloud-only list.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/lookup","count":1})"));
    // Counts how often the store tells its targets, which is how the profile list learns about the
    // loading entry.
    std::atomic<int> notified{0};
    auto observer = std::make_shared<fnd::Object>();
    store->addTarget(observer, [&] { ++notified; });
    auto failed = runPassStep([&](const auto& completion, const auto& context) {
        manager->addLocalProfile(record, completion, context);
    });
    // The failed fetch must fail the pass, yet the profile stays on the cloud-only list and out of
    // the store, ready for another try.
    EXPECT_TRUE(failed->error());
    auto cloudOnly = store->arrayOnlyCloudAccount();
    ASSERT_EQ(cloudOnly.size(), 1u);
    EXPECT_EQ(cloudOnly[0]->primaryKey(), key);
    EXPECT_TRUE(cloudOnly[0]->loading());
    EXPECT_EQ(cloudOnly[0]->typeDownloadDatabase(), 1);
    EXPECT_FALSE(cloudOnly[0]->allFilesDownload());
    EXPECT_GT(notified, 0);
    EXPECT_FALSE(store->getAccount(key));
    auto listed = store->allAccountForList();
    EXPECT_EQ(listed.back()->primaryKey(), key);

    // The next pass downloads it: files in place (sub-folders made), the kept file untouched.
    auto context = runPassStep([&](const auto& completion, const auto& context) {
        manager->addLocalProfile(record, completion, context);
    });
    // The fault was armed for a single call, so this fetch goes through.
    EXPECT_FALSE(context->error());
    // Now the profile has moved from the cloud-only list into the store and is in only one of
    // them.
    EXPECT_TRUE(store->arrayOnlyCloudAccount().empty());
    auto added = store->getAccount(key);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), "Holiday");
    EXPECT_EQ(added->typeDownloadDatabase(), 2);
    EXPECT_FALSE(added->loading());
    EXPECT_TRUE(added->allFilesDownload());
    EXPECT_EQ(testing::readBytes(folder / "database.sql"), testing::readBytes(database));
    EXPECT_EQ(testing::readBytes(folder / "ObjectsData" / "2024" / "receipt.jpg"), "cloud receipt");
    EXPECT_EQ(testing::readBytes(folder / "CustomGuideImages" / "icon.png"), "written before");
    EXPECT_TRUE(dispatcherRunning(key));
    store->removeTarget(observer);
}

// In each case a valid file comes first and the failing one second, so the failure meets a
// download that is already half done.
TEST_F(LocalProfilesTest, ARefusedPathOrAFailedWriteFailsTheDownloadAndWritesNothingOutside) {
    const struct {
        const char* what;
        std::string path;
        const char* failingPoint;
    } cases[] = {
        {"a parent folder", "../escaped.txt", nullptr},
        {"another profile", "../.5E000000-0000-4000-8000-0000000000CC/database.sql", nullptr},
        {"an absolute path", "/tmp/escaped.txt", nullptr},
        {"a backslash", "ObjectsData\\..\\..\\escaped.txt", nullptr},
        {"a copy that fails", "ObjectsData/b.jpg", "profileDownload.copy"},
        {"a rename that fails", "ObjectsData/b.jpg", "profileDownload.rename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For the path cases no point is refused and the record alone has to cause the failure;
        // for the last two only the named step fails.
        FaultPoints::setHandler([&](const std::string& name) {
            return c.failingPoint == nullptr || name != c.failingPoint;
        });
        auto cloud = UserAccount::create();
        const std::string key = cloud->primaryKey();
        auto record = saveProfileRecord(cloud, {fileRecord("ObjectsData/a.jpg", "first", key),
                                                fileRecord(c.path, "second", key)});
        // The base for finding stray files: the whole test root and not just the profile's folder.
        const Hashes before = testing::folderHashes(root());
        testing::LogCapture log;
        auto context = runPassStep([&](const auto& completion, const auto& context) {
            manager->addLocalProfile(record, completion, context);
        });
        EXPECT_TRUE(context->error());
        EXPECT_EQ(log.flagOf("CloudKitSyncManager: Added local profile. Process fetched base file "
                             "records operation error: "),
                  kLogFlagError);
        EXPECT_FALSE(store->getAccount(key));
        // Only the profile's own folder (with the first file) and the asset cache changed.
        Hashes after = testing::folderHashes(root());
        const std::string folderName = "." + key;
        // Drops what may have changed: the profile's own folder, the cache of fetched files and
        // paths that existed before. A path that remains was written somewhere it should not be,
        // and the message names it.
        for (auto it = after.begin(); it != after.end();) {
            const bool own = it->first.find(folderName) != std::string::npos ||
                             it->first.find("Library/Caches") != std::string::npos ||
                             before.count(it->first) != 0;
            it = own ? after.erase(it) : std::next(it);
        }
        EXPECT_TRUE(after.empty()) << after.begin()->first;
        // The failed file must not appear under its final name, not even in part.
        EXPECT_FALSE(fs::exists(cloud->accountPath() / "ObjectsData" / "b.jpg"));
        FaultPoints::setHandler({});
    }
}

// The rounds build on each other: the first moves the default from EUR to USD, and the next two
// must leave USD in place, because XQZ is unknown to the profile and the last record has no
// settings.
TEST_F(LocalProfilesTest, EditingCopiesTheSettingsAndSwitchesTheCurrentDefaultCurrencyItHas) {
    auto currencies = seedCurrencies();
    const std::string other = "USD";
    const struct {
        const char* what;
        std::optional<std::string> code;
        std::string defaultAfter;
    } cases[] = {
        {"a currency the profile has", other, other},
        {"a currency the profile lacks", std::string("XQZ"), other},
        {"no settings", std::nullopt, other},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row count must stay the same, or the device would send the cloud's own change back
        // to it.
        const int64_t journalBefore = journalRows();
        // A new name in each round proves that this round's record was applied, also where the
        // currency does not change.
        auto cloud = cloudCopyOf(profile, "Household " + std::to_string(++round));
        cloud->setUseTouchID(true);
        auto record = saveProfileRecord(cloud, {}, c.code);
        // An edit uses neither the completion operation nor the context, so both can be null.
        manager->editLocalProfile(profile, record, nullptr, nullptr);
        EXPECT_EQ(currencies->getDefaultCurrency()->key(), c.defaultAfter);
        // The database and the open provider each hold the default currency, and they have to
        // agree.
        ASSERT_TRUE(provider->defaultCurrency());
        EXPECT_EQ(provider->defaultCurrency()->key(), c.defaultAfter);
        EXPECT_EQ(journalRows(), journalBefore);
        auto saved = store->getAccount(profileKey);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->name(), cloud->name());
        EXPECT_TRUE(saved->useTouchID());
        EXPECT_EQ(saved->typeDownloadDatabase(), 2);
        EXPECT_EQ(CloudKitSyncManager::wholeSeconds(saved->dateDownloadFile()), 1'800'000'000);
    }
}

// The record asks for USD while the open profile is on EUR. Since the edited profile is not the
// open one, its name changes and the currency of the open profile does not.
TEST_F(LocalProfilesTest, EditingAProfileThatIsNotOpenLeavesTheOpenDefaultCurrency) {
    auto other = addClosedProfile("Side");
    auto currencies = seedCurrencies();
    auto record =
        saveProfileRecord(cloudCopyOf(other, "Side renamed"), {}, std::string("USD"));
    manager->editLocalProfile(other, record, nullptr, nullptr);
    EXPECT_EQ(currencies->getDefaultCurrency()->key(), "EUR");
    EXPECT_EQ(store->getAccount(other->primaryKey())->name(), "Side renamed");
}

// The first event is recorded only if the database was closed by the time the alert came, so the
// list also proves the order: close, alert, reload.
TEST_F(LocalProfilesTest, DeletingTheOpenProfileClosesItAlertsAndReloadsAfterABackup) {
    testing::LogCapture log;
    const fs::path folder = profile->accountPath();
    manager->deleteLocalProfile(profile, nullptr, nullptr, nullptr);
    fnd::testing::settleQueues();
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                                "closed", "alert " + InterfaceLanguage::localizedString(
                                                         "CurrentAccountDeleteFromiCloud"),
                                "reload"}));
    EXPECT_FALSE(store->getAccount(profileKey));
    EXPECT_FALSE(fs::exists(folder));
    // At least one, because what matters is that a backup came before the deletion and not how
    // many were made.
    EXPECT_GE(silentBackups(log, profileKey), 1);
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: DeleteLocalProfile with pk = " + profileKey),
              kLogFlagInfo);
    // A dispatcher left behind would keep working for a profile whose folder is gone.
    EXPECT_TRUE(manager->accountSyncDispatchers().count(profileKey) == 0);
}

// A failed backup is reported as a warning and must not stop the deletion.
TEST_F(LocalProfilesTest, DeletingAProfileWhoseBackupFailsWarnsAndDeletesIt) {
    auto other = addClosedProfile("Side");
    // Without its database the profile cannot be backed up.
    fs::remove(other->accountPath() / "database.sql");
    testing::LogCapture log;
    manager->deleteLocalProfile(other, nullptr, nullptr, nullptr);
    fnd::testing::settleQueues();
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: DeleteLocalProfile. Failed to create backup of "
                         "profile 'Side' before delete profile"),
              kLogFlagWarning);
    EXPECT_FALSE(store->getAccount(other->primaryKey()));
    EXPECT_FALSE(fs::exists(other->accountPath()));
    // Not the open profile: nothing shown, nothing reloaded, the open one stays open.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(provider->connection());
}

// Follows a closed profile through a whole replace: files, settings, send queue and sync dates
// come from the cloud or start anew, and the user notices nothing.
TEST_F(LocalProfilesTest, ReplacingAProfileThatIsNotOpenSwapsItsFolderQuietly) {
    auto other = addClosedProfile("Side");
    const std::string key = other->primaryKey();
    // Dates are set beforehand, so finding the processed one empty at the end shows that the
    // replace reset it and the journal will be read from the start.
    manager->setLastCopiedToPrivateSyncDate(fnd::Date(1'700'000'000),
                                            manager->profileIDForProfilePrimaryKey(key));
    manager->setLastProcessedPrivateSyncDate(fnd::Date(1'700'000'000),
                                             manager->profileIDForProfilePrimaryKey(key));
    const fs::path database = cloudDatabase("side");
    auto record = saveProfileRecord(cloudCopyOf(other, "Side from the cloud"),
                                    {fileRecordOfFile("database.sql", database, key),
                                     fileRecord("ObjectsData/cloud.jpg", "cloud attachment", key)});
    testing::LogCapture log;
    auto context = runPassStep([&](const auto& completion, const auto& context) {
        manager->replaceLocalProfile(other, record, completion, context);
    });
    EXPECT_FALSE(context->error());
    // The old attachment local.jpg is missing from this list on purpose: a replace takes the
    // cloud's folder as a whole and does not merge the two.
    const Hashes expected{{"ObjectsData", "<folder>"},
                          {"ObjectsData/cloud.jpg", HashFunctions::md5("cloud attachment")},
                          {"database.sql", HashFunctions::fileMD5(database)}};
    Hashes after = testing::folderHashes(other->accountPath());
    // The send queue of the new folder starts empty.
    std::erase_if(after, [](const auto& entry) { return entry.first.rfind("CloudData", 0) == 0; });
    EXPECT_EQ(after, expected);
    // The dispatcher found here was made after the swap, so no change recorded against the old
    // database can be sent.
    auto dispatcher = manager->accountSyncDispatchers()[key];
    ASSERT_TRUE(dispatcher);
    EXPECT_EQ(dispatcher->queuedItems()->count(), 0u);
    auto saved = store->getAccount(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name(), "Side from the cloud");
    EXPECT_EQ(saved->typeDownloadDatabase(), 2);
    EXPECT_EQ(CloudKitSyncManager::wholeSeconds(saved->dateDownloadFile()), 1'800'000'000);
    EXPECT_TRUE(store->arrayOnlyCloudAccount().empty());
    // No alert, no wait view, no reload; the one backup is the one a deletion would make.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(silentBackups(log, key), 1);
    EXPECT_TRUE(provider->connection());
    EXPECT_TRUE(dispatcherRunning(key));
    EXPECT_FALSE(manager->lastProcessedPrivateSyncDateForProfileID(
        manager->profileIDForProfilePrimaryKey(key)));
}

// The open profile has EUR as its default and the cloud's database has CHF, so both the marker
// table and the currency show which database is open in the end.
TEST_F(LocalProfilesTest, ReplacingTheOpenProfileClosesItAndReopensTheCloudCopy) {
    seedCurrencies();
    const fs::path database = cloudDatabase("household");
    testing::executeSQL(database, "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                                  "`isDefault`, `isFavorite`, `isGeneral`, `decimalPlaces`) "
                                  "VALUES ('CHF', 'Franc', 'Fr', 1, 1, 1, 1, 2)");
    auto record = saveProfileRecord(cloudCopyOf(profile, "Household from the cloud"),
                                    {fileRecordOfFile("database.sql", database, profileKey)});
    // Counts the notification that tells the screens to read their data again; exactly one is
    // expected.
    std::atomic<int> restored{0};
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        DatabaseProvider::kRestoreBackupNotification,
        [&](const fnd::Notification&) { ++restored; });
    testing::LogCapture log;
    auto context = runPassStep([&](const auto& completion, const auto& context) {
        manager->replaceLocalProfile(profile, record, completion, context);
    });
    EXPECT_FALSE(context->error());
    // The wait view is hidden before the database reopens, and "reload" is missing because the
    // reopening succeeded and the fallback was not needed.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                                "closed",
                                "alert " + InterfaceLanguage::localizedString(
                                               "CurrentAccountReplaceFromiCloud"),
                                "show", "hide"}));
    // Reopened on the cloud's database.
    ASSERT_TRUE(provider->connection());
    EXPECT_EQ(text("SELECT name FROM cloudMarker"), "household");
    // The screens hear of it; the open profile's default currency is the new database's.
    EXPECT_EQ(restored.load(), 1);
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(provider->defaultCurrency());
    EXPECT_EQ(provider->defaultCurrency()->key(), "CHF");
    auto saved = store->getAccount(profileKey);
    ASSERT_TRUE(saved);
    // The cloud's copy does not carry this mark, so it has to come from the local profile.
    EXPECT_TRUE(saved->isLast());
    EXPECT_EQ(saved->name(), "Household from the cloud");
    // One backup is made because the profile is the open one, the other before any replace.
    EXPECT_EQ(silentBackups(log, profileKey), 2);
    EXPECT_TRUE(dispatcherRunning(profileKey));
}

// A change that has not been sent yet waits in the queue, so a replace that fails must keep both
// the files and this entry.
TEST_F(LocalProfilesTest, AFailedReplaceLeavesTheProfileAsItWasAndFailsThePass) {
    auto other = addClosedProfile("Side");
    const std::string key = other->primaryKey();
    // A change of the profile waits in its send queue (the channel is not active).
    auto entry = std::make_shared<Sync>();
    entry->setItemId("PAYEE-1");
    entry->setTableName("payee");
    entry->setSystemDate(fnd::Date(1'700'000'000));
    entry->setAction(Sync::kActionEdit);
    auto dispatcher = manager->syncDispatcherForAccountPK(key);
    ASSERT_TRUE(dispatcher);
    // The entry is added asynchronously, and the hashes taken below have to include its effect on
    // the folder.
    std::atomic<bool> queued{false};
    dispatcher->addItemToQueue(fnd::ArchiveValue(entry), [&] { queued = true; });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return queued.load(); }));
    const Hashes before = testing::folderHashes(other->accountPath());
    // The first case fails before any file is written, the second after database.sql was placed in
    // the staging folder.
    const struct {
        const char* what;
        const char* fault;
        std::string path;
    } cases[] = {
        {"a failed fetch",
         R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/lookup","count":1})",
         "ObjectsData/cloud.jpg"},
        {"a refused path", nullptr, "../escaped.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault) {
            ASSERT_TRUE(server->armFault(c.fault));
        }
        auto record = saveProfileRecord(cloudCopyOf(other, "Side from the cloud"),
                                        {fileRecord("database.sql", "cloud database", key),
                                         fileRecord(c.path, "cloud attachment", key)});
        auto context = runPassStep([&](const auto& completion, const auto& context) {
            manager->replaceLocalProfile(other, record, completion, context);
        });
        EXPECT_TRUE(context->error());
        EXPECT_EQ(testing::folderHashes(other->accountPath()), before);
        EXPECT_EQ(store->getAccount(key)->name(), "Side");
        EXPECT_TRUE(dispatcherRunning(key));
        // One entry means that the old dispatcher was resumed; a new one made after a swap would
        // start with an empty queue.
        EXPECT_EQ(manager->accountSyncDispatchers()[key]->queuedItems()->count(), 1u);
        // The path is resolved against the staging folder, which lies beside the profile folder,
        // so one step up would land in the documents folder. The root above it is checked too.
        EXPECT_FALSE(fs::exists(root() / "escaped.jpg"));
        EXPECT_FALSE(fs::exists(fnd::Sandbox::documents() / "escaped.jpg"));
    }
}

}  // namespace local_profiles_test
}  // namespace orv
