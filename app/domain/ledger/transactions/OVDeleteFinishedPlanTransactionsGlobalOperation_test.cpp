/*
 * Runs the removal of finished plans against a profile database created for each test. Plans and
 * the registered rows that pay them are stored, the manager's notify builds the operation through
 * the registered factory, and the queue only records it, so the test starts it with runQueued. The
 * outcome is read back by SQL from the rows flagged as deleted and from the date kept in the
 * settings. The clock stands at 15 June 2024, which decides what is already past. The second test
 * skips manager and queue and calls the operation's main directly.
 */
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsGlobalOperation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RecordingGlobalQueue.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using testing::plannedSeries;
using testing::utcDate;

using FakeProfileBackups = testing::RecordingProfileBackups;

class FinishedPlanRemovalTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // Taken before the settings handler registers itself, so TearDown can put the hooks back
        // as they were before this test.
        savedHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        clock->setNow(utcDate(2024, 6, 15));
        fnd::Clock::install(clock);
        opened =
            DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(fnd::makeUUIDString());
        ASSERT_TRUE(opened);
        model->environment->provider = opened;
        settings = std::dynamic_pointer_cast<SettingsHandler>(opened->settingsHandler());
        ASSERT_TRUE(settings);
        accounts = AccountDataProvider::create();
        auto profile = UserAccount::create();
        profile->setPrimaryKey(opened->accountPrimaryKey());
        accounts->setLastAccount(profile);
        accounts->setDataProvider(opened);
        transactions = opened->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        OVDeleteFinishedPlanTransactionsGlobalOperation::registerWithFinishedPlanManager();
        manager =
            std::make_shared<OVDeleteFinishedPlanTransactionsManager>(queue, accounts, backups);
    }
    void TearDown() override {
        // The factory slot is static and outlives the fixture; left filled, it would let managers
        // in later tests build this operation.
        OVDeleteFinishedPlanTransactionsManager::setOperationFactory(nullptr);
        // The environment gets the base fixture's provider back before the opened profile is
        // closed, so the model is not left pointing at a closed database.
        model->environment->provider = provider;
        accounts->closeDatabase();
        opened->closeDatabase();
        fnd::Clock::install(nullptr);
        ProfileDatabaseHooks::setCurrent(savedHooks);
        LedgerTest::TearDown();
    }

    void store(const std::shared_ptr<Transaction>& plan) {
        ASSERT_TRUE(transactions->addObject(plan).ok());
    }
    // The registered row that pays the plan's occurrence at `date`.
    void pay(const std::string& planKey, fnd::Date date) {
        auto paid = Transaction::create();
        // Plan key and date in seconds together make the row's key, so one plan can be paid on
        // several dates without a clash.
        paid->setPrimaryKey(planKey + "@" + std::to_string(int64_t(date.timeIntervalSince1970())));
        paid->setTransactionClassType(Transaction::kClassRegistered);
        paid->setTransactionTypeIdentifier(Transaction::kExpense);
        paid->setSum(10);
        paid->setDate(date);
        paid->setPlanPrimaryKey(planKey);
        paid->setPlanDate(date);
        ASSERT_TRUE(transactions->addObject(paid).ok());
    }
    std::set<std::string> deletedPlans() {
        std::set<std::string> keys;
        StatementPtr statement = opened->prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `isDeleted` = 1 AND "
            "`transactionClassType` IN (1, 2)");
        // Column reads and the finalize go through this copy, so they do not depend on what
        // stepping does to `statement`, which the loop tests again on each pass.
        const StatementPtr keep = statement;
        while (statement && opened->sqlite3_step(statement) == SQLITE_ROW) {
            keys.insert(statementColumnString(keep, 0));
        }
        opened->sqlite_finalize(keep);
        return keys;
    }
    void runQueued() {
        // Taking the operations empties the queue, so the next count shows only what a later
        // notify added.
        auto operations = queue->take();
        for (const auto& operation : operations) {
            operation->start();
        }
    }

    // Pins the default zone to offset zero, in line with the dates from utcDate, so the result
    // does not vary with the machine's zone.
    testing::ScopedDefaultTimeZone utc{0};
    ProfileDatabaseHooks savedHooks;
    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
    std::shared_ptr<DatabaseProvider> opened;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<testing::RecordingGlobalQueue> queue =
        std::make_shared<testing::RecordingGlobalQueue>();
    std::shared_ptr<FakeProfileBackups> backups = std::make_shared<FakeProfileBackups>();
    std::shared_ptr<OVDeleteFinishedPlanTransactionsManager> manager;
};

