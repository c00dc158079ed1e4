/*
 * Drives imports of one account against a real ledger and compares the stored rows, the account's
 * figures and the journal with worked-out values. Tests build loaded transactions with the
 * builder, pass them through `load` or directly to the import logic, then read the result back
 * with SQL as well as from the objects in memory, since the two can drift apart. Failures and
 * cancellations are provoked through the fault point handler or by refusing writes to a table. The
 * shared hooks and that handler outlive a test, so they are put back before the next one. After
 * SQL that goes round the ledger, the ledger is reopened and the account fetched again.
 */
#include "app/domain/banking/import/OBImportTransactionsLogic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/core/model/SplitTransaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

using Builder = testing::LoadedTransactionBuilder;
// Dates count in seconds, so a fractional day would also work; the tests pass whole days, which
// keeps each purchase at a UTC midnight.
constexpr double kDay = 86400;
constexpr double kFirstDay = 1700006400;  // a UTC midnight, after the opening balance

// Adds two things to the shared import fixture: a clean-up of the fault point handler, and a short
// way to write a purchase.
class OBImportTest : public testing::BankAccountImportTest {
protected:
    // A failed ASSERT leaves a test before its own reset of the handler, and the handler refers to
    // that test's locals. Clearing it here, ahead of the base clean-up, stops anything later from
    // calling into variables that are gone.
    void TearDown() override {
        BankingFaultPoints::setHandler(nullptr);
        BankAccountImportTest::TearDown();
    }
    // The import id is `id` and the provider's own id is "t-" plus it, so two purchases differ in
    // both unless a test overrides one. Day 1 gives 1700006400 + 86400 = 1700092800. The default
    // category "groceries" is expected to land under the ledger's "food".
    static Builder purchase(const std::string& id, double sum, double day,
                            const std::string& category = "groceries") {
        return Builder(id).sum(sum).date(kFirstDay + day * kDay).category(category).providerIds(
            "prov-bank", "t-" + id);
    }
};

