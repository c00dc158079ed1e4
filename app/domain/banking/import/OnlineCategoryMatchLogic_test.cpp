/*
 * Checks the category match record and its store: key building, archive and JSON round trips,
 * look-up by key, journaled writes, failed statements, repointing and the ReadOnce scope. Tests of
 * the store put rows in with storeMatch or plain SQL, act through the logic and compare matchRows,
 * written "text|flow|category;", and journalOf, written "key:action;". In these texts an add shows
 * as action 1, an edit as 2 and a delete as 3, and a later action on the same record replaces the
 * earlier one.
 */
#include "app/domain/banking/import/OnlineCategoryMatchLogic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/import/OnlineCategoryMatch.h"
#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests of the record alone use
// OnlineCategoryMatch and those that need the profile's tables use this fixture.
class OnlineCategoryMatchTest : public testing::BankingImportTest {};

TEST(OnlineCategoryMatch, TheKeyIsTheTextAndTheFlowDigit) {
    struct Case {
        std::string name;
        bool income;
        std::string key;
    };
    // The last case has a text that itself ends in "_1": the flow is still appended, giving "
    // rent_1_0", and the leading space stays.
    const std::vector<Case> cases = {{"Food & Dining", false, "Food & Dining_0"},
                                     {"Food & Dining", true, "Food & Dining_1"},
                                     {"", true, "_1"},
                                     {" rent_1", false, " rent_1_0"}};
    for (const Case& c : cases) {
        auto match = OnlineCategoryMatch::create(c.name, c.income, "cat");
        EXPECT_EQ(match->primaryKey(), c.key);
        // Setting a key changes nothing.
        match->setPrimaryKey("other");
        EXPECT_EQ(match->primaryKey(), c.key);
    }
}

TEST(OnlineCategoryMatch, ArchiveAndJsonKeepTheFields) {
    auto match = OnlineCategoryMatch::create("Food & Dining", true, "cat-1");
    auto back = testing::throughDictionary<OnlineCategoryMatch>(match);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->categoryName(), "Food & Dining");
    EXPECT_TRUE(back->isIncome());
    EXPECT_EQ(back->categoryPrimaryKey(), "cat-1");
    EXPECT_EQ(back->primaryKey(), "Food & Dining_1");

    const fnd::Value json = match->jsonObject();
    EXPECT_EQ(json["categoryName"], fnd::Value("Food & Dining"));
    EXPECT_EQ(json["categoryPrimaryKey"], fnd::Value("cat-1"));
    EXPECT_EQ(json["isIncome"], fnd::Value(1));
    auto fromJson = OnlineCategoryMatch::objectWithJSONObject<OnlineCategoryMatch>(json);
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->primaryKey(), "Food & Dining_1");
}

