/*
 * Checks the reminder reloads, the icon badge, the overdue count and today's bills against a test
 * ledger whose clock stands at 10 May 2024, 10:00 UTC. The fixture replaces the write hooks with
 * ones that count their calls or record the badge number. Reloads run on a serial queue and badge
 * updates on the main queue, so a test drains the queue concerned before it looks at the results.
 * The settings, hooks and clock are reached through static calls, so the fixture puts the hooks
 * back and takes its clock out after a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

using testing::keysOfList;
using testing::plannedSeries;
using testing::utcDate;

class TransactionRemindersTest : public testing::LedgerTest {
protected:
    // The base set-up comes first because the provider used on the next line belongs to it.
    void SetUp() override {
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
        savedHooks = TransactionLogic::writeHooks();
        // Starting from a copy of the saved hooks leaves the ones not replaced below as they were.
        auto hooks = savedHooks;
        hooks.reloadAllReminders = [this](TransactionLogic&) { ++reloads; };
        hooks.renewReminderBadgeNumbers = [this](TransactionLogic&) { ++badgeRenewals; };
        hooks.canChangeApplicationBadge = [this] { return badgeAllowed.load(); };
        hooks.setApplicationBadgeNumber = [this](int64_t number) {
            badges.push_back(number);
            // Records where the hook ran, so that a test can tell a badge set on the main queue
            // from one set on the calling thread.
            badgeSetOnMain = fnd::DispatchQueue::main().isCurrent();
        };
        TransactionLogic::setWriteHooks(hooks);
        clock = std::make_shared<fnd::ManualClock>(utcDate(2024, 5, 10, 10));
        fnd::Clock::install(clock);
    }
    // The replaced hooks capture this fixture, so they have to be gone before it is destroyed.
    void TearDown() override {
        fnd::Clock::install(nullptr);
        TransactionLogic::setWriteHooks(savedHooks);
        LedgerTest::TearDown();
    }
    void drainReloads() {
        // The queue is serial, so the empty block returns only after the reloads queued before it
        // have finished.
        transactions->qReloadNotification()->sync([] {});
    }
    std::shared_ptr<Transaction> storePlan(const std::string& key, fnd::Date first, int64_t type) {
        auto plan = plannedSeries(key, first, type);
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }

    // With a zero offset the starts and ends of days agree with the dates utcDate builds.
    testing::ScopedDefaultTimeZone utc{0};
    std::shared_ptr<TransactionLogic> transactions;
    std::shared_ptr<fnd::ManualClock> clock;
    TransactionWriteHooks savedHooks;
    // Atomic because the reload hooks count on the reload queue while the test thread reads.
    std::atomic<int> reloads{0}, badgeRenewals{0};
    std::atomic<bool> badgeAllowed{true};
    std::vector<int64_t> badges;
    bool badgeSetOnMain = false;
};

TEST_F(TransactionRemindersTest, ReloadRequestsCollapseAndWaitWhileBlocked) {
    transactions->needReloadNotification = true;
    transactions->reloadNotificationsIfNeed();
    // The second block finds both flags cleared by the first and calls no hook.
    transactions->reloadNotificationsIfNeed();
    drainReloads();
    EXPECT_EQ(reloads.load(), 1) << "two requests, one rescheduling";
    EXPECT_FALSE(transactions->needReloadNotification.load());

    // Only the badge numbers: renewed, not rescheduled.
    transactions->needReloadBundgeNumberNotification = true;
    transactions->reloadNotificationsIfNeed();
    drainReloads();
    EXPECT_EQ(reloads.load(), 1);
    EXPECT_EQ(badgeRenewals.load(), 1);

    // While blocked the request is dropped and the flag stays for the next one.
    transactions->blockReloadNotification = true;
    transactions->needReloadNotification = true;
    auto plan = plannedSeries("PLAN", utcDate(2024, 6, 1), 4);
    // The save runs while the block is set, so a reload requested on its way cannot reach the hook
    // and the count stays at 1.
    ASSERT_TRUE(transactions->saveTransaction(plan, nullptr));
    drainReloads();
    EXPECT_EQ(reloads.load(), 1);
    EXPECT_TRUE(transactions->needReloadNotification.load());
    transactions->blockReloadNotification = false;
    // Lifting the block starts nothing by itself; the flag kept from before is acted on by this
    // new call.
    transactions->reloadNotificationsIfNeed();
    drainReloads();
    EXPECT_EQ(reloads.load(), 2);

    // A missing hook is passed over.
    TransactionLogic::setWriteHooks(savedHooks);
    // The saved hooks do not touch this fixture's counters, so the count has to stay at 2.
    transactions->needReloadNotification = true;
    transactions->reloadNotificationsIfNeed();
    drainReloads();
    EXPECT_EQ(reloads.load(), 2);
}

TEST_F(TransactionRemindersTest, TheBadgeIsSetOnTheMainThreadWhenAllowed) {
    testing::LogCapture log;
    transactions->overdueTransactionsCount = 3;
    // The other thread forces the path that queues the update on the main queue, and the join
    // makes sure it is queued before the drain.
    std::thread background([this] { transactions->updateIconBundgeNumber(); });
    background.join();
    EXPECT_TRUE(badges.empty()) << "not before the main queue runs";
    fnd::testing::drainMainQueue();
    EXPECT_EQ(badges, std::vector<int64_t>{3});
    EXPECT_TRUE(badgeSetOnMain);
    EXPECT_TRUE(log.contains(
        "TransactionLogic: Update icon bandge number with overdue transactions count = 3"));

    badgeAllowed = false;
    transactions->overdueTransactionsCount = 5;
    // Started on the main queue, the update takes the direct path. The count of 5 must not reach
    // the recorded badges.
    fnd::DispatchQueue::main().async([this] { transactions->updateIconBundgeNumber(); });
    fnd::testing::drainMainQueue();
    EXPECT_EQ(badges, std::vector<int64_t>{3}) << "the refused badge is left alone";
    EXPECT_TRUE(log.contains(
        "TransactionLogic: Can't update icon bandge number because permission disabled"));
}

TEST_F(TransactionRemindersTest, OverdueRecountCountsUnpaidDatesOfPlannedSeries) {
    // Now is 10 May 10:00: 10 Jan, Feb, Mar, Apr are overdue, 10 May at 12:00 is not yet.
    auto monthly = storePlan("M", utcDate(2024, 1, 10), 4);
    // The automatic series has the same four past dates, so counting it by mistake would give 8
    // instead of 4.
    auto automatic = plannedSeries("AUTO", utcDate(2024, 1, 10), 4);
    automatic->setTransactionClassType(Transaction::kClassAutomatic);
    ASSERT_TRUE(transactions->addObject(automatic).ok());
    storePlan("FUTURE", utcDate(2024, 6, 1), 2);
    // A wrong starting value shows that the recount replaces the old number instead of adding to
    // it.
    transactions->overdueTransactionsCount = 99;
    transactions->calcCountOverdueTransactionArray();
    EXPECT_EQ(transactions->getOverdueTransactionArrayCount(), 4);

    // The February date is paid by a registered row that does not repeat, which leaves January,
    // March and April: 3.
    auto paid = monthly->createOccurrenceAtDate(utcDate(2024, 2, 10));
    paid->setTransactionClassType(Transaction::kClassRegistered);
    paid->periodicity()->setOnce();
    ASSERT_TRUE(transactions->addObject(paid).ok());
    transactions->calcCountOverdueTransactionArray();
    EXPECT_EQ(transactions->getOverdueTransactionArrayCount(), 3);
}

TEST_F(TransactionRemindersTest, TodaysBillsReachAsFarAsTheReminderLeadTime) {
    storePlan("OVERDUE", utcDate(2024, 5, 1), 0);
    // The last second of today still belongs to today's range.
    storePlan("TONIGHT", utcDate(2024, 5, 10, 23, 59, 59), 0);
    storePlan("IN2DAYS", utcDate(2024, 5, 12), 0);
    // 17 May at 23:00 and 18 May at 00:00 lie on either side of the furthest limit, which is the
    // end of the seventh day.
    storePlan("IN7DAYS", utcDate(2024, 5, 17, 23), 0);
    storePlan("IN8DAYS", utcDate(2024, 5, 18, 0), 0);
    // The setting -1 turns reminders off.
    struct Case {
        int64_t setting;
        std::vector<std::string> expected;
    };
    // The setting is a code, not a number of days: 3 adds no day here, 2 adds two and 0 adds
    // seven.
    const std::vector<Case> cases = {
        {-1, {"OVERDUE", "TONIGHT"}},
        {3, {"OVERDUE", "TONIGHT"}},
        {2, {"OVERDUE", "TONIGHT", "IN2DAYS"}},
        {0, {"OVERDUE", "TONIGHT", "IN2DAYS", "IN7DAYS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lead-time setting " + std::to_string(c.setting));
        AppWideSettings::setNotificationSettings(c.setting);
        // The lists are compared in order, so this also checks that the bills come sorted by date.
        EXPECT_EQ(keysOfList(transactions->arrayOfTodayBills()), c.expected);
    }
}

}  // namespace
}  // namespace orv
