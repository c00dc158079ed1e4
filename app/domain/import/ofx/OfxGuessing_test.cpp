// Category and class guessing for new statement lines, and the keywords learned from imports
// (OfxFileLogic), over earlier imports stored on a template profile.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/transactions/KeyWordLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/KeyWord.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

class OfxGuessingTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        wallet = addAccount("wallet", Balance::kCashFlow, 0);
        files = provider->getLogic<OfxFileLogic>();
        lines = provider->getLogic<OfxLogic>();
        keyWords = provider->getLogic<KeyWordLogic>();
        ASSERT_TRUE(files && lines && keyWords);
        food = category("food", Categories::kExpense);
        fuel = category("fuel", Categories::kExpense);
        rent = category("rent", Categories::kExpense);
        pay = category("pay", Categories::kIncome);
    }

    // An earlier import into `account` of the category, with its stored statement line.
    void storeImport(const std::string& key, const std::shared_ptr<Categories>& into,
                     const std::string& sic, const std::string& payee, const std::string& memo,
                     double date, int32_t importType = Transaction::kImportOFX,
                     const std::string& classKey = "") {
        auto t = transaction(into && into->isIncome() ? Transaction::kIncome : Transaction::kExpense,
                             10);
        t->setPrimaryKey("t-" + key);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setCashFlow(wallet);
        t->setDate(fnd::Date(date));
        t->setImportType(importType);
        t->setImportId(key);
        t->addCategories(into)->setSum(10);
        if (!classKey.empty()) {
            ASSERT_EQ(exec("INSERT OR IGNORE INTO classType (primaryKey, name) VALUES ('" +
                           classKey + "', '" + classKey + "')"),
                      SQLITE_DONE);
            auto type = ClassType::create();
            type->setPrimaryKey(classKey);
            t->setClassType(type);
        }
        ASSERT_TRUE(transactions->addObject(t).ok());
        if (importType == Transaction::kImportOFX) {
            auto line = Ofx::create();
            line->setPrimaryKey(key);
            line->setSIC(sic);
            line->setPAYEE(payee);
            line->setMEMO(memo);
            ASSERT_TRUE(lines->addObject(line).ok());
        } else {
            ASSERT_EQ(provider->executeSQL("INSERT INTO csv (primaryKey, description) VALUES (?, ?)",
                                           {fnd::Value(key), fnd::Value(memo)}),
                      SQLITE_DONE);
        }
    }
    void keyWord(const std::string& word, const std::string& categoryKey) {
        ASSERT_EQ(provider->executeSQL("INSERT INTO keyWords (keyWord, categoryId) VALUES (?, ?)",
                                       {fnd::Value(word), fnd::Value(categoryKey)}),
                  SQLITE_DONE);
    }
    // The category a keyword points to, "" for none.
    std::string keyWordCategory(const std::string& word) {
        return text("SELECT categoryId FROM keyWords WHERE keyWord = '" + word + "'");
    }
    // A new line as the parser makes it.
    static std::shared_ptr<OfxTransaction> newLine(const std::string& sic,
                                                   const std::string& payee,
                                                   const std::string& memo, bool income) {
        auto pair = std::make_shared<OfxTransaction>();
        auto line = Ofx::create();
        line->setSIC(sic);
        line->setPAYEE(payee);
        line->setMEMO(memo);
        pair->setStatementLine(line);
        pair->transaction()->setTransactionTypeIdentifier(income ? Transaction::kIncome
                                                                 : Transaction::kExpense);
        pair->setIncome(income);
        pair->setSum(25);
        return pair;
    }
    static std::string keyOf(const std::shared_ptr<Categories>& found) {
        return found ? found->primaryKey() : "none";
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<OfxFileLogic> files;
    std::shared_ptr<OfxLogic> lines;
    std::shared_ptr<KeyWordLogic> keyWords;
    std::shared_ptr<Categories> food, fuel, rent, pay;
};

