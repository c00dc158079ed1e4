#pragma once

#include <functional>
#include <memory>

#include "app/kit/common/CategoryFlatFilterDataSource.h"

namespace orv {

// The category picker's source for a category goal: the flat income (flow 1) or expense
// (flow 2) categories without the type switch, starting from the goal's categories instead of
// a report filter (none: all selected). Each save hands the choice (empty when everything is
// chosen) to the handler; nothing goes to the settings, and a reset only selects all again.
class OVGoalCategoryFilterDataSource : public CategoryFlatFilterDataSource {
public:
    using SelectCategoriesHandler = std::function<void(const CategoryList& categories)>;

    OVGoalCategoryFilterDataSource(CategoryList selectedCategories, int64_t flowType);
    static std::shared_ptr<OVGoalCategoryFilterDataSource> initWithSelectedCategories(
        CategoryList selectedCategories, int64_t flowType);

    const CategoryList& selectedCategories() const { return selectedCategories_; }
    const SelectCategoriesHandler& selectCategoriesHandler() const {
        return selectCategoriesHandler_;
    }
    void setSelectCategoriesHandler(SelectCategoriesHandler handler) {
        selectCategoriesHandler_ = std::move(handler);
    }

    std::string className() const override { return "OVGoalCategoryFilterDataSource"; }

protected:
    CategoryList selectedItemsFromStore() const override;
    void saveSelectedItemsToStore(const CategoryList& categories) override;
    void resetSelectedItemsFromStore() override {}

private:
    CategoryList selectedCategories_;
    SelectCategoriesHandler selectCategoriesHandler_;
};

}  // namespace orv
