#pragma once

#include <vector>

#include "app/core/storage/MigrationDefaultCategories.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

// What the profile database provider asks of the category and plan stores when it creates
// and translates a profile: the default tree, the default categories saved again in the new
// language, and the plan lines moved to the new currency. It also gives the profile migration
// the default tree (key, name, parent's name) whose keys users' matching categories take.
class CategoryProfileServices : public ProfileCategoryServices {
public:
    // Registers the services as the provider's categories and the default tree as the
    // migration's.
    static void registerWithProfileDatabases();
    // The default tree as the migration reads it.
    static std::vector<MigrationDefaultCategories::Entry> migrationDefaultCategories();

    void fillNewDatabase(DatabaseProvider& provider) override;
    void saveDefaultCategories(DatabaseProvider& provider) override;
    void updatePlanItemsByCurrency(DatabaseProvider& provider, const CurrencyRecordPtr& currency,
                                   double rate) override;
};

}  // namespace orv
