/*
 * Runs the goal table logic on a ledger test database and checks what each change leaves behind.
 * The tests build goals in memory, pass them to the logic's add, edit, delete or detach calls, and
 * then look at the result from several sides: the rows and links through plain SQL, the journal
 * entries, and the number of notices an observer received. Plain SQL is also used to put rows in
 * place behind the logic's back. Tests that count notices drain the main queue first, then
 * compare. Failure cases make writes to a named table fail and expect the stored state to stay as
 * it was.
 */
#include "app/domain/goals/GoalStorageLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/goals/GoalStorageModel.h"
#include "app/core/journal/SyncLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Sync.h"
#include "app/core/model/archive/AnyCoder.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Adds to the ledger fixture the logic under test, an observer that counts its notices, and
// readers for the link tables. GoogleTest builds a new fixture object for each test, so `notices`
// starts at 0 in each of them.
class GoalStoreTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the next line already uses `provider`.
        LedgerTest::SetUp();
        store = provider->getLogic<GoalStorageLogic>();
        ASSERT_TRUE(store);
        observer = std::make_shared<fnd::Object>();
        // The callback captures the fixture itself and raises `notices` by one per call, so a test
        // can tell one notice from two and not just some from none.
        store->addTarget(observer, [this] { ++notices; });
    }

    // Builds a goal in memory only; nothing is stored until a test passes it to the logic. Tests
    // change the fields they care about afterwards. The sum 150.5 and the name "Goal " plus the
    // key are what later checks compare with, so changing them here breaks those expectations.
    static std::shared_ptr<GoalStorageModel> goal(const std::string& key, uint64_t type,
                                                  double created = 1700000000) {
        auto made = GoalStorageModel::create();
        made->setPrimaryKey(key);
        made->setName("Goal " + key);
        made->setImageName("1661");
        made->setType(type);
        // Types from 2 up, which include the two kinds linked to categories, get periodicity 2,
        // the others 0. A goal of type 2 therefore reads back with 2 in both fields.
        made->setPeriodicityType(type >= 2 ? 2 : 0);
        made->setSum(150.5);
        made->setCurrencyKey("EUR");
        made->setCreationDate(fnd::Date(created));
        return made;
    }
    // The goal's links of one table, as plain SQL reads them.
    std::vector<std::string> linksIn(const std::string& table, const std::string& column,
                                     const std::string& key) {
        std::vector<std::string> keys;
        // Table, column and key are joined into the SQL text, so a key used here must not contain
        // a single quote. The ordering makes the result independent of the order in which links
        // were written, so expected lists are given in alphabetical order.
        StatementPtr statement = provider->prepareStatement("SELECT `" + column + "` FROM `" +
                                                            table + "` WHERE `goalPrimaryKey` = '" +
                                                            key + "' ORDER BY `" + column + "`");
        // A second, constant reference to the statement. Column reads and the final clean-up go
        // through it, so they do not depend on what becomes of `statement` while the loop steps
        // it.
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return keys;
    }
    std::vector<std::string> categoryLinks(const std::string& key) {
        return linksIn("goal_category", "categoryPrimaryKey", key);
    }
    std::vector<std::string> balanceLinks(const std::string& key) {
        return linksIn("goal_balance", "balancePrimaryKey", key);
    }
    int64_t goalRows() { return count("SELECT COUNT(*) FROM `goal`"); }
    // Runs the work waiting on the main queue. Call it before comparing `notices`, and also before
    // resetting it to 0, or a notice still queued from the preparation would be counted against
    // the step under test.
    void settle() { fnd::testing::drainMainQueue(); }

    std::shared_ptr<GoalStorageLogic> store;
    std::shared_ptr<fnd::Object> observer;
    // Notices received since the start of the test or since the test last set this to 0.
    int notices = 0;
};

