#include "app/domain/ledger/transactions/ExcessAutoTransactionsService.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/transactions/testing/ExcessTestSupport.h"

namespace orv {
namespace {

using ExcessServiceTest = testing::ExcessTransactionsTest;

TEST_F(ExcessServiceTest, OnlyRegisteredRowsAfterAnEndedAutomaticPlanAreExcess) {
    ExcessAutoTransactionsService service(provider, accounts);
    EXPECT_FALSE(service.hasExcessAutoTransaction());
    EXPECT_TRUE(service.excessAutoTransactions().empty());

    storeEndedPlans();
    // Not excess: the row on the end date itself, a deleted row, rows of a plan without end
    // and rows of a plan that is not automatic.
    EXPECT_TRUE(service.hasExcessAutoTransaction());
    // The query sets no order, so the keys are sorted before they are compared.
    EXPECT_EQ(sortedKeys(service.excessAutoTransactions()),
              (std::vector<std::string>{"lateApril", "lateMay"}));
}

TEST_F(ExcessServiceTest, DeletingAfterABackupMovesTheBalance) {
    storeEndedPlans();
    ExcessAutoTransactionsService service(provider, accounts);
    const double before = cash->sum();
    // Starting at -1 tells a backup that never ran from one that ran when the row was already
    // gone, which would give 0.
    int64_t storedAtBackup = -1;
    backups->onBackup = [&] { storedAtBackup = liveRows("lateApril"); };
    int completions = 0;

    // The list is read in full before the call starts, so the deletes do not run under an open
    // query.
    service.deleteExcessAutoTransactions(service.excessAutoTransactions(), [&] { ++completions; });

    EXPECT_EQ(backups->asked, (std::vector<std::string>{provider->accountPrimaryKey()}));
    EXPECT_EQ(storedAtBackup, 1);  // the backup came first
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(liveRows("lateApril"), 0);
    EXPECT_EQ(liveRows("lateMay"), 0);
    EXPECT_EQ(liveRows("onEndDate"), 1);
    EXPECT_NEAR(cash->sum(), before + 50, 1e-9);  // two expenses of 25 gone
    EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);
    EXPECT_FALSE(service.hasExcessAutoTransaction());
}

TEST_F(ExcessServiceTest, AFailedBackupDeletesNothingAndLogsTheError) {
    storeEndedPlans();
    ExcessAutoTransactionsService service(provider, accounts);
    backups->succeeds = false;
    const double before = cash->sum();
    // The capture has to exist before the delete call, or the error line would be missed.
    testing::LogCapture logs;
    int completions = 0;

    service.deleteExcessAutoTransactions(service.excessAutoTransactions(), [&] { ++completions; });

    // No completion is what sets a failed backup apart from the exits with nothing to do, which do
    // call it.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(liveRows("lateApril"), 1);
    EXPECT_EQ(liveRows("lateMay"), 1);
    EXPECT_NEAR(cash->sum(), before, 1e-9);
    const std::string line = "ExcessAutoTransactionsService: Failed to create backup of profile '" +
                             provider->accountPrimaryKey() + "' before delete transactions";
    EXPECT_TRUE(logs.contains(line));
    EXPECT_EQ(logs.flagOf(line), 1u);  // ERROR
}

TEST_F(ExcessServiceTest, WithoutRowsProfileOrDatabaseOnlyTheCompletionRuns) {
    storeEndedPlans();
    struct Case {
        const char* name;
        bool emptyList;
        bool withProfile;
    };
    // The empty list goes first because the second case clears the last account in the shared
    // fixture and nothing puts it back.
    for (const Case& c :
         {Case{"empty list", true, true}, Case{"no profile record", false, false}}) {
        SCOPED_TRACE(c.name);
        ExcessAutoTransactionsService service(provider, accounts);
        if (!c.withProfile) {
            accounts->setLastAccount(nullptr);
        }
        backups->asked.clear();
        int completions = 0;
        // The second case passes a filled list, so the call gets past the empty-list exit and ends
        // at the missing profile record.
        const auto list = c.emptyList ? ExcessAutoTransactionsService::TransactionList{}
                                      : service.excessAutoTransactions();
        service.deleteExcessAutoTransactions(list, [&] { ++completions; });
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(backups->asked.empty());
        EXPECT_EQ(liveRows("lateApril"), 1);
    }
    // A closed profile: every answer is empty.
    std::shared_ptr<ExcessAutoTransactionsService> service;
    {
        // The inner block drops this test's strong reference at its end; the service holds only a
        // weak one, so it outlives the closed profile without keeping it open.
        auto other = testing::LedgerTest::openLedgerProfile(fnd::makeUUIDString());
        ASSERT_TRUE(other);
        service = std::make_shared<ExcessAutoTransactionsService>(other, accounts);
        testing::closeProfileAndSettle(other);
    }
    EXPECT_FALSE(service->hasExcessAutoTransaction());
    EXPECT_TRUE(service->excessAutoTransactions().empty());
    int completions = 0;
    service->deleteExcessAutoTransactions({}, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
}

}  // namespace
}  // namespace orv
