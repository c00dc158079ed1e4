// How a loaded transaction enters the account (OBCategoryLogic::detectTransactionType): its
// type, counterpart, category and duplicates, and the stored form it may already have.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"
#include "app/core/model/SplitTransaction.h"

namespace orv {
namespace {

class OBCategoryDetectionTest : public testing::BankingImportTest {
protected:
    void SetUp() override {
        BankingImportTest::SetUp();
        a = addAccount("A", Balance::kCashFlow, 0);
        b = addAccount("B", Balance::kCashFlow, 0);
        food = category("food", 2);
        rent = category("rent", 2);
        salary = category("salary", 1);
        // A logic reads its mapping once and keeps it, so the source has to be set before the
        // logic under test first needs it. Both mapped categories are expenses; salary is the only
        // income category and no text maps to it.
        OBCategoryLogic::setMappingSource([] {
            return std::unordered_map<std::string, std::string>{{"groceries", "food"},
                                                                {"rent", "rent"}};
        });
        reopenLedger();
        records = provider->getLogic<OBCategoryLogic>();
        matches = provider->getLogic<OnlineCategoryMatchLogic>();
        a = balances->sharedAccount("A");
        b = balances->sharedAccount("B");
    }

    // The loaded transaction stored as an import leaves it: the ledger row and its bank view.
    void storeImported(const std::shared_ptr<OBTransaction>& loaded,
                       const std::shared_ptr<Balance>& account) {
        // Detection comes first because it may give the transaction and its record another import
        // id, and both rows must be stored under the final one. Without the duplicate check and
        // with a strong add it does not stop at a stored form or a hand-entered twin.
        ASSERT_TRUE(records->detectTransactionType(*loaded, account, false, true));
        ASSERT_TRUE(records->addOnlineCategory(
                               std::static_pointer_cast<OBCategoryObject>(loaded->importCategory()))
                        .ok());
        ASSERT_TRUE(transactions->addWithRegisteredObject(loaded->transaction(), false).ok());
    }
    std::shared_ptr<Transaction> handEntered(int32_t type, double sum,
                                             const std::shared_ptr<Categories>& line) {
        auto t = transaction(type, sum);
        t->setCashFlow(a);
        t->addCategories(line)->setSum(sum);
        EXPECT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
        return t;
    }
    static std::string firstLine(const Transaction& t) {
        if (t.splitArray().empty()) {
            return "<none>";
        }
        return t.splitArray().front()->categoryPrimaryKey().value_or("");
    }