TEST_F(GoalStoreTest, AddedGoalReadsBackWithItsLinksAndJournalEntry) {
    auto expenses = goal("G1", GoalTypeReduceExpenses);
    // The fraction is there to be lost: 1700000000.75 must come back as 1700000000, from the row
    // and from the record sent alike.
    expenses->setCreationDate(fnd::Date(1700000000.75));
    expenses->setIsAllCategories(false);
    expenses->setCategoryPrimaryKeys({"food", "rent"});
    expenses->setBalancePrimaryKeys({"stray"});  // not its kind: never written
    auto savings = goal("G2", GoalTypeSavings);
    savings->setIsCompleted(true);
    savings->setAchievementSum(99.5);
    // With .9 the result tells cutting from rounding: the stored date must be 1700000500, not
    // 1700000501.
    savings->setAchievementDate(fnd::Date(1700000500.9));
    const int64_t entriesBefore = journalRows();
    ASSERT_TRUE(store->addObject(expenses).ok());
    ASSERT_TRUE(store->addObject(savings).ok());
    settle();
    EXPECT_EQ(notices, 2);
    // One journal entry per added goal; the two category links of G1 add none of their own.
    EXPECT_EQ(journalRows(), entriesBefore + 2);

    // Dates are whole seconds; no date is 0 in the row.
    EXPECT_EQ(text("SELECT `creationDate` || '|' || `achievementDate` FROM `goal` WHERE "
                   "`primaryKey` = 'G1'"),
              "1700000000.0|0.0");
    EXPECT_EQ(categoryLinks("G1"), (std::vector<std::string>{"food", "rent"}));
    EXPECT_TRUE(balanceLinks("G1").empty());
    EXPECT_TRUE(balanceLinks("G2").empty());

    auto read = std::dynamic_pointer_cast<GoalStorageModel>(store->getObject("G1", false));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), "Goal G1");
    EXPECT_EQ(read->imageName(), "1661");
    EXPECT_EQ(read->type(), 2u);
    EXPECT_EQ(read->periodicityType(), 2u);
    EXPECT_DOUBLE_EQ(read->sum(), 150.5);
    EXPECT_EQ(read->currencyKey(), "EUR");
    EXPECT_EQ(read->creationDate(), fnd::Date(1700000000));
    // The 0 in the row has to turn back into "no date" when read, not into a date at second zero.
    EXPECT_FALSE(read->achievementDate().has_value());
    EXPECT_EQ(read->categoryPrimaryKeys(), (std::vector<std::string>{"food", "rent"}));
    EXPECT_TRUE(read->balancePrimaryKeys().empty());

    auto completed = std::dynamic_pointer_cast<GoalStorageModel>(store->getObject("G2", false));
    ASSERT_TRUE(completed);
    EXPECT_TRUE(completed->isCompleted());
    EXPECT_DOUBLE_EQ(completed->achievementSum(), 99.5);
    EXPECT_EQ(completed->achievementDate(), fnd::Date(1700000500));
    EXPECT_TRUE(completed->balancePrimaryKeys().empty());

    // The journal's entry names the goal; the record sent for it carries the goal with its
    // links and decodes back.
    auto journal = provider->getLogic<SyncLogic>();
    ASSERT_TRUE(journal);
    SyncPtr entry = journal->getSync("G1");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->tableName(), "goal");
    // Action 1 is what an add leaves in the entry; a later change of the same goal turns it into
    // 2, as the detach test shows.
    EXPECT_EQ(entry->action(), 1u);
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), 2u);
    // Takes the first of the two sent entries, which belongs to G1 as it was added first, and
    // decodes it the way a receiver would: dictionary to `Sync`, then the goal out of its
    // `object()`.
    AnyCoder reader(sent[0].dictionary);
    auto decoded = std::make_shared<Sync>();
    decoded->initWithAnyCoder(reader);
    auto carried = std::dynamic_pointer_cast<GoalStorageModel>(decoded->object());
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->primaryKey(), "G1");
    EXPECT_EQ(carried->categoryPrimaryKeys(), (std::vector<std::string>{"food", "rent"}));
    EXPECT_EQ(carried->creationDate(), fnd::Date(1700000000));
    EXPECT_DOUBLE_EQ(carried->sum(), 150.5);
}

