#pragma once

// Test support for the add flow and the category pickers (header only): the editor's ledger
// with a parent "Food" holding the subcategory "Groceries" (key "FoodGroceries") beside the
// ledger's own top-level "Groceries", a stand-in for the subcategory page the budget screens
// register, and a wait for every grid's loads.

#include <memory>
#include <string>

#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/ClassRegistration.h"

namespace orv::testing {

// The page of one parent's subcategories: the category grid showing the parent's children,
// whose picks go to the opener's action.
class FakeSubCategoryPage : public CategoryCollectionViewController_v2,
                            public SubCategoryPageConfiguring {
public:
    static constexpr const char* kClassName = "SubCategoryCollectionViewController";

    void setSubCategoryPageEditing(bool editing) override { setEditing(editing, false); }
    void setPickerAction(SubCategoryPageConfiguring::PickerAction action) override {
        CategoryCollectionViewController_v2::setPickerAction(std::move(action));
    }
    void setItem(std::shared_ptr<Categories> group) override {
        setParentCategory(std::move(group));
    }
    void setShowTransactionTypePicker(bool) override {}
    void setTransactionType(std::shared_ptr<TransactionType>) override {}
    std::string className() const override { return kClassName; }
};

class AddFlowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (!fnd::ClassRegistry::shared().classNamed(FakeSubCategoryPage::kClassName)) {
            ui::registerClass<FakeSubCategoryPage, CategoryCollectionViewController_v2>(
                FakeSubCategoryPage::kClassName);
        }
        ControllerRegistry::add(kSubCategoryPageIdentifier, [] {
            return std::static_pointer_cast<ui::ViewController>(ui::create<FakeSubCategoryPage>());
        });
        food = category("Food", Categories::kExpense);
        category("FoodGroceries", Categories::kExpense, "Food");
        sql("UPDATE `category` SET `name` = 'Groceries' WHERE `primaryKey` = 'FoodGroceries'");
        categories->reloadObject(food);
        foodGroceries = categories->getCategory("FoodGroceries");
    }
    void TearDown() override {
        ControllerRegistry::remove(kSubCategoryPageIdentifier);
        EditorTest::TearDown();
    }

    // Runs the loads of every grid in the window's screens, and what they start, until quiet.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            waitForGrids(window->rootViewController());
            ui::testing::runUntilIdle();
        }
        window->layoutIfNeeded();
    }
    void waitForGrids(const std::shared_ptr<ui::ViewController>& screen) {
        if (!screen) {
            return;
        }
        if (auto grid = std::dynamic_pointer_cast<CategoryCollectionViewController_v2>(screen)) {
            grid->loadDataQueue()->waitUntilAllOperationsAreFinished();
        }
        for (const auto& child : screen->childViewControllers()) {
            waitForGrids(child);
        }
        if (auto stack = std::dynamic_pointer_cast<ui::NavigationController>(screen)) {
            for (const auto& shown : stack->viewControllers()) {
                waitForGrids(shown);
            }
        }
        if (auto presented = screen->presentedViewController()) {
            waitForGrids(presented);
        }
    }
    // Taps the tile of the category with that key.
    bool tapTile(const std::string& key) {
        settle();
        const bool tapped = ui::testing::tap("category." + key) != nullptr;
        settle();
        return tapped;
    }

    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> foodGroceries;
};

}  // namespace orv::testing
