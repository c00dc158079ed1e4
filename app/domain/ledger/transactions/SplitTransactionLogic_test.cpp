/*
 * Checks the split line storage against the test database by writing through the logic and
 * counting rows with plain SQL. The fixture gets the logic from the provider and builds lines and
 * transactions in memory; nothing is stored until a test saves it. The cases cover reading a row,
 * order by index, replacing and adopting lines, undoing a failed save, and writes of single lines.
 * Several cases build on the rows left by their own earlier steps, so the order of statements
 * within a test matters.
 */
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

class SplitTransactionLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        lines = provider->getLogic<SplitTransactionLogic>();
        // A fatal failure here keeps the test body from running with a null logic.
        ASSERT_TRUE(lines);
    }

    // An empty owner means "not assigned yet": `transactionWith` fills it in. A non-empty owner
    // stays, which is how the tests make lines that belong to another transaction.
    static std::shared_ptr<SplitTransaction> line(const std::string& owner,
                                                  const std::string& category, double sum,
                                                  int32_t index) {
        auto made = SplitTransaction::create();
        made->setTransactionPrimaryKey(owner);
        made->setCategoryPrimaryKey(category);
        made->setSum(sum);
        made->setIndex(index);
        return made;
    }
    // Lines without an owner get this transaction's key here, so a later save treats them as its
    // own and keeps their keys.
    std::shared_ptr<Transaction> transactionWith(
        std::vector<std::shared_ptr<SplitTransaction>> split) {
        auto transaction = Transaction::create();
        for (auto& each : split) {
            if (each->transactionPrimaryKey().empty()) {
                each->setTransactionPrimaryKey(transaction->primaryKey());
            }
        }
        transaction->setSplitArray(std::move(split));
        return transaction;
    }
    // Counts stored rows directly, so neither the line cache nor the lists held by transactions
    // can hide a missing or surplus row.
    int64_t rowsOf(const std::string& owner) {
        return count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                     owner + "'");
    }

    std::shared_ptr<SplitTransactionLogic> lines;
};

TEST_F(SplitTransactionLogicTest, RowReadsEveryColumnByPosition) {
    // The two rows differ in the category: L1 has one, while L2 has an empty key and a negative
    // sum.
    ASSERT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                   "`categoryPrimaryKey`, `sum`, `index`) VALUES ('L1', 'T1', 'C1', 12.5, 3), "
                   "('L2', 'T1', '', -4, 0)"),
              SQLITE_DONE);
    auto first = std::dynamic_pointer_cast<SplitTransaction>(lines->getObject("L1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->primaryKey(), "L1");
    EXPECT_EQ(first->transactionPrimaryKey(), "T1");
    EXPECT_EQ(first->categoryPrimaryKey(), std::optional<std::string>("C1"));
    EXPECT_DOUBLE_EQ(first->sum(), 12.5);
    EXPECT_EQ(first->index(), 3);
    // Cached: the same line twice.
    EXPECT_EQ(lines->getObject("L1"), first);

    auto second = std::dynamic_pointer_cast<SplitTransaction>(lines->getObject("L2"));
    ASSERT_TRUE(second);
    // The empty key is kept as an empty string, not turned into a missing value, yet it leads to
    // no category object.
    EXPECT_EQ(second->categoryPrimaryKey(), std::optional<std::string>(""));
    EXPECT_FALSE(second->category());
    EXPECT_FALSE(lines->getObject("missing"));
    EXPECT_FALSE(lines->getObjectWithStatement(nullptr));
}

TEST_F(SplitTransactionLogicTest, LinesComeBackByIndexAndFillTheTransaction) {
    // Saved in the order 2, 0, 1. Reading back 0, 1, 2 shows that the index decides the order, not
    // the order of insertion.
    auto transaction =
        transactionWith({line("", "C2", 2, 2), line("", "", 0, 0), line("", "C1", 1, 1)});
    ASSERT_TRUE(lines->saveSplitFor(*transaction).ok());
    auto read = Transaction::create();
    read->setPrimaryKey(transaction->primaryKey());
    lines->fillSplitArrayFor(*read);
    ASSERT_EQ(read->splitArray().size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->splitArray()[size_t(i)]->index(), i);
    }
    EXPECT_EQ(read->splitArray()[0]->categoryPrimaryKey(), std::optional<std::string>(""));

    auto empty = Transaction::create();
    // Starts with a line in memory but no stored rows, so the fill must replace the list, not add
    // to it.
    empty->setSplitArray({line("x", "", 1, 0)});
    lines->fillSplitArrayFor(*empty);
    EXPECT_TRUE(empty->splitArray().empty());
    EXPECT_TRUE(lines->splitArrayWithTransactionPrimaryKey("nobody").empty());
}

