#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/model/Categories.h"

namespace orv {

class Balance;
class BaseGuideObject;
class CategoryLogic;
class Currency;

// Finding categories from text, for the category store (CategoryLogic derives from it): names
// in imported statements, dictated sentences, the duplicate test of the category editor and
// the class of a category's budget in old profiles. Reads the store's lists and rows; the one
// write (saveItem) is the store's add or edit.
class CategoryLookups {
public:
    explicit CategoryLookups(CategoryLogic& store) : store_(store) {}

    // The category a text names, in passes of growing looseness (a top-level leaf named
    // exactly so, a subcategory named so, a subcategory named with its parent, a leaf the text
    // mentions, a subcategory it mentions); flow 0 looks at income, then expense.
    std::shared_ptr<Categories> getObjectByName(const std::string& text, int64_t flowType);
    // The lower-cased names of the top-level categories of both flows and their subcategories.
    std::vector<std::string> categoryNameArray();
    // The first category a sentence mentions (expense first), else one whose name of several
    // words shares a word of more than three characters with it.
    std::shared_ptr<Categories> getObjectInString(const std::string& sentence);
    // Another category of the item's flow and level named `name`.
    std::shared_ptr<Categories> isCategoryExistsByFullName(const std::string& name,
                                                           const std::shared_ptr<Categories>& item);
    // The category editor's save: refused with an alert for an empty or repeated name.
    bool saveItem(const std::shared_ptr<Categories>& item, const std::string& name,
                  const std::string& description, const std::string& imageName,
                  const std::shared_ptr<Categories>& parentCategory,
                  const std::shared_ptr<Currency>& currency,
                  const std::shared_ptr<Balance>& defaultCashFlow, bool isEditing);
    std::shared_ptr<Categories> getCategoryByFullName(const std::string& fullName);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name,
                                                  const std::string& description);
    std::shared_ptr<Categories> getCategoryByName(const std::string& name);
    // The class of the category's budget in the income or outcome table of old profiles; none
    // when the table is gone.
    std::shared_ptr<BaseGuideObject> getBudgetClassType(const std::shared_ptr<Categories>& category,
                                                        bool forIncome);

private:
    CategoryLogic& store_;
};

}  // namespace orv
