/*
 * Checks how planned transactions become reminders: the rebuild that fills the two lists, the
 * hand-over to the notification centre, the Today data, and what a user's answer does to the
 * series. Most tests store transactions against a fixed clock, call the rebuild directly and read
 * the lists, the centre or a recording Today writer; the last fixture goes through the write hooks
 * and the global queue instead. Order matters throughout: the Today data has to be saved before
 * the hand-over, because the hand-over empties the lists and blocks further saves until the next
 * rebuild.
 */
#include "app/kit/services/LocalNotificationLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlannerTestSupport.h"
#include "app/core/model/Transaction.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/services/TodayWidgetDataWriting.h"
#include "app/kit/services/TransactionReminderHooks.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Permissions.h"

namespace orv {
namespace {

using testing::plannedSeries;
using testing::utcDate;

// Seconds in a day. The dates are in UTC, so adding multiples of this keeps the hour at 09:00
// across the spring clock changes.
constexpr double kReminderTestDay = 86400;

// Stands in for the Today extension's writer and keeps every list it is given, so a test can count
// the writes as well as look at their content. Each entry holds shared pointers, so the reminders
// stay readable after the logic has emptied its own lists.
class RecordingTodayWriter : public TodayWidgetDataWriting {
public:
    void generateDataForAddTransactions() override { ++addTransactionWrites; }
    void generateDataFromLocalNotifications(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications) override {
        lists.push_back(notifications);
    }
    int addTransactionWrites = 0;
    std::vector<std::vector<std::shared_ptr<LocalNotification>>> lists;
};

// A profile on 20 March 2024 at noon UTC with the reminder logic, a fresh notification centre
// and a recording Today writer; the user's permission is set per test.
class RemindersTest : public testing::PlannerClockTest {
protected:
    // The centre, the permission script, the permission handler and the application are reached
    // through shared or static access, so they are reset before the test as well as after it. The
    // base set-up runs first because it provides the provider asked for the logic here. A failed
    // ASSERT in SetUp keeps the test body from running with a null logic.
    void SetUp() override {
        PlannerClockTest::SetUp();
        center->reset();
        ui::PermissionScript::reset();
        NotificationPermissionHandler::reset();
        ui::Application::sharedApplication()->reset();
        TodayWidgetDataWriting::setShared(today);
        reminders = provider->getLogic<LocalNotificationLogic>();
        ASSERT_TRUE(reminders);
    }
    // The shared writer is cleared first, so that nothing after this test writes into its
    // recorder.
    void TearDown() override {
        TodayWidgetDataWriting::setShared(nullptr);
        center->reset();
        ui::PermissionScript::reset();
        NotificationPermissionHandler::reset();
        PlannerClockTest::TearDown();
    }