TEST_F(SplitTransactionLogicTest, SavingReplacesTheStoredLinesAndAdoptsCopiedOnes) {
    auto source = transactionWith({line("", "C1", 5, 0), line("", "C2", 7, 1)});
    ASSERT_TRUE(lines->saveSplitFor(*source).ok());
    const std::string firstKey = source->splitArray()[0]->primaryKey();

    // Saving again keeps the owned lines' keys.
    ASSERT_TRUE(lines->saveSplitFor(*source).ok());
    EXPECT_EQ(source->splitArray()[0]->primaryKey(), firstKey);
    EXPECT_EQ(rowsOf(source->primaryKey()), 2);

    // A copy carries the source's line objects: they get new keys and the new owner, and
    // the source's rows stay.
    auto copy = Transaction::create();
    copy->setSplitArray({line(source->primaryKey(), "C1", 5, 0)});
    // This key is still taken by a stored row of the source. The insert below can only succeed
    // because adoption gives the line a new one.
    copy->splitArray()[0]->setPrimaryKey(firstKey);
    ASSERT_TRUE(lines->saveSplitFor(*copy).ok());
    EXPECT_NE(copy->splitArray()[0]->primaryKey(), firstKey);
    EXPECT_EQ(copy->splitArray()[0]->transactionPrimaryKey(), copy->primaryKey());
    EXPECT_EQ(rowsOf(source->primaryKey()), 2);
    EXPECT_EQ(rowsOf(copy->primaryKey()), 1);

    // Indexes are stored as carried, not renumbered.
    copy->splitArray()[0]->setIndex(9);
    // The line belongs to the copy by now, so this save adopts nothing and only replaces its row.
    // A lone line with index 9 stays at 9 instead of moving to 0.
    ASSERT_TRUE(lines->saveSplitFor(*copy).ok());
    EXPECT_EQ(count("SELECT `index` FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                    copy->primaryKey() + "'"),
              9);

    // No lines: the stored ones go.
    source->setSplitArray({});
    ASSERT_TRUE(lines->saveSplitFor(*source).ok());
    EXPECT_EQ(rowsOf(source->primaryKey()), 0);
}

TEST_F(SplitTransactionLogicTest, AFailedSaveKeepsTheStoredLinesAndTheLinesKeys) {
    auto stored = transactionWith({line("", "C1", 5, 0), line("", "C2", 7, 1)});
    ASSERT_TRUE(lines->saveSplitFor(*stored).ok());

    // The second insert fails (a key already taken by another transaction's line): the delete
    // and the first insert are undone.
    auto other = transactionWith({line("", "C9", 1, 0)});
    ASSERT_TRUE(lines->saveSplitFor(*other).ok());
    // Carries the right owner, so adoption passes it by and its borrowed key reaches the insert,
    // where it collides with the other transaction's row.
    auto taken = line(stored->primaryKey(), "C3", 3, 2);
    taken->setPrimaryKey(other->splitArray()[0]->primaryKey());
    // Has a foreign owner, so the save gives it a new key and owner before the failure; both must
    // be restored.
    auto copied = line("elsewhere", "C4", 4, 3);
    const std::string copiedKey = copied->primaryKey();
    auto edited = stored->splitArray();
    // Placed first so that it is adopted and inserted before the failure. The save writes C4, C5's
    // neighbours C1 and C2, and then fails on C3.
    edited.insert(edited.begin(), copied);
    edited.push_back(taken);
    stored->setSplitArray(edited);

    EXPECT_FALSE(lines->saveSplitFor(*stored).ok());
    // The two rows are the original C1 and C2: their delete was undone and the inserted C4 is
    // gone.
    EXPECT_EQ(rowsOf(stored->primaryKey()), 2);
    EXPECT_EQ(rowsOf(other->primaryKey()), 1);
    EXPECT_EQ(copied->primaryKey(), copiedKey);
    EXPECT_EQ(copied->transactionPrimaryKey(), "elsewhere");
    // A failed save must not leave its savepoint open on this thread.
    EXPECT_FALSE(provider->inTransactionOnThisThread());

    // Inside an open savepoint of the caller the failure rolls back only its own work.
    ASSERT_TRUE(provider->beginTransaction());
    // Work of the caller that has to survive the failed save inside the same transaction.
    ASSERT_EQ(exec("INSERT INTO `keyWords` (`keyWord`, `categoryId`) VALUES ('kept', 'C')"),
              SQLITE_DONE);
    EXPECT_FALSE(lines->saveSplitFor(*stored).ok());
    ASSERT_TRUE(provider->commitTransaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `keyWords` WHERE `keyWord` = 'kept'"), 1);
    EXPECT_EQ(rowsOf(stored->primaryKey()), 2);
}

TEST_F(SplitTransactionLogicTest, SingleLineWritesAndDepersonalizing) {
    auto single = line("T9", "C1", 3, 0);
    // The first call finds no row and inserts; the second, after the sum changes, finds the key
    // and updates. The count therefore stays at 1.
    lines->saveObject(single);
    EXPECT_EQ(rowsOf("T9"), 1);
    single->setSum(8);
    lines->saveObject(single);
    EXPECT_EQ(rowsOf("T9"), 1);
    EXPECT_EQ(count("SELECT `sum` FROM `splitTransaction` WHERE `primaryKey` = '" +
                    single->primaryKey() + "'"),
              8);
    // A plain insert has no such fallback, so a key that is already stored is an error.
    EXPECT_FALSE(lines->insertLine(*single).ok());

    auto second = line("T9", "", 4, 1);
    ASSERT_TRUE(lines->insertLine(*second).ok());
    lines->depersonalizeData();
    // The sums were 8 and 4; both rows must now hold 10.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `sum` = 10"), 2);
    EXPECT_EQ(text("SELECT `categoryPrimaryKey` FROM `splitTransaction` WHERE `index` = 0"), "C1");

    ASSERT_TRUE(lines->deleteLine(*single).ok());
    EXPECT_EQ(rowsOf("T9"), 1);
    auto owner = Transaction::create();
    // The delete looks only at the transaction's key, so a fresh transaction with the key T9 is
    // enough to remove the remaining line.
    owner->setPrimaryKey("T9");
    ASSERT_TRUE(lines->deleteSplitFor(*owner).ok());
    EXPECT_EQ(rowsOf("T9"), 0);
}

}  // namespace
}  // namespace orv