    std::shared_ptr<Balance> a, b;
    std::shared_ptr<Categories> food, rent, salary;
};

using Builder = testing::LoadedTransactionBuilder;

// The match for "Dining" is stored for expenses only (false is the flow). It is what keeps c2 an
// expense in spite of its transfer mark, while c3, whose text is only in the mapping, becomes a
// transfer.
TEST_F(OBCategoryDetectionTest, TypeAndCategoryOfALoadedTransaction) {
    storeMatch("Dining", false, "food");
    struct Case {
        std::string label;
        Builder load;
        std::optional<std::string> mode;
        bool imported;
        int32_t type;
        std::string line;
    };
    // For c4 the mapping answers rent, but rent is an expense category and the transaction an
    // income, so the lookup drops it and a line without category is added. c5 and c6 get the same
    // bare line because nothing matches their text.
    const std::vector<Case> cases = {
        {"mapped expense", Builder("c1").category("groceries"), std::nullopt, true,
         Transaction::kExpense, "food"},
        {"the user's match beats the provider's transfer mark",
         Builder("c2").category("Dining"), "transfer", true, Transaction::kExpense, "food"},
        {"a transfer mark without a match", Builder("c3").category("groceries"), "transfer", true,
         Transaction::kTransfer, "<none>"},
        {"income mapped to an expense category gets a bare line",
         Builder("c4").category("rent").income(), std::nullopt, true, Transaction::kIncome, ""},
        {"unknown category", Builder("c5").category("zzz"), std::nullopt, true,
         Transaction::kExpense, ""},
        {"no category", Builder("c6").category(std::nullopt), std::nullopt, true,
         Transaction::kExpense, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto loaded = c.load.build();
        loaded->setMode(c.mode);
        EXPECT_EQ(records->detectTransactionType(*loaded, a, true, false), c.imported);
        const auto& t = *loaded->transaction();
        EXPECT_EQ(t.transactionTypeIdentifier(), c.type);
        EXPECT_EQ(firstLine(t), c.line);
        if (c.type != Transaction::kTransfer) {
            EXPECT_EQ(t.cashFlowPrimaryKey(), "A");
            EXPECT_EQ(t.splitArray().front()->sum(), t.sum());
        }
    }
}

TEST_F(OBCategoryDetectionTest, ATransferBetweenTwoBankAccountsLinksBothHalves) {
    // The income half arrived first on B.
    auto incoming = Builder("in-1").sum(100).income().category(std::nullopt).build();
    storeImported(incoming, b);
    auto outgoing = Builder("out-1").sum(100).category(std::nullopt).build();
    // Detection finds the income on B as counterpart. Its account B and its 100 become the far
    // side of the outgoing transaction, and the stored row moves its own account from the first
    // side to the second.
    ASSERT_TRUE(records->detectTransactionType(*outgoing, a, true, false));
    EXPECT_EQ(outgoing->transaction()->transactionTypeIdentifier(), Transaction::kTransfer);
    EXPECT_EQ(outgoing->transaction()->cashFlowPrimaryKey(), "A");
    EXPECT_EQ(outgoing->transaction()->obSecondCashFlowPrimaryKey(), "B");
    EXPECT_EQ(outgoing->transaction()->obSecondSum(), 100);
    // The income on B is now a transfer from A into B.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'in-1' AND "
                    "transactionType = 2 AND obCashFlowPrimaryKey = 'A' AND obSum = 100 AND "
                    "secondCashFlowPrimaryKey = 'B' AND secondSum = 100"),
              1);
}

TEST_F(OBCategoryDetectionTest, TheCounterpartIsLeftAloneWhenADuplicateIsFound) {
    auto incoming = Builder("in-2").sum(100).income().category(std::nullopt).build();
    storeImported(incoming, b);
    // A hand-entered transfer out of A of the same amount that day.
    auto mine = transaction(Transaction::kTransfer, 100);
    // A counterpart is changed on a copy and saved only when no duplicate is found, so the stored
    // income keeps type 1 although the amounts would pair.
    mine->setCashFlow(a);
    mine->setSecondCashFlow(b);
    mine->setSecondSum(100);
    ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
    auto outgoing = Builder("out-2").sum(100).category(std::nullopt).build();
    EXPECT_FALSE(records->detectTransactionType(*outgoing, a, true, false));
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'in-2' AND "
                    "transactionType = 1"),
              1);
}

