/*
 * Runs the journal's merge path, the one an entry received from another device or profile takes
 * into the local records and the journal rows. Most tests build an entry with mergeEntry, hand it
 * to syncObject and then compare its answer with the payee table, the journal rows, the calls
 * recorded by fake logics and the list of sent cloud entries. The arguments shared by those calls
 * are a list for deferred entries, which may be null, and a flag choosing the strong or weak date
 * rule. Many tests also expect the running count of mergeSettle to be back at zero. The tests
 * towards the end drive MergeSettle itself on clocks they control, since its wait depends on how
 * long ago the last merge ended.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/journal/testing/MergeTestSupport.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/HoldingClock.h"

namespace orv {
namespace {

using testing::JournalTest;

using testing::MergeCurrenciesFake;
using testing::mergeEntry;
using testing::MergeRecordingLogic;
using testing::MergeTest;
using testing::MergeTransactionsFake;

// Dates are compared by whole seconds, so fractions neither win nor lose a conflict. The strong
// flag settles a tie: with it an entry of the same second is refused, without it the entry is
// applied.
TEST(SyncLogicConflictRule, WholeSecondsDecide) {
    struct Case {
        const char* name;
        std::optional<double> local;
        double received;
        bool strong;
        bool applied;
    };
    // 101.0 is only a tenth after 100.9 but lies in second 101 against 100, so it is applied.
    // 100.9 against a local 100.2 is later in time, yet both are second 100, so the strong rule
    // refuses it. With those two swapped the weak rule applies an entry that is in fact slightly
    // older.
    const Case cases[] = {
        {"no local row, older", std::nullopt, 10, true, true},
        {"later second", 100.9, 101.0, true, true},
        {"same second, strong", 100.2, 100.9, true, false},
        {"same second, weak", 100.9, 100.2, false, true},
        {"earlier second, weak", 101.0, 100.9, false, false},
        {"earlier second, strong", 200, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync received;
        received.setSystemDate(fnd::Date(c.received));
        Sync local;
        if (c.local) {
            local.setSystemDate(fnd::Date(*c.local));
        }
        // A null local pointer stands for "no journal row yet", in which case the received entry
        // is applied whatever its date.
        EXPECT_EQ(
            SyncLogic::checkReceivedSyncIsNewer(received, c.local ? &local : nullptr, c.strong),
            c.applied);
    }
}

// Follows the date rule through a real merge: the answer, the payee's row and the journal row's
// date have to agree, so that an entry is taken over entirely or not at all.
TEST_F(MergeTest, AReceivedPayeeIsAppliedOnlyWhenItsSecondIsLater) {
    struct Case {
        const char* name;
        double offset;
        bool strong;
        bool applied;
    };
    const Case cases[] = {
        {"later", 1, true, true},
        {"same second", 0.5, true, false},
        {"same second, weak rule", 0.5, false, true},
        {"earlier", -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = makePayee("local");
        // Passing a ready entry as syncFromICloud fixes the journal row's date at 1000 instead of
        // leaving it to the clock, which gives the offsets below something exact to be measured
        // from.
        ASSERT_TRUE(payees
                        ->addObject(local, {.syncFromICloud = mergeEntry(local, "payee", 1, 1000),
                                            .perform = false,
                                            .sendICloud = false})
                        .ok());
        auto received = makePayee("received");
        // The received payee is a separate object; sharing the key is what makes it a version of
        // the local one instead of a new payee.
        received->setPrimaryKey(local->primaryKey());
        const int64_t rowsBefore = journalRows();
        // An offset of 0.5 gives 1000.5, still second 1000, so the strong flag alone decides.
        // Offsets 1 and -1 give seconds 1001 and 999, where the strong rule has a clear winner.
        EXPECT_EQ(journal->syncObject(mergeEntry(received, "payee", 2, 1000 + c.offset), nullptr,
                                      false, c.strong),
                  c.applied);
        EXPECT_EQ(payeeName(local->primaryKey()), c.applied ? "received" : "local");
        SyncPtr row = journal->getSync(local->primaryKey());
        ASSERT_TRUE(row);
        // When refused, the row must keep 1000. Taking over the date of a refused entry would make
        // later comparisons use a date that does not belong to the stored record.
        EXPECT_EQ(Sync::wholeSeconds(row->systemDate()),
                  c.applied ? std::floor(1000 + c.offset) : 1000);
        // An applied entry takes the place of the payee's journal row; there is one row per
        // record, not a history of changes.
        EXPECT_EQ(journalRows(), rowsBefore);
        EXPECT_EQ(journal->mergeSettle().running(), 0);
    }
    // An unknown payee is added with the received entry as its journal row.
    auto fresh = makePayee("fresh");
    // Date 5 is far older than the rows made above, but dates are compared only with the row of
    // the same key, and this payee has none.
    ASSERT_TRUE(journal->syncObject(mergeEntry(fresh, "payee", 1, 5), nullptr, false, true));
    EXPECT_EQ(payeeName(fresh->primaryKey()), "fresh");
    SyncPtr row = journal->getSync(fresh->primaryKey());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->systemDate(), fnd::Date(5));
    EXPECT_EQ(row->sourceID(), "OVCSync");
    EXPECT_TRUE(cloud->sentEntries().empty());
}

// Two channels merging entries of the same payee at once: whatever the interleaving, the
// newest entry wins and its date is the journal row's.
TEST_F(MergeTest, TwoThreadsMergingOnePayeeEndWithTheNewestEntry) {
    auto local = makePayee("local");
    ASSERT_TRUE(payees
                    ->addObject(local, {.syncFromICloud = mergeEntry(local, "payee", 1, 100),
                                        .perform = false,
                                        .sendICloud = false})
                    .ok());
    constexpr int kEntries = 40;
    // The live record is refreshed by the merges: the threads take its key beforehand.
    const std::string key = local->primaryKey();
    auto merge = [&](int first) {
        // Each thread takes every other date, newest first, so older entries keep arriving.
        for (int step = kEntries - 2 + first; step >= 0; step -= 2) {
            // The name carries the entry's date, so the final payee row shows which entry it came
            // from and can be matched with the journal row. Thread 0 makes the odd dates 139 down
            // to 101, thread 1 the even dates 140 down to 102.
            auto received = makePayee("at " + std::to_string(101 + step));
            received->setPrimaryKey(key);
            // The answer is ignored because it depends on the interleaving: an entry is refused or
            // applied according to what the other thread has merged by then. Only the end state is
            // fixed.
            journal->syncObject(mergeEntry(received, "payee", 2, 101 + step), nullptr, false, true);
        }
    };
    std::thread first(merge, 0);
    std::thread second(merge, 1);
    first.join();
    second.join();
    // The newest date is 101 + 39 = 140, which equals 100 + kEntries. Had the date check and the
    // write been separable, an older entry could pass the check and then overwrite this one.
    EXPECT_EQ(payeeName(local->primaryKey()), "at " + std::to_string(100 + kEntries));
    EXPECT_EQ(journal->getSync(local->primaryKey())->systemDate(), fnd::Date(100 + kEntries));
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(journal->mergeSettle().running(), 0);
}

// A refusal here comes before the date rule matters: none of these items has a journal row that
// could beat date 5, so the shape of the entry is the reason for the answer.
TEST_F(MergeTest, UnsoundEntriesAreRefusedAndChangeNothing) {
    auto payee = makePayee("stray");
    auto emptyKey = makePayee("no key");
    emptyKey->setPrimaryKey("");
    struct Case {
        const char* name;
        SyncPtr entry;
    };
    // The optional last argument of mergeEntry sets the item id apart from the record's own key,
    // which is how the first two cases make them disagree. The last three carry no record, so the
    // item id is all there is to judge; they use action 3, a deletion, and must still be refused.
    const Case cases[] = {
        {"key differs from the item id", mergeEntry(payee, "payee", 1, 5, "another-key")},
        {"record without a key", mergeEntry(emptyKey, "payee", 1, 5, payee->primaryKey())},
        {"record of another class", mergeEntry(payee, "classType", 1, 5)},
        {"unknown table", mergeEntry(payee, "nothing", 1, 5)},
        {"icon key that leaves its folder",
         mergeEntry(nullptr, "custom_guide_images", 3, 5, "../escape")},
        {"attachment key of the wrong shape",
         mergeEntry(nullptr, "custom_attachment", 3, 5, "a/b")},
        {"empty item id", mergeEntry(nullptr, "payee", 3, 5, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t rowsBefore = journalRows();
        // The third argument is true here, unlike in most other tests, and still nothing may be
        // sent to the cloud, as the check after the loop confirms.
        EXPECT_FALSE(journal->syncObject(c.entry, nullptr, true, true));
        EXPECT_EQ(journalRows(), rowsBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name`='stray'"), 0);
        EXPECT_EQ(journal->mergeSettle().running(), 0);
    }
    EXPECT_TRUE(cloud->sentEntries().empty());
}

TEST_F(MergeTest, DeletionsMarkThePayeeDeletedOrPassNoRecord) {
    auto local = makePayee("to go");
    ASSERT_TRUE(payees
                    ->addObject(local, {.syncFromICloud = mergeEntry(local, "payee", 1, 100),
                                        .perform = false,
                                        .sendICloud = false})
                    .ok());
    // This deletion carries a record with the local key, dated 200 against the local 100, so it
    // also passes the strong date rule.
    auto gone = makePayee("to go");
    gone->setPrimaryKey(local->primaryKey());
    ASSERT_TRUE(journal->syncObject(mergeEntry(gone, "payee", 3, 200), nullptr, false, true));
    // A merged deletion is a mark: the payee's row stays in the table with isDeleted set, and its
    // journal row stays too, now with action 3.
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `payee` WHERE `primaryKey`='" + local->primaryKey() + "'"),
        1);
    EXPECT_EQ(journal->getSync(local->primaryKey())->action(), 3u);

    // A deletion of a record this profile never had reports done and writes nothing.
    const int64_t rowsBefore = journalRows();
    // The answer true means there is nothing left to do for the entry, not that something was
    // written. Callers can't take it as proof of a stored row.
    EXPECT_TRUE(journal->syncObject(mergeEntry(nullptr, "payee", 3, 200, "unknown-key"), nullptr,
                                    false, true));
    EXPECT_EQ(journalRows(), rowsBefore);
}

// The record, its journal row and the live object stand or fall together when the table refuses
// the write.
TEST_F(MergeTest, AFailedWriteLeavesNoTraceAndAnswersNo) {
    auto received = makePayee("refused by the table");
    payees->failRowWrites = true;
    EXPECT_FALSE(journal->syncObject(mergeEntry(received, "payee", 1, 5), nullptr, false, true));
    payees->failRowWrites = false;
    EXPECT_EQ(payeeName(received->primaryKey()), "(none)");
    // A journal row left behind would do lasting harm: if the same entry came again, its date 5
    // would not be later than the row's 5, and the strong rule would refuse a payee that was never
    // stored.
    EXPECT_FALSE(journal->getSync(received->primaryKey()));
    EXPECT_FALSE(provider->getObject(received->primaryKey(), "Payee"));
    EXPECT_EQ(journal->mergeSettle().running(), 0);
    EXPECT_TRUE(cloud->sentEntries().empty());
}

// An account's opening transaction may be stored before the account itself arrives. The merge then
// looks it up by the account's key, ties it to the account and saves it along with the account.
TEST_F(MergeTest, AFirstReceivedAccountAdoptsItsStoredOpeningTransaction) {
    auto accounts = logic<MergeRecordingLogic>("Balance");
    auto transactions = logic<MergeTransactionsFake>("Transaction");
    ASSERT_TRUE(accounts && transactions);
    // The fake hands out this transaction when asked for an account's opening transaction, and
    // keeps the key it was asked about in askedAccount.
    transactions->opening = Transaction::create();
    auto account = Balance::create();
    account->setIsDeleted(true);
    ASSERT_TRUE(journal->syncObject(mergeEntry(account, "balance", 1, 50), nullptr, false, true));
    EXPECT_EQ(transactions->askedAccount, account->primaryKey());
    ASSERT_EQ(transactions->saved.size(), 1u);
    // The link is made by the merge: the transaction was created without an account and is saved
    // with the account's key in it.
    EXPECT_EQ(transactions->saved[0]->cashFlowPrimaryKey(), account->primaryKey());
    EXPECT_TRUE(account->calculateSum());
    // The account's entry is its journal row; the adopted transaction gets none.
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(journal->getSync(account->primaryKey())->systemDate(), fnd::Date(50));
    EXPECT_NE(std::find(accounts->calls.begin(), accounts->calls.end(), "reload"),
              accounts->calls.end());

    // A later edit goes through the account edit that leaves the observers untold.
    auto edited = Balance::create();
    edited->setPrimaryKey(account->primaryKey());
    // Clearing the recorded calls lets front() below speak of the edit alone and not of the first
    // merge.
    accounts->calls.clear();
    ASSERT_TRUE(journal->syncObject(mergeEntry(edited, "balance", 2, 60), nullptr, false, true));
    // The order matters here: "remove" has to be the first call the accounts logic sees, ahead of
    // the quiet edit.
    EXPECT_EQ(accounts->calls.front(), "remove");
    EXPECT_NE(std::find(accounts->calls.begin(), accounts->calls.end(), "edit quietly"),
              accounts->calls.end());
    EXPECT_TRUE(edited->calculateSum());
}

// A failure in the second record, the transaction, must also undo the account. Otherwise the
// account would stand without its opening transaction, and its journal row would keep the same
// entry from being merged again.
TEST_F(MergeTest, AnAccountWhoseOpeningTransactionCannotBeSavedLeavesNoTrace) {
    auto accounts = logic<MergeRecordingLogic>("Balance");
    auto transactions = logic<MergeTransactionsFake>("Transaction");
    ASSERT_TRUE(accounts && transactions);
    transactions->opening = Transaction::create();
    transactions->failSave = true;
    auto account = Balance::create();
    EXPECT_FALSE(journal->syncObject(mergeEntry(account, "balance", 1, 50), nullptr, true, true));
    EXPECT_EQ(journalRows(), 0);
    EXPECT_FALSE(provider->getObject(account->primaryKey(), "Balance"));
    EXPECT_TRUE(cloud->sentEntries().empty());
    EXPECT_EQ(journal->mergeSettle().running(), 0);
}

// A plan item can't be stored without its category, which may arrive later. Until then the entry
// is put on the caller's list, if there is one, and the answer is false, so that the caller can
// pass it again.
TEST_F(MergeTest, PlanItemsWaitForTheirCategoryAndSkipTheDateRule) {
    auto plans = logic<MergeRecordingLogic>("PlanItem");
    auto categories = logic<MergeRecordingLogic>("Categories");
    ASSERT_TRUE(plans && categories);
    auto planItem = PlanItem::create();
    planItem->setParentPrimaryKey("category-key");
    planItem->setSum(42);
    SyncPtr entry = mergeEntry(planItem, "planItem", 1, 10);

    std::vector<SyncPtr> deferred;
    EXPECT_FALSE(journal->syncObject(entry, &deferred, false, true));
    // The same entry is appended a second time. The merge doesn't look for duplicates, so a caller
    // who passes an entry twice gets it back twice.
    EXPECT_FALSE(journal->syncObject(entry, &deferred, false, true));
    EXPECT_EQ(deferred.size(), 2u);  // appended as they come
    // Without a list the entry is still refused, but nothing keeps it; holding on to it is then up
    // to the caller.
    EXPECT_FALSE(journal->syncObject(entry, nullptr, false, true));
    EXPECT_TRUE(plans->calls.empty());
    EXPECT_EQ(journalRows(), 0);

    auto category = Categories::create();
    category->setPrimaryKey("category-key");
    // Once the fake can find the category, the same entry goes through unchanged, and the category
    // is handed to the plan logic together with the values.
    categories->records["category-key"] = category;
    ASSERT_TRUE(journal->syncObject(entry, nullptr, false, true));
    EXPECT_EQ(plans->savedCategory, category);
    EXPECT_EQ(plans->savedValues.sum, 42);
    // An older entry still applies: plan lines have no date rule.
    ASSERT_TRUE(journal->syncObject(mergeEntry(planItem, "planItem", 2, 1), nullptr, false, true));
    // The journal row goes back from 10 to 1. For plan items its date is that of the entry merged
    // last, not of the newest one.
    EXPECT_EQ(journal->getSync(planItem->primaryKey())->systemDate(), fnd::Date(1));

    // The deletion of an unknown plan line only records its entry.
    auto unknown = PlanItem::create();
    // The answer is false although a journal row is written, so for plan items false does not
    // prove that the journal is untouched.
    EXPECT_FALSE(journal->syncObject(mergeEntry(unknown, "planItem", 3, 5), nullptr, false, true));
    SyncPtr recorded = journal->getSync(unknown->primaryKey());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->action(), 3u);
    EXPECT_EQ(journal->mergeSettle().running(), 0);
}

// An account or plan line whose amount no one could type is refused before the merge reaches
// its logic; a usable one arrives rounded to its currency's places.
TEST_F(MergeTest, AccountsAndPlanLinesWithUnusableAmountsAreRefusedTheRestRounded) {
    auto accounts = logic<MergeRecordingLogic>("Balance");
    auto plans = logic<MergeRecordingLogic>("PlanItem");
    auto categories = logic<MergeRecordingLogic>("Categories");
    ASSERT_TRUE(accounts && plans && categories);
    auto category = Categories::create();
    category->setPrimaryKey("category-key");
    // The category is present from the start, so a plan line refused below is refused for its
    // amount and not put off for want of a parent.
    categories->records["category-key"] = category;
    auto euro = Currency::create();
    euro->setKey("EUR");
    euro->setDecimalPlaces(2);
    // Sum and limit are set separately so that each refused account has one bad value beside a
    // zero, which shows that both fields are checked.
    auto accountWith = [&](double sum, double limit) {
        auto account = Balance::create();
        account->setCurrency(euro);
        account->setSum(sum);
        account->setLimit(limit);
        return account;
    };
    auto planWith = [&](double sum) {
        auto line = PlanItem::create();
        line->setParentPrimaryKey("category-key");
        line->setCurrency(euro);
        line->setSum(sum);
        return line;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities and NaN are refused, and so are finite values that are too large: 1e308, and
    // -1e12 - 1, which a double holds exactly and which therefore isn't rounded back to the round
    // number.
    const std::vector<std::shared_ptr<BaseObject>> refusedAccounts = {
        accountWith(inf, 0), accountWith(-inf, 0), accountWith(std::nan(""), 0),
        accountWith(0, 1e308), accountWith(0, -1e12 - 1)};
    double seconds = 10;
    for (const auto& account : refusedAccounts) {
        EXPECT_FALSE(journal->syncObject(mergeEntry(account, "balance", 1, ++seconds), nullptr,
                                         false, true));
    }
    for (double sum : {inf, std::nan(""), 1e12 + 1}) {
        EXPECT_FALSE(journal->syncObject(mergeEntry(planWith(sum), "planItem", 1, ++seconds),
                                         nullptr, false, true));
    }
    // Empty call lists show that the refusal comes before the logics are touched, so there is
    // nothing to undo and no journal row either.
    EXPECT_TRUE(accounts->calls.empty());
    EXPECT_TRUE(plans->calls.empty());
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(journal->mergeSettle().running(), 0);

    auto account = accountWith(50.555, -1000.125);
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(account, "balance", 1, ++seconds), nullptr, false, true));
    auto stored = std::dynamic_pointer_cast<Balance>(accounts->records[account->primaryKey()]);
    ASSERT_TRUE(stored);
    // With two decimal places 50.555 becomes 50.56. The limit -1000.125 is exact in binary and so
    // a true tie; it becomes -1000.12 and not -1000.13, so ties aren't simply rounded away from
    // zero.
    EXPECT_EQ(stored->sum(), 50.56);
    EXPECT_EQ(stored->limit(), -1000.12);
    ASSERT_TRUE(journal->syncObject(mergeEntry(planWith(10.015), "planItem", 1, ++seconds), nullptr,
                                    false, true));
    EXPECT_EQ(plans->savedValues.sum, 10.02);
}

// What the out value says of an entry that was not applied, while the answer stays what the
// callers knew: YES only for an applied entry (and a currency entry, which is always done).
TEST_F(MergeTest, TheReasonAnEntryWasNotAppliedIsReported) {
    using Result = SyncLogic::MergeResult;
    auto accounts = logic<MergeRecordingLogic>("Balance");
    auto transactions = logic<MergeTransactionsFake>("Transaction");
    auto currencies = logic<MergeCurrenciesFake>("Currency");
    ASSERT_TRUE(accounts && transactions && currencies);
    auto cash = Balance::create();
    // With this account known to the fake, the transactions that name it are judged by date or by
    // their write, and only the orphan is deferred.
    accounts->records[cash->primaryKey()] = cash;
    auto later = makePayee("later here");
    ASSERT_TRUE(payees
                    ->addObject(later, {.syncFromICloud = mergeEntry(later, "payee", 1, 500),
                                        .perform = false,
                                        .sendICloud = false})
                    .ok());
    auto olderCopy = makePayee("older copy");
    olderCopy->setPrimaryKey(later->primaryKey());
    auto unusable = Balance::create();
    unusable->setSum(std::numeric_limits<double>::infinity());
    auto orphanPlan = PlanItem::create();
    orphanPlan->setParentPrimaryKey("no-such-category");
    auto orphanTransaction = Transaction::create();
    orphanTransaction->setCashFlowPrimaryKey("no-such-account");
    auto knownTransaction = Transaction::create();
    knownTransaction->setCashFlowPrimaryKey(cash->primaryKey());
    transactions->records[knownTransaction->primaryKey()] = knownTransaction;
    // Gives the known transaction a journal row dated 900, against which the copy dated 800 loses.
    ASSERT_TRUE(journal->addObject(mergeEntry(knownTransaction, "transactions", 1, 900)).ok());
    auto olderTransaction = Transaction::create();
    olderTransaction->setPrimaryKey(knownTransaction->primaryKey());
    olderTransaction->setCashFlowPrimaryKey(cash->primaryKey());
    auto freshTransaction = Transaction::create();
    freshTransaction->setCashFlowPrimaryKey(cash->primaryKey());
    auto euro = Currency::create();
    euro->setKey("EUR");
    // The default currency has one journal row under a fixed item id, whichever currency it names.
    // Its date 700 is what the entry dated 600 is compared with.
    ASSERT_TRUE(
        journal->addObject(mergeEntry(nullptr, "currency", 2, 700, "DEFAULT_SYNC_CURRENCY_ID"))
            .ok());

    // withList says whether a list for deferred entries is passed, and held whether the entry must
    // end up on it. The fault function switches a write failure on or off for cases that need one.
    struct Case {
        const char* name;
        SyncPtr entry;
        bool withList;
        bool answer;
        Result result;
        bool held;
        std::function<void(bool)> fault;
    };
    // The two plan lines without a category differ only in the list: both report Deferred, but
    // only the first is held. The date 500.5 falls in the local second 500, so the strict rule
    // counts it as not later. The older currency is the one case whose answer is true although its
    // result is a refusal.
    const std::vector<Case> cases = {
        {"a new payee", mergeEntry(makePayee("new"), "payee", 1, 5), false, true, Result::Applied,
         false, nullptr},
        {"an older copy of a payee", mergeEntry(olderCopy, "payee", 2, 400), false, false,
         Result::RefusedByDate, false, nullptr},
        {"the same second under the strict rule", mergeEntry(olderCopy, "payee", 2, 500.5), false,
         false, Result::RefusedByDate, false, nullptr},
        {"an account with an amount no one could type", mergeEntry(unusable, "balance", 1, 5),
         false, false, Result::RefusedAmount, false, nullptr},
        {"an unknown table", mergeEntry(makePayee("x"), "nothing", 1, 5), false, false,
         Result::Refused, false, nullptr},
        {"a plan line without its category, held", mergeEntry(orphanPlan, "planItem", 1, 5), true,
         false, Result::Deferred, true, nullptr},
        {"a plan line without its category, last try", mergeEntry(orphanPlan, "planItem", 1, 5),
         false, false, Result::Deferred, false, nullptr},
        {"a transaction without its account", mergeEntry(orphanTransaction, "transactions", 1, 5),
         true, false, Result::Deferred, true, nullptr},
        {"an older copy of a transaction", mergeEntry(olderTransaction, "transactions", 2, 800),
         false, false, Result::RefusedByDate, false, nullptr},
        {"a payee whose row write fails", mergeEntry(makePayee("refused"), "payee", 1, 5), false,
         false, Result::Failed, false, [&](bool on) { payees->failRowWrites = on; }},
        {"a transaction whose write fails", mergeEntry(freshTransaction, "transactions", 1, 5),
         false, false, Result::Failed, false, [&](bool on) { transactions->failWrite = on; }},
        {"an older currency", mergeEntry(euro, "currency", 2, 600, "DEFAULT_SYNC_CURRENCY_ID"),
         false, true, Result::RefusedByDate, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            c.fault(true);
        }
        std::vector<SyncPtr> held;
        // Starting from Applied means that in the other cases syncObject has to write the out
        // value itself; a result left alone would fail the comparison.
        Result result = Result::Applied;
        const bool answer =
            journal->syncObject(c.entry, c.withList ? &held : nullptr, false, true, &result);
        // The fault is lifted straight after the one call it is meant for, because the fakes are
        // shared by the cases that follow.
        if (c.fault) {
            c.fault(false);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(held.size(), c.held ? 1u : 0u);
        EXPECT_EQ(journal->mergeSettle().running(), 0);
        // The answer without the out value is the same.
        if (!c.fault && c.result != Result::Applied) {
            // Two kinds of case can't be repeated. With its fault lifted a failed write would now
            // succeed, and an applied entry would meet the row it has just made and be refused.
            EXPECT_EQ(journal->syncObject(c.entry, nullptr, false, true), c.answer);
        }
    }
    EXPECT_EQ(payeeName(later->primaryKey()), "later here");
    // The failed transaction write leaves no journal row, so the entry can still be merged later.
    EXPECT_FALSE(journal->getSync(freshTransaction->primaryKey()));
}

TEST_F(MergeTest, ACurrencyEntryAlwaysReportsDoneAndWinsOnlyWhenLater) {
    auto currencies = logic<MergeCurrenciesFake>("Currency");
    ASSERT_TRUE(currencies);
    auto known = Currency::create();
    known->setKey("EUR");
    currencies->currencies["EUR"] = known;
    // Entries for different currencies share one item id, since they all speak about the same
    // thing: which currency is the default.
    auto entryFor = [](const std::string& code, double seconds) {
        auto currency = Currency::create();
        currency->setKey(code);
        return mergeEntry(currency, "currency", 2, seconds, "DEFAULT_SYNC_CURRENCY_ID");
    };
    // No local row: the known currency becomes the default; an unknown one is added after.
    EXPECT_TRUE(journal->syncObject(entryFor("EUR", 10), nullptr, false, true));
    EXPECT_EQ(currencies->defaultCurrency, known);
    EXPECT_TRUE(journal->syncObject(entryFor("JPY", 10), nullptr, false, true));
    // For JPY the default is set before the currency is added. Both entries have date 10, and the
    // second still wins because the first left no journal row to be compared with.
    EXPECT_EQ((std::vector<std::string>{"default EUR", "default JPY", "add JPY"}),
              currencies->calls);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(journal->mergeSettle().running(), 0);

    // Against a local row of a later second nothing changes, and it is still done.
    SyncPtr local = mergeEntry(nullptr, "currency", 2, 100, "DEFAULT_SYNC_CURRENCY_ID");
    ASSERT_TRUE(journal->addObject(local).ok());
    currencies->calls.clear();
    // Both dates are 100, a tie, which the strong rule refuses. The answer is true all the same,
    // so here it can't be used to tell whether the default has changed.
    EXPECT_TRUE(journal->syncObject(entryFor("USD", 100), nullptr, false, true));
    EXPECT_TRUE(currencies->calls.empty());
}

// A record brings along its own currency object, whose rate and default flag come from the sender.
// checkCurrency fits that object to this profile before the record is used.
TEST_F(MergeTest, ACarriedCurrencyTakesTheLocalRateOrJoinsTheProfile) {
    auto currencies = logic<MergeCurrenciesFake>("Currency");
    auto known = Currency::create();
    known->setKey("EUR");
    known->setRate(1.5);
    known->setIsDefault(true);
    currencies->currencies["EUR"] = known;

    auto carried = Currency::create();
    carried->setKey("EUR");
    auto account = Balance::create();
    account->setCurrency(carried);
    journal->checkCurrency(account);
    // The carried object itself is changed: it takes the rate 1.5 and the default flag of the
    // local EUR, which stays the authority on both.
    EXPECT_EQ(carried->rate(), 1.5);
    EXPECT_TRUE(carried->isDefault());

    auto unknown = Currency::create();
    unknown->setKey("CHF");
    unknown->setIsDefault(true);
    auto planItem = PlanItem::create();
    planItem->setCurrency(unknown);
    journal->checkCurrency(planItem);
    // The sender's default flag is dropped, or the profile would have a second default currency
    // beside EUR. The currency is then added as the very object that the plan item holds.
    EXPECT_FALSE(unknown->isDefault());
    EXPECT_EQ(currencies->currencies["CHF"], unknown);
}

// Entries paged from one profile's journal, carried in the dictionary form the channels send,
// and merged into a second profile leave both with the same rows and journal rows.
TEST_F(MergeTest, ASecondProfileTakesOverTheFirstOnesJournal) {
    std::vector<std::shared_ptr<Payee>> made;
    for (const char* name : {"Anna", "Ben", "Cora"}) {
        made.push_back(makePayee(name));
        ASSERT_TRUE(payees->addObject(made.back()).ok());
    }
    // One edit and one deletion follow the three additions, so the journal passes on more than
    // plain new records.
    made[1]->setName("Benedict");
    ASSERT_TRUE(payees->editObject(made[1]).ok());
    ASSERT_TRUE(payees->deleteObject(made[2]).ok());

    const std::string secondKey = fnd::makeUUIDString();
    auto second = openProfile(secondKey);
    ASSERT_TRUE(second);
    auto secondJournal = second->getLogic<SyncLogic>();
    ASSERT_TRUE(secondJournal);
    SyncItemsPagedData page = journal->arrayStartFromPageIdentifier({"PEER", 0}, 100);
    // Five changes make three entries, because each payee has a single journal row that its later
    // changes overwrite.
    ASSERT_EQ(page.items().size(), 3u);
    for (const SyncPtr& sent : page.items()) {
        // Archiving and decoding gives the second profile objects of its own. Passing the entries
        // directly would let both profiles share live records, and the comparison below would
        // prove less.
        auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(sent));
        ASSERT_TRUE(data.ok());
        auto decoded = AnyCoder::unarchiveObjectWithData(*data);
        ASSERT_TRUE(decoded.ok());
        auto received = std::dynamic_pointer_cast<Sync>(decoded->object());
        ASSERT_TRUE(received);
        EXPECT_TRUE(secondJournal->syncObject(received, nullptr, false, true));
    }
    const std::string payeeRows =
        "SELECT `primaryKey`, `name`, `isDeleted` FROM `payee` ORDER BY `primaryKey`";
    // Dates are cut to whole seconds, the precision the merge rule itself works with, and the
    // ordering by key makes the two lists comparable row by row.
    const std::string journalRowsSql =
        "SELECT `itemId`, `tableName`, `action`, CAST(`systemDate` AS INTEGER) FROM `sync` "
        "ORDER BY `itemId`";
    EXPECT_EQ(testing::rowsOf(*second, payeeRows), testing::rowsOf(*provider, payeeRows));
    EXPECT_EQ(testing::rowsOf(*second, journalRowsSql), testing::rowsOf(*provider, journalRowsSql));
    // Passed again, every entry is refused: none is later than the rows it made.
    for (const SyncPtr& sent : page.items()) {
        // Equal dates lose under the strong rule, so a journal delivered twice does no harm.
        EXPECT_FALSE(secondJournal->syncObject(sent, nullptr, false, true));
    }
    second->closeDatabase();
}

// MARK: - The wait until merging has settled

class MergeSettleTest : public ::testing::Test {
protected:
    // The manual clock is in place before a test creates its MergeSettle, so the times of begin,
    // end and wait come from a clock that moves only when the test moves it.
    void SetUp() override { fnd::Clock::install(clock); }
    void TearDown() override { fnd::Clock::install(nullptr); }
    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
};

TEST_F(MergeSettleTest, ReturnsAtOnceWhenNothingMergedLately) {
    MergeSettle settle;
    settle.wait();  // never merged
    settle.begin();
    settle.end();
    // The time since the last end must exceed the settling time. Nothing else advances this clock,
    // so a wait that still had to sleep here would not come back.
    clock->advance(0.71);
    settle.wait();
    settle.end();  // an unbalanced end never counts below zero
    EXPECT_EQ(settle.running(), 0);
}

TEST_F(MergeSettleTest, EveryWaiterReturnsOnlyOnceTheLastMergeHasSettled) {
    MergeSettle settle;
    // Two merges overlap, so the first end alone must not start the settling; that counts from the
    // end which brings the number down to zero.
    settle.begin();
    settle.begin();
    const double start = clock->monotonicSeconds();
    constexpr int kWaiters = 4;
    std::atomic<int> returned{0};
    std::vector<double> returnedAt(kWaiters, 0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&, i] {
            settle.wait();
            // Each thread writes to its own slot, and the slots are read only after the joins, so
            // the vector needs no lock.
            returnedAt[i] = clock->monotonicSeconds();
            ++returned;
        });
    }
    clock->advance(5);
    settle.end();
    clock->advance(1);
    EXPECT_EQ(returned.load(), 0);  // one merge still runs
    settle.end();
    const double lastEnd = clock->monotonicSeconds();
    // The clock moves in small steps until all the waiters are back, as the test can't know when
    // each thread has begun to wait. A late starter does no harm: the checks below are lower
    // bounds on the time of return.
    while (returned.load() < kWaiters) {
        clock->advance(0.05);
        std::this_thread::yield();
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    for (double at : returnedAt) {
        EXPECT_GE(at, lastEnd + MergeSettle::kSettleSeconds);
        // The clock was moved by 5 and then by 1 before the last end, so start + 6 is that end.
        // Being strictly later shows that the waiters did not return the moment the count reached
        // zero.
        EXPECT_GT(at, start + 6);
    }
}

// A thread waiting for merging to settle keeps the clock it sleeps on: the clock a test
// installed may be replaced (its environment ending) while the thread still sleeps.
TEST_F(MergeSettleTest, AWaiterKeepsTheClockItSleepsOn) {
    MergeSettle settle;
    // A merge that has only just ended leaves the settling time still to run, so the thread below
    // has to sleep on the clock and can't return at once.
    settle.begin();
    settle.end();
    auto holding = std::make_shared<fnd::testing::HoldingClock>();
    // The flag is fetched while the clock exists because it is read again after the clock may be
    // gone.
    const auto destroyedInUse = holding->destroyedInUse();
    std::weak_ptr<fnd::testing::HoldingClock> weak = holding;
    fnd::Clock::install(holding);
    std::thread waiter([&settle] { settle.wait(); });
    // Replacing the clock before the thread has entered it would test nothing, so the test waits
    // here until the call has arrived.
    EXPECT_TRUE(holding->waitForCaller());
    fnd::Clock::install(clock);
    // With the installed clock replaced and this pointer dropped, only a reference held by the
    // waiting thread can keep the clock alive.
    holding.reset();
    EXPECT_FALSE(destroyedInUse->load());
    // The lock gives a reference just long enough to let the sleeper go. It ends with this block,
    // before the join, so it can't be what keeps the clock alive in the last check.
    if (auto held = weak.lock()) {
        held->release();
    }
    waiter.join();
    EXPECT_FALSE(destroyedInUse->load());
    // The waiter keeps its clock for the length of the wait and no longer.
    EXPECT_TRUE(weak.expired());
}

TEST_F(MergeTest, TheProvidersWaitReachesTheJournalsCount) {
    auto manual = std::make_shared<fnd::ManualClock>();
    // Installed before the merge begins, so that its end and the later wait are measured on the
    // same clock. One second is more than the 0.71 that is enough in the MergeSettle test above.
    fnd::Clock::install(manual);
    journal->beginSyncObject();
    journal->endSyncObject();
    manual->advance(1);
    JournalProfileServices services;
    // The service is given only the provider and has to find the journal's own count through it.
    services.waitUntilSyncObjects(*provider);  // settled: returns at once
    fnd::Clock::install(nullptr);
    EXPECT_EQ(journal->mergeSettle().running(), 0);
}

}  // namespace
}  // namespace orv
