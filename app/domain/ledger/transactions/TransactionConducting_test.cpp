/*
 * Exercises paying one date of a plan and taking that payment back, by calling the conducting and
 * rollback methods and then reading the stored rows, the account's figure, the overdue count and
 * the notices. The tests share one flow: store a plan, create its occurrence for a date, pay it,
 * then pay it again or roll it back. Table-driven tests give each case a plan key of its own where
 * rows would otherwise meet. Account hooks are shared state, so the fixture saves them before a
 * test and puts them back afterwards. Failures are provoked by making the database refuse one kind
 * of statement on one table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/AutomaticTestSupport.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

using testing::utcDate;

class ConductingTest : public testing::AutomaticTest {
protected:
    // The base set-up runs first, so the saved copy includes whatever hooks it has put in place.
    void SetUp() override {
        AutomaticTest::SetUp();
        savedAccountHooks = AccountLifecycleHooks::shared();
    }
    void TearDown() override {
        // Restored before the base tears down, because a test's own hook may refer to local
        // variables that ended with the test body.
        AccountLifecycleHooks::setShared(savedAccountHooks);
        AutomaticTest::TearDown();
    }

    // The plan's generated occurrence at `date`, as the planner hands it out.
    std::shared_ptr<Transaction> occurrence(const std::string& planKey, fnd::Date date) {
        // The plan is read from the database on every call, so an occurrence reflects the latest
        // stored rule. A missing plan gives null, which conducting hands straight back.
        auto plan = transactions->getObjectFromBase(planKey);
        return plan ? plan->createOccurrenceAtDate(date) : nullptr;
    }

    // Pays the occurrence and checks it is stored as paid.
    std::shared_ptr<Transaction> pay(const std::string& planKey, fnd::Date date) {
        // Conducting returns the transaction even when its row could not be written, so the stored
        // row is looked up as well. The check does not stop the test; callers assert on the result
        // themselves.
        auto paid = transactions->conductTransaction(occurrence(planKey, date));
        EXPECT_TRUE(paid && transactions->getObjectFromBase(paid->primaryKey()));
        return paid;
    }

    // Rows marked deleted are included, so replacing a delete by a mark shows up as a different
    // count.
    int64_t rows() { return count("SELECT COUNT(*) FROM `transactions`"); }

    AccountLifecycleHooks savedAccountHooks;
};

// The count drops from 3 to 2 only for a planned occurrence dated before now. The expectations
// need a current time after 10 February and no later than 10 April 2024, 09:00.
TEST_F(ConductingTest, ConductingStoresTheOccurrenceAsPaidOnce) {
    struct Case {
        const char* name;
        int32_t classType;
        fnd::Date date;
        int overdueAfter;  // from 3
    };
    const Case cases[] = {
        {"an overdue planned occurrence leaves the overdue count", Transaction::kClassPlanned,
         utcDate(2024, 2, 10, 9), 2},
        {"a future planned occurrence was never overdue", Transaction::kClassPlanned,
         utcDate(2024, 4, 10, 9), 3},
        {"an automatic occurrence never counts as overdue", Transaction::kClassAutomatic,
         utcDate(2024, 2, 10, 9), 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planKey = "P" + std::to_string(++n);
        storePlan(planKey, utcDate(2024, 1, 10, 9), 4, c.classType);
        // Set after the plan is stored, so nothing done while storing it can shift the starting
        // value of 3.
        transactions->overdueTransactionsCount.store(3);
        const double before = cash->sum();
        // Delivers what earlier steps left in the queue, so the single notice expected further
        // down belongs to this payment.
        fnd::testing::drainMainQueue();
        const int noticesBefore = notices;

        auto paid = transactions->conductTransaction(occurrence(planKey, c.date));

        ASSERT_TRUE(paid);
        EXPECT_EQ(transactions->overdueTransactionsCount.load(), c.overdueAfter);
        // The key follows from the plan key and the date, so a test can find the paid row without
        // asking the returned object.
        const std::string key = TransactionLogic::occurrencePrimaryKey(planKey, c.date);
        EXPECT_EQ(paid->primaryKey(), key);
        auto stored = transactions->getObjectFromBase(key);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->transactionClassType(), Transaction::kClassRegistered);
        ASSERT_TRUE(stored->periodicity());
        EXPECT_TRUE(stored->periodicity()->isOnce());
        EXPECT_EQ(stored->planPrimaryKey().value_or(""), planKey);
        EXPECT_DOUBLE_EQ(cash->sum(), before - 10);
        expectFiguresMatchARecount(cash);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(notices - noticesBefore, 1);
        // The plan's own rule is not the one the paid row made once-only.
        auto plan = transactions->getObjectFromBase(planKey);
        EXPECT_EQ(plan->periodicity()->periodicityType(), 4);

        // A second payment of the date, even six hours off, writes nothing.
        const int64_t rowsBefore = rows();
        // 21600 seconds move the occurrence from 09:00 to 15:00 of the same day. The lookup by
        // plan and date still finds the registered row, so conducting returns before it writes.
        auto again = occurrence(planKey, fnd::Date(c.date.timeIntervalSince1970() + 21600));
        transactions->conductTransaction(again);
        EXPECT_EQ(rows(), rowsBefore);
        EXPECT_DOUBLE_EQ(cash->sum(), before - 10);
    }
}

// Without a plan key and a plan date both directions return the same object untouched by the
// database, and null comes back as null.
TEST_F(ConductingTest, ATransactionWithoutPlanIsNotWritten) {
    auto single = testing::RegistrationTest::transaction(Transaction::kExpense, 5);
    single->setCashFlow(cash);
    const int64_t before = rows();
    EXPECT_EQ(transactions->conductTransaction(single), single);
    EXPECT_EQ(transactions->rollbackTransaction(single), single);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(transactions->conductTransaction(nullptr), nullptr);
    EXPECT_EQ(transactions->rollbackTransaction(nullptr), nullptr);
}

// Two of the cases leave the owner alone for different reasons: there is no hook to call, or the
// hook answers with no user. Only the preparing step runs, so the same stored plan serves all
// cases.
TEST_F(ConductingTest, TheOwnerIsSetOnlyInASharedProfileWithAKnownUser) {
    struct Case {
        const char* name;
        bool hook;
        std::optional<std::string> user;
        std::string expected;
    };
    const Case cases[] = {
        {"no sharing layer", false, std::nullopt, "owner"},
        {"not shared, or no user known", true, std::nullopt, "owner"},
        {"shared with a signed-in user", true, "USER-7", "USER-7"},
    };
    storePlan("P", utcDate(2024, 1, 10, 9), 4, Transaction::kClassPlanned);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountLifecycleHooks hooks = savedAccountHooks;
        // Cleared first, so the case without a hook holds even if the fixture had installed one.
        // The other hooks keep their saved values.
        hooks.currentProfileUserKey = nullptr;
        if (c.hook) {
            hooks.currentProfileUserKey = [user = c.user] { return user; };
        }
        AccountLifecycleHooks::setShared(hooks);
        auto item = occurrence("P", utcDate(2024, 2, 10, 9));
        // A preset owner tells "left as it was" apart from "set to empty".
        item->setUserId("owner");
        transactions->prepareConductTransaction(item);
        EXPECT_EQ(item->userId(), c.expected);
        EXPECT_EQ(item->transactionClassType(), Transaction::kClassRegistered);
    }
}

// Who the shared profile's user is comes from the cloud engine's store, read on its queue, and a
// received change holds that queue while it waits for the profile: paying an occurrence asks
// before its write holds the profile, never while it does.
TEST_F(ConductingTest, PayingAnOccurrenceAsksWhoTheUserIsBeforeItsWriteHoldsTheProfile) {
    int asked = 0;
    int askedHoldingTheProfile = 0;
    AccountLifecycleHooks hooks = savedAccountHooks;
    hooks.currentProfileUserKey = [&]() -> std::optional<std::string> {
        ++asked;
        // Counts the calls made while this thread is inside a transaction of the provider; a
        // single one would break the rule.
        askedHoldingTheProfile += provider->inTransactionOnThisThread() ? 1 : 0;
        return std::string("USER-7");
    };
    AccountLifecycleHooks::setShared(hooks);
    storePlan("P", utcDate(2024, 1, 10, 9), 4, Transaction::kClassPlanned);
    auto paid = pay("P", utcDate(2024, 2, 10, 9));
    ASSERT_TRUE(paid);
    // How often the hook is asked is left open; what matters is the moment of asking.
    EXPECT_GE(asked, 1);
    EXPECT_EQ(askedHoldingTheProfile, 0);
    // Read from the table, to show that the user set while preparing reached the written row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + paid->primaryKey() +
                    "' AND `userId` = 'USER-7'"),
              1);
}

// Rolling back takes the paid row off the figures and leaves the date planned again: generated
// by an open planned series, else a once-only planned row of its own.
TEST_F(ConductingTest, RollingBackLeavesTheDatePlannedAgain) {
    struct Case {
        const char* name;
        int32_t classType;
        // Given to the plan after the payment; no value leaves the series open.
        std::optional<fnd::Date> end;
        // True for an automatic plan, whose paid row stays as a deleted mark so that the automatic
        // pass skips the date.
        bool paidRowKeptDeleted;
        bool generatedAgain;
    };
    // The end is compared with the plan date in whole seconds. An end of 10 February 09:00 equals
    // the date and still counts as running, while 1 February lies before it and leads to a
    // once-only row. An automatic plan gets a once-only row whatever its end.
    const Case cases[] = {
        {"a planned monthly bill", Transaction::kClassPlanned, std::nullopt, false, true},
        {"a planned series ending on the date", Transaction::kClassPlanned, utcDate(2024, 2, 10, 9),
         false, true},
        {"a planned series that ended before the date", Transaction::kClassPlanned,
         utcDate(2024, 2, 1), false, false},
        {"an automatic plan", Transaction::kClassAutomatic, std::nullopt, true, false},
    };
    const fnd::Date date = utcDate(2024, 2, 10, 9);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planKey = "P" + std::to_string(++n);
        storePlan(planKey, utcDate(2024, 1, 10, 9), 4, c.classType, "Rent", 10);
        auto paid = pay(planKey, date);
        ASSERT_TRUE(paid);
        if (c.end) {
            // The series is cut after it was paid.
            auto plan = transactions->getObjectFromBase(planKey);
            plan->periodicity()->setEndDate(c.end);
            // Saved because the rollback reads the plan from the database again and takes the end
            // date from there.
            ASSERT_TRUE(transactions->editObject(plan).ok());
        }
        // Noted now, since the rollback gives this same object a new key.
        const std::string paidKey = paid->primaryKey();
        const double paidFigure = cash->sum();
        // Starts both plan classes from zero. The date lies in the past, so a successful rollback
        // has to bring the count to 1.
        transactions->overdueTransactionsCount.store(0);
        fnd::testing::drainMainQueue();
        const int noticesBefore = notices;

        auto back = transactions->rollbackTransaction(paid);

        ASSERT_TRUE(back);
        EXPECT_EQ(back, paid);
        EXPECT_DOUBLE_EQ(cash->sum(), paidFigure + 10);
        expectFiguresMatchARecount(cash);
        EXPECT_EQ(transactions->overdueTransactionsCount.load(), 1);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(notices - noticesBefore, 1);
        EXPECT_EQ(back->transactionClassType(), Transaction::kClassPlanned);
        EXPECT_NE(back->primaryKey(), paidKey);
        EXPECT_NE(back->primaryKey(), planKey);
        EXPECT_EQ(back->date(), date);
        EXPECT_DOUBLE_EQ(back->sum(), 10);
        auto kept = transactions->getObjectFromBase(paidKey);
        EXPECT_EQ(kept != nullptr, c.paidRowKeptDeleted);
        if (kept) {
            EXPECT_TRUE(kept->isDeleted());
        }
        auto stored = transactions->getObjectFromBase(back->primaryKey());
        if (c.generatedAgain) {
            EXPECT_FALSE(stored) << "a generated occurrence is not written";
            EXPECT_EQ(back->planPrimaryKey().value_or(""), planKey);
            ASSERT_TRUE(back->periodicity());
            EXPECT_NE(back->periodicity()->primaryKey(),
                      transactions->getObjectFromBase(planKey)->periodicity()->primaryKey());
            // The series generates the date again (an end date itself is never generated).
            auto plan = transactions->getObjectFromBase(planKey);
            if (c.end) {
                continue;
            }
            // Asking for the one-day range shows that no paid row blocks the date any longer.
            const auto dates = testing::datesOfList(
                transactions->generateOccurrenceOfTransaction(plan, date, date));
            EXPECT_EQ(dates, std::vector<fnd::Date>{date});
        } else {
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->transactionClassType(), Transaction::kClassPlanned);
            EXPECT_FALSE(stored->isDeleted());
            // Checked on the stored row, because the returned object is pointed at its own key
            // once the write is done.
            EXPECT_EQ(stored->planPrimaryKey().value_or(""), paidKey);
            EXPECT_EQ(stored->date(), date);
            ASSERT_TRUE(stored->periodicity());
            EXPECT_TRUE(stored->periodicity()->isOnce());
            EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + back->primaryKey() +
                            "' AND `action` = 1"),
                      1);
        }
    }
    // The automatic registration does not book the rolled-back date again.
    runPass();
    // P4 is the automatic case. January and March are booked, and February is missing because its
    // deleted row still occupies the date.
    EXPECT_EQ(bookedKeys("P4"), (std::vector<std::string>{"P4.20240110", "P4.20240310"}));
    expectFiguresMatchARecount(cash);
}

// A rollback whose writes fail leaves the payment as it was: stored, on the figures, and the
// transaction reloaded from it.
TEST_F(ConductingTest, AFailedRollbackKeepsThePayment) {
    struct Case {
        const char* name;
        int32_t classType;
        const char* refused;  // the statement the database refuses
    };
    // The first two cases fail at the first write to the paid row. In the third the row is already
    // marked deleted when the insert is refused, so the savepoint has to undo that mark.
    const Case cases[] = {
        {"the paid row's delete", Transaction::kClassPlanned, "DELETE"},
        {"the paid row marked deleted", Transaction::kClassAutomatic, "UPDATE"},
        {"the once-only row after the paid row was marked", Transaction::kClassAutomatic, "INSERT"},
    };
    const fnd::Date date = utcDate(2024, 2, 10, 9);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planKey = "P" + std::to_string(++n);
        storePlan(planKey, utcDate(2024, 1, 10, 9), 4, c.classType);
        auto paid = pay(planKey, date);
        ASSERT_TRUE(paid);
        const std::string paidKey = paid->primaryKey();
        const double paidFigure = cash->sum();
        const int64_t rowsBefore = rows();
        const int64_t entriesBefore = journalRows();
        transactions->overdueTransactionsCount.store(0);
        // Refused only after the payment, which needs to insert a row itself.
        failWritesTo("transactions", c.refused);

        auto back = transactions->rollbackTransaction(paid);

        allowWritesTo("transactions", c.refused);
        EXPECT_FALSE(back);
        // The amount was taken off before the savepoint began, so an unchanged figure proves that
        // the failure path registered the payment again.
        EXPECT_DOUBLE_EQ(cash->sum(), paidFigure);
        expectFiguresMatchARecount(cash);
        EXPECT_EQ(rows(), rowsBefore);
        EXPECT_EQ(journalRows(), entriesBefore);
        EXPECT_EQ(transactions->overdueTransactionsCount.load(), 0);
        auto stored = transactions->getObjectFromBase(paidKey);
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->isDeleted());
        EXPECT_EQ(stored->transactionClassType(), Transaction::kClassRegistered);
        // By the time of the failure the object already carried the plan's fields and a new key;
        // the paid key and the stored fields must be back.
        EXPECT_EQ(paid->primaryKey(), paidKey);
        EXPECT_EQ(paid->transactionClassType(), Transaction::kClassRegistered);
        EXPECT_FALSE(paid->isDeleted());

        // Once the database takes writes again the rollback goes through.
        ASSERT_TRUE(transactions->rollbackTransaction(paid));
        expectFiguresMatchARecount(cash);
        EXPECT_DOUBLE_EQ(cash->sum(), paidFigure + 10);
    }
}

TEST_F(ConductingTest, RollingBackARowThatIsNotOnTheFiguresChangesNothing) {
    storePlan("P", utcDate(2024, 1, 10, 9), 4, Transaction::kClassPlanned);
    auto paid = pay("P", utcDate(2024, 2, 10, 9));
    ASSERT_TRUE(paid);
    // Rolls back through an object read from the database, apart from the one the payment
    // returned.
    auto first =
        transactions->rollbackTransaction(transactions->getObjectFromBase(paid->primaryKey()));
    ASSERT_TRUE(first);
    const double figure = cash->sum();
    const int64_t before = rows();
    // The same payment rolled back a second time: its row is gone.
    auto stale = occurrence("P", utcDate(2024, 2, 10, 9));
    // Made to look paid, with the key derived from the same plan and date. The rollback finds no
    // row under that key and returns before it touches the figures.
    stale->setTransactionClassType(Transaction::kClassRegistered);
    EXPECT_EQ(transactions->rollbackTransaction(stale), stale);
    EXPECT_DOUBLE_EQ(cash->sum(), figure);
    EXPECT_EQ(rows(), before);
    expectFiguresMatchARecount(cash);
}

}  // namespace
}  // namespace orv