// The income of 40 sits on A itself. Its side equals the account of the load, so it is dropped as
// a counterpart and the expense goes on to the mapping: groceries gives food.
TEST_F(OBCategoryDetectionTest, ACounterpartOnTheSameAccountIsIgnored) {
    auto incoming = Builder("in-3").sum(40).income().category(std::nullopt).build();
    storeImported(incoming, a);
    auto outgoing = Builder("out-3").sum(40).category("groceries").build();
    ASSERT_TRUE(records->detectTransactionType(*outgoing, a, true, false));
    EXPECT_EQ(outgoing->transaction()->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(firstLine(*outgoing->transaction()), "food");
}

// One candidate takes over the loaded bank view, under its own import id if it has one and under a
// new key if not. With two there is no telling which is meant, so nothing is written, yet the
// loaded one still stays out.
TEST_F(OBCategoryDetectionTest, HandEnteredCandidatesStopTheImport) {
    struct Case {
        std::string label;
        int candidates;
        bool withImportId;
    };
    for (const Case& c : std::vector<Case>{{"one without import id", 1, false},
                                           {"one with an import id", 1, true},
                                           {"two", 2, false}}) {
        SCOPED_TRACE(c.label);
        // Each round starts without the rows of the last; a leftover hand-entered expense of 12.5
        // would add a candidate.
        exec("DELETE FROM transactions WHERE transactionType <> 7");
        exec("DELETE FROM onlineCategories");
        std::vector<std::shared_ptr<Transaction>> mine;
        for (int i = 0; i < c.candidates; ++i) {
            mine.push_back(handEntered(Transaction::kExpense, 12.5, food));
        }
        if (c.withImportId) {
            // This id has no bank view behind it yet, so the loaded view is stored under ofx-77
            // and the id itself must not change.
            mine.front()->setImportId(std::string("ofx-77"));
            ASSERT_TRUE(transactions->editObject(mine.front()).ok());
        }
        auto loaded = Builder("dup-1").sum(12.5).category("groceries").description("SHOP").build();
        EXPECT_FALSE(records->detectTransactionType(*loaded, a, true, false));
        if (c.candidates == 1) {
            const std::string key = text("SELECT importId FROM transactions WHERE primaryKey = '" +
                                         mine.front()->primaryKey() + "'");
            if (c.withImportId) {
                EXPECT_EQ(key, "ofx-77");
            }
            ASSERT_FALSE(key.empty());
            EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = '" + key + "'"), 1);
            EXPECT_EQ(text("SELECT category || '|' || description FROM onlineCategories WHERE "
                           "primaryKey = '" + key + "'"),
                      "groceries|SHOP");
        } else {
            EXPECT_EQ(count("SELECT COUNT(*) FROM onlineCategories"), 0);
            EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId <> ''"), 0);
        }
    }
    // Without the check the loaded one is imported.
    auto loaded = Builder("dup-2").sum(12.5).category("groceries").build();
    // The two candidates of the last round are still stored, so it is the switched-off check alone
    // that lets this one through.
    EXPECT_TRUE(records->detectTransactionType(*loaded, a, false, false));
}

// The provider ids decide when the load has them and a stored bank view carries the same pair.
// Otherwise the import id decides, unless both sides have provider transaction ids that differ:
// then X is another bank transaction and the load moves on to X1.
TEST_F(OBCategoryDetectionTest, AStoredFormIsFoundByProviderIdsThenByImportId) {
    struct Case {
        std::string label;
        Builder stored;
        bool deleteStored;
        bool deleteRecord;
        Builder load;
        bool strongAdd;
        bool imported;
        std::string importIdAfter;
    };
    const std::vector<Case> cases = {
        {"same again", Builder("X").providerIds("p", "t1"), false, false,
         Builder("X").providerIds("p", "t1"), false, false, "X"},
        {"same again, strong add", Builder("X").providerIds("p", "t1"), false, false,
         Builder("X").providerIds("p", "t1"), true, true, "X"},
        {"the provider ids under another import id", Builder("X").providerIds("p", "t1"), false,
         false, Builder("Y").providerIds("p", "t1"), false, false, "Y"},
        {"another bank transaction under the same import id", Builder("X").providerIds("p", "t1"),
         false, false, Builder("X").providerIds("p", "t2"), false, true, "X1"},
        {"older import without provider ids: the import id decides", Builder("X"), false, false,
         Builder("X").providerIds("p", "t2"), false, false, "X"},
        {"a load without provider ids: the import id decides",
         Builder("X").providerIds("p", "t1"), false, false, Builder("X"), false, false, "X"},
        {"deleted by the user: imported again", Builder("X").providerIds("p", "t1"), true, false,
         Builder("X").providerIds("p", "t1"), false, true, "X"},
        {"deleted with its bank view marked", Builder("X").providerIds("p", "t1"), true, true,
         Builder("X").providerIds("p", "t1"), false, false, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        exec("DELETE FROM transactions WHERE transactionType <> 7");
        exec("DELETE FROM onlineCategories");
        // The rows went by plain SQL, so cached objects would still answer for them; the cache has
        // to be emptied too.
        provider->clearAllObjects();
        storeImported(c.stored.build(), a);
        if (c.deleteStored) {
            exec("UPDATE transactions SET isDeleted = 1 WHERE importId = 'X'");
        }
        // The mark on the bank view is what makes a deletion final: a deleted transaction with an
        // unmarked view is imported again, one with a marked view is not.
        if (c.deleteRecord) {
            exec("UPDATE onlineCategories SET isDeleted = 1 WHERE primaryKey = 'X'");
        }
        // The marks above were set by SQL as well. Detection asks the cache first and would
        // otherwise see the undeleted objects.
        provider->clearAllObjects();
        auto loaded = c.load.build();
        EXPECT_EQ(records->detectTransactionType(*loaded, a, true, c.strongAdd), c.imported);
        EXPECT_EQ(loaded->transaction()->importId(), c.importIdAfter);
        // The record is found by the transaction's import id, so a new suffix has to reach both.
        EXPECT_EQ(loaded->importCategory()->primaryKey(), c.importIdAfter);
    }
}

TEST_F(OBCategoryDetectionTest, TheNextFreeSuffixPassesStoredAndLoadedIds) {
    storeImported(Builder("X").providerIds("p", "t1").build(), a);
    storeImported(Builder("X1").providerIds("p", "t2").build(), a);
    storeImported(Builder("X12").providerIds("p", "t3").build(), a);
    storeImported(Builder("Xa9").providerIds("p", "t4").build(), a);
    // X has no suffix and the one of Xa9 is no number, so 1 and 12 count and the answer is 13; the
    // gap from 2 to 11 is not filled.
    EXPECT_EQ(records->nextFreeImportId("X", nullptr), "X13");
    const std::unordered_set<std::string> taken = {"X13", "X20", "Y99"};
    // X20 is the highest now, though no row holds it, and Y99 has another prefix.
    EXPECT_EQ(records->nextFreeImportId("X", &taken), "X21");
    EXPECT_EQ(records->nextFreeImportId("Z", nullptr), "Z1");
    // A pattern character in the id is only a character.
    EXPECT_EQ(records->nextFreeImportId("X%", nullptr), "X%1");
}

TEST_F(OBCategoryDetectionTest, AnOlderLoadedTransactionOnlyHandsItsBankViewToAUniqueDuplicate) {
    auto mine = handEntered(Transaction::kExpense, 9, food);
    auto loaded = Builder("old-1").sum(9).category("groceries").build();
    ASSERT_TRUE(records->handleOldTransaction(*loaded, a).ok());
    // The key is newly made, not old-1: the loaded transaction is never stored and leaves only its
    // texts.
    const std::string key = transactions->getTransaction(mine->primaryKey())->importId().value_or("");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(text("SELECT category FROM onlineCategories WHERE primaryKey = '" + key + "'"),
              "groceries");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'old-1'"), 0);
    // A failure of the transaction's save keeps the bank view out too.
    auto other = handEntered(Transaction::kExpense, 11, food);
    // The bank view is written first and the import id of the transaction second. Refusing that
    // update shows that both share one savepoint.
    failWritesTo("transactions", "UPDATE");
    EXPECT_FALSE(records->handleOldTransaction(*Builder("old-2").sum(11).build(), a).ok());
    allowWritesTo("transactions", "UPDATE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM onlineCategories"), 1);
    EXPECT_EQ(text("SELECT IFNULL(importId, '') FROM transactions WHERE primaryKey = '" +
                   other->primaryKey() + "'"),
              "");
}

}  // namespace
}  // namespace orv