// A failed statement anywhere in the change leaves no row, no link and no journal entry, and
// nobody is told; the caller gets the failure.
TEST_F(GoalStoreTest, FailingLinkWriteUndoesTheWholeChange) {
    const int64_t entriesBefore = journalRows();
    auto expenses = goal("G1", GoalTypeReduceExpenses);
    expenses->setCategoryPrimaryKeys({"food", "rent"});
    failWritesTo("goal_category");
    EXPECT_FALSE(store->addObject(expenses).ok());
    settle();
    EXPECT_EQ(goalRows(), 0);
    EXPECT_TRUE(categoryLinks("G1").empty());
    EXPECT_EQ(journalRows(), entriesBefore);
    EXPECT_EQ(notices, 0);

    allowWritesTo("goal_category");
    // The same object that failed before is added again, so a failed add must leave it fit for
    // another attempt.
    ASSERT_TRUE(store->addObject(expenses).ok());
    settle();
    const int64_t entriesAfterAdd = journalRows();
    // The row count alone would not show an existing entry being rewritten. The entry's date is
    // kept as well, so that an edit or delete that touched it before failing is noticed.
    const std::string entryDate = text("SELECT `systemDate` FROM `sync` WHERE `itemId` = 'G1'");
    notices = 0;

    // An edit whose links fail keeps the stored name and links.
    auto edited = goal("G1", GoalTypeReduceExpenses);
    edited->setName("Renamed");
    edited->setCategoryPrimaryKeys({"coffee"});
    failWritesTo("goal_category");
    EXPECT_FALSE(store->editObject(edited).ok());
    // A delete whose link removal fails keeps the goal.
    failWritesTo("goal_category", "DELETE");
    EXPECT_FALSE(store->deleteObject(expenses).ok());
    settle();
    EXPECT_EQ(text("SELECT `name` FROM `goal` WHERE `primaryKey` = 'G1'"), "Goal G1");
    EXPECT_EQ(categoryLinks("G1"), (std::vector<std::string>{"food", "rent"}));
    EXPECT_EQ(journalRows(), entriesAfterAdd);
    EXPECT_EQ(text("SELECT `systemDate` FROM `sync` WHERE `itemId` = 'G1'"), entryDate);
    EXPECT_EQ(notices, 0);
}

// The goal row and the journal entry fail the same way as the links: whichever statement of an
// add, edit or delete fails, the stored goal, its links and its journal entry stay as they were.
TEST_F(GoalStoreTest, FailingRowOrJournalWriteUndoesTheWholeChange) {
    // This goal is the shared starting point for all six cases below. None of them may change it,
    // so each case can start from the state the one before it left.
    auto stored = goal("G1", GoalTypeReduceExpenses);
    stored->setCategoryPrimaryKeys({"food", "rent"});
    ASSERT_TRUE(store->addObject(stored).ok());
    settle();
    const int64_t entriesBefore = journalRows();
    const std::string entryDate = text("SELECT `systemDate` FROM `sync` WHERE `itemId` = 'G1'");

    enum class Write { Add, Edit, Delete };
    // Each case names the change and the single statement that fails in it. Adding G2 inserts a
    // journal entry because that goal has none yet, while editing or deleting G1 updates the entry
    // its own add created; so a delete is paired with UPDATE on `sync`, not DELETE.
    const struct {
        Write write;
        const char* table;
        const char* operation;
    } failures[] = {
        {Write::Add, "goal", "INSERT"},    {Write::Add, "sync", "INSERT"},
        {Write::Edit, "goal", "UPDATE"},   {Write::Edit, "sync", "UPDATE"},
        {Write::Delete, "goal", "DELETE"}, {Write::Delete, "sync", "UPDATE"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.operation) + " on " + failure.table);
        notices = 0;
        failWritesTo(failure.table, failure.operation);
        fnd::Status outcome;
        if (failure.write == Write::Add) {
            auto added = goal("G2", GoalTypeSavings);
            // Gives the new goal a link, so that the check of G2's links below can notice one left
            // over from a failed add.
            added->setBalancePrimaryKeys({"acc"});
            outcome = store->addObject(added);
        } else if (failure.write == Write::Edit) {
            auto edited = goal("G1", GoalTypeReduceExpenses);
            edited->setName("Renamed");
            edited->setCategoryPrimaryKeys({"coffee"});
            outcome = store->editObject(edited);
        } else {
            outcome = store->deleteObject(stored);
        }
        // Lifted at the end of each case, so that the next one meets only its own failure.
        allowWritesTo(failure.table, failure.operation);
        settle();
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(goalRows(), 1);
        EXPECT_EQ(text("SELECT `name` FROM `goal` WHERE `primaryKey` = 'G1'"), "Goal G1");
        EXPECT_EQ(categoryLinks("G1"), (std::vector<std::string>{"food", "rent"}));
        EXPECT_TRUE(balanceLinks("G2").empty());
        EXPECT_EQ(journalRows(), entriesBefore);
        EXPECT_EQ(text("SELECT `systemDate` FROM `sync` WHERE `itemId` = 'G1'"), entryDate);
        EXPECT_EQ(notices, 0);
    }
}

