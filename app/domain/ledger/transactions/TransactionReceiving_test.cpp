/*
 * Runs received transactions through TransactionLogic and checks the stored rows, the journal and
 * the accounts' sums afterwards. Some tests call writeSyncObject directly through apply(),
 * choosing by hand which local record the received one stands for. Others archive and decode an
 * entry first and give it to the journal's syncObject, in the same profile or in a second one that
 * plays the receiving device. Entries take their time from one rising clock, so a later one is
 * also newer. Work on the second profile has to run inside onSecond, which swaps the environment's
 * provider and puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Calculator.h"
#include "app/core/model/Categories.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"

namespace orv {
namespace {

// A received entry as a channel delivers it: archived and decoded again.
SyncPtr receivedEntry(const std::string& table, uint64_t action, const std::string& itemId,
                      const std::shared_ptr<BaseObject>& object, double seconds) {
    // The round trip through the archive makes the result a record of its own. Whatever the
    // receiving side does to it cannot reach the object the test still holds and compares with. If
    // the decoded root is not a Sync the cast gives null, so callers assert on the entry before
    // using it.
    auto entry = Sync::create();
    entry->setItemId(itemId);
    entry->setTableName(table);
    entry->setAction(action);
    entry->setSystemDate(fnd::Date(seconds));
    entry->setSourceID("OTHER");
    entry->setObject(object);
    auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(entry));
    EXPECT_TRUE(data.ok());
    auto decoded = AnyCoder::unarchiveObjectWithData(*data);
    EXPECT_TRUE(decoded.ok());
    return std::dynamic_pointer_cast<Sync>(decoded->object());
}

SyncPtr receivedTransactionEntry(uint64_t action, const std::string& itemId,
                                 const std::shared_ptr<Transaction>& object, double seconds) {
    return receivedEntry("transactions", action, itemId, object, seconds);
}

// Rows of two profiles, or of one profile before and after a change, are compared as lists, so the
// order by key matters. The date is cut to whole seconds, so a lost fraction makes no difference.
// Opening balances, which the tests below read as type 7, stay out of the comparison.
constexpr const char* kReceivingRows =
    "SELECT `primaryKey`, `sum`, `secondSum`, CAST(`date` AS INTEGER), `transactionType`, "
    "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `isDeleted`, `transactionClassType` FROM "
    "`transactions` WHERE `transactionType` < 7 ORDER BY `primaryKey`";

// Cuts the logic from its profile the n-th time a transaction leaves the cached lists, as a
// profile closing in the middle of an apply does.
class ClosingTransactionLogic : public TransactionLogic {
public:
    using TransactionLogic::TransactionLogic;
    // The counter goes down before it is tested: set to 1, the first removal brings it to 0, cuts
    // the provider and leaves the lists as they were. Later calls go below zero and behave like
    // the base class. The caller finds out only by asking provider() again, which writeSyncObject
    // does after each such step.
    void checkRemoveObject(const fnd::ObjectPtr& object) override {
        if (--removalsBeforeClosing == 0) {
            setProvider(std::weak_ptr<BaseProvider>());
            return;
        }
        TransactionLogic::checkRemoveObject(object);
    }
    // Starting at -1 the count only moves away from zero, so the logic never closes unless a test
    // sets a positive number.
    int removalsBeforeClosing = -1;
};

// Holds the receiving profile with two accounts, the helpers that build and apply received
// records, and an optional second profile. A test that needs two devices calls openSecond first.
class TransactionReceivingTest : public testing::RegistrationTest {
protected:
    // The base class opens the profile and its logics, so it has to run before the journal is
    // fetched and the accounts are added. The 100 on the cash account is an opening balance
    // transaction, which some tests later send as a record of its own.
    void SetUp() override {
        RegistrationTest::SetUp();
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);
        cash = addAccount("cash", Balance::kCashFlow, 100);
        card = addAccount("card", Balance::kCreditCard, 0);
    }

    // Only builds the record: nothing is stored and the cash account does not move until the
    // record is added with registration or applied as a received one.
    std::shared_ptr<Transaction> expense(const std::string& key, double sum) {
        auto t = transaction(Transaction::kExpense, sum);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        return t;
    }
    // An edit needs two records under one key, the local one with the old amount and the received
    // one with the new. Changing a shared object would leave nothing to tell the two apart.
    std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& t) {
        return std::dynamic_pointer_cast<Transaction>(t->copyObject());
    }
    // Goes past the merge and its look-ups, so the test itself says which local record is
    // replaced. At least one of the two records must be given, as the key of the entry is taken
    // from the local one when nothing was received. A null logic means the fixture's own.
    fnd::Status apply(const std::shared_ptr<Transaction>& received,
                      const std::shared_ptr<Transaction>& exist, uint64_t action, bool send,
                      TransactionLogic* logic = nullptr) {
        // A channel's entry names the record it carries (under a new key when it replaces
        // the local one).
        const std::string key = received ? received->primaryKey() : exist->primaryKey();
        SyncPtr entry = Sync::create();
        entry->setItemId(key);
        entry->setTableName("transactions");
        entry->setAction(action);
        entry->setSystemDate(fnd::Date(++clock));
        entry->setSourceID("OTHER");
        entry->setObject(received);
        return (logic ? *logic : *transactions)
            .writeSyncObject(received, exist, entry, *journal, send);
    }
    // Compares the figure kept in memory with the one computed from the rows. A row written
    // without moving the account, or an amount moved twice, shows up here even when the row itself
    // is right.
    void expectRecounted(const std::shared_ptr<Balance>& account) {
        EXPECT_NEAR(account->sum(), balances->getSumForObject(account, false), 1e-9)
            << account->primaryKey();
    }

    // A second profile (another device's copy) holding copies of `accounts` without their
    // opening balances, its logics in the members below.
    void openSecond(const std::vector<std::shared_ptr<Balance>>& accounts) {
        // A fresh UUID as the name gives each call a profile of its own. The currency row goes in
        // before the accounts, which refer to EUR by its key.
        second = openLedgerProfile(fnd::makeUUIDString());
        ASSERT_TRUE(second);
        ASSERT_EQ(
            second->executeSQL("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                               "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
            SQLITE_DONE);
        secondBalances = second->getLogic<BalanceLogic>();
        secondTransactions = second->getLogic<TransactionLogic>();
        secondJournal = second->getLogic<SyncLogic>();
        ASSERT_TRUE(secondBalances && secondTransactions && secondJournal);
        onSecond([&] {
            second->setDefaultCurrency(second->getLogic<CurrencyLogic>()->getDefaultCurrency());
            for (const auto& account : accounts) {
                auto copy = Balance::create();
                // The copy keeps the sender's key because a received transaction names its
                // accounts by key. Under any other key the account would count as an unresolved
                // dependency.
                copy->setPrimaryKey(account->primaryKey());
                copy->setName(account->name());
                copy->setBalanceType(account->balanceType());
                copy->setCurrencyKey("EUR");
                ASSERT_TRUE(secondBalances->addObject(copy).ok());
                auto shared = secondBalances->sharedAccount(copy->primaryKey());
                // The figures are set from the rows once, so that later received changes move a
                // known starting sum. With no opening balance copied, that start holds none of the
                // sender's money.
                shared->setSum(secondBalances->getSumForObject(shared, false));
                shared->setClearedSum(secondBalances->getSumForObject(shared, true));
                shared->setCalculateSum(true);
            }
        });
    }
    // The environment names one current provider, so the two profiles take turns. An ASSERT that
    // fails inside the work returns from that lambda only, and the first profile is still put back
    // afterwards. Calls must not be nested, because the inner one would restore the first profile
    // while the outer work is still running.
    void onSecond(const std::function<void()>& work) {
        model->environment->provider = second;
        work();
        model->environment->provider = provider;
    }
    // Hands an entry of this profile's transaction to the second one's journal merge.
    void sendToSecond(uint64_t action, const std::string& itemId,
                      const std::shared_ptr<Transaction>& object) {
        // Unlike apply(), this goes through the whole merge, which has to find the local
        // counterpart by itself. A true answer is expected, so this helper suits entries that
        // should be applied, not ones that should be refused.
        SyncPtr entry = receivedTransactionEntry(action, itemId, object, ++clock);
        ASSERT_TRUE(entry);
        onSecond(
            [&] { EXPECT_TRUE(secondJournal->syncObject(entry, nullptr, false, true)) << itemId; });
    }
    // Journal entries other than deletions of transactions the profile does not hold, as
    // "key action".
    static std::vector<std::string> entriesWithoutRecord(DatabaseProvider& profile) {
        // Deletions are left out because their transaction is rightly gone. Anything else listed
        // here stands for a record the profile lost track of, such as an entry left under an old
        // key after its row moved to a new one.
        return testing::rowsOf(
            profile,
            "SELECT `itemId` || ' ' || `action` FROM `sync` WHERE `tableName` = 'transactions' "
            "AND `action` != 3 AND `itemId` NOT IN (SELECT `primaryKey` FROM `transactions`) "
            "ORDER BY `itemId`");
    }

    std::shared_ptr<SyncLogic> journal;
    std::shared_ptr<Balance> cash, card;
    // Received entries are later than any made here.
    double clock = 4e9;
    // These four stay null until openSecond has run. The tests that open the second profile close
    // it again as their last step.
    std::shared_ptr<DatabaseProvider> second;
    std::shared_ptr<BalanceLogic> secondBalances;
    std::shared_ptr<TransactionLogic> secondTransactions;
    std::shared_ptr<SyncLogic> secondJournal;
};

TEST_F(TransactionReceivingTest, ReceivedChangesMoveRowsAndBalancesOnce) {
    struct Case {
        const char* name;
        // The local transaction before the change (none for a received add).
        std::function<std::shared_ptr<Transaction>()> local;
        // The received transaction, made from a copy of the local one.
        std::function<std::shared_ptr<Transaction>(const std::shared_ptr<Transaction>&)> received;
        uint64_t action;
        // Measured from the sum after the local transaction was added, so it is the effect of the
        // received change alone. Deleting an expense of 40 gives +40, not 0.
        double cashChange;
        // The stored row afterwards: "sum|isDeleted", or "" when there is none.
        std::string row;
        // A deleted system transaction still counts in the figures but not in a recount.
        bool recountable = true;
    };
    auto key = [](const char* text) { return std::string(text); };
    const std::vector<Case> cases = {
        {"a received add registers once", [] { return nullptr; },
         [&](const std::shared_ptr<Transaction>&) { return expense("added", 25); },
         Sync::kActionAdd, -25, "25|0"},
        {"an edit from 50 to 80 moves the account by the difference",
         [&] { return expense(key("edited"), 50); },
         [&](const std::shared_ptr<Transaction>& local) {
             // The received copy says 80 while the local record still says 50. The 50 comes off
             // and the 80 goes on, which gives the expected change of -30.
             auto r = copyOf(local);
             r->setSum(80);
             return r;
         },
         Sync::kActionEdit, -30, "80|0"},
        {"a deletion unregisters and removes the row", [&] { return expense(key("deleted"), 40); },
         [&](const std::shared_ptr<Transaction>& local) { return copyOf(local); },
         Sync::kActionDelete, 40, ""},
        {"an edit that marks an expense deleted takes it off for good",
         [&] { return expense(key("marked"), 40); },
         [&](const std::shared_ptr<Transaction>& local) {
             // A deleted expense no longer counts on the balances, so the old 40 comes off and
             // nothing replaces it. The row itself stays, with its amount and the deleted mark,
             // because the action is an edit.
             auto r = copyOf(local);
             r->setIsDeleted(true);
             return r;
         },
         Sync::kActionEdit, 40, "40|1"},
        {"a deleted opening balance still counts",
         [&] {
             // Opening balances count even when marked deleted. The local 30 comes off and the
             // received 35 goes on, a change of +5, where an expense treated the same way would
             // only come off.
             auto t = transaction(Transaction::kOpeningBalance, 30);
             t->setPrimaryKey("opening2");
             t->setCashFlow(cash);
             return t;
         },
         [&](const std::shared_ptr<Transaction>& local) {
             auto r = copyOf(local);
             r->setIsDeleted(true);
             r->setSum(35);
             return r;
         },
         Sync::kActionEdit, 5, "35|1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = c.local();
        if (local) {
            // The local record is registered first, so the account already carries its amount when
            // the change arrives. Without that, taking it off would move a sum that never went on.
            ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
        }
        // Read after the local record was added, since the cases share one account. The first case
        // leaves it at 75, adding the local 50 gives 25, and the edit to 80 ends at -5, which is
        // 30 less than the 25 noted here.
        const double before = cash->sum();
        auto received = c.received(local);
        const std::string rowKey = received->primaryKey();
        ASSERT_TRUE(apply(received, local, c.action, false).ok());
        EXPECT_NEAR(cash->sum(), before + c.cashChange, 1e-9);
        if (c.recountable) {
            expectRecounted(cash);
        }
        const auto rows =
            testing::rowsOf(*provider,
                            "SELECT CAST(`sum` AS INTEGER), `isDeleted` FROM `transactions` "
                            "WHERE `primaryKey` = '" +
                                rowKey + "'");
        // The row helper ends each column with a bar, so a stored "80|0" reads "80|0|". With no
        // row, both sides are empty strings.
        EXPECT_EQ(rows.empty() ? "" : rows.front(), c.row.empty() ? "" : c.row + "|");
        if (c.action != Sync::kActionDelete) {
            // The received entry is the journal row.
            EXPECT_EQ(count("SELECT count(*) FROM `sync` WHERE `itemId` = '" + rowKey +
                            "' AND `sourceID` = 'OTHER'"),
                      1);
        }
    }
}

TEST_F(TransactionReceivingTest, ANewKeyTakesTheLocalTransactionsPlace) {
    auto local = expense("old", 50);
    // A line without a category is enough to put a row in the split table under the old key. Its
    // link has to move along with the transaction, which the count on that table checks below.
    auto line = local->addCategories(nullptr);
    line->setSum(50);
    ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
    auto received = copyOf(local);
    received->setPrimaryKey("new");
    received->setSum(60);
    const double before = cash->sum();
    ASSERT_TRUE(apply(received, local, Sync::kActionEdit, false).ok());
    EXPECT_EQ(count("SELECT count(*) FROM `transactions` WHERE `primaryKey` = 'old'"), 0);
    EXPECT_EQ(count("SELECT CAST(`sum` AS INTEGER) FROM `transactions` WHERE `primaryKey` = "
                    "'new'"),
              60);
    EXPECT_EQ(count("SELECT count(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
                    "'old'"),
              0);
    // Compares the object, not just its content. The received record is cached under the new key
    // during the apply, and taking it out of the lists as if it were the replaced one would drop
    // it from the cache again.
    EXPECT_EQ(transactions->getTransaction("new"), received);
    // The old 50 comes off and the received 60 goes on, so the account ends 10 lower.
    EXPECT_NEAR(cash->sum(), before - 10, 1e-9);
    expectRecounted(cash);
    // The journal follows the key: the received entry, and none of the old key.
    EXPECT_EQ(testing::rowsOf(*provider, "SELECT `itemId` || ' ' || `action` || ' ' || "
                                         "`sourceID` FROM `sync` WHERE `itemId` IN ('old', 'new')"),
              std::vector<std::string>{"new 2 OTHER|"});
    EXPECT_TRUE(entriesWithoutRecord(*provider).empty());
}

TEST_F(TransactionReceivingTest, ANewKeyWhoseOldEntryCannotBeRemovedChangesNothing) {
    auto local = expense("old", 50);
    ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
    const auto rowsBefore = testing::rowsOf(*provider, kReceivingRows);
    const auto journalBefore =
        testing::rowsOf(*provider, "SELECT `itemId` || ' ' || `action` FROM `sync` ORDER BY 1");
    const double before = cash->sum();
    auto received = copyOf(local);
    received->setPrimaryKey("new");
    received->setSum(60);
    // The failure hits the step that removes the old key's journal entry. By then the rows have
    // already been moved to the new key inside the savepoint, so only a rollback can bring the old
    // key back.
    failWritesTo("sync", "DELETE");
    EXPECT_FALSE(apply(received, local, Sync::kActionEdit, false).ok());
    allowWritesTo("sync", "DELETE");
    EXPECT_EQ(testing::rowsOf(*provider, kReceivingRows), rowsBefore);
    EXPECT_EQ(testing::rowsOf(*provider, "SELECT `itemId` || ' ' || `action` FROM `sync` ORDER BY 1"),
              journalBefore);
    // Changes to the balances asked for inside the savepoint wait for the outermost commit. The
    // rollback drops them, so neither the returned 50 nor the new 60 reaches the account.
    EXPECT_NEAR(cash->sum(), before, 1e-9);
    EXPECT_FALSE(provider->inTransactionOnThisThread());
}

// The sender's journal may send an account's moved opening balance after the account's first
// transactions (a rewritten entry goes to the end of its second). Meanwhile the receiver makes
// an opening balance of its own for the account; the received one then takes its place, and the
// receiver's journal keeps no entry of the one it made.
TEST_F(TransactionReceivingTest, AnOpeningBalanceArrivingAfterItsAccountsTransactionsTakesThePlaceOfTheOneMadeMeanwhile) {
    openSecond({cash});
    auto lunch = expense("lunch", 50);
    ASSERT_TRUE(transactions->addWithRegisteredObject(lunch, false).ok());
    // Sent before the opening balance, so the second profile gets a transaction on an account for
    // which it holds no opening balance row yet.
    sendToSecond(Sync::kActionAdd, "lunch", lunch);
    auto opening = transactions->openingTransaction("cash");
    ASSERT_TRUE(opening);
    std::shared_ptr<Transaction> made;
    // Asking for the opening balance is what makes the second profile create one, under a key of
    // its own. The checks that follow confirm that the keys differ and that the journal has an
    // entry for it; otherwise the replacement below would prove nothing.
    onSecond([&] { made = secondTransactions->openingTransaction("cash"); });
    ASSERT_TRUE(made) << "the second profile made no opening balance of its own";
    ASSERT_NE(made->primaryKey(), opening->primaryKey());
    ASSERT_FALSE(testing::rowsOf(*second, "SELECT `itemId` FROM `sync` WHERE `itemId` = '" +
                                              made->primaryKey() + "'")
                     .empty());

    // The entry's key is unknown to the second profile, though it arrives as an edit. The merge
    // must recognise the balance made there as the same one and let the sender's key take its
    // place.
    sendToSecond(Sync::kActionEdit, opening->primaryKey(), opening);
    // Comparing the complete lists also shows that only one opening balance is left. Two of them
    // would count the starting sum twice, even with the received row in place.
    EXPECT_EQ(testing::rowsOf(*second, "SELECT `primaryKey`, CAST(`sum` AS INTEGER) FROM "
                                       "`transactions` WHERE `transactionType` = 7"),
              testing::rowsOf(*provider, "SELECT `primaryKey`, CAST(`sum` AS INTEGER) FROM "
                                         "`transactions` WHERE `transactionType` = 7"));
    EXPECT_EQ(entriesWithoutRecord(*second), std::vector<std::string>());
    EXPECT_EQ(testing::rowsOf(*second, "SELECT `action` || ' ' || `sourceID` FROM `sync` WHERE "
                                       "`itemId` = '" + opening->primaryKey() + "'"),
              std::vector<std::string>{"2 OTHER|"});
    onSecond([&] {
        auto mirrored = secondBalances->sharedAccount("cash");
        ASSERT_TRUE(mirrored);
        EXPECT_NEAR(mirrored->sum(), cash->sum(), 1e-9);
    });
    testing::closeProfileAndSettle(second);
}

TEST_F(TransactionReceivingTest, TheSendFlagWritesButLeavesRecountMarksAlone) {
    for (bool send : {true, false}) {
        SCOPED_TRACE(send);
        auto local = expense(send ? "sent" : "kept", 10);
        ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
        cash->setNeedRecalculateSum(false);
        auto received = copyOf(local);
        received->setSum(12);
        ASSERT_TRUE(apply(received, local, Sync::kActionEdit, send).ok());
        // Applying without the send flag ends in the refresh of the lists, whose last step marks
        // the accounts for a recount. With the flag that refresh is skipped, so the mark cleared
        // above stays cleared. The change from 10 to 12 reaches the account either way.
        EXPECT_EQ(cash->needRecalculateSum(), !send);
        expectRecounted(cash);
    }
}

TEST_F(TransactionReceivingTest, NothingToApplyIsAnsweredYesWithoutWriting) {
    // Counted before the local transaction is added, so the single extra row expected at the end
    // is that transaction and none of the three calls added another.
    const int64_t rows = count("SELECT count(*) FROM `transactions`");
    const double before = cash->sum();
    auto absent = expense("absent", 5);
    EXPECT_TRUE(apply(absent, nullptr, Sync::kActionDelete, false).ok());
    auto local = expense("local", 5);
    ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
    EXPECT_TRUE(apply(nullptr, local, Sync::kActionEdit, false).ok());
    // 9 is neither an add, an edit nor a deletion. The call still passes through the savepoint:
    // the local 5 comes off, the received 5 goes on and no row is written, so the account stays 5
    // below where it began.
    EXPECT_TRUE(apply(copyOf(local), local, 9, false).ok());
    EXPECT_EQ(count("SELECT count(*) FROM `transactions`"), rows + 1);
    EXPECT_NEAR(cash->sum(), before - 5, 1e-9);
}

TEST_F(TransactionReceivingTest, AStopBeforeTheCommitLeavesRowsAndFiguresAndAsksForARecount) {
    auto local = expense("local", 50);
    ASSERT_TRUE(transactions->addWithRegisteredObject(local, false).ok());
    const double before = cash->sum();
    const auto rowsBefore = testing::rowsOf(*provider, kReceivingRows);

    // The profile closes while the local transaction leaves the lists (after the balances
    // were asked to change).
    auto closing = std::make_shared<ClosingTransactionLogic>(provider, "Transaction");
    // The first removal from the lists comes after the balance changes were asked for and before
    // the row is written. Closing there tests the point where most has been started and nothing is
    // committed.
    closing->removalsBeforeClosing = 1;
    auto received = copyOf(local);
    received->setSum(80);
    // Cleared so that the mark found below can only come from the stopped apply.
    cash->setNeedRecalculateSum(false);
    fnd::Status status = apply(received, local, Sync::kActionEdit, false, closing.get());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, BaseSyncLogic::kErrorClosed);
    EXPECT_EQ(testing::rowsOf(*provider, kReceivingRows), rowsBefore);
    EXPECT_NEAR(cash->sum(), before, 1e-9);
    // The logic has lost its provider by now. The mark can still be set because writeSyncObject
    // holds the provider from its start and uses it for both the rollback and the recount request.
    EXPECT_TRUE(cash->needRecalculateSum());
    EXPECT_FALSE(provider->inTransactionOnThisThread());

    // A write that fails rolls back the same way and answers its error.
    failWritesTo("transactions", "UPDATE");
    // Uses the fixture's own logic, as the closing one has no provider any more. Both records have
    // the same key, so no rows are moved first and the refused UPDATE is the edit of the row
    // itself.
    EXPECT_FALSE(apply(received, local, Sync::kActionEdit, false).ok());
    allowWritesTo("transactions", "UPDATE");
    EXPECT_EQ(testing::rowsOf(*provider, kReceivingRows), rowsBefore);
    EXPECT_NEAR(cash->sum(), before, 1e-9);
    EXPECT_FALSE(provider->inTransactionOnThisThread());
}

TEST_F(TransactionReceivingTest, MissingReferencesAreNamedOnceAndNeverForEmptyKeys) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<BaseObject>()> record;
        std::vector<std::string> expected;
    };
    // The cash account is always set and resolved, so a case reports a missing source account only
    // when it overwrites that key itself.
    auto of = [&](int type) {
        auto t = transaction(type, 1);
        t->setCashFlow(cash);
        return t;
    };
    const std::vector<Case> cases = {
        {"not a transaction", [] { return Balance::create(); }, {}},
        {"all present", [&] { return of(Transaction::kExpense); }, {}},
        {"transfer to an account not yet received",
         [&] {
             auto t = of(Transaction::kTransfer);
             t->setSecondCashFlowPrimaryKey("savings");
             return t;
         },
         {"balance.savings"}},
        {"source and asset missing",
         [&] {
             auto t = of(Transaction::kAssetIn);
             t->setCashFlowPrimaryKey("wallet");
             t->setAssetsPrimaryKey("house");
             // The liability key must not be reported: for an asset transaction only the source
             // and the asset account are looked at. Naming it would hold the transaction back for
             // an account it does not use.
             t->setLiabilitiesPrimaryKey("ignored");
             return t;
         },
         {"balance.house", "balance.wallet"}},
        {"a debt payment to a missing liability",
         [&] {
             auto t = of(Transaction::kLiabilityPayment);
             t->setLiabilitiesPrimaryKey("loan");
             return t;
         },
         {"balance.loan"}},
        {"two lines of the same missing category, one empty",
         [&] {
             auto t = of(Transaction::kExpense);
             // The names are collected in a set, so the repeated category is reported once, and
             // the empty key is passed over. Three lines give a single name.
             for (const char* key : {"food", "food", ""}) {
                 auto line = SplitTransaction::create();
                 line->setCategoryPrimaryKey(std::string(key));
                 auto lines = t->splitArray();
                 lines.push_back(line);
                 t->setSplitArray(lines);
             }
             return t;
         },
         {"category.food"}},
        {"a detached occurrence whose series has not arrived",
         [&] {
             auto t = of(Transaction::kExpense);
             // The series is asked for only when the transaction counts as detached and carries a
             // plan key, which the settings below bring about. No transaction is stored under
             // "series", so the look-up fails and the name is reported.
             t->setTransactionClassType(Transaction::kClassPlanned);
             auto once = Periodicity::create();
             once->setPeriodicityType(0);
             once->setCount(1);
             t->setPeriodicity(once);
             t->setPlanPrimaryKey(std::string("series"));
             return t;
         },
         {"transactions.series"}},
    };
    for (const auto& c : cases) {
        auto names = transactions->unresolvedDependenciesOfObject(c.record());
        // Sorted here so that the comparison does not depend on the order in which the logic
        // returns the names.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.expected) << c.name;
    }
}

// A batch of received entries holding amounts no one could type (not finite, or past the
// calculator's ±10^12) among good ones: each bad entry is skipped with a warning and writes
// nothing, the rest is applied with every amount rounded to its currency's places, and the
// accounts' figures stay finite and equal to a plain recount of their rows.
TEST_F(TransactionReceivingTest, HostileAmountsAreSkippedAndTheRestIsAppliedRounded) {
    // With no decimal places, amounts on the yen account have to be rounded to whole numbers. A
    // transfer from euros to yen therefore rounds its two sums differently.
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `decimalPlaces`) "
                   "VALUES ('JPY', 'Yen', '¥', 160, 0)"),
              SQLITE_DONE);
    auto yen = Balance::create();
    yen->setPrimaryKey("yen");
    yen->setName("yen");
    yen->setCurrencyKey("JPY");
    ASSERT_TRUE(balances->addObject(yen).ok());
    settle(yen);
    auto food = category("food", Categories::kExpense);
    ASSERT_TRUE(food);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double limit = Calculator::kValueLimit;
    // The same amount goes on the transaction and on its category line, so the rounding can be
    // checked in both tables.
    auto expenseOf = [&](const std::string& key, double sum) {
        auto t = expense(key, sum);
        t->addCategories(food)->setSum(sum);
        return t;
    };
    auto transferOf = [&](const std::string& key, double sum, double secondSum) {
        auto t = transaction(Transaction::kTransfer, sum);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        t->setSecondCashFlow(yen);
        t->setSecondSum(secondSum);
        return t;
    };
    // The sum is fixed at an already rounded amount. Principal and extra payment are checked and
    // rounded on their own, so either can spoil the entry while the sum is fine.
    auto payment = [&](const std::string& key, double principal, double extra) {
        auto t = transaction(Transaction::kLiabilityPayment, 20.13);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        t->setLiabilities(card);
        t->setPrincipal(principal);
        t->setExtraPayment(extra);
        return t;
    };
    auto account = [&](const std::string& key, double sum, double limitSum) {
        auto a = Balance::create();
        a->setPrimaryKey(key);
        a->setName(key);
        a->setCurrencyKey("EUR");
        a->setSum(sum);
        a->setLimit(limitSum);
        return a;
    };
    auto plan = [&](const std::string& key, double sum) {
        auto line = PlanItem::create();
        line->setPrimaryKey(key);
        line->setParentPrimaryKey("food");
        line->setSum(sum);
        line->setBeginDate(fnd::Date(kLaterDate));
        line->setPeriodicity(Periodicity::create());
        return line;
    };
    struct Received {
        std::string table;
        std::string key;
        std::shared_ptr<BaseObject> record;
        const char* unusable;  // the amount the warning names; none for a good entry
    };
    // The largest accepted amount goes on the card to keep the cash account exact. Doubles near
    // 10^12 are about 0.0001 apart, so adding it to cash would make a comparison to 1e-9
    // meaningless.
    auto onCard = [&](const std::string& key, double sum) {
        auto t = expenseOf(key, sum);
        t->setCashFlow(card);
        return t;
    };
    // The transaction's own 5 is usable and only the line's amount is not, so the warning has to
    // name the line's field.
    auto lineOf = [&](const std::string& key, double lineSum) {
        auto t = expense(key, 5);
        t->addCategories(food)->setSum(lineSum);
        return t;
    };
    // Good and bad entries alternate, so a skipped one must not disturb those after it. The limit
    // itself is still accepted, while one more than it is not, and the check also covers accounts
    // and plan items, including a negative credit limit.
    const std::vector<Received> batch = {
        {"transactions", "plusInf", expenseOf("plusInf", inf), "sum"},
        {"transactions", "cent", expenseOf("cent", 0.005), nullptr},
        {"transactions", "minusInf", expenseOf("minusInf", -inf), "sum"},
        {"transactions", "notANumber", expenseOf("notANumber", nan), "sum"},
        {"transactions", "pennies", expenseOf("pennies", 12.345), nullptr},
        {"transactions", "huge", expenseOf("huge", 1e308), "sum"},
        {"transactions", "pastTheLimit", expenseOf("pastTheLimit", limit + 1), "sum"},
        {"transactions", "badLine", lineOf("badLine", inf), "splitArray.sum"},
        {"transactions", "toYen", transferOf("toYen", 10.125, 1500.5), nullptr},
        {"transactions", "badSecondSum", transferOf("badSecondSum", 10, inf), "secondSum"},
        {"transactions", "repaid", payment("repaid", 20.125, 0.005), nullptr},
        {"transactions", "badPrincipal", payment("badPrincipal", nan, 0), "principal"},
        {"transactions", "badExtra", payment("badExtra", 1, 1e308), "extraPayment"},
        {"balance", "badSum", account("badSum", inf, 0), "sum"},
        {"balance", "badLimit", account("badLimit", 0, -1e13), "limit"},
        {"planItem", "groceries", plan("groceries", 10.015), nullptr},
        {"planItem", "badPlan", plan("badPlan", nan), "sum"},
        {"transactions", "atTheLimit", onCard("atTheLimit", limit), nullptr},
    };
    // Has to be in place before the first entry is handed over, or the warnings would go uncaught.
    testing::LogCapture log;
    for (const Received& received : batch) {
        SCOPED_TRACE(received.key);
        SyncPtr entry =
            receivedEntry(received.table, Sync::kActionAdd, received.key, received.record, ++clock);
        ASSERT_TRUE(entry);
        EXPECT_EQ(journal->syncObject(entry, nullptr, false, true), received.unusable == nullptr);
        const std::string row = "SELECT count(*) FROM `" + received.table +
                                "` WHERE `primaryKey` = '" + received.key + "'";
        EXPECT_EQ(count(row), received.unusable ? 0 : 1);
        // A skipped entry leaves no journal row either, so the journal does not claim a record the
        // profile never stored.
        EXPECT_EQ(count("SELECT count(*) FROM `sync` WHERE `itemId` = '" + received.key + "'"),
                  received.unusable ? 0 : 1);
        if (received.unusable) {
            EXPECT_EQ(log.flagOf(received.key + " is skipped: its " + received.unusable +
                                 " is not a usable amount"),
                      kLogFlagWarning);
        }
    }
    // The good entries' amounts as stored, rounded half to even at their currency's places.
    auto stored = [&](const std::string& sql) { return text("SELECT " + sql); };
    EXPECT_EQ(stored("`sum` FROM `transactions` WHERE `primaryKey` = 'cent'"), "0.0");
    EXPECT_EQ(stored("`sum` FROM `splitTransaction` WHERE `transactionsPrimaryKey` = 'cent'"),
              "0.0");
    // 12.345 lies halfway between 12.34 and 12.35 and goes to the even last digit, 4. In the same
    // way 0.005 above becomes 0.0, and below 10.125 becomes 10.12 and 1500.5 yen becomes 1500.
    EXPECT_EQ(stored("`sum` FROM `transactions` WHERE `primaryKey` = 'pennies'"), "12.34");
    EXPECT_EQ(stored("`sum` || '|' || `secondSum` FROM `transactions` WHERE `primaryKey` = "
                     "'toYen'"),
              "10.12|1500.0");
    EXPECT_EQ(stored("`principal` || '|' || `extraPayment` FROM `transactions` WHERE "
                     "`primaryKey` = 'repaid'"),
              "20.12|0.0");
    // The one half that goes up: the last kept digit of 10.015 is 1, which is odd, so the result
    // is 10.02. Plain cutting off would give 10.01 and pass the other checks.
    EXPECT_EQ(stored("`sum` FROM `planItem` WHERE `primaryKey` = 'groceries'"), "10.02");

    // Every figure is finite and what the logic's recount of the rows gives; the cash
    // accounts' also what a plain sum over their rows gives.
    auto plainRecount = [&](const std::string& key) {
        // Types 0, 2 and 6 take their sum off the source account and the rest add it, while a
        // transfer's second sum is added to its target. SQLite's total() gives 0.0 when nothing
        // matches, where sum() would give null, so the text can always be read as a number. The
        // liability side is not covered, which is why the card is compared only with the logic's
        // recount.
        const std::string quoted = "'" + key + "'";
        return std::stod(text(
            "SELECT total(CASE WHEN `cashFlowPrimaryKey` = " + quoted +
            " THEN CASE `transactionType` WHEN 0 THEN -`sum` WHEN 2 THEN -`sum` WHEN 6 THEN "
            "-`sum` ELSE `sum` END ELSE 0 END) + total(CASE WHEN `secondCashFlowPrimaryKey` = " +
            quoted +
            " THEN `secondSum` ELSE 0 END) FROM `transactions` WHERE `transactionClassType` = 0 "
            "AND `isDeleted` = 0"));
    };
    for (const auto& figure : {cash, card, yen}) {
        SCOPED_TRACE(figure->primaryKey());
        EXPECT_TRUE(std::isfinite(figure->sum()));
        expectRecounted(figure);
    }
    EXPECT_NEAR(cash->sum(), plainRecount("cash"), 1e-3);
    // The opening 100 less the rounded expense, transfer and repayment leaves 57.41. The expense
    // of 0.005 was stored as 0 and takes nothing off.
    EXPECT_NEAR(cash->sum(), 100 - 12.34 - 10.12 - 20.13, 1e-9);
    EXPECT_NEAR(yen->sum(), plainRecount("yen"), 1e-9);
    EXPECT_NEAR(yen->sum(), 1500, 1e-9);
}

// Changes made on one profile and received by a second one made from the same template leave
// both with the same rows and figures, equal to a recount of the second one's rows.
TEST_F(TransactionReceivingTest, ASecondProfileFollowsTheSendersChanges) {
    auto home = addAccount("home", Balance::kOtherAsset, 0);
    openSecond({cash, card, home});
    const auto send = [&](uint64_t action, const std::string& itemId,
                          const std::shared_ptr<Transaction>& object) {
        sendToSecond(action, itemId, object);
    };
    // The sender's opening balance of 100 reaches the second profile first.
    auto opening = transactions->openingTransaction("cash");
    ASSERT_TRUE(opening);
    send(Sync::kActionAdd, opening->primaryKey(), opening);

    auto lunch = expense("lunch", 50);
    auto saving = transaction(Transaction::kTransfer, 200);
    saving->setPrimaryKey("saving");
    saving->setCashFlow(cash);
    saving->setSecondCashFlow(home);
    saving->setSecondSum(200);
    auto repay = transaction(Transaction::kTransfer, 30);
    repay->setPrimaryKey("repay");
    repay->setCashFlow(cash);
    repay->setSecondCashFlow(card);
    repay->setSecondSum(30);
    for (const auto& t : {lunch, saving, repay}) {
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
        // Each transaction is sent right after it is stored, so the second profile sees it with
        // the amounts it had then, before the edits further down.
        send(Sync::kActionAdd, t->primaryKey(), t);
    }
    // The old amount has to come off while the record still says 50. Setting 80 first would take
    // 80 off an account that only ever carried 50. The edit below then puts the new amount on.
    transactions->unregisterTransaction(lunch, true);
    lunch->setSum(80);
    ASSERT_TRUE(transactions->editWithRegisteredObject(lunch, false, false).ok());
    send(Sync::kActionEdit, "lunch", lunch);
    transactions->unregisterTransaction(saving, true);
    // Both sides of the transfer change between taking it off and storing it again, so the source
    // falls and the target rises by the same 250.
    saving->setSecondSum(250);
    saving->setSum(250);
    ASSERT_TRUE(transactions->editWithRegisteredObject(saving, false, false).ok());
    send(Sync::kActionEdit, "saving", saving);
    // Both profiles imported the same statement line, each under a key of its own: the sender's
    // key replaces the second profile's.
    auto imported = [&](TransactionLogic& logic, const std::string& key) {
        auto t = expense(key, 12);
        t->setTransactionClassType(Transaction::kClassImported);
        // The shared import id is what lets the two records be recognised as one statement line,
        // since their keys differ.
        t->setImportId(std::string("line-7"));
        t->setImportType(Transaction::kImportCSV);
        EXPECT_TRUE(logic.addWithRegisteredObject(t, false).ok());
        return t;
    };
    onSecond([&] { imported(*secondTransactions, "importedThere"); });
    // The second profile dates its own import after every entry it received; the sender's,
    // made after it, comes a second later.
    clock += 1;
    // The second profile must end with the sender's key alone. If its own import stayed beside the
    // received one, the 12 would count twice there.
    send(Sync::kActionAdd, "importedHere", imported(*transactions, "importedHere"));
    ASSERT_TRUE(transactions->deleteWithUnregisteredObject(repay, false).ok());
    send(Sync::kActionDelete, "repay", repay);

    // Covers every way a row can change here: edited amounts, a replaced key and a removed
    // transfer.
    EXPECT_EQ(testing::rowsOf(*second, kReceivingRows), testing::rowsOf(*provider, kReceivingRows));
    onSecond([&] {
        for (const auto& account : {cash, card, home}) {
            SCOPED_TRACE(account->primaryKey());
            auto mirrored = secondBalances->sharedAccount(account->primaryKey());
            ASSERT_TRUE(mirrored);
            EXPECT_NEAR(mirrored->sum(), account->sum(), 1e-9);
            EXPECT_NEAR(mirrored->sum(), secondBalances->getSumForObject(mirrored, false), 1e-9);
        }
    });
    // The edited lunch of 80, the edited transfer of 250 and the import of 12 come off the opening
    // 100, giving -242. The transfer of 30 has left no trace, since it was deleted again.
    EXPECT_NEAR(cash->sum(), 100 - 80 - 250 - 12, 1e-9);
    EXPECT_EQ(entriesWithoutRecord(*second), std::vector<std::string>());
    testing::closeProfileAndSettle(second);
}

}  // namespace
}  // namespace orv
