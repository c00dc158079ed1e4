#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/kit/ledger/editing/OVAmountTextFieldCellViewModel.h"
#include "app/shared/goals/GoalPeriodicityType.h"

namespace orv {

// The amount row of a category goal: the amount and, on a button beside it, its period.
struct OVAmountTextFieldWithPeriodCellViewModel : public OVAmountTextFieldCellViewModel {
    uint64_t periodicityType = GoalPeriodicityTypeMonth;
    std::function<void()> periodButtonDidPressHandler;
    // Where a chosen period may be stored; the period picker row does the choosing, so no
    // cell calls it.
    std::function<void(GoalPeriodicityType)> onSelectPeriodicityType;

    // The localised period in lower case ("month"); none for a value outside the periods.
    std::optional<std::string> periodicityTitle() const;
    // The localisation key of a period, or null.
    static const char* periodicityTitleKey(uint64_t periodicityType);
};

}  // namespace orv
