/*
 * Checks how settings made on stored pending bank transactions pass to the posted transactions
 * that replace them. Pending ones are written to the store under the bank account, posted ones
 * exist only as loaded objects, and the logic under test reads the former itself and changes the
 * latter in place. Results are compared as short strings, and the log lines are counted too, since
 * a skipped match and a missing one leave the posted transaction equally untouched. A table of
 * cases covers matching and order; a second test covers ownership of copied lines, loan parts and
 * look-ups that find nothing.
 */
#include "app/domain/banking/import/OBPendingTransactionLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

// The two accounts and the category are made anew for each test. Their keys "bank", "savings" and
// "food" are what the expected strings and the queries below spell out, so renaming one means
// changing those as well.
class OBPendingTransactionTest : public testing::BankingImportTest {
protected:
    void SetUp() override {
        BankingImportTest::SetUp();
        bank = addAccount("bank", Balance::kCashFlow, 0);
        savings = addAccount("savings", Balance::kCashFlow, 0);
        food = category("food", 2);
    }

    // A pending bank transaction the user edited: stored in the bank account.
    struct Pending {
        double sum;
        std::string description;
        bool income;
        // When false, the stored transaction still gets a split line, but one without a category.
        // The logic then leaves the posted lines alone and passes on only the type, accounts and
        // other fields.
        bool withCategory;
        int32_t type;  // the user's type
    };
    // The index goes into the builder's key, so the pending transactions of one case need
    // different ones. ASSERT_TRUE leaves only this helper on failure, not the calling test, which
    // is why the helper returns void.
    void storePending(const Pending& p, int index) {
        auto t = testing::LoadedTransactionBuilder("pending-" + std::to_string(index))
                     .sum(p.sum)
                     .description(p.description)
                     .income(p.income)
                     .pending()
                     .build()
                     ->transaction();
        t->setTransactionTypeIdentifier(p.type);
        t->setCashFlow(bank);
        // Only a transfer gets a second account, so "savings" in a result shows that the account
        // reference came from a pending transfer.
        if (p.type == Transaction::kTransfer) {
            t->setSecondCashFlow(savings);
            t->setSecondSum(p.sum);
        }
        // 6 is the type for which the logic also copies the loan parts; for other types these
        // would not be passed on.
        if (p.type == 6) {
            t->setInterest(1.5);
            t->setPrincipal(7);
        }
        t->setIsBalanceChange(true);
        t->addCategories(p.withCategory ? food : nullptr)->setSum(p.sum);
        ASSERT_TRUE(transactions->addObject(t).ok());
    }
    struct Posted {
        double sum;
        std::string description;
        bool income;
        bool withCategory;
    };
    // Builds a posted transaction without storing it. With a category it gets its own
    // "own<index>", distinct from "food", so a result tells whether the category was kept or
    // replaced.
    std::shared_ptr<OBTransaction> posted(const Posted& p, int index) {
        auto loaded = testing::LoadedTransactionBuilder("posted-" + std::to_string(index))
                          .sum(p.sum)
                          .description(p.description)
                          .income(p.income)
                          .build();
        if (p.withCategory) {
            loaded->transaction()->addCategories(category("own" + std::to_string(index), 2))
                ->setSum(p.sum);
        }
        return loaded;
    }
    // What a posted transaction received: "<first line's category>/<type>/<second account>".
    static std::string received(const Transaction& t) {
        // No category gives an empty first part: an untouched expense reads "/0/" and an untouched
        // income "/1/".
        auto first = t.firstCategoryInSplit();
        return (first ? first->primaryKey() : std::string()) + "/" +
               std::to_string(t.transactionTypeIdentifier()) + "/" + t.secondCashFlowPrimaryKey();
    }

    std::shared_ptr<Balance> bank, savings;
    std::shared_ptr<Categories> food;
};