    // The user's answer as the platform reports it, read into the handler's cache.
    void allowNotifications(bool allowed) {
        // The order counts: the settings are scripted, the handler is made to read them, and the
        // wait lets the answer arrive. Without the wait a rebuild could still see the previous
        // permission.
        ui::NotificationSettings settings;
        settings.authorizationStatus = allowed ? ui::NotificationAuthorizationStatus::Authorized
                                               : ui::NotificationAuthorizationStatus::Denied;
        settings.badgeSetting =
            allowed ? ui::NotificationSetting::Enabled : ui::NotificationSetting::Disabled;
        ui::PermissionScript::setNotificationSettings(settings);
        NotificationPermissionHandler::needShowPermissionAlert();
        ui::PermissionScript::waitForAnswers();
    }
    // The stored number is a choice, not a count of days: in these tests 1 means five days before,
    // 3 a day before, 4 on the day itself, and -1 turns reminders off.
    void setDaysBefore(int64_t setting) {
        OVUserDefaults::standardUserDefaults().setInteger(setting, "notifiedSettings");
    }
    // Stores a plan with periodicity 0, which occurs once. The save is checked with EXPECT because
    // a fatal assertion cannot be used in a function that returns a value.
    std::shared_ptr<Transaction> storeOnce(const std::string& key, fnd::Date date,
                                           int32_t classType = Transaction::kClassPlanned) {
        auto plan = plannedSeries(key, date, 0);
        plan->setTransactionClassType(classType);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    std::shared_ptr<Transaction> storeSeries(const std::string& key, fnd::Date first,
                                             int64_t periodicityType) {
        auto plan = plannedSeries(key, first, periodicityType);
        EXPECT_TRUE(transactions->addObject(plan).ok());
        return plan;
    }
    void rebuild() { reminders->recalculateNotificationsInOperation(*operation); }

    // "KEY:badge" for a full reminder, "KEY*:badge" for a badge-only one.
    static std::vector<std::string> numbering(
        const std::vector<std::shared_ptr<LocalNotification>>& list) {
        // A badge-only reminder is recognised by its empty title. The badge is printed as -1 when
        // there is no request or no badge, which keeps those cases apart from a real badge of 0,
        // as the overdue reminders have.
        std::vector<std::string> entries;
        for (const auto& notification : list) {
            const auto& request = notification->notificationRequest();
            const bool badgeOnly = request && request->content.title.empty();
            entries.push_back(notification->transactionPrimaryKey() + (badgeOnly ? "*" : "") + ":" +
                              std::to_string(request ? request->content.badge.value_or(-1) : -1));
        }
        return entries;
    }
    // scheduleArray also holds reminders that are not meant for the centre, such as the overdue
    // ones, so needShedule has to be asked before counting requests.
    static std::vector<std::string> scheduledKeys(
        const std::vector<std::shared_ptr<LocalNotification>>& list) {
        std::vector<std::string> keys;
        for (const auto& notification : list) {
            if (notification->needShedule()) {
                keys.push_back(notification->transactionPrimaryKey());
            }
        }
        return keys;
    }

    std::shared_ptr<un::UserNotificationCenter> center =
        un::UserNotificationCenter::currentNotificationCenter();
    std::shared_ptr<RecordingTodayWriter> today = std::make_shared<RecordingTodayWriter>();
    std::shared_ptr<LocalNotificationLogic> reminders;
    // Shared by the plain rebuilds and never cancelled here; the cancellation test makes a second
    // operation for the run it stops.
    std::shared_ptr<OVReloadNotificationsGlobalOperation> operation =
        std::make_shared<OVReloadNotificationsGlobalOperation>();
};

// The two overdue payments start the count at 2. With a reminder a day early, A still shows 2 and
// its badge-only reminder at the due time shows 3; B then shows 3 and 4, C 4 and 5. On the day one
// reminder does both jobs, so A shows 3 at once. The automatic payment shows the count reached so
// far and does not raise it, so B is numbered as if AUTO were not there.
TEST_F(RemindersTest, RemindersAreNumberedByTheOverdueAndEarlierOrdinaryPayments) {
    struct Case {
        const char* name;
        int64_t daysBefore;
        bool allowed;
        std::vector<std::string> expected;
        size_t scheduled;
    };
    // Overdue reminders are listed with badge 0 but not scheduled: nine entries give seven
    // requests in the first case, and six give four in the second.
    const std::vector<Case> cases = {
        {"a day before, badges allowed: badge-only reminders follow",
         3,
         true,
         {"O1:0", "O2:0", "A:2", "A*:3", "AUTO:3", "B:3", "B*:4", "C:4", "C*:5"},
         7},
        {"on the day: no badge-only reminders, each counts itself",
         4,
         true,
         {"O1:0", "O2:0", "A:3", "AUTO:3", "B:4", "C:5"},
         4},
        {"not allowed: the same numbers, nothing to schedule",
         3,
         false,
         {"O1:0", "O2:0", "A:3", "AUTO:3", "B:4", "C:5"},
         0},
    };
    storeOnce("O1", utcDate(2024, 3, 10, 9));
    storeOnce("O2", utcDate(2024, 3, 15, 9));
    storeOnce("A", utcDate(2024, 3, 25, 10));
    storeOnce("AUTO", utcDate(2024, 3, 26, 10), Transaction::kClassAutomatic);
    storeOnce("B", utcDate(2024, 3, 27, 10));
    storeOnce("C", utcDate(2024, 3, 28, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDaysBefore(c.daysBefore);
        // Badge-only reminders need both an early setting and permission for badges. The third
        // case has the early setting 3 but no permission, so its list equals that of the second
        // case.
        allowNotifications(c.allowed);
        rebuild();
        EXPECT_EQ(numbering(reminders->scheduleArray()), c.expected);
        EXPECT_TRUE(reminders->widgetScheduleArray().empty());
        EXPECT_EQ(scheduledKeys(reminders->scheduleArray()).size(), c.scheduled);
        EXPECT_FALSE(reminders->noUpdateAfterShedule());
    }
}

// Fire time and due time differ only by whole days: a payment due on 10 April at 14:30 with
// setting 1 fires on 5 April at 14:30. The badge-only reminder follows at the due time itself.
TEST_F(RemindersTest, TheSettingDecidesWhenRemindersFireAndWhetherTheyAreScheduled) {
    allowNotifications(true);
    storeOnce("DUE", utcDate(2024, 4, 10, 14, 30));
    struct Case {
        const char* name;
        int64_t daysBefore;
        std::vector<double> fireDates;  // of the requests handed to the centre, in order
    };
    const std::vector<Case> cases = {
        {"five days early at the due hour and minute, then the badge at the due time",
         1,
         {utcDate(2024, 4, 5, 14, 30).timeIntervalSince1970(),
          utcDate(2024, 4, 10, 14, 30).timeIntervalSince1970()}},
        {"on the day: one reminder at the due time",
         4,
         {utcDate(2024, 4, 10, 14, 30).timeIntervalSince1970()}},
        {"reminders off: nothing reaches the centre", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDaysBefore(c.daysBefore);
        rebuild();
        // The Today data has to be saved before the hand-over below, which empties the lists and
        // sets noUpdateAfterShedule.
        reminders->saveTodayWidgetData();
        ASSERT_FALSE(today->lists.empty());
        // The Today list is fed in every case, reminders on or off.
        ASSERT_FALSE(today->lists.back().empty());
        EXPECT_EQ(today->lists.back().front()->twName(),
                  transactions->getTransaction("DUE")->titleString());

        reminders->sceduledNotificationsIfNeed();
        std::vector<double> fireDates;
        // Pending requests of the previous case would show up here if the rebuild did not remove
        // them; the last case, with reminders off, expects none at all.
        for (const auto& request : center->pendingNotificationRequests()) {
            fireDates.push_back(
                center->fireDateOfPendingRequest(request.identifier)->timeIntervalSince1970());
            EXPECT_EQ(request.content.categoryIdentifier, "planned");
        }
        EXPECT_EQ(fireDates, c.fireDates);
        EXPECT_TRUE(reminders->scheduleArray().empty());
        EXPECT_TRUE(reminders->noUpdateAfterShedule());
        // Handed over: the Today data is not written again until the next rebuild.
        const size_t writes = today->lists.size();
        reminders->saveTodayWidgetData();
        EXPECT_EQ(today->lists.size(), writes);
    }
}

// The 70 daily payments run from 22 March to 30 May, inside the three months that end on 20 June,
// while FAR on 21 June is just outside. Payments past the budget must still reach the Today list.
TEST_F(RemindersTest, SeventyPaymentsFillTheBudgetOfSixtyFourAndTheRestIsOnlyToday) {
    allowNotifications(true);
    for (int day = 0; day < 70; ++day) {
        storeOnce("P" + std::to_string(100 + day),
                  utcDate(2024, 3, 22, 9).addingTimeInterval(day * kReminderTestDay));
    }
    // Beyond three months: no reminder at all.
    storeOnce("FAR", utcDate(2024, 6, 21, 9));
    struct Case {
        const char* name;
        int64_t daysBefore;
        size_t requests;
        int32_t counted;
    };
    // The counter goes on after the budget is used up: two reminders for each of 70 payments give
    // 140, one each gives 70.
    const std::vector<Case> cases = {
        // 32 payments with their badge-only reminders.
        {"a day before", 3, 64, 140},
        // A full reminder counts itself before it is filed: the 64th finds the budget used.
        {"on the day", 4, 63, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDaysBefore(c.daysBefore);
        rebuild();
        EXPECT_EQ(scheduledKeys(reminders->scheduleArray()).size(), c.requests);
        EXPECT_EQ(reminders->balanceNotifications(), c.counted);
        today->lists.clear();
        reminders->saveTodayWidgetData();
        ASSERT_EQ(today->lists.size(), 1u);
        // A set of keys, so a payment with both a full and a badge-only reminder counts once.
        // Entries without a Today name are left out of the count.
        std::set<std::string> listed;
        for (const auto& notification : today->lists[0]) {
            EXPECT_NE(notification->transactionPrimaryKey(), "FAR");
            if (!notification->twName().empty()) {
                listed.insert(notification->transactionPrimaryKey());
            }
        }
        EXPECT_EQ(listed.size(), 70u);
        reminders->sceduledNotificationsIfNeed();
        EXPECT_EQ(center->pendingNotificationRequests().size(), c.requests);
    }
}

// Cancels the running rebuild while the n-th reminder is filed.
class CancellingReminders : public LocalNotificationLogic {
public:
    using LocalNotificationLogic::LocalNotificationLogic;
    void scheduleNotification(const std::shared_ptr<LocalNotification>& notification) override {
        // The base files the reminder before the cancellation, so the n-th reminder is already in
        // its list when the rebuild next looks at the operation.
        LocalNotificationLogic::scheduleNotification(notification);
        if (++filed == cancelAt && operation) {
            operation->cancel();
        }
    }
    int filed = 0;
    // 0 turns cancelling off, since filed is at least 1 when the two are compared.
    int cancelAt = 0;
    // Not owned; the test keeps the operation alive for as long as this logic may cancel it.
    OVReloadNotificationsGlobalOperation* operation = nullptr;
};

TEST_F(RemindersTest, ACancelledRebuildStopsBeforeTheNextTransactionAndKeepsItsLists) {
    allowNotifications(true);
    // On the day each payment has a single reminder, so the third one filed belongs to the third
    // payment and the list ends cleanly with P2.
    setDaysBefore(4);
    for (int day = 0; day < 6; ++day) {
        storeOnce("P" + std::to_string(day),
                  utcDate(2024, 3, 22, 9).addingTimeInterval(day * kReminderTestDay));
    }
    // Built directly rather than fetched from the provider, so it is a separate logic with its own
    // lists and flag, apart from the fixture's reminders.
    auto cancelling = std::make_shared<CancellingReminders>(provider, "LocalNotification");
    auto cancelled = std::make_shared<OVReloadNotificationsGlobalOperation>();
    cancelling->operation = cancelled.get();
    cancelling->cancelAt = 3;
    cancelling->recalculateNotificationsInOperation(*cancelled);
    EXPECT_EQ(numbering(cancelling->scheduleArray()),
              (std::vector<std::string>{"P0:1", "P1:2", "P2:3"}));
    EXPECT_TRUE(cancelling->noUpdateAfterShedule());
    // The flag left set by the cancelled run holds back the save, so half a list does not replace
    // the Today data.
    cancelling->saveTodayWidgetData();
    EXPECT_TRUE(today->lists.empty());

    // The next rebuild starts over and completes.
    cancelling->cancelAt = 0;
    cancelling->recalculateNotificationsInOperation(*operation);
    EXPECT_EQ(cancelling->scheduleArray().size(), 6u);
    EXPECT_FALSE(cancelling->noUpdateAfterShedule());
    cancelling->saveTodayWidgetData();
    ASSERT_EQ(today->lists.size(), 1u);
    EXPECT_EQ(today->lists[0].size(), 6u);
    // Two saves were asked for and one write is counted, so the save that was held back skipped
    // the add-transaction data too.
    EXPECT_EQ(today->addTransactionWrites, 1);
}

// One thread rebuilds five times while this one reads, saves and hands over. Sizes are not checked
// during the race, because a read may come in the middle of a rebuild or just after a hand-over
// has emptied the lists; only the entries themselves must be valid.
TEST_F(RemindersTest, ListsStayWholeWhileTheMainThreadReadsAndHandsThemOver) {
    allowNotifications(true);
    for (int day = 0; day < 20; ++day) {
        storeOnce("P" + std::to_string(day),
                  utcDate(2024, 3, 22, 9).addingTimeInterval(day * kReminderTestDay));
    }
    std::atomic<bool> done{false};
    std::thread rebuilding([&] {
        for (int round = 0; round < 5; ++round) {
            rebuild();
        }
        done = true;
    });
    while (!done.load()) {
        for (const auto& notification : reminders->scheduleArray()) {
            ASSERT_TRUE(notification);
        }
        reminders->lastNotificationDate();
        reminders->saveTodayWidgetData();
        reminders->sceduledNotificationsIfNeed();
    }
    rebuilding.join();
    // A hand-over may have emptied the lists after the last round, so the size is checked on a
    // rebuild with no other thread running. The 40 entries are 20 payments with a full and a
    // badge-only reminder each.
    rebuild();
    EXPECT_EQ(reminders->scheduleArray().size(), 40u);
}

// The latest waiting reminder is on 30 March. A plan for 2 April comes after it and needs no
// rebuild, one for 28 March does. A registered transaction matters only when it names a plan,
// since it then pays one of the occurrences. The transactions are passed to the logic without
// being stored.
TEST_F(RemindersTest, AddedPlansAskForARebuildOnlyWhenTheyCouldBeAmongTheScheduled) {
    allowNotifications(true);
    setDaysBefore(4);
    storeOnce("P1", utcDate(2024, 3, 25, 9));
    storeOnce("P2", utcDate(2024, 3, 30, 9));
    rebuild();
    ASSERT_EQ(reminders->lastNotificationDate()->timeIntervalSince1970(),
              utcDate(2024, 3, 30, 9).timeIntervalSince1970());
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
        bool asks;
    };
    auto paid = Transaction::create();
    paid->setTransactionClassType(Transaction::kClassRegistered);
    paid->setPlanPrimaryKey(std::string("P1"));
    paid->setDate(utcDate(2024, 3, 25, 9));
    auto registered = Transaction::create();
    registered->setTransactionClassType(Transaction::kClassRegistered);
    registered->setDate(utcDate(2024, 3, 21, 9));
    const std::vector<Case> cases = {
        {"a plan after the latest waiting reminder",
         plannedSeries("LATE", utcDate(2024, 4, 2, 9), 0), false},
        {"a plan before it", plannedSeries("EARLY", utcDate(2024, 3, 28, 9), 0), true},
        {"a paid occurrence", paid, true},
        {"a registered transaction", registered, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since a request left by the one before would hide a missing one.
        transactions->needReloadNotification = false;
        reminders->addObjectByTransaction(c.transaction);
        EXPECT_EQ(transactions->needReloadNotification.load(), c.asks);
    }
    transactions->needReloadNotification = false;
    reminders->editObjectByTransaction(registered);
    EXPECT_FALSE(transactions->needReloadNotification.load());
    // Deleting asks for a rebuild even for the registered transaction without a plan, which adding
    // and editing ignore.
    reminders->deleteObjectByTransaction(registered);
    EXPECT_TRUE(transactions->needReloadNotification.load());

    // Once handed to the centre nothing waits: any plan asks.
    reminders->sceduledNotificationsIfNeed();
    transactions->needReloadNotification = false;
    reminders->addObjectByTransaction(plannedSeries("LATER", utcDate(2024, 5, 2, 9), 0));
    EXPECT_TRUE(transactions->needReloadNotification.load());
}

// Weekly series from 22 March at 14:30 and the user info of their reminders.
class ReminderActionsTest : public RemindersTest {
protected:
    void SetUp() override {
        RemindersTest::SetUp();
        allowNotifications(true);
        setDaysBefore(4);
    }
    // Stores the series and rebuilds; the user info of its reminder for 29 March.
    fnd::Value reminderOf29March(const std::string& key) {
        // Periodicity 2 repeats weekly, giving 22 and 29 March, then 5 and 12 April within the
        // range these tests look at.
        storeSeries(key, utcDate(2024, 3, 22, 14, 30), 2);
        rebuild();
        for (const auto& notification : reminders->scheduleArray()) {
            if (notification->transactionPrimaryKey() == key &&
                notification->transactionPlanDate() == utcDate(2024, 3, 29, 14, 30)) {
                return notification->notificationRequest()->content.userInfo;
            }
        }
        // ADD_FAILURE is used because a fatal assertion would need a function returning void. The
        // empty value then returned names no occurrence.
        ADD_FAILURE() << "no reminder for 29 March";
        return {};
    }
    // The series' planned dates up to 13 April.
    std::vector<fnd::Date> plannedDates(const std::string& key) {
        std::vector<fnd::Date> dates;
        for (const auto& planned :
             transactions->arrayPlannedTransaction(now(), utcDate(2024, 4, 13))) {
            if (planned->primaryKey() == key || planned->planPrimaryKey() == key) {
                dates.push_back(*planned->date());
            }
        }
        return dates;
    }
    // Counts the rows of class type 0 that name the series as their plan and are not marked
    // deleted, which is what a paid occurrence leaves behind.
    int64_t registeredRows(const std::string& key) {
        return count(
            "SELECT COUNT(*) FROM transactions WHERE transactionClassType = 0 AND "
            "isDeleted = 0 AND planPrimaryKey = '" +
            key + "'");
    }

    // Not a date of the weekly series: it is the day after the fixture's clock, where
    // tomorrow_action puts the occurrence of the 29th.
    const fnd::Date d21 = utcDate(2024, 3, 21, 14, 30);
    const fnd::Date d22 = utcDate(2024, 3, 22, 14, 30);
    const fnd::Date d29 = utcDate(2024, 3, 29, 14, 30);
    const fnd::Date d05 = utcDate(2024, 4, 5, 14, 30);
    const fnd::Date d12 = utcDate(2024, 4, 12, 14, 30);
};

// Tomorrow is reckoned from the current day, not from the due date, so the 29th moves back to 21
// March and comes first in the list. Paying and deleting both take the 29th out of the plan and
// differ only in the registered row. An unknown action returns false and changes nothing.
TEST_F(ReminderActionsTest, EachActionChangesOnlyTheOccurrenceOfTheReminder) {
    struct Case {
        const char* action;
        bool acts;
        std::vector<fnd::Date> expected;
        int64_t registered;
    };
    const std::vector<Case> cases = {
        // Tomorrow keeps the time of day: 21 March at 14:30.
        {"tomorrow_action", true, {d21, d22, d05, d12}, 0},
        {"paid_action", true, {d22, d05, d12}, 1},
        {"delete_action", true, {d22, d05, d12}, 0},
        {"snooze_action", false, {d22, d29, d05, d12}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each case has its own series, because the series of earlier cases stay stored and
        // already changed.
        const std::string key = std::string("W-") + c.action;
        const fnd::Value userInfo = reminderOf29March(key);
        ASSERT_EQ(plannedDates(key), (std::vector<fnd::Date>{d22, d29, d05, d12}));
        EXPECT_EQ(reminders->handleActionWithIdentifier(std::string(c.action), userInfo), c.acts);
        EXPECT_EQ(plannedDates(key), c.expected);
        EXPECT_EQ(registeredRows(key), c.registered);
    }
    // The user info is valid here, so the missing identifier alone makes the call fail.
    EXPECT_FALSE(reminders->handleActionWithIdentifier(std::nullopt, reminderOf29March("W")));
}

// Every action must either be saved whole or leave no trace. The row count catches a row added or
// removed by half an action, the planned dates a change to the series that leaves the count as it
// was.
TEST_F(ReminderActionsTest, AFailedSaveLeavesTheSeriesAsItWas) {
    const fnd::Value userInfo = reminderOf29March("W");
    const int64_t rows = count("SELECT COUNT(*) FROM transactions");
    for (const char* action : {"paid_action", "tomorrow_action", "delete_action"}) {
        SCOPED_TRACE(action);
        failWritesTo("transactions");
        failWritesTo("transactions", "UPDATE");
        EXPECT_FALSE(reminders->handleActionWithIdentifier(std::string(action), userInfo));
        // Writes are allowed again before the checks, so each later action starts from a table
        // that accepts them until it is blocked anew.
        allowWritesTo("transactions");
        allowWritesTo("transactions", "UPDATE");
        EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), rows);
        EXPECT_EQ(plannedDates("W"), (std::vector<fnd::Date>{d22, d29, d05, d12}));
    }
    // The reminder of a plan that is gone does nothing.
    exec("DELETE FROM transactions");
    provider->clearAllObjects();
    EXPECT_FALSE(reminders->handleActionWithIdentifier(std::string("delete_action"), userInfo));
}

// The user's answer reaches the reminder logic as the application delegate passes it on.
class ForwardingDelegate : public un::UserNotificationCenterDelegate {
public:
    explicit ForwardingDelegate(std::shared_ptr<LocalNotificationLogic> reminders)
        : reminders_(std::move(reminders)) {}
    void didReceiveNotificationResponse(un::UserNotificationCenter&,
                                        const un::NotificationResponse& response,
                                        std::function<void()> completion) override {
        handled = reminders_->handleActionWithIdentifier(
            response.actionIdentifier, response.notification.request.content.userInfo);
        completion();
    }
    // Starts false, so a true value shows both that the delegate was called and that the action
    // ran and was saved.
    bool handled = false;

private:
    std::shared_ptr<LocalNotificationLogic> reminders_;
};

TEST_F(ReminderActionsTest, ADeliveredReminderSetsTheBadgeAndItsResponsePays) {
    reminderOf29March("W");
    reminders->sceduledNotificationsIfNeed();
    auto delegate = std::make_shared<ForwardingDelegate>(reminders);
    center->setDelegate(delegate);
    // On the day: the first reminder is the 22nd's, carrying 1.
    clock->setNow(utcDate(2024, 3, 22, 14, 31));
    fnd::testing::drainMainQueue();
    const auto delivered = center->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(ui::Application::sharedApplication()->applicationIconBadgeNumber(), 1);
    ASSERT_TRUE(center->respond(delivered[0].request.identifier, "paid_action"));
    // The response reaches the delegate through the main queue, so handled is meaningful only
    // after this second drain.
    fnd::testing::drainMainQueue();
    EXPECT_TRUE(delegate->handled);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transactionClassType = 0 AND "
                    "planPrimaryKey = 'W'"),
              1);
}

TEST_F(RemindersTest, UserInfoRoundTripsAndForeignPayloadsAreIgnored) {
    allowNotifications(true);
    storeOnce("K", utcDate(2024, 3, 25, 9));
    rebuild();
    ASSERT_FALSE(reminders->scheduleArray().empty());
    const auto built = reminders->scheduleArray().front();
    const auto decoded = LocalNotification::decodeUserInfo(built->userInfo());
    EXPECT_EQ(decoded->primaryKey(), built->primaryKey());
    EXPECT_EQ(decoded->transactionPrimaryKey(), "K");
    EXPECT_EQ(decoded->transactionPlanDate(), utcDate(2024, 3, 25, 9));
    // Something other than a dictionary still decodes to an object, with an empty key, so callers
    // get no null. The remote payload below holds a string under userInfo and fails for want of a
    // transaction, although its action is a known one.
    const auto empty = LocalNotification::decodeUserInfo(fnd::Value("not a dictionary"));
    EXPECT_EQ(empty->transactionPrimaryKey(), "");
    EXPECT_FALSE(reminders->handleActionWithIdentifierForRemoteNotification(
        std::string("paid_action"), fnd::Value::dictionary({{"userInfo", fnd::Value("x")}})));
}

TEST_F(RemindersTest, PermissionIsAskedOnceAndTheCategoryRegisteredWhenGranted) {
    std::vector<bool> promptFlags;
    std::mutex flagsMutex;
    // The handler may be called from another thread than the test's, so both the writing and the
    // reading of the flags take the mutex.
    NotificationPermissionHandler::setShowPermissionAlertHandler([&](bool shown) {
        std::lock_guard lock(flagsMutex);
        promptFlags.push_back(shown);
    });
    // While requests are disabled a check must not prompt. The flags compared at the end cover
    // this part too: exactly one true and one false means that the first check reported nothing.
    NotificationPermissionHandler::disableRequestPermissions(true);
    NotificationPermissionHandler::checkPermissions();
    ui::PermissionScript::waitForAnswers();
    EXPECT_TRUE(ui::PermissionScript::prompts().empty());

    NotificationPermissionHandler::disableRequestPermissions(false);
    NotificationPermissionHandler::checkPermissions();
    ui::PermissionScript::waitForAnswers();
    ui::PermissionScript::waitForAnswers();
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"notifications"});
    {
        std::lock_guard lock(flagsMutex);
        EXPECT_EQ(promptFlags, (std::vector<bool>{true, false}));
    }
    // No answer was scripted in this test, so it is the script's default answer to the prompt that
    // grants the permission and leads to the category being registered.
    EXPECT_TRUE(NotificationPermissionHandler::canChangeApplicationBadge());
    const auto categories = center->notificationCategories();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].identifier, "planned");
    ASSERT_EQ(categories[0].actions.size(), 3u);
    EXPECT_EQ(categories[0].actions[0].identifier, "paid_action");
    EXPECT_EQ(categories[0].actions[1].identifier, "tomorrow_action");
    EXPECT_EQ(categories[0].actions[2].identifier, "delete_action");
    EXPECT_EQ(categories[0].actions[2].options, un::NotificationActionOptionDestructive);
}

