/*
 * Tests KeyWordLogic on a stored `keyWords` table: reading by exact text, then adding, editing,
 * deleting and clearing, with the notices these cause. Stored categories and row counts are
 * checked with plain SQL, so a write is not judged by the logic's own reading alone. Notices are
 * counted only after the main queue is drained, because they are delivered there.
 */
#include "app/domain/ledger/transactions/KeyWordLogic.h"

#include <gtest/gtest.h>

#include <string>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/KeyWord.h"

namespace orv {
namespace {

class KeyWordLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        keyWords = provider->getLogic<KeyWordLogic>();
        ASSERT_TRUE(keyWords);
        observer = std::make_shared<fnd::Object>();
        keyWords->addTarget(observer, [this] { ++notices; });
    }

    // The category is made here and not stored itself; its key is the part of it that reaches the
    // keyword's row.
    static std::shared_ptr<KeyWord> keyWord(const std::string& text,
                                            const std::string& categoryKey) {
        auto made = KeyWord::create();
        made->setKeyWord(text);
        auto category = Categories::create();
        category->setPrimaryKey(categoryKey);
        made->setCategory(category);
        return made;
    }
    std::string categoryOf(const std::string& text) {
        // `this->` is needed because the parameter hides the inherited text(). The word is pasted
        // into the SQL, so it must hold no quote.
        return this->text("SELECT `categoryId` FROM `keyWords` WHERE `keyWord` = '" + text + "'");
    }

    std::shared_ptr<KeyWordLogic> keyWords;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(KeyWordLogicTest, RowReadsEveryColumnAndMatchesExactly) {
    ASSERT_EQ(exec("INSERT INTO `keyWords` (`categoryId`, `keyWord`, `isTransfer`) VALUES "
                   "('C1', 'Coffee', 1)"),
              SQLITE_DONE);
    auto found = keyWords->getKeyWord("Coffee");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->keyWord(), "Coffee");
    EXPECT_TRUE(found->isTransfer());
    // No category logic knows C1 here: the category is none.
    EXPECT_FALSE(found->category());
    // Each read makes a new object, so a change to one does not show in another.
    EXPECT_NE(keyWords->getKeyWord("Coffee"), found);

    // Case, a blank at either end, a missing last letter and the empty text each make a different
    // word.
    for (const char* other : {"coffee", "COFFEE", " Coffee", "Coffee ", "Coffe", ""}) {
        EXPECT_FALSE(keyWords->isKeyWord(other)) << "'" << other << "'";
    }
}

TEST_F(KeyWordLogicTest, WritesAndTheirNotices) {
    keyWords->addObject(keyWord("rent", "C1"));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(keyWords->getKeyWord("rent")->isTransfer());

    // A second insert of the same text fails, keeps the first row and tells nobody.
    EXPECT_FALSE(keyWords->insertKeyWord(*keyWord("rent", "C2")).ok());
    keyWords->addObject(keyWord("rent", "C2"));
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(categoryOf("rent"), "C1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `keyWords`"), 1);

    keyWords->editObject(keyWord("rent", "C3"));
    EXPECT_EQ(categoryOf("rent"), "C3");
    // Editing a text with no row changes nothing.
    keyWords->editObject(keyWord("none", "C3"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `keyWords`"), 1);

    auto uncategorised = KeyWord::create();
    uncategorised->setKeyWord("loose");
    ASSERT_TRUE(keyWords->insertKeyWord(*uncategorised).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `keyWords` WHERE `keyWord` = 'loose' AND "
                    "`categoryId` = ''"),
              1);

    keyWords->deleteObject(keyWord("rent", "C3"));
    fnd::testing::drainMainQueue();
    // One from the first add and one from this delete. The failed inserts, the edits and the
    // direct insertKeyWord() added none, or the drain would have delivered them by now.
    EXPECT_EQ(notices, 2);
    EXPECT_FALSE(keyWords->isKeyWord("rent"));

    failWritesTo("keyWords", "DELETE");
    keyWords->deleteObject(uncategorised);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(keyWords->isKeyWord("loose"));
    // Lifted before depersonalizeData(), which deletes from the same table.
    allowWritesTo("keyWords", "DELETE");

    keyWords->depersonalizeData();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `keyWords`"), 0);
    // Checked last, so it covers the inserts, edits and deletes above together.
    EXPECT_EQ(journalRows(), 0);
}

}  // namespace
}  // namespace orv
