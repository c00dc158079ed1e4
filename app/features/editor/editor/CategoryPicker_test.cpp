/*
 * Exercises the category list and the category grid picker on categories held in the fixture's
 * database. The list tests compare the order of rows, their indents and which of them can be
 * picked; the grid tests push a picker, tap tiles, answer a faked question and move time by hand.
 * Categories are marked as deleted with direct SQL. Screens settle after each push, pop or
 * presentation whose outcome depends on it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/editor/editor/CategoryPickerListCell.h"
#include "app/features/editor/editor/CategoryPickerListViewController.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/testing/AddFlowTestFixture.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationItem.h"

namespace orv::testing {
namespace {

// Adds two helpers to the shared fixture: one turns rows into comparable keys, the other rereads a
// category whose database row was changed directly.
class CategoryPickerTest : public AddFlowTest {
protected:
    // The order of the rows is kept, so comparing the result checks order as well as content. Rows
    // must not be null.
    std::vector<std::string> keys(const std::vector<std::shared_ptr<Categories>>& rows) const {
        std::vector<std::string> out;
        for (const auto& row : rows) {
            out.push_back(row->primaryKey());
        }
        return out;
    }
    std::shared_ptr<Categories> fresh(const std::string& key) {
        // A direct SQL update does not pass through the loaded object, so the object is reloaded
        // before it is fetched.
        categories->reloadObject(categories->getCategory(key));
        return categories->getCategory(key);
    }
};

// The list's rows: parents by plain name order, each followed by its live children by name;
// the left-out category is missing wherever it stands, a left-out parent with its children.
TEST_F(CategoryPickerTest, ListOrder) {
    // Names in mixed case show the plain order: capitals sort before small letters, so apple comes
    // after Pets, and only zoo follows it.
    category("zoo", Categories::kExpense);
    category("Apple", Categories::kExpense);
    category("apple", Categories::kExpense);
    category("Bills", Categories::kExpense);
    // Rent is created before Gas, yet the expected rows have Gas first, so creation order cannot
    // pass for name order.
    category("Rent", Categories::kExpense, "Bills");
    category("Gas", Categories::kExpense, "Bills");
    category("Old", Categories::kExpense, "Bills");
    sql("UPDATE `category` SET `isDeleted` = 1 WHERE `primaryKey` = 'Old'");
    // The only subcategory of Pets is deleted below; Pets must still have a row, with none for Vet
    // after it.
    category("Pets", Categories::kExpense);
    category("Vet", Categories::kExpense, "Pets");
    sql("UPDATE `category` SET `isDeleted` = 1 WHERE `primaryKey` = 'Vet'");
    fresh("Old");
    fresh("Vet");
    std::vector<std::shared_ptr<Categories>> top;
    // Only top-level categories go in, and out of order. Gas, Rent and FoodGroceries must come
    // from their parents.
    for (const auto& key : {"zoo", "Apple", "apple", "Bills", "Pets", "Food", "Groceries"}) {
        top.push_back(fresh(key));
    }
    struct Case {
        const char* name;
        std::string leftOut;
        std::vector<std::string> rows;
    };
    // The full list has ten rows. Leaving out Rent removes one and leaves nine; leaving out Bills
    // also removes Gas and Rent and leaves seven. Rent stands before Food because children follow
    // their parent, not the overall name order.
    const std::vector<Case> cases{
        {"none left out",
         "",
         {"Apple", "Bills", "Gas", "Rent", "Food", "FoodGroceries", "Groceries", "Pets", "apple",
          "zoo"}},
        {"a subcategory left out",
         "Rent",
         {"Apple", "Bills", "Gas", "Food", "FoodGroceries", "Groceries", "Pets", "apple", "zoo"}},
        {"a parent left out",
         "Bills",
         {"Apple", "Food", "FoodGroceries", "Groceries", "Pets", "apple", "zoo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = ui::create<CategoryPickerListViewController>();
        // The list refers to the left-out category weakly, so this variable has to live until the
        // rows are built.
        auto left = c.leftOut.empty() ? nullptr : fresh(c.leftOut);
        list->setNotShowObject(left);
        EXPECT_EQ(keys(list->flatCategoryArrayFromArray(top)), c.rows);
    }
}

// Rows and picks on the shown list: parents with subcategories (deleted ones count) cannot be
// picked, subcategories stand further in, a pick is handed over and closes the list.
TEST_F(CategoryPickerTest, ListPicksAndIndents) {
    // Pets looks childless in the list, but its deleted subcategory still bars it from being
    // picked.
    category("Pets", Categories::kExpense);
    category("Vet", Categories::kExpense, "Pets");
    sql("UPDATE `category` SET `isDeleted` = 1 WHERE `primaryKey` = 'Vet'");
    auto list = ui::create<CategoryPickerListViewController>();
    std::vector<std::string> picked;
    list->setPickerAction([&](const fnd::ObjectPtr& object) {
        picked.push_back(std::dynamic_pointer_cast<Categories>(object)->primaryKey());
    });
    // The list is presented from the root, so whether it has closed can be read from root's
    // presentedViewController.
    auto holder = ui::create<ui::NavigationController>(list);
    root->presentViewController(holder, false, nullptr);
    settle();
    auto table = list->tableView();
    ASSERT_TRUE(table);
    const auto rows = keys(list->items());
    const auto rowOf = [&](const std::string& key) {
        // A missing key gives the number of rows, an index no row has, so it cannot be mistaken
        // for another category.
        return static_cast<int64_t>(std::find(rows.begin(), rows.end(), key) - rows.begin());
    };
    // A subcategory starts 36 points further in than a parent, 51 against 15. Pets has a parent's
    // indent although no subcategory row follows it.
    for (const auto& [key, indent] : std::vector<std::pair<std::string, double>>{
             {"Food", 15}, {"FoodGroceries", 51}, {"Pets", 15}}) {
        auto cell = std::dynamic_pointer_cast<CategoryPickerListCell>(
            table->cellForRowAtIndexPath(ui::IndexPath::forRow(rowOf(key), 0)));
        ASSERT_TRUE(cell) << key;
        EXPECT_EQ(cell->imageViewLeadingLayoutConstraint()->constant(), indent) << key;
        EXPECT_EQ(cell->categoryImageView()->frame().size, fnd::Size(24, 24)) << key;
    }
    EXPECT_EQ(list->tableViewHeightForFooterInSection(*table, 0), std::optional<double>(1.0));
    // The two parents are tapped before the subcategory, because a successful pick closes the list
    // and would end the test of the others.
    ui::testing::tapRow(table, ui::IndexPath::forRow(rowOf("Food"), 0));
    ui::testing::tapRow(table, ui::IndexPath::forRow(rowOf("Pets"), 0));
    settle();
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(root->presentedViewController());
    ui::testing::tapRow(table, ui::IndexPath::forRow(rowOf("FoodGroceries"), 0));
    settle();
    EXPECT_EQ(picked, (std::vector<std::string>{"FoodGroceries"}));
    EXPECT_FALSE(root->presentedViewController());
}

// The categorisation question: each answer returns the category with it; Cancel returns
// nothing and keeps the picker open; without a question the answer is 0.
TEST_F(CategoryPickerTest, CategorisationAnswers) {
    // The answer and the returned value are separate fields because they differ when no question
    // is asked: there is no answer, yet 0 is returned.
    struct Case {
        const char* name;
        bool asks;
        std::optional<int64_t> answer;  // none: Cancel
        std::optional<int64_t> returned;
    };
    const std::vector<Case> cases{
        {"this one", true, 0, 0},
        {"future too", true, 1, 1},
        {"all", true, 2, 2},
        {"cancel", true, std::nullopt, std::nullopt},
        {"no question", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hooks outlive a single case, so the recorded calls are cleared each time and one
        // question is expected, not a growing list.
        hooks->asksCategorization = c.asks;
        hooks->calls.clear();
        auto picker = ui::create<CategoryPickerViewController>();
        picker->setFlowType(Categories::kExpense);
        picker->setNeedShowOnlineCategorizationAlert(true);
        std::vector<std::pair<std::string, int64_t>> returned;
        // The picker stores this action, so capturing it strongly would keep it alive through
        // itself.
        std::weak_ptr<CategoryPickerViewController> weak = picker;
        picker->setPickerAction([&returned, weak](const fnd::ObjectPtr& object) {
            // The answer is read inside the action, which proves that it was stored before the
            // category was handed over.
            returned.emplace_back(std::dynamic_pointer_cast<Categories>(object)->primaryKey(),
                                  weak.lock()->categorizationAction());
        });
        navigation->pushViewController(picker, false);
        ASSERT_TRUE(tapTile("Groceries"));
        if (c.asks) {
            EXPECT_EQ(hooks->calls, (std::vector<std::string>{"question"}));
            // The question stays open until the test answers or cancels it, so what is checked
            // below is the effect of that reply and not of the tap alone.
            if (c.answer) {
                hooks->pendingAnswer(*c.answer);
            } else {
                hooks->pendingCancel();
            }
        }
        if (c.returned) {
            EXPECT_EQ(returned,
                      (std::vector<std::pair<std::string, int64_t>>{{"Groceries", *c.returned}}));
            EXPECT_EQ(picker->pickedValue(), groceries);
        } else {
            // After Cancel the action has not run, no value is stored and the picker is still on
            // top, ready for another tap.
            EXPECT_TRUE(returned.empty());
            EXPECT_FALSE(picker->pickedValue());
            EXPECT_EQ(navigation->topViewController(), picker);
        }
        // Each case ends at the root, so the next picker is pushed onto the same stack as the
        // first.
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Opened on a parent: its page is on top at once (no animation) with the picker beneath,
// titled for the subcategory start; a second later the picker is an ordinary one.
TEST_F(CategoryPickerTest, AParentOpensItsPageAndClearsASecondLater) {
    auto picker = ui::create<CategoryPickerViewController>();
    picker->setFlowType(Categories::kExpense);
    // The parent has to be set before the push, since viewDidLoad decides from it whether to open
    // the page. It also replaces the title that setFlowType has just given.
    picker->setParentCategory(food);
    EXPECT_EQ(picker->navigationItem()->title(), "Category");
    std::vector<std::string> picked;
    picker->setPickerAction([&](const fnd::ObjectPtr& object) {
        picked.push_back(std::dynamic_pointer_cast<Categories>(object)->primaryKey());
    });
    navigation->pushViewController(picker, false);
    settle();
    auto page = std::dynamic_pointer_cast<FakeSubCategoryPage>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentCategory(), food);
    // The stack holds the root, the picker at index 1 and the page on top, so going back from the
    // page leads to the picker.
    ASSERT_EQ(navigation->viewControllers().size(), 3U);
    EXPECT_EQ(navigation->viewControllers()[1], picker);
    // The delay is 1.0 s: at 0.9 the parent must still be there, and 0.2 later, at 1.1, it must be
    // gone.
    ui::testing::advance(0.9);
    EXPECT_EQ(picker->parentCategory(), food);
    ui::testing::advance(0.2);
    EXPECT_FALSE(picker->parentCategory());
    EXPECT_EQ(picker->title(), "Expense");
    // The picker is not first in its stack, so the back arrow takes the place of the Cancel button
    // from the parent start.
    EXPECT_EQ(picker->navigationItem()->leftBarButtonItem(), picker->backBarButtonItem());
    ASSERT_TRUE(tapTile("FoodGroceries"));
    EXPECT_EQ(picked, (std::vector<std::string>{"FoodGroceries"}));

    // The delayed step holds the picker weakly: a picker gone before it is simply gone.
    navigation->popToRootViewControllerAnimated(false);
    settle();
    std::weak_ptr<CategoryPickerViewController> gone;
    {
        // The second picker is owned only by this block and the stack. After the pop and the end
        // of the block nothing should hold it, the pending delayed step included.
        auto second = ui::create<CategoryPickerViewController>();
        second->setParentCategory(food);
        navigation->pushViewController(second, false);
        settle();
        navigation->popToRootViewControllerAnimated(false);
        settle();
        gone = second;
    }
    EXPECT_TRUE(gone.expired());
    // Time passes the 1.0 s delay with the picker already destroyed; the delayed step must find
    // nothing and return quietly.
    ui::testing::advance(1.5);
}

}  // namespace
}  // namespace orv::testing
