/*
 * Turns a goal's period into the word its amount row shows: the period's number picks a
 * localisation key, and the text found for that key is put in lower case.
 */
#include "app/features/goals/OVAmountTextFieldWithPeriodCellViewModel.h"

#include "app/core/services/LocalizationServiceFacade.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

const char* OVAmountTextFieldWithPeriodCellViewModel::periodicityTitleKey(
    uint64_t periodicityType) {
    switch (periodicityType) {
        case GoalPeriodicityTypeWeek:
            return "PeriodicityItem_3";
        case GoalPeriodicityTypeTwoWeeks:
            return "PeriodicityItem_3_2";
        case GoalPeriodicityTypeMonth:
            return "PeriodicityItem_4";
        case GoalPeriodicityTypeQuarter:
            return "PeriodicityItem_4_3";
        case GoalPeriodicityTypeYear:
            return "PeriodicityItem_5";
        // The period is held as a plain uint64_t, so a number that matches no period can get here.
        // Null makes periodicityTitle return nullopt before it looks up a text.
        default:
            return nullptr;
    }
}

std::optional<std::string> OVAmountTextFieldWithPeriodCellViewModel::periodicityTitle() const {
    const char* key = periodicityTitleKey(periodicityType);
    if (!key) {
        return std::nullopt;
    }
    return fnd::UnicodeString::lowercase(LocalizationServiceFacade::localizedStringForKey(key));
}

}  // namespace orv
