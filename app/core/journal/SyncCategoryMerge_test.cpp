/*
 * Feeds received category entries to journal->syncObject and checks how a category, its list of
 * subcategories and their journal rows are merged with what the profile already holds. The
 * recording logic keeps the records by key and writes down its calls as strings, so a test can
 * check both the final state and the steps taken. Most cases store local categories with a chosen
 * journal second, build received ones with an older or newer change second, merge, then compare
 * records, parents and row dates. Where a call must be shown to be absent, the call list is
 * cleared after the set-up and before the merge.
 */
#include "app/core/journal/SyncCategoryMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/testing/MergeTestSupport.h"

namespace orv {
namespace {

using testing::mergeEntry;
using testing::MergeRecordingLogic;
using testing::MergeTest;

class SyncCategoryMergeTest : public MergeTest {
protected:
    void SetUp() override {
        MergeTest::SetUp();
        categories = logic<MergeRecordingLogic>("Categories");
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to
        // dereference a null logic.
        ASSERT_TRUE(categories);
    }

    // A category of the profile with a journal row of that second.
    std::shared_ptr<Categories> stored(const std::string& name,
                                       const std::shared_ptr<Categories>& parent,
                                       double journalSeconds) {
        auto category = Categories::create();
        category->setName(name);
        if (parent) {
            category->setParentCategory(parent);
        }
        // The entry passed along gives the row its second, and sendICloud = false keeps the set-up
        // from asking for a send. EXPECT is used because the ASSERT macros return void and can't
        // stand in a function that returns a value.
        EXPECT_TRUE(categories
                        ->addObject(category, {.syncFromICloud = mergeEntry(category, "category", 2,
                                                                            journalSeconds),
                                               .perform = false,
                                               .sendICloud = false})
                        .ok());
        return category;
    }
    // A received copy of a category with that key.
    static std::shared_ptr<Categories> copyOf(const std::string& key, double changedSeconds) {
        // A separate object with the same key as the local one, so comparing pointers later tells
        // which side ended up in the records. The change second is what the merge weighs against
        // the local row.
        auto copy = Categories::create();
        copy->setPrimaryKey(key);
        copy->setDateLastChange(fnd::Date(changedSeconds));
        return copy;
    }
    // Matches the whole recorded string: "update " needs the key after it, while "remove" and
    // "contains" are matched as bare words.
    bool called(const std::string& call) {
        return std::find(categories->calls.begin(), categories->calls.end(), call) !=
               categories->calls.end();
    }

    // Tests read calls and records from it, and steer the merge through withTransactions and
    // writesBeforeFailure.
    std::shared_ptr<MergeRecordingLogic> categories;
};

TEST_F(SyncCategoryMergeTest, ANewParentBringsItsNewSubcategoryWithARowOfItsOwn) {
    auto received = Categories::create();
    auto child = Categories::create();
    child->setParentCategory(received);
    received->setCategoryArray({child});
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 1, 300), nullptr, false, true));
    EXPECT_EQ(categories->records.count(received->primaryKey()), 1u);
    EXPECT_EQ(categories->records.count(child->primaryKey()), 1u);
    SyncPtr childRow = journal->getSync(child->primaryKey());
    ASSERT_TRUE(childRow);
    // The child came without an entry of its own, so its row takes the second of the parent's
    // entry, 300.
    EXPECT_EQ(childRow->systemDate(), fnd::Date(300));
    EXPECT_EQ(received->categoryArray(), Categories::List{child});
    EXPECT_EQ(child->parentCategory(), received);
    EXPECT_EQ(journal->getSync(received->primaryKey())->sourceID(), "OVCSync");
}

TEST_F(SyncCategoryMergeTest, ANewSubcategoryNamingItsParentByKeyIsGivenTheReceivedParent) {
    // As the dictionary form brings it: the child names its parent's key, not the object.
    auto received = Categories::create();
    auto child = Categories::create();
    child->setParentCategoryPrimaryKey(received->primaryKey());
    received->setCategoryArray({child});
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 1, 300), nullptr, false, true));
    EXPECT_EQ(categories->records.count(child->primaryKey()), 1u);
    // It holds the parent itself, not only a key to look up.
    categories->records.erase(received->primaryKey());
    // The parent's record has just been erased, so it can't come from the records any more; the
    // merge must have set the object on the child.
    EXPECT_EQ(child->parentCategory(), received);
}