TEST_F(OfxGuessingTest, TheFirstSourceWithACandidateDecides) {
    // OFX imports per category: food 3, fuel 2, rent 2. SIC 5411: food (older) and fuel
    // (newer); SIC 7000: rent (newest) and fuel; SIC 4900: rent.
    storeImport("k1", food, "5411", "Market", "weekly shop", 1000);
    storeImport("k2", fuel, "5411", "Station", "diesel", 3000);
    storeImport("k3", rent, "7000", "Owner", "flat", 5000);
    storeImport("k4", fuel, "7000", "Station", "diesel", 4000);
    storeImport("k5", food, "", "Grocer", "apples", 2000);
    storeImport("k7", food, "", "Baker", "bread", 600);
    storeImport("k8", rent, "4900", "Utility", "power", 700);
    keyWord("MARKET", "food");
    keyWord("SALARY", "food");  // a keyword of an expense category
    keyWord("TANK", "fuel");
    struct Case {
        const char* name;
        std::shared_ptr<OfxTransaction> line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"an unknown SIC and nothing else", newLine("9999", "", "", false), "none"},
        {"one SIC candidate", newLine("4900", "Grocer", "MARKET", false), "rent"},
        {"two SIC candidates, equal counts: the newest import with the SIC",
         newLine("7000", "Nobody", "", false), "rent"},
        {"two SIC candidates: the keyword among them decides",
         newLine("7000", "Nobody", "TANK refill", false), "fuel"},
        {"two SIC candidates: the payee among them decides",
         newLine("5411", "Station", "", false), "fuel"},
        {"two SIC candidates: more imports win over the newer", newLine("5411", "Nobody", "", false),
         "food"},
        {"no SIC: a keyword", newLine("", "", "MARKET hall", false), "food"},
        {"an income line with an expense keyword", newLine("", "", "SALARY JAN", true), "none"},
        {"no SIC, no keyword: the payee", newLine("", "Grocer", "misc", false), "food"},
        {"short words, numbers and dates", newLine("", "", "ab 12345 20240105 -_-", false),
         "none"},
        {"MARKET.NET is looked up whole", newLine("", "", "MARKET.NET", false), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyOf(files->findCategory(*c.line)), c.expected) << c.name;
    }
}

// A memo whose words lead to one category twice: a two-candidate list, won when an import of any
// kind exists in the category; otherwise the payee decides.
TEST_F(OfxGuessingTest, ARepeatedKeywordNeedsAnEarlierImportOfTheCategory) {
    keyWord("MARKET", "rent");
    keyWord("HALL", "rent");
    storeImport("p1", food, "", "Grocer", "apples", 1000);
    auto line = newLine("", "Grocer", "MARKET HALL", false);
    EXPECT_EQ(keyOf(files->findCategory(*line)), "food");
    storeImport("c1", rent, "", "", "transfer", 2000, Transaction::kImportCSV);
    // The payee restricted to the keyword's candidates finds none; the contest then finds the
    // CSV import of the category.
    EXPECT_EQ(keyOf(files->findCategory(*line)), "rent");
}

// fillParser: new lines get a split line of the guess (none without one) for the line's amount,
// and the class of the newest import with the SIC; imported lines are left alone.
TEST_F(OfxGuessingTest, FillingAParsedStatement) {
    storeImport("k1", food, "5411", "Market", "weekly shop", 1000, Transaction::kImportOFX, "home");
    auto guessed = newLine("5411", "", "", false);
    auto blank = newLine("", "", "12 ab 20240105", false);
    auto imported = newLine("5411", "", "", false);
    imported->setImported(true);
    files->fillParser({guessed, blank, imported});
    ASSERT_EQ(guessed->transaction()->splitArray().size(), 1u);
    EXPECT_EQ(keyOf(guessed->transaction()->splitArray()[0]->category()), "food");
    EXPECT_DOUBLE_EQ(guessed->transaction()->splitArray()[0]->sum(), 25);
    ASSERT_TRUE(guessed->transaction()->classType());
    EXPECT_EQ(guessed->transaction()->classType()->primaryKey(), "home");
    ASSERT_EQ(blank->transaction()->splitArray().size(), 1u);
    EXPECT_EQ(blank->transaction()->splitArray()[0]->category(), nullptr);
    EXPECT_EQ(blank->transaction()->classType(), nullptr);
    EXPECT_TRUE(imported->transaction()->splitArray().empty());
}

