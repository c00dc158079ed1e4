/*
 * Connects the category and plan stores to the creation, translation and migration of profile
 * databases. Registration puts one shared instance into the process-wide hooks and hands the
 * migration a function that flattens the default category tree. The remaining methods ask the
 * given provider for the store they need and return quietly when it has none. A failed write of
 * categories ends in the log, as these methods return no status.
 */
#include "app/domain/ledger/budgets/CategoryProfileServices.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/MigrationDefaultCategories.h"

namespace orv {

// Changes a copy of the current hooks and stores it back, so members that other registrations set
// earlier are kept.
void CategoryProfileServices::registerWithProfileDatabases() {
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.categories = std::make_shared<CategoryProfileServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
    MigrationDefaultCategories::setSource(migrationDefaultCategories);
}

std::vector<MigrationDefaultCategories::Entry>
CategoryProfileServices::migrationDefaultCategories() {
    const CategoryLogic::List defaults = CategoryLogic::defaultCategoryArray();
    std::vector<MigrationDefaultCategories::Entry> tree;
    // Parents are found by key in the same list, so their order does not matter. A root category,
    // or one whose parent is not in the list, keeps an empty parentName.
    for (const auto& category : defaults) {
        std::string parentName;
        const std::string parentKey = category->parentCategoryPrimaryKey();
        for (const auto& parent : defaults) {
            if (!parentKey.empty() && parent->primaryKey() == parentKey) {
                parentName = parent->name();
                break;
            }
        }
        tree.push_back({category->primaryKey(), category->name(), parentName,
                        static_cast<int32_t>(category->flowType())});
    }
    return tree;
}

void CategoryProfileServices::fillNewDatabase(DatabaseProvider& provider) {
    auto categories = provider.getLogic<CategoryLogic>();
    if (!categories) {
        return;
    }
    fnd::Status status = categories->fillNewDatabase();
    if (!status.ok()) {
        OV_LOG_ERROR("CategoryLogic: The default categories could not be stored: " +
                     status.error().localizedDescription());
    }
}

void CategoryProfileServices::saveDefaultCategories(DatabaseProvider& provider) {
    auto categories = provider.getLogic<CategoryLogic>();
    if (!categories) {
        return;
    }
    const CategoryLogic::List defaults = CategoryLogic::defaultCategoryArray();
    // The first failed edit ends the loop, and its status becomes the lambda's result, which
    // inSavepoint receives.
    fnd::Status status =
        ledger_statements::inSavepoint(categories->provider(), CategoryLogic::kErrorDomain, [&] {
            for (const auto& category : defaults) {
                fnd::Status inner = categories->editObject(category);
                if (!inner.ok()) {
                    return inner;
                }
            }
            return fnd::Status();
        });
    // Cached categories read their new names.
    for (const auto& category : defaults) {
        // Runs after a failed save too. Keys for which the provider gives no object are skipped.
        if (auto cached = provider.getObject(category->primaryKey(), "Categories")) {
            categories->reloadObject(cached);
        }
    }
    if (!status.ok()) {
        OV_LOG_ERROR("CategoryLogic: The default categories could not be saved again: " +
                     status.error().localizedDescription());
    }
}

void CategoryProfileServices::updatePlanItemsByCurrency(DatabaseProvider& provider,
                                                        const CurrencyRecordPtr& currency,
                                                        double rate) {
    // Both the plan store and the currency are required; without either, nothing is updated.
    auto plans = provider.getLogic<PlanItemLogic>();
    if (!plans || !currency) {
        return;
    }
    (void)plans->updateByCurrency(currency->key(), rate);
}

}  // namespace orv
