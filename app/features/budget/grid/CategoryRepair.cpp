/*
 * Brings category objects back in line with storage in two passes, first reloading them and then
 * relinking parents and child lists.
 */
#include "app/features/budget/grid/CategoryRepair.h"

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

void repairCategories(CategoryLogic& logic, const std::shared_ptr<BaseProvider>& owner,
                      const Categories::List& categories) {
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        if (owner) {
            owner->setObject(category, category->primaryKey());
        }
        logic.reloadObject(category);
    }
    // Starts after the first pass has reloaded the whole list, so the parent keys read here are
    // the refreshed ones.
    for (const auto& category : categories) {
        if (!category) {
            continue;
        }
        if (category->parentCategoryPrimaryKey().empty()) {
            category->setParentCategory(nullptr);
            // A key that finds no parent takes neither branch, and the category keeps its present
            // link.
            logic.checkContainsObject(category);
        } else if (auto parent = logic.getCategory(category->parentCategoryPrimaryKey())) {
            category->setParentCategory(parent);
            logic.checkRemoveObject(category);
            parent->setCategoryArray(logic.arrayChildCategory(parent));
        }
        // A child list that was not loaded yet is left unloaded.
        if (category->isCategoryArrayLoaded()) {
            category->setCategoryArray(logic.arrayChildCategory(category));
        }
    }
}

}  // namespace orv