TEST_F(GoalStoreTest, EditReplacesOnlyTheLinksOfItsKindAndDeleteRemovesForGood) {
    auto expenses = goal("G1", GoalTypeReduceExpenses);
    expenses->setCategoryPrimaryKeys({"A", "B"});
    ASSERT_TRUE(store->addObject(expenses).ok());
    // Written directly, because the logic does not store account links for a goal of a category
    // kind. The row stands for a link of the other kind that an edit has to leave alone.
    ASSERT_EQ(exec("INSERT INTO `goal_balance` VALUES ('G1', 'old-account')"), SQLITE_DONE);

    // From A, B to B, C: A must go, C must appear and B must stay, without a duplicate.
    expenses->setCategoryPrimaryKeys({"B", "C"});
    expenses->setIsCompleted(true);
    ASSERT_TRUE(store->editObject(expenses).ok());
    EXPECT_EQ(categoryLinks("G1"), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(balanceLinks("G1"), (std::vector<std::string>{"old-account"}));
    EXPECT_EQ(count("SELECT `isCompleted` FROM `goal` WHERE `primaryKey` = 'G1'"), 1);

    ASSERT_TRUE(store->deleteObject(expenses).ok());
    EXPECT_EQ(goalRows(), 0);
    EXPECT_TRUE(categoryLinks("G1").empty());
    EXPECT_FALSE(store->getObject("G1", false));
}

TEST_F(GoalStoreTest, ListsOldestFirstWithTiesByKey) {
    auto late = goal("A", GoalTypeSavings, 1700000100);
    // B at .2 and C at .9 are both stored as second 1700000000, so they tie and the key decides.
    // Were the fractions kept, the order would be the same here; the tie by key shows because C is
    // added before B.
    auto tieB = goal("B", GoalTypeSavings, 1700000000.2);
    auto tieC = goal("C", GoalTypeIncreaseIncome, 1700000000.9);
    auto done = goal("D", GoalTypeLiabilities, 1600000000);
    done->setIsCompleted(true);
    // Added in an order that matches none of the expected lists, so the order of insertion cannot
    // produce the right answer by chance. The newest goal also has the smallest key, which rules
    // out sorting by key alone.
    for (const auto& g : {late, tieC, done, tieB}) {
        ASSERT_TRUE(store->addObject(g).ok());
    }
    auto keys = [](const std::vector<std::shared_ptr<GoalStorageModel>>& goals) {
        std::vector<std::string> out;
        for (const auto& g : goals) {
            out.push_back(g->primaryKey());
        }
        return out;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys(store->fetchGoalStorageModelsWithOptions(0)), (Keys{"B", "C", "A"}));
    EXPECT_EQ(keys(store->fetchGoalStorageModelsWithOptions(1)), (Keys{"D"}));
    EXPECT_EQ(keys(store->fetchGoalStorageModelsWithOptions(2)), (Keys{"D", "B", "C", "A"}));
    // 7 is no named option and gives the same list as 2.
    EXPECT_EQ(keys(store->fetchGoalStorageModelsWithOptions(7)), (Keys{"D", "B", "C", "A"}));

    EXPECT_TRUE(store->hasAnyGoals());
    EXPECT_TRUE(store->hasGoalsOfType(GoalTypeLiabilities));
    EXPECT_FALSE(store->hasGoalsOfType(GoalTypeReduceExpenses));
    EXPECT_EQ(store->fetchCountOfUncompletedGoalsOfType(GoalTypeSavings), 2u);
    // The type has a goal, as the check above shows, but it is completed, so the count of
    // uncompleted ones is 0.
    EXPECT_EQ(store->fetchCountOfUncompletedGoalsOfType(GoalTypeLiabilities), 0u);
}

TEST_F(GoalStoreTest, CachedReadOutlivesTheRowOnlyWhenAsked) {
    ASSERT_TRUE(store->addObject(goal("G1", GoalTypeSavings)).ok());
    // Puts the goal in the cache, so the following reads have a cached record to prefer wrongly
    // over the changed row.
    auto first = store->getObject("G1", true);
    ASSERT_TRUE(first);
    // The row is read again each time, even with a cached hit.
    ASSERT_EQ(exec("UPDATE `goal` SET `name` = 'Changed' WHERE `primaryKey` = 'G1'"), SQLITE_DONE);
    auto fresh = std::dynamic_pointer_cast<GoalStorageModel>(store->getObject("G1", true));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name(), "Changed");
    ASSERT_EQ(exec("DELETE FROM `goal`"), SQLITE_DONE);
    // Compares pointers, not contents: with the row gone, the very object returned by the previous
    // read must come back.
    EXPECT_EQ(store->getObject("G1", true), fresh);
    EXPECT_FALSE(store->getObject("G1", false));
    // An empty key finds nothing, even when the cache may answer.
    EXPECT_FALSE(store->getObject("", true));
}

