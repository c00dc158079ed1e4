/*
 * Reads and writes a budget record's name and note through its category; with no category, reads
 * are empty and a set note is dropped.
 */
#include "app/core/model/BaseBudgetObject.h"

#include <utility>

#include "app/core/model/Categories.h"

namespace orv {

std::string BaseBudgetObject::categoryName() const {
    return category_ ? category_->fullName() : std::string();
}

std::string BaseBudgetObject::description() const {
    return category_ ? category_->description() : std::string();
}

void BaseBudgetObject::setDescription(std::string description) {
    if (category_) {
        category_->setDescription(std::move(description));
    }
}

}  // namespace orv