TEST_F(FinishedPlanRemovalTest, AfterAFailedBackupNothingChangesThenExactlyFinishedPlansGo) {
    const fnd::Date mar10 = utcDate(2024, 3, 10);
    // The payment falls on the plan's own date, 5 June, so by 15 June nothing is left to occur and
    // the plan goes.
    store(plannedSeries("oncePaid", utcDate(2024, 6, 5), 0));
    pay("oncePaid", utcDate(2024, 6, 5));
    // Same past date but no payment: an unpaid plan stays.
    store(plannedSeries("onceOpen", utcDate(2024, 6, 5), 0));
    // Runs from 10 March to 10 May. The three payments cover every month including the one on the
    // end date, so it is finished.
    store(plannedSeries("ended", mar10, 4, 10, utcDate(2024, 5, 10)));
    for (int month : {3, 4, 5}) {
        pay("ended", utcDate(2024, month, 10));
    }
    // Paid up to June like a finished plan, but no end date is given, so more is still to come.
    store(plannedSeries("openEnded", mar10, 4));
    for (int month : {3, 4, 5, 6}) {
        pay("openEnded", utcDate(2024, month, 10));
    }
    // The end, 10 August, lies ahead of the clock: paid through June, it still has occurrences to
    // come.
    store(plannedSeries("endsLater", mar10, 4, 10, utcDate(2024, 8, 10)));
    for (int month : {3, 4, 5, 6}) {
        pay("endsLater", utcDate(2024, month, 10));
    }
    // The end, 1 February, comes before the start, 10 March. Such a plan is not counted as
    // finished and is absent from the expected set.
    store(plannedSeries("endBeforeStart", mar10, 4, 10, utcDate(2024, 2, 1)));
    store(plannedSeries("future", utcDate(2024, 7, 1), 0));
    // An automatic plan is treated like a planned one: paid on its only date, it goes too.
    auto automatic = plannedSeries("automaticPaid", utcDate(2024, 6, 1), 0);
    automatic->setTransactionClassType(Transaction::kClassAutomatic);
    store(automatic);
    pay("automaticPaid", utcDate(2024, 6, 1));

    // The operation is still queued and run, but it stops at the failed backup: no plan is marked
    // and no date is stored.
    backups->succeeds = false;
    manager->notify();
    ASSERT_EQ(queue->count(), 1u);
    EXPECT_EQ(queue->operations().front()->className(),
              "OVDeleteFinishedPlanTransactionsGlobalOperation");
    EXPECT_EQ(queue->operations().front()->queuePriority(), -4);
    runQueued();
    EXPECT_EQ(backups->asked, std::vector<std::string>{opened->accountPrimaryKey()});
    EXPECT_TRUE(deletedPlans().empty());
    EXPECT_FALSE(settings->lastOptimizePlanTransactionsDate());

    backups->succeeds = true;
    // Due again although the clock has not moved, because the failed run left no date behind.
    manager->notify();
    ASSERT_EQ(queue->count(), 1u);
    runQueued();
    EXPECT_EQ(deletedPlans(), (std::set<std::string>{"oncePaid", "ended", "automaticPaid"}));
    ASSERT_TRUE(settings->lastOptimizePlanTransactionsDate());
    // Exact equality holds because the manual clock moves only when the test moves it.
    EXPECT_EQ(*settings->lastOptimizePlanTransactionsDate(), fnd::Date::now());
    // Marked plans travel as journaled edits.
    auto journaled = opened->prepareStatement(
        "SELECT count(*) FROM `sync` WHERE `itemId` IN ('oncePaid', 'ended', 'automaticPaid') "
        "AND `action` = 2");
    const StatementPtr keep = journaled;
    ASSERT_EQ(opened->sqlite3_step(journaled), SQLITE_ROW);
    EXPECT_EQ(statementColumnInt(keep, 0), 3);
    opened->sqlite_finalize(keep);

    // Within 30 days the next load adds nothing.
    clock->advance(10 * 86400);
    // Ten days are 864000 seconds, below the 2592000 of the interval, so notify returns before it
    // makes an operation.
    manager->notify();
    EXPECT_EQ(queue->count(), 0u);
}

TEST_F(FinishedPlanRemovalTest, ACancelledOrProfilelessRunStopsWithoutCompletion) {
    // A full run would remove this plan, so an empty result below proves that the run stopped, not
    // that it had nothing to do.
    store(plannedSeries("oncePaid", utcDate(2024, 6, 5), 0));
    pay("oncePaid", utcDate(2024, 6, 5));
    struct Case {
        const char* name;
        bool cancelBefore;
        bool cancelDuringBackup;
        bool withProfile;
        // Zero means the run ended before the backup step, one that it got as far as asking for a
        // backup.
        size_t backupsAsked;
    };
    const std::vector<Case> cases = {
        {"cancelled before it starts", true, false, true, 0},
        {"cancelled while backing up", false, true, true, 1},
        {"no last profile", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so its list is emptied for each count.
        backups->asked.clear();
        auto profile = UserAccount::create();
        profile->setPrimaryKey(opened->accountPrimaryKey());
        accounts->setLastAccount(c.withProfile ? profile : nullptr);
        auto operation = std::make_shared<OVDeleteFinishedPlanTransactionsGlobalOperation>(
            transactions, accounts, backups);
        bool completed = false;
        operation->setCompletionHandler([&] { completed = true; });
        if (c.cancelBefore) {
            operation->cancel();
        }
        backups->onBackup = [&] {
            if (c.cancelDuringBackup) {
                operation->cancel();
            }
        };
        // Called directly instead of through start, so it is main itself that has to notice the
        // cancellation.
        operation->main();
        EXPECT_EQ(backups->asked.size(), c.backupsAsked);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(deletedPlans().empty());
    }
    // The hook refers to locals of the loop body. The fixture keeps `backups` longer than those
    // live, so the hook is dropped here.
    backups->onBackup = nullptr;
}

}  // namespace
}  // namespace orv
