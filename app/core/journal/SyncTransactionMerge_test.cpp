/*
 * Checks what becomes of a received transaction entry: deferred while a record it refers to is
 * missing, matched to a local transaction under another key, weighed by date and pending state,
 * then written or taken back. Tests usually push an entry through the journal's syncObject and
 * read the outcome from recording fakes and the journal rows. Two tests also build
 * SyncTransactionMerge directly, to see the reference check or the lookup on its own. Whether
 * syncObject gets a list matters throughout: with a list an incomplete entry is put aside, and
 * with null the attempt counts as the last one.
 */
#include "app/core/journal/SyncTransactionMerge.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/SplitTransaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/journal/testing/MergeTestSupport.h"

namespace orv {
namespace {

using testing::mergeEntry;
using testing::MergeRecordingLogic;
using testing::MergeTest;
using testing::MergeTransactionsFake;

// The fakes stand for the account, category and transaction logics. A test seeds `records` with
// what the profile holds and reads `writes` and `lookups` to see what the merge asked for and
// handed on.
class SyncTransactionMergeTest : public MergeTest {
protected:
    void SetUp() override {
        MergeTest::SetUp();
        accounts = logic<MergeRecordingLogic>("Balance");
        categories = logic<MergeRecordingLogic>("Categories");
        transactions = logic<MergeTransactionsFake>("Transaction");
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // the three pointers without checking them.
        ASSERT_TRUE(accounts && categories && transactions);
    }

    // The account goes straight into the fake's map, so a reference to it resolves although no
    // journal row was written for it.
    std::shared_ptr<Balance> storedAccount() {
        auto account = Balance::create();
        accounts->records[account->primaryKey()] = account;
        return account;
    }
    // Nothing is stored here. The transaction holds the account object it is given, whether or not
    // the profile knows that account, which is how a test gets an unresolved reference.
    static std::shared_ptr<Transaction> transactionOf(int32_t kind,
                                                      const std::shared_ptr<Balance>& account) {
        auto transaction = Transaction::create();
        transaction->setTransactionType(TransactionType::typeWithIdentifier(kind));
        transaction->setCashFlow(account);
        return transaction;
    }
    // Stores a local transaction together with a journal entry dated `journalSeconds`, the date
    // that a received entry is later measured against.
    std::shared_ptr<Transaction> storedTransaction(int32_t kind,
                                                   const std::shared_ptr<Balance>& account,
                                                   double journalSeconds) {
        auto local = transactionOf(kind, account);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_TRUE(transactions
                        ->addObject(local, {.syncFromICloud = mergeEntry(local, "transactions", 1,
                                                                         journalSeconds),
                                            .perform = false,
                                            .sendICloud = false})
                        .ok());
        // The seeding write is dropped from the record, so that a test counting one write counts
        // the merge's own.
        transactions->writes.clear();
        return local;
    }