TEST_F(OBPendingTransactionTest, APostedTransactionTakesWhatTheUserSetOnItsPendingForm) {
    struct Case {
        std::string label;
        std::vector<Pending> pending;
        std::vector<Posted> posted;
        // One string for each posted transaction, in the same order; the check loop indexes this
        // list by posted position, so it must not be shorter.
        std::vector<std::string> expected;
        // Each pending transaction with at least one uncategorised match logs one line, whether it
        // gives its settings or is skipped for having several; one with no match logs nothing.
        size_t infoLines;
    };
    // Order matters where several pending forms fit one posted transaction. With the bare form
    // first, the posted one becomes "/2/savings", still has no category and so matches again; the
    // second form then gives "food", type 6 and its own empty second account, ending at "food/6/"
    // after two lines. With the categorised form first, the posted one has "food" at once, the
    // transfer no longer matches, and the result stays "food/0/" with one line.
    const std::vector<Case> cases = {
        {"one match takes lines, type and accounts",
         {{12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP", false, false}},
         {"food/2/savings"}, 1},
        {"two matches: nobody changes, one line with the count",
         {{12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP", false, false}, {12.5, "SHOP", false, false}},
         {"/0/", "/0/"}, 1},
        {"a posted one with a category is never matched",
         {{12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP", false, true}},
         {"own0/0/"}, 0},
        {"a pending one without a category still gives type and accounts",
         {{12.5, "SHOP", false, false, Transaction::kTransfer}},
         {{12.5, "SHOP", false, false}},
         {"/2/savings"}, 1},
        {"sums differing in the last place",
         {{0.1 + 0.2, "SHOP", false, true, Transaction::kTransfer}},
         {{0.3, "SHOP", false, false}},
         {"/0/"}, 0},
        {"a sum of minus zero is the sum zero",
         {{0.0, "FEE", false, true, Transaction::kTransfer}},
         {{-0.0, "FEE", false, false}},
         {"food/2/savings"}, 1},
        {"another description", {{12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP ", false, false}}, {"/0/"}, 0},
        {"another flow", {{12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP", true, false}}, {"/1/"}, 0},
        {"no pending transactions", {}, {{12.5, "SHOP", false, false}}, {"/0/"}, 0},
        {"a category passed on stops later pending forms",
         {{12.5, "SHOP", false, true, Transaction::kExpense},
          {12.5, "SHOP", false, false, Transaction::kTransfer}},
         {{12.5, "SHOP", false, false}},
         {"food/0/"}, 1},
        {"a bare pending form first gives its type, a later one its lines and type",
         {{12.5, "SHOP", false, false, Transaction::kTransfer},
          {12.5, "SHOP", false, true, 6}},
         {{12.5, "SHOP", false, false}},
         {"food/6/"}, 2},
        {"pending forms of one sum each find the posted form of their own description",
         {{12.5, "SHOP", false, true, Transaction::kExpense},
          {12.5, "CAFE", false, false, Transaction::kTransfer},
          {7.0, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "CAFE", false, false}, {7.0, "CAFE", false, false}, {12.5, "SHOP", false, false}},
         {"/2/savings", "/0/", "food/0/"}, 2},
        {"two like pending forms over two like posted forms: each has two, nobody changes",
         {{12.5, "SHOP", false, true, Transaction::kTransfer},
          {12.5, "SHOP", false, true, Transaction::kTransfer}},
         {{12.5, "SHOP", false, false}, {12.5, "SHOP", false, false}},
         {"/0/", "/0/"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // All cases share one store, so pending transactions left from the previous case would
        // match again, many having the same sum and description.
        exec("DELETE FROM transactions WHERE isPending = 1");
        for (size_t i = 0; i < c.pending.size(); ++i) {
            storePending(c.pending[i], int(i));
        }
        std::vector<std::shared_ptr<OBTransaction>> loads;
        for (size_t i = 0; i < c.posted.size(); ++i) {
            loads.push_back(posted(c.posted[i], int(i)));
        }
        // Recording starts after the set-up, just before the call whose lines are counted.
        testing::ScopedLogRecorder log;
        OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
            loads, *transactions, bank, Transaction::kImportOnlineBanking);
        for (size_t i = 0; i < loads.size(); ++i) {
            EXPECT_EQ(received(*loads[i]->transaction()), c.expected[i]) << i;
        }
        size_t lines = 0;
        for (const auto& text : log.recorder->texts()) {
            // The comparison adds 1 or 0. Both messages of the logic begin with this prefix, so
            // applied and skipped matches are counted alike.
            lines += text.find("OBPendingTransactionLogic: ") != std::string::npos;
        }
        EXPECT_EQ(lines, c.infoLines);
        // Of the cases above, only "two matches" has two posted transactions and one line; there
        // the full text is checked, including the count and the pending transaction's key.
        if (c.posted.size() == 2 && c.infoLines == 1) {
            const std::string pendingKey =
                transactions->getAllPendingTransactions("bank", 3).front()->primaryKey();
            bool skipped = false;
            for (const auto& text : log.recorder->texts()) {
                skipped = skipped || text.find("OBPendingTransactionLogic: found 2 transactions for "
                                               "modify, all are skipped; \nThey have same data as " +
                                               pendingKey) != std::string::npos;
            }
            EXPECT_TRUE(skipped);
        }
    }
}

TEST_F(OBPendingTransactionTest, CopiedLinesAreThePostedTransactionsOwnAndLoanPartsComeWithType6) {
    storePending({40, "LOAN", false, true, 6}, 0);
    auto loaded = posted({40, "LOAN", false, false}, 0);
    OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
        {loaded}, *transactions, bank, Transaction::kImportOnlineBanking);
    const auto& t = *loaded->transaction();
    ASSERT_EQ(t.splitArray().size(), 1u);
    EXPECT_EQ(t.splitArray().front()->categoryPrimaryKey(), "food");
    // The copied line needs a key of its own: the pending transaction's line is still stored under
    // the old one, and is to be deletable without touching the posted transaction.
    EXPECT_NE(t.splitArray().front()->primaryKey(),
              text("SELECT primaryKey FROM splitTransaction WHERE transactionsPrimaryKey = "
                   "'" + transactions->getAllPendingTransactions("bank", 3).front()->primaryKey() + "'"));
    EXPECT_EQ(t.interest(), 1.5);
    EXPECT_EQ(t.principal(), 7);
    EXPECT_TRUE(t.isBalanceChange());
    // Another import type, or an account without a key, finds nothing.
    auto other = posted({40, "LOAN", false, false}, 1);
    // The pending loan is still stored and `other` equals it in sum, description and flow, so an
    // unchanged "/0/" comes from the look-up by import type and not from a failed comparison.
    OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
        {other}, *transactions, bank, 5);
    EXPECT_EQ(received(*other->transaction()), "/0/");
    auto keyless = Balance::create();
    keyless->setPrimaryKey("");
    // An empty account key makes the logic return before it queries for pending transactions.
    OBPendingTransactionLogic::setExistingCategoriesFromPendingWithNewTransactions(
        {other}, *transactions, keyless, Transaction::kImportOnlineBanking);
    EXPECT_EQ(received(*other->transaction()), "/0/");
}

}  // namespace
}  // namespace orv
