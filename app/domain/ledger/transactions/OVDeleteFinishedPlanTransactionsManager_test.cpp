/*
 * Tests when the clean-up is scheduled, with a fake operation in place of the real one, so that
 * only the due check, the factory call and the storing of the date are at work. The fixture opens
 * a profile with settings and registers a factory that checks its arguments and passes the
 * completion to the fake. A test calls notify, counts what the recording queue holds, and uses
 * runQueued when the fake should complete or stop. The manual clock makes thirty days pass without
 * waiting.
 */
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RecordingGlobalQueue.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVGlobalOperation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

// Stands for the clean-up: completes, or stops as a failed backup or a cancellation would.
class FakeCleanUp : public OVGlobalOperation {
public:
    FakeCleanUp(std::function<void()> completion, bool completes)
        : completion_(std::move(completion)), completes_(completes) {}
    void main() override {
        // Skipping the completion is all that an unfinished run amounts to for the manager. The
        // second check matters because calling an empty std::function throws.
        if (completes_ && completion_) {
            completion_();
        }
    }

private:
    std::function<void()> completion_;
    bool completes_;
};

class FinishedPlanSchedulingTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        savedHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        fnd::Clock::install(clock);
        // A profile opened as the application opens one, so it has its settings store.
        opened =
            DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(fnd::makeUUIDString());
        ASSERT_TRUE(opened);
        settings = std::dynamic_pointer_cast<SettingsHandler>(opened->settingsHandler());
        ASSERT_TRUE(settings);
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        auto profile = UserAccount::create();
        profile->setPrimaryKey(opened->accountPrimaryKey());
        accounts->setLastAccount(profile);
        accounts->setDataProvider(opened);
        OVDeleteFinishedPlanTransactionsManager::setOperationFactory(
            [this](const std::shared_ptr<TransactionLogic>& logic,
                   const std::shared_ptr<AccountDataProvider>& accountDataProvider,
                   const std::shared_ptr<ProfileBackupServices>& backuper,
                   std::function<void()> completion) -> std::shared_ptr<OVGlobalOperation> {
                EXPECT_EQ(logic, opened->getLogic<TransactionLogic>());
                EXPECT_EQ(accountDataProvider, accounts);
                EXPECT_EQ(backuper, backups);
                // `completes` is read while notify builds the operation, not when it runs, so a
                // test must set it before calling notify.
                return std::make_shared<FakeCleanUp>(std::move(completion), completes);
            });
        manager =
            std::make_shared<OVDeleteFinishedPlanTransactionsManager>(queue, accounts, backups);
    }
    void TearDown() override {
        // The registered lambda holds `this`. Left in the static slot, it would outlive the
        // fixture and be called on a destroyed object.
        OVDeleteFinishedPlanTransactionsManager::setOperationFactory(nullptr);
        // A failed assertion in SetUp leaves early but TearDown still runs, so `accounts` and
        // `opened` can be null here.
        if (accounts) {
            accounts->closeDatabase();
        }
        if (opened) {
            opened->closeDatabase();
        }
        fnd::Clock::install(nullptr);
        ProfileDatabaseHooks::setCurrent(savedHooks);
        LedgerTest::TearDown();
    }

    // Runs what the manager queued, as the global queue would.
    void runQueued() {
        for (const auto& operation : queue->operations()) {
            operation->start();
        }
        // Started operations would otherwise stay listed and be counted, or run again, after the
        // next notify.
        queue->clear();
    }

    ProfileDatabaseHooks savedHooks;
    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
    std::shared_ptr<DatabaseProvider> opened;
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<testing::RecordingGlobalQueue> queue =
        std::make_shared<testing::RecordingGlobalQueue>();
    // Stays null: the manager only hands it on, and the factory checks that this same pointer
    // arrives.
    std::shared_ptr<ProfileBackupServices> backups;
    std::shared_ptr<OVDeleteFinishedPlanTransactionsManager> manager;
    bool completes = true;
};

TEST_F(FinishedPlanSchedulingTest, FirstLoadSchedulesThenNothingForThirtyDays) {
    ASSERT_FALSE(settings->lastOptimizePlanTransactionsDate());
    manager->notify();
    ASSERT_EQ(queue->count(), 1u);
    // Queued, not yet run: the date is stored only by a completed run.
    EXPECT_FALSE(settings->lastOptimizePlanTransactionsDate());
    runQueued();
    ASSERT_TRUE(settings->lastOptimizePlanTransactionsDate());
    EXPECT_EQ(*settings->lastOptimizePlanTransactionsDate(), fnd::Date::now());

    // 29 days are 2505600 seconds, short of the 2592000 that must be exceeded.
    clock->advance(29 * 86400);
    manager->notify();
    EXPECT_EQ(queue->count(), 0u);
}

TEST_F(FinishedPlanSchedulingTest, DueOnlyStrictlyAfterThirtyDays) {
    struct Case {
        double sinceLast;
        bool scheduled;
    };
    for (const Case& c : std::vector<Case>{
             {0, false}, {2592000 - 1, false}, {2592000, false}, {2592000 + 1, true}}) {
        // Moves the stored date back instead of the clock forward, so the cases do not add up.
        // With 2592000 the gap equals the interval and nothing is queued; one second more queues
        // the operation.
        settings->setLastOptimizePlanTransactionsDate(
            fnd::Date(clock->now().timeIntervalSince1970() - c.sinceLast));
        manager->notify();
        EXPECT_EQ(queue->count(), c.scheduled ? 1u : 0u) << c.sinceLast;
        // The queued fake is dropped without being run, so its completion cannot overwrite the
        // date.
        queue->clear();
    }
}

TEST_F(FinishedPlanSchedulingTest, AnUnfinishedRunLeavesTheDateSoTheNextLoadTriesAgain) {
    completes = false;
    manager->notify();
    runQueued();
    EXPECT_FALSE(settings->lastOptimizePlanTransactionsDate());
    completes = true;
    // The clock has not moved since the first notify; the clean-up is due again only because no
    // date was stored.
    manager->notify();
    ASSERT_EQ(queue->count(), 1u);
    runQueued();
    EXPECT_TRUE(settings->lastOptimizePlanTransactionsDate());
}

TEST_F(FinishedPlanSchedulingTest, NothingWithoutAnOpenProfileOrAnOperation) {
    accounts->setLastAccount(nullptr);
    manager->notify();
    EXPECT_EQ(queue->count(), 0u);

    auto profile = UserAccount::create();
    profile->setPrimaryKey(opened->accountPrimaryKey());
    accounts->setLastAccount(profile);
    // The profile is back in place, so the missing factory is the only thing left that can stop
    // notify.
    OVDeleteFinishedPlanTransactionsManager::setOperationFactory(nullptr);
    manager->notify();
    EXPECT_EQ(queue->count(), 0u);
}

TEST_F(FinishedPlanSchedulingTest, TheObserverReachesTheManagerAfterALoad) {
    auto observer = OVDatabaseProviderObserver::create();
    observer->addNotifyTarget(manager);
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    // Draining right after the post is too early: the observer waits for its delay on the manual
    // clock. Once the clock has advanced by that delay, the second drain reaches the manager.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(queue->count(), 0u);
    clock->advance(OVDatabaseProviderObserver::kNotifyDelaySeconds);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(queue->count(), 1u);
}

}  // namespace
}  // namespace orv