TEST_F(OBImportTest, LoadsOfOneAccount) {
    // One load and what the account must look like after it. `rows` lists the imported rows as
    // "import id:sum:category;", with an empty category for a bare line.
    struct Step {
        std::vector<Builder> load;
        double bankBalance;
        std::string rows;
    };
    // Steps of a case run in turn on the same ledger, so a later step meets the rows the earlier
    // ones stored.
    struct Case {
        std::string label;
        std::vector<Step> steps;
    };
    // In the first case the rows give 1000 - 10 - 500 = 490 against a bank balance of 600, so the
    // adjustment has to carry 110. The "x" and "z" cases repeat an import id with another provider
    // id: that is a second purchase, stored under "x1" or "z1", even when the load no longer
    // contains the first one. In the "y" case the suffixes count within one load: y, y1, y2. A
    // repeat with the same provider id, as in "a", adds no row.
    const std::vector<Case> cases = {
        {"first load",
         {{{purchase("a", 10, 0), purchase("b", 500, 1, "rent"),
            purchase("c", 1000, 2, "salary").income()},
           600,
           "a:10:food;b:500:rent;c:1000:salary;"}}},
        {"the same again imports nothing",
         {{{purchase("a", 10, 0)}, -10, "a:10:food;"},
          {{purchase("a", 10, 0)}, -10, "a:10:food;"}}},
        {"overlapping loads",
         {{{purchase("a", 10, 0), purchase("b", 20, 1)}, -30, "a:10:food;b:20:food;"},
          {{purchase("b", 20, 1), purchase("d", 5, 2)}, -35, "a:10:food;b:20:food;d:5:food;"}}},
        {"an identical purchase the next day",
         {{{purchase("a", 10, 0)}, -10, "a:10:food;"},
          {{purchase("a", 10, 0), purchase("a2", 10, 1)}, -20, "a:10:food;a2:10:food;"}}},
        {"an identical purchase of the same day in a later load",
         {{{purchase("x", 10, 0)}, -10, "x:10:food;"},
          {{purchase("x", 10, 0), Builder("x").sum(10).date(kFirstDay).category("groceries")
                                      .providerIds("prov-bank", "t-second")},
           -20, "x:10:food;x1:10:food;"}}},
        {"a later load with only the second identical purchase of a day",
         {{{purchase("z", 10, 0)}, -10, "z:10:food;"},
          {{Builder("z").sum(10).date(kFirstDay).category("groceries").providerIds("prov-bank",
                                                                                    "t-z-second")},
           -20, "z:10:food;z1:10:food;"}}},
        {"the same id twice in one load",
         {{{purchase("y", 10, 0), purchase("y", 10, 0).providerIds("prov-bank", "t-y2"),
            purchase("y", 10, 0).providerIds("prov-bank", "t-y3")},
           -30, "y:10:food;y1:10:food;y2:10:food;"}}},
        {"uncategorised and unknown categories get a bare line",
         {{{purchase("u", 3, 0, "zzz"), Builder("v").sum(4).date(kFirstDay).category(std::nullopt)},
           -7, "u:3:;v:4:;"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Type 7 is the account's opening balance, which the cases share; the rest, adjustments
        // included, goes.
        exec("DELETE FROM transactions WHERE transactionType <> 7");
        // Must follow the delete above: a split line is recognised as a leftover by its
        // transaction being gone.
        exec("DELETE FROM splitTransaction WHERE transactionsPrimaryKey NOT IN (SELECT primaryKey "
             "FROM transactions)");
        // Cases reuse import ids such as "a", and bank views are stored under them, so a view left
        // here would meet the next case's load.
        exec("DELETE FROM onlineCategories");
        // The deletes went round the ledger, so objects already in memory still describe the
        // removed rows. They are dropped, the ledger is opened again, and `bank` is fetched anew
        // because the old pointer belongs to the previous ledger.
        provider->clearAllObjects();
        reopenLedger();
        bank = balances->sharedAccount("bank");
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("load " + std::to_string(++index));
            ASSERT_TRUE(load(step.load, step.bankBalance).ok());
            EXPECT_EQ(bankRows(), step.rows);
            // The adjustment brings the account to the bank's balance.
            EXPECT_NEAR(recountedSum(bank), step.bankBalance, 1e-9);
            // The recount from the rows, the field in memory and the stored column are compared
            // separately, because a right recount doesn't prove that the account itself was
            // updated and saved.
            EXPECT_NEAR(bank->sum(), step.bankBalance, 1e-9);
            EXPECT_NEAR(firstDouble("SELECT sum FROM balance WHERE primaryKey = 'bank'"),
                        step.bankBalance, 1e-9);
        }
    }
}

// A sync that removes bank transactions: each removal inside the import leaves the account's
// figures to the import's own adjustment at its end, which brings the account to the bank's
// balance once, whatever was removed.
TEST_F(OBImportTest, RemovalsInAPlaidSyncLeaveTheAccountAtTheBanksBalance) {
    auto plaid = boundAccount("plaid", Balance::kCashFlow, 3);
    // The Plaid changes find a stored row by its provider transaction id, so it is set on the
    // transaction itself besides the import id.
    auto bought = [](const std::string& id, double sum, double day) {
        auto loaded = purchase(id, sum, day).importType(5).providerIds("prov-plaid", id).build();
        loaded->transaction()->setObTransactionId(id);
        return loaded;
    };
    // A removal carries no sum or date. Its import id "r-b" matches nothing stored; the provider
    // transaction id "b" and the delete action are what name the row to remove.
    auto removed = [](const std::string& id) {
        auto loaded = Builder("r-" + id).importType(5).build();
        loaded->transaction()->setObTransactionId(id);
        loaded->setTransactionAction(OBTransaction::kActionDelete);
        return loaded;
    };
    auto sync = [&](std::vector<std::shared_ptr<OBTransaction>> loaded, double bankBalance) {
        return OBImportTransactionsLogic(provider).importTransactions(loaded, plaid, bankBalance, 0, "",
                                                                      nullptr);
    };
    // The purchases add up to 10 + 5 + 7 + 3 = 25, exactly the bank's -25, so the adjustment
    // starts at 0 and any later non-zero value shows a miscount.
    ASSERT_TRUE(sync({bought("a", 10, 0), bought("b", 5, 1), bought("c", 7, 2), bought("d", 3, 3)}, -25).ok());
    EXPECT_NEAR(recountedSum(plaid), -25, 1e-9);
    struct Step {
        std::vector<std::string> gone;
        double bankBalance;
    };
    // These run after the block below, which ends back at -25. Without b the rows give -20, and
    // without c and d as well only a is left, -10.
    const std::vector<Step> steps = {{{"b"}, -20}, {{"c", "d"}, -10}};
    // The pending form a posted transaction replaces goes the same way.
    {
        auto pending = bought("p", 4, 4);
        pending->transaction()->setIsPending(true);
        ASSERT_TRUE(sync({pending}, -29).ok());
        // The posted form has its own id "q" and points at "p" through the pending id, which is
        // how the stored pending row is found and replaced.
        auto posted = bought("q", 4, 4);
        posted->setPendingTransactionId(std::string("p"));
        ASSERT_TRUE(sync({posted}, -29).ok());
        // The recount alone would not show a pending form left behind: rows of -33 with an
        // adjustment of +4 also end at -29. The adjustment of 0 checked next rules that out.
        EXPECT_NEAR(recountedSum(plaid), -29, 1e-9);
        EXPECT_NEAR(adjustmentSum("plaid"), 0, 1e-9) << "the pending form's amount counts once";
        ASSERT_TRUE(sync({removed("q")}, -25).ok());
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bankBalance);
        std::vector<std::shared_ptr<OBTransaction>> loaded;
        for (const auto& id : step.gone) loaded.push_back(removed(id));
        ASSERT_TRUE(sync(loaded, step.bankBalance).ok());
        EXPECT_NEAR(recountedSum(plaid), step.bankBalance, 1e-9);
        EXPECT_NEAR(firstDouble("SELECT sum FROM balance WHERE primaryKey = 'plaid'"), step.bankBalance, 1e-9);
        EXPECT_NEAR(adjustmentSum("plaid"), 0, 1e-9) << "the bank's balance is the remaining purchases";
        // At most one rather than exactly one, since an account already at the bank's balance
        // needs no adjustment.
        EXPECT_LE(count("SELECT COUNT(*) FROM transactions WHERE transactionType = 8 AND isDeleted = 0 "
                        "AND cashFlowPrimaryKey = 'plaid'"),
                  1);
    }
}

TEST_F(OBImportTest, AnAccountsAdjustmentIsOneReusedRecordDatedBeforeTheFirstBankTransaction) {
    // The purchase brings the account to -10 and the bank says 90, so the adjustment is 90 - (-10)
    // = 100.
    ASSERT_TRUE(load({purchase("a", 10, 3)}, 90).ok());
    EXPECT_EQ(adjustmentSum(), 100);
    const std::string key = text("SELECT primaryKey FROM transactions WHERE transactionType = 8");
    // One second before the purchase of day 3: 1700006400 + 259200 - 1 = 1700265599. The
    // adjustment so comes ahead of the bank transactions in date order.
    EXPECT_EQ(count("SELECT date FROM transactions WHERE transactionType = 8"),
              int64_t(kFirstDay + 3 * kDay - 1));
    EXPECT_EQ(text("SELECT balanceAdjasmentPK FROM transactions WHERE transactionType = 8"),
              "bank_fakebank_xf");
    // A second load at the bank's balance keeps the one adjustment, under its key.
    ASSERT_TRUE(load({purchase("a", 10, 3), purchase("b", 5, 4)}, 85).ok());
    // 100 - 10 - 5 is already the bank's 85, so the second load has no difference to book and must
    // leave both the record and its sum of 100 alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transactionType = 8 AND isDeleted = 0"), 1);
    EXPECT_EQ(text("SELECT primaryKey FROM transactions WHERE transactionType = 8"), key);
    EXPECT_EQ(adjustmentSum(), 100);
    // Equal within 2^-52: the zeroed adjustment stays.
    exec("UPDATE transactions SET sum = 0 WHERE transactionType = 8");
    reopenLedger();
    bank = balances->sharedAccount("bank");
    // With the adjustment set to 0 the rows give -10 - 5 = -15. An empty load at that balance
    // finds no difference, and must neither remove the zero record nor add a second one.
    ASSERT_TRUE(load({}, -15).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transactionType = 8 AND isDeleted = 0"), 1);
    EXPECT_EQ(adjustmentSum(), 0);
    // A hand entry moves the start date: older bank transactions are not imported and the
    // adjustment dates before the first one after it, else now.
    auto mine = transaction(Transaction::kExpense, 1);
    mine->setCashFlow(bank);
    mine->setDate(fnd::Date(kFirstDay + 10 * kDay));
    mine->addCategories(food)->setSum(1);
    ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
    // Taken before the load as the lower bound for an adjustment dated "now". The comparison
    // rounds it down so that a date kept in whole seconds still passes.
    const double before = fnd::Date::now().timeIntervalSince1970();
    // Day 9 is before the hand entry of day 10, so "old" is left out and no bank transaction
    // remains to date the adjustment by.
    ASSERT_TRUE(load({purchase("old", 7, 9)}, 0).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'old'"), 0);
    EXPECT_GE(firstDouble("SELECT date FROM transactions WHERE transactionType = 8"),
              std::floor(before));
}

TEST_F(OBImportTest, APendingTransactionsCategoryPassesToItsPostedForm) {
    ASSERT_TRUE(load({purchase("p", 12, 0).pending().description("COFFEE")}, -12).ok());
    // The user files the pending one under rent.
    auto pending = transactions->getAllPendingTransactions("bank", 3);
    // An ASSERT, because the next line takes the first element, which an empty list doesn't have.
    ASSERT_EQ(pending.size(), 1u);
    pending.front()->splitArray().front()->setCategory(rent);
    ASSERT_TRUE(transactions->editObject(pending.front()).ok());
    // The posted form differs in import id, day and category; sum and description are what tie it
    // to the pending one. Its category "zzz" is unknown and would by itself give a bare line, so
    // "rent" below can only have come from the user's edit.
    ASSERT_TRUE(load({purchase("q", 12, 1, "zzz").description("COFFEE")}, -12).ok());
    EXPECT_EQ(bankRows(), "q:12:rent;");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE isPending = 1 AND isDeleted = 0"), 0);
}

TEST_F(OBImportTest, HandEnteredCandidatesAndTheUsersDeletions) {
    // Dated 100 seconds after the midnight of the bank's purchase with the same sum: the match has
    // to work by day, not by exact time.
    auto mine = transaction(Transaction::kExpense, 12.5);
    mine->setCashFlow(bank);
    mine->setDate(fnd::Date(kFirstDay + 100));
    mine->addCategories(food)->setSum(12.5);
    ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
    // The hand entry is the newest: bank transactions of its day and later count.
    ASSERT_TRUE(load({purchase("h", 12.5, 0)}, -12.5).ok());
    // No imported row appears because the bank's purchase was joined to the hand entry, which
    // takes an import id instead. Otherwise the 12.5 would count twice.
    EXPECT_EQ(bankRows(), "");
    EXPECT_NE(text("SELECT importId FROM transactions WHERE primaryKey = '" + mine->primaryKey() + "'"),
              "");

    // The user deletes an imported one: it comes back, unless its bank view is marked deleted.
    ASSERT_TRUE(load({purchase("k", 3, 1)}, -15.5).ok());
    exec("UPDATE transactions SET isDeleted = 1 WHERE importId = 'k'");
    reopenLedger();
    bank = balances->sharedAccount("bank");
    ASSERT_TRUE(load({purchase("k", 3, 1)}, -15.5).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'k' AND isDeleted = 0"), 1);
    exec("UPDATE transactions SET isDeleted = 1 WHERE importId = 'k'");
    // A bank view's primary key is the import id of its transaction. The row was also deleted in
    // the first round and came back, so this mark is the one difference that keeps "k" away now.
    exec("UPDATE onlineCategories SET isDeleted = 1 WHERE primaryKey = 'k'");
    reopenLedger();
    bank = balances->sharedAccount("bank");
    ASSERT_TRUE(load({purchase("k", 3, 1)}, -15.5).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'k' AND isDeleted = 0"), 0);
}

TEST_F(OBImportTest, ACardsFirstLoadSetsTheLoadedSumOnce) {
    auto card = boundAccount("card", Balance::kCreditCard, 1);
    ASSERT_TRUE(load({purchase("c1", 250, 0)}, -250, nullptr, card).ok());
    // No limit of its own: none from a bank limit of 0 either.
    EXPECT_EQ(card->limit(), 0);
    card->setLimit(1000);
    ASSERT_TRUE(balances->editObject(card).ok());
    // Without a load date the next load counts as the account's first, which lets the first-load
    // fields be set again now that the card has a limit.
    onlineOf(card).setLoadDate(std::nullopt);
    ASSERT_TRUE(load({purchase("c1", 250, 0)}, -250, nullptr, card).ok());
    // 1000 of limit and 250 owed make 1250. The later load at -350 would give 1350 if the figure
    // were worked out again, so the unchanged 1250 shows it is set on the first load and then
    // kept.
    EXPECT_EQ(onlineOf(card).loadedSum(), 1250);
    EXPECT_TRUE(onlineOf(card).showRunningBalance());
    EXPECT_EQ(onlineOf(card).limit(), 1000);
    ASSERT_TRUE(load({purchase("c2", 100, 1)}, -350, nullptr, card).ok());
    EXPECT_EQ(onlineOf(card).loadedSum(), 1250);
    // Kept through the account's row.
    reopenLedger();
    EXPECT_EQ(onlineOf(balances->sharedAccount("card")).loadedSum(), 1250);
}

TEST_F(OBImportTest, ACreditCardWithoutALimitTakesTheBanksOnly) {
    auto card = boundAccount("card", Balance::kCreditCard, 1);
    // Called directly, outside an import. The first call fills an empty limit with 800, the second
    // may not replace it with 900, and the third leaves an account that isn't a credit card at 0.
    ASSERT_TRUE(OBImportTransactionsLogic(provider).updateBalanceCreditLimitAfterLoad(card, 800).ok());
    EXPECT_EQ(card->limit(), 800);
    ASSERT_TRUE(OBImportTransactionsLogic(provider).updateBalanceCreditLimitAfterLoad(card, 900).ok());
    EXPECT_EQ(card->limit(), 800);
    ASSERT_TRUE(OBImportTransactionsLogic(provider).updateBalanceCreditLimitAfterLoad(bank, 900).ok());
    EXPECT_EQ(bank->limit(), 0);
}

TEST_F(OBImportTest, PlaidChangesReachTheStoredTransaction) {
    auto plaid = boundAccount("plaid", Balance::kCashFlow, 3);
    // Stores a row as an earlier Plaid import would have left it. `lines` holds pairs of amount
    // and index; the index fixes the order in which split lines take up a change of the sum.
    auto stored = [&](const std::string& providerId, double sum,
                      std::vector<std::pair<double, int>> lines) {
        auto t = transaction(Transaction::kExpense, sum);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setImportType(5);
        t->setImportId("plaid-" + providerId);
        t->setObTransactionId(providerId);
        t->setCashFlow(plaid);
        t->setDate(fnd::Date(kFirstDay));
        for (const auto& [amount, index] : lines) {
            auto line = t->addCategories(food);
            line->setSum(amount);
            line->setIndex(index);
        }
        // EXPECT and not ASSERT: an ASSERT returns without a value, which doesn't compile in a
        // function that returns the transaction.
        EXPECT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
        return t;
    };
    auto update = [&](const std::string& providerId, double sum) {
        auto loaded = Builder("u-" + providerId).sum(sum).importType(5).build();
        loaded->transaction()->setObTransactionId(providerId);
        loaded->setTransactionAction(OBTransaction::kActionUpdate);
        return OBImportTransactionsLogic(provider).updatePlaidTransaction(*loaded, plaid);
    };
    // Gives the split amounts in index order as "amount;", read from the table so that the stored
    // lines are checked and not the objects in memory. `index` is quoted because it is an SQL
    // keyword.
    auto lines = [&](const std::string& providerId) {
        std::string all;
        StatementPtr statement = provider->prepareStatement(
            "SELECT s.sum FROM splitTransaction s JOIN transactions t ON t.primaryKey = "
            "s.transactionsPrimaryKey WHERE t.obTransactionId = ? ORDER BY s.`index`");
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(providerId)});
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            all += fnd::Value(statementColumnDouble(keep, 0)).description() + ";";
        }
        provider->sqlite_finalize(keep);
        return all;
    };
    struct Case {
        std::string id;
        double before;
        std::vector<std::pair<double, int>> split;
        double after;
        std::string lines;
    };
    // The change is taken up from the last line backwards, and no line goes below 0. Raising 50 to
    // 60 adds 10 to the last line: 20 becomes 30. Lowering to 25 takes 20 from the last line and
    // the other 5 from the first, leaving 25 and 0. Lowering to 10 empties 5 and 15, then takes 20
    // from 30. An amount of -40 counts as 40, so the last line gives up 10.
    const std::vector<Case> cases = {
        {"raise", 50, {{30, 0}, {20, 1}}, 60, "30;30;"},
        {"lower", 50, {{30, 0}, {20, 1}}, 25, "25;0;"},
        {"lower past two lines", 50, {{30, 0}, {15, 1}, {5, 2}}, 10, "10;0;0;"},
        {"negative amount counts by size", 50, {{30, 0}, {20, 1}}, -40, "30;10;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        stored(c.id, c.before, c.split);
        ASSERT_TRUE(update(c.id, c.after).ok());
        EXPECT_EQ(lines(c.id), c.lines);
        // The stored sum carries no sign: -40 from the bank is kept as 40, and the transaction
        // type tells expense from income.
        EXPECT_EQ(firstDouble("SELECT sum FROM transactions WHERE obTransactionId = '" + c.id + "'"),
                  std::fabs(c.after));
    }
    // Not stored: logged, nothing written.
    ASSERT_TRUE(update("absent", 5).ok());

    // A posted transaction replaces its pending form and keeps what the user set on it.
    auto pendingForm = stored("pend-1", 20, {{20, 0}});
    pendingForm->setIsPending(true);
    pendingForm->splitArray().front()->setCategory(rent);
    ASSERT_TRUE(transactions->editObject(pendingForm).ok());
    auto posted = Builder("posted-1").sum(21).importType(5).build();
    posted->setPendingTransactionId(std::string("pend-1"));
    ASSERT_TRUE(OBImportTransactionsLogic(provider).updatePendingPlaidTransaction(*posted, plaid).ok());
    // The posted form came with 21 but takes the 20 of the stored pending form, together with the
    // category the user chose. Both are read from the loaded object, which the call changes in
    // place.
    EXPECT_EQ(posted->transaction()->sum(), 20);
    EXPECT_EQ(posted->transaction()->firstCategoryInSplit()->primaryKey(), "rent");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE obTransactionId = 'pend-1' AND "
                    "isDeleted = 0"),
              0);
    // Removal.
    auto gone = Builder("g").importType(5).build();
    // Uses the row the "raise" case stored. Only the row's removal is checked, since a direct call
    // leaves the adjustment alone.
    gone->transaction()->setObTransactionId("raise");
    ASSERT_TRUE(OBImportTransactionsLogic(provider).deleteTransaction(*gone, plaid).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE obTransactionId = 'raise' AND "
                    "isDeleted = 0"),
              0);
}