TEST_F(GoalStoreTest, DeletedAccountLeavesOnlyUncompletedGoals) {
    auto open = goal("open", GoalTypeSavings);
    open->setBalancePrimaryKeys({"acc", "other"});
    auto done = goal("done", GoalTypeSavings);
    done->setBalancePrimaryKeys({"acc"});
    done->setIsCompleted(true);
    auto spending = goal("spend", GoalTypeReduceExpenses);
    spending->setCategoryPrimaryKeys({"food", "rent"});
    for (const auto& g : {open, done, spending}) {
        ASSERT_TRUE(store->addObject(g).ok());
    }
    settle();
    notices = 0;
    const int64_t entriesBefore = journalRows();
    const std::string openEntry = text("SELECT `systemDate` FROM `sync` WHERE `itemId` = 'open'");

    // Only the key is set and the account is never stored; the detach works from the key of the
    // record it is given.
    auto account = Balance::create();
    account->setPrimaryKey("acc");
    ASSERT_TRUE(store->handleDeleteBalance(account).ok());
    auto category = Categories::create();
    category->setPrimaryKey("food");
    ASSERT_TRUE(store->handleDeleteCategory(category).ok());
    settle();
    EXPECT_EQ(balanceLinks("open"), (std::vector<std::string>{"other"}));
    EXPECT_EQ(balanceLinks("done"), (std::vector<std::string>{"acc"}));
    EXPECT_EQ(categoryLinks("spend"), (std::vector<std::string>{"rent"}));
    // Saved with their journal entries refreshed, without notice.
    EXPECT_EQ(journalRows(), entriesBefore);
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId` = 'open'"), 2);
    EXPECT_EQ(notices, 0);
    (void)openEntry;
}

TEST_F(GoalStoreTest, MissingLinkedRecordsAreReportedOnce) {
    // The account below takes its currency from `getCurrency("EUR")`, so this row must exist
    // before that call.
    ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                   "`isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
              SQLITE_DONE);
    auto currencies = provider->getLogic<CurrencyLogic>();
    auto accounts = provider->getLogic<BalanceLogic>();
    ASSERT_TRUE(currencies && accounts);
    auto present = Balance::create();
    present->setPrimaryKey("here");
    present->setName("Here");
    present->setCurrency(currencies->getCurrency("EUR"));
    ASSERT_TRUE(accounts->addObject(present, {.perform = false, .sendICloud = false}).ok());

    auto received = goal("G", GoalTypeLiabilities);
    // "gone" appears twice but is reported once, and "here" is left out because the account stored
    // above is found.
    received->setBalancePrimaryKeys({"gone", "here", "gone"});
    received->setCategoryPrimaryKeys({"also-gone"});  // not its kind
    EXPECT_EQ(store->unresolvedDependenciesOfObject(received),
              (std::vector<std::string>{"balance.gone"}));
    auto byCategory = goal("H", GoalTypeIncreaseIncome);
    byCategory->setCategoryPrimaryKeys({"nowhere"});
    EXPECT_EQ(store->unresolvedDependenciesOfObject(byCategory),
              (std::vector<std::string>{"category.nowhere"}));
    // A record that is not a goal has no dependencies to report here, even though it is passed as
    // the same base type.
    EXPECT_TRUE(store->unresolvedDependenciesOfObject(present).empty());
}