TEST_F(SyncCategoryMergeTest, ANewChildOfASplitOffParentIsAddedAfterItWithTheParentsEntry) {
    auto received = Categories::create();
    // This value is what makes the received category a split-off one. With it the child is still
    // written as a record but gets no journal row of its own, unlike the new children in the tests
    // above.
    received->setCheckForGeneralCategory("former-parent");
    auto child = Categories::create();
    received->setCategoryArray({child});
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 1, 300), nullptr, false, true));
    EXPECT_FALSE(journal->getSync(child->primaryKey()));
    EXPECT_EQ(categories->records.count(child->primaryKey()), 1u);
    const auto parentInsert = std::find(categories->calls.begin(), categories->calls.end(),
                                        "insert " + received->primaryKey());
    const auto childInsert = std::find(categories->calls.begin(), categories->calls.end(),
                                       "insert " + child->primaryKey());
    // Iterators of one vector compare by position. If the parent's insert were missing, its
    // iterator would be end(), which is less than nothing in the list, so the check would fail
    // then too.
    EXPECT_LT(parentInsert, childInsert);
}

// The received copy is older (200) than the local row (500), so by date alone the local place
// wins. A transaction on either side overrides that and moves the subcategory under the received
// parent.
TEST_F(SyncCategoryMergeTest, AnOlderSubcategoryStaysUnlessEitherSideHasTransactions) {
    struct Case {
        const char* name;
        bool localHasTransactions;
        bool receivedHasTransactions;
        bool moved;
    };
    const Case cases[] = {
        {"no transactions: the local place wins", false, false, false},
        {"local transactions", true, false, true},
        {"received transactions", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round stores new categories, so a subcategory moved in one round isn't the one
        // tested in the next.
        auto localParent = stored("Home", nullptr, 100);
        auto local = stored("Rent", localParent, 500);
        if (c.localHasTransactions) {
            categories->withTransactions.insert(local->primaryKey());
        }
        auto received = Categories::create();
        auto child = copyOf(local->primaryKey(), 200);  // older than the local row
        child->setExistTransaction(c.receivedHasTransactions);
        received->setCategoryArray({child});
        categories->calls.clear();
        // The entry's second, 600, is later than the local row, yet it doesn't make the child
        // newer: the first case shows that the child is judged by its own 200 against 500.
        ASSERT_TRUE(
            journal->syncObject(mergeEntry(received, "category", 1, 600), nullptr, false, true));
        EXPECT_EQ(called("update " + local->primaryKey()), c.moved);
        // A subcategory that stays with its local parent is also taken out of the received
        // parent's list, so the two never both claim it.
        EXPECT_EQ(received->categoryArray().size(), c.moved ? 1u : 0u);
        EXPECT_EQ(categories->records[local->primaryKey()], c.moved ? child : local);
        if (c.moved) {
            EXPECT_EQ(child->parentCategory(), received);
            // Its row keeps its place in the journal, re-dated like the received entry.
            EXPECT_EQ(journal->getSync(local->primaryKey())->systemDate(), fnd::Date(600));
        }
    }
}

// "General" is the only child of the split-off "Car". Once the newer copy moves it under the
// received parent, "Car" is left empty, and the merge marks it deleted and sends that one entry.
TEST_F(SyncCategoryMergeTest, AnEmptiedSplitOffParentIsRetiredAndSentWhateverTheFlag) {
    auto splitParent = stored("Car", nullptr, 100);
    splitParent->setCheckForGeneralCategory("old-car");
    // The mark was set after the add, so a second write is needed to store it, again without
    // asking for a send.
    ASSERT_TRUE(categories
                    ->editObject(splitParent,
                                 {.syncFromICloud = mergeEntry(splitParent, "category", 2, 100),
                                  .perform = false,
                                  .sendICloud = false})
                    .ok());
    auto local = stored("General", splitParent, 100);
    auto received = Categories::create();
    auto child = copyOf(local->primaryKey(), 400);  // newer
    received->setCategoryArray({child});
    // Cleared so that only what the merge itself sends is counted below.
    cloud->sent.clear();
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 1, 500), nullptr, false, true));
    EXPECT_TRUE(splitParent->isDeleted());
    const auto sent = cloud->sentEntries();
    // ASSERT, because the next line indexes the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].entry->itemId(), splitParent->primaryKey());
    // A child that wins by being newer keeps its own second, 400, in its row. One that is older
    // and moves only because of transactions takes the entry's second instead, as the test before
    // this one shows.
    EXPECT_EQ(journal->getSync(local->primaryKey())->systemDate(), fnd::Date(400));
}

// "Food" is a top-level category here but arrives as a subcategory. Its own child "Bakery" is
// handed to the received parent and ends up beside "Food", so the tree stays two levels deep.
TEST_F(SyncCategoryMergeTest, ANewerSubcategoryThatIsALocalParentHandsOverItsChildren) {
    auto local = stored("Food", nullptr, 100);
    auto grandchild = stored("Bakery", local, 100);
    auto received = Categories::create();
    auto child = copyOf(local->primaryKey(), 300);
    received->setCategoryArray({child});
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 1, 350), nullptr, false, true));
    EXPECT_EQ(grandchild->parentCategoryPrimaryKey(), received->primaryKey());
    EXPECT_TRUE(called("update " + grandchild->primaryKey()));
    // "Bakery" wasn't part of the received data, so its row is dated by the entry, 350, and not by
    // the copy of "Food", 300.
    EXPECT_EQ(journal->getSync(grandchild->primaryKey())->systemDate(), fnd::Date(350));
}