TEST_F(RemindersTest, AFullReminderCarriesTheTransactionAndABadgeOnlyOneOnlyItsKeys) {
    allowNotifications(true);
    setDaysBefore(3);
    auto plan = plannedSeries("FULL", utcDate(2024, 3, 25, 9, 15), 0, 12.5);
    plan->setDescription("Water bill");
    plan->setCheckNumber("1042");
    ASSERT_TRUE(transactions->addObject(plan).ok());
    rebuild();
    // Kept in a named copy because full and badgeOnly below refer into its reminders. Setting 3
    // gives the full reminder first and the badge-only one second.
    const auto list = reminders->scheduleArray();
    ASSERT_EQ(list.size(), 2u);
    const auto& full = list[0]->notificationRequest()->content;
    const auto& badgeOnly = list[1]->notificationRequest()->content;

    EXPECT_EQ(full.title, LocalNotification::message(transactions->getTransaction("FULL")));
    EXPECT_NE(full.title.find(": "), std::string::npos);
    EXPECT_FALSE(full.body.empty());
    EXPECT_FALSE(full.sound);
    EXPECT_EQ(full.userInfo["transactionType"].integerValue(), Transaction::kExpense);
    EXPECT_EQ(full.userInfo["CheckString"], fnd::Value("1042"));
    EXPECT_EQ(full.userInfo["DescriptionString"], fnd::Value("Water bill"));
    EXPECT_EQ(full.userInfo["splitArray"].count(), 1u);
    EXPECT_TRUE(full.userInfo["DateObject"].isDate());
    EXPECT_TRUE(full.userInfo["Theme"].isNumber());
    // Entries that do not apply are left out of the dictionary rather than stored as zero or
    // false.
    EXPECT_EQ(full.userInfo.find("TotalAmount"), nullptr) << "one line: no total";
    EXPECT_EQ(full.userInfo.find("automatic"), nullptr);
    EXPECT_EQ(full.userInfo["transactionPrimaryKey"], fnd::Value("FULL"));
    EXPECT_EQ(full.userInfo["primaryKey"], fnd::Value(list[0]->primaryKey()));

    EXPECT_TRUE(badgeOnly.title.empty());
    EXPECT_EQ(badgeOnly.userInfo.count(), 3u);
    // The plan date is the due time of the payment, 25 March at 09:15, not the earlier time at
    // which the full reminder fires.
    EXPECT_EQ(*badgeOnly.userInfo["transactionPlanDate"].date(), utcDate(2024, 3, 25, 9, 15));

    // Today's fields: an expense without a category is shown as an expense.
    EXPECT_TRUE(list[0]->twIsExpense());
    EXPECT_FALSE(list[0]->twIsIncome());
    EXPECT_TRUE(list[0]->twIsSinglePlan());
    EXPECT_EQ(list[0]->twAmountString(), transactions->getTransaction("FULL")->sumString());
}

