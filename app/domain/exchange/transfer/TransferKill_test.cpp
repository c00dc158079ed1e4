// A child process imports a transfer of two profiles (one new, one replacing the profile here)
// and is killed with SIGKILL at one point of the swaps; then the start-up steps run, and each
// profile's folder must hold wholly the old or wholly the transferred files, with the row that
// goes with them.

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupRecovery.h"
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"
#include "app/domain/exchange/transfer/testing/TransferTestSupport.h"
#include "platform/foundation/testing/ChildTestProcess.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;
using testing::contentsOf;
using testing::TransferTest;
using testing::writeBytes;

constexpr const char* kTransferKillChild = "TransferKillChild.DISABLED_ImportUntilKilled";

// Run only as a child: the sandbox, the transfer file and the kill point come from the
// environment.
TEST(TransferKillChild, DISABLED_ImportUntilKilled) {
    const fs::path root = fnd::testing::childEnvironment("ORV_TRANSFER_ROOT");
    const std::string point = fnd::testing::childEnvironment("ORV_TRANSFER_POINT");
    const int count = std::atoi(fnd::testing::childEnvironment("ORV_TRANSFER_COUNT").c_str());
    ASSERT_FALSE(root.empty());
    fnd::Sandbox::setRoot(root);
    int reached = 0;
    BackupFaultPoints::setHandler([&](const std::string& name) {
        if (name == point && ++reached == count) {
            writeBytes(root / "killed", name);
            std::raise(SIGKILL);
        }
        return true;
    });
    auto accounts = AccountDataProvider::create();
    ASSERT_TRUE(accounts);
    auto store = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
    Backuper::setProfileList(accounts);
    auto manager = std::make_shared<OVExternalAppDataManager>(
        accounts, Backuper::sharedBackuper(), std::weak_ptr<ExternalAppDataDelegate>(), store);
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(fnd::testing::childEnvironment("ORV_TRANSFER_FILE")));
    manager->transferFromOldOrvane(manager->infoArray());
    BackupFileOperations::waitForBackgroundRemovals();
}

class TransferKillTest : public TransferTest {};

TEST_F(TransferKillTest, aKilledImportLeavesEveryProfileWhollyOldOrWhollyNew) {
    auto travel = addTravelProfile();
    const auto sentHome = contentsOf(folder_);
    const auto sentTravel = contentsOf(travel->accountPath());
    const fs::path file = writeTransfer({travel, profile_});
    forget(travel);
    executeSQL(database(), "DELETE FROM payee;");
    writeBytes(folder_ / "ObjectsData" / "later.jpg", "later");
    profile_->setName("Kept Here");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    const auto oldHome = contentsOf(folder_);
    ASSERT_NE(oldHome, sentHome);
    // Each run starts from this documents folder; the profile list is closed while a child runs.
    Backuper::setProfileList(nullptr);
    accounts_->closeDatabase();
    const fs::path pristine = root() / "pristine";
    fs::copy(documents(), pristine, fs::copy_options::recursive);

    // The travel profile is new (no aside, no old folder); the home profile is swapped second.
    const struct {
        const char* point;
        int count;
        bool travelIn;
        bool homeIn;
    } points[] = {
        {"restore.check", 1, false, false}, {"profileSwap.in", 1, false, false},
        {"restore.check", 2, true, false},  {"profileSwap.aside", 1, true, false},
        {"profileSwap.in", 2, true, false}, {"profileSwap.synced", 1, true, true},
        {"profileSwap.old", 1, true, true},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::string(p.point) + " #" + std::to_string(p.count));
        fs::remove_all(documents());
        fs::copy(pristine, documents(), fs::copy_options::recursive);
        fs::copy_file(file, root() / "run.orvaneTransferFree", fs::copy_options::overwrite_existing);
        fs::remove(root() / "killed");
        fnd::testing::ChildTestProcess child(
            kTransferKillChild, {{"ORV_TRANSFER_ROOT", root().string()},
                                 {"ORV_TRANSFER_POINT", p.point},
                                 {"ORV_TRANSFER_COUNT", std::to_string(p.count)},
                                 {"ORV_TRANSFER_FILE", (root() / "run.orvaneTransferFree").string()}});
        ASSERT_TRUE(child.started());
        EXPECT_FALSE(child.wait());
        ASSERT_TRUE(fs::exists(root() / "killed")) << "point not reached";

        // The next start.
        auto accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        auto store = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
        Backuper::setProfileList(accounts);
        BackupRecovery::recoverInterruptedWorkInFolder(documents(), fnd::Sandbox::temporary());
        Backuper::applyPendingProfileRecords();

        EXPECT_EQ(contentsOf(folder_), p.homeIn ? sentHome : oldHome);
        auto home = store->reloadFromDataBase(store->getAccount(kProfileKey));
        ASSERT_TRUE(home);
        EXPECT_EQ(home->name(), p.homeIn ? "Home Budget" : "Kept Here");
        EXPECT_EQ(fs::exists(travel->accountPath()), p.travelIn);
        if (p.travelIn) {
            EXPECT_EQ(contentsOf(travel->accountPath()), sentTravel);
        }
        EXPECT_EQ(static_cast<bool>(store->getAccount(kTravelKey)), p.travelIn);
        // Nothing is left beside the profile folders.
        for (const auto& item : fs::directory_iterator(documents())) {
            const std::string name = item.path().filename().string();
            EXPECT_EQ(name.find(".restore-"), std::string::npos) << name;
        }
        Backuper::setProfileList(nullptr);
        accounts->closeDatabase();
    }
    fs::remove_all(documents());
    fs::copy(pristine, documents(), fs::copy_options::recursive);
    accounts_ = AccountDataProvider::create();
    Backuper::setProfileList(accounts_);
}

}  // namespace
}  // namespace orv
