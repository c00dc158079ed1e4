/*
 * Checks that an anonymised copy of the current profile is dropped when the personal data in its
 * transactions cannot be replaced. SetUp registers the profile as the last account and stores a
 * transaction with a description and a check number. The test first makes a copy that succeeds,
 * then blocks the update with a trigger and expects neither a copy nor a leftover folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The anonymised copy of the open profile, with the transaction logic's steps in it.
class AnonymisedCopyTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        store = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic());
        ASSERT_TRUE(store);
        auto current = UserAccount::create();
        current->setPrimaryKey(profileKey);
        current->setName("Current");
        ASSERT_TRUE(store->addAccount(current, false, false));
        accounts->setLastAccount(current);
        store->saveLastAccount();
        ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `description`, `checkNumber`) "
                       "VALUES ('t', 'Rent for Anna', '1001')"),
                  SQLITE_DONE);
    }
    // Work queued on the main run loop is finished while the database is still open; closing first
    // could let it run against a closed one.
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        accounts->closeDatabase();
        LedgerTest::TearDown();
    }
    // Counts hidden entries too, which matters because the folder of a copy starts with a dot.
    static size_t documentEntries() {
        return static_cast<size_t>(std::distance(fs::directory_iterator(fnd::Sandbox::documents()),
                                                 fs::directory_iterator()));
    }

    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<UserAccountSyncLogic> store;
};

TEST_F(AnonymisedCopyTest, ACopyWhoseTransactionsKeptPersonalDataIsDropped) {
    auto copy = store->impersonalProfileForCurrentAccount();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(fs::exists(fnd::Sandbox::documents() / ("." + copy->primaryKey())));

    // The copy takes the file as it is, trigger included: its check numbers cannot be replaced.
    ASSERT_EQ(exec("CREATE TRIGGER `keep_numbers` BEFORE UPDATE OF `checkNumber` ON "
                   "`transactions` BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // Taken after the first copy, whose folder is therefore in both counts; a leftover of the
    // second would raise the number.
    const size_t before = documentEntries();
    EXPECT_FALSE(store->impersonalProfileForCurrentAccount());
    EXPECT_EQ(documentEntries(), before);
}

}  // namespace
}  // namespace orv