// Picture files live only as long as the requests that show them: building writes none, the
// hand-over writes them, and the next rebuild removes the folder together with the pending
// requests.
TEST_F(RemindersTest, PicturesAreWrittenWhenHandedOverAndRemovedByTheNextRebuild) {
    allowNotifications(true);
    setDaysBefore(3);
    auto plan = plannedSeries("PICTURE", utcDate(2024, 3, 25, 9), 0);
    ASSERT_TRUE(transactions->addObject(plan).ok());
    const auto folder = *provider->getGuideImagesPath() / "TmpCustomGuideImages";
    rebuild();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing written while building";
    reminders->sceduledNotificationsIfNeed();
    const auto pending = center->pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 2u);
    // Some transactions have no picture to show. The checks above hold either way, so only those
    // on attachments are skipped.
    if (!transactions->getTransaction("PICTURE")->notificationDisplayedImage()) {
        GTEST_SKIP() << "no picture for this kind of transaction here";
    }
    ASSERT_EQ(pending[0].content.attachments.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(pending[0].content.attachments[0].url));
    EXPECT_EQ(pending[0].content.attachments[0].url.parent_path(), folder);
    EXPECT_TRUE(pending[1].content.attachments.empty()) << "a badge-only reminder shows nothing";
    rebuild();
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(center->pendingNotificationRequests().empty());
}