TEST_F(OnlineCategoryMatchTest, KeysAreReadByTheirLastCharacter) {
    storeMatch("Food & Dining", false, "food");
    storeMatch("Rent", true, "rent");
    // A cached match under a key whose pair has no row is what such a key answers.
    auto cachedOnly = OnlineCategoryMatch::create("Rent", true, "cached");
    // "Rent_7" splits into the text "Rent" and flow 7. No row has that flow, so the stored "Rent"
    // row of flow 1 does not answer and the cached object does.
    provider->setObject(cachedOnly, "Rent_7");
    struct Case {
        std::string key;
        std::optional<std::string> category;
    };
    // "0" is too short to hold a text: it is read as the empty text with flow 0, which has no row.
    // "Food" is turned away at its last letter, before the table is asked.
    const std::vector<Case> cases = {
        {"Food & Dining_0", "food"},
        {"Food & Dining_1", std::nullopt},
        // Whatever the separator: the last two characters are dropped.
        {"Food & Dining#0", "food"},
        {"Food", std::nullopt},
        {"", std::nullopt},
        {"Rent_1", "rent"},
        {"Rent_7", "cached"},
        {"0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto found = std::dynamic_pointer_cast<OnlineCategoryMatch>(matches->getObject(c.key, true));
        EXPECT_EQ(found ? std::optional<std::string>(found->categoryPrimaryKey()) : std::nullopt,
                  c.category);
    }
    // A key whose last character is no digit finds nothing, cached or not.
    provider->setObject(cachedOnly, "Rent");
    EXPECT_EQ(matches->getObject("Rent", true), nullptr);
}

TEST_F(OnlineCategoryMatchTest, ChangesAreJournaledAndAPairStoredTwiceIsUpdated) {
    auto match = OnlineCategoryMatch::create("groceries", false, "food");
    ASSERT_TRUE(matches->addObject(match).ok());
    EXPECT_EQ(matchRows(), "groceries|0|food;");
    EXPECT_EQ(journalOf("onlineCategoryMatch"), "groceries_0:1;");

    // The same pair learnt again (here, or received from another device) updates the row.
    ASSERT_TRUE(matches->addObject(OnlineCategoryMatch::create("groceries", false, "market")).ok());
    EXPECT_EQ(matchRows(), "groceries|0|market;");
    EXPECT_EQ(journalOf("onlineCategoryMatch"), "groceries_0:2;");

    match->setCategoryPrimaryKey("shop");
    // An edit through the first object still reaches the row that the second one updated, because
    // the statement finds it by its pair.
    ASSERT_TRUE(matches->editObject(match).ok());
    EXPECT_EQ(matchRows(), "groceries|0|shop;");

    ASSERT_TRUE(matches->deleteObject(match).ok());
    EXPECT_EQ(matchRows(), "");
    EXPECT_EQ(journalOf("onlineCategoryMatch"), "groceries_0:3;");
}

TEST_F(OnlineCategoryMatchTest, AFailedStatementLeavesNoRowAndNoJournalEntry) {
    storeMatch("rent", false, "home");
    const int64_t entries = journalRows();
    struct Case {
        std::string operation;
        std::function<fnd::Status()> write;
    };
    // "fuel" has no row, so addObject reaches the INSERT; with the stored "rent" it would turn
    // into an UPDATE. The other two cases use "rent" because they need a row to work on.
    const std::vector<Case> cases = {
        {"INSERT",
         [&] { return matches->addObject(OnlineCategoryMatch::create("fuel", false, "car")); }},
        {"UPDATE",
         [&] { return matches->editObject(OnlineCategoryMatch::create("rent", false, "flat")); }},
        {"DELETE",
         [&] { return matches->deleteObject(OnlineCategoryMatch::create("rent", false, "home")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        testing::ScopedLogRecorder log;
        failWritesTo("onlineCategoryMatch", c.operation);
        EXPECT_FALSE(c.write().ok());
        allowWritesTo("onlineCategoryMatch", c.operation);
        EXPECT_EQ(matchRows(), "rent|0|home;");
        EXPECT_EQ(journalRows(), entries);
        EXPECT_TRUE(cloud->sent.empty());
        bool reported = false;
        for (const std::string& text : log.recorder->texts()) {
            // The three failure messages share this start, so one search covers insert, update and
            // delete.
            reported = reported || text.find("Error: failed to") != std::string::npos;
        }
        EXPECT_TRUE(reported);
    }
}

TEST_F(OnlineCategoryMatchTest, RepointingMovesEveryMatchOfTheCategoryOrNone) {
    // Two flows of one text hold "food"; the "Fuel" row belongs to "car" and has to stay as it is
    // throughout.
    storeMatch("Dining", false, "food");
    storeMatch("Dining", true, "food");
    storeMatch("Fuel", false, "car");
    // No match of the category: nothing written.
    ASSERT_TRUE(matches->updateCategoryPrimaryKey("none", "food", {.perform = false}).ok());
    // Also shows that storeMatch writes no journal entry, so the entries found at the end come
    // from the repointing alone.
    EXPECT_EQ(journalRows(), 0);

    // One edit failing takes back the others.
    failWritesTo("onlineCategoryMatch", "UPDATE");
    EXPECT_FALSE(matches->updateCategoryPrimaryKey("food", "meals", {.perform = false}).ok());
    allowWritesTo("onlineCategoryMatch", "UPDATE");
    EXPECT_EQ(matchRows(), "Dining|0|food;Dining|1|food;Fuel|0|car;");
    EXPECT_EQ(journalRows(), 0);

    ASSERT_TRUE(matches->updateCategoryPrimaryKey("food", "meals", {.perform = false}).ok());
    EXPECT_EQ(matchRows(), "Dining|0|meals;Dining|1|meals;Fuel|0|car;");
    EXPECT_EQ(journalOf("onlineCategoryMatch"), "Dining_0:2;Dining_1:2;");
}

TEST_F(OnlineCategoryMatchTest, TheLedgerRepointsMatchesWhenACategoryIsReplaced) {
    auto food = category("food", 2);
    auto meals = category("meals", 2);
    storeMatch("Dining", false, "food");
    // Goes through the hook that TransactionLogic holds, not through the match logic directly, so
    // the link between the two is checked as well.
    const auto hook = TransactionLogic::writeHooks().repointOnlineCategoryMatches;
    ASSERT_TRUE(hook);
    ASSERT_TRUE(hook(*provider, "food", "meals").ok());
    EXPECT_EQ(matchRows(), "Dining|0|meals;");
}

// Under a ReadOnce scope a pair is read once: a row stored behind the logic's back is not seen
// until the logic itself writes a match (add, edit or delete), which forgets every pair read;
// outside the scope every look-up reads again.
TEST_F(OnlineCategoryMatchTest, APairIsReadOnceInAScopeUntilAMatchIsWritten) {
    auto categoryOf = [&](const std::string& name) {
        auto match = matches->getMatch(name, false);
        return match ? match->categoryPrimaryKey() : std::string("-");
    };
    {
        OnlineCategoryMatchLogic::ReadOnce scope(*provider);
        // The miss is remembered too, which is why the row stored next stays unseen.
        EXPECT_EQ(categoryOf("groceries"), "-");
        storeMatch("groceries", false, "food");
        EXPECT_EQ(categoryOf("groceries"), "-");
        // A write of any pair through the logic forgets what was read.
        ASSERT_TRUE(matches->addObject(OnlineCategoryMatch::create("rent", false, "home")).ok());
        EXPECT_EQ(categoryOf("groceries"), "food");
        // Plain SQL does not pass through updateRow, so nothing is forgotten and the scope keeps
        // answering "food".
        exec("UPDATE onlineCategoryMatch SET categoryPrimaryKey = 'market' WHERE categoryName = "
             "'groceries'");
        EXPECT_EQ(categoryOf("groceries"), "food");
        {
            // An inner scope keeps what the outer one read.
            OnlineCategoryMatchLogic::ReadOnce inner(*provider);
            EXPECT_EQ(categoryOf("groceries"), "food");
        }
        // The inner scope's end must not clear the pairs; if it did, this look-up would already
        // read "market".
        EXPECT_EQ(categoryOf("groceries"), "food");
        auto rent = matches->getMatch("rent", false);
        ASSERT_TRUE(rent);
        // Deleting "rent" forgets "groceries" too, so the value set by SQL above now comes to
        // light.
        ASSERT_TRUE(matches->deleteObject(rent).ok());
        EXPECT_EQ(categoryOf("groceries"), "market");
    }
    exec("UPDATE onlineCategoryMatch SET categoryPrimaryKey = 'shop' WHERE categoryName = "
         "'groceries'");
    // With no scope open the row is read on each call, and it wins over a match the provider has
    // cached.
    EXPECT_EQ(categoryOf("groceries"), "shop");
}

}  // namespace
}  // namespace orv
