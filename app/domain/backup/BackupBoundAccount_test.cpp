// An account bound to a bank keeps what the bank connection stored through a backup and its
// restore over the profile.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/UserAccount.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/testing/OnlineAccountTestValues.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Runs one account through a full cycle: store, close, back up, reopen, change, close, restore,
// reopen and compare. Two providers are at work: `provider`, from the base fixture, holds the
// ledger the test edits, while `profiles_` holds the list of profiles that Backuper is given. Both
// the backup and the restore run while the ledger is closed. closeProfile leaves `provider` null,
// so ledger calls must wait for the next reopenProfile.
class BackupBoundAccountTest : public testing::LedgerTest {
protected:
    // The ledger's logics, as the application registers them before it opens a profile (the
    // backups' own tests need none of them).
    static void SetUpTestSuite() {
        // Runs once, ahead of the first SetUp, which already asks the provider for its
        // CurrencyLogic.
        SyncLogic::registerLogic();
        registerAccountLogics();
        registerBudgetLogics();
    }
    void SetUp() override {
        LedgerTest::SetUp();
        banking::OBAccount::registerClass();
        provider->setDefaultCurrency(provider->getLogic<CurrencyLogic>()->getDefaultCurrency());
        profiles_ = AccountDataProvider::create();
        ASSERT_TRUE(profiles_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(profiles_->accountLogic());
        ASSERT_TRUE(store_);
        profile_ = UserAccount::create();
        // The same key is passed to the restore, so the backup and the restore concern one
        // profile.
        profile_->setPrimaryKey(profileKey);
        profile_->setName("Home Budget");
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
        Backuper::setProfileList(profiles_);
    }
    void TearDown() override {
        // Work still queued on the main loop runs first, while the profile list and its database
        // are still there.
        fnd::RunLoop::main().runUntilIdle();
        Backuper::setProfileList(nullptr);
        profiles_->closeDatabase();
        OnlineBankingHooks::setShared(nullptr);
        LedgerTest::TearDown();
    }

    // The backup the profile's user backup just wrote.
    fs::path userBackup() {
        // The new file is found by difference: with a.back there before and a.back and b.back
        // after, the result is b.back. An empty path means that no new .back file appeared, which
        // the caller asserts against.
        std::vector<fs::path> before;
        for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) before.push_back(entry.path());
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(OVProfileBackuper().createUserBackup(profile_));
        for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
            if (entry.path().extension() == ".back" &&
                std::find(before.begin(), before.end(), entry.path()) == before.end()) {
                return entry.path();
            }
        }
        return {};
    }

    // The profile closed with its queued work done, as the program leaves it.
    void closeProfile() {
        // Queued work has to run before the reset, while `provider` can still be used.
        fnd::testing::drainMainQueue();
        testing::closeProfileAndSettle(provider);
        provider.reset();
    }

    // Gives null when the key yields no object or one that is not a Balance, so callers assert on
    // the result.
    std::shared_ptr<Balance> storedAccount(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(provider->getLogic<BalanceLogic>()->getObject(key, true));
    }

    std::shared_ptr<AccountDataProvider> profiles_;
    std::shared_ptr<UserAccountSyncLogic> store_;
    std::shared_ptr<UserAccount> profile_;
};

TEST_F(BackupBoundAccountTest, ABoundAccountKeepsEveryStoredFieldThroughABackupAndItsRestore) {
    auto balance = Balance::create();
    balance->setName("Bank");
    const auto bound = OnlineBankingHooks::shared()->accountWithValues(testing::fullValues());
    ASSERT_TRUE(bound);
    balance->setOnlineAccount(bound);
    ASSERT_TRUE(provider->getLogic<BalanceLogic>()->addObject(balance).ok());
    closeProfile();

    const fs::path backup = userBackup();
    ASSERT_FALSE(backup.empty());

    // After the backup the connection is gone from the account.
    reopenProfile();
    // Read anew from the reopened store; of the earlier `balance` object only the primary key is
    // still used.
    auto changed = storedAccount(balance->primaryKey());
    ASSERT_TRUE(changed);
    // Makes the stored profile differ from the backup. Without this step the final comparison
    // would pass even if the restore did nothing.
    changed->setOnlineAccount(nullptr);
    ASSERT_TRUE(provider->getLogic<BalanceLogic>()->editObject(changed).ok());
    closeProfile();

    ASSERT_TRUE(Backuper::sharedBackuper().restoreBackupSilentModeFromPath(backup, profileKey));
    reopenProfile();
    const auto restored = storedAccount(balance->primaryKey());
    ASSERT_TRUE(restored);
    const auto account = std::dynamic_pointer_cast<banking::OBAccount>(restored->onlineAccount());
    ASSERT_TRUE(account);
    testing::expectStoredFieldsEqual(*account, testing::fullValues());
}

}  // namespace
}  // namespace orv
