/*
 * Exercises two housekeeping tasks of the sync manager, the clearing of old files from the
 * CloudKit assets cache and the deletion of file records that their owner does not name, along
 * with the folder search. Both tasks keep a date in the user defaults and stand still while it is
 * less than a day old, so the fixtures of both remove the dates before a case. The cache cases use
 * real files with set modification times. The storage cases seed records on a server, run the
 * check, and compare the record names left and the number of requests; they run once for each
 * store listed at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ICloudDataTesting.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::ICloudDataTest;

// In seconds, the unit of the std::chrono::duration<double> that writeAgedFile builds from it.
constexpr double kHour = 3600;

// A file whose content was last changed `hoursAgo` hours ago (negative: ahead of the clock).
void writeAgedFile(const fs::path& path, double hoursAgo) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so no late write can move the
    // time set below.
    std::ofstream(path) << "cached bytes";
    // Counted from the file clock's own now, whose epoch may differ from the system clock's. For
    // 25 hours this is now minus 90,000 seconds, for -2 hours now plus 7,200.
    const auto when =
        fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                               std::chrono::duration<double>(hoursAgo * kHour));
    fs::last_write_time(path, when);
}

// A date left over would make a task skip its run as already done for the day.
void forgetHousekeepingDates() {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(CloudKitSyncManager::kLastDateOfClearCloudKitAssetsCacheKey);
    defaults.removeObjectForKey(CloudKitSyncManager::kLastDateOfCheckingCloudKitStorageKey);
}

// Gives nullopt both for a missing key and for a stored value that is not a date; the cases read
// either as "not run yet".
std::optional<fnd::Date> housekeepingDate(const char* key) {
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(key);
    return stored.date() ? std::optional<fnd::Date>(*stored.date()) : std::nullopt;
}

// The folder search, depth first in listing order, on folders made for each case.
class AssetsFolderSearchTest : public fnd::testing::SandboxTest {};

TEST_F(AssetsFolderSearchTest, FindsTheFirstFolderOfTheNameDepthFirst) {
    const fs::path top = root() / "search";
    fs::create_directories(top / "a" / "x" / "CloudKit");
    fs::create_directories(top / "b" / "CloudKit");
    fs::create_directories(top / "empty");
    fs::create_directories(root() / "elsewhere" / "CloudKit");
    // "0-link" sorts before "a", so a search that entered links would answer with the CloudKit
    // folder behind it and fail the first expectation.
    fs::create_symlink(root() / "elsewhere", top / "0-link");
    fs::create_directories(root() / "hidden" / ".cache" / "CloudKit");
    fs::create_directories(root() / "hidden" / "visible" / "CloudKit");

    using Manager = CloudKitSyncManager;
    // The folder under "a" lies one level deeper than the one under "b", so a search level by
    // level would return the wrong one.
    EXPECT_EQ(Manager::findDirectoryWithName("CloudKit", top), top / "a" / "x" / "CloudKit");
    EXPECT_EQ(Manager::findDirectoryWithName("CloudKit", root() / "hidden"),
              root() / "hidden" / ".cache" / "CloudKit");
    // A name met before its folder is searched is the answer; a link to a folder is not entered.
    EXPECT_EQ(Manager::findDirectoryWithName("b", top), top / "b");
    EXPECT_FALSE(Manager::findDirectoryWithName("", top));
    EXPECT_FALSE(Manager::findDirectoryWithName("CloudKit", top / "empty"));
    // A missing start folder, like the plain file further down, gives no result instead of an
    // exception, which would fail the case.
    EXPECT_FALSE(Manager::findDirectoryWithName("CloudKit", top / "missing"));
    EXPECT_FALSE(Manager::findDirectoryWithName("Nowhere", top));
    std::ofstream(top / "plain.txt") << "x";
    EXPECT_FALSE(Manager::findDirectoryWithName("CloudKit", top / "plain.txt"));
}

// The cache clearing on the sandbox's caches folder, with files of set ages.
class AssetsCacheClearingTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function; without this check the rest
        // would go on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        forgetHousekeepingDates();
        makeManager();
        assets = fnd::Sandbox::caches() / "CloudKit" / "iCloud.test.orvane" / "Assets";
    }
    // SetUp only computes this path. The folder appears when a case writes its first file there,
    // which lets a case begin without it.
    fs::path assets;
};

// The ages of 25 and 23 hours lie on either side of the one-day limit, and the file dated two
// hours ahead has a negative age and must count as young.
TEST_F(AssetsCacheClearingTest, FilesOverADayOldGoAndFoldersStay) {
    writeAgedFile(assets / "old.bin", 25);
    writeAgedFile(assets / "young.bin", 23);
    writeAgedFile(assets / "ahead.bin", -2);
    writeAgedFile(assets / "folder" / "inside-old.bin", 24 * 30);
    // Writing the inner file has just renewed the folder's own time, so the folder is aged
    // afterwards. Otherwise it could stay merely for being new.
    fs::last_write_time(assets / "folder",
                        fs::last_write_time(assets / "folder" / "inside-old.bin"));

    manager->clearCloudKitAssetsCacheIfNeeded();
    EXPECT_FALSE(fs::exists(assets / "old.bin"));
    EXPECT_TRUE(fs::exists(assets / "young.bin"));
    EXPECT_TRUE(fs::exists(assets / "ahead.bin"));
    EXPECT_TRUE(fs::exists(assets / "folder" / "inside-old.bin"));
    const auto written =
        housekeepingDate(CloudKitSyncManager::kLastDateOfClearCloudKitAssetsCacheKey);
    ASSERT_TRUE(written);
    EXPECT_NEAR(written->timeIntervalSince1970(), fnd::Date::now().timeIntervalSince1970(), 60);

    // Within the day nothing more goes, also after a run that found nothing to delete.
    writeAgedFile(assets / "old-again.bin", 30);
    // At 30 hours the file is past the limit, so only the date written by the first run keeps it.
    manager->clearCloudKitAssetsCacheIfNeeded();
    EXPECT_TRUE(fs::exists(assets / "old-again.bin"));

    // A day later it does.
    OVUserDefaults::standardUserDefaults().setObject(
        fnd::Value(fnd::Date(fnd::Date::now().timeIntervalSince1970() - 86'401)),
        CloudKitSyncManager::kLastDateOfClearCloudKitAssetsCacheKey);
    // The date set above is 86,401 seconds old, one more than the 86,400 of a day, so the task is
    // due again.
    manager->clearCloudKitAssetsCacheIfNeeded();
    EXPECT_FALSE(fs::exists(assets / "old-again.bin"));
}

TEST_F(AssetsCacheClearingTest, WithoutTheFolderNothingGoesAndNoDateIsWritten) {
    // At 48 hours this file is old enough to go; that it stays shows that a folder named Assets
    // outside CloudKit is not touched.
    const fs::path other = fnd::Sandbox::caches() / "Other" / "Assets";
    writeAgedFile(other / "old.bin", 48);
    manager->clearCloudKitAssetsCacheIfNeeded();
    EXPECT_TRUE(fs::exists(other / "old.bin"));
    EXPECT_FALSE(housekeepingDate(CloudKitSyncManager::kLastDateOfClearCloudKitAssetsCacheKey));

    // An empty run's day is not counted: once the folder is there, the next call clears it.
    writeAgedFile(assets / "old.bin", 48);
    manager->clearCloudKitAssetsCacheIfNeeded();
    EXPECT_FALSE(fs::exists(assets / "old.bin"));
}

// The storage check against the private database, on both stores.
class StorageCheckTest : public ICloudDataTest {
protected:
    void SetUp() override {
        ICloudDataTest::SetUp();
        setUpInProcessManager();
        if (setUpGoesOn()) {
            forgetHousekeepingDates();
        }
    }

    // The file points at its owner with DeleteSelf, by which CloudKit deletes it together with the
    // owner. The references made by to() run the other way, from owner to file, and carry no such
    // effect. Without an owner the ownerSync field is absent.
    static std::shared_ptr<ck::Record> fileRecord(const std::string& name,
                                                  const std::optional<std::string>& owner) {
        auto record = recordOf("OrvaneFile", name);
        record->setObject("path", std::string("ZmlsZQ=="));
        if (owner) {
            record->setObject("ownerSync", ck::Reference(ck::RecordID(*owner),
                                                         ck::Reference::Action::DeleteSelf));
        }
        return record;
    }
    static ck::Reference to(const std::string& name) {
        return ck::Reference(ck::RecordID(name), ck::Reference::Action::None);
    }
    std::set<std::string> fileRecordNames() { return serverRecordNames()["OrvaneFile"]; }

    // Runs one check to its last page.
    void check() {
        // The call returns before the check is through, so the date it writes at the end is the
        // signal to wait for. No date may be stored beforehand, or the wait would end at once.
        manager->checkCloudKitStorage();
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [] {
                return housekeepingDate(CloudKitSyncManager::kLastDateOfCheckingCloudKitStorageKey)
                    .has_value();
            },
            30));
        fnd::testing::settleQueues();
    }
};

// Of 14 file records 8 stay. sync-owner names file-b, so file-a and file-c go; profile-owner names
// p1 and p2, so p3 and p4 go; note-owner names none, so n1 and n2 go. Records without an owner
// stay.
TEST_P(StorageCheckTest, FileRecordsTheirOwnerDoesNotNameGo) {
    auto sync = recordOf("OrvaneSync", "sync-owner");
    sync->setObject("data", to("file-b"));
    auto profile = recordOf("OrvaneUserAccount", "profile-owner");
    profile->setObject("baseData", std::vector<ck::Reference>{to("p1"), to("p2")});
    // s1 is the only file of this owner and stays although the owner names something else: an
    // owner with a single file on the page is not examined.
    auto single = recordOf("OrvaneSync", "sync-single");
    single->setObject("data", to("elsewhere"));
    auto malformed = recordOf("OrvaneSync", "sync-malformed");
    // A value that is not a reference cannot tell which files are in use, so q1 and q2 both stay.
    malformed->setObject("data", std::string("not a reference"));
    auto note = recordOf("Note", "note-owner");
    note->setObject("text", std::string("names no file"));
    seed({sync, profile, single, malformed, note, fileRecord("file-a", "sync-owner"),
          fileRecord("file-b", "sync-owner"), fileRecord("file-c", "sync-owner"),
          fileRecord("p1", "profile-owner"), fileRecord("p2", "profile-owner"),
          fileRecord("p3", "profile-owner"), fileRecord("p4", "profile-owner"),
          fileRecord("s1", "sync-single"), fileRecord("q1", "sync-malformed"),
          fileRecord("q2", "sync-malformed"), fileRecord("n1", "note-owner"),
          fileRecord("n2", "note-owner"), fileRecord("loose-1", std::nullopt),
          fileRecord("loose-2", std::nullopt)});

    check();
    EXPECT_EQ(fileRecordNames(), (std::set<std::string>{"file-b", "p1", "p2", "s1", "q1", "q2",
                                                        "loose-1", "loose-2"}));
    EXPECT_EQ(serverRecordNames()["OrvaneSync"].size(), 3u);

    // Within a day the check does not run again.
    const int queries = server->callsTo("records/query");
    // sync-owner names neither record, so a second run would delete both.
    seed({fileRecord("later-1", "sync-owner"), fileRecord("later-2", "sync-owner")});
    manager->checkCloudKitStorage();
    fnd::testing::settleQueues();
    EXPECT_EQ(server->callsTo("records/query"), queries);
    EXPECT_TRUE(fileRecordNames().contains("later-2"));
}

TEST_P(StorageCheckTest, APageOfSingleReferencesDeletesNothing) {
    // No owner occurs twice, so there is nothing to compare, and neither a lookup of owners nor a
    // deletion may be sent.
    seed({fileRecord("f1", "owner-1"), fileRecord("f2", "owner-2"), fileRecord("f3", "owner-3")});
    // Read after seeding, so that requests made by the seeding do not count.
    const int modifies = server->callsTo("records/modify");
    const int lookups = server->callsTo("records/lookup");
    check();
    EXPECT_EQ(server->callsTo("records/modify"), modifies);
    EXPECT_EQ(server->callsTo("records/lookup"), lookups);
    EXPECT_EQ(fileRecordNames().size(), 3u);
}

// Pages are checked one by one: the pair on the second page is found there, and the date is
// written once the last page is done.
TEST_P(StorageCheckTest, EveryPageIsChecked) {
    std::vector<std::shared_ptr<ck::Record>> records;
    for (int number = 0; number < 205; ++number) {
        char name[16];
        // Three digits keep the order of names equal to that of numbers, f000 to f204, with z1 and
        // z2 behind them.
        std::snprintf(name, sizeof name, "f%03d", number);
        records.push_back(fileRecord(name, std::string("owner-") + name));
    }
    auto owner = recordOf("OrvaneSync", "z-owner");
    owner->setObject("data", to("z1"));
    records.push_back(owner);
    records.push_back(fileRecord("z1", "z-owner"));
    records.push_back(fileRecord("z2", "z-owner"));
    seed(records);
    const int queries = server->callsTo("records/query");
    check();
    EXPECT_EQ(server->callsTo("records/query") - queries, 2);
    const auto left = fileRecordNames();
    // 205 single files plus z1 and z2 make 207, and z2 alone goes.
    EXPECT_EQ(left.size(), 206u);
    EXPECT_TRUE(left.contains("z1"));
    EXPECT_FALSE(left.contains("z2"));
}

TEST_P(StorageCheckTest, AFailedQueryDeletesNothingAndCountsAsTheDaysCheck) {
    auto sync = recordOf("OrvaneSync", "sync-owner");
    sync->setObject("data", to("file-b"));
    seed({sync, fileRecord("file-a", "sync-owner"), fileRecord("file-b", "sync-owner")});
    // The fault hits one query. A working run would delete file-a, so both files staying shows
    // that the failure stopped the deletion, while check() returning shows that the date was still
    // written.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"records/query","count":1})"));
    check();
    EXPECT_EQ(fileRecordNames().size(), 2u);
}

// The state update of an enabled manager runs both tasks.
TEST_P(StorageCheckTest, TheStateUpdateRunsBothTasks) {
    auto sync = recordOf("OrvaneSync", "sync-owner");
    sync->setObject("data", to("file-b"));
    seed({sync, fileRecord("file-a", "sync-owner"), fileRecord("file-b", "sync-owner")});
    const fs::path assets = fnd::Sandbox::caches() / "CloudKit" / "c" / "Assets";
    writeAgedFile(assets / "old.bin", 25);
    setSwitch(true);
    manager->updateSynchronizationState();
    // Turning the switch on may have started the same update on another queue, which then holds
    // the clearing: the file goes once either of them is through.
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return !fs::exists(assets / "old.bin"); }, 30));
    // Waited for separately, because the clearing of files and the check on the server end
    // independently.
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [] {
            return housekeepingDate(CloudKitSyncManager::kLastDateOfCheckingCloudKitStorageKey)
                .has_value();
        },
        30));
    fnd::testing::settleQueues();
    EXPECT_EQ(fileRecordNames(), (std::set<std::string>{"file-b"}));
    setSwitch(false);
}

// The store name also becomes the suffix of the test name, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Servers, StorageCheckTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
