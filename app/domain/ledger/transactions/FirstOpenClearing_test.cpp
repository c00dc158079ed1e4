#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/transactions/TransactionProfileServices.h"
#include "app/domain/ledger/transactions/testing/ProfileServicesTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/model/Formatters.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// An older profile whose counter says the clearing of the accounts without reconciliation is
// still due, opened the way the application opens one: the maintenance after opening clears
// them and moves the counter on, both in one transaction.
class FirstOpenClearingTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        savedHooks = ProfileDatabaseHooks::current();
        testing::registerLedgerProfileServices();
        AccountProfileServices::registerWithProfileDatabases();

        auto plain = addAccount("PLAIN", Balance::kCashFlow, 100);
        auto other = addAccount("OTHER", Balance::kCashFlow, 20);
        auto reconciled = addAccount("RECONCILED", Balance::kCashFlow, 50, true);
        const auto add = [&](const std::shared_ptr<Balance>& from,
                             const std::shared_ptr<Balance>& to, double date) {
            auto row = transaction(to ? Transaction::kTransfer : Transaction::kExpense, 5);
            row->setCashFlow(from);
            row->setSecondCashFlow(to);
            row->setSecondSum(to ? 5 : 0);
            row->setDate(fnd::Date(date));
            row->setIsCleared(false);
            ASSERT_TRUE(transactions->addObject(row).ok());
        };
        add(plain, nullptr, 2000);
        add(plain, other, 2100);
        add(reconciled, plain, 2200);
        add(other, nullptr, 2300);
        add(reconciled, nullptr, 2400);  // stays uncleared: its account reconciles
        ASSERT_EQ(exec("UPDATE `service` SET `versionNumberNotRelativeiCloud` = 2"), SQLITE_DONE);
    }
    void TearDown() override {
        testing::closeProfileAndSettle(provider);
        ProfileDatabaseHooks::setCurrent(savedHooks);
        RegistrationTest::TearDown();
    }

    // Closes the profile and opens it as the program does, running the maintenance after
    // opening to its end.
    void openAndMaintain() {
        testing::closeProfileAndSettle(provider);
        provider = DatabaseProvider::initWithAccountPrimaryKey(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        provider->updateDataAfterBackground();
        provider->q_loadData()->sync([] {});
        provider->getLogic<TransactionLogic>()
            ->getAutoTransactionsQueue()
            ->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
    }

    // Every table the clearing writes, row by row, and the counter.
    std::vector<std::string> state() {
        std::vector<std::string> rows;
        for (const char* sql :
             {"SELECT * FROM `transactions` ORDER BY `primaryKey`",
              "SELECT * FROM `splitTransaction` ORDER BY `primaryKey`",
              "SELECT rowid, * FROM `sync` ORDER BY rowid",
              "SELECT * FROM `balance` ORDER BY `primaryKey`",
              "SELECT `versionNumberNotRelativeiCloud` FROM `service`"}) {
            for (const std::string& row : testing::rowsOf(*provider, sql)) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    int64_t unclearedOfPlainAccounts() {
        return count(
            "SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
            "(`cashFlowPrimaryKey` IN ('PLAIN', 'OTHER') OR `secondCashFlowPrimaryKey` IN "
            "('PLAIN', 'OTHER'))");
    }
    int64_t counter() { return count("SELECT `versionNumberNotRelativeiCloud` FROM `service`"); }

    ProfileDatabaseHooks savedHooks;
};

// A failure anywhere before the commit, in the clearing's statements or in the write of the
// counter itself, leaves the profile exactly as it was, counter included; the next open clears
// it and moves the counter on, and an open after that clears nothing again.
TEST_F(FirstOpenClearingTest, AFailedClearingLeavesTheProfileAsItWasAndTheNextOpenDoesIt) {
    ASSERT_EQ(unclearedOfPlainAccounts(), 4);
    struct Fault {
        const char* what;
        const char* trigger;
    };
    const std::vector<Fault> faults = {
        {"the journal refuses the clearing's entries",
         "CREATE TRIGGER `refuse` BEFORE INSERT ON `sync` BEGIN SELECT RAISE(ABORT, 'refused'); "
         "END"},
        {"a row refuses its flag",
         "CREATE TRIGGER `refuse` BEFORE UPDATE OF `isCleared` ON `transactions` WHEN "
         "NEW.`cashFlowPrimaryKey` = 'OTHER' BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"the counter cannot be written",
         "CREATE TRIGGER `refuse` BEFORE UPDATE ON `service` WHEN "
         "NEW.`versionNumberNotRelativeiCloud` = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        ASSERT_EQ(exec(fault.trigger), SQLITE_DONE);
        const auto before = state();
        openAndMaintain();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(counter(), 2);
        ASSERT_EQ(exec("DROP TRIGGER `refuse`"), SQLITE_DONE);
    }

    openAndMaintain();
    EXPECT_EQ(unclearedOfPlainAccounts(), 0);
    EXPECT_EQ(counter(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `isCleared` = 0"), 1);
    const int64_t entries = count("SELECT COUNT(*) FROM `sync` WHERE `action` = 2");

    // The counter says it is done: a row left uncleared now stays so.
    ASSERT_EQ(exec("UPDATE `transactions` SET `isCleared` = 0 WHERE `cashFlowPrimaryKey` = "
                   "'PLAIN' AND `date` = 2000"),
              SQLITE_DONE);
    const auto before = state();
    openAndMaintain();
    EXPECT_EQ(state(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `action` = 2"), entries);
}

}  // namespace
}  // namespace orv
