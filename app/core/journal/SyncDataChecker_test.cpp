/*
 * Checks the list of marks through its public functions and, in one test, in its stored form in
 * the user defaults. The first tests cover single saves, confirmations and the resend for one
 * profile, with a payee stored without hooks so that only the resend reaches the cloud. The later
 * ones cover several threads, ordered batches with their undo, and confirmations gathered in a
 * scope. The stored list outlives a loop round, so tests that loop over cases empty it themselves.
 */
#include "app/core/journal/SyncDataChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/settings/AppWideSettings.h"

namespace orv {
namespace {

using testing::JournalTest;

class SyncDataCheckerTest : public JournalTest {
protected:
    std::shared_ptr<Payee> storedPayee(const std::string& name) {
        auto payee = makePayee(name);
        JournalHooks::setCurrent({});  // stored and confirmed at once
        EXPECT_TRUE(payees->addObject(payee).ok());
        // The fixture's cloud is put back after the add; without it the resend would not show up
        // in cloud->sentEntries().
        JournalHooks hooks;
        hooks.cloud = cloud;
        JournalHooks::setCurrent(hooks);
        return payee;
    }
};

// Five saves leave three marks: the null record and the empty profile key are ignored, while the
// split transaction is kept although it has no table name.
TEST_F(SyncDataCheckerTest, MarksCarryTheirFiveKeysAndAConfirmationForgetsThemAll) {
    auto payee = makePayee("Grocer");
    SyncDataChecker::beforeSaveItem(payee, 1, true, "profile-1");
    SyncDataChecker::beforeSaveItem(payee, 2, false, "profile-1");
    SyncDataChecker::beforeSaveItem(SplitTransaction::create(), 2, true,
                                    "profile-1");  // not journaled
    SyncDataChecker::beforeSaveItem(nullptr, 2, true, "profile-1");
    SyncDataChecker::beforeSaveItem(payee, 2, true, "");
    auto marks = SyncDataChecker::storedMarks();
    // ASSERT, because the lines below index the marks.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0], (SyncDataMark{payee->primaryKey(), "profile-1", 1, true, "payee"}));
    EXPECT_EQ(marks[1].syncAction, 2u);
    EXPECT_FALSE(marks[1].sendICloud);
    EXPECT_EQ(marks[2].table, "");
    // The stored form is the settings' list of dictionaries.
    auto stored = OVUserDefaults::standardUserDefaults().arrayForKey(SyncDataChecker::kArrayKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[0]["itemPK"], fnd::Value(payee->primaryKey()));
    EXPECT_EQ((*stored)[0]["sendICloud"], fnd::Value(true));

    // One call drops both marks of the payee, whatever their action or send flag; the mark of the
    // other record stays.
    SyncDataChecker::afterSaveItem(payee->primaryKey());
    marks = SyncDataChecker::storedMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].table, "");
}

TEST_F(SyncDataCheckerTest, TheResendTakesTheOpenedProfilesMarksOnly) {
    auto mine = storedPayee("Mine");
    auto gone = makePayee("Gone");  // never stored
    ASSERT_EQ(journalRows(), 1);
    // The row is deleted so that an entry found after the check can only come from the resend.
    ASSERT_TRUE(journal->deleteObject(journal->getSync(mine->primaryKey())).ok());
    SyncDataChecker::beforeSaveItem(mine, 2, true, profileKey);
    SyncDataChecker::beforeSaveItem(mine, 2, true, "another-profile");
    SyncDataChecker::beforeSaveItem(gone, 1, true, profileKey);
    SyncDataMark unknown{"x", profileKey, 2, true, "no-such-table"};
    // beforeSaveItem takes the table name from the record, so a mark with an unknown table has to
    // be added through a batch.
    SyncDataChecker::applyInOrder({{true, unknown}});

    // Of the four marks, the first is journaled, the second belongs to another profile, the third
    // has no stored record and the last has no class for its table.
    SyncDataChecker::checkNotSyncedItemsByAccountPK(profileKey);
    SyncPtr entry = journal->getSync(mine->primaryKey());
    ASSERT_TRUE(entry);
    // The action comes from the mark, so the resend repeats the change that was remembered.
    EXPECT_EQ(entry->action(), 2u);
    ASSERT_EQ(cloud->sentEntries().size(), 1u);
    // Its confirmation forgot every mark of the record, the other profile's too; what could
    // not be resent stays for the next opening.
    std::vector<std::string> left;
    for (const auto& mark : SyncDataChecker::storedMarks()) {
        left.push_back(mark.itemPK);
    }
    EXPECT_EQ(left, (std::vector<std::string>{gone->primaryKey(), "x"}));
}

TEST_F(SyncDataCheckerTest, TheListOfTwoOldEditionsIsDroppedBeforeTheResend) {
    for (const char* version : {"1.8.10", "1.8.11", "1.8.12"}) {
        SCOPED_TRACE(version);
        AppWideSettings::setLastWhatsNewAppVersion(std::string(version));
        // The mark belongs to another profile, so the resend passes it by and only the version
        // check can remove it.
        SyncDataChecker::beforeSaveItem(makePayee("Old"), 1, true, "elsewhere");
        SyncDataChecker::checkNotSyncedItemsByAccountPK(profileKey);
        const bool dropped = std::string(version) != "1.8.12";
        EXPECT_EQ(SyncDataChecker::storedMarks().empty(), dropped);
        // Removes the mark that a round may have left, so that the next one starts with an empty
        // list.
        SyncDataChecker::afterSaveItem(SyncDataChecker::storedMarks().empty()
                                           ? std::string()
                                           : SyncDataChecker::storedMarks()[0].itemPK);
    }
}

