/*
 * Puts a goal's own category list behind the load and save hooks of the flat category filter. The
 * selection starts from selectedCategories_, and each save writes back to it and passes it on.
 */
#include "app/features/goals/OVGoalCategoryFilterDataSource.h"

namespace orv {

OVGoalCategoryFilterDataSource::OVGoalCategoryFilterDataSource(CategoryList selectedCategories,
                                                               int64_t flowType)
    : CategoryFlatFilterDataSource(false, flowType),
      selectedCategories_(std::move(selectedCategories)) {}

// Selecting is a separate step because a virtual call made while the base constructor runs would
// not reach this class's selectedItemsFromStore.
std::shared_ptr<OVGoalCategoryFilterDataSource>
OVGoalCategoryFilterDataSource::initWithSelectedCategories(CategoryList selectedCategories,
                                                           int64_t flowType) {
    auto source =
        std::make_shared<OVGoalCategoryFilterDataSource>(std::move(selectedCategories), flowType);
    // The first selection reads selectedItemsFromStore, so it runs once the goal's categories
    // are in place.
    source->initializeSelectedItems();
    return source;
}

OVGoalCategoryFilterDataSource::CategoryList
OVGoalCategoryFilterDataSource::selectedItemsFromStore() const {
    return selectedCategories_;
}

void OVGoalCategoryFilterDataSource::saveSelectedItemsToStore(const CategoryList& categories) {
    // Stored before the handler runs, so a handler that reads selectedCategories() sees the new
    // choice.
    selectedCategories_ = categories;
    if (selectCategoriesHandler_) {
        selectCategoriesHandler_(selectedCategories_);
    }
}

}  // namespace orv
