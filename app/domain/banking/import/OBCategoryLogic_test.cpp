/*
 * Checks how imported bank categories are stored, matched to the user's own categories and wiped
 * for an impersonal copy, against a real ledger reopened with a small test mapping. The tests
 * drive the logic through its public calls and the ledger's hooks, then read the tables, the
 * journal and the log as text, so that what was written is judged apart from what is cached. Most
 * of them share one bank account and a few categories, and those that need imported data store a
 * transaction together with its bank record. The mapping source is process-wide and is taken when
 * a logic is made, so it has to be set before the provider that will use it.
 */
#include "app/domain/banking/import/OBCategoryLogic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

class OBCategoryLogicTest : public testing::BankingImportTest {
protected:
    // Order matters here: the categories are stored first, then the mapping is replaced, then the
    // ledger is reopened. Logics and objects fetched earlier belong to the previous provider, so
    // the ones used with the new logic are fetched again afterwards.
    void SetUp() override {
        BankingImportTest::SetUp();
        bank = addAccount("bank", Balance::kCashFlow, 0);
        food = category("food", 2);
        salary = category("salary", 1);
        refunds = category("refunds", 1);
        // The entry "gone" points at a key that is never stored, which gives the tests a mapping
        // whose target is missing.
        OBCategoryLogic::setMappingSource([] {
            return std::unordered_map<std::string, std::string>{
                {"groceries", "food"}, {"refunds", "refunds"}, {"gone", "no-such-category"}};
        });
        // A new provider, so the records' logic reads the mapping above.
        reopenLedger();
        matches = provider->getLogic<OnlineCategoryMatchLogic>();
        records = provider->getLogic<OBCategoryLogic>();
        bank = balances->sharedAccount("bank");
        food = provider->getLogic<CategoryLogic>()->getCategory("food");
        salary = provider->getLogic<CategoryLogic>()->getCategory("salary");
    }

    // SQL concatenation with a NULL gives NULL, so a result such as "|ATM|acc||0" also proves that
    // the blank columns hold empty text, not NULL. A missing row reads as an empty string.
    std::string recordRow(const std::string& key) {
        return text("SELECT category || '|' || description || '|' || accountId || '|' || "
                    "transactionId || '|' || isDeleted FROM onlineCategories WHERE primaryKey = '" +
                    key + "'");
    }
    // A loaded transaction stored in the bank account with its record, as an import leaves it.
    std::shared_ptr<Transaction> imported(const std::string& importId, const std::string& text,
                                          bool income, const std::shared_ptr<Categories>& line) {
        auto loaded = testing::LoadedTransactionBuilder(importId).category(text).income(income).build();
        auto t = loaded->transaction();
        t->setCashFlow(bank);
        // The single split line carries the whole sum, so one category accounts for all of the
        // transaction.
        t->addCategories(line)->setSum(t->sum());
        EXPECT_TRUE(transactions->addObject(t).ok());
        EXPECT_TRUE(records
                        ->addOnlineCategory(
                            std::static_pointer_cast<OBCategoryObject>(loaded->importCategory()))
                        .ok());
        return t;
    }

    std::shared_ptr<Balance> bank;
    std::shared_ptr<Categories> food, salary, refunds;
};

TEST_F(OBCategoryLogicTest, RecordsAreStoredOnceAKeyAndJournaled) {
    auto record = OBCategoryObject::create("imp-1", std::string("groceries"), "SHOP", "acc", "tx");
    ASSERT_TRUE(records->addOnlineCategory(record).ok());
    EXPECT_EQ(recordRow("imp-1"), "groceries|SHOP|acc|tx|0");
    // The text lists key and operation. Across these tests 1 follows an added row, 2 an edited one
    // and 3 a removed one.
    EXPECT_EQ(journalOf("onlineCategories"), "imp-1:1;");

    // Stored again: the texts change, with an edit's journal entry.
    auto again = OBCategoryObject::create("imp-1", std::string("food"), "SHOP 2", "acc", "tx");
    ASSERT_TRUE(records->addOnlineCategory(again).ok());
    EXPECT_EQ(recordRow("imp-1"), "food|SHOP 2|acc|tx|0");
    EXPECT_EQ(journalOf("onlineCategories"), "imp-1:2;");

    // No category is stored as an empty text.
    ASSERT_TRUE(records->addOnlineCategory(
                    OBCategoryObject::create("imp-2", std::nullopt, "ATM", "acc", "")).ok());
    EXPECT_EQ(recordRow("imp-2"), "|ATM|acc||0");

    // Reopening gives a logic with nothing cached, so the first read has to come from the row. The
    // second read must then return the very same object, which is why pointers are compared.
    reopenLedger();
    records = provider->getLogic<OBCategoryLogic>();
    auto read = records->getRecord("imp-1");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqualToCategoryObject(*again));
    EXPECT_EQ(records->getRecord("imp-1"), read) << "cached";
    EXPECT_EQ(records->getRecord("absent"), nullptr);
    EXPECT_EQ(records->getRecord(""), nullptr);
}

