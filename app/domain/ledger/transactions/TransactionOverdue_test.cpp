/*
 * Checks the occurrence dates of plans and the cached overdue list against a controlled clock, so
 * each expected date is a fixed offset from now. The first fixture builds plans in memory and
 * writes paid rows straight into the database, which is enough for the date calculations. The
 * second adds an observer that counts notices and saves plans through the logic, because the
 * overdue list is loaded from stored rows. Its tests depend on order: a first read or recount
 * fills the cache, then the clock or the rows change, and a further recount shows what is replaced
 * and who is told.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlannerTestSupport.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace orv {
namespace {

constexpr double kOverdueHour = 3600;
constexpr double kOverdueDay = 86400;

class PlanOccurrenceTest : public testing::PlannerClockTest {
protected:
    // Builds the plan without storing it; tests that need it in the database pass it to save. In
    // these tests periodicity 0 is a single date, 1 daily and 2 weekly.
    std::shared_ptr<Transaction> series(const std::string& key, fnd::Date first,
                                        int64_t periodicityType,
                                        int32_t classType = Transaction::kClassPlanned,
                                        std::optional<fnd::Date> endDate = std::nullopt) {
        auto plan = testing::plannedSeries(key, first, periodicityType, 10, endDate);
        plan->setTransactionClassType(classType);
        return plan;
    }
    // A registered row paying the plan's occurrence planned at `planDate`.
    void storePaid(const std::string& planKey, fnd::Date planDate, bool deleted = false) {
        // The row has class 0 and carries the plan's key and plan date, the fields by which the
        // unpaid check finds payments. The assertion ends only this helper on failure, and the
        // calling test goes on.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, `date`, "
                      "`planPrimaryKey`, `planDate`, `isDeleted`) VALUES (?, 0, ?, ?, ?, ?)",
                      {fnd::Value(planKey + "-paid-" + std::to_string(++paidRows)),
                       fnd::Value(static_cast<int64_t>(planDate.timeIntervalSince1970())),
                       fnd::Value(planKey),
                       fnd::Value(static_cast<int64_t>(planDate.timeIntervalSince1970())),
                       fnd::Value(deleted ? 1 : 0)}),
                  SQLITE_DONE);
    }
    // Turns dates into seconds from a base, so the expectations read as days and hours. Exact
    // comparison works only with a base on a whole second, because the code under test floors the
    // plan's start.
    static std::vector<double> offsets(const std::vector<fnd::Date>& dates, fnd::Date base) {
        std::vector<double> seconds;
        for (const fnd::Date date : dates) {
            seconds.push_back(date.timeIntervalSince1970() - base.timeIntervalSince1970());
        }
        return seconds;
    }

    // Numbers the primary keys, so several payments of one plan do not collide.
    int paidRows = 0;
};

TEST_F(PlanOccurrenceTest, DueDatesOfAPlanByKindAndBounds) {
    // The extra hour puts the fourth weekly date, 21 days on, one hour before now: it is just
    // overdue, and the fifth lies six days and 23 hours ahead.
    const fnd::Date first = fromNow(-21 * kOverdueDay - kOverdueHour);
    struct Case {
        const char* name;
        int64_t periodicityType;
        int32_t classType;
        std::optional<fnd::Date> end;
        std::optional<fnd::Date> from, to;
        bool onlyOverdue;
        std::vector<double> expected;  // offsets from `first`
    };
    // In the planned cases the to date is eight days ahead, so the date at 28 days is inside and
    // the one at 35 days outside. The from date ten days back falls between the dates at 7 and 14
    // days, so the walk begins at 14.
    const std::vector<Case> cases = {
        {"weekly overdue: the start and three weeks",
         2,
         1,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {0, 7 * kOverdueDay, 14 * kOverdueDay, 21 * kOverdueDay}},
        {"planned keeps only dates from now on",
         2,
         1,
         std::nullopt,
         std::nullopt,
         fromNow(8 * kOverdueDay),
         false,
         {28 * kOverdueDay}},
        {"automatic keeps its past dates",
         2,
         2,
         std::nullopt,
         std::nullopt,
         fromNow(8 * kOverdueDay),
         false,
         {0, 7 * kOverdueDay, 14 * kOverdueDay, 21 * kOverdueDay, 28 * kOverdueDay}},
        {"a from date starts at the next date on or after it",
         2,
         1,
         std::nullopt,
         fromNow(-10 * kOverdueDay),
         std::nullopt,
         true,
         {14 * kOverdueDay, 21 * kOverdueDay}},
        {"an end date one second before a date stops the walk",
         2,
         1,
         fnd::Date(first.timeIntervalSince1970() + 14 * kOverdueDay - 1),
         std::nullopt,
         std::nullopt,
         true,
         {0, 7 * kOverdueDay}},
        {"an end date equal to a date keeps it",
         2,
         1,
         fnd::Date(first.timeIntervalSince1970() + 14 * kOverdueDay),
         std::nullopt,
         std::nullopt,
         true,
         {0, 7 * kOverdueDay, 14 * kOverdueDay}},
        {"a start after the end bound gives nothing",
         2,
         1,
         std::nullopt,
         std::nullopt,
         fromNow(-30 * kOverdueDay),
         true,
         {}},
        {"once, in range",
         0,
         1,
         std::nullopt,
         fromNow(-30 * kOverdueDay),
         fromNow(-kOverdueDay),
         true,
         {0}},
        {"once, before the from date",
         0,
         1,
         std::nullopt,
         fromNow(-20 * kOverdueDay),
         fromNow(-kOverdueDay),
         true,
         {}},
        {"once, with neither date", 0, 1, std::nullopt, std::nullopt, std::nullopt, true, {0}},
        {"once, only a from date never lies in the range",
         0,
         1,
         std::nullopt,
         fromNow(-30 * kOverdueDay),
         std::nullopt,
         true,
         {}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all cases share one expectation.
        SCOPED_TRACE(c.name);
        auto plan = series("P", first, c.periodicityType, c.classType, c.end);
        EXPECT_EQ(offsets(transactions->datePossibleRegisteredTransactionByPlan(plan, c.from, c.to,
                                                                                c.onlyOverdue),
                          first),
                  c.expected);
    }
}

// Both plans have a date at 15:00 on the day whose midnight is the to date. The single plan is
// compared with midnight itself and drops out, while the series is compared with the end of that
// day and keeps its date.
TEST_F(PlanOccurrenceTest, OnceOnlyPlanEndsAtTheToDateItselfWhileASeriesTakesTheWholeDay) {
    const fnd::Date midnight = testing::utcDate(2024, 3, 25, 0);
    const fnd::Date afternoon = testing::utcDate(2024, 3, 25, 15);
    auto once = series("ONCE", afternoon, 0, Transaction::kClassPlanned);
    auto weekly = series("WEEK", fnd::Date(afternoon.timeIntervalSince1970() - 7 * kOverdueDay), 2);
    EXPECT_TRUE(
        transactions->datePossibleRegisteredTransactionByPlan(once, std::nullopt, midnight, false)
            .empty());
    // The from date, a day after now, skips the series' start a week earlier, so one occurrence
    // remains, at offset 0 from the afternoon.
    EXPECT_EQ(offsets(transactions->datePossibleRegisteredTransactionByPlan(
                          weekly, fromNow(kOverdueDay), midnight, false),
                      afternoon),
              (std::vector<double>{0}));
}

TEST_F(PlanOccurrenceTest, PaidRowsTakeAtMostOneDateEachWithinSixHours) {
    // A daily plan of four past dates.
    const fnd::Date first = fromNow(-4 * kOverdueDay);
    struct Case {
        const char* name;
        std::vector<double> paidAt;  // offsets of stored plan dates from `first`
        std::vector<double> unpaid;
        bool deleted = false;
    };
    // Both edges of the tolerance are covered. A row at 18 hours reaches the date at 24 hours
    // exactly, since the limit is inclusive. A row at 31 hours reaches back only to 25, so the
    // date at 24 stays unpaid, and forward only to 37, short of the date at 48.
    const std::vector<Case> cases = {
        {"nothing paid", {}, {0, kOverdueDay, 2 * kOverdueDay, 3 * kOverdueDay}},
        {"five hours after the second date pays it",
         {kOverdueDay + 5 * kOverdueHour},
         {0, 2 * kOverdueDay, 3 * kOverdueDay}},
        {"exactly six hours before still pays",
         {kOverdueDay - 6 * kOverdueHour},
         {0, 2 * kOverdueDay, 3 * kOverdueDay}},
        {"seven hours after pays nothing",
         {kOverdueDay + 7 * kOverdueHour},
         {0, kOverdueDay, 2 * kOverdueDay, 3 * kOverdueDay}},
        {"two rows near one date: the second cannot pay it again",
         {kOverdueDay + kOverdueHour, kOverdueDay + 2 * kOverdueHour},
         {0, 2 * kOverdueDay, 3 * kOverdueDay}},
        {"the second row pays the next date when within its reach",
         {kOverdueDay + kOverdueHour, 2 * kOverdueDay - 5 * kOverdueHour},
         {0, 3 * kOverdueDay}},
        {"a deleted occurrence counts as paid",
         {3 * kOverdueDay},
         {0, kOverdueDay, 2 * kOverdueDay},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own plan key from its index, because the rows stored by earlier cases
        // stay in the database and would otherwise pay dates of later ones.
        const std::string key = "D" + std::to_string(&c - cases.data());
        auto plan = series(key, first, 1);
        for (const double offset : c.paidAt) {
            storePaid(key, fnd::Date(first.timeIntervalSince1970() + offset), c.deleted);
        }
        EXPECT_EQ(
            offsets(transactions->onlyPlanDateArray(plan, std::nullopt, std::nullopt, true), first),
            c.unpaid);
    }
}

// Covers the search for the next unpaid date: a series with payments ahead, single plans in the
// past and future, and a series that has ended.
TEST_F(PlanOccurrenceTest, NextUnpaidDateSkipsStoredOccurrences) {
    const fnd::Date first =
        fromNow(-kOverdueDay + kOverdueHour);  // weekly, next date in six days and an hour
    auto weekly = series("W", first, 2);
    // Pays the next three weekly dates, so the search has to step three times and arrive 28 days
    // after the start.
    for (int week = 1; week <= 3; ++week) {
        storePaid("W", fnd::Date(first.timeIntervalSince1970() + week * 7 * kOverdueDay));
    }
    const auto next = transactions->nearestPlanChildDateFor(weekly);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->timeIntervalSince1970(), first.timeIntervalSince1970() + 4 * 7 * kOverdueDay);

    // A single date in the past is not offered, even though nothing has paid it.
    EXPECT_FALSE(transactions->nearestPlanChildDateFor(series("Y", fromNow(-kOverdueDay), 0)));
    auto tomorrow = series("T", fromNow(kOverdueDay), 0);
    EXPECT_EQ(transactions->nearestPlanChildDateFor(tomorrow), tomorrow->date());
    // The same plan gave its date a moment ago; the stored payment alone changes the answer to
    // none.
    storePaid("T", *tomorrow->date());
    EXPECT_FALSE(transactions->nearestPlanChildDateFor(tomorrow));
    // The end date lies after the start but an hour before now, so it is the comparison with now
    // that rules the plan out.
    auto ended = series("E", first, 2, Transaction::kClassPlanned, fromNow(-kOverdueHour));
    EXPECT_FALSE(transactions->nearestPlanChildDateFor(ended));
}

TEST_F(PlanOccurrenceTest, PaidButtonOnlyForTransactionsNotRegistered) {
    struct Case {
        int32_t classType;
        bool shown;
    };
    // Classes 0 and 3 count as registered and hide the button; the other classes tried here show
    // it.
    for (const Case& c :
         std::vector<Case>{{0, false}, {3, false}, {1, true}, {2, true}, {5, true}}) {
        auto transaction = Transaction::create();
        transaction->setTransactionClassType(c.classType);
        EXPECT_EQ(TransactionLogic::showRegisteredButton(transaction), c.shown) << c.classType;
    }
    // An object of another type and a null pointer both fail the cast and must give false without
    // a crash.
    EXPECT_FALSE(TransactionLogic::showRegisteredButton(std::make_shared<fnd::Object>()));
    EXPECT_FALSE(TransactionLogic::showRegisteredButton(nullptr));
}

// Adds to the date fixture what the cached list needs: plans stored in the database and a count of
// the notices sent to observers.
class OverdueListTest : public PlanOccurrenceTest {
protected:
    void SetUp() override {
        // The base setup runs first, because the observer is registered on the transactions object
        // it provides.
        PlanOccurrenceTest::SetUp();
        observer = std::make_shared<fnd::Object>();
        transactions->addTarget(observer, [this] { ++notices; });
    }
    // Stores the plan as the application does.
    void save(const std::shared_ptr<Transaction>& plan) {
        // Saving with perform off keeps the save out of the notice count, so the tests see only
        // the notices of the recount.
        ASSERT_TRUE(
            transactions
                ->addObject(plan, {.perform = false, .sendICloud = false, .checkOpening = false})
                .ok());
    }
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(OverdueListTest, ReadingTheListSetsTheCountAndHandsOutACopy) {
    // A weekly plan begun 15 days ago has dates 15, 8 and 1 days back, hence three entries; the
    // next is six days ahead. The other list tests start from the same plan.
    save(series("W", fromNow(-15 * kOverdueDay), 2));
    auto list = transactions->arrayAllOverdue();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 3);
    EXPECT_LE(list[0]->date(), list[1]->date());
    // Emptying the returned vector must not empty the cache, as the second read shows.
    list.clear();
    EXPECT_EQ(transactions->arrayAllOverdue().size(), 3u);
}

TEST_F(OverdueListTest, RecountReplacesTheListOnlyWhenTheCountChanges) {
    // No list yet: it is made, and nobody is told.
    save(series("W", fromNow(-15 * kOverdueDay), 2));
    transactions->recalculateOverdueTransactionArray();
    // Notices arrive through the main queue, so it is drained before the count is checked;
    // otherwise a late notice could go unseen.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 3);
    auto before = transactions->arrayAllOverdue();

    // One paid, another falls due: the same count leaves the cached list as it was.
    storePaid("W", *before[0]->date());
    // The plan now has four past dates, of which one is paid, so the reload again finds three.
    clock->advance(7 * kOverdueDay);
    transactions->recalculateOverdueTransactionArray();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(testing::keysOfList(transactions->arrayAllOverdue()), testing::keysOfList(before));

    // Another date falling due changes the count: the list is replaced and the observers
    // told once.
    clock->advance(7 * kOverdueDay);
    // Five past dates less the paid one make four. That differs from the three cached entries, so
    // the list is refilled and the observers are notified.
    transactions->recalculateOverdueTransactionArray();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(transactions->arrayAllOverdue().size(), 4u);
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 4);
}

TEST_F(OverdueListTest, ARecountWhileOneRunsReturnsAtOnce) {
    save(series("W", fromNow(-15 * kOverdueDay), 2));
    // Setting the flag by hand stands for a recount in progress, without needing a second thread.
    transactions->runRecalculateTransactions.store(true);
    transactions->recalculateOverdueTransactionArray();
    // Still zero: the refused recount returned before loading rows or publishing a count.
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 0);
    // The running one keeps its guard.
    EXPECT_TRUE(transactions->runRecalculateTransactions.load());
    // Once the flag is released the same call does its work, and clears the flag again when it
    // ends.
    transactions->runRecalculateTransactions.store(false);
    transactions->recalculateOverdueTransactionArray();
    EXPECT_EQ(transactions->overdueTransactionsCount.load(), 3);
    EXPECT_FALSE(transactions->runRecalculateTransactions.load());
}

// Four threads mix recounts with reads. Recounts that find the flag taken return at once, while
// the reads compete to create and copy the list.
TEST_F(OverdueListTest, RecountsAtOnceFromManyThreadsLeaveOneConsistentList) {
    save(series("W", fromNow(-15 * kOverdueDay), 2));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([this] {
            for (int round = 0; round < 5; ++round) {
                transactions->recalculateOverdueTransactionArray();
                transactions->arrayAllOverdue();
            }
        });
    }
    // All threads must finish before the checks, which expect exactly three entries, neither
    // doubled nor lost, and a cleared flag.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(transactions->arrayAllOverdue().size(), 3u);
    EXPECT_FALSE(transactions->runRecalculateTransactions.load());
}

TEST_F(OverdueListTest, TriggerOnlyForPastPlannedTransactionsNotListed) {
    save(series("W", fromNow(-15 * kOverdueDay), 2));
    // Fills the cache first, since the trigger compares against the cached list.
    auto listed = transactions->arrayAllOverdue();
    ASSERT_FALSE(listed.empty());
    auto pastOnce = series("ONCE", fromNow(-kOverdueDay), 0);
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
        bool needed;
    };
    // A separate object with the same plan and date, so it can match only by key and second and
    // not by pointer.
    auto twin = std::dynamic_pointer_cast<Transaction>(listed[1]->copyObject());
    // The automatic plan is past but of the wrong class, and the future one has the right class
    // but is not yet due; each fails a different early check.
    const std::vector<Case> cases = {
        {"a past planned one not listed", pastOnce, true},
        {"an automatic plan",
         series("AUTO", fromNow(-kOverdueDay), 0, Transaction::kClassAutomatic), false},
        {"a future date", series("NEXT", fromNow(kOverdueDay), 0), false},
        {"the listed object itself", listed[0], false},
        {"an equal entry of the same plan and date", twin, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transactions->isOverdueRecountNeeded(c.transaction), c.needed) << c.name;
    }
    // A date falling due is missing from the cached list: the recount runs in the background.
    clock->advance(7 * kOverdueDay);
    auto master = transactions->getTransaction("W");
    ASSERT_TRUE(master);
    auto due = master->createOccurrenceAtDate(
        fnd::Date(listed.back()->date()->timeIntervalSince1970() + 7 * kOverdueDay));
    ASSERT_TRUE(transactions->isOverdueRecountNeeded(due));
    // Only queues the recount, so the test runs the main loop until the published count goes from
    // three to four, or gives up at the time limit.
    transactions->recalculateOverdueTransactionsIfNeed(due);
    EXPECT_TRUE(fnd::RunLoop::main().runUntil(
        [this] { return transactions->overdueTransactionsCount.load() == 4; }, 30.0));
}

}  // namespace
}  // namespace orv
