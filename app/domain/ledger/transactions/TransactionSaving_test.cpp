/*
 * Runs the saving and deleting side of TransactionLogic against a test database and checks three
 * results together: the stored rows, the in-memory account figures and the calls that leave
 * through the write hooks. One fixture sets up accounts and replaces the hooks with recorders; a
 * second one derives from it and adds a repeating planned series whose occurrences are edited,
 * deleted, paid or moved. Most edits take a copy of the transaction first, change the original in
 * place and pass both to the save, so that the old amounts can come off before the new ones go on.
 * After money has moved, the figures are usually compared with a recount from the rows, which
 * catches amounts applied twice or left behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

using testing::keysOfList;
using testing::plannedSeries;
using testing::utcDate;

// Accounts start from round amounts, so an expected figure can be worked out by hand: CASH 100,
// CARD 50, HOUSE 1000.
class TransactionSavingTest : public testing::RegistrationTest {
protected:
    // The hooks are installed through a static setter, so the current set is copied first and
    // handed back in TearDown. Hooks that are not replaced here keep their saved behaviour.
    void SetUp() override {
        RegistrationTest::SetUp();
        savedHooks = TransactionLogic::writeHooks();
        auto hooks = savedHooks;
        hooks.reloadAllReminders = [this](TransactionLogic&) { ++reminderReloads; };
        // Records the call as text instead of acting on it. std::to_string prints six decimals, so
        // 200 on BANK is recorded as "BANK=200.000000".
        hooks.updateBalanceAdjustment = [this](const std::shared_ptr<Balance>& account,
                                               double sum) {
            adjustments.push_back(account->primaryKey() + "=" + std::to_string(sum));
        };
        TransactionLogic::setWriteHooks(hooks);
        // The last argument turns on reconciliation, which the cleared sums depend on; HOUSE is
        // left at the default.
        cash = addAccount("CASH", Balance::kCashFlow, 100, true);
        card = addAccount("CARD", Balance::kCreditCard, 50, true);
        asset = addAccount("HOUSE", Balance::kOtherAsset, 1000);
    }
    // The replaced hooks capture this fixture by pointer, so they have to be gone before the
    // object is destroyed.
    void TearDown() override {
        TransactionLogic::setWriteHooks(savedHooks);
        RegistrationTest::TearDown();
    }

    // Every account's in-memory figure equals a recount of its rows.
    void expectFiguresMatchRecount() {
        // Covers the three fixture accounts and no others; an account that a test adds itself
        // needs its own check.
        for (const auto& account : {cash, card, asset}) {
            SCOPED_TRACE(account->primaryKey());
            EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9);
        }
    }
    // As stored by the editor: the amount of a split kind is its line's.
    static std::shared_ptr<Transaction> transaction(int32_t type, double sum) {
        // The base helper's lines are dropped first, so a split kind ends up with exactly one
        // line, without a category, that carries the full sum. Transfers, opening balances and
        // adjustments stay without lines.
        auto made = RegistrationTest::transaction(type, sum);
        made->setSplitArray({});
        if (type != Transaction::kTransfer && type != Transaction::kOpeningBalance &&
            type != Transaction::kBalanceAdjustment) {
            made->addCategories(nullptr)->setSum(sum);
        }
        return made;
    }
    // The amount sits both on the transaction and on its single line. The saved sum follows the
    // lines, which is why several tests change just the line before they save.
    std::shared_ptr<Transaction> expense(double sum, const std::shared_ptr<Balance>& account) {
        auto made = transaction(Transaction::kExpense, sum);
        made->setCashFlow(account);
        return made;
    }
    // Take the copy before changing the transaction. The tests edit in place, so a second pointer
    // to the same object would show the new amounts as the previous ones.
    static std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& t) {
        return std::dynamic_pointer_cast<Transaction>(t->copyObject());
    }
    // The default condition "1" is true for each row, so without a second argument this counts by
    // key alone, deleted rows included. Both strings go into the SQL unescaped, so pass plain
    // literals and generated keys.
    int64_t rowsOf(const std::string& key, const std::string& where = "1") {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + key + "' AND " +
                     where);
    }

    TransactionWriteHooks savedHooks;
    int reminderReloads = 0;
    std::vector<std::string> adjustments;
    std::shared_ptr<Balance> cash, card, asset;
};

// The cases are steps of one story, not independent: they share `kept` and the CASH account, and
// each cashAfter builds on the step before. Reordering or removing one changes the expected
// figures of those that follow.
TEST_F(TransactionSavingTest, SavesAndDeletesMoveTheFiguresOnce) {
    struct Case {
        const char* name;
        std::function<void()> run;
        double cashAfter;
    };
    std::shared_ptr<Transaction> kept;
    const std::vector<Case> cases = {
        {"a new registered expense is registered once",
         [&] {
             kept = expense(30, cash);
             ASSERT_TRUE(transactions->saveTransaction(kept, nullptr));
             EXPECT_EQ(rowsOf(kept->primaryKey()), 1);
         },
         70},
        {"two edits in a row leave only the last amounts",
         [&] {
             // CASH goes 70, 55, 80: each save takes the previous amount off and puts the new one
             // on. If the 45 were left behind, the second edit would end at 35.
             for (double sum : {45.0, 20.0}) {
                 auto before = copyOf(kept);
                 kept->setSum(sum);
                 kept->splitArray().front()->setSum(sum);
                 ASSERT_TRUE(transactions->saveTransaction(kept, before));
             }
         },
         80},
        {"a row saved again without its previous value is edited, not registered again",
         [&] {
             // The key already has a row, so the save has to find the previous value itself.
             // Registering it a second time would take another 20 off and leave 60 instead of 80.
             auto again = copyOf(kept);
             again->setDescription("edited");
             ASSERT_TRUE(transactions->saveTransaction(again, nullptr));
             EXPECT_EQ(text("SELECT `description` FROM `transactions` WHERE `primaryKey` = '" +
                            kept->primaryKey() + "'"),
                       "edited");
         },
         80},
        {"registered to planned takes the amounts off and reloads the reminders",
         [&] {
             const int reloadsBefore = reminderReloads;
             // Set by hand so that the save has a reload to carry out, which the counter can then
             // show.
             transactions->needReloadNotification = true;
             auto before = copyOf(kept);
             kept->setTransactionClassType(Transaction::kClassPlanned);
             ASSERT_TRUE(transactions->saveTransaction(kept, before));
             // The reload runs on its own queue. The empty synchronous block waits behind it, so
             // the counter is read after the reload and not during it.
             transactions->qReloadNotification()->sync([] {});
             EXPECT_EQ(reminderReloads, reloadsBefore + 1);
         },
         100},
        {"a deleted stored transaction loses its row",
         [&] {
             // CASH drops to 88 and returns to 100. This expense has no plan key, so its row is
             // removed outright.
             auto gone = expense(12, cash);
             ASSERT_TRUE(transactions->saveTransaction(gone, nullptr));
             ASSERT_TRUE(transactions->deleteTransaction(gone));
             EXPECT_EQ(rowsOf(gone->primaryKey()), 0);
         },
         100},
        {"a deleted detached transaction stays as a deleted row, taken off once",
         [&] {
             // A plan key, a plan date and a once-only periodicity make this a payment detached
             // from a series. Its row has to stay, marked deleted, unlike the plain expense above.
             // CASH goes 100, 75, 100; taking the amount off twice would show 125.
             auto paid = expense(25, cash);
             paid->setPlanPrimaryKey("SERIES");
             paid->setPlanDate(paid->date());
             paid->setPeriodicity(Periodicity::create());
             paid->periodicity()->setOnce();
             ASSERT_TRUE(transactions->saveTransaction(paid, nullptr));
             EXPECT_NEAR(cash->sum(), 75, 1e-9);
             ASSERT_TRUE(transactions->deleteTransaction(paid));
             EXPECT_EQ(rowsOf(paid->primaryKey(), "`isDeleted` = 1"), 1);
         },
         100},
        {"a paid transfer into an other asset, then deleted, counts on neither",
         [&] {
             // Both ends must move: CASH goes 100, 60, 100 and HOUSE 1000, 1040, 1000. The loop
             // checks CASH afterwards, so HOUSE is checked here at each stage.
             auto transfer = transaction(Transaction::kTransfer, 40);
             transfer->setCashFlow(cash);
             transfer->setSecondCashFlow(asset);
             transfer->setSecondSum(40);
             transfer->setPlanPrimaryKey("SERIES");
             transfer->setPlanDate(transfer->date());
             transfer->setPeriodicity(Periodicity::create());
             transfer->periodicity()->setOnce();
             ASSERT_TRUE(transactions->saveTransaction(transfer, nullptr));
             EXPECT_NEAR(asset->sum(), 1040, 1e-9);
             ASSERT_TRUE(transactions->deleteTransaction(transfer));
             EXPECT_NEAR(asset->sum(), 1000, 1e-9);
         },
         100},
    };
    // A failed ASSERT inside a lambda leaves just that lambda, so the figure checks below still
    // run for that step and the following steps go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_NEAR(cash->sum(), c.cashAfter, 1e-9);
        expectFiguresMatchRecount();
    }
}

TEST_F(TransactionSavingTest, OnlyOnlineBankingAccountsKeepTheBankBalance) {
    // Having an online account attached is what sets BANK apart from CASH, which is also a cash
    // flow account.
    auto bank = addAccount("BANK", Balance::kCashFlow, 200);
    bank->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
    struct Case {
        const char* name;
        std::shared_ptr<Balance> account;
        int32_t type;
        std::vector<std::string> expected;
    };
    // The expected 200 is BANK's figure before the expense of 15, not the 185 that the expense
    // alone would leave: the bank's balance is to be held. Adjustments and opening balances set
    // the balance themselves, so they must not trigger another adjustment.
    const std::vector<Case> cases = {
        {"an expense on the bank account", bank, Transaction::kExpense, {"BANK=200.000000"}},
        {"an expense on a plain account", cash, Transaction::kExpense, {}},
        {"an adjustment on the bank account", bank, Transaction::kBalanceAdjustment, {}},
        {"an opening balance on the bank account", bank, Transaction::kOpeningBalance, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps adding to one list, so it is emptied to let each case see its own
        // calls.
        adjustments.clear();
        auto t = transaction(c.type, 15);
        t->setCashFlow(c.account);
        ASSERT_TRUE(transactions->saveTransaction(t, nullptr));
        EXPECT_EQ(adjustments, c.expected);
    }
}

TEST_F(TransactionSavingTest, AFailedSavePutsThePreviousValueBackAndPostsNothing) {
    auto kept = expense(30, cash);
    ASSERT_TRUE(transactions->saveTransaction(kept, nullptr));
    ASSERT_NEAR(cash->sum(), 70, 1e-9);
    int posted = 0;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        "TransactionWasEditedNotification", [&posted](const fnd::Notification&) { ++posted; });
    // Read after the first, successful save, so that save's journal entries do not count against
    // the failing one.
    const int64_t journal = journalRows();

    // Blocks updates alone, so the failure comes from the edit of an existing row.
    failWritesTo("transactions", "UPDATE");
    auto before = copyOf(kept);
    // Were the edit kept on the figures, CASH would read 40; if the old amount were taken off and
    // not put back, it would read 100. Just 70 shows a complete undo.
    kept->splitArray().front()->setSum(60);
    EXPECT_FALSE(transactions->saveTransaction(kept, before));
    allowWritesTo("transactions", "UPDATE");

    EXPECT_NEAR(cash->sum(), 70, 1e-9) << "the previous value is back on the figures";
    expectFiguresMatchRecount();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(journalRows(), journal);
    // The observer holds a reference to the local counter, so it must be removed before the test
    // returns.
    fnd::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(TransactionSavingTest, AmountsAreRoundedToTheirCurrencyAndLinesAddUp) {
    // A currency with no decimal places, so that an amount in it rounds to whole units while CASH
    // keeps two places.
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `decimalPlaces`) "
                   "VALUES ('JPY', 'Yen', '¥', 1, 0)"),
              SQLITE_DONE);
    auto yen = Balance::create();
    yen->setPrimaryKey("YEN");
    yen->setName("YEN");
    yen->setCurrencyKey("JPY");
    ASSERT_TRUE(balances->addObject(yen).ok());

    // Split lines of 0.125 each: half-even gives 0.12 + 0.12, and the sum follows them.
    auto split = expense(0, cash);
    // expense() has already added a line of its own; it is dropped so that the two lines below are
    // the whole split.
    split->setSplitArray({});
    for (int i = 0; i < 2; ++i) {
        auto line = split->addCategories(nullptr);
        // 0.125 is exact in binary, so this is a true tie and not a value slightly above or below
        // it. Rounding each line first gives 0.24; rounding the total would give 0.25 and no
        // longer match the lines.
        line->setSum(0.125);
    }
    transactions->prepareDataBeforeSavingTransaction(split, nullptr);
    EXPECT_DOUBLE_EQ(split->splitArray()[0]->sum(), 0.12);
    EXPECT_DOUBLE_EQ(split->sum(), 0.24);

    auto transfer = transaction(Transaction::kTransfer, 10.125);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(balances->sharedAccount("YEN"));
    // Each side rounds by its own account's currency: 10.125 goes to 10.12 with two places, and
    // 1234.5 goes to 1234 with none, both ties settling on the even digit.
    transfer->setSecondSum(1234.5);
    transactions->prepareDataBeforeSavingTransaction(transfer, nullptr);
    EXPECT_DOUBLE_EQ(transfer->sum(), 10.12);
    EXPECT_DOUBLE_EQ(transfer->secondSum(), 1234);

    auto payment = transaction(Transaction::kLiabilityPayment, 0);
    payment->setCashFlow(cash);
    // The payment starts at 0 and gets its sum from its parts: 10 + 90 + 0 = 100. The last split
    // line has to carry that same total.
    payment->setInterest(10);
    payment->setPrincipal(90);
    payment->setExtraPayment(0);
    transactions->prepareDataBeforeSavingTransaction(payment, nullptr);
    EXPECT_DOUBLE_EQ(payment->sum(), 100);
    ASSERT_FALSE(payment->splitArray().empty());
    EXPECT_DOUBLE_EQ(payment->splitArray().back()->sum(), 100);
}

// Works on a monthly series starting on 10 January 2024. Occurrences are built from the stored
// master, and until one is saved it has no row of its own.
class OccurrenceSpanTest : public TransactionSavingTest {
protected:
    // Each occurrence is worth 20 on CASH. EXPECT is used because a gtest ASSERT cannot return
    // from a function that returns a value.
    std::shared_ptr<Transaction> storeMaster(const std::string& key) {
        auto master = plannedSeries(key, utcDate(2024, 1, 10), 4, 20);
        master->setCashFlow(cash);
        EXPECT_TRUE(transactions->saveTransaction(master, nullptr));
        return master;
    }
    // The date must be one on which the series falls, here the 10th. Occurrences are known by the
    // master's key plus that day, so month 2 of "B" is "B.20240210".
    std::shared_ptr<Transaction> occurrence(const std::string& key, int month) {
        auto master = transactions->getTransaction(key);
        EXPECT_TRUE(master);
        return master->createOccurrenceAtDate(utcDate(2024, month, 10));
    }
    // Lists planned entries from January to April. Blocks of one test share the database, so the
    // list can also hold other series; look up single keys in it rather than comparing it whole.
    std::vector<std::string> window() {
        return keysOfList(transactions->fetchAllFromDate(
            utcDate(2024, 1, 1, 0), utcDate(2024, 4, 30, 0), TransactionLogic::kFetchPlanned));
    }
    // Day bounds and the dates in occurrence keys depend on the default time zone, so it is fixed
    // at offset zero for as long as the fixture lives.
    testing::ScopedDefaultTimeZone utc{0};
};

// Each block stores a series under its own letter, so the rows left by one block do not disturb
// the key lookups of the next.
TEST_F(OccurrenceSpanTest, SpansOnTheFirstAndTheThirdOccurrence) {
    {
        SCOPED_TRACE("editing the first with span 1 replaces the series under its key");
        storeMaster("A");
        auto first = occurrence("A", 1);
        // Nothing comes before the first occurrence, so there is no earlier part to keep: the
        // master is replaced in place and one row remains, now with 33 instead of 20.
        first->splitArray().front()->setSum(33);
        ASSERT_TRUE(
            transactions->saveTransaction(first, TransactionLogic::kSpanFollowingOccurrences));
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = 'A' OR "
                        "`planPrimaryKey` = 'A'"),
                  1);
        EXPECT_EQ(text("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'A'"), "33.0");
        EXPECT_EQ(text("SELECT `planPrimaryKey` FROM `transactions` WHERE `primaryKey` = 'A'"), "");
    }
    {
        SCOPED_TRACE("editing the third with span 1 ends the series and starts a new one");
        storeMaster("B");
        auto third = occurrence("B", 3);
        third->setSum(44);
        ASSERT_TRUE(
            transactions->saveTransaction(third, TransactionLogic::kSpanFollowingOccurrences));
        EXPECT_NE(third->primaryKey(), "B");
        // The old series ends in the last second of the day before the edited occurrence. 10
        // February still falls inside it and 10 March does not, so the two series neither overlap
        // nor leave a gap.
        EXPECT_EQ(transactions->getObjectFromBase("B")->periodicity()->endDate(),
                  std::optional<fnd::Date>(utcDate(2024, 3, 9, 23, 59, 59)));
        // The save gives the edited object a new key, so this has to be read after it.
        const std::string next = third->primaryKey();
        const auto keys = window();
        EXPECT_NE(std::find(keys.begin(), keys.end(), "B.20240210"), keys.end());
        EXPECT_EQ(std::find(keys.begin(), keys.end(), "B.20240310"), keys.end());
        EXPECT_NE(std::find(keys.begin(), keys.end(), next + ".20240310"), keys.end());
        EXPECT_NE(std::find(keys.begin(), keys.end(), next + ".20240410"), keys.end());
    }
    {
        SCOPED_TRACE("deleting the second with span 0 leaves a deleted row under its key");
        storeMaster("C");
        ASSERT_TRUE(transactions->deleteTransaction(occurrence("C", 2),
                                                    TransactionLogic::kSpanThisOccurrence));
        // The deleted row stands in for the occurrence: while it exists, the series does not
        // produce 10 February again, and 10 March is unaffected.
        EXPECT_EQ(rowsOf("C.20240210", "`isDeleted` = 1"), 1);
        const auto keys = window();
        EXPECT_EQ(std::find(keys.begin(), keys.end(), "C.20240210"), keys.end());
        EXPECT_NE(std::find(keys.begin(), keys.end(), "C.20240310"), keys.end());
    }
    {
        SCOPED_TRACE("deleting the first with span 1 deletes the master");
        storeMaster("D");
        ASSERT_TRUE(transactions->deleteTransaction(occurrence("D", 1),
                                                    TransactionLogic::kSpanFollowingOccurrences));
        // Removing the first and all that follow leaves nothing of the series, so the master
        // itself is marked deleted instead of getting an end date.
        EXPECT_EQ(rowsOf("D", "`isDeleted` = 1"), 1);
    }
    {
        SCOPED_TRACE("deleting the third with span 1 ends the series before it");
        storeMaster("E");
        ASSERT_TRUE(transactions->deleteTransaction(occurrence("E", 3),
                                                    TransactionLogic::kSpanFollowingOccurrences));
        // Same cut-off as when the third is edited, but without a new series to carry on from it.
        EXPECT_EQ(transactions->getObjectFromBase("E")->periodicity()->endDate(),
                  std::optional<fnd::Date>(utcDate(2024, 3, 9, 23, 59, 59)));
    }
    {
        SCOPED_TRACE("an unknown span does nothing");
        storeMaster("F");
        const int64_t before = count("SELECT COUNT(*) FROM `transactions`");
        // Both calls report success although they write nothing, so the row count is what shows
        // that the span was ignored.
        EXPECT_TRUE(transactions->saveTransaction(occurrence("F", 2), uint64_t(7)));
        EXPECT_TRUE(transactions->deleteTransaction(occurrence("F", 2), uint64_t(7)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), before);
    }
}

TEST_F(OccurrenceSpanTest, SplittingASeriesIsOneChange) {
    storeMaster("S");
    auto third = occurrence("S", 3);
    third->setSum(44);
    // A split updates the old master and inserts the new one. Failing the insert alone lets the
    // shortening go through first, so a missing end date afterwards proves that it was undone.
    failWritesTo("transactions", "INSERT");
    EXPECT_FALSE(transactions->saveTransaction(third, TransactionLogic::kSpanFollowingOccurrences));
    allowWritesTo("transactions", "INSERT");
    EXPECT_FALSE(transactions->getObjectFromBase("S")->periodicity()->endDate())
        << "the shortened master was rolled back with the new series";
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 1"), 1);
}

TEST_F(OccurrenceSpanTest, PayingAnOccurrenceStoresItUnderItsKey) {
    storeMaster("P");
    auto second = occurrence("P", 2);
    // Without a payment date the occurrence keeps its planned one, 10 February.
    ASSERT_TRUE(transactions->markAsPaidTransaction(second, std::nullopt));
    EXPECT_EQ(rowsOf("P.20240210", "`transactionClassType` = 0"), 1);
    EXPECT_EQ(transactions->getObjectFromBase(std::string("P.20240210"))->date(),
              std::optional<fnd::Date>(utcDate(2024, 2, 10)));
    const auto keys = keysOfList(transactions->fetchAllFromDate(
        utcDate(2024, 2, 1, 0), utcDate(2024, 2, 28, 0),
        TransactionLogic::kFetchRegistered | TransactionLogic::kFetchPlanned));
    // The window asks for registered and planned entries together. The key appearing once shows
    // that the paid row replaces the planned occurrence instead of standing beside it.
    EXPECT_EQ(keys, std::vector<std::string>{"P.20240210"});
    EXPECT_EQ(transactions->getObjectFromBase(std::string("P.20240210"))->transactionClassType(),
              Transaction::kClassRegistered);
    // 100 - 20: the paid occurrence counts, while the rest of the series is still planned and does
    // not.
    EXPECT_NEAR(cash->sum(), 80, 1e-9);
    expectFiguresMatchRecount();
}

TEST_F(OccurrenceSpanTest, ReschedulingByZeroDaysMovesToTodayAtItsOwnTime) {
    // Rescheduling counts from the current day, so the clock is held at 3 June 2024, 08:00.
    auto clock = std::make_shared<fnd::ManualClock>(utcDate(2024, 6, 3, 8));
    fnd::Clock::install(clock);
    auto once = plannedSeries("ONCE", utcDate(2024, 5, 20, 17, 45), 0);
    once->setCashFlow(cash);
    ASSERT_TRUE(transactions->saveTransaction(once, nullptr));
    // The day comes from the clock and the time from the transaction: 20 May 17:45 moved by 0 days
    // becomes 3 June 17:45, not 20 May and not 08:00.
    ASSERT_TRUE(transactions->resheduleTransaction(once, 0));
    EXPECT_EQ(transactions->getObjectFromBase(std::string("ONCE"))->date(),
              std::optional<fnd::Date>(utcDate(2024, 6, 3, 17, 45)));
    storeMaster("R");
    auto second = occurrence("R", 2);
    ASSERT_TRUE(transactions->resheduleTransaction(second, 2));
    // 3 June plus 2 days, at the occurrence's own 12:00. The row keeps the key of its original
    // day, which ties the moved occurrence to its place in the series.
    EXPECT_EQ(transactions->getObjectFromBase(std::string("R.20240210"))->date(),
              std::optional<fnd::Date>(utcDate(2024, 6, 5, 12)));
    // The installed clock is shared by the whole process, so the manual one must not remain for
    // later tests.
    fnd::Clock::install(nullptr);
}

TEST_F(TransactionSavingTest, TogglingClearedMovesReconciledClearedSums) {
    // Reconciliation is off here, so toggling the flag must leave its cleared sum alone.
    auto plain = addAccount("PLAIN", Balance::kCashFlow, 0, false);
    struct Case {
        const char* name;
        int32_t type;
        std::shared_ptr<Balance> source, destination;
        bool cleared;
        double sourceChange, destinationChange;
    };
    // Signs follow the account kind. Setting an expense of 10 lowers the cleared sum of CASH by 10
    // but raises that of CARD by 10, and money moved onto the card lowers it by 7. Unsetting
    // reverses this: for card to cash, the 10 comes off CARD and the 7 off CASH.
    const std::vector<Case> cases = {
        {"expense on cash, set", Transaction::kExpense, cash, nullptr, true, -10, 0},
        {"expense on cash, unset", Transaction::kExpense, cash, nullptr, false, 10, 0},
        {"expense on a card, set", Transaction::kExpense, card, nullptr, true, 10, 0},
        {"income on cash, set", Transaction::kIncome, cash, nullptr, true, 10, 0},
        {"expense without reconciliation", Transaction::kExpense, plain, nullptr, true, 0, 0},
        {"transfer cash to card, set", Transaction::kTransfer, cash, card, true, -10, -7},
        {"transfer card to cash, unset", Transaction::kTransfer, card, cash, false, -10, -7},
        {"opening balance, set", Transaction::kOpeningBalance, cash, nullptr, true, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transaction(c.type, 10);
        t->setCashFlow(c.source);
        if (c.destination) {
            t->setSecondCashFlow(c.destination);
            // Differs from the 10 on the source side, so using the wrong amount for an end would
            // show.
            t->setSecondSum(7);
        }
        // Stored with the opposite flag, so the toggle below is a real change. The starting sums
        // are read after the row is added, which leaves just the effect of the toggle in the
        // difference.
        t->setIsCleared(!c.cleared);
        ASSERT_TRUE(transactions->addObject(t).ok());
        const double sourceBefore = c.source->clearedSum();
        const double destinationBefore = c.destination ? c.destination->clearedSum() : 0;
        const int64_t journal = journalRows();
        t->setIsCleared(c.cleared);
        // The cleared sums have moved in memory by the time this returns; the row is written
        // later.
        transactions->saveChangeCleared(t);
        EXPECT_NEAR(c.source->clearedSum() - sourceBefore, c.sourceChange, 1e-9);
        if (c.destination) {
            EXPECT_NEAR(c.destination->clearedSum() - destinationBefore, c.destinationChange, 1e-9);
        }
        // The background write lands in the row.
        const std::string cleared = c.cleared ? "1" : "0";
        // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the flag is
        // stored. If it never arrives, the check below fails rather than the loop hanging.
        for (int i = 0; i < 500 && text("SELECT `isCleared` FROM `transactions` WHERE "
                                        "`primaryKey` = '" +
                                        t->primaryKey() + "'") != cleared;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(text("SELECT `isCleared` FROM `transactions` WHERE `primaryKey` = '" +
                       t->primaryKey() + "'"),
                  cleared);
        EXPECT_GE(journalRows(), journal);
    }
}

TEST_F(TransactionSavingTest, SavingByKeyAddsOrEdits) {
    auto t = expense(5, cash);
    ASSERT_TRUE(transactions->saveObject(t));
    EXPECT_EQ(rowsOf(t->primaryKey()), 1);
    t->setDescription("again");
    // The key now has a row, so the same call has to edit it; the count of one also rules out a
    // second row.
    ASSERT_TRUE(transactions->saveObject(t));
    EXPECT_EQ(rowsOf(t->primaryKey(), "`description` = 'again'"), 1);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Mixes paying, deleting and splitting on two series in one database, to show that the leftovers
// of one operation do not disturb another.
TEST_F(OccurrenceSpanTest, APlanLivedThroughKeepsItsWindowAndEveryFigure) {
    storeMaster("M");
    ASSERT_TRUE(transactions->markAsPaidTransaction(occurrence("M", 2), std::nullopt));
    ASSERT_TRUE(
        transactions->deleteTransaction(occurrence("M", 3), TransactionLogic::kSpanThisOccurrence));
    auto fourth = occurrence("M", 4);
    // Ends M before 10 April and starts a series of 35 under a new key, so from April on the
    // window has to show that key instead of M.
    fourth->splitArray().front()->setSum(35);
    ASSERT_TRUE(transactions->saveTransaction(fourth, TransactionLogic::kSpanFollowingOccurrences));
    const std::string next = fourth->primaryKey();

    auto transfer = plannedSeries("T", utcDate(2024, 1, 15), 4, 40);
    transfer->setTransactionTypeIdentifier(Transaction::kTransfer);
    transfer->setCashFlow(cash);
    transfer->setSecondCashFlow(asset);
    transfer->setSecondSum(40);
    ASSERT_TRUE(transactions->saveTransaction(transfer, nullptr));
    auto paid = transactions->getTransaction("T")->createOccurrenceAtDate(utcDate(2024, 2, 15));
    ASSERT_TRUE(transactions->markAsPaidTransaction(paid, std::nullopt));
    EXPECT_NEAR(asset->sum(), 1040, 1e-9);
    // Deletes the row as read back from the database, not the object that was just paid. It leaves
    // a deleted row for 15 February, which keeps the planned occurrence from returning.
    auto stored = transactions->getObjectFromBase(std::string("T.20240215"));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(transactions->deleteTransaction(stored));

    // In date order, with two gaps: M has no 10 March, which was deleted, and T has no 15
    // February, which was paid and then deleted.
    const std::vector<std::string> expected = {
        "M.20240110", "T.20240115",       "M.20240210", "T.20240315",       next + ".20240410",
        "T.20240415", next + ".20240510", "T.20240515", next + ".20240610", "T.20240615"};
    EXPECT_EQ(keysOfList(transactions->fetchAllFromDate(
                  utcDate(2024, 1, 1, 0), utcDate(2024, 6, 30, 0),
                  TransactionLogic::kFetchRegistered | TransactionLogic::kFetchPlanned)),
              expected);
    // 100 - 20. The transfer's 40 left CASH and came back when it was deleted, and the planned 35
    // has not been registered.
    EXPECT_NEAR(cash->sum(), 80, 1e-9) << "only the paid February occurrence counts";
    EXPECT_NEAR(asset->sum(), 1000, 1e-9);
    expectFiguresMatchRecount();
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST_F(TransactionSavingTest, SavesFromTwoThreadsAtOnceKeepTheFiguresExact) {
    // Each thread adds expenses and edits them; the account's figure must end as a recount.
    const auto work = [this](double base) {
        // Each expense starts at base + i and is edited down to base, so the end figure does not
        // depend on how the threads interleave: 15 × 1 and 15 × 2 off 100 leave 55. A lost update
        // in either the save or the edit would show as a different number.
        for (int i = 0; i < 15; ++i) {
            auto t = expense(base + i, cash);
            EXPECT_TRUE(transactions->saveTransaction(t, nullptr));
            auto before = copyOf(t);
            t->splitArray().front()->setSum(base);
            EXPECT_TRUE(transactions->saveTransaction(t, before));
        }
    };
    std::thread first(work, 1.0);
    std::thread second(work, 2.0);
    // Both threads must finish before the figure is read; until then an edit may still be under
    // way.
    first.join();
    second.join();
    EXPECT_NEAR(cash->sum(), 100 - 15 * 1.0 - 15 * 2.0, 1e-9);
    expectFiguresMatchRecount();
}

}  // namespace
}  // namespace orv