TEST_F(OBCategoryLogicTest, AFailedWriteLeavesTheRecordAndTheJournalAsTheyWere) {
    ASSERT_TRUE(records->addOnlineCategory(
                    OBCategoryObject::create("imp-1", std::string("groceries"), "SHOP", "acc", "tx"))
                    .ok());
    // Both baselines are taken after the successful write, so a rise in either comes from the
    // failing calls.
    const int64_t entries = journalRows();
    const size_t sent = cloud->sent.size();
    for (const std::string operation : {"INSERT", "UPDATE"}) {
        SCOPED_TRACE(operation);
        testing::ScopedLogRecorder log;
        failWritesTo("onlineCategories", operation);
        // The key selects the statement: an unknown key leads to an INSERT, a stored one to an
        // UPDATE. Each round therefore hits exactly the operation that was made to fail.
        const std::string key = operation == "INSERT" ? "imp-new" : "imp-1";
        EXPECT_FALSE(records->addOnlineCategory(
                                OBCategoryObject::create(key, std::string("rent"), "X", "acc", "tx"))
                         .ok());
        // The block is lifted within the round, so the UPDATE round does not run with INSERT still
        // failing.
        allowWritesTo("onlineCategories", operation);
        EXPECT_EQ(recordRow("imp-1"), "groceries|SHOP|acc|tx|0");
        EXPECT_EQ(recordRow("imp-new"), "");
        EXPECT_EQ(journalRows(), entries);
        EXPECT_EQ(cloud->sent.size(), sent);
        EXPECT_FALSE(log.recorder->texts().empty());
    }
}

