#pragma once

#include "app/storage/ProfileDatabaseHooks.h"

namespace orv {

// What the profile database provider asks of the category and plan stores when it creates
// and translates a profile: the default tree, the default categories saved again in the new
// language, and the plan lines moved to the new currency.
class CategoryProfileServices : public ProfileCategoryServices {
public:
    // Registers the services as the provider's categories.
    static void registerWithProfileDatabases();

    void fillNewDatabase(DatabaseProvider& provider) override;
    void saveDefaultCategories(DatabaseProvider& provider) override;
    void updatePlanItemsByCurrency(DatabaseProvider& provider, const CurrencyRecordPtr& currency,
                                   double rate) override;
};

}  // namespace orv
