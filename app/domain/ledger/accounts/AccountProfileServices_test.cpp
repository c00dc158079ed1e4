/*
 * Checks the services in two ways: through the registered hooks, by creating a whole new profile,
 * and by direct calls on the fixture's own database. The hooks are global, so the fixture saves
 * them before registering and puts them back after each test.
 */
#include "app/domain/ledger/accounts/AccountProfileServices.h"

#include <gtest/gtest.h>

#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/ClassType.h"

namespace orv {
namespace {

class AccountProfileServicesTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // Must come before the registration, or the saved copy would already hold the services
        // under test.
        saved = ProfileDatabaseHooks::current();
        AccountProfileServices::registerWithProfileDatabases();
    }
    void TearDown() override {
        // Only the test that creates a profile sets this. Its database is closed while the hooks
        // it was created with are still in place.
        if (created) {
            created->closeDatabase();
        }
        ProfileDatabaseHooks::setCurrent(saved);
        LedgerTest::TearDown();
    }
    ProfileDatabaseHooks saved;
    std::shared_ptr<DatabaseProvider> created;
};

TEST_F(AccountProfileServicesTest, ANewProfileHasBothClassesPersonalTheDefault) {
    // No service is called directly here; the classes checked below come from creating the profile
    // with the hooks in place.
    created = DatabaseProvider::initWithAccountPrimaryKey(fnd::makeUUIDString(), {});
    ASSERT_TRUE(created);
    auto held = std::dynamic_pointer_cast<ClassType>(created->defaultClassType());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->primaryKey(), ClassTypeLogic::kPersonalPrimaryKey);
    EXPECT_EQ(held->name(), "Personal");
    auto classes = created->getLogic<ClassTypeLogic>();
    ASSERT_TRUE(classes);
    EXPECT_EQ(classes->getItems(true).size(), 2u);
}

TEST_F(AccountProfileServicesTest, AccountCountsLeaveOutDeletedAccounts) {
    // Type 2 has one live and one deleted account and counts as 1; type 0 has one live account;
    // type 3 has no rows and gives 0.
    ASSERT_EQ(exec("INSERT INTO `balance` (`primaryKey`, `balanceType`, `isDeleted`) VALUES "
                   "('A', 2, 0), ('B', 2, 1), ('C', 0, 0)"),
              SQLITE_DONE);
    AccountProfileServices services;
    EXPECT_EQ(services.getStatisticBalanceCount(*provider, 2), 1);
    EXPECT_EQ(services.getStatisticBalanceCount(*provider, 0), 1);
    EXPECT_EQ(services.getStatisticBalanceCount(*provider, 3), 0);
}

}  // namespace
}  // namespace orv