// Runs with the real write hooks in place. They are static and would affect other tests, so the
// previous ones are saved here and put back afterwards.
class ReminderWiringTest : public RemindersTest {
protected:
    void SetUp() override {
        RemindersTest::SetUp();
        saved = TransactionLogic::writeHooks();
        registerTransactionReminderHooks(manager);
    }
    void TearDown() override {
        // Waits before anything is taken down, because a rebuild still running on the queue uses
        // the profile and the hooks.
        manager->executionQueue()->waitUntilAllOperationsAreFinished();
        TransactionLogic::setWriteHooks(saved);
        RemindersTest::TearDown();
    }
    TransactionWriteHooks saved;
    std::shared_ptr<OVGlobalExecutionManager> manager = OVGlobalExecutionManager::create();
};

TEST_F(ReminderWiringTest, ASavedPlanAsksForTheRebuildThatTheGlobalQueueRuns) {
    allowNotifications(true);
    setDaysBefore(4);
    transactions->needReloadNotification = false;
    storeOnce("P1", utcDate(2024, 3, 25, 9));
    EXPECT_TRUE(transactions->needReloadNotification.load()) << "no reminder waits yet";

    transactions->reloadNotificationsIfNeed();
    // The empty block returns once the work queued before it has run, by which time the rebuild
    // has been passed to the global queue. Waiting on that queue alone could find it still empty
    // and return too early.
    transactions->qReloadNotification()->sync([] {});
    manager->executionQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(numbering(reminders->scheduleArray()), std::vector<std::string>{"P1:1"});
    EXPECT_FALSE(reminders->noUpdateAfterShedule());
}

}  // namespace
}  // namespace orv