TEST_F(GoalStoreTest, DepersonalisingRenamesByPositionWithoutJournal) {
    auto first = goal("A", GoalTypeSavings, 1700000000);
    auto second = goal("B", GoalTypeSavings, 1700000001);
    // The empty name stays empty, yet the goal still takes place 2, so the third one becomes "Goal
    // 3" and not "Goal 2".
    second->setName("");
    second->setIsCompleted(true);
    // Any non-zero amount becomes 20, so 5 turns into 20 while the 0 of the other two goals stays
    // 0.
    second->setAchievementSum(5);
    auto third = goal("C", GoalTypeReduceExpenses, 1700000002);
    for (const auto& g : {first, second, third}) {
        ASSERT_TRUE(store->addObject(g).ok());
    }
    settle();
    notices = 0;
    const int64_t entriesBefore = journalRows();
    store->depersonalizeData();
    settle();
    // Joins the goals as name:sum:achieved in order of creation. The middle part, ":20.0:20.0", is
    // the goal without a name.
    EXPECT_EQ(text("SELECT group_concat(`name` || ':' || `sum` || ':' || `achievementSum`, ',') "
                   "FROM (SELECT * FROM `goal` ORDER BY `creationDate`)"),
              "Goal 1:20.0:0.0,:20.0:20.0,Goal 3:20.0:0.0");
    EXPECT_EQ(journalRows(), entriesBefore);
    EXPECT_EQ(notices, 0);
}

// The archive holds exactly the goal's keys, the links only under the key of the goal's kind.
TEST_F(GoalStoreTest, ArchiveKeysAndRoundTrip) {
    auto expenses = goal("G1", GoalTypeIncreaseIncome, 1700000000.5);
    expenses->setCategoryPrimaryKeys({"salary"});
    expenses->setBalancePrimaryKeys({"stray"});
    // No neutral values, which the dictionary form leaves out.
    expenses->setIsAllCategories(true);
    expenses->setIsCompleted(true);
    expenses->setAchievementSum(5);
    expenses->setAchievementDate(fnd::Date(1700000900));
    AnyCoder writer;
    expenses->encodeWithAnyCoder(writer);
    // Twelve goal keys and the links of its kind only.
    EXPECT_EQ(writer.dictionary().size(), 13u);
    EXPECT_TRUE(writer.dictionary().contains("categories"));
    EXPECT_FALSE(writer.dictionary().contains("balances"));

    // Decodes from the dictionary alone into a new model, so a field missing from the archive
    // would show as a wrong value here.
    AnyCoder reader(writer.dictionary());
    GoalStorageModel decoded;
    decoded.initWithAnyCoder(reader);
    EXPECT_EQ(decoded.primaryKey(), "G1");
    EXPECT_EQ(decoded.type(), 3u);
    EXPECT_EQ(decoded.categoryPrimaryKeys(), (std::vector<std::string>{"salary"}));
    EXPECT_TRUE(decoded.balancePrimaryKeys().empty());
    EXPECT_TRUE(decoded.isAllCategories());
    EXPECT_TRUE(decoded.isCompleted());
    EXPECT_EQ(decoded.achievementDate(), fnd::Date(1700000900));
    // The date was given as 1700000000.5; the half second does not survive the archive.
    EXPECT_EQ(decoded.creationDate(), fnd::Date(1700000000));

    // JSON: flags as 0/1, dates as seconds, links under both keys, no soft-delete flag.
    fnd::Value json = expenses->jsonObject();
    EXPECT_EQ(json["isAllCategories"].integerValue(), 1);
    EXPECT_EQ(json["categories"].count(), 1u);
    EXPECT_EQ(json.find("isDeleted"), nullptr);
    // Builds a new goal from the JSON, to show that the type and the category links survive the
    // way back.
    auto back = ModelJSONMapping::objectWithJSONObject<GoalStorageModel>(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->categoryPrimaryKeys(), (std::vector<std::string>{"salary"}));
    EXPECT_EQ(back->type(), 3u);
}

}  // namespace
}  // namespace orv
