// A child process backs up or restores the fixture profile and is killed with SIGKILL at one
// fault point; then the start-up step runs, and the profile folder must hold exactly the old or
// the restored files, and the storage folder only whole backups.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/ChildTestProcess.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::BackupProfileTest;
using testing::executeSQL;
using testing::folderHashes;
using testing::writeBytes;

constexpr const char* kChildTest = "BackupKillChild.DISABLED_BackUpOrRestoreUntilKilled";

// Run only as a child: the sandbox, the action and the kill point come from the environment.
TEST(BackupKillChild, DISABLED_BackUpOrRestoreUntilKilled) {
    const fs::path root = fnd::testing::childEnvironment("ORV_KILL_ROOT");
    const std::string point = fnd::testing::childEnvironment("ORV_KILL_POINT");
    const int count = std::atoi(fnd::testing::childEnvironment("ORV_KILL_COUNT").c_str());
    const bool crossVolume = fnd::testing::childEnvironment("ORV_KILL_CROSS") == "1";
    const std::string action = fnd::testing::childEnvironment("ORV_KILL_ACTION");
    ASSERT_FALSE(root.empty());
    fnd::Sandbox::setRoot(root);
    int reached = 0;
    BackupFaultPoints::setHandler([&](const std::string& name) {
        if (crossVolume && name == "writer.sameVolume") {
            return false;
        }
        if (name == point && ++reached == count) {
            writeBytes(root / "killed", name);
            std::raise(SIGKILL);
        }
        return true;
    });
    auto profile = UserAccount::create();
    profile->setPrimaryKey(fnd::testing::childEnvironment("ORV_KILL_KEY"));
    profile->setName("Home Budget");
    OVProfileBackuper backuper;
    if (action == "backup") {
        backuper.createUserBackup(profile);
    } else if (action == "import") {
        (void)Backuper::importBackupFromURL(fnd::testing::childEnvironment("ORV_KILL_BACKUP"));
    } else {
        backuper.restoreBackupAtURL(fnd::testing::childEnvironment("ORV_KILL_BACKUP"),
                                    profile->accountPath());
        // The old folder is deleted after the restore returns: the child lives until that ends.
        BackupFileOperations::waitForBackgroundRemovals();
    }
}

class BackupKillTest : public BackupProfileTest {
protected:
    bool runChild(const std::string& action, const std::string& point, int count, bool cross,
                  const fs::path& backup = {}) {
        fs::remove(root() / "killed");
        fnd::testing::ChildTestProcess child(kChildTest, {{"ORV_KILL_ROOT", root().string()},
                                                          {"ORV_KILL_POINT", point},
                                                          {"ORV_KILL_COUNT", std::to_string(count)},
                                                          {"ORV_KILL_CROSS", cross ? "1" : "0"},
                                                          {"ORV_KILL_ACTION", action},
                                                          {"ORV_KILL_KEY", kProfileKey},
                                                          {"ORV_KILL_BACKUP", backup.string()}});
        EXPECT_TRUE(child.started());
        const bool passed = child.wait();
        const bool killed = fs::exists(root() / "killed");
        // A killed child never passes; one that ran through must have.
        EXPECT_NE(passed, killed);
        return killed;
    }
};

// The documents folder without the profile's own folder.
std::map<std::string, std::string> besideTheProfile(std::map<std::string, std::string> hashes,
                                                    const std::string& key) {
    for (auto it = hashes.begin(); it != hashes.end();) {
        it = it->first.rfind("." + key, 0) == 0 ? hashes.erase(it) : std::next(it);
    }
    return hashes;
}

