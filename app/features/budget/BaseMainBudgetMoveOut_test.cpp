#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"

namespace orv {
namespace {

// A screen that loads only when a test lets it, so that what a handler left in the lists can be
// read before the full load that follows every category change.
class HeldBudgetScreen : public BaseMainBudgetViewController {
public:
    bool allow = true;
    bool allowLoadArrays() override { return allow; }
};

// Dropping a subcategory's tile on the drop-out target of the open "Entertainment" group
// (children "Movies & events", "Hobbies", "Subscriptions").
class BudgetMoveOutTest : public testing::BudgetScreenTest {
protected:
    void SetUp() override {
        BudgetScreenTest::SetUp();
        group = named(categories->arrayOutcomeCategory(), "Entertainment");
        ASSERT_TRUE(group);
        for (const auto& child : group->categoryArray()) {
            children[child->name()] = child;
        }
        ASSERT_EQ(children.size(), 3U);
        groupIndex = group->indexNumber();
    }

    // The group's record opened in the parent container, its subcategories in the parent grid.
    void openGroup(bool editing) {
        screen_ = showScreen<HeldBudgetScreen>();
        auto grid = screen_->collectionView();
        if (editing) {
            screen_->setEditMode(true, false);
        }
        for (const auto& record : grid->budgetArray()) {
            if (record->category() == group) {
                parentRecord = record;
            }
        }
        ASSERT_TRUE(parentRecord);
        grid->parentContainerBudget = parentRecord;
        screen_->setBudgetContentType(BaseMainBudgetViewController::kContentParent);
        screen_->loadParentCollectionArrays();
    }

    // Drops the tile of the named subcategory; the handler's lists are read before any reload.
    void dropOut(const std::string& name) {
        auto parentGrid = screen_->parentCategoryCollectionView();
        auto& section = parentGrid->dataArray().front();
        for (size_t row = 0; row < section.size(); ++row) {
            auto record = BudgetCollectionView::recordOf(section[row]);
            if (record && record->category() && record->category()->name() == name) {
                dropped = record;
                screen_->allow = false;
                parentGrid->collectionViewDidDropOutItemAtIndexPath(
                    *parentGrid, ui::IndexPath{0, static_cast<int64_t>(row)});
                return;
            }
        }
        ADD_FAILURE() << name << " is not shown in the parent grid";
    }

    static bool holds(const BudgetCollectionView::Records& list, const BudgetInfoPtr& record) {
        return std::find(list.begin(), list.end(), record) != list.end();
    }
    bool shown(const BudgetInfoPtr& record) const {
        for (const auto& section : screen_->collectionView()->dataArray()) {
            if (std::find(section.begin(), section.end(), BudgetGridItem(record)) != section.end()) {
                return true;
            }
        }
        return false;
    }
    bool groupStored() {
        return countRows("SELECT COUNT(*) FROM category WHERE isDeleted = 0 AND primaryKey = '" +
                         group->primaryKey() + "'") == 1;
    }
    std::string storedParentOf(const std::string& name) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT IFNULL(parentPrimaryKey, '') FROM category WHERE primaryKey = '" +
            children[name]->primaryKey() + "'");
        const StatementPtr keep = statement;
        std::string parent = "?";
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            parent = statementColumnText(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return parent;
    }