TEST_F(SyncDataCheckerTest, ConcurrentSavesAndConfirmationsLoseNoMark) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 60;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread appends only to its own element, so the
    // vectors need no lock.
    std::vector<std::vector<std::string>> kept(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto payee = makePayee("T");
                SyncDataChecker::beforeSaveItem(payee, 1, true, profileKey);
                // Every other record is confirmed at once; the rest must stay.
                if (i % 2 == 0) {
                    SyncDataChecker::afterSaveItem(payee->primaryKey());
                } else {
                    kept[t].push_back(payee->primaryKey());
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto marks = SyncDataChecker::storedMarks();
    // 4 threads of 60 saves, with the even ones confirmed, leave 4 * 60 / 2 = 120 marks. A lost
    // save would lower the number and a lost confirmation would raise it.
    EXPECT_EQ(marks.size(), static_cast<size_t>(kThreads * kPerThread / 2));
}

TEST_F(SyncDataCheckerTest, OperationsApplyInOrderAndUndoExactly) {
    SyncDataMark a{"a", profileKey, 1, true, "payee"};
    SyncDataMark b{"b", profileKey, 2, true, "payee"};
    SyncDataChecker::applyInOrder({{true, a}});
    // Remember b, forget a (the stored one), remember a again, forget b: a stays, once.
    auto applied = SyncDataChecker::applyInOrder({{true, b}, {false, a}, {true, a}, {false, b}});
    auto marks = SyncDataChecker::storedMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], a);
    // The batch removed the stored a and added a new equal one. Undo takes the added one out and
    // puts the removed one back, so the list holds a once again.
    SyncDataChecker::undo(applied);
    marks = SyncDataChecker::storedMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], a);

    {
        // The inner block sets the moment of the write: the scope ends at its closing brace, and
        // only then is "a" forgotten.
        SyncDataChecker::DeferredForgetting batch;
        SyncDataChecker::afterSaveItem("a");
        EXPECT_EQ(SyncDataChecker::storedMarks().size(), 1u);  // not yet
    }
    EXPECT_TRUE(SyncDataChecker::storedMarks().empty());
}

// A commit's batch remembers and forgets many keys at once, with or without marks left stored
// by earlier changes: what is stored afterwards, in order, and what undo puts back.
TEST_F(SyncDataCheckerTest, ABatchKeepsOnlyTheMarksNoLaterForgetOfTheirKeyTook) {
    auto mark = [&](const std::string& key, uint64_t action) {
        return SyncDataMark{key, profileKey, action, true, "payee"};
    };
    const auto a1 = mark("a", 1), a2 = mark("a", 2), a3 = mark("a", 3), b1 = mark("b", 1);
    const auto x1 = mark("x", 1);
    // Undo appends what it puts back, so the order can differ from the start. In the last case
    // [a1, b1] becomes [b1, a3] and then [b1, a1], which is equal to the start only once sorted.
    auto inKeyOrder = [](std::vector<SyncDataMark> marks) {
        std::sort(marks.begin(), marks.end(), [](const SyncDataMark& l, const SyncDataMark& r) {
            return std::tie(l.itemPK, l.syncAction) < std::tie(r.itemPK, r.syncAction);
        });
        return marks;
    };
    auto remember = [](const SyncDataMark& m) { return SyncDataChecker::Operation{true, m}; };
    auto forget = [&](const std::string& key) {
        // Action 0 matches none of the marks used here, so a forget that compared more than the
        // key would remove nothing.
        return SyncDataChecker::Operation{false, mark(key, 0)};
    };
    struct Case {
        const char* name;
        std::vector<SyncDataMark> stored;
        std::vector<SyncDataChecker::Operation> operations;
        std::vector<SyncDataMark> after;
    };
    // In the fourth case the stored list is [x1, b1]. The forget of x erases x1, b1 moves up and
    // a1 is appended behind it, which gives [b1, a1]: survivors first, then new marks in batch
    // order.
    const std::vector<Case> cases = {
        {"every earlier mark of a key goes with its forget", {},
         {remember(a1), remember(a2), forget("a"), remember(a3)}, {a3}},
        {"each row remembered then confirmed leaves nothing", {},
         {remember(a1), forget("a"), remember(b1), forget("b")}, {}},
        {"a forget of another key keeps the batch's order", {},
         {remember(a1), remember(b1), forget("x"), remember(a2)}, {a1, b1, a2}},
        {"a forget takes a stored mark of its key", {x1, b1},
         {remember(a1), forget("x")}, {b1, a1}},
        {"a stored mark stays beside a new one of its key", {a1},
         {remember(a2), forget("b")}, {a1, a2}},
        {"the stored and the remembered marks of a key go together", {a1, b1},
         {remember(a2), forget("a"), remember(a3)}, {b1, a3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start from an empty list, or marks that undo restored in the last round
        // would count as stored.
        OVUserDefaults::standardUserDefaults().removeObjectForKey(SyncDataChecker::kArrayKey);
        for (const auto& stored : c.stored) {
            SyncDataChecker::applyInOrder({remember(stored)});
        }
        // The parameter is taken by value, so the marks moved out inside are those of a copy and
        // the case stays whole.
        const auto applied = SyncDataChecker::applyInOrder(c.operations);
        // Compared without sorting, since here the order is part of what is promised.
        EXPECT_EQ(SyncDataChecker::storedMarks(), c.after);
        // Undo puts the removed marks back at the end.
        SyncDataChecker::undo(applied);
        EXPECT_EQ(inKeyOrder(SyncDataChecker::storedMarks()), inKeyOrder(c.stored));
    }
}

}  // namespace
}  // namespace orv