TEST_F(OBCategoryLogicTest, TheLedgerReadsAndRemovesRecordsThroughItsHooks) {
    auto pending = imported("imp-p", "groceries", false, food);
    pending->setIsPending(true);
    // The pending state is written to the ledger before the account's pending transactions are
    // booked further down.
    ASSERT_TRUE(transactions->editObject(pending).ok());
    auto hooks = TransactionLogic::writeHooks();
    ASSERT_TRUE(hooks.getOnlineCategory);
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(hooks.getOnlineCategory(*provider, "imp-p"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->category(), "groceries");
    ASSERT_TRUE(OnlineBankingHooks::shared());
    // Both hooks lead to the same cached record, so this compares identity, not content.
    EXPECT_EQ(OnlineBankingHooks::shared()->onlineCategory("imp-p"), record);
    EXPECT_EQ(OnlineBankingHooks::shared()->onlineCategory("absent"), nullptr);

    // Booking the pending transaction by hand takes its bank view away, journaled.
    transactions->updateToRegisteredAllPendingTransactionsForAccount("bank");
    EXPECT_EQ(recordRow("imp-p"), "");
    EXPECT_EQ(journalOf("onlineCategories"), "imp-p:3;");
}

TEST_F(OBCategoryLogicTest, TheUsersMatchComesBeforeTheMappingAndTheMappingKeepsTheFlow) {
    storeMatch("groceries", true, "salary");
    storeMatch("refunds", false, "no-such-category");
    struct Case {
        std::string label;
        std::optional<std::string> text;
        bool income;
        std::string category;  // "" for none
    };
    // Traced for "refunds": as an expense, the stored match names a missing category, so the
    // mapping is tried, but it gives an income category and the answer is none. As income, no
    // match is stored for that flow and the mapping answers with "refunds".
    const std::vector<Case> cases = {
        {"user match of another flow than its category", "groceries", true, "salary"},
        {"no user match: mapping of the same flow", "groceries", false, "food"},
        {"mapping of the other flow", "refunds", false, ""},
        {"user match to a missing category falls to the mapping", "refunds", true, "refunds"},
        {"mapped to a missing category", "gone", false, ""},
        {"unknown text", "fuel", false, ""},
        {"text compares exactly", "Groceries", false, ""},
        {"no category", std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The record is never stored: the lookup needs only its category text, so key and ids can
        // be arbitrary.
        auto record = OBCategoryObject::create("k", c.text, "", "", "");
        auto found = records->findCategoryByOnlineCategory(record, c.income, 3);
        EXPECT_EQ(found ? found->primaryKey() : "", c.category);
    }
    EXPECT_EQ(records->findFromOnlineCategoryMatchWith("groceries", true), "salary");
    // A match belongs to one flow: the income match of the same text does not answer for an
    // expense, and this call does not fall back to the mapping.
    EXPECT_EQ(records->findFromOnlineCategoryMatchWith("groceries", false), std::nullopt);
}

TEST_F(OBCategoryLogicTest, TheMappingIsReadOnceForAllThreads) {
    std::atomic<int> reads{0};
    OBCategoryLogic::setMappingSource([&reads] {
        ++reads;
        // The pause keeps the first read running while the other threads arrive. Without it they
        // might come only after the mapping is complete, and a missing lock could go unnoticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::unordered_map<std::string, std::string>{{"groceries", "food"}};
    });
    OBCategoryLogic fresh(provider, OBCategoryLogic::kModelClass);
    std::vector<std::thread> threads;
    std::atomic<int> seen{0};
    for (int i = 0; i < 6; ++i) {
        // Each thread adds the size of the mapping it sees, which is 1, so six threads give 6. A
        // thread that got the map before it was filled would lower the sum.
        threads.emplace_back([&] { seen += int(fresh.onlineCategoriesToCategories().size()); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(seen.load(), 6);
}

TEST_F(OBCategoryLogicTest, TheUsersAnswerLearnsForFutureOrAllTransactions) {
    auto restaurants = category("restaurants", 2);
    struct Case {
        int64_t action;
        std::string matchAfter;
        std::string otherLine;
    };
    // The expected match reads text, flow and category key, with 0 for an expense. The last column
    // is the line of a second transaction with the same text, which moves only when the answer
    // covers all transactions.
    const std::vector<Case> cases = {
        {OBCategoryLogic::kThisTransaction, "", "food"},
        {OBCategoryLogic::kFutureTransactions, "Dining|0|restaurants;", "food"},
        {OBCategoryLogic::kAllTransactions, "Dining|0|restaurants;", "restaurants"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        exec("DELETE FROM onlineCategoryMatch");
        // The suffix gives each round its own import ids, since transactions of earlier rounds
        // stay in the ledger.
        const std::string suffix = std::to_string(round++);
        auto edited = imported("edited" + suffix, "Dining", false, food);
        auto other = imported("other" + suffix, "Dining", false, food);
        ASSERT_TRUE(records->manualSelectCategory(restaurants, food, edited, c.action).ok());
        EXPECT_EQ(matchRows(), c.matchAfter);
        EXPECT_EQ(text("SELECT categoryPrimaryKey FROM splitTransaction WHERE "
                       "transactionsPrimaryKey = '" + other->primaryKey() + "'"),
                  c.otherLine);
        if (!c.matchAfter.empty()) {
            // The journal is not cleared between rounds, so the entry is searched for instead of
            // comparing the whole text.
            EXPECT_NE(journalOf("onlineCategoryMatch").find("Dining_0:"), std::string::npos);
        }
        // Cleanup for the next round: the other lines back in food.
        exec("UPDATE splitTransaction SET categoryPrimaryKey = 'food'");
    }
    // A stored match is pointed at the new category.
    exec("DELETE FROM onlineCategoryMatch");
    storeMatch("Dining", false, "food");
    auto again = imported("again", "Dining", false, food);
    ASSERT_TRUE(records->manualSelectCategory(restaurants, food, again,
                                              OBCategoryLogic::kFutureTransactions).ok());
    EXPECT_EQ(matchRows(), "Dining|0|restaurants;");
    // Without a bank view nothing is learnt.
    exec("DELETE FROM onlineCategoryMatch");
    auto handEntered = transaction(Transaction::kExpense, 5);
    handEntered->setCashFlow(bank);
    ASSERT_TRUE(transactions->addObject(handEntered).ok());
    // Even the widest answer succeeds without learning here, because a transaction entered by hand
    // has no provider text to match.
    ASSERT_TRUE(records->manualSelectCategory(restaurants, food, handEntered,
                                              OBCategoryLogic::kAllTransactions).ok());
    EXPECT_EQ(matchRows(), "");
}

TEST_F(OBCategoryLogicTest, ClearingTheCategoryForgetsTheMatchOfItsTextAndFlow) {
    auto t = imported("imp-d", "Dining", false, food);
    storeMatch("Dining", false, "food");
    storeMatch("Dining", true, "salary");
    testing::ScopedLogRecorder log;
    ASSERT_TRUE(records->deleteOnlineCategoryMatch(t).ok());
    EXPECT_EQ(matchRows(), "Dining|1|salary;");
    // The match's key joins text and flow, so "Dining" as an expense is "Dining_0". The income
    // match does not appear, so storing matches through the helper leaves no journal entry.
    EXPECT_EQ(journalOf("onlineCategoryMatch"), "Dining_0:3;");
    bool logged = false;
    for (const auto& line : log.recorder->texts()) {
        logged = logged ||
                 line.find("OBCategoryLogic: delete onlineCategoryMatchLogic: Dining_0") !=
                     std::string::npos;
    }
    EXPECT_TRUE(logged);
    // Again: no match, nothing happens.
    const int64_t entries = journalRows();
    ASSERT_TRUE(records->deleteOnlineCategoryMatch(t).ok());
    EXPECT_EQ(journalRows(), entries);
}

TEST(OBCategoryLogicText, ClearMemoTurnsSeparatorsIntoBlanksAndKeepsCase) {
    // Each separator becomes one blank and nothing is trimmed or merged: "A, B" gets two blanks,
    // and a final "\r" leaves a trailing one. Symbols such as "$", "+" and "|" stay, as do the
    // UTF-8 bytes of accented letters. The last input is split into several literals because "b"
    // and "c" are hex digits and would otherwise be read as part of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Coffee/Shop\tBerlin.Mitte", "Coffee Shop Berlin Mitte"},
        {"Line\nTwo\r", "Line Two "},
        {"A, B; C: D! (E) [F] {G} \"H\" 'I' #J %K &L *M ?N @O _P -Q \\R",
         "A  B  C  D   E   F   G   H   I   J  K  L  M  N  O  P  Q  R"},
        {"$5 + 3 = 8 | x ~ y ^ z < >", "$5 + 3 = 8 | x ~ y ^ z < >"},
        {"Caf\xC3\xA9 M\xC3\xBCller", "Caf\xC3\xA9 M\xC3\xBCller"},
        {"", ""},
        {std::string("a\x01" "b\x7f" "c"), "a b c"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(OBCategoryLogic::clearMEMO(text), expected) << text;
    }
}

TEST_F(OBCategoryLogicTest, AnImpersonalCopyKeepsOnlyFixedWords) {
    ASSERT_TRUE(records->addOnlineCategory(
                    OBCategoryObject::create("a", std::string("groceries"), "SHOP", "acc", "tx")).ok());
    ASSERT_TRUE(records->addOnlineCategory(
                    OBCategoryObject::create("b", std::nullopt, "", "", "")).ok());
    ASSERT_TRUE(records->depersonalizeDataChecked().ok());
    EXPECT_EQ(recordRow("a"), "online category|online description|accountId|transactionId|0");
    // Empty fields stay empty instead of receiving the fixed words, so the copy still shows which
    // records had no category or ids. The keys are kept, as both rows are still found by them.
    EXPECT_EQ(recordRow("b"), "||||0");
}

}  // namespace
}  // namespace orv
