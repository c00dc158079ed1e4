#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class Currency;

// An amount row as a screen describes it (the goal screens): its title, currencies, amount and
// handlers; AmountTextFieldCell::configureForViewModel applies it. It is also a row of the
// screens' sections of row view models, so a screen tells it (and its subclasses) apart by type.
struct OVAmountTextFieldCellViewModel : public virtual OVCellViewModelProtocol {
    std::string title;
    std::shared_ptr<Currency> baseCurrency;
    std::shared_ptr<Currency> currentCurrency;
    double sum = 0;
    std::function<void(double)> returnDoubleHandler;
    std::function<void(double)> returnEndEditingHandler;
    // Called when amount entry starts on the row.
    std::function<void()> onAmountFieldDidSelect;
};

}  // namespace orv