TEST_F(OBImportTest, ACancelledOrFailedImportLeavesTheProfileAsItWas) {
    ASSERT_TRUE(load({purchase("a", 10, 0)}, -10).ok());
    // The dump covers what is stored. The account's sum and load date are kept beside it because a
    // rollback restores rows and not fields of an object in memory; the import has to put those
    // back itself.
    const std::string before = profileDump();
    const double sumBefore = bank->sum();
    const auto loadDate = onlineOf(bank).loadDate();
    // Together with the stored 10 these make 10 + 5 + 6 + 7 = 28, the -28 used as the bank's
    // balance below.
    const std::vector<Builder> next = {purchase("b", 5, 1), purchase("c", 6, 2), purchase("d", 7, 3)};
    struct Case {
        std::string label;
        // Called at each point reached; answers false to fail the step.
        std::function<bool(const std::string&, fnd::Operation&, int)> atPoint;
        bool cancelFirst;
    };
    // The cancelling handlers still answer true, so the step itself succeeds and the import has to
    // notice the cancellation by itself. The failing ones answer false without cancelling, which
    // covers the other way out.
    const std::vector<Case> cases = {
        {"cancelled before the start", nullptr, true},
        {"cancelled after the first transaction",
         [](const std::string& point, fnd::Operation& operation, int reached) {
             if (point == banking_fault_points::kAfterTransaction && reached == 1) {
                 operation.cancel();
             }
             return true;
         },
         false},
        {"cancelled after the last transaction",
         [](const std::string& point, fnd::Operation& operation, int reached) {
             // After the third and last transaction no further row is due, so the cancellation
             // must be noticed after the rows as well, before the commit.
             if (point == banking_fault_points::kAfterTransaction && reached == 3) {
                 operation.cancel();
             }
             return true;
         },
         false},
        {"a step failing after the second transaction",
         [](const std::string& point, fnd::Operation&, int reached) {
             return !(point == banking_fault_points::kAfterTransaction && reached == 2);
         },
         false},
        {"failing before the commit",
         [](const std::string& point, fnd::Operation&, int) {
             // The latest point of failure: the rows, the adjustment and the account are already
             // written and have to be rolled back together.
             return point != banking_fault_points::kBeforeCommit;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new operation for each case, since a cancelled one would carry over and stop the next
        // case before its own point is reached.
        fnd::Operation operation;
        if (c.cancelFirst) {
            operation.cancel();
        }
        int reached = 0;
        // The count goes up before the case is asked, so `reached` is 1 at the first transaction.
        // Other points pass through without being counted.
        BankingFaultPoints::setHandler([&](const std::string& point) {
            if (point == banking_fault_points::kAfterTransaction) {
                ++reached;
            }
            return c.atPoint ? c.atPoint(point, operation, reached) : true;
        });
        // Journal sends follow the commit, so an import that fails may not add to what the cloud
        // has received.
        const size_t sent = cloud->sent.size();
        EXPECT_FALSE(load(next, -28, &operation).ok());
        BankingFaultPoints::setHandler(nullptr);
        EXPECT_EQ(profileDump(), before);
        EXPECT_EQ(bank->sum(), sumBefore);
        EXPECT_EQ(onlineOf(bank).loadDate(), loadDate);
        EXPECT_EQ(cloud->sent.size(), sent);
    }
    // A failing statement of the transactions table halfway.
    failWritesTo("onlineCategories", "INSERT");
    // Here a real insert of a bank view is refused, so the error comes up through the normal write
    // path and not from a fault point.
    EXPECT_FALSE(load(next, -28).ok());
    allowWritesTo("onlineCategories", "INSERT");
    EXPECT_EQ(profileDump(), before);
    // And the load goes through afterwards.
    ASSERT_TRUE(load(next, -28).ok());
    // After six failed tries the ids are still plain b, c and d and each row is there once:
    // nothing of the earlier tries took an id or left a row.
    EXPECT_EQ(bankRows(), "a:10:food;b:5:food;c:6:food;d:7:food;");
}

TEST_F(OBImportTest, TheLoadBookkeepingFollowsOnlyACommittedImport) {
    OBTransactionDataManager store;
    // Reads the store anew on each call, so the same check serves before and after the commit.
    auto cursor = [&] { return store.nextIdForBank("fakebank_xf", 1, "prov-bank", "profile-1"); };
    BankingFaultPoints::setHandler(
        [](const std::string& point) { return point != banking_fault_points::kBeforeCommit; });
    std::vector<std::shared_ptr<OBTransaction>> loaded = {purchase("a", 10, 0).build()};
    EXPECT_FALSE(OBImportTransactionsLogic(provider)
                     .importAndRecordLoad(loaded, bank, -10, 0, nullptr, "profile-1",
                                          std::string("next-2"), std::nullopt)
                     .ok());
    EXPECT_EQ(cursor(), std::nullopt);
    EXPECT_EQ(store.lastLoadDateForBank("fakebank_xf", 1, "prov-bank", "profile-1"), std::nullopt);
    BankingFaultPoints::setHandler(nullptr);
    // Built again because an import works on the loaded objects themselves, for instance when it
    // suffixes their ids; the second try should not start from objects the first one handled.
    loaded = {purchase("a", 10, 0).build()};
    ASSERT_TRUE(OBImportTransactionsLogic(provider)
                    .importAndRecordLoad(loaded, bank, -10, 0, nullptr, "profile-1",
                                         std::string("next-2"), std::nullopt)
                    .ok());
    EXPECT_EQ(cursor(), "next-2");
    EXPECT_NE(store.lastLoadDateForBank("fakebank_xf", 1, "prov-bank", "profile-1"), std::nullopt);
}

TEST_F(OBImportTest, ASyncCursorIsStoredOnlyWithTheImportItCameWith) {
    // The bank balance is always -10, whatever is loaded; the adjustment takes the difference, and
    // the tests here look at the cursor and the imported rows.
    const auto importWith = [&](const std::vector<Builder>& builders, const std::optional<std::string>& cursor,
                                const fnd::Operation* operation = nullptr) {
        std::vector<std::shared_ptr<OBTransaction>> loaded;
        for (const auto& builder : builders) loaded.push_back(builder.build());
        return OBImportTransactionsLogic(provider).importTransactions(loaded, bank, -10, 0, "", operation, cursor);
    };
    ASSERT_TRUE(importWith({purchase("a", 10, 0)}, std::string("cursor-1")).ok());
    EXPECT_EQ(bank->cursor(), "cursor-1");
    EXPECT_EQ(storedCursor(bank), "cursor-1");

    struct Case {
        const char* label;
        std::function<bool(const std::string&, fnd::Operation&)> atPoint;
    };
    const std::vector<Case> cases = {
        {"failing before the commit",
         [](const std::string& point, fnd::Operation&) { return point != banking_fault_points::kBeforeCommit; }},
        {"cancelled after the first transaction",
         [](const std::string& point, fnd::Operation& operation) {
             // Each load in these cases has one transaction, so this cancels with its row written
             // and the cursor not yet committed.
             if (point == banking_fault_points::kAfterTransaction) operation.cancel();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fnd::Operation operation;
        BankingFaultPoints::setHandler([&](const std::string& point) { return c.atPoint(point, operation); });
        EXPECT_FALSE(importWith({purchase("b", 5, 1)}, std::string("cursor-2"), &operation).ok());
        BankingFaultPoints::setHandler(nullptr);
        // Memory and ledger are checked apart. If the account kept "cursor-2" while the rows were
        // rolled back, the next sync would start after "b" and never fetch it again.
        EXPECT_EQ(bank->cursor(), "cursor-1");
        EXPECT_EQ(storedCursor(bank), "cursor-1");
    }
    failWritesTo("onlineCategories", "INSERT");
    EXPECT_FALSE(importWith({purchase("b", 5, 1)}, std::string("cursor-2")).ok());
    allowWritesTo("onlineCategories", "INSERT");
    EXPECT_EQ(bank->cursor(), "cursor-1");
    EXPECT_EQ(storedCursor(bank), "cursor-1");

    // An import without a cursor keeps the stored one; the next with one stores it.
    ASSERT_TRUE(importWith({purchase("b", 5, 1)}, std::nullopt).ok());
    EXPECT_EQ(storedCursor(bank), "cursor-1");
    ASSERT_TRUE(importWith({purchase("c", 6, 2)}, std::string("cursor-3")).ok());
    EXPECT_EQ(bank->cursor(), "cursor-3");
    EXPECT_EQ(storedCursor(bank), "cursor-3");
    EXPECT_EQ(bankRows(), "a:10:food;b:5:food;c:6:food;");
}

TEST_F(OBImportTest, AUsersChangeOnTheAccountIsAbsorbedByTheAdjustment) {
    ASSERT_TRUE(load({purchase("a", 10, 0)}, 90).ok());
    // The ledger reaches the banking code through this hook, so the test calls it the same way and
    // not the import logic directly.
    const auto hook = TransactionLogic::writeHooks().updateBalanceAdjustment;
    ASSERT_TRUE(hook);
    auto mine = transaction(Transaction::kExpense, 30);
    mine->setCashFlow(bank);
    mine->setDate(fnd::Date(kFirstDay + 5 * kDay));
    mine->addCategories(food)->setSum(30);
    ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
    // The load left an adjustment of 100, and the user's 30 brings the account down to 60. The
    // hook must raise that same adjustment to 130 to reach 90, not add a second record.
    hook(bank, 90);
    EXPECT_NEAR(recountedSum(bank), 90, 1e-9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transactionType = 8 AND isDeleted = 0"), 1);
}

TEST_F(OBImportTest, ICloudHearsOfTheImportAndTheOpeningBalanceMovesBeforeOlderBankTransactions) {
    struct Sent {
        int64_t count;
        std::string lastItem;
    };
    std::vector<Sent> sent;
    // The hooks are shared by the whole process and the new one refers to the local `sent`, so the
    // previous set is kept to be put back at the end.
    const OfxImportHooks saved = OfxImportHooks::shared();
    OfxImportHooks hooks;
    hooks.sendImportDate = [&](fnd::Date, int64_t count, const std::string& last) {
        sent.push_back({count, last});
    };
    OfxImportHooks::setShared(hooks);
    // Two bank transactions, the earlier one older than the account's opening balance.
    ASSERT_TRUE(load({Builder("late").sum(3).date(kFirstDay), Builder("early").sum(2).date(500)},
                     -5)
                    .ok());
    ASSERT_EQ(sent.size(), 1u);
    // One message for the whole import, with its count of 2, and not one for each transaction. The
    // item it names is the older row, although "late" has the later date.
    EXPECT_EQ(sent.front().count, 2);
    EXPECT_EQ(sent.front().lastItem,
              text("SELECT primaryKey FROM transactions WHERE importId = 'early'"));
    // The opening balance now stands two seconds before the oldest bank transaction: 500 - 2 =
    // 498. Left where it was, it would come after "early".
    EXPECT_EQ(count("SELECT CAST(date AS INTEGER) FROM transactions WHERE transactionType = 7 AND "
                    "cashFlowPrimaryKey = 'bank'"),
              498);
    EXPECT_NE(journalOf("transactions").find(
                  text("SELECT primaryKey FROM transactions WHERE transactionType = 7 AND "
                       "cashFlowPrimaryKey = 'bank'") + ":2;"),
              std::string::npos);
    // Bank transactions all older than a hand entry: nothing imported, nothing sent, the
    // account still brought to the bank's balance.
    auto mine = transaction(Transaction::kExpense, 1);
    mine->setCashFlow(bank);
    mine->setDate(fnd::Date(kFirstDay + 30 * kDay));
    mine->addCategories(food)->setSum(1);
    ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
    // The rows give -3 - 2 - 1 = -6, so the adjustment has to be -14 to reach -20 although the
    // load brought nothing in.
    ASSERT_TRUE(load({purchase("older", 7, 3)}, -20).ok());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'older'"), 0);
    EXPECT_NEAR(recountedSum(bank), -20, 1e-9);
    OfxImportHooks::setShared(saved);
}


// A serial queue of one thread, as the cloud engine keeps its store on.
class SerialQueue {
public:
    SerialQueue() : worker_([this] { run(); }) {}
    // An empty function is the stop mark. It goes in behind the work already posted, so that work
    // is finished before the join returns.
    ~SerialQueue() {
        post(nullptr);
        worker_.join();
    }
    void post(std::function<void()> work) {
        std::lock_guard<std::mutex> guard(mutex_);
        works_.push_back(std::move(work));
        ready_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The condition covers both a wake-up without work and work posted before the
                // thread began to wait.
                ready_.wait(lock, [this] { return !works_.empty(); });
                work = std::move(works_.front());
                works_.pop_front();
            }
            if (!work) {
                return;
            }
            // Runs with the mutex released, so other threads can post while a piece of work waits,
            // as the test below needs.
            work();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> works_;
    // Must stay the last member: members are set up in the order of declaration, and the thread
    // uses the mutex, the condition and the list as soon as it starts.
    std::thread worker_;
};

// Who the shared profile's user is comes from the cloud engine's store, read on its queue, and a
// received change holds that queue while it waits for the profile. Here a change reaches the
// queue just as the import asks: asked while the import's savepoint holds the profile, the
// answer could never come (the question gives up after a minute so that the test ends).
TEST_F(OBImportTest, TheSharedProfilesUserIsAskedBeforeTheImportHoldsTheProfile) {
    // Puts the hooks back in its destructor, so they are also restored when an ASSERT leaves the
    // test early.
    struct RestoredHooks {
        AccountLifecycleHooks saved = AccountLifecycleHooks::shared();
        ~RestoredHooks() { AccountLifecycleHooks::setShared(saved); }
    } restored;
    const AccountLifecycleHooks& saved = restored.saved;
    int asked = 0;
    int askedHoldingTheProfile = 0;
    int unanswered = 0;
    int changesWritten = 0;
    auto plaid = boundAccount("plaid", Balance::kCashFlow, 3);
    {
        // The inner block ends the queue before the counts are read: its destructor finishes the
        // posted changes and joins the thread, so `changesWritten` is final and no longer written
        // from another thread.
        SerialQueue store;
        AccountLifecycleHooks hooks = saved;
        hooks.currentProfileUserKey = [&]() -> std::optional<std::string> {
            ++asked;
            askedHoldingTheProfile += provider->inTransactionOnThisThread() ? 1 : 0;
            // The change goes in ahead of the answer on a serial queue, so the answer can't come
            // until the change has had the profile's connection. If the asking thread held it in a
            // savepoint, each side would wait for the other.
            store.post([&] {
                if (provider->beginTransaction()) {
                    // Setting the name to itself is a real write that needs the connection but
                    // leaves the data as it was, so the sums checked below are not touched.
                    changesWritten +=
                        provider->executeSQL("UPDATE balance SET name = name WHERE primaryKey = 'bank'") ==
                                SQLITE_DONE
                            ? 1
                            : 0;
                    provider->commitTransaction();
                }
            });
            // Shared because std::function needs a callable that can be copied and a promise can't
            // be. It also keeps the promise alive for the queue if the wait below gives up first.
            auto answer = std::make_shared<std::promise<std::string>>();
            std::future<std::string> user = answer->get_future();
            store.post([answer] { answer->set_value("USER-1"); });
            if (user.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ++unanswered;
                return std::nullopt;
            }
            return user.get();
        };
        AccountLifecycleHooks::setShared(hooks);
        // A Salt Edge load whose balance needs an adjustment, then a Plaid sync replacing a
        // pending form, then the adjustment the ledger asks after a person's change.
        ASSERT_TRUE(load({purchase("a", 10, 0), purchase("b", 5, 1)}, 85).ok());
        auto pending = purchase("p", 4, 2).importType(5).providerIds("prov-plaid", "pend-1").pending().build();
        pending->transaction()->setObTransactionId("pend-1");
        // The pending 4 alone explains the balance of -4. The next sync replaces it with the
        // posted 4 at a bank balance of 20, which needs an adjustment of 24.
        ASSERT_TRUE(OBImportTransactionsLogic(provider).importTransactions({pending}, plaid, -4, 0, "", nullptr).ok());
        auto posted = purchase("q", 4, 3).importType(5).providerIds("prov-plaid", "post-1").build();
        posted->transaction()->setObTransactionId("post-1");
        posted->setPendingTransactionId(std::string("pend-1"));
        ASSERT_TRUE(OBImportTransactionsLogic(provider).importTransactions({posted}, plaid, 20, 0, "", nullptr).ok());
        // The bank's rows stand at -15, so its adjustment goes from 100 to 85.
        ASSERT_TRUE(OBImportTransactionsLogic(provider).updateBalanceAdjastmentForBalance(bank, 70).ok());
    }
    // Three imports and one direct adjustment make four calls, and each has to ask at least once.
    // A lower bound is enough, as asking more often does no harm outside a savepoint.
    EXPECT_GE(asked, 4);
    EXPECT_EQ(askedHoldingTheProfile, 0);
    EXPECT_EQ(unanswered, 0);
    // Each question posted one change, so equal counts show that no change was refused the
    // connection or lost.
    EXPECT_EQ(changesWritten, asked);
    // Every imported transaction and both adjustments name the user.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId IN ('a', 'b', 'q') AND userId = "
                    "'USER-1' AND isDeleted = 0"),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE transactionType = 8 AND isDeleted = 0 AND "
                    "cashFlowPrimaryKey IN ('bank', 'plaid') AND userId = 'USER-1'"),
              2);
    EXPECT_NEAR(recountedSum(bank), 70, 1e-9);
    EXPECT_NEAR(recountedSum(plaid), 20, 1e-9);
}

}  // namespace
}  // namespace orv
