/*
 * Turns an item number into its title by comparing it with the more row's number: 3 takes a type's
 * name, 9 the localised title, and 10 an empty text.
 */
#include "app/kit/ledger/editing/TypeSelectorItemStringRepresenter.h"

#include "app/core/model/TransactionType.h"
#include "app/core/services/LocalizationServiceFacade.h"

namespace orv {

std::string TypeSelectorItemStringRepresenter::description() const {
    if (itemType_ < kTypeSelectorItemMore) {
        return TransactionType::nameForIdentifier(static_cast<int64_t>(itemType_));
    }
    if (itemType_ == kTypeSelectorItemMore) {
        return LocalizationServiceFacade::localizedStringForKey("MoreControllerTitle");
    }
    return std::string();
}

}  // namespace orv