TEST_F(BackupKillTest, AKilledRestoreLeavesTheOldOrTheRestoredFolder) {
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.createUserBackup(profile_));
    const auto stored = storedBackups();
    ASSERT_EQ(stored.size(), 1u);
    const fs::path backup = documents() / stored[0];
    // What a whole restore gives, seen in a folder of its own.
    const fs::path reference = documents() / ".5E000000-0000-4000-8000-000000000001";
    ASSERT_TRUE(backuper.restoreBackupAtURL(backup, reference));
    const auto restored = folderHashes(reference);
    fs::remove_all(reference);
    // The profile changes after its backup; a copy of it sets up each run.
    executeSQL(database(),
               "DELETE FROM payee; INSERT INTO payee (primaryKey, name) VALUES ('N', 'New');");
    writeBytes(folder_ / "ObjectsData" / "new.jpg", "after the backup");
    const auto old = folderHashes(folder_);
    ASSERT_NE(old, restored);
    const fs::path pristine = root() / "pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    const auto documentsBefore = besideTheProfile(folderHashes(documents()), kProfileKey);

    const struct {
        const char* point;
        int count;
        bool restoredAfter;
    } points[] = {{"restore.entry", 1, false}, {"restore.entry", 6, false},
                  {"restore.check", 1, false}, {"restore.sync", 1, false},
                  {"restore.sync", 9, false},  {"restore.aside", 1, false},
                  {"restore.swap", 1, false},  {"restore.synced", 1, true},
                  {"restore.old", 1, true},    {"removal.start", 1, true}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::string(p.point) + " #" + std::to_string(p.count));
        fs::remove_all(folder_);
        fs::copy(pristine, folder_, fs::copy_options::recursive);
        ASSERT_TRUE(runChild("restore", p.point, p.count, false, backup)) << "point not reached";
        BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
        const auto now = folderHashes(folder_);
        EXPECT_EQ(now, p.restoredAfter ? restored : old);
        EXPECT_EQ(besideTheProfile(folderHashes(documents()), kProfileKey), documentsBefore);
        // Of what starts with the profile folder's name (an aside, a staging folder, an old
        // folder awaiting deletion) only the folder itself is left.
        std::vector<std::string> named;
        for (const auto& item : fs::directory_iterator(documents())) {
            const std::string name = item.path().filename().string();
            if (name.rfind(std::string(".") + kProfileKey, 0) == 0) {
                named.push_back(name);
            }
        }
        EXPECT_EQ(named, std::vector<std::string>{std::string(".") + kProfileKey});
    }
}

// Every row of the database but the service row's, which an opening stamps with the program's
// version.
std::string rowsButTheServiceRow(const fs::path& database) {
    std::string rows = testing::databaseRows(database);
    const size_t from = rows.find("# service\n");
    if (from != std::string::npos) {
        rows.erase(from, rows.find("# ", from + 1) - from);
    }
    return rows;
}

// Killed once the restored folder is in place, before any opening of the profile ran its full
// integrity test: the backup's database, damaged where only that test looks (an index out of step
// with its table), passed the checks made before the swap. The next start's opening of the
// profile runs the full test and repairs the file, whose rows are the backup's.
TEST_F(BackupKillTest, AKillBetweenTheSwapAndTheFullTestLeavesAProfileTheNextOpeningChecks) {
    const fs::path damagedFile = root() / "damaged" / "database.sql";
    fs::create_directories(damagedFile.parent_path());
    fs::copy_file(database(), damagedFile);
    ASSERT_TRUE(testing::putIndexOutOfStep(damagedFile));
    const std::string damagedRows = rowsButTheServiceRow(damagedFile);
    // A backup of the profile with that database.
    fs::copy_file(damagedFile, database(), fs::copy_options::overwrite_existing);
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.createUserBackup(profile_));
    const auto stored = storedBackups();
    ASSERT_EQ(stored.size(), 1u);
    const fs::path backup = documents() / stored[0];
    // The profile changes after its backup.
    executeSQL(database(), "DELETE FROM csv; DELETE FROM payee;");
    writeBytes(folder_ / "ObjectsData" / "new.jpg", "after the backup");
    ASSERT_TRUE(testing::readBytes(database()) != testing::readBytes(damagedFile));

    ASSERT_TRUE(runChild("restore", "restore.synced", 1, false, backup)) << "point not reached";
    BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
    ASSERT_FALSE(fs::exists(folder_ / "ObjectsData" / "new.jpg"));
    ASSERT_FALSE(Backuper::testIntegrity(database()));

    // The next start opens the profile as the program does: the quick test at the opening, the
    // full test on the load queue once the profile shows.
    ::orv::testing::ScopedStorageHooks storage;
    Backuper::registerDatabaseBackupServices();
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(kProfileKey);
    ASSERT_TRUE(provider);
    EXPECT_TRUE(storage.userInterface->waitViewCalls().empty());
    provider->checkDatabaseIntegrity();
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return storage.userInterface->waitViewCalls().size() == 4; }, 60));
    auto idle = std::make_shared<std::atomic<bool>>(false);
    provider->q_loadData()->async([idle] { idle->store(true); });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return idle->load(); }, 60));
    fnd::testing::drainMainQueue();
    EXPECT_TRUE(storage.userInterface->alertTitles().empty());
    provider->closeDatabase();
    EXPECT_TRUE(Backuper::testIntegrity(database()));
    EXPECT_EQ(rowsButTheServiceRow(database()), damagedRows);
}