// A fill shares its look-ups between lines; each line must still get the category and class it
// gets when filled alone, whatever lines came before it (same payee on the other side, the
// same SIC with another memo, a keyword narrowing the payee's candidates).
TEST_F(OfxGuessingTest, LinesFilledTogetherGetTheGuessesTheyGetAlone) {
    storeImport("k1", food, "5411", "Market", "weekly shop", 1000, Transaction::kImportOFX, "home");
    storeImport("k2", fuel, "5411", "Station", "diesel", 3000, Transaction::kImportOFX, "car");
    storeImport("k3", rent, "7000", "Owner", "flat", 5000);
    storeImport("k4", fuel, "7000", "Station", "diesel", 4000, Transaction::kImportOFX, "car");
    storeImport("k5", food, "", "Station", "snacks", 2000, Transaction::kImportOFX, "home");
    storeImport("k6", pay, "", "Station", "refund", 2500, Transaction::kImportOFX, "work");
    storeImport("k7", rent, "", "Market", "stall", 2600);
    keyWord("TANK", "fuel");
    keyWord("SNACK", "food");
    keyWord("HALL", "rent");
    auto make = [] {
        return std::vector<std::shared_ptr<OfxTransaction>>{
            newLine("5411", "Nobody", "", false),       newLine("5411", "Station", "", false),
            newLine("7000", "Nobody", "TANK", false),   newLine("7000", "Nobody", "", false),
            newLine("", "Station", "misc", false),      newLine("", "Station", "misc", true),
            newLine("", "Station", "SNACK", false),     newLine("", "Station", "TANK HALL", false),
            newLine("", "Market", "HALL", false),       newLine("", "Market", "misc", false),
            newLine("", "Market", "TANK SNACK", false), newLine("", "", "", true),
        };
    };
    auto classKey = [](const std::shared_ptr<OfxTransaction>& line) {
        auto type = line->transaction()->classType();
        return type ? type->primaryKey() : "none";
    };
    auto categoryKey = [](const std::shared_ptr<OfxTransaction>& line) {
        const auto& splits = line->transaction()->splitArray();
        return splits.size() == 1 ? keyOf(splits[0]->category()) : "splits";
    };
    const auto together = make();
    files->fillParser(together);
    const auto alone = make();
    std::set<std::string> guessed;
    for (size_t i = 0; i < alone.size(); ++i) {
        files->fillParser({alone[i]});
        EXPECT_EQ(categoryKey(together[i]), categoryKey(alone[i])) << "line " << i;
        EXPECT_EQ(classKey(together[i]), classKey(alone[i])) << "line " << i;
        guessed.insert(categoryKey(alone[i]));
    }
    // The table reaches every source: no line left without a guess but the blank one.
    EXPECT_EQ(guessed, (std::set<std::string>{"food", "fuel", "rent", "pay", "none"}));
}

TEST_F(OfxGuessingTest, KeywordsAreTaughtFromWordsEarlierImportsShare) {
    // Nothing is learned from a category without history.
    ASSERT_TRUE(files->addKeyWordsForString("Fresh MARKET goods", food, false).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keyWords"), 0);
    storeImport("k1", food, "", "", "Fresh MARKET goods", 1000);
    storeImport("k2", fuel, "", "", "MARKET.NET station", 2000);
    struct Step {
        const char* name;
        std::string memo;
        std::shared_ptr<Categories> into;
        std::string word;
        std::string expected;  // the word's category after the step, "" for none
    };
    const std::vector<Step> steps = {
        {"a shared word becomes a keyword", "MARKET weekly", food, "MARKET", "food"},
        {"an unshared word does not", "MARKET weekly", food, "weekly", ""},
        {"the same category changes nothing", "MARKET again", food, "MARKET", "food"},
        {"a category lacking the word changes nothing", "MARKET rent", rent, "MARKET", "food"},
        {"another category holding the word deletes it", "MARKET fuel", fuel, "MARKET", ""},
        {"punctuation splits the taught words", "MARKET.NET", fuel, "NET", "fuel"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(files->addKeyWordsForString(step.memo, step.into, false).ok()) << step.name;
        EXPECT_EQ(keyWordCategory(step.word), step.expected) << step.name;
    }
    EXPECT_EQ(OfxFileLogic::clearMEMO("A.B\tC\nD,E"), "A B C D E");
    EXPECT_EQ(OfxFileLogic::clearMEMO("Café  Zoë"), "Café  Zoë");
}

// After a CSV import whole descriptions become keywords in lower case; a category text takes no
// key a description holds; a keyword of another category moves.
TEST_F(OfxGuessingTest, CsvImportsTeachWholeTexts) {
    keyWord("card shop", "fuel");
    auto csvLine = [&](const std::string& description, const std::string& categoryName,
                       const std::shared_ptr<Categories>& into) {
        auto line = std::make_shared<CsvTransaction>();
        auto record = Csv::create();
        record->setDescriptionText(description);
        record->setCategoryName(categoryName);
        line->setStatementLine(record);
        auto t = transaction(Transaction::kExpense, 5);
        if (into) {
            t->addCategories(into);
        }
        line->setTransaction(t);
        return line;
    };
    files->addFullKeyWordsForArray({
        csvLine("Card-Shop", "", food),           // moves "card shop" from fuel to food
        csvLine("Rent June", "Groceries", rent),  // "rent june" -> rent
        csvLine("Groceries", "Rent June", food),  // "groceries" -> food; the name takes nothing
        csvLine("No category", "", nullptr),
    });
    EXPECT_EQ(keyWordCategory("card shop"), "food");
    EXPECT_EQ(keyWordCategory("rent june"), "rent");
    EXPECT_EQ(keyWordCategory("groceries"), "food");
    EXPECT_EQ(keyWordCategory("no category"), "");
    EXPECT_EQ(files->categoriesForKeywordsByFullString("rent june", {}, false).size(), 1u);
    EXPECT_TRUE(files->categoriesForKeywordsByFullString("rent june", {food}, false).empty());
    EXPECT_TRUE(files->categoriesForKeywordsByFullString("rent june", {}, true).empty());
}

}  // namespace
}  // namespace orv