    std::shared_ptr<MergeRecordingLogic> accounts;
    std::shared_ptr<MergeRecordingLogic> categories;
    std::shared_ptr<MergeTransactionsFake> transactions;
};

TEST_F(SyncTransactionMergeTest, ATransactionBeforeItsAccountWaitsOnceAndAppliesAfterIt) {
    auto account = Balance::create();  // not in the profile yet
    auto received = transactionOf(Transaction::kExpense, account);
    SyncPtr entry = mergeEntry(received, "transactions", 1, 100);
    std::vector<SyncPtr> deferred;
    EXPECT_FALSE(journal->syncObject(entry, &deferred, false, true));
    // The same entry with the same list: the second attempt must notice that it is already
    // waiting.
    EXPECT_FALSE(journal->syncObject(entry, &deferred, false, true));
    ASSERT_EQ(deferred.size(), 1u);  // held once
    EXPECT_TRUE(transactions->writes.empty());
    EXPECT_EQ(journalRows(), 0);

    // The account comes in through its own entry, and only then is the waiting transaction entry
    // tried again, taken from the list as it was put there.
    ASSERT_TRUE(journal->syncObject(mergeEntry(account, "balance", 1, 90), nullptr, false, true));
    ASSERT_TRUE(journal->syncObject(deferred[0], nullptr, false, true));
    ASSERT_EQ(transactions->writes.size(), 1u);
    // The reference now holds the profile's own account.
    EXPECT_EQ(received->cashFlow(), accounts->records[account->primaryKey()]);
    // The row carries the entry's own date of 100, not the time at which the merge finally
    // succeeded.
    EXPECT_EQ(journal->getSync(received->primaryKey())->systemDate(), fnd::Date(100));
    // The count must return to zero after the two deferred attempts as well as after the applied
    // ones.
    EXPECT_EQ(journal->mergeSettle().running(), 0);
}

// A missing account normally defers the entry. An opening balance or adjustment is the exception
// when the account copy or the transaction itself is deleted, since waiting for the account would
// then serve no purpose. An expense of a deleted account gets no such treatment and still waits.
TEST_F(SyncTransactionMergeTest, ASystemKindWhoseMissingAccountIsDeletedIsStoredDeleted) {
    struct Case {
        const char* name;
        int32_t kind;
        bool accountDeleted;
        bool transactionDeleted;
        bool written;
    };
    const Case cases[] = {
        {"opening balance of a deleted account", Transaction::kOpeningBalance, true, false, true},
        {"deleted adjustment", Transaction::kBalanceAdjustment, false, true, true},
        {"opening balance of a live account", Transaction::kOpeningBalance, false, false, false},
        {"expense of a deleted account", Transaction::kExpense, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transactions->writes.clear();
        // The account is never added to the fake's records, so each case starts with a reference
        // that cannot be resolved.
        auto account = Balance::create();
        account->setIsDeleted(c.accountDeleted);
        auto received = transactionOf(c.kind, account);
        received->setIsDeleted(c.transactionDeleted);
        std::vector<SyncPtr> deferred;
        EXPECT_EQ(journal->syncObject(mergeEntry(received, "transactions", 1, 100), &deferred,
                                      false, true),
                  c.written);
        EXPECT_EQ(transactions->writes.size(), c.written ? 1u : 0u);
        EXPECT_EQ(deferred.size(), c.written ? 0u : 1u);
        if (c.written) {
            // In the first case the transaction arrives undeleted and the merge has to set the
            // flag because of its account. In the second it arrives with the flag already set.
            EXPECT_TRUE(received->isDeleted());
        }
    }
}

// The same entry is tried twice. With a list the category may still arrive on its own, so nothing
// is made; with null there is no later chance and the copy embedded in the split is used.
TEST_F(SyncTransactionMergeTest, AMissingSplitCategoryIsMadeOnlyOnTheLastAttempt) {
    auto account = storedAccount();
    auto category = Categories::create();
    category->setName("Travel");
    auto received = transactionOf(Transaction::kExpense, account);
    auto split = SplitTransaction::create();
    split->setCategory(category);
    received->setSplitArray({split});
    SyncPtr entry = mergeEntry(received, "transactions", 1, 100);

    std::vector<SyncPtr> deferred;
    EXPECT_FALSE(journal->syncObject(entry, &deferred, false, true));
    EXPECT_EQ(deferred.size(), 1u);
    // A deferred attempt must leave no trace of the category, not even a journal row.
    EXPECT_FALSE(journal->getSync(category->primaryKey()));

    ASSERT_TRUE(journal->syncObject(entry, nullptr, false, true));
    SyncPtr made = journal->getSync(category->primaryKey());
    ASSERT_TRUE(made);
    // The row is dated 0 although the transaction entry that caused it is dated 100, so the
    // embedded copy claims no age of its own.
    EXPECT_EQ(made->systemDate(), fnd::Date(0));
    EXPECT_EQ(made->action(), Sync::kActionEdit);
    EXPECT_EQ(made->sourceID(), "APP");
    // The category must reach the logic's records too, not just the journal.
    EXPECT_EQ(categories->records.count(category->primaryKey()), 1u);
    EXPECT_EQ(transactions->writes.size(), 1u);
    // Any later entry for the category beats the row of 1970.
    EXPECT_TRUE(SyncLogic::checkReceivedSyncIsNewer(*mergeEntry(category, "category", 2, 1),
                                                    made.get(), true));
}

// The local row is dated 200 in each case. A received 300 wins and a received 100 loses, unless
// the local copy is pending and the received one is final: then 100 wins as well. With both
// pending the dates decide again, and 100 is refused.
TEST_F(SyncTransactionMergeTest, ALocalTransactionUnderAnotherKeyIsFoundAndComparedByItsRow) {
    auto account = storedAccount();
    struct Case {
        const char* name;
        double receivedSeconds;
        bool localPending;
        bool receivedPending;
        bool written;
    };
    const Case cases[] = {
        {"newer received copy", 300, false, false, true},
        {"older received copy", 100, false, false, false},
        {"older final copy over a local pending one", 100, true, false, true},
        {"older pending copy over a local pending one", 100, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = storedTransaction(Transaction::kBalanceAdjustment, account, 200);
        local->setIsPending(c.localPending);
        // The received transaction has a key of its own, so the local one can be reached only
        // through this answer to the adjustment lookup.
        transactions->byAdjustment = local;
        transactions->lookups.clear();
        auto received = transactionOf(Transaction::kBalanceAdjustment, account);
        received->setBalanceAdjasmentPK("adjustment-1");
        received->setIsPending(c.receivedPending);
        EXPECT_EQ(journal->syncObject(mergeEntry(received, "transactions", 1, c.receivedSeconds),
                                      nullptr, false, true),
                  c.written);
        // One lookup and no more, made with the adjustment key together with the account's key.
        EXPECT_EQ(transactions->lookups,
                  std::vector<std::string>{"adjustment adjustment-1 " + account->primaryKey()});
        ASSERT_EQ(transactions->writes.size(), c.written ? 1u : 0u);
        if (c.written) {
            // The write must name the local transaction as the existing one, although the two keys
            // differ.
            EXPECT_EQ(transactions->writes[0].exist, local);
        }
    }
}

TEST_F(SyncTransactionMergeTest, LookupsRunInOrderAndStopAtTheFirstHit) {
    auto account = storedAccount();
    auto secondAccount = storedAccount();
    // An imported transfer received as income looks for the import on its second account.
    auto received = transactionOf(Transaction::kTransfer, account);
    // Both accounts are in the profile, so only the choice between them decides which key appears
    // in the lookup.
    received->setSecondCashFlow(secondAccount);
    received->setTransactionClassType(Transaction::kClassImported);
    received->setImportId("bank-7");
    received->setImportType(Transaction::kImportOnlineBanking);
    received->setIsIncomeImport(true);
    std::shared_ptr<Transaction> found;
    SyncTransactionMerge merge(*journal, transactions, accounts, categories);
    ASSERT_TRUE(merge.getExistTransaction(received, found, nullptr));
    // The recorded text holds the import id, the import type and the account key. The list has a
    // single element, so a lookup of another kind would fail the test too.
    EXPECT_EQ(transactions->lookups,
              std::vector<std::string>{"online bank-7 3 " + secondAccount->primaryKey()});

    // A received opening balance matches the local one and stays with the local account.
    transactions->lookups.clear();
    // The local row is dated 50 and the received entry 60, so the date rule lets the write through
    // and the test can look at the match itself.
    auto localOpening = storedTransaction(Transaction::kOpeningBalance, account, 50);
    transactions->opening = localOpening;
    auto receivedOpening = transactionOf(Transaction::kOpeningBalance, account);
    ASSERT_TRUE(journal->syncObject(mergeEntry(receivedOpening, "transactions", 2, 60), nullptr,
                                    false, true));
    EXPECT_EQ(transactions->askedAccount, account->primaryKey());
    ASSERT_EQ(transactions->writes.size(), 1u);
    EXPECT_EQ(transactions->writes[0].exist, localOpening);
    EXPECT_EQ(receivedOpening->cashFlowPrimaryKey(), account->primaryKey());
}

// The class to look for follows the plan master when there is one. In the second case the
// occurrence arrives as planned but is looked up as registered, because its master is automatic.
// Without a master, a registered occurrence is complete and keeps its own class, while a planned
// one has to wait.
TEST_F(SyncTransactionMergeTest, AnOccurrenceNeedsItsPlanMasterAndIsLookedUpByItsClass) {
    auto account = storedAccount();
    struct Case {
        const char* name;
        std::optional<int32_t> masterClass;  // none: the master is not in the profile
        int32_t receivedClass;
        bool complete;
        int32_t lookedUpClass;
    };
    const Case cases[] = {
        {"registered master", Transaction::kClassRegistered, Transaction::kClassPlanned, true,
         Transaction::kClassPlanned},
        {"planned master", Transaction::kClassAutomatic, Transaction::kClassPlanned, true,
         Transaction::kClassRegistered},
        {"no master, registered occurrence", std::nullopt, Transaction::kClassRegistered, true,
         Transaction::kClassRegistered},
        {"no master, planned occurrence", std::nullopt, Transaction::kClassPlanned, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transactions->records.clear();
        transactions->lookups.clear();
        // The master is created in every case, so the occurrence always has a key to point at; it
        // enters the profile only when the case gives it a class.
        auto master = transactionOf(Transaction::kExpense, account);
        if (c.masterClass) {
            master->setTransactionClassType(*c.masterClass);
            transactions->records[master->primaryKey()] = master;
        }
        auto received = transactionOf(Transaction::kExpense, account);
        received->setTransactionClassType(c.receivedClass);
        received->setPlanPrimaryKey(master->primaryKey());
        received->setPlanDate(fnd::Date(86400));
        SyncTransactionMerge merge(*journal, transactions, accounts, categories);
        std::shared_ptr<Transaction> found;
        ASSERT_EQ(merge.checkCompletePartTransaction(received, found, false),
                  c.complete ? MergeOutcome::Applied : MergeOutcome::NotApplied);
        // An incomplete occurrence never gets to the lookup, so the -1 in its case is not compared
        // with anything.
        if (!c.complete) {
            continue;
        }
        EXPECT_EQ(found, c.masterClass ? master : nullptr);
        std::shared_ptr<Transaction> existing;
        ASSERT_TRUE(merge.getExistTransaction(received, existing, found));
        EXPECT_EQ(transactions->lookups,
                  std::vector<std::string>{"plan " + master->primaryKey() + " " +
                                           std::to_string(c.lookedUpClass)});
    }
}

// The received date of 10 is far older than the local 500, so the date rule would refuse the entry
// if it were applied.
TEST_F(SyncTransactionMergeTest, ADeletionWithoutATransactionSkipsTheDateRule) {
    // No local transaction and a local row that is not a deletion: handed on as it is.
    auto local = mergeEntry(nullptr, "transactions", 2, 500, "gone-key");
    ASSERT_TRUE(journal->addObject(local).ok());
    EXPECT_TRUE(journal->syncObject(mergeEntry(nullptr, "transactions", 3, 10, "gone-key"), nullptr,
                                    false, true));
    ASSERT_EQ(transactions->writes.size(), 1u);
    // With no object in the entry and no local transaction, the logic is called with neither, and
    // the write is still recorded.
    EXPECT_FALSE(transactions->writes[0].received);
    EXPECT_FALSE(transactions->writes[0].exist);
}

// By the time the transaction write fails, the merge has already stored the import source and made
// the missing category. Both must disappear from the database and from the cached lists.
TEST_F(SyncTransactionMergeTest, AWriteThatFailsTakesTheWholeEntryBack) {
    auto account = storedAccount();
    auto category = Categories::create();
    auto received = transactionOf(Transaction::kExpense, account);
    auto split = SplitTransaction::create();
    split->setCategory(category);
    received->setSplitArray({split});
    // The import source travels inside the transaction and is merged first.
    auto source = makePayee("import source");
    // A payee fills the CSV slot here, which lets the test count its row with plain SQL.
    received->setCsvForSync(mergeEntry(source, "payee", 1, 100));
    transactions->failWrite = true;
    EXPECT_FALSE(
        journal->syncObject(mergeEntry(received, "transactions", 1, 100), nullptr, false, true));
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='import source'"), 0);
    // Rolling back the savepoint restores only database rows. Objects already added to cached
    // lists have to be removed separately, which these two lookups check.
    EXPECT_FALSE(provider->getObject(category->primaryKey(), "Categories"));
    EXPECT_FALSE(provider->getObject(source->primaryKey(), "Payee"));
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_EQ(journal->mergeSettle().running(), 0);

    // The same entry goes through once the logic writes again.
    transactions->failWrite = false;
    EXPECT_TRUE(
        journal->syncObject(mergeEntry(received, "transactions", 1, 100), nullptr, false, true));
    // Exactly one row: the failed attempt left neither a duplicate behind nor anything that keeps
    // the payee from being stored now.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='import source'"), 1);
}

}  // namespace
}  // namespace orv
