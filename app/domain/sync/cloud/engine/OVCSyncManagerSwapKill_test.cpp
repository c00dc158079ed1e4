// A received profile replaces the local one by renames; a process killed at any of them, and
// started again (the backups' recovery runs before any profile opens), holds the old folder or
// the new one, never none and never a mix.

#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace swap_kill_test {

namespace fs = std::filesystem;

constexpr const char* kChildTest = "ReceivedSwapKillChild.DISABLED_ReplaceUntilKilled";
constexpr const char* kOldPayee = "p-kept-here";
constexpr const char* kNewPayee = "p-from-there";

class ReceivedSwapKillChild : public testing::SyncEngineTest {};

// Run only as a child: a profile of the list ("Travel", one payee of its own) is replaced by a
// received backup holding another payee, through the engine's decision and its add-or-replace
// operation, and the process is killed at the point the environment names. Before dying it
// writes its sandbox and the profile's key to the report file.
TEST_F(ReceivedSwapKillChild, DISABLED_ReplaceUntilKilled) {
    const fs::path report = fnd::testing::childEnvironment("ORV_SWAP_KILL_REPORT");
    const std::string point = fnd::testing::childEnvironment("ORV_SWAP_KILL_POINT");
    ASSERT_FALSE(report.empty());

    // What the other device uploaded: a profile holding the new payee, as a backup file.
    ASSERT_EQ(exec(std::string("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('") +
                   kNewPayee + "', 'From there')"),
              SQLITE_DONE);
    const fs::path uploaded = root() / "uploaded.back";
    fnd::Error error;
    ASSERT_TRUE(Backuper::sharedBackuper().createBackupAtFilePath(profile, false, uploaded, &error));
    std::string served;
    {
        std::ifstream in(uploaded, std::ios::binary);
        served.assign(std::istreambuf_iterator<char>(in), {});
    }
    fnd::testing::LoopbackHTTPServer objects([&](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{200, served, "application/octet-stream"};
    });

    // The profile here, with its own payee and a record restored before the one received.
    const std::string key = fnd::makeUUIDString();
    {
        auto there = openLedgerProfile(key);
        ASSERT_TRUE(there);
        std::swap(provider, there);
        ASSERT_EQ(exec(std::string("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('") +
                       kOldPayee + "', 'Kept here')"),
                  SQLITE_DONE);
        std::swap(provider, there);
        testing::closeProfileAndSettle(there);
    }
    auto listed = addListedProfile(key, "Travel");
    auto local = OVCProfileSyncRecord::newWithProfile(listed);
    local->setLocalRestoreDate(50000);
    local->setLocalModificationDate(60000);
    engine->store()->insertOrUpdateProfileRecord(local);

    auto received = std::make_shared<OVCProfileSyncRecord>();
    received->setProfileId(key);
    auto sent = UserAccount::create();
    sent->setPrimaryKey(key);
    sent->setName("Travel");
    received->setProfile(sent);
    received->setSyncAction(OVCSyncManager::kActionEdit);
    received->setLocalRestoreDate(90000);
    received->setLocalModificationDate(91000);
    received->setBackupUID("F-90000");
    received->setBackupKeyId("K-1");
    received->setBackupDownloadURL(objects.baseURL() + "/bucket/user/F-90000");
    received->setBackupKeyData("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");
    received->setBackupKeyMD5("zZo2fmHvq9ySn+dbM2dG0Q==");
    received->setSourceID(engine->sourceID());
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {});
    state->receivedProfilesChanges().push_back(received);

    FaultPoints::setHandler([&](const std::string& name) {
        if (name == point) {
            std::ofstream(report) << fnd::Sandbox::root().string() << "\n" << key << "\n";
            std::raise(SIGKILL);
        }
        return true;
    });
    std::atomic<bool> done{false};
    engine->processingQueue()->async([&] {
        engine->handleProfileChanges(state);
        done = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 60));
    BackupFileOperations::waitForBackgroundRemovals();
    FaultPoints::setHandler({});
    ADD_FAILURE() << "the point " << point << " was not reached";
}

// The payees of the two sides found in a profile database, read without the application.
std::set<std::string> payeesIn(const fs::path& database) {
    std::set<std::string> found;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT `primaryKey` FROM `payee` WHERE `primaryKey` IN ('") +
                                kOldPayee + "', '" + kNewPayee + "')";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                found.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

class ReceivedSwapKillTest : public fnd::testing::SandboxTest {};

// Killed while the backup is unpacked, at the restore's own rename, and at each rename of the
// swap: up to the rename that puts the received folder in, the recovery leaves the profile as it
// was here; from the synced parent on, the received profile. Nothing is left beside the folder.
TEST_F(ReceivedSwapKillTest, AKilledReplaceLeavesTheOldOrTheNewProfileAfterRecovery) {
    const struct {
        const char* point;
        bool receivedAfter;
    } points[] = {{"restore.entry", false},      {"restore.swap", false},
                  {"profileSwap.aside", false}, {"profileSwap.in", false},
                  {"profileSwap.synced", true}, {"profileSwap.old", true},
                  {"removal.start", true}};
    const fs::path ownRoot = root();
    for (const auto& p : points) {
        SCOPED_TRACE(p.point);
        const fs::path report = ownRoot / (std::string(p.point) + ".report");
        fnd::testing::ChildTestProcess child(
            kChildTest, {{"ORV_SWAP_KILL_REPORT", report.string()}, {"ORV_SWAP_KILL_POINT", p.point}});
        ASSERT_TRUE(child.started());
        EXPECT_FALSE(child.wait()) << "the child was to be killed";
        std::ifstream in(report);
        std::string childRoot, key;
        std::getline(in, childRoot);
        std::getline(in, key);
        ASSERT_FALSE(childRoot.empty()) << "point not reached";
        ASSERT_FALSE(key.empty());

        // The next start, in the killed process's sandbox.
        fnd::Sandbox::setRoot(childRoot);
        const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(key);
        ASSERT_TRUE(folder);
        BackupRecovery::recoverInterruptedWorkInFolder(fnd::Sandbox::documents(),
                                                       fnd::Sandbox::temporary());
        BackupFileOperations::waitForBackgroundRemovals();
        EXPECT_EQ(payeesIn(*folder / DatabaseProvider::databaseFileName()),
                  std::set<std::string>{p.receivedAfter ? kNewPayee : kOldPayee});
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(folder->parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(folder->filename().string(), 0) == 0) {
                beside.push_back(name);
            }
        }
        EXPECT_EQ(beside, std::vector<std::string>{folder->filename().string()});
        fnd::Sandbox::setRoot(ownRoot);
        std::error_code ec;
        fs::remove_all(childRoot, ec);
    }
}

}  // namespace swap_kill_test
}  // namespace orv
