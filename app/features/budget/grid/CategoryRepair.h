#pragma once

#include <memory>

#include "app/core/model/Categories.h"

namespace orv {

class BaseProvider;
class CategoryLogic;

// After a change of the category tree was rolled back: the categories are read again from their
// rows and linked to the parents (and children) the rows name, in memory as in the database.
void repairCategories(CategoryLogic& logic, const std::shared_ptr<BaseProvider>& owner,
                      const Categories::List& categories);

}  // namespace orv
