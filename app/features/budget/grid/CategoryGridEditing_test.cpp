/*
 * Drives the category grid's editing handlers directly (drop on a tile, drop out of a group,
 * delete, reorder) and checks the outcome in three places: the tile names, the in-memory category
 * objects and the rows read back by SQL. Several tests run the same gesture twice: first with a
 * trigger that makes one write fail, to see that tiles, objects and rows return to their earlier
 * state, then with the trigger dropped. Work started by a gesture finishes during settle(), so an
 * assertion placed before it sees the immediate effect and one placed after it sees the stored
 * result. The fixture supplies a fixed clock, a default currency, a cash wallet and a counter of
 * category notices.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/features/budget/grid/SubCategoryCollectionViewController.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/Statement.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {
namespace {

// 10 March 2025, midday UTC.
constexpr double kEditingDay = 1741608000;

// The replacement picker a later library registers: it records what the
// grid sets on it.
class FakeReplacementPicker : public ViewController, public CategoryPickerListConfiguring {
public:
    // The setters only store their arguments, so a test can compare what the grid passed and later
    // call the stored action itself, playing the part of a user who picks a category.
    void setFlowType(int64_t flow) override { flowType = flow; }
    void setNotShowObject(std::shared_ptr<Categories> category) override {
        notShown = std::move(category);
    }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) override {
        this->root = std::move(root);
    }
    void setPickerAction(PickerAction action) override { pickerAction = std::move(action); }
    int64_t flowType = 0;
    std::shared_ptr<Categories> notShown;
    std::weak_ptr<ui::ViewController> root;
    PickerAction pickerAction;
};

class CategoryGridEditingTest : public testing::CategoryGridTest {
protected:
    // The environment is a parameter so that a subclass can run the same setup on another device
    // class; without an argument the tests run as on a phone.
    explicit CategoryGridEditingTest(const ui::Environment& environment = ui::Environment::phone())
        : testing::CategoryGridTest(Measurer::FixedWidth, environment) {}

    void SetUp() override {
        CategoryGridTest::SetUp();
        // The clock stands at the same instant that spend() puts on its transactions, so those
        // expenses count towards the month the grid shows, whatever day the tests run.
        scope().clock()->setNow(fnd::Date(kEditingDay));
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        // The currency row was written with raw SQL, past CurrencyLogic, so its arrays are cleared
        // before it is asked for the default currency.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        auto balances = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(balances->fillNewDatabase().ok());
        const auto cash = balances->arrayCashAssets();
        // Checked before front(), which is undefined on an empty vector.
        ASSERT_FALSE(cash.empty());
        wallet = cash.front();
        // A bare object serves as the identity under which the notice callback is registered;
        // TearDown passes the same object to remove it.
        notices = std::make_shared<fnd::Object>();
        categories->addTarget(notices, [this] { ++categoryNotices; });
    }

    // The callback captures this fixture, so it is unregistered before the base class takes its
    // own state down.
    void TearDown() override {
        categories->removeTarget(notices);
        CategoryGridTest::TearDown();
    }

    // Saves a registered expense with a single split line on the category, paid from the wallet.
    // The transaction is returned so that a test can find its split line by primary key. The save
    // is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    std::shared_ptr<Transaction> spend(const std::shared_ptr<Categories>& category, double sum) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setCashFlow(wallet);
        t->addCategories(category)->setSum(sum);
        t->setDate(fnd::Date(kEditingDay));
        EXPECT_TRUE(provider->getLogic<TransactionLogic>()->saveTransaction(t, nullptr));
        return t;
    }

    // The first column of the first row, as text ("" without a row).
    std::string text(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        // The column read and the finalize go through this second handle, so they do not depend on
        // what the step call does with the one it is given.
        const StatementPtr keep = statement;
        std::string value;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnString(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    // An empty result means the category sits at the top level; a nested one yields the primary
    // key of its group.
    std::string parentKeyOf(const std::shared_ptr<Categories>& category) {
        return text("SELECT parentPrimaryKey FROM category WHERE primaryKey = '" +
                    category->primaryKey() + "'");
    }

    // Refuses every update (or delete) of the category's row from now on.
    void refuseChangesOf(const std::shared_ptr<Categories>& category, const char* what = "UPDATE") {
        // RAISE(ABORT) fails the statement and undoes that statement alone, leaving an open
        // transaction and its earlier writes in place. Undoing those is therefore left to the code
        // under test, which is what the rollback checks rely on. The trigger's name is built from
        // the operation, refuse_UPDATE or refuse_DELETE, so a test has to drop one before it can
        // refuse the same operation for another category.
        ASSERT_EQ(provider->executeSQL(std::string("CREATE TRIGGER `refuse_") + what + "` BEFORE " +
                                       what + " ON `category` WHEN OLD.`primaryKey` = '" +
                                       category->primaryKey() +
                                       "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
    }

    // Finds the category by the name on its tile and returns null when no tile has that name.
    // After a leaf has become a group, the same name gives the group and not the original
    // category.
    std::shared_ptr<Categories> shown(const std::string& name) const {
        const int64_t index = indexOf(name);
        return index < 0 ? nullptr : host->grid->categoryItems()[static_cast<size_t>(index)];
    }

    std::shared_ptr<Categories> firstGroup() const {
        for (const auto& category : host->grid->categoryItems()) {
            if (category->hasSubcategories()) {
                return category;
            }
        }
        return nullptr;
    }

    // The screen on top of the host's navigation stack.
    std::shared_ptr<ui::ViewController> top() const {
        return host->navigationController()->topViewController();
    }

    // Waits for a group page that has its own grid. That grid may not exist in the first round, so
    // each round looks for it again, drains its load queue if it is there, and then lets the
    // follow-up work run.
    void settlePage(const std::shared_ptr<SubCategoryCollectionViewController>& page) {
        for (int round = 0; round < 3; ++round) {
            if (auto grid = page->categoryCollectionViewController()) {
                grid->loadDataQueue()->waitUntilAllOperationsAreFinished();
            }
            settle();
        }
    }

    std::shared_ptr<Balance> wallet;
    std::shared_ptr<fnd::Object> notices;
    int categoryNotices = 0;
};

// MARK: - nesting

TEST_F(CategoryGridEditingTest, DroppingOnALeafMakesAGroupOrChangesNothingWhenAWriteFails) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    auto sports = shown("Sports & fitness");
    ASSERT_TRUE(garden && sports);
    spend(garden, 30);
    spend(sports, 12);
    grid->reloadData();
    settle();
    // Names, positions and the index number are recorded after the reload, so they describe the
    // state that the failed drop has to restore.
    const auto before = names();
    const int64_t from = indexOf("Garden");
    const int64_t to = indexOf("Sports & fitness");
    const int32_t sportsIndex = sports->indexNumber();

    // The last of the three writes (the dragged category) fails: the group's row and the
    // target's move roll back, and the tiles stay as they were.
    refuseChangesOf(garden);
    // The two paths are the dragged tile and the tile it lands on, both in section 0.
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, from}, {0, to});
    settle();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(parentKeyOf(sports), "");
    EXPECT_EQ(parentKeyOf(garden), "");
    // A new group takes the target's name, so a group row left behind by the failed attempt would
    // make this count 2.
    EXPECT_EQ(text("SELECT COUNT(*) FROM category WHERE name = 'Sports & fitness'"), "1");
    EXPECT_FALSE(sports->parentCategory());
    EXPECT_EQ(sports->indexNumber(), sportsIndex);
    EXPECT_EQ(shown("Garden")->currentBudgetFactSum(), 30);
    // The group's page opens only after a successful drop, so the host must still be on top here.
    EXPECT_EQ(top(), host);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);

    // The same paths still hold because the failed attempt left the tiles in their old order.
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, from}, {0, to});
    settle();
    auto group = shown("Sports & fitness");
    ASSERT_TRUE(group);
    // The tile keeps its name but now stands for a new category object, with the former leaf
    // inside it.
    EXPECT_NE(group, sports);
    EXPECT_EQ(indexOf("Garden"), -1);
    // Two tiles have become one, so the grid is shorter by exactly one.
    EXPECT_EQ(names().size(), before.size() - 1);
    EXPECT_EQ(group->indexNumber(), sportsIndex);
    EXPECT_EQ(group->imageName(), sports->imageName());
    ASSERT_EQ(group->categoryArray().size(), 2U);
    // The target comes first and the dragged category second.
    EXPECT_EQ(group->categoryArray()[0], sports);
    EXPECT_EQ(group->categoryArray()[1], garden);
    EXPECT_EQ(parentKeyOf(sports), group->primaryKey());
    EXPECT_EQ(parentKeyOf(garden), group->primaryKey());
    // The group's fact is the sum of its members': 30 for Garden plus 12 for Sports & fitness.
    EXPECT_EQ(group->currentBudgetFactSum(), 42);
    auto page = std::dynamic_pointer_cast<SubCategoryCollectionViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->item(), group);
    EXPECT_TRUE(page->isEditing());
}

// The previous test compares the tiles straight after the failure; this one reloads the grid as
// well, so a group that survived in the data behind the tiles would show up.
TEST_F(CategoryGridEditingTest, AGroupThatFailedToFormIsNotShownAfterAReload) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    ASSERT_TRUE(garden && shown("Sports & fitness"));
    const auto before = names();
    refuseChangesOf(garden);
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, indexOf("Garden")},
                                               {0, indexOf("Sports & fitness")});
    settle();
    // Dropped before the reload, so that nothing from here on is refused and only the effects of
    // the failed drop can differ.
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);
    grid->reloadData();
    settle();
    EXPECT_EQ(names(), before);
}

TEST_F(CategoryGridEditingTest, DroppingOnAGroupNestsOrPutsTheTileBackWhenTheSaveFails) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto group = firstGroup();
    auto garden = shown("Garden");
    ASSERT_TRUE(group && garden);
    spend(garden, 25);
    grid->reloadData();
    settle();
    // Garden's 25 is not part of this figure yet. If the failed drop had added it to the group and
    // left it there, the comparison below would show it.
    const double groupFact = group->currentBudgetFactSum();
    const size_t children = group->categoryArray().size();
    const auto before = names();
    const int64_t from = indexOf("Garden");
    const int64_t to = indexOf(group->name());

    refuseChangesOf(garden);
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, from}, {0, to});
    settle();
    EXPECT_EQ(names(), before);
    // The collection holds the visible tiles, the entries of isDeletedItems() and one further
    // item. Comparing this total as well as the names catches a tile that was taken out of the
    // collection view and not put back.
    EXPECT_EQ(collection()->numberOfItemsInSection(0),
              static_cast<int64_t>(before.size() + grid->isDeletedItems().size() + 1));
    EXPECT_EQ(group->currentBudgetFactSum(), groupFact);
    EXPECT_EQ(group->categoryArray().size(), children);
    EXPECT_EQ(parentKeyOf(garden), "");
    EXPECT_FALSE(garden->parentCategory());
    EXPECT_EQ(top(), host);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);

    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, from}, {0, to});
    settle();
    EXPECT_EQ(indexOf("Garden"), -1);
    EXPECT_EQ(parentKeyOf(garden), group->primaryKey());
    EXPECT_EQ(group->categoryArray().size(), children + 1);
    // The new member goes to the end. The count was taken before the drop and indices start at 0,
    // so a group that had 3 children gives Garden index 3.
    EXPECT_EQ(garden->indexNumber(), static_cast<int32_t>(children));
    auto page = std::dynamic_pointer_cast<SubCategoryCollectionViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->item(), group);
}

// MARK: - moving out

TEST_F(CategoryGridEditingTest, MovingOutOfATwoMemberGroupDissolvesItAndAFailedSaveKeepsTheGroup) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    auto sports = shown("Sports & fitness");
    ASSERT_TRUE(garden && sports);
    // This drop is only the setup: it builds a group of exactly two members, the smallest that can
    // lose one and be left with a single category.
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, indexOf("Garden")},
                                               {0, indexOf("Sports & fitness")});
    settle();
    auto page = std::dynamic_pointer_cast<SubCategoryCollectionViewController>(top());
    ASSERT_TRUE(page);
    settlePage(page);
    auto group = page->item();
    auto inner = page->categoryCollectionViewController();
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->categoryItems().size(), 2U);
    // Kept for the end of the test, where the former members are expected to take over the group's
    // place.
    const int32_t groupIndex = group->indexNumber();

    // A refused save: the group and its members stay, the page still closes.
    refuseChangesOf(garden);
    // Looks up Garden's position in the inner grid by object identity, so the test does not depend
    // on the order of the members.
    const auto gardenPath = [&] {
        const auto list = inner->categoryItems();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == garden) {
                return ui::IndexPath::forItem(static_cast<int64_t>(i), 0);
            }
        }
        return ui::IndexPath::forItem(0, 0);
    }();
    // The drop out is sent to the inner grid on the group's page, not to the host's grid.
    inner->collectionViewDidDropOutItemAtIndexPath(*inner->collectionView(), gardenPath);
    settle();
    EXPECT_EQ(top(), host);
    EXPECT_EQ(parentKeyOf(garden), group->primaryKey());
    EXPECT_EQ(parentKeyOf(sports), group->primaryKey());
    // The in-memory link must match the rows: after a refused save Garden still points to the
    // group, and the group still lists both members.
    EXPECT_EQ(garden->parentCategory(), group);
    EXPECT_EQ(group->categoryArray().size(), 2U);
    EXPECT_EQ(
        text("SELECT isDeleted FROM category WHERE primaryKey = '" + group->primaryKey() + "'"),
        "0");
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);

    // Moving Garden out leaves one member: the group dissolves.
    grid->reloadData();
    settle();
    ui::testing::runUntilIdle();
    // The first page was closed by the refused attempt, so a new one is built for the same group
    // and pushed by hand.
    auto again = ui::create<SubCategoryCollectionViewController>();
    again->setItem(group);
    host->navigationController()->pushViewController(again, false);
    settlePage(again);
    inner = again->categoryCollectionViewController();
    ASSERT_EQ(inner->categoryItems().size(), 2U);
    const auto path = inner->categoryItems()[0] == garden ? ui::IndexPath::forItem(0, 0)
                                                          : ui::IndexPath::forItem(1, 0);
    inner->collectionViewDidDropOutItemAtIndexPath(*inner->collectionView(), path);
    settle();
    EXPECT_EQ(top(), host);
    EXPECT_EQ(parentKeyOf(garden), "");
    EXPECT_EQ(parentKeyOf(sports), "");
    // Both former members receive the group's old index number, so after a dissolve the two share
    // one value.
    EXPECT_EQ(garden->indexNumber(), groupIndex);
    EXPECT_EQ(sports->indexNumber(), groupIndex);
    // Counting rows that are not deleted gives 0 whether the group's row was removed or only
    // marked.
    EXPECT_EQ(text("SELECT COUNT(*) FROM category WHERE primaryKey = '" + group->primaryKey() +
                   "' AND isDeleted = 0"),
              "0");
    settle();
    // Both categories have tiles in the main grid again. Only their presence is checked, as their
    // shared index number does not fix which comes first.
    EXPECT_GE(indexOf("Garden"), 0);
    EXPECT_GE(indexOf("Sports & fitness"), 0);
}

TEST_F(CategoryGridEditingTest, AGroupThatCannotBeRemovedIsNotDissolvedHalfway) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    auto sports = shown("Sports & fitness");
    ASSERT_TRUE(garden && sports);
    grid->collectionViewDidDropItemAtIndexPath(*collection(), {0, indexOf("Garden")},
                                               {0, indexOf("Sports & fitness")});
    settle();
    auto page = std::dynamic_pointer_cast<SubCategoryCollectionViewController>(top());
    ASSERT_TRUE(page);
    settlePage(page);
    auto group = page->item();
    auto inner = page->categoryCollectionViewController();
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner->categoryItems().size(), 2U);
    // Taken while both are nested, so these are the positions inside the group that the rollback
    // has to bring back.
    const int32_t gardenIndex = garden->indexNumber();
    const int32_t sportsIndex = sports->indexNumber();

    // Both members move out, then the group's own row refuses to go: all of it rolls back.
    refuseChangesOf(group);
    // With both operations refused, the group cannot go either by being marked deleted or by
    // losing its row.
    refuseChangesOf(group, "DELETE");
    const auto path = inner->categoryItems()[0] == garden ? ui::IndexPath::forItem(0, 0)
                                                          : ui::IndexPath::forItem(1, 0);
    inner->collectionViewDidDropOutItemAtIndexPath(*inner->collectionView(), path);
    settle();
    EXPECT_EQ(top(), host);
    EXPECT_EQ(parentKeyOf(garden), group->primaryKey());
    EXPECT_EQ(parentKeyOf(sports), group->primaryKey());
    EXPECT_EQ(
        text("SELECT isDeleted FROM category WHERE primaryKey = '" + group->primaryKey() + "'"),
        "0");
    // The members' own writes were not refused, so these checks show that a failure on the group
    // also undoes the changes already made to the member objects: parent, index number and the
    // group's list.
    EXPECT_EQ(garden->parentCategory(), group);
    EXPECT_EQ(sports->parentCategory(), group);
    EXPECT_EQ(garden->indexNumber(), gardenIndex);
    EXPECT_EQ(sports->indexNumber(), sportsIndex);
    EXPECT_EQ(group->categoryArray().size(), 2U);
    EXPECT_FALSE(group->isDeleted());
    grid->reloadData();
    settle();
    // Compares the object and not just the name: after the reload the tile still stands for the
    // same group instance.
    EXPECT_EQ(shown(group->name()), group);
    EXPECT_EQ(indexOf("Garden"), -1);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_DELETE`"), SQLITE_DONE);
}

// MARK: - deleting

TEST_F(CategoryGridEditingTest, DeletingWithAReplacementMovesTheTransactionsOrRollsAllBack) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    auto other = shown("Other expenses");
    ASSERT_TRUE(garden && other);
    auto bought = spend(garden, 40);
    grid->reloadData();
    settle();
    const auto before = names();
    // Reads which category the expense's split line belongs to, the value that a deletion with a
    // replacement has to change.
    const std::string lineCategory =
        "SELECT categoryPrimaryKey FROM splitTransaction WHERE "
        "transactionsPrimaryKey = '" +
        bought->primaryKey() + "'";
    ASSERT_EQ(text(lineCategory), garden->primaryKey());

    // The last write (marking Garden deleted) fails after its line moved: all rolls back, the
    // grid reloads and shows Garden again.
    refuseChangesOf(garden);
    refuseChangesOf(garden, "DELETE");
    grid->deleteCategoryFromDatabase(garden, other);
    // The tile disappears before any background work has run; the failed deletion brings it back
    // only during settle().
    EXPECT_EQ(indexOf("Garden"), -1);
    settle();
    EXPECT_EQ(text(lineCategory), garden->primaryKey());
    EXPECT_EQ(
        text("SELECT isDeleted FROM category WHERE primaryKey = '" + garden->primaryKey() + "'"),
        "0");
    EXPECT_FALSE(garden->isDeleted());
    EXPECT_EQ(names(), before);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_UPDATE`"), SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER `refuse_DELETE`"), SQLITE_DONE);

    // Read after the failed attempt, so the sums below count the 40 from the successful deletion
    // alone.
    const double otherFact = shown("Other expenses")->currentBudgetFactSum();
    grid->deleteCategoryFromDatabase(garden, other);
    // The tile goes at once and the replacement takes this month's sum.
    EXPECT_EQ(indexOf("Garden"), -1);
    EXPECT_EQ(other->currentBudgetFactSum(), otherFact + 40);
    settle();
    EXPECT_EQ(text(lineCategory), other->primaryKey());
    // Still exactly 40 more once the stored figures are in, so the amount added at once is not
    // counted a second time.
    EXPECT_EQ(shown("Other expenses")->currentBudgetFactSum(), otherFact + 40);
    EXPECT_EQ(indexOf("Garden"), -1);
}

TEST_F(CategoryGridEditingTest, TheDeleteSheetOffersTheReplacementOnlyForACategoryInUse) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto garden = shown("Garden");
    auto pets = shown("Pets");
    ASSERT_TRUE(garden && pets);
    auto bought = spend(garden, 5);

    std::shared_ptr<FakeReplacementPicker> picker;
    // The factory captures the local picker by reference, so it has to be unregistered before this
    // test returns. The variable stays null until the grid asks for the picker, which makes it a
    // sign that the screen was really created.
    ControllerRegistry::add(kCategoryPickerListIdentifier, [&picker] {
        picker = ui::create<FakeReplacementPicker>();
        return picker;
    });
    grid->deleteCategory(garden, nullptr);
    settle();
    auto sheet = grid->deleteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(),
              InterfaceLanguage::localizedString("HasTransactionsWithCategory"));
    ASSERT_EQ(sheet->actions().size(), 2U);
    EXPECT_EQ(sheet->actions()[0]->title(),
              InterfaceLanguage::localizedString("ChangeCategoryButtonTitle"));
    EXPECT_EQ(sheet->actions()[1]->style(), ui::AlertActionStyle::Cancel);
    ASSERT_TRUE(sheet->tapAction(sheet->actions()[0]));
    settle();
    ASSERT_TRUE(picker);
    EXPECT_EQ(top(), picker);
    // The category being deleted is passed as the one to leave out, so it cannot be offered as its
    // own replacement.
    EXPECT_EQ(picker->notShown, garden);
    EXPECT_EQ(picker->flowType, Categories::kExpense);
    ASSERT_TRUE(picker->pickerAction);
    // Returns to the host first, so the stored action is then called with the grid back on top.
    host->navigationController()->popToRootViewControllerAnimated(false);
    settle();
    // Picking "Other expenses" deletes Garden with it as the replacement.
    auto other = shown("Other expenses");
    picker->pickerAction(other);
    settle();
    EXPECT_EQ(indexOf("Garden"), -1);
    EXPECT_EQ(text("SELECT categoryPrimaryKey FROM splitTransaction WHERE transactionsPrimaryKey "
                   "= '" +
                   bought->primaryKey() + "'"),
              other->primaryKey());
    settle();
    ControllerRegistry::remove(kCategoryPickerListIdentifier);

    // Unused: delete only; the background work stores the deletion.
    grid->deleteCategory(pets, nullptr);
    settle();
    sheet = grid->deleteSheet();
    ASSERT_TRUE(sheet);
    // Pets has no transactions here, so the sheet carries no title about them and its first action
    // deletes directly.
    EXPECT_FALSE(sheet->alertTitle());
    ASSERT_EQ(sheet->actions().size(), 2U);
    EXPECT_EQ(sheet->actions()[0]->title(),
              InterfaceLanguage::localizedString("DeleteShortButtonTitle"));
    // Reset so that notices from Garden's deletion do not count towards the check for Pets.
    categoryNotices = 0;
    ASSERT_TRUE(sheet->tapAction(sheet->actions()[0]));
    settle();
    EXPECT_EQ(indexOf("Pets"), -1);
    EXPECT_EQ(text("SELECT COUNT(*) FROM category WHERE primaryKey = '" + pets->primaryKey() +
                   "' AND isDeleted = 0"),
              "0");
    EXPECT_GE(categoryNotices, 1);
}

// MARK: - reordering

TEST_F(CategoryGridEditingTest, StoringTheOrderWritesOnlyChangedIndicesWithOneNotice) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    // Positions and index numbers agree first.
    grid->updateCategoryIndexes();
    settle();
    ASSERT_EQ(provider->executeSQL("CREATE TABLE `writes` (`key` TEXT)"), SQLITE_DONE);
    // The trigger logs the key of each updated category row, including updates that leave the
    // values as they were, so a needless write shows up as well.
    ASSERT_EQ(provider->executeSQL(
                  "CREATE TRIGGER `count_writes` AFTER UPDATE ON `category` BEGIN INSERT INTO "
                  "`writes` VALUES (NEW.`primaryKey`); END"),
              SQLITE_DONE);
    categoryNotices = 0;
    grid->updateCategoryIndexes();
    settle();
    EXPECT_EQ(text("SELECT COUNT(*) FROM writes"), "0");
    EXPECT_EQ(categoryNotices, 0);

    // Moving the first tile to the fourth place shifts four positions.
    const auto before = grid->categoryItems();
    // Guarantees that before[4], the first tile behind the moved range, exists.
    ASSERT_GT(before.size(), 5U);
    // Moving position 0 to 3 turns A B C D E into B C D A E. A goes from 0 to 3, while B, C and D
    // each move down by one, which makes four changed rows; E keeps index 4.
    grid->collectionViewWillMoveItemAtIndexPath(*collection(), {0, 0}, {0, 3});
    grid->updateCategoryIndexes();
    settle();
    // DISTINCT counts rows and not updates, so a row written twice would still count once.
    EXPECT_EQ(text("SELECT COUNT(DISTINCT key) FROM writes"), "4");
    // Four rows change but listeners hear of it once.
    EXPECT_EQ(categoryNotices, 1);
    EXPECT_EQ(text("SELECT indexNumber FROM category WHERE primaryKey = '" +
                   before[0]->primaryKey() + "'"),
              "3");
    EXPECT_EQ(text("SELECT indexNumber FROM category WHERE primaryKey = '" +
                   before[4]->primaryKey() + "'"),
              "4");
}

TEST_F(CategoryGridEditingTest, ACategoryWithoutATileIsDeletedInTheBackgroundOnly) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    auto group = firstGroup();
    ASSERT_TRUE(group);
    // Subcategories already deleted are left out, so the child chosen below still has a deletion
    // to perform.
    const auto children = group->categoryArrayWithOutDeleteCategory();
    ASSERT_FALSE(children.empty());
    auto child = children.back();
    const auto before = names();
    const int64_t tiles = collection()->numberOfItemsInSection(0);
    // The child lives inside a group and has no tile in this grid, so neither the names nor the
    // item count may change, before or after the row is stored as deleted.
    grid->deleteCategoryFromDatabase(child, nullptr);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(collection()->numberOfItemsInSection(0), tiles);
    settle();
    EXPECT_EQ(text("SELECT COUNT(*) FROM category WHERE primaryKey = '" + child->primaryKey() +
                   "' AND isDeleted = 0"),
              "0");
    EXPECT_EQ(names(), before);
}

// On a tablet the sheet is a popover from the tile, and Cancel is a plain action.
class CategoryGridEditingPadTest : public CategoryGridEditingTest {
protected:
    CategoryGridEditingPadTest() : CategoryGridEditingTest(ui::Environment::pad()) {}
};

TEST_F(CategoryGridEditingPadTest, TheDeleteSheetIsAPopoverFromTheTile) {
    showHost();
    auto grid = host->grid;
    grid->setEditing(true, false);
    settle();
    const int64_t pets = indexOf("Pets");
    ASSERT_GE(pets, 0);
    // The tile is scrolled into view and laid out first, so that there is a cell to take the
    // delete button from.
    collection()->scrollToItemAtIndexPath({0, pets}, ui::CollectionViewScrollPosition::Top, false);
    window->layoutIfNeeded();
    auto cell = tile(pets);
    ASSERT_TRUE(cell);
    // The tile's own delete button starts it.
    ASSERT_TRUE(cell->deleteButtonAction());
    cell->deleteButtonAction()();
    settle();
    auto sheet = grid->deleteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    ASSERT_TRUE(sheet->popoverPresentationController());
    // The popover points at the very cell whose button was pressed.
    EXPECT_EQ(sheet->popoverPresentationController()->sourceView(), cell);
    ASSERT_EQ(sheet->actions().size(), 2U);
    // On the phone the second action has the Cancel style; here it is an ordinary action, so it is
    // found by position.
    EXPECT_EQ(sheet->actions()[1]->style(), ui::AlertActionStyle::Default);
    // Cancel changes nothing.
    const auto before = names();
    ASSERT_TRUE(sheet->tapAction(sheet->actions()[1]));
    settle();
    EXPECT_EQ(names(), before);
}

}  // namespace
}  // namespace orv
