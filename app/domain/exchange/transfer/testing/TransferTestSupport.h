#pragma once

// Test support: a profile list with the backups' fixture profile, transfer files written by the
// project's own transfer writer and by the independent writer of hostile shapes, and the
// sandbox's files as hashes.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/VolumeCapacity.h"

namespace orv::testing {

namespace fs = std::filesystem;

// A profile folder as a transfer brings it: the database by its rows (the writer copies it
// through SQLite, so its bytes differ), every other file by its bytes.
struct FolderContents {
    std::string rows;
    std::map<std::string, std::string> files;
    bool operator==(const FolderContents&) const = default;
};

inline FolderContents contentsOf(const fs::path& folder) {
    auto files = folderHashes(folder);
    files.erase("database.sql");
    files.erase(Backuper::kRestoredRecordMarker);
    return {databaseRows(folder / "database.sql"), files};
}

// Counts what the import asked of the application.
class RecordingTransferDelegate : public ExternalAppDataDelegate {
public:
    void restoreBackup() override { ++restored; }
    void reloadAccount() override { ++reloaded; }
    int restored = 0;
    int reloaded = 0;
};

class TransferTest : public BackupProfileTest {
protected:
    static constexpr const char* kTravelKey = "7C2D9F3B-1A2B-4C3D-9E8F-0A1B2C3D4E5F";

    void SetUp() override {
        BackupProfileTest::SetUp();
        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
        Backuper::setProfileList(accounts_);
        delegate_ = std::make_shared<RecordingTransferDelegate>();
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        fnd::VolumeCapacity::setSource({});
        BackupFaultPoints::setHandler({});
        Backuper::setProfileList(nullptr);
        accounts_->closeDatabase();
        BackupProfileTest::TearDown();
    }

    // A second profile with a ledger of its own, in the list.
    std::shared_ptr<UserAccount> addTravelProfile() {
        auto travel = UserAccount::create();
        travel->setPrimaryKey(kTravelKey);
        travel->setName("Travel");
        travel->setEmail("me@example.org");
        const fs::path folder = travel->accountPath();
        fs::create_directories(folder);
        EXPECT_TRUE(
            DatabaseTemplate::createDatabaseFromResource("database", folder / "database.sql").ok());
        executeSQL(folder / "database.sql",
                   "INSERT INTO transactions (primaryKey, sum, description, date) VALUES "
                   "('V1', -45, 'Train', 1714740000), ('V2', -120, 'Hotel', 1714750000);");
        writeBytes(folder / "ObjectsData" / "2A0A0B0C-0D0E-4F00-8000-0000000000AA.jpg", "ticket");
        EXPECT_TRUE(store_->addAccount(travel, false, false));
        return travel;
    }

    // The project's own transfer file of `profiles`, moved out of the documents folder to
    // `name` (as another installation would hand it over).
    fs::path writeTransfer(const std::vector<std::shared_ptr<UserAccount>>& profiles,
                           const std::string& name = "TransferFromOrvane.orvaneTransferFree") {
        EXPECT_TRUE(Backuper::createFileForTransfer(profiles));
        const fs::path target = root() / "incoming" / name;
        fs::create_directories(target.parent_path());
        fs::rename(Backuper::transferPath(), target);
        fs::remove_all(Backuper::tempTransferPath());
        return target;
    }

    // The profile gone from this installation: its row and its folder.
    void forget(const std::shared_ptr<UserAccount>& profile) {
        ASSERT_TRUE(store_->deleteAccount(profile, false, false));
        fs::remove_all(profile->accountPath());
    }

    std::shared_ptr<OVExternalAppDataManager> makeManager() {
        return std::make_shared<OVExternalAppDataManager>(accounts_, Backuper::sharedBackuper(),
                                                          delegate_, store_);
    }

    // The independent writer's file for a JSON description (see write_transfer.py).
    fs::path writeHostile(const std::string& name, const std::string& spec) {
        const fs::path specFile = root() / "specs" / (name + ".json");
        writeBytes(specFile, spec);
        const fs::path out = root() / "incoming" / (name + ".orvaneTransferFree");
        fs::create_directories(out.parent_path());
        const std::string command = std::string("python3 '") + ORVANE_TRANSFER_WRITER + "' '" +
                                    specFile.string() + "' '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return out;
    }

    // Every file and folder of the sandbox but the temporary folder and the incoming files.
    std::map<std::string, std::string> sandboxHashes() const {
        auto hashes = folderHashes(root());
        for (auto it = hashes.begin(); it != hashes.end();) {
            const bool skipped = it->first.rfind("tmp", 0) == 0 ||
                                 it->first.rfind("incoming", 0) == 0 ||
                                 it->first.rfind("specs", 0) == 0;
            it = skipped ? hashes.erase(it) : std::next(it);
        }
        return hashes;
    }

    std::shared_ptr<UserAccount> storedProfile(const std::string& key) {
        auto found = store_->getAccount(key);
        return found ? store_->reloadFromDataBase(found) : nullptr;
    }

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
    std::shared_ptr<RecordingTransferDelegate> delegate_;
};

}  // namespace orv::testing