// The received copy (50) is older than the local row (100) in both cases. Bringing subcategories
// of its own proves it is a parent on the other side, so it leaves "Home" and moves up; without
// them the older copy loses.
TEST_F(SyncCategoryMergeTest, ASubcategoryReceivedAsAParentMovesUpWhateverItsDate) {
    struct Case {
        const char* name;
        bool bringsChildren;
        bool moved;
    };
    const Case cases[] = {
        {"received with subcategories of its own: it moves up a level", true, true},
        {"received without subcategories: the older copy changes nothing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto localParent = stored("Home", nullptr, 100);
        auto local = stored("Rent", localParent, 100);
        auto received = copyOf(local->primaryKey(), 50);  // older than the local row
        // Declared outside the branch because the checks after the merge need its key. It stays
        // null in the second case, which is why those checks sit under c.moved.
        std::shared_ptr<Categories> newChild;
        if (c.bringsChildren) {
            newChild = Categories::create();
            newChild->setName("Deposit");
            newChild->setParentCategory(received);
            received->setCategoryArray({newChild});
        } else {
            received->setCategoryArray({});
        }
        categories->calls.clear();
        ASSERT_TRUE(
            journal->syncObject(mergeEntry(received, "category", 2, 600), nullptr, false, true));
        EXPECT_EQ(called("update " + local->primaryKey()), c.moved);
        EXPECT_EQ(categories->records[local->primaryKey()], c.moved ? received : local);
        if (c.moved) {
            EXPECT_EQ(received->parentCategory(), nullptr);
            EXPECT_EQ(categories->records.count(newChild->primaryKey()), 1u);
            EXPECT_EQ(journal->getSync(local->primaryKey())->systemDate(), fnd::Date(600));
        }
    }
}

TEST_F(SyncCategoryMergeTest, AnEntryThatChangesNothingLeavesTheListsAlone) {
    auto local = stored("Books", nullptr, 500);
    auto received = copyOf(local->primaryKey(), 500);
    received->setCategoryArray({});
    categories->calls.clear();
    // Applied by the conflict rule (a later second) but not newer than the category itself.
    received->setDateLastChange(fnd::Date(400));
    // The entry's 501 is one second past the local row's 500, so it is accepted; the category
    // inside says 400, so there is nothing to write for it.
    ASSERT_TRUE(
        journal->syncObject(mergeEntry(received, "category", 2, 501), nullptr, false, true));
    EXPECT_FALSE(called("remove"));
    EXPECT_FALSE(called("contains"));
    EXPECT_FALSE(called("update " + local->primaryKey()));
    // The list was set above, so finding it not loaded shows that the merge itself dropped it.
    EXPECT_FALSE(received->isCategoryArrayLoaded());
}

// Two subcategories arrive: one that exists locally and is newer, and one that is new. The first
// write succeeds and the second fails, so the test shows that work already done is taken back as
// well.
TEST_F(SyncCategoryMergeTest, AStepThatFailsLeavesTheDatabaseAndTheListsAsBefore) {
    auto localParent = stored("Home", nullptr, 100);
    auto local = stored("Rent", localParent, 100);
    // Taken before the merge, to compare with the number of rows and the date of the local row
    // afterwards.
    const int64_t rowsBefore = journalRows();
    const SyncPtr rowBefore = journal->getSync(local->primaryKey());
    auto received = Categories::create();
    auto moved = copyOf(local->primaryKey(), 300);
    auto fresh = Categories::create();
    received->setCategoryArray({moved, fresh});
    // The moved subcategory is written; adding the new one fails.
    categories->writesBeforeFailure = 1;
    cloud->sent.clear();
    EXPECT_FALSE(
        journal->syncObject(mergeEntry(received, "category", 1, 400), nullptr, true, true));
    // Put back before the queue is drained, so the forced failure touches the merge alone and not
    // the work that follows it.
    categories->writesBeforeFailure = -1;
    // Work posted to the main queue has to run first, or the checks below could look too early.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalRows(), rowsBefore);
    // The row must read 100 again, not the 300 of the copy that had been written before the
    // failure.
    EXPECT_EQ(journal->getSync(local->primaryKey())->systemDate(), rowBefore->systemDate());
    EXPECT_FALSE(journal->getSync(received->primaryKey()));
    EXPECT_FALSE(provider->getObject(received->primaryKey(), "Categories"));
    EXPECT_FALSE(provider->getObject(fresh->primaryKey(), "Categories"));
    EXPECT_TRUE(cloud->sentEntries().empty());
    // A failed merge must also close what it opened, or the count of running merges would stay
    // above zero.
    EXPECT_EQ(journal->mergeSettle().running(), 0);
    // The local subcategory is filed again as its row says.
    EXPECT_TRUE(called("contains"));
}

}  // namespace
}  // namespace orv
