/*
 * Checks that a split line's category key and category record stay consistent when set, archived,
 * written as JSON and copied. Each test builds a line, passes it through one of these routes and
 * compares what comes back. The fixture holds a model environment for the length of each test, and
 * the categories are made in memory and handed to the line directly.
 */
#include "app/core/model/SplitTransaction.h"

#include <gtest/gtest.h>

#include "app/core/model/Categories.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

class SplitTransactionTest : public ::testing::Test {
protected:
    testing::ScopedModelEnvironment scope;
};

TEST_F(SplitTransactionTest, CategoryKeyIsNoneUntilSetAndEmptyForNoCategory) {
    auto line = SplitTransaction::create();
    // No key at all and the empty key are told apart here: has_value() is false now, while after
    // setCategory(nullptr) the key is present and "".
    EXPECT_FALSE(line->categoryPrimaryKey().has_value());
    EXPECT_FALSE(line->category());

    auto food = Categories::create();
    line->setCategory(food);
    EXPECT_EQ(line->categoryPrimaryKey(), food->primaryKey());
    line->setCategory(nullptr);
    EXPECT_EQ(line->categoryPrimaryKey(), std::string());
    EXPECT_FALSE(line->category());

    // A new key drops the held record.
    line->setCategory(food);
    // The record held until now must not answer for the new key, so the read below has to go back
    // to a look-up.
    line->setCategoryPrimaryKey("other");
    EXPECT_FALSE(line->category());  // nothing to look it up in
}

TEST_F(SplitTransactionTest, ArchiveLeavesZerosOutAndReadsThemBack) {
    auto line = SplitTransaction::create();
    line->setTransactionPrimaryKey("tx-1");
    auto food = Categories::create();
    food->setName("Food");
    line->setCategory(food);

    // Sum and index were never set, so both are 0 and their keys must be missing from the archive.
    const fnd::Value::Dictionary archived = testing::dictionaryOf(line);
    EXPECT_TRUE(archived.contains(AnyCoder::shortKey("transactionPrimaryKey")));
    EXPECT_TRUE(archived.contains(AnyCoder::shortKey("category")));
    EXPECT_FALSE(archived.contains(AnyCoder::shortKey("sum")));
    EXPECT_FALSE(archived.contains(AnyCoder::shortKey("index")));

    // Both archive forms must give the same line, with the left-out zeros read back as 0.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto read = keyed ? testing::throughKeyedArchive<SplitTransaction>(line)
                          : testing::throughDictionary<SplitTransaction>(line);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->primaryKey(), line->primaryKey());
        EXPECT_EQ(read->transactionPrimaryKey(), "tx-1");
        EXPECT_EQ(read->index(), 0);
        EXPECT_EQ(read->sum(), 0);
        ASSERT_TRUE(read->category());
        EXPECT_EQ(read->category()->name(), "Food");
        // The key is declared notArchived, so it can only come back through the archived category
        // record.
        EXPECT_EQ(read->categoryPrimaryKey(), food->primaryKey());
    }

    // Without a category the line reads back uncategorised, its transaction key empty too.
    auto bare = testing::throughDictionary<SplitTransaction>(std::make_shared<SplitTransaction>());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->transactionPrimaryKey(), "");
    EXPECT_FALSE(bare->category());
}

TEST_F(SplitTransactionTest, JSONNamesTheTransactionInThePlural) {
    auto line = SplitTransaction::create();
    line->setTransactionPrimaryKey("tx-9");
    line->setSum(12.5);
    line->setIndex(2);
    auto rent = Categories::create();
    rent->setName("Rent");
    line->setCategory(rent);

    fnd::Value json = line->jsonObject();
    EXPECT_EQ(json["transactionsPrimaryKey"], fnd::Value("tx-9"));
    // The JSON uses the plural name alone; the field's own name must not appear beside it.
    EXPECT_EQ(json.find("transactionPrimaryKey"), nullptr);
    EXPECT_EQ(json["categoryPrimaryKey"], fnd::Value(rent->primaryKey()));
    EXPECT_EQ(json["category"]["name"], fnd::Value("Rent"));

    // Reading makes a new line; the nested category replaces the key given before it.
    json.dictionary()->insert_or_assign("categoryPrimaryKey", fnd::Value("stale"));
    // The key was changed to "stale" while the nested category still carries the rent key, so
    // getting the rent key back shows that the nested record decides.
    auto read = ModelJSONMapping::objectWithJSONObject<SplitTransaction>(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->transactionPrimaryKey(), "tx-9");
    EXPECT_EQ(read->sum(), 12.5);
    EXPECT_EQ(read->index(), 2);
    EXPECT_EQ(read->categoryPrimaryKey(), rent->primaryKey());
    // A text in place of a dictionary gives no object.
    EXPECT_FALSE(ModelJSONMapping::objectWithJSONObject<SplitTransaction>(fnd::Value("x")));
}

TEST_F(SplitTransactionTest, CopyKeepsKeysAndSharesTheCategory) {
    auto line = SplitTransaction::create();
    line->setTransactionPrimaryKey("tx-2");
    line->setSum(3);
    line->setIndex(1);
    auto food = Categories::create();
    line->setCategory(food);
    auto copy = std::dynamic_pointer_cast<SplitTransaction>(line->copyObject());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->primaryKey(), line->primaryKey());
    EXPECT_EQ(copy->transactionPrimaryKey(), "tx-2");
    // Pointers are compared: the copy holds the same Categories object, not a duplicate of it.
    EXPECT_EQ(copy->category(), food);
    // The key is declared notCopied, so it reaches the copy along with the category.
    EXPECT_EQ(copy->categoryPrimaryKey(), food->primaryKey());
    EXPECT_EQ(copy->index(), 1);
}

}  // namespace
}  // namespace orv