    std::shared_ptr<Categories> group;
    std::map<std::string, std::shared_ptr<Categories>> children;
    int32_t groupIndex = 0;
    std::shared_ptr<HeldBudgetScreen> screen_;
    BudgetInfoPtr parentRecord;
    BudgetInfoPtr dropped;
};

// Two subcategories: moving one out leaves one, so the group dissolves. Its last child takes
// its place at the top level, the group is deleted, and the child's record replaces the group's.
TEST_F(BudgetMoveOutTest, AGroupLeftWithOneChildDissolves) {
    ASSERT_TRUE(categories->deleteObject(children["Subscriptions"]).ok());
    plan(children["Hobbies"], 30);
    plan(children["Movies & events"], 40);
    openGroup(false);
    dropOut("Hobbies");
    auto grid = screen_->collectionView();
    EXPECT_FALSE(groupStored());
    EXPECT_EQ(storedParentOf("Movies & events"), "");
    EXPECT_EQ(storedParentOf("Hobbies"), "");
    EXPECT_EQ(countRows("SELECT indexNumber FROM category WHERE primaryKey = '" +
                        children["Movies & events"]->primaryKey() + "'"),
              groupIndex);
    EXPECT_FALSE(holds(grid->budgetArray(), parentRecord));
    EXPECT_FALSE(shown(parentRecord));
    const auto names = namesOf(grid->dataArray()[static_cast<size_t>(grid->indexSectionExpense)]);
    EXPECT_NE(std::find(names.begin(), names.end(), "Movies & events"), names.end());
    EXPECT_EQ(screen_->openedRecords().back(), "close parent");
}

struct KeepRow {
    const char* what;
    double hobbiesPlan;
    double hobbiesFact;
    double moviesPlan;
    bool editing;
    bool parentShown;
    bool parentNotBudgeted;
    bool childShown;
    bool childNotBudgeted;
};

class BudgetMoveOutKeepTest : public BudgetMoveOutTest,
                              public ::testing::WithParamInterface<KeepRow> {};

// A group that keeps two or more children stays; it loses the moved record's figures, and what
// is left without figures joins the flow's categories without a budget.
TEST_P(BudgetMoveOutKeepTest, MovingOutOfALargerGroupKeepsIt) {
    const KeepRow& row = GetParam();
    if (row.hobbiesPlan > 0) {
        plan(children["Hobbies"], row.hobbiesPlan);
    }
    if (row.hobbiesFact > 0) {
        save(children["Hobbies"], row.hobbiesFact, testing::kBudgetMarch10, Transaction::kExpense);
    }
    if (row.moviesPlan > 0) {
        plan(children["Movies & events"], row.moviesPlan);
    }
    openGroup(row.editing);
    if (row.hobbiesPlan == 0) {
        // Without figures it has no record of its own: the grid shows one while editing.
        auto empty = std::make_shared<BudgetInfo>(children["Hobbies"]);
        screen_->parentCategoryCollectionView()->dataArray().front().push_back(empty);
    }
    const double planBefore = parentRecord->planSum();
    const double factBefore = parentRecord->factSum();
    dropOut("Hobbies");
    auto grid = screen_->collectionView();
    EXPECT_TRUE(groupStored());
    EXPECT_EQ(storedParentOf("Hobbies"), "");
    EXPECT_EQ(storedParentOf("Movies & events"), group->primaryKey());
    EXPECT_DOUBLE_EQ(parentRecord->planSum(), planBefore - row.hobbiesPlan);
    EXPECT_DOUBLE_EQ(parentRecord->factSum(), factBefore - row.hobbiesFact);
    EXPECT_EQ(holds(grid->budgetArray(), parentRecord), row.parentShown);
    EXPECT_EQ(shown(parentRecord), row.parentShown);
    EXPECT_EQ(holds(grid->notBudgetArray(), parentRecord), row.parentNotBudgeted);
    EXPECT_EQ(shown(dropped), row.childShown);
    EXPECT_EQ(holds(grid->notBudgetArray(), dropped), row.childNotBudgeted);
    for (const auto& sub : parentRecord->subItems()) {
        EXPECT_NE(sub->category(), children["Hobbies"]);
    }
    EXPECT_EQ(screen_->openedRecords().back(), "close parent");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetMoveOutKeepTest,
    ::testing::Values(
        KeepRow{"figures stay with the group", 30, 12, 40, false, true, false, true, false},
        KeepRow{"the group's figures reach zero", 30, 12, 0, false, false, true, true, false},
        KeepRow{"the group's figures reach zero while editing", 30, 12, 0, true, true, true, true,
                false},
        KeepRow{"a child without figures is not shown", 0, 0, 40, false, true, false, false,
                true}),
    [](const ::testing::TestParamInfo<KeepRow>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    });

// The group's dissolving fails at the database: nothing of it is stored, the child is still in
// the group, in memory too, and the container closes.
TEST_F(BudgetMoveOutTest, AFailedDissolveLeavesTheGroupWhole) {
    ASSERT_TRUE(categories->deleteObject(children["Subscriptions"]).ok());
    plan(children["Hobbies"], 30);
    plan(children["Movies & events"], 40);
    openGroup(false);
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuseMovies BEFORE UPDATE ON category WHEN "
                                   "NEW.primaryKey = '" +
                                   children["Movies & events"]->primaryKey() +
                                   "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    dropOut("Hobbies");
    EXPECT_TRUE(groupStored());
    EXPECT_EQ(storedParentOf("Movies & events"), group->primaryKey());
    EXPECT_EQ(children["Movies & events"]->parentCategory(), group);
    EXPECT_TRUE(holds(screen_->collectionView()->budgetArray(), parentRecord));
    EXPECT_EQ(screen_->openedRecords().back(), "close parent");
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuseMovies"), SQLITE_DONE);
}

}  // namespace
}  // namespace orv
