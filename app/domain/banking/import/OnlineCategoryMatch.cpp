/*
 * Builds a category match from its three values and joins a provider's text and flow into the key
 * that identifies it.
 */
#include "app/domain/banking/import/OnlineCategoryMatch.h"

#include <utility>

namespace orv {

std::shared_ptr<OnlineCategoryMatch> OnlineCategoryMatch::create(std::string categoryName,
                                                                 bool isIncome,
                                                                 std::string categoryPrimaryKey) {
    // The overload without arguments makes the instance through createInstance; the setters then
    // fill it.
    auto match = create();
    match->setCategoryName(std::move(categoryName));
    match->setIsIncome(isIncome);
    match->setCategoryPrimaryKey(std::move(categoryPrimaryKey));
    return match;
}

std::string OnlineCategoryMatch::keyOf(const std::string& categoryName, bool isIncome) {
    return categoryName + (isIncome ? "_1" : "_0");
}

}  // namespace orv