TEST_F(BackupKillTest, AKilledBackupStoresNothingOrAWholeBackup) {
    const auto profileBefore = folderHashes(folder_);
    const struct {
        const char* point;
        int count;
        bool cross;
        bool stored;
    } points[] = {{"container.entry", 1, false, false},
                  {"container.entry", 5, false, false},
                  {"writer.synced", 1, false, false},
                  {"writer.rename", 1, false, false},
                  {"writer.copied", 1, true, false}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::string(p.point) + " #" + std::to_string(p.count));
        ASSERT_TRUE(runChild("backup", p.point, p.count, p.cross)) << "point not reached";
        // The work folder and any hidden copy are there until the start-up step.
        BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
        EXPECT_EQ(storedBackups().size(), p.stored ? 1u : 0u);
        EXPECT_FALSE(fs::exists(fnd::Sandbox::temporary() / "Backuper"));
        EXPECT_EQ(folderHashes(folder_), profileBefore);
    }
    // Uninterrupted, the same child stores one whole backup.
    ASSERT_FALSE(runChild("backup", "never", 1, false));
    const auto stored = storedBackups();
    ASSERT_EQ(stored.size(), 1u);
    OVProfileBackuper backuper;
    EXPECT_TRUE(backuper.checkBackupAtURL(documents() / stored[0], nullptr));
}

// A backup handed over by another application, killed while it is copied in or named: after
// the start-up step the storage folder holds it whole under its name, or not at all, and no
// hidden copy of it.
TEST_F(BackupKillTest, AKilledOpeningOfABackupLeavesItWholeOrNotAtAll) {
    OVProfileBackuper backuper;
    ASSERT_TRUE(backuper.createUserBackup(profile_));
    const auto made = storedBackups();
    ASSERT_EQ(made.size(), 1u);
    const fs::path outside = root() / "handed" / "Sent.back";
    fs::create_directories(outside.parent_path());
    fs::rename(documents() / made[0], outside);
    const std::string bytes = testing::readBytes(outside);
    const struct {
        const char* point;
        bool stored;
    } points[] = {{"import.copied", false}, {"import.rename", false}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.point);
        ASSERT_TRUE(runChild("import", p.point, 1, false, outside)) << "point not reached";
        bool hidden = false;
        for (const auto& item : fs::directory_iterator(documents())) {
            hidden = hidden || item.path().filename().string().rfind(Backuper::kImportPrefix, 0) == 0;
        }
        EXPECT_TRUE(hidden) << "the kill left no copy: the test shows nothing";
        BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
        for (const auto& item : fs::directory_iterator(documents())) {
            EXPECT_NE(item.path().filename().string().rfind(Backuper::kImportPrefix, 0), 0u)
                << item.path();
        }
        EXPECT_EQ(storedBackups().size(), p.stored ? 1u : 0u);
    }
    // Uninterrupted, the same child stores it whole under its own name.
    ASSERT_FALSE(runChild("import", "never", 1, false, outside));
    ASSERT_EQ(storedBackups(), std::vector<std::string>{"Sent.back"});
    EXPECT_EQ(testing::readBytes(documents() / "Sent.back"), bytes);
}

}  // namespace
}  // namespace orv
