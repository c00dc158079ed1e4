#include "app/domain/exchange/peer/OpenProfilePeer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::databaseRows;
using testing::executeSQL;
using testing::folderHashes;
using testing::readBytes;
using testing::writeBytes;

// A received backup of the sandbox's profile, as the exchange leaves it joined in the documents
// folder, over a profile list of the sandbox.
class ReceivedBackupTest : public testing::BackupProfileTest {
protected:
    void SetUp() override {
        BackupProfileTest::SetUp();
        if (HasFatalFailure()) return;
        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        Backuper::setProfileList(accounts_);
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        Backuper::setProfileList(nullptr);
        if (accounts_) accounts_->closeDatabase();
        BackupProfileTest::TearDown();
    }
    // The profile as it is now, written as the peer's joined backup.
    fs::path receivedBackup(const std::shared_ptr<UserAccount>& profile) {
        const fs::path path = documents() / "Household.back.0000000001";
        EXPECT_TRUE(Backuper::sharedBackuper().createBackupFileOfAccount(profile, path, false));
        return path;
    }
    static std::shared_ptr<BackupFileInfo> infoOf(const fs::path& path) {
        auto info = Backuper::checkFileForBackup(path);
        EXPECT_TRUE(info) << path;
        return info;
    }

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
};

struct RestoreCase {
    const char* name;
    bool listedHere;  // the profile of the backup's key is in this device's list
    bool open;        // and it is the open one
    size_t backupsMadeFirst;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class ReceivedBackupRestoreTest : public ReceivedBackupTest,
                                  public ::testing::WithParamInterface<RestoreCase> {};

// The key inside the file picks the profile; one that exists here and is not open is backed up
// before it is replaced (the open one was backed up when browsing began).
TEST_P(ReceivedBackupRestoreTest, TheBackupsKeyPicksTheProfileThatIsReplaced) {
    const RestoreCase& c = GetParam();
    profile_->setName("Sent Name");
    const fs::path received = receivedBackup(profile_);
    const std::string sentRows = databaseRows(database());
    // This device's copy has moved on since.
    executeSQL(database(), "DELETE FROM transactions; INSERT INTO payee (primaryKey, name) "
                           "VALUES ('P9', 'Only here');");
    profile_->setName("Local Name");
    if (c.listedHere) {
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
    }
    if (c.open) accounts_->setLastAccount(store_->getAccount(profile_->primaryKey()));
    const size_t backupsBefore = storedBackups().size();

    ASSERT_TRUE(restoreReceivedBackup(infoOf(received)));
    EXPECT_EQ(databaseRows(database()), sentRows);
    EXPECT_EQ(storedBackups().size(), backupsBefore + c.backupsMadeFirst);
    auto record = store_->reloadFromDataBase(store_->getAccount(profile_->primaryKey()));
    ASSERT_TRUE(record) << "the restored profile is listed";
    EXPECT_EQ(record->name(), "Sent Name");
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReceivedBackupRestoreTest,
                         ::testing::Values(RestoreCase{"listedNotOpen", true, false, 1},
                                           RestoreCase{"listedAndOpen", true, true, 0},
                                           RestoreCase{"unknownHere", false, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is no sound backup, or one whose key is no profile key, restores nothing and
// backs nothing up.
TEST_F(ReceivedBackupTest, AReceivedFileThatIsNoBackupOfAProfileKeyChangesNothing) {
    ASSERT_TRUE(store_->addAccount(profile_, false, false));
    const fs::path good = receivedBackup(profile_);
    const std::string bytes = readBytes(good);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<BackupFileInfo>()> info;
    };
    const Case cases[] = {
        {"cut within the database",
         [&] {
             auto info = infoOf(good);
             writeBytes(good, bytes.substr(0, bytes.size() / 2));
             return info;
         }},
        {"no file", [] { return std::shared_ptr<BackupFileInfo>(); }},
    };
    executeSQL(database(), "DELETE FROM transactions;");
    const auto before = folderHashes(folder_);
    const size_t backupsBefore = storedBackups().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(restoreReceivedBackup(c.info()));
        EXPECT_EQ(folderHashes(folder_), before);
        EXPECT_EQ(storedBackups().size(), backupsBefore);
    }
}

// Device-to-device sync is offered only once the program registers it, and the one the
// settings make is the one `peer status` reads, for as long as the settings keep it.
TEST(PeerSyncHooksTest, TheSettingsSeeTheHookOnlyOnceRegisteredAndTheSyncWhileItLives) {
    PeerSyncHooks& hooks = PeerSyncHooks::shared();
    auto saved = hooks.makeSync;
    hooks.makeSync = nullptr;
    EXPECT_FALSE(hooks.deviceToDeviceAvailable());
    EXPECT_EQ(hooks.startSync(nullptr), nullptr);
    registerOpenProfilePeerSync();
    EXPECT_TRUE(hooks.deviceToDeviceAvailable());
    // No profile is open here: there is nothing to exchange.
    EXPECT_EQ(hooks.startSync(nullptr), nullptr);
    hooks.makeSync = [](std::shared_ptr<DeviceToDeviceScreens> screens) {
        return DeviceToDeviceSync::make(PeerProfile{}, std::move(screens), "Phone");
    };
    auto made = hooks.startSync(std::make_shared<DeviceToDeviceScreens>());
    ASSERT_TRUE(made);
    EXPECT_EQ(hooks.currentSync(), made);
    made.reset();
    EXPECT_EQ(hooks.currentSync(), nullptr);
    hooks.makeSync = saved;
}

}  // namespace
}  // namespace orv
